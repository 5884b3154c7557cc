#pragma once

#include <QUndoCommand>

class CBitmap;

// A step of the editing history (CEditHistory). Besides undoing and redoing itself it says how much
// memory it keeps, so that the history can let go of its oldest steps before it holds too much.
// text() is what the step reported when it was done (an alignment's findings); it is shown again
// when the step is redone.
class CEditStep : public QUndoCommand {
public:
    // The bytes of the pictures the step keeps for its undo or redo. Parameters (offsets, a crop
    // rectangle) count as nothing.
    virtual qint64 HeldBytes() const { return 0; }

    // The bytes of an eye's own pixels (a raster may share the rows of a wider picture).
    static qint64 PictureBytes(const CBitmap& bitmap);
};
