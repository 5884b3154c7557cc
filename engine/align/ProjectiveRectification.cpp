#include "engine/align/ProjectiveRectification.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMinMatches = 16;
// Cells across the longer side of the grids the rectangle is searched on: coarse while the rows'
// freedom is searched, fine for the crop that is kept.
constexpr int kSearchCells = 160, kFinalCells = 480;
// How far from an eye's centre (in half its longer side) the epipole of a toed-in pair lies at most:
// with an ordinary lens, cameras turned towards each other by 2 x 11 degrees or more. Less than that
// is the turned cameras' model's.
constexpr double kMaxEpipoleUnits = 8;
// Pixels of the output frame kept free at its edges.
constexpr double kFrameMargin = 2;

struct Freedom {
    double shearL = 0, shearR = 0, tilt = 0, logWidthR = 0;
};

cv::Point2d apply(const cv::Matx33d& h, double x, double y)
{
    const double w = h(2, 0) * x + h(2, 1) * y + h(2, 2);
    return { (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w, (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / w };
}

double homogeneous(const cv::Matx33d& h, double x, double y)
{
    return h(2, 0) * x + h(2, 1) * y + h(2, 2);
}

// What leaves matched rows matched: a tilt common to both eyes (w = 1 + tilt y), each eye's shear and
// the right eye's width against the left's.
cv::Matx33d rowsFreedom(const Freedom& f, int eye)
{
    const double shear = eye == 0 ? f.shearL : f.shearR;
    const double width = eye == 0 ? 1.0 : std::exp(f.logWidthR);
    return { width, shear, 0, 0, 1, 0, 0, f.tilt, 1 };
}

double polygonArea(const cv::Point2d* p, int n)
{
    double twice = 0;
    for (int i = 0; i < n; ++i)
        twice += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    return std::abs(twice) / 2;
}

// Everything the search needs: the rectifying homographies of the pixels into a frame centred on the
// left eye's centre, in units of its size there, and the chosen matches.
struct Problem {
    int width = 0, height = 0;
    cv::Matx33d left, right;
    std::vector<cv::Point2d> pointsL, pointsR;
};

struct Layout {
    cv::Matx33d left, right; // eye pixels to the frame the rectangle lies in
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the rectangle
    double keptL = 0, keptR = 0; // each eye's share of its picture inside it
};

// The two homographies under a choice of the rows' freedom, the right eye moved across so that the
// matches' median disparity is 0, and the largest upright rectangle inside both resampled eyes.
bool layOut(const Problem& problem, const Freedom& freedom, int cells, Layout& out)
{
    out.left = rowsFreedom(freedom, 0) * problem.left;
    cv::Matx33d right = rowsFreedom(freedom, 1) * problem.right;
    const double w = problem.width - 1, h = problem.height - 1;
    const cv::Point2d corners[4] = { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } };
    // An eye that a homography folds through infinity has no picture to crop.
    for (const cv::Matx33d* m : { &out.left, &right }) {
        const double sign = homogeneous(*m, corners[0].x, corners[0].y) > 0 ? 1 : -1;
        for (const cv::Point2d& c : corners)
            if (sign * homogeneous(*m, c.x, c.y) <= 1e-9)
                return false;
    }
    std::vector<double> disparities;
    disparities.reserve(problem.pointsL.size());
    for (size_t i = 0; i < problem.pointsL.size(); ++i)
        disparities.push_back(apply(out.left, problem.pointsL[i].x, problem.pointsL[i].y).x
            - apply(right, problem.pointsR[i].x, problem.pointsR[i].y).x);
    std::nth_element(
        disparities.begin(), disparities.begin() + long(disparities.size() / 2), disparities.end());
    const double across = disparities[disparities.size() / 2];
    out.right = cv::Matx33d(1, 0, across, 0, 1, 0, 0, 0, 1) * right;

    // Each resampled eye is a convex quadrilateral; inside both is inside all eight edges.
    struct Edge {
        double nx, ny, c;
    };
    std::vector<Edge> edges;
    double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
    double lo[2] = { bx0, bx0 }, hi[2] = { -bx0, -bx0 };
    int eye = 0;
    for (const cv::Matx33d* m : { &out.left, &out.right }) {
        cv::Point2d q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = apply(*m, corners[i].x, corners[i].y);
        double signedArea = 0;
        for (int i = 0; i < 4; ++i)
            signedArea += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
        const double orientation = signedArea >= 0 ? 1 : -1;
        for (int i = 0; i < 4; ++i) {
            const cv::Point2d &p = q[i], &r = q[(i + 1) % 4];
            const double nx = orientation * (r.y - p.y), ny = -orientation * (r.x - p.x);
            edges.push_back({ nx, ny, nx * p.x + ny * p.y });
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        if (eye == 0)
            bx0 = lo[0], by0 = lo[1], bx1 = hi[0], by1 = hi[1];
        else
            bx0 = std::max(bx0, lo[0]), by0 = std::max(by0, lo[1]), bx1 = std::min(bx1, hi[0]),
            by1 = std::min(by1, hi[1]);
        lo[0] = lo[1] = std::numeric_limits<double>::infinity();
        hi[0] = hi[1] = -lo[0];
        ++eye;
    }
    if (!(bx1 > bx0 && by1 > by0))
        return false;
    const double cell = std::max(bx1 - bx0, by1 - by0) / cells;
    const int columns = std::max(1, int((bx1 - bx0) / cell)), rows = std::max(1, int((by1 - by0) / cell));
    // The largest rectangle of inside cells, row by row over the heights of inside cells above.
    std::vector<int> heights(size_t(columns), 0);
    std::vector<std::pair<int, int>> stack;
    long bestArea = 0;
    int best[4] = { 0, 0, -1, -1 }; // first column, first row, last column, last row
    for (int j = 0; j < rows; ++j) {
        const double y = by0 + (j + 0.5) * cell;
        for (int i = 0; i < columns; ++i) {
            const double x = bx0 + (i + 0.5) * cell;
            bool inside = true;
            for (const Edge& e : edges)
                inside = inside && e.nx * x + e.ny * y <= e.c;
            heights[size_t(i)] = inside ? heights[size_t(i)] + 1 : 0;
        }
        stack.clear();
        for (int i = 0; i <= columns; ++i) {
            const int current = i < columns ? heights[size_t(i)] : 0;
            int start = i;
            while (!stack.empty() && stack.back().second >= current) {
                const auto [s, height] = stack.back();
                stack.pop_back();
                const long area = long(height) * (i - s);
                if (area > bestArea) {
                    bestArea = area;
                    best[0] = s, best[1] = j - height + 1, best[2] = i - 1, best[3] = j;
                }
                start = s;
            }
            stack.emplace_back(start, current);
        }
    }
    if (bestArea == 0)
        return false;
    // The cells' centres were inside: the rectangle through them is, as the region is convex.
    out.x0 = bx0 + (best[0] + 0.5) * cell;
    out.y0 = by0 + (best[1] + 0.5) * cell;
    out.x1 = bx0 + (best[2] + 0.5) * cell;
    out.y1 = by0 + (best[3] + 0.5) * cell;
    if (!(out.x1 > out.x0 && out.y1 > out.y0))
        return false;
    const double whole = double(problem.width) * problem.height;
    for (int e = 0; e < 2; ++e) {
        const cv::Matx33d back = (e == 0 ? out.left : out.right).inv();
        const cv::Point2d taken[4] = { apply(back, out.x0, out.y0), apply(back, out.x1, out.y0),
            apply(back, out.x1, out.y1), apply(back, out.x0, out.y1) };
        (e == 0 ? out.keptL : out.keptR) = polygonArea(taken, 4) / whole;
    }
    return true;
}

double keptOf(const Problem& problem, const Freedom& freedom, int cells)
{
    Layout layout;
    return layOut(problem, freedom, cells, layout) ? std::min(layout.keptL, layout.keptR) : 0;
}

// The rows' freedom that keeps the most of the smaller eye's picture: steps along each term, halved
// as they stop helping, from several tilts (the share has more than one hump across the tilt).
Freedom leastLoss(const Problem& problem)
{
    Freedom best;
    double bestKept = keptOf(problem, best, kSearchCells);
    for (double tilt : { -0.45, -0.3, -0.15, 0.0, 0.15, 0.3, 0.45 }) {
        Freedom f;
        f.tilt = tilt;
        double kept = keptOf(problem, f, kSearchCells);
        double steps[4] = { 0.2, 0.2, 0.05, 0.2 };
        for (int round = 0; round < 5; ++round) {
            for (int term = 0; term < 4; ++term)
                for (double sign : { 1.0, -1.0 })
                    for (int walk = 0; walk < 8; ++walk) {
                        Freedom trial = f;
                        double* t[4] = { &trial.shearL, &trial.shearR, &trial.tilt, &trial.logWidthR };
                        *t[term] += sign * steps[term];
                        const double k = keptOf(problem, trial, kSearchCells);
                        if (k <= kept + 1e-4)
                            break;
                        f = trial;
                        kept = k;
                    }
            for (double& s : steps)
                s /= 2;
        }
        if (kept > bestKept) {
            bestKept = kept;
            best = f;
        }
    }
    return best;
}

// Whether the epipolar lines converge within a few picture sizes of either eye's centre: cameras turned
// towards each other. Parallel ones (a pair rolled or zoomed as a whole) are the simpler models' to put
// right or to refuse.
bool toedIn(const cv::Mat& f, int width, int height)
{
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, unit = std::max({ cx, cy, 1.0 });
    cv::Mat w, u, vt;
    cv::SVD::compute(f, w, u, vt);
    // F e = 0 in the left eye, F^T e' = 0 in the right one.
    const cv::Vec3d epipoles[2] = { cv::Vec3d(vt.at<double>(2, 0), vt.at<double>(2, 1), vt.at<double>(2, 2)),
        cv::Vec3d(u.at<double>(0, 2), u.at<double>(1, 2), u.at<double>(2, 2)) };
    for (const cv::Vec3d& e : epipoles) {
        const double reach = std::hypot(e[0] - cx * e[2], e[1] - cy * e[2]);
        if (std::abs(e[2]) * kMaxEpipoleUnits * unit >= reach)
            return true;
    }
    return false;
}

} // namespace

namespace ProjectiveRectifying {

bool Fit(const std::vector<FeatureMatch>& matches, const std::vector<int>& chosen, int width, int height,
    double dTolerance, Rectification& model, double* pKept)
{
    if (int(chosen.size()) < kMinMatches || width < 2 || height < 2)
        return false;
    std::vector<cv::Point2d> left, right;
    for (int i : chosen) {
        const FeatureMatch& m = matches[size_t(i)];
        left.emplace_back(m.xl, m.yl);
        right.emplace_back(m.xr, m.yr);
    }
    Problem base;
    base.width = width;
    base.height = height;
    cv::Mat f;
    try {
        std::vector<uchar> inlier;
        f = cv::findFundamentalMat(left, right, cv::USAC_MAGSAC, dTolerance, 0.999, 10000, inlier);
        if (f.rows != 3 || f.cols != 3 || inlier.size() != left.size())
            return false;
        for (size_t i = 0; i < inlier.size(); ++i)
            if (inlier[i]) {
                base.pointsL.push_back(left[i]);
                base.pointsR.push_back(right[i]);
            }
    } catch (const cv::Exception&) {
        return false;
    }
    if (int(base.pointsL.size()) < kMinMatches)
        return false;
    if (!toedIn(f, width, height))
        return false;
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, unit = std::max({ cx, cy, 1.0 });
    // The rectifying homographies send one eye's epipole to infinity and fit the other's to it: which
    // eye goes first changes where the other's line at infinity falls, and whether it crosses that
    // eye. Both are tried; the one keeping more of the pictures is kept.
    Layout layout;
    bool found = false;
    for (bool rightFirst : { false, true }) {
        Problem problem = base;
        try {
            cv::Mat h1, h2;
            const bool done = rightFirst ? cv::stereoRectifyUncalibrated(
                                  base.pointsR, base.pointsL, f.t(), cv::Size(width, height), h2, h1)
                                         : cv::stereoRectifyUncalibrated(
                                             base.pointsL, base.pointsR, f, cv::Size(width, height), h1, h2);
            if (!done)
                continue;
            problem.left = cv::Matx33d(h1);
            problem.right = cv::Matx33d(h2);
        } catch (const cv::Exception&) {
            continue;
        }
        // Into a frame centred on the left eye's centre, a unit there being about a pixel's size over
        // the eye's half longer side: the freedom's terms then mean the same on every pair.
        const cv::Point2d centre = apply(problem.left, cx, cy);
        const cv::Point2d alongX = apply(problem.left, cx + 1, cy), alongY = apply(problem.left, cx, cy + 1);
        const double jacobian = std::abs(
            (alongX.x - centre.x) * (alongY.y - centre.y) - (alongY.x - centre.x) * (alongX.y - centre.y));
        if (!std::isfinite(jacobian) || jacobian <= 0)
            continue;
        const double s = 1 / (std::sqrt(jacobian) * unit);
        const cv::Matx33d frame(s, 0, -s * centre.x, 0, s, -s * centre.y, 0, 0, 1);
        problem.left = frame * problem.left;
        problem.right = frame * problem.right;
        Layout trial;
        if (layOut(problem, leastLoss(problem), kFinalCells, trial)
            && (!found || std::min(trial.keptL, trial.keptR) > std::min(layout.keptL, layout.keptR))) {
            layout = trial;
            found = true;
        }
    }
    if (!found)
        return false;
    // The scale at which the rectangle holds as many pixels as it took from the eyes (their geometric
    // mean), no more than the frame holds: no picture enlarged beyond what it had.
    const double rectW = layout.x1 - layout.x0, rectH = layout.y1 - layout.y0;
    double k = std::sqrt(std::sqrt(layout.keptL * layout.keptR) * width * height / (rectW * rectH));
    k = std::min({ k, (width - 2 * kFrameMargin) / rectW, (height - 2 * kFrameMargin) / rectH });
    const double xm = (layout.x0 + layout.x1) / 2, ym = (layout.y0 + layout.y1) / 2;
    const cv::Matx33d toFrame(k, 0, cx - k * xm, 0, k, cy - k * ym, 0, 0, 1);
    // The model works in units about the eye's centre.
    const cv::Matx33d toUnits(1 / unit, 0, -cx / unit, 0, 1 / unit, -cy / unit, 0, 0, 1);
    const cv::Matx33d fromUnits(unit, 0, cx, 0, unit, cy, 0, 0, 1);
    cv::Matx33d inUnits[2]
        = { toUnits * toFrame * layout.left * fromUnits, toUnits * toFrame * layout.right * fromUnits };
    for (cv::Matx33d& m : inUnits) {
        if (!std::isfinite(m(2, 2)) || std::abs(m(2, 2)) < 1e-12)
            return false;
        m *= 1 / m(2, 2);
    }
    model = Rectification(width, height);
    model.SetHomographies(inUnits[0].val, inUnits[1].val);
    model.Cache();
    if (pKept)
        *pKept = std::min(layout.keptL, layout.keptR);
    return true;
}

} // namespace ProjectiveRectifying
