#pragma once

// How far one eye is the other shifted: the measure the tests of right eyes drawn from a depth use.

#include <QImage>
#include <QRect>

#include <cstdlib>

// The mean difference (summed over red, green and blue) of the right eye's pixels in area from the
// left eye's `shift` columns on.
inline double shiftedDifference(const QImage& left, const QImage& right, const QRect& area, int shift)
{
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = right.pixel(x, y), b = left.pixel(x + shift, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                + std::abs(qBlue(a) - qBlue(b));
            ++n;
        }
    return n ? sum / n : 0;
}
