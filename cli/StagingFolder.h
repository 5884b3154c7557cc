#pragma once

#include <QByteArray>

// A private folder for the files of one conversion in progress: the engine's output before it is
// moved into place, a spooled standard input. Interrupted by SIGINT, SIGTERM or SIGHUP, the process
// removes every live one with whatever is inside it (the writer's temporary files have names of their
// own where the file system cannot make unnamed ones) before it dies of the signal. Files still open
// inside are closed first: a file system through FUSE keeps a removed open file under a hidden name.
class StagingFolder {
public:
    StagingFolder() = default;
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Makes the folder inside strParent. False with errno set; after a signal, false with EINTR.
    bool Create(const QByteArray& parent);
    // The folder's path, ending in a slash.
    QByteArray Path() const { return m_path; }
    // A file's path in the folder as Qt opens it: through the folder's descriptor when the folder's
    // name would not survive Qt's decoding.
    QString PathForQt(const QByteArray& name) const;
    // Removes the folder and everything inside it.
    void Remove();

    // Installs the handler (and makes a closed pipe an error of the write, not a signal). Call on the main
    // thread before any other thread starts; the threads it starts afterwards must block the signals
    // (BlockSignals), so that the handler never runs on a thread that is making or removing a folder.
    static void InstallSignalHandler();
    static void BlockSignals(bool bBlock);

private:
    int m_nSlot = -1;
    QByteArray m_path;
};
