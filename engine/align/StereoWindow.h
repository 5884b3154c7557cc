#pragma once

#include "engine/pair/StereoPairEdits.h"

#include <QPointF>

#include <optional>

class CStereoPair;
struct DepthMeasurement;
struct DisparityMap;
struct RightEyeState;

// Where the stereo window goes: the nearest part of the scene (the nearest 1 % of the pixels the dense
// matcher is sure of, so that stray matches cannot set it) lies at the window, or dBehindPermille
// thousandths of the visible width behind it.
//
// The frame rule lets what the frame does not cut come in front: it puts the window at the nearest
// part the left and right edges show, or at the nearest part inside them with a floating window that
// hides what the edges then cut in front, whichever window lies further into the scene (the far side
// nearer the screen, so more depth fits before the far limit).
struct WindowSetting {
    enum Rule { kNearest, kFrame };
    double dBehindPermille = 0;
    Rule rule = kNearest;
};

namespace StereoWindow {

// The share of matched pixels allowed in front of the window.
constexpr double kNearShare = 0.01;

// The horizontal offset (m_nShiftX) that sets the window for the pair's swap and visible width, from a
// map of its eyes; nullopt when too little of the picture was matched to say.
std::optional<int> OffsetFor(const DisparityMap& map, const CStereoPair& pair, const WindowSetting& setting);

struct Result {
    enum Outcome { kSet, kNotLoaded, kNotMeasured, kNoMemory };
    Outcome outcome = kNotLoaded;
    int nShiftX = 0; // the offset set
    bool bFloating = false; // the frame rule added a floating window
    bool Set() const { return outcome == kSet; }
};

// The pair's edits with the horizontal offset nShiftX and a crop that shows only pixels the eyes have.
// A resampled right eye holds no picture beyond what it covers, and all that is known to lie inside
// that is its window as it is now: so the right eye's window stays where it is (or shrinks inside it)
// and the left eye's, whole, moves by the change of offset, shrinking only where it would leave the
// eye. No crop stays no crop (then no eye was resampled). Nullopt when nothing would be left to show.
std::optional<StereoPairEdits> EditsForOffset(const CStereoPair& pair, int nShiftX);

// Sets the window alone (编辑 > 设置立体窗口, and what --align does after aligning): the horizontal
// offset changes, the rows and the right eye do not; under the frame rule the floating window becomes
// the one the new window needs (none when the edges cut nothing in front). One undoable step: the view's
// alignment step takes the state in pUndo as its "before" and snapshots the pair as its "after". The crop
// follows EditsForOffset, keeping its visible width where the left eye has room. pKnown, when it fits the
// pair, saves measuring again; pUndo receives the state replaced (only when the pair changed, as for an
// alignment: AutoAlign::Restore puts it back).
Result Set(CStereoPair& pair, const WindowSetting& setting, const DepthMeasurement* pKnown = nullptr,
    RightEyeState* pUndo = nullptr);

// The window through a point the user picked (the window tool: the view turns the click into eye
// pixels of the eye whose window was clicked and sets m_nShiftX to nShiftX as a hand offset is set). ptEye is
// in eye pixels of the left eye, or of the right eye when bRightEye; its disparity is found by matching the
// neighbourhood of the point along the other eye's row. The offset that puts the point at the window, or
// nullopt when the neighbourhood has no texture or no clear match.
struct PointMatch {
    double dDisparity = 0; // xl - xr, eye pixels
    double dScore = 0; // normalised correlation of the match, 0..1
    int nShiftX = 0;
};
std::optional<PointMatch> OffsetAtPoint(const CStereoPair& pair, QPointF ptEye, bool bRightEye = false);

} // namespace StereoWindow
