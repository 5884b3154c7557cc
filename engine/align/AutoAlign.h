#pragma once

#include "engine/align/EngineText.h"
#include "engine/align/StereoWindow.h"
#include "engine/core/Raster.h"
#include "engine/pair/StereoPairEdits.h"

#include <QString>

class CStereoPair;

// The right eye and the crop and offsets that go with it: what an alignment or a fine turn of the
// right eye replaced, so that it can be put back, or what it made, so that it can be made again.
struct RightEyeState {
    CBitmap right; // shares the pixels of the right eye as it was
    CBitmap left; // and of the left one, which an alignment that turns both cameras replaces too
    // Its crop and offsets; the mode and the swap are how the pair is looked at and are not put back.
    StereoPairEdits edits;
};

struct AlignResult {
    enum Outcome {
        kAligned,
        kNotLoaded,
        kTooFewFeatures, // one eye (or both) has too little texture to match
        kNoAgreement, // too few matches, or too few agree on one mapping of the rows (see reason)
        kNoMemory, // the reduced copies, the features or the resampled eye could not be had
        // Aligned (the pair changed), but judged at full size on matches no fit saw, the rows are still
        // further apart than kMaxRowsP90: a result not to be taken for an alignment.
        kJudgedOff,
    };
    // Why a pair was refused, finer than the outcome: the callers' texts come from Text().
    enum Reason {
        kNone,
        kLittleDetail, // an eye has too few features: too little detail
        kFewMatches, // both eyes have detail, but too little of it is found in the other eye
        kDifferentScenes, // matches exist, but too few agree on any mapping of the rows a camera makes
        kNothingCovered, // the mapping found leaves no common area
        kTooDistorting, // they agree only on a mapping that would distort the picture too much
        kStrongTurn, // they agree only on a turn larger than a stereo pair has
        kRowsLeftOff, // see the outcome; the sentence holds the figure (%1, pixels)
        kOutOfMemory,
    };
    Outcome outcome = kNotLoaded;
    Reason reason = kNone;
    // The turn (degrees, clockwise on screen), scale and vertical shift (pixels) that were applied to
    // the right eye, and the horizontal offset of the stereo window that was set.
    double dRotation = 0;
    double dScale = 1;
    double dShiftY = 0;
    int nShiftX = 0;
    int nMatches = 0; // matches that passed the ratio test
    int nInliers = 0; // of those, the ones that agree with the estimate
    // The mapping from the right eye as it was to the right eye as it is, full-size pixel coordinates:
    // x' = (m11 x + m12 y + dx) / w, y' = (m21 x + m22 y + dy) / w, w = m31 x + m32 y + 1. The
    // perspective terms m31, m32 are 0 unless a keystone correction was kept (bKeystone): a pair
    // from toed-in or hand-held cameras whose rows converge, where it beat the similarity on matches
    // held out of the fit.
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    double m31 = 0, m32 = 0;
    bool bKeystone = false;
    // Both eyes were resampled, as if both cameras had turned (a toed-in or hand-held pair whose rows'
    // error grows with depth), and with dRadial != 0 the lens's barrel distortion taken out (a point at
    // radius r, in half the longer side, moved to r (1 + dRadial r^2)). The mapping above is then the
    // right eye's without the radial term.
    bool bBothEyes = false;
    double dRadial = 0;
    // The rows' error left over the matched features (eye pixels): median and 90th percentile.
    double dVerticalMedian = 0, dVerticalP90 = 0;
    // Whether the window came from the dense disparity (else, with too little of the picture matched
    // densely, from the features), and the share of densely matched pixels left in front of it.
    bool bDenseWindow = false;
    double dInFrontShare = 0;

    // Nothing beat the eyes as they came on the matches held out of the fits: the eyes were left as they
    // were (the mapping is the identity) and only the window and the crop were set.
    bool bUntouched = false;
    // The rows' error of the result at full size inside the crop (RowsError), over the matches that
    // agree with their neighbours whatever the model, and how many.
    double dJudgedMedian = 0, dJudgedP90 = 0;
    int nJudged = 0;

    // Above this 90th percentile of the judged rows' error (eye pixels) the result is kRowsLeftOff.
    static constexpr double kMaxRowsP90 = 1.5;

    bool Aligned() const { return outcome == kAligned; }
    // Whether the pair was changed (and can be put back): aligned, or aligned with the rows left off.
    bool Changed() const { return outcome == kAligned || outcome == kJudgedOff; }
    // The sentence that says why the pair was refused or the result is not an alignment (null texts
    // when it was aligned). kRowsLeftOff's sentences hold a %1 for the judged 90th percentile; English()
    // fills it in.
    EngineText Text() const;
    QString English() const;
};

namespace AutoAlign {

// Puts the right eye on the left eye's rows: matches features of reduced copies of the eyes, estimates
// the turn, scale and vertical shift that horizontal disparity cannot explain (and a keystone when it
// explains the rows better), resamples the right eye at full size, then sets the horizontal offset
// by the window setting from a dense disparity of the aligned eyes and crops both eyes to what both
// cover. Any earlier crop and offset are replaced. When the
// eyes do not agree well enough the pair is left exactly as it was. pUndo, when given, receives what
// was replaced (only when the pair changed).
// Features are found on copies whose longer side is at most nFeatureSide: enough detail for sub-pixel
// agreement once hundreds of matches are averaged, at a fraction of the full-size cost.
constexpr int kFeatureSide = 800;
AlignResult Align(CStereoPair& pair, RightEyeState* pUndo = nullptr, int nFeatureSide = kFeatureSide,
    const WindowSetting& window = WindowSetting());

// Turns the right eye by dDegrees (clockwise on screen) and scales it by dScale about its centre, and
// shrinks the crop to the part the resampled eye still covers. False, with nothing changed, when no
// pair is loaded.
bool AdjustRightEye(CStereoPair& pair, double dDegrees, double dScale, RightEyeState* pUndo = nullptr);

// The pair's right eye (sharing its pixels), crop and offsets as they are.
RightEyeState Snapshot(const CStereoPair& pair);
// Puts back a right eye with its crop and offsets, and composes (once, at the end, inside a caller's
// CStereoPair::Edit that edits further). Nothing happens when the eye's size is no longer the pair's
// (a load or a quarter turn came between).
void Restore(CStereoPair& pair, const RightEyeState& state);

} // namespace AutoAlign
