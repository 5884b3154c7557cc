#include "engine/align/AutoAlign.h"

#include "engine/align/CvImage.h"
#include "engine/align/DenseDisparityCv.h"
#include "engine/align/FeatureMatchesCv.h"
#include "engine/align/ProjectiveRectification.h"
#include "engine/align/Rectification.h"
#include "engine/align/RowsError.h"
#include "engine/align/Statistics.h"
#include "engine/align/WindowRule.h"
#include "engine/pair/StereoPair.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr int kMinMatches = 12;
// An eye with fewer features than this has too little detail to match at all.
constexpr int kMinFeatures = 2 * kMinMatches;
constexpr int kMinInliers = 24;
constexpr double kMinInlierShare = 0.3;
constexpr int kRansacRounds = 1000;
// Vertical residual, in pixels of the reduced copy, that still counts as agreement.
constexpr double kInlierRows = 1.0;
// A turn or scale beyond these is no stereo pair but two different pictures.
constexpr double kMaxTurnDegrees = 20;
constexpr double kMinScale = 0.7, kMaxScale = 1.4;
// A keystone whose perspective changes the scale across the picture by more than this is no camera's.
constexpr double kMaxPerspective = 0.15;
// The keystone must lower the rows' error on held-out matches by this factor to be kept: a model with
// more terms always fits the matches it saw a little better.
constexpr double kKeystoneGain = 0.85;
constexpr int kFolds = 5;
// Fewer matches than this are matched again, guided by their homography (tolerance and radius in copy
// pixels): far less than a chart's square, more than a lens bends a plane's homography.
constexpr int kGuideBelow = 80;
constexpr double kGuideTolerance = 4, kGuideRadius = 12;
constexpr int kGuideRounds = 3;
// The eyes as they came stay so unless the model lowers the judged rows' error by this factor: two
// judgements of eyes equally aligned differ by a few hundredths of a pixel.
constexpr double kUntouchedGain = 0.95;
// Fewer points found again at full size than this judge nothing.
constexpr int kMinJudged = 8;
// The judge's windows (see agreeingWithNeighbours): rows in pixels of the copies, disparity a share of
// the width.
constexpr int kJudgeNeighbours = 8;
constexpr double kJudgeRows = 4, kJudgeDisparity = 0.45;
// Rows' error (eye pixels) beyond which a point found again is a mismatch to the judge, when few are.
constexpr double kJudgeMismatch = 8;
// The judge's corners: how many are tried, how many rows of the copies up and down they are looked for,
// and the margin (a share of the width) around the disparities the matches span.
constexpr int kJudgeCorners = 1500, kJudgeCornerRows = 8;
constexpr double kJudgeDisparityMargin = 0.05;
// A scene is taken for flat when one homography explains this share of what an epipolar geometry does.
constexpr double kFlatShare = 0.95;
// An epipolar geometry that explains this share of the matches shows one scene.
constexpr double kSceneShare = 0.4;
// Without a dense window, it is judged over a grid of cells: each cell with enough matches gives its
// median disparity, and the second-nearest cell sets the window, so that one cell of stray matches
// cannot. Cells, not features: a textured background full of features must not outvote a near object
// that holds few.
constexpr int kGridCells = 8;
constexpr int kMinCellMatches = 3;
// Resampled pixels whose bicubic support reaches past the source eye are outside the common area.
constexpr double kEdgeMargin = 2.0;

using Match = FeatureMatch;

// What puts the right eye on the left eye's rows, about the eye's centre (cx, cy), X = x - cx,
// Y = y - cy: X' = (a X - b Y) / w, Y' = (b X + a Y + ty) / w, w = 1 + g X + h Y. A similarity when
// g = h = 0; with them, the keystone of toed-in cameras (rows that converge) and of a tilt. No
// horizontal move of its own: horizontal disparity is depth, and the stereo window's offset places it.
struct RowModel {
    double a = 1, b = 0, ty = 0, g = 0, h = 0;
};

double denominator(const Match& p, const RowModel& s, double cx, double cy)
{
    return 1 + s.g * (p.xr - cx) + s.h * (p.yr - cy);
}

// Least squares of the vertical equation alone over the chosen matches (horizontal disparity is depth
// and says nothing of the rows): yl' w = b X + a Y + ty, linear in the terms. Coordinates are
// normalised by the eye's half size for a well-conditioned system.
bool fitRows(const std::vector<Match>& matches, const std::vector<int>& chosen, double cx, double cy,
    bool keystone, RowModel& model)
{
    const int n = keystone ? 5 : 3;
    const double unit = std::max({ cx, cy, 1.0 });
    cv::Matx<double, 5, 5> m = cv::Matx<double, 5, 5>::zeros();
    cv::Vec<double, 5> v(0, 0, 0, 0, 0);
    for (int i : chosen) {
        const Match& p = matches[size_t(i)];
        const double x = (p.xr - cx) / unit, y = (p.yr - cy) / unit, target = (p.yl - cy) / unit;
        const double row[5] = { y, x, 1.0, -x * target, -y * target };
        for (int j = 0; j < n; ++j) {
            v[j] += row[j] * target;
            for (int k = 0; k < n; ++k)
                m(j, k) += row[j] * row[k];
        }
    }
    for (int j = n; j < 5; ++j)
        m(j, j) = 1;
    cv::Vec<double, 5> solution;
    if (!cv::solve(m, v, solution, cv::DECOMP_SVD))
        return false;
    model.a = solution[0];
    model.b = solution[1];
    model.ty = solution[2] * unit;
    model.g = keystone ? solution[3] / unit : 0;
    model.h = keystone ? solution[4] / unit : 0;
    return std::isfinite(model.a) && std::isfinite(model.b) && std::isfinite(model.ty)
        && std::isfinite(model.g) && std::isfinite(model.h);
}

// What a model may do to the picture. A camera's: within kMaxTurnDegrees, kMinScale..kMaxScale and
// kMaxPerspective. Wider ones only tell why the matches agreed with none of those.
struct Limits {
    double maxTurn = kMaxTurnDegrees, minScale = kMinScale, maxScale = kMaxScale, maxPerspective = kMaxPerspective;
};
const Limits kCamera;
const Limits kAnything { 180, 0.2, 5, 1.0 };

double turnOf(const RowModel& model)
{
    return std::atan2(model.b, model.a) * 180 / M_PI;
}

bool plausible(const RowModel& model, double cx, double cy, const Limits& limits = kCamera)
{
    const double scale = std::hypot(model.a, model.b);
    return scale >= limits.minScale && scale <= limits.maxScale && std::abs(turnOf(model)) <= limits.maxTurn
        && std::abs(model.g) * cx + std::abs(model.h) * cy <= limits.maxPerspective;
}

double rowResidual(const Match& p, const RowModel& s, double cx, double cy)
{
    return p.yl - (s.b * (p.xr - cx) + s.a * (p.yr - cy) + s.ty) / denominator(p, s, cx, cy) - cy;
}

// Horizontal disparity of a match once the right point is moved by the model: left x less right x.
double disparity(const Match& p, const RowModel& s, double cx, double cy)
{
    return p.xl - (s.a * (p.xr - cx) - s.b * (p.yr - cy)) / denominator(p, s, cx, cy) - cx;
}

double medianOf(std::vector<double> values)
{
    return Statistics::Percentile(values, 0.5);
}

