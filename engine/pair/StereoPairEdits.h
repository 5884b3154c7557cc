#pragma once

#include "engine/pair/FloatingWindow.h"

// The user's edits of a pair as one value: what the history's steps copy and restore. The pair's
// public fields of the same names hold the current one.
struct StereoPairEdits {
    int nCropX = 0;
    int nCropY = 0;
    int nCropWidth = 0;
    int nCropHeight = 0;
    int nShiftX = 0;
    int nShiftY = 0;
    int nMode = 0;
    bool bSwap = false;
    FloatingWindow floatingWindow;

    bool operator==(const StereoPairEdits& o) const
    {
        return nCropX == o.nCropX && nCropY == o.nCropY && nCropWidth == o.nCropWidth
            && nCropHeight == o.nCropHeight && nShiftX == o.nShiftX && nShiftY == o.nShiftY
            && nMode == o.nMode && bSwap == o.bSwap && floatingWindow == o.floatingWindow;
    }
    bool operator!=(const StereoPairEdits& o) const { return !(*this == o); }
};
