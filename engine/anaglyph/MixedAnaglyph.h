#pragma once

#include "engine/core/Raster.h"

#include <QImage>
#include <QPoint>
#include <QSize>

// The anaglyphs that mix channels (as opposed to the colour anaglyph, which keeps whole channels and
// is composed with bitwise operations): Dubois' least-squares red-cyan anaglyph and the grey one.
namespace MixedAnaglyph {

// The display modes composed here: Modes::Dubois and Modes::Gray (core/DisplayMode.h).

// Writes the w x h anaglyph of two eye windows to the top-left of out: the first eye's window starts
// at origin1, the second's at origin2. Pixels of a window outside its eye count as black; nothing
// outside a raster is read or written.
void Compose(
    int nMode, const CDC& first, QPoint origin1, const CDC& second, QPoint origin2, QSize size, CBitmap& out);

// The same for two pictures of one size (the first eye's and the second's), written over the first's
// pixels when nothing else holds them. Null when the sizes differ or the memory cannot be had.
QImage Compose(int nMode, QImage first, const QImage& second);

// The same for rows given one by one (a band of a streamed conversion): out[i] may be first[i].
void ComposeRows(
    int nMode, const QRgb* const* first, const QRgb* const* second, QRgb* const* out, int nRows, int nWidth);

// One pixel of each kind. Gray: the luma of the first eye in red, of the second in green and blue.
QRgb Dubois(QRgb first, QRgb second);
QRgb Gray(QRgb first, QRgb second);

} // namespace MixedAnaglyph
