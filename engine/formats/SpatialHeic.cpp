#include "engine/formats/SpatialHeic.h"

#include "engine/codec/ImageCodec.h"
#include "engine/codec/TiffReader.h"
#include "engine/core/MemoryBudget.h"
#include "engine/core/Raster.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/IsoBox.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <libheif/heif.h>

namespace SpatialHeic {

const char kSpatialNamespace[] = "http://ns.apple.com/image/1.0/";

namespace {

    struct ContextFree {
        void operator()(heif_context* p) const { heif_context_free(p); }
    };
    struct HandleFree {
        void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    };
    struct ImageFree {
        void operator()(const heif_image* p) const { heif_image_release(p); }
    };
    struct EncoderFree {
        void operator()(heif_encoder* p) const { heif_encoder_release(p); }
    };
    struct NclxFree {
        void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
    };
    using Context = std::unique_ptr<heif_context, ContextFree>;
    using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
    using Image = std::unique_ptr<const heif_image, ImageFree>;

    // The plugins (x265, libde265) are loaded once for the process and stay.
    void startLibrary()
    {
        static const bool started = [] {
            heif_init(nullptr);
            return true;
        }();
        (void)started;
    }

    Context readContext(const QByteArray& file)
    {
        startLibrary();
        Context context(heif_context_alloc());
        if (!context)
            return {};
        if (heif_context_read_from_memory_without_copy(
                context.get(), file.constData(), size_t(file.size()), nullptr)
                .code
            != heif_error_Ok)
            return {};
        // A grid's tiles decode on the thread that decodes its picture unless decode() gives them
        // threads of the codecs' share: libheif's own would come on top of the pool's.
        heif_context_set_max_decoding_threads(context.get(), 0);
        return context;
    }

    constexpr quint16 kOrientationTag = 0x0112;
    constexpr quint16 kExifDirectoryTag = 0x8769;

    // The Exif's orientation set to 1 (upright) where it has one; the bytes otherwise as they were.
    QByteArray upright(QByteArray exif)
    {
        const TiffReader tiff(exif, 0, exif.size());
        const auto entry = tiff.Find(tiff.FirstDirectory(), kOrientationTag);
        if (!entry || entry->type != 3 || entry->count != 1 || !tiff.Contains(entry->valueAt, 2))
            return exif;
        const bool big = exif[0] == 'M';
        exif[entry->valueAt] = char(big ? 0 : 1);
        exif[entry->valueAt + 1] = char(big ? 1 : 0);
        return exif;
    }

    // Exif as libheif keeps it: a 4-byte offset to the TIFF header, then the header's surroundings.
    QByteArray tiffOfHeifExif(const QByteArray& block)
    {
        if (block.size() < 4)
            return {};
        const quint32 skip = quint32(uchar(block[0])) << 24 | quint32(uchar(block[1])) << 16
            | quint32(uchar(block[2])) << 8 | quint32(uchar(block[3]));
        if (skip > quint32(block.size() - 4))
            return {};
        const QByteArray tiff = block.mid(4 + qsizetype(skip));
        return TiffReader(tiff, 0, tiff.size()).IsValid() ? tiff : QByteArray();
    }

