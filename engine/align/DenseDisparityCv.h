#pragma once

// The dense matcher on reduced copies already made (engine/align only: it speaks OpenCV).

#include "engine/align/DenseDisparity.h"

#include <opencv2/core.hpp>

namespace DenseDisparity {

// left and right: copies of the eyes (BGR, BGRA or grey, the same size), reduced further to the map's
// side when larger; eyeWidth x eyeHeight the eyes' own size. The half-occluded strips are counted only
// with bVoteOcclusions (it needs colour). The map's pixel identity (pLeftPixels, pRightPixels) is left
// for the caller to set.
DisparityMap FromCopies(const cv::Mat& left, const cv::Mat& right, int eyeWidth, int eyeHeight,
    double dRowOffset, double dMin, double dMax, bool bVoteOcclusions, int nSide = kMapSide);

} // namespace DenseDisparity
