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
};
