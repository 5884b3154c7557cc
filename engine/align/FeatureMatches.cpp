#include "engine/align/FeatureMatchesCv.h"

#include "engine/align/CvImage.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr float kRatio = 0.75f; // Lowe's ratio test

struct Features {
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
};

// An eye's SIFT features, at most nMaxFeatures of them.
Features detect(const cv::Mat& grey, int nMaxFeatures)
{
    Features features;
    cv::SIFT::create(nMaxFeatures)->detectAndCompute(grey, cv::noArray(), features.keys, features.descriptors);
    return features;
}

// Both eyes' features; their counts go into found.
std::pair<Features, Features> detectBoth(
    const cv::Mat& greyLeft, const cv::Mat& greyRight, int nMaxFeatures, FeatureMatches& found)
{
    std::pair<Features, Features> both { detect(greyLeft, nMaxFeatures), detect(greyRight, nMaxFeatures) };
    found.nLeftFeatures = int(both.first.keys.size());
    found.nRightFeatures = int(both.second.keys.size());
    return both;
}

} // namespace

namespace FeatureMatching {

FeatureMatches MatchGrey(const cv::Mat& greyLeft, double lfx, double lfy, const cv::Mat& greyRight,
    double rfx, double rfy, int nMaxFeatures)
{
    FeatureMatches found;
    found.dReduction = lfy;
    const auto [left, right] = detectBoth(greyLeft, greyRight, nMaxFeatures, found);
    if (left.keys.size() < 2 || right.keys.size() < 2)
        return found;
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(left.descriptors, right.descriptors, knn, 2);
    for (const std::vector<cv::DMatch>& pair : knn) {
        if (pair.size() < 2 || pair[0].distance >= kRatio * pair[1].distance)
            continue;
        const cv::Point2f& l = left.keys[size_t(pair[0].queryIdx)].pt;
        const cv::Point2f& r = right.keys[size_t(pair[0].trainIdx)].pt;
        found.matches.push_back({ CvImage::ToFull(l.x, lfx), CvImage::ToFull(l.y, lfy),
            CvImage::ToFull(r.x, rfx), CvImage::ToFull(r.y, rfy) });
    }
    return found;
}

FeatureMatches MatchGuided(const cv::Mat& greyLeft, double lfx, double lfy, const cv::Mat& greyRight, double rfx,
    double rfy, const cv::Matx33d& guide, double dRadius, int nMaxFeatures)
{
    FeatureMatches found;
    found.dReduction = lfy;
    const auto [left, right] = detectBoth(greyLeft, greyRight, nMaxFeatures, found);
    if (left.keys.size() < 2 || right.keys.size() < 2 || dRadius <= 0)
        return found;
    // The right features on a grid of cells dRadius wide.
    const int columns = int(greyRight.cols / dRadius) + 1, lines = int(greyRight.rows / dRadius) + 1;
    std::vector<std::vector<int>> grid(size_t(columns) * size_t(lines));
    for (size_t j = 0; j < right.keys.size(); ++j) {
        const int cx = std::clamp(int(right.keys[j].pt.x / dRadius), 0, columns - 1);
        const int cy = std::clamp(int(right.keys[j].pt.y / dRadius), 0, lines - 1);
        grid[size_t(cy) * size_t(columns) + size_t(cx)].push_back(int(j));
    }
    // For each right feature, the nearest left one (by descriptor) that chose it.
    std::vector<std::pair<float, int>> chosenBy(right.keys.size(), { std::numeric_limits<float>::max(), -1 });
    for (size_t i = 0; i < left.keys.size(); ++i) {
        const cv::Point2f& p = left.keys[i].pt;
        const cv::Vec3d h = guide * cv::Vec3d(p.x, p.y, 1);
        if (std::abs(h[2]) < 1e-12)
            continue;
        const double qx = h[0] / h[2], qy = h[1] / h[2];
        float best = std::numeric_limits<float>::max(), second = best;
        int bestIndex = -1;
        const int cx = int(std::floor(qx / dRadius)), cy = int(std::floor(qy / dRadius));
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x >= columns || y >= lines)
                    continue;
                for (int j : grid[size_t(y) * size_t(columns) + size_t(x)]) {
                    const cv::Point2f& r = right.keys[size_t(j)].pt;
                    if (std::hypot(r.x - qx, r.y - qy) > dRadius)
                        continue;
                    const float d = float(cv::norm(left.descriptors.row(int(i)), right.descriptors.row(j), cv::NORM_L2));
                    if (d < best) {
                        second = best;
                        best = d;
                        bestIndex = j;
                    } else if (d < second) {
                        second = d;
                    }
                }
            }
        if (bestIndex < 0 || best >= kRatio * second)
            continue;
        if (best < chosenBy[size_t(bestIndex)].first)
            chosenBy[size_t(bestIndex)] = { best, int(i) };
    }
    for (size_t j = 0; j < right.keys.size(); ++j) {
        if (chosenBy[j].second < 0)
            continue;
        const cv::Point2f& l = left.keys[size_t(chosenBy[j].second)].pt;
        const cv::Point2f& r = right.keys[j].pt;
        found.matches.push_back({ CvImage::ToFull(l.x, lfx), CvImage::ToFull(l.y, lfy), CvImage::ToFull(r.x, rfx),
            CvImage::ToFull(r.y, rfy) });
    }
    return found;
}

void CopyPoints(const FeatureMatches& found, std::vector<cv::Point2f>& left, std::vector<cv::Point2f>& right)
{
    left.clear();
    right.clear();
    for (const FeatureMatch& m : found.matches) {
        left.emplace_back(float(m.xl / found.dReduction), float(m.yl / found.dReduction));
        right.emplace_back(float(m.xr / found.dReduction), float(m.yr / found.dReduction));
    }
}

std::vector<bool> ConsistentMask(const FeatureMatches& found, double dTolerance)
{
    std::vector<bool> mask(found.matches.size(), true);
    if (found.matches.size() < 16)
        return mask;
    std::vector<cv::Point2f> left, right;
    CopyPoints(found, left, right);
    std::vector<uchar> inlier;
    const cv::Mat f = cv::findFundamentalMat(left, right, cv::FM_RANSAC, dTolerance, 0.999, inlier);
    if (f.empty() || inlier.size() != found.matches.size())
        return mask;
    for (size_t i = 0; i < inlier.size(); ++i)
        mask[i] = inlier[i] != 0;
    return mask;
}

std::vector<FeatureMatch> Consistent(const FeatureMatches& found, double dTolerance)
{
    const std::vector<bool> mask = ConsistentMask(found, dTolerance);
    std::vector<FeatureMatch> kept;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            kept.push_back(found.matches[i]);
    return kept;
}

} // namespace FeatureMatching
