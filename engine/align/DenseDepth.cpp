#include "engine/align/DenseDepth.h"

#include "engine/align/CvImage.h"
#include "engine/align/DenseDisparityCv.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// The upsampling's reach on the map (map pixels) and the difference of grey levels at which a map
// pixel counts for about 60 %: small enough that the two sides of an edge do not mix.
constexpr float kSpaceSigma = 0.8f;
constexpr float kRangeSigma = 12.0f;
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

        // Grey levels: the 1st percentile of the disparity black, the 99th white.
        std::vector<float> sorted(d.begin<float>(), d.end<float>());
        const size_t tail = size_t(kTail * double(sorted.size()));
        std::nth_element(sorted.begin(), sorted.begin() + tail, sorted.end());
        const float lo = sorted[tail];
        std::nth_element(sorted.begin(), sorted.end() - 1 - tail, sorted.end());
        const float hi = sorted[sorted.size() - 1 - tail];
        const float k = 255.0f / (hi > lo ? hi - lo : 1.0f);

        // Joint bilateral upsampling: each full-size pixel takes the map's values around it, weighed
        // by nearness on the map and by how like its own grey level the map pixel's is, so that a
        // step in the depth stays where the picture has its edge.
        cv::Mat guideSmall;
        cv::cvtColor(smallLeft, guideSmall, cv::COLOR_BGRA2GRAY);
        if (guideSmall.size() != d.size())
            cv::resize(guideSmall, guideSmall, d.size(), 0, 0, cv::INTER_AREA);
        cv::Mat greyFull;
        cv::cvtColor(fullLeft, greyFull, cv::COLOR_BGRA2GRAY);
        float likeness[256];
        for (int i = 0; i < 256; ++i)
            likeness[i] = std::exp(-float(i * i) / (2 * kRangeSigma * kRangeSigma));
        const int mw = d.cols, mh = d.rows;
        const float sx = float(mw) / W, sy = float(mh) / H;

        QImage out(W, H, QImage::Format_Grayscale8);
        if (out.isNull())
            return {};
        uchar* bits = out.bits();
        const qsizetype stride = out.bytesPerLine();
        cv::parallel_for_(cv::Range(0, H), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                const float my = (y + 0.5f) * sy - 0.5f;
                const int j0 = int(std::floor(my)) - 1;
                float wy[4];
                int jy[4];
                for (int t = 0; t < 4; ++t) {
                    const float dy = my - float(j0 + t);
                    wy[t] = std::exp(-dy * dy / (2 * kSpaceSigma * kSpaceSigma));
                    jy[t] = std::clamp(j0 + t, 0, mh - 1);
                }
                const uchar* g = greyFull.ptr<uchar>(y);
                uchar* o = bits + stride * y;
                for (int x = 0; x < W; ++x) {
                    const float mx = (x + 0.5f) * sx - 0.5f;
                    const int i0 = int(std::floor(mx)) - 1;
                    float sum = 0, weight = 0;
                    for (int u = 0; u < 4; ++u) {
                        const float dx = mx - float(i0 + u);
                        const float wx = std::exp(-dx * dx / (2 * kSpaceSigma * kSpaceSigma));
                        const int ix = std::clamp(i0 + u, 0, mw - 1);
                        for (int t = 0; t < 4; ++t) {
                            const int diff = std::abs(int(g[x]) - int(guideSmall.ptr<uchar>(jy[t])[ix]));
                            const float wgt = wx * wy[t] * likeness[diff] + 1e-6f;
                            sum += wgt * d.ptr<float>(jy[t])[ix];
                            weight += wgt;
                        }
                    }
                    const float v = (sum / weight - lo) * k;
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
