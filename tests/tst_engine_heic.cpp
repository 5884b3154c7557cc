#include "engine/codec/ImageCodec.h"
#include "engine/codec/TiffReader.h"
#include "engine/core/MemoryBudget.h"
#include "engine/formats/IsoBox.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include "AddressSpaceCeiling.h"
#include "Fixtures.h"
#include "HeifGrid.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <libheif/heif.h>

#include <memory>
#include <vector>

// Spatial HEIC: files that libheif encodes here and that the box writer gives a stereo pair group,
// read back with libheif and the box reader; groups that lie, damaged group lists, transforms and
// colour profiles, and the metadata headsets read.
namespace {

// Blocks of one colour survive HEVC: the quadrant colours of a w x h picture.
using Fixtures::quadrants;

const QRgb kRed = qRgb(220, 30, 30), kGreen = qRgb(30, 200, 40), kBlue = qRgb(30, 40, 220),
           kYellow = qRgb(230, 220, 40), kGray = qRgb(128, 128, 128), kWhite = qRgb(240, 240, 240);

QImage leftEye(int w = 64, int h = 48)
{
    return quadrants(w, h, kRed, kGreen, kBlue, kYellow);
}
QImage rightEye(int w = 64, int h = 48)
{
    return quadrants(w, h, kGray, kWhite, kYellow, kRed);
}

bool near(QRgb a, QRgb b, int tolerance = 14)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The middle of each quadrant is as in the picture it came from.
bool sameQuadrants(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return false;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            const int x = got.width() / 4 + qx * got.width() / 2,
                      y = got.height() / 4 + qy * got.height() / 2;
            if (!near(got.pixel(x, y), want.pixel(x, y))) {
                qWarning("quadrant (%d, %d): %08x, not %08x", qx, qy, got.pixel(x, y), want.pixel(x, y));
                return false;
            }
        }
    return true;
}

struct HeifContext {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context { heif_context_alloc(),
        heif_context_free };
};

heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

struct Encoded {
    QByteArray bytes;
    std::vector<heif_item_id> ids; // in the order the pictures were given
};

// A HEIF that libheif alone writes: the pictures as top-level images (the first primary), no group.
Encoded encodePictures(const std::vector<QImage>& pictures,
    heif_orientation orientation = heif_orientation_normal, const QByteArray& icc = QByteArray())
{
    Encoded encoded;
    HeifContext ctx;
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.context.get(), heif_compression_HEVC, &encoder).code
        != heif_error_Ok)
        return encoded;
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    for (const QImage& picture : pictures) {
        heif_image* image = nullptr;
        heif_image_create(
            picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                uint8_t* out = plane + y * stride + 3 * x;
                out[0] = uint8_t(qRed(p));
                out[1] = uint8_t(qGreen(p));
                out[2] = uint8_t(qBlue(p));
            }
        if (!icc.isEmpty())
            heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size()));
        std::vector<heif_item_id> before(8);
        const int had = heif_context_get_list_of_top_level_image_IDs(ctx.context.get(), before.data(), 8);
        heif_context_encode_image(ctx.context.get(), image, encoder, options, nullptr);
        heif_image_release(image);
        std::vector<heif_item_id> after(8);
        const int now = heif_context_get_list_of_top_level_image_IDs(ctx.context.get(), after.data(), 8);
        for (int i = 0; i < now; ++i)
            if (std::find(before.begin(), before.begin() + had, after[size_t(i)]) == before.begin() + had)
                encoded.ids.push_back(after[size_t(i)]);
    }
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_writer writer { 1, appendBytes };
    heif_context_write(ctx.context.get(), &writer, &encoded.bytes);
    return encoded;
}

