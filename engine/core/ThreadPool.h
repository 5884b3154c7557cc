#pragma once

#include <functional>

class QThreadPool;

// The program's one pool of threads: Qt's global QThreadPool, its threads made once and kept. Decodes,
// turns, composing, encodes, alignment (OpenCV runs its loops here too) and the converter's jobs all
// share it, so a batch never runs more threads than the machine has cores.
namespace ThreadPool {

// The pool itself, for work that runs in the background while its starter goes on (the view's full
// decode, its depth measurement, a spare composite's copy) and for tests that wait for that work.
// Work that the caller waits for goes through ForEach.
QThreadPool* Pool();

// The machine's cores this process may run on, 1 at least.
int CoreCount();
// How many threads the pool runs besides the threads that wait on it.
int ThreadCount();
// Sets that number (1 or more; 0 restores one per core) before work starts, for the converter's
// options and for tests.
void SetThreadCount(int nThreads);

// Codecs that start threads of their own (x265's workers) take them from a share of the machine kept
// for them. By default the share is the pool's count, the pool keeping its own; ReserveForCodecs(n, u)
// moves n threads from the pool to the share (each keeping at least one), so that the pool's
// threads and the codecs' together stay within the cores, for a batch whose every job runs a codec,
// u of them at once.
void ReserveForCodecs(int nThreads, int nUsersAtOnce = 1);
// What one codec asks of the share: all of it, or its part when several use it at once.
int CodecShare();

// Holds threads of the codecs' share while it lives: at least one, at most nWanted, as many as are
// free. Waits while none is free (a codec never waits for the pool, so the holders always finish).
class CodecThreads {
public:
    explicit CodecThreads(int nWanted);
    ~CodecThreads();
    CodecThreads(const CodecThreads&) = delete;
    CodecThreads& operator=(const CodecThreads&) = delete;
    int Granted() const { return m_nGranted; }

private:
    int m_nGranted = 0;
};

// Runs task(0) .. task(nTasks - 1) and returns when all are done. The calling thread takes part, and
// tasks run one after the other when the pool is busy, so no task may wait for another. A task that
// throws is caught; then the result is false (the other tasks still run). At most nMostAtOnce tasks
// run at the same time when it is positive (the converter's --jobs).
[[nodiscard]] bool ForEach(int nTasks, const std::function<void(int)>& task, int nMostAtOnce = 0);

// How many threads work that splits into bands (a quarter turn, a copy) shares: the cores, at most 8
// (past that the memory, not the cores, sets the pace), unless a count is set for this process.
int BandThreads();
// Sets that count for this process (tests try every band layout with it); 0 restores the default.
void SetBandThreads(int nThreads);

// While it lives, the work that this thread shares out (ForEach, and OpenCV's loops through it) runs
// on at most nThreads at once, the thread itself included: background work that must leave the rest
// of the pool to the window's own.
class ShareLimit {
public:
    explicit ShareLimit(int nThreads);
    ~ShareLimit();
    ShareLimit(const ShareLimit&) = delete;
    ShareLimit& operator=(const ShareLimit&) = delete;

private:
    int m_nBefore;
};

} // namespace ThreadPool
