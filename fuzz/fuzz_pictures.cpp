// Bytes -> LoadSideBySide and a quarter turn: truncated, corrupt or oversized JPEG, PNG, GIF and BMP
// pictures.

#include "FuzzSupport.h"

#include "engine/pair/StereoPair.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>

namespace {

// Every pixel costs about a microsecond under the sanitizers, and a few hundred bytes of header can
// claim a picture of a gigabyte: pictures larger than this are refused before they are decoded, so
// that each input takes milliseconds. Still wide enough for every split of the turn's bands.
constexpr qint64 kMaxPixels = qint64(1) << 16;

// The largest picture the file claims: what Qt's reader says, and for a JPEG every frame header in
// it, since a multi-picture file holds more pictures than the reader sees. 0 when no reader takes
// the bytes (the loader refuses them cheaply), -1 when a reader takes them but cannot tell the size.
qint64 declaredPixels(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return -1;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return 0;
    const QSize size = reader.size();
    if (!size.isValid())
        return -1;
    qint64 pixels = qint64(size.width()) * size.height();
    if (!bytes.startsWith("\xFF\xD8"))
        return pixels;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i + 9 <= bytes.size(); ++i) {
        // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC): FF Cn, length, precision, height, width.
        const uchar marker = p[i + 1];
        if (p[i] != 0xFF || marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8
            || marker == 0xCC)
            continue;
        const qint64 height = (p[i + 5] << 8) | p[i + 6], width = (p[i + 7] << 8) | p[i + 8];
        pixels = std::max(pixels, height * width);
    }
    return pixels;
}

// The eye as it was, pixel for pixel.
QImage copyOf(const CBitmap& eye)
{
    return eye.Image().copy();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qint64 declared = declaredPixels(bytes);
    if (declared < 0 || declared > kMaxPixels)
        return 0;
    if (!FuzzSupport::WriteScratch(data, size))
        return 0;
    CStereoPair pair;
    CDC dc;
    pair.LoadSideBySide(FuzzSupport::ScratchPath(), &dc);
    if (!pair.m_bLoaded)
        return 0;
    const int w = pair.m_nWidth, h = pair.m_nHeight;
    if (w <= 0 || h <= 0 || pair.m_bmpLeft.Width() != w || pair.m_bmpRight.Height() != h
        || pair.m_bmpComposite.Width() != 2 * w)
        std::abort();
    // A picture whose reader under-declared its size is not turned.
    if (2 * qint64(w) * h > kMaxPixels)
        return 0;

    // One quarter turn, its direction taken from the input, and every pixel checked where it went.
    const bool clockwise = size % 2 != 0;
    const QImage before = copyOf(pair.m_bmpLeft);
    clockwise ? pair.RotateRight() : pair.RotateLeft();
    if (pair.m_nWidth != h || pair.m_nHeight != w || pair.m_bmpLeft.Width() != h
        || pair.m_bmpLeft.Height() != w || pair.m_bmpRight.Width() != h
        || pair.m_bmpComposite.Width() != 2 * h)
        std::abort();
    for (int y = 0; y < w; ++y) {
        const QRgb* row = pair.m_bmpLeft.Row(y);
        for (int x = 0; x < h; ++x) {
            const QRgb expected = clockwise ? before.pixel(y, h - 1 - x) : before.pixel(w - 1 - y, x);
            if (row[x] != expected)
                std::abort();
        }
    }
    return 0;
}
