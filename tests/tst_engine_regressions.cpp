#include "engine/codec/ImageCodec.h"
#include "engine/core/FileException.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

// Hostile files: pictures whose headers claim far more pixels than memory holds, and the inputs that
// fuzzing found to break a reader. Each must be refused like any other file that cannot be loaded:
// the pair stays as it was and nothing of the claimed size is allocated.
namespace {

constexpr int kHuge = 60000;

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

void putBig16(QByteArray& bytes, qsizetype at, int value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void putBig32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

void putLittle(QByteArray& bytes, qsizetype at, quint32 value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

quint32 crc32(const char* data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real small picture of the format whose header is then rewritten to claim kHuge x kHuge (or the
// size given); the header stays well-formed (checksums included) so that only the size is a lie.
QByteArray bomb(const QByteArray& format, int kHuge = kHuge)
{
    const QImage small = Fixtures::solid(8, 8, qRgb(90, 120, 150));
    if (format == "jpeg") {
        QByteArray jpeg = encode(small, "jpeg");
        const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
        if (sof < 0)
            return {};
        putBig16(jpeg, sof + 5, kHuge); // height
        putBig16(jpeg, sof + 7, kHuge); // width
        return jpeg;
    }
    if (format == "png") {
        QByteArray png = encode(small, "png");
        // Signature (8), then IHDR: length (4), type (4), width, height, ..., CRC over type and data.
        putBig32(png, 16, kHuge);
        putBig32(png, 20, kHuge);
        putBig32(png, 29, crc32(png.constData() + 12, 17));
        return png;
    }
    if (format == "bmp") {
        QByteArray bmp = encode(small, "bmp");
        putLittle(bmp, 18, kHuge, 4);
        putLittle(bmp, 22, kHuge, 4);
        return bmp;
    }
    if (format == "gif") {
        // Logical screen and one image of kHuge x kHuge whose data ends at once.
        QByteArray gif("GIF89a");
        gif.append(QByteArray(7, '\0'));
        putLittle(gif, 6, kHuge, 2);
        putLittle(gif, 8, kHuge, 2);
        gif.append(",");
        gif.append(QByteArray(9, '\0'));
        putLittle(gif, 18, kHuge, 2);
        putLittle(gif, 20, kHuge, 2);
        gif.append(QByteArray("\x02\x01\x44\x00;", 5));
        return gif;
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Peak resident memory since the last reset, in megabytes; -1 where the kernel does not tell.
double peakMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// A stereo file whose two records are the given bytes, with the size fields a reader follows.
QByteArray stereoFile(const QByteArray& first, const QByteArray& second)
{
    auto record = [](const QByteArray& jpeg, const char* tag) {
        QByteArray r = jpeg.left(2);
        r.append(QByteArray("\xFF\xE2\x00\x17MPF\x00II*\x00", 12));
        QByteArray size(4, '\0');
        putBig32(size, 0, quint32(jpeg.size() + 25));
        r.append(size);
        r.append(tag, 4);
        r.append(QByteArray("\x00\x08\x00\x08\x01", 5));
        r.append(jpeg.mid(2));
        return r;
    };
    return record(first, "VZPL") + record(second, "VZPR");
}

// True when no pixel's alpha byte differs from 0xFF: a raster pixel that no decoder wrote shows
// whatever the memory held, which is rarely opaque. (QImage's comparison of RGB32 ignores that byte.)
bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0xFF)
                return false;
    }
    return true;
}

} // namespace

class TestRegressions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bombIsRefused_data();
    void bombIsRefused();
    void bombInStereoFileIsRefused();
    void foundByFuzzing_data();
    void foundByFuzzing();

private:
    // A pair already holding a 4 x 3 side-by-side picture, to show that a refused load changes nothing.
    void loadKnownPair(CStereoPair& pair);

    QTemporaryDir m_dir;
};

void TestRegressions::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestRegressions::loadKnownPair(CStereoPair& pair)
{
    const QString path
        = Fixtures::save(Fixtures::sideBySide(8, 3), m_dir.filePath(QStringLiteral("known.png")));
    CDC dc;
    pair.LoadSideBySide(path, &dc);
    QVERIFY(pair.m_bLoaded);
    QCOMPARE(pair.m_nWidth, 4);
    QCOMPARE(pair.m_nHeight, 3);
}

// Beyond the decoders' limit the header alone refuses the picture. Below it (a 69-byte PNG claiming
// 16000 x 16000, 1 GB of pixels) the decoder finds out that the data is missing, and no raster of
// that size may be made before it has.
void TestRegressions::bombIsRefused_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("claimed");
    for (const char* format : { "jpeg", "png", "bmp", "gif" })
        QTest::addRow("%s %d", format, kHuge) << QByteArray(format) << kHuge;
    QTest::newRow("png 16000") << QByteArray("png") << 16000;
}

void TestRegressions::bombIsRefused()
{
    QFETCH(QByteArray, format);
    QFETCH(int, claimed);
    const QByteArray bytes = bomb(format, claimed);
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("bomb.") + QString::fromLatin1(format));
    QVERIFY(writeFile(path, bytes));

