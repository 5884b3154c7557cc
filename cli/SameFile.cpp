/*
 * Compares files by device and inode, then by case-folded path, to tell whether an output could be
 * one of the inputs. InputIdentities gathers what CouldBeOneFile compares with an output's
 * identity. FoldsCase is asked last, because it makes and removes a real folder on disk.
 */
#include "SameFile.h"
#include "FileNames.h"
#include "StagingFolder.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::vector<FileIdentity> InputIdentities(const QList<QByteArray>& inputs)
{
    std::vector<FileIdentity> identities;
    for (const QByteArray& input : inputs) {
        struct stat info = {};
        if (input == "-") {
            // A file given as standard input has the name it was opened by.
            char name[PATH_MAX];
            // readlink adds no terminating zero, so the length bounds the name; a pipe reads as
            // pipe:[n], without a leading slash, and gets no path.
            const ssize_t length = readlink("/proc/self/fd/0", name, sizeof name);
            const QByteArray path
                = length > 0 && name[0] == '/' ? QByteArray(name, int(length)) : QByteArray();
            if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode))
                identities.push_back(
                    { info.st_dev, info.st_ino, path.endsWith(" (deleted)") ? QByteArray() : path });
        } else if (stat(input.constData(), &info) == 0) {
            char resolved[PATH_MAX];
            identities.push_back({ info.st_dev, info.st_ino,
                realpath(input.constData(), resolved) ? QByteArray(resolved) : QByteArray() });
        }
    }
    return identities;
}

bool CouldBeOneFile(const FileIdentity& input, const FileIdentity& output)
{
    if (input.device == output.device && input.inode == output.inode)
        return true;
    if (input.device != output.device || input.path.isEmpty() || output.path.isEmpty()
        || FileNames::FoldedCase(input.path) != FileNames::FoldedCase(output.path))
        return false;
    return FoldsCase(FileNames::Folder(output.path));
}

bool FoldsCase(const QByteArray& folder)
{
    StagingFolder probe;
    if (!probe.Create(folder))
        return true;
    QByteArray path = probe.Path();
    // Only the last component changes case: /out/.vizpair-ab12Cd/ is looked up as
    // /out/.VIZPAIR-AB12CD, so the parent's own spelling plays no part.
    path.chop(1);
    const qsizetype name = path.lastIndexOf('/') + 1;
    path = path.left(name) + path.mid(name).toUpper();
    struct stat info = {};
    return lstat(path.constData(), &info) == 0;
}
