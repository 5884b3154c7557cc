#pragma once

// Reading a disparity map as the pair shows it: where each matched point of the left eye lies in the
// visible frame and at what parallax (eye pixels, negative in front of the window).

#include "engine/align/DisparityMap.h"
#include "engine/pair/StereoPair.h"

#include <QRect>

#include <algorithm>
#include <cmath>

namespace Parallax {

// The left eye's window as the composition cuts it (eye pixels): the first window, or the second
// when the eyes are shown swapped.
inline QRect LeftWindow(const CStereoPair& pair)
{
    const int w = pair.m_nCropWidth ? pair.m_nCropWidth : pair.m_nWidth;
    const int h = pair.m_nCropHeight ? pair.m_nCropHeight : pair.m_nHeight;
    const int sx = pair.m_bSwap ? -pair.m_nShiftX : pair.m_nShiftX;
    const int sy = pair.m_bSwap ? -pair.m_nShiftY : pair.m_nShiftY;
    return QRect(pair.m_nCropX + std::max(sx, 0), pair.m_nCropY + std::max(sy, 0),
        w - std::abs(pair.m_nShiftX), h - std::abs(pair.m_nShiftY));
}

// The right eye's window likewise.
inline QRect RightWindow(const CStereoPair& pair)
{
    const QRect left = LeftWindow(pair);
    const int sx = pair.m_bSwap ? pair.m_nShiftX : -pair.m_nShiftX;
    const int sy = pair.m_bSwap ? pair.m_nShiftY : -pair.m_nShiftY;
    return QRect(QPoint(pair.m_nCropX + std::max(sx, 0), pair.m_nCropY + std::max(sy, 0)), left.size());
}

// +1 when the left eye is shown first, -1 when swapped: parallax = m_nShiftX - sign * disparity.
inline double Sign(const CStereoPair& pair)
{
    return pair.m_bSwap ? -1.0 : 1.0;
}

// Calls f(xs, ys, p) for every reliable map pixel inside the left eye's window: its position in the
// visible frame and its parallax, in eye pixels.
template <class F> void ForEachVisible(const DisparityMap& map, const CStereoPair& pair, F f)
{
    const QRect window = LeftWindow(pair);
    if (map.IsNull() || window.isEmpty())
        return;
    const double sign = Sign(pair), shift = pair.m_nShiftX;
    const int y0 = std::max(0, int(std::ceil((window.top() + 0.5) / map.dScaleY - 0.5)));
    const int y1 = std::min(map.nHeight - 1, int(std::floor((window.bottom() + 0.5) / map.dScaleY - 0.5)));
    const int x0 = std::max(0, int(std::ceil((window.left() + 0.5) / map.dScaleX - 0.5)));
    const int x1 = std::min(map.nWidth - 1, int(std::floor((window.right() + 0.5) / map.dScaleX - 0.5)));
    for (int y = y0; y <= y1; ++y) {
        const double ys = (y + 0.5) * map.dScaleY - 0.5 - window.top();
        const float* row = map.values.data() + size_t(y) * size_t(map.nWidth);
        for (int x = x0; x <= x1; ++x) {
            if (std::isnan(row[x]))
                continue;
            f((x + 0.5) * map.dScaleX - 0.5 - window.left(), ys, shift - sign * row[x]);
        }
    }
}

} // namespace Parallax
