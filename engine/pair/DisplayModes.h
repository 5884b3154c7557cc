#pragma once

#include "engine/core/Raster.h"

#include <QPoint>
#include <QSize>

// The display modes, one compose function each, in a table keyed by CStereoPair::DisplayMode. A new
// mode is one row here.
namespace DisplayModes {

// What a mode composes from: the two eye windows of one size and where each starts in its eye.
struct EyeWindows {
    const CDC& first;
    QPoint firstOrigin;
    const CDC& second;
    QPoint secondOrigin;
    QSize size;
};

// Writes the mode's picture of the windows to the top-left of the composite. Pixels of a window
// outside its eye count as black; nothing outside a raster is read or written.
using ComposeFunction = void (*)(const EyeWindows& windows, CDC& composite);

struct Mode {
    int nMode; // CStereoPair::DisplayMode
    int nEyesAcross; // eye windows side by side in the composite: 2, or 1 for an anaglyph
    ComposeFunction compose;
};

// The mode's row, or null for a number that is no mode (then nothing is composed).
const Mode* Find(int nMode);

} // namespace DisplayModes
