#include "engine/core/OpenCvThreads.h"

#include "engine/core/ThreadPool.h"

#include <opencv2/core/parallel/parallel_backend.hpp>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

class PoolBackend : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override
    {
        (void)ThreadPool::ForEach(tasks, [&](int i) { body(i, i + 1, data); });
    }
    // A number of the calling thread, unique while the program runs (the pool keeps its threads).
    int getThreadNum() const override
    {
        static std::atomic<int> s_next { 0 };
        thread_local const int id = s_next.fetch_add(1);
        return id;
    }
    int getNumThreads() const override { return ThreadPool::ThreadCount() + 1; }
    // The pool's size is the program's to set; OpenCV's wish is noted and ignored.
    int setNumThreads(int) override { return getNumThreads(); }
    const char* getName() const override { return "vizpair"; }
};

} // namespace

void UseProgramPoolForOpenCv()
{
    static std::once_flag s_once;
    std::call_once(
        s_once, [] { cv::parallel::setParallelForBackend(std::make_shared<PoolBackend>(), false); });
}
