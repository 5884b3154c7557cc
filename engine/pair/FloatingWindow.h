#pragma once

#include <QImage>

// A floating window: black masks on the left edge of the left eye and on the right edge of the right
// eye, which bring the frame's side edges in front of the screen (a mask w wide puts its edge w in
// front of the window), so that a near part the frame cuts no longer lies in front of the frame.
// Each mask is straight or tilted: its width at the top row and at the bottom row, linear between.
// Widths are shares of the eye window's width, so one mask fits the window at any output size.
//
// Wiring: the pair's edits would hold one (a member beside the offsets, saved in the history as a
// parameter like them), applied by Compose to the two windows it draws and by every writer right
// after CStereoPair::CutEyeWindows (saving, exporting, the converter's --float-window), before the
// windows are scaled to the output size: mask.ApplyTo(first, second, pair.m_bSwap).
struct FloatingWindow {
    double dLeftTop = 0, dLeftBottom = 0; // the left eye's mask, on its left edge
    double dRightTop = 0, dRightBottom = 0; // the right eye's mask, on its right edge

    bool IsNull() const { return dLeftTop <= 0 && dLeftBottom <= 0 && dRightTop <= 0 && dRightBottom <= 0; }
    bool operator==(const FloatingWindow& o) const
    {
        return dLeftTop == o.dLeftTop && dLeftBottom == o.dLeftBottom && dRightTop == o.dRightTop
            && dRightBottom == o.dRightBottom;
    }

    // Paints the masks into the first and the second eye window as the composition cuts them (the
    // first is the left eye's unless the eyes are shown swapped). A mask's edge pixel is blended by
    // the share of it the mask covers.
    void ApplyTo(QImage& first, QImage& second, bool bSwap) const;
    // The masks that the measured depth asks for are FloatingWindowFit::Automatic's (align).
};
