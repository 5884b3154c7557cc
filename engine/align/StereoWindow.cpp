#include "engine/align/StereoWindow.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/CvImage.h"
#include "engine/align/DenseDisparity.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/FloatingWindowFit.h"
#include "engine/align/Parallax.h"
#include "engine/align/Statistics.h"
#include "engine/align/WindowRule.h"
#include "engine/pair/StereoPair.h"

#include <opencv2/imgproc.hpp>

#include <new>

namespace {

// The point's neighbourhood is matched on copies whose longer side is at most this: detail enough for
// a pixel of disparity at the copy's scale, at a few milliseconds.
constexpr int kPointSide = 1600;
constexpr int kPatchRadius = 12;
constexpr double kMinScore = 0.6;
// A second peak this close to the best one (away from it) makes the match ambiguous.
constexpr double kAmbiguity = 0.03;
constexpr double kMinPatchContrast = 4.0;
// The strips beside the left and right edges whose parts the frame rule counts as cut by them (share
// of the visible width, as the violations count them).
constexpr double kEdgeBand = 0.1;

} // namespace

namespace WindowRule {

namespace {

    // The map pixels of leftArea (left-eye pixels), each with its x in the area (eye pixels).
    struct AreaPixels {
        int x0, x1, y0, y1;
        AreaPixels(const DisparityMap& map, const QRect& leftArea)
            : x0(std::max(0, int(std::ceil((leftArea.left() + 0.5) / map.dScaleX - 0.5))))
            , x1(std::min(map.nWidth - 1, int(std::floor((leftArea.right() + 0.5) / map.dScaleX - 0.5))))
            , y0(std::max(0, int(std::ceil((leftArea.top() + 0.5) / map.dScaleY - 0.5))))
            , y1(std::min(map.nHeight - 1, int(std::floor((leftArea.bottom() + 0.5) / map.dScaleY - 0.5))))
        { }
        double Count() const { return double(std::max(0, x1 - x0 + 1)) * std::max(0, y1 - y0 + 1); }
    };

    // The offset that puts the nearest of these nearnesses (sign * disparity) at the window, when there
    // are enough of them for the area they were taken from.
    std::optional<int> nearestOf(
        std::vector<double>& near, double area, int visibleWidth, const WindowSetting& setting)
    {
        if (near.size() < 50 || near.size() < kMinShare * area)
            return std::nullopt;
        const double nearest = Statistics::Percentile(near, 1 - StereoWindow::kNearShare);
        return int(std::ceil(nearest + setting.dBehindPermille * visibleWidth / 1000.0 - 1e-6));
    }

} // namespace

std::optional<int> NearestShift(const DisparityMap& map, const QRect& leftArea, double sign, int visibleWidth,
    const WindowSetting& setting)
{
    std::vector<double> near;
    const AreaPixels a(map, leftArea);
    for (int y = a.y0; y <= a.y1; ++y)
        for (int x = a.x0; x <= a.x1; ++x)
            if (map.Reliable(x, y))
                near.push_back(sign * map.At(x, y));
    return nearestOf(near, a.Count(), visibleWidth, setting);
}

std::optional<int> FrameShift(const DisparityMap& map, const QRect& leftArea, double sign, int visibleWidth,
    const WindowSetting& setting, bool* pFloating)
{
    if (pFloating)
        *pFloating = false;
    const AreaPixels a(map, leftArea);
    const double band = std::max(4.0, kEdgeBand * leftArea.width());
    std::vector<double> edges, inside;
    double edgeArea = 0, insideArea = 0;
    for (int y = a.y0; y <= a.y1; ++y)
        for (int x = a.x0; x <= a.x1; ++x) {
            const double xs = (x + 0.5) * map.dScaleX - 0.5 - leftArea.left();
            const bool bEdge = xs < band || xs >= leftArea.width() - band;
            (bEdge ? edgeArea : insideArea) += 1;
            if (map.Reliable(x, y))
                (bEdge ? edges : inside).push_back(sign * map.At(x, y));
        }
    const std::optional<int> atEdges = nearestOf(edges, edgeArea, visibleWidth, setting);
    const std::optional<int> atInside = nearestOf(inside, insideArea, visibleWidth, setting);
    if (!atEdges && !atInside)
        return NearestShift(map, leftArea, sign, visibleWidth, setting);
    // Nothing matched beside the edges: nothing known is cut there.
    if (!atEdges)
        return atInside;
    // The smaller offset puts the window further into the scene; on a tie no mask is needed.
    if (atInside && *atInside < *atEdges) {
        if (pFloating)
            *pFloating = true;
        return atInside;
    }
    return atEdges;
}

std::optional<int> Shift(const DisparityMap& map, const QRect& leftArea, double sign, int visibleWidth,
    const WindowSetting& setting, bool* pFloating)
{
    if (setting.rule == WindowSetting::kFrame)
        return FrameShift(map, leftArea, sign, visibleWidth, setting, pFloating);
    if (pFloating)
        *pFloating = false;
    return NearestShift(map, leftArea, sign, visibleWidth, setting);
}

} // namespace WindowRule

