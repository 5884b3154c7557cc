#include "view/EditHistory.h"

#include "engine/core/MemoryBudget.h"
#include "view/EditStep.h"

#include <algorithm>
#include <cstddef>

CEditHistory::CEditHistory() = default;

CEditHistory::~CEditHistory() = default;

void CEditHistory::Push(std::unique_ptr<CEditStep> pStep)
{
    if (!pStep)
        return;
    const bool bWasClean = IsClean();
    pStep->redo();
    m_steps.erase(m_steps.begin() + m_nIndex, m_steps.end());
    if (m_nCleanIndex > m_nIndex)
        m_nCleanIndex = -1; // the saved state was among the steps dropped
    CEditStep* pTop = m_steps.empty() ? nullptr : m_steps.back().get();
    const bool bMerged = pTop && pTop->id() != -1 && pTop->id() == pStep->id() && m_nCleanIndex != m_nIndex
        && pTop->mergeWith(pStep.get());
    if (!bMerged) {
        m_steps.push_back(std::move(pStep));
        ++m_nIndex;
    }
    Trim();
    Notify(true, bWasClean);
}

void CEditHistory::Undo()
{
    if (!CanUndo())
        return;
    const bool bWasClean = IsClean();
    CEditStep& step = *m_steps[size_t(--m_nIndex)];
    step.undo();
    emit stepUndone(step);
    Notify(true, bWasClean);
}

void CEditHistory::Redo()
{
    if (!CanRedo())
        return;
    const bool bWasClean = IsClean();
    CEditStep& step = *m_steps[size_t(m_nIndex++)];
    step.redo();
    emit stepRedone(step);
    Notify(true, bWasClean);
}

void CEditHistory::Clear()
{
    const bool bWasClean = IsClean();
    m_steps.clear();
    m_nIndex = 0;
    m_nCleanIndex = 0;
    Notify(true, bWasClean);
}

void CEditHistory::SetClean()
{
    const bool bWasClean = IsClean();
    m_nCleanIndex = m_nIndex;
    Notify(false, bWasClean);
}

void CEditHistory::ResetClean()
{
    const bool bWasClean = IsClean();
    m_nCleanIndex = -1;
    Notify(false, bWasClean);
}

const CEditStep* CEditHistory::Step(int nIndex) const
{
    return nIndex >= 0 && nIndex < Count() ? m_steps[size_t(nIndex)].get() : nullptr;
}

qint64 CEditHistory::HeldBytes() const
{
    qint64 nBytes = 0;
    for (const auto& pStep : m_steps)
        nBytes += pStep->HeldBytes();
    return nBytes;
}

void CEditHistory::Trim()
{
    const qint64 nLimit = MemoryBudget::HistoryLimit();
    qint64 nHeld = HeldBytes();
    size_t nDrop = 0;
    while (nDrop < m_steps.size() && nHeld > nLimit)
        nHeld -= m_steps[nDrop++]->HeldBytes();
    if (nDrop == 0)
        return;
    m_steps.erase(m_steps.begin(), m_steps.begin() + std::ptrdiff_t(nDrop));
    m_nIndex = std::max(0, m_nIndex - int(nDrop));
    m_nCleanIndex = m_nCleanIndex >= int(nDrop) ? m_nCleanIndex - int(nDrop) : -1;
}

void CEditHistory::Notify(bool bStateChanged, bool bWasClean)
{
    // A push changes the state shown also when the index stays (a merge, or a trim).
    if (bStateChanged)
        emit indexChanged(m_nIndex);
    if (IsClean() != bWasClean)
        emit cleanChanged(IsClean());
}