// What libheif itself reads in a file: its top-level images and the primary one.
struct LibheifView {
    bool read = false;
    std::vector<heif_item_id> topLevel;
    heif_item_id primary = 0;
};
LibheifView viewOf(const QByteArray& bytes)
{
    LibheifView view;
    HeifContext ctx;
    if (heif_context_read_from_memory_without_copy(
            ctx.context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code
        != heif_error_Ok)
        return view;
    view.read = true;
    view.topLevel.resize(size_t(heif_context_get_number_of_top_level_images(ctx.context.get())));
    heif_context_get_list_of_top_level_image_IDs(
        ctx.context.get(), view.topLevel.data(), int(view.topLevel.size()));
    heif_context_get_primary_image_ID(ctx.context.get(), &view.primary);
    return view;
}

// A little-endian Exif TIFF: IFD0 (with the orientation when given) pointing to an Exif directory
// holding the given SHORT, LONG and RATIONAL entries, in tag order.
struct ExifEntry {
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG, 5 RATIONAL
    quint32 value;
    quint32 denominator = 1;
};
QByteArray exifWith(const std::vector<ExifEntry>& entries, int nOrientation = 0)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto put16 = [&](quint32 v) { tiff.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](quint32 v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const int ifd0Entries = nOrientation ? 2 : 1;
    const quint32 exifAt = 8 + 2 + 12 * ifd0Entries + 4;
    put16(quint32(ifd0Entries));
    if (nOrientation) {
        put16(0x0112);
        put16(3);
        put32(1);
        put32(quint32(nOrientation));
    }
    put16(0x8769);
    put16(4);
    put32(1);
    put32(exifAt);
    put32(0);
    quint32 dataAt = exifAt + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray data;
    put16(quint32(entries.size()));
    for (const ExifEntry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        if (e.type == 5) {
            put32(dataAt + quint32(data.size()));
            for (quint32 v : { e.value, e.denominator })
                for (int i = 0; i < 4; ++i)
                    data.append(char((v >> (8 * i)) & 0xFF));
        } else {
            put32(e.value);
        }
    }
    put32(0);
    return tiff + data;
}

int orientationOf(const QByteArray& exif)
{
    const TiffReader tiff(exif, 0, exif.size());
    const auto entry = tiff.Find(tiff.FirstDirectory(), 0x0112);
    return entry ? int(entry->value) : 0;
}

// The offset of a box's type field in the bytes (the first with that type).
qsizetype boxType(const QByteArray& bytes, const char* type)
{
    return bytes.indexOf(QByteArray(type, 4));
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

quint32 get32(const QByteArray& bytes, qsizetype at)
{
    return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16
        | quint32(uchar(bytes[at + 2])) << 8 | uchar(bytes[at + 3]);
}

QByteArray be(quint64 value, int nBytes)
{
    QByteArray bytes;
    for (int i = nBytes - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray box(const char* type, const QByteArray& payload)
{
    return be(quint64(8 + payload.size()), 4) + QByteArray(type, 4) + payload;
}

// The boxes of a HEIF whose `iloc` has the given version and field sizes: items 1 and 2 in `mdat`
// (item 1 in two extents when asked), located by absolute offsets or by a base offset and offsets
// from it, and item 3 in `idat` (construction method 1, versions 1 and 2). No coded pictures: only
// the boxes are read. With groupListFirst an empty `grpl` lies before the `iloc`.
QByteArray heifWithLocations(
    int version, int offsetSize, int baseSize, bool twoExtents, bool groupListFirst = false)
{
    const QByteArray fullBox(4, '\0');
    const QByteArray data = "AAAAaaaaBBBBbbbb";
    const bool idat = version >= 1;
    auto meta = [&](quint64 dataAt) {
        QByteArray infe;
        for (quint32 id : { 1u, 2u, 3u })
            if (id < 3 || idat)
                infe += box("infe", be(0x02000000, 4) + be(id, 2) + be(0, 2) + "hvc1" + QByteArray(1, '\0'));
        const int idSize = version == 2 ? 4 : 2;
        QByteArray iloc = be(quint64(version) << 24, 4)
            + be(quint64(offsetSize << 12 | 4 << 8 | baseSize << 4), 2)
            + be(idat ? 3 : 2, version == 2 ? 4 : 2);
        for (quint32 id : { 1u, 2u }) {
            iloc += be(id, idSize) + (version >= 1 ? be(0, 2) : QByteArray()) + be(0, 2);
            const quint64 first = 8 * (id - 1);
            iloc += baseSize ? be(dataAt, baseSize) : QByteArray();
            const bool split = twoExtents && id == 1;
            iloc += be(split ? 2 : 1, 2);
            for (int e = 0; e < (split ? 2 : 1); ++e)
                iloc += be((baseSize ? 0 : dataAt) + first + quint64(4 * e), offsetSize)
                    + be(split ? 4 : 8, 4);
        }
        if (idat)
            iloc += be(3, idSize) + be(1, 2) + be(0, 2) + (baseSize ? be(0, baseSize) : QByteArray())
                + be(1, 2) + be(2, offsetSize) + be(4, 4);
        return box("meta",
            fullBox + box("hdlr", fullBox + be(0, 4) + "pict" + QByteArray(13, '\0'))
                + box("pitm", fullBox + be(1, 2)) + box("iinf", fullBox + be(idat ? 3 : 2, 2) + infe)
                + (groupListFirst ? box("grpl", QByteArray()) : QByteArray()) + box("iloc", iloc)
                + (idat ? box("idat", "xxIDATxx") : QByteArray()));
    };
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
    const quint64 dataAt = quint64(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(dataAt) + box("mdat", data);
}

QByteArray writeSpatial(const SpatialHeic::Eye& left, const SpatialHeic::Eye& right,
    const SpatialHeic::WriteOptions& options = SpatialHeic::WriteOptions())
{
    const ResultOf<QByteArray> written = SpatialHeic::Write(left, right, options);
    if (!written)
        qWarning("write failed: %s", qPrintable(written.Sentence()));
    return written.Value();
}

} // namespace

class TestHeic : public QObject {
    Q_OBJECT

private slots:
    void writtenPairReadsBack_data();
    void writtenPairReadsBack();
    void lowerQualityGivesSmallerFiles();
    void metadataAndSpatialValues();
    void spatialDefaultsAndRewrite();
    void reversedGroupSwapsTheEyes();
    void insertionMendsItemLocations_data();
    void insertionMendsItemLocations();
    void insertionBeforeItemLocations_data();
    void insertionBeforeItemLocations();
    void declaredSizesComeFromTheBoxes_data();
    void declaredSizesComeFromTheBoxes();
    void picturesBeyondTheBudgetAreNotDecoded();
    void withoutGroupThePrimaryPictureAlone();
    void onePictureOpensSideBySide();
    void groupsThatLie_data();
    void groupsThatLie();
    void damagedGroupList_data();
    void damagedGroupList();
    void transformsAndProfiles();
    void fieldOfViewFromExif_data();
    void fieldOfViewFromExif();
    void writeRefusals();
};

void TestHeic::writtenPairReadsBack_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("64 x 48") << 64 << 48;
    QTest::newRow("odd 65 x 49") << 65 << 49;
    QTest::newRow("portrait 40 x 96") << 40 << 96;
}

void TestHeic::writtenPairReadsBack()
{
    QFETCH(int, w);
    QFETCH(int, h);
    const QImage left = leftEye(w, h), right = rightEye(w, h);
    const QByteArray bytes = writeSpatial({ left, {}, {} }, { right, {}, {} });
    QVERIFY(!bytes.isEmpty());
    QVERIFY(SpatialHeic::IsHeif(bytes));

    // libheif sees two top-level pictures, the left one primary; the box reader sees the group.
    const LibheifView view = viewOf(bytes);
    QVERIFY(view.read);
    QCOMPARE(int(view.topLevel.size()), 2);
    const Found<IsoBox::Groups> groups = IsoBox::ReadGroups(bytes);
    QVERIFY2(groups.Ok(), qPrintable(groups.Sentence()));
    const IsoBox::EntityGroup* pair = IsoBox::FindGroup(groups, IsoBox::kStereoPair);
    QVERIFY(pair);
    QCOMPARE(int(pair->entities.size()), 2);
    QCOMPARE(pair->entities[0], view.primary);
    QVERIFY(pair->entities[1] != view.primary);
    // The group's id is its own, apart from every item's.
    const std::vector<IsoBox::ItemExtent> extents = IsoBox::ItemExtents(bytes);
    QVERIFY(extents.size() >= 2);
    for (const IsoBox::ItemExtent& extent : extents)
        QVERIFY(pair->groupId != extent.item);

    const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
    QCOMPARE(picture.Reason(), LoadError::None);
    QVERIFY(picture->stereo);
    QCOMPARE(picture->left.image.format(), QImage::Format_RGB32);
    QVERIFY(sameQuadrants(picture->left.image, left));
    QVERIFY(sameQuadrants(picture->right.image, right));
}

void TestHeic::lowerQualityGivesSmallerFiles()
{
    // Noise, so that the quality has something to throw away.
    QImage noisy(96, 64, QImage::Format_RGB32);
    unsigned state = 1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            state = state * 1664525u + 1013904223u;
            noisy.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 0xFF), x * 2));
        }
    SpatialHeic::WriteOptions low, high;
    low.quality = 20;
    high.quality = 95;
    const QByteArray small = writeSpatial({ noisy, {}, {} }, { noisy, {}, {} }, low);
    const QByteArray large = writeSpatial({ noisy, {}, {} }, { noisy, {}, {} }, high);
    QVERIFY(!small.isEmpty() && !large.isEmpty());
    QVERIFY2(small.size() * 2 < large.size(),
        qPrintable(QStringLiteral("%1 / %2").arg(small.size()).arg(large.size())));
}

