// Bytes -> LoadSideBySide and a quarter turn: truncated, corrupt or oversized JPEG, PNG, GIF and BMP
// pictures.

#include "FuzzSupport.h"

#include "engine/pair/StereoPair.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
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

QRgb at(const QImage& image, int x, int y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// Says what went wrong before the fuzzer records the input.
[[noreturn]] void fail(const char* what, int x, int y, QRgb found)
{
    std::fprintf(stderr, "fuzz_pictures: %s: pixel (%d, %d) is %08x\n", what, x, y, found);
    std::abort();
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

    // Every pixel of the eyes written (the raster keeps its alpha byte at 0xFF; memory that no decoder
    // wrote is rarely opaque), then one quarter turn, its direction taken from the input, and every
    // pixel checked where it went.
    const QImage left = pair.m_bmpLeft.Image().copy(), right = pair.m_bmpRight.Image().copy();
    for (const QImage* eye : { &left, &right })
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (qAlpha(at(*eye, x, y)) != 0xFF)
                    fail("a loaded eye holds a pixel never written", x, y, at(*eye, x, y));
    const bool clockwise = size % 2 != 0;
    clockwise ? pair.RotateRight() : pair.RotateLeft();
    if (pair.m_nWidth != h || pair.m_nHeight != w || pair.m_bmpLeft.Width() != h
        || pair.m_bmpLeft.Height() != w || pair.m_bmpRight.Width() != h
        || pair.m_bmpComposite.Width() != 2 * h)
        std::abort();
    for (int eye = 0; eye < 2; ++eye) {
        const QImage& before = eye == 0 ? left : right;
        const QImage turned = (eye == 0 ? pair.m_bmpLeft : pair.m_bmpRight).Image();
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < h; ++x) {
                const QRgb expected = clockwise ? at(before, y, h - 1 - x) : at(before, w - 1 - y, x);
                if (at(turned, x, y) != expected)
                    fail(clockwise ? "a turn to the right misplaced a pixel"
                                   : "a turn to the left misplaced a pixel",
                        x, y, at(turned, x, y));
            }
    }
    return 0;
}
