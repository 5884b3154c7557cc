#include "engine/align/DepthOverlay.h"

#include "engine/align/Parallax.h"

#include <algorithm>
#include <cmath>

namespace {

// Parallax (share of the visible width) at which a tint reaches its full strength.
constexpr double kFullTint = 0.02;
constexpr int kMinAlpha = 70, kMaxAlpha = 190;

QRgb premultiplied(int r, int g, int b, int alpha)
{
    return qRgba(r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha);
}

} // namespace

DepthOverlay::DepthOverlay(DisparityMap map)
    : m_map(std::move(map))
{
    if (!m_map.IsNull())
        m_picture = QImage(m_map.nWidth, m_map.nHeight, QImage::Format_ARGB32_Premultiplied);
}

const QImage& DepthOverlay::Tint(int nShiftX, bool bSwap, int nVisibleWidth, double dFarLimitPermille)
{
    if (m_picture.isNull() || nVisibleWidth <= 0)
        return m_picture;
    const float sign = bSwap ? -1.0f : 1.0f, shift = float(nShiftX);
    const float far = float(dFarLimitPermille * nVisibleWidth / 1000.0);
    // A part within half a matched pixel of the window is at it: the matcher's fraction of a pixel.
    const float front = float(-0.5 * m_map.dScaleX);
    // Alpha over how far past its limit a part lies, in eye pixels.
    const float ramp = float((kMaxAlpha - kMinAlpha) / (kFullTint * nVisibleWidth));
    QRgb warm[kMaxAlpha + 1], cool[kMaxAlpha + 1];
    for (int a = kMinAlpha; a <= kMaxAlpha; ++a) {
        warm[a] = premultiplied(255, 96, 0, a);
        cool[a] = premultiplied(0, 120, 255, a);
    }
    for (int y = 0; y < m_map.nHeight; ++y) {
        const float* d = m_map.values.data() + size_t(y) * size_t(m_map.nWidth);
        QRgb* out = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        for (int x = 0; x < m_map.nWidth; ++x) {
            const float p = shift - sign * d[x]; // NaN where unmatched: neither test holds
            if (p < front)
                out[x] = warm[std::min(kMaxAlpha, kMinAlpha + int((front - p) * ramp))];
            else if (p > far)
                out[x] = cool[std::min(kMaxAlpha, kMinAlpha + int((p - far) * ramp))];
            else
                out[x] = 0;
        }
    }
    return m_picture;
}

QRectF DepthOverlay::SourceRect(const CStereoPair& pair) const
{
    const QRect window = Parallax::LeftWindow(pair);
    return QRectF(window.x() / m_map.dScaleX, window.y() / m_map.dScaleY, window.width() / m_map.dScaleX,
        window.height() / m_map.dScaleY);
}
