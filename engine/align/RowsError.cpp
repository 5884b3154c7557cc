#include "engine/align/RowsError.h"

#include "engine/align/CvImage.h"
#include "engine/align/PatchSearch.h"
#include "engine/align/Statistics.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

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
// Corners: the patch searched along the rows, the correlation its place needs and the margin by which
// it must beat every other place (a repeated pattern's twin does not), and how far apart corners are.
constexpr int kCornerHalf = 10;
constexpr double kCornerScore = 0.9, kCornerGap = 0.1;
constexpr int kCornerSpacing = 8;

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

std::vector<FeatureMatch> Corners(const CBitmap& left, const CBitmap& right, const QRect& inside, int nSide,
    double dLo, double dHi, int nRows, int nPoints)
{
    std::vector<FeatureMatch> points;
    if (left.IsNull() || right.IsNull() || left.Rect() != right.Rect() || dHi < dLo)
        return points;
    double fx, fy, gx, gy;
    cv::Mat l8 = CvImage::Reduced(left, nSide, fx, fy), r8 = CvImage::Reduced(right, nSide, gx, gy);
    if (l8.size() != r8.size())
        return points;
    cv::Mat l, r;
    l8.convertTo(l, CV_32F);
    r8.convertTo(r, CV_32F);
    // The area in copy pixels, and the disparities in copy pixels.
    const cv::Rect all(0, 0, l.cols, l.rows);
    const cv::Rect area = cv::Rect(int(std::ceil(CvImage::ToReduced(inside.left(), fx))),
                              int(std::ceil(CvImage::ToReduced(inside.top(), fy))),
                              int(std::floor(inside.width() / fx)), int(std::floor(inside.height() / fy)))
        & all;
    const int margin = kCornerHalf + nRows + 1;
    if (area.width <= 2 * margin + 8 || area.height <= 2 * margin + 8)
        return points;
    const int lo = int(std::floor(dLo / fx)), hi = int(std::ceil(dHi / fx));
    cv::Mat mask = cv::Mat::zeros(l.size(), CV_8UC1);
    mask(cv::Rect(area.x + margin, area.y + margin, area.width - 2 * margin, area.height - 2 * margin)).setTo(255);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(l8, corners, nPoints, 0.01, kCornerSpacing, mask, 5);
    // The place of the patch of `from` at p in `to`, over columns p.x - far .. p.x - near inside the
    // area, rows p.y +- nRows: where its top left lies, or nothing when no place is clear.
    auto find = [&](cv::Mat& score, const cv::Mat& from, const cv::Mat& to, cv::Point p, int near, int far)
        -> std::optional<cv::Point2d> {
        const cv::Rect patch(p.x - kCornerHalf, p.y - kCornerHalf, 2 * kCornerHalf + 1, 2 * kCornerHalf + 1);
        const int x0 = std::max(area.x, p.x - far - kCornerHalf);
        const int x1 = std::min(area.x + area.width, p.x - near + kCornerHalf + 1);
        const cv::Rect search(x0, p.y - kCornerHalf - nRows, x1 - x0, 2 * (kCornerHalf + nRows) + 1);
        if ((patch & all) != patch || (search & all) != search || search.width < patch.width)
            return std::nullopt;
        cv::matchTemplate(to(search), from(patch), score, cv::TM_CCOEFF_NORMED);
        double best;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        if (best < kCornerScore)
            return std::nullopt;
        cv::rectangle(score, cv::Rect(at.x - 4, at.y - 4, 9, 9), cv::Scalar(-1), cv::FILLED);
        double second;
        cv::minMaxLoc(score, nullptr, &second);
        if (second > best - kCornerGap)
            return std::nullopt;
        // Within a whole pixel: the full-size search that follows places it finer.
        return cv::Point2d(search.x + kCornerHalf + at.x, search.y + kCornerHalf + at.y);
    };
    // Each corner on its own; the kept ones in the corners' order, the same on every run.
    std::vector<std::optional<FeatureMatch>> found(corners.size());
    cv::parallel_for_(cv::Range(0, int(corners.size())), [&](const cv::Range& range) {
        cv::Mat score;
        for (int i = range.start; i < range.end; ++i) {
            const cv::Point p(int(std::lround(corners[size_t(i)].x)), int(std::lround(corners[size_t(i)].y)));
            const std::optional<cv::Point2d> there = find(score, l, r, p, lo, hi);
            if (!there)
                continue;
            const cv::Point q(int(there->x), int(there->y));
            const std::optional<cv::Point2d> back = find(score, r, l, q, -hi, -lo);
            if (!back || std::abs(back->x - p.x) > 1 || std::abs(back->y - p.y) > 1)
                continue;
            found[size_t(i)] = FeatureMatch { CvImage::ToFull(p.x, fx), CvImage::ToFull(p.y, fy),
                CvImage::ToFull(there->x, gx), CvImage::ToFull(there->y, gy) };
        }
    });
    for (const std::optional<FeatureMatch>& m : found)
        if (m)
            points.push_back(*m);
    return points;
}

} // namespace RowsError
