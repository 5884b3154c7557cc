#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/codec/ExifOrientation.h"
#include "engine/codec/ImageCodec.h"
#include "engine/core/MemoryBudget.h"
#include "engine/export/DisplayLayouts.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/DeclaredSize.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/PnsChunk.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/formats/Vr180.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include "CameraParallax.h"
#include "FileBytes.h"
#include "Fixtures.h"
#include "GifWriter.h"
#include "PairState.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

// Stereo interchange: MPO written here and read by Pillow and exiftool, MPO written by Pillow read
// here, files that lie in their index, Exif orientation, and every export format read back.
namespace {

// Pillow and exiftool are Debian's: a Python of another installation may lack Pillow.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Runs a tool to its end; its standard output, or a failed check.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' '))
                             << "failed:" << process.readAllStandardError();
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Blocks of one colour survive JPEG: the quadrant colours of a w x h picture.
using Fixtures::quadrants;

bool near(QRgb p, QRgb q, int tolerance = 24)
{
    return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
        && std::abs(qBlue(p) - qBlue(q)) <= tolerance;
}

// A JPEG of the picture with an Exif segment holding the orientation, little-endian, right after the
// start-of-image marker.
QByteArray jpegWithOrientation(const QImage& image, int orientation)
{
    const QByteArray jpeg = ImageCodec::EncodeJpeg(image, 95).Value();
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff.append(char(orientation));
    tiff.append(QByteArray(7, '\0'));
    QByteArray app1("Exif\0\0", 6);
    app1 += tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((app1.size() + 2) >> 8));
    segment.append(char((app1.size() + 2) & 0xFF));
    return jpeg.left(2) + segment + app1 + jpeg.mid(2);
}

constexpr QRgb kRed = 0xFFE00000u, kGreen = 0xFF00C000u, kBlue = 0xFF0000E0u, kWhite = 0xFFF0F0F0u;

QByteArray segment(unsigned char marker, const QByteArray& payload)
{
    QByteArray out("\xFF", 1);
    out.append(char(marker));
    out.append(char((payload.size() + 2) >> 8));
    out.append(char((payload.size() + 2) & 0xFF));
    return out + payload;
}

void putBigEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// An MPO of an 8 x 8 red and an 8 x 8 blue picture as this program writes it, and where its index lies:
// the byte-order mark, the second picture's entry 66 bytes after it, and the second picture.
struct MpoFixture {
    QByteArray bytes = Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::solid(8, 8, kRed), 90).Value(),
        ImageCodec::EncodeJpeg(Fixtures::solid(8, 8, kBlue), 90).Value()).Value();
    qsizetype origin = bytes.indexOf(QByteArray("MPF\0MM", 6)) + 4;
    qsizetype secondEntry = origin + 50 + 16;
    qsizetype secondStart
        = origin + qsizetype(quint32(uchar(bytes[secondEntry + 10])) << 8 | uchar(bytes[secondEntry + 11]));
};

} // namespace

