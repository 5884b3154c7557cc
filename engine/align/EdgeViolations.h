#pragma once

// Window violations: parts in front of the window that a side edge of the frame cuts. For each edge,
// the rows of the visible frame where one is cut and how far in front it lies there.

#include <vector>

class CStereoPair;
struct DisparityMap;

struct EdgeViolations {
    struct Cut {
        double y; // row of the visible frame (eye pixels)
        double depth; // how far in front of the window (eye pixels, positive)
    };
    std::vector<Cut> left, right;
    bool bLeft = false, bRight = false; // enough of them to be seen
    int nVisible = 0; // matched pixels in the visible frame

    static EdgeViolations Find(const DisparityMap& map, const CStereoPair& pair);
    // The rows of cuts that make a violation seen on an edge, for the pair's visible height.
    static double SeenRows(const DisparityMap& map, const CStereoPair& pair);
    // Whether enough cuts of one edge stay in front of a floating window's mask there (its widths at
    // the top and bottom, shares of the visible width) to be seen.
    static bool SeenPastMask(const std::vector<Cut>& cuts, double top, double bottom, const DisparityMap& map,
        const CStereoPair& pair);
};
