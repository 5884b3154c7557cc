/*
 * Decides which file an output name leads to, then puts the finished file there. ResolveOutput
 * examines what already has the name and returns the path and mode that Publish uses later. For
 * "-", Publish ignores the target and copies the staged file to standard output.
 */
#include "OutputTarget.h"
#include "RawWrite.h"

#include "engine/core/ReasonWords.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

CliResult<OutputTarget> ResolveOutput(const QByteArray& name, const std::vector<FileIdentity>& inputs)
{
    using Result = CliResult<OutputTarget>;
    OutputTarget target;
    target.path = name;
    struct stat info = {};
    if (lstat(name.constData(), &info) != 0)
        return target; // a new name; a missing folder shows when the file is made
    const bool bLink = S_ISLNK(info.st_mode);
    char resolved[PATH_MAX];
    if (bLink && stat(name.constData(), &info) != 0)
        return Result::Failure(QStringLiteral("a link to nothing"));
    const bool bResolved = realpath(name.constData(), resolved) != nullptr;
    if (bLink && !bResolved)
        return Result::Failure(QStringLiteral("a link to nothing"));
    // Publish renames over this path, so it must be the link's destination, or the link itself
    // would be replaced.
    if (bLink)
        target.path = resolved;
    const FileIdentity output { info.st_dev, info.st_ino, bResolved ? QByteArray(resolved) : QByteArray() };
    if (std::any_of(inputs.begin(), inputs.end(),
            [&](const FileIdentity& input) { return CouldBeOneFile(input, output); }))
        return Result::Failure(QStringLiteral("is one of the inputs"));
    if (S_ISDIR(info.st_mode))
        return Result::Failure(QStringLiteral("a folder, not a file"));
    if (!S_ISREG(info.st_mode))
        return Result::Failure(QStringLiteral("not a regular file (use -o - for standard output)"));
    // rename needs permission on the folder, not on the file, so a read-only file would be
    // replaced without this check.
    if (access(target.path.constData(), W_OK) != 0)
        return Result::Failure(ReasonWords::OfErrno(errno));
    target.bExists = true;
    target.mode = info.st_mode & 07777;
    return target;
}

CliStatus Publish(
    const QByteArray& staged, const QString& stagedForQt, const QByteArray& output, const OutputTarget& target)
{
    if (output == "-") {
        QFile file(stagedForQt);
        bool ok = file.open(QIODevice::ReadOnly);
        while (ok && !file.atEnd()) {
            const QByteArray block = file.read(1 << 20);
            // An empty block before the end of the file means a failed read, and it ends the loop
            // as a failure.
            ok = !block.isEmpty() && WriteAll(STDOUT_FILENO, block.constData(), block.size());
        }
        if (!ok)
            return CliStatus::Failure(QStringLiteral("standard output cannot be written"));
        return {};
    }
    // The mode is set before the rename, so that it is already there when the file takes its final
    // name.
    if (target.bExists)
        chmod(staged.constData(), target.mode);
    if (rename(staged.constData(), target.path.constData()) != 0)
        return CliStatus::Failure(ReasonWords::OfErrno(errno));
    return {};
}
