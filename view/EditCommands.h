#pragma once

#include <QUndoCommand>

class CStereoPair;

// The edits of a pair as steps of the editing history. Each step keeps only the parameters it
// changes, so undoing a long run of nudges costs a compose per step and no copy of a picture.
// redo() applies the edit and composes; undo() gives the pair back exactly as it was before.
// The pair must outlive the history that holds the steps.

// The offset of the eye shown second, moved by (dx, dy) eye pixels.
class NudgeCommand : public QUndoCommand {
public:
    NudgeCommand(CStereoPair& pair, int dx, int dy);
    void undo() override;
    void redo() override;

private:
    CStereoPair& m_pair;
    int m_dx;
    int m_dy;
};

// The two eyes exchanged; the same step both ways.
class SwapEyesCommand : public QUndoCommand {
public:
    explicit SwapEyesCommand(CStereoPair& pair);
    void undo() override;
    void redo() override;

private:
    CStereoPair& m_pair;
};

// One of the pair's display modes; remembers the mode it replaced.
class DisplayModeCommand : public QUndoCommand {
public:
    DisplayModeCommand(CStereoPair& pair, int nMode);
    void undo() override;
    void redo() override;

private:
    CStereoPair& m_pair;
    int m_nMode;
    int m_nPreviousMode;
};

// A quarter turn of both eyes, undone by the opposite turn: no picture is kept.
class QuarterTurnCommand : public QUndoCommand {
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
class CropCommand : public QUndoCommand {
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
    void Apply(const Rect& crop);

    CStereoPair& m_pair;
    Rect m_crop;
    Rect m_previous;
};
