#include "engine/codec/ImageCodec.h"

#include "engine/codec/ExifOrientation.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "engine/core/Parallel.h"
#include "engine/core/Raster.h"

#include <cstring>
#include <limits>
#include <new>

#include <turbojpeg.h>

namespace ImageCodec {

namespace {

    QImage toRaster(QImage image)
    {
        if (image.isNull())
            return {};
        const QColorSpace space = image.colorSpace();
        if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
            // Indexed pictures cannot be converted in place; give them true colour first.
            if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
                || image.format() == QImage::Format_MonoLSB)
                image = image.convertToFormat(
                    image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            image.convertToColorSpace(QColorSpace::SRgb);
            if (image.isNull())
                return {};
        }
        if (image.format() == QImage::Format_RGB32)
            return image;
        if (!image.hasAlphaChannel())
            return image.convertToFormat(QImage::Format_RGB32);
        // Transparent parts are drawn over black.
        QImage flat(image.size(), QImage::Format_RGB32);
        if (flat.isNull())
            return {};
        flat.fill(0xFF000000u);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return flat;
    }

    // TurboJPEG's pixel format for 0xFFRRGGBB words; it writes 0xFF into the unused byte.
    constexpr int kRasterPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

    // The size of a JPEG that TurboJPEG decodes to exactly the pixels Qt's reader gives: one without an
    // embedded colour profile (Qt converts those) and not CMYK. Anything else, or anything odd in the
    // markers, is left to Qt.
    bool plainJpegSize(const QByteArray& data, int& nWidth, int& nHeight)
    {
        const auto* p = reinterpret_cast<const uchar*>(data.constData());
        const qsizetype size = data.size();
        if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
            return false;
        for (qsizetype pos = 2; pos + 4 <= size;) {
            if (p[pos] != 0xFF)
                return false;
            const uchar marker = p[pos + 1];
            if (marker == 0xFF) {
                ++pos; // fill byte
                continue;
            }
            if (marker == 0xDA || marker == 0xD9)
                break;
            if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
                pos += 2;
                continue;
            }
            const int length = (p[pos + 2] << 8) | p[pos + 3];
            if (length < 2)
                return false;
            static const char kIcc[] = "ICC_PROFILE";
            if (marker == 0xE2 && length >= 2 + int(sizeof kIcc) && pos + 4 + qsizetype(sizeof kIcc) <= size
                && std::memcmp(p + pos + 4, kIcc, sizeof kIcc) == 0)
                return false;
            pos += 2 + length;
        }
        tjhandle tj = tjInitDecompress();
        if (!tj)
            return false;
        int subsampling = 0, colorspace = 0;
        const bool ok = tjDecompressHeader3(tj, p, static_cast<unsigned long>(size), &nWidth, &nHeight,
                            &subsampling, &colorspace)
                == 0
            && nWidth > 0 && nHeight > 0 && colorspace != TJCS_CMYK && colorspace != TJCS_YCCK;
        tjDestroy(tj);
        return ok;
    }

    bool exceedsLimit(int nWidth, int nHeight)
    {
        return qint64(nWidth) * nHeight * 4 > qint64(kAllocationLimitMB) << 20;
    }

    // Decodes into w x h pixels whose rows lie `stride` pixels apart. A JPEG that ends early decodes as
    // far as its data goes, as with Qt's reader; only a broken stream fails.
    bool decodeJpegInto(const QByteArray& data, QRgb* pPixels, int nWidth, int nHeight, qsizetype stride)
    {
        tjhandle tj = tjInitDecompress();
        if (!tj)
            return false;
        const int rc = tjDecompress2(tj, reinterpret_cast<const uchar*>(data.constData()),
            static_cast<unsigned long>(data.size()), reinterpret_cast<uchar*>(pPixels), nWidth,
            int(stride * qsizetype(sizeof(QRgb))), nHeight, kRasterPixelFormat, 0);
        const bool ok = rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING;
        tjDestroy(tj);
        return ok;
    }

    QImage fail(LoadError* pError, LoadError error)
    {
        if (pError)
            *pError = error;
        return {};
    }

    QImage decode(QImageReader& reader, LoadError* pError)
    {
        reader.setAutoTransform(false);
        if (!reader.canRead())
            return fail(pError, LoadError::NotAPicture);
        const QSize size = reader.size();
        if (size.isValid() && size.isEmpty())
            return fail(pError, LoadError::NotAPicture);
        if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(kAllocationLimitMB) << 20)
            return fail(pError, LoadError::TooLarge);
        QImage image;
        if (!reader.read(&image))
            return fail(pError, LoadError::Truncated);
        image = toRaster(std::move(image));
        if (image.isNull())
            return fail(pError, LoadError::TooLarge);
        if (pError)
            *pError = LoadError::None;
        return image;
    }

} // namespace

