#include "engine/align/Rectification.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxYawPitch = 12 * M_PI / 180;
constexpr double kMaxRoll = 20 * M_PI / 180; // of the right eye against the left
// A roll common to both eyes shows only through depth; beyond this it is the fit's wandering.
constexpr double kMaxCommonRoll = 5 * M_PI / 180;
constexpr double kMinScale = 0.7, kMaxScale = 1.4;
constexpr double kMinFocal = 0.5, kMaxFocal = 12; // in units: from a fish-eye's to a long lens's
constexpr double kMaxRadial = 0.25;
// How strongly each term is held at no change where the matches leave it free (a turn common to
// both cameras shows only through depth, and a flat scene has none): the share of a match's
// weight that a unit of the term's pixel effect costs.
constexpr double kPrior = 0.005;
constexpr int kTerms = 8;

cv::Matx33d turn(double pitch, double yaw, double roll)
{
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cyw = std::cos(yaw), syw = std::sin(yaw);
    const double cr = std::cos(roll), sr = std::sin(roll);
    const cv::Matx33d rx(1, 0, 0, 0, cp, -sp, 0, sp, cp);
    const cv::Matx33d ry(cyw, 0, syw, 0, 1, 0, -syw, 0, cyw);
    const cv::Matx33d rz(cr, -sr, 0, sr, cr, 0, 0, 0, 1);
    return rz * ry * rx;
}

// The homography of an eye in units: K R K^-1 with K = diag(f, f, 1).
cv::Matx33d homography(const Rectification& m, int eye)
{
    if (m.Given())
        return cv::Matx33d(m.GivenHomography(eye));
    const double f = Rectification::kFocal * std::exp(m.logFocal);
    const cv::Matx33d r = eye == 0 ? turn(0, m.yawL, m.rollL) : turn(m.pitchR, m.yawR, m.rollR);
    const cv::Matx33d k(f, 0, 0, 0, f, 0, 0, 0, 1), kInv(1 / f, 0, 0, 0, 1 / f, 0, 0, 0, 1);
    return k * r * kInv;
}

void toTerms(const Rectification& m, double* t)
{
    t[0] = m.yawL;
    t[1] = m.rollL;
    t[2] = m.pitchR;
    t[3] = m.yawR;
    t[4] = m.rollR;
    t[5] = m.logScaleR;
    t[6] = m.logFocal;
    t[7] = m.radial;
}

void fromTerms(const double* t, Rectification& m)
{
    m.yawL = t[0];
    m.rollL = t[1];
    m.pitchR = t[2];
    m.yawR = t[3];
    m.rollR = t[4];
    m.logScaleR = t[5];
    m.logFocal = t[6];
    m.radial = t[7];
}

// Pixels that a unit of each term moves the picture by, for the prior.
double pixelsPerTerm(const Rectification& m, int j)
{
    const double f = Rectification::kFocal * std::exp(m.logFocal);
    switch (j) {
    case 0:
    case 2:
    case 3:
        return f * m.unit;
    case 1:
    case 4:
    case 5:
        return m.unit;
    case 6:
        return 0.3 * m.unit; // the focal length is left freer: it shows only through the turns
    default:
        return 0.1 * m.unit; // the lens's term is fitted only where it wins on held-out matches
    }
}

} // namespace

Rectification::Rectification(int width, int height)
    : cx((width - 1) / 2.0)
    , cy((height - 1) / 2.0)
    , unit(std::max({ cx, cy, 1.0 }))
{ }

namespace {

// Map with the eye's homography already made.
void mapWith(
    const Rectification& m, const cv::Matx33d& h, int eye, double x, double y, double& outX, double& outY)
{
    const double cx = m.cx, cy = m.cy, unit = m.unit, radial = m.radial, logScaleR = m.logScaleR;
    const double txL = m.txL, txR = m.txR, ty = m.ty;
    double u = (x - cx) / unit, v = (y - cy) / unit;
    const double grow = 1 + radial * (u * u + v * v);
    u *= grow;
    v *= grow;
    const double w = h(2, 0) * u + h(2, 1) * v + h(2, 2);
    const double s = eye == 0 ? 1.0 : std::exp(logScaleR);
    const double hu = s * (h(0, 0) * u + h(0, 1) * v + h(0, 2)) / w;
    const double hv = s * (h(1, 0) * u + h(1, 1) * v + h(1, 2)) / w;
    outX = cx + unit * hu + (eye == 0 ? txL : txR);
    outY = cy + unit * hv + ty;
}

} // namespace