void TestHeic::metadataAndSpatialValues()
{
    // A 4 mm lens on a 6.4 mm wide sensor (4000 pixels at 6250 per centimetre), turned on its side.
    const QByteArray exif = exifWith({ { 0x920A, 5, 400, 100 }, { 0xA002, 4, 4000 }, { 0xA003, 4, 3000 },
                                         { 0xA20E, 5, 6250 }, { 0xA20F, 5, 6250 }, { 0xA210, 3, 3 } },
        6);
    const QByteArray xmp
        = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
          "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF>"
          "</x:xmpmeta><?xpacket end=\"w\"?>";
    SpatialHeic::WriteOptions options;
    options.baselineMm = 70;
    options.disparityAdjustment = 0.025;
    // Exif may come with the "Exif\0\0" of its JPEG segment.
    const QByteArray bytes
        = writeSpatial({ leftEye(), QByteArray("Exif\0\0", 6) + exif, xmp }, { rightEye(), {}, {} }, options);
    QVERIFY(!bytes.isEmpty());
    const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
    QCOMPARE(picture.Reason(), LoadError::None);

    // Each eye keeps its own blocks; the pixels are upright, and the Exif says so.
    QCOMPARE(picture->left.exif.size(), exif.size());
    QCOMPARE(orientationOf(picture->left.exif), 1);
    QCOMPARE(picture->left.exif.mid(40), exif.mid(40));
    QVERIFY(picture->right.exif.isEmpty());
    QVERIFY(picture->left.xmp.contains("xmp:Rating=\"3\""));
    QVERIFY(!picture->right.xmp.contains("Rating"));

    // Both eyes carry the spatial values: the field of view from the Exif (2 atan(6.4 / 8)).
    for (const SpatialHeic::Eye* eye : { &picture->left, &picture->right }) {
        QVERIFY(eye->xmp.contains(QByteArray(SpatialHeic::kSpatialNamespace)));
        const auto spatial = SpatialHeic::ReadSpatial(eye->xmp);
        QVERIFY(spatial);
        QVERIFY(qAbs(spatial->horizontalFovDegrees - 77.3196) < 0.01);
        QCOMPARE(spatial->baselineMm, 70.0);
        QCOMPARE(spatial->disparityAdjustment, 0.025);
    }
}

