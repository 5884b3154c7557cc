#include "engine/pair/DisplayModes.h"

#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/pair/StereoPair.h"

#include <iterator>

namespace DisplayModes {
namespace {

    constexpr QRgb kRed = 0xFFFF0000u;
    constexpr QRgb kCyan = 0xFF00FFFFu;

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
            for (int row = 0; row < h; ++row) {
                const QRgb* pa = a.Row(y1 + row) + x1;
                const QRgb* pb = b.Row(y2 + row) + x2;
                QRgb* po = out.Row(row);
                for (int i = 0; i < w; ++i)
                    po[i] = (pa[i] & kRed) | (pb[i] & kCyan);
            }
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
