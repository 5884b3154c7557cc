#include "engine/align/DepthReport.h"

#include "engine/align/DenseDisparity.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/EdgeViolations.h"
#include "engine/align/Parallax.h"
#include "engine/align/Statistics.h"

#include <QtGlobal>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A share of matched pixels in front of the window above which it is worth saying.
constexpr double kMuchInFront = 0.05;
// Below this share of the visible picture matched, depth is not judged.
constexpr double kMinReliableShare = 0.01;
// A span below this (thousandths of the width) is no depth.
constexpr double kFlatSpan = 2.0;
// Votes of the half-occluded strips needed to count them, and the sum of the two order cues beyond
// which the eyes are judged to be in order or swapped.
constexpr int kMinSwapVotes = 12;
constexpr double kSwapScore = 0.5;
// Rows' error (90th percentile, eye pixels) that a viewer notices.
constexpr double kRowsOffPixels = 1.0;
// Rows of the dense matcher's map (90th percentile of the rows' error) beyond which its blocks no
// longer see the same point in both eyes: what it finds there is noise, not depth. Fewer matches
// than kMinRowsMatches say nothing about the rows.
constexpr double kAbsorbedMapRows = 2.0;
constexpr int kMinRowsMatches = 8;
// The keystone (see convergence) beyond which the eyes are taken for cameras turned towards each other:
// about 10 degrees between them for a lens of 60 degrees.
constexpr double kTurnedIn = 0.1;

// How strongly the eyes' rows show cameras turned towards each other, positive for the eyes in order:
// a point on the left of the picture is nearer the left camera and so stands taller in the left eye,
// one on the right shorter, so yl - yr grows with -x y. The least-squares term k of
// yl - yr = a y + b x + c + k x y (centred, in half widths) beside a zoom, a roll and a pitch, less k.
double convergence(const std::vector<FeatureMatch>& matches, int nWidth, int nHeight)
{
    const double cx = nWidth / 2.0, cy = nHeight / 2.0, unit = std::max(cx, 1.0);
    cv::Matx44d normal = cv::Matx44d::zeros();
    cv::Vec4d target(0, 0, 0, 0);
    for (const FeatureMatch& m : matches) {
        const double x = (m.xr - cx) / unit, y = (m.yr - cy) / unit, t = (m.yl - m.yr) / unit;
        const double row[4] = { y, x, 1, x * y };
        for (int j = 0; j < 4; ++j) {
            target[j] += row[j] * t;
            for (int k = 0; k < 4; ++k)
                normal(j, k) += row[j] * row[k];
        }
    }
    cv::Vec4d terms;
    if (matches.size() < 8 || !cv::solve(normal, target, terms, cv::DECOMP_SVD) || !std::isfinite(terms[3]))
        return 0;
    return -terms[3];
}

} // namespace

EngineText DepthReport::Text(Warning warning)
{
    switch (warning) {
    case kInFront:
        return { QT_TRANSLATE_NOOP("AutoAlign", "画面中有不少部分位于立体窗口之前。"),
            "Much of the picture lies in front of the stereo window." };
    case kViolationLeft:
        return { QT_TRANSLATE_NOOP("AutoAlign", "左边框切断了位于立体窗口之前的物体。"),
            "The left edge of the frame cuts something in front of the stereo window." };
    case kViolationRight:
        return { QT_TRANSLATE_NOOP("AutoAlign", "右边框切断了位于立体窗口之前的物体。"),
            "The right edge of the frame cuts something in front of the stereo window." };
    case kStrongDepth:
        return { QT_TRANSLATE_NOOP("AutoAlign", "景深较强，长时间观看可能吃力。"),
            "The depth is strong: long viewing may tire the eyes." };
    case kExcessiveDepth:
        return { QT_TRANSLATE_NOOP("AutoAlign", "景深过大，观看时难以融合。"),
            "The depth is excessive: the eyes may not fuse it." };
    case kEyesSwapped:
        return { QT_TRANSLATE_NOOP("AutoAlign", "左右图似乎互换了。"), "The eyes seem to be swapped." };
    case kFlat:
        return { QT_TRANSLATE_NOOP("AutoAlign", "左右图之间看不出景深。"), "The pair shows no depth." };
    case kRowsOff:
        return { QT_TRANSLATE_NOOP("AutoAlign", "左右图的行没有对齐。"),
            "The rows of the two eyes are not aligned." };
    case kNotMeasured:
        return { QT_TRANSLATE_NOOP("AutoAlign", "图中能够匹配的部分太少，无法判断景深。"),
            "Too little of the picture could be matched to judge its depth." };
    case kRowsTooFar:
        return { QT_TRANSLATE_NOOP("AutoAlign", "左右图的行相距太远，无法判断景深；请先对齐。"),
            "The rows lie too far apart to judge the depth; align them first." };
    case kNoMemory:
        return { QT_TRANSLATE_NOOP("AutoAlign", "内存不足，无法测量景深。"),
            "Not enough memory to measure the depth." };
    }
    return {};
}

