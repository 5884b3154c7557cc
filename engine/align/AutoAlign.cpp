#include "engine/align/AutoAlign.h"

#include "engine/pair/StereoPair.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr int kMaxFeatures = 3000;
constexpr float kRatio = 0.75f; // Lowe's ratio test
constexpr int kMinMatches = 12;
constexpr int kMinInliers = 24;
constexpr double kMinInlierShare = 0.3;
constexpr int kRansacRounds = 1000;
// Vertical residual, in pixels of the reduced copy, that still counts as agreement.
constexpr double kInlierRows = 1.0;
// A turn or scale beyond these is no stereo pair but two different pictures.
constexpr double kMaxTurnDegrees = 20;
constexpr double kMinScale = 0.7, kMaxScale = 1.4;
// The stereo window is judged over a grid of cells: each cell with enough matches gives its median
// disparity, and the second-nearest cell sets the window, so that one cell of stray matches cannot.
// Cells, not features: a textured background full of features must not outvote a near object that
// holds few.
constexpr int kGridCells = 8;
constexpr int kMinCellMatches = 3;
// Resampled pixels whose bicubic support reaches past the source eye are outside the common area.
constexpr double kEdgeMargin = 2.0;

struct Match {
    double xl, yl, xr, yr; // full-size pixel coordinates, left and right eye
};

// The similarity that puts the right eye on the left eye's rows, about the eye's centre (cx, cy):
// x' = a (x - cx) - b (y - cy) + cx, y' = b (x - cx) + a (y - cy) + cy + ty. No horizontal move of
// its own: horizontal disparity is depth, and the stereo window's offset places it.
struct Similarity {
    double a = 1, b = 0, ty = 0;
};

cv::Mat wrap(const CBitmap& bitmap)
{
    const QImage& image = bitmap.Image();
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
        size_t(image.bytesPerLine()));
}

// A grey copy whose longer side is at most side pixels, and the factors back to full size.
cv::Mat reducedGrey(const CBitmap& eye, int side, double& fx, double& fy)
{
    const cv::Mat full = wrap(eye);
    const double f = std::max(1.0, double(std::max(full.cols, full.rows)) / std::max(side, 16));
    const cv::Size size(
        std::max(1, int(std::lround(full.cols / f))), std::max(1, int(std::lround(full.rows / f))));
    cv::Mat small;
    if (size == full.size())
        small = full;
    else
        cv::resize(full, small, size, 0, 0, cv::INTER_AREA);
    cv::Mat grey;
    cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
    fx = double(full.cols) / size.width;
    fy = double(full.rows) / size.height;
    return grey;
}

std::vector<Match> matchFeatures(const CBitmap& left, const CBitmap& right, int side, double& reduction)
{
    double lfx, lfy, rfx, rfy;
    const cv::Mat greyLeft = reducedGrey(left, side, lfx, lfy);
    const cv::Mat greyRight = reducedGrey(right, side, rfx, rfy);
    reduction = lfy;
    cv::Ptr<cv::SIFT> sift = cv::SIFT::create(kMaxFeatures);
    std::vector<cv::KeyPoint> keysLeft, keysRight;
    cv::Mat descLeft, descRight;
    sift->detectAndCompute(greyLeft, cv::noArray(), keysLeft, descLeft);
    sift->detectAndCompute(greyRight, cv::noArray(), keysRight, descRight);
    std::vector<Match> matches;
    if (keysLeft.size() < 2 || keysRight.size() < 2)
        return matches;
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(descLeft, descRight, knn, 2);
    // Reduced pixel centres map to full size as (x + 0.5) f - 0.5.
    auto full = [](float v, double f) { return (double(v) + 0.5) * f - 0.5; };
    for (const std::vector<cv::DMatch>& pair : knn) {
        if (pair.size() < 2 || pair[0].distance >= kRatio * pair[1].distance)
            continue;
        const cv::Point2f& l = keysLeft[size_t(pair[0].queryIdx)].pt;
        const cv::Point2f& r = keysRight[size_t(pair[0].trainIdx)].pt;
        matches.push_back({ full(l.x, lfx), full(l.y, lfy), full(r.x, rfx), full(r.y, rfy) });
    }
    return matches;
}

