#include "engine/formats/Mpo.h"

#include "engine/codec/JpegSegments.h"
#include "engine/codec/TiffReader.h"

#include <QFile>

#include <vector>

namespace {

constexpr quint16 kVersionTag = 0xB000;
constexpr quint16 kNumberOfImagesTag = 0xB001;
constexpr quint16 kEntryTag = 0xB002;
constexpr quint16 kIndividualNumberTag = 0xB101;
constexpr quint16 kBaseViewpointTag = 0xB204;
constexpr qsizetype kEntryBytes = 16;
constexpr quint32 kDisparity = 0x020002; // multi-frame image, disparity
constexpr quint32 kRepresentative = 0x20000000;
constexpr quint16 kUndefined = 7;
constexpr quint16 kLong = 4;

const char kMpfId[4] = { 'M', 'P', 'F', 0 };
const char kExifId[6] = { 'E', 'x', 'i', 'f', 0, 0 };

// Big-endian TIFF pieces, as the cameras write them.
void put16(QByteArray& out, quint32 value)
{
    out.append(char(value >> 8));
    out.append(char(value));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

void putEntry(QByteArray& out, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    put32(out, value);
}

void putVersion(QByteArray& out)
{
    put16(out, kVersionTag);
    put16(out, kUndefined);
    put32(out, 4);
    out.append("0100", 4);
}

// The attribute directory: version, the picture's number and the base viewpoint (the first).
void putAttributes(QByteArray& out, quint32 nNumber)
{
    put16(out, 3);
    putVersion(out);
    putEntry(out, kIndividualNumberTag, kLong, 1, nNumber);
    putEntry(out, kBaseViewpointTag, kLong, 1, 1);
    put32(out, 0);
}

QByteArray segment(unsigned char marker, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    put16(out, quint32(payload.size() + 2));
    return out + payload;
}

// An Exif segment saying the picture is upright.
QByteArray exifSegment()
{
    QByteArray tiff("MM\0\x2A", 4);
    put32(tiff, 8);
    put16(tiff, 1);
    putEntry(tiff, 0x0112, 3, 1, quint32(1) << 16);
    put32(tiff, 0);
    return segment(0xE1, QByteArray(kExifId, 6) + tiff);
}

// A JPEG taken apart: its Exif segment (one saying upright when it has none) and the rest without its
// start-of-image marker and its JFIF segments. False when it is not a JPEG.
bool takeApart(const QByteArray& jpeg, QByteArray& exif, QByteArray& body)
{
    const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(jpeg);
    if (segments.empty() || segments.back().marker != 0xDA)
        return false;
    exif.clear();
    body.clear();
    qsizetype at = 2;
    for (const JpegSegments::Segment& s : segments) {
        const bool jfif = s.marker == 0xE0 && JpegSegments::Starts(jpeg, s, "JFIF\0", 5);
        const bool firstExif
            = exif.isEmpty() && s.marker == 0xE1 && JpegSegments::Starts(jpeg, s, kExifId, 6);
        if (!jfif && !firstExif)
            continue;
        body.append(jpeg.constData() + at, s.start - at);
        if (firstExif)
            exif = jpeg.mid(s.start, s.payload + s.size - s.start);
        at = s.payload + s.size;
    }
    body.append(jpeg.constData() + at, jpeg.size() - at);
    if (exif.isEmpty())
        exif = exifSegment();
    return true;
}

QByteArray mpfSegmentForSecond()
{
    QByteArray tiff("MM\0\x2A", 4);
    put32(tiff, 8);
    putAttributes(tiff, 2);
    return segment(0xE2, QByteArray(kMpfId, 4) + tiff);
}

} // namespace

namespace Mpo {

Index ReadIndex(const QByteArray& head, qint64 nFileSize)
{
    Index index;
    for (const JpegSegments::Segment& s : JpegSegments::Read(head)) {
        if (s.marker != 0xE2 || !JpegSegments::Starts(head, s, kMpfId, 4))
            continue;
        const TiffReader tiff(head, s.payload + 4, s.size - 4);
        const quint32 ifd = tiff.FirstDirectory();
        const auto count = tiff.IsValid() ? tiff.Find(ifd, kNumberOfImagesTag) : std::nullopt;
        const auto number = count ? TiffReader::Number(*count) : std::nullopt;
        if (!number || *number < 2)
            continue; // an MPF segment that is no index of several pictures
        index.valid = true;
        const auto entries = tiff.Find(ifd, kEntryTag);
        if (!entries || entries->count < 2 * kEntryBytes || !tiff.Contains(entries->value, 2 * kEntryBytes)) {
            index.error = QStringLiteral("its multi-picture index is damaged");
            return index;
        }
        const qint64 origin = s.payload + 4; // the byte-order mark
        const qsizetype at = entries->value;
        // The first picture starts the file whatever its entry says; only the second's place is read.
        index.first = { 0, std::min<qint64>(tiff.U32(at + 4) ? tiff.U32(at + 4) : nFileSize, nFileSize) };
        const qint64 size = tiff.U32(at + kEntryBytes + 4);
        const qint64 offset = origin + qint64(tiff.U32(at + kEntryBytes + 8));
        if (size < 4 || offset >= nFileSize || size > nFileSize - offset) {
            index.error = QStringLiteral("its second picture lies outside the file");
            return index;
        }
        index.second = { offset, size };
        return index;
    }
    return index;
}

bool IsMpoFile(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadIndex(file.read(kHeadBytes), file.size()).valid;
}

QByteArray Build(const QByteArray& firstJpeg, const QByteArray& secondJpeg)
{
    // Exif first, then the multi-picture segment, as the cameras order them.
    QByteArray exif, firstBody, secondExif, secondBody;
    if (!takeApart(firstJpeg, exif, firstBody) || !takeApart(secondJpeg, secondExif, secondBody))
        return {};
    const QByteArray soi("\xFF\xD8", 2);
    const QByteArray second = soi + secondExif + mpfSegmentForSecond() + secondBody;

    // The index directory (three entries), the two picture entries, then the first's attributes.
    constexpr quint32 kIndexAt = 8;
    constexpr quint32 kEntriesAt = kIndexAt + 2 + 3 * 12 + 4;
    constexpr quint32 kAttributesAt = kEntriesAt + 2 * kEntryBytes;
    constexpr qsizetype kMpfPayload = 4 + kAttributesAt + 2 + 3 * 12 + 4;
    const qint64 firstSize = soi.size() + exif.size() + 4 + kMpfPayload + firstBody.size();
    const qint64 originInFile = soi.size() + exif.size() + 4 + 4;
    if (firstSize + second.size() > qint64(0xFFFFFFFFu))
        return {}; // the index cannot point that far

    QByteArray tiff("MM\0\x2A", 4);
    put32(tiff, kIndexAt);
    put16(tiff, 3);
    putVersion(tiff);
    putEntry(tiff, kNumberOfImagesTag, kLong, 1, 2);
    putEntry(tiff, kEntryTag, kUndefined, 2 * kEntryBytes, kEntriesAt);
    put32(tiff, kAttributesAt);
    put32(tiff, kRepresentative | kDisparity);
    put32(tiff, quint32(firstSize));
    put32(tiff, 0);
    put32(tiff, 0);
    put32(tiff, kDisparity);
    put32(tiff, quint32(second.size()));
    put32(tiff, quint32(firstSize - originInFile));
    put32(tiff, 0);
    putAttributes(tiff, 1);
    const QByteArray mpf = segment(0xE2, QByteArray(kMpfId, 4) + tiff);
    Q_ASSERT(mpf.size() == 4 + kMpfPayload);

    return soi + exif + mpf + firstBody + second;
}

} // namespace Mpo
