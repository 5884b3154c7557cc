#include "engine/align/MatchRefinement.h"

#include "engine/align/CvImage.h"
#include "engine/align/PatchSearch.h"
#include "engine/core/OpenCvThreads.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace {

// A neighbourhood's contrast (grey levels, standard deviation) below which its peak means nothing,
// and the correlation a match must reach.
constexpr double kMinContrast = 4.0;
constexpr double kMinScore = 0.8;

} // namespace

namespace MatchRefinement {

std::vector<FeatureMatch> OnFullEyes(
    const CBitmap& left, const CBitmap& right, const std::vector<FeatureMatch>& matches, double dReduction)
{
    std::vector<FeatureMatch> refined;
    if (left.IsNull() || right.IsNull() || matches.empty())
        return refined;
    UseProgramPoolForOpenCv();
    // The neighbourhood spans a feature of the copies (a few of their pixels); the search reaches as
    // far as the copies can misplace it.
    const double f = std::max(1.0, dReduction);
    const int r = std::max(7, int(std::lround(2 * f)));
    const int reach = int(std::ceil(1.5 * f)) + 2;
    const cv::Mat eyeLeft = CvImage::Wrap(left), eyeRight = CvImage::Wrap(right);
    std::vector<FeatureMatch> found(matches.size());
    std::vector<char> kept(matches.size(), 0);
    try {
        cv::parallel_for_(cv::Range(0, int(matches.size())), [&](const cv::Range& range) {
            cv::Mat patch, area, score;
            for (int i = range.start; i < range.end; ++i) {
                const FeatureMatch& m = matches[size_t(i)];
                const int cx = int(std::lround(m.xl)), cy = int(std::lround(m.yl));
                const int tx = int(std::lround(m.xr)), ty = int(std::lround(m.yr));
                const cv::Rect from(cx - r, cy - r, 2 * r + 1, 2 * r + 1);
                const cv::Rect to(tx - r - reach, ty - r - reach, 2 * (r + reach) + 1, 2 * (r + reach) + 1);
                if (from.x < 0 || from.y < 0 || from.br().x > eyeLeft.cols || from.br().y > eyeLeft.rows
                    || to.x < 0 || to.y < 0 || to.br().x > eyeRight.cols || to.br().y > eyeRight.rows)
                    continue;
                cv::cvtColor(eyeLeft(from), patch, cv::COLOR_BGRA2GRAY);
                cv::Scalar mean, deviation;
                cv::meanStdDev(patch, mean, deviation);
                if (deviation[0] < kMinContrast)
                    continue;
                cv::cvtColor(eyeRight(to), area, cv::COLOR_BGRA2GRAY);
                const PatchSearch::Peak peak = PatchSearch::Find(area, patch, score);
                // A peak on the search's border may lie beyond it.
                if (peak.score < kMinScore || peak.bOnEdge)
                    continue;
                found[size_t(i)] = { double(cx), double(cy), to.x + r + peak.x, to.y + r + peak.y };
                kept[size_t(i)] = 1;
            }
        });
    } catch (const cv::Exception&) {
        return refined;
    } catch (const std::bad_alloc&) {
        return refined;
    }
    for (size_t i = 0; i < found.size(); ++i)
        if (kept[i])
            refined.push_back(found[i]);
    return refined;
}

} // namespace MatchRefinement
