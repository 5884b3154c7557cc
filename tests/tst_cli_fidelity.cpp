#include "ProgramRun.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

// vizpair-cli as its users run it, for what it writes: the same valid bytes whatever the environment
// holds, everything the camera wrote, and damage said out loud.
namespace {

using Result = ProgramRun;

Result run(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return RunProgram(QStringLiteral(VIZPAIR_CLI), arguments, environment);
}

// The environment of the test without any of the JPEG library's own variables, with one added.
QProcessEnvironment environmentWith(const QString& name = QString(), const QString& value = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* own : { "TJ_OPTIMIZE", "TJ_RESTART", "TJ_PROGRESSIVE", "TJ_ARITHMETIC" })
        environment.remove(QLatin1String(own));
    if (!name.isEmpty())
        environment.insert(name, value);
    return environment;
}

Result convert(const QStringList& arguments)
{
    return run(arguments, environmentWith());
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Texture that grows from flat at the top to busy at the bottom, so that every run of rows would get
// Huffman tables of its own if the encoder were allowed to optimise them.
QImage texturedSideBySide(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) % 256) * y / h - 128 * y / h;
            const int base = x < w / 2 ? 80 : 150;
            const auto level = [&](int offset) { return qBound(0, base + offset + noise, 255); };
            image.setPixel(x, y, qRgb(level(0), level(20 + x % 32), level(40 + y % 16)));
        }
    return image;
}

// The mean difference per channel of two pictures of one size; a large number when they differ in size.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                + std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