class TestInterchange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kPython), "python3-pil is needed");
        QVERIFY(m_dir.isValid());
    }

    void mpoReadByPillowAndExiftool()
    {
        CStereoPair pair;
        CDC dc;
        const QString source = Fixtures::save(
            QImage(quadrants(32, 16, kRed, kGreen, kRed, kGreen)), m_dir.filePath(QStringLiteral("rg.png")));
        pair.LoadSideBySide(source, &dc);
        QVERIFY(pair.m_bLoaded);
        const QString path = m_dir.filePath(QStringLiteral("out.mpo"));
        const FileResult written
            = StereoExport::Write(pair, path, StereoExport::OutputFor(path, *StereoExport::Find(QStringLiteral("mpo"))), 0, 0, 95);
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));

        const QString frames = run(kPython,
            { QStringLiteral("-c"),
                QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                               "print(im.format, im.n_frames)\n"
                               "for i in range(im.n_frames):\n"
                               "    im.seek(i); print(im.size, im.convert('RGB').getpixel((4, 4)))"),
                path });
        const QStringList lines = frames.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("MPO 2"));
        // Each frame is an eye of 16 x 16: the red half, then the green half.
        const QRegularExpression frame(QStringLiteral(R"(\(16, 16\) \((\d+), (\d+), (\d+)\))"));
        const QRegularExpressionMatch left = frame.match(lines.value(1));
        const QRegularExpressionMatch right = frame.match(lines.value(2));
        QVERIFY2(left.hasMatch() && right.hasMatch(), qPrintable(frames));
        QVERIFY(
            near(qRgb(left.captured(1).toInt(), left.captured(2).toInt(), left.captured(3).toInt()), kRed));
        QVERIFY(near(
            qRgb(right.captured(1).toInt(), right.captured(2).toInt(), right.captured(3).toInt()), kGreen));

        const QString tags
            = run(QStringLiteral("exiftool"), { QStringLiteral("-a"), QStringLiteral("-G1"), path });
        QVERIFY2(tags.contains(QRegularExpression(QStringLiteral(R"(\[File\]\s+File Type\s+: MPO)"))),
            qPrintable(tags));
        QVERIFY(tags.contains(QRegularExpression(QStringLiteral(R"(Number Of Images\s+: 2)"))));
        QCOMPARE(
            tags.count(QRegularExpression(QStringLiteral(R"(MP Image Type\s+: Multi-frame Disparity)"))), 2);
        QVERIFY(
            tags.contains(QRegularExpression(QStringLiteral(R"(\[MPImage2\]\s+MP Image Start\s+: [1-9])"))));
        // Viewers that show one picture of an MPO show the one flagged representative: the left eye.
        QVERIFY2(tags.contains(QRegularExpression(
                     QStringLiteral(R"(\[MPImage1\]\s+MP Image Flags\s+: Representative image)"))),
            qPrintable(tags));
        QVERIFY(tags.contains(QRegularExpression(QStringLiteral(R"(\[MPImage2\]\s+MP Image Flags\s+: \(none\))"))));
        QVERIFY(tags.contains(QRegularExpression(QStringLiteral(R"(\[MPF0\]\s+MP Individual Num\s+: 1)"))));
        QVERIFY(!tags.contains(QStringLiteral("JFIF")));
        QVERIFY(tags.contains(QRegularExpression(QStringLiteral(R"(\[IFD0\]\s+Orientation)"))));

        // The second picture carries its own attributes: exiftool reads them from the extracted image.
        const QString second = m_dir.filePath(QStringLiteral("second.jpg"));
        QProcess extract;
        extract.setStandardOutputFile(second);
        extract.start(
            QStringLiteral("exiftool"), { QStringLiteral("-b"), QStringLiteral("-MPImage2"), path });
        QVERIFY(extract.waitForFinished(60000) && extract.exitCode() == 0);
        const QString secondTags
            = run(QStringLiteral("exiftool"), { QStringLiteral("-a"), QStringLiteral("-G1"), second });
        QVERIFY2(secondTags.contains(QRegularExpression(QStringLiteral(R"(MP Individual Num\s+: 2)"))),
            qPrintable(secondTags));
        QVERIFY(secondTags.contains(QRegularExpression(QStringLiteral(R"(\[IFD0\]\s+Orientation)"))));
        QVERIFY(!secondTags.contains(QStringLiteral("JFIF")));

        // Any JPEG reader sees the first picture alone.
        const QImage first(path, "jpeg");
        QCOMPARE(first.size(), QSize(16, 16));
        QVERIFY(near(first.pixel(4, 4), kRed));
    }

    // Pillow writes the index little-endian; its first picture keeps a JFIF segment.
    void mpoWrittenByPillowIsRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("pillow.mpo"));
        run(kPython,
            { QStringLiteral("-c"),
                QStringLiteral("import sys\nfrom PIL import Image\n"
                               "a = Image.new('RGB', (20, 10), (224, 0, 0))\nb = Image.new('RGB', (20, 10), "
                               "(0, 0, 224))\n"
                               "a.save(sys.argv[1], save_all=True, append_images=[b])"),
                path });
        QVERIFY(Mpo::IsMpoFile(path));
        CStereoPair pair;
        CDC dc;
        const FileResult loaded = PairLoading::Load(pair, path);
        QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(20, 10));
        QVERIFY(near(pair.m_dcLeft.GetPixel(3, 3), kRed));
        QVERIFY(near(pair.m_dcRight.GetPixel(3, 3), kBlue));

        // A multi-picture file under any name is read as one: as a picture, or as a stereo photo file.
        for (const QString& name : { QStringLiteral("pillow.jpg"), QStringLiteral("pillow.vzp") }) {
            const QString renamed = m_dir.filePath(name);
            QFile::remove(renamed);
            QVERIFY(QFile::copy(path, renamed));
            CStereoPair byName;
            QVERIFY(PairLoading::Load(byName, renamed).Ok());
            QCOMPARE(byName.m_nWidth, 20);
            QVERIFY(near(byName.m_dcRight.GetPixel(3, 3), kBlue));
        }
        CStereoPair sideBySide;
        sideBySide.LoadSideBySide(path, &dc);
        QCOMPARE(sideBySide.m_nWidth, 20);
        QVERIFY(near(sideBySide.m_dcRight.GetPixel(3, 3), kBlue));
    }

    // What cameras and other writers really put in their files, read all the same: the index after
    // long segments, offsets counted from elsewhere, sizes that lie, more pictures claimed than listed.
    void oddMpoIsRead_data()
    {
        QTest::addColumn<QString>("odd");
        QTest::newRow("index past the first 256 KiB") << "far";
        QTest::newRow("XMP segment before the Exif one") << "xmp";
        QTest::newRow("offset counted from the file's start") << "absolute";
        QTest::newRow("offset past the end") << "offset";
        QTest::newRow("size past the end") << "size";
        QTest::newRow("padding between the pictures") << "padding";
        QTest::newRow("three pictures claimed, two listed") << "count";
    }

    void oddMpoIsRead()
    {
        QFETCH(QString, odd);
        MpoFixture mpo;
        QByteArray& bytes = mpo.bytes;
        if (odd == QLatin1String("far")) {
            QByteArray app9;
            for (int i = 0; i < 5; ++i)
                app9 += segment(0xE9, QByteArray(60000, 'x'));
            bytes.insert(2, app9);
        } else if (odd == QLatin1String("xmp")) {
            bytes.insert(2, segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)));
        } else if (odd == QLatin1String("absolute")) {
            putBigEndian32(bytes, mpo.secondEntry + 8, quint32(mpo.secondStart));
        } else if (odd == QLatin1String("offset")) {
            bytes[mpo.secondEntry + 8] = char(0x7F);
        } else if (odd == QLatin1String("size")) {
            bytes[mpo.secondEntry + 4] = char(0x10);
        } else if (odd == QLatin1String("padding")) {
            bytes.insert(mpo.secondStart, QByteArray(64, '\0'));
        } else {
            bytes[mpo.origin + 8 + 2 + 12 + 11] = char(3); // NumberOfImages
        }
        // By its name and by its content alone: the converter's reader and the pair's.
        for (const QString& name : { QStringLiteral("odd.mpo"), QStringLiteral("odd.jpg") }) {
            const QString path = m_dir.filePath(name);
            writeAll(path, bytes);
            QVERIFY(Mpo::IsMpoFile(path));
            CStereoPair pair;
            const FileResult loaded = PairLoading::Load(pair, path);
            QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
            QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(8, 8));
            for (const QPoint at : { QPoint(1, 1), QPoint(6, 7) }) {
                QVERIFY(near(pair.m_dcLeft.GetPixel(at.x(), at.y()), kRed));
                QVERIFY(near(pair.m_dcRight.GetPixel(at.x(), at.y()), kBlue));
            }
            const ResultOf<StereoEyes> read
                = StereoInterchange::ReadEyes(path, StereoInterchange::ReaderFor(path));
            QVERIFY2(read.Reason() == LoadError::None, qPrintable(StereoInterchange::Reason(read.Outcome())));
            QCOMPARE(read->left.size(), QSize(8, 8));
            QVERIFY(near(read->right.pixel(6, 7), kBlue));
        }
    }

    void damagedMpoIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("entries outside the segment") << "entries"
                                                     << "its multi-picture index is damaged";
        QTest::newRow("second picture's start broken") << "garbage"
                                                       << "its second picture is not a JPEG";
        QTest::newRow("file cut after the first picture") << "truncate"
                                                          << "its second picture is not a JPEG";
        // The pictures are JPEGs: another format there is damage, not a picture for another reader.
        for (const char* format : { "png", "tiff", "webp", "bmp", "gif" })
            QTest::newRow(qPrintable(QStringLiteral("a %1 as the second picture").arg(QLatin1String(format))))
                << QString::fromLatin1(format) << "its second picture is not a JPEG";
    }

    void damagedMpoIsRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        MpoFixture fixture;
        QByteArray& mpo = fixture.bytes;
        if (damage == QLatin1String("entries")) {
            mpo[fixture.origin + 8 + 2 + 2 * 12 + 8]
                = char(0x40); // the entries' offset, far past the segment
        } else if (damage == QLatin1String("garbage")) {
            mpo[fixture.secondStart + 1] = 'X';
        } else if (damage == QLatin1String("truncate")) {
            mpo.truncate(fixture.secondStart + 20);
        } else {
            QByteArray other;
            if (damage == QLatin1String("gif")) {
                other = Fixtures::gif(Fixtures::solid(8, 8, kBlue).convertToFormat(QImage::Format_Indexed8));
            } else {
                QBuffer buffer(&other);
                buffer.open(QIODevice::WriteOnly);
                QVERIFY(Fixtures::solid(8, 8, kBlue).save(&buffer, qPrintable(damage)));
            }
            QVERIFY(!QImage::fromData(other).isNull());
            mpo = mpo.left(fixture.secondStart) + other;
        }
        const QString path = m_dir.filePath(QStringLiteral("damaged.mpo"));
        writeAll(path, mpo);

        CStereoPair pair;
        CDC dc;
        const QString earlier
            = Fixtures::save(Fixtures::sideBySide(6, 2), m_dir.filePath(QStringLiteral("earlier.png")));
        pair.LoadSideBySide(earlier, &dc);
        const FileResult loaded = PairLoading::Load(pair, path);
        QVERIFY(!loaded.Ok());
        QCOMPARE(StereoInterchange::Reason(loaded), message);
        QCOMPARE(pair.m_nWidth, 3); // the pair that was there stays
        QVERIFY(pair.m_bLoaded);
        const ResultOf<StereoEyes> read = StereoInterchange::ReadEyes(path, StereoInterchange::Reader::Mpo);
        QVERIFY(read.Reason() != LoadError::None);
        QCOMPARE(StereoInterchange::Reason(read.Outcome()), message);
    }

    // The stereo photo file's own APP2 segment also starts with "MPF": it is no index.
    void stereoFileAndPlainJpegAreNoMpo()
    {
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(
            Fixtures::save(Fixtures::sideBySide(8, 4), m_dir.filePath(QStringLiteral("p.png"))), &dc);
        const QString vzp = m_dir.filePath(QStringLiteral("p.vzp"));
        QCOMPARE(pair.SaveStereoFile(vzp, 4, 4, 90), 1);
        QVERIFY(!Mpo::IsMpoFile(vzp));
        QVERIFY(StereoInterchange::ReaderFor(vzp) == StereoInterchange::Reader::StereoFile);
        const QString jpeg = m_dir.filePath(QStringLiteral("plain.jpg"));
        writeAll(jpeg, ImageCodec::EncodeJpeg(Fixtures::solid(8, 4, kRed), 90).Value());
        QVERIFY(!Mpo::IsMpoFile(jpeg));
        QVERIFY(StereoInterchange::ReaderFor(jpeg) == StereoInterchange::Reader::SideBySide);
        QVERIFY(
            StereoInterchange::ReaderFor(QStringLiteral("x.PNS")) == StereoInterchange::Reader::CrossEyed);
    }

    void uprightTurnsEachOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        // Where the stored picture's top-left, top-right and bottom-left pixels show, in a 2 x 3 result
        // for a 3 x 2 picture (a 3 x 2 one for the first four).
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QPoint>("topRight");
        QTest::addColumn<QPoint>("bottomLeft");
        QTest::newRow("1 upright") << 1 << QPoint(0, 0) << QPoint(2, 0) << QPoint(0, 1);
        QTest::newRow("2 mirrored") << 2 << QPoint(2, 0) << QPoint(0, 0) << QPoint(2, 1);
        QTest::newRow("3 half turn") << 3 << QPoint(2, 1) << QPoint(0, 1) << QPoint(2, 0);
        QTest::newRow("4 flipped") << 4 << QPoint(0, 1) << QPoint(2, 1) << QPoint(0, 0);
        QTest::newRow("5 transposed") << 5 << QPoint(0, 0) << QPoint(0, 2) << QPoint(1, 0);
        QTest::newRow("6 quarter clockwise") << 6 << QPoint(1, 0) << QPoint(1, 2) << QPoint(0, 0);
        QTest::newRow("7 transversed") << 7 << QPoint(1, 2) << QPoint(1, 0) << QPoint(0, 2);
        QTest::newRow("8 quarter counter-clockwise") << 8 << QPoint(0, 2) << QPoint(0, 0) << QPoint(1, 2);
    }

    void uprightTurnsEachOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QPoint, topLeft);
        QFETCH(QPoint, topRight);
        QFETCH(QPoint, bottomLeft);
        const QImage upright = ExifOrientation::Upright(Fixtures::numbered(3, 2, 1), orientation);
        QCOMPARE(upright.size(), orientation >= 5 ? QSize(2, 3) : QSize(3, 2));
        QCOMPARE(upright.format(), QImage::Format_RGB32);
        QCOMPARE(upright.pixel(topLeft), Fixtures::code(1, 0, 0));
        QCOMPARE(upright.pixel(topRight), Fixtures::code(1, 2, 0));
        QCOMPARE(upright.pixel(bottomLeft), Fixtures::code(1, 0, 1));
    }

    // A side-by-side picture turns as a whole before it is split; each MPO picture by its own tag.
    void decodedPicturesAreUpright()
    {
        // Stored on its side; upright (orientation 6, a quarter turn clockwise) the left eye is white
        // over blue and the right one green over red.
        const QImage stored = quadrants(16, 32, kGreen, kRed, kWhite, kBlue);
        const QString path = m_dir.filePath(QStringLiteral("turned.jpg"));
        writeAll(path, jpegWithOrientation(stored, 6));
        QCOMPARE(ExifOrientation::ReadFile(path), 6);
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(path, &dc);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(16, 16));
        QVERIFY(near(pair.m_dcLeft.GetPixel(4, 4), kWhite));
        QVERIFY(near(pair.m_dcLeft.GetPixel(4, 12), kBlue));
        QVERIFY(near(pair.m_dcRight.GetPixel(4, 4), kGreen));
        QVERIFY(near(pair.m_dcRight.GetPixel(12, 12), kRed));

        const QImage eye = quadrants(16, 16, kRed, kGreen, kBlue, kWhite);
        const QByteArray mpo = Mpo::Build(jpegWithOrientation(eye, 1), jpegWithOrientation(eye, 3)).Value();
        const QString mpoPath = m_dir.filePath(QStringLiteral("turned.mpo"));
        writeAll(mpoPath, mpo);
        const FileResult loaded = PairLoading::Load(pair, mpoPath);
        QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        QVERIFY(near(pair.m_dcLeft.GetPixel(2, 2), kRed));
        QVERIFY(near(pair.m_dcRight.GetPixel(2, 2), kWhite)); // half a turn
    }

    // A JPS opens as its descriptor lays it out; without one it is cross-eyed side by side. The picture
    // holds red in its first half (left or top) and blue in the second.
    void jpsOpensAsItsDescriptorSays_data()
    {
        QTest::addColumn<bool>("described");
        QTest::addColumn<int>("layout"); // the descriptor's layout byte: 2 side by side, 3 over-under
        QTest::addColumn<int>("flags"); // 1 half height, 2 half width, 4 left first
        QTest::addColumn<QSize>("eye");
        QTest::addColumn<bool>("redIsLeft");
        QTest::addColumn<QString>("refusal"); // a word of the message, when refused

        QTest::newRow("none: cross-eyed") << false << 2 << 0 << QSize(16, 16) << false << QString();
        QTest::newRow("side by side, crossed") << true << 2 << 0 << QSize(16, 16) << false << QString();
        QTest::newRow("side by side, left first") << true << 2 << 4 << QSize(16, 16) << true << QString();
        QTest::newRow("half width") << true << 2 << 6 << QSize(32, 16) << true << QString();
        QTest::newRow("over-under, left first") << true << 3 << 4 << QSize(32, 8) << true << QString();
        QTest::newRow("over-under, half height, crossed")
            << true << 3 << 1 << QSize(32, 16) << false << QString();
        QTest::newRow("interleaved") << true << 1 << 4 << QSize() << false << QStringLiteral("interleaved");
        QTest::newRow("anaglyph") << true << 4 << 0 << QSize() << false << QStringLiteral("anaglyph");
    }

    void jpsOpensAsItsDescriptorSays()
    {
        QFETCH(bool, described);
        QFETCH(int, layout);
        QFETCH(int, flags);
        QFETCH(QSize, eye);
        QFETCH(bool, redIsLeft);
        QFETCH(QString, refusal);
        const bool across = layout == 2;
        const QImage picture = across ? quadrants(32, 16, kRed, kBlue, kRed, kBlue)
                                      : quadrants(32, 16, kRed, kRed, kBlue, kBlue);
        QByteArray jpeg = ImageCodec::EncodeJpeg(picture, 98).Value();
        if (described) {
            // The segment as the writer makes it (the descriptor, then an empty comment's length), its
            // layout and flags bytes set by hand.
            QByteArray segment = JpsDescriptor::Segment(JpsDescriptor::Descriptor());
            QCOMPARE(uchar(segment.at(segment.size() - 3)), uchar(1)); // stereo
            segment[segment.size() - 4] = char(layout);
            segment[segment.size() - 5] = char(flags);
            jpeg.insert(2, segment);
        }
        const QString path = m_dir.filePath(QStringLiteral("described.jps"));
        writeAll(path, jpeg);
        CStereoPair pair;
        const FileResult result = PairLoading::Load(pair, path);
        const bool loaded = result.Ok();
        const QString error = StereoInterchange::Reason(result);
        if (!refusal.isEmpty()) {
            QVERIFY(!loaded);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QVERIFY(!pair.m_bLoaded);
            return;
        }
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), eye);
        // The memory budget judges the eyes the descriptor makes, before decoding.
        QCOMPARE(DeclaredSize::PairBytes(path, StereoInterchange::Reader::CrossEyed),
            MemoryBudget::PairBytes(eye.width(), eye.height()));
        const QPoint middle(eye.width() / 2, eye.height() / 2);
        QVERIFY(near(pair.m_dcLeft.GetPixel(middle.x(), middle.y()), redIsLeft ? kRed : kBlue));
        QVERIFY(near(pair.m_dcRight.GetPixel(middle.x(), middle.y()), redIsLeft ? kBlue : kRed));
    }

    // A PNS opens as its sTER chunk says: 0 or none cross-fused (the right eye on the left), 1 diverging.
    void pnsOpensAsItsChunkSays_data()
    {
        QTest::addColumn<int>("mode"); // -1: no chunk
        QTest::addColumn<bool>("leftOnLeft");
        QTest::newRow("none") << -1 << false;
        QTest::newRow("cross-fuse") << 0 << false;
        QTest::newRow("diverging") << 1 << true;
    }

    void pnsOpensAsItsChunkSays()
    {
        QFETCH(int, mode);
        QFETCH(bool, leftOnLeft);
        const QString png
            = Fixtures::save(Fixtures::sideBySide(16, 6), m_dir.filePath(QStringLiteral("p.png")));
        QFile file(png);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (mode >= 0)
            bytes = PnsChunk::Insert(bytes, mode);
        QCOMPARE(PnsChunk::Read(bytes),
            mode < 0        ? PnsChunk::Mode::None
                : mode == 0 ? PnsChunk::Mode::CrossFuse
                            : PnsChunk::Mode::Diverging);
        const QString path = m_dir.filePath(QStringLiteral("p.pns"));
        writeAll(path, bytes);
        const ResultOf<StereoEyes> eyes = StereoInterchange::ReadEyes(path, StereoInterchange::ReaderFor(path));
        QCOMPARE(eyes.Reason(), LoadError::None);
        // The fixture's left half is coded eye 1, its right half eye 2.
        QCOMPARE(Fixtures::codeEye(eyes->left.pixel(0, 0)), leftOnLeft ? 1 : 2);
        QCOMPARE(Fixtures::codeEye(eyes->right.pixel(0, 0)), leftOnLeft ? 2 : 1);
    }

    // A spatial HEIC opens as its two eyes whatever its name, each with its XMP. (A HEIF of one picture:
    // tst_engine_heic, which encodes with libheif alone.)
    void heicOpensThroughTheDispatch()
    {
        const QImage left = Fixtures::solid(32, 24, kRed), right = Fixtures::solid(32, 24, kBlue);
        const auto xmp = [](const char* rating) {
            return QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"")
                + rating + "\"/></rdf:RDF></x:xmpmeta>";
        };
        SpatialHeic::Eye l { left, QByteArray(), xmp("4") };
        SpatialHeic::Eye r { right, QByteArray(), xmp("2") };
        const ResultOf<QByteArray> written = SpatialHeic::Write(l, r, SpatialHeic::WriteOptions());
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));
        const QByteArray& heic = written.Value();
        for (const QString& name : { QStringLiteral("pair.heic"), QStringLiteral("pair.jpg") }) {
            const QString path = m_dir.filePath(name);
            writeAll(path, heic);
            QVERIFY(StereoInterchange::ReaderFor(path) == StereoInterchange::Reader::Heif);
            CStereoPair pair;
            const FileResult loaded = PairLoading::Load(pair, path);
            QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
            QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(32, 24));
            QVERIFY(near(pair.m_dcLeft.GetPixel(5, 5), kRed));
            QVERIFY(near(pair.m_dcRight.GetPixel(5, 5), kBlue));
            QVERIFY(pair.m_metadataLeft.xmp.contains("xmp:Rating=\"4\""));
            QVERIFY(pair.m_metadataRight.xmp.contains("xmp:Rating=\"2\""));
        }
    }

    // A spatial photo written from a pair with a stereo window: the eyes go out aligned in their rows
    // but unshifted, the window in the disparity adjustment alone, and the file opens with that window
    // as the pair's offset. The `ftyp` names each brand once.
    void heicHoldsTheWindowOnce_data()
    {
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::newRow("rows aligned, second eye window 8 right") << 8 << -4;
        QTest::newRow("second eye 6 left") << -6 << 0;
    }

    void heicHoldsTheWindowOnce()
    {
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        // Grey eyes of 96 x 64 with a dark column and a dark row where each eye has them: the
        // right eye's lie 8 pixels further right and 4 lower.
        const int w = 96, h = 64;
        const auto eye = [&](int column, int row) {
            QImage image = Fixtures::solid(w, h, 0xFFC0C0C0u);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if ((x >= column && x < column + 4) || (y >= row && y < row + 4))
                        image.setPixel(x, y, 0xFF202020u);
            return image;
        };
        QImage sbs(2 * w, h, QImage::Format_RGB32);
        {
            QPainter painter(&sbs);
            painter.drawImage(0, 0, eye(40, 20));
            painter.drawImage(w, 0, eye(48, 24));
        }
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(Fixtures::save(sbs, m_dir.filePath(QStringLiteral("window.png"))), &dc);
        QVERIFY(pair.m_bLoaded);
        PairEdits { QRect(), QPoint(shiftX, shiftY), CStereoPair::SideBySide, false }.applyTo(pair);
        pair.Compose();
        QCOMPARE(pair.m_nOutWidth, w - std::abs(shiftX));
        const QString path = m_dir.filePath(QStringLiteral("window.heic"));
        const FileResult written
            = StereoExport::Write(pair, path, StereoExport::OutputFor(path, *StereoExport::Find(QStringLiteral("heic"))), 0, 0, 95);
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        // Each compatible brand once.
        QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));
        const int ftypSize = int(quint32(uchar(bytes[0])) << 24 | quint32(uchar(bytes[1])) << 16
            | quint32(uchar(bytes[2])) << 8 | uchar(bytes[3]));
        QStringList brands;
        for (int at = 16; at + 4 <= ftypSize; at += 4)
            brands << QString::fromLatin1(bytes.mid(at, 4));
        QVERIFY(!brands.isEmpty());
        QCOMPARE(QSet<QString>(brands.begin(), brands.end()).size(), brands.size());

        // The eyes as written: as wide as the eyes (unshifted), the rows aligned, the window recorded.
        const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(bytes);
        QCOMPARE(picture.Reason(), LoadError::None);
        QCOMPARE(picture->left.image.size(), QSize(w, h - std::abs(shiftY)));
        const auto darkest = [](const QImage& image, bool columns) {
            int best = 0;
            double bestSum = 1e18;
            const int n = columns ? image.width() : image.height();
            for (int i = 0; i < n; ++i) {
                double sum = 0;
                for (int j = 0; j < (columns ? image.height() : image.width()); ++j)
                    sum += qGray(columns ? image.pixel(i, j) : image.pixel(j, i));
                if (sum < bestSum) {
                    bestSum = sum;
                    best = i;
                }
            }
            return best;
        };
        const auto onBarColumn = [](int found, int first) { return found >= first && found < first + 4; };
        QVERIFY(onBarColumn(darkest(picture->left.image, true), 40));
        QVERIFY(onBarColumn(darkest(picture->right.image, true), 48));
        // The rows as the pair aligns them: its vertical offset cut into the eyes. (Any line of a
        // 4-pixel bar may come out darkest.)
        const auto onBar = [](int found, int first) { return found >= first && found < first + 4; };
        QVERIFY(onBar(darkest(picture->left.image, false), 20 - std::max(shiftY, 0)));
        QVERIFY(onBar(darkest(picture->right.image, false), 24 - std::max(-shiftY, 0)));
        const auto spatial = SpatialHeic::ReadSpatial(picture->left.xmp);
        QVERIFY(spatial);
        QVERIFY(qAbs(spatial->disparityAdjustment - double(shiftX) / w) < 1e-4);

        // Opened again: the window is the pair's offset, and the composite what it was.
        CStereoPair back;
        const FileResult loaded = PairLoading::Load(back, path);
        QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        QCOMPARE(back.m_nShiftX, shiftX);
        QCOMPARE(back.m_nOutWidth, pair.m_nOutWidth);
        QCOMPARE(back.m_nOutHeight, pair.m_nOutHeight);
    }

    // An MPO of a 3D camera that recorded the parallax it chose opens with the eyes shifted by eye
    // width / 100 x parallax, the right eye's window that many pixels over; an MPO written from it keeps
    // the tag, with the window as it then is. exiftool reads the fixtures' tags first, so that they are what
    // the cameras write.
    void cameraParallaxOpensAsTheOffset_data()
    {
        QTest::addColumn<bool>("fujifilm");
        QTest::addColumn<double>("parallax");
        QTest::addColumn<int>("offset");
        QTest::newRow("Fujifilm, -3.5") << true << -3.5 << -7;
        QTest::newRow("Fujifilm, 2") << true << 2.0 << 4;
        QTest::newRow("3DS, 1.5") << false << 1.5 << 3;
    }

    void cameraParallaxOpensAsTheOffset()
    {
        QFETCH(bool, fujifilm);
        QFETCH(double, parallax);
        QFETCH(int, offset);
        const QByteArray exif = QByteArray("Exif\0\0", 6) + parallaxExif(fujifilm, parallax);
        // Fujifilm's note is in the second picture; the 3DS's in each.
        const QByteArray firstHead = fujifilm ? QByteArray() : segment(0xE1, exif);
        const QByteArray mpo
            = Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::solid(200, 40, kRed), 90, firstHead).Value(),
                ImageCodec::EncodeJpeg(Fixtures::solid(200, 40, kBlue), 90, segment(0xE1, exif)).Value()).Value();
        QVERIFY(!mpo.isEmpty());
        const QString path = m_dir.filePath(QStringLiteral("camera.mpo"));
        writeAll(path, mpo);
        const QString tag
            = fujifilm ? QStringLiteral("-FujiFilm:Parallax") : QStringLiteral("-Nintendo:Parallax");
        const auto secondPictureTag = [&](const QString& file) {
            const QString second = m_dir.filePath(QStringLiteral("camera-second.jpg"));
            QProcess extract;
            extract.setStandardOutputFile(second);
            extract.start(
                QStringLiteral("exiftool"), { QStringLiteral("-b"), QStringLiteral("-MPImage2"), file });
            if (!extract.waitForFinished(60000) || extract.exitCode() != 0)
                return QStringLiteral("<failed>");
            return run(QStringLiteral("exiftool"), { QStringLiteral("-s3"), tag, second }).trimmed();
        };
        QCOMPARE(secondPictureTag(path).toDouble(), parallax);

        CStereoPair pair;
        const FileResult loaded = PairLoading::Load(pair, path);
        QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        QCOMPARE(pair.m_nShiftX, offset);
        QCOMPARE(pair.m_nOutWidth, 200 - std::abs(offset));

        const QString out = m_dir.filePath(QStringLiteral("camera-out.mpo"));
        const FileResult written
            = StereoExport::Write(pair, out, StereoExport::OutputFor(out, *StereoExport::Find(QStringLiteral("mpo"))), 0, 0, 90);
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));
        QCOMPARE(secondPictureTag(out).toDouble(), parallax);
        // Written with the eyes unshifted, so that the parallax is applied once: opened again, the
        // same pair.
        CStereoPair back;
        QVERIFY(PairLoading::Load(back, out).Ok());
        QCOMPARE(back.m_nWidth, 200);
        QCOMPARE(back.m_nShiftX, offset);
        QCOMPARE(back.m_nOutWidth, pair.m_nOutWidth);

        // A window the user moved is the parallax written.
        pair.m_nShiftX = 2 * offset;
        pair.Compose();
        QVERIFY(StereoExport::Write(pair, out, StereoExport::OutputFor(out, *StereoExport::Find(QStringLiteral("mpo"))), 0, 0, 90).Ok());
        QCOMPARE(secondPictureTag(out).toDouble(), 2 * parallax);
        QVERIFY(PairLoading::Load(back, out).Ok());
        QCOMPARE(back.m_nShiftX, 2 * offset);
    }

    // Each format written from an edited pair and read back: the eye windows the composite shows.
    void everyFormatRoundTrips_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        for (const StereoExport::Format& format : StereoExport::Formats()) {
            // HEVC takes no picture under 16 pixels: HEIC has its own test below.
            if (format.kind == StereoExport::Format::Heic)
                continue;
            const QString name = QLatin1String(format.name);
            const bool lossless = format.kind == StereoExport::Format::Picture;
            const QString ext = name == QLatin1String("jps") ? QStringLiteral("pns")
                : lossless                                   ? QStringLiteral("png")
                                                             : QLatin1String(format.extension);
            QTest::newRow(format.name) << name << QStringLiteral("out-%1.%2").arg(name, ext);
        }
    }

    void everyFormatRoundTrips()
    {
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(
            Fixtures::save(Fixtures::sideBySide(24, 8), m_dir.filePath(QStringLiteral("n.png"))), &dc);
        // Swapped, cropped to 8 x 6 at (2, 1) and the second eye one pixel right: windows of 7 x 6.
        PairEdits { QRect(2, 1, 8, 6), QPoint(-1, 0), CStereoPair::SideBySide, true }.applyTo(pair);
        pair.Compose();
        QImage first, second;
        QVERIFY(pair.CutEyeWindows(first, second));
        QCOMPARE(first.size(), QSize(7, 6));
        QCOMPARE(first.pixel(0, 0), Fixtures::code(2, 2, 1)); // the right eye comes first
        QCOMPARE(second.pixel(0, 0), Fixtures::code(1, 3, 1));

        const QString path = m_dir.filePath(fileName);
        const FileResult written = StereoExport::Write(pair, path, StereoExport::OutputFor(path, *StereoExport::Find(format)), 0, 0, 95);
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));

        if (format == QLatin1String("vzp") || format == QLatin1String("mpo")
            || format == QLatin1String("jps")) {
            // The stereo formats come back as the two eyes; JPEG leaves the codes only roughly.
            CStereoPair back;
            const FileResult loaded = PairLoading::Load(back, path);
            QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
            QCOMPARE(QSize(back.m_nWidth, back.m_nHeight), first.size());
            const bool exact = format == QLatin1String("jps");
            for (const QPoint at : { QPoint(0, 0), QPoint(6, 5), QPoint(3, 2) }) {
                const QRgb left = back.m_dcLeft.GetPixel(at.x(), at.y());
                const QRgb right = back.m_dcRight.GetPixel(at.x(), at.y());
                if (exact) {
                    QCOMPARE(left, first.pixel(at));
                    QCOMPARE(right, second.pixel(at));
                } else {
                    QVERIFY(near(left, first.pixel(at), 40));
                    QVERIFY(near(right, second.pixel(at), 40));
                }
            }
            return;
        }
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        const int w = first.width(), h = first.height();
        auto at = [&](int x, int y) { return picture.pixel(x, y); };
        if (format == QLatin1String("sbs") || format == QLatin1String("cross")) {
            QCOMPARE(picture.size(), QSize(2 * w, h));
            const bool crossed = format == QLatin1String("cross");
            QCOMPARE(at(0, 0), (crossed ? second : first).pixel(0, 0));
            QCOMPARE(at(w, h - 1), (crossed ? first : second).pixel(0, h - 1));
        } else if (format == QLatin1String("over-under")) {
            QCOMPARE(picture.size(), QSize(w, 2 * h));
            QCOMPARE(at(w - 1, 0), first.pixel(w - 1, 0));
            QCOMPARE(at(0, h), second.pixel(0, 0));
        } else if (format == QLatin1String("anaglyph")) {
            QCOMPARE(picture.size(), first.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    QCOMPARE(
                        at(x, y), (first.pixel(x, y) & 0xFFFF0000u) | (second.pixel(x, y) & 0xFF00FFFFu));
        } else if (format == QLatin1String("dubois") || format == QLatin1String("gray")) {
            QCOMPARE(picture.size(), first.size());
            const bool dubois = format == QLatin1String("dubois");
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    QCOMPARE(at(x, y),
                        dubois ? MixedAnaglyph::Dubois(first.pixel(x, y), second.pixel(x, y))
                               : MixedAnaglyph::Gray(first.pixel(x, y), second.pixel(x, y)));
        } else if (format == QLatin1String("wiggle")) {
            // The eyes in turn, at the default pace; few colours come through the palette unchanged.
            QImageReader reader(path);
            QVERIFY(reader.supportsAnimation());
            QCOMPARE(reader.imageCount(), 2);
            for (const QImage& eye : { first, second }) {
                const QImage frame = reader.read().convertToFormat(QImage::Format_RGB32);
                QCOMPARE(reader.nextImageDelay(), 150);
                QCOMPARE(frame.size(), eye.size());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        QVERIFY(near(frame.pixel(x, y), eye.pixel(x, y), 8));
            }
        } else if (format == QLatin1String("left") || format == QLatin1String("right")) {
            QVERIFY(PairState::samePixels(picture, format == QLatin1String("left") ? first : second));
        } else if (format == QLatin1String("vr180")) {
            // Back as two eyes: each its own eye mapped onto the sphere's crop (the mapping itself is
            // checked against an independent reader in the converter's tests).
            const Vr180::Panorama panorama = Vr180::PanoramaFor(w, h, 60);
            CStereoPair back;
            const FileResult loaded = PairLoading::Load(back, path);
            QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
            QCOMPARE(QSize(back.m_nWidth, back.m_nHeight), QSize(panorama.cropWidth, panorama.cropHeight));
            const QImage eyes[2] = { Vr180::ToEquirectangular(first, 60, panorama),
                Vr180::ToEquirectangular(second, 60, panorama) };
            const QPoint centre(panorama.cropWidth / 2, panorama.cropHeight / 2);
            QVERIFY(near(back.m_dcLeft.GetPixel(centre.x(), centre.y()), eyes[0].pixel(centre), 40));
            QVERIFY(near(back.m_dcRight.GetPixel(centre.x(), centre.y()), eyes[1].pixel(centre), 40));
        } else {
            // The display layouts, as the layout of the table draws them.
            QVERIFY(PairState::samePixels(
                picture, StereoExport::Compose(*StereoExport::Find(format), first, second)));
        }
    }

    // The anaglyph is drawn over a window's pixels only when nobody else holds them: the eyes of an
    // uncropped pair and the halves read for the converter are used whole.
    void anaglyphLeavesItsSources()
    {
        CStereoPair pair;
        CDC dc;
        const QString source
            = Fixtures::save(Fixtures::sideBySide(12, 4), m_dir.filePath(QStringLiteral("whole.png")));
        pair.LoadSideBySide(source, &dc);
        const PairState before(pair);
        const StereoExport::Format& anaglyph = *StereoExport::Find(QStringLiteral("anaglyph"));
        const QString path = m_dir.filePath(QStringLiteral("whole-anaglyph.png"));
        QVERIFY(StereoExport::Write(pair, path, StereoExport::OutputFor(path, anaglyph), 0, 0, 95).Ok());
        QVERIFY(before == PairState(pair));
        const QRgb expected
            = (Fixtures::code(1, 5, 3) & 0xFFFF0000u) | (Fixtures::code(2, 5, 3) & 0xFF00FFFFu);
        QCOMPARE(QImage(path).pixel(5, 3), expected);

        ResultOf<StereoEyes> eyes = StereoInterchange::ReadEyes(source, StereoInterchange::Reader::SideBySide);
        QVERIFY(eyes.Reason() == LoadError::None);
        QImage& left = eyes.Value().left;
        QImage& right = eyes.Value().right;
        const QImage kept = left;
        QCOMPARE(StereoExport::Compose(anaglyph, left, right).pixel(5, 3), expected);
        QCOMPARE(left.pixel(5, 3), Fixtures::code(1, 5, 3));
        QCOMPARE(kept.pixel(5, 3), Fixtures::code(1, 5, 3));
        QCOMPARE(right.pixel(0, 0), Fixtures::code(2, 0, 0));
    }

    // JPEG pictures for viewing, and an output size other than the visible one.
    void picturesAreScaledAndJpegByName()
    {
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(Fixtures::save(quadrants(32, 16, kRed, kBlue, kRed, kBlue),
                                m_dir.filePath(QStringLiteral("q.png"))),
            &dc);
        const QString path = m_dir.filePath(QStringLiteral("sbs.jpeg"));
        QVERIFY(StereoExport::Write(pair, path, StereoExport::OutputFor(path), 8, 4, 90).Ok());
        QCOMPARE(readAll(path).left(2), QByteArray("\xFF\xD8", 2));
        const QImage picture(path);
        QCOMPARE(picture.size(), QSize(16, 4));
        QVERIFY(near(picture.pixel(2, 2), kRed));
        QVERIFY(near(picture.pixel(13, 2), kBlue));
        QCOMPARE(StereoExport::ForPath(QStringLiteral("a.MPO")).name, "mpo");
        QCOMPARE(StereoExport::ForPath(QStringLiteral("a.tif")).name, "sbs");
    }

    // The name decides the encoding once, and the writers go by that decision alone: the file they
    // write may be named anything (the converter writes into a staging name).
    void outputIsDecidedByItsName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format"); // empty: the one the name's extension gives
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<QByteArray>("mark"); // what the encoding carries besides, if anything
        const QByteArray jpeg("\xFF\xD8", 2), png("\x89PNG"), gif("GIF89a"), webp("RIFF");
        QTest::newRow("jpg") << "a.jpg" << QString() << jpeg << QByteArray();
        QTest::newRow("png") << "a.png" << QString() << png << QByteArray();
        QTest::newRow("jps") << "a.jps" << QString() << jpeg << QByteArray("_JPSJPS_");
        QTest::newRow("sbs named jps") << "a.jps" << "sbs" << jpeg << QByteArray("_JPSJPS_");
        QTest::newRow("jps as png") << "a.png" << "jps" << png << QByteArray("sTER");
        QTest::newRow("pns") << "a.pns" << "cross" << png << QByteArray("sTER");
        QTest::newRow("upper-case PNG") << "a.PNG" << "anaglyph" << png << QByteArray();
        QTest::newRow("gif") << "a.gif" << "wiggle" << gif << QByteArray();
        QTest::newRow("webp") << "a.webp" << "wiggle" << webp << QByteArray("WEBP");
    }

    void outputIsDecidedByItsName()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QByteArray, magic);
        QFETCH(QByteArray, mark);
        const StereoExport::Output output = format.isEmpty()
            ? StereoExport::OutputFor(name)
            : StereoExport::OutputFor(name, *StereoExport::Find(format));
        const QString path = m_dir.filePath(QStringLiteral("staged.tmp"));
        QVERIFY(StereoExport::WriteEyes(Fixtures::solid(8, 4, kRed), Fixtures::solid(8, 4, kBlue), path, output,
            0, 0, 90)
                    .Ok());
        const QByteArray bytes = readAll(path);
        QCOMPARE(bytes.left(magic.size()), magic);
        if (!mark.isEmpty())
            QVERIFY2(bytes.left(4096).contains(mark), mark.constData());
        else
            QVERIFY(!bytes.contains("_JPSJPS_") && !bytes.contains("sTER"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestInterchange)
#include "tst_engine_interchange.moc"
