#include "view/FileIdentity.h"

#include <QFile>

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
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
