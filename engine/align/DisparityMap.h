#pragma once

#include <cmath>
#include <vector>

class CStereoPair;

// A dense disparity of the pair on a reduced copy of the left eye: at each map pixel, how far the
// point it shows lies to the right in the left eye than in the right eye (xl - xr, in eye pixels),
// where the matcher is sure of it; NaN where it is not (no texture, seen by one eye only, no
// agreement between the two directions of matching).
//
// The map does not depend on the horizontal offset, the crop or the swap: those are applied when it is
// read, so a map stays good while only they change. It depends on the eyes' pixels and on the
// vertical offset (the rows it matched); FitsPair says whether it still describes a pair.
//
// On screen, with the left eye shown first, a point of disparity d lies at parallax m_nShiftX - d
// (eye pixels; negative: in front of the window); with the eyes shown swapped, at m_nShiftX + d.
struct DisparityMap {
    int nWidth = 0, nHeight = 0; // map pixels
    int nEyeWidth = 0, nEyeHeight = 0;
    double dScaleX = 1, dScaleY = 1; // eye pixels per map pixel
    double dRowOffset = 0; // the right eye's row matched with the left eye's row y is y + dRowOffset
    std::vector<float> values; // row-major, nWidth x nHeight
    int nReliable = 0;
    // Half-occluded strips beside disparity steps: those whose content continues the side of smaller
    // disparity (as in a pair whose eyes are in order) and those that continue the other side (as when
    // the eyes are swapped).
    int nOcclusionsInOrder = 0, nOcclusionsSwapped = 0;
    // Matched pixels of clearly positive and of clearly negative disparity. Cameras side by side see
    // the far background at a disparity of about 0 and everything nearer at a larger one, so a pair
    // in order has nearly all of its disparities positive and a swapped pair negative; converging or
    // hand-held cameras move them all by one amount, which the half-occluded strips do not mind.
    int nPositive = 0, nNegative = 0;
    // What it was measured from, so that a reader can tell when it is stale.
    const void* pLeftPixels = nullptr;
    const void* pRightPixels = nullptr;

    bool IsNull() const { return values.empty(); }
    float At(int x, int y) const { return values[size_t(y) * size_t(nWidth) + size_t(x)]; }
    bool Reliable(int x, int y) const { return !std::isnan(At(x, y)); }
    double ReliableShare() const { return values.empty() ? 0 : double(nReliable) / double(values.size()); }
    // Whether the map was measured on these eyes with the rows their vertical offset and swap match.
    bool FitsPair(const CStereoPair& pair) const;
};
