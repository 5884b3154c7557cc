#pragma once

#include "engine/align/DisparityMap.h"
#include "engine/align/FeatureMatches.h"

#include <QImage>

class CStereoPair;

// What the depth judgement measures on the eyes, once per change of the eyes or of the vertical
// offset: the dense disparity and the matched features (for the rows' error). The horizontal offset,
// the crop and the swap are applied when it is judged, so a caller keeps one measurement while only
// they change (DepthMeasurement::FitsPair says when to measure again).
struct DepthMeasurement {
    DisparityMap map;
    std::vector<FeatureMatch> matches; // correspondences an epipolar geometry explains
    bool bNoMemory = false;

    bool FitsPair(const CStereoPair& pair) const { return map.FitsPair(pair); }

    // Measures the pair as it is (a null map when no pair is loaded or memory runs out).
    static DepthMeasurement Measure(const CStereoPair& pair);
    // The same on two eyes of one size given apart from their pair (copies that share its pixels, so
    // that another thread can measure them while the pair is edited), their rows matched with the
    // right eye's row y + dRowOffset.
    static DepthMeasurement MeasureEyes(const QImage& left, const QImage& right, double dRowOffset);
};