void Rectification::Map(int eye, double x, double y, double& outX, double& outY) const
{
    mapWith(*this, homography(*this, eye), eye, x, y, outX, outY);
}

void Rectification::Unmap(int eye, double x, double y, double& inX, double& inY) const
{
    const double s = eye == 0 ? 1.0 : std::exp(logScaleR);
    const double hu = (x - cx - (eye == 0 ? txL : txR)) / unit / s, hv = (y - cy - ty) / unit / s;
    const cv::Matx33d h
        = m_cached ? cv::Matx33d(eye == 0 ? m_leftInverse : m_rightInverse) : homography(*this, eye).inv();
    const double w = h(2, 0) * hu + h(2, 1) * hv + h(2, 2);
    const double gu = (h(0, 0) * hu + h(0, 1) * hv + h(0, 2)) / w;
    const double gv = (h(1, 0) * hu + h(1, 1) * hv + h(1, 2)) / w;
    // r (1 + k r^2) = g, by fixed-point steps: k is small, so a few suffice.
    double u = gu, v = gv;
    for (int i = 0; i < 5 && radial != 0; ++i) {
        const double grow = 1 + radial * (u * u + v * v);
        u = gu / grow;
        v = gv / grow;
    }
    inX = cx + unit * u;
    inY = cy + unit * v;
}

double Rectification::RowResidual(const FeatureMatch& m) const
{
    if (m_cached) {
        double xl, yl, xr, yr;
        mapWith(*this, cv::Matx33d(m_left), 0, m.xl, m.yl, xl, yl);
        mapWith(*this, cv::Matx33d(m_right), 1, m.xr, m.yr, xr, yr);
        return yl - yr;
    }
    double xl, yl, xr, yr;
    Map(0, m.xl, m.yl, xl, yl);
    Map(1, m.xr, m.yr, xr, yr);
    return yl - yr;
}

void Rectification::SetHomographies(const double* left, const double* right)
{
    std::copy(left, left + 9, m_givenLeft);
    std::copy(right, right + 9, m_givenRight);
    m_given = true;
    m_cached = false;
}

void Rectification::Cache()
{
    const cv::Matx33d left = homography(*this, 0), right = homography(*this, 1);
    const cv::Matx33d leftInverse = left.inv(), rightInverse = right.inv();
    std::copy(left.val, left.val + 9, m_left);
    std::copy(right.val, right.val + 9, m_right);
    std::copy(leftInverse.val, leftInverse.val + 9, m_leftInverse);
    std::copy(rightInverse.val, rightInverse.val + 9, m_rightInverse);
    m_cached = true;
}

void Rectification::Centre()
{
    txL = txR = ty = 0;
    double xl, yl, xr, yr;
    Map(0, cx, cy, xl, yl);
    Map(1, cx, cy, xr, yr);
    txL = cx - xl;
    txR = cx - xr;
    ty = cy - yl;
}

bool Rectification::Plausible() const
{
    const double focal = kFocal * std::exp(logFocal);
    return std::abs(yawL) <= kMaxYawPitch && std::abs(yawR) <= kMaxYawPitch
        && std::abs(pitchR) <= kMaxYawPitch && std::abs(rollL) <= kMaxCommonRoll
        && std::abs(rollR - rollL) <= kMaxRoll && Scale() >= kMinScale && Scale() <= kMaxScale
        && focal >= kMinFocal && focal <= kMaxFocal && std::abs(radial) <= kMaxRadial;
}

double Rectification::Turn() const
{
    return (rollR - rollL) * 180 / M_PI;
}

double Rectification::Scale() const
{
    return std::exp(logScaleR);
}

