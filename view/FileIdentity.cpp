#include "view/FileIdentity.h"

#include "engine/core/SameFile.h"

#include <QFile>
#include <QTemporaryDir>

bool IsSameFile(const QString& strFirst, const QString& strSecond)
{
    // The window has no staging folder: its probe is a folder of its own beside the file, gone when
    // the look is over. The folder looked at is the first path's, the one about to be written.
    const SameFile::FoldsCase foldsCase = [](const QByteArray& folder) {
        const QTemporaryDir probe(QFile::decodeName(folder) + QStringLiteral("/.vizpair-XXXXXX"));
        return !probe.isValid() || SameFile::FoundInUpperCase(QFile::encodeName(probe.path()));
    };
    return SameFile::IsSameFile(QFile::encodeName(strSecond), QFile::encodeName(strFirst), foldsCase);
}