void TestHeic::spatialDefaultsAndRewrite()
{
    const QByteArray bytes = writeSpatial({ leftEye(), {}, {} }, { rightEye(), {}, {} });
    const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
    QCOMPARE(picture.Reason(), LoadError::None);
    const auto spatial = SpatialHeic::ReadSpatial(picture->left.xmp);
    QVERIFY(spatial);
    // The documented defaults: a 60° field of view and the 64 mm of common human eyes.
    QCOMPARE(spatial->horizontalFovDegrees, 60.0);
    QCOMPARE(spatial->baselineMm, 64.0);
    QCOMPARE(spatial->disparityAdjustment, 0.0);
    // Writing a read file again replaces our values instead of adding a second set.
    SpatialHeic::Spatial wider;
    wider.horizontalFovDegrees = 80;
    const QByteArray again = SpatialHeic::WithSpatial(picture->left.xmp, wider);
    QCOMPARE(again.count(QByteArray(SpatialHeic::kSpatialNamespace)), 1);
    QCOMPARE(SpatialHeic::ReadSpatial(again)->horizontalFovDegrees, 80.0);
    // Values written by others, as attributes under their own prefix, are read too.
    const QByteArray foreign
        = "<rdf:Description xmlns:s=\"http://ns.apple.com/image/1.0/\" s:HorizontalFOV=\"71.5\" "
          "s:Baseline=\"19.2\"/>";
    QCOMPARE(SpatialHeic::ReadSpatial(foreign)->horizontalFovDegrees, 71.5);
    QCOMPARE(SpatialHeic::ReadSpatial(foreign)->baselineMm, 19.2);
    QVERIFY(!SpatialHeic::ReadSpatial("<rdf:Description xmp:Rating=\"3\"/>"));
}

void TestHeic::reversedGroupSwapsTheEyes()
{
    const QImage a = leftEye(), b = rightEye();
    const Encoded encoded = encodePictures({ a, b });
    QCOMPARE(int(encoded.ids.size()), 2);
    const ResultOf<QByteArray> grouped
        = IsoBox::AddGroup(encoded.bytes, IsoBox::kStereoPair, { encoded.ids[1], encoded.ids[0] });
    QVERIFY2(grouped.Ok(), qPrintable(grouped.Sentence()));
    const QByteArray& bytes = grouped.Value();
    // The insertion moved the pictures' data: libheif still finds and decodes both.
    QCOMPARE(int(viewOf(bytes).topLevel.size()), 2);
    const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
    QCOMPARE(picture.Reason(), LoadError::None);
    QVERIFY(picture->stereo);
    QVERIFY(sameQuadrants(picture->left.image, b));
    QVERIFY(sameQuadrants(picture->right.image, a));
}