    void readMetadata(const heif_image_handle* handle, Eye& eye)
    {
        const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
        if (count <= 0)
            return;
        std::vector<heif_item_id> ids(size_t(std::min(count, 64)));
        const int listed
            = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), int(ids.size()));
        for (int i = 0; i < listed; ++i) {
            const char* type = heif_image_handle_get_metadata_type(handle, ids[size_t(i)]);
            const char* content = heif_image_handle_get_metadata_content_type(handle, ids[size_t(i)]);
            const bool exif = type && std::strcmp(type, "Exif") == 0;
            const bool xmp = type && content && std::strcmp(type, "mime") == 0
                && std::strcmp(content, "application/rdf+xml") == 0;
            if (!exif && !xmp)
                continue;
            const size_t size = heif_image_handle_get_metadata_size(handle, ids[size_t(i)]);
            if (size == 0 || size > size_t(64) << 20)
                continue;
            QByteArray block(qsizetype(size), Qt::Uninitialized);
            if (heif_image_handle_get_metadata(handle, ids[size_t(i)], block.data()).code != heif_error_Ok)
                continue;
            if (exif && eye.exif.isEmpty())
                eye.exif = upright(tiffOfHeifExif(block));
            else if (xmp && eye.xmp.isEmpty())
                eye.xmp = block;
        }
    }

    QColorSpace::TransferFunction transferOf(int nTransfer, float& gamma)
    {
        gamma = 0;
        switch (nTransfer) {
        case heif_transfer_characteristic_linear:
            return QColorSpace::TransferFunction::Linear;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            gamma = 2.2f;
            return QColorSpace::TransferFunction::Gamma;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            gamma = 2.8f;
            return QColorSpace::TransferFunction::Gamma;
        default:
            // sRGB, and the BT.709 family that displays show as sRGB; PQ and HLG are not tone-mapped.
            return QColorSpace::TransferFunction::SRgb;
        }
    }

    // The picture's colour space: its ICC profile, else its nclx primaries and transfer; invalid when
    // it is sRGB or says nothing.
    QColorSpace colorSpaceOf(const heif_image_handle* handle)
    {
        const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
        if (iccSize > 0 && iccSize < size_t(16) << 20) {
            QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
                const QColorSpace space = QColorSpace::fromIccProfile(icc);
                if (space.isValid())
                    return space;
            }
        }
        heif_color_profile_nclx* raw = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw)
            return {};
        const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
        float gamma = 0;
        const QColorSpace::TransferFunction transfer = transferOf(nclx->transfer_characteristics, gamma);
        const int primaries = nclx->color_primaries;
        if ((primaries == heif_color_primaries_ITU_R_BT_709_5
                || primaries == heif_color_primaries_unspecified)
            && transfer == QColorSpace::TransferFunction::SRgb)
            return {};
        if (primaries == heif_color_primaries_unspecified)
            return QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
        const QColorSpace space(QPointF(nclx->color_primary_white_x, nclx->color_primary_white_y),
            QPointF(nclx->color_primary_red_x, nclx->color_primary_red_y),
            QPointF(nclx->color_primary_green_x, nclx->color_primary_green_y),
            QPointF(nclx->color_primary_blue_x, nclx->color_primary_blue_y), transfer, gamma);
        return space.isValid() ? space : QColorSpace();
    }

    // The picture as libheif gives it (transforms applied), over black where it is transparent, in sRGB.
    // Decodes with at most nThreads of the codecs' share: libde265 decodes on a worker thread of its
    // own, and a grid's tiles on as many threads again as that leaves room for, each with its worker.
    ResultOf<QImage> decode(heif_context* context, const heif_image_handle* handle, int nThreads)
    {
        const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
        if (w <= 0 || h <= 0)
            return ResultOf<QImage>::Failed(LoadError::NotAPicture);
        if (qint64(w) * h * 4 > qint64(ImageCodec::kAllocationLimitMB) << 20)
            return ResultOf<QImage>::Failed(LoadError::TooLarge);
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
            heif_decoding_options_alloc(), heif_decoding_options_free);
        if (!options)
            return ResultOf<QImage>::Failed(LoadError::TooLarge);
        options->convert_hdr_to_8bit = 1;
        const ThreadPool::CodecThreads threads(nThreads);
        heif_context_set_max_decoding_threads(context, threads.Granted() / 2);
        heif_image* raw = nullptr;
        const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB,
            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        const Image decoded(raw);
        if (error.code != heif_error_Ok || !decoded)
            return ResultOf<QImage>::Failed(error.code == heif_error_Memory_allocation_error
                    ? LoadError::TooLarge
                    : LoadError::Truncated);
        const int dw = heif_image_get_width(decoded.get(), heif_channel_interleaved);
        const int dh = heif_image_get_height(decoded.get(), heif_channel_interleaved);
        int stride = 0;
        const uint8_t* pixels
            = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
        if (!pixels || dw <= 0 || dh <= 0
            || qint64(dw) * dh * 4 > qint64(ImageCodec::kAllocationLimitMB) << 20)
            return ResultOf<QImage>::Failed(LoadError::Truncated);
        QImage image = NewRasterImage(dw, dh);
        if (image.isNull())
            return ResultOf<QImage>::Failed(LoadError::TooLarge);
        // In bands on the pool: a phone's 12 MP eye is tens of milliseconds of this on one core.
        QRgb* const target = reinterpret_cast<QRgb*>(image.bits());
        const qsizetype targetStride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
        const int bands = std::clamp(ThreadPool::BandThreads(), 1, std::max(1, dh / 64));
        const bool converted = ThreadPool::ForEach(bands, [&](int band) {
            const int y0 = int(qint64(dh) * band / bands), y1 = int(qint64(dh) * (band + 1) / bands);
            for (int y = y0; y < y1; ++y) {
                const uint8_t* in = pixels + qsizetype(y) * stride;
                QRgb* out = target + y * targetStride;
                if (alpha) {
                    for (int x = 0; x < dw; ++x, in += 4)
                        out[x] = qRgb(in[0] * in[3] / 255, in[1] * in[3] / 255, in[2] * in[3] / 255);
                } else {
                    for (int x = 0; x < dw; ++x, in += 3)
                        out[x] = qRgb(in[0], in[1], in[2]);
                }
            }
        });
        if (!converted)
            return ResultOf<QImage>::Failed(LoadError::TooLarge);
        const QColorSpace space = colorSpaceOf(handle);
        if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
            image.setColorSpace(space);
            image.convertToColorSpace(QColorSpace::SRgb);
            if (image.isNull())
                return ResultOf<QImage>::Failed(LoadError::TooLarge);
        }
        image.setColorSpace(QColorSpace());
        return image;
    }

    ResultOf<Picture> failed(LoadError error, const QString& reason)
    {
        return ResultOf<Picture>::Failed(error, reason);
    }

    // Fixed-point BT.601 full range, as the file's nclx says (matrix 6, full range).
    inline int lumaOf(QRgb c)
    {
        return (19595 * qRed(c) + 38470 * qGreen(c) + 7471 * qBlue(c) + 32768) >> 16;
    }

    struct Planes {
        uint8_t* y;
        int yStride;
        uint8_t* cb;
        int cbStride;
        uint8_t* cr;
        int crStride;
    };

    // Rows [y0, y1) (y0 even) of the eye into the planes; chroma from the average of each 2 x 2 block.
    void toYCbCr(const QImage& eye, const Planes& planes, int y0, int y1)
    {
        const int w = eye.width(), h = eye.height();
        for (int y = y0; y < y1; y += 2) {
            const QRgb* a = reinterpret_cast<const QRgb*>(eye.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(eye.constScanLine(std::min(y + 1, h - 1)));
            uint8_t* ya = planes.y + qsizetype(y) * planes.yStride;
            uint8_t* yb = y + 1 < h ? ya + planes.yStride : nullptr;
            uint8_t* cb = planes.cb + qsizetype(y / 2) * planes.cbStride;
            uint8_t* cr = planes.cr + qsizetype(y / 2) * planes.crStride;
            for (int x = 0; x < w; x += 2) {
                const int x1 = std::min(x + 1, w - 1);
                const QRgb p[4] = { a[x], a[x1], b[x], b[x1] };
                ya[x] = uint8_t(lumaOf(p[0]));
                if (x + 1 < w)
                    ya[x + 1] = uint8_t(lumaOf(p[1]));
                if (yb) {
                    yb[x] = uint8_t(lumaOf(p[2]));
                    if (x + 1 < w)
                        yb[x + 1] = uint8_t(lumaOf(p[3]));
                }
                const int r = qRed(p[0]) + qRed(p[1]) + qRed(p[2]) + qRed(p[3]);
                const int g = qGreen(p[0]) + qGreen(p[1]) + qGreen(p[2]) + qGreen(p[3]);
                const int bl = qBlue(p[0]) + qBlue(p[1]) + qBlue(p[2]) + qBlue(p[3]);
                // Sums of four pixels: the coefficients carry the division by four.
                cb[x / 2] = uint8_t(std::clamp(
                    (-11059 * r - 21709 * g + 32768 * bl + (128 << 18) + (1 << 17)) >> 18, 0, 255));
                cr[x / 2] = uint8_t(
                    std::clamp((32768 * r - 27439 * g - 5329 * bl + (128 << 18) + (1 << 17)) >> 18, 0, 255));
            }
        }
    }

    // The eye as a 4:2:0 picture for the encoder, converted on every core.
    ResultOf<Image> yuvImage(const QImage& eye)
    {
        const int w = eye.width(), h = eye.height();
        heif_image* image = nullptr;
        if (heif_image_create(w, h, heif_colorspace_YCbCr, heif_chroma_420, &image).code != heif_error_Ok)
            return ResultOf<Image>::Failed(QStringLiteral("the picture cannot be prepared"));
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        if (heif_image_add_plane(image, heif_channel_Y, w, h, 8).code != heif_error_Ok
            || heif_image_add_plane(image, heif_channel_Cb, cw, ch, 8).code != heif_error_Ok
            || heif_image_add_plane(image, heif_channel_Cr, cw, ch, 8).code != heif_error_Ok) {
            heif_image_release(image);
            return ResultOf<Image>::Failed(QStringLiteral("no memory for the picture to encode"));
        }
        Planes planes {};
        planes.y = heif_image_get_plane(image, heif_channel_Y, &planes.yStride);
        planes.cb = heif_image_get_plane(image, heif_channel_Cb, &planes.cbStride);
        planes.cr = heif_image_get_plane(image, heif_channel_Cr, &planes.crStride);
        const int tasks = std::clamp(ThreadPool::CoreCount(), 1, 64);
        const int band = ((h + tasks - 1) / tasks + 1) & ~1;
        if (!ThreadPool::ForEach(tasks,
                [&](int i) { toYCbCr(eye, planes, std::min(h, i * band), std::min(h, (i + 1) * band)); })) {
            heif_image_release(image);
            return ResultOf<Image>::Failed(QStringLiteral("no memory for the picture to encode"));
        }

        std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heif_nclx_color_profile_alloc());
        if (nclx) {
            nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
            nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
            nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
            nclx->full_range_flag = 1;
            heif_image_set_nclx_color_profile(image, nclx.get());
        }
        return Image(image);
    }

    QByteArray exifTiff(const QByteArray& exif)
    {
        static const char kPrefix[] = "Exif\0\0";
        if (exif.startsWith(QByteArray::fromRawData(kPrefix, 6)))
            return exif.mid(6);
        return exif;
    }

    // A RATIONAL's value; nullopt when it is not one or lies outside.
    std::optional<double> rational(const TiffReader& tiff, quint32 directory, quint16 tag)
    {
        const auto entry = tiff.Find(directory, tag);
        if (!entry || (entry->type != 5 && entry->type != 10) || entry->count < 1
            || !tiff.Contains(entry->value, 8))
            return std::nullopt;
        const quint32 num = tiff.U32(entry->value), den = tiff.U32(entry->value + 4);
        if (den == 0)
            return std::nullopt;
        return entry->type == 5 ? double(num) / den : double(qint32(num)) / double(qint32(den));
    }

    std::optional<quint32> number(const TiffReader& tiff, quint32 directory, quint16 tag)
    {
        const auto entry = tiff.Find(directory, tag);
        return entry ? TiffReader::Number(*entry) : std::nullopt;
    }

    constexpr double kPi = 3.14159265358979323846;

    double degreesFor(double widthMm, double focalMm)
    {
        return 2 * std::atan(widthMm / (2 * focalMm)) * 180 / kPi;
    }

    QByteArray number(double value)
    {
        return QByteArray::number(value, 'g', 6);
    }

    // The value of prefix:name in the packet, as an attribute or as an element.
    std::optional<double> property(const QByteArray& xmp, const QByteArray& prefix, const char* name)
    {
        const QByteArray qualified = prefix + ':' + name;
        for (qsizetype at = xmp.indexOf(qualified); at >= 0; at = xmp.indexOf(qualified, at + 1)) {
            const qsizetype after = at + qualified.size();
            if (at > 0
                && (xmp[at - 1] == ' ' || xmp[at - 1] == '\t' || xmp[at - 1] == '\n' || xmp[at - 1] == '\r')
                && xmp.mid(after, 2) == "=\"") {
                const qsizetype close = xmp.indexOf('"', after + 2);
                if (close > after) {
                    bool ok = false;
                    const double value = xmp.mid(after + 2, close - after - 2).trimmed().toDouble(&ok);
                    if (ok)
                        return value;
                }
            } else if (at > 0 && xmp[at - 1] == '<' && xmp.mid(after, 1) == ">") {
                const qsizetype close = xmp.indexOf('<', after);
                if (close > after) {
                    bool ok = false;
                    const double value = xmp.mid(after + 1, close - after - 1).trimmed().toDouble(&ok);
                    if (ok)
                        return value;
                }
            }
        }
        return std::nullopt;
    }

    const char kOurDescription[] = "<rdf:Description rdf:about=\"\" xmlns:apple=\"";

    // The packet without the descriptions that an earlier write of ours added.
    QByteArray withoutOurs(QByteArray xmp)
    {
        const QByteArray ours = QByteArray(kOurDescription) + kSpatialNamespace + "\">";
        for (qsizetype at = xmp.indexOf(ours); at >= 0; at = xmp.indexOf(ours, at)) {
            const qsizetype end = xmp.indexOf("</rdf:Description>", at);
            if (end < 0)
                break;
            xmp.remove(at, end + qsizetype(sizeof "</rdf:Description>" - 1) - at);
        }
        return xmp;
    }

    QByteArray encodeError(const heif_error& error)
    {
        return error.message ? QByteArray(error.message) : QByteArray("unknown error");
    }

    heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata)
    {
        try {
            static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        } catch (const std::bad_alloc&) {
            return { heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory" };
        }
        return { heif_error_Ok, heif_suberror_Unspecified, "" };
    }

    ResultOf<QByteArray> writeFailed(const QString& reason) { return ResultOf<QByteArray>::Failed(reason); }

    // The file with each compatible brand of its `ftyp` listed once (libheif lists them again for
    // each picture it encodes). A `free` box takes the bytes the repeats held, so that no item's
    // offset moves. The file as it was when its first box is not a plain `ftyp`.
    QByteArray brandsOnce(QByteArray file)
    {
        const auto big32 = [&](qsizetype at) {
            return quint32(uchar(file[at])) << 24 | quint32(uchar(file[at + 1])) << 16
                | quint32(uchar(file[at + 2])) << 8 | quint32(uchar(file[at + 3]));
        };
        if (file.size() < 16 || file.mid(4, 4) != "ftyp")
            return file;
        const quint32 size = big32(0);
        if (size < 16 || size % 4 != 0 || qsizetype(size) > file.size())
            return file;
        QByteArray brands;
        for (qsizetype at = 16; at < qsizetype(size); at += 4) {
            const QByteArray brand = file.mid(at, 4);
            bool seen = false;
            for (qsizetype k = 0; k < brands.size() && !seen; k += 4)
                seen = brands.mid(k, 4) == brand;
            if (!seen)
                brands += brand;
        }
        const qsizetype saved = qsizetype(size) - 16 - brands.size();
        // A `free` box needs its 8-byte header.
        if (saved < 8)
            return file;
        QByteArray box;
        const auto put32 = [&box](quint32 value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                box += char((value >> shift) & 0xFF);
        };
        put32(quint32(16 + brands.size()));
        box += file.mid(4, 12) + brands;
        put32(quint32(saved));
        box += "free";
        box += QByteArray(saved - 8, '\0');
        file.replace(0, qsizetype(size), box);
        return file;
    }

    // The written file read back as a reader would: two top-level pictures, the left primary, and the
    // group naming them in order.
    QString checkWritten(const QByteArray& file, heif_item_id left, heif_item_id right, QSize size)
    {
        const Context context = readContext(file);
        if (!context)
            return QStringLiteral("libheif cannot read the file back");
        heif_item_id primary = 0;
        if (heif_context_get_number_of_top_level_images(context.get()) != 2
            || heif_context_get_primary_image_ID(context.get(), &primary).code != heif_error_Ok
            || primary != left || !heif_context_is_top_level_image_ID(context.get(), right))
            return QStringLiteral("the file read back does not hold the two pictures");
        heif_image_handle* raw = nullptr;
        if (heif_context_get_image_handle(context.get(), right, &raw).code != heif_error_Ok)
            return QStringLiteral("the right eye cannot be read back");
        const Handle handle(raw);
        if (QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()))
            != size)
            return QStringLiteral("the right eye read back has another size");
        const Found<IsoBox::Groups> groups = IsoBox::ReadGroups(file);
        const IsoBox::EntityGroup* group = IsoBox::FindGroup(groups, IsoBox::kStereoPair);
        if (!group || group->entities != std::vector<quint32> { left, right })
            return QStringLiteral("the stereo pair group does not read back");
        return {};
    }

} // namespace

