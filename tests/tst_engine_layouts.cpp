#include "engine/codec/ImageCodec.h"
#include "engine/codec/JpegSegments.h"
#include "engine/export/DisplayLayouts.h"
#include "engine/export/StereoExport.h"
#include "engine/export/Wiggle.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/PnsChunk.h"

#include "Fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The pictures laid out for displays, the JPS descriptor and PNS chunk that say how a stereo picture
// is laid out, and the wiggle animations read back by Pillow.
namespace {

using Fixtures::code;

// An eye whose columns come in equal pairs: pixel (x, y) is code(eye, x / 2, y), so that averaging two
// neighbouring columns gives a code back exactly.
QImage pairedColumns(int w, int h, int eye, bool bRows = false)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, bRows ? code(eye, x, y / 2) : code(eye, x / 2, y));
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

int count(const QByteArray& haystack, const QByteArray& needle)
{
    int n = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

// A JPS descriptor payload (the bytes after the APP3 length) with any 32-bit value.
QByteArray descriptorPayload(quint32 value, int nLength = 4)
{
    QByteArray payload("_JPSJPS_");
    payload.append(char(nLength >> 8)).append(char(nLength & 0xFF));
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char((value >> shift) & 0xFF));
    return payload;
}

} // namespace

class TestLayouts : public QObject {
    Q_OBJECT

private slots:
    void interleaved_data();
    void interleaved();
    void halved_data();
    void halved();
    void layoutsRefuseEyesOfTwoSizes();

    void jpsDescriptorRoundTrip_data();
    void jpsDescriptorRoundTrip();
    void jpsEyes_data();
    void jpsEyes();
    void jpsRefusals_data();
    void jpsRefusals();
    void jpsInsertKeepsExifFirstAndReplaces();

    void pnsModes_data();
    void pnsModes();
    void pnsChunkIsCheckedAndReplaced();

    void wiggleReadByPillow_data();
    void wiggleReadByPillow();
    void wiggleRefusesEyesOfTwoSizes();
    void wiggleGifFramesKeepTheirEyes();
};

void TestLayouts::interleaved_data()
{
    QTest::addColumn<int>("layout"); // 0 rows, 1 columns, 2 checkerboard
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("rows") << 0 << 5 << 4;
    QTest::newRow("columns") << 1 << 5 << 3;
    QTest::newRow("checkerboard") << 2 << 5 << 3;
    QTest::newRow("checkerboard one row") << 2 << 4 << 1;
}

void TestLayouts::interleaved()
{
    QFETCH(int, layout);
    QFETCH(int, w);
    QFETCH(int, h);
    const QImage left = Fixtures::numbered(w, h, 1), right = Fixtures::numbered(w, h, 2);
    using Layout = QImage (*)(QImage, const QImage&);
    const Layout layouts[] = { DisplayLayouts::Rows, DisplayLayouts::Columns, DisplayLayouts::Checkerboard };
    const StereoExport::Layout asExport = layouts[layout]; // takes its place in the export table
    const QImage out = asExport(left, right);
    QCOMPARE(out.size(), QSize(w, h));
    QCOMPARE(out.format(), QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int parity = layout == 0 ? y : layout == 1 ? x : x + y;
            QCOMPARE(out.pixel(x, y), code(parity % 2 ? 2 : 1, x, y));
        }
    // The eyes given stay as they were, even though the layout draws over the first one's pixels.
    QCOMPARE(left.pixel(w - 1, h - 1), code(1, w - 1, h - 1));
}

void TestLayouts::halved_data()
{
    QTest::addColumn<bool>("overUnder");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("half side by side") << false << 8 << 3;
    QTest::newRow("half over-under") << true << 3 << 6;
    // Tall enough to be shared among threads in bands of rows.
    QTest::newRow("half side by side, 300 rows") << false << 6 << 300;
    QTest::newRow("half over-under, 400 rows") << true << 3 << 400;
}

