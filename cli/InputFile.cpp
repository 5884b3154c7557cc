/*
 * Gives the engine a path it can read repeatedly, whatever kind of input it is. Open keeps a
 * regular file on its descriptor, which the object holds until it is destroyed, and sends standard
 * input and other inputs that are not folders through spool, which copies them to a temporary
 * file. Path, Size and Named depend on m_path, which is set only as the last step of a successful
 * Open.
 */
#include "InputFile.h"
#include "FileNames.h"
#include "RawWrite.h"

#include "engine/core/ReasonWords.h"
#include "engine/formats/StereoInterchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputFile::~InputFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

CliStatus InputFile::Open(const QByteArray& name)
{
    m_name = name;
    if (name == "-")
        return spool(STDIN_FILENO, QStringLiteral("standard input"));
    m_lowerExt = QString::fromUtf8(FileNames::Extension(name)).toLower();
    int fd;
    do
        fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    struct stat info = {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        // The reason is worked out before close, which may change errno.
        const QString reason = errno == ENOENT ? StereoInterchange::Reason(LoadError::NotFound)
                                               : StereoInterchange::Reason(LoadError::CannotRead);
        if (fd >= 0)
            close(fd);
        return CliStatus::Failure(reason);
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        return CliStatus::Failure(StereoInterchange::Reason(LoadError::IsFolder));
    }
    if (!S_ISREG(info.st_mode)) {
        CliStatus spooled = spool(fd, QStringLiteral("the input"));
        close(fd);
        return spooled;
    }
    m_fd = fd;
    // Opening this path reaches the file the descriptor holds, even if its name has since been
    // moved or given to another file.
    m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    return {};
}

QString InputFile::Name() const
{
    return FileNames::Display(m_name);
}

qint64 InputFile::Size() const
{
    return QFileInfo(m_path).size();
}

QString InputFile::Named(QString text) const
{
    return m_path.isEmpty() ? text : text.replace(m_path, FileNames::Display(m_name));
}

CliStatus InputFile::spool(int from, const QString& strWhat)
{
    if (!m_spool.Create(QFile::encodeName(QDir::tempPath())))
        return CliStatus::Failure(QStringLiteral("%1 cannot be kept: %2").arg(strWhat, ReasonWords::OfErrno(errno)));
    const QByteArray path = m_spool.Path() + "stdin";
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    QByteArray head;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A pipe may deliver a few bytes at a time, so the head grows over several reads until it
        // covers the tag at bytes 18 to 21.
        if (head.size() < 32)
            head += QByteArray(buffer, int(std::min<ssize_t>(n, 32)));
        ok = WriteAll(fd, buffer, n);
    }
    // close can report a write error that came late, so its result counts too.
    if (fd >= 0 && close(fd) != 0)
        ok = false;
    if (!ok)
        return CliStatus::Failure(QStringLiteral("%1 cannot be kept: %2").arg(strWhat, ReasonWords::OfErrno(errno)));
    // No name to tell the type by: a stereo photo file shows its first record's tag.
    if (head.mid(18, 4) == "VZPL")
        m_lowerExt = QStringLiteral("vzp");
    m_path = QFile::decodeName(path);
    return {};
}
