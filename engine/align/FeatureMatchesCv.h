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

// The features of two grey copies matched near where a homography of the copies (left to right) puts
// each left one: the ratio test among the right features within dRadius copy pixels of it, each right
// feature kept for its nearest left one only. A pattern that repeats (a chart's squares) defeats the
// ratio test over the whole picture, not within a few pixels; a pair whose matches come up short
// finds more so.
FeatureMatches MatchGuided(const cv::Mat& greyLeft, double lfx, double lfy, const cv::Mat& greyRight, double rfx,
    double rfy, const cv::Matx33d& guide, double dRadius, int nMaxFeatures = kMaxFeatures);
// The matches' points on the copies they were found on, left and right, for OpenCV's estimators.
void CopyPoints(const FeatureMatches& found, std::vector<cv::Point2f>& left, std::vector<cv::Point2f>& right);

} // namespace FeatureMatching
