#include "engine/export/Wiggle.h"

#include "engine/core/ThreadPool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <libimagequant.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace Wiggle {

namespace {

    // libimagequant's palette size, speed (1 slowest to 10) and dithering (0 to 1), set against the
    // quality, size and time of the usual GIF encoders on photographs (bench/): 128 colours keep the
    // frames well above their quality and the LZW codes a bit shorter than 256 would.
    constexpr int kColours = 128;
    constexpr int kQuantSpeed = 10;
    constexpr float kDitherLevel = 1.0f;

    QImage raster(const QImage& image)
    {
        return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    }

    bool sameSize(const QImage& left, const QImage& right)
    {
        return !left.isNull() && !right.isNull() && left.size() == right.size();
    }

    ResultOf<QByteArray> failed(const QString& reason) { return ResultOf<QByteArray>::Failed(reason); }

    ResultOf<QByteArray> notOneSize()
    {
        return failed(QStringLiteral("the two eyes must be pictures of one size"));
    }

    // One frame as GIF wants it: a palette of up to 256 colours and one index per pixel.
    struct IndexedFrame {
        std::vector<GifColorType> palette;
        std::vector<GifByteType> indices;
    };

    struct QuantAttrFree {
        void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    };
    struct QuantImageFree {
        void operator()(liq_image* p) const { liq_image_destroy(p); }
    };
    struct QuantResultFree {
        void operator()(liq_result* p) const { liq_result_destroy(p); }
    };

    using QuantResult = std::unique_ptr<liq_result, QuantResultFree>;

    // One frame on its way to a palette: its RGBA rows, and per band of rows a quantisation of the
    // whole frame. libimagequant remaps one image at a time per result and a histogram gives one
    // result, so each band gets its own, to dither the bands on several cores; the quantiser is
    // deterministic, so they all hold the one palette (framePalette checks it).
    struct FrameQuantisation {
        QImage rgba;
        std::vector<void*> rows;
        std::unique_ptr<liq_attr, QuantAttrFree> attr;
        std::vector<QuantResult> bands;
        int bandRows = 0;
    };

    bool prepareFrame(const QImage& eye, int nBands, FrameQuantisation& q)
    {
        const int h = eye.height();
        // libimagequant reads R, G, B, A bytes.
        q.rgba = eye.convertToFormat(QImage::Format_RGBA8888);
        q.rows.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            q.rows[size_t(y)] = q.rgba.scanLine(y);
        q.attr.reset(liq_attr_create());
        q.bandRows = (h + nBands - 1) / nBands;
        q.bands.resize(size_t((h + q.bandRows - 1) / q.bandRows));
        return q.attr && liq_set_max_colors(q.attr.get(), kColours) == LIQ_OK
            && liq_set_speed(q.attr.get(), kQuantSpeed) == LIQ_OK;
    }

    // The frame's palette from libimagequant (its palettes keep flat areas' tint and tone where a
    // median cut on 5 bits a channel bands them), then its dithering of one band of rows onto it.
    bool quantiseAndRemapBand(FrameQuantisation& q, int band, IndexedFrame& frame)
    {
        const int w = q.rgba.width(), h = q.rgba.height();
        std::unique_ptr<liq_image, QuantImageFree> whole(
            liq_image_create_rgba_rows(q.attr.get(), q.rows.data(), w, h, 0));
        std::unique_ptr<liq_histogram, void (*)(liq_histogram*)> histogram(
            liq_histogram_create(q.attr.get()), liq_histogram_destroy);
        if (!whole || !histogram
            || liq_histogram_add_image(histogram.get(), q.attr.get(), whole.get()) != LIQ_OK)
            return false;
        liq_result* result = nullptr;
        if (liq_histogram_quantize(histogram.get(), q.attr.get(), &result) != LIQ_OK || !result)
            return false;
        q.bands[size_t(band)].reset(result);
        if (liq_set_dithering_level(result, kDitherLevel) != LIQ_OK)
            return false;
        const int first = band * q.bandRows, rows = std::min(q.bandRows, h - first);
        std::unique_ptr<liq_image, QuantImageFree> image(
            liq_image_create_rgba_rows(q.attr.get(), q.rows.data() + first, w, rows, 0));
        if (!image)
            return false;
        std::vector<unsigned char*> out(static_cast<size_t>(rows));
        for (int y = 0; y < rows; ++y)
            out[size_t(y)] = frame.indices.data() + size_t(first + y) * size_t(w);
        return liq_write_remapped_image_rows(result, image.get(), out.data()) == LIQ_OK;
    }

