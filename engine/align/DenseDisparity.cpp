#include "engine/align/DenseDisparity.h"

#include "engine/align/CvImage.h"
#include "engine/pair/StereoPair.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int kBlock = 5;
// Mean horizontal gradient (grey levels per pixel over a 7 x 7 neighbourhood) below which an area has
// too little texture for its match to mean anything.
constexpr float kMinTexture = 2.5f;
// Disparities checked both ways may differ by this much (map pixels).
constexpr float kCrossCheck = 1.0f;
constexpr int kMaxDisparities = 320;

cv::Ptr<cv::StereoSGBM> matcher(int minDisparity, int numDisparities, int area)
{
    const int cn = 1;
    // Islands of disparity smaller than about 1/600 of the map are stray matches.
    const int speckle = std::max(20, area / 600);
    return cv::StereoSGBM::create(minDisparity, numDisparities, kBlock, 8 * cn * kBlock * kBlock,
        32 * cn * kBlock * kBlock, -1, 31, 10, speckle, 2, cv::StereoSGBM::MODE_SGBM_3WAY);
}

// Half-occluded strips: runs of unmatched but textured pixels between two matched sides whose
// disparity rises from left to right by about the run's width. In a pair in order the strip shows the
// surface on its left (the farther one, hidden from the right eye by the nearer); with the eyes
// swapped it shows the surface on its right. Votes by colour likeness.
void voteOcclusions(const cv::Mat& colour, const cv::Mat& textured, DisparityMap& map)
{
    const int w = map.nWidth;
    auto mean = [&](int y, int x0, int x1, cv::Vec3f& out) {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, w);
        if (x1 <= x0)
            return false;
        cv::Vec3f sum(0, 0, 0);
        const cv::Vec3b* row = colour.ptr<cv::Vec3b>(y);
        for (int x = x0; x < x1; ++x)
            sum += cv::Vec3f(row[x]);
        out = sum / float(x1 - x0);
        return true;
    };
    for (int y = 0; y < map.nHeight; ++y) {
        int x = 1;
        while (x < w) {
            if (map.Reliable(x, y) || !map.Reliable(x - 1, y)) {
                ++x;
                continue;
            }
            const int a = x;
            int b = a;
            bool smooth = false;
            while (b < w && !map.Reliable(b, y)) {
                smooth = smooth || !textured.at<uchar>(y, b);
                ++b;
            }
            x = b;
            if (b >= w || smooth)
                continue;
            const double jump = (map.At(b, y) - map.At(a - 1, y)) / map.dScaleX;
            const int len = b - a;
            if (jump < 1.5 || len < 0.5 * jump - 1 || len > 1.5 * jump + 2)
                continue;
            const int k = std::max(3, len);
            cv::Vec3f strip, before, after;
            if (!mean(y, a, b, strip) || !mean(y, a - k, a, before) || !mean(y, b, b + k, after))
                continue;
            const double toBefore = cv::norm(strip - before), toAfter = cv::norm(strip - after);
            if (std::abs(toBefore - toAfter) < 0.25 * (toBefore + toAfter) + 6)
                continue;
            if (toBefore < toAfter)
                ++map.nOcclusionsInOrder;
            else
                ++map.nOcclusionsSwapped;
        }
    }
}

} // namespace

bool DisparityMap::FitsPair(const CStereoPair& pair) const
{
    return !IsNull() && pair.m_bLoaded && pLeftPixels == pair.m_bmpLeft.Image().constBits()
        && pRightPixels == pair.m_bmpRight.Image().constBits() && nEyeWidth == pair.m_nWidth
        && nEyeHeight == pair.m_nHeight && dRowOffset == DenseDisparity::RowOffsetOf(pair);
}

