#include "engine/core/SameFile.h"

#include <QString>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace SameFile {

std::optional<Identity> Of(const QByteArray& path)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return std::nullopt;
    char resolved[PATH_MAX];
    return Identity { info.st_dev, info.st_ino,
        ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray() };
}

bool FoundInUpperCase(const QByteArray& madeFolder)
{
    const qsizetype name = madeFolder.lastIndexOf('/') + 1;
    const QByteArray upper = madeFolder.left(name) + madeFolder.mid(name).toUpper();
    struct stat info = {};
    return ::lstat(upper.constData(), &info) == 0;
}

QString FoldedName(const QByteArray& name)
{
    // A stray byte becomes a lone low surrogate of its own (U+DC80 to U+DCFF), kept out of the folding
    // (Qt's would make every one of them U+FFFD), so two names that differ in such bytes never fold
    // into one.
    QString text, run;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        const uchar lead = uchar(name[i]);
        const int length = lead < 0x80 ? 1
            : (lead & 0xE0) == 0xC0    ? 2
            : (lead & 0xF0) == 0xE0    ? 3
            : (lead & 0xF8) == 0xF0    ? 4
                                       : 0;
        if (length > 0 && i + length <= n) {
            // Qt replaces what is not UTF-8 (overlong forms, surrogates, past U+10FFFF): only a
            // sequence that comes back as it went is one character.
            const QByteArray sequence = name.mid(i, length);
            const QString character = QString::fromUtf8(sequence);
            if (character.toUtf8() == sequence) {
                run += character;
                i += length;
                continue;
            }
        }
        text += run.toCaseFolded();
        run.clear();
        text += QChar(char16_t(0xDC00 + lead));
        ++i;
    }
    return text + run.toCaseFolded();
}

bool CouldBeOne(const Identity& first, const Identity& second, const FoldsCase& foldsCase)
{
    if (first.device == second.device && first.inode == second.inode)
        return true;
    if (first.device != second.device || first.path.isEmpty() || second.path.isEmpty()
        || FoldedName(first.path) != FoldedName(second.path))
        return false;
    const qsizetype slash = second.path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArrayLiteral(".")
        : slash == 0                    ? QByteArrayLiteral("/")
                                        : second.path.left(slash);
    return foldsCase(folder);
}

bool IsSameFile(const QByteArray& first, const QByteArray& second, const FoldsCase& foldsCase)
{
    const std::optional<Identity> a = Of(first), b = Of(second);
    return a && b && CouldBeOne(*a, *b, foldsCase);
}

} // namespace SameFile
