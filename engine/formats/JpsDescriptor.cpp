#include "engine/formats/JpsDescriptor.h"

#include "engine/codec/ImageCodec.h"
#include "engine/codec/JpegSegments.h"

namespace JpsDescriptor {

namespace {

    const char kId[] = "_JPSJPS_";
    constexpr int kIdLength = 8;
    constexpr uchar kApp3 = 0xE3;

    constexpr quint32 kStereo = 1;
    constexpr quint32 kInterleaved = 1, kSideBySide = 2, kOverUnder = 3, kAnaglyph = 4;
    constexpr quint32 kHalfHeight = 1, kHalfWidth = 2, kLeftFirst = 4;

    Found<Descriptor> refused(const QString& reason)
    {
        return Found<Descriptor>::Failed(reason);
    }

} // namespace

Found<Descriptor> Parse(const QByteArray& payload)
{
    if (payload.size() < kIdLength || !payload.startsWith(QByteArray::fromRawData(kId, kIdLength)))
        return Found<Descriptor>(std::nullopt);
    if (payload.size() < kIdLength + 6)
        return refused(QStringLiteral("the JPS descriptor is cut off"));
    const auto* p = reinterpret_cast<const uchar*>(payload.constData()) + kIdLength;
    const int length = p[0] << 8 | p[1];
    if (length < 4)
        return refused(QStringLiteral("the JPS descriptor is cut off"));
    const quint32 value = quint32(p[2]) << 24 | quint32(p[3]) << 16 | quint32(p[4]) << 8 | p[5];
    const quint32 media = value & 0xFF, layout = (value >> 8) & 0xFF, flags = (value >> 16) & 0xFF;
    if (media != kStereo)
        return refused(QStringLiteral("the JPS descriptor says the picture is not a stereo pair"));
    if (layout == kInterleaved)
        return refused(QStringLiteral("interleaved JPS pictures are not supported"));
    if (layout == kAnaglyph)
        return refused(QStringLiteral("anaglyph JPS pictures are not supported"));
    if (layout != kSideBySide && layout != kOverUnder)
        return refused(QStringLiteral("the JPS descriptor has an unknown layout (%1)").arg(layout));
    Descriptor descriptor;
    descriptor.layout = layout == kOverUnder ? Descriptor::OverUnder : Descriptor::SideBySide;
    descriptor.halfHeight = flags & kHalfHeight;
    descriptor.halfWidth = flags & kHalfWidth;
    descriptor.leftFirst = flags & kLeftFirst;
    return Found<Descriptor>(descriptor);
}

Found<Descriptor> Read(const QByteArray& jpeg)
{
    for (const JpegSegments::Segment& s : JpegSegments::Read(jpeg))
        if (s.marker == kApp3 && JpegSegments::Starts(jpeg, s, kId, kIdLength))
            return Parse(jpeg.mid(s.payload, s.size));
    return Found<Descriptor>(std::nullopt);
}

QByteArray Segment(const Descriptor& descriptor)
{
    const quint32 flags = (descriptor.halfHeight ? kHalfHeight : 0) | (descriptor.halfWidth ? kHalfWidth : 0)
        | (descriptor.leftFirst ? kLeftFirst : 0);
    const quint32 layout = descriptor.layout == Descriptor::OverUnder ? kOverUnder : kSideBySide;
    const quint32 value = flags << 16 | layout << 8 | kStereo;
    // Marker, length (of itself, the id, the descriptor's length and value, and the comment's length).
    QByteArray segment("\xFF\xE3\x00\x12", 4);
    segment.append(kId, kIdLength);
    segment.append("\x00\x04", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        segment.append(char((value >> shift) & 0xFF));
    segment.append("\x00\x00", 2); // no comment
    return segment;
}

QByteArray Insert(const QByteArray& jpeg, const Descriptor& descriptor)
{
    const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(jpeg);
    if (segments.empty())
        return jpeg;
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    size_t i = 0;
    for (; i < segments.size() && (segments[i].marker == 0xE0 || segments[i].marker == 0xE1); ++i) {
        const qsizetype end = segments[i].payload + segments[i].size;
        out.append(jpeg.constData() + at, end - at);
        at = end;
    }
    out += Segment(descriptor);
    for (; i < segments.size(); ++i) {
        const JpegSegments::Segment& s = segments[i];
        if (s.marker != kApp3 || !JpegSegments::Starts(jpeg, s, kId, kIdLength))
            continue;
        out.append(jpeg.constData() + at, s.start - at);
        at = s.payload + s.size;
    }
    out.append(jpeg.constData() + at, jpeg.size() - at);
    return out;
}

FileResult Eyes(const QImage& picture, const Descriptor& descriptor, QImage& left, QImage& right)
{
    const bool across = descriptor.layout == Descriptor::SideBySide;
    const int w = across ? picture.width() / 2 : picture.width();
    const int h = across ? picture.height() : picture.height() / 2;
    if (picture.isNull() || w < 1 || h < 1)
        return FileResult::Failure(QStringLiteral("the JPS picture is too small to hold two eyes"));
    const QImage first = picture.copy(0, 0, w, h);
    const QImage second = across ? picture.copy(w, 0, w, h) : picture.copy(0, h, w, h);
    const int fullWidth = descriptor.halfWidth ? 2 * w : w, fullHeight = descriptor.halfHeight ? 2 * h : h;
    left = ImageCodec::Scale(descriptor.leftFirst ? first : second, fullWidth, fullHeight);
    right = ImageCodec::Scale(descriptor.leftFirst ? second : first, fullWidth, fullHeight);
    if (left.isNull() || right.isNull())
        return FileResult::Failure(QStringLiteral("no memory for the eyes of the JPS picture"));
    return {};
}

} // namespace JpsDescriptor
