#pragma once

#include "engine/formats/IsoBox.h"

#include <QByteArray>
#include <QImage>

#include <libheif/heif.h>

#include <optional>
#include <utility>

// A one-picture HEIF whose primary picture carries a depth image, as phones write portrait photos.
// libheif cannot write a depth image, but it writes an alpha channel the same way: a second HEVC
// item, referenced to the colour item by `auxl`, with an `auxC` property naming its kind. So the depth
// is coded as the colour picture's alpha, and the boxes are then edited in place (no size changes, no
// offsets moved): the `auxC` names a depth image instead, and the depth item is hidden.
namespace HeifDepth {

inline heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

inline quint32 be32(const QByteArray& bytes, qsizetype at)
{
    return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16
        | quint32(uchar(bytes[at + 2])) << 8 | quint32(uchar(bytes[at + 3]));
}

// The colour picture coded with depth (grey, of the same size) as its alpha; empty on failure.
inline QByteArray EncodeWithAlpha(const QImage& colour, const QImage& depth, int nQuality)
{
    const QImage rgb = colour.convertToFormat(QImage::Format_RGB32);
    const QImage grey = depth.convertToFormat(QImage::Format_Grayscale8);
    if (rgb.size() != grey.size())
        return {};
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    heif_encoder* encoder = nullptr;
    QByteArray file;
    bool ok = heif_image_create(
                  rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image)
                  .code
        == heif_error_Ok;
    ok = ok
        && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code
            == heif_error_Ok;
    int stride = 0;
    uint8_t* plane = ok ? heif_image_get_plane(image, heif_channel_interleaved, &stride) : nullptr;
    for (int y = 0; plane && y < rgb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const uchar* d = grey.constScanLine(y);
        uint8_t* out = plane + qsizetype(y) * stride;
        for (int x = 0; x < rgb.width(); ++x) {
            out[4 * x] = uint8_t(qRed(in[x]));
            out[4 * x + 1] = uint8_t(qGreen(in[x]));
            out[4 * x + 2] = uint8_t(qBlue(in[x]));
            out[4 * x + 3] = d[x];
        }
    }
    ok = ok && plane
        && heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code
            == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, nQuality);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->save_alpha_channel = 1;
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok;
        heif_encoding_options_free(options);
        heif_writer writer { 1, appendTo };
        ok = ok && heif_context_write(context, &writer, &file).code == heif_error_Ok;
    }
    if (encoder)
        heif_encoder_release(encoder);
    if (image)
        heif_image_release(image);
    heif_context_free(context);
    return ok ? file : QByteArray();
}

struct Item {
    quint32 id = 0;
    qsizetype flagsAt = -1; // the last byte of its `infe` flags
};

// The auxiliary item: the one `auxl` reference's source in `iref`; 0 when there is not exactly one.
inline quint32 AuxiliaryItem(const QByteArray& file, const IsoBox::Box& meta)
{
    quint32 found = 0;
    int count = 0;
    for (const IsoBox::Box& child : IsoBox::Read(file, meta.payload + 4, meta.end).boxes) {
        if (child.type != IsoBox::FourCC("iref") || child.end - child.payload < 4)
            continue;
        const bool wide = file[child.payload] != 0; // version 1: 32-bit ids
        for (const IsoBox::Box& ref : IsoBox::Read(file, child.payload + 4, child.end).boxes)
            if (ref.type == IsoBox::FourCC("auxl") && ref.end - ref.payload >= (wide ? 4 : 2)) {
                found = wide ? be32(file, ref.payload)
                             : quint32(uchar(file[ref.payload])) << 8 | uchar(file[ref.payload + 1]);
                ++count;
            }
    }
    return count == 1 ? found : 0;
}

// The file with the alpha item turned into a depth image of the primary picture, hidden; empty when
// the boxes are not those libheif writes for one alpha channel.
inline QByteArray AlphaToDepth(QByteArray file)
{
    const std::optional<IsoBox::Box> meta = IsoBox::FindMeta(file);
    if (!meta)
        return {};
    const quint32 auxiliary = AuxiliaryItem(file, *meta);
    if (auxiliary == 0)
        return {};
    static const QByteArray alphaType("urn:mpeg:hevc:2015:auxid:1");
    int renamed = 0, hidden = 0;
    for (const IsoBox::Box& child : IsoBox::Read(file, meta->payload + 4, meta->end).boxes) {
        if (child.type == IsoBox::FourCC("iprp")) {
            for (const IsoBox::Box& ipco : IsoBox::Read(file, child.payload, child.end).boxes)
                for (const IsoBox::Box& property : IsoBox::Read(file, ipco.payload, ipco.end).boxes)
                    if (ipco.type == IsoBox::FourCC("ipco") && property.type == IsoBox::FourCC("auxC")
                        && file.mid(property.payload + 4, alphaType.size()) == alphaType) {
                        // Same length: "...:auxid:2" is a depth image.
                        file[property.payload + 4 + alphaType.size() - 1] = '2';
                        ++renamed;
                    }
        } else if (child.type == IsoBox::FourCC("iinf") && child.end - child.payload >= 6) {
            const qsizetype first = child.payload + (file[child.payload] == 0 ? 6 : 8);
            for (const IsoBox::Box& infe : IsoBox::Read(file, first, child.end).boxes) {
                if (infe.type != IsoBox::FourCC("infe") || infe.end - infe.payload < 8)
                    continue;
                const int version = uchar(file[infe.payload]);
                const quint32 id = version >= 3
                    ? be32(file, infe.payload + 4)
                    : quint32(uchar(file[infe.payload + 4])) << 8 | uchar(file[infe.payload + 5]);
                if (version >= 2 && id == auxiliary) {
                    file[infe.payload + 3] = char(uchar(file[infe.payload + 3]) | 1);
                    ++hidden;
                }
            }
        }
    }
    return renamed == 1 && hidden == 1 ? file : QByteArray();
}

// Where the depth item's coded bytes lie (one extent in this file); {0, 0} when not so.
inline std::pair<qsizetype, qsizetype> DepthData(const QByteArray& file)
{
    const std::optional<IsoBox::Box> meta = IsoBox::FindMeta(file);
    const quint32 auxiliary = meta ? AuxiliaryItem(file, *meta) : 0;
    std::pair<qsizetype, qsizetype> found { 0, 0 };
    int count = 0;
    for (const IsoBox::ItemExtent& extent : IsoBox::ItemExtents(file))
        if (extent.item == auxiliary && extent.inThisFile && extent.length > 0
            && extent.offset + extent.length <= quint64(file.size())) {
            found = { qsizetype(extent.offset), qsizetype(extent.length) };
            ++count;
        }
    return count == 1 ? found : std::pair<qsizetype, qsizetype> { 0, 0 };
}

} // namespace HeifDepth
