#pragma once

#include <QImage>

// The left eye's depth at its own resolution, from the dense disparity of the pair: the matcher's map
// with its holes filled from the farther of their neighbours (what an eye cannot see beside a near
// edge is the background), brought to full size by a joint bilateral upsampling that takes its edges
// from the left eye's own picture.
namespace DenseDepth {

// Longer side of the copies matched for a depth map: finer than the judgement's, as a depth map is
// looked at pixel by pixel.
constexpr int kDepthSide = 960;

// A grey picture (Format_Grayscale8) of left's size, white for the nearest disparity and black for the
// farthest (the 1st and 99th percentile), linear in disparity; all black when nothing could be
// matched (no depth is known). Null when the eyes differ in size or memory runs out.
QImage Grey(const QImage& left, const QImage& right, int nSide = kDepthSide);

} // namespace DenseDepth