void TestLayouts::halved()
{
    QFETCH(bool, overUnder);
    QFETCH(int, w);
    QFETCH(int, h);
    const QImage left = pairedColumns(w, h, 1, overUnder), right = pairedColumns(w, h, 2, overUnder);
    const QImage out = overUnder ? DisplayLayouts::HalfOverUnder(left, right)
                                 : DisplayLayouts::HalfSideBySide(left, right);
    QCOMPARE(out.size(), QSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int along = overUnder ? y : x, half = (overUnder ? h : w) / 2;
            const int eye = along < half ? 1 : 2, at = along % half;
            QCOMPARE(out.pixel(x, y), overUnder ? code(eye, x, at) : code(eye, at, y));
        }

    // An odd length: the first half takes the extra pixel, each output pixel the average of its span.
    const QImage odd = DisplayLayouts::HalfSideBySide(
        Fixtures::solid(5, 2, qRgb(10, 20, 30)), Fixtures::solid(5, 2, qRgb(200, 100, 0)));
    QCOMPARE(odd.size(), QSize(5, 2));
    for (int x = 0; x < 5; ++x)
        QCOMPARE(odd.pixel(x, 1), x < 3 ? qRgb(10, 20, 30) : qRgb(200, 100, 0));
}

void TestLayouts::layoutsRefuseEyesOfTwoSizes()
{
    const QImage a = Fixtures::solid(4, 4, qRgb(1, 2, 3)), b = Fixtures::solid(4, 3, qRgb(1, 2, 3));
    for (auto layout : { DisplayLayouts::HalfSideBySide, DisplayLayouts::HalfOverUnder, DisplayLayouts::Rows,
             DisplayLayouts::Columns, DisplayLayouts::Checkerboard })
        QVERIFY(layout(a, b).isNull());
}

void TestLayouts::jpsDescriptorRoundTrip_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("halfWidth");
    QTest::addColumn<bool>("halfHeight");
    QTest::addColumn<bool>("leftFirst");
    QTest::newRow("cross-eyed side by side")
        << int(JpsDescriptor::Descriptor::SideBySide) << false << false << false;
    QTest::newRow("parallel half width")
        << int(JpsDescriptor::Descriptor::SideBySide) << true << false << true;
    QTest::newRow("over-under half height")
        << int(JpsDescriptor::Descriptor::OverUnder) << false << true << true;
    QTest::newRow("over-under bottom left")
        << int(JpsDescriptor::Descriptor::OverUnder) << true << true << false;
}

void TestLayouts::jpsDescriptorRoundTrip()
{
    QFETCH(int, layout);
    QFETCH(bool, halfWidth);
    QFETCH(bool, halfHeight);
    QFETCH(bool, leftFirst);
    JpsDescriptor::Descriptor descriptor;
    descriptor.layout = JpsDescriptor::Descriptor::Layout(layout);
    descriptor.halfWidth = halfWidth;
    descriptor.halfHeight = halfHeight;
    descriptor.leftFirst = leftFirst;
    const QByteArray jpeg = ImageCodec::EncodeJpeg(Fixtures::solid(16, 8, qRgb(90, 90, 90)), 90).Value();
    const QByteArray jps = JpsDescriptor::Insert(jpeg, descriptor);
    const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Read(jps);
    QVERIFY2(found.Ok(), qPrintable(found.Sentence()));
    QVERIFY(found.Value());
    QCOMPARE(int(found.Value()->layout), layout);
    QCOMPARE(found.Value()->halfWidth, halfWidth);
    QCOMPARE(found.Value()->halfHeight, halfHeight);
    QCOMPARE(found.Value()->leftFirst, leftFirst);
    // Still a JPEG that decodes.
    QCOMPARE(ImageCodec::DecodeMemory(jps).Value().size(), QSize(16, 8));
}

