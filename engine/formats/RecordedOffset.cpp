#include "engine/formats/RecordedOffset.h"

#include "engine/codec/Metadata.h"
#include "engine/formats/SpatialHeic.h"

#include <cmath>

std::optional<int> RecordedOffset(const Metadata& left, const Metadata& right, int nEyeWidth)
{
    if (nEyeWidth <= 0)
        return std::nullopt;
    double fraction = 0;
    if (const auto spatial = SpatialHeic::ReadSpatial(left.xmp.isEmpty() ? right.xmp : left.xmp)) {
        fraction = spatial->disparityAdjustment;
    } else {
        // Fujifilm keeps it in the second picture, the 3DS in each.
        std::optional<double> parallax = right.FujifilmParallax();
        if (!parallax)
            parallax = left.FujifilmParallax();
        if (!parallax)
            parallax = left.Nintendo3dsParallax();
        if (!parallax)
            parallax = right.Nintendo3dsParallax();
        // The parallax is in hundredths of the eye's width; its sign is the right eye's offset.
        fraction = parallax.value_or(0) / 100;
    }
    // A window beyond the eye's width is no window.
    if (!std::isfinite(fraction) || std::abs(fraction) >= 1)
        return std::nullopt;
    const long offset = std::lround(fraction * nEyeWidth);
    if (offset == 0)
        return std::nullopt;
    return int(offset);
}