    CStereoPair pair;
    loadKnownPair(pair);
    const QRgb before = pair.GetCompositeDC()->GetPixel(5, 1);

    bool canMeasure = resetPeak();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow of a refused gigabyte allocation is itself resident: no figure to judge.
    canMeasure = false;
#endif
    const double start = peakMB();
    QVERIFY(ImageCodec::DecodeFile(path).Value().isNull());
    QVERIFY(ImageCodec::DecodeMemory(bytes).Value().isNull());
    CDC dc;
    pair.LoadSideBySide(path, &dc);
    const double growth = peakMB() - start;

    QVERIFY(pair.m_bLoaded);
    QCOMPARE(pair.m_nWidth, 4);
    QCOMPARE(pair.m_nHeight, 3);
    QCOMPARE(pair.GetCompositeDC()->GetPixel(5, 1), before);
    QVERIFY(pair.LastLoadError() != LoadError::None);
    // Even one row of the claimed picture is 64 KB or more; the whole of it is 1 GB or more.
    if (canMeasure && start > 0)
        QVERIFY2(growth < 64, qPrintable(QStringLiteral("peak grew by %1 MB").arg(growth)));
}

void TestRegressions::bombInStereoFileIsRefused()
{
    const QByteArray good = encode(Fixtures::solid(8, 8, qRgb(10, 200, 30)), "jpeg");
    const QByteArray huge = bomb("jpeg");
    QVERIFY(!good.isEmpty() && !huge.isEmpty());

    // A first record that is a bomb: nothing to show. A second record that is one: the first eye
    // still loads and the second stays black.
    const QString both = m_dir.filePath(QStringLiteral("bomb-first.vzp"));
    QVERIFY(writeFile(both, stereoFile(huge, good)));
    CStereoPair pair;
    loadKnownPair(pair);
    const QRgb before = pair.GetCompositeDC()->GetPixel(5, 1);
    CDC dc;
    pair.LoadStereoFile(both, &dc);
    QCOMPARE(pair.m_nWidth, 4);
    QCOMPARE(pair.GetCompositeDC()->GetPixel(5, 1), before);

    const QString second = m_dir.filePath(QStringLiteral("bomb-second.vzp"));
    QVERIFY(writeFile(second, stereoFile(good, huge)));
    pair.LoadStereoFile(second, &dc);
    QVERIFY(pair.m_bLoaded);
    QCOMPARE(pair.m_nWidth, 8);
    QCOMPARE(pair.m_nHeight, 8);
    QCOMPARE(pair.m_dcRight.GetPixel(3, 3), QRgb(0xFF000000u));
    QVERIFY(qGreen(pair.m_dcLeft.GetPixel(3, 3)) > 150);
}

