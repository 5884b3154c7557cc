#pragma once

// Matched features found on reduced copies, found again on the full-size eyes.

#include "engine/align/FeatureMatches.h"
#include "engine/core/Raster.h"

#include <vector>

namespace MatchRefinement {

// Each match's left point taken to the nearest eye pixel, and its right point found again around
// where the copies put it by correlating the left point's neighbourhood with the right eye's, to a
// fraction of a pixel. A copy's pixel spans dReduction eye pixels, so the copies alone place a
// feature no better than a few eye pixels; a rows' error measured on them reads that as error.
// Matches whose neighbourhood is flat, leaves the eye or finds no clear peak are left out.
std::vector<FeatureMatch> OnFullEyes(
    const CBitmap& left, const CBitmap& right, const std::vector<FeatureMatch>& matches, double dReduction);

} // namespace MatchRefinement