void TestHeic::insertionMendsItemLocations_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("offsetSize");
    QTest::addColumn<int>("baseSize");
    QTest::addColumn<bool>("twoExtents");
    QTest::newRow("version 0, 32-bit offsets") << 0 << 4 << 0 << false;
    QTest::newRow("version 0, 64-bit offsets, two extents") << 0 << 8 << 0 << true;
    QTest::newRow("version 1, base offset, idat") << 1 << 4 << 4 << true;
    QTest::newRow("version 1, 64-bit base, no extent offsets") << 1 << 0 << 8 << false;
    QTest::newRow("version 2, 32-bit ids") << 2 << 4 << 0 << true;
}

void TestHeic::insertionMendsItemLocations()
{
    QFETCH(int, version);
    QFETCH(int, offsetSize);
    QFETCH(int, baseSize);
    QFETCH(bool, twoExtents);
    const QByteArray before = heifWithLocations(version, offsetSize, baseSize, twoExtents);
    const std::vector<IsoBox::ItemExtent> was = IsoBox::ItemExtents(before);
    QCOMPARE(int(was.size()), (twoExtents ? 3 : 2) + (version >= 1 ? 1 : 0));
    const ResultOf<QByteArray> grouped = IsoBox::AddGroup(before, IsoBox::kStereoPair, { 1, 2 });
    QVERIFY2(grouped.Ok(), qPrintable(grouped.Sentence()));
    const QByteArray& after = grouped.Value();
    QCOMPARE(after.size(), before.size() + 36); // grpl holding ster with two entities
    const std::vector<IsoBox::ItemExtent> now = IsoBox::ItemExtents(after);
    QCOMPARE(now.size(), was.size());
    for (size_t i = 0; i < was.size(); ++i) {
        QCOMPARE(now[i].item, was[i].item);
        QCOMPARE(now[i].inThisFile, was[i].inThisFile);
        if (!was[i].inThisFile) {
            QCOMPARE(now[i].offset, was[i].offset); // counted from idat, which did not move inside meta
            continue;
        }
        QCOMPARE(now[i].offset, was[i].offset + 36);
        QCOMPARE(after.mid(qsizetype(now[i].offset), qsizetype(now[i].length)),
            before.mid(qsizetype(was[i].offset), qsizetype(was[i].length)));
    }
    const Found<IsoBox::Groups> read = IsoBox::ReadGroups(after);
    QVERIFY(read.Ok() && read.Value());
    const IsoBox::Groups& groups = *read.Value();
    QCOMPARE(int(groups.size()), 1);
    QCOMPARE(groups[0].groupId, quint32(version >= 1 ? 4 : 3)); // above every item id
    // A second group goes into the same grpl.
    const QByteArray twice = IsoBox::AddGroup(after, IsoBox::FourCC("altr"), { 2, 1 }).Value();
    QCOMPARE(twice.size(), after.size() + 28);
    const IsoBox::Groups both = IsoBox::ReadGroups(twice).Value().value_or(IsoBox::Groups());
    QCOMPARE(int(both.size()), 2);
    QCOMPARE(both[1].groupId, groups[0].groupId + 1);
}

void TestHeic::insertionBeforeItemLocations_data()
{
    insertionMendsItemLocations_data();
}

// A `grpl` before the `iloc` takes the group, and the `iloc` moves with the insertion: the mended
// offsets are written where its fields now lie, not where they were.
void TestHeic::insertionBeforeItemLocations()
{
    QFETCH(int, version);
    QFETCH(int, offsetSize);
    QFETCH(int, baseSize);
    QFETCH(bool, twoExtents);
    const QByteArray before = heifWithLocations(version, offsetSize, baseSize, twoExtents, true);
    const std::vector<IsoBox::ItemExtent> was = IsoBox::ItemExtents(before);
    const ResultOf<QByteArray> grouped = IsoBox::AddGroup(before, IsoBox::kStereoPair, { 1, 2 });
    QVERIFY2(grouped.Ok(), qPrintable(grouped.Sentence()));
    const QByteArray& after = grouped.Value();
    QCOMPARE(after.size(), before.size() + 28); // the group alone: the grpl was there
    // Everything after the group is the old bytes moved, but for the offsets mended in the iloc.
    const qsizetype iloc = boxType(after, "iloc") - 4;
    QCOMPARE(boxType(after, "grpl") + 4 + 28, iloc);
    const std::vector<IsoBox::ItemExtent> now = IsoBox::ItemExtents(after);
    QCOMPARE(now.size(), was.size());
    for (size_t i = 0; i < was.size(); ++i) {
        QCOMPARE(now[i].item, was[i].item);
        QCOMPARE(now[i].offset, was[i].inThisFile ? was[i].offset + 28 : was[i].offset);
        if (was[i].inThisFile)
            QCOMPARE(after.mid(qsizetype(now[i].offset), qsizetype(now[i].length)),
                before.mid(qsizetype(was[i].offset), qsizetype(was[i].length)));
    }
    const Found<IsoBox::Groups> read = IsoBox::ReadGroups(after);
    QVERIFY(read.Ok() && read.Value());
    const IsoBox::Groups& groups = *read.Value();
    QCOMPARE(int(groups.size()), 1);
    QCOMPARE(groups[0].entities, (std::vector<quint32> { 1, 2 }));
}

