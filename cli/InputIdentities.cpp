/*
 * Collects the device, inode and path of the inputs so that an output can be compared with them,
 * and probes whether a folder ignores case for that comparison.
 */
#include "InputIdentities.h"
#include "StagingFolder.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

std::vector<FileIdentity> InputIdentities(const QList<QByteArray>& inputs)
{
    std::vector<FileIdentity> identities;
    for (const QByteArray& input : inputs) {
        if (input == "-") {
            // A file given as standard input has the name it was opened by.
            char name[PATH_MAX];
            const ssize_t length = readlink("/proc/self/fd/0", name, sizeof name);
            // readlink adds no terminating zero, so the length bounds the name. A pipe's link text
            // does not start with a slash and gives an empty path.
            const QByteArray path
                = length > 0 && name[0] == '/' ? QByteArray(name, int(length)) : QByteArray();
            struct stat info = {};
            if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode))
                identities.push_back(
                    { info.st_dev, info.st_ino, path.endsWith(" (deleted)") ? QByteArray() : path });
        } else if (const std::optional<FileIdentity> identity = SameFile::Of(input)) {
            identities.push_back(*identity);
        }
    }
    return identities;
}

bool CouldBeOneFile(const FileIdentity& input, const FileIdentity& output)
{
    return SameFile::CouldBeOne(input, output, FoldsCase);
}

bool FoldsCase(const QByteArray& folder)
{
    StagingFolder probe;
    if (!probe.Create(folder))
        return true;
    QByteArray path = probe.Path();
    // The probe's path ends in a slash, which has to go before the folder's own name is looked up.
    path.chop(1);
    return SameFile::FoundInUpperCase(path);
}
