#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

// What a load or a write met that succeeded anyway but must be told: a damaged picture shown as far as
// it decodes, camera metadata a file cannot hold. A log collects the warnings of the work done on the
// thread that made it, for as long as it lives, tasks that work hands to the program's pool included
// (ThreadPool::ForEach carries the log along); with no log about, a warning goes nowhere.
class CWarningLog {
public:
    enum class Kind {
        MissingRows, // a picture's data ended early: nCount rows are made up
        MetadataLeftOut, // strWhat ("the XMP packet", ...) cannot be written into the output
    };
    struct Warning {
        Kind kind = Kind::MissingRows;
        qint64 nCount = 0;
        QString strWhat;
        bool operator==(const Warning& other) const
        {
            return kind == other.kind && nCount == other.nCount && strWhat == other.strWhat;
        }
    };

    // Becomes the thread's log; the one it replaces comes back when it goes.
    CWarningLog();
    ~CWarningLog();
    CWarningLog(const CWarningLog&) = delete;
    CWarningLog& operator=(const CWarningLog&) = delete;

    // Into the thread's log; a warning already there is not repeated (two readers of one file).
    static void MissingRows(qint64 nRows);
    static void MetadataLeftOut(const QString& strWhat);

    std::vector<Warning> Warnings() const;
    // The warnings in the converter's words, in the order they came.
    QStringList Texts() const;
    static QString Text(const Warning& warning);

    // The thread's log (null for none), and setting it for a task run on another thread.
    static CWarningLog* Current();
    static CWarningLog* SetCurrent(CWarningLog* pLog);

private:
    static void add(const Warning& warning);

    mutable std::mutex m_mutex;
    std::vector<Warning> m_warnings;
    CWarningLog* m_pPrevious;
};
