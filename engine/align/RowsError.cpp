#include "engine/align/RowsError.h"

#include "engine/align/CvImage.h"
#include "engine/align/PatchSearch.h"
#include "engine/align/Statistics.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kHalfPatch = 7; // a 15 x 15 patch: enough texture to place, small enough to hold one depth
// Below this correlation the patch is taken for another point (an occlusion, a change of light); a
// patch across a depth edge still reaches it, and such points show where a flat model leaves the rows.
constexpr double kMinCorrelation = 0.8;
// A peak this alike on the edge of the search says the point lies beyond it.
constexpr double kMissCorrelation = 0.6;
// Of the points found again, the share beyond dMismatch that is taken for mismatches and left out.
constexpr double kMaxMismatchShare = 0.1;
// A patch flatter than this (grey levels' standard deviation) places nothing.
constexpr double kMinContrast = 4.0;

cv::Mat greyOf(const cv::Mat& bgra, const cv::Rect& area)
{
    cv::Mat grey;
    cv::cvtColor(bgra(area), grey, cv::COLOR_BGRA2GRAY);
    grey.convertTo(grey, CV_32F);
    return grey;
}

} // namespace

namespace RowsError {

RowsErrorFigures Measure(const CBitmap& left, const CBitmap& right, const std::vector<FeatureMatch>& points,
    double dSearch, double dSearchAcross, double dMissed, double dMismatch)
{
    RowsErrorFigures figures;
    if (left.IsNull() || right.IsNull() || left.Rect() != right.Rect())
        return figures;
    const cv::Mat l = CvImage::Wrap(left), r = CvImage::Wrap(right);
    const cv::Rect eye(0, 0, l.cols, l.rows);
    const int search = std::max(1, int(std::ceil(dSearch)));
    const int across = dSearchAcross < 0 ? search : std::max(1, int(std::ceil(dSearchAcross)));
    std::vector<double> rows;
    for (const FeatureMatch& p : points) {
        const int xl = int(std::lround(p.xl)), yl = int(std::lround(p.yl));
        const int xr = int(std::lround(p.xr)), yr = int(std::lround(p.yr));
        const cv::Rect patch(xl - kHalfPatch, yl - kHalfPatch, 2 * kHalfPatch + 1, 2 * kHalfPatch + 1);
        const cv::Rect area(xr - kHalfPatch - across, yr - kHalfPatch - search, 2 * (kHalfPatch + across) + 1,
            2 * (kHalfPatch + search) + 1);
        if ((patch & eye) != patch || (area & eye) != area)
            continue;
        const cv::Mat templ = greyOf(l, patch);
        cv::Scalar mean, deviation;
        cv::meanStdDev(templ, mean, deviation);
        if (deviation[0] < kMinContrast)
            continue;
        cv::Mat score;
        const PatchSearch::Peak peak = PatchSearch::Find(greyOf(r, area), templ, score);
        // A peak on the edge of the search may lie beyond it: a miss when the patch looks like what
        // is there at all, else a point that cannot be placed (an occlusion, a change of light).
        if (peak.bOnEdge && peak.score >= kMissCorrelation && dMissed >= 0)
            rows.push_back(dMissed);
        if (peak.bOnEdge || peak.score < kMinCorrelation)
            continue;
        const double found = area.y + kHalfPatch + peak.y;
        rows.push_back(std::abs(found - yl));
    }
    // A feature taken for its twin in a repeated pattern lies a whole pattern off: a few such, far
    // beyond what any mapping leaves, are left out; many say the mapping is off and all count.
    if (dMismatch > 0 && !rows.empty()) {
        std::vector<double> kept;
        for (double v : rows)
            if (v <= dMismatch)
                kept.push_back(v);
        if (double(rows.size() - kept.size()) <= kMaxMismatchShare * double(rows.size()))
            rows.swap(kept);
    }
    figures.nPoints = int(rows.size());
    if (rows.empty())
        return figures;
    double total = 0;
    for (double v : rows)
        total += std::min(v, RowsErrorFigures::kCap);
    figures.dMean = total / double(rows.size());
    figures.dMedian = Statistics::Percentile(rows, 0.5);
    figures.dP90 = Statistics::Percentile(rows, 0.9);
    return figures;
}

} // namespace RowsError