bool IsHeif(const QByteArray& head)
{
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return false;
    const qsizetype size = qsizetype(quint32(uchar(head[0])) << 24 | quint32(uchar(head[1])) << 16
        | quint32(uchar(head[2])) << 8 | quint32(uchar(head[3])));
    const qsizetype end = std::min(head.size(), std::max<qsizetype>(size, 16));
    static const char* const kBrands[] = { "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1" };
    // The major brand, then the compatible brands after the minor version.
    for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)
        for (const char* brand : kBrands)
            if (std::memcmp(head.constData() + at, brand, 4) == 0)
                return true;
    return false;
}

ResultOf<Picture> Read(const QByteArray& file)
{
    if (!IsHeif(file))
        return failed(LoadError::NotAPicture, QStringLiteral("not a HEIF file"));
    const Found<IsoBox::Groups> groups = IsoBox::ReadGroups(file);
    if (!groups.Ok())
        return failed(LoadError::NotAStereoFile, groups.Sentence());
    // One context per picture, so that the two decode at once without sharing libheif's state.
    Context contexts[2] = { readContext(file), {} };
    if (!contexts[0])
        return failed(LoadError::NotAPicture, QStringLiteral("libheif cannot read the file"));

    std::vector<heif_item_id> ids;
    const IsoBox::EntityGroup* pair = IsoBox::FindGroup(groups, IsoBox::kStereoPair);
    if (pair) {
        if (pair->entities.size() != 2)
            return failed(LoadError::NotAStereoFile,
                QStringLiteral("the stereo pair group holds %1 entities, not two")
                    .arg(pair->entities.size()));
        for (quint32 id : pair->entities) {
            if (!heif_context_is_top_level_image_ID(contexts[0].get(), id))
                return failed(LoadError::NotAStereoFile,
                    QStringLiteral("the stereo pair group names item %1, which is not a top-level picture")
                        .arg(id));
        }
        if (pair->entities[0] == pair->entities[1])
            return failed(
                LoadError::NotAStereoFile, QStringLiteral("the stereo pair group names one picture twice"));
        ids.assign(pair->entities.begin(), pair->entities.end());
        contexts[1] = readContext(file);
        if (!contexts[1])
            return failed(LoadError::TooLarge, QStringLiteral("no memory to read the file"));
    } else {
        heif_item_id primary = 0;
        if (heif_context_get_primary_image_ID(contexts[0].get(), &primary).code != heif_error_Ok)
            return failed(LoadError::NotAPicture, QStringLiteral("the file has no primary picture"));
        ids.push_back(primary);
    }

    Handle handles[2];
    for (size_t i = 0; i < ids.size(); ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_context_get_image_handle(contexts[i].get(), ids[i], &raw).code != heif_error_Ok)
            return failed(LoadError::NotAPicture, QStringLiteral("picture %1 cannot be opened").arg(ids[i]));
        handles[i].reset(raw);
    }
    if (pair) {
        const QSize a(
            heif_image_handle_get_width(handles[0].get()), heif_image_handle_get_height(handles[0].get()));
        const QSize b(
            heif_image_handle_get_width(handles[1].get()), heif_image_handle_get_height(handles[1].get()));
        if (a != b)
            return failed(LoadError::NotAStereoFile,
                QStringLiteral("the two pictures of the stereo pair have different sizes (%1 x %2, %3 x %4)")
                    .arg(a.width())
                    .arg(a.height())
                    .arg(b.width())
                    .arg(b.height()));
    }

    // What the decoders will allocate, judged before they start: a grid's output can be far larger
    // than the file.
    QSize declared;
    for (size_t i = 0; i < ids.size(); ++i)
        declared = declared.expandedTo(IsoBox::ItemSize(file, ids[i]))
                       .expandedTo(QSize(heif_image_handle_get_width(handles[i].get()),
                           heif_image_handle_get_height(handles[i].get())));
    if (!declared.isEmpty()
        && !MemoryBudget::FitsLoad(
            pair ? declared.width() : (qint64(declared.width()) + 1) / 2, declared.height()))
        return failed(LoadError::TooLarge, QStringLiteral("too large for the memory"));

    // The eyes decode at once, each with its part of what one codec may take.
    const int eyeThreads = std::max(1, ThreadPool::CodecShare() / int(ids.size()));
    ResultOf<QImage> decoded[2] = { QImage(), QImage() };
    Picture picture;
    Eye* eyes[2] = { &picture.left, &picture.right };
    if (!ThreadPool::ForEach(int(ids.size()), [&](int i) {
            try {
                decoded[i] = decode(contexts[i].get(), handles[i].get(), eyeThreads);
                readMetadata(handles[i].get(), *eyes[i]);
            } catch (const std::bad_alloc&) {
                decoded[i] = ResultOf<QImage>::Failed(LoadError::TooLarge);
            }
        }))
        return failed(LoadError::TooLarge, QStringLiteral("too large for the memory"));
    for (size_t i = 0; i < ids.size(); ++i)
        if (!decoded[i])
            return failed(decoded[i].Reason(),
                ids.size() == 1 ? QStringLiteral("the picture cannot be decoded")
                    : i == 0    ? QStringLiteral("the left eye cannot be decoded")
                                : QStringLiteral("the right eye cannot be decoded"));
    if (pair && decoded[0]->size() != decoded[1]->size())
        return failed(
            LoadError::NotAStereoFile, QStringLiteral("the two pictures decode to different sizes"));
    picture.left.image = std::move(decoded[0]).Value();
    picture.right.image = std::move(decoded[1]).Value();
    picture.stereo = pair != nullptr;
    return picture;
}

