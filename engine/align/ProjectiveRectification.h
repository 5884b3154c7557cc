#pragma once

// Rows of a pair whose cameras turned too far apart for a camera's turn model (a hand-held pair shot
// toed in, turned tens of degrees): the pair's own epipolar geometry sent to infinity along the rows
// by two homographies, then, of all the pairs of homographies that leave the rows matched, the one
// that keeps the largest rectangle of both pictures. The rows' freedom left is a tilt common to both
// eyes and each eye's own shear and width; the crop is the largest upright rectangle inside both
// resampled eyes, and the scale the one at which it holds as many pixels as it took from the eyes.

#include "engine/align/FeatureMatches.h"
#include "engine/align/Rectification.h"

#include <vector>

namespace ProjectiveRectifying {

// Fits over the chosen matches (full-size pixels of eyes width x height); dTolerance (eye pixels) is
// the epipolar geometry's. The result is a Rectification holding the two homographies as they are
// (no turns, no lens), and in pKept (when given) the smaller of the two eyes' shares of their picture
// inside the crop. False when the matches give no geometry, when its epipolar lines do not converge
// near the pictures (cameras not turned towards each other), or when the rectangle is empty.
bool Fit(const std::vector<FeatureMatch>& matches, const std::vector<int>& chosen, int width, int height,
    double dTolerance, Rectification& model, double* pKept = nullptr);

} // namespace ProjectiveRectifying
