#include "StagingFolder.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The live folders, in memory the handler may read: fixed slots whose state is an atomic.
enum SlotState : int { kFree, kBusy, kLive };
struct Slot {
    std::atomic<int> state { kFree };
    int fd = -1; // the open folder, listed by the handler
    char path[PATH_MAX] = {};
};
constexpr int kSlots = 512;
Slot g_slots[kSlots];
std::atomic<bool> g_dying { false };
constexpr int kSignals[] = { SIGINT, SIGTERM, SIGHUP };

// Async-signal-safe: lists the folder through its descriptor and removes what it finds until the
// folder itself goes (a writer may add a file between a listing and the removal).
void removeFolder(int fd, const char* path)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (fd >= 0) {
            lseek(fd, 0, SEEK_SET);
            alignas(8) char buffer[4096];
            ssize_t n;
            while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    const char* name = entry->d_name;
                    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                        unlinkat(fd, name, 0);
                    at += entry->d_reclen;
                }
            }
        }
        if (rmdir(path) == 0 || errno != ENOTEMPTY)
            return;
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
            removeFolder(slot.fd, slot.path);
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
    removeFolder(slot.fd, slot.path);
    close(slot.fd);
    slot.fd = -1;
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
