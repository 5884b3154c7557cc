#include "engine/align/DenseDisparityCv.h"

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
constexpr float kMinTexture = 1.5f;
// Disparities checked both ways may differ by this much (map pixels).
constexpr float kCrossCheck = 1.0f;
constexpr int kMaxDisparities = 320;
// The range search: copies of this longer side, disparities up to this share of their width either
// way, the tails of what it matched left out as strays, and the share of it that must match.
constexpr int kRangeSide = 256;
constexpr double kRangeReach = 0.45;
constexpr double kRangeTail = 0.01;
constexpr double kRangeMinShare = 0.02;

cv::Ptr<cv::StereoSGBM> matcher(int minDisparity, int numDisparities, int area)
{
    const int cn = 1;
    // Islands of disparity smaller than about 1/2400 of the map are stray matches; larger ones may be
    // the thin near parts (a leaf, a rail) that the window must not miss.
    const int speckle = std::max(20, area / 2400);
    return cv::StereoSGBM::create(minDisparity, numDisparities, kBlock, 8 * cn * kBlock * kBlock,
        32 * cn * kBlock * kBlock, -1, 31, 10, speckle, 2, cv::StereoSGBM::MODE_SGBM_3WAY);
}

// Half-occluded strips: runs of unmatched pixels between two matched sides whose disparity steps by
// about the run's width. The strip shows the farther surface, hidden from the other eye by the nearer
// one; in a pair in order that is the side of smaller disparity, with the eyes swapped (depth
// reversed) the other side. Votes by colour likeness, in the left eye's map (strips where the
// disparity rises to the right) and in the right eye's (where it falls).
void voteOcclusions(
    const cv::Mat& colour, const std::vector<float>& values, int w, int h, bool rising, DisparityMap& map)
{
    auto reliable = [&](int x, int y) { return !std::isnan(values[size_t(y) * size_t(w) + size_t(x)]); };
    auto at = [&](int x, int y) { return values[size_t(y) * size_t(w) + size_t(x)]; };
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
    for (int y = 0; y < h; ++y) {
        int x = 1;
        while (x < w) {
            if (reliable(x, y) || !reliable(x - 1, y)) {
                ++x;
                continue;
            }
            const int a = x;
            int b = a;
            while (b < w && !reliable(b, y))
                ++b;
            x = b;
            if (b >= w)
                continue;
            const double step = (at(b, y) - at(a - 1, y)) / map.dScaleX;
            const double jump = rising ? step : -step;
            const int len = b - a;
            if (jump < 1.5 || len > 2 * jump + 3)
                continue;
            const int k = std::max(3, len);
            cv::Vec3f strip, before, after;
            if (!mean(y, a, b, strip) || !mean(y, a - k, a, before) || !mean(y, b, b + k, after))
                continue;
            const double toBefore = cv::norm(strip - before), toAfter = cv::norm(strip - after);
            if (std::abs(toBefore - toAfter) < 0.15 * (toBefore + toAfter) + 3)
                continue;
            // The side of smaller disparity is before the strip when the disparity rises.
            const bool likeSmaller = (toBefore < toAfter) == rising;
            ++(likeSmaller ? map.nOcclusionsInOrder : map.nOcclusionsSwapped);
        }
    }
}

// The disparities (map pixels) that the two directions of matching agree on: the left eye's at x and
// the right eye's at x - d.
std::vector<float> crossChecked(const cv::Mat& dl, const cv::Mat& dr, int lo)
{
    const int w = dl.cols, h = dl.rows, invalid = lo * 16;
    std::vector<float> values;
    for (int y = 0; y < h; ++y) {
        const short* rowL = dl.ptr<short>(y);
        const short* rowR = dr.ptr<short>(y);
        for (int x = 0; x < w; ++x) {
            if (rowL[x] < invalid)
                continue;
            const float d = rowL[x] / 16.0f;
            const int xr = int(std::lround(x - d));
            if (xr < 0 || xr >= w || rowR[xr] < invalid || std::abs(rowR[xr] / 16.0f - d) > kCrossCheck)
                continue;
            values.push_back(d);
        }
    }
    return values;
}

