#pragma once

#include <QtGlobal>

// How much memory the pictures of a load, a batch and the history may take. A small file can claim
// huge pictures, so sizes are judged against these limits before anything is allocated.
namespace MemoryBudget {

// The machine's physical memory in bytes (a conservative guess when it cannot be read).
qint64 PhysicalBytes();

// What one load may hold (both eyes and the composite), and what the jobs of a batch may hold
// together: half of the physical memory, or the limit set below.
qint64 LoadLimit();
// What the editing history may hold: a quarter of the physical memory, or the limit set below.
qint64 HistoryLimit();

// Overrides the load limit (and the history's, at half of it) for this process; 0 restores the
// defaults. For the converter's --memory option and for tests.
void SetLoadLimit(qint64 nBytes);

// The bytes a pair of two nWidth x nHeight eyes needs with its composite (about four pictures of one
// eye); -1 when the sizes are not positive or overflow.
qint64 PairBytes(qint64 nWidth, qint64 nHeight);

// Whether a pair of two nWidth x nHeight eyes with its composite fits the load limit. Loaders ask it
// with the sizes a file declares, before they decode anything.
bool FitsLoad(qint64 nWidth, qint64 nHeight);

// The bytes that writing two output eyes of nWidth x nHeight takes at most: both eyes scaled, a
// picture of both and the encoder's room for it; -1 when the sizes are not positive or overflow.
qint64 OutputBytes(qint64 nWidth, qint64 nHeight);
// Whether that fits the load limit; writers refuse an output size that does not, before they scale.
bool FitsOutput(qint64 nWidth, qint64 nHeight);

// Holds nBytes of the load limit for as long as the object lives, so that concurrent jobs together
// stay within it. Acquire waits until the bytes fit; a job larger than the whole limit is never
// admitted (Acquire returns false at once).
class Reservation {
public:
    Reservation() = default;
    ~Reservation();
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    bool Acquire(qint64 nBytes);
    void Release();

private:
    qint64 m_nBytes = 0;
};

// A batch of jobs: large blocks come straight from the system and go back to it when freed, rather
// than stay in the allocator's arenas (one per thread), where they would count against the next job.
void PreferSystemBlocks();
// What the arenas hold freed goes back to the system, before the next job of a batch is admitted.
void GiveBackFreed();

} // namespace MemoryBudget
