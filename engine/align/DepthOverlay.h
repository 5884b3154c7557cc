#pragma once

#include "engine/align/DisparityMap.h"

#include <QImage>
#include <QRect>

class CStereoPair;

// The depth budget as a picture over the view: what lies in front of the window tinted warm, what
// lies beyond the comfortable far limit tinted cool, deeper tints further out, the rest clear.
//
// It covers the whole left eye at the disparity map's reduced size (DisparityMap::dScaleX, dScaleY
// eye pixels per overlay pixel): the view draws SourceRect(pair) of it, smoothly scaled, over the
// left eye's window (the first window, the second when the eyes are shown swapped; on an anaglyph,
// over the picture). Made once per measurement; Tint redraws it for a new offset or swap in well
// under a millisecond, so the view tints again on every nudge and keeps the map until the eyes or
// the vertical offset change.
class DepthOverlay {
public:
    DepthOverlay() = default;
    explicit DepthOverlay(DisparityMap map);

    bool IsNull() const { return m_map.IsNull(); }
    const DisparityMap& Map() const { return m_map; }

    // Tints for the pair's horizontal offset, swap and visible width; dFarLimitPermille is the
    // parallax (thousandths of the visible width) beyond which a part is too far for comfort: for
    // example the near parallax of the pair's DepthReport plus DepthReport::kComfortableSpan.
    const QImage& Tint(int nShiftX, bool bSwap, int nVisibleWidth, double dFarLimitPermille);
    const QImage& Picture() const { return m_picture; }

    // The part of the overlay that lies under the left eye's window, in overlay pixels.
    QRectF SourceRect(const CStereoPair& pair) const;

private:
    DisparityMap m_map;
    QImage m_picture; // premultiplied ARGB, the map's size
};