void TestLayouts::jpsEyes_data()
{
    QTest::addColumn<quint32>("descriptor");
    QTest::addColumn<QSize>("eyeSize");
    QTest::addColumn<bool>("firstIsLeft");
    QTest::addColumn<bool>("overUnder");
    // Picture 8 x 4: halves of 4 x 4 side by side, 8 x 2 over-under.
    QTest::newRow("side by side, right first") << 0x00000201u << QSize(4, 4) << false << false;
    QTest::newRow("side by side, left first") << 0x00040201u << QSize(4, 4) << true << false;
    QTest::newRow("side by side, half width") << 0x00060201u << QSize(8, 4) << true << false;
    QTest::newRow("over-under, bottom first") << 0x00000301u << QSize(8, 2) << false << true;
    QTest::newRow("over-under, half height, top left") << 0x00050301u << QSize(8, 4) << true << true;
}

void TestLayouts::jpsEyes()
{
    QFETCH(quint32, descriptor);
    QFETCH(QSize, eyeSize);
    QFETCH(bool, firstIsLeft);
    QFETCH(bool, overUnder);
    const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Parse(descriptorPayload(descriptor));
    QVERIFY2(found.Ok() && found.Value(), qPrintable(found.Sentence()));
    // First half one colour, second half another.
    const QRgb first = qRgb(250, 0, 0), second = qRgb(0, 0, 250);
    QImage picture(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.setPixel(x, y, (overUnder ? y < 2 : x < 4) ? first : second);
    QImage left, right;
    QVERIFY(JpsDescriptor::Eyes(picture, *found.Value(), left, right).Ok());
    QCOMPARE(left.size(), eyeSize);
    QCOMPARE(right.size(), eyeSize);
    QCOMPARE(left.pixel(eyeSize.width() - 1, eyeSize.height() - 1), firstIsLeft ? first : second);
    QCOMPARE(right.pixel(0, 0), firstIsLeft ? second : first);
}

void TestLayouts::jpsRefusals_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("error");
    QTest::newRow("interleaved") << descriptorPayload(0x00000101u) << true << QStringLiteral("interleaved");
    QTest::newRow("anaglyph") << descriptorPayload(0x00000401u) << true << QStringLiteral("anaglyph");
    QTest::newRow("mono") << descriptorPayload(0x00000200u) << true << QStringLiteral("not a stereo pair");
    QTest::newRow("unknown layout") << descriptorPayload(0x00000901u) << true
                                    << QStringLiteral("unknown layout");
    QTest::newRow("length below 4") << descriptorPayload(0x00000201u, 2) << true << QStringLiteral("cut off");
    QTest::newRow("cut off") << QByteArray("_JPSJPS_\x00\x04\x00", 11) << true << QStringLiteral("cut off");
    QTest::newRow("another APP3") << QByteArray("Meta\0\0", 6) << false << QString();
}

void TestLayouts::jpsRefusals()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, present);
    QFETCH(QString, error);
    const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Parse(payload);
    QCOMPARE(IsPresent(found), present);
    if (error.isEmpty())
        QVERIFY(found.Ok());
    else
        QVERIFY2(!found.Ok() && found.Sentence().contains(error), qPrintable(found.Sentence()));
}

void TestLayouts::jpsInsertKeepsExifFirstAndReplaces()
{
    // A JPEG with an Exif segment after its JFIF one.
    QByteArray jpeg = ImageCodec::EncodeJpeg(Fixtures::solid(16, 8, qRgb(1, 2, 3)), 90).Value();
    const QByteArray exif = QByteArray("\xFF\xE1\x00\x10"
                                       "Exif\0\0II*\0\x08\0\0\0",
        18);
    jpeg.insert(2, exif);
    QVERIFY(!IsPresent(JpsDescriptor::Read(jpeg)));
    JpsDescriptor::Descriptor overUnder;
    overUnder.layout = JpsDescriptor::Descriptor::OverUnder;
    const QByteArray twice = JpsDescriptor::Insert(JpsDescriptor::Insert(jpeg, overUnder));
    QCOMPARE(count(twice, "_JPSJPS_"), 1);
    const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Read(twice);
    QVERIFY(found.Ok() && found.Value());
    QCOMPARE(int(found.Value()->layout), int(JpsDescriptor::Descriptor::SideBySide));
    QVERIFY(!found.Value()->leftFirst); // the cross-eyed order of JPS files
    const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(twice);
    // After the leading Exif and JFIF segments, which readers want first.
    QVERIFY(segments.size() >= 4);
    QCOMPARE(int(segments[0].marker), 0xE1);
    QCOMPARE(int(segments[1].marker), 0xE0);
    QCOMPARE(int(segments[2].marker), 0xE3);
    const QByteArray segment = JpsDescriptor::Segment(JpsDescriptor::Descriptor());
    QCOMPARE(twice.mid(segments[2].start, segment.size()), segment);
    QCOMPARE(ImageCodec::DecodeMemory(twice).Value().size(), QSize(16, 8));
}