// The matcher over [lo, lo + count) of grey copies a and b, both ways, each a's size. The matcher
// leaves a strip as wide as its largest disparity unmatched at the left, and one as wide as a
// negative smallest one at the right: padding moves both off the picture, so that what lies at the
// frame's edges is matched where it can be.
void matchBothWays(const cv::Mat& a, const cv::Mat& b, int lo, int count, cv::Mat& dl, cv::Mat& dr)
{
    const int w = a.cols;
    const int pad = std::max(0, lo + count), padRight = std::max(0, -lo);
    auto match = [&](const cv::Mat& x, const cv::Mat& y) {
        cv::Mat px, py, d;
        cv::copyMakeBorder(x, px, 0, 0, pad, padRight, cv::BORDER_REPLICATE);
        cv::copyMakeBorder(y, py, 0, 0, pad, padRight, cv::BORDER_REPLICATE);
        matcher(lo, count, a.cols * a.rows)->compute(px, py, d);
        return cv::Mat(d.colRange(pad, pad + w));
    };
    dl = match(a, b);
    // Right to left: the flipped right eye matched against the flipped left eye has the same
    // disparities, xl - xr, at the right eye's pixels.
    cv::Mat flipLeft, flipRight;
    cv::flip(a, flipLeft, 1);
    cv::flip(b, flipRight, 1);
    cv::flip(match(flipRight, flipLeft), dr, 1);
}

// The range of disparities the picture itself holds (eye pixels): a search over nearly the whole
// width of small copies, so that no near or far part that the features missed falls outside the
// matcher's range. A range wider than dMaxSpan is narrowed to the span of that width holding the
// most matches (a repeated pattern matches at several disparities). False when too little of the
// copies is matched to say.
bool rangeOfPicture(const cv::Mat& greyLeft, const cv::Mat& greyRight, int eyeWidth, double dMaxSpan,
    double& dMin, double& dMax)
{
    double fx, fy;
    const cv::Mat a = CvImage::Reduce(greyLeft, kRangeSide, fx, fy);
    const cv::Mat b = CvImage::Reduce(greyRight, kRangeSide, fx, fy);
    const double eyePerPixel = double(eyeWidth) / a.cols;
    const int reach = int(kRangeReach * a.cols);
    const int lo = -reach, count = std::min(kMaxDisparities, (2 * reach + 1 + 15) / 16 * 16);
    cv::Mat dl, dr;
    matchBothWays(a, b, lo, count, dl, dr);
    std::vector<float> found = crossChecked(dl, dr, lo);
    if (found.size() < std::max<size_t>(50, size_t(kRangeMinShare * a.cols * a.rows)))
        return false;
    std::sort(found.begin(), found.end());
    const float span = float(dMaxSpan / eyePerPixel);
    size_t first = 0, last = found.size(); // the densest window [first, last)
    if (found.back() - found.front() > span) {
        size_t best = 0;
        for (size_t i = 0, j = 0; i < found.size(); ++i) {
            while (j < found.size() && found[j] <= found[i] + span)
                ++j;
            if (j - i > best)
                best = j - i, first = i, last = j;
        }
    }
    const size_t n = last - first;
    const size_t tail = size_t(kRangeTail * double(n));
    dMin = found[first + tail] * eyePerPixel - eyePerPixel;
    dMax = found[last - 1 - tail] * eyePerPixel + eyePerPixel;
    return true;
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
    if (left.IsNull() || right.IsNull() || left.Rect() != right.Rect())
        return DisparityMap();
    DisparityMap map;
    try {
        double fx, fy;
        map = FromCopies(CvImage::Reduce(CvImage::Wrap(left), nSide, fx, fy),
            CvImage::Reduce(CvImage::Wrap(right), nSide, fx, fy), left.Width(), left.Height(), dRowOffset,
            dMin, dMax, true, nSide);
    } catch (const cv::Exception&) {
        return DisparityMap();
    } catch (const std::bad_alloc&) {
        return DisparityMap();
    }
    if (!map.IsNull()) {
        map.pLeftPixels = left.Image().constBits();
        map.pRightPixels = right.Image().constBits();
    }
    return map;
}