    // The frame's palette as the remaps left it; false when the bands' remaps did not keep one palette
    // (an index would then mean different colours in different bands).
    bool framePalette(FrameQuantisation& q, IndexedFrame& frame)
    {
        const liq_palette* first = liq_get_palette(q.bands.front().get());
        if (!first || first->count < 1 || first->count > 256)
            return false;
        for (const QuantResult& band : q.bands) {
            const liq_palette* palette = liq_get_palette(band.get());
            if (!palette || palette->count != first->count)
                return false;
            for (unsigned i = 0; i < first->count; ++i)
                if (std::memcmp(&palette->entries[i], &first->entries[i], sizeof(liq_color)) != 0)
                    return false;
        }
        frame.palette.resize(first->count);
        for (unsigned i = 0; i < first->count; ++i)
            frame.palette[i] = { first->entries[i].r, first->entries[i].g, first->entries[i].b };
        return true;
    }

    // Both frames given their palettes and dithered onto them, the bands of rows on all cores.
    bool indexFrames(const QImage& left, const QImage& right, IndexedFrame frames[2])
    {
        const QImage* eyes[2] = { &left, &right };
        FrameQuantisation q[2];
        // Bands of at least 256 rows, so that the seams where the dithering's error restarts are few.
        const int nBands = std::clamp(left.height() / 256, 1, std::max(1, ThreadPool::BandThreads() / 2));
        for (int i = 0; i < 2; ++i) {
            if (!prepareFrame(raster(*eyes[i]), nBands, q[i]))
                return false;
            frames[i].indices.assign(size_t(left.width()) * size_t(left.height()), 0);
        }
        const int bands0 = int(q[0].bands.size()), bands = bands0 + int(q[1].bands.size());
        std::vector<char> done(size_t(bands), 0);
        if (!ThreadPool::ForEach(bands, [&](int task) {
                const int i = task < bands0 ? 0 : 1, band = task < bands0 ? task : task - bands0;
                done[size_t(task)] = quantiseAndRemapBand(q[i], band, frames[i]);
            }))
            return false;
        if (!std::all_of(done.begin(), done.end(), [](char d) { return d != 0; }))
            return false;
        for (int i = 0; i < 2; ++i) {
            if (framePalette(q[i], frames[i]))
                continue;
            // The bands' palettes came out different: the frame again in one band.
            FrameQuantisation whole;
            if (!prepareFrame(raster(*eyes[i]), 1, whole) || !quantiseAndRemapBand(whole, 0, frames[i])
                || !framePalette(whole, frames[i]))
                return false;
        }
        return true;
    }

    int appendToBytes(GifFileType* gif, const GifByteType* data, int size)
    {
        // No exception may cross giflib's C frames: a short write makes it fail instead.
        try {
            static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return size;
    }

    struct GifCloser {
        void operator()(GifFileType* gif) const
        {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    };

    bool putFrame(GifFileType* gif, const IndexedFrame& frame, int w, int h, int nDelay)
    {
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = nDelay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        // GIF palettes have a power of two entries.
        int bits = 1;
        while ((1 << bits) < int(frame.palette.size()))
            ++bits;
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
            GifMakeMapObject(1 << bits, nullptr), GifFreeMapObject);
        if (!map)
            return false;
        std::fill_n(map->Colors, 1 << bits, GifColorType { 0, 0, 0 });
        std::copy(frame.palette.begin(), frame.palette.end(), map->Colors);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK
            || EGifPutImageDesc(gif, 0, 0, w, h, false, map.get()) != GIF_OK)
            return false;
        for (int y = 0; y < h; ++y)
            if (EGifPutLine(gif, const_cast<GifByteType*>(frame.indices.data() + size_t(y) * size_t(w)), w)
                != GIF_OK)
                return false;
        return true;
    }

} // namespace

