#include "engine/align/EdgeViolations.h"

#include "engine/align/Parallax.h"

#include <algorithm>
#include <map>

namespace {

// The strip beside each edge where a part in front counts as cut (share of the visible width).
constexpr double kEdgeBand = 0.02;

} // namespace

EdgeViolations EdgeViolations::Find(const DisparityMap& map, const CStereoPair& pair)
{
    EdgeViolations found;
    const int w = pair.m_nOutWidth;
    if (map.IsNull() || w <= 0)
        return found;
    const double band = std::max(2.0, kEdgeBand * w);
    // Parts barely in front (within a map pixel) are the window's own setting, not a violation.
    const double tolerance = std::max(map.dScaleX, 0.001 * w);
    std::map<double, double> left, right; // row -> deepest cut
    Parallax::ForEachVisible(map, pair, [&](double xs, double ys, double p) {
        ++found.nVisible;
        if (p >= -tolerance)
            return;
        // The left eye's point at xs is seen by the right eye at xs + p: further left.
        if (xs + p < band)
            left[ys] = std::max(left[ys], -p);
        if (xs > w - band)
            right[ys] = std::max(right[ys], -p);
    });
    for (const auto& [y, depth] : left)
        found.left.push_back({ y, depth });
    for (const auto& [y, depth] : right)
        found.right.push_back({ y, depth });
    // Seen: cut over a few rows of the frame, not one stray pixel.
    const double rows = std::max(3.0, 0.015 * pair.m_nOutHeight / map.dScaleY);
    found.bLeft = double(found.left.size()) >= rows;
    found.bRight = double(found.right.size()) >= rows;
    return found;
}
