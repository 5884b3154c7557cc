#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A JPEG decoded at a fraction of its size for a first look: the decoder scales by 1/2, 1/4 or 1/8
// while it decodes (it skips most of the inverse DCT), several times faster than a full decode. The
// window shows it at the fitted size while the full decode runs, then the full picture replaces it:
// the same picture, sharper. Every edit must wait for the full picture.
namespace ReducedJpeg {

struct Picture {
    QImage image; // upright, in the raster format; null when the data is not a JPEG decoded this way
    int nDenominator = 0; // 1, 2, 4 or 8: image is the full picture reduced that many times
    QSize fullSize; // the upright picture's full size
};

// The JPEG at the largest of the scales 1/1, 1/2, 1/4, 1/8 whose (upright) size is not larger than
// the fitted size in either direction, or at 1/8 when even that is larger. Only the JPEGs that the
// whole-picture decoder takes itself (ImageCodec::PlainJpegSize: no colour profile, not CMYK) are
// decoded; for the others the image is null and the caller waits for the full decode. A denominator
// of 1 means the image already is the full decode.
Picture Decode(const QByteArray& jpeg, QSize fitted);

// The denominator Decode would use for a picture of that upright size.
int Denominator(QSize fullSize, QSize fitted);

} // namespace ReducedJpeg