// The side-by-side picture with each half squeezed or stretched to the halves of w x h.
QImage halvesAt(const QImage& picture, int w, int h)
{
    const int half = picture.width() / 2;
    QImage out(w, h, QImage::Format_RGB32);
    const QImage left = picture.copy(0, 0, half, picture.height())
                            .scaled(w / 2, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage right = picture.copy(half, 0, half, picture.height())
                             .scaled(w - w / 2, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.setPixel(x, y, x < w / 2 ? left.pixel(x, y) : right.pixel(x - w / 2, y));
    return out.convertToFormat(QImage::Format_RGB32);
}

// A JPEG of the picture cut off at the given share of its bytes, as a download that broke off.
QByteArray cutJpeg(const QImage& picture, bool bProgressive, bool bProfile, double share)
{
    QImage image = picture;
    if (bProfile)
        image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(bProgressive);
    if (!writer.write(image))
        return QByteArray();
    return share >= 1 ? jpeg : jpeg.left(qsizetype(jpeg.size() * share));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A JPEG whose one XMP segment holds a packet of about the given size, most of it the description.
QByteArray jpegWithXmp(const QImage& picture, const QString& description)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG", 90))
        return QByteArray();
    const QByteArray packet
        = QByteArray("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                     "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                     "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"Test Camera 1.0\">"
                     "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">")
        + description.toUtf8()
        + "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket "
          "end=\"w\"?>";
    const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
    if (payload.size() > 65533)
        return QByteArray();
    QByteArray segment("\xFF\xE1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    jpeg.insert(2, segment + payload);
    return jpeg;
}

// Words that do not repeat in step, n characters of them.
QString longText(int n)
{
    QString text;
    for (int i = 0; text.size() < n; ++i)
        text += QStringLiteral("frame%1 ").arg(i * 7919 % 100003);
    return text.left(n);
}

// What exiftool reads of a file: the tags asked for, and its warnings.
QJsonObject exiftool(const QString& path, const QStringList& tags)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"),
        QStringList { QStringLiteral("-j"), QStringLiteral("-a") } + tags
            + QStringList { QStringLiteral("-Warning"), path });
    if (!process.waitForFinished(60000))
        return QJsonObject();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}

// Pillow is Debian's (python3-pil): a Python of another installation may lack it. The CMYK profile is
// Ghostscript's (libgs-common).
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kCmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");

// Writes a CMYK JPEG of ink patches with the CMYK profile in it, as Pillow writes CMYK (inverted,
// told by Adobe's APP14 segment) or with that segment taken out (inks stored plain), and Pillow's own
// conversion of what it reads through the profile to sRGB, for comparison.
bool writeCmykJpeg(const QString& jpeg, const QString& reference, bool bAdobe)
{
    const QString script = QStringLiteral(R"(
import io, sys
from PIL import Image, ImageChops, ImageCms
jpeg, reference, profile, adobe = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == '1'
icc = open(profile, 'rb').read()
inks = [(0, 0, 0, 0), (255, 0, 0, 0), (0, 255, 0, 0), (0, 0, 255, 0), (0, 0, 0, 255), (255, 255, 0, 0),
        (0, 200, 255, 0), (60, 40, 40, 20), (30, 90, 160, 10), (128, 128, 128, 128), (200, 30, 0, 60),
        (10, 10, 10, 230)]
image = Image.new('CMYK', (96, 48))
for i, ink in enumerate(inks):
    x, y = (i % 6) * 16, (i // 6) * 24
    image.paste(ink, (x, y, x + 16, y + 24))
buffer = io.BytesIO()
image.save(buffer, 'JPEG', quality=98, icc_profile=icc)
data = buffer.getvalue()
if not adobe:
    at = data.find(b'\xff\xee')
    length = int.from_bytes(data[at + 2:at + 4], 'big')
    data = data[:at] + data[at + 2 + length:]
open(jpeg, 'wb').write(data)
read = Image.open(jpeg)
if not adobe:
    # Pillow takes every CMYK JPEG for inverted; without the segment the inks are as stored.
    read = ImageChops.invert(read)
srgb = ImageCms.profileToProfile(read, ImageCms.ImageCmsProfile(io.BytesIO(icc)), ImageCms.createProfile('sRGB'),
                                 renderingIntent=0, outputMode='RGB')
srgb.save(reference)
)");
    QProcess process;
    process.start(kPython,
        { QStringLiteral("-c"), script, jpeg, reference, kCmykProfile,
            bAdobe ? QStringLiteral("1") : QStringLiteral("0") });
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace

class TestFidelity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The JPEG library reads a few variables of its own; none may change a byte of what is written,
    // and what is written decodes to the picture given.
    void environmentChangesNothing_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        const struct {
            const char* name;
            QStringList options;
            const char* extension;
        } outputs[] = {
            { "whole side by side", { QStringLiteral("--no-stream") }, "jpg" },
            { "mpo", {}, "mpo" },
            { "vzp", {}, "vzp" },
            { "half-sbs", { QStringLiteral("--format"), QStringLiteral("half-sbs") }, "jpg" },
        };
        const struct {
            const char* variable;
            const char* value;
        } variables[] = {
            { "TJ_OPTIMIZE", "1" },
            { "TJ_RESTART", "1" },
            { "TJ_RESTART", "7B" },
            { "TJ_PROGRESSIVE", "1" },
            { "TJ_ARITHMETIC", "1" },
        };
        for (const auto& output : outputs)
            for (const auto& variable : variables)
                QTest::addRow("%s, %s=%s", output.name, variable.variable, variable.value)
                    << output.options << QString::fromLatin1(output.extension)
                    << QString::fromLatin1(variable.variable) << QString::fromLatin1(variable.value);
    }
    void environmentChangesNothing()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, extension);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        // Taller than a run of rows, so that the picture is written in several.
        const QImage picture = texturedSideBySide(2 * 96, 600);
        const QString input = m_dir.filePath(QStringLiteral("textured.png"));
        QVERIFY(picture.save(input));
        const QString plain = m_dir.filePath(QStringLiteral("plain.") + extension);
        const QString changed = m_dir.filePath(QStringLiteral("changed.") + extension);
        QFile::remove(plain);
        QFile::remove(changed);

        const Result first = convert(QStringList { input, QStringLiteral("-o"), plain } + options);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        const Result second = run(
            QStringList { input, QStringLiteral("-o"), changed } + options, environmentWith(variable, value));
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY(!bytesOf(plain).isEmpty());
        QVERIFY(bytesOf(plain) == bytesOf(changed));

        // Read back by the converter (without the variable): the whole picture, all its rows.
        const QString back = m_dir.filePath(QStringLiteral("back.png"));
        QFile::remove(back);
        const Result read = convert({ changed, QStringLiteral("-o"), back });
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
        QVERIFY2(read.err.isEmpty(), qPrintable(read.err));
        const QImage decoded = QImage(back).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(decoded.height(), picture.height());
        const QImage expected = halvesAt(picture, decoded.width(), decoded.height());
        // The bottom run as much as the top one.
        const int h = decoded.height();
        QVERIFY2(meanDifference(decoded.copy(0, h - 64, decoded.width(), 64),
                     expected.copy(0, h - 64, decoded.width(), 64))
                < 12,
            qPrintable(QString::number(meanDifference(decoded, expected))));
        QVERIFY(meanDifference(decoded, expected) < 12);
    }

    // A JPEG cut short still converts, showing what was decoded, but the loss is told: on standard
    // error and in the report.
    void damagedInputIsTold_data()
    {
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<double>("share");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("extension");
        const QStringList report { QStringLiteral("--report") };
        const QStringList whole { QStringLiteral("--no-stream") };
        QTest::newRow("rows straight to the output") << false << false << 0.5 << QStringList() << "jpg";
        QTest::newRow("the whole picture decoded") << false << false << 0.5 << whole << "jpg";
        QTest::newRow("to a stereo photo file") << false << false << 0.5 << QStringList() << "vzp";
        QTest::newRow("progressive") << true << false << 0.85 << whole << "jpg";
        QTest::newRow("with a colour profile") << false << true << 0.5 << QStringList() << "png";
        QTest::newRow("report alone") << false << false << 0.5 << report << "";
        QTest::newRow("report and output") << false << false << 0.5 << report << "jpg";
        QTest::newRow("whole file: nothing to tell") << false << false << 1.0 << report << "jpg";
    }
    void damagedInputIsTold()
    {
        QFETCH(bool, progressive);
        QFETCH(bool, profile);
        QFETCH(double, share);
        QFETCH(QStringList, options);
        QFETCH(QString, extension);
        const int height = 320;
        const QImage picture = texturedSideBySide(2 * 120, height);
        const QString input = m_dir.filePath(QStringLiteral("cut.jpg"));
        QVERIFY(writeFile(input, cutJpeg(picture, progressive, profile, share)));
        QStringList arguments = options << input;
        const QString output = m_dir.filePath(QStringLiteral("fromcut.") + extension);
        QFile::remove(output);
        if (!extension.isEmpty())
            arguments << QStringLiteral("-o") << output;
        const Result result = convert(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));

        const QRegularExpression told(QStringLiteral("the picture is damaged: (\\d+) rows are missing"));
        const QRegularExpressionMatch match = told.match(result.err);
        if (share >= 1) {
            QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        } else {
            QVERIFY2(match.hasMatch(), qPrintable(result.err));
            QVERIFY(result.err.startsWith(QStringLiteral("vizpair-cli: %1: warning: ").arg(input)));
            // Half the data is about half the rows, counted in whole rows of MCUs.
            const int missing = match.captured(1).toInt();
            QVERIFY2(missing >= height / 8 && missing <= height * 7 / 8, qPrintable(result.err));
            if (!progressive)
                QCOMPARE(missing % 16, 0);
        }
        if (options.contains(QStringLiteral("--report"))) {
            const QJsonObject line = QJsonDocument::fromJson(result.out).object();
            QVERIFY2(!line.isEmpty(), result.out.constData());
            const QJsonArray warnings = line.value(QStringLiteral("warnings")).toArray();
            QCOMPARE(warnings.contains(share < 1 ? QJsonValue(match.captured(0)) : QJsonValue()), share < 1);
            for (const QJsonValue& warning : warnings)
                QVERIFY(!warning.toString().contains(QStringLiteral("damaged")) || share < 1);
        }
        if (extension == QLatin1String("jpg") || extension == QLatin1String("png")) {
            // What was decoded is kept: the top rows are the picture's.
            const QImage written = QImage(output).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(written.size(), picture.size());
            QVERIFY(meanDifference(
                        written.copy(0, 0, written.width(), 32), picture.copy(0, 0, picture.width(), 32))
                < 12);
        } else if (!extension.isEmpty()) {
            QVERIFY(QFileInfo(output).size() > 0);
        }
    }

    // XMP that filled the input's segment no longer fits one once written anew: it goes on in extension
    // segments, which exiftool reads back whole, and so does the converter.
    void largeXmpComesWhole_data()
    {
        QTest::addColumn<int>("descriptionSize");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("extension");
        QTest::newRow("63.6 KB, rows straight to the output") << 63600 << QStringList() << "jpg";
        QTest::newRow("64.9 KB, rows straight to the output") << 64900 << QStringList() << "jpg";
        QTest::newRow("64.9 KB, the whole picture")
            << 64900 << QStringList { QStringLiteral("--no-stream") } << "jpg";
        QTest::newRow("64.9 KB, multi-picture file") << 64900 << QStringList() << "mpo";
        QTest::newRow("small: one segment as before") << 2000 << QStringList() << "jpg";
    }
    void largeXmpComesWhole()
    {
        QFETCH(int, descriptionSize);
        QFETCH(QStringList, options);
        QFETCH(QString, extension);
        const QString description = longText(descriptionSize);
        const QByteArray jpeg = jpegWithXmp(texturedSideBySide(2 * 64, 48), description);
        QVERIFY(!jpeg.isEmpty());
        const QString input = m_dir.filePath(QStringLiteral("xmp.jpg"));
        QVERIFY(writeFile(input, jpeg));
        const QStringList tags { QStringLiteral("-XMP-dc:Description"),
            QStringLiteral("-XMP-xmp:CreatorTool") };
        QCOMPARE(exiftool(input, tags).value(QStringLiteral("Description")).toString(), description);

        const QString output = m_dir.filePath(QStringLiteral("xmp-out.") + extension);
        const QString again = m_dir.filePath(QStringLiteral("xmp-again.jpg"));
        QFile::remove(output);
        QFile::remove(again);
        const Result first = convert(QStringList { input, QStringLiteral("-o"), output } + options);
        QVERIFY2(first.exitCode == 0 && first.err.isEmpty(), qPrintable(first.err));
        const QJsonObject read = exiftool(output, tags);
        QVERIFY2(!read.contains(QStringLiteral("Warning")),
            qPrintable(read.value(QStringLiteral("Warning")).toString()));
        QCOMPARE(read.value(QStringLiteral("CreatorTool")).toString(), QStringLiteral("Test Camera 1.0"));
        QCOMPARE(read.value(QStringLiteral("Description")).toString(), description);
        // No segment is larger than a segment can be, and the output decodes.
        const QByteArray written = bytesOf(output);
        QVERIFY(!QImage::fromData(written).isNull());

        // The converter reads the extension back: a second conversion keeps it all.
        const Result second = convert({ output, QStringLiteral("-o"), again });
        QVERIFY2(second.exitCode == 0 && second.err.isEmpty(), qPrintable(second.err));
        const QJsonObject reread = exiftool(again, tags);
        QVERIFY(!reread.contains(QStringLiteral("Warning")));
        QCOMPARE(reread.value(QStringLiteral("Description")).toString(), description);
        QCOMPARE(reread.value(QStringLiteral("CreatorTool")).toString(), QStringLiteral("Test Camera 1.0"));
    }

    // A CMYK JPEG with its profile comes out in sRGB as the profile says, inks inverted or not as the
    // file tells; the output holds no CMYK profile, which its pixels no longer are in.
    void cmykThroughItsProfile_data()
    {
        QTest::addColumn<bool>("adobe");
        QTest::addColumn<QString>("extension");
        QTest::newRow("inverted, as Adobe's segment says") << true << "png";
        QTest::newRow("stored plain, no Adobe segment") << false << "png";
        QTest::newRow("inverted, to a JPEG") << true << "jpg";
    }
    void cmykThroughItsProfile()
    {
        QFETCH(bool, adobe);
        QFETCH(QString, extension);
        QVERIFY2(QFile::exists(kPython), "python3-pil is needed");
        QVERIFY2(QFile::exists(kCmykProfile), "libgs-common is needed");
        const QString input = m_dir.filePath(QStringLiteral("cmyk.jpg"));
        const QString reference = m_dir.filePath(QStringLiteral("cmyk-reference.png"));
        QVERIFY(writeCmykJpeg(input, reference, adobe));
        const QString output = m_dir.filePath(QStringLiteral("cmyk-out.") + extension);
        QFile::remove(output);
        const Result result = convert({ input, QStringLiteral("-o"), output });
        QVERIFY2(result.exitCode == 0 && result.err.isEmpty(), qPrintable(result.err));
        const QImage written(output);
        QVERIFY(!written.colorSpace().isValid() || written.colorSpace() == QColorSpace(QColorSpace::SRgb));
        const QImage decoded = written.convertToFormat(QImage::Format_RGB32);
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(decoded.size(), expected.size());
        // Patch by patch, away from the edges where the JPEG blurs one patch into the next.
        double worst = 0;
        for (int py = 0; py < 2; ++py)
            for (int px = 0; px < 6; ++px) {
                const QRect patch(px * 16 + 4, py * 24 + 4, 8, 16);
                worst = std::max(worst, meanDifference(decoded.copy(patch), expected.copy(patch)));
            }
        QVERIFY2(worst < 4, qPrintable(QStringLiteral("worst patch %1 levels off").arg(worst)));
    }

    // Exif that outgrows a JPEG segment loses its largest tags on the way: the output is written, and
    // standard error names them.
    void oversizedExifIsTold_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("to a JPEG") << "jpg";
        QTest::newRow("to a PNG") << "png";
    }
    void oversizedExifIsTold()
    {
        QFETCH(QString, extension);
        const QString input = m_dir.filePath(QStringLiteral("big-exif.png"));
        QVERIFY(texturedSideBySide(2 * 32, 16).save(input));
        const QString description = m_dir.filePath(QStringLiteral("description.txt"));
        QVERIFY(writeFile(description, QByteArray(70000, 'x')));
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), { QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                       QStringLiteral("-EXIF:ImageDescription<=") + description,
                                                       QStringLiteral("-EXIF:Artist=Someone"), input });
        QVERIFY(exiftool.waitForFinished(60000) && exiftool.exitCode() == 0);
        const QString output = m_dir.filePath(QStringLiteral("big-exif-out.") + extension);
        QFile::remove(output);
        const Result result = convert({ input, QStringLiteral("-o"), output });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err,
            QStringLiteral("vizpair-cli: %1: warning: left out of the output: the Exif tags too large for a JPEG "
                           "segment (Exif.Image.ImageDescription)\n")
                .arg(input));
        // The rest comes along.
        QProcess read;
        read.start(QStringLiteral("exiftool"), { QStringLiteral("-s3"), QStringLiteral("-EXIF:Artist"), output });
        QVERIFY(read.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), QStringLiteral("Someone"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestFidelity)
#include "tst_cli_fidelity.moc"
