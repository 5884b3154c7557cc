#pragma once

#include "engine/formats/IsoBox.h"

#include <QByteArray>
#include <QSize>

#include <libheif/heif.h>

#include <cstring>
#include <optional>
#include <vector>

// HEIF files of two grid pictures, as cameras write large pictures: each eye a grid of tiles, all of
// them one small HEVC picture coded once by libheif, so that a file of kilobytes declares (and
// decodes to) pictures of any size. A stereo pair group ties the two grids.
namespace HeifGrid {

inline QByteArray be(quint64 value, int nBytes)
{
    QByteArray bytes;
    for (int i = nBytes - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

inline QByteArray box(const char* type, const QByteArray& payload)
{
    return be(quint64(8 + payload.size()), 4) + QByteArray(type, 4) + payload;
}

inline QByteArray fullBox(const char* type, quint32 versionAndFlags, const QByteArray& payload)
{
    return box(type, be(versionAndFlags, 4) + payload);
}

// One grey square tile as libheif codes it: its decoder configuration box and its coded bytes.
struct Tile {
    int side = 0;
    QByteArray hvcC; // the whole box
    QByteArray data;
    bool ok() const { return side > 0 && !hvcC.isEmpty() && !data.isEmpty(); }
};

inline heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

inline Tile EncodeTile(int nSide)
{
    Tile tile;
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    heif_encoder* encoder = nullptr;
    QByteArray file;
    bool ok = heif_image_create(nSide, nSide, heif_colorspace_YCbCr, heif_chroma_420, &image).code
        == heif_error_Ok;
    for (heif_channel channel : { heif_channel_Y, heif_channel_Cb, heif_channel_Cr }) {
        const int side = channel == heif_channel_Y ? nSide : nSide / 2;
        ok = ok && heif_image_add_plane(image, channel, side, side, 8).code == heif_error_Ok;
        int stride = 0;
        uint8_t* plane = ok ? heif_image_get_plane(image, channel, &stride) : nullptr;
        for (int y = 0; plane && y < side; ++y)
            std::memset(
                plane + qsizetype(y) * stride, channel == heif_channel_Y ? 100 + y % 50 : 128, size_t(side));
    }
    ok = ok
        && heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code
            == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 50);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok;
        heif_writer writer { 1, appendTo };
        ok = ok && heif_context_write(context, &writer, &file).code == heif_error_Ok;
    }
    if (encoder)
        heif_encoder_release(encoder);
    if (image)
        heif_image_release(image);
    heif_context_free(context);
    if (!ok)
        return tile;
    // The configuration box from the property container, the coded bytes from the item's location.
    const std::optional<IsoBox::Box> meta = IsoBox::FindMeta(file);
    if (!meta)
        return tile;
    for (const IsoBox::Box& child : IsoBox::Read(file, meta->payload + 4, meta->end).boxes) {
        if (child.type != IsoBox::FourCC("iprp"))
            continue;
        for (const IsoBox::Box& ipco : IsoBox::Read(file, child.payload, child.end).boxes)
            for (const IsoBox::Box& property : IsoBox::Read(file, ipco.payload, ipco.end).boxes)
                if (ipco.type == IsoBox::FourCC("ipco") && property.type == IsoBox::FourCC("hvcC"))
                    tile.hvcC = file.mid(property.start, property.end - property.start);
    }
    const std::vector<IsoBox::ItemExtent> extents = IsoBox::ItemExtents(file);
    if (extents.size() == 1 && extents[0].inThisFile)
        tile.data = file.mid(qsizetype(extents[0].offset), qsizetype(extents[0].length));
    tile.side = nSide;
    return tile;
}

// Items 1 and 2 are the left and the right grid of nAcross x nAcross tiles (items 3 on), the left one
// primary. Each grid's output size is the tiles' (its descriptor and its `ispe` agree, as libheif
// writes them), unless ispeSide says another `ispe`. Every tile item points at the same coded bytes.
inline QByteArray Build(const Tile& tile, int nAcross, int ispeSide = 0)
{
    const int tiles = nAcross * nAcross;
    const quint64 side = quint64(tile.side) * quint64(nAcross);
    const int items = 2 + 2 * tiles;
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
    auto meta = [&](quint64 dataAt) {
        QByteArray infe;
        for (int id = 1; id <= items; ++id)
            infe += fullBox("infe", id <= 2 ? 0x02000000 : 0x02000001,
                be(quint64(id), 2) + be(0, 2) + (id <= 2 ? "grid" : "hvc1") + QByteArray(1, '\0'));
        QByteArray references;
        for (int g = 0; g < 2; ++g) {
            QByteArray dimg = be(quint64(g + 1), 2) + be(quint64(tiles), 2);
            for (int t = 0; t < tiles; ++t)
                dimg += be(quint64(3 + g * tiles + t), 2);
            references += box("dimg", dimg);
        }
        const QByteArray ipco = box("ipco",
            tile.hvcC + fullBox("ispe", 0, be(quint64(tile.side), 4) + be(quint64(tile.side), 4))
                + fullBox("ispe", 0,
                    be(ispeSide > 0 ? quint64(ispeSide) : side, 4)
                        + be(ispeSide > 0 ? quint64(ispeSide) : side, 4)));
        QByteArray associations = be(quint64(items), 4);
        for (int id = 1; id <= items; ++id)
            associations += id <= 2 ? be(quint64(id), 2) + be(1, 1) + be(0x03, 1)
                                    : be(quint64(id), 2) + be(2, 1) + be(0x81, 1) + be(0x02, 1);
        // The coded tile first, then the two grid descriptors (16-bit sizes when they fit).
        const bool wide = side > 0xFFFF;
        QByteArray locations = be(0x4400, 2) + be(quint64(items), 2);
        const quint64 descriptorAt = dataAt + quint64(tile.data.size());
        const int descriptorSize = wide ? 12 : 8;
        for (int id = 1; id <= items; ++id)
            locations += be(quint64(id), 2) + be(0, 2) + be(1, 2)
                + (id <= 2 ? be(descriptorAt + quint64(descriptorSize * (id - 1)), 4)
                            + be(quint64(descriptorSize), 4)
                           : be(dataAt, 4) + be(quint64(tile.data.size()), 4));
        return fullBox("meta", 0,
            fullBox("hdlr", 0, be(0, 4) + "pict" + QByteArray(13, '\0')) + fullBox("pitm", 0, be(1, 2))
                + fullBox("iloc", 0, locations) + fullBox("iinf", 0, be(quint64(items), 2) + infe)
                + fullBox("iref", 0, references) + box("iprp", ipco + fullBox("ipma", 0, associations))
                + box(
                    "grpl", fullBox("ster", 0, be(quint64(items + 1), 4) + be(2, 4) + be(1, 4) + be(2, 4))));
    };
    const bool wide = side > 0xFFFF;
    QByteArray descriptor = be(0, 1) + be(wide ? 1 : 0, 1) + be(quint64(nAcross - 1), 1)
        + be(quint64(nAcross - 1), 1) + be(side, wide ? 4 : 2) + be(side, wide ? 4 : 2);
    const quint64 dataAt = quint64(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(dataAt) + box("mdat", tile.data + descriptor + descriptor);
}

} // namespace HeifGrid
