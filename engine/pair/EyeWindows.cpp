#include "engine/pair/StereoPair.h"

#include <cstdlib>
#include <limits>

namespace {

// The eye window at (x, y) of w x h, as a picture: a view of the eye's own pixels while it lies
// inside (the callers only read it while the eye lives), else a copy, black past the eye.
QImage cutWindow(const CDC& eye, int x, int y, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0 || !eye.GetBitmap())
        return {};
    const CBitmap& source = *eye.GetBitmap();
    if (x >= 0 && y >= 0 && qint64(x) + nWidth <= source.Width() && qint64(y) + nHeight <= source.Height()) {
        return QImage(reinterpret_cast<const uchar*>(source.Row(y) + x), nWidth, nHeight,
            source.Image().bytesPerLine(), QImage::Format_RGB32);
    }
    CBitmap window;
    if (!window.CreateBitmap(nWidth, nHeight))
        return {};
    CDC dc;
    dc.SelectObject(&window);
    dc.BitBlt(0, 0, nWidth, nHeight, &eye, x, y, SRCCOPY);
    return window.Image();
}

} // namespace

bool CStereoPair::CutEyeWindows(QImage& first, QImage& second) const
{
    const int w = m_nOutWidth, h = m_nOutHeight;
    if (!m_bLoaded || w <= 0 || h <= 0)
        return false;
    int x1, y1, x2, y2;
    EyeWindowOrigins(x1, y1, x2, y2);
    first = cutWindow(m_bSwap ? m_dcRight : m_dcLeft, x1, y1, w, h);
    second = cutWindow(m_bSwap ? m_dcLeft : m_dcRight, x2, y2, w, h);
    if (first.isNull() || second.isNull())
        return false;
    m_floatingWindow.ApplyTo(first, second, m_bSwap);
    return true;
}

bool CStereoPair::CutRowAlignedEyeWindows(QImage& first, QImage& second) const
{
    const qint64 wide = qint64(m_nOutWidth) + std::abs(qint64(m_nShiftX));
    const int h = m_nOutHeight;
    if (!m_bLoaded || m_nOutWidth <= 0 || h <= 0 || wide > std::numeric_limits<int>::max())
        return false;
    int x1, y1, x2, y2;
    EyeWindowOrigins(x1, y1, x2, y2);
    first = cutWindow(m_bSwap ? m_dcRight : m_dcLeft, m_nCropX, y1, int(wide), h);
    second = cutWindow(m_bSwap ? m_dcLeft : m_dcRight, m_nCropX, y2, int(wide), h);
    if (first.isNull() || second.isNull())
        return false;
    m_floatingWindow.ApplyTo(first, second, m_bSwap);
    return true;
}
