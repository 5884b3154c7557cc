#include "engine/align/DepthMeasurement.h"

#include "engine/align/CvImage.h"
#include "engine/align/DenseDisparityCv.h"
#include "engine/align/FeatureMatchesCv.h"
#include "engine/align/MatchRefinement.h"
#include "engine/pair/StereoPair.h"

#include <opencv2/core.hpp>

#include <opencv2/imgproc.hpp>

#include <new>

namespace {

// Enough features for the rows' error, at a quarter of the matching cost of the alignment's.
constexpr int kReportFeatures = 1500;
// Fewer matches found again at full size than this, and the copies' own are kept.
constexpr size_t kMinRefined = 30;

} // namespace

DepthMeasurement DepthMeasurement::Measure(const CStereoPair& pair)
{
    if (!pair.m_bLoaded)
        return DepthMeasurement();
    return MeasureEyes(pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), DenseDisparity::RowOffsetOf(pair));
}

DepthMeasurement DepthMeasurement::MeasureEyes(
    const QImage& leftEye, const QImage& rightEye, double rowOffset)
{
    DepthMeasurement measured;
    CBitmap leftBitmap, rightBitmap;
    if (leftEye.isNull() || leftEye.size() != rightEye.size() || !leftBitmap.Attach(leftEye)
        || !rightBitmap.Attach(rightEye))
        return measured;
    const int nWidth = leftEye.width(), nHeight = leftEye.height();
    // One reduced copy of each eye, at the dense matcher's size, serves it and the features.
    cv::Mat left, right;
    try {
        double lfx, lfy, rfx, rfy;
        left = CvImage::Reduce(CvImage::Wrap(leftBitmap), DenseDisparity::kMapSide, lfx, lfy);
        right = CvImage::Reduce(CvImage::Wrap(rightBitmap), DenseDisparity::kMapSide, rfx, rfy);
        cv::Mat greyLeft, greyRight;
        cv::cvtColor(left, greyLeft, cv::COLOR_BGRA2GRAY);
        cv::cvtColor(right, greyRight, cv::COLOR_BGRA2GRAY);
        const FeatureMatches found
            = FeatureMatching::MatchGrey(greyLeft, lfx, lfy, greyRight, rfx, rfy, kReportFeatures);
        const std::vector<FeatureMatch> consistent = FeatureMatching::Consistent(found);
        // The rows' error is read at the eyes' own pixels: a copy's pixel is several of them.
        measured.matches = found.dReduction > 1.01
            ? MatchRefinement::OnFullEyes(leftBitmap, rightBitmap, consistent, found.dReduction)
            : consistent;
        if (measured.matches.size() < std::min<size_t>(consistent.size(), kMinRefined))
            measured.matches = consistent;
    } catch (const cv::Exception&) {
        measured.bNoMemory = true;
        return measured;
    } catch (const std::bad_alloc&) {
        measured.bNoMemory = true;
        return measured;
    }
    // The matcher finds its range in the picture itself; the features, whose matches differ from run
    // to run, have no say in it, so the same pixels always give the same map.
    const double lo = 1, hi = 0;
    measured.map = DenseDisparity::FromCopies(left, right, nWidth, nHeight, rowOffset, lo, hi, true);
    measured.bNoMemory = measured.map.IsNull();
    measured.map.pLeftPixels = leftEye.constBits();
    measured.map.pRightPixels = rightEye.constBits();
    return measured;
}
