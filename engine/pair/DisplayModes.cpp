#include "engine/pair/DisplayModes.h"

#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/pair/StereoPair.h"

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

    void composeSideBySide(const EyeWindows& e, CDC& composite)
    {
        const int w = e.size.width(), h = e.size.height();
        composite.BitBlt(0, 0, w, h, &e.first, e.firstOrigin.x(), e.firstOrigin.y(), SRCCOPY);
        composite.BitBlt(w, 0, w, h, &e.second, e.secondOrigin.x(), e.secondOrigin.y(), SRCCOPY);
    }

    // Red from the first window, green and blue from the second. When both windows lie inside their eyes
    // this is one pass; otherwise the fills show where a window reaches past its eye.
    void composeAnaglyph(const EyeWindows& e, CDC& composite)
    {
        const int w = e.size.width(), h = e.size.height();
        const int x1 = e.firstOrigin.x(), y1 = e.firstOrigin.y(), x2 = e.secondOrigin.x(),
                  y2 = e.secondOrigin.y();
        if (windowInside(e.first, e.firstOrigin, e.size) && windowInside(e.second, e.secondOrigin, e.size)
            && windowInside(composite, QPoint(0, 0), e.size)) {
            const CBitmap& a = *e.first.GetBitmap();
            const CBitmap& b = *e.second.GetBitmap();
            CBitmap& out = *composite.GetBitmap();
            for (int row = 0; row < h; ++row)
                anaglyphRow(a.Row(y1 + row) + x1, b.Row(y2 + row) + x2, out.Row(row), w);
#if defined(__SSE2__)
            _mm_sfence();
#endif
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