DisparityMap FromCopies(const cv::Mat& leftCopy, const cv::Mat& rightCopy, int eyeWidth, int eyeHeight,
    double dRowOffset, double dMin, double dMax, bool bVoteOcclusions, int nSide)
{
    DisparityMap map;
    if (leftCopy.empty() || leftCopy.size() != rightCopy.size() || leftCopy.type() != rightCopy.type())
        return map;
    try {
        double rx, ry;
        auto colourOf = [&](const cv::Mat& copy) {
            const cv::Mat small = CvImage::Reduce(copy, nSide, rx, ry);
            if (small.channels() == 3)
                return small;
            cv::Mat out;
            cv::cvtColor(small, out, small.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
            return out;
        };
        const cv::Mat colour = colourOf(leftCopy);
        cv::Mat colourRight = colourOf(rightCopy);
        const double fx = double(eyeWidth) / colour.cols, fy = double(eyeHeight) / colour.rows;
        cv::Mat greyLeft;
        cv::cvtColor(colour, greyLeft, cv::COLOR_BGR2GRAY);
        if (dRowOffset != 0) {
            const cv::Matx23d down(1, 0, 0, 0, 1, dRowOffset / fy);
            cv::Mat moved;
            cv::warpAffine(colourRight, moved, down, colourRight.size(),
                cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
            colourRight = moved;
        }
        cv::Mat greyRight;
        cv::cvtColor(colourRight, greyRight, cv::COLOR_BGR2GRAY);
        const int w = greyLeft.cols, h = greyLeft.rows;
        map.nWidth = w;
        map.nHeight = h;
        map.nEyeWidth = eyeWidth;
        map.nEyeHeight = eyeHeight;
        map.dScaleX = fx;
        map.dScaleY = fy;
        map.dRowOffset = dRowOffset;
        map.values.assign(size_t(w) * size_t(h), std::numeric_limits<float>::quiet_NaN());

        // The search range from the picture; the caller's estimate (or a wide default) only when
        // the picture cannot say. At most the widest range the matcher takes with the margin below.
        const double maxSpan = (kMaxDisparities - 16) * fx / 1.5;
        if (!rangeOfPicture(greyLeft, greyRight, eyeWidth, maxSpan, dMin, dMax) && !(dMax >= dMin))
            dMin = -0.15 * map.nEyeWidth, dMax = 0.15 * map.nEyeWidth;
        // In map pixels, with a margin for what the range search missed.
        const double margin = std::max(6.0, 0.25 * (dMax - dMin) / fx);
        int lo = int(std::floor(dMin / fx - margin));
        int count = int(std::ceil(dMax / fx + margin)) - lo + 1;
        count = std::min(kMaxDisparities, (count + 15) / 16 * 16);
        if (count >= w)
            count = std::max(16, (w / 2) / 16 * 16);

        cv::Mat dl, dr;
        matchBothWays(greyLeft, greyRight, lo, count, dl, dr);

        auto texturedOf = [](const cv::Mat& grey) {
            cv::Mat gradient, texture;
            cv::Sobel(grey, gradient, CV_32F, 1, 0, 3);
            gradient = cv::abs(gradient);
            cv::blur(gradient, texture, cv::Size(7, 7));
            return cv::Mat(texture >= kMinTexture * 4); // the 3 x 3 Sobel weighs a step four times
        };
        const cv::Mat textured = texturedOf(greyLeft), texturedRight = texturedOf(greyRight);
        std::vector<float> rightValues(map.values.size(), std::numeric_limits<float>::quiet_NaN());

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
        // A disparity within a map pixel of 0 says nothing of the order.
        for (float v : map.values) {
            map.nPositive += v > fx;
            map.nNegative += v < -fx;
        }
        // The right eye's map, checked the same way, for the strips beside its near objects.
        for (int y = 0; y < h; ++y) {
            const short* rowL = dl.ptr<short>(y);
            const short* rowR = dr.ptr<short>(y);
            const uchar* tex = texturedRight.ptr<uchar>(y);
            float* out = rightValues.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                if (rowR[x] < invalid || !tex[x])
                    continue;
                const float d = rowR[x] / 16.0f;
                const int xl = int(std::lround(x + d));
                if (xl < 0 || xl >= w || rowL[xl] < invalid || std::abs(rowL[xl] / 16.0f - d) > kCrossCheck)
                    continue;
                out[x] = float(d * fx);
            }
        }
        if (bVoteOcclusions) {
            voteOcclusions(colour, map.values, w, h, true, map);
            voteOcclusions(colourRight, rightValues, w, h, false, map);
        }
    } catch (const cv::Exception&) {
        return DisparityMap();
    } catch (const std::bad_alloc&) {
        return DisparityMap();
    }
    return map;
}

} // namespace DenseDisparity
