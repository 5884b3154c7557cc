#pragma once

#include "engine/pair/StereoPairEdits.h"
#include "view/EditStep.h"

class CStereoPair;

// The pair's edits (offsets, crop, swap, floating window) set to a new value as one step: the window
// tool's offset, a floating window. Both values are parameters, so the step keeps no picture.
class EditsCommand : public CEditStep {
public:
    EditsCommand(CStereoPair& pair, const StereoPairEdits& after);
    void undo() override;
    void redo() override;

private:
    CStereoPair& m_pair;
    StereoPairEdits m_before;
    StereoPairEdits m_after;
};
