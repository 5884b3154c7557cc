#include "engine/formats/Mpo.h"

#include "engine/codec/JpegSegments.h"
#include "engine/codec/TiffReader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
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
    char bytes[2];
    qToBigEndian(quint16(value), bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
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

constexpr quint16 kFirstAttributeTag = 0xB201; // the panorama and multi-view attributes
constexpr quint16 kLastAttributeTag = 0xB20D;
constexpr quint16 kShort = 3;
constexpr quint16 kRational = 5;
constexpr quint16 kSignedLong = 9;
constexpr quint16 kSignedRational = 10;
constexpr quint32 kMaxAttributeBytes = 64;
// A file's head before the first scan rarely holds more than a few dozen segments.
constexpr int kMaxHeadSegments = 4096;

QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// Bytes of one unit of an attribute's type, 0 for the types kept as units of 2 or 4 bytes only.
quint32 unitBytes(quint16 type)
{
    switch (type) {
    case kShort:
        return 2;
    case kLong:
    case kSignedLong:
        return 4;
    case kRational:
    case kSignedRational:
        return 8;
    default:
        return 0;
    }
}

// The attribute directory lying at `at` (from the byte-order mark): version, the picture's number and
// the camera's attributes, a base viewpoint of the first picture when they give none; values longer
// than an entry's field follow the directory.
QByteArray attributeDirectory(quint32 nNumber, const std::vector<Metadata::MpAttribute>& camera, quint32 at)
{
    std::vector<Metadata::MpAttribute> entries = { { kVersionTag, kUndefined, 4, QByteArray("0100", 4) },
        { kIndividualNumberTag, kLong, 1, bigEndian32(nNumber) } };
    bool hasBase = false;
    for (const Metadata::MpAttribute& a : camera) {
        if (a.tag < kFirstAttributeTag || a.tag > kLastAttributeTag || unitBytes(a.type) == 0
            || quint64(a.count) * unitBytes(a.type) != quint64(a.value.size()) || a.value.isEmpty())
            continue;
        entries.push_back(a);
        hasBase = hasBase || a.tag == kBaseViewpointTag;
    }
    if (!hasBase)
        entries.push_back({ kBaseViewpointTag, kLong, 1, bigEndian32(1) });
    std::stable_sort(entries.begin(), entries.end(),
        [](const Metadata::MpAttribute& a, const Metadata::MpAttribute& b) { return a.tag < b.tag; });
    QByteArray directory, values;
    const quint32 valuesAt = at + 2 + quint32(entries.size()) * 12 + 4;
    put16(directory, quint32(entries.size()));
    for (const Metadata::MpAttribute& e : entries) {
        put16(directory, e.tag);
        put16(directory, e.type);
        put32(directory, e.count);
        if (e.value.size() <= 4) {
            directory += e.value + QByteArray(4 - e.value.size(), '\0');
        } else {
            put32(directory, valuesAt + quint32(values.size()));
            values += e.value;
        }
    }
    put32(directory, 0);
    return directory + values;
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

QByteArray mpfSegmentForSecond(const std::vector<Metadata::MpAttribute>& attributes)
{
    QByteArray tiff("MM\0\x2A", 4);
    put32(tiff, 8);
    tiff += attributeDirectory(2, attributes, 8);
    return segment(0xE2, QByteArray(kMpfId, 4) + tiff);
}

// The index in the TIFF structure at data[nStart, nStart + nSize), whose byte-order mark lies at
// nOrigin in the file. None when it is no index of several pictures.
Found<Mpo::Index> parseIndex(
    const QByteArray& data, qsizetype nStart, qsizetype nSize, qint64 nOrigin, qint64 nFileSize)
{
    Mpo::Index index;
    const TiffReader tiff(data, nStart, nSize);
    const quint32 ifd = tiff.FirstDirectory();
    const auto count = tiff.IsValid() ? tiff.Find(ifd, kNumberOfImagesTag) : std::nullopt;
    const auto number = count ? TiffReader::Number(*count) : std::nullopt;
    if (!number || *number < 2)
        return Found<Mpo::Index>(std::nullopt); // an MPF segment that is no index of several pictures
    index.origin = nOrigin;
    // Writers claim more pictures than they list: the entries that are there count.
    const auto entries = tiff.Find(ifd, kEntryTag);
    if (!entries || entries->count < 2 * kEntryBytes || !tiff.Contains(entries->value, 2 * kEntryBytes))
        return Found<Mpo::Index>::Failed(
            LoadError::NotAStereoFile, QStringLiteral("its multi-picture index is damaged"));
    const qsizetype at = entries->value;
    // The first picture starts the file whatever its entry says.
    index.first = { 0, std::min<qint64>(tiff.U32(at + 4), nFileSize) };
    index.second
        = { nOrigin + qint64(tiff.U32(at + kEntryBytes + 8)), qint64(tiff.U32(at + kEntryBytes + 4)) };
    return Found<Mpo::Index>(index);
}

} // namespace

namespace Mpo {

Found<Index> ReadIndex(const QByteArray& data, qint64 nFileSize)
{
    for (const JpegSegments::Segment& s : JpegSegments::Read(data)) {
        if (s.marker != 0xE2 || !JpegSegments::Starts(data, s, kMpfId, 4))
            continue;
        Found<Index> index = parseIndex(data, s.payload + 4, s.size - 4, s.payload + 4, nFileSize);
        if (IsPresent(index))
            return index;
    }
    return Found<Index>(std::nullopt);
}

Found<Index> ReadIndex(QIODevice& file)
{
    const qint64 nFileSize = file.size();
    for (const JpegSegments::Segment& s : JpegSegments::Read(file, kMaxHeadSegments)) {
        // Only an MPF segment is read whole; colour profile chunks and the like are only peeked at.
        if (s.marker != 0xE2 || s.size < 8 || !file.seek(s.payload) || file.read(4) != QByteArray(kMpfId, 4)
            || !file.seek(s.payload))
            continue;
        const QByteArray payload = file.read(s.size);
        if (payload.size() != s.size)
            continue;
        Found<Index> index = parseIndex(payload, 4, payload.size() - 4, s.payload + 4, nFileSize);
        if (IsPresent(index))
            return index;
    }
    return Found<Index>(std::nullopt);
}

bool IsMpoFile(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return IsPresent(ReadIndex(file));
}

FileResult Locate(const QByteArray& file, Index& index)
{
    auto fail = [](const char* text) {
        return FileResult::Failure(LoadError::NotAStereoFile, QString(), QString::fromLatin1(text));
    };
    const qint64 nFileSize = file.size();
    // The first picture starts the file; its frame header gives its size.
    const QSize firstSize = JpegSegments::FrameSize(file, JpegSegments::Read(file));
    if (!firstSize.isValid())
        return fail("its first picture is damaged");
    // A picture ends at its end-of-image marker. An entry's size that ends on one is taken; else the
    // marker is looked for, and where the data ends first the entry's size (or the rest) serves.
    const auto* p = reinterpret_cast<const uchar*>(file.constData());
    auto extent = [&](qint64 nOffset, qint64 nDeclared) {
        const bool fits = nDeclared >= 4 && nDeclared <= nFileSize - nOffset;
        if (fits && p[nOffset + nDeclared - 2] == 0xFF && p[nOffset + nDeclared - 1] == 0xD9)
            return nDeclared;
        const qint64 end = JpegSegments::End(file, nOffset);
        if (end > 0)
            return end - nOffset;
        return fits ? nDeclared : nFileSize - nOffset;
    };
    Picture& first = index.first;
    first.offset = 0;
    first.size = extent(0, first.size);
    first.width = firstSize.width();
    first.height = firstSize.height();

    // Writers get the second offset wrong (counted from the file's start, or before padding): then it
    // is the next start of a picture after the first one's end.
    Picture& second = index.second;
    auto startsPicture = [&](qint64 at) {
        return at > 0 && at + 3 <= nFileSize && p[at] == 0xFF && p[at + 1] == 0xD8 && p[at + 2] == 0xFF;
    };
    if (!startsPicture(second.offset)) {
        const qint64 found = file.indexOf(QByteArray("\xFF\xD8\xFF", 3), first.size);
        if (found < 0)
            return fail(second.offset >= 0 && second.offset < nFileSize
                    ? "its second picture is not a JPEG"
                    : "its second picture cannot be found");
        second.offset = found;
        second.size = 0;
    }
    second.size = extent(second.offset, second.size);
    const QByteArray picture = QByteArray::fromRawData(file.constData() + second.offset, second.size);
    const QSize secondSize = JpegSegments::FrameSize(picture, JpegSegments::Read(picture));
    if (!secondSize.isValid())
        return fail("its second picture is not a JPEG");
    second.width = secondSize.width();
    second.height = secondSize.height();
    return {};
}

std::vector<Metadata::MpAttribute> ReadAttributes(const QByteArray& picture)
{
    std::vector<Metadata::MpAttribute> attributes;
    for (const JpegSegments::Segment& s : JpegSegments::Read(picture)) {
        if (s.marker != 0xE2 || !JpegSegments::Starts(picture, s, kMpfId, 4))
            continue;
        const TiffReader tiff(picture, s.payload + 4, s.size - 4);
        if (!tiff.IsValid())
            return attributes;
        qint64 ifd = tiff.FirstDirectory();
        // The first picture's segment starts with the index; its attributes follow it.
        if (tiff.Find(quint32(ifd), kNumberOfImagesTag)) {
            if (!tiff.Contains(ifd, 2))
                return attributes;
            const qint64 next = ifd + 2 + qint64(tiff.U16(ifd)) * 12;
            if (!tiff.Contains(next, 4))
                return attributes;
            ifd = tiff.U32(next);
        }
        if (!tiff.Contains(ifd, 2))
            return attributes;
        const int count = tiff.U16(ifd);
        for (int i = 0; i < count; ++i) {
            const qint64 at = ifd + 2 + qint64(i) * 12;
            if (!tiff.Contains(at, 12))
                break;
            Metadata::MpAttribute a;
            a.tag = tiff.U16(at);
            a.type = tiff.U16(at + 2);
            a.count = tiff.U32(at + 4);
            const quint32 unit = unitBytes(a.type);
            const quint64 bytes = quint64(a.count) * unit;
            if (a.tag < kFirstAttributeTag || a.tag > kLastAttributeTag || unit == 0 || bytes == 0
                || bytes > kMaxAttributeBytes)
                continue;
            const qint64 valueAt = bytes <= 4 ? at + 8 : qint64(tiff.U32(at + 8));
            if (!tiff.Contains(valueAt, qint64(bytes)))
                continue;
            for (quint64 k = 0; k < bytes; k += unit == 2 ? 2 : 4) {
                if (unit == 2)
                    put16(a.value, tiff.U16(valueAt + qint64(k)));
                else
                    put32(a.value, tiff.U32(valueAt + qint64(k)));
            }
            attributes.push_back(std::move(a));
        }
        return attributes;
    }
    return attributes;
}

ResultOf<QByteArray> Build(const QByteArray& firstJpeg, const QByteArray& secondJpeg,
    const std::vector<Metadata::MpAttribute>& firstAttributes,
    const std::vector<Metadata::MpAttribute>& secondAttributes)
{
    // Exif first, then the multi-picture segment, as the cameras order them.
    QByteArray exif, firstBody, secondExif, secondBody;
    if (!takeApart(firstJpeg, exif, firstBody) || !takeApart(secondJpeg, secondExif, secondBody))
        return ResultOf<QByteArray>::Failed(QStringLiteral("an eye is not a JPEG"));
    const QByteArray soi("\xFF\xD8", 2);
    const QByteArray second = soi + secondExif + mpfSegmentForSecond(secondAttributes) + secondBody;

    // The index directory (three entries), the two picture entries, then the first's attributes.
    constexpr quint32 kIndexAt = 8;
    constexpr quint32 kEntriesAt = kIndexAt + 2 + 3 * 12 + 4;
    constexpr quint32 kAttributesAt = kEntriesAt + 2 * kEntryBytes;
    const QByteArray attributes = attributeDirectory(1, firstAttributes, kAttributesAt);
    const qsizetype nMpfPayload = 4 + kAttributesAt + attributes.size();
    const qint64 firstSize = soi.size() + exif.size() + 4 + nMpfPayload + firstBody.size();
    const qint64 originInFile = soi.size() + exif.size() + 4 + 4;
    if (firstSize + second.size() > qint64(0xFFFFFFFFu))
        return ResultOf<QByteArray>::Failed(
            QStringLiteral("the eyes are too large for the index to point at"));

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
    tiff += attributes;
    const QByteArray mpf = segment(0xE2, QByteArray(kMpfId, 4) + tiff);
    Q_ASSERT(mpf.size() == 4 + nMpfPayload);

    return soi + exif + mpf + firstBody + second;
}

} // namespace Mpo
