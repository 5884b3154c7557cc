#pragma once

#include <optional>

struct Metadata;

// The horizontal offset between the eyes that a file records beside its pixels, in pixels of the
// eyes as read (the pair's m_nShiftX: the offset of the right eye's window): a spatial photo's
// disparity adjustment (its fraction of the eye width), or the parallax a 3D camera chose (eye width
// / 100 x parallax). nullopt when the file records none, or a zero offset.
std::optional<int> RecordedOffset(const Metadata& left, const Metadata& right, int nEyeWidth);