namespace Rectifying {

bool Fit(const std::vector<FeatureMatch>& matches, const std::vector<int>& chosen, bool bRadial,
    double dTolerance, Rectification& model)
{
    const int n = bRadial ? kTerms : kTerms - 1;
    if (int(chosen.size()) < 2 * kTerms)
        return false;
    double terms[kTerms];
    toTerms(model, terms);
    const double prior = kPrior * std::sqrt(double(chosen.size()));
    std::vector<double> weight(chosen.size(), 1.0);
    double lambda = 1e-3;
    auto residuals = [&](const double* t, std::vector<double>& r) {
        Rectification m = model;
        fromTerms(t, m);
        m.Cache();
        r.resize(chosen.size() + size_t(n));
        for (size_t i = 0; i < chosen.size(); ++i)
            r[i] = std::sqrt(weight[i]) * m.RowResidual(matches[size_t(chosen[i])]);
        for (int j = 0; j < n; ++j)
            r[chosen.size() + size_t(j)] = prior * pixelsPerTerm(m, j) * t[j];
    };
    auto cost = [](const std::vector<double>& r) {
        double c = 0;
        for (double v : r)
            c += v * v;
        return c;
    };
    std::vector<double> r, trial;
    for (int outer = 0; outer < 8; ++outer) {
        // Cauchy weights: a match far off the rows (a mismatch, an occlusion) barely pulls. Their
        // width starts at the spread of the rows' error and narrows to the tolerance, so that a start
        // far from the answer does not leave every match as far off as a mismatch.
        {
            Rectification m = model;
            fromTerms(terms, m);
            m.Cache();
            std::vector<double> e(chosen.size());
            for (size_t i = 0; i < chosen.size(); ++i)
                e[i] = std::abs(m.RowResidual(matches[size_t(chosen[i])]));
            std::vector<double> sorted = e;
            std::nth_element(
                sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
            const double width = std::max(dTolerance, 1.5 * sorted[sorted.size() / 2]);
            for (size_t i = 0; i < chosen.size(); ++i)
                weight[i] = 1 / (1 + (e[i] / width) * (e[i] / width));
        }
        residuals(terms, r);
        double current = cost(r);
        for (int step = 0; step < 8; ++step) {
            cv::Mat jac(int(r.size()), n, CV_64F);
            for (int j = 0; j < n; ++j) {
                const double h = 1e-6;
                double moved[kTerms];
                std::copy(terms, terms + kTerms, moved);
                moved[j] += h;
                residuals(moved, trial);
                for (size_t i = 0; i < r.size(); ++i)
                    jac.at<double>(int(i), j) = (trial[i] - r[i]) / h;
            }
            const cv::Mat res(int(r.size()), 1, CV_64F, r.data());
            cv::Mat normal = jac.t() * jac;
            const cv::Mat gradient = jac.t() * res;
            bool improved = false;
            for (int tries = 0; tries < 6 && !improved; ++tries) {
                cv::Mat damped = normal.clone();
                for (int j = 0; j < n; ++j)
                    damped.at<double>(j, j) *= 1 + lambda;
                cv::Mat delta;
                if (!cv::solve(damped, -gradient, delta, cv::DECOMP_CHOLESKY)
                    && !cv::solve(damped, -gradient, delta, cv::DECOMP_SVD))
                    return false;
                double next[kTerms];
                std::copy(terms, terms + kTerms, next);
                for (int j = 0; j < n; ++j)
                    next[j] += delta.at<double>(j);
                residuals(next, trial);
                const double c = cost(trial);
                if (std::isfinite(c) && c < current) {
                    std::copy(next, next + kTerms, terms);
                    r = trial;
                    current = c;
                    lambda = std::max(1e-7, lambda / 10);
                    improved = true;
                } else {
                    lambda *= 10;
                }
            }
            if (!improved)
                break;
        }
    }
    for (double t : terms)
        if (!std::isfinite(t))
            return false;
    fromTerms(terms, model);
    model.Centre();
    model.Cache();
    return true;
}

} // namespace Rectifying
