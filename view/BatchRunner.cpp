/*
 * Plans a batch on the caller's thread, converts it on a worker thread that spreads the jobs over
 * the pool, and posts each outcome back to the runner's thread. The counts, m_bRunning and the
 * signals are handled there, so they need no lock; m_cancelled is atomic because the jobs read it
 * while they run. The finished call is posted after the jobs' outcomes, and it joins the worker
 * before the runner accepts another Start().
 */
#include "view/BatchRunner.h"

#include "cli/BatchJobs.h"
#include "cli/Conversion.h"
#include "cli/FileNames.h"
#include "cli/OutputNaming.h"
#include "cli/InputIdentities.h"

#include "engine/core/MemoryBudget.h"
#include "engine/core/ThreadPool.h"

#include <QFile>
#include <QMetaObject>

#include <mutex>
#include <vector>

namespace {

// Pool threads read the hook while another thread may be setting it.
std::mutex g_hookMutex;
CBatchRunner::StartHook g_startHook;

// Each job holds at most two staging folders at once, as in the converter.
constexpr int kMostThreads = 256;

} // namespace

// What the worker's thread reads while the window may have gone on.
struct CBatchRunner::Shared {
    // Filled in by Start() before the worker exists and only read afterwards, so the jobs share it
    // without a lock.
    CliOptions options;
    std::vector<BatchItem> items;
    std::vector<CliResult<ConversionJob>> jobs;
    std::vector<FileIdentity> inputs;
};

CBatchRunner::CBatchRunner(QObject* pParent)
    : QObject(pParent)
{ }

CBatchRunner::~CBatchRunner()
{
    // The worker's code uses this object, so it has to end before the members go. Calls still
    // queued are dropped by Qt with the object, and no finished signal follows.
    Cancel();
    join();
}

void CBatchRunner::SetStartHook(StartHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_startHook = std::move(hook);
}

void CBatchRunner::Cancel()
{
    // A call after the end leaves IsCancelled() telling how the last batch ended.
    if (m_bRunning)
        m_cancelled = true;
}

void CBatchRunner::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

CliStatus CBatchRunner::Start(const QList<DeskItem>& items, const CliOptions& options)
{
    if (m_bRunning)
        return CliStatus::Failure(tr("已在处理"));
    // Assigning a new thread to a std::thread that is still joinable would terminate the program.
    join();
    if (options.directory.isEmpty() || !MakeFolders(options.directory))
        return CliStatus::Failure(QStringLiteral("%1: the folder cannot be made")
                                      .arg(FileNames::Display(options.directory)));
    auto pShared = std::make_shared<Shared>();
    pShared->options = options;
    std::vector<BatchItem> batch;
    QList<QByteArray> names;
    for (const DeskItem& item : items) {
        batch.push_back({ QFile::encodeName(item.strFirst),
            item.strSecond.isEmpty() ? QByteArray() : QFile::encodeName(item.strSecond) });
        // The names form a flat list that does not follow the item index: a two-file item and a
        // one-file item give 2 batch entries but 3 names.
        names << batch.back().input;
        if (!batch.back().right.isEmpty())
            names << batch.back().right;
    }
    // jobs[i] has to belong to batch[i], since the worker uses one index for the job, its input
    // and the reported row.
    pShared->jobs = JobsInFolder(options.directory, batch, options);
    pShared->items = batch;
    pShared->inputs = InputIdentities(names);
    m_pShared = pShared;
    m_cancelled = false;
    m_bRunning = true;
    m_nWritten = m_nFailed = m_nNotStarted = 0;

    // Outcomes come back to this object's thread; the counts are kept there.
    auto report = [this](int nIndex, Outcome outcome, const QString& strName, const QString& strReason) {
        QMetaObject::invokeMethod(
            this,
            [this, nIndex, outcome, strName, strReason] {
                // This runs on the runner's thread, one call at a time, so plain integers are
                // enough.
                ++(outcome == Written ? m_nWritten : outcome == Failed ? m_nFailed : m_nNotStarted);
                emit itemDone(nIndex, outcome, strName, strReason);
            },
            Qt::QueuedConnection);
    };
    const int nJobs = options.nJobs > 0 ? options.nJobs : ThreadPool::CoreCount();
    m_worker = std::thread([this, pShared, report, nJobs] {
        const auto& jobs = pShared->jobs;
        const bool bBatch = jobs.size() > 1;
        auto convert = [&](int i) {
            const CliResult<ConversionJob>& job = jobs[size_t(i)];
            // Tested before the cancel flag, so an item that could not be planned is reported as
            // failed even in a cancelled batch.
            if (!job.Ok()) {
                report(i, Failed, FileNames::Display(pShared->items[size_t(i)].input), job.Reason());
                return;
            }
            if (m_cancelled) {
                report(i, NotStarted, QString(), QString());
                return;
            }
            {
                // The hook is copied under the lock and called outside it, so a hook that blocks
                // holds up neither the other jobs nor SetStartHook().
                std::unique_lock<std::mutex> lock(g_hookMutex);
                const StartHook hook = g_startHook;
                lock.unlock();
                if (hook)
                    hook(i);
            }
            const ConversionResult result = Convert(job.Value(), pShared->options, pShared->inputs, &m_cancelled);
            // A conversion stopped by the cancel flag also comes back as not Ok; its reason tells
            // it from a real failure.
            if (result.Ok())
                report(i, Written, FileNames::Display(job.Value().output), QString());
            else if (result.reason == QLatin1String(kCancelled))
                report(i, NotStarted, QString(), QString());
            else
                report(i, Failed, FileNames::Display(result.failedName), result.reason);
            // What the job freed in the arenas goes back before the next job is admitted.
            if (bBatch)
                MemoryBudget::GiveBackFreed();
        };
        (void)ThreadPool::ForEach(int(jobs.size()), convert, std::min(nJobs, kMostThreads));
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Posting this call is the worker's last step, so the wait is short. Joining and
                // clearing m_bRunning before the signal lets a slot start the next batch.
                join();
                m_bRunning = false;
                emit finished(m_nWritten, m_nFailed, m_nNotStarted, m_cancelled.load());
            },
            Qt::QueuedConnection);
    });
    return {};
}
