#pragma once

#include "engine/core/ResultOf.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Wiggle animations: the two eyes shown in turn, left first, looping for ever, so that a stereo
// photograph shows its depth on any screen. Both eyes must be of one size; each frame lasts nFrameMs.
namespace Wiggle {

constexpr int kDefaultFrameMs = 150;

// An animated GIF (giflib): each frame with its own palette of up to 256 colours and dithered onto
// it, both by libimagequant. GIF counts time in hundredths of a second: the delay is
// rounded to them, and at least 2, below which browsers slow the animation down. On failure, why.
ResultOf<QByteArray> EncodeGif(const QImage& left, const QImage& right, int nFrameMs);

// An animated WebP (libwebp's animation encoder), lossy at nQuality (1 to 100, as for JPEG).
ResultOf<QByteArray> EncodeWebP(const QImage& left, const QImage& right, int nFrameMs, int nQuality);

} // namespace Wiggle