void TestLayouts::pnsModes_data()
{
    QTest::addColumn<int>("mode"); // -1: no chunk
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("leftOnLeft");
    QTest::newRow("no chunk: cross-fuse") << -1 << int(PnsChunk::Mode::None) << false;
    QTest::newRow("0: cross-fuse") << 0 << int(PnsChunk::Mode::CrossFuse) << false;
    QTest::newRow("1: diverging") << 1 << int(PnsChunk::Mode::Diverging) << true;
    QTest::newRow("2: not a mode") << 2 << int(PnsChunk::Mode::None) << false;
}

void TestLayouts::pnsModes()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    QFETCH(bool, leftOnLeft);
    const QImage picture = Fixtures::sideBySide(6, 3);
    const QByteArray plain = png(picture);
    const QByteArray pns = mode < 0 ? plain : PnsChunk::Insert(plain, mode);
    QCOMPARE(int(PnsChunk::Read(pns)), expected);
    QCOMPARE(PnsChunk::LeftEyeOnLeft(PnsChunk::Read(pns)), leftOnLeft);
    // The chunk lies before the pixels, and the picture still reads the same.
    if (mode >= 0)
        QVERIFY(pns.indexOf("sTER") < pns.indexOf("IDAT"));
    QCOMPARE(QImage::fromData(pns, "png").convertToFormat(QImage::Format_RGB32), picture);
}

void TestLayouts::pnsChunkIsCheckedAndReplaced()
{
    const QByteArray plain = png(Fixtures::solid(4, 2, qRgb(9, 9, 9)));
    const QByteArray once = PnsChunk::Insert(plain, 1);
    // A chunk's CRC covers its type and data: the standard check value of "123456789" and the chunk.
    QCOMPARE(PnsChunk::Crc32("123456789", 9), 0xCBF43926u);
    const qsizetype at = once.indexOf("sTER");
    QByteArray damaged = once;
    damaged[at + 5] = char(0x55); // the CRC's first byte
    QCOMPARE(PnsChunk::Read(damaged), PnsChunk::Mode::None);
    // Cut short inside the chunk: nothing past the end is read.
    QCOMPARE(PnsChunk::Read(once.left(at + 3)), PnsChunk::Mode::None);
    const QByteArray again = PnsChunk::Insert(once, 0);
    QCOMPARE(count(again, "sTER"), 1);
    QCOMPARE(PnsChunk::Read(again), PnsChunk::Mode::CrossFuse);
    QVERIFY(PnsChunk::Insert(QByteArray("not a png at all"), 0).isEmpty());
    QVERIFY(PnsChunk::Insert(plain.left(40), 0).isEmpty()); // no IDAT
}

void TestLayouts::wiggleReadByPillow_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("frameMs");
    QTest::newRow("gif, default pace") << QStringLiteral("gif") << Wiggle::kDefaultFrameMs;
    QTest::newRow("gif, 80 ms") << QStringLiteral("gif") << 80;
    QTest::newRow("webp, default pace") << QStringLiteral("webp") << Wiggle::kDefaultFrameMs;
    QTest::newRow("webp, 250 ms") << QStringLiteral("webp") << 250;
}