void TestRegressions::foundByFuzzing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // GIFs of an odd width (17, squeezed to two eyes of 8) whose quarter turns wrote past the end of
    // the new composite: 12 rows, and 12812 rows from a logical screen taller than the one frame.
    QTest::newRow("gif 17 x 12, turn overran") << QByteArray(
        "\x47\x49\x46\x38\x39\x61\x11\x00\x0c\x00\x81\x00\x00\x00\x00\x00\xff\x00\x00\x00\xff\x00\x01\xff"
        "\xff\x2c\x00\x00\x00\x00\x10\x00\x06\x00\x00\x02\x37\x4c\x5f\x30\x61\x42\x89\x37\x20\xc0\x8d\x1b"
        "\x37\x6e\x4c\x3b",
        52);
    QTest::newRow("gif 17 x 12812, turn overran") << QByteArray(
        "\x47\x49\x46\x38\x39\x61\x11\x00\x0c\x32\x81\x00\x00\x00\x00\x00\xff\x00\x00\x00\xff\x00\x01\xfe"
        "\xff\x2c\x00\x00\x00\x00\x10\x00\x06\x00\x00\x00\x37\x4c\x5f\x30\x61\x42\x89\x37\x20\xc0\x8d\x1b"
        "\x37\x00\x00\x00\x00\x00\x00\x28\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x3f\x00\x00\x04\x3b",
        82);
    // A damaged JPEG of 1540 x 16: eyes 770 wide, which four bands of the turn per eye (eight threads
    // or more) did not cover, leaving the last two rows of each turned eye unwritten.
    QTest::newRow("jpeg 1540 x 16, turn left rows unwritten") << QByteArray(
        "\xff\xd8\xff\xdb\x00\x43\x00\x08\x06\x06\x07\x06\x05\x08\x8a\x4d\x4e\x47\x0a\x07\x07\x07\x09\x09"
        "\x08\x0a\x0c\x0d\x0c\x0b\x0b\x0c\x19\x14\x1d\x1a\x1f\x1d\x1a\x1c\x1c\x20\x24\x2e\x27\x20\x22\x2c"
        "\x23\x1c\x1c\x28\x37\x29\x2c\x30\x31\x34\x34\x34\x1f\x01\xff\x24\x2e\x27\x20\x22\x33\x34\x32\xff"
        "\xdb\x00\x43\x01\x09\x09\x09\x0c\x0b\x0c\x11\x00\x02\x11\x01\x03\x11\x00\xf8\xff\xda\x00\x0c\x03"
        "\x01\x00\x02\x11\x03\x11\xc2\x02\x11\x01\x03\x11\x00\xf8\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03"
        "\x11\xc2\x11\x03\x11\x00\x3f\x00\xc2\x50\x45\x20\x73\x76\x67\x32\x32\x32\x32\x32\xff\xc0\x00\x11"
        "\x08\x00\x10\x06\x04\x03\x01\x22\x00\x02\x11\x01\x03\x11\x00\xff\xda\x00\x0c\x03\x01\x00\x02\x11"
        "\x03\x11",
        170);
    // A damaged JPEG of 1536 x 16 whose stream fails after a warning: the rows it never reached were
    // left as the memory held them.
    QTest::newRow("jpeg 1536 x 16, rows never decoded") << QByteArray(
        "\xff\xd8\xff\xdb\x00\x43\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0a\x0c\x14\x0d"
        "\x0c\x0b\x0b\x0c\x19\x12\x13\x0f\x14\x1d\x1a\x1f\x1e\x1d\x1a\x1c\x1c\x20\x24\x2e\x27\x20\x22\x2c"
        "\x23\x1c\x1c\x28\x37\x29\x2c\x30\x31\x34\x34\x34\x1f\x27\x39\x3d\x38\x32\x3c\x2e\x33\x34\x32\xff"
        "\xdb\x00\x43\x01\x09\x09\x09\x0c\x0b\x0c\x18\x0d\x0d\x18\x32\x21\x1c\x21\x32\x32\x32\x32\x32\x32"
        "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
        "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xff\xc0\x00\x11"
        "\x08\x00\x10\x06\x00\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xc4\x00\x1f\x00\x00\x01\x05\x01"
        "\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x96\x14\xa6\xa7\xa8\xa9\xfa"
        "\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x32\x32",
        206);
    // A GIF of 16 x 6 whose data ends after one pixel: Qt's reader leaves the rest as its memory held
    // it, the byte above the colour 0.
    QTest::newRow("gif 16 x 6, one pixel coded") << QByteArray(
        "\x47\x49\x46\x38\x39\x61\x10\x00\x06\x00\x80\x00\x00\xff\x00\x00\x00\xff\xff\x2c\x00\x00\x00\x00"
        "\x10\x00\x06\x00\x00\x02\x01\x44\x00\x3b",
        34);
    // A BMP of 16 x 6 with three bytes of pixels: Qt's reader stops where they end.
    QTest::newRow("bmp 16 x 6, rows never decoded") << QByteArray(
        "\x42\x4d\x01\x00\x00\x2f\x36\x00\x00\x00\x28\x00\x00\x00\x10\x00\x00\x00\x06\x00\x01\x00\x01\x00"
        "\x18\x00\x00\x00\x00\x00\x20\x00\xaf\xff\xff\xff\xff\xff\x00\x01\x00\x00\xaf\xff\xff\xff\xff\xff"
        "\x02\xff\x02",
        51);
}

// Every input that once crashed a reader loads (or is refused), every pixel of its eyes written, and
// survives a turn each way, the turned eyes matching Qt's own quarter turn.
void TestRegressions::foundByFuzzing()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("found.bin"));
    QVERIFY(writeFile(path, bytes));
    CStereoPair pair;
    CDC dc;
    pair.LoadSideBySide(path, &dc);
    QVERIFY(pair.m_bLoaded);
    const QImage left = pair.m_bmpLeft.Image().copy(), right = pair.m_bmpRight.Image().copy();
    QVERIFY(opaque(left));
    QVERIFY(opaque(right));

    pair.RotateLeft();
    const QTransform ccw = QTransform().rotate(-90);
    QCOMPARE(pair.m_bmpLeft.Image(), left.transformed(ccw));
    QCOMPARE(pair.m_bmpRight.Image(), right.transformed(ccw));
    pair.RotateRight();
    pair.RotateRight();
    const QTransform cw = QTransform().rotate(90);
    QCOMPARE(pair.m_bmpLeft.Image(), left.transformed(cw));
    QCOMPARE(pair.m_bmpRight.Image(), right.transformed(cw));
}

QTEST_GUILESS_MAIN(TestRegressions)
#include "tst_engine_regressions.moc"
