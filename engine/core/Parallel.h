#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace ParallelDetail {
inline std::atomic<int> g_nThreadCount { 0 };
} // namespace ParallelDetail

// How many threads work that splits into bands (a quarter turn) shares: the cores, at most 8 (past
// that the memory, not the cores, sets the pace), unless a count is set for this process.
inline int ParallelThreadCount()
{
    const int set = ParallelDetail::g_nThreadCount.load();
    return set > 0 ? set : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

// Sets the count for this process (tests try every band layout with it); 0 restores the default.
inline void SetParallelThreadCount(int nThreads)
{
    ParallelDetail::g_nThreadCount = std::max(nThreads, 0);
}

// Runs task(0) .. task(nTasks - 1) at the same time, task 0 on the calling thread, and returns when
// all are done. A task whose thread cannot be had runs on the calling thread instead. Nothing a task
// throws leaves it: the task ends there, the others still run, and the result is false, so that the
// caller can give an error instead of ending the program.
[[nodiscard]] inline bool RunInParallel(int nTasks, const std::function<void(int)>& task)
{
    std::atomic<bool> failed { false };
    const auto guarded = [&task, &failed](int i) noexcept {
        try {
            task(i);
        } catch (...) {
            failed = true;
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> inline_;
    try {
        threads.reserve(size_t(std::max(nTasks - 1, 0)));
        inline_.reserve(threads.capacity());
    } catch (const std::bad_alloc&) {
        // Not even room for the threads' bookkeeping: the tasks run here, one after another.
        for (int i = 0; i < nTasks; ++i)
            guarded(i);
        return !failed;
    }
    for (int i = 1; i < nTasks; ++i) {
        try {
            threads.emplace_back(guarded, i);
        } catch (...) { // no thread to be had (system_error), or no memory for one
            inline_.push_back(i);
        }
    }
    if (nTasks > 0)
        guarded(0);
    for (int i : inline_)
        guarded(i);
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}
