#pragma once

#include "engine/pair/StereoPairEdits.h"
#include "view/EditStep.h"

class CStereoPair;

// The edits of a pair as steps of the editing history. Each step keeps only the parameters it
// changes, so undoing a long run of nudges costs a compose per step and no copy of a picture. The
// display mode is not among them: it is how the pair is looked at, not what is saved.
// redo() applies the edit and composes; undo() gives the pair back exactly as it was before.
// The pair must outlive the history that holds the steps.

// The offset of the eye shown second, moved by (dx, dy) eye pixels. A step made with bContinuesRun
// (the next press of a run of one arrow key) merges into the nudge below it.
class NudgeCommand : public CEditStep {
public:
    NudgeCommand(CStereoPair& pair, int dx, int dy, bool bContinuesRun = false);
    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* pOther) override;

private:
    CStereoPair& m_pair;
    int m_dx;
    int m_dy;
    bool m_bContinuesRun;
};

// The two eyes exchanged; the same step both ways.
class SwapEyesCommand : public CEditStep {
public:
    explicit SwapEyesCommand(CStereoPair& pair);
    void undo() override;
    void redo() override;

private:
    CStereoPair& m_pair;
};

// A quarter turn of both eyes, undone by the opposite turn: no picture is kept.
class QuarterTurnCommand : public CEditStep {
public:
    QuarterTurnCommand(CStereoPair& pair, bool bClockwise);
    void undo() override;
    void redo() override;

private:
    void Turn(bool bClockwise);

    CStereoPair& m_pair;
    bool m_bClockwise;
};

// A crop rectangle applied, or removed with an empty one; remembers the rectangle it replaced.
class CropCommand : public CEditStep {
public:
    struct Rect {
        int x = 0;
        int y = 0;
        int nWidth = 0;
        int nHeight = 0;
    };
    CropCommand(CStereoPair& pair, Rect crop);
    void undo() override;
    void redo() override;

private:
    void Apply(int x, int y, int nWidth, int nHeight);

    CStereoPair& m_pair;
    Rect m_crop;
    StereoPairEdits m_previous; // only its crop is put back
};
