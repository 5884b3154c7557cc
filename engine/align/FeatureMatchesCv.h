#pragma once

// Feature matching on reduced copies already made (engine/align only: it speaks OpenCV).

#include "engine/align/FeatureMatches.h"

#include <opencv2/core.hpp>

#include <vector>

namespace FeatureMatching {

constexpr int kMaxFeatures = 3000;

// SIFT features of two grey copies, matched with the ratio test; may raise cv::Exception or
// std::bad_alloc when memory runs out. (lfx, lfy) and (rfx, rfy) take their pixels to the eyes'.
FeatureMatches MatchGrey(const cv::Mat& greyLeft, double lfx, double lfy, const cv::Mat& greyRight,
    double rfx, double rfy, int nMaxFeatures = kMaxFeatures);

// The matches' points on the copies they were found on, left and right, for OpenCV's estimators.
void CopyPoints(const FeatureMatches& found, std::vector<cv::Point2f>& left, std::vector<cv::Point2f>& right);

} // namespace FeatureMatching
