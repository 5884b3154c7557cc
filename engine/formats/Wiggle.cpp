#include "engine/formats/Wiggle.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace Wiggle {

namespace {

    QImage raster(const QImage& image)
    {
        return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    }

    bool checkEyes(const QImage& left, const QImage& right, QString* pError)
    {
        if (!left.isNull() && !right.isNull() && left.size() == right.size())
            return true;
        if (pError)
            *pError = QStringLiteral("the two eyes must be pictures of one size");
        return false;
    }

    QByteArray failed(QString* pError, const QString& reason)
    {
        if (pError)
            *pError = reason;
        return {};
    }

    // One frame as GIF wants it: a palette of up to 256 colours and one index per pixel.
    struct IndexedFrame {
        std::vector<GifColorType> palette;
        std::vector<GifByteType> indices;
    };

    // The palette index nearest each colour, looked up by the colour's top 5 bits per channel and
    // worked out the first time that cell is asked for.
    class NearestColour {
    public:
        explicit NearestColour(const std::vector<GifColorType>& palette)
            : m_palette(palette)
        {
            m_cells.fill(-1);
        }
        int operator()(int r, int g, int b)
        {
            const int cell = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
            if (m_cells[size_t(cell)] < 0) {
                // The middle of the cell stands for it.
                const int cr = (r & ~7) + 4, cg = (g & ~7) + 4, cb = (b & ~7) + 4;
                int best = 0, bestDistance = 1 << 30;
                for (size_t i = 0; i < m_palette.size(); ++i) {
                    const int dr = m_palette[i].Red - cr, dg = m_palette[i].Green - cg,
                              db = m_palette[i].Blue - cb;
                    const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = int(i);
                    }
                }
                m_cells[size_t(cell)] = qint16(best);
            }
            return m_cells[size_t(cell)];
        }

