#include "engine/codec/ExifOrientation.h"
#include "engine/codec/ImageCodec.h"
#include "engine/codec/Metadata.h"
#include "engine/core/WarningLog.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"

#include "FileBytes.h"
#include "Fixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

// The camera's metadata: every loader remembers each eye's, every output that can hold it carries the
// shown eye's (upright, with the dimensions written, without the thumbnail), MPO attributes go from
// MPO to MPO, and pictures of every format are turned upright by their Exif orientation. Camera files
// are made with Pillow (which writes a maker note) and exiftool, and outputs are read with exiftool.
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kExiftool = QStringLiteral("exiftool");

bool run(const QString& program, const QStringList& arguments, QByteArray* pOutput = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' '))
                             << "failed:" << process.readAllStandardError();
        return false;
    }
    if (pOutput)
        *pOutput = process.readAllStandardOutput();
    return true;
}

// Every tag exiftool finds, by group and name ("IFD0:Make"), values as numbers where they are.
QJsonObject tags(const QString& path)
{
    QByteArray json;
    if (!run(kExiftool,
            { QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a"), path },
            &json))
        return {};
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

// A camera's JPEG of w x h as the camera stores it: a maker note, lens, dates, exposure, GPS, artist,
// copyright, a thumbnail, an XMP packet, and the orientation given.
bool cameraJpeg(const QString& path, int w, int h, const QString& model, int orientation)
{
    const QString thumbnail = path + QStringLiteral(".thumb.jpg");
    if (!Fixtures::solid(16, 8, 0xFF00C000u).save(thumbnail))
        return false;
    const QString script = QStringLiteral(
        "import sys\nfrom PIL import Image\n"
        "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "im = Image.new('RGB', (w, h), (200, 20, 20)); im.paste((20, 20, 200), (w // 2, 0, w, h))\n"
        "ex = Image.Exif(); ex[0x010f] = 'Testmaker'; ex[0x8769] = {0x927c: b'VZMN-maker-note-0123456789'}\n"
        "im.save(sys.argv[1], quality=95, exif=ex.tobytes())");
    return run(kPython, { QStringLiteral("-c"), script, path, QString::number(w), QString::number(h) })
        && run(kExiftool,
            { QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Model=") + model,
                QStringLiteral("-LensModel=Lens 50"), QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"),
                QStringLiteral("-ExposureTime=1/125"), QStringLiteral("-GPSLatitude=48.5"),
                QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-Artist=A Person"),
                QStringLiteral("-Copyright=(c) A Person"),
                QStringLiteral("-Orientation#=%1").arg(orientation),
                QStringLiteral("-ThumbnailImage<=") + thumbnail, QStringLiteral("-XMP-dc:Creator=A Person"),
                QStringLiteral("-XMP-tiff:Orientation#=%1").arg(orientation), path });
}

// The camera's tags each output must keep, with the model that says whose they are.
void verifyCameraTags(const QJsonObject& t, const QString& model)
{
    QCOMPARE(t.value(QStringLiteral("IFD0:Make")).toString(), QStringLiteral("Testmaker"));
    QCOMPARE(t.value(QStringLiteral("IFD0:Model")).toString(), model);
    QCOMPARE(t.value(QStringLiteral("ExifIFD:LensModel")).toString(), QStringLiteral("Lens 50"));
    QCOMPARE(t.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString(),
        QStringLiteral("2024:05:06 07:08:09"));
    QCOMPARE(t.value(QStringLiteral("ExifIFD:ExposureTime")).toDouble(), 0.008);
    QCOMPARE(t.value(QStringLiteral("GPS:GPSLatitude")).toDouble(), 48.5);
    QCOMPARE(t.value(QStringLiteral("IFD0:Artist")).toString(), QStringLiteral("A Person"));
    QCOMPARE(t.value(QStringLiteral("IFD0:Copyright")).toString(), QStringLiteral("(c) A Person"));
    QCOMPARE(t.value(QStringLiteral("ExifIFD:MakerNoteUnknownText")).toString(),
        QStringLiteral("VZMN-maker-note-0123456789"));
    QCOMPARE(t.value(QStringLiteral("XMP-dc:Creator")).toString(), QStringLiteral("A Person"));
    // The pixels are upright and of the size written; the camera's thumbnail shows the old picture.
    QCOMPARE(t.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
    QCOMPARE(t.value(QStringLiteral("XMP-tiff:Orientation")).toInt(), 1);
    QVERIFY(!t.contains(QStringLiteral("IFD1:ThumbnailLength")));
    QVERIFY(!t.contains(QStringLiteral("IFD1:ThumbnailImage")));
}

void verifyDimensions(const QJsonObject& t, const QSize& size)
{
    const QString group
        = t.contains(QStringLiteral("PNG:ImageWidth")) ? QStringLiteral("PNG") : QStringLiteral("File");
    QCOMPARE(QSize(t.value(group + QStringLiteral(":ImageWidth")).toInt(),
                 t.value(group + QStringLiteral(":ImageHeight")).toInt()),
        size);
    QCOMPARE(QSize(t.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(),
                 t.value(QStringLiteral("ExifIFD:ExifImageHeight")).toInt()),
        size);
}

} // namespace

class TestMetadata : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kPython), "python3-pil is needed");
        QVERIFY(m_dir.isValid());
        // Stored on their side (orientation 6): upright, each eye is 24 wide and 32 high.
        m_left = m_dir.filePath(QStringLiteral("left.jpg"));
        m_right = m_dir.filePath(QStringLiteral("right.jpg"));
        QVERIFY(cameraJpeg(m_left, 32, 24, QStringLiteral("Left 1"), 6));
        QVERIFY(cameraJpeg(m_right, 32, 24, QStringLiteral("Right 2"), 6));
        m_sideBySide = m_dir.filePath(QStringLiteral("sbs.jpg"));
        QVERIFY(cameraJpeg(m_sideBySide, 64, 24, QStringLiteral("Pair 3"), 1));
    }

    // Each output from a turned, cropped and scaled pair: the tags of the eye it shows.
    void everyOutputKeepsTheShownEyesTags_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QSize>("size"); // of the picture written
        // Eyes 24 x 32 turned to 32 x 24, cropped to 30 x 20 and written at 15 x 10.
        const QSize eye(15, 10);
        QTest::newRow("sbs") << "sbs"
                             << "o.jpg" << false << "Left 1" << QSize(30, 10);
        QTest::newRow("sbs swapped") << "sbs"
                                     << "o.jpg" << true << "Right 2" << QSize(30, 10);
        QTest::newRow("cross") << "cross"
                               << "o.jpg" << false << "Left 1" << QSize(30, 10);
        QTest::newRow("over-under") << "over-under"
                                    << "o.jpg" << false << "Left 1" << QSize(15, 20);
        QTest::newRow("anaglyph") << "anaglyph"
                                  << "o.jpg" << false << "Left 1" << eye;
        QTest::newRow("dubois") << "dubois"
                                << "o.jpg" << false << "Left 1" << eye;
        QTest::newRow("gray") << "gray"
                              << "o.jpg" << false << "Left 1" << eye;
        QTest::newRow("jps") << "jps"
                             << "o.jps" << false << "Left 1" << QSize(30, 10);
        QTest::newRow("left") << "left"
                              << "o.jpg" << false << "Left 1" << eye;
        QTest::newRow("right") << "right"
                               << "o.jpg" << false << "Right 2" << eye;
        QTest::newRow("right swapped") << "right"
                                       << "o.jpg" << true << "Left 1" << eye;
        QTest::newRow("sbs as PNG") << "sbs"
                                    << "o.png" << false << "Left 1" << QSize(30, 10);
        QTest::newRow("pns") << "jps"
                             << "o.pns" << false << "Left 1" << QSize(30, 10);
        QTest::newRow("mpo") << "mpo"
                             << "o.mpo" << false << "Left 1" << eye;
        QTest::newRow("mpo swapped") << "mpo"
                                     << "o.mpo" << true << "Right 2" << eye;
        QTest::newRow("vzp") << "vzp"
                             << "o.vzp" << false << "Left 1" << eye;
        QTest::newRow("vzp swapped") << "vzp"
                                     << "o.vzp" << true << "Right 2" << eye;
    }

    void everyOutputKeepsTheShownEyesTags()
    {
        QFETCH(QString, format);
        QFETCH(QString, fileName);
        QFETCH(bool, swap);
        QFETCH(QString, model);
        QFETCH(QSize, size);
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(m_left, m_right, &dc);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(24, 32));
        pair.RotateLeft();
        pair.m_nCropX = 1;
        pair.m_nCropY = 2;
        pair.m_nCropWidth = 30;
        pair.m_nCropHeight = 20;
        pair.m_bSwap = swap;
        pair.Compose();
        const QString path = m_dir.filePath(QStringLiteral("%1-%2-%3").arg(format).arg(swap).arg(fileName));
        const FileResult written = StereoExport::Write(pair, path, StereoExport::OutputFor(path, *StereoExport::Find(format)), 15, 10, 90);
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));

        const QJsonObject t = tags(path);
        verifyCameraTags(t, model);
        verifyDimensions(t, size);
        if (format != QLatin1String("mpo") && format != QLatin1String("vzp"))
            return;
        // The other eye's picture carries the other eye's tags: read back, it is the right eye.
        CStereoPair back;
        const FileResult loaded = PairLoading::Load(back, path);
        QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        const QString second = path + QStringLiteral(".right.jpg");
        QVERIFY(
            StereoExport::Write(back, second, StereoExport::OutputFor(second, *StereoExport::Find(QStringLiteral("right"))), 0, 0, 90).Ok());
        const QJsonObject other = tags(second);
        verifyCameraTags(other, swap ? QStringLiteral("Left 1") : QStringLiteral("Right 2"));
        verifyDimensions(other, size);
    }

    // The stereo photo file's readers find the second record by the first one's size field alone and
    // decode each record whole: the Exif inside a record, counted in its size, changes nothing for them.
    void stereoFileRecordsCarryTheExifWithinTheirSizes()
    {
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(m_left, m_right, &dc);
        const QString path = m_dir.filePath(QStringLiteral("layout.vzp"));
        QCOMPARE(pair.SaveStereoFile(path, 20, 30, 90), 1);
        const QByteArray file = readAll(path);
        auto field = [&file](qsizetype at) {
            return qsizetype(quint32(uchar(file[at])) << 24 | quint32(uchar(file[at + 1])) << 16
                | quint32(uchar(file[at + 2])) << 8 | uchar(file[at + 3]));
        };
        const qsizetype firstSize = field(14);
        QVERIFY(firstSize > 0 && firstSize < file.size());
        QCOMPARE(field(firstSize + 14), file.size() - firstSize);
        const QByteArray head("\xFF\xD8\xFF\xE2\x00\x17MPF\0II*\0", 14);
        const QByteArray records[2] = { file.left(firstSize), file.mid(firstSize) };
        const char* const eyes[2] = { "VZPL", "VZPR" };
        const QString models[2] = { QStringLiteral("Left 1"), QStringLiteral("Right 2") };
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(records[i].left(14), head);
            QCOMPARE(records[i].mid(18, 4), QByteArray(eyes[i]));
            QCOMPARE(QImage::fromData(records[i]).size(), QSize(20, 30));
            const QString alone = m_dir.filePath(QStringLiteral("record%1.jpg").arg(i));
            writeAll(alone, records[i]);
            const QJsonObject t = tags(alone);
            verifyCameraTags(t, models[i]);
            verifyDimensions(t, QSize(20, 30));
        }
    }

    // The converter's way: the eyes straight from the file to the output, without a pair.
    void eyesReadApartKeepTheirTags()
    {
        const ResultOf<StereoEyes> eyes
            = StereoInterchange::ReadEyes(m_sideBySide, StereoInterchange::Reader::SideBySide);
        QCOMPARE(eyes.Reason(), LoadError::None);
        const QImage &left = eyes->left, &right = eyes->right;
        const Metadata &leftMetadata = eyes->leftMetadata, &rightMetadata = eyes->rightMetadata;
        QVERIFY(leftMetadata == rightMetadata);
        const QString path = m_dir.filePath(QStringLiteral("apart.jpg"));
        QVERIFY(StereoExport::WriteEyes(left, right, path, StereoExport::OutputFor(path, *StereoExport::Find(QStringLiteral("anaglyph"))), 0,
            0, 90, leftMetadata, rightMetadata)
                    .Ok());
        const QJsonObject t = tags(path);
        verifyCameraTags(t, QStringLiteral("Pair 3"));
        verifyDimensions(t, QSize(32, 24));
    }

    // Every loader keeps each eye's metadata, and every load replaces what the last one kept.
    void loadersRememberEachEyesMetadata_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("leftModel");
        QTest::addColumn<QString>("rightModel");
        QTest::newRow("side by side") << "sbs"
                                      << "Pair 3"
                                      << "Pair 3";
        QTest::newRow("left and right") << "pair"
                                        << "Left 1"
                                        << "Right 2";
        QTest::newRow("MPO") << "mpo"
                             << "Left 1"
                             << "Right 2";
        QTest::newRow("vzp") << "vzp"
                             << "Left 1"
                             << "Right 2";
        QTest::newRow("JPS") << "jps"
                             << "Pair 3"
                             << "Pair 3";
        QTest::newRow("PNG with eXIf") << "png"
                                       << "Png 4"
                                       << "Png 4";
        QTest::newRow("a picture without any") << "plain"
                                               << ""
                                               << "";
    }

    void loadersRememberEachEyesMetadata()
    {
        QFETCH(QString, source);
        QFETCH(QString, leftModel);
        QFETCH(QString, rightModel);
        CStereoPair pair;
        CDC dc;
        // Something else first, whose metadata must not stay.
        pair.LoadPair(m_right, m_left, &dc);
        QVERIFY(pair.m_metadataLeft.exif.contains("Right 2"));
        if (source == QLatin1String("pair")) {
            pair.LoadPair(m_left, m_right, &dc);
        } else {
            QString path = m_sideBySide;
            if (source == QLatin1String("mpo") || source == QLatin1String("vzp")) {
                CStereoPair camera;
                camera.LoadPair(m_left, m_right, &dc);
                path = m_dir.filePath(QStringLiteral("remember.") + source);
                QVERIFY(StereoExport::Write(camera, path, StereoExport::OutputFor(path, *StereoExport::Find(source)), 0, 0, 90).Ok());
            } else if (source == QLatin1String("jps")) {
                path = m_dir.filePath(QStringLiteral("remember.jps"));
                QVERIFY(QFile::copy(m_sideBySide, path));
            } else if (source == QLatin1String("png")) {
                path = Fixtures::save(
                    Fixtures::solid(8, 4, 0xFF808080u), m_dir.filePath(QStringLiteral("r.png")));
                QVERIFY(run(kExiftool,
                    { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                        QStringLiteral("-EXIF:Model=Png 4"), path }));
            } else if (source == QLatin1String("plain")) {
                path = Fixtures::save(
                    Fixtures::solid(8, 4, 0xFF808080u), m_dir.filePath(QStringLiteral("p.png")));
            }
            const FileResult loaded = PairLoading::Load(pair, path);
            QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        }
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(pair.m_metadataLeft.IsEmpty(), leftModel.isEmpty());
        QCOMPARE(pair.m_metadataRight.IsEmpty(), rightModel.isEmpty());
        if (!leftModel.isEmpty()) {
            QVERIFY(pair.m_metadataLeft.exif.contains(leftModel.toLatin1()));
            QVERIFY(pair.m_metadataRight.exif.contains(rightModel.toLatin1()));
        }
    }

    // A stereo camera's attributes of each picture (convergence, baseline, base viewpoint) go into the
    // MPO written from its file.
    void mpoAttributesCarryOver()
    {
        auto attribute = [](quint16 tag, quint16 type, QByteArray value) {
            return Metadata::MpAttribute { tag, type, 1, std::move(value) };
        };
        const std::vector<Metadata::MpAttribute> first = {
            attribute(0xB204, 4, QByteArray("\0\0\0\x02", 4)), // base viewpoint: the second picture
            attribute(0xB205, 10, QByteArray("\xFF\xFF\xFF\xFE\0\0\0\x01", 8)), // convergence -2 degrees
            attribute(0xB206, 5, QByteArray("\0\0\0\x4B\0\0\x03\xE8", 8)), // baseline 75 / 1000 m
        };
        std::vector<Metadata::MpAttribute> second = first;
        second[1].value = QByteArray("\0\0\0\x02\0\0\0\x01", 8);
        const QByteArray camera = Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::solid(8, 8, 0xFFE00000u), 90).Value(),
            ImageCodec::EncodeJpeg(Fixtures::solid(8, 8, 0xFF0000E0u), 90).Value(), first, second).Value();
        const QString path = m_dir.filePath(QStringLiteral("camera.mpo"));
        writeAll(path, camera);
        const QJsonObject t = tags(path);
        QCOMPARE(t.value(QStringLiteral("MPF0:ConvergenceAngle")).toDouble(), -2.0);
        QCOMPARE(t.value(QStringLiteral("MPF0:BaselineLength")).toDouble(), 0.075);
        QCOMPARE(t.value(QStringLiteral("MPF0:BaseViewpointNum")).toInt(), 2);

        CStereoPair pair;
        const FileResult loaded = PairLoading::Load(pair, path);
        QVERIFY2(loaded.Ok(), qPrintable(StereoInterchange::Reason(loaded)));
        QVERIFY(pair.m_metadataLeft.mpAttributes == first);
        QVERIFY(pair.m_metadataRight.mpAttributes == second);
        const QString out = m_dir.filePath(QStringLiteral("again.mpo"));
        QVERIFY(StereoExport::Write(pair, out, StereoExport::OutputFor(out, *StereoExport::Find(QStringLiteral("mpo"))), 0, 0, 90).Ok());
        const QByteArray written = readAll(out);
        Found<Mpo::Index> found = Mpo::ReadIndex(written, written.size());
        QVERIFY(found.Ok() && found.Value());
        Mpo::Index& index = *found.Value();
        QVERIFY(Mpo::Locate(written, index).Ok());
        QVERIFY(Mpo::ReadAttributes(written.left(index.first.size)) == first);
        QVERIFY(Mpo::ReadAttributes(written.mid(index.second.offset, index.second.size)) == second);
        QCOMPARE(tags(out).value(QStringLiteral("MPF0:ConvergenceAngle")).toDouble(), -2.0);
    }

    // The decoders give sRGB pixels: a profile that says so stays, one the pixels were converted
    // from is not written over them.

    // XMP beyond one segment is written in portions of an extension named by its digest, and read
    // back whole only when every portion is there as written; else the standard part stays, told.
    void extendedXmpIsReadBackWhole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("whole");
        QTest::newRow("as written") << "none" << true;
        QTest::newRow("portions in another order") << "reorder" << true;
        QTest::newRow("a portion missing") << "drop" << false;
        QTest::newRow("a portion altered") << "alter" << false;
    }
    void extendedXmpIsReadBackWhole()
    {
        QFETCH(QString, change);
        QFETCH(bool, whole);
        QString description;
        for (int i = 0; description.size() < 150000; ++i)
            description += QStringLiteral("frame%1 ").arg(i * 7919 % 100003);
        Metadata metadata;
        metadata.xmp
            = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
              "xmp:CreatorTool=\"Test Camera 1.0\"><dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">"
            + description.toUtf8()
            + "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>";
        const QByteArray head = metadata.JpegHead(16, 8);
        // The standard segment and three portions: 150 KB do not fit two.
        std::vector<QByteArray> segments;
        for (qsizetype at = 0; at + 4 <= head.size();) {
            const qsizetype length = (qsizetype(uchar(head[at + 2])) << 8) | uchar(head[at + 3]);
            segments.push_back(head.mid(at, 2 + length));
            at += 2 + length;
        }
        QCOMPARE(int(segments.size()), 4);
        QVERIFY(segments[0].contains("HasExtendedXMP"));
        QVERIFY(!segments[0].contains("frame7919 "));
        for (size_t i = 1; i < segments.size(); ++i)
            QVERIFY(segments[i].mid(4).startsWith(QByteArray("http://ns.adobe.com/xmp/extension/\0", 35)));
        if (change == QLatin1String("reorder"))
            std::swap(segments[1], segments[3]);
        else if (change == QLatin1String("drop"))
            segments.erase(segments.begin() + 2);
        else if (change == QLatin1String("alter"))
            segments[2][segments[2].size() / 2] = segments[2][segments[2].size() / 2] == 'a' ? 'b' : 'a';
        QByteArray changed;
        for (const QByteArray& segment : segments)
            changed += segment;

        const QByteArray jpeg = ImageCodec::EncodeJpeg(Fixtures::solid(16, 8, 0xFF808080u), 90, changed).Value();
        CWarningLog log;
        const Metadata read = Metadata::Read(jpeg);
        QVERIFY(read.xmp.contains("Test Camera 1.0"));
        QCOMPARE(read.xmp.contains(description.toUtf8()), whole);
        // The note naming the extension goes once the extension is back in.
        QCOMPARE(read.xmp.contains("HasExtendedXMP"), !whole);
        QCOMPARE(log.Warnings().size(), size_t(whole ? 0 : 1));
    }

    void colourProfileOnlyWhereThePixelsAreInIt_data()
    {
        QTest::addColumn<int>("space");
        QTest::addColumn<bool>("kept");
        QTest::newRow("sRGB") << int(QColorSpace::SRgb) << true;
        QTest::newRow("Display P3, converted") << int(QColorSpace::DisplayP3) << false;
        QTest::newRow("Adobe RGB, converted") << int(QColorSpace::AdobeRgb) << false;
    }

    void colourProfileOnlyWhereThePixelsAreInIt()
    {
        QFETCH(int, space);
        QFETCH(bool, kept);
        QImage picture = Fixtures::solid(16, 8, 0xFF40A040u);
        picture.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
        const QString source = m_dir.filePath(QStringLiteral("profile-%1.jpg").arg(space));
        QVERIFY(picture.save(source, "jpeg", 95));
        QVERIFY(tags(source).contains(QStringLiteral("ICC_Profile:ProfileDescription")));
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(source, &dc);
        QVERIFY(pair.m_bLoaded);
        for (const char* ext : { "jpg", "png" }) {
            const QString out
                = m_dir.filePath(QStringLiteral("profile-%1-out.%2").arg(space).arg(QLatin1String(ext)));
            QVERIFY(
                StereoExport::Write(pair, out, StereoExport::OutputFor(out, *StereoExport::Find(QStringLiteral("sbs"))), 0, 0, 95).Ok());
            QCOMPARE(tags(out).contains(QStringLiteral("ICC_Profile:ProfileDescription")), kept);
            QCOMPARE(QImage(out).colorSpace() == QColorSpace(QColorSpace::SRgb)
                    || !QImage(out).colorSpace().isValid(),
                true);
        }
    }

    // A picture stored on its side is turned upright in every format that holds an orientation.
    void orientationIsHonouredInEveryFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG") << "jpg";
        QTest::newRow("PNG (eXIf)") << "png";
        QTest::newRow("TIFF") << "tif";
        QTest::newRow("WebP") << "webp";
    }

    void orientationIsHonouredInEveryFormat()
    {
        QFETCH(QString, format);
        // Stored 4 wide and 8 high; turned a quarter clockwise (6) it is 8 x 4, its stored top row
        // becoming the right column.
        const QImage stored = Fixtures::numbered(4, 8, 1);
        const QString path = m_dir.filePath(QStringLiteral("side.") + format);
        QVERIFY(stored.save(path, nullptr, 100));
        QVERIFY(run(kExiftool,
            { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                QStringLiteral("-IFD0:Orientation#=6"), path }));
        QCOMPARE(ExifOrientation::Read(readAll(path)), 6);
        const QImage upright = ImageCodec::DecodeFile(path).Value();
        QCOMPARE(upright.size(), QSize(8, 4));
        if (format != QLatin1String("jpg") && format != QLatin1String("webp")) {
            QCOMPARE(upright.pixel(7, 0), Fixtures::code(1, 0, 0));
            QCOMPARE(upright.pixel(0, 0), Fixtures::code(1, 0, 7));
        }
        // Lossy formats change the codes: quadrants of blocks the codecs keep show the turn there
        // (stored top left red, top right green, bottom left blue, bottom right white; turned a quarter
        // clockwise, the stored top comes to the right and the stored left to the top).
        const QImage blocks = Fixtures::quadrants(16, 32, 0xFFE02020u, 0xFF20E020u, 0xFF2020E0u, 0xFFF0F0F0u);
        const QString blockPath = m_dir.filePath(QStringLiteral("side-blocks.") + format);
        QVERIFY(blocks.save(blockPath, nullptr, 100));
        QVERIFY(run(kExiftool,
            { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                QStringLiteral("-IFD0:Orientation#=6"), blockPath }));
        const QImage turned = ImageCodec::DecodeFile(blockPath).Value();
        QCOMPARE(turned.size(), QSize(32, 16));
        auto near = [](QRgb p, QRgb q) {
            return std::abs(qRed(p) - qRed(q)) <= 24 && std::abs(qGreen(p) - qGreen(q)) <= 24
                && std::abs(qBlue(p) - qBlue(q)) <= 24;
        };
        const struct {
            QPoint at;
            QRgb colour;
        } corners[] = { { { 4, 4 }, 0xFF2020E0u }, { { 27, 4 }, 0xFFE02020u }, { { 4, 11 }, 0xFFF0F0F0u },
            { { 27, 11 }, 0xFF20E020u } };
        for (const auto& corner : corners)
            QVERIFY2(near(turned.pixel(corner.at), corner.colour),
                qPrintable(QStringLiteral("%1,%2: %3")
                               .arg(corner.at.x())
                               .arg(corner.at.y())
                               .arg(turned.pixel(corner.at), 8, 16)));
        // The pair's loader turns it too: the left eye is the upright picture's left half.
        CStereoPair blockPair;
        CDC blockDc;
        blockPair.LoadSideBySide(blockPath, &blockDc);
        QVERIFY(blockPair.m_bLoaded);
        const QImage leftEye = blockPair.m_bmpLeft.Image(), rightEye = blockPair.m_bmpRight.Image();
        QVERIFY(near(leftEye.pixel(4, 4), 0xFF2020E0u) && near(leftEye.pixel(4, 11), 0xFFF0F0F0u));
        QVERIFY(near(rightEye.pixel(11, 4), 0xFFE02020u) && near(rightEye.pixel(11, 11), 0xFF20E020u));
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(path, &dc);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(4, 4));
    }

private:
    QTemporaryDir m_dir;
    QString m_left;
    QString m_right;
    QString m_sideBySide;
};

QTEST_GUILESS_MAIN(TestMetadata)
#include "tst_engine_metadata.moc"