QSize DeclaredPictureSize(const QByteArray& file, bool* pStereo)
{
    const Found<IsoBox::Groups> groups = IsoBox::ReadGroups(file);
    const IsoBox::EntityGroup* pair = IsoBox::FindGroup(groups, IsoBox::kStereoPair);
    if (pStereo)
        *pStereo = pair && pair->entities.size() == 2;
    if (pair && pair->entities.size() == 2) {
        const QSize a = IsoBox::ItemSize(file, pair->entities[0]),
                    b = IsoBox::ItemSize(file, pair->entities[1]);
        return a.isValid() && b.isValid() ? a.expandedTo(b) : QSize();
    }
    return IsoBox::ItemSize(file, IsoBox::PrimaryItem(file));
}

std::optional<double> FieldOfViewFromExif(const QByteArray& exifBlock, int nEyeWidth, int nEyeHeight)
{
    const QByteArray exif = exifTiff(exifBlock);
    const TiffReader tiff(exif, 0, exif.size());
    if (!tiff.IsValid() || nEyeWidth <= 0 || nEyeHeight <= 0)
        return std::nullopt;
    const auto sub = number(tiff, tiff.FirstDirectory(), kExifDirectoryTag);
    if (!sub)
        return std::nullopt;
    const bool landscapeEye = nEyeWidth >= nEyeHeight;
    const auto focal = rational(tiff, *sub, 0x920A);
    const auto xRes = rational(tiff, *sub, 0xA20E), yRes = rational(tiff, *sub, 0xA20F);
    const auto xPixels = number(tiff, *sub, 0xA002), yPixels = number(tiff, *sub, 0xA003);
    const quint32 unit = number(tiff, *sub, 0xA210).value_or(2);
    const double unitMm = unit == 3 ? 10.0 : unit == 4 ? 1.0 : 25.4;
    if (focal && *focal > 0 && xRes && *xRes > 0 && xPixels && *xPixels > 0) {
        // The sensor's side that runs across the eye: the other one when the picture was turned.
        const bool landscapeSensor = !yPixels || *xPixels >= *yPixels;
        const bool across = landscapeSensor == landscapeEye || !yRes || !yPixels || *yRes <= 0;
        const double widthMm = across ? *xPixels / *xRes * unitMm : *yPixels / *yRes * unitMm;
        if (widthMm > 0)
            return degreesFor(widthMm, *focal);
    }
    const auto focal35 = number(tiff, *sub, 0xA405);
    if (focal35 && *focal35 > 0) {
        const double diagonal = std::hypot(36.0, 24.0);
        return degreesFor(diagonal * nEyeWidth / std::hypot(double(nEyeWidth), double(nEyeHeight)), *focal35);
    }
    return std::nullopt;
}

