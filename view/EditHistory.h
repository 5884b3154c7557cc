#pragma once

#include <QObject>

#include <memory>
#include <vector>

class CEditStep;

// The editing history: the steps done, in order, and how many of them are in force (the index);
// those above the index can be redone. A clean index marks the state last saved or loaded.
//
// Steps that keep pictures can add up to more memory than the machine has, so after every new step
// the oldest steps are let go while all of them together hold more than the history's limit
// (MemoryBudget::HistoryLimit()). A state before the oldest step left can no longer be reached:
// when it was the saved one, no state is clean any more.
class CEditHistory : public QObject {
    Q_OBJECT
public:
    CEditHistory();
    ~CEditHistory() override;

    // Applies the step (its redo runs now) and keeps it above the steps in force, dropping those that
    // could have been redone. A step of the same kind as the one below merges into it unless the one
    // below is the saved state.
    void Push(std::unique_ptr<CEditStep> pStep);
    void Undo();
    void Redo();
    // Drops every step: the state shown becomes the clean one.
    void Clear();
    // The state shown is the saved one; or no state is (nothing on disk holds the picture).
    void SetClean();
    void ResetClean();

    bool CanUndo() const { return m_nIndex > 0; }
    bool CanRedo() const { return m_nIndex < Count(); }
    int Count() const { return int(m_steps.size()); }
    int Index() const { return m_nIndex; }
    // -1 when no state of the history is the clean one.
    int CleanIndex() const { return m_nCleanIndex; }
    bool IsClean() const { return m_nCleanIndex == m_nIndex; }
    const CEditStep* Step(int nIndex) const;
    // What the steps keep together.
    qint64 HeldBytes() const;

signals:
    void indexChanged(int nIndex);
    void cleanChanged(bool bClean);
    // A step was undone or redone (not when it was pushed).
    void stepUndone(const CEditStep& step);
    void stepRedone(const CEditStep& step);

private:
    // Lets go of the oldest steps while the history holds more than its limit.
    void Trim();
    // Emits indexChanged when the state shown changed, and cleanChanged when its cleanness did.
    void Notify(bool bStateChanged, bool bWasClean);

    std::vector<std::unique_ptr<CEditStep>> m_steps;
    int m_nIndex = 0;
    int m_nCleanIndex = 0;
};