void TestHeic::declaredSizesComeFromTheBoxes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("stereo");
    const HeifGrid::Tile tile = HeifGrid::EncodeTile(64), large = HeifGrid::EncodeTile(512);
    QVERIFY(tile.ok() && large.ok());
    QTest::newRow("one picture, libheif's own")
        << encodePictures({ leftEye(80, 48) }).bytes << QSize(80, 48) << false;
    QTest::newRow("grids of 3 x 3 tiles") << HeifGrid::Build(tile, 3) << QSize(192, 192) << true;
    // A decoder makes the grid's output whatever the `ispe` says.
    QTest::newRow("grids whose ispe says less") << HeifGrid::Build(tile, 3, 64) << QSize(192, 192) << true;
    QTest::newRow("grids of 130 x 130 tiles, 32-bit sizes")
        << HeifGrid::Build(large, 130) << QSize(66560, 66560) << true;
    QTest::newRow("boxes without sizes") << heifWithLocations(0, 4, 0, false) << QSize() << false;
}

void TestHeic::declaredSizesComeFromTheBoxes()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, picture);
    QFETCH(bool, stereo);
    bool isStereo = !stereo;
    QCOMPARE(SpatialHeic::DeclaredPictureSize(file, &isStereo), picture);
    QCOMPARE(isStereo, stereo);
}

// Grids of 4096 x 4096 in a file of kilobytes: refused by what their boxes declare against the load
// budget, before libheif makes the pictures (the ceiling keeps a slip from costing much).
void TestHeic::picturesBeyondTheBudgetAreNotDecoded()
{
    const HeifGrid::Tile tile = HeifGrid::EncodeTile(256);
    QVERIFY(tile.ok());
    const QByteArray file = HeifGrid::Build(tile, 16);
    MemoryBudget::SetLoadLimit(qint64(100) << 20);
    ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Picture();
    {
        AddressSpaceCeiling ceiling(qint64(256) << 20);
        picture = SpatialHeic::Read(file);
    }
    MemoryBudget::SetLoadLimit(0);
    QCOMPARE(picture.Reason(), LoadError::TooLarge);
    QVERIFY(picture->left.image.isNull());
    // Within the budget the same kind of file decodes.
    const ResultOf<SpatialHeic::Picture> small = SpatialHeic::Read(HeifGrid::Build(tile, 2));
    QCOMPARE(small.Reason(), LoadError::None);
    QVERIFY(small->stereo);
    QCOMPARE(small->left.image.size(), QSize(512, 512));
    QCOMPARE(small->right.image.size(), QSize(512, 512));
}

void TestHeic::withoutGroupThePrimaryPictureAlone()
{
    for (int pictures : { 1, 2 }) {
        const Encoded encoded
            = pictures == 1 ? encodePictures({ leftEye() }) : encodePictures({ leftEye(), rightEye() });
        QVERIFY(!encoded.bytes.isEmpty());
        const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(encoded.bytes);
        QCOMPARE(picture.Reason(), LoadError::None);
        QVERIFY(!picture->stereo);
        QVERIFY(sameQuadrants(picture->left.image, leftEye()));
        QVERIFY(picture->right.image.isNull());
    }
}

// A HEIF of one picture, whatever its name, opens as a side-by-side picture: its halves are the eyes.
void TestHeic::onePictureOpensSideBySide()
{
    const Encoded encoded = encodePictures({ leftEye(64, 48) });
    QVERIFY(!encoded.bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded.bytes);
    file.close();
    QVERIFY(StereoInterchange::ReaderFor(path) == StereoInterchange::Reader::Heif);
    CStereoPair pair;
    const FileResult loaded = PairLoading::Load(pair, path);
    QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
    QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(32, 48));
    QVERIFY(near(pair.m_dcLeft.GetPixel(8, 8), kRed));
    QVERIFY(near(pair.m_dcRight.GetPixel(8, 40), kYellow));
}