// The matches within the row tolerance of the model whose disparity is not wildly off the others
// (a row-agreeing match from elsewhere in the picture is no depth).
std::vector<int> inliersOf(const std::vector<Match>& matches, const RowModel& s, double cx, double cy,
    double rowTolerance, double maxDisparitySpread)
{
    std::vector<int> rows;
    for (size_t i = 0; i < matches.size(); ++i)
        if (std::abs(rowResidual(matches[i], s, cx, cy)) <= rowTolerance)
            rows.push_back(int(i));
    if (rows.empty())
        return rows;
    std::vector<double> d;
    d.reserve(rows.size());
    for (int i : rows)
        d.push_back(disparity(matches[size_t(i)], s, cx, cy));
    const double mid = medianOf(d);
    std::vector<int> kept;
    for (int i : rows)
        if (std::abs(disparity(matches[size_t(i)], s, cx, cy) - mid) <= maxDisparitySpread)
            kept.push_back(i);
    return kept;
}

// Least-squares refits on the matches that agree, starting from a model; the agreeing ones are left in
// inliers.
RowModel refine(const std::vector<Match>& matches, RowModel best, double cx, double cy, bool keystone,
    double rowTolerance, double maxDisparitySpread, std::vector<int>& inliers, const Limits& limits = kCamera)
{
    inliers = inliersOf(matches, best, cx, cy, rowTolerance, maxDisparitySpread);
    for (int pass = 0; pass < 3 && int(inliers.size()) >= (keystone ? 5 : 3); ++pass) {
        RowModel refit;
        if (!fitRows(matches, inliers, cx, cy, keystone, refit) || !plausible(refit, cx, cy, limits))
            break;
        best = refit;
        inliers = inliersOf(matches, best, cx, cy, rowTolerance, maxDisparitySpread);
    }
    return best;
}

// RANSAC over minimal samples (three matches for a similarity, five with the keystone), then
// least-squares refits on the agreeing ones.
std::vector<int> estimate(const std::vector<Match>& matches, double cx, double cy, bool keystone,
    double rowTolerance, double maxDisparitySpread, RowModel& model, const Limits& limits = kCamera)
{
    std::mt19937 random(12345); // the same pair always aligns the same way
    std::uniform_int_distribution<int> pick(0, int(matches.size()) - 1);
    const int sampleSize = keystone ? 5 : 3;
    size_t bestCount = 0;
    RowModel best;
    std::vector<int> sample(static_cast<size_t>(sampleSize));
    for (int round = 0; round < kRansacRounds; ++round) {
        for (int& i : sample)
            i = pick(random);
        std::vector<int> sorted = sample;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            continue;
        RowModel trial;
        if (!fitRows(matches, sample, cx, cy, keystone, trial) || !plausible(trial, cx, cy, limits))
            continue;
        size_t count = 0;
        for (const Match& p : matches)
            count += std::abs(rowResidual(p, trial, cx, cy)) <= rowTolerance;
        if (count > bestCount) {
            bestCount = count;
            best = trial;
        }
    }
    if (bestCount < size_t(sampleSize))
        return {};
    std::vector<int> inliers;
    model = refine(matches, best, cx, cy, keystone, rowTolerance, maxDisparitySpread, inliers, limits);
    return inliers;
}

// The rows' error of a kind of model on matches it did not see: each fold of the candidates is held
// out in turn while the model is fitted (robustly, from the given start) on the others. The mean of
// the errors, each capped so that a stray match weighs no more than a clear miss.
double heldOutError(const std::vector<Match>& matches, const std::vector<int>& candidates,
    const RowModel& start, double cx, double cy, bool keystone, double rowTolerance,
    double maxDisparitySpread)
{
    double total = 0;
    int count = 0;
    for (int fold = 0; fold < kFolds; ++fold) {
        std::vector<Match> seen;
        std::vector<const Match*> held;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const Match& p = matches[size_t(candidates[i])];
            if (int(i % kFolds) == fold)
                held.push_back(&p);
            else
                seen.push_back(p);
        }
        std::vector<int> inliers;
        const RowModel fitted
            = refine(seen, start, cx, cy, keystone, rowTolerance, maxDisparitySpread, inliers);
        for (const Match* p : held) {
            total += std::min(std::abs(rowResidual(*p, fitted, cx, cy)), 3 * rowTolerance);
            ++count;
        }
    }
    return count ? total / count : std::numeric_limits<double>::infinity();
}

// The disparity at which the nearest part of the scene lies, judged over grid cells of the left eye.
// sign is +1 when the left eye is shown first and -1 when the eyes are swapped: the window compares the
// eye shown first with the one shown second.
template <typename Disparity>
double nearestDisparity(const std::vector<Match>& matches, const std::vector<int>& inliers, Disparity disparityOf,
    int width, int height, double sign)
{
    std::vector<std::vector<double>> cells(kGridCells * kGridCells);
    for (int i : inliers) {
        const Match& p = matches[size_t(i)];
        const int gx = std::clamp(int(p.xl * kGridCells / width), 0, kGridCells - 1);
        const int gy = std::clamp(int(p.yl * kGridCells / height), 0, kGridCells - 1);
        cells[size_t(gy * kGridCells + gx)].push_back(sign * disparityOf(p));
    }
    std::vector<double> cellDepths;
    for (const std::vector<double>& cell : cells)
        if (int(cell.size()) >= kMinCellMatches)
            cellDepths.push_back(medianOf(cell));
    if (cellDepths.empty()) { // matches too sparse for any cell: fall back on all of them
        std::vector<double> all;
        for (int i : inliers)
            all.push_back(sign * disparityOf(matches[size_t(i)]));
        return medianOf(all);
    }
    std::sort(cellDepths.begin(), cellDepths.end(), std::greater<double>());
    return cellDepths[cellDepths.size() > 2 ? 1 : 0];
}

// A half-plane n.p <= c.
struct HalfPlane {
    double nx, ny, c;
};

// The columns [x0, x1] (inclusive) that every half-plane allows on row y; empty when x0 > x1.
void rowSpan(const std::vector<HalfPlane>& planes, double y, double& x0, double& x1)
{
    x0 = -std::numeric_limits<double>::infinity();
    x1 = std::numeric_limits<double>::infinity();
    for (const HalfPlane& h : planes) {
        const double rest = h.c - h.ny * y;
        if (std::abs(h.nx) < 1e-12) {
            if (rest < 0)
                x0 = 1, x1 = 0;
        } else if (h.nx > 0) {
            x1 = std::min(x1, rest / h.nx);
        } else {
            x0 = std::max(x0, rest / h.nx);
        }
    }
}

// The largest rectangle of whole pixels inside a convex region. Each bound is linear in y, so the
// columns allowed over a band of rows are those allowed on its first and last row.
QRect largestRect(const std::vector<HalfPlane>& planes, int width, int height)
{
    auto spanOver = [&](int y0, int y1, int& left, int& right) {
        double a0, a1, b0, b1;
        rowSpan(planes, y0, a0, a1);
        rowSpan(planes, y1, b0, b1);
        left = int(std::ceil(std::max(a0, b0) - 1e-9));
        right = int(std::floor(std::min(a1, b1) + 1e-9));
        left = std::max(left, 0);
        right = std::min(right, width - 1);
    };
    auto area = [&](int y0, int y1) {
        int left, right;
        spanOver(y0, y1, left, right);
        return right < left ? 0 : qint64(right - left + 1) * (y1 - y0 + 1);
    };
    int best0 = 0, best1 = -1;
    qint64 bestArea = 0;
    auto consider = [&](int y0, int y1) {
        if (y0 < 0 || y1 >= height || y1 < y0)
            return;
        const qint64 a = area(y0, y1);
        if (a > bestArea)
            bestArea = a, best0 = y0, best1 = y1;
    };
    const int step = std::max(1, height / 128);
    for (int y0 = 0; y0 < height; y0 += step)
        for (int y1 = y0; y1 < height; y1 += step)
            consider(y0, y1);
    consider(0, height - 1);
    const int c0 = best0, c1 = best1;
    for (int y0 = c0 - step; y0 <= c0 + step; ++y0)
        for (int y1 = c1 - step; y1 <= c1 + step; ++y1)
            consider(y0, y1);
    if (bestArea == 0)
        return QRect();
    int left, right;
    spanOver(best0, best1, left, right);
    return QRect(left, best0, right - left + 1, best1 - best0 + 1);
}

