#pragma once

// The window rule over an area of the left eye, shared by the alignment and the window command.

#include "engine/align/DisparityMap.h"
#include "engine/align/StereoWindow.h"

#include <QRect>

#include <optional>

namespace WindowRule {

// Below this share of the area matched, the dense window is not trusted.
constexpr double kMinShare = 0.01;

// The offset that puts the nearest matched pixels of leftArea (left-eye pixels) at the window, for the
// sign of the swap (+1 in order) and the visible width the setting's thousandths refer to.
std::optional<int> NearestShift(const DisparityMap& map, const QRect& leftArea, double sign, int visibleWidth,
    const WindowSetting& setting);

// The frame rule's offset over the same area (WindowSetting::kFrame); *pFloating says whether it
// leaves parts the edges cut in front, for a floating window to hide. Nullopt as NearestShift.
std::optional<int> FrameShift(const DisparityMap& map, const QRect& leftArea, double sign, int visibleWidth,
    const WindowSetting& setting, bool* pFloating = nullptr);

// The rule the setting names.
std::optional<int> Shift(const DisparityMap& map, const QRect& leftArea, double sign, int visibleWidth,
    const WindowSetting& setting, bool* pFloating = nullptr);

} // namespace WindowRule
