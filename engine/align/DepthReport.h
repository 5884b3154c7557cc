#pragma once

#include "engine/align/EngineText.h"

#include <vector>

class CStereoPair;
struct DepthMeasurement;

// The judgement of a pair's depth as it is shown (its offsets, crop and swap): where the nearest and
// the farthest parts lie against the stereo window, whether that is comfortable to view, and what
// is wrong with it.
//
// How the callers use it. The view keeps one DepthMeasurement of the pair and measures again only
// when it no longer FitsPair (new eyes, an alignment, a colour match, a new vertical offset); after
// every edit it calls Judge (cheap) for the depth panel (near, far, span, comfort, violations, the
// rows' error) and re-tints its DepthOverlay. Pane 0 after 自动对齐 shows the AlignResult and the
// judgement of the aligned pair. Sentences come as EngineText: the view translates source, the
// converter prints english. The converter's --report line maps one to one: aligned =
// AlignResult::Aligned(), rotation_deg / scale / vertical_shift_px = dRotation / dScale / dShiftY (0,
// 1, 0 without --align), vertical_error_px = {dVerticalMedian, dVerticalP90}, near_permille,
// far_permille, depth_permille, comfort = ComfortName(comfort), window_violation = {bViolationLeft,
// bViolationRight}, eyes_swapped, flat, warnings = Text(w).english for each warning; then front_share =
// dInFrontShare in thousandths, window_offset_px = nWindowOffset, and from the AlignResult kept_share
// = nInliers / nMatches and model = bKeystone with the mapping's terms. What was not measured
// (!bMeasured) has no figures: they are null and the comfort is "unknown".
struct DepthReport {
    enum Comfort { kComfortable, kStrong, kExcessive, kUnknown };
    enum Warning {
        kInFront, // much of the picture lies in front of the window
        kViolationLeft, // the left frame edge cuts something in front of the window
        kViolationRight,
        kStrongDepth,
        kExcessiveDepth,
        kEyesSwapped,
        kFlat,
        kRowsOff, // the rows' error left is large enough to see
        kNotMeasured, // too little of the picture matched to judge its depth
        kRowsTooFar, // the rows lie further apart than the dense matcher can follow: depth not judged
        kNoMemory, // the depth could not be measured for want of memory
    };
    // Depth spans (thousandths of the visible width) up to which viewing is comfortable, strong.
    static constexpr double kComfortableSpan = 33, kStrongSpan = 40;

    bool bMeasured = false; // enough of the picture was matched to judge its depth
    double dReliableShare = 0; // of the visible left eye, the share the dense matcher is sure of
    // Parallax of the nearest and the farthest parts (1st and 99th percentile of the matched pixels),
    // in thousandths of the visible eye width, negative in front of the window; their span.
    double dNearPermille = 0, dFarPermille = 0, dDepthPermille = 0;
    double dInFrontShare = 0; // of the matched pixels, the share in front of the window
    int nWindowOffset = 0; // the horizontal offset (m_nShiftX) the pair was judged at
    Comfort comfort = kUnknown; // kUnknown whenever !bMeasured: no verdict on what was not measured
    bool bViolationLeft = false, bViolationRight = false;
    // The half-occluded strips beside near objects are in swapped order, or the disparities lie on the
    // swapped side of 0; on rows too far apart for the dense map, the matched features' side alone.
    bool bEyesSwapped = false;
    bool bRowsTooFar = false; // the depth was not judged: the rows lie too far apart (kRowsTooFar)
    bool bFlat = false; // measured, and no depth: identical eyes, a flat picture moved
    // The rows' error left on screen (pixels of the eye) over the matched features; nMatches of them.
    double dVerticalMedian = 0, dVerticalP90 = 0;
    int nMatches = 0;
    std::vector<Warning> warnings; // in the order of the enumeration

    static EngineText Text(Warning warning);
    static const char* ComfortName(Comfort comfort); // "comfortable", "strong", "excessive", "unknown"
    static EngineText ComfortText(Comfort comfort);

    // The judgement of the pair from a measurement of it (which must fit the pair, else an empty
    // report). Cheap: the view judges again after every change of offset, crop or swap.
    static DepthReport Judge(const CStereoPair& pair, const DepthMeasurement& measured);
    // Measures and judges.
    static DepthReport Of(const CStereoPair& pair);
};
