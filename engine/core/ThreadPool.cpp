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
    std::mutex g_codecMutex;
    std::condition_variable g_codecReleased;
    bool g_bCodecsReserved = false; // else the share is the pool's count
    int g_nCodecShare = 0;
    int g_nCodecUsers = 1;
    int g_nCodecHeld = 0;

    std::atomic<int> g_nBandThreads { 0 }; // 0: the default

    int shareLocked()
    {
        return std::max(1, g_bCodecsReserved ? g_nCodecShare : ThreadCount());
    }

} // namespace

QThreadPool* Pool()
{
    static QThreadPool* const s_pPool = [] {
        QThreadPool* p = QThreadPool::globalInstance();
        p->setExpiryTimeout(-1); // threads are made once and reused, never made per call
        return p;
    }();
    return s_pPool;
}

int CoreCount()
{
    return std::max(1, QThread::idealThreadCount());
}

int BandThreads()
{
    const int set = g_nBandThreads.load();
    return set > 0 ? set : std::min(CoreCount(), 8);
}

void SetBandThreads(int nThreads)
{
    g_nBandThreads = std::max(nThreads, 0);
}

ShareLimit::ShareLimit(int nThreads)
    : m_nBefore(t_nShareLimit)
{
    t_nShareLimit = std::max(nThreads, 1);
}

ShareLimit::~ShareLimit()
{
    t_nShareLimit = m_nBefore;
}

void ReserveForCodecs(int nThreads, int nUsersAtOnce)
{
    // The codecs have one thread at least: none would leave them the pool's count on top of the pool.
    const int cores = CoreCount();
    const int share = std::max(1, std::min(nThreads, cores - 1));
    Pool()->setMaxThreadCount(std::max(1, cores - share));
    std::lock_guard<std::mutex> lock(g_codecMutex);
    g_bCodecsReserved = true;
    g_nCodecShare = share;
    g_nCodecUsers = std::max(1, nUsersAtOnce);
}

int CodecShare()
{
    std::lock_guard<std::mutex> lock(g_codecMutex);
    return std::max(1, (shareLocked() + g_nCodecUsers - 1) / g_nCodecUsers);
}

CodecThreads::CodecThreads(int nWanted)
{
    std::unique_lock<std::mutex> lock(g_codecMutex);
    const int share = shareLocked();
    g_codecReleased.wait(lock, [&] { return g_nCodecHeld < share; });
    m_nGranted = std::clamp(nWanted, 1, share - g_nCodecHeld);
    g_nCodecHeld += m_nGranted;
}

CodecThreads::~CodecThreads()
{
    {
        std::lock_guard<std::mutex> lock(g_codecMutex);
        g_nCodecHeld -= m_nGranted;
    }
    g_codecReleased.notify_all();
}

int ThreadCount()
{
    return Pool()->maxThreadCount();
}

void SetThreadCount(int nThreads)
{
    Pool()->setMaxThreadCount(nThreads > 0 ? nThreads : CoreCount());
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
        Pool()->start([batch] { batch->Work(); });
    batch->Work();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->allDone.wait(lock, [&] { return batch->nDone == nTasks; });
    return !batch->bFailed;
}

} // namespace ThreadPool
