#include "view/EditCommands.h"

#include "engine/pair/StereoPair.h"
#include "framework/WaitCursor.h"

#include <optional>

namespace {

// Eyes of this many pixels or more take long enough to turn that the user should see it.
constexpr qint64 kLargeEyePixels = 4'000'000;

} // namespace

NudgeCommand::NudgeCommand(CStereoPair& pair, int dx, int dy, bool bContinuesRun)
    : m_pair(pair)
    , m_dx(dx)
    , m_dy(dy)
    , m_bContinuesRun(bContinuesRun)
{ }

int NudgeCommand::id() const
{
    return 2;
}

bool NudgeCommand::mergeWith(const QUndoCommand* pOther)
{
    // The pair already shows the next press; this step now undoes the whole run.
    const auto* pNext = static_cast<const NudgeCommand*>(pOther);
    if (!pNext->m_bContinuesRun)
        return false;
    m_dx += pNext->m_dx;
    m_dy += pNext->m_dy;
    return true;
}

void NudgeCommand::undo()
{
    m_pair.Edit([&](StereoPairEdits& edits) {
        edits.m_nShiftX -= m_dx;
        edits.m_nShiftY -= m_dy;
    });
}

void NudgeCommand::redo()
{
    m_pair.Edit([&](StereoPairEdits& edits) {
        edits.m_nShiftX += m_dx;
        edits.m_nShiftY += m_dy;
    });
}

SwapEyesCommand::SwapEyesCommand(CStereoPair& pair)
    : m_pair(pair)
{ }

void SwapEyesCommand::undo()
{
    redo();
}

void SwapEyesCommand::redo()
{
    m_pair.Edit([](StereoPairEdits& edits) { edits.m_bSwap = !edits.m_bSwap; });
}

QuarterTurnCommand::QuarterTurnCommand(CStereoPair& pair, bool bClockwise)
    : m_pair(pair)
    , m_bClockwise(bClockwise)
{ }

void QuarterTurnCommand::undo()
{
    Turn(!m_bClockwise);
}

void QuarterTurnCommand::redo()
{
    Turn(m_bClockwise);
}

void QuarterTurnCommand::Turn(bool bClockwise)
{
    std::optional<CWaitCursor> wait;
    if (qint64(m_pair.m_nWidth) * m_pair.m_nHeight >= kLargeEyePixels)
        wait.emplace();
    if (bClockwise)
        m_pair.RotateRight();
    else
        m_pair.RotateLeft();
}

CropCommand::CropCommand(CStereoPair& pair, Rect crop)
    : m_pair(pair)
    , m_crop(crop)
    , m_previous { pair.Edits() }
{ }

void CropCommand::undo()
{
    Apply(m_previous.m_nCropX, m_previous.m_nCropY, m_previous.m_nCropWidth, m_previous.m_nCropHeight);
}

void CropCommand::redo()
{
    Apply(m_crop.x, m_crop.y, m_crop.nWidth, m_crop.nHeight);
}

void CropCommand::Apply(int x, int y, int nWidth, int nHeight)
{
    m_pair.Edit([&](StereoPairEdits& edits) {
        edits.m_nCropX = x;
        edits.m_nCropY = y;
        edits.m_nCropWidth = nWidth;
        edits.m_nCropHeight = nHeight;
    });
}