bool PlainJpegSize(const QByteArray& data, int& nWidth, int& nHeight)
{
    return plainJpegSize(data, nWidth, nHeight);
}

void Startup()
{
    QImageReader::setAllocationLimit(kAllocationLimitMB);
}

LoadError OpenError(const QString& strPath)
{
    const QFileInfo info(strPath);
    if (strPath.isEmpty() || !info.exists())
        return LoadError::NotFound;
    if (info.isDir())
        return LoadError::IsFolder;
    return LoadError::CannotRead;
}

QByteArray ReadFile(const QString& strPath, LoadError* pError)
{
    QFile file(strPath);
    if (QFileInfo(strPath).isDir() || !file.open(QIODevice::ReadOnly)) {
        fail(pError, OpenError(strPath));
        return {};
    }
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc&) {
        fail(pError, LoadError::TooLarge);
        return {};
    }
    if (file.error() != QFileDevice::NoError) {
        fail(pError, LoadError::CannotRead);
        return {};
    }
    if (pError)
        *pError = LoadError::None;
    return bytes;
}

QImage DecodeFile(const QString& strPath, LoadError* pError)
{
    LoadError error = LoadError::None;
    const QByteArray bytes = ReadFile(strPath, &error);
    if (error != LoadError::None)
        return fail(pError, error);
    return DecodeMemory(bytes, pError);
}

QImage DecodeMemory(const QByteArray& data, LoadError* pError)
{
    Startup();
    int nWidth = 0, nHeight = 0;
    if (plainJpegSize(data, nWidth, nHeight)) {
        if (exceedsLimit(nWidth, nHeight))
            return fail(pError, LoadError::TooLarge);
        QImage image = NewRasterImage(nWidth, nHeight);
        if (image.isNull())
            return fail(pError, LoadError::TooLarge);
        if (!decodeJpegInto(data, reinterpret_cast<QRgb*>(image.bits()), nWidth, nHeight, nWidth))
            return fail(pError, LoadError::Truncated);
        if (pError)
            *pError = LoadError::None;
        return ExifOrientation::Upright(std::move(image), ExifOrientation::Read(data));
    }
    // Qt's reader for everything else: the other formats, colour profiles, CMYK.
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return fail(pError, LoadError::TooLarge);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return ExifOrientation::Upright(decode(reader, pError), ExifOrientation::Read(data));
}