const char* DepthReport::ComfortName(Comfort comfort)
{
    switch (comfort) {
    case kComfortable:
        return "comfortable";
    case kStrong:
        return "strong";
    case kExcessive:
        return "excessive";
    case kUnknown:
        return "unknown";
    }
    return "";
}

EngineText DepthReport::ComfortText(Comfort comfort)
{
    switch (comfort) {
    case kComfortable:
        return { QT_TRANSLATE_NOOP("AutoAlign", "舒适"), "comfortable" };
    case kStrong:
        return { QT_TRANSLATE_NOOP("AutoAlign", "较强"), "strong" };
    case kExcessive:
        return { QT_TRANSLATE_NOOP("AutoAlign", "过大"), "excessive" };
    case kUnknown:
        return { QT_TRANSLATE_NOOP("AutoAlign", "未知"), "unknown" };
    }
    return {};
}

DepthReport DepthReport::Judge(const CStereoPair& pair, const DepthMeasurement& measured)
{
    DepthReport report;
    if (!measured.FitsPair(pair) || pair.m_nOutWidth <= 0 || pair.m_nOutHeight <= 0) {
        if (measured.bNoMemory)
            report.warnings.push_back(kNoMemory);
        return report;
    }
    report.nWindowOffset = pair.m_nShiftX;
    const DisparityMap& map = measured.map;
    const double permille = 1000.0 / pair.m_nOutWidth;

    std::vector<double> parallax;
    Parallax::ForEachVisible(map, pair, [&](double, double, double p) { parallax.push_back(p); });
    const QRect window = Parallax::LeftWindow(pair);
    const double visibleMapPixels = double(window.width()) * window.height() / (map.dScaleX * map.dScaleY);
    report.dReliableShare = visibleMapPixels > 0 ? std::min(1.0, parallax.size() / visibleMapPixels) : 0;
    report.bMeasured = report.dReliableShare >= kMinReliableShare && parallax.size() >= 50;

    // The rows' error on screen: the first window's row less the second's for the same point, at the
    // eyes' own pixels.
    std::vector<double> rows;
    const double offset = DenseDisparity::RowOffsetOf(pair);
    for (const FeatureMatch& m : measured.matches)
        rows.push_back(std::abs(m.yr - m.yl - offset));
    report.nMatches = int(rows.size());
    if (!rows.empty()) {
        report.dVerticalMedian = Statistics::Percentile(rows, 0.5);
        report.dVerticalP90 = Statistics::Percentile(rows, 0.9);
    }
    report.bRowsTooFar
        = report.nMatches >= kMinRowsMatches && report.dVerticalP90 > kAbsorbedMapRows * map.dScaleY;
    if (report.bRowsTooFar)
        report.bMeasured = false;
    if (report.bMeasured) {
        size_t inFront = 0;
        for (double p : parallax)
            inFront += p < 0;
        report.dInFrontShare = double(inFront) / parallax.size();
        report.dNearPermille = Statistics::Percentile(parallax, 0.01) * permille;
        report.dFarPermille = Statistics::Percentile(parallax, 0.99) * permille;
        report.dDepthPermille = report.dFarPermille - report.dNearPermille;
        report.comfort = report.dDepthPermille <= kComfortableSpan ? kComfortable
            : report.dDepthPermille <= kStrongSpan                 ? kStrong
                                                                   : kExcessive;
        const EdgeViolations violations = EdgeViolations::Find(map, pair);
        // What the floating window brings the frame in front of is cut no more.
        const FloatingWindow& mask = pair.m_floatingWindow;
        report.bViolationLeft = violations.bLeft
            && EdgeViolations::SeenPastMask(violations.left, mask.dLeftTop, mask.dLeftBottom, map, pair);
        report.bViolationRight = violations.bRight
            && EdgeViolations::SeenPastMask(violations.right, mask.dRightTop, mask.dRightBottom, map, pair);
    }
    report.bFlat = report.bMeasured && report.dDepthPermille < kFlatSpan;
    if (!report.bMeasured) {
        report.comfort = kUnknown;
        if (report.bRowsTooFar) {
            // The features' matches hold whatever the rows: cameras side by side see every point
            // further right in the left eye (xl - xr > 0), and the eyes swapped further left. Cameras
            // turned towards each other move the background left in the left eye too, so the side
            // counts as swapped only where the rows' keystone shows no such turn.
            int inOrder = 0, swapped = 0;
            for (const FeatureMatch& m : measured.matches) {
                inOrder += m.xl - m.xr > map.dScaleX;
                swapped += m.xl - m.xr < -map.dScaleX;
            }
            const double sides = inOrder + swapped > 0 ? double(inOrder - swapped) / (inOrder + swapped) : 0;
            const double converging = convergence(measured.matches, map.nEyeWidth, map.nEyeHeight);
            const bool turnedIn = pair.m_bSwap ? converging < -kTurnedIn : converging > kTurnedIn;
            report.bEyesSwapped = !turnedIn && (pair.m_bSwap ? sides > kSwapScore : sides < -kSwapScore);
        }
    } else if (report.bFlat) {
        report.comfort = kComfortable;
        report.bViolationLeft = report.bViolationRight = false;
    } else {
        // Two cues, each from -1 (swapped) to 1 (in order), on the eyes as they are stored: which
        // side of its near object each half-occluded strip continues, and on which side of 0 the
        // disparities lie. Showing the eyes swapped reverses the verdict.
        const int votes = map.nOcclusionsInOrder + map.nOcclusionsSwapped;
        const double strips
            = votes >= kMinSwapVotes ? double(map.nOcclusionsInOrder - map.nOcclusionsSwapped) / votes : 0;
        const int signed_ = map.nPositive + map.nNegative;
        const double sides = signed_ > 0 ? double(map.nPositive - map.nNegative) / signed_ : 0;
        const double order = strips + sides;
        report.bEyesSwapped = pair.m_bSwap ? order > kSwapScore : order < -kSwapScore;
    }

    if (report.bMeasured && !report.bFlat && report.dInFrontShare > kMuchInFront)
        report.warnings.push_back(kInFront);
    if (report.bViolationLeft)
        report.warnings.push_back(kViolationLeft);
    if (report.bViolationRight)
        report.warnings.push_back(kViolationRight);
    if (report.comfort == kStrong)
        report.warnings.push_back(kStrongDepth);
    if (report.comfort == kExcessive)
        report.warnings.push_back(kExcessiveDepth);
    if (report.bEyesSwapped)
        report.warnings.push_back(kEyesSwapped);
    if (report.bFlat)
        report.warnings.push_back(kFlat);
    if (report.nMatches > 0 && report.dVerticalP90 > kRowsOffPixels)
        report.warnings.push_back(kRowsOff);
    if (report.bRowsTooFar)
        report.warnings.push_back(kRowsTooFar);
    else if (!report.bMeasured)
        report.warnings.push_back(kNotMeasured);
    return report;
}

DepthReport DepthReport::Of(const CStereoPair& pair)
{
    return Judge(pair, DepthMeasurement::Measure(pair));
}
