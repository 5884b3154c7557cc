#include "engine/align/DisplayDepth.h"

#include "engine/formats/SpatialHeic.h"
#include "engine/pair/StereoPair.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Typical {
    DisplayProfile::Kind kind;
    const char* name;
    double widthM, distanceM;
};

// The picture's width on each display and how far it is usually seen from.
constexpr Typical kTypical[] = {
    { DisplayProfile::kPhone, "phone", 0.07, 0.3 },
    { DisplayProfile::kMonitor, "monitor", 0.6, 0.7 },
    { DisplayProfile::kTv, "tv", 1.2, 2.5 },
    { DisplayProfile::kCinema, "cinema", 12.0, 15.0 },
    { DisplayProfile::kHeadset, "headset", 0, DisplayJudgement::kHeadsetDistanceM },
};

} // namespace

DisplayProfile DisplayProfile::Of(Kind kind)
{
    DisplayProfile profile;
    for (const Typical& t : kTypical)
        if (t.kind == kind) {
            profile.kind = kind;
            profile.dScreenWidthM = t.widthM;
            profile.dDistanceM = t.distanceM;
        }
    return profile;
}

const char* DisplayProfile::Name(Kind kind)
{
    for (const Typical& t : kTypical)
        if (t.kind == kind)
            return t.name;
    return "";
}

std::optional<DisplayProfile> DisplayProfile::Parse(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? text : text.left(colon);
    for (const Typical& t : kTypical) {
        if (name != QLatin1String(t.name))
            continue;
        DisplayProfile profile = Of(t.kind);
        if (colon < 0)
            return profile;
        if (t.kind != kHeadset)
            return std::nullopt; // only a headset takes a field of view
        bool ok = false;
        const double fov = text.mid(colon + 1).toDouble(&ok);
        if (!ok || !(fov >= 1 && fov <= 179))
            return std::nullopt;
        profile.fovDeg = fov;
        return profile;
    }
    return std::nullopt;
}

std::optional<double> DisplayJudgement::PictureFovDeg(const CStereoPair& pair)
{
    const Metadata& metadata = pair.m_metadataLeft;
    if (const std::optional<SpatialHeic::Spatial> spatial = SpatialHeic::ReadSpatial(metadata.xmp))
        return spatial->horizontalFovDegrees;
    return SpatialHeic::FieldOfViewFromExif(metadata.exif, pair.m_nWidth, pair.m_nHeight);
}

DisplayJudgement DisplayJudgement::Judge(
    const DepthReport& report, const DisplayProfile& display, const CStereoPair& pair)
{
    DisplayJudgement judged;
    judged.kind = display.kind;
    // Angles (degrees) and separations on the screen (mm) per thousandth of the visible width.
    double degPerPermille, mmPerPermille;
    if (display.kind == DisplayProfile::kHeadset) {
        // The picture fills the headset's field of view, or, at its own field of view, as much of it
        // as the visible part of the eye covers.
        double fov = kHeadsetFovDeg;
        if (display.fovDeg) {
            fov = *display.fovDeg;
        } else if (const std::optional<double> own = PictureFovDeg(pair); own && pair.m_nWidth > 0) {
            fov = *own * std::max(1, pair.m_nOutWidth) / pair.m_nWidth;
        }
        judged.dFovDeg = fov;
        degPerPermille = fov / 1000.0;
        mmPerPermille = degPerPermille * kPi / 180.0 * kHeadsetDistanceM * 1000.0;
    } else {
        mmPerPermille = display.dScreenWidthM; // 1/1000 of the width in metres is as many mm
        degPerPermille = display.dScreenWidthM / 1000.0 / display.dDistanceM * 180.0 / kPi;
    }
    judged.bMeasured = report.bMeasured;
    if (!judged.bMeasured)
        return judged;
    judged.dNearDeg = report.dNearPermille * degPerPermille;
    judged.dFarDeg = report.dFarPermille * degPerPermille;
    judged.dFarMm = report.dFarPermille * mmPerPermille;
    judged.bDivergent = judged.dFarMm > kEyeSeparationMm;
    const bool bWithin = judged.dNearDeg >= -kMaxAngleDeg && judged.dFarDeg <= kMaxAngleDeg;
    judged.comfort = bWithin && !judged.bDivergent ? DepthReport::kComfortable : DepthReport::kExcessive;
    return judged;
}
