#include "view/RightEyeCommands.h"

#include "engine/pair/StereoPair.h"
#include "framework/WaitCursor.h"

namespace {

// The bytes of a kept eye that the pair does not show at present (those the pair holds anyway).
qint64 KeptBytes(const CStereoPair& pair, const CBitmap& eye)
{
    if (eye.IsNull() || eye.Image().constBits() == pair.m_bmpRight.Image().constBits()
        || eye.Image().constBits() == pair.m_bmpLeft.Image().constBits())
        return 0;
    return CEditStep::PictureBytes(eye);
}

} // namespace

AlignCommand::AlignCommand(CStereoPair& pair, RightEyeState before)
    : m_pair(pair)
    , m_before(std::move(before))
{ }

void AlignCommand::undo()
{
    // Every later step is undone, so the pair shows what this step made.
    m_after = AutoAlign::Snapshot(m_pair);
    AutoAlign::Restore(m_pair, m_before);
}

void AlignCommand::redo()
{
    // The first redo is the push: the pair already shows the alignment.
    if (m_bApplied) {
        m_bApplied = false;
        return;
    }
    AutoAlign::Restore(m_pair, m_after);
    // The pair holds the aligned eye now; an undo takes it back from there.
    m_after.right = CBitmap();
    m_after.left = CBitmap();
}

qint64 AlignCommand::HeldBytes() const
{
    return KeptBytes(m_pair, m_before.right) + KeptBytes(m_pair, m_after.right) + KeptBytes(m_pair, m_before.left)
        + KeptBytes(m_pair, m_after.left);
}

FineAdjustCommand::FineAdjustCommand(CStereoPair& pair, RightEyeState before, double dDegrees, double dScale)
    : m_pair(pair)
    , m_before(std::move(before))
    , m_dDegrees(dDegrees)
    , m_dScale(dScale)
{ }

int FineAdjustCommand::id() const
{
    return 1; // merges with the next press of its run
}

bool FineAdjustCommand::mergeWith(const QUndoCommand* pOther)
{
    // The view makes the next press of a run start from this one's eye and totals, so the pair
    // already shows the merged step.
    const auto* pNext = static_cast<const FineAdjustCommand*>(pOther);
    if (pNext->m_before.right.Image().cacheKey() != m_before.right.Image().cacheKey())
        return false;
    m_dDegrees = pNext->m_dDegrees;
    m_dScale = pNext->m_dScale;
    return true;
}

void FineAdjustCommand::undo()
{
    AutoAlign::Restore(m_pair, m_before);
}

void FineAdjustCommand::redo()
{
    CWaitCursor wait;
    // Composed once, after the turn (or with the eye put back when there is no turn to show).
    m_pair.Edit([&](StereoPairEdits&) {
        AutoAlign::Restore(m_pair, m_before);
        AutoAlign::AdjustRightEye(m_pair, m_dDegrees, m_dScale);
    });
}

qint64 FineAdjustCommand::HeldBytes() const
{
    return KeptBytes(m_pair, m_before.right);
}
