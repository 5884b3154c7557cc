#include "engine/align/FeatureMatchesCv.h"

#include "engine/align/CvImage.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

namespace {

constexpr float kRatio = 0.75f; // Lowe's ratio test

} // namespace

namespace FeatureMatching {

FeatureMatches MatchGrey(const cv::Mat& greyLeft, double lfx, double lfy, const cv::Mat& greyRight,
    double rfx, double rfy, int nMaxFeatures)
{
    FeatureMatches found;
    found.dReduction = lfy;
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(nMaxFeatures);
    std::vector<cv::KeyPoint> keysLeft, keysRight;
    cv::Mat descLeft, descRight;
    sift->detectAndCompute(greyLeft, cv::noArray(), keysLeft, descLeft);
    sift->detectAndCompute(greyRight, cv::noArray(), keysRight, descRight);
    found.nLeftFeatures = int(keysLeft.size());
    found.nRightFeatures = int(keysRight.size());
    if (keysLeft.size() < 2 || keysRight.size() < 2)
        return found;
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(descLeft, descRight, knn, 2);
    for (const std::vector<cv::DMatch>& pair : knn) {
        if (pair.size() < 2 || pair[0].distance >= kRatio * pair[1].distance)
            continue;
        const cv::Point2f& l = keysLeft[size_t(pair[0].queryIdx)].pt;
        const cv::Point2f& r = keysRight[size_t(pair[0].trainIdx)].pt;
        found.matches.push_back({ CvImage::ToFull(l.x, lfx), CvImage::ToFull(l.y, lfy),
            CvImage::ToFull(r.x, rfx), CvImage::ToFull(r.y, rfy) });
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