// The half-planes of the pixels of a resampled eye whose source lies well inside the source eye:
// the source rectangle shrunk by the margin, mapped by the homography m (straight edges stay straight).
std::vector<HalfPlane> coveredRegion(const cv::Matx33d& m, int width, int height)
{
    const double lo = kEdgeMargin, hiX = width - 1 - kEdgeMargin, hiY = height - 1 - kEdgeMargin;
    const cv::Point2d corners[4] = { { lo, lo }, { hiX, lo }, { hiX, hiY }, { lo, hiY } };
    cv::Point2d mapped[4];
    for (int i = 0; i < 4; ++i) {
        const double w = m(2, 0) * corners[i].x + m(2, 1) * corners[i].y + m(2, 2);
        mapped[i] = { (m(0, 0) * corners[i].x + m(0, 1) * corners[i].y + m(0, 2)) / w,
            (m(1, 0) * corners[i].x + m(1, 1) * corners[i].y + m(1, 2)) / w };
    }
    // Orientation of the mapped quad, so that every edge's normal points outwards.
    double signedArea = 0;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d& p = mapped[i];
        const cv::Point2d& q = mapped[(i + 1) % 4];
        signedArea += p.x * q.y - q.x * p.y;
    }
    const double orientation = signedArea >= 0 ? 1 : -1;
    std::vector<HalfPlane> planes;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d& p = mapped[i];
        const cv::Point2d& q = mapped[(i + 1) % 4];
        // Inside lies to the left of p -> q for a positive orientation: cross(q - p, x - p) >= 0.
        const double nx = orientation * (q.y - p.y), ny = -orientation * (q.x - p.x);
        planes.push_back({ nx, ny, nx * p.x + ny * p.y });
    }
    return planes;
}

// Resamples the right eye by m (bicubic, black past the edges) into a new raster.
bool warpEye(const CBitmap& eye, const cv::Matx33d& m, CBitmap& out)
{
    QImage image(eye.Width(), eye.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    cv::Mat dst(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
    try {
        const cv::Mat src = CvImage::Wrap(eye);
        const cv::Scalar black(0, 0, 0, 255);
        if (m(2, 0) == 0 && m(2, 1) == 0)
            cv::warpAffine(
                src, dst, cv::Mat(m).rowRange(0, 2), dst.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, black);
        else
            cv::warpPerspective(
                src, dst, cv::Mat(m), dst.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, black);
    } catch (const cv::Exception&) {
        return false;
    }
    // Bicubic weights can ring; the raster format needs the alpha byte at 0xFF.
    MakeOpaque(image);
    return out.Attach(std::move(image));
}

// The two-eye model's mapping of an eye as a homography of pixels (no radial term).
cv::Matx33d matrixOf(const Rectification& r, int eye)
{
    // The mapping of three points and the centre fixes it; composing its terms is shorter to read.
    std::vector<cv::Point2d> from, to;
    for (const cv::Point2d& p : { cv::Point2d(0, 0), cv::Point2d(2 * r.cx, 0), cv::Point2d(0, 2 * r.cy),
             cv::Point2d(2 * r.cx, 2 * r.cy) }) {
        double x, y;
        r.Map(eye, p.x, p.y, x, y);
        from.push_back(p);
        to.emplace_back(x, y);
    }
    cv::Point2f f[4], t[4];
    for (int i = 0; i < 4; ++i) {
        f[i] = cv::Point2f(float(from[size_t(i)].x), float(from[size_t(i)].y));
        t[i] = cv::Point2f(float(to[size_t(i)].x), float(to[size_t(i)].y));
    }
    const cv::Mat h = cv::getPerspectiveTransform(f, t, cv::DECOMP_LU);
    return cv::Matx33d(h) * (1 / h.at<double>(2, 2));
}

// The part of an eye as it comes out that the eye as it came fills, as half-planes of a polygon
// sampled along its mapped edges (with the radial term the edges bow): the polygon's kernel, which
// lies inside it.
std::vector<HalfPlane> coveredByModel(const Rectification& r, int eye, int width, int height)
{
    constexpr int kSteps = 8;
    const double lo = kEdgeMargin, hiX = width - 1 - kEdgeMargin, hiY = height - 1 - kEdgeMargin;
    const cv::Point2d corners[4] = { { lo, lo }, { hiX, lo }, { hiX, hiY }, { lo, hiY } };
    std::vector<cv::Point2d> ring;
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < kSteps; ++k) {
            const cv::Point2d p = corners[c] + (corners[(c + 1) % 4] - corners[c]) * (double(k) / kSteps);
            double x, y;
            r.Map(eye, p.x, p.y, x, y);
            ring.emplace_back(x, y);
        }
    double signedArea = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const cv::Point2d &p = ring[i], &q = ring[(i + 1) % ring.size()];
        signedArea += p.x * q.y - q.x * p.y;
    }
    const double orientation = signedArea >= 0 ? 1 : -1;
    std::vector<HalfPlane> planes;
    for (size_t i = 0; i < ring.size(); ++i) {
        const cv::Point2d &p = ring[i], &q = ring[(i + 1) % ring.size()];
        const double nx = orientation * (q.y - p.y), ny = -orientation * (q.x - p.x);
        planes.push_back({ nx, ny, nx * p.x + ny * p.y });
    }
    return planes;
}

// Where each pixel of a picture of the given size, a copy of an eye reduced by (fx, fy), is taken from
// once an eye is resampled by the two-eye model. The mapping is smooth: exact on a grid of kMapStep
// pixels, bilinear between.
void mapsOf(const Rectification& r, int index, cv::Size size, double fx, double fy, cv::Mat& mapX, cv::Mat& mapY)
{
    constexpr int kMapStep = 8;
    const int gridW = (size.width - 1) / kMapStep + 2, gridH = (size.height - 1) / kMapStep + 2;
    cv::Mat gridX(gridH, gridW, CV_64F), gridY(gridH, gridW, CV_64F);
    for (int j = 0; j < gridH; ++j)
        for (int i = 0; i < gridW; ++i) {
            double x, y;
            r.Unmap(index, CvImage::ToFull(i * kMapStep, fx), CvImage::ToFull(j * kMapStep, fy), x, y);
            gridX.at<double>(j, i) = CvImage::ToReduced(x, fx);
            gridY.at<double>(j, i) = CvImage::ToReduced(y, fy);
        }
    mapX.create(size, CV_32F);
    mapY.create(size, CV_32F);
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const int j = y / kMapStep;
            const double v = double(y - j * kMapStep) / kMapStep;
            const double *x0 = gridX.ptr<double>(j), *x1 = gridX.ptr<double>(j + 1);
            const double *y0 = gridY.ptr<double>(j), *y1 = gridY.ptr<double>(j + 1);
            float* px = mapX.ptr<float>(y);
            float* py = mapY.ptr<float>(y);
            for (int x = 0; x < size.width; ++x) {
                const int i = x / kMapStep;
                const double u = double(x - i * kMapStep) / kMapStep;
                px[x] = float((1 - v) * ((1 - u) * x0[i] + u * x0[i + 1]) + v * ((1 - u) * x1[i] + u * x1[i + 1]));
                py[x] = float((1 - v) * ((1 - u) * y0[i] + u * y0[i + 1]) + v * ((1 - u) * y1[i] + u * y1[i + 1]));
            }
        }
    });
}

