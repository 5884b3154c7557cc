#include "engine/codec/ExifOrientation.h"

#include "engine/codec/JpegSegments.h"
#include "engine/codec/Metadata.h"
#include "engine/codec/TiffReader.h"

#include <QFile>
#include <QTransform>

namespace {

constexpr quint16 kOrientationTag = 0x0112;
// The segments before the scan, Exif included, fit in this much of any file that has them.
constexpr qint64 kHeadBytes = 256 * 1024;

} // namespace

namespace ExifOrientation {

int Read(const QByteArray& picture)
{
    // JPEGs are read on every load; their own segment walk costs far less than a full parse.
    if (!picture.startsWith("\xFF\xD8"))
        return Metadata::Read(picture).Orientation();
    const QByteArray& jpeg = picture;
    for (const JpegSegments::Segment& segment : JpegSegments::Read(jpeg)) {
        if (segment.marker != 0xE1 || !JpegSegments::Starts(jpeg, segment, "Exif\0\0", 6))
            continue;
        const TiffReader tiff(jpeg, segment.payload + 6, segment.size - 6);
        if (!tiff.IsValid())
            return 1;
        const auto entry = tiff.Find(tiff.FirstDirectory(), kOrientationTag);
        const auto value = entry ? TiffReader::Number(*entry) : std::nullopt;
        return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
    }
    return 1;
}

int ReadFile(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    return Read(file.read(kHeadBytes));
}

QImage Upright(QImage image, int nOrientation)
{
    if (image.isNull() || nOrientation <= 1 || nOrientation > 8)
        return image;
    switch (nOrientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    default:
        break;
    }
    // 5 to 8 swap the axes: a quarter turn, mirrored for 5 and 7.
    QTransform turn;
    turn.rotate(nOrientation == 5 || nOrientation == 6 ? 90 : 270);
    QImage turned = image.transformed(turn);
    if (nOrientation == 5 || nOrientation == 7)
        turned = turned.mirrored(true, false);
    return turned.format() == image.format() ? turned : turned.convertToFormat(image.format());
}

} // namespace ExifOrientation
