#pragma once

// The rows' error of two eyes at full size, where features say the same point lies: each point of the
// left eye is looked for again in the right eye, near where it is expected, by the correlation of a
// small patch to a fraction of a pixel. Judges an alignment (or a pair as it is) on points that no fit
// has seen, at the eyes' own resolution rather than that of the copies the features came from.

#include "engine/align/FeatureMatches.h"
#include "engine/core/Raster.h"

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

} // namespace RowsError