    private:
        const std::vector<GifColorType>& m_palette;
        std::array<qint16, 32768> m_cells;
    };

    // The frame's own median-cut palette (giflib's), then Floyd-Steinberg error diffusion onto it.
    bool indexFrame(const QImage& eye, IndexedFrame& frame)
    {
        const int w = eye.width(), h = eye.height();
        const size_t n = size_t(w) * size_t(h);
        std::vector<GifByteType> red(n), green(n), blue(n);
        frame.indices.assign(n, 0);
        for (int y = 0; y < h; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(eye.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                red[i] = GifByteType(qRed(row[x]));
                green[i] = GifByteType(qGreen(row[x]));
                blue[i] = GifByteType(qBlue(row[x]));
            }
        }
        int colours = 256;
        frame.palette.assign(256, GifColorType { 0, 0, 0 });
        if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, red.data(), green.data(), blue.data(),
                frame.indices.data(), frame.palette.data())
            != GIF_OK)
            return false;
        frame.palette.resize(size_t(std::clamp(colours, 1, 256)));
        // giflib's boxes are cut at 5 bits a channel and its colours keep only those bits: each
        // colour becomes the true mean of the pixels that giflib gave it.
        std::vector<std::array<quint64, 4>> sums(frame.palette.size(), { 0, 0, 0, 0 });
        for (size_t i = 0; i < n; ++i) {
            std::array<quint64, 4>& sum = sums[std::min<size_t>(frame.indices[i], sums.size() - 1)];
            sum[0] += red[i];
            sum[1] += green[i];
            sum[2] += blue[i];
            ++sum[3];
        }
        for (size_t c = 0; c < sums.size(); ++c)
            if (sums[c][3] > 0)
                frame.palette[c] = { GifByteType((sums[c][0] + sums[c][3] / 2) / sums[c][3]),
                    GifByteType((sums[c][1] + sums[c][3] / 2) / sums[c][3]),
                    GifByteType((sums[c][2] + sums[c][3] / 2) / sums[c][3]) };

        NearestColour nearest(frame.palette);
        // Errors of this row and the next, with a pixel of margin at each end.
        std::vector<std::array<int, 3>> here(size_t(w) + 2), next(size_t(w) + 2);
        for (int y = 0; y < h; ++y) {
            std::fill(next.begin(), next.end(), std::array<int, 3> { 0, 0, 0 });
            const QRgb* row = reinterpret_cast<const QRgb*>(eye.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const std::array<int, 3>& e = here[size_t(x) + 1];
                const int want[3] = { std::clamp(qRed(row[x]) + e[0] / 16, 0, 255),
                    std::clamp(qGreen(row[x]) + e[1] / 16, 0, 255),
                    std::clamp(qBlue(row[x]) + e[2] / 16, 0, 255) };
                const int index = nearest(want[0], want[1], want[2]);
                frame.indices[size_t(y) * size_t(w) + size_t(x)] = GifByteType(index);
                const GifColorType& got = frame.palette[size_t(index)];
                const int error[3] = { want[0] - got.Red, want[1] - got.Green, want[2] - got.Blue };
                for (int c = 0; c < 3; ++c) {
                    here[size_t(x) + 2][size_t(c)] += 7 * error[c];
                    next[size_t(x)][size_t(c)] += 3 * error[c];
                    next[size_t(x) + 1][size_t(c)] += 5 * error[c];
                    next[size_t(x) + 2][size_t(c)] += error[c];
                }
            }
            std::swap(here, next);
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

QByteArray EncodeGif(const QImage& leftIn, const QImage& rightIn, int nFrameMs, QString* pError)
{
    if (!checkEyes(leftIn, rightIn, pError))
        return {};
    const int w = leftIn.width(), h = leftIn.height();
    if (w > 65535 || h > 65535)
        return failed(pError, QStringLiteral("GIF pictures are at most 65535 pixels on a side"));
    QByteArray bytes;
    try {
        IndexedFrame frames[2];
        if (!indexFrame(raster(leftIn), frames[0]) || !indexFrame(raster(rightIn), frames[1]))
            return failed(pError, QStringLiteral("the frames cannot be given a palette"));
        int error = 0;
        std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendToBytes, &error));
        if (!gif)
            return failed(pError, QStringLiteral("the GIF encoder cannot start"));
        EGifSetGifVersion(gif.get(), true);
        if (EGifPutScreenDesc(gif.get(), w, h, 8, 0, nullptr) != GIF_OK)
            return failed(pError, QStringLiteral("the GIF cannot be written"));
        // The application extension that makes viewers loop for ever (a loop count of 0).
        static const GifByteType kLoop[] = { 1, 0, 0 };
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK
            || EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") != GIF_OK
            || EGifPutExtensionBlock(gif.get(), 3, kLoop) != GIF_OK
            || EGifPutExtensionTrailer(gif.get()) != GIF_OK)
            return failed(pError, QStringLiteral("the GIF cannot be written"));
        const int delay = std::max(2, (std::max(0, nFrameMs) + 5) / 10);
        for (const IndexedFrame& frame : frames)
            if (!putFrame(gif.get(), frame, w, h, delay))
                return failed(pError, QStringLiteral("the GIF cannot be written"));
        GifFileType* raw = gif.release();
        if (EGifCloseFile(raw, &error) != GIF_OK)
            return failed(pError, QStringLiteral("the GIF cannot be finished"));
    } catch (const std::bad_alloc&) {
        return failed(pError, QStringLiteral("no memory for the GIF"));
    }
    return bytes;
}

QByteArray EncodeWebP(
    const QImage& leftIn, const QImage& rightIn, int nFrameMs, int nQuality, QString* pError)
{
    if (!checkEyes(leftIn, rightIn, pError))
        return {};
    const int w = leftIn.width(), h = leftIn.height();
    if (w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION)
        return failed(
            pError, QStringLiteral("WebP pictures are at most %1 pixels on a side").arg(WEBP_MAX_DIMENSION));
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return failed(pError, QStringLiteral("the WebP encoder does not match its headers"));
    options.anim_params.loop_count = 0; // for ever
    options.allow_mixed = 0;
    config.quality = float(std::clamp(nQuality, 1, 100));
    config.thread_level = 1;
    std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
        WebPAnimEncoderNew(w, h, &options), WebPAnimEncoderDelete);
    if (!encoder)
        return failed(pError, QStringLiteral("the WebP encoder cannot start"));
    const int frameMs = std::max(1, nFrameMs);
    const QImage eyes[2] = { raster(leftIn), raster(rightIn) };
    for (int i = 0; i < 2; ++i) {
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            return failed(pError, QStringLiteral("the WebP encoder does not match its headers"));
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
            return failed(pError,
                QStringLiteral("the WebP frame cannot be encoded: %1")
                    .arg(QString::fromUtf8(WebPAnimEncoderGetError(encoder.get()))));
    }
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, 2 * frameMs, nullptr)
        || !WebPAnimEncoderAssemble(encoder.get(), &data)) {
        WebPDataClear(&data);
        return failed(pError, QStringLiteral("the WebP animation cannot be assembled"));
    }
    QByteArray bytes(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    return bytes;
}

} // namespace Wiggle
