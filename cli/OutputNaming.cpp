/*
 * Settles an output's format, its path, the name it is staged under and the folders it needs.
 */
#include "OutputNaming.h"
#include "FileNames.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

const StereoExport::Format& FormatFor(const QByteArray& output, const CliOptions& options)
{
    return options.pFormat ? *options.pFormat : StereoExport::ForPath(QString::fromUtf8(output));
}

QByteArray OutputInDirectory(const QByteArray& directory, const QByteArray& input, const CliOptions& options)
{
    const StereoExport::Format& format
        = options.pFormat ? *options.pFormat : *StereoExport::Find(QStringLiteral("sbs"));
    QByteArray path = directory;
    if (!path.endsWith('/'))
        path += '/';
    return path + FileNames::BaseName(input) + '.' + format.extension;
}

QString StagedName(const QByteArray& output, const StereoExport::Format& format)
{
    QByteArray ext = output == "-" ? QByteArray(format.extension) : FileNames::Extension(output);
    // An extension that does not survive the trip through QString and back is dropped, and the
    // staged file is then named just output.
    if (QFile::encodeName(QFile::decodeName(ext)) != ext)
        ext.clear();
    return ext.isEmpty() ? QStringLiteral("output") : QStringLiteral("output.") + QFile::decodeName(ext);
}

bool MakeFolders(const QByteArray& path)
{
    // Starting at 1 skips the root's slash. Results are ignored here, as a folder may exist
    // already: /a/b/c tries /a and /a/b, and the last mkdir and stat decide.
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        mkdir(path.left(slash).constData(), 0777);
    struct stat info = {};
    return (mkdir(path.constData(), 0777) == 0 || errno == EEXIST) && stat(path.constData(), &info) == 0
        && S_ISDIR(info.st_mode);
}
