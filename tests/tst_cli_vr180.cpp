/*
 * Checks that the converter reads and writes VR180 photos by building such files byte by byte and
 * measuring its output with other programs. vrFile assembles an input, optionally with one Damage,
 * and convert runs the converter on it. pillow, exiftool and exiftoolBinary then report colours,
 * tags and embedded data. The eyes have plain colours far apart, so a mean or a single pixel tells
 * which eye is where, and a white line at a known angle shows whether the projection is right.
 * initTestCase has to pass first, as the checks depend on Python and exiftool.
 */
#include "ProgramRun.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// VR180 photos through vizpair-cli as its users run it: files made here from the published layout
// (the left eye as the JPEG, the right one base64 in the extended XMP) are read, and what the
// converter writes is read back by exiftool and Pillow, which know nothing of our code.
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const char kPano[] = "http://ns.google.com/photos/1.0/panorama/";
const char kImage[] = "http://ns.google.com/photos/1.0/image/";
const char kAudio[] = "http://ns.google.com/photos/1.0/audio/";
constexpr double kPi = 3.14159265358979323846;

using Result = ProgramRun;

Result run(const QString& program, const QStringList& arguments)
{
    return RunProgram(program, arguments);
}

Result convert(const QStringList& arguments)
{
    return run(QStringLiteral(VIZPAIR_CLI), arguments);
}

// True only if every byte was accepted. The file is closed on return, so a program started
// afterwards reads it whole.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Names the format explicitly, because a buffer has no file name to guess it from.
QByteArray jpegOf(const QImage& image, int nQuality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(nQuality);
    writer.write(image);
    return bytes;
}

// One JPEG marker segment: 0xFF, the marker, a two-byte length with the high byte first, then the
// payload. The length counts its own two bytes, so 300 bytes of payload are written as 302, 0x01
// 0x2E. The payload can be at most 65533 bytes.
QByteArray segment(unsigned char marker, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    out.append(char((payload.size() + 2) >> 8));
    out.append(char((payload.size() + 2) & 0xFF));
    return out + payload;
}