void TestHeic::groupsThatLie_data()
{
    QTest::addColumn<QString>("entities"); // indexes into the pictures' ids; 9 names no item
    QTest::addColumn<bool>("sizesDiffer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("an item that is not there")
        << QStringLiteral("09") << false << QStringLiteral("not a top-level picture");
    QTest::newRow("one entity") << QStringLiteral("0") << false << QStringLiteral("not two");
    QTest::newRow("three entities") << QStringLiteral("010") << false << QStringLiteral("not two");
    QTest::newRow("one picture twice") << QStringLiteral("00") << false << QStringLiteral("twice");
    QTest::newRow("pictures of two sizes")
        << QStringLiteral("01") << true << QStringLiteral("different sizes");
}

void TestHeic::groupsThatLie()
{
    QFETCH(QString, entities);
    QFETCH(bool, sizesDiffer);
    QFETCH(QString, reason);
    const Encoded encoded = encodePictures({ leftEye(), sizesDiffer ? rightEye(48, 48) : rightEye() });
    QCOMPARE(int(encoded.ids.size()), 2);
    std::vector<quint32> ids;
    for (QChar c : entities)
        ids.push_back(c == QLatin1Char('9') ? 999 : encoded.ids[size_t(c.digitValue())]);
    const ResultOf<QByteArray> grouped = IsoBox::AddGroup(encoded.bytes, IsoBox::kStereoPair, ids);
    QVERIFY2(grouped.Ok(), qPrintable(grouped.Sentence()));
    const QByteArray& bytes = grouped.Value();
    const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
    QCOMPARE(picture.Reason(), LoadError::NotAStereoFile);
    QVERIFY2(picture.Sentence().contains(reason), qPrintable(picture.Sentence()));
    QVERIFY(picture->left.image.isNull());
}

void TestHeic::damagedGroupList_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<int>("expected"); // LoadError
    QTest::newRow("ster longer than grpl") << 0 << int(LoadError::NotAStereoFile);
    QTest::newRow("entity count past the box") << 1 << int(LoadError::NotAStereoFile);
    QTest::newRow("entity count huge") << 2 << int(LoadError::NotAStereoFile);
    QTest::newRow("grpl longer than meta") << 3 << int(LoadError::NotAStereoFile);
    QTest::newRow("ster shorter than its header") << 4 << int(LoadError::NotAStereoFile);
    QTest::newRow("file cut inside grpl") << 5 << int(LoadError::NotAPicture);
}

void TestHeic::damagedGroupList()
{
    QFETCH(int, damage);
    QFETCH(int, expected);
    QByteArray bytes = writeSpatial({ leftEye(), {}, {} }, { rightEye(), {}, {} });
    QVERIFY(!bytes.isEmpty());
    const qsizetype grpl = boxType(bytes, "grpl") - 4, ster = boxType(bytes, "ster") - 4;
    QVERIFY(grpl > 0 && ster == grpl + 8);
    switch (damage) {
    case 0:
        put32(bytes, ster, get32(bytes, ster) + 4);
        break;
    case 1:
        put32(bytes, ster + 16, 3);
        break;
    case 2:
        put32(bytes, ster + 16, 0xFFFFFFFFu);
        break;
    case 3:
        put32(bytes, grpl, get32(bytes, grpl) + 64);
        break;
    case 4:
        put32(bytes, ster, 10);
        break;
    case 5:
        bytes.truncate(ster + 12);
        break;
    }
    const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
    QCOMPARE(int(picture.Reason()), expected);
    QVERIFY(!picture.Sentence().isEmpty());
    if (expected == int(LoadError::NotAStereoFile)) {
        const Found<IsoBox::Groups> groups = IsoBox::ReadGroups(bytes);
        QVERIFY(!groups.Ok() && !groups.Sentence().isEmpty());
        const ResultOf<QByteArray> refused = IsoBox::AddGroup(bytes, IsoBox::kStereoPair, { 1, 2 });
        QVERIFY(!refused.Ok());
        QVERIFY(refused.Value().isEmpty());
        QVERIFY(!refused.Sentence().isEmpty());
    }
}

