#pragma once

#include "engine/align/AutoAlign.h"

#include <QUndoCommand>

class CStereoPair;

// The steps of the editing history that resample the right eye. Unlike the other edits they keep
// pictures: the right eye before the step (and, for redo, after it), sharing pixels with the pair.

// An automatic alignment: the right eye, crop and offsets before and after it.
class AlignCommand : public QUndoCommand {
public:
    // The pair is already aligned; before is what the alignment replaced.
    AlignCommand(CStereoPair& pair, RightEyeState before);
    void undo() override;
    void redo() override;

private:
    CStereoPair& m_pair;
    RightEyeState m_before;
    RightEyeState m_after;
    bool m_bApplied = true;
};

// A run of fine turns and scalings of the right eye as one step. Every press resamples the eye as it
// was before the run by the run's whole turn and scale, so that no press blurs the one before, and
// the run keeps one picture however long it is.
class FineAdjustCommand : public QUndoCommand {
public:
    FineAdjustCommand(CStereoPair& pair, RightEyeState before, double dDegrees, double dScale);
    int id() const override;
    bool mergeWith(const QUndoCommand* pOther) override;
    void undo() override;
    void redo() override;

    const RightEyeState& Before() const { return m_before; }
    double Degrees() const { return m_dDegrees; }
    double Scale() const { return m_dScale; }

private:
    CStereoPair& m_pair;
    RightEyeState m_before;
    double m_dDegrees;
    double m_dScale;
};
