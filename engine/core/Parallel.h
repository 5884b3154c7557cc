#pragma once

#include "engine/core/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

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

// Runs task(0) .. task(nTasks - 1) on the program's pool (engine/core/ThreadPool.h), the calling
// thread taking part, and returns when all are done; tasks run one after another when the pool is
// busy, so none may wait for another. Nothing a task throws leaves it: the task ends there, the
// others still run, and the result is false, so that the caller can give an error instead of ending
// the program.
[[nodiscard]] inline bool RunInParallel(int nTasks, const std::function<void(int)>& task)
{
    return ThreadPool::ForEach(nTasks, task);
}
