#include "view/EditCommands.h"

#include "engine/pair/StereoPair.h"
#include "framework/WaitCursor.h"

#include <optional>

namespace {

// Eyes of this many pixels or more take long enough to turn that the user should see it.
constexpr qint64 kLargeEyePixels = 4'000'000;

} // namespace

NudgeCommand::NudgeCommand(CStereoPair& pair, int dx, int dy)
    : m_pair(pair)
    , m_dx(dx)
    , m_dy(dy)
{ }

void NudgeCommand::undo()
{
    m_pair.m_nShiftX -= m_dx;
    m_pair.m_nShiftY -= m_dy;
    m_pair.Compose();
}

void NudgeCommand::redo()
{
    m_pair.m_nShiftX += m_dx;
    m_pair.m_nShiftY += m_dy;
    m_pair.Compose();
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
    m_pair.m_bSwap = !m_pair.m_bSwap;
    m_pair.Compose();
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
    , m_previous { pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight }
{ }

void CropCommand::undo()
{
    Apply(m_previous);
}

void CropCommand::redo()
{
    Apply(m_crop);
}

void CropCommand::Apply(const Rect& crop)
{
    m_pair.m_nCropX = crop.x;
    m_pair.m_nCropY = crop.y;
    m_pair.m_nCropWidth = crop.nWidth;
    m_pair.m_nCropHeight = crop.nHeight;
    m_pair.Compose();
}
