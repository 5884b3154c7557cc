#pragma once

// Finding a small patch of one eye again in an area of the other (engine/align only: it speaks
// OpenCV), to a fraction of a pixel: what the rows' error and the refinement of features at full size
// both rest on.

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace PatchSearch {

// The offset of a parabola's top through three samples around the middle one, within half a sample.
inline double Vertex(double before, double middle, double after)
{
    const double curve = before - 2 * middle + after;
    return curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
}

struct Peak {
    double x = 0, y = 0; // where the patch's top-left corner lies in the area, to a fraction of a pixel
    double score = 0; // its normalised correlation there
    bool bOnEdge = false; // on the border of the search: the patch may lie beyond it (x, y whole then)
};

// The best place of a patch in an area (grey pictures of one type); score is the caller's buffer.
inline Peak Find(const cv::Mat& area, const cv::Mat& patch, cv::Mat& score)
{
    cv::matchTemplate(area, patch, score, cv::TM_CCOEFF_NORMED);
    cv::Point best;
    Peak peak;
    cv::minMaxLoc(score, nullptr, &peak.score, nullptr, &best);
    peak.x = best.x;
    peak.y = best.y;
    peak.bOnEdge = best.x == 0 || best.y == 0 || best.x == score.cols - 1 || best.y == score.rows - 1;
    if (peak.bOnEdge)
        return peak;
    const float* above = score.ptr<float>(best.y - 1);
    const float* row = score.ptr<float>(best.y);
    const float* below = score.ptr<float>(best.y + 1);
    peak.x += Vertex(row[best.x - 1], row[best.x], row[best.x + 1]);
    peak.y += Vertex(above[best.x], row[best.x], below[best.x]);
    return peak;
}

} // namespace PatchSearch