std::optional<Spatial> ReadSpatial(const QByteArray& xmp)
{
    const QByteArray declaration = QByteArray("=\"") + kSpatialNamespace + '"';
    const qsizetype at = xmp.indexOf(declaration);
    if (at < 0)
        return std::nullopt;
    const qsizetype xmlns = xmp.lastIndexOf("xmlns:", at);
    if (xmlns < 0)
        return std::nullopt;
    const QByteArray prefix = xmp.mid(xmlns + 6, at - xmlns - 6);
    const auto fov = property(xmp, prefix, "HorizontalFOV");
    const auto baseline = property(xmp, prefix, "Baseline");
    const auto disparity = property(xmp, prefix, "HorizontalDisparityAdjustment");
    if (!fov && !baseline && !disparity)
        return std::nullopt;
    Spatial spatial;
    spatial.horizontalFovDegrees = fov.value_or(kDefaultFovDegrees);
    spatial.baselineMm = baseline.value_or(kDefaultBaselineMm);
    spatial.disparityAdjustment = disparity.value_or(0);
    return spatial;
}

QByteArray WithSpatial(const QByteArray& xmpIn, const Spatial& spatial)
{
    const QByteArray description = QByteArray(kOurDescription) + kSpatialNamespace + "\">"
        + "<apple:HorizontalFOV>" + number(spatial.horizontalFovDegrees) + "</apple:HorizontalFOV>"
        + "<apple:Baseline>" + number(spatial.baselineMm) + "</apple:Baseline>"
        + "<apple:HorizontalDisparityAdjustment>" + number(spatial.disparityAdjustment)
        + "</apple:HorizontalDisparityAdjustment></rdf:Description>";
    QByteArray xmp = withoutOurs(xmpIn);
    const qsizetype rdf = xmp.indexOf("<rdf:RDF");
    const qsizetype open = rdf < 0 ? -1 : xmp.indexOf('>', rdf);
    if (open < 0)
        return QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">")
            + description + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    return xmp.insert(open + 1, description);
}