// Most significant byte first, the order the extension's headers use: 100000 becomes 00 01 86 A0.
QByteArray bigEndian32(quint32 value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

// Noise, which JPEG cannot squeeze: a picture that needs the XMP extension.
QImage noise(int w, int h, quint32 seed)
{
    // The same seed gives the same picture in every run, so a failure can be repeated.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The multiplication is meant to wrap at 32 bits, which unsigned arithmetic
            // guarantees. The upper 24 bits become the colour, and alpha is set to opaque.
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    return image;
}

QImage filled(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// How the file made by vrFile departs from the published layout.
enum class Damage { None, MissingPortion, WrongGuid, BadBase64, CutRightEye, OtherMime, OtherSize, NoData };

// The length 61 takes in the literal's terminating zero after its 60 characters, so the sound also
// holds a byte that text handling would lose.
const QByteArray kSound = QByteArray("not really sound, but bytes that must come back as they went", 61);

// A VR180 photo as other programs write one: the GPano crop, GImage:Mime and the extension's GUID in
// the main packet; the right eye and the sound in the extension, split into portions of `portion`.
QByteArray vrFile(const QImage& left, const QImage& right, Damage damage, int portion = 30000)
{
    // The other size is half the width at the same height, a valid JPEG that fits the left eye in
    // one direction only.
    QByteArray rightJpeg
        = jpegOf(damage == Damage::OtherSize ? right.scaled(right.width() / 2, right.height()) : right);
    // Cut before the base64 encoding, so the text decodes without complaint and only the JPEG
    // inside is incomplete.
    if (damage == Damage::CutRightEye)
        rightJpeg.truncate(rightJpeg.size() / 2);
    QByteArray data = rightJpeg.toBase64();
    // These characters are outside the base64 alphabet, so a strict decoder must refuse them; one
    // that skips them would let the damage pass.
    if (damage == Damage::BadBase64)
        data.insert(data.size() / 2, "*#!");
    // With NoData the attribute is left out altogether, while the sound stays. The extension is
    // then still well formed and matches its GUID, and lacks nothing but the right eye.
    const QByteArray extension = QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                            "<rdf:Description rdf:about=\"\" xmlns:GImage=\"")
        + kImage + "\" xmlns:GAudio=\"" + kAudio + "\""
        + (damage == Damage::NoData ? QByteArray() : " GImage:Data=\"" + data + "\"") + " GAudio:Data=\""
        + kSound.toBase64() + "\"/></rdf:RDF></x:xmpmeta>";
    // The MD5 of the whole extension before it is split, as 32 upper-case hexadecimal digits. It
    // has to be taken after all changes to the data, or each kind of damage would also be a wrong
    // GUID.
    QByteArray guid = QCryptographicHash::hash(extension, QCryptographicHash::Md5).toHex().toUpper();
    // The wrong GUID goes into the main packet and into the portions alike. They agree with each
    // other, and only hashing the joined extension shows the mismatch.
    const QByteArray named = damage == Damage::WrongGuid ? QByteArray(32, 'A') : guid;
    // The full sphere is twice the eye's width, so the crop covers 180 degrees across at any size.
    // An eye of 320 x 200 gives a sphere of 640 x 320 with the crop starting at 160, 60.
    const int w = left.width(), h = left.height();
    // A crop of 180 x 120 degrees in the middle of the sphere.
    const int fullWidth = 2 * w, fullHeight = w;
    const QByteArray main = QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                       "<rdf:Description rdf:about=\"\" xmlns:GPano=\"")
        + kPano + "\" xmlns:GImage=\"" + kImage + "\" xmlns:GAudio=\"" + kAudio
        + "\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" GPano:ProjectionType=\"equirectangular\""
        + " GPano:CroppedAreaImageWidthPixels=\"" + QByteArray::number(w) + "\""
        + " GPano:CroppedAreaImageHeightPixels=\"" + QByteArray::number(h) + "\""
        + " GPano:FullPanoWidthPixels=\"" + QByteArray::number(fullWidth) + "\""
        + " GPano:FullPanoHeightPixels=\"" + QByteArray::number(fullHeight) + "\""
        + " GPano:CroppedAreaLeftPixels=\"" + QByteArray::number((fullWidth - w) / 2) + "\""
        + " GPano:CroppedAreaTopPixels=\"" + QByteArray::number((fullHeight - h) / 2) + "\""
        + " GImage:Mime=\"" + (damage == Damage::OtherMime ? "video/mp4" : "image/jpeg") + "\""
        + " GAudio:Mime=\"audio/mp4\" xmpNote:HasExtendedXMP=\"" + named + "\"/></rdf:RDF></x:xmpmeta>";
    // The identifier's length of 29 includes its terminating zero, which belongs to the segment's
    // format; the 35 of the extension's identifier below does likewise.
    QByteArray head = segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/", 29) + main);
    int index = 0;
    // The offset is the portion's place in the whole extension. An extension of 70000 bytes in
    // portions of 30000 gives offsets 0, 30000 and 60000, the last one holding 10000 bytes.
    for (qsizetype offset = 0; offset < extension.size(); offset += portion, ++index) {
        // The index and offset still advance, so the later portions keep their true places and a
        // gap remains. The extension has to be longer than one portion for this to remove
        // anything.
        if (damage == Damage::MissingPortion && index == 1)
            continue;
        // After the identifier come the GUID, the length of the whole extension and this portion's
        // offset, so a reader can join the portions and notice one that is absent.
        head += segment(0xE1,
            QByteArray("http://ns.adobe.com/xmp/extension/", 35) + named
                + bigEndian32(quint32(extension.size())) + bigEndian32(quint32(offset))
                + extension.mid(offset, portion));
    }
    QByteArray file = jpegOf(left);
    // Position 2 is just behind the JPEG's start marker, ahead of the segments the image writer
    // made.
    file.insert(2, head);
    return file;
}

