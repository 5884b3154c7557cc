#include "engine/core/ThreadPool.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// The program's one pool: every task runs once, work nested inside pool tasks finishes even when the
// pool is full, no more threads take part than the pool has plus the callers, and a throwing task is
// caught and reported.
class TestThreads : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThreadPool::SetThreadCount(0); }

    void everyTaskOnce_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("tasks");
        QTest::newRow("one thread, many tasks") << 1 << 100;
        QTest::newRow("more threads than tasks") << 8 << 3;
        QTest::newRow("one task") << 4 << 1;
        QTest::newRow("no task") << 4 << 0;
    }
    void everyTaskOnce()
    {
        QFETCH(int, threads);
        QFETCH(int, tasks);
        ThreadPool::SetThreadCount(threads);
        std::vector<std::atomic<int>> runs(size_t(std::max(tasks, 1)));
        QVERIFY(ThreadPool::ForEach(tasks, [&](int i) { ++runs[size_t(i)]; }));
        for (int i = 0; i < tasks; ++i)
            QCOMPARE(runs[size_t(i)].load(), 1);
    }

    // Jobs that fill the pool, each sharing its own work out again (as a batch of conversions does),
    // all finish, on no more threads than the pool's and the caller's.
    void nestedWorkOnAFullPool()
    {
        const int nThreads = 3;
        ThreadPool::SetThreadCount(nThreads);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        std::atomic<int> inner { 0 };
        QVERIFY(ThreadPool::ForEach(12, [&](int) {
            (void)ThreadPool::ForEach(5, [&](int) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.insert(std::this_thread::get_id());
                }
                ++inner;
            });
        }));
        QCOMPARE(inner.load(), 60);
        QVERIFY2(int(seen.size()) <= nThreads + 1, qPrintable(QString::number(seen.size())));
    }

    // Work shared out under a share limit runs on at most that many threads, the caller's included:
    // under a limit of one, all of it on the caller's, however long it takes.
    void shareLimitKeepsTheRestOfThePool_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }
    void shareLimitKeepsTheRestOfThePool()
    {
        QFETCH(int, limit);
        ThreadPool::SetThreadCount(4);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        // Each task long enough that idle helpers would take some of them.
        auto work = [&](int) {
            volatile unsigned sum = 0;
            for (unsigned i = 0; i < 3000000; ++i)
                sum = sum + i;
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        };
        {
            const ThreadPool::ShareLimit share(limit);
            QVERIFY(ThreadPool::ForEach(24, work));
        }
        QVERIFY2(int(seen.size()) <= limit, qPrintable(QString::number(seen.size())));
        if (limit == 1)
            QCOMPARE(*seen.begin(), std::this_thread::get_id());
        ThreadPool::SetThreadCount(0);
    }

    void throwingTaskIsReported()
    {
        std::atomic<int> ran { 0 };
        const bool ok = ThreadPool::ForEach(6, [&](int i) {
            ++ran;
            if (i == 2)
                throw std::runtime_error("out of memory");
        });
        QVERIFY(!ok);
        QCOMPARE(ran.load(), 6);
    }
};

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_engine_threads.moc"
