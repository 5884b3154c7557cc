#include "engine/codec/JpegSegments.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

bool endsHead(unsigned char marker)
{
    return marker == 0xD9 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7);
}

// The segment walk over any source of bytes: peek(at, n, out) gives false when n bytes are not there.
template <typename Peek>
std::vector<JpegSegments::Segment> walk(Peek peek, qsizetype nSize, qsizetype nMaxSegments)
{
    std::vector<JpegSegments::Segment> segments;
    unsigned char b[4];
    if (!peek(0, 2, b) || b[0] != 0xFF || b[1] != 0xD8)
        return segments;
    qsizetype at = 2;
    while (at + 4 <= nSize && qsizetype(segments.size()) < nMaxSegments) {
        if (!peek(at, 2, b) || b[0] != 0xFF)
            break; // not a marker: a corrupt head ends the list
        // Any number of 0xFF may pad before a marker.
        qsizetype m = at + 1;
        while (m < nSize && peek(m, 1, b) && b[0] == 0xFF)
            ++m;
        if (m + 3 > nSize || !peek(m, 3, b))
            break;
        const unsigned char marker = b[0];
        if (endsHead(marker))
            break; // end of image, or a byte that cannot start a segment here
        const qsizetype length = (qsizetype(b[1]) << 8) | b[2];
        if (length < 2 || m + 1 + length > nSize)
            break;
        segments.push_back({ marker, at, m + 3, length - 2 });
        if (marker == 0xDA)
            break;
        at = m + 1 + length;
    }
    return segments;
}

} // namespace

namespace JpegSegments {

std::vector<Segment> Read(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    return walk(
        [p, n](qsizetype at, qsizetype count, unsigned char* out) {
            if (at < 0 || count > n - at)
                return false;
            std::memcpy(out, p + at, size_t(count));
            return true;
        },
        n, n);
}

std::vector<Segment> Read(QIODevice& device, int nMaxSegments)
{
    return walk(
        [&device](qsizetype at, qsizetype count, unsigned char* out) {
            return device.seek(at) && device.read(reinterpret_cast<char*>(out), count) == count;
        },
        device.size(), nMaxSegments);
}

bool Starts(const QByteArray& data, const Segment& segment, const char* id, int nIdLength)
{
    return segment.size >= nIdLength
        && std::memcmp(data.constData() + segment.payload, id, size_t(nIdLength)) == 0;
}

QSize FrameSize(const QByteArray& data, const std::vector<Segment>& segments)
{
    for (const Segment& s : segments) {
        // Every start-of-frame marker: C0 to CF but for the tables and arithmetic-coding ones.
        const bool frame = s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8
            && s.marker != 0xCC;
        if (!frame || s.size < 6)
            continue;
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + s.payload;
        const int height = (p[1] << 8) | p[2], width = (p[3] << 8) | p[4];
        return width > 0 && height > 0 ? QSize(width, height) : QSize();
    }
    return QSize();
}

qint64 BufferedCoefficientBytes(const QByteArray& data, const std::vector<Segment>& segments)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const Segment* frame = nullptr;
    const Segment* scan = nullptr;
    for (const Segment& s : segments) {
        const bool isFrame = s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8
            && s.marker != 0xCC;
        if (isFrame && !frame)
            frame = &s;
        if (s.marker == 0xDA)
            scan = &s;
    }
    if (!frame || frame->size < 6)
        return 0;
    const unsigned char* p = bytes + frame->payload;
    const qint64 height = (p[1] << 8) | p[2], width = (p[3] << 8) | p[4];
    const int components = p[5];
    if (width <= 0 || height <= 0 || components <= 0 || frame->size < 6 + 3 * components)
        return 0;
    // Progressive frames (and the lossless and hierarchical ones, which no decoder here streams); a
    // sequential frame only when its first scan leaves components to later ones.
    const bool progressive = frame->marker != 0xC0 && frame->marker != 0xC1 && frame->marker != 0xC9;
    const bool partialScan = scan && scan->size >= 1 && bytes[scan->payload] < components;
    if (!progressive && !partialScan)
        return 0;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < components; ++c) {
        hMax = std::max(hMax, p[6 + 3 * c + 1] >> 4);
        vMax = std::max(vMax, p[6 + 3 * c + 1] & 15);
    }
    // Each component's blocks of 64 16-bit coefficients, padded to whole units of its sampling.
    qint64 total = 0;
    for (int c = 0; c < components; ++c) {
        const int h = std::max(1, p[6 + 3 * c + 1] >> 4), v = std::max(1, p[6 + 3 * c + 1] & 15);
        const qint64 across = (width * h + 8 * hMax - 1) / (8 * hMax);
        const qint64 down = (height * v + 8 * vMax - 1) / (8 * vMax);
        total += ((across + h - 1) / h * h) * ((down + v - 1) / v * v) * 64 * 2;
    }
    return total;
}

qsizetype End(const QByteArray& data, qsizetype nStart)
{
    if (nStart < 0 || nStart >= data.size())
        return -1;
    const QByteArray picture = QByteArray::fromRawData(data.constData() + nStart, data.size() - nStart);
    const std::vector<Segment> head = Read(picture);
    if (head.empty() || head.back().marker != 0xDA)
        return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(picture.constData());
    const qsizetype n = picture.size();
    qsizetype at = head.back().payload + head.back().size;
    // In the entropy-coded data a 0xFF is followed by 0 or a restart marker; anything else is a marker:
    // the end, or the tables and header of a further scan, skipped by their length.
    while (at + 1 < n) {
        const void* ff = std::memchr(p + at, 0xFF, size_t(n - at - 1));
        if (!ff)
            return -1;
        at = static_cast<const unsigned char*>(ff) - p;
        const unsigned char next = p[at + 1];
        if (next == 0xD9)
            return nStart + at + 2;
        if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
            at += next == 0xFF ? 1 : 2;
            continue;
        }
        if (at + 4 > n)
            return -1;
        const qsizetype length = (qsizetype(p[at + 2]) << 8) | p[at + 3];
        if (length < 2)
            return -1;
        at += 2 + length;
    }
    return -1;
}

} // namespace JpegSegments
