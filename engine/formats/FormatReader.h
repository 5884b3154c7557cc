#pragma once

#include "engine/core/FileResult.h"
#include "engine/core/LoadError.h"
#include "engine/core/ResultOf.h"
#include "engine/formats/StereoEyes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// What a reader looks at to claim a file, read once for all of them: its name, its lower-cased
// extension (which a caller may give otherwise than from the suffix), the head of its bytes, and the
// open file for a reader that walks its segments.
struct FileHead {
    // A JPS descriptor sits among the segments before the scan; a megabyte holds them but for giant
    // colour profiles.
    static constexpr qint64 kBytes = 1 << 20;

    QString strPath;
    QString strLowerExt;
    QByteArray bytes; // the first kBytes of the file, or all of a shorter one; empty when not open
    QIODevice* pFile = nullptr; // open for reading, or null when the file cannot be opened

    // The open file, rewound; null when there is none.
    QIODevice* FromStart() const;
};

// One file format's reader: whether a file is of its format, and its eyes with their metadata. A
// failure gives the reason and, when the reason alone does not say it closely enough, a sentence; the
// path is added by StereoInterchange::ReadEyes.
class FormatReader {
public:
    virtual ~FormatReader() = default;
    virtual bool Claims(const FileHead& head) const = 0;
    virtual ResultOf<StereoEyes> Read(const QString& strPath) const = 0;
};

// What the readers share.
namespace FormatReading {

// A reader's refusal: the reason, said more closely by the sentence when given, else in the
// converter's few words.
FileResult Refusal(LoadError error, const QString& strSentence = QString());

// Both halves of a side-by-side picture, sharing its pixels, with the metadata given. An odd width is
// squeezed by one column first, as the side-by-side loader does.
ResultOf<StereoEyes> Halves(QImage picture, Metadata leftMetadata, Metadata rightMetadata);

// A file that holds one picture: its bytes, the picture decoded and what the camera wrote into it.
struct OnePicture {
    QByteArray bytes;
    QImage picture;
    Metadata metadata;
};
ResultOf<OnePicture> ReadOnePicture(const QString& strPath);

} // namespace FormatReading