int EncoderQuality(int nQuality)
{
    const int q = std::clamp(nQuality, 1, 100);
    return q <= 90 ? (q * 50 + 45) / 90 : 50 + (q - 90) * 4;
}

ResultOf<QByteArray> Write(const Eye& left, const Eye& right, const WriteOptions& options)
{
    const QSize size = left.image.size();
    if (left.image.isNull() || right.image.isNull() || right.image.size() != size)
        return writeFailed(QStringLiteral("the two eyes must be pictures of one size"));
    if (size.width() < 16 || size.height() < 16)
        return writeFailed(QStringLiteral("the HEVC encoder takes pictures of 16 x 16 pixels or more"));
    startLibrary();
    // Held until the encoder and its threads are gone.
    const ThreadPool::CodecThreads threads(ThreadPool::CodecShare());
    const Context context(heif_context_alloc());
    if (!context)
        return writeFailed(QStringLiteral("no memory for the encoder"));
    heif_encoder* rawEncoder = nullptr;
    heif_error error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
    if (error.code != heif_error_Ok)
        return writeFailed(QStringLiteral("no HEVC encoder: %1").arg(QString::fromUtf8(encodeError(error))));
    const std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), EncoderQuality(options.quality));
    heif_encoder_set_logging_level(encoder.get(), 0);
    // Two 12-megapixel eyes in about two seconds: x265's fastest preset, without the costly partition
    // searches that libheif turns on over any preset (rectangular and asymmetric partitions, no early
    // skip), which gain little on still pictures at this quality.
    heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");
    for (const auto& [name, value] : { std::pair { "x265:rect", "0" }, { "x265:amp", "0" },
             { "x265:rskip", "1" }, { "x265:limit-modes", "1" } })
        heif_encoder_set_parameter_string(encoder.get(), name, value);

    // x265's threads come from the codecs' share of the machine: one frame thread, and the rest as
    // the workers of its pool (none when the share gives one thread).
    heif_encoder_set_parameter_string(encoder.get(), "x265:frame-threads", "1");
    heif_encoder_set_parameter_string(encoder.get(), "x265:pools",
        threads.Granted() > 1 ? QByteArray::number(threads.Granted() - 1).constData() : "none");
    heif_encoder_set_parameter_string(encoder.get(), "x265:lookahead-threads", "0");

    Spatial spatial;
    spatial.horizontalFovDegrees = options.horizontalFovDegrees.value_or(
        FieldOfViewFromExif(left.exif, size.width(), size.height()).value_or(kDefaultFovDegrees));
    spatial.baselineMm = options.baselineMm.value_or(kDefaultBaselineMm);
    spatial.disparityAdjustment = options.disparityAdjustment;

    heif_item_id ids[2] = { 0, 0 };
    const Eye* eyes[2] = { &left, &right };
    for (int i = 0; i < 2; ++i) {
        ResultOf<Image> prepared = yuvImage(eyes[i]->image.format() == QImage::Format_RGB32
                ? eyes[i]->image
                : eyes[i]->image.convertToFormat(QImage::Format_RGB32));
        if (!prepared)
            return writeFailed(prepared.Sentence());
        const Image image = std::move(prepared).Value();
        heif_image_handle* rawHandle = nullptr;
        error = heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle);
        const Handle handle(rawHandle);
        if (error.code != heif_error_Ok || !handle)
            return writeFailed(QStringLiteral("the %1 eye cannot be encoded: %2")
                                   .arg(i == 0 ? QStringLiteral("left") : QStringLiteral("right"),
                                       QString::fromUtf8(encodeError(error))));
        // The new picture is the top-level one not seen before.
        heif_item_id top[2] = { 0, 0 };
        const int count = heif_context_get_list_of_top_level_image_IDs(context.get(), top, 2);
        ids[i] = i == 0 ? top[0] : (top[0] == ids[0] ? top[1] : top[0]);
        if (count != i + 1 || ids[i] == 0)
            return writeFailed(QStringLiteral("the encoded pictures cannot be told apart"));
        if (i == 0)
            heif_context_set_primary_image(context.get(), handle.get());
        const QByteArray exif = upright(exifTiff(eyes[i]->exif));
        if (TiffReader(exif, 0, exif.size()).IsValid())
            heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()));
        const QByteArray xmp = WithSpatial(eyes[i]->xmp, spatial);
        heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.constData(), int(xmp.size()));
    }

    QByteArray bytes;
    heif_writer writer { 1, appendBytes };
    error = heif_context_write(context.get(), &writer, &bytes);
    if (error.code != heif_error_Ok)
        return writeFailed(
            QStringLiteral("the file cannot be written: %1").arg(QString::fromUtf8(encodeError(error))));
    bytes = brandsOnce(std::move(bytes));
    ResultOf<QByteArray> grouped = IsoBox::AddGroup(bytes, IsoBox::kStereoPair, { ids[0], ids[1] });
    if (!grouped)
        return writeFailed(
            QStringLiteral("the stereo pair group cannot be added: %1").arg(grouped.Sentence()));
    const QString reason = checkWritten(grouped.Value(), ids[0], ids[1], size);
    if (!reason.isEmpty())
        return writeFailed(reason);
    return grouped;
}

