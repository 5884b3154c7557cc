#pragma once

#include "engine/core/FileResult.h"
#include "engine/core/ResultOf.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures that hold one eye and its depth, opened as a stereo pair: an RGB-D picture (the colour on
// the left half, its depth on the right, white near), a photo whose XMP carries a GDepth depth map,
// a HEIF picture with an auxiliary depth image. The right eye is drawn from the colour: each pixel
// moves left by its nearness times the depth budget, the nearest drawn last, and what no pixel
// reaches is filled from the farther side.
namespace DepthMap {

// The largest shift, for white, in thousandths of the eye's width.
constexpr int kDefaultBudgetPermille = 30;
constexpr int kMaxBudgetPermille = 200;

// The budget the readers draw the right eye with (one for the process, as the converter's option or
// the window's default sets it).
void SetBudgetPermille(int nPermille);
int BudgetPermille();

// A name that says its picture is RGB-D: ending `_rgbd.<ext>` or holding `.rgbd.` before its extension.
bool IsRgbdName(const QString& strPath);

// The right eye of colour, from its nearness (a grey picture, white near, any size: scaled to the
// colour's), shifted by up to nBudgetPermille of the width. Null when memory runs out.
QImage SecondEye(const QImage& colour, const QImage& nearness, int nBudgetPermille);

// The two eyes of a colour picture and its nearness (scaled to the colour's size).
FileResult EyesOf(const QImage& colour, const QImage& nearness, QImage& left, QImage& right);

// An RGB-D picture split into its halves and made into two eyes.
FileResult EyesOfRgbd(const QImage& picture, QImage& left, QImage& right);

// Whether the XMP packet carries a GDepth depth map (its Data).
bool HasGDepth(const QByteArray& xmp);

// The nearness (white near) of the GDepth map in the XMP packet, decoded at most nMaxPixels: its
// Data (a base64 PNG or JPEG) read as its Format says, RangeInverse or RangeLinear between Near and
// Far. A failure saying why when it cannot be had.
ResultOf<QImage> GDepthNearness(const QByteArray& xmp, qint64 nMaxPixels);

} // namespace DepthMap
