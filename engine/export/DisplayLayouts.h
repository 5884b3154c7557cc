#pragma once

#include <QImage>

// Flat pictures for 3D displays, from the first (left) and second (right) eye of one size, each
// at that eye's size: half-width side by side and half-height over-under for 3D TVs, which stretch
// each half back; rows, columns and checkerboard for passive and interleaved 3D monitors. Each has
// the form of StereoExport::Layout (it may draw over the first eye's pixels) so that it takes its place
// in the export table (as "half-sbs", "half-over-under", "rows", "columns" and "checkerboard"); a
// null image when the eyes are not of one size or memory runs out.
namespace DisplayLayouts {

// Each eye squeezed to half the width (area-averaged), left on the left: the left half takes the
// extra column of an odd width.
QImage HalfSideBySide(QImage first, const QImage& second);
// Each eye squeezed to half the height, left on top (the top takes the extra row of an odd height).
QImage HalfOverUnder(QImage first, const QImage& second);
// Even rows (0, 2, ...) from the left eye, odd rows from the right.
QImage Rows(QImage first, const QImage& second);
// Even columns from the left eye, odd columns from the right.
QImage Columns(QImage first, const QImage& second);
// The left eye where x + y is even (so at (0, 0)), the right eye elsewhere.
QImage Checkerboard(QImage first, const QImage& second);

} // namespace DisplayLayouts
