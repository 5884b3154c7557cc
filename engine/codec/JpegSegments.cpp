#include "engine/codec/JpegSegments.h"

#include <cstring>

namespace JpegSegments {

std::vector<Segment> Read(const QByteArray& data)
{
    std::vector<Segment> segments;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (n < 2 || p[0] != 0xFF || p[1] != 0xD8)
        return segments;
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            break; // not a marker: a corrupt head ends the list
        // Any number of 0xFF may pad before a marker.
        qsizetype m = at + 1;
        while (m < n && p[m] == 0xFF)
            ++m;
        if (m + 3 > n)
            break;
        const unsigned char marker = p[m];
        if (marker == 0xD9 || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7))
            break; // end of image, or a byte that cannot start a segment here
        const qsizetype length = (qsizetype(p[m + 1]) << 8) | p[m + 2];
        if (length < 2 || m + 1 + length > n)
            break;
        segments.push_back({ marker, at, m + 3, length - 2 });
        if (marker == 0xDA)
            break;
        at = m + 1 + length;
    }
    return segments;
}

bool Starts(const QByteArray& data, const Segment& segment, const char* id, int nIdLength)
{
    return segment.size >= nIdLength
        && std::memcmp(data.constData() + segment.payload, id, size_t(nIdLength)) == 0;
}

} // namespace JpegSegments