// Least squares of yl - cy = a (yr - cy) + b (xr - cx) + ty over the chosen matches: the vertical
// equation alone, since horizontal disparity is depth and says nothing about the turn.
bool fitRows(const std::vector<Match>& matches, const std::vector<int>& chosen, double cx, double cy,
    Similarity& model)
{
    double m[3][3] = {}, v[3] = {};
    for (int i : chosen) {
        const Match& p = matches[size_t(i)];
        const double row[3] = { p.yr - cy, p.xr - cx, 1.0 };
        const double target = p.yl - cy;
        for (int j = 0; j < 3; ++j) {
            v[j] += row[j] * target;
            for (int k = 0; k < 3; ++k)
                m[j][k] += row[j] * row[k];
        }
    }
    const cv::Matx33d normal(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    cv::Vec3d solution;
    if (!cv::solve(normal, cv::Vec3d(v[0], v[1], v[2]), solution, cv::DECOMP_LU))
        return false;
    model.a = solution[0];
    model.b = solution[1];
    model.ty = solution[2];
    return std::isfinite(model.a) && std::isfinite(model.b) && std::isfinite(model.ty);
}

bool plausible(const Similarity& model)
{
    const double scale = std::hypot(model.a, model.b);
    const double turn = std::atan2(model.b, model.a) * 180 / M_PI;
    return scale >= kMinScale && scale <= kMaxScale && std::abs(turn) <= kMaxTurnDegrees;
}

double rowResidual(const Match& p, const Similarity& s, double cx, double cy)
{
    return p.yl - (s.b * (p.xr - cx) + s.a * (p.yr - cy) + cy + s.ty);
}

// Horizontal disparity of a match once the right point is moved by the model: left x less right x.
double disparity(const Match& p, const Similarity& s, double cx, double cy)
{
    return p.xl - (s.a * (p.xr - cx) - s.b * (p.yr - cy) + cx);
}

double medianOf(std::vector<double> values)
{
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    return values[mid];
}

// The matches within the row tolerance of the model whose disparity is not wildly off the others
// (a row-agreeing match from elsewhere in the picture is no depth).
std::vector<int> inliersOf(const std::vector<Match>& matches, const Similarity& s, double cx, double cy,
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

// RANSAC over minimal samples of three matches, then least-squares refits on the agreeing ones.
std::vector<int> estimate(const std::vector<Match>& matches, double cx, double cy, double rowTolerance,
    double maxDisparitySpread, Similarity& model)
{
    std::mt19937 random(12345); // the same pair always aligns the same way
    std::uniform_int_distribution<int> pick(0, int(matches.size()) - 1);
    size_t bestCount = 0;
    Similarity best;
    for (int round = 0; round < kRansacRounds; ++round) {
        const int i = pick(random), j = pick(random), k = pick(random);
        if (i == j || j == k || i == k)
            continue;
        Similarity trial;
        if (!fitRows(matches, { i, j, k }, cx, cy, trial) || !plausible(trial))
            continue;
        size_t count = 0;
        for (const Match& p : matches)
            count += std::abs(rowResidual(p, trial, cx, cy)) <= rowTolerance;
        if (count > bestCount) {
            bestCount = count;
            best = trial;
        }
    }
    if (bestCount < 3)
        return {};
    std::vector<int> inliers = inliersOf(matches, best, cx, cy, rowTolerance, maxDisparitySpread);
    for (int pass = 0; pass < 3 && inliers.size() >= 3; ++pass) {
        Similarity refit;
        if (!fitRows(matches, inliers, cx, cy, refit) || !plausible(refit))
            break;
        best = refit;
        inliers = inliersOf(matches, best, cx, cy, rowTolerance, maxDisparitySpread);
    }
    model = best;
    return inliers;
}

// The disparity at which the nearest part of the scene lies, judged over grid cells of the left eye.
// sign is +1 when the left eye is shown first and -1 when the eyes are swapped: the window compares the
// eye shown first with the one shown second.
double nearestDisparity(const std::vector<Match>& matches, const std::vector<int>& inliers,
    const Similarity& s, double cx, double cy, int width, int height, double sign)
{
    std::vector<std::vector<double>> cells(kGridCells * kGridCells);
    for (int i : inliers) {
        const Match& p = matches[size_t(i)];
        const int gx = std::clamp(int(p.xl * kGridCells / width), 0, kGridCells - 1);
        const int gy = std::clamp(int(p.yl * kGridCells / height), 0, kGridCells - 1);
        cells[size_t(gy * kGridCells + gx)].push_back(sign * disparity(p, s, cx, cy));
    }
    std::vector<double> cellDepths;
    for (const std::vector<double>& cell : cells)
        if (int(cell.size()) >= kMinCellMatches)
            cellDepths.push_back(medianOf(cell));
    if (cellDepths.empty()) { // matches too sparse for any cell: fall back on all of them
        std::vector<double> all;
        for (int i : inliers)
            all.push_back(sign * disparity(matches[size_t(i)], s, cx, cy));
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
// the source rectangle shrunk by the margin, mapped by x' = A x + t.
std::vector<HalfPlane> coveredRegion(const cv::Matx23d& m, int width, int height)
{
    const double lo = kEdgeMargin, hiX = width - 1 - kEdgeMargin, hiY = height - 1 - kEdgeMargin;
    const cv::Point2d corners[4] = { { lo, lo }, { hiX, lo }, { hiX, hiY }, { lo, hiY } };
    cv::Point2d mapped[4];
    for (int i = 0; i < 4; ++i)
        mapped[i] = { m(0, 0) * corners[i].x + m(0, 1) * corners[i].y + m(0, 2),
            m(1, 0) * corners[i].x + m(1, 1) * corners[i].y + m(1, 2) };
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
bool warpEye(const CBitmap& eye, const cv::Matx23d& m, CBitmap& out)
{
    QImage image(eye.Width(), eye.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    cv::Mat dst(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
    try {
        cv::warpAffine(wrap(eye), dst, cv::Mat(m), dst.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
            cv::Scalar(0, 0, 0, 255));
    } catch (const cv::Exception&) {
        return false;
    }
    // Bicubic weights can ring; the raster format needs the alpha byte at 0xFF.
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return out.Attach(std::move(image));
}

// The turn and scale (a, b) about the eye's centre (cx, cy), then ty down, as an affine matrix.
cv::Matx23d aboutCentre(double a, double b, double ty, double cx, double cy)
{
    return cv::Matx23d(a, -b, cx - a * cx + b * cy, b, a, cy + ty - b * cx - a * cy);
}

enum class Resampled { Done, NothingCovered, NoMemory };

// The right eye resampled by m into warped, and in covered the largest rectangle of it that the
// source eye still fills. The cheap covered test goes first, so a matrix that leaves nothing costs no
// resampling.
Resampled resampleRightEye(const CStereoPair& pair, const cv::Matx23d& m, CBitmap& warped, QRect& covered)
{
    std::vector<HalfPlane> planes = coveredRegion(m, pair.m_nWidth, pair.m_nHeight);
    covered = largestRect(planes, pair.m_nWidth, pair.m_nHeight);
    if (covered.isEmpty())
        return Resampled::NothingCovered;
    return warpEye(pair.m_bmpRight, m, warped) ? Resampled::Done : Resampled::NoMemory;
}

void saveUndo(const CStereoPair& pair, RightEyeState* pUndo)
{
    if (pUndo)
        *pUndo = AutoAlign::Snapshot(pair);
}

// The crop and the horizontal offset for which the window cut from the resampled right eye lies in
// covered (right-eye pixels) and the window cut from the left eye inside the eye.
void setWindows(CStereoPair& pair, const QRect& covered, int nShiftX)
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
    pair.m_nCropX = start - rightOffset;
    pair.m_nCropWidth = visible + std::abs(sx);
    pair.m_nCropY = covered.top();
    pair.m_nCropHeight = covered.height();
    pair.m_nShiftX = sx;
    pair.m_nShiftY = 0;
}

} // namespace

namespace AutoAlign {

AlignResult Align(CStereoPair& pair, RightEyeState* pUndo, int nFeatureSide)
{
    AlignResult result;
    if (!pair.m_bLoaded || pair.m_bmpLeft.IsNull() || pair.m_bmpRight.IsNull()
        || pair.m_bmpLeft.Rect() != pair.m_bmpRight.Rect())
        return result;
    const int width = pair.m_nWidth, height = pair.m_nHeight;
    double reduction = 1;
    std::vector<Match> matches;
    try {
        matches = matchFeatures(pair.m_bmpLeft, pair.m_bmpRight, nFeatureSide, reduction);
    } catch (const cv::Exception&) { // OpenCV reports a failed allocation so
        result.outcome = AlignResult::kNoMemory;
        return result;
    } catch (const std::bad_alloc&) {
        result.outcome = AlignResult::kNoMemory;
        return result;
    }
    result.nMatches = int(matches.size());
    if (result.nMatches < kMinMatches) {
        result.outcome = AlignResult::kTooFewFeatures;
        return result;
    }

    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    Similarity s;
    const std::vector<int> inliers = estimate(matches, cx, cy, kInlierRows * reduction, 0.25 * width, s);
    result.nInliers = int(inliers.size());
    if (result.nInliers < kMinInliers || result.nInliers < kMinInlierShare * result.nMatches) {
        result.outcome = AlignResult::kNoAgreement;
        return result;
    }

    // With no horizontal move of its own the resampled eye keeps its centre column; the offset of the
    // stereo window does the rest without resampling again.
    const double nearest
        = nearestDisparity(matches, inliers, s, cx, cy, width, height, pair.m_bSwap ? -1.0 : 1.0);
    const cv::Matx23d m = aboutCentre(s.a, s.b, s.ty, cx, cy);

    CBitmap warped;
    QRect covered;
    switch (resampleRightEye(pair, m, warped, covered)) {
    case Resampled::Done:
        break;
    case Resampled::NothingCovered:
        result.outcome = AlignResult::kNoAgreement;
        return result;
    case Resampled::NoMemory:
        result.outcome = AlignResult::kNoMemory;
        return result;
    }

    saveUndo(pair, pUndo);
    pair.m_bmpRight = std::move(warped);
    setWindows(pair, covered, int(std::lround(nearest)));
    pair.Compose();

    result.outcome = AlignResult::kAligned;
    result.dRotation = std::atan2(s.b, s.a) * 180 / M_PI;
    result.dScale = std::hypot(s.a, s.b);
    result.dShiftY = s.ty;
    result.nShiftX = pair.m_nShiftX;
    result.m11 = m(0, 0);
    result.m12 = m(0, 1);
    result.dx = m(0, 2);
    result.m21 = m(1, 0);
    result.m22 = m(1, 1);
    result.dy = m(1, 2);
    return result;
}

bool AdjustRightEye(CStereoPair& pair, double dDegrees, double dScale, RightEyeState* pUndo)
{
    if (!pair.m_bLoaded || pair.m_bmpRight.IsNull() || dScale <= 0)
        return false;
    const int width = pair.m_nWidth, height = pair.m_nHeight;
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double turn = dDegrees * M_PI / 180;
    const cv::Matx23d m = aboutCentre(dScale * std::cos(turn), dScale * std::sin(turn), 0, cx, cy);
    CBitmap warped;
    QRect covered;
    if (resampleRightEye(pair, m, warped, covered) != Resampled::Done)
        return false;

    // The crop keeps to the covered part, in the coordinates of the right eye's window.
    saveUndo(pair, pUndo);
    pair.m_bmpRight = std::move(warped);
    const int x0 = pair.m_nCropX, y0 = pair.m_nCropY;
    const int w0 = pair.m_nCropWidth ? pair.m_nCropWidth : width;
    const int h0 = pair.m_nCropHeight ? pair.m_nCropHeight : height;
    // Rows: the window of either eye covers the crop rows shifted by the positive part of the offset.
    const int rightDy = pair.m_bSwap ? std::max(pair.m_nShiftY, 0) : std::max(-pair.m_nShiftY, 0);
    const int rightDx = pair.m_bSwap ? std::max(pair.m_nShiftX, 0) : std::max(-pair.m_nShiftX, 0);
    const QRect rightWindow(
        x0 + rightDx, y0 + rightDy, w0 - std::abs(pair.m_nShiftX), h0 - std::abs(pair.m_nShiftY));
    const QRect kept = rightWindow & covered;
    if (!kept.isEmpty() && kept != rightWindow) {
        pair.m_nCropX = kept.x() - rightDx;
        pair.m_nCropY = kept.y() - rightDy;
        pair.m_nCropWidth = kept.width() + std::abs(pair.m_nShiftX);
        pair.m_nCropHeight = kept.height() + std::abs(pair.m_nShiftY);
    }
    pair.Compose();
    return true;
}

RightEyeState Snapshot(const CStereoPair& pair)
{
    RightEyeState state;
    state.right = pair.m_bmpRight;
    state.nCropX = pair.m_nCropX;
    state.nCropY = pair.m_nCropY;
    state.nCropWidth = pair.m_nCropWidth;
    state.nCropHeight = pair.m_nCropHeight;
    state.nShiftX = pair.m_nShiftX;
    state.nShiftY = pair.m_nShiftY;
    return state;
}

void Restore(CStereoPair& pair, const RightEyeState& state, bool bCompose)
{
    if (state.right.IsNull() || state.right.Rect() != pair.m_bmpRight.Rect())
        return;
    pair.m_bmpRight = state.right;
    pair.m_nCropX = state.nCropX;
    pair.m_nCropY = state.nCropY;
    pair.m_nCropWidth = state.nCropWidth;
    pair.m_nCropHeight = state.nCropHeight;
    pair.m_nShiftX = state.nShiftX;
    pair.m_nShiftY = state.nShiftY;
    if (bCompose)
        pair.Compose();
}

} // namespace AutoAlign