void TestHeic::transformsAndProfiles()
{
    // A quarter turn clockwise as libheif writes it (irot): the left column comes to the top.
    const QImage picture = quadrants(64, 32, kRed, kBlue, kRed, kBlue);
    const Encoded turned = encodePictures({ picture }, heif_orientation_rotate_90_cw);
    const ResultOf<SpatialHeic::Picture> upright = SpatialHeic::Read(turned.bytes);
    QCOMPARE(upright.Reason(), LoadError::None);
    QCOMPARE(upright->left.image.size(), QSize(32, 64));
    QVERIFY(near(upright->left.image.pixel(16, 8), kRed));
    QVERIFY(near(upright->left.image.pixel(16, 56), kBlue));

    // A picture in Display P3 comes out in sRGB.
    const QRgb p3 = qRgb(200, 110, 90);
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QVERIFY(!icc.isEmpty());
    const Encoded wide = encodePictures({ Fixtures::solid(32, 32, p3) }, heif_orientation_normal, icc);
    const ResultOf<SpatialHeic::Picture> converted = SpatialHeic::Read(wide.bytes);
    QCOMPARE(converted.Reason(), LoadError::None);
    QImage expected = Fixtures::solid(1, 1, p3);
    expected.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    expected.convertToColorSpace(QColorSpace::SRgb);
    const QRgb want = expected.pixel(0, 0), got = converted->left.image.pixel(16, 16);
    QVERIFY2(!near(want, p3, 6), "the test colour must change in the conversion");
    QVERIFY2(near(got, want, 6), qPrintable(QStringLiteral("%1, not %2").arg(got, 0, 16).arg(want, 0, 16)));
}

void TestHeic::fieldOfViewFromExif_data()
{
    QTest::addColumn<QByteArray>("exif");
    QTest::addColumn<QSize>("eye");
    QTest::addColumn<double>("degrees"); // 0: none
    const QByteArray sensor = exifWith({ { 0x920A, 5, 400, 100 }, { 0xA002, 4, 4000 }, { 0xA003, 4, 3000 },
        { 0xA20E, 5, 6250 }, { 0xA20F, 5, 6250 }, { 0xA210, 3, 3 } });
    QTest::newRow("focal plane, landscape") << sensor << QSize(4000, 3000) << 77.3196;
    QTest::newRow("focal plane, eye turned upright") << sensor << QSize(3000, 4000) << 61.9275;
    QTest::newRow("35 mm equivalent") << exifWith({ { 0xA405, 3, 26 } }) << QSize(4000, 3000) << 67.2987;
    QTest::newRow("focal length alone") << exifWith({ { 0x920A, 5, 400, 100 } }) << QSize(4000, 3000) << 0.0;
    QTest::newRow("no Exif") << QByteArray() << QSize(4000, 3000) << 0.0;
    QTest::newRow("cut off") << sensor.left(30) << QSize(4000, 3000) << 0.0;
}

void TestHeic::fieldOfViewFromExif()
{
    QFETCH(QByteArray, exif);
    QFETCH(QSize, eye);
    QFETCH(double, degrees);
    const auto fov = SpatialHeic::FieldOfViewFromExif(exif, eye.width(), eye.height());
    if (degrees == 0) {
        QVERIFY(!fov);
        return;
    }
    QVERIFY(fov);
    QVERIFY2(qAbs(*fov - degrees) < 0.01, qPrintable(QString::number(*fov)));
}

void TestHeic::writeRefusals()
{
    const ResultOf<QByteArray> twoSizes
        = SpatialHeic::Write({ leftEye(), {}, {} }, { rightEye(48, 48), {}, {} }, {});
    QVERIFY(!twoSizes.Ok());
    QVERIFY(twoSizes.Value().isEmpty());
    QVERIFY(twoSizes.Sentence().contains(QStringLiteral("one size")));
    const ResultOf<QByteArray> tooSmall
        = SpatialHeic::Write({ leftEye(8, 8), {}, {} }, { rightEye(8, 8), {}, {} }, {});
    QVERIFY(!tooSmall.Ok());
    QVERIFY(tooSmall.Sentence().contains(QStringLiteral("16 x 16")));
    const ResultOf<SpatialHeic::Picture> notHeif = SpatialHeic::Read(ImageCodec::EncodeJpeg(leftEye(), 90).Value());
    QCOMPARE(notHeif.Reason(), LoadError::NotAPicture);
    // An ISO media file of another kind (a video's ftyp) is not taken for HEIF.
    const QByteArray video = box("ftyp", QByteArray("isom") + be(0, 4) + "isomavc1") + box("mdat", "xxxx");
    QVERIFY(!SpatialHeic::IsHeif(video));
    QCOMPARE(SpatialHeic::Read(video).Reason(), LoadError::NotAPicture);
}

QTEST_GUILESS_MAIN(TestHeic)
#include "tst_engine_heic.moc"