void TestLayouts::wiggleReadByPillow()
{
    QFETCH(QString, format);
    QFETCH(int, frameMs);
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        QSKIP("Debian's /usr/bin/python3 (with Pillow) is not installed");
    // Smooth gradients that need more than 256 colours, each eye its own: the palettes and the
    // dithering must keep each frame's mean colour and its halves apart.
    const int w = 96, h = 64;
    QImage left(w, h, QImage::Format_RGB32), right(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            left.setPixel(x, y, qRgb(128 + x, y * 2, 40));
            right.setPixel(x, y, qRgb(20, 60 + y, 100 + x));
        }
    const ResultOf<QByteArray> encoded = format == QLatin1String("gif")
        ? Wiggle::EncodeGif(left, right, frameMs)
        : Wiggle::EncodeWebP(left, right, frameMs, 90);
    QVERIFY2(encoded.Ok(), qPrintable(encoded.Sentence()));
    const QByteArray& bytes = encoded.Value();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wiggle.") + format);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Per frame: its duration and the mean colour of its left and right halves.
    const QString script
        = QStringLiteral("import sys\n"
                         "from PIL import Image, ImageStat\n"
                         "im = Image.open(sys.argv[1])\n"
                         "print(im.format, im.n_frames, im.info.get('loop'), im.size[0], im.size[1])\n"
                         "for i in range(im.n_frames):\n"
                         "    im.seek(i)\n"
                         "    f = im.convert('RGB')\n"
                         "    w, h = f.size\n"
                         "    a = ImageStat.Stat(f.crop((0, 0, w // 2, h))).mean\n"
                         "    b = ImageStat.Stat(f.crop((w // 2, 0, w, h))).mean\n"
                         "    print(im.info.get('duration'), ' '.join('%.1f' % v for v in a + b))\n");
    QProcess process;
    process.start(python, { QStringLiteral("-c"), script, path });
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QStringList lines
        = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("%1 2 0 %2 %3").arg(format.toUpper()).arg(w).arg(h));
    const int gifMs = (frameMs + 5) / 10 * 10;
    for (int frame = 0; frame < 2; ++frame) {
        const QStringList fields = lines[frame + 1].split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields[0].toInt(), format == QLatin1String("gif") ? gifMs : frameMs);
        const QImage& eye = frame == 0 ? left : right;
        for (int half = 0; half < 2; ++half) {
            double sums[3] = { 0, 0, 0 };
            for (int y = 0; y < h; ++y)
                for (int x = half * w / 2; x < (half + 1) * w / 2; ++x) {
                    sums[0] += qRed(eye.pixel(x, y));
                    sums[1] += qGreen(eye.pixel(x, y));
                    sums[2] += qBlue(eye.pixel(x, y));
                }
            for (int c = 0; c < 3; ++c) {
                const double want = sums[c] / (w / 2 * h), got = fields[1 + half * 3 + c].toDouble();
                QVERIFY2(qAbs(got - want) < 3.0,
                    qPrintable(QStringLiteral("frame %1 half %2 channel %3: %4, not %5")
                                   .arg(frame)
                                   .arg(half)
                                   .arg(c)
                                   .arg(got)
                                   .arg(want)));
            }
        }
    }
}

void TestLayouts::wiggleRefusesEyesOfTwoSizes()
{
    for (const ResultOf<QByteArray>& refused :
        { Wiggle::EncodeGif(Fixtures::solid(4, 4, 0), Fixtures::solid(5, 4, 0), 150),
            Wiggle::EncodeWebP(Fixtures::solid(4, 4, 0), QImage(), 150, 90) }) {
        QVERIFY(!refused.Ok());
        QVERIFY(refused.Value().isEmpty());
        QCOMPARE(refused.Sentence(), QStringLiteral("the two eyes must be pictures of one size"));
    }
}

