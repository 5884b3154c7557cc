#pragma once

#include "engine/pair/FloatingWindow.h"

// The user's edits of a pair as one value: what the history's steps copy and restore. The pair holds
// its current edits as this one value (it derives from it), so these are the pair's own public fields
// of the same names; it changes them through CStereoPair::SetEdits or Edit, which compose.
struct StereoPairEdits {
    int m_nCropX = 0;
    int m_nCropY = 0;
    int m_nCropWidth = 0;
    int m_nCropHeight = 0;
    int m_nShiftX = 0;
    int m_nShiftY = 0;
    int m_nMode = 0;
    bool m_bSwap = false;
    // Black masks at the outer frame edges that bring the frame forward; shown, saved and exported.
    FloatingWindow m_floatingWindow;

    bool operator==(const StereoPairEdits& o) const
    {
        return m_nCropX == o.m_nCropX && m_nCropY == o.m_nCropY && m_nCropWidth == o.m_nCropWidth
            && m_nCropHeight == o.m_nCropHeight && m_nShiftX == o.m_nShiftX && m_nShiftY == o.m_nShiftY
            && m_nMode == o.m_nMode && m_bSwap == o.m_bSwap && m_floatingWindow == o.m_floatingWindow;
    }
    bool operator!=(const StereoPairEdits& o) const { return !(*this == o); }
};
