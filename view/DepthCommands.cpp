#include "view/DepthCommands.h"

#include "engine/pair/StereoPair.h"

namespace {

// The display mode is how the pair is looked at, not an edit: a step never changes it.
void SetKeepingMode(CStereoPair& pair, StereoPairEdits edits)
{
    pair.Edit([&](StereoPairEdits& own) {
        edits.m_nMode = own.m_nMode;
        own = edits;
    });
}

} // namespace

EditsCommand::EditsCommand(CStereoPair& pair, const StereoPairEdits& after)
    : m_pair(pair)
    , m_before(pair.Edits())
    , m_after(after)
{
    m_after.m_nMode = m_before.m_nMode;
}

void EditsCommand::undo()
{
    SetKeepingMode(m_pair, m_before);
}

void EditsCommand::redo()
{
    SetKeepingMode(m_pair, m_after);
}
