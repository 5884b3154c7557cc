#pragma once

// The rows' error of two eyes at full size, where features say the same point lies: each point of the
// left eye is looked for again in the right eye, near where it is expected, by the correlation of a
// small patch to a fraction of a pixel. Judges an alignment (or a pair as it is) on points that no fit
// has seen, at the eyes' own resolution rather than that of the copies the features came from.

#include "engine/align/FeatureMatches.h"
#include "engine/core/Raster.h"

#include <QRect>

#include <vector>

struct RowsErrorFigures {
    int nPoints = 0; // the points found again (a patch without texture, or one found nowhere, counts not)
    // The vertical distances left (eye pixels): median, 90th percentile and a mean in which each
    // distance is capped at kCap, so that a stray point weighs no more than a clear miss.
    double dMedian = 0, dP90 = 0, dMean = 0;
    static constexpr double kCap = 3.0;
};

namespace RowsError {

// points: a left-eye position (xl, yl) and where it is expected in the right eye (xr, yr), full-size
// pixels; each is looked for within dSearch pixels of that down and up, and within dSearchAcross (when
// given, else dSearch) across, where depth may have put it. A textured point found nowhere within the
// search counts, when dMissed >= 0, as that far off (a judge must not drop what a wrong mapping moved
// away); else it counts not. A point found more than dMismatch (when given) off its row is a feature
// taken for its twin in a repeated pattern, and left out, as long as such are few (a tenth); when
// more are, the rows are off and all count. Eyes of different sizes give none.
RowsErrorFigures Measure(const CBitmap& left, const CBitmap& right, const std::vector<FeatureMatch>& points,
    double dSearch, double dSearchAcross = -1, double dMissed = -1, double dMismatch = -1);

// Points of the left eye where a patch has texture across and down (corners), found along the rows of
// the right eye without any feature: points over all of the picture, the parts without a feature of
// their own too (a chart's squares repeat, and the ratio test drops their features, yet a model that
// leaves their rows apart is off). Found on copies whose longer side is at most nSide, each corner
// inside `inside` searched over disparities dLo..dHi (xl - xr, eye pixels) and nRows copy rows up and
// down; kept when its place is clear (it beats every other place by a margin) and the right patch
// found there leads back to it. A place on the edge of the rows searched is given as it is (the point
// lies at least that far off). Eye pixels; at most nPoints corners are tried.
std::vector<FeatureMatch> Corners(const CBitmap& left, const CBitmap& right, const QRect& inside, int nSide,
    double dLo, double dHi, int nRows, int nPoints);

} // namespace RowsError
