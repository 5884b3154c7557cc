#include "engine/core/MemoryBudget.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace MemoryBudget {
namespace {

    std::atomic<qint64> g_nLoadLimit { 0 };
    std::mutex g_mutex;
    std::condition_variable g_released;
    qint64 g_nReserved = 0;

} // namespace

qint64 PhysicalBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(4) << 30;
    return qint64(pages) * qint64(pageSize);
}

qint64 LoadLimit()
{
    const qint64 set = g_nLoadLimit.load();
    return set > 0 ? set : PhysicalBytes() / 2;
}

qint64 HistoryLimit()
{
    const qint64 set = g_nLoadLimit.load();
    return set > 0 ? set / 2 : PhysicalBytes() / 4;
}

void SetLoadLimit(qint64 nBytes)
{
    g_nLoadLimit = nBytes > 0 ? nBytes : 0;
}

qint64 PairBytes(qint64 nWidth, qint64 nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return -1;
    // 4 bytes a pixel, two eyes and a composite of both: 16 bytes per eye pixel.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max() / 16;
    if (nWidth > kMax / nHeight)
        return -1;
    return nWidth * nHeight * 16;
}

bool FitsLoad(qint64 nWidth, qint64 nHeight)
{
    const qint64 bytes = PairBytes(nWidth, nHeight);
    return bytes >= 0 && bytes <= LoadLimit();
}

qint64 OutputBytes(qint64 nWidth, qint64 nHeight)
{
    const qint64 pair = PairBytes(nWidth, nHeight);
    // The encoder's worst case for the picture of both eyes stays under 4 bytes a pixel: 8 per eye
    // pixel, half of what PairBytes counts.
    if (pair < 0 || pair > std::numeric_limits<qint64>::max() / 3 * 2)
        return -1;
    return pair + pair / 2;
}

bool FitsOutput(qint64 nWidth, qint64 nHeight)
{
    const qint64 bytes = OutputBytes(nWidth, nHeight);
    return bytes >= 0 && bytes <= LoadLimit();
}

Reservation::~Reservation()
{
    Release();
}

bool Reservation::Acquire(qint64 nBytes)
{
    Release();
    if (nBytes < 0 || nBytes > LoadLimit())
        return false;
    std::unique_lock<std::mutex> lock(g_mutex);
    g_released.wait(lock, [&] { return g_nReserved + nBytes <= LoadLimit(); });
    g_nReserved += nBytes;
    m_nBytes = nBytes;
    return true;
}

void Reservation::Release()
{
    if (m_nBytes == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_nReserved -= m_nBytes;
        m_nBytes = 0;
    }
    g_released.notify_all();
}

// Under the sanitizers the allocator is theirs: the C library's arenas hold nothing to tune.
#if defined(__SANITIZE_ADDRESS__)
#define VIZPAIR_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIZPAIR_OWN_ALLOCATOR 1
#endif
#endif

void PreferSystemBlocks()
{
#ifndef VIZPAIR_OWN_ALLOCATOR
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void GiveBackFreed()
{
#ifndef VIZPAIR_OWN_ALLOCATOR
    malloc_trim(0);
#endif
}

} // namespace MemoryBudget