ResultOf<QImage> ReadDepth(const QByteArray& file, qint64 nMaxPixels)
{
    const auto fail = [](const QString& reason) { return ResultOf<QImage>::Failed(reason); };
    if (!IsHeif(file))
        return QImage();
    const Context context = readContext(file);
    heif_item_id primary = 0;
    if (!context || heif_context_get_primary_image_ID(context.get(), &primary).code != heif_error_Ok)
        return QImage();
    heif_image_handle* raw = nullptr;
    if (heif_context_get_image_handle(context.get(), primary, &raw).code != heif_error_Ok)
        return QImage();
    const Handle handle(raw);
    heif_item_id depthId = 0;
    if (!heif_image_handle_has_depth_image(handle.get())
        || heif_image_handle_get_list_of_depth_image_IDs(handle.get(), &depthId, 1) != 1)
        return QImage();
    raw = nullptr;
    if (heif_image_handle_get_depth_image_handle(handle.get(), depthId, &raw).code != heif_error_Ok)
        return fail(QStringLiteral("its depth image cannot be opened"));
    const Handle depthHandle(raw);
    const int w = heif_image_handle_get_width(depthHandle.get()),
              h = heif_image_handle_get_height(depthHandle.get());
    if (w <= 0 || h <= 0)
        return fail(QStringLiteral("its depth image has no size"));
    if (qint64(w) * h > nMaxPixels)
        return fail(QStringLiteral("its depth image (%1x%2) is too large").arg(w).arg(h));
    // Distance grows with the value only for uniform Z; inverse Z and disparity grow nearer.
    bool bDistance = false;
    const heif_depth_representation_info* info = nullptr;
    if (heif_image_handle_get_depth_image_representation_info(handle.get(), depthId, &info) && info) {
        bDistance = info->depth_representation_type == heif_depth_representation_type_uniform_Z;
        heif_depth_representation_info_free(info);
    }
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options)
        return fail(QStringLiteral("no memory for its depth image"));
    options->convert_hdr_to_8bit = 1;
    heif_image* decodedRaw = nullptr;
    const heif_error error = heif_decode_image(
        depthHandle.get(), &decodedRaw, heif_colorspace_monochrome, heif_chroma_monochrome, options.get());
    const Image decoded(decodedRaw);
    if (error.code != heif_error_Ok || !decoded)
        return fail(QStringLiteral("its depth image cannot be decoded"));
    const int dw = heif_image_get_width(decoded.get(), heif_channel_Y);
    const int dh = heif_image_get_height(decoded.get(), heif_channel_Y);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_Y, &stride);
    if (!pixels || dw <= 0 || dh <= 0 || qint64(dw) * dh > nMaxPixels || stride < dw)
        return fail(QStringLiteral("its depth image cannot be decoded"));
    QImage depth(dw, dh, QImage::Format_Grayscale8);
    if (depth.isNull())
        return fail(QStringLiteral("no memory for its depth image"));
    for (int y = 0; y < dh; ++y) {
        const uint8_t* in = pixels + qsizetype(y) * stride;
        uchar* out = depth.scanLine(y);
        for (int x = 0; x < dw; ++x)
            out[x] = bDistance ? uchar(255 - in[x]) : in[x];
    }
    return depth;
}

} // namespace SpatialHeic
