#include "view/FileIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Whether names in the folder that differ only in case are one file, as on a camera's card: a folder
// made for the purpose is looked up with its name in upper case. A folder that cannot be probed is
// taken to be so.
bool foldsCase(const QString& strFolder)
{
    const QTemporaryDir probe(strFolder + QStringLiteral("/.vizpair-XXXXXX"));
    if (!probe.isValid())
        return true;
    const QFileInfo made(probe.path());
    return QFileInfo::exists(made.path() + QLatin1Char('/') + made.fileName().toUpper());
}

} // namespace

bool IsSameFile(const QString& strFirst, const QString& strSecond)
{
    if (strFirst.isEmpty() || strSecond.isEmpty())
        return false;
    struct stat first { };
    struct stat second { };
    if (::stat(QFile::encodeName(strFirst).constData(), &first) != 0
        || ::stat(QFile::encodeName(strSecond).constData(), &second) != 0)
        return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;
    if (first.st_dev != second.st_dev)
        return false;
    // Each spelling has an inode of its own on a case-insensitive volume through FUSE: the names and
    // the folder's own way with them tell instead.
    const QString firstPath = QFileInfo(strFirst).canonicalFilePath();
    return !firstPath.isEmpty()
        && firstPath.compare(QFileInfo(strSecond).canonicalFilePath(), Qt::CaseInsensitive) == 0
        && foldsCase(QFileInfo(firstPath).path());
}
