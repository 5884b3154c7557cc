#pragma once

// Matched features of the two eyes, shared by the alignment and the depth measurement.

#include <vector>

struct FeatureMatch {
    double xl, yl, xr, yr; // full-size pixel coordinates, left and right eye
};

struct FeatureMatches {
    std::vector<FeatureMatch> matches; // those that passed the ratio test
    int nLeftFeatures = 0, nRightFeatures = 0;
    double dReduction = 1; // eye pixels per pixel of the copies the features were found on
};

namespace FeatureMatching {

// The matches that some epipolar geometry explains (a fundamental matrix by RANSAC, tolerance in
// pixels of the copies): true correspondences, whatever their rows' error. All of them when too few
// to judge.
std::vector<FeatureMatch> Consistent(const FeatureMatches& found, double dTolerance = 1.5);
// The same as a mark per match.
std::vector<bool> ConsistentMask(const FeatureMatches& found, double dTolerance = 1.5);

} // namespace FeatureMatching
