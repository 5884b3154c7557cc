#pragma once

#include "view/DeskItem.h"

#include "cli/CliOptions.h"
#include "cli/CliResult.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The window's batch: each item converted into one folder on the program's pool, as vizpair-cli -d
// converts it with the same options (the converter's own code: names, same-file rules, staging). The
// conversions run on a thread of their own; what each came to is signalled on the runner's thread.
class CBatchRunner : public QObject {
    Q_OBJECT
public:
    enum Outcome { Written, Failed, NotStarted };

    explicit CBatchRunner(QObject* pParent = nullptr);
    // Cancels a batch still running and waits for the jobs in progress to give up.
    ~CBatchRunner() override;

    // Starts converting the items into options.directory (made when missing). A failure (a batch
    // already running, a folder that cannot be made) starts nothing.
    CliStatus Start(const QList<DeskItem>& items, const CliOptions& options);
    // No item starts after this, and no job in progress moves its output into place: its staged file
    // is removed.
    void Cancel();
    bool IsRunning() const { return m_bRunning; }
    bool IsCancelled() const { return m_cancelled.load(); }

    // Called on the worker's thread as each item starts, with its index: a test holds the batch there.
    using StartHook = std::function<void(int)>;
    static void SetStartHook(StartHook hook);

signals:
    // strName: the file written, or the name the failure concerns; strReason: the converter's text.
    void itemDone(int nIndex, int nOutcome, const QString& strName, const QString& strReason);
    void finished(int nWritten, int nFailed, int nNotStarted, bool bCancelled);

private:
    void join();

    struct Shared;
    std::shared_ptr<Shared> m_pShared;
    std::thread m_worker;
    std::atomic<bool> m_cancelled { false };
    bool m_bRunning = false;
    int m_nWritten = 0;
    int m_nFailed = 0;
    int m_nNotStarted = 0;
};