void TestLayouts::wiggleGifFramesKeepTheirEyes()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        QSKIP("Debian's /usr/bin/python3 (with Pillow) is not installed");
    // What a photograph asks of a palette: a sky's slow gradient above, below a field whose colour
    // turns across the frame (far more colours than a palette holds), with flat tinted patches (skin,
    // foliage, a grey wall) and a little grain, each eye its own. A palette cut on 5 bits a channel
    // bands the sky and shifts the patches' tint.
    const int w = 240, h = 160;
    QImage eyes[2] = { QImage(w, h, QImage::Format_RGB32), QImage(w, h, QImage::Format_RGB32) };
    unsigned state = 7;
    for (int e = 0; e < 2; ++e)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                state = state * 1664525u + 1013904223u;
                const int grain = int(state >> 30) - 2;
                int r, g, b;
                if (y < h / 3) {
                    r = 150 + 20 * y / h + e * 4;
                    g = 180 + 30 * y / h;
                    b = 235 - 12 * x / w;
                } else if (y > 3 * h / 4 && x % 80 < 40) {
                    static const int patches[3][3]
                        = { { 214, 172, 150 }, { 92, 118, 70 }, { 131, 128, 126 } };
                    r = patches[x / 80][0] - e * 5, g = patches[x / 80][1], b = patches[x / 80][2] + e * 3;
                } else {
                    r = 40 + 180 * x / w;
                    g = 200 - 150 * (y - h / 3) / h;
                    b = 60 + 120 * (x + y) / (w + h) + e * 6;
                }
                eyes[e].setPixel(x, y,
                    qRgb(std::clamp(r + grain, 0, 255), std::clamp(g + grain, 0, 255),
                        std::clamp(b + grain, 0, 255)));
            }
    const ResultOf<QByteArray> encoded = Wiggle::EncodeGif(eyes[0], eyes[1], Wiggle::kDefaultFrameMs);
    QVERIFY2(encoded.Ok(), qPrintable(encoded.Sentence()));
    const QByteArray& bytes = encoded.Value();
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("wiggle.gif"));
    QFile file(gif);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QStringList arguments { QStringLiteral("-c"),
        QStringLiteral("import sys, math\n"
                       "from PIL import Image, ImageChops, ImageStat\n"
                       "im = Image.open(sys.argv[1])\n"
                       "for i, eye in enumerate(sys.argv[2:]):\n"
                       "    im.seek(i)\n"
                       "    d = ImageChops.difference(im.convert('RGB'), Image.open(eye).convert('RGB'))\n"
                       "    out = []\n"
                       "    for box in ((0, 0, d.size[0], d.size[1]), (0, 0, d.size[0], d.size[1] // 3)):\n"
                       "        c = d.crop(box)\n"
                       "        mse = sum(ImageStat.Stat(c).sum2) / (3 * c.size[0] * c.size[1])\n"
                       "        out.append('%.2f' % (10 * math.log10(255 * 255 / mse) if mse else 99))\n"
                       "    print(' '.join(out))\n"),
        gif };
    for (int e = 0; e < 2; ++e) {
        arguments << dir.filePath(QStringLiteral("eye%1.png").arg(e));
        QVERIFY(eyes[e].save(arguments.last(), "png"));
    }
    QProcess process;
    process.start(python, arguments);
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QStringList lines
        = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    for (int e = 0; e < 2; ++e) {
        // The whole frame, then the sky alone, where banding shows first.
        const QStringList fields = lines[e].split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 2);
        const double floors[2] = { 37.0, 45.5 };
        for (int region = 0; region < 2; ++region) {
            bool number = false;
            const double psnr = fields[region].toDouble(&number);
            QVERIFY(number);
            QVERIFY2(psnr >= floors[region],
                qPrintable(QStringLiteral("frame %1, %2: %3 dB")
                               .arg(e)
                               .arg(region ? QStringLiteral("sky") : QStringLiteral("whole"))
                               .arg(psnr)));
        }
    }
}

QTEST_GUILESS_MAIN(TestLayouts)
#include "tst_engine_layouts.moc"
