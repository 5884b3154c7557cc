#pragma once

// Real stereo photographs that Debian packages ship, as ./test.sh takes them out of the packages into
// $VIZPAIR_REAL_PAIRS (scripts/real-pairs.sh): one folder per package.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace RealPairs {

// The folder of a package's pairs ("opencv", "skimage", "mrpt") when it holds the file named, else
// empty. OpenCV's are looked for also where its samples say and where Debian installs them.
inline QString Folder(const QString& package, const QString& holding)
{
    const QString taken = qEnvironmentVariable("VIZPAIR_REAL_PAIRS");
    QStringList candidates { taken.isEmpty() ? QString() : QDir(taken).filePath(package) };
    if (package == QLatin1String("opencv"))
        candidates << qEnvironmentVariable("OPENCV_SAMPLES_DATA_PATH")
                   << QStringLiteral("/usr/share/doc/opencv-doc/examples/data");
    for (const QString& dir : candidates)
        if (!dir.isEmpty() && QFile::exists(QDir(dir).filePath(holding)))
            return dir;
    return QString();
}

} // namespace RealPairs
