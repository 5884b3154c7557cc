#include "engine/align/DenseDepth.h"

#include "engine/align/CvImage.h"
#include "engine/align/DenseDisparityCv.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Guided filter: radius (map pixels) and the smoothing term on the guide's 0..1 scale. Small enough
// that a step in the picture stays a step in the depth.
constexpr int kRadius = 4;
constexpr double kEps = 0.02 * 0.02;
constexpr double kTail = 0.01;

cv::Mat bgra(const QImage& image, QImage& holder)
{
    holder = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_RGB32);
    return cv::Mat(holder.height(), holder.width(), CV_8UC4, const_cast<uchar*>(holder.constBits()),
        size_t(holder.bytesPerLine()));
}

// Each run of unmatched pixels in a row takes the smaller (farther) disparity of the matched pixels
// at its ends: beside a near edge the run is background that one eye could not see. Rows with no
// match at all are taken from the nearest row that has one.
bool fillHoles(cv::Mat& d)
{
    const int w = d.cols, h = d.rows;
    std::vector<char> rowHas(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        float* row = d.ptr<float>(y);
        int x = 0;
        while (x < w) {
            if (!std::isnan(row[x])) {
                rowHas[size_t(y)] = 1;
                ++x;
                continue;
            }
            const int a = x;
            while (x < w && std::isnan(row[x]))
                ++x;
            const float before = a > 0 ? row[a - 1] : NAN, after = x < w ? row[x] : NAN;
            float fill = std::isnan(before) ? after : std::isnan(after) ? before : std::min(before, after);
            if (std::isnan(fill))
                break; // an empty row
            std::fill(row + a, row + x, fill);
        }
    }
    int source = -1;
    for (int y = 0; y < h && source < 0; ++y)
        if (rowHas[size_t(y)])
            source = y;
    if (source < 0)
        return false;
    for (int y = 0; y < h; ++y) {
        if (rowHas[size_t(y)])
            source = y;
        else
            d.row(source).copyTo(d.row(y));
    }
    return true;
}

} // namespace

namespace DenseDepth {

QImage Grey(const QImage& left, const QImage& right, int nSide)
{
    if (left.isNull() || left.size() != right.size())
        return {};
    try {
        QImage heldLeft, heldRight;
        const cv::Mat fullLeft = bgra(left, heldLeft), fullRight = bgra(right, heldRight);
        const int W = fullLeft.cols, H = fullLeft.rows;
        double fx, fy;
        const cv::Mat smallLeft = CvImage::Reduce(fullLeft, nSide, fx, fy);
        const cv::Mat smallRight = CvImage::Reduce(fullRight, nSide, fx, fy);
        const DisparityMap map
            = DenseDisparity::FromCopies(smallLeft, smallRight, W, H, 0, 1, 0, false, nSide);
        if (map.IsNull())
            return {};
        if (map.nReliable == 0) {
            // Nothing to match (a flat or textureless pair): no depth, all of it far.
            QImage flat(W, H, QImage::Format_Grayscale8);
            flat.fill(0);
            return flat;
        }
        cv::Mat d(map.nHeight, map.nWidth, CV_32F, const_cast<float*>(map.values.data()));
        d = d.clone();
        if (!fillHoles(d))
            return {};
        cv::medianBlur(d, d, 5);

        // The fast guided filter: its linear terms found on the map's grid against the reduced left
        // eye, then applied to the full-size eye, whose edges they follow.
        cv::Mat guideSmall;
        {
            cv::Mat grey;
            cv::cvtColor(smallLeft, grey, cv::COLOR_BGRA2GRAY);
            if (grey.size() != d.size())
                cv::resize(grey, grey, d.size(), 0, 0, cv::INTER_AREA);
            grey.convertTo(guideSmall, CV_32F, 1.0 / 255);
        }
        const cv::Size box(2 * kRadius + 1, 2 * kRadius + 1);
        cv::Mat meanI, meanP, meanIP, meanII;
        cv::boxFilter(guideSmall, meanI, CV_32F, box);
        cv::boxFilter(d, meanP, CV_32F, box);
        cv::boxFilter(guideSmall.mul(d), meanIP, CV_32F, box);
        cv::boxFilter(guideSmall.mul(guideSmall), meanII, CV_32F, box);
        cv::Mat a = (meanIP - meanI.mul(meanP)) / (meanII - meanI.mul(meanI) + kEps);
        cv::Mat b = meanP - a.mul(meanI);
        cv::boxFilter(a, a, CV_32F, box);
        cv::boxFilter(b, b, CV_32F, box);

        // Grey levels: the 1st percentile of the disparity black, the 99th white.
        std::vector<float> sorted(d.begin<float>(), d.end<float>());
        const size_t tail = size_t(kTail * double(sorted.size()));
        std::nth_element(sorted.begin(), sorted.begin() + tail, sorted.end());
        const float lo = sorted[tail];
        std::nth_element(sorted.begin(), sorted.end() - 1 - tail, sorted.end());
        const float hi = sorted[sorted.size() - 1 - tail];
        const float span = hi > lo ? hi - lo : 1.0f;
        // Fold the grey scale into the terms: grey = (a I + b - lo) 255 / span.
        const float k = 255.0f / span;
        a *= k / 255.0f; // the full-size guide is 0..255
        b = (b - lo) * k;
        cv::Mat bigA, bigB;
        cv::resize(a, bigA, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
        cv::resize(b, bigB, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);

        QImage out(W, H, QImage::Format_Grayscale8);
        if (out.isNull())
            return {};
        cv::Mat greyFull;
        cv::cvtColor(fullLeft, greyFull, cv::COLOR_BGRA2GRAY);
        uchar* bits = out.bits();
        const qsizetype stride = out.bytesPerLine();
        cv::parallel_for_(cv::Range(0, H), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                const uchar* g = greyFull.ptr<uchar>(y);
                const float* pa = bigA.ptr<float>(y);
                const float* pb = bigB.ptr<float>(y);
                uchar* o = bits + stride * y;
                for (int x = 0; x < W; ++x) {
                    const float v = pa[x] * g[x] + pb[x];
                    o[x] = uchar(std::clamp(int(std::lround(v)), 0, 255));
                }
            }
        });
        return out;
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace DenseDepth
