#include "engine/ImageCodec.h"

#include "engine/ExifOrientation.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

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

QImage DecodeFile(const QString& strPath, LoadError* pError)
{
    Startup();
    QFile file(strPath);
    if (QFileInfo(strPath).isDir() || !file.open(QIODevice::ReadOnly))
        return fail(pError, OpenError(strPath));
    // Decide by content, not by the name: a stereo picture is often saved under another extension.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return ExifOrientation::Upright(decode(reader, pError), ExifOrientation::ReadFile(strPath));
}

QImage DecodeMemory(const QByteArray& data, LoadError* pError)
{
    Startup();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return fail(pError, LoadError::TooLarge);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return ExifOrientation::Upright(decode(reader, pError), ExifOrientation::Read(data));
}

QByteArray EncodeJpeg(const QImage& image, int nQuality)
{
    if (image.isNull() || nQuality < 1 || nQuality > 100)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(nQuality);
    if (!writer.write(image))
        return {};
    buffer.close();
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
