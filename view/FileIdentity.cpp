#include "view/FileIdentity.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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
    // Each spelling has an inode of its own on a case-insensitive volume through FUSE: the names
    // tell instead.
    const QString firstPath = QFileInfo(strFirst).canonicalFilePath();
    return !firstPath.isEmpty()
        && firstPath.compare(QFileInfo(strSecond).canonicalFilePath(), Qt::CaseInsensitive) == 0;
}