// What Pillow sees: for each file, its size and the mean colour of its left and right halves (a
// VR180 photo's eyes written side by side), the colour at its centre and at the right half's, and the
// column of the brightest pixel of
// its middle row.
QJsonObject pillow(const QString& path)
{
    // The brightness of a pixel is the sum of its three channels, and index returns the first
    // column that reaches the maximum, so a wide line is reported at its left edge.
    const QString script = QStringLiteral(R"(
import json, sys
from PIL import Image, ImageStat
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
def mean(box):
    return [round(v) for v in ImageStat.Stat(im.crop(box)).mean]
row = [sum(im.getpixel((x, h // 2))) for x in range(w)]
print(json.dumps({'width': w, 'height': h, 'left': mean((0, 0, w // 2, h)), 'right': mean((w // 2, 0, w, h)),
                  'centre': list(im.getpixel((w // 2, h // 2))),
                  'rightMiddle': list(im.getpixel((3 * w // 4, h // 2))), 'brightest': row.index(max(row))}))
)");
    const Result result = run(kPython, { QStringLiteral("-c"), script, path });
    // If the script fails, its output is no JSON and the object is empty. Sizes then read as 0 and
    // colours as empty arrays, which the callers' checks refuse.
    return QJsonDocument::fromJson(result.out).object();
}

QJsonObject exiftool(const QString& path, const QStringList& tags)
{
    // -j asks for JSON and -n for plain numbers instead of values worded for people, so the
    // callers can use toInt. A file that cannot be read gives an empty object.
    const Result result = run(QStringLiteral("exiftool"),
        QStringList { QStringLiteral("-j"), QStringLiteral("-n") } + tags + QStringList { path });
    return QJsonDocument::fromJson(result.out).array().at(0).toObject();
}

// The raw value of one tag, used for the embedded right eye and sound. It is empty when exiftool
// does not start or takes longer than 60 s.
QByteArray exiftoolBinary(const QString& path, const QString& tag)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), { QStringLiteral("-b"), tag, path });
    if (!process.waitForFinished(60000))
        return {};
    return process.readAllStandardOutput();
}

// Compares channel by channel, as JPEG shifts colours slightly. An array without exactly three
// values never matches, which covers a failed pillow run.
bool near(const QJsonArray& colour, QRgb expected, int tolerance = 12)
{
    return colour.size() == 3 && std::abs(colour[0].toInt() - qRed(expected)) <= tolerance
        && std::abs(colour[1].toInt() - qGreen(expected)) <= tolerance
        && std::abs(colour[2].toInt() - qBlue(expected)) <= tolerance;
}

// (200, 60, 40) and (40, 180, 60): red differs by 160 and green by 120, far beyond the tolerances
// used, so swapped eyes cannot pass.
constexpr QRgb kLeftColour = 0xFFC83C28u;
constexpr QRgb kRightColour = 0xFF28B43Cu;

} // namespace

class TestCliVr180 : public QObject {
    Q_OBJECT

private slots:
    // If either check fails, Qt Test skips the test functions, which gives one clear reason in
    // place of many failures.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kPython), "python3-pil is needed");
        QVERIFY2(
            run(QStringLiteral("exiftool"), { QStringLiteral("-ver") }).exitCode == 0, "exiftool is needed");
    }

    // A VR180 photo opens as its two eyes, whatever its name, through the quick path and through the
    // pair (an edit); damage to any part is a load error naming the file, and nothing is written.
    void readsVr180_data()
    {
        // The damage is stored as an int, which a table can hold without declaring the enum to
        // Qt's meta-type system. An empty said means the file must open.
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("whole, named .jpg") << int(Damage::None) << "photo.jpg" << QString();
        QTest::newRow("whole, named .vr.jpg") << int(Damage::None) << "photo.vr.jpg" << QString();
        QTest::newRow("a portion of the extension missing") << int(Damage::MissingPortion) << "photo.vr.jpg"
                                                            << "right eye";
        QTest::newRow("the extension not the one named") << int(Damage::WrongGuid) << "photo.jpg"
                                                         << "right eye";
        QTest::newRow("no right eye in the extension") << int(Damage::NoData) << "photo.jpg"
                                                       << "right eye";
        QTest::newRow("base64 damaged") << int(Damage::BadBase64) << "photo.jpg"
                                        << "base64";
        QTest::newRow("right eye cut short") << int(Damage::CutRightEye) << "photo.jpg"
                                             << "right eye";
        QTest::newRow("right eye not a picture type") << int(Damage::OtherMime) << "photo.jpg"
                                                      << "video/mp4";
        QTest::newRow("eyes of two sizes") << int(Damage::OtherSize) << "photo.jpg"
                                           << "differ in size";
    }
    void readsVr180()
    {
        QFETCH(int, damage);
        QFETCH(QString, name);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(name);
        // The right eye is noise so that the extension spans several portions.
        QImage right = noise(320, 200, 7);
        // The plain colour covers the noise, and then a strip 40 pixels wide is made noisy again.
        // That keeps the data large while seven eighths of the eye have a known colour.
        QPainter(&right).fillRect(0, 0, 320, 200, QColor(kRightColour));
        QPainter(&right).fillRect(0, 0, 40, 200, QBrush(noise(40, 200, 9)));
        // Portions of 2000 bytes make sure there is a second one for MissingPortion to leave out.
        QVERIFY(writeBytes(input, vrFile(filled(320, 200, kLeftColour), right, Damage(damage), 2000)));
        // A shift of 0,0 is an edit that changes nothing, so both rounds must give the same
        // picture although they take different paths.
        for (const QStringList& edits : { QStringList(), QStringList { QStringLiteral("--shift"), "0,0" } }) {
            // The number of arguments, 0 or 2, goes into the name, so the second round cannot be
            // judged by the first round's file.
            const QString output = dir.filePath(QStringLiteral("eyes%1.png").arg(edits.size()));
            const Result result = convert(edits + QStringList { input, QStringLiteral("-o"), output });
            if (said.isEmpty()) {
                QVERIFY2(result.exitCode == 0, qPrintable(result.err));
                const QJsonObject seen = pillow(output);
                QCOMPARE(seen.value("width").toInt(), 640);
                QCOMPARE(seen.value("height").toInt(), 200);
                // Width 640 is two eyes of 320, so the left half holds nothing but the left eye
                // and its mean is that eye's colour. rightMiddle is column 480, column 160 of the
                // right eye and well clear of the strip.
                QVERIFY2(near(seen.value("left").toArray(), kLeftColour),
                    qPrintable(QJsonDocument(seen).toJson()));
                // The right half's mean includes its noise strip: its middle says the colour.
                QVERIFY2(near(seen.value("rightMiddle").toArray(), kRightColour, 20),
                    qPrintable(QJsonDocument(seen).toJson()));
            } else {
                // The message must name the file and the part at fault, so that a user who
                // converts many files knows which one failed and why.
                QCOMPARE(result.exitCode, 1);
                QVERIFY2(result.err.contains(name) && result.err.contains(said), qPrintable(result.err));
                QVERIFY(!QFile::exists(output));
            }
        }
    }

    // --format vr180, or a .vr.jpg name: the left eye as the JPEG, the right one in its XMP (in the
    // extension when large), both mapped from their flat field of view (the Exif's, else 60 degrees)
    // onto the equirectangular crop that GPano describes; the camera's metadata comes along.
    void writesVr180_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("exif");
        QTest::addColumn<bool>("noisy");
        QTest::newRow("by the .vr.jpg name, 60 degrees") << "name" << false << false;
        QTest::newRow("--format vr180 -o x.jpg, the Exif's field") << "format" << true << false;
        QTest::newRow("--format vr180 -d, the Exif's field") << "directory" << true << false;
        QTest::newRow("large eyes: the extended XMP") << "name" << false << true;
    }
    void writesVr180()
    {
        QFETCH(QString, how);
        QFETCH(bool, exif);
        QFETCH(bool, noisy);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Noise of 1200 x 800 stays so large as a JPEG that its base64 text cannot fit in one
        // segment, which forces the extended XMP. Both sizes are 3:2, the shape of a 36 x 24 mm
        // frame.
        const int w = noisy ? 1200 : 480, h = noisy ? 800 : 320;
        // Field of view: 24 mm in 35 mm terms spread over the eye's diagonal, else the default.
        const double fov
            = exif ? 2 * std::atan(std::hypot(36.0, 24.0) * w / std::hypot(w, h) / 2 / 24) * 180 / kPi : 60.0;
        // The focal length in pixels: half the width over the tangent of half the field. At 480
        // pixels and 60 degrees it is 240 / 0.577 = 416; with the Exif's 24 mm the field is 73.7
        // degrees and the focal length 320.
        const double focal = w / 2.0 / std::tan(fov / 2 * kPi / 180);
        // A white line 20 degrees right of the centre in each flat eye.
        const double lineAt = w / 2.0 + focal * std::tan(20 * kPi / 180);
        QImage sbs(2 * w, h, QImage::Format_RGB32);
        {
            // The painter has its own block so that it has finished with the picture before jpegOf
            // reads it.
            QPainter painter(&sbs);
            if (noisy) {
                painter.drawImage(0, 0, noise(w, h, 3));
                painter.drawImage(w, 0, noise(w, h, 4));
            } else {
                painter.fillRect(0, 0, w, h, QColor(kLeftColour));
                painter.fillRect(w, 0, w, h, QColor(kRightColour));
                // In the flat picture the line is at 240 + 416 * tan(20) = 391 for 60 degrees. An
                // output that was merely relabelled and not mapped would keep it there.
                painter.fillRect(QRectF(lineAt - 1.5, 0, 3, h), Qt::white);
                painter.fillRect(QRectF(w + lineAt - 1.5, 0, 3, h), Qt::white);
            }
        }
        const QString input = dir.filePath(QStringLiteral("sbs.jpg"));
        // The tags are added to this file afterwards, since the picture is saved without any Exif
        // that states a focal length.
        QVERIFY(writeBytes(input, jpegOf(sbs, 97)));
        if (exif)
            QCOMPARE(run(QStringLiteral("exiftool"),
                         { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-FocalLengthIn35mmFormat=24"), QStringLiteral("-Artist=Tester"),
                             input })
                         .exitCode,
                0);

        // Three ways of asking for VR180: by the name alone, by --format with an ordinary .jpg
        // name, and by --format into a directory, where the program adds .vr.jpg to the input's
        // base name.
        QString output;
        QStringList arguments;
        if (how == QLatin1String("name")) {
            output = dir.filePath(QStringLiteral("out.vr.jpg"));
            arguments = { input, QStringLiteral("-o"), output };
        } else if (how == QLatin1String("format")) {
            output = dir.filePath(QStringLiteral("out.jpg"));
            arguments = { QStringLiteral("--format"), QStringLiteral("vr180"), input, QStringLiteral("-o"),
                output };
        } else {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
            output = dir.filePath(QStringLiteral("out/sbs.vr.jpg"));
            arguments = { QStringLiteral("--format"), QStringLiteral("vr180"), QStringLiteral("-d"),
                dir.filePath(QStringLiteral("out")), input };
        }
        const Result result = convert(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(QFile::exists(output));

        const QJsonObject xmp = exiftool(output,
            { QStringLiteral("-XMP-GPano:all"), QStringLiteral("-XMP-GImage:ImageMimeType"),
                QStringLiteral("-XMP-xmpNote:HasExtendedXMP"), QStringLiteral("-Artist") });
        QCOMPARE(xmp.value("ProjectionType").toString(), QStringLiteral("equirectangular"));
        QCOMPARE(xmp.value("ImageMimeType").toString(), QStringLiteral("image/jpeg"));
        const int cropW = xmp.value("CroppedAreaImageWidthPixels").toInt();
        const int cropH = xmp.value("CroppedAreaImageHeightPixels").toInt();
        const int fullW = xmp.value("FullPanoWidthPixels").toInt();
        const int fullH = xmp.value("FullPanoHeightPixels").toInt();
        const int left = xmp.value("CroppedAreaLeftPixels").toInt();
        const int top = xmp.value("CroppedAreaTopPixels").toInt();
        QVERIFY2(cropW > 0 && cropH > 0 && fullW > 0, qPrintable(QJsonDocument(xmp).toJson()));
        // A full sphere is 360 by 180 degrees, so its height is half its width; one pixel is
        // allowed for rounding.
        QVERIFY(std::abs(fullH - fullW / 2) <= 1);
        // The crop spans the eyes' field across and down, straight ahead.
        const double verticalFov = 2 * std::atan(std::tan(fov / 2 * kPi / 180) * h / w) * 180 / kPi;
        // The crop's share of the full width, times 360, is its angle: 480 of 2880 pixels would be
        // 60 degrees. The height is treated likewise with 180, where 60 degrees across at 3:2
        // makes 42.1 degrees down.
        QVERIFY2(
            std::abs(360.0 * cropW / fullW - fov) < 0.5, qPrintable(QString::number(360.0 * cropW / fullW)));
        QVERIFY2(std::abs(180.0 * cropH / fullH - verticalFov) < 0.5,
            qPrintable(QString::number(180.0 * cropH / fullH)));
        // The middle of the crop has to be the middle of the sphere, within a pixel, or the viewer
        // would look to the side of the scene.
        QVERIFY(std::abs(left + cropW / 2.0 - fullW / 2.0) <= 1);
        QVERIFY(std::abs(top + cropH / 2.0 - fullH / 2.0) <= 1);
        if (exif)
            QCOMPARE(xmp.value("Artist").toString(), QStringLiteral("Tester"));
        // 32 is the length of an MD5 digest in hexadecimal. Only the noisy row demands an
        // extension.
        if (noisy)
            QCOMPARE(xmp.value("HasExtendedXMP").toString().size(), 32);

        const QString rightPath = dir.filePath(QStringLiteral("right.jpg"));
        // The right eye is taken out into a file of its own so that pillow can measure it just
        // like the left one, which is the photo itself.
        QVERIFY(writeBytes(rightPath, exiftoolBinary(output, QStringLiteral("-XMP-GImage:ImageData"))));
        // The column where 20 degrees of longitude falls in the crop.
        const double expected = (200.0 / 360.0) * fullW - left - 0.5;
        const struct {
            QString path;
            QRgb colour;
        } eyes[2] = { { output, kLeftColour }, { rightPath, kRightColour } };
        for (const auto& eye : eyes) {
            const QJsonObject seen = pillow(eye.path);
            QCOMPARE(seen.value("width").toInt(), cropW);
            QCOMPARE(seen.value("height").toInt(), cropH);
            // Noise has no known centre colour and no line, so for the large eyes only the size is
            // compared.
            if (noisy)
                continue;
            QVERIFY2(
                near(seen.value("centre").toArray(), eye.colour), qPrintable(QJsonDocument(seen).toJson()));
            QVERIFY2(std::abs(seen.value("brightest").toInt() - expected) <= 1.5,
                qPrintable(QStringLiteral("line at %1, expected %2")
                               .arg(seen.value("brightest").toInt())
                               .arg(expected)));
        }
    }

    // Sound a VR180 input carries stays in the VR180 photo written from it, byte for byte.
    void keepsTheSound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(QStringLiteral("in.vr.jpg"));
        QVERIFY(writeBytes(input, vrFile(filled(320, 200, kLeftColour), noise(320, 200, 5), Damage::None)));
        // Confirms first that exiftool finds the sound in the input, so a later mismatch points to
        // the converter and not to vrFile.
        QCOMPARE(exiftoolBinary(input, QStringLiteral("-XMP-GAudio:AudioData")), kSound);
        const QString output = dir.filePath(QStringLiteral("out.vr.jpg"));
        // Once without edits and once with a real shift, because the sound has to survive on both
        // paths.
        for (const QStringList& edits : { QStringList(), QStringList { QStringLiteral("--shift"), "2,0" } }) {
            const Result result = convert(edits + QStringList { input, QStringLiteral("-o"), output });
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
            QCOMPARE(exiftoolBinary(output, QStringLiteral("-XMP-GAudio:AudioData")), kSound);
            const QJsonObject read = exiftool(output,
                { QStringLiteral("-XMP-GAudio:AudioMimeType"),
                    QStringLiteral("-XMP-GPano:CroppedAreaImageWidthPixels"),
                    QStringLiteral("-XMP-GPano:FullPanoWidthPixels") });
            QCOMPARE(read.value("AudioMimeType").toString(), QStringLiteral("audio/mp4"));
            // Written anew: the input's 180-degree crop became the 60 degrees of eyes of unknown field.
            const double across = 360.0 * read.value("CroppedAreaImageWidthPixels").toInt()
                / read.value("FullPanoWidthPixels").toInt();
            // The crop must describe the newly written eyes. Copying the input's GPano values
            // along with the sound would give 180 here.
            QVERIFY2(std::abs(across - 60) < 0.5, qPrintable(QString::number(across)));
            // Removed so that the second round cannot pass on the file the first one left.
            QVERIFY(QFile::remove(output));
        }
    }
};

// Painting goes to QImage and draws no text, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestCliVr180)
#include "tst_cli_vr180.moc"