// An eye resampled by the two-eye model (bicubic, black past the edges).
bool warpByModel(const CBitmap& eye, const Rectification& r, int index, CBitmap& out)
{
    if (r.radial == 0)
        return warpEye(eye, matrixOf(r, index), out);
    QImage image(eye.Width(), eye.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    cv::Mat dst(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
    try {
        cv::Mat mapX, mapY;
        mapsOf(r, index, dst.size(), 1, 1, mapX, mapY);
        cv::remap(CvImage::Wrap(eye), dst, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_CONSTANT,
            cv::Scalar(0, 0, 0, 255));
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    MakeOpaque(image);
    return out.Attach(std::move(image));
}

// The dense disparity of the eyes resampled by the two-eye model; from the features' copies resampled
// the same way when they are large enough for it.
DisparityMap denseOfBoth(const CBitmap& left, const CBitmap& right, const cv::Mat& greyLeft, double lfx,
    double lfy, const cv::Mat& greyRight, double rfx, double rfy, const Rectification& r, double lo, double hi)
{
    try {
        if (std::max(greyLeft.cols, greyLeft.rows) < DenseDisparity::kMapSide)
            return DenseDisparity::Compute(left, right, 0, lo, hi);
        cv::Mat mapX, mapY, alignedLeft, alignedRight;
        mapsOf(r, 0, greyLeft.size(), lfx, lfy, mapX, mapY);
        cv::remap(greyLeft, alignedLeft, mapX, mapY, cv::INTER_LINEAR);
        mapsOf(r, 1, greyRight.size(), rfx, rfy, mapX, mapY);
        cv::remap(greyRight, alignedRight, mapX, mapY, cv::INTER_LINEAR);
        return DenseDisparity::FromCopies(
            alignedLeft, alignedRight, left.Width(), left.Height(), 0, lo, hi, false);
    } catch (const cv::Exception&) {
        return DisparityMap();
    } catch (const std::bad_alloc&) {
        return DisparityMap();
    }
}

// The mean rows' error of held-out matches under a model, each capped as heldOutError caps them.
template <typename Residual>
double heldOutScore(const std::vector<Match>& matches, const std::vector<int>& held, double cap, Residual residual)
{
    if (held.empty())
        return std::numeric_limits<double>::infinity();
    double total = 0;
    for (int i : held)
        total += std::min(std::abs(residual(matches[size_t(i)])), cap);
    return total / double(held.size());
}

// The model about the eye's centre (cx, cy) as a homography of pixel coordinates, its last term 1.
cv::Matx33d aboutCentre(const RowModel& s, double cx, double cy)
{
    const cv::Matx33d toCentre(1, 0, -cx, 0, 1, -cy, 0, 0, 1), back(1, 0, cx, 0, 1, cy, 0, 0, 1);
    const cv::Matx33d centred(s.a, -s.b, 0, s.b, s.a, s.ty, s.g, s.h, 1);
    const cv::Matx33d m = back * centred * toCentre;
    return m * (1 / m(2, 2));
}

enum class Resampled { Done, NothingCovered, NoMemory };

// The right eye resampled by m into warped, and in covered the largest rectangle of it that the
// source eye still fills. The cheap covered test goes first, so a matrix that leaves nothing costs no
// resampling.
Resampled resampleRightEye(const CStereoPair& pair, const cv::Matx33d& m, CBitmap& warped, QRect& covered)
{
    std::vector<HalfPlane> planes = coveredRegion(m, pair.m_nWidth, pair.m_nHeight);
    covered = largestRect(planes, pair.m_nWidth, pair.m_nHeight);
    if (covered.isEmpty())
        return Resampled::NothingCovered;
    return warpEye(pair.m_bmpRight, m, warped) ? Resampled::Done : Resampled::NoMemory;
}

// The dense disparity of the left eye against the aligned right eye. When the features' copies are
// large enough for it, the right copy is resampled by the alignment at its own size instead of
// reducing the resampled eye again.
DisparityMap denseOfAligned(const CBitmap& left, const CBitmap& warped, const cv::Mat& greyLeft,
    const cv::Mat& greyRight, const cv::Matx33d& m, double fx, double fy, double lo, double hi)
{
    try {
        if (std::max(greyLeft.cols, greyLeft.rows) < DenseDisparity::kMapSide)
            return DenseDisparity::Compute(left, warped, 0, lo, hi);
        // Copy pixels to eye pixels: (v + 0.5) f - 0.5.
        const cv::Matx33d toEye(fx, 0, 0.5 * fx - 0.5, 0, fy, 0.5 * fy - 0.5, 0, 0, 1);
        const cv::Matx33d onCopy = toEye.inv() * m * toEye;
        cv::Mat aligned;
        cv::warpPerspective(greyRight, aligned, cv::Mat(onCopy), greyRight.size(), cv::INTER_LINEAR);
        return DenseDisparity::FromCopies(greyLeft, aligned, left.Width(), left.Height(), 0, lo, hi, false);
    } catch (const cv::Exception&) {
        return DisparityMap();
    } catch (const std::bad_alloc&) {
        return DisparityMap();
    }
}

// The matches an epipolar geometry explains; in a flat scene (a wall, a chart), where any mismatch along
// the rows fits some epipolar geometry, those that one homography of the whole scene explains.
std::vector<bool> trueMatches(const FeatureMatches& found)
{
    std::vector<bool> mask = FeatureMatching::ConsistentMask(found);
    if (found.matches.size() < 16)
        return mask;
    std::vector<cv::Point2f> left, right;
    FeatureMatching::CopyPoints(found, left, right);
    std::vector<uchar> onPlane;
    try {
        const cv::Mat h = cv::findHomography(left, right, cv::RANSAC, 3.0, onPlane, 2000, 0.999);
        if (h.empty() || onPlane.size() != mask.size())
            return mask;
    } catch (const cv::Exception&) {
        return mask;
    }
    const size_t epipolar = size_t(std::count(mask.begin(), mask.end(), true));
    const size_t planar = size_t(std::count(onPlane.begin(), onPlane.end(), uchar(1)));
    if (planar >= kFlatShare * double(epipolar))
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = mask[i] && onPlane[i];
    return mask;
}

// The matches whose rows' difference agrees with their neighbours': whatever maps one eye's rows onto
// the other's changes smoothly across the picture, while a feature taken for its twin in a repeated
// pattern (the next square of a chart) sits a whole pattern off. Within kJudgeNeighbours nearest (in
// the left eye), off their median by at most kJudgeRows pixels of the copies (plus their spread), and
// with a disparity within kJudgeDisparity of the width. No model of the rows decides it.
std::vector<bool> agreeingWithNeighbours(const std::vector<Match>& matches, int width, double reduction)
{
    std::vector<bool> mask(matches.size(), true);
    const size_t n = matches.size();
    if (int(n) <= kJudgeNeighbours)
        return mask;
    // A grid of about two matches a cell: the nearest are looked for ring by ring around a match's
    // cell, until the next ring lies further than the farthest of those found.
    double minX = matches[0].xl, maxX = minX, minY = matches[0].yl, maxY = minY;
    for (const Match& p : matches) {
        minX = std::min(minX, p.xl);
        maxX = std::max(maxX, p.xl);
        minY = std::min(minY, p.yl);
        maxY = std::max(maxY, p.yl);
    }
    const double cell = std::max(1.0, std::sqrt((maxX - minX + 1) * (maxY - minY + 1) * 2 / double(n)));
    const int columns = int((maxX - minX) / cell) + 1, lines = int((maxY - minY) / cell) + 1;
    std::vector<std::vector<size_t>> grid(size_t(columns) * size_t(lines));
    auto cellOf = [&](const Match& p) {
        return std::make_pair(int((p.xl - minX) / cell), int((p.yl - minY) / cell));
    };
    for (size_t i = 0; i < n; ++i) {
        const auto [cx, cy] = cellOf(matches[i]);
        grid[size_t(cy) * size_t(columns) + size_t(cx)].push_back(i);
    }
    std::vector<std::pair<double, size_t>> near;
    std::vector<double> rows, spread;
    for (size_t i = 0; i < n; ++i) {
        const Match& p = matches[i];
        const auto [cx, cy] = cellOf(p);
        near.clear();
        for (int ring = 0; ring < std::max(columns, lines); ++ring) {
            if (int(near.size()) >= kJudgeNeighbours) {
                std::nth_element(near.begin(), near.begin() + (kJudgeNeighbours - 1), near.end());
                near.resize(size_t(kJudgeNeighbours));
                const double farthest = std::max_element(near.begin(), near.end())->first;
                if (farthest <= (ring - 1) * cell * (ring - 1) * cell)
                    break;
            }
            for (int y = cy - ring; y <= cy + ring; ++y)
                for (int x = cx - ring; x <= cx + ring; ++x) {
                    if (x < 0 || y < 0 || x >= columns || y >= lines
                        || (std::abs(x - cx) != ring && std::abs(y - cy) != ring))
                        continue;
                    for (size_t j : grid[size_t(y) * size_t(columns) + size_t(x)])
                        if (j != i) {
                            const double dx = matches[j].xl - p.xl, dy = matches[j].yl - p.yl;
                            near.emplace_back(dx * dx + dy * dy, j);
                        }
                }
        }
        if (int(near.size()) > kJudgeNeighbours) {
            std::nth_element(near.begin(), near.begin() + (kJudgeNeighbours - 1), near.end());
            near.resize(size_t(kJudgeNeighbours));
        }
        rows.clear();
        for (const auto& [distance, j] : near)
            rows.push_back(matches[j].yr - matches[j].yl);
        const double middle = Statistics::Percentile(rows, 0.5);
        spread.clear();
        for (double r : rows)
            spread.push_back(std::abs(r - middle));
        const double window = kJudgeRows * reduction + 2 * Statistics::Percentile(spread, 0.5);
        mask[i]
            = std::abs(p.yr - p.yl - middle) <= window && std::abs(p.xl - p.xr) <= kJudgeDisparity * width;
    }
    return mask;
}

// Whether one epipolar geometry explains enough of the matches, and a good share of them, for one
// scene seen from two places, however far off any row model a strong lens bends them; unrelated
// pictures' matches fit one only by chance, a few of them.
bool sameScene(const FeatureMatches& found)
{
    const std::vector<bool> mask = FeatureMatching::ConsistentMask(found);
    const double explained = double(std::count(mask.begin(), mask.end(), true));
    return found.matches.size() >= 16 && explained >= kMinInliers && explained >= kSceneShare * double(mask.size());
}

// Unmarks the matches that share their right point with another: a feature that many others took for
// theirs is a mismatch for all but one of them, and which one is not known.
void dropShared(const std::vector<Match>& matches, std::vector<bool>& mask)
{
    std::vector<size_t> order(matches.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_pair(matches[a].xr, matches[a].yr) < std::make_pair(matches[b].xr, matches[b].yr);
    });
    for (size_t k = 1; k < order.size(); ++k) {
        const Match &p = matches[order[k - 1]], &q = matches[order[k]];
        if (p.xr == q.xr && p.yr == q.yr)
            mask[order[k - 1]] = mask[order[k]] = false;
    }
}

void saveUndo(const CStereoPair& pair, RightEyeState* pUndo)
{
    if (pUndo)
        *pUndo = AutoAlign::Snapshot(pair);
}

// The crop and the horizontal offset for which the window cut from the resampled right eye lies in
// covered (right-eye pixels) and the window cut from the left eye inside the eye.
void setWindows(const CStereoPair& pair, StereoPairEdits& edits, const QRect& covered, int nShiftX)
{
    const int sx = nShiftX;
    // Where each window starts inside the crop (the composition's rule for the two windows).
    const int firstOffset = std::max(sx, 0), secondOffset = std::max(-sx, 0);
    const int rightOffset = pair.m_bSwap ? firstOffset : secondOffset;
    const int leftOffset = pair.m_bSwap ? secondOffset : firstOffset;
    const int delta = leftOffset - rightOffset;
    int start = covered.left(), end = covered.right() + 1;
    start = std::max(start, -delta);
    end = std::min(end, pair.m_nWidth - delta);
    const int visible = std::max(0, end - start);
    edits.m_nCropX = start - rightOffset;
    edits.m_nCropWidth = visible + std::abs(sx);
    edits.m_nCropY = covered.top();
    edits.m_nCropHeight = covered.height();
    edits.m_nShiftX = sx;
    edits.m_nShiftY = 0;
}

} // namespace

EngineText AlignResult::Text() const
{
    switch (reason) {
    case kNone:
        break;
    case kLittleDetail:
        return { QT_TRANSLATE_NOOP("AutoAlign", "无法自动对齐：图中可以匹配的细节太少，左右图保持原样。"),
            "Cannot align: too little detail to match; the eyes are left as they were." };
    case kFewMatches:
        return { QT_TRANSLATE_NOOP(
                     "AutoAlign", "无法自动对齐：一眼图中的特征在另一眼图中找到的太少，左右图保持原样。"),
            "Cannot align: too few features of one eye are found in the other; the eyes are left as they "
            "were." };
    case kDifferentScenes:
        return { QT_TRANSLATE_NOOP("AutoAlign", "无法自动对齐：左右图似乎是两个不同的场景，左右图保持原样。"),
            "Cannot align: the eyes seem to show two different scenes; the eyes are left as they were." };
    case kNothingCovered:
        return { QT_TRANSLATE_NOOP("AutoAlign", "无法自动对齐：对齐后左右图没有共同的部分，左右图保持原样。"),
            "Cannot align: aligned, the eyes would have nothing in common; the eyes are left as they were." };
    case kTooDistorting:
        return { QT_TRANSLATE_NOOP("AutoAlign",
                     "无法自动对齐：匹配点只在会使画面过度变形的校正下才一致，左右图保持原样。"),
            "Cannot align: the matches agree only with a correction that would distort the picture too much; "
            "the eyes are left as they were." };
    case kStrongTurn:
        return { QT_TRANSLATE_NOOP("AutoAlign", "无法自动对齐：右眼图相对左眼图旋转过大，左右图保持原样。"),
            "Cannot align: the right eye is turned too far from the left one; the eyes are left as they were." };
    case kRowsLeftOff:
        return { QT_TRANSLATE_NOOP("AutoAlign", "自动对齐不可靠：对齐后左右图的行仍相差 %1 像素（90%）。"),
            "Alignment not reliable: the aligned rows are still %1 px apart (90th percentile)." };
    case kOutOfMemory:
        return { QT_TRANSLATE_NOOP("AutoAlign", "无法自动对齐：内存不足，左右图保持原样。"),
            "Cannot align: not enough memory; the eyes are left as they were." };
    }
    return {};
}

QString AlignResult::English() const
{
    const EngineText text = Text();
    if (!text.english)
        return QString();
    const QString sentence = QString::fromUtf8(text.english);
    return reason == kRowsLeftOff ? sentence.arg(dJudgedP90, 0, 'f', 1) : sentence;
}

namespace AutoAlign {

AlignResult Align(CStereoPair& pair, RightEyeState* pUndo, int nFeatureSide, const WindowSetting& window)
{
    AlignResult result;
    if (!pair.m_bLoaded || pair.m_bmpLeft.IsNull() || pair.m_bmpRight.IsNull()
        || pair.m_bmpLeft.Rect() != pair.m_bmpRight.Rect())
        return result;
    auto refuse = [&](AlignResult::Outcome outcome, AlignResult::Reason reason) {
        result.outcome = outcome;
        result.reason = reason;
        return result;
    };
    const int width = pair.m_nWidth, height = pair.m_nHeight;
    FeatureMatches found;
    cv::Mat greyLeft, greyRight; // the copies the features are found on, kept for the dense window
    double lfx, lfy, rfx, rfy;
    try {
        greyLeft = CvImage::Reduced(pair.m_bmpLeft, nFeatureSide, lfx, lfy);
        greyRight = CvImage::Reduced(pair.m_bmpRight, nFeatureSide, rfx, rfy);
        found = FeatureMatching::MatchGrey(greyLeft, lfx, lfy, greyRight, rfx, rfy);
        // Short of matches (a chart filling a wide-angle picture): matched again near where the matches'
        // homography puts each feature, each round's matches guiding the next as long as they grow.
        for (int round = 0; round < kGuideRounds && int(found.matches.size()) < kGuideBelow
             && int(found.matches.size()) >= kMinMatches;
             ++round) {
            std::vector<cv::Point2f> l, r;
            FeatureMatching::CopyPoints(found, l, r);
            const cv::Mat h = cv::findHomography(l, r, cv::RANSAC, kGuideTolerance);
            if (h.empty())
                break;
            FeatureMatches guided
                = FeatureMatching::MatchGuided(greyLeft, lfx, lfy, greyRight, rfx, rfy, cv::Matx33d(h), kGuideRadius);
            if (guided.matches.size() <= found.matches.size())
                break;
            found = std::move(guided);
        }
    } catch (const cv::Exception&) { // OpenCV reports a failed allocation so
        return refuse(AlignResult::kNoMemory, AlignResult::kOutOfMemory);
    } catch (const std::bad_alloc&) {
        return refuse(AlignResult::kNoMemory, AlignResult::kOutOfMemory);
    }
    const std::vector<Match>& matches = found.matches;
    const double reduction = found.dReduction;
    result.nMatches = int(matches.size());
    if (std::min(found.nLeftFeatures, found.nRightFeatures) < kMinFeatures)
        return refuse(AlignResult::kTooFewFeatures, AlignResult::kLittleDetail);
    if (result.nMatches < kMinMatches)
        return refuse(AlignResult::kNoAgreement, AlignResult::kFewMatches);

    // Every kFolds-th match is held out of every fit, to judge the result at full size.
    std::vector<Match> fitted;
    std::vector<size_t> heldOut;
    for (size_t i = 0; i < matches.size(); ++i) {
        if (int(i % kFolds) == kFolds - 1)
            heldOut.push_back(i);
        else
            fitted.push_back(matches[i]);
    }

    // The similarity, and the keystone beside it; the keystone is kept only when it maps the rows of
    // matches it did not see better.
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double tolerance = kInlierRows * reduction, spread = 0.25 * width;
    RowModel similar, keystone;
    const std::vector<int> similarFit = estimate(fitted, cx, cy, false, tolerance, spread, similar);
    const std::vector<int> keystoneFit = estimate(fitted, cx, cy, true, tolerance, spread, keystone);
    std::vector<int> candidates = similarFit;
    candidates.insert(candidates.end(), keystoneFit.begin(), keystoneFit.end());
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    bool useKeystone = false;
    if (int(keystoneFit.size()) >= kMinInliers) {
        const double similarError = similarFit.size() >= 3
            ? heldOutError(fitted, candidates, similar, cx, cy, false, tolerance, spread)
            : std::numeric_limits<double>::infinity();
        const double keystoneError = heldOutError(fitted, candidates, keystone, cx, cy, true, tolerance, spread);
        useKeystone = keystoneError < kKeystoneGain * similarError;
    }
    const RowModel s = useKeystone ? keystone : similar;
    const int rowAgreeing = int(useKeystone ? keystoneFit.size() : similarFit.size());
    auto agree = [&](int count) { return count >= kMinInliers && count >= kMinInlierShare * int(fitted.size()); };

    // The true matches (an epipolar geometry's, none sharing its right point), fitted and held out.
    std::vector<bool> truth = trueMatches(found);
    dropShared(matches, truth);
    std::vector<int> fitTrue, heldTrue;
    for (size_t i = 0; i < matches.size(); ++i)
        if (truth[i])
            (int(i % kFolds) == kFolds - 1 ? heldTrue : fitTrue).push_back(int(i));

    // Both cameras turned, then with the lens's distortion too: each kept only when it maps the rows of
    // the held-out matches better than the simpler model before it.
    enum class Kind { Rows, Turned, Lens, Projective } kind = Kind::Rows;
    const double cap = 3 * tolerance;
    double best = agree(rowAgreeing)
        ? heldOutScore(matches, heldTrue, cap, [&](const Match& p) { return rowResidual(p, s, cx, cy); })
        : std::numeric_limits<double>::infinity();
    Rectification turned(width, height), lens(width, height);
    bool turnedFits = false, lensFits = false; // within a camera's bounds and agreeing on the fitted matches
    if (int(heldTrue.size()) >= kMinJudged) {
        { // from the row model's turn, zoom and height
            turned.rollR = std::atan2(s.b, s.a);
            turned.logScaleR = std::log(std::hypot(s.a, s.b));
            turned.pitchR = -(s.ty / turned.unit) / Rectification::kFocal;
        }
        auto agreeing = [&](const Rectification& r) {
            int count = 0;
            for (const Match& p : fitted)
                count += std::abs(r.RowResidual(p)) <= tolerance;
            return count;
        };
        const bool fitOk = Rectifying::Fit(matches, fitTrue, false, tolerance, turned);
        if (fitOk && turned.Plausible() && agree(agreeing(turned))) {
            turnedFits = true;
            const double score
                = heldOutScore(matches, heldTrue, cap, [&](const Match& p) { return turned.RowResidual(p); });
            if (score < kKeystoneGain * best) {
                kind = Kind::Turned;
                best = score;
            }
            lens = turned;
            if (Rectifying::Fit(matches, fitTrue, true, tolerance, lens) && lens.Plausible()
                && agree(agreeing(lens))) {
                lensFits = true;
                const double lensScore
                    = heldOutScore(matches, heldTrue, cap, [&](const Match& p) { return lens.RowResidual(p); });
                if (lensScore < kKeystoneGain * best) {
                    kind = Kind::Lens;
                    best = lensScore;
                }
            }
        }
    }
    // Cameras turned further apart than a camera's turn (a hand-held pair shot toed in): homographies
    // from the pair's epipolar geometry, tried only when no model above agreed. Its geometry is fitted
    // on the true matches, and again on every match not held out (on a pair this far apart the looser
    // geometry above may leave too few); of those that agree, the one keeping more of the pictures.
    Rectification projective(width, height);
    if (kind == Kind::Rows && !agree(rowAgreeing) && int(heldTrue.size()) >= kMinJudged) {
        std::vector<int> notHeld;
        for (int i = 0; i < int(matches.size()); ++i)
            if (i % kFolds != kFolds - 1)
                notHeld.push_back(i);
        double keptMost = 0;
        for (const std::vector<int>* chosen : { &fitTrue, &notHeld }) {
            Rectification trial(width, height);
            double kept = 0;
            if (!ProjectiveRectifying::Fit(matches, *chosen, width, height, tolerance, trial, &kept)
                || kept <= keptMost)
                continue;
            int agreeing = 0;
            for (const Match& p : fitted)
                agreeing += std::abs(trial.RowResidual(p)) <= tolerance;
            const double score
                = heldOutScore(matches, heldTrue, cap, [&](const Match& p) { return trial.RowResidual(p); });
            if (agree(agreeing) && score <= tolerance && score < kKeystoneGain * best) {
                projective = trial;
                keptMost = kept;
                kind = Kind::Projective;
            }
        }
    }
    Rectification both = kind == Kind::Lens ? lens : kind == Kind::Projective ? projective : turned;
    result.nInliers = rowAgreeing;
    if (kind != Kind::Rows) {
        result.nInliers = 0;
        for (const Match& p : fitted)
            result.nInliers += std::abs(both.RowResidual(p)) <= tolerance;
    }
    if (kind == Kind::Rows && !agree(rowAgreeing)) {
        // Why none agreed: a mapping no camera makes may still gather them, a turn or a scale first.
        RowModel wild;
        if (agree(int(estimate(fitted, cx, cy, false, tolerance, spread, wild, kAnything).size())))
            return refuse(AlignResult::kNoAgreement,
                std::abs(turnOf(wild)) > kMaxTurnDegrees ? AlignResult::kStrongTurn : AlignResult::kTooDistorting);
        if (agree(int(estimate(fitted, cx, cy, true, tolerance, spread, wild, kAnything).size())))
            return refuse(AlignResult::kNoAgreement, AlignResult::kTooDistorting);
        // The same scene when most matches agree on where it lies, if only roughly (a strong lens bends
        // them off every row model): what would put their rows right distorts too much.
        return refuse(AlignResult::kNoAgreement,
            sameScene(found) ? AlignResult::kTooDistorting : AlignResult::kDifferentScenes);
    }

    // Where a match's points lie once mapped, and its horizontal disparity there.
    const cv::Matx33d rowMatrix = aboutCentre(s, cx, cy);
    auto mapped = [&](const Match& p) {
        Match q = p;
        if (kind == Kind::Rows) {
            const cv::Matx33d& h = rowMatrix;
            const double w = h(2, 0) * p.xr + h(2, 1) * p.yr + h(2, 2);
            q.xr = (h(0, 0) * p.xr + h(0, 1) * p.yr + h(0, 2)) / w;
            q.yr = (h(1, 0) * p.xr + h(1, 1) * p.yr + h(1, 2)) / w;
        } else {
            both.Map(0, p.xl, p.yl, q.xl, q.yl);
            both.Map(1, p.xr, p.yr, q.xr, q.yr);
        }
        return q;
    };

    // The judge: the held-out matches found again at full size in the eyes as they came and as they
    // would come out. The eyes stay as they came unless the model maps those rows better. Its points
    // owe nothing to the models it judges: the fits' true matches leave out what lies off a flat chart
    // filling the picture, and those are where a wrong model shows. Only gross mismatches are left
    // out, by a loose epipolar geometry, which no mapping of the rows changes.
    std::vector<bool> judgeable = agreeingWithNeighbours(matches, width, reduction);
    dropShared(matches, judgeable);
    std::vector<Match> asCame;
    for (size_t i = 0; i < matches.size(); ++i)
        if (judgeable[i])
            asCame.push_back(matches[i]);
    const double search = 2 * reduction + 2;

    // The rows' error of a pair of eyes inside an area, at full size: over the corners found along the
    // rows (all of the picture, a chart's repeated squares too), searched over the disparities the
    // matches span; over the matches themselves when too few corners are found.
    auto judge = [&](const CBitmap& l, const CBitmap& r, const QRect& area, const std::vector<Match>& points) {
        std::vector<double> d;
        for (const Match& p : points)
            d.push_back(p.xl - p.xr);
        const double margin = kJudgeDisparityMargin * width;
        const std::vector<Match> corners = d.empty() ? std::vector<Match>()
                                                     : RowsError::Corners(l, r, area, nFeatureSide,
                                                         Statistics::Percentile(d, 0.01) - margin,
                                                         Statistics::Percentile(d, 0.99) + margin, kJudgeCornerRows,
                                                         kJudgeCorners);
        const RowsErrorFigures figures
            = RowsError::Measure(l, r, corners, search, search, search, kJudgeMismatch);
        return figures.nPoints >= kMinJudged ? figures
                                             : RowsError::Measure(l, r, points, search, search, search, kJudgeMismatch);
    };

    // The eyes resampled by the model of the kind chosen, what both cover, and the judged rows' error.
    CBitmap warped, warpedLeft;
    QRect covered;
    RowsErrorFigures judged;
    auto render = [&]() {
        warpedLeft = pair.m_bmpLeft;
        if (kind == Kind::Rows) {
            const Resampled done = resampleRightEye(pair, rowMatrix, warped, covered);
            if (done != Resampled::Done)
                return done;
        } else {
            std::vector<HalfPlane> planes = coveredByModel(both, 0, width, height);
            const std::vector<HalfPlane> right = coveredByModel(both, 1, width, height);
            planes.insert(planes.end(), right.begin(), right.end());
            covered = largestRect(planes, width, height);
            if (covered.isEmpty())
                return Resampled::NothingCovered;
            if (!warpByModel(pair.m_bmpLeft, both, 0, warpedLeft) || !warpByModel(pair.m_bmpRight, both, 1, warped))
                return Resampled::NoMemory;
        }
        // Only what the crop keeps is seen: the corners it cuts off hold the largest errors of a
        // lens and of an extrapolated mapping.
        std::vector<Match> asOut;
        for (const Match& p : asCame) {
            const Match q = mapped(p);
            if (covered.contains(QPoint(int(q.xl), int(q.yl)))
                && covered.contains(QPoint(int(q.xr), int(q.yr))))
                asOut.push_back(q);
        }
        judged = judge(warpedLeft, warped, covered, asOut);
        return Resampled::Done;
    };
    Resampled done = render();
    // A model that the judge finds off gives way to another that fitted (the other model of both eyes,
    // the row model when it agreed) when the judge finds that one better: the held-out matches of the
    // copies are few, the judge at full size sees all of the picture.
    if (done == Resampled::Done && judged.dP90 > AlignResult::kMaxRowsP90) {
        std::vector<Kind> others;
        if (kind != Kind::Turned && turnedFits)
            others.push_back(Kind::Turned);
        if (kind != Kind::Lens && lensFits)
            others.push_back(Kind::Lens);
        if (kind != Kind::Rows && agree(rowAgreeing))
            others.push_back(Kind::Rows);
        for (const Kind other : others) {
            const Kind chosen = kind;
            const Rectification chosenBoth = both;
            const CBitmap chosenLeft = warpedLeft, chosenRight = warped;
            const QRect chosenCovered = covered;
            const RowsErrorFigures chosenJudged = judged;
            kind = other;
            if (other != Kind::Rows)
                both = other == Kind::Lens ? lens : turned;
            done = render();
            if (done != Resampled::Done || judged.dP90 >= chosenJudged.dP90) {
                kind = chosen;
                both = chosenBoth;
                warpedLeft = chosenLeft;
                warped = chosenRight;
                covered = chosenCovered;
                judged = chosenJudged;
                done = Resampled::Done;
            }
        }
    }
    switch (done) {
    case Resampled::Done:
        break;
    case Resampled::NothingCovered:
        return refuse(AlignResult::kNoAgreement, AlignResult::kNothingCovered);
    case Resampled::NoMemory:
        return refuse(AlignResult::kNoMemory, AlignResult::kOutOfMemory);
    }
    const RowsErrorFigures untouched = judge(pair.m_bmpLeft, pair.m_bmpRight, covered, asCame);
    // Over the same area; a model must lower the rows' error by more than the judge's own noise.
    const bool keepAsCame = untouched.nPoints >= kMinJudged && kUntouchedGain * untouched.dMean <= judged.dMean;
    cv::Matx33d m = kind == Kind::Rows ? rowMatrix : matrixOf(both, 1);
    if (keepAsCame) {
        judged = untouched;
        kind = Kind::Rows;
        m = cv::Matx33d::eye();
        covered = QRect(0, 0, width, height);
        warped = pair.m_bmpRight;
        warpedLeft = pair.m_bmpLeft;
    }
    const RowModel applied = keepAsCame ? RowModel() : s;
    auto disparityOf = [&](const Match& p) {
        if (kind == Kind::Rows)
            return disparity(p, applied, cx, cy);
        const Match q = mapped(p);
        return q.xl - q.xr;
    };

    // The window from a dense disparity of the aligned eyes, searched over the range the matches span;
    // with too little matched densely, from the features' cells.
    const std::vector<int> inliers = kind == Kind::Rows ? inliersOf(matches, applied, cx, cy, tolerance, spread)
                                                        : fitTrue;
    const double sign = pair.m_bSwap ? -1.0 : 1.0;
    std::vector<double> d;
    for (int i : inliers)
        d.push_back(disparityOf(matches[size_t(i)]));
    const double lo = Statistics::Percentile(d, 0.005), hi = Statistics::Percentile(d, 0.995);
    DisparityMap map;
    if (kind == Kind::Rows)
        map = denseOfAligned(pair.m_bmpLeft, warped, greyLeft, greyRight, m, rfx, rfy, lo, hi);
    else
        map = denseOfBoth(warpedLeft, warped, greyLeft, lfx, lfy, greyRight, rfx, rfy, both, lo, hi);
    std::optional<int> shift;
    if (!map.IsNull())
        shift = WindowRule::NearestShift(map, covered, sign, covered.width(), window);
    result.bDenseWindow = bool(shift);
    if (!shift)
        shift = int(std::lround(nearestDisparity(matches, inliers, disparityOf, width, height, sign)
            + window.dBehindPermille * covered.width() / 1000.0));

    saveUndo(pair, pUndo);
    pair.Edit([&](StereoPairEdits& edits) {
        pair.m_bmpRight = std::move(warped);
        pair.m_bmpLeft = std::move(warpedLeft);
        setWindows(pair, edits, covered, *shift);
    });

    if (result.bDenseWindow) {
        size_t inFront = 0, total = 0;
        for (float v : map.values)
            if (!std::isnan(v)) {
                ++total;
                inFront += pair.m_nShiftX - sign * v < 0;
            }
        result.dInFrontShare = total ? double(inFront) / total : 0;
    }
    // The rows' error left, over the matches an epipolar geometry explains.
    std::vector<double> rows;
    for (size_t i = 0; i < matches.size(); ++i)
        if (truth[i]) {
            const Match q = mapped(matches[i]);
            rows.push_back(keepAsCame ? std::abs(matches[i].yl - matches[i].yr) : std::abs(q.yl - q.yr));
        }
    if (!rows.empty()) {
        result.dVerticalMedian = Statistics::Percentile(rows, 0.5);
        result.dVerticalP90 = Statistics::Percentile(rows, 0.9);
    }
    result.nJudged = judged.nPoints;
    result.dJudgedMedian = judged.dMedian;
    result.dJudgedP90 = judged.dP90;

    result.outcome = AlignResult::kAligned;
    if (judged.nPoints >= kMinJudged && judged.dP90 > AlignResult::kMaxRowsP90) {
        result.outcome = AlignResult::kJudgedOff;
        result.reason = AlignResult::kRowsLeftOff;
    }
    result.bUntouched = keepAsCame;
    result.bKeystone = useKeystone && !keepAsCame && kind == Kind::Rows;
    result.bBothEyes = kind != Kind::Rows;
    result.dRadial = kind == Kind::Lens ? lens.radial : 0;
    if (kind == Kind::Rows) {
        result.dRotation = turnOf(applied);
        result.dScale = std::hypot(applied.a, applied.b);
        result.dShiftY = applied.ty;
    } else {
        result.dRotation = both.Turn();
        result.dScale = both.Scale();
        double xl, yl, xr, yr;
        both.Map(0, cx, cy, xl, yl);
        both.Map(1, cx, cy, xr, yr);
        Q_UNUSED(xl);
        Q_UNUSED(xr);
        // How far the right eye's centre moved against the left one's.
        result.dShiftY = (yr - cy) - (yl - cy);
    }
    result.nShiftX = pair.m_nShiftX;
    result.m11 = m(0, 0);
    result.m12 = m(0, 1);
    result.dx = m(0, 2);
    result.m21 = m(1, 0);
    result.m22 = m(1, 1);
    result.dy = m(1, 2);
    result.m31 = m(2, 0);
    result.m32 = m(2, 1);
    return result;
}

bool AdjustRightEye(CStereoPair& pair, double dDegrees, double dScale, RightEyeState* pUndo)
{
    if (!pair.m_bLoaded || pair.m_bmpRight.IsNull() || dScale <= 0)
        return false;
    const int width = pair.m_nWidth, height = pair.m_nHeight;
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double turn = dDegrees * M_PI / 180;
    RowModel model;
    model.a = dScale * std::cos(turn);
    model.b = dScale * std::sin(turn);
    const cv::Matx33d m = aboutCentre(model, cx, cy);
    CBitmap warped;
    QRect covered;
    if (resampleRightEye(pair, m, warped, covered) != Resampled::Done)
        return false;

    // The crop keeps to the covered part, in the coordinates of the right eye's window.
    saveUndo(pair, pUndo);
    pair.Edit([&](StereoPairEdits& edits) {
        pair.m_bmpRight = std::move(warped);
        const int x0 = edits.m_nCropX, y0 = edits.m_nCropY;
        const int w0 = edits.m_nCropWidth ? edits.m_nCropWidth : width;
        const int h0 = edits.m_nCropHeight ? edits.m_nCropHeight : height;
        // Rows: the window of either eye covers the crop rows shifted by the positive part of the offset.
        const int rightDy = edits.m_bSwap ? std::max(edits.m_nShiftY, 0) : std::max(-edits.m_nShiftY, 0);
        const int rightDx = edits.m_bSwap ? std::max(edits.m_nShiftX, 0) : std::max(-edits.m_nShiftX, 0);
        const QRect rightWindow(
            x0 + rightDx, y0 + rightDy, w0 - std::abs(edits.m_nShiftX), h0 - std::abs(edits.m_nShiftY));
        const QRect kept = rightWindow & covered;
        if (!kept.isEmpty() && kept != rightWindow) {
            edits.m_nCropX = kept.x() - rightDx;
            edits.m_nCropY = kept.y() - rightDy;
            edits.m_nCropWidth = kept.width() + std::abs(edits.m_nShiftX);
            edits.m_nCropHeight = kept.height() + std::abs(edits.m_nShiftY);
        }
    });
    return true;
}

RightEyeState Snapshot(const CStereoPair& pair)
{
    RightEyeState state;
    state.right = pair.m_bmpRight;
    state.left = pair.m_bmpLeft;
    state.edits = pair.Edits();
    return state;
}

void Restore(CStereoPair& pair, const RightEyeState& state)
{
    if (state.right.IsNull() || state.right.Rect() != pair.m_bmpRight.Rect())
        return;
    pair.Edit([&](StereoPairEdits& edits) {
        pair.m_bmpRight = state.right;
        if (!state.left.IsNull() && state.left.Rect() == pair.m_bmpLeft.Rect())
            pair.m_bmpLeft = state.left;
        const int nMode = edits.m_nMode;
        const bool bSwap = edits.m_bSwap;
        edits = state.edits;
        edits.m_nMode = nMode;
        edits.m_bSwap = bSwap;
    });
}

} // namespace AutoAlign
