#include "engine/align/FloatingWindowFit.h"

#include "engine/align/DepthMeasurement.h"
#include "engine/align/EdgeViolations.h"
#include "engine/pair/StereoPair.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Beyond the depth of what is cut, so that the frame lies clearly in front of it (eye pixels).
constexpr double kMargin = 1.0;

struct Line {
    double top, bottom; // widths at the frame's top and bottom edge
};

// The straight line over rows 0..height that lies on or above every cut (row, depth) with the least
// area under it: the constant line at the deepest cut, or, tilted, a line along the upper hull of the
// cuts (any edge of that hull lies above them all).
Line coverOf(const std::vector<EdgeViolations::Cut>& cuts, double height, bool tilted)
{
    double deepest = 0;
    for (const EdgeViolations::Cut& c : cuts)
        deepest = std::max(deepest, c.depth + kMargin);
    Line best { deepest, deepest };
    if (!tilted || cuts.size() < 2)
        return best;
    std::vector<EdgeViolations::Cut> hull; // rows ascending, upper hull
    for (EdgeViolations::Cut c : cuts) {
        c.depth += kMargin;
        while (hull.size() >= 2) {
            const EdgeViolations::Cut& a = hull[hull.size() - 2];
            const EdgeViolations::Cut& b = hull.back();
            if ((b.y - a.y) * (c.depth - a.depth) - (b.depth - a.depth) * (c.y - a.y) >= 0)
                hull.pop_back();
            else
                break;
        }
        hull.push_back(c);
    }
    double bestArea = deepest * height;
    for (size_t i = 0; i + 1 < hull.size(); ++i) {
        const EdgeViolations::Cut& a = hull[i];
        const EdgeViolations::Cut& b = hull[i + 1];
        if (b.y <= a.y)
            continue;
        const double slope = (b.depth - a.depth) / (b.y - a.y);
        const Line line { std::max(0.0, a.depth - slope * a.y),
            std::max(0.0, a.depth + slope * (height - a.y)) };
        const double area = (line.top + line.bottom) / 2 * height;
        if (area < bestArea)
            bestArea = area, best = line;
    }
    return best;
}

} // namespace

FloatingWindow FloatingWindowFit::Automatic(
    const CStereoPair& pair, const DepthMeasurement& measured, bool bTilted)
{
    FloatingWindow mask;
    if (!measured.FitsPair(pair) || pair.m_nOutWidth <= 0)
        return mask;
    const EdgeViolations cuts = EdgeViolations::Find(measured.map, pair);
    const double w = pair.m_nOutWidth, h = pair.m_nOutHeight;
    if (cuts.bLeft) {
        const Line line = coverOf(cuts.left, h, bTilted);
        mask.dLeftTop = line.top / w;
        mask.dLeftBottom = line.bottom / w;
    }
    if (cuts.bRight) {
        const Line line = coverOf(cuts.right, h, bTilted);
        mask.dRightTop = line.top / w;
        mask.dRightBottom = line.bottom / w;
    }
    return mask;
}