namespace StereoWindow {

std::optional<StereoPairEdits> EditsForOffset(const CStereoPair& pair, int nShiftX)
{
    StereoPairEdits edits = pair.Edits();
    edits.m_nShiftX = nShiftX;
    if (pair.m_nCropWidth == 0)
        return pair.m_nWidth - std::abs(qint64(nShiftX)) >= 1 ? std::optional(edits) : std::nullopt;
    const QRect right = Parallax::RightWindow(pair);
    // The left eye's window starts delta columns after the right eye's.
    const qint64 delta = pair.m_bSwap ? -qint64(nShiftX) : qint64(nShiftX);
    const qint64 start = std::max<qint64>(right.left(), -delta);
    const qint64 end = std::min<qint64>(qint64(right.right()) + 1, qint64(pair.m_nWidth) - delta);
    if (end - start < 1)
        return std::nullopt;
    const qint64 rightOffset = std::max<qint64>(pair.m_bSwap ? nShiftX : -qint64(nShiftX), 0);
    edits.m_nCropX = int(start - rightOffset);
    edits.m_nCropWidth = int(end - start + std::abs(qint64(nShiftX)));
    return edits;
}

std::optional<int> OffsetFor(const DisparityMap& map, const CStereoPair& pair, const WindowSetting& setting)
{
    if (map.IsNull() || !pair.m_bLoaded)
        return std::nullopt;
    return WindowRule::Shift(
        map, Parallax::LeftWindow(pair), Parallax::Sign(pair), pair.m_nOutWidth, setting);
}

Result Set(
    CStereoPair& pair, const WindowSetting& setting, const DepthMeasurement* pKnown, RightEyeState* pUndo)
{
    Result result;
    if (!pair.m_bLoaded || pair.m_bmpLeft.IsNull())
        return result;
    DepthMeasurement measured;
    if (!pKnown || !pKnown->FitsPair(pair)) {
        measured = DepthMeasurement::Measure(pair);
        pKnown = &measured;
    }
    if (pKnown->map.IsNull()) {
        result.outcome = pKnown->bNoMemory ? Result::kNoMemory : Result::kNotMeasured;
        return result;
    }
    const std::optional<int> shift = OffsetFor(pKnown->map, pair, setting);
    if (!shift) {
        result.outcome = Result::kNotMeasured;
        return result;
    }
    std::optional<StereoPairEdits> edits
        = *shift == pair.m_nShiftX ? pair.Edits() : EditsForOffset(pair, *shift);
    if (!edits) {
        result.outcome = Result::kNotMeasured;
        return result;
    }
    const StereoPairEdits before = pair.Edits();
    if (setting.rule == WindowSetting::kFrame) {
        // The floating window fits the frame the new offset and crop leave.
        pair.SetEdits(*edits);
        edits->m_floatingWindow = FloatingWindowFit::Automatic(pair, *pKnown);
        pair.SetEdits(before);
        result.bFloating = !edits->m_floatingWindow.IsNull();
    }
    result.outcome = Result::kSet;
    result.nShiftX = *shift;
    if (*edits == before)
        return result;
    if (pUndo)
        *pUndo = AutoAlign::Snapshot(pair);
    pair.SetEdits(*edits);
    return result;
}

std::optional<PointMatch> OffsetAtPoint(const CStereoPair& pair, QPointF ptEye, bool bRightEye)
{
    if (!pair.m_bLoaded || pair.m_bmpLeft.IsNull() || pair.m_bmpLeft.Rect() != pair.m_bmpRight.Rect())
        return std::nullopt;
    try {
        double fx, fy;
        const cv::Mat from
            = CvImage::Reduced(bRightEye ? pair.m_bmpRight : pair.m_bmpLeft, kPointSide, fx, fy);
        const cv::Mat to = CvImage::Reduced(bRightEye ? pair.m_bmpLeft : pair.m_bmpRight, kPointSide, fx, fy);
        // The rows the composition puts beside each other: right row = left row + offset.
        const double rowOffset = DenseDisparity::RowOffsetOf(pair) * (bRightEye ? -1 : 1);
        const int r = kPatchRadius;
        const int cx = int(std::lround(CvImage::ToReduced(ptEye.x(), fx)));
        const int cy = int(std::lround(CvImage::ToReduced(ptEye.y(), fy)));
        const int ty = int(std::lround(CvImage::ToReduced(ptEye.y() + rowOffset, fy)));
        if (cx - r < 0 || cy - r < 0 || cx + r >= from.cols || cy + r >= from.rows || ty - r < 0
            || ty + r >= to.rows)
            return std::nullopt;
        const cv::Mat patch = from(cv::Rect(cx - r, cy - r, 2 * r + 1, 2 * r + 1));
        cv::Scalar mean, deviation;
        cv::meanStdDev(patch, mean, deviation);
        if (deviation[0] < kMinPatchContrast)
            return std::nullopt;
        // Along the whole row band of the other eye: disparities of a stereo photograph stay well
        // inside a third of the width, and a search that wide costs little at this size.
        const int reach = to.cols / 3;
        const int x0 = std::max(0, cx - r - reach), x1 = std::min(to.cols, cx + r + 1 + reach);
        if (x1 - x0 < 2 * r + 1)
            return std::nullopt;
        cv::Mat score;
        cv::matchTemplate(to(cv::Rect(x0, ty - r, x1 - x0, 2 * r + 1)), patch, score, cv::TM_CCOEFF_NORMED);
        const float* s = score.ptr<float>(0);
        int best = 0;
        for (int i = 1; i < score.cols; ++i)
            if (s[i] > s[best])
                best = i;
        float second = -1;
        for (int i = 0; i < score.cols; ++i)
            if (std::abs(i - best) > 3)
                second = std::max(second, s[i]);
        if (s[best] < kMinScore || second > s[best] - kAmbiguity)
            return std::nullopt;
        double sub = 0;
        if (best > 0 && best + 1 < score.cols) {
            const double a = s[best - 1], b = s[best], c = s[best + 1];
            const double curve = a - 2 * b + c;
            if (curve < 0)
                sub = std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
        }
        const double found = x0 + r + best + sub; // the other eye's x of the point, reduced pixels
        const double other = CvImage::ToFull(found, fx);
        PointMatch match;
        match.dDisparity = bRightEye ? other - ptEye.x() : ptEye.x() - other;
        match.dScore = s[best];
        match.nShiftX = int(std::lround(Parallax::Sign(pair) * match.dDisparity));
        return match;
    } catch (const cv::Exception&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace StereoWindow
