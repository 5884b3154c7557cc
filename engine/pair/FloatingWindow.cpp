#include "engine/pair/FloatingWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Black over [0, width) of a row counted from one end; the partly covered pixel blended.
void maskRow(QRgb* row, int n, double width, bool fromRight)
{
    width = std::clamp(width, 0.0, double(n));
    const int whole = int(width);
    const double part = width - whole;
    for (int i = 0; i < whole; ++i)
        row[fromRight ? n - 1 - i : i] = 0xFF000000u;
    if (part > 0 && whole < n) {
        QRgb& p = row[fromRight ? n - 1 - whole : whole];
        const double keep = 1 - part;
        p = qRgb(int(qRed(p) * keep + 0.5), int(qGreen(p) * keep + 0.5), int(qBlue(p) * keep + 0.5));
    }
}

void maskEye(QImage& eye, double top, double bottom, bool fromRight)
{
    if ((top <= 0 && bottom <= 0) || eye.isNull())
        return;
    if (eye.format() != QImage::Format_RGB32 && eye.format() != QImage::Format_ARGB32)
        eye = eye.convertToFormat(QImage::Format_RGB32);
    const int h = eye.height(), w = eye.width();
    for (int y = 0; y < h; ++y) {
        const double share = top + (bottom - top) * (y + 0.5) / h;
        maskRow(reinterpret_cast<QRgb*>(eye.scanLine(y)), w, share * w, fromRight);
    }
}

} // namespace

void FloatingWindow::ApplyTo(QImage& first, QImage& second, bool bSwap) const
{
    QImage& left = bSwap ? second : first;
    QImage& right = bSwap ? first : second;
    maskEye(left, dLeftTop, dLeftBottom, false);
    maskEye(right, dRightTop, dRightBottom, true);
}
