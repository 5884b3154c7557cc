// Writes the seed corpora of the fuzz targets: make_seeds DIR gives DIR/stereofile, DIR/pictures,
// DIR/scanint, DIR/interchange and DIR/isobox, each with a few small valid inputs.

#include "engine/codec/ImageCodec.h"
#include "engine/formats/IsoBox.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/PnsChunk.h"
#include "engine/formats/Vr180.h"
#include "engine/pair/StereoPair.h"
#include "tests/GifWriter.h"
#include "tests/HeifGrid.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <vector>

namespace {

// A side-by-side picture whose colours change across both axes, so that every codec has real work.
QImage gradientPair(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, x < w / 2 ? 40 : 200));
    return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A four-colour GIF: red and cyan halves, their colours exchanged on every other row.
QByteArray tinyGif(int w, int h)
{
    QImage indexed(w, h, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 255), qRgb(255, 255, 255) });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indexed.setPixel(x, y, uint((x < w / 2 ? 1 : 2) ^ (y & 1)));
    return Fixtures::gif(indexed);
}

QByteArray be(quint32 value, int nBytes)
{
    QByteArray bytes;
    for (int i = nBytes - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray box(const char* type, const QByteArray& payload)
{
    return be(quint32(8 + payload.size()), 4) + QByteArray(type, 4) + payload;
}

// ftyp, meta (hdlr, pitm, iinf with two HEVC items, iloc placing them in mdat) and mdat; with
// groupListFirst an empty grpl before the iloc, which an added group then moves.
QByteArray boxesOfTwoPictures(bool groupListFirst = false)
{
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
    const QByteArray fullBox(4, '\0');
    auto meta = [&](quint32 dataAt) {
        QByteArray infe;
        for (quint32 id : { 1u, 2u })
            infe += box("infe", be(0x02000000, 4) + be(id, 2) + be(0, 2) + "hvc1" + QByteArray(1, '\0'));
        QByteArray iloc = be(0x01000000, 4) + be(0x4400, 2) + be(2, 2);
        for (quint32 id : { 1u, 2u })
            iloc += be(id, 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(dataAt + 8 * (id - 1), 4) + be(8, 4);
        return box("meta",
            fullBox + box("hdlr", fullBox + be(0, 4) + "pict" + QByteArray(13, '\0'))
                + box("pitm", fullBox + be(1, 2)) + box("iinf", fullBox + be(2, 2) + infe)
                + (groupListFirst ? box("grpl", QByteArray()) : QByteArray()) + box("iloc", iloc));
    };
    const qsizetype dataAt = ftyp.size() + meta(0).size() + 8;
    return ftyp + meta(quint32(dataAt)) + box("mdat", QByteArray(16, '\x5A'));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : { "stereofile", "pictures", "scanint", "interchange", "isobox" })
        root.mkpath(QString::fromLatin1(sub));
    bool ok = true;

    const QImage picture = gradientPair(16, 6);
    for (const char* format : { "jpeg", "png", "bmp" }) {
        QImageWriter writer(
            root.filePath(QStringLiteral("pictures/seed.%1").arg(QLatin1String(format))), format);
        ok = writer.write(picture) && ok;
    }
    ok = writeBytes(root.filePath(QStringLiteral("pictures/seed.gif")), tinyGif(16, 6)) && ok;

    // Stereo files from the engine's own writer: one plain, one cropped with the eyes offset.
    const QString sideBySide = root.filePath(QStringLiteral("pictures/seed.png"));
    for (int variant = 0; variant < 2; ++variant) {
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(sideBySide, &dc);
        if (variant == 1) {
            pair.m_nShiftX = 1;
            pair.m_nShiftY = -1;
            pair.Compose();
        }
        const QString path = root.filePath(QStringLiteral("stereofile/seed%1.vzp").arg(variant));
        ok = pair.m_bLoaded
            && pair.SaveStereoFile(path, pair.m_nOutWidth, pair.m_nOutHeight, 50 + 40 * variant) == 1 && ok;
    }

    // Multi-picture files from the engine's writer, the second eye carrying an Exif orientation, and
    // a cross-eyed picture.
    const QByteArray eye = ImageCodec::EncodeJpeg(gradientPair(8, 6), 60).Value();
    QByteArray turned = eye;
    turned.insert(2,
        QByteArray("\xFF\xE1\x00\x22"
                   "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
            36));
    ok = writeBytes(root.filePath(QStringLiteral("interchange/seed0.mpo")), Mpo::Build(eye, eye).Value()) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("interchange/seed1.mpo")), Mpo::Build(eye, turned).Value()) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("interchange/seed2.jps")), turned) && ok;
    // A VR180 photo whose right eye (noise, which compresses badly) needs the extended XMP.
    QImage vrEye(320, 200, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < vrEye.height(); ++y)
        for (int x = 0; x < vrEye.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            vrEye.setPixel(x, y, 0xFF000000u | (noise >> 8));
        }
    const QByteArray vr
        = Vr180::Write(vrEye, vrEye.mirrored(true, false), Metadata(), Metadata(), 95).Value();
    ok = !vr.isEmpty() && writeBytes(root.filePath(QStringLiteral("interchange/seed3.vr.jpg")), vr) && ok;

    // The boxes of a HEIF file of two pictures (no coded pictures: the box reader does not look at
    // them), without and with a stereo pair group; a JPS with its descriptor and a PNS with its chunk.
    const QByteArray heif = boxesOfTwoPictures();
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed0.heic")), heif) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed3.heic")),
             IsoBox::AddGroup(heif, IsoBox::kStereoPair, { 2, 1 }).Value())
        && ok;
    const QByteArray listFirst = boxesOfTwoPictures(true);
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed4.heic")), listFirst) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed5.heic")),
             IsoBox::AddGroup(listFirst, IsoBox::kStereoPair, { 1, 2 }).Value())
        && ok;
    // Two grids of 2 x 2 tiles (a stand-in for the coded tile: only the boxes are read), one whose
    // `ispe` says less than its descriptor.
    HeifGrid::Tile tile;
    tile.side = 64;
    tile.hvcC = HeifGrid::box("hvcC", QByteArray(23, '\0'));
    tile.data = QByteArray(16, '\x5A');
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed6.heic")), HeifGrid::Build(tile, 2)) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed7.heic")), HeifGrid::Build(tile, 2, 16)) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("isobox/seed1.jps")), JpsDescriptor::Insert(eye)) && ok;
    {
        QByteArray png;
        QBuffer buffer(&png);
        ok = buffer.open(QIODevice::WriteOnly) && gradientPair(8, 2).save(&buffer, "png") && ok;
        ok = writeBytes(root.filePath(QStringLiteral("isobox/seed2.pns")), PnsChunk::Insert(png, 0)) && ok;
    }

    const char* numbers[] = { "0", "75", " -12\t", "+100", "2147483648", "-99999999999", "007", "1 2" };
    int n = 0;
    for (const char* number : numbers)
        ok = writeBytes(root.filePath(QStringLiteral("scanint/seed%1").arg(n++)), QByteArray(number)) && ok;

    if (!ok)
        std::fprintf(stderr, "make_seeds: some seeds could not be written\n");
    return ok ? 0 : 1;
}
