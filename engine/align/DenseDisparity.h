#pragma once

#include "engine/align/DisparityMap.h"
#include "engine/core/Raster.h"

// Dense disparity by semi-global matching on reduced, row-aligned copies of the eyes, checked in both
// directions (left to right and right to left must agree within a pixel), with areas too smooth to
// match and small islands of disparity (stray matches) left out.
namespace DenseDisparity {

// Longer side of the copies matched: enough for a window and a budget judged in thousandths of the
// width, at a few tens of milliseconds.
constexpr int kMapSide = 640;

// The map of left against right, the right eye's rows read dRowOffset further down (eye pixels), over
// the range of disparities the picture holds (searched on small copies over nearly their whole width;
// a margin is added); between dMin and dMax (eye pixels) only when the picture cannot say, and a wide
// default when they are none (dMax < dMin). Null when the eyes differ in size or memory runs out.
DisparityMap Compute(const CBitmap& left, const CBitmap& right, double dRowOffset, double dMin, double dMax,
    int nSide = kMapSide);

// The row offset at which a pair's right eye is matched: the rows the composition puts side by side.
double RowOffsetOf(const CStereoPair& pair);

} // namespace DenseDisparity