ResultOf<QByteArray> EncodeGif(const QImage& leftIn, const QImage& rightIn, int nFrameMs)
{
    if (!sameSize(leftIn, rightIn))
        return notOneSize();
    const int w = leftIn.width(), h = leftIn.height();
    if (w > 65535 || h > 65535)
        return failed(QStringLiteral("GIF pictures are at most 65535 pixels on a side"));
    QByteArray bytes;
    try {
        IndexedFrame frames[2];
        if (!indexFrames(leftIn, rightIn, frames))
            return failed(QStringLiteral("the frames cannot be given a palette"));
        int error = 0;
        std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendToBytes, &error));
        if (!gif)
            return failed(QStringLiteral("the GIF encoder cannot start"));
        EGifSetGifVersion(gif.get(), true);
        if (EGifPutScreenDesc(gif.get(), w, h, 8, 0, nullptr) != GIF_OK)
            return failed(QStringLiteral("the GIF cannot be written"));
        // The application extension that makes viewers loop for ever (a loop count of 0).
        static const GifByteType kLoop[] = { 1, 0, 0 };
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK
            || EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") != GIF_OK
            || EGifPutExtensionBlock(gif.get(), 3, kLoop) != GIF_OK
            || EGifPutExtensionTrailer(gif.get()) != GIF_OK)
            return failed(QStringLiteral("the GIF cannot be written"));
        const int delay = std::max(2, (std::max(0, nFrameMs) + 5) / 10);
        for (const IndexedFrame& frame : frames)
            if (!putFrame(gif.get(), frame, w, h, delay))
                return failed(QStringLiteral("the GIF cannot be written"));
        GifFileType* raw = gif.release();
        if (EGifCloseFile(raw, &error) != GIF_OK)
            return failed(QStringLiteral("the GIF cannot be finished"));
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("no memory for the GIF"));
    }
    return bytes;
}

ResultOf<QByteArray> EncodeWebP(const QImage& leftIn, const QImage& rightIn, int nFrameMs, int nQuality)
{
    if (!sameSize(leftIn, rightIn))
        return notOneSize();
    const int w = leftIn.width(), h = leftIn.height();
    if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION)
        return failed(
            QStringLiteral("WebP pictures are at most %1 pixels on a side").arg(WEBP_MAX_DIMENSION));
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return failed(QStringLiteral("the WebP encoder does not match its headers"));
    options.anim_params.loop_count = 0; // for ever
    options.allow_mixed = 0;
    config.quality = float(std::clamp(nQuality, 1, 100));
    config.thread_level = 1;
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
        WebPAnimEncoderNew(w, h, &options), WebPAnimEncoderDelete);
    if (!encoder)
        return failed(QStringLiteral("the WebP encoder cannot start"));
    const int frameMs = std::max(1, nFrameMs);
    const QImage eyes[2] = { raster(leftIn), raster(rightIn) };
    for (int i = 0; i < 2; ++i) {
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            return failed(QStringLiteral("the WebP encoder does not match its headers"));
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        // 0xFFRRGGBB words lie in memory as B, G, R, A on little-endian machines, A, R, G, B otherwise.
        const bool imported = Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            ? WebPPictureImportBGRA(&picture, eyes[i].constBits(), int(eyes[i].bytesPerLine()))
            : WebPPictureImportRGBA(
                &picture, eyes[i].convertToFormat(QImage::Format_RGBA8888).constBits(), w * 4);
        const bool added = imported && WebPAnimEncoderAdd(encoder.get(), &picture, i * frameMs, &config);
        WebPPictureFree(&picture);
        if (!added)
            return failed(QStringLiteral("the WebP frame cannot be encoded: %1")
                    .arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get()))));
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, 2 * frameMs, nullptr)
        || !WebPAnimEncoderAssemble(encoder.get(), &data)) {
        WebPDataClear(&data);
        return failed(QStringLiteral("the WebP animation cannot be assembled"));
    }
    QByteArray bytes(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    return bytes;
}

} // namespace Wiggle
