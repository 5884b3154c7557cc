#include "engine/align/DepthMeasurement.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/DenseDisparity.h"
#include "engine/align/Statistics.h"
#include "engine/pair/StereoPair.h"

#include <opencv2/core.hpp>

#include <new>

DepthMeasurement DepthMeasurement::Measure(const CStereoPair& pair)
{
    DepthMeasurement measured;
    if (!pair.m_bLoaded || pair.m_bmpLeft.IsNull() || pair.m_bmpLeft.Rect() != pair.m_bmpRight.Rect())
        return measured;
    try {
        const FeatureMatches found
            = FeatureMatching::Match(pair.m_bmpLeft, pair.m_bmpRight, AutoAlign::kFeatureSide);
        measured.matches = FeatureMatching::Consistent(found);
    } catch (const cv::Exception&) {
        measured.bNoMemory = true;
        return measured;
    } catch (const std::bad_alloc&) {
        measured.bNoMemory = true;
        return measured;
    }
    // The matcher's range from the features that lie on the rows it matches.
    const double rowOffset = DenseDisparity::RowOffsetOf(pair);
    std::vector<double> d;
    for (const FeatureMatch& m : measured.matches)
        if (std::abs(m.yr - m.yl - rowOffset) < 0.02 * pair.m_nHeight + 2)
            d.push_back(m.xl - m.xr);
    double lo = 1, hi = 0; // no estimate: the matcher's wide default
    if (d.size() >= 8) {
        lo = Statistics::Percentile(d, 0.005);
        hi = Statistics::Percentile(d, 0.995);
    }
    measured.map = DenseDisparity::Compute(pair.m_bmpLeft, pair.m_bmpRight, rowOffset, lo, hi);
    measured.bNoMemory = measured.map.IsNull();
    return measured;
}
