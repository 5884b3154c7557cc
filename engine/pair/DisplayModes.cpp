#include "engine/pair/DisplayModes.h"

#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/core/ThreadPool.h"
#include "engine/pair/StereoPair.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DisplayModes {
namespace {

    constexpr QRgb kRed = 0xFFFF0000u;
    constexpr QRgb kCyan = 0xFF00FFFFu;

    // Red from a, green and blue from b. A large composite outgrows the caches and is read only once
    // it is whole, so its aligned part is written past them (a small one takes microseconds either
    // way); the caller fences once at the end.
    void anaglyphRow(const QRgb* a, const QRgb* b, QRgb* out, int w)
    {
        int i = 0;
#if defined(__SSE2__)
        while (i < w && (reinterpret_cast<quintptr>(out + i) & 15) != 0) {
            out[i] = (a[i] & kRed) | (b[i] & kCyan);
            ++i;
        }
        const __m128i red = _mm_set1_epi32(int(kRed)), cyan = _mm_set1_epi32(int(kCyan));
        for (; i + 16 <= w; i += 16)
            for (int k = 0; k < 16; k += 4) {
                const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + k));
                const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + k));
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + k),
                    _mm_or_si128(_mm_and_si128(pa, red), _mm_and_si128(pb, cyan)));
            }
#endif
        for (; i < w; ++i)
            out[i] = (a[i] & kRed) | (b[i] & kCyan);
    }

    bool windowInside(const CDC& dc, QPoint origin, QSize size)
    {
        return origin.x() >= 0 && origin.y() >= 0 && qint64(origin.x()) + size.width() <= dc.Width()
            && qint64(origin.y()) + size.height() <= dc.Height();
    }

    // Rows 0 .. nRows - 1 in bands on the pool once the work is worth it (a 12 MP window is some
    // milliseconds of memory traffic on one core); a small picture stays on the calling thread.
    void inBands(int nRows, qint64 nPixels, const std::function<void(int, int)>& rows)
    {
        constexpr qint64 kPixelsWorthSharing = qint64(1) << 20;
        const int bands
            = nPixels < kPixelsWorthSharing ? 1 : std::clamp(ThreadPool::BandThreads(), 1, nRows / 16);
        if (bands <= 1 || !ThreadPool::ForEach(bands, [&](int band) {
                rows(int(qint64(nRows) * band / bands), int(qint64(nRows) * (band + 1) / bands));
            }))
            rows(0, nRows);
    }

    // Whether two rasters' pixels lie in the same memory (rasters can share a picture's pixels).
    bool sharePixels(const CDC& a, const CDC& b)
    {
        const QImage& x = a.GetBitmap()->Image();
        const QImage& y = b.GetBitmap()->Image();
        const uchar *x0 = x.constBits(), *y0 = y.constBits();
        return x0 < y0 + y.sizeInBytes() && y0 < x0 + x.sizeInBytes();
    }

    void composeSideBySide(const EyeWindows& e, CDC& composite)
    {
        const int w = e.size.width(), h = e.size.height();
        if (w <= 0 || h <= 0)
            return;
        if (!windowInside(e.first, e.firstOrigin, e.size) || !windowInside(e.second, e.secondOrigin, e.size)
            || !windowInside(composite, QPoint(0, 0), QSize(2 * w, h)) || sharePixels(composite, e.first)
            || sharePixels(composite, e.second)) {
            composite.BitBlt(0, 0, w, h, &e.first, e.firstOrigin.x(), e.firstOrigin.y(), SRCCOPY);
            composite.BitBlt(w, 0, w, h, &e.second, e.secondOrigin.x(), e.secondOrigin.y(), SRCCOPY);
            return;
        }
        // The addresses are taken here, once: the bands write through them, never through the
        // composite's picture, which must not be asked to detach from several threads.
        const CBitmap& a = *e.first.GetBitmap();
        const CBitmap& b = *e.second.GetBitmap();
        CBitmap& out = *composite.GetBitmap();
        QRgb* target = out.Row(0);
        const qsizetype stride = out.Stride();
        const QRgb* first = a.Row(e.firstOrigin.y()) + e.firstOrigin.x();
        const QRgb* second = b.Row(e.secondOrigin.y()) + e.secondOrigin.x();
        const qsizetype firstStride = a.Stride(), secondStride = b.Stride();
        const size_t rowBytes = size_t(w) * sizeof(QRgb);
        inBands(h, 2 * qint64(w) * h, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                std::memcpy(target + y * stride, first + y * firstStride, rowBytes);
                std::memcpy(target + y * stride + w, second + y * secondStride, rowBytes);
            }
        });
    }

    // Red from the first window, green and blue from the second. When both windows lie inside their eyes
    // this is one pass; otherwise the fills show where a window reaches past its eye.
    void composeAnaglyph(const EyeWindows& e, CDC& composite)
    {
        const int w = e.size.width(), h = e.size.height();
        const int x1 = e.firstOrigin.x(), y1 = e.firstOrigin.y(), x2 = e.secondOrigin.x(),
                  y2 = e.secondOrigin.y();
        if (windowInside(e.first, e.firstOrigin, e.size) && windowInside(e.second, e.secondOrigin, e.size)
            && windowInside(composite, QPoint(0, 0), e.size) && !sharePixels(composite, e.first)
            && !sharePixels(composite, e.second)) {
            const CBitmap& a = *e.first.GetBitmap();
            const CBitmap& b = *e.second.GetBitmap();
            CBitmap& out = *composite.GetBitmap();
            // As side by side: the composite's address once, then the bands.
            QRgb* target = out.Row(0);
            const qsizetype stride = out.Stride();
            inBands(h, qint64(w) * h, [&](int r0, int r1) {
                for (int row = r0; row < r1; ++row)
                    anaglyphRow(a.Row(y1 + row) + x1, b.Row(y2 + row) + x2, target + row * stride, w);
#if defined(__SSE2__)
                _mm_sfence();
#endif
            });
            return;
        }
        CBitmap redBitmap, cyanBitmap;
        if (!redBitmap.CreateBitmap(w, h) || !cyanBitmap.CreateBitmap(w, h))
            return;
        CDC red, cyan;
        red.SelectObject(&redBitmap);
        cyan.SelectObject(&cyanBitmap);
        red.FillSolidRect(0, 0, w, h, kRed);
        cyan.FillSolidRect(0, 0, w, h, kCyan);
        red.BitBlt(0, 0, w, h, &e.first, x1, y1, SRCAND);
        cyan.BitBlt(0, 0, w, h, &e.second, x2, y2, SRCAND);
        composite.BitBlt(0, 0, w, h, &red, 0, 0, SRCCOPY);
        composite.BitBlt(0, 0, w, h, &cyan, 0, 0, SRCPAINT);
    }

    template <int nMode> void composeMixed(const EyeWindows& e, CDC& composite)
    {
        MixedAnaglyph::Compose(
            nMode, e.first, e.firstOrigin, e.second, e.secondOrigin, e.size, *composite.GetBitmap());
    }

    const Mode kModes[] = {
        { CStereoPair::SideBySide, 2, composeSideBySide },
        { CStereoPair::Anaglyph, 1, composeAnaglyph },
        { CStereoPair::Dubois, 1, composeMixed<CStereoPair::Dubois> },
        { CStereoPair::Gray, 1, composeMixed<CStereoPair::Gray> },
    };

} // namespace

const Mode* Find(int nMode)
{
    for (const Mode& mode : kModes)
        if (mode.nMode == nMode)
            return &mode;
    return nullptr;
}

} // namespace DisplayModes
