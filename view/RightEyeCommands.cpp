#include "view/RightEyeCommands.h"

#include "engine/pair/StereoPair.h"
#include "framework/WaitCursor.h"

AlignCommand::AlignCommand(CStereoPair& pair, RightEyeState before)
    : m_pair(pair)
    , m_before(std::move(before))
    , m_after(AutoAlign::Snapshot(pair))
{ }

void AlignCommand::undo()
{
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
}

FineAdjustCommand::FineAdjustCommand(CStereoPair& pair, RightEyeState before, double dDegrees, double dScale)
    : m_pair(pair)
    , m_before(std::move(before))
    , m_dDegrees(dDegrees)
    , m_dScale(dScale)
{ }

int FineAdjustCommand::id() const
{
    return 1; // the only kind of step that merges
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
    // Composed once, after the turn, unless there is no turn to show.
    AutoAlign::Restore(m_pair, m_before, false);
    if (!AutoAlign::AdjustRightEye(m_pair, m_dDegrees, m_dScale))
        m_pair.Compose();
}
