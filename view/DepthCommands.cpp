#include "view/DepthCommands.h"

#include "engine/pair/StereoPair.h"

EditsCommand::EditsCommand(CStereoPair& pair, const StereoPairEdits& after)
    : m_pair(pair)
    , m_before(pair.Edits())
    , m_after(after)
{
    // The display mode is how the pair is looked at, not an edit: a step never changes it.
    m_after.nMode = m_before.nMode;
}

void EditsCommand::undo()
{
    StereoPairEdits edits = m_before;
    edits.nMode = m_pair.m_nMode;
    m_pair.SetEdits(edits);
}

void EditsCommand::redo()
{
    StereoPairEdits edits = m_after;
    edits.nMode = m_pair.m_nMode;
    m_pair.SetEdits(edits);
}