namespace DenseDisparity {

double RowOffsetOf(const CStereoPair& pair)
{
    return pair.m_bSwap ? pair.m_nShiftY : -pair.m_nShiftY;
}

DisparityMap Compute(
    const CBitmap& left, const CBitmap& right, double dRowOffset, double dMin, double dMax, int nSide)
{
    DisparityMap map;
    if (left.IsNull() || right.IsNull() || left.Rect() != right.Rect())
        return map;
    try {
        double fx, fy, rfx, rfy;
        const cv::Mat colour = CvImage::Reduced(left, nSide, fx, fy, true);
        cv::Mat greyLeft;
        cv::cvtColor(colour, greyLeft, cv::COLOR_BGR2GRAY);
        cv::Mat greyRight = CvImage::Reduced(right, nSide, rfx, rfy);
        if (dRowOffset != 0) {
            const cv::Matx23d down(1, 0, 0, 0, 1, dRowOffset / fy);
            cv::Mat moved;
            cv::warpAffine(greyRight, moved, down, greyRight.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                cv::BORDER_REPLICATE);
            greyRight = moved;
        }
        const int w = greyLeft.cols, h = greyLeft.rows;
        map.nWidth = w;
        map.nHeight = h;
        map.nEyeWidth = left.Width();
        map.nEyeHeight = left.Height();
        map.dScaleX = fx;
        map.dScaleY = fy;
        map.dRowOffset = dRowOffset;
        map.pLeftPixels = left.Image().constBits();
        map.pRightPixels = right.Image().constBits();
        map.values.assign(size_t(w) * size_t(h), std::numeric_limits<float>::quiet_NaN());

        // The search range in map pixels, with a margin for what the caller's estimate missed.
        if (!(dMax >= dMin))
            dMin = -0.15 * map.nEyeWidth, dMax = 0.15 * map.nEyeWidth;
        const double margin = std::max(6.0, 0.25 * (dMax - dMin) / fx);
        int lo = int(std::floor(dMin / fx - margin));
        int count = int(std::ceil(dMax / fx + margin)) - lo + 1;
        count = std::min(kMaxDisparities, (count + 15) / 16 * 16);
        if (count >= w)
            count = std::max(16, (w / 2) / 16 * 16);

        cv::Mat dl, dr, flipLeft, flipRight;
        matcher(lo, count, w * h)->compute(greyLeft, greyRight, dl);
        // Right to left: the flipped right eye matched against the flipped left eye has the same
        // disparities, xl - xr, at the right eye's pixels.
        cv::flip(greyLeft, flipLeft, 1);
        cv::flip(greyRight, flipRight, 1);
        matcher(lo, count, w * h)->compute(flipRight, flipLeft, dr);
        cv::flip(dr, dr, 1);

        cv::Mat gradient, texture;
        cv::Sobel(greyLeft, gradient, CV_32F, 1, 0, 3);
        gradient = cv::abs(gradient);
        cv::blur(gradient, texture, cv::Size(7, 7));
        cv::Mat textured = texture >= kMinTexture * 4; // the 3 x 3 Sobel weighs a step four times

        const int invalid = lo * 16; // the matcher marks unmatched pixels below its range
        int reliable = 0;
        for (int y = 0; y < h; ++y) {
            const short* rowL = dl.ptr<short>(y);
            const short* rowR = dr.ptr<short>(y);
            const uchar* tex = textured.ptr<uchar>(y);
            float* out = map.values.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                if (rowL[x] < invalid || !tex[x])
                    continue;
                const float d = rowL[x] / 16.0f;
                const int xr = int(std::lround(x - d));
                if (xr < 0 || xr >= w || rowR[xr] < invalid || std::abs(rowR[xr] / 16.0f - d) > kCrossCheck)
                    continue;
                out[x] = float(d * fx);
                ++reliable;
            }
        }
        map.nReliable = reliable;
        voteOcclusions(colour, textured, map);
    } catch (const cv::Exception&) {
        return DisparityMap();
    } catch (const std::bad_alloc&) {
        return DisparityMap();
    }
    return map;
}

} // namespace DenseDisparity
