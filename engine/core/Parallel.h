#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// Runs task(0) .. task(nTasks - 1) at the same time, task 0 on the calling thread, and returns when
// all are done. A task whose thread cannot be had runs on the calling thread instead. Tasks must not
// throw.
inline void RunInParallel(int nTasks, const std::function<void(int)>& task)
{
    std::vector<std::thread> threads;
    std::vector<int> inline_;
    for (int i = 1; i < nTasks; ++i) {
        try {
            threads.emplace_back(task, i);
        } catch (const std::system_error&) {
            inline_.push_back(i);
        }
    }
    if (nTasks > 0)
        task(0);
    for (int i : inline_)
        task(i);
    for (std::thread& thread : threads)
        thread.join();
}
