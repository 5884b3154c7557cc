#include "engine/core/ReasonWords.h"

#include <cerrno>

namespace ReasonWords {

QString Of(LoadError error)
{
    switch (error) {
    case LoadError::None:
        break;
    case LoadError::NotFound:
        return QStringLiteral("no such file");
    case LoadError::IsFolder:
        return QStringLiteral("a folder, not a file");
    case LoadError::CannotRead:
        return QStringLiteral("cannot be read");
    case LoadError::NotAPicture:
        return QStringLiteral("not a picture that can be read");
    case LoadError::Truncated:
        return QStringLiteral("the picture is cut short or damaged");
    case LoadError::TooLarge:
        return QStringLiteral("too large for the memory");
    case LoadError::TooSmall:
        return QStringLiteral("one pixel wide: no room for two eyes");
    case LoadError::NotAStereoFile:
        return QStringLiteral("not a stereo file with two pictures");
    }
    return QString();
}

QString Of(CFileException::Cause cause, const QString& strFileName)
{
    switch (cause) {
    case CFileException::fileNotFound:
        return Of(LoadError::NotFound);
    case CFileException::badPath:
        return QStringLiteral("%1: no such folder").arg(strFileName);
    case CFileException::accessDenied:
        return QStringLiteral("%1: permission denied").arg(strFileName);
    case CFileException::diskFull:
        return QStringLiteral("%1: the disk is full").arg(strFileName);
    default:
        return QStringLiteral("%1: cannot be read or written").arg(strFileName);
    }
}

QString OfErrno(int error)
{
    switch (error) {
    // A path that cannot be created or opened for writing: its folder is what is missing.
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("no such folder");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("permission denied");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    default:
        return QStringLiteral("cannot be read or written");
    }
}

} // namespace ReasonWords
