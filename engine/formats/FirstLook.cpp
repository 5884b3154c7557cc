/*
 * Chooses a decoder for a file held in memory and returns a small RGB32 picture that fits the size
 * asked for. Decode goes by the leading bytes: a JPEG start leads to the reduced decoder, what
 * SpatialHeic::IsHeif accepts to heifLook, the rest to QImageReader. A JPEG for which the reduced
 * decoder gives no picture falls through to the later ways. Each way ends in fittedCopy, which
 * does the last shrinking and the change of format.
 */
#include "engine/formats/FirstLook.h"

#include "engine/codec/ReducedJpeg.h"
#include "engine/formats/SpatialHeic.h"

#include <QBuffer>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>

namespace {

QImage fittedCopy(const QImage& image, QSize fitted)
{
    if (image.isNull())
        return {};
    // Shrinks but does not enlarge: for a fitted size of 400x400, 1600x1200 becomes 400x300 while
    // 300x200 keeps its size.
    QImage scaled = image.width() > fitted.width() || image.height() > fitted.height()
        ? image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    return scaled.convertToFormat(QImage::Format_RGB32);
}

QImage heifLook(const QByteArray& file, QSize fitted)
{
    // A function-local static is initialised once even when several threads arrive together, so
    // heif_init runs a single time from here.
    static const bool started = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)started;
    // The context reads straight from the file's bytes without a copy, so they must stay in place
    // until it is freed at the end of this function.
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    if (!context
        || heif_context_read_from_memory_without_copy(
               context.get(), file.constData(), size_t(file.size()), nullptr)
                .code
            != heif_error_Ok)
        return {};
    // With 0 libheif decodes on the calling thread instead of starting threads of its own.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_image_handle* pPrimary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &pPrimary).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> primary(
        pPrimary, heif_image_handle_release);
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> chosen(
        nullptr, heif_image_handle_release);
    // The camera's thumbnail when it fills the size asked for in one direction at least; a smaller
    // one would show blurred, and the primary picture is decoded instead.
    heif_item_id thumbnail = 0;
    // At most one ID is asked for, so only the first thumbnail listed is considered.
    if (heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), &thumbnail, 1) == 1) {
        heif_image_handle* pThumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary.get(), thumbnail, &pThumbnail).code == heif_error_Ok)
            chosen.reset(pThumbnail);
        // For a fitted size of 256x256 a 320x240 thumbnail stays, while 160x120 falls short both
        // ways and is dropped.
        if (chosen && heif_image_handle_get_width(chosen.get()) < fitted.width()
            && heif_image_handle_get_height(chosen.get()) < fitted.height())
            chosen.reset();
    }
    const heif_image_handle* pHandle = chosen ? chosen.get() : primary.get();
    heif_image* pImage = nullptr;
    if (heif_decode_image(pHandle, &pImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(pImage, heif_image_release);
    int nStride = 0;
    const uint8_t* pPlane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &nStride);
    const int nWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int nHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pPlane || nWidth <= 0 || nHeight <= 0)
        return {};
    // This QImage only borrows the plane that image owns; the conversion makes pixels of its own,
    // which may outlive it.
    return QImage(pPlane, nWidth, nHeight, nStride, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

namespace FirstLook {

QImage Decode(const QByteArray& file, QSize fitted)
{
    if (file.size() > 2 && uchar(file[0]) == 0xFF && uchar(file[1]) == 0xD8) {
        // The decoder stops at the first picture's end: an MPO's second eye costs nothing.
        const ReducedJpeg::Picture reduced = ReducedJpeg::Decode(file, fitted);
        if (!reduced.image.isNull())
            return fittedCopy(reduced.image, fitted);
    }
    if (SpatialHeic::IsHeif(file.left(64)))
        return fittedCopy(heifLook(file, fitted), fitted);
    QBuffer buffer;
    buffer.setData(file);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // This is the size before the orientation is applied: 4000x3000 read at 400x300 may turn into
    // 300x400, which fittedCopy then brings down to 225x300. A very flat 4000x10 scaled to 100x100
    // would come out as 100x0, hence the minimum of one pixel.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > fitted.width() || size.height() > fitted.height()))
        reader.setScaledSize(size.scaled(fitted, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return fittedCopy(reader.read(), fitted);
}

} // namespace FirstLook