DecodedPair DecodePair(const QByteArray& first, const QByteArray& second)
{
    Startup();
    DecodedPair result;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // Straight into the halves only when neither picture must be turned upright first.
    if (plainJpegSize(first, w1, h1) && plainJpegSize(second, w2, h2) && w1 == w2 && h1 == h2
        && ExifOrientation::Read(first) == 1 && ExifOrientation::Read(second) == 1
        && !exceedsLimit(w1, h1) && qint64(w1) * 2 <= std::numeric_limits<int>::max()) {
        QImage combined = NewRasterImage(2 * w1, h1);
        if (combined.isNull()) {
            result.firstError = LoadError::TooLarge;
            return result;
        }
        QRgb* pixels = reinterpret_cast<QRgb*>(combined.bits());
        const qsizetype stride = 2 * qsizetype(w1);
        bool decoded[2] = { false, false };
        RunInParallel(2, [&](int i) {
            decoded[i] = decodeJpegInto(i == 0 ? first : second, pixels + i * w1, w1, h1, stride);
        });
        if (!decoded[0]) {
            result.firstError = LoadError::Truncated;
            return result;
        }
        if (!decoded[1]) {
            // A second picture that fails leaves its eye black.
            result.secondError = LoadError::Truncated;
            for (int y = 0; y < h1; ++y)
                std::fill_n(pixels + y * stride + w1, w1, QRgb(0xFF000000u));
        }
        result.combined = std::move(combined);
        return result;
    }
    // Loads the codec plugins here, before two readers look for them at once.
    QImageReader::supportedImageFormats();
    RunInParallel(2, [&](int i) {
        try {
            if (i == 0)
                result.first = DecodeMemory(first, &result.firstError);
            else
                result.second = DecodeMemory(second, &result.secondError);
        } catch (const std::bad_alloc&) {
            (i == 0 ? result.first : result.second) = QImage();
            (i == 0 ? result.firstError : result.secondError) = LoadError::TooLarge;
        }
    });
    if (result.first.isNull())
        result.second = QImage();
    return result;
}

QByteArray EncodeJpeg(const QImage& image, int nQuality)
{
    if (image.isNull())
        return {};
    const QImage raster
        = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (raster.isNull())
        return {};
    return EncodeJpeg(reinterpret_cast<const QRgb*>(raster.constBits()), raster.width(), raster.height(),
        raster.bytesPerLine() / qsizetype(sizeof(QRgb)), nQuality);
}

QByteArray EncodeJpeg(const QRgb* pPixels, int nWidth, int nHeight, qsizetype stride, int nQuality)
{
    if (!pPixels || nWidth <= 0 || nHeight <= 0 || nQuality < 1 || nQuality > 100
        || stride * qsizetype(sizeof(QRgb)) > std::numeric_limits<int>::max())
        return {};
    tjhandle tj = tjInitCompress();
    if (!tj)
        return {};
    // Straight from the raster into the bytes returned: no row conversion, no copy of the window or
    // of the result.
    const unsigned long worstCase = tjBufSize(nWidth, nHeight, TJSAMP_420);
    if (worstCase == static_cast<unsigned long>(-1)
        || worstCase > static_cast<unsigned long>(std::numeric_limits<qsizetype>::max())) {
        tjDestroy(tj);
        return {};
    }
    QByteArray bytes;
    try {
        bytes.resize(qsizetype(worstCase));
    } catch (const std::bad_alloc&) {
        tjDestroy(tj);
        return {};
    }
    auto* jpeg = reinterpret_cast<unsigned char*>(bytes.data());
    unsigned long size = static_cast<unsigned long>(bytes.size());
    const int rc = tjCompress2(tj, reinterpret_cast<const uchar*>(pPixels), nWidth,
        int(stride * qsizetype(sizeof(QRgb))), nHeight, kRasterPixelFormat, &jpeg, &size, TJSAMP_420,
        nQuality, TJFLAG_NOREALLOC);
    bytes.resize(rc == 0 ? qsizetype(size) : 0);
    tjDestroy(tj);
    return bytes;
}

QImage Scale(const QImage& image, int nWidth, int nHeight)
{
    if (image.isNull() || nWidth <= 0 || nHeight <= 0)
        return {};
    if (image.width() == nWidth && image.height() == nHeight)
        return image;
    QImage scaled = image.scaled(nWidth, nHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return {};
    return scaled.format() == QImage::Format_RGB32 ? scaled : scaled.convertToFormat(QImage::Format_RGB32);
}

} // namespace ImageCodec
