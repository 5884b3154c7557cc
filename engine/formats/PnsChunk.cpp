#include "engine/formats/PnsChunk.h"

#include <array>
#include <cstring>
#include <vector>

namespace PnsChunk {

namespace {

    const char kSignature[] = "\x89PNG\r\n\x1a\n";
    constexpr qsizetype kSignatureSize = 8;

    quint32 read32(const QByteArray& data, qsizetype at)
    {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    }

    void append32(QByteArray& data, quint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char((value >> shift) & 0xFF));
    }

    struct Chunk {
        qsizetype start; // offset of the length field
        qsizetype end; // past the CRC
        quint32 length;
        char type[4];
    };

    // The chunks up to and including the first IDAT, each lying whole inside the data.
    std::vector<Chunk> chunksToData(const QByteArray& png)
    {
        std::vector<Chunk> chunks;
        if (png.size() < kSignatureSize || std::memcmp(png.constData(), kSignature, kSignatureSize) != 0)
            return chunks;
        for (qsizetype at = kSignatureSize; png.size() - at >= 12;) {
            Chunk chunk;
            chunk.start = at;
            chunk.length = read32(png, at);
            if (chunk.length > quint32(0x7FFFFFFF) || qsizetype(chunk.length) > png.size() - at - 12)
                break;
            std::memcpy(chunk.type, png.constData() + at + 4, 4);
            chunk.end = at + 12 + qsizetype(chunk.length);
            chunks.push_back(chunk);
            if (std::memcmp(chunk.type, "IDAT", 4) == 0)
                break;
            at = chunk.end;
        }
        return chunks;
    }

} // namespace

quint32 Crc32(const char* pData, qsizetype nSize)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < nSize; ++i)
        crc = table[(crc ^ uchar(pData[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

Mode Read(const QByteArray& png)
{
    for (const Chunk& chunk : chunksToData(png)) {
        if (std::memcmp(chunk.type, "sTER", 4) != 0)
            continue;
        if (chunk.length != 1 || Crc32(png.constData() + chunk.start + 4, 5) != read32(png, chunk.start + 9))
            return Mode::None;
        const char mode = png[chunk.start + 8];
        return mode == 0 ? Mode::CrossFuse : mode == 1 ? Mode::Diverging : Mode::None;
    }
    return Mode::None;
}

QByteArray Insert(const QByteArray& png, int nMode)
{
    const std::vector<Chunk> chunks = chunksToData(png);
    if (chunks.empty() || std::memcmp(chunks.back().type, "IDAT", 4) != 0)
        return {};
    QByteArray chunk;
    append32(chunk, 1);
    chunk.append("sTER", 4);
    chunk.append(char(nMode));
    append32(chunk, Crc32(chunk.constData() + 4, 5));

    QByteArray out = png.left(kSignatureSize);
    for (const Chunk& c : chunks) {
        if (std::memcmp(c.type, "IDAT", 4) == 0)
            break;
        if (std::memcmp(c.type, "sTER", 4) != 0)
            out.append(png.constData() + c.start, c.end - c.start);
    }
    out += chunk;
    const qsizetype data = chunks.back().start;
    out.append(png.constData() + data, png.size() - data);
    return out;
}

} // namespace PnsChunk
