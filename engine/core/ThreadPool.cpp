#include "engine/core/ThreadPool.h"

#include "engine/core/WarningLog.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ThreadPool {
namespace {

    QThreadPool* pool()
    {
        static QThreadPool* const s_pPool = [] {
            QThreadPool* p = QThreadPool::globalInstance();
            p->setExpiryTimeout(-1); // threads are made once and reused, never made per call
            return p;
        }();
        return s_pPool;
    }

    // The tasks of one ForEach. Helpers that start after every task was claimed only touch the counters,
    // which is why the state outlives the call.
    struct Batch {
        explicit Batch(int n, const std::function<void(int)>* p)
            : nTasks(n)
            , pTask(p)
        { }
        const int nTasks;
        const std::function<void(int)>* pTask; // valid while a claimed task is unfinished
        // The caller's warning log, the tasks' own wherever they run (valid as pTask is).
        CWarningLog* const pLog = CWarningLog::Current();
        std::atomic<int> nNext { 0 };
        std::atomic<bool> bFailed { false };
        int nDone = 0;
        std::mutex mutex;
        std::condition_variable allDone;

        // Runs tasks until none is left to claim.
        void Work()
        {
            for (int i; (i = nNext.fetch_add(1)) < nTasks;) {
                CWarningLog* const previous = CWarningLog::SetCurrent(pLog);
                try {
                    (*pTask)(i);
                } catch (...) {
                    bFailed = true;
                }
                CWarningLog::SetCurrent(previous);
                std::lock_guard<std::mutex> lock(mutex);
                if (++nDone == nTasks)
                    allDone.notify_all();
            }
        }
    };

    thread_local int t_nShareLimit = 0; // 0: no limit

} // namespace

ShareLimit::ShareLimit(int nThreads)
    : m_nBefore(t_nShareLimit)
{
    t_nShareLimit = std::max(nThreads, 1);
}

ShareLimit::~ShareLimit()
{
    t_nShareLimit = m_nBefore;
}

int ThreadCount()
{
    return pool()->maxThreadCount();
}

void SetThreadCount(int nThreads)
{
    pool()->setMaxThreadCount(nThreads > 0 ? nThreads : std::max(1, QThread::idealThreadCount()));
}

bool ForEach(int nTasks, const std::function<void(int)>& task, int nMostAtOnce)
{
    if (nTasks <= 0)
        return true;
    auto batch = std::make_shared<Batch>(nTasks, &task);
    int nHelpers = std::min(nTasks - 1, ThreadCount());
    if (nMostAtOnce > 0)
        nHelpers = std::min(nHelpers, nMostAtOnce - 1);
    if (t_nShareLimit > 0)
        nHelpers = std::min(nHelpers, t_nShareLimit - 1);
    for (int i = 0; i < nHelpers; ++i)
        pool()->start([batch] { batch->Work(); });
    batch->Work();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->allDone.wait(lock, [&] { return batch->nDone == nTasks; });
    return !batch->bFailed;
}

} // namespace ThreadPool
