#include "view/PictureFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Runs of digits compare by their value, everything else letter by letter with case ignored; the
// system's collation cannot be relied on for numbers (it has no numeric mode in the C locale).
int CompareNames(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            // Leading zeros say nothing about the value.
            qsizetype i0 = i, j0 = j;
            while (i0 + 1 < iEnd && a[i0] == QLatin1Char('0'))
                ++i0;
            while (j0 + 1 < jEnd && b[j0] == QLatin1Char('0'))
                ++j0;
            if (iEnd - i0 != jEnd - j0)
                return iEnd - i0 < jEnd - j0 ? -1 : 1;
            if (const int n = QStringView(a).mid(i0, iEnd - i0).compare(QStringView(b).mid(j0, jEnd - j0)))
                return n;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

} // namespace

QString NeighbourPicture(const QString& strPath, int nStep, const QStringList& namePatterns)
{
    if (strPath.isEmpty() || nStep == 0)
        return QString();
    const QFileInfo current(strPath);
    const QDir folder = current.absoluteDir();
    QStringList names = folder.entryList(namePatterns, QDir::Files, QDir::NoSort);

    // Names that compare as equal ("A.jpg", "a.jpg") still get one fixed order.
    const auto less = [](const QString& a, const QString& b) {
        const int n = CompareNames(a, b);
        return n != 0 ? n < 0 : a < b;
    };
    std::sort(names.begin(), names.end(), less);

    const QString name = current.fileName();
    const auto after = std::upper_bound(names.cbegin(), names.cend(), name, less);
    qsizetype index;
    if (nStep > 0) {
        index = (after - names.cbegin()) + (nStep - 1);
    } else {
        // The first name not before the current one; the current file itself is skipped.
        const auto first = std::lower_bound(names.cbegin(), names.cend(), name, less);
        index = (first - names.cbegin()) + nStep;
    }
    if (index < 0 || index >= names.size())
        return QString();
    return folder.filePath(names.at(index));
}
