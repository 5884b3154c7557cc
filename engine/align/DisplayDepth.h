#pragma once

// The depth of a pair judged for one display: near and far as angles of disparity at the viewer's
// eyes (the 1° rule in front of and behind the screen) and whether the background's separation on
// the screen asks the eyes to diverge. The ‰ band of DepthReport stays the judgement without a display.

#include "engine/align/DepthReport.h"

#include <QString>

#include <optional>

class CStereoPair;

struct DisplayProfile {
    enum Kind { kPhone, kMonitor, kTv, kCinema, kHeadset };
    Kind kind = kMonitor;
    double dScreenWidthM = 0.6; // the picture's width on the screen
    double dDistanceM = 0.7; // from the viewer's eyes
    // A headset: its horizontal field of view, which the picture fills; unset, the picture's own
    // field of view from its metadata, else kHeadsetFovDeg.
    std::optional<double> fovDeg;

    // "phone", "monitor", "tv", "cinema", "headset" or "headset:FOV" (degrees, 1 to 179).
    static std::optional<DisplayProfile> Parse(const QString& text);
    static DisplayProfile Of(Kind kind);
    static const char* Name(Kind kind); // as Parse reads it
};

struct DisplayJudgement {
    // The angle in front of and behind the screen up to which viewing is comfortable, in degrees.
    static constexpr double kMaxAngleDeg = 1.0;
    // The eyes' separation: a background further apart than this on the screen makes them diverge.
    static constexpr double kEyeSeparationMm = 65.0;
    // A headset's field of view when neither the option nor the picture says one.
    static constexpr double kHeadsetFovDeg = 90.0;
    // Where a headset's virtual screen lies, for its divergence.
    static constexpr double kHeadsetDistanceM = 2.0;

    DisplayProfile::Kind kind = DisplayProfile::kMonitor;
    bool bMeasured = false; // false: no figures, comfort kUnknown (as the report it comes from)
    double dNearDeg = 0, dFarDeg = 0; // signed as the parallax: negative in front of the screen
    double dFarMm = 0; // the far parallax on the screen
    bool bDivergent = false;
    double dFovDeg = 0; // a headset's field of view over the visible picture; 0 for a screen
    DepthReport::Comfort comfort = DepthReport::kUnknown; // kComfortable, kExcessive or kUnknown

    // The report's near and far (thousandths of the visible width) on the display. pair gives a
    // headset the field of view its metadata carries.
    static DisplayJudgement Judge(
        const DepthReport& report, const DisplayProfile& display, const CStereoPair& pair);
    // The horizontal field of view a picture's metadata says for its whole eye: a spatial photo's
    // own, else what the Exif's lens says; nullopt when neither.
    static std::optional<double> PictureFovDeg(const CStereoPair& pair);
};
