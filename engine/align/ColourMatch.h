#pragma once

class CStereoPair;
struct RightEyeState;

// Matching the right eye's tones to the left eye's: per channel, the right eye's values are mapped so
// that over the area both windows show they are distributed as the left eye's are (histogram
// matching, each right level taking the mean, in linear light, of the left levels at the same
// quantiles). The right eye is replaced by a new raster, as an alignment replaces it, so the history
// keeps it the same way: the view's alignment step (the right eye, crop and offsets before and after,
// AutoAlign::Snapshot and Restore) undoes and redoes it. The converter's --match-colour runs it before
// the other edits, on the pair as loaded (the shared area is then the whole eyes).
namespace ColourMatch {

struct Result {
    enum Outcome { kMatched, kNotLoaded, kNoMemory };
    Outcome outcome = kNotLoaded;
    // Each channel's (red, green, blue) mean over the shared area, right eye less left eye, in levels
    // of 0..255, before and after the match.
    double before[3] = {}, after[3] = {};
    bool Matched() const { return outcome == kMatched; }
};

// pUndo, when given, receives what was replaced (only when the pair changed). The composite is
// rebuilt.
Result MatchRightEye(CStereoPair& pair, RightEyeState* pUndo = nullptr);

} // namespace ColourMatch
