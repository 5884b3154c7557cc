#pragma once

#include "engine/align/AutoAlign.h"
#include "view/EditStep.h"

class CStereoPair;

// The steps of the editing history that resample the right eye. Unlike the other edits they keep
// pictures (sharing pixels with the pair where they can); they count those the pair does not show.

// An automatic alignment: the right eye, crop and offsets before and after it. While the step is in
// force the pair shows the aligned eye, so the step keeps only the eye before; undone, it keeps the
// aligned eye for its redo.
class AlignCommand : public CEditStep {
public:
    // The pair is already aligned; before is what the alignment replaced.
    AlignCommand(CStereoPair& pair, RightEyeState before);
    void undo() override;
    void redo() override;
    qint64 HeldBytes() const override;

private:
    CStereoPair& m_pair;
    RightEyeState m_before;
    RightEyeState m_after; // its eye only while the step is undone
    bool m_bApplied = true;
};

// A run of fine turns and scalings of the right eye as one step. Every press resamples the eye as it
// was before the run by the run's whole turn and scale, so that no press blurs the one before, and
// the run keeps one picture however long it is.
class FineAdjustCommand : public CEditStep {
public:
    FineAdjustCommand(CStereoPair& pair, RightEyeState before, double dDegrees, double dScale);
    int id() const override;
    bool mergeWith(const QUndoCommand* pOther) override;
    void undo() override;
    void redo() override;
    qint64 HeldBytes() const override;

    const RightEyeState& Before() const { return m_before; }
    double Degrees() const { return m_dDegrees; }
    double Scale() const { return m_dScale; }

private:
    CStereoPair& m_pair;
    RightEyeState m_before;
    double m_dDegrees;
    double m_dScale;
};
