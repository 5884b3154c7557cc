/*
 * Keeps one pointer per thread to the log in force. Constructing a log swaps itself in and
 * remembers the one before, and destroying it swaps that one back, so nested logs must end in
 * reverse order, on the thread that made them. Warnings are added through that pointer; the mutex
 * guards the list because tasks on other threads may be given the same log.
 */
#include "engine/core/WarningLog.h"

#include <algorithm>

namespace {

thread_local CWarningLog* t_pCurrent = nullptr;

} // namespace

CWarningLog::CWarningLog()
    : m_pPrevious(SetCurrent(this))
{ }

CWarningLog::~CWarningLog()
{
    SetCurrent(m_pPrevious);
}

CWarningLog* CWarningLog::Current()
{
    return t_pCurrent;
}

CWarningLog* CWarningLog::SetCurrent(CWarningLog* pLog)
{
    CWarningLog* previous = t_pCurrent;
    t_pCurrent = pLog;
    return previous;
}

void CWarningLog::add(const Warning& warning)
{
    CWarningLog* log = t_pCurrent;
    if (!log)
        return;
    std::lock_guard<std::mutex> lock(log->m_mutex);
    if (std::find(log->m_warnings.begin(), log->m_warnings.end(), warning) == log->m_warnings.end())
        log->m_warnings.push_back(warning);
}

void CWarningLog::MissingRows(qint64 nRows)
{
    if (nRows > 0)
        add({ Kind::MissingRows, nRows, QString() });
}

void CWarningLog::MetadataLeftOut(const QString& strWhat)
{
    add({ Kind::MetadataLeftOut, 0, strWhat });
}

std::vector<CWarningLog::Warning> CWarningLog::Warnings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_warnings;
}

QString CWarningLog::Text(const Warning& warning)
{
    switch (warning.kind) {
    case Kind::MissingRows:
        return warning.nCount == 1
            ? QStringLiteral("the picture is damaged: 1 row is missing")
            : QStringLiteral("the picture is damaged: %1 rows are missing").arg(warning.nCount);
    case Kind::MetadataLeftOut:
        return QStringLiteral("left out of the output: %1").arg(warning.strWhat);
    }
    return QString();
}

QStringList CWarningLog::Texts() const
{
    QStringList texts;
    // Warnings() hands out a copy made under the lock, and the loop keeps that copy alive, so the
    // texts are built without holding the mutex.
    for (const Warning& warning : Warnings())
        texts << Text(warning);
    return texts;
}
