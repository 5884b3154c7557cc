#include "engine/codec/ReducedJpeg.h"

#include "engine/codec/ExifOrientation.h"
#include "engine/codec/ImageCodec.h"
#include "engine/codec/TurboJpegHandle.h"
#include "engine/core/Raster.h"

#include <turbojpeg.h>

namespace ReducedJpeg {

namespace {

    constexpr int kRasterPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

    // The decoder's scaled size: the dimension divided by the denominator, rounded up.
    int scaled(int dimension, int denominator)
    {
        return (dimension + denominator - 1) / denominator;
    }

} // namespace

int Denominator(QSize fullSize, QSize fitted)
{
    for (int denominator : { 1, 2, 4 })
        if (scaled(fullSize.width(), denominator) <= fitted.width()
            && scaled(fullSize.height(), denominator) <= fitted.height())
            return denominator;
    return 8;
}

Picture Decode(const QByteArray& jpeg, QSize fitted)
{
    Picture picture;
    int w = 0, h = 0;
    if (!ImageCodec::PlainJpegSize(jpeg, w, h))
        return picture;
    const int orientation = ExifOrientation::Read(jpeg);
    // Orientations 5 to 8 turn the picture a quarter: the stored width is the upright height.
    const bool transposed = orientation >= 5;
    picture.fullSize = transposed ? QSize(h, w) : QSize(w, h);
    picture.nDenominator = Denominator(picture.fullSize, fitted);
    const int sw = scaled(w, picture.nDenominator), sh = scaled(h, picture.nDenominator);
    QImage image = NewRasterImage(sw, sh);
    if (image.isNull())
        return {};
    const CTurboJpegHandle tj(CTurboJpegHandle::Decompressor);
    if (!tj)
        return {};
    // tjDecompress2 picks the largest scale that fits the size it is given, which is exactly ours.
    const int rc = tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
        static_cast<unsigned long>(jpeg.size()), image.bits(), sw, int(image.bytesPerLine()), sh,
        kRasterPixelFormat, 0);
    const bool ok = rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING;
    if (!ok)
        return {};
    picture.image = ExifOrientation::Upright(std::move(image), orientation);
    if (picture.image.isNull())
        return {};
    return picture;
}

} // namespace ReducedJpeg
