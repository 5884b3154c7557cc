#include "StagingFolder.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

// The live folders, in memory the handler may read: fixed slots whose state is an atomic.
enum SlotState : int { kFree, kBusy, kLive };
struct Slot {
    std::atomic<int> state { kFree };
    int fd = -1; // the open folder, listed by the handler
    char path[PATH_MAX] = {};
    char real[PATH_MAX] = {}; // its absolute path as the kernel names it, to know the files open in it
    size_t realLength = 0;
};
constexpr int kSlots = 512;
Slot g_slots[kSlots];
std::atomic<bool> g_dying { false };
constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };

bool startsWith(const char* text, size_t length, const char* prefix, size_t prefixLength)
{
    return length > prefixLength && std::memcmp(text, prefix, prefixLength) == 0 && text[prefixLength] == '/';
}

// Async-signal-safe: every descriptor of the process that holds a file inside the folder is made to
// hold /dev/null instead, so that the file is closed at once while a writer on another thread goes on
// writing harmlessly. A file system through FUSE keeps an unlinked open file as ".fuse_hidden…",
// which would keep the folder from going.
void closeFilesInside(const Slot& slot)
{
    if (slot.realLength == 0)
        return;
    const int list = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list < 0)
        return;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    alignas(8) char buffer[4096];
    ssize_t n;
    while ((n = getdents64(list, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            int fd = 0;
            const char* c = entry->d_name;
            for (; *c >= '0' && *c <= '9'; ++c)
                fd = fd * 10 + (*c - '0');
            if (*c != '\0' || c == entry->d_name || fd == list || fd == null || fd == slot.fd)
                continue;
            char target[PATH_MAX];
            const ssize_t length = readlinkat(list, entry->d_name, target, sizeof target);
            if (length > 0 && startsWith(target, size_t(length), slot.real, slot.realLength))
                null >= 0 ? dup2(null, fd) : close(fd);
        }
    }
    if (null >= 0)
        close(null);
    close(list);
}

// Async-signal-safe: lists the folder through its descriptor and removes what it finds until the
// folder itself goes (a writer may add a file between a listing and the removal, and a file system
// through FUSE may take a moment to let go of a file just closed). bCloseFiles: close the files open
// inside first, which only a dying process may do.
void removeFolder(const Slot& slot, bool bCloseFiles)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (bCloseFiles)
            closeFilesInside(slot);
        if (slot.fd >= 0) {
            lseek(slot.fd, 0, SEEK_SET);
            alignas(8) char buffer[4096];
            ssize_t n;
            while ((n = getdents64(slot.fd, buffer, sizeof buffer)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    const char* name = entry->d_name;
                    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                        unlinkat(slot.fd, name, 0);
                    at += entry->d_reclen;
                }
            }
        }
        // A FUSE driver may also refuse for a moment with another error while it lets go of a file.
        if (rmdir(slot.path) == 0 || errno == ENOENT || errno == ENOTDIR)
            return;
        if (attempt >= 10) {
            const struct timespec pause = { 0, 1000000 };
            nanosleep(&pause, nullptr);
        }
    }
}

void onSignal(int nSignal)
{
    const int savedErrno = errno;
    g_dying = true;
    for (Slot& slot : g_slots) {
        // A folder being made or removed on another thread is finished first (the handler never
        // runs on those threads: they block the signals).
        while (slot.state.load() == kBusy) { }
        if (slot.state.load() == kLive)
            removeFolder(slot, true);
    }
    // Die of the signal, as a shell expects of an interrupted program.
    signal(nSignal, SIG_DFL);
    raise(nSignal);
    errno = savedErrno;
}

} // namespace

StagingFolder::~StagingFolder()
{
    Remove();
}

bool StagingFolder::Create(const QByteArray& parent)
{
    Remove();
    static const char kName[] = ".vizpair-XXXXXX";
    QByteArray base = parent;
    if (!base.endsWith('/'))
        base += '/';
    if (base.size() + qsizetype(sizeof kName) > PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kBusy))
            continue;
        Slot& slot = g_slots[i];
        // Claimed before the flag is read, so that a handler either sees this slot or we see it.
        if (g_dying.load()) {
            slot.state = kFree;
            errno = EINTR;
            return false;
        }
        std::memcpy(slot.path, base.constData(), size_t(base.size()));
        std::memcpy(slot.path + base.size(), kName, sizeof kName);
        if (!mkdtemp(slot.path)) {
            const int error = errno;
            slot.state = kFree;
            errno = error;
            return false;
        }
        slot.fd = open(slot.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (slot.fd < 0) {
            const int error = errno;
            rmdir(slot.path);
            slot.state = kFree;
            errno = error;
            return false;
        }
        char fdPath[32];
        std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", slot.fd);
        const ssize_t length = readlink(fdPath, slot.real, sizeof slot.real - 1);
        slot.realLength = length > 0 ? size_t(length) : 0;
        slot.real[slot.realLength] = '\0';
        m_nSlot = i;
        m_path = QByteArray(slot.path) + '/';
        slot.state = kLive;
        return true;
    }
    errno = EMFILE;
    return false;
}

QString StagingFolder::PathForQt(const QByteArray& name) const
{
    const QByteArray path = m_path + name;
    if (QFile::encodeName(QFile::decodeName(path)) == path)
        return QFile::decodeName(path);
    return QStringLiteral("/proc/self/fd/%1/").arg(g_slots[m_nSlot].fd) + QFile::decodeName(name);
}

void StagingFolder::Remove()
{
    if (m_nSlot < 0)
        return;
    Slot& slot = g_slots[m_nSlot];
    slot.state = kBusy;
    removeFolder(slot, false);
    close(slot.fd);
    slot.fd = -1;
    slot.realLength = 0;
    slot.state = kFree;
    m_nSlot = -1;
    m_path.clear();
}

void StagingFolder::InstallSignalHandler()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int nSignal : kSignals)
        sigaddset(&action.sa_mask, nSignal);
    for (int nSignal : kSignals)
        sigaction(nSignal, &action, nullptr);
    // A reader of standard output that goes away fails the write instead of killing the process
    // with its folder in place.
    signal(SIGPIPE, SIG_IGN);
}

void StagingFolder::BlockSignals(bool bBlock)
{
    sigset_t set;
    sigemptyset(&set);
    for (int nSignal : kSignals)
        sigaddset(&set, nSignal);
    pthread_sigmask(bBlock ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
