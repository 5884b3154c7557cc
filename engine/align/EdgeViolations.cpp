#include "engine/align/EdgeViolations.h"

#include "engine/align/Parallax.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The strip beside each edge within which the first matched part must lie (share of the visible
// width).
constexpr double kEdgeBand = 0.1;

} // namespace

EdgeViolations EdgeViolations::Find(const DisparityMap& map, const CStereoPair& pair)
{
    EdgeViolations found;
    const int w = pair.m_nOutWidth;
    if (map.IsNull() || w <= 0)
        return found;
    const double band = std::max(4.0, kEdgeBand * w);
    // Parts barely in front (within a map pixel) are the window's own setting, not a violation.
    const double tolerance = std::max(map.dScaleX, 0.001 * w);
    // Row by row, the matched pixels nearest each edge: when the first thing matched beside an edge
    // lies in front, a part in front reaches the edge (its own pixels at the edge, seen by one eye
    // only, cannot be matched). Its depth is the deepest of the run in front that starts there.
    struct Run {
        double y = -1;
        bool open = false; // the run from the edge is still in front
        double depth = 0;
    };
    Run left, right;
    std::vector<std::pair<double, double>> rightRow; // (xs, p) of the row, for the scan from the right
    auto closeRow = [&]() {
        if (left.y >= 0 && left.depth > 0)
            found.left.push_back({ left.y, left.depth });
        double depth = 0;
        for (auto it = rightRow.rbegin(); it != rightRow.rend(); ++it) {
            if (it->first < w - band || it->second >= -tolerance)
                break;
            depth = std::max(depth, -it->second);
        }
        if (left.y >= 0 && depth > 0)
            found.right.push_back({ left.y, depth });
        rightRow.clear();
    };
    Parallax::ForEachVisible(map, pair, [&](double xs, double ys, double p) {
        ++found.nVisible;
        if (ys != left.y) {
            closeRow();
            left = Run { ys, true, 0 };
        }
        // The left eye's point at xs is seen by the right eye at xs + p: further left.
        if (left.open) {
            if (std::min(xs, xs + p) < band && p < -tolerance)
                left.depth = std::max(left.depth, -p);
            else
                left.open = false;
        }
        rightRow.emplace_back(xs, p);
    });
    closeRow();
    const double rows = SeenRows(map, pair);
    found.bLeft = double(found.left.size()) >= rows;
    found.bRight = double(found.right.size()) >= rows;
    return found;
}

double EdgeViolations::SeenRows(const DisparityMap& map, const CStereoPair& pair)
{
    // Seen: cut over a few rows of the frame, not one stray pixel.
    return std::max(3.0, 0.015 * pair.m_nOutHeight / map.dScaleY);
}

bool EdgeViolations::SeenPastMask(
    const std::vector<Cut>& cuts, double top, double bottom, const DisparityMap& map, const CStereoPair& pair)
{
    const double w = pair.m_nOutWidth, h = std::max(1, pair.m_nOutHeight);
    int uncovered = 0;
    for (const Cut& cut : cuts) {
        // A mask w wide puts its edge w in front of the window.
        const double mask = (top + (bottom - top) * (cut.y + 0.5) / h) * w;
        uncovered += cut.depth > mask;
    }
    return double(uncovered) >= SeenRows(map, pair);
}
