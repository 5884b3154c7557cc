#include "engine/align/AutoAlign.h"
#include "engine/codec/ImageCodec.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/formats/PnsChunk.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/StereoPair.h"

#include "CameraParallax.h"
#include "FileBytes.h"
#include "Fixtures.h"
#include "PairState.h"
#include "StereoScene.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// vizpair-cli as its users run it: exit status, usage, the edits against the pair's own, batches with
// a failing input, and files that are never left half written.
namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray outBytes;
};

struct Run {
    QString folder; // the working folder; empty: the test's own
    QByteArray input; // written to standard input, which is then closed
};

Result finished(QProcess& process)
{
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.outBytes = process.readAllStandardOutput();
    result.out = QString::fromUtf8(result.outBytes);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Result convert(const QStringList& arguments, const Run& run = {})
{
    QProcess process;
    if (!run.folder.isEmpty())
        process.setWorkingDirectory(run.folder);
    process.start(QStringLiteral(VIZPAIR_CLI), arguments);
    process.write(run.input);
    process.closeWriteChannel();
    return finished(process);
}

// Through the shell, for arguments that are not UTF-8: each byte handed to printf in octal.
Result convertBytes(const QList<QByteArray>& arguments, const QString& folder)
{
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& argument : arguments) {
        QString format;
        for (char c : argument)
            format += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        script += QStringLiteral(" \"$(printf '%1')\"").arg(format); // a trailing newline would be lost
    }
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, QStringLiteral(VIZPAIR_CLI) });
    process.closeWriteChannel();
    return finished(process);
}

// Every file under the folder (hidden ones and those in subfolders too) with its bytes.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(
            QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

// The names in a folder as the file system holds them (Qt's listing skips those that are not UTF-8).
QList<QByteArray> rawEntries(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* d = opendir(folder.constData())) {
        while (const dirent* entry = readdir(d))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        closedir(d);
    }
    return names;
}

// Everything in the folder, subfolders included.
QStringList entries(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

// A JPEG of the picture whose Exif names the camera's maker (IFD0 Make), as a camera's would.
QString saveJpegWithMaker(const QImage& image, const QByteArray& maker, const QString& path)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 92);
    const QByteArray text = maker + '\0';
    QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01\x01\x0f\0\x02", 6); // one entry: Make, ASCII
    tiff += char(0) + QByteArray(1, char(0)) + char(0) + char(text.size()); // its count
    tiff += QByteArray("\0\0\0\x1a", 4); // its offset: after the IFD
    tiff += QByteArray(4, '\0'); // no next IFD
    tiff += text;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xff);
    segment += body;
    jpeg.insert(2, segment);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return QString();
    return path;
}

} // namespace

Q_DECLARE_METATYPE(PairEdits)

class TestConverter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_input = Fixtures::save(Fixtures::sideBySide(24, 8), m_dir.filePath(QStringLiteral("pair.png")));
    }

    void helpAndVersion()
    {
        const Result help = convert({ QStringLiteral("--help") });
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("usage: vizpair-cli [options] INPUT [RIGHT] -o OUTPUT")));
        QVERIFY(help.out.contains(
            QStringLiteral("--format vzp|mpo|jps|sbs|cross|over-under|anaglyph|dubois|gray|left|right|heic|"
                           "wiggle|half-sbs|half-over-under|rows|columns|checkerboard")));
        QVERIFY(help.out.contains(QStringLiteral("--frame-ms N")));
        QVERIFY(help.out.contains(QStringLiteral("--rotate left|right")));
        QVERIFY(help.out.contains(QStringLiteral("--memory MB")));
        // The code's own names mean nothing to a user.
        QVERIFY2(
            !help.out.contains(QRegularExpression(QStringLiteral("\\bm_[A-Za-z]"))), qPrintable(help.out));
        const Result version = convert({ QStringLiteral("--version") });
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith(QStringLiteral("vizpair-cli 1.")));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QString out = QStringLiteral("OUT.png");
        QTest::newRow("nothing") << QStringList {};
        QTest::newRow("no output") << QStringList { QStringLiteral("IN") };
        QTest::newRow("no input") << QStringList { QStringLiteral("-o"), out };
        QTest::newRow("both -o and -d") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("-d"), QStringLiteral("D") };
        QTest::newRow("three inputs to -o") << QStringList { QStringLiteral("A"), QStringLiteral("B"),
            QStringLiteral("C"), QStringLiteral("-o"), out };
        QTest::newRow("unknown option")
            << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out, QStringLiteral("--colour") };
        QTest::newRow("unknown format") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--format"), QStringLiteral("gif") };
        QTest::newRow("quality 0") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--quality"), QStringLiteral("0") };
        QTest::newRow("quality 101") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--quality=101") };
        QTest::newRow("shift of one number") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--shift"), QStringLiteral("3") };
        QTest::newRow("crop without width") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--crop"), QStringLiteral("0,0,0,4") };
        QTest::newRow("rotate up") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--rotate"), QStringLiteral("up") };
        QTest::newRow("size 0") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--size"), QStringLiteral("0x4") };
        QTest::newRow("jobs 0") << QStringList { QStringLiteral("-d"), QStringLiteral("D"),
            QStringLiteral("IN"), QStringLiteral("--jobs"), QStringLiteral("0") };
        QTest::newRow("progress and quiet") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--progress"), QStringLiteral("--quiet") };
        QTest::newRow("standard output without a format")
            << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), QStringLiteral("-") };
        QTest::newRow("standard input with -d")
            << QStringList { QStringLiteral("-d"), QStringLiteral("D"), QStringLiteral("-") };
        QTest::newRow("standard input twice")
            << QStringList { QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-o"), out };
        QTest::newRow("memory 0") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--memory=0") };
        QTest::newRow("quality twice") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--quality=5"), QStringLiteral("--quality=6") };
        QTest::newRow("report on standard output")
            << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), QStringLiteral("-"),
                   QStringLiteral("--format=sbs"), QStringLiteral("--report") };
        QTest::newRow("floating window of three widths") << QStringList { QStringLiteral("IN"),
            QStringLiteral("-o"), out, QStringLiteral("--float-window=10,20,30") };
        QTest::newRow("floating window wider than half") << QStringList { QStringLiteral("IN"),
            QStringLiteral("-o"), out, QStringLiteral("--float-window=600,0") };
        QTest::newRow("floating window named") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"),
            out, QStringLiteral("--float-window=left") };
        QTest::newRow("frame-ms 0") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--frame-ms=0") };
        QTest::newRow("frame-ms not a number") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"),
            out, QStringLiteral("--frame-ms"), QStringLiteral("fast") };
    }

    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const Result result = convert(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains(QStringLiteral("usage: vizpair-cli")));
        QVERIFY(result.out.isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("OUT.png")));
    }

    // The options mean what the pair's own edits mean, turns first: the output equals the eye windows of
    // a pair edited the same way in-process.
    void editsMatchThePair_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<PairEdits>("edits");
        QTest::addColumn<QSize>("size");
        QTest::newRow("none") << QStringList {} << QStringList {} << PairEdits {} << QSize();
        QTest::newRow("swap") << QStringList { QStringLiteral("--swap") } << QStringList {}
                              << PairEdits { QRect(), QPoint(), 0, true } << QSize();
        QTest::newRow("shift") << QStringList { QStringLiteral("--shift"), QStringLiteral("-2,1") }
                               << QStringList {} << PairEdits { QRect(), QPoint(-2, 1), 0, false } << QSize();
        QTest::newRow("crop and shift")
            << QStringList { QStringLiteral("--crop=1,2,9,5"), QStringLiteral("--shift=1,-1") }
            << QStringList {} << PairEdits { QRect(1, 2, 9, 5), QPoint(1, -1), 0, false } << QSize();
        QTest::newRow("turns before crop")
            << QStringList { QStringLiteral("--rotate=right"), QStringLiteral("--rotate=right"),
                   QStringLiteral("--rotate=left"), QStringLiteral("--crop=0,3,8,6"),
                   QStringLiteral("--swap") }
            << QStringList { QStringLiteral("right"), QStringLiteral("right"), QStringLiteral("left") }
            << PairEdits { QRect(0, 3, 8, 6), QPoint(), 0, true } << QSize();
        QTest::newRow("size") << QStringList { QStringLiteral("--size=6x4") } << QStringList {}
                              << PairEdits {} << QSize(6, 4);
    }

    void editsMatchThePair()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, turns);
        QFETCH(PairEdits, edits);
        QFETCH(QSize, size);
        const QString output = m_dir.filePath(QStringLiteral("edited.png"));
        const Result result = convert(QStringList { m_input, QStringLiteral("-o"), output } + options);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));

        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(m_input, &dc);
        for (const QString& turn : turns)
            turn == QLatin1String("right") ? pair.RotateRight() : pair.RotateLeft();
        edits.applyTo(pair);
        pair.Compose();
        const QString expected = m_dir.filePath(QStringLiteral("expected.png"));
        QVERIFY(StereoExport::Write(
            pair, expected, StereoExport::OutputFor(expected, *StereoExport::Find(QStringLiteral("sbs"))), size.width(), size.height(), 95)
                    .Ok());
        QVERIFY(PairState::samePixels(QImage(output), QImage(expected)));
    }

    // The mixing anaglyphs are the view's display modes of the same name.
    void mixedAnaglyphs_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("mode");
        QTest::newRow("dubois") << QStringLiteral("dubois") << int(CStereoPair::Dubois);
        QTest::newRow("gray") << QStringLiteral("gray") << int(CStereoPair::Gray);
    }
    void mixedAnaglyphs()
    {
        QFETCH(QString, format);
        QFETCH(int, mode);
        const QString output = m_dir.filePath(format + QStringLiteral(".png"));
        const Result result = convert({ m_input, QStringLiteral("-o"), output, QStringLiteral("--format"),
            format, QStringLiteral("--shift=2,0") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(m_input, &dc);
        pair.m_nShiftX = 2;
        pair.m_nMode = mode;
        pair.Compose();
        const QImage picture(output);
        QCOMPARE(picture.size(), QSize(pair.m_nOutWidth, pair.m_nOutHeight));
        QVERIFY(
            PairState::samePixels(picture, pair.GetCompositeDC()->GetBitmap()->Image().copy(picture.rect())));
    }

    // --report alone: one JSON line per input on standard output with the documented keys in order,
    // no picture written. The scene's box lies 18 px, its wall 4 px apart in the eyes; swapped eyes
    // and identical eyes are called so.
    void reportAlone_data()
    {
        QTest::addColumn<int>("eyes"); // 0 in order, 1 swapped, 2 the left eye twice
        QTest::newRow("in order") << 0;
        QTest::newRow("swapped") << 1;
        QTest::newRow("identical") << 2;
    }
    void reportAlone()
    {
        QFETCH(int, eyes);
        QTemporaryDir dir;
        const StereoScene scene(480, 360);
        QImage left = scene.Eye(0), right = scene.Eye(1);
        if (eyes == 1)
            std::swap(left, right);
        if (eyes == 2)
            right = left;
        QImage sbs(960, 360, QImage::Format_RGB32);
        QPainter(&sbs).drawImage(0, 0, left);
        QPainter(&sbs).drawImage(480, 0, right);
        const QString input = Fixtures::save(sbs, dir.filePath(QStringLiteral("scene.png")));
        const Result result = convert({ QStringLiteral("--report"), input, input });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("scene.png") });
        const QList<QByteArray> lines = result.outBytes.trimmed().split('\n');
        QCOMPARE(lines.size(), 2); // one per input
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines[0], &error);
        QVERIFY2(document.isObject(), qPrintable(error.errorString()));
        const QJsonObject report = document.object();
        // The keys in the documented order (QJsonObject sorts them, so they are read from the line).
        QRegularExpression key(QStringLiteral("\"([a-z0-9_]+)\":"));
        QStringList order;
        for (auto it = key.globalMatch(QString::fromUtf8(lines[0])); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (report.contains(name))
                order << name;
        }
        QCOMPARE(order,
            QStringList({ "input", "aligned", "rotation_deg", "scale", "vertical_shift_px",
                "vertical_error_px", "near_permille", "far_permille", "depth_permille", "comfort",
                "window_violation", "eyes_swapped", "flat", "warnings", "front_share", "window_offset_px",
                "kept_share", "model" }));
        QCOMPARE(report[QStringLiteral("input")].toString(), input);
        QCOMPARE(report[QStringLiteral("aligned")].toBool(), false);
        QCOMPARE(report[QStringLiteral("scale")].toDouble(), 1.0);
        QVERIFY(report[QStringLiteral("vertical_error_px")].toObject().contains(QStringLiteral("p90")));
        QVERIFY(report[QStringLiteral("window_violation")].toObject().contains(QStringLiteral("right")));
        QCOMPARE(report[QStringLiteral("eyes_swapped")].toBool(), eyes == 1);
        QCOMPARE(report[QStringLiteral("flat")].toBool(), eyes == 2);
        const QJsonArray warnings = report[QStringLiteral("warnings")].toArray();
        if (eyes == 0) {
            // No offset: everything in front, the box nearest (18 px of 480), the wall farthest (4 px).
            QVERIFY2(std::abs(report[QStringLiteral("near_permille")].toDouble()
                         + 1000 * scene.BoxDisparity() / 480)
                    < 3,
                lines[0].constData());
            QVERIFY2(std::abs(report[QStringLiteral("far_permille")].toDouble()
                         + 1000 * scene.WallDisparity() / 480)
                    < 3,
                lines[0].constData());
            QCOMPARE(report[QStringLiteral("depth_permille")].toDouble(),
                report[QStringLiteral("far_permille")].toDouble()
                    - report[QStringLiteral("near_permille")].toDouble());
            QCOMPARE(report[QStringLiteral("comfort")].toString(), QStringLiteral("comfortable"));
            QVERIFY(
                report[QStringLiteral("vertical_error_px")].toObject()[QStringLiteral("p90")].toDouble() < 1);
        }
        QVERIFY(warnings.contains(QStringLiteral("The eyes seem to be swapped.")) == (eyes == 1));
        QVERIFY(warnings.contains(QStringLiteral("The pair shows no depth.")) == (eyes == 2));
        QVERIFY(result.err.isEmpty());
    }

    // --pairs judges the inputs two by two as a left and a right picture (the second pair swapped);
    // without it --report judges each input as a side-by-side picture of its own, as before. An odd
    // count is bad usage.
    void pairsOption()
    {
        QTemporaryDir dir;
        const StereoScene scene(480, 360);
        const QString left = Fixtures::save(scene.Eye(0), dir.filePath(QStringLiteral("l.png")));
        const QString right = Fixtures::save(scene.Eye(1), dir.filePath(QStringLiteral("r.png")));
        const Result pairs
            = convert({ QStringLiteral("--pairs"), QStringLiteral("--report"), left, right, right, left });
        QVERIFY2(pairs.exitCode == 0, qPrintable(pairs.err));
        QList<QByteArray> lines = pairs.outBytes.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QMap<QString, bool> swapped; // by the first input
        for (const QByteArray& line : lines) {
            const QJsonObject report = QJsonDocument::fromJson(line).object();
            const QJsonArray input = report[QStringLiteral("input")].toArray();
            QCOMPARE(input.size(), 2);
            QVERIFY2(report[QStringLiteral("depth_permille")].toDouble() > 20, line.constData());
            swapped[input[0].toString()] = report[QStringLiteral("eyes_swapped")].toBool();
        }
        QCOMPARE(swapped, (QMap<QString, bool> { { left, false }, { right, true } }));

        // Each a picture of its own: halves of one eye hold no depth between them.
        const Result alone = convert({ QStringLiteral("--report"), left, right });
        QVERIFY2(alone.exitCode == 0, qPrintable(alone.err));
        lines = alone.outBytes.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QByteArray& line : lines)
            QVERIFY(QJsonDocument::fromJson(line).object()[QStringLiteral("input")].isString());

        // -d names each pair's output after its left picture.
        const QString out = dir.filePath(QStringLiteral("out"));
        const Result written = convert({ QStringLiteral("--pairs"), QStringLiteral("--format"),
            QStringLiteral("sbs"), QStringLiteral("-d"), out, left, right });
        QVERIFY2(written.exitCode == 0, qPrintable(written.err));
        QCOMPARE(entries(out), QStringList { QStringLiteral("l.jpg") });
        QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("l.jpg"))).size(), QSize(960, 360));

        const Result odd
            = convert({ QStringLiteral("--pairs"), QStringLiteral("--report"), left, right, left });
        QCOMPARE(odd.exitCode, 2);
        QVERIFY2(odd.err.contains(QStringLiteral("odd")), qPrintable(odd.err));
        QVERIFY(odd.outBytes.isEmpty());
    }

    // The keys after the documented ones: the share in front of the window and the window's offset
    // always; the alignment's kept share and model with --align (null without). A picture with
    // nothing to match gets no verdict: comfort unknown, no figures, not flat, and the reason.
    void reportAddedKeys_data()
    {
        QTest::addColumn<bool>("align");
        QTest::addColumn<bool>("blank");
        QTest::newRow("as it is") << false << false;
        QTest::newRow("aligned") << true << false;
        QTest::newRow("nothing to match") << false << true;
    }
    void reportAddedKeys()
    {
        QFETCH(bool, align);
        QFETCH(bool, blank);
        QTemporaryDir dir;
        const StereoScene scene(480, 360);
        const QImage left = blank ? Fixtures::solid(480, 360, qRgb(90, 120, 150)) : scene.Eye(0);
        const QImage right = blank ? left : scene.Eye(1);
        const QString l = Fixtures::save(left, dir.filePath(QStringLiteral("l.png")));
        const QString r = Fixtures::save(right, dir.filePath(QStringLiteral("r.png")));
        QStringList arguments { QStringLiteral("--pairs"), QStringLiteral("--report"),
            QStringLiteral("--shift"), QStringLiteral("-5,0"), l, r };
        if (align)
            arguments.prepend(QStringLiteral("--align"));
        const Result result = convert(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QByteArray line = result.outBytes.trimmed();
        const QJsonObject report = QJsonDocument::fromJson(line).object();
        QVERIFY2(!report.isEmpty(), line.constData());
        QCOMPARE(report[QStringLiteral("window_offset_px")].toInt(), -5);
        QCOMPARE(report[QStringLiteral("kept_share")].isNull(), !align);
        QCOMPARE(report[QStringLiteral("model")].isNull(), !align);
        if (align) {
            const double kept = report[QStringLiteral("kept_share")].toDouble();
            QVERIFY2(kept > 0.5 && kept <= 1, line.constData());
            const QJsonObject model = report[QStringLiteral("model")].toObject();
            const QString kind = model[QStringLiteral("kind")].toString();
            QVERIFY2(QStringList({ QStringLiteral("similarity"), QStringLiteral("keystone"),
                         QStringLiteral("rectification"), QStringLiteral("untouched") })
                         .contains(kind),
                line.constData());
            // Drawn eyes need no turn: the model is close to the identity.
            const QJsonObject terms = model[QStringLiteral("terms")].toObject();
            QVERIFY2(std::abs(terms[QStringLiteral("m11")].toDouble() - 1) < 0.01
                    && std::abs(terms[QStringLiteral("m12")].toDouble()) < 0.01,
                line.constData());
        }
        const QJsonArray warnings = report[QStringLiteral("warnings")].toArray();
        if (blank) {
            for (const char* key : { "near_permille", "far_permille", "depth_permille", "front_share" })
                QVERIFY2(report[QLatin1String(key)].isNull(), key);
            QCOMPARE(report[QStringLiteral("comfort")].toString(), QStringLiteral("unknown"));
            QCOMPARE(report[QStringLiteral("flat")].toBool(), false);
            QVERIFY2(warnings.contains(
                         QStringLiteral("Too little of the picture could be matched to judge its depth.")),
                line.constData());
            QVERIFY(!warnings.contains(QStringLiteral("The pair shows no depth.")));
        } else {
            // Shifted 5 px the wrong way: everything lies in front of the window.
            QVERIFY2(report[QStringLiteral("front_share")].toDouble() > 900, line.constData());
            QVERIFY(report[QStringLiteral("comfort")].toString() != QStringLiteral("unknown"));
        }
    }

    // Rows further apart than the dense matcher follows: --report gives no depth figures and says why
    // last, while swapped files are still told; --align brings the rows together and the figures back.
    void reportRowsTooFar_data()
    {
        QTest::addColumn<bool>("filesSwapped");
        QTest::addColumn<bool>("align");
        QTest::newRow("as it came") << false << false;
        QTest::newRow("as it came, files swapped") << true << false;
        QTest::newRow("aligned") << false << true;
    }
    void reportRowsTooFar()
    {
        QFETCH(bool, filesSwapped);
        QFETCH(bool, align);
        QTemporaryDir dir;
        const StereoScene scene(480, 360);
        const QString l = Fixtures::save(scene.Eye(0), dir.filePath(QStringLiteral("l.png")));
        const QString r = Fixtures::save(
            scene.Eye(1, scene.Misalignment(0, 1.0, QPointF(0, 14))), dir.filePath(QStringLiteral("r.png")));
        QStringList arguments { QStringLiteral("--pairs"), QStringLiteral("--report") };
        if (align)
            arguments << QStringLiteral("--align");
        arguments << (filesSwapped ? QStringList { r, l } : QStringList { l, r });
        const Result result = convert(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QByteArray line = result.outBytes.trimmed();
        const QJsonObject report = QJsonDocument::fromJson(line).object();
        QVERIFY2(!report.isEmpty(), line.constData());
        const QJsonArray warnings = report[QStringLiteral("warnings")].toArray();
        const QString tooFar
            = QStringLiteral("The rows lie too far apart to judge the depth; align them first.");
        QCOMPARE(report[QStringLiteral("comfort")].toString() == QStringLiteral("unknown"), !align);
        for (const char* key : { "near_permille", "far_permille", "depth_permille", "front_share" })
            QVERIFY2(report[QLatin1String(key)].isNull() == !align, key);
        QVERIFY2((!warnings.isEmpty() && warnings.last().toString() == tooFar) == !align, line.constData());
        QCOMPARE(report[QStringLiteral("eyes_swapped")].toBool(), filesSwapped);
        QCOMPARE(report[QStringLiteral("flat")].toBool(), false);
    }

    // A crop that starts inside the box, with the wall at the window, cuts the box at the left edge;
    // --float-window auto masks just that edge, and the report then sees no violation.
    void floatWindowCoversTheViolation_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::newRow("as cropped") << false;
        QTest::newRow("with the floating window") << true;
    }
    void floatWindowCoversTheViolation()
    {
        QFETCH(bool, floating);
        const StereoScene scene(480, 360);
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("cut-l.png")));
        const QString right = Fixtures::save(scene.Eye(1), m_dir.filePath(QStringLiteral("cut-r.png")));
        const int cropX = int(scene.Box().center().x());
        QStringList arguments { left, right, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("cut.png")),
            QStringLiteral("--report"), QStringLiteral("--shift=%1,0").arg(int(scene.WallDisparity())),
            QStringLiteral("--crop=%1,0,%2,360").arg(cropX).arg(480 - cropX) };
        if (floating)
            arguments << QStringLiteral("--float-window=auto");
        const Result result = convert(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QJsonObject report = QJsonDocument::fromJson(result.outBytes).object();
        const QJsonObject violation = report[QStringLiteral("window_violation")].toObject();
        QVERIFY2(violation[QStringLiteral("left")].toBool() != floating, result.outBytes.constData());
        QVERIFY(!violation[QStringLiteral("right")].toBool());
        if (floating) {
            // The left eye's left edge is black as wide as the box lies in front (14 px).
            const QImage written(m_dir.filePath(QStringLiteral("cut.png")));
            QCOMPARE(written.pixel(10, written.height() / 2) & 0xFFFFFFu, 0u);
        }
    }

    // With --align the report says what it applied; with -o the picture is written as well, with a
    // left and a right picture named as a pair; a refused alignment is reported, not failed.
    void reportAfterEdits()
    {
        const StereoScene scene(400, 300);
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("report-l.png")));
        const QString right = Fixtures::save(scene.Eye(1, scene.Misalignment(1.0, 1.0, QPointF(0, 5))),
            m_dir.filePath(QStringLiteral("report-r.png")));
        const QString output = m_dir.filePath(QStringLiteral("reported.png"));
        const Result result = convert({ left, right, QStringLiteral("-o"), output, QStringLiteral("--align"),
            QStringLiteral("--report") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(QFile::exists(output));
        const QJsonObject report = QJsonDocument::fromJson(result.outBytes).object();
        QCOMPARE(report[QStringLiteral("input")].toArray(), QJsonArray({ left, right }));
        QVERIFY(report[QStringLiteral("aligned")].toBool());
        QVERIFY2(std::abs(report[QStringLiteral("rotation_deg")].toDouble() + 1.0) < 0.1,
            result.outBytes.constData());
        QVERIFY2(std::abs(report[QStringLiteral("vertical_shift_px")].toDouble() + 5) < 0.5,
            result.outBytes.constData());
        // The alignment's window: the nearest part at the window.
        QVERIFY2(
            std::abs(report[QStringLiteral("near_permille")].toDouble()) < 3, result.outBytes.constData());

        const QString other = Fixtures::save(
            StereoScene(400, 300, 99).Eye(0), m_dir.filePath(QStringLiteral("report-other.png")));
        const Result refused
            = convert({ left, other, QStringLiteral("-o"), m_dir.filePath(QStringLiteral("refused.png")),
                QStringLiteral("--align"), QStringLiteral("--report") });
        QCOMPARE(refused.exitCode, 0);
        const QJsonObject refusal = QJsonDocument::fromJson(refused.outBytes).object();
        QVERIFY(!refusal[QStringLiteral("aligned")].toBool());
        QVERIFY2(refusal[QStringLiteral("warnings")].toArray().first().toString().startsWith(
                     QStringLiteral("Cannot align:")),
            refused.outBytes.constData());
    }

    // --float-window by hand masks the outer edges of what is written; --match-colour brings the right
    // eye's means to the left eye's before the other edits.
    void floatWindowAndColours()
    {
        const StereoScene scene(400, 300);
        QImage right = scene.Eye(1);
        for (int y = 0; y < right.height(); ++y)
            for (int x = 0; x < right.width(); ++x) {
                const QRgb p = right.pixel(x, y);
                right.setPixel(x, y, qRgb(qRed(p), std::min(255, qGreen(p) + 20), qBlue(p) * 8 / 10));
            }
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("float-l.png")));
        const QString rightFile = Fixtures::save(right, m_dir.filePath(QStringLiteral("float-r.png")));
        const QString output = m_dir.filePath(QStringLiteral("floated.png"));
        const Result result = convert({ left, rightFile, QStringLiteral("-o"), output,
            QStringLiteral("--match-colour"), QStringLiteral("--float-window=50,0,0,100") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QImage written(output);
        QCOMPARE(written.size(), QSize(800, 300));
        QCOMPARE(written.pixel(15, 2) & 0xFFFFFFu, 0u); // the left eye's top left: 5 % of 400 wide
        QVERIFY((written.pixel(15, 297) & 0xFFFFFFu) != 0u); // ... tilted to nothing at the bottom
        QCOMPARE(written.pixel(799 - 35, 297) & 0xFFFFFFu, 0u); // the right eye's bottom right: 10 %
        QVERIFY((written.pixel(799 - 35, 2) & 0xFFFFFFu) != 0u);
        // The colours, away from the masks.
        auto mean = [&](int x0, int channel) {
            double sum = 0;
            int n = 0;
            for (int y = 0; y < 300; y += 2)
                for (int x = x0 + 60; x < x0 + 340; x += 2, ++n) {
                    const QRgb p = written.pixel(x, y);
                    sum += channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
                }
            return sum / n;
        };
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(mean(0, c) - mean(400, c)) < 2.5, qPrintable(QString::number(c)));
    }

    // --align aligns as the window does, before the other edits; a pair it cannot align fails and
    // writes nothing.
    void align()
    {
        const StereoScene scene(400, 300);
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("align-l.png")));
        const QString right = Fixtures::save(scene.Eye(1, scene.Misalignment(1.5, 1.02, QPointF(0, 6))),
            m_dir.filePath(QStringLiteral("align-r.png")));
        const QString output = m_dir.filePath(QStringLiteral("aligned.png"));
        const Result result = convert({ left, right, QStringLiteral("-o"), output, QStringLiteral("--align"),
            QStringLiteral("--shift=4,0") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));

        CStereoPair pair;
        CDC dc;
        pair.LoadPair(left, right, &dc);
        QVERIFY(AutoAlign::Align(pair).Aligned());
        pair.m_nShiftX = 4;
        pair.Compose();
        const QString expected = m_dir.filePath(QStringLiteral("aligned-expected.png"));
        QVERIFY(
            StereoExport::Write(pair, expected, StereoExport::OutputFor(expected, *StereoExport::Find(QStringLiteral("sbs"))), 0, 0, 95).Ok());
        QVERIFY(PairState::samePixels(QImage(output), QImage(expected)));

        const QString other = Fixtures::save(
            StereoScene(400, 300, 99).Eye(0), m_dir.filePath(QStringLiteral("unrelated.png")));
        const QString never = m_dir.filePath(QStringLiteral("never-aligned.png"));
        const Result refused
            = convert({ left, other, QStringLiteral("-o"), never, QStringLiteral("--align") });
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err.trimmed(),
            QStringLiteral(
                "vizpair-cli: %1: cannot align: the eyes seem to show two different scenes; the eyes "
                "are left as they were")
                .arg(left));
        QVERIFY(!QFile::exists(never));
    }

    // A pair the alignment cannot put on its rows fails --align with the rows' error it leaves, and is
    // reported as not aligned, with the same sentence, on the pair as it came.
    void alignJudgedOff()
    {
        const StereoScene scene(400, 300);
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("off-l.png")));
        const QString right
            = Fixtures::save(Fixtures::barrel(scene.Eye(1), 0.12), m_dir.filePath(QStringLiteral("off-r.png")));
        const QString never = m_dir.filePath(QStringLiteral("off-aligned.png"));
        const Result failed = convert({ left, right, QStringLiteral("-o"), never, QStringLiteral("--align") });
        QCOMPARE(failed.exitCode, 1);
        const QRegularExpression sentence(QStringLiteral(
            "alignment not reliable: the aligned rows are still ([0-9]+\\.[0-9]) px apart \\(90th percentile\\)$"));
        const QRegularExpressionMatch found = sentence.match(failed.err.trimmed());
        QVERIFY2(found.hasMatch(), qPrintable(failed.err));
        QVERIFY(found.captured(1).toDouble() > 1.5);
        QVERIFY(!QFile::exists(never));

        const QString asCame = m_dir.filePath(QStringLiteral("off-reported.png"));
        const Result reported = convert({ left, right, QStringLiteral("-o"), asCame, QStringLiteral("--align"),
            QStringLiteral("--report") });
        QVERIFY2(reported.exitCode == 0, qPrintable(reported.err));
        const QJsonObject report = QJsonDocument::fromJson(reported.outBytes.trimmed()).object();
        QCOMPARE(report[QStringLiteral("aligned")].toBool(), false);
        QCOMPARE(report[QStringLiteral("scale")].toDouble(), 1.0);
        const QJsonArray warnings = report[QStringLiteral("warnings")].toArray();
        QVERIFY(!warnings.isEmpty());
        QVERIFY2(warnings.first().toString().startsWith(QStringLiteral("Alignment not reliable: the aligned rows are still ")),
            qPrintable(warnings.first().toString()));
    }

    // A camera's MPO that records its parallax converts with the eyes shifted by it: a side-by-side
    // picture of the windows, or a spatial HEIC with the eyes unshifted and the window recorded.
    void cameraParallaxIsTheOffset()
    {
        const QByteArray mpo = Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::solid(200, 40, 0xFFE00000u), 90).Value(),
            ImageCodec::EncodeJpeg(
                Fixtures::solid(200, 40, 0xFF0000E0u), 90, exifSegment(parallaxExif(true, -2.5))).Value()).Value();
        const QString input = m_dir.filePath(QStringLiteral("camera.mpo"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mpo);
        file.close();
        for (const QString& format : { QStringLiteral("sbs"), QStringLiteral("heic") }) {
            const QString output = m_dir.filePath(QStringLiteral("camera-out.")
                + (format == QLatin1String("sbs") ? QStringLiteral("png") : format));
            const Result result
                = convert({ input, QStringLiteral("--format"), format, QStringLiteral("-o"), output });
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
            if (format == QLatin1String("sbs")) {
                QCOMPARE(QImage(output).size(), QSize(2 * 195, 40));
                continue;
            }
            QFile written(output);
            QVERIFY(written.open(QIODevice::ReadOnly));
            const ResultOf<SpatialHeic::Picture> picture = SpatialHeic::Read(written.readAll());
            QCOMPARE(picture.Reason(), LoadError::None);
            QCOMPARE(picture->left.image.size(), QSize(200, 40));
            const auto spatial = SpatialHeic::ReadSpatial(picture->left.xmp);
            QVERIFY(spatial);
            QVERIFY(qAbs(spatial->disparityAdjustment + 0.025) < 1e-4);
        }
    }

    // --jobs N converts N inputs at once, no more and no fewer. Inputs that are FIFOs show it: a job
    // holds its input open (a reader the test can see) until the test writes the picture into it.
    void jobsRunAtOnce()
    {
        const int nJobs = 2;
        const QString folder = m_dir.filePath(QStringLiteral("at-once"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray picture = readAll(
            Fixtures::save(Fixtures::sideBySide(8, 4), m_dir.filePath(QStringLiteral("at-once.png"))));
        QStringList fifos;
        for (int i = 0; i <= nJobs; ++i) {
            fifos << QDir(folder).filePath(QStringLiteral("in%1.png").arg(i));
            QCOMPARE(mkfifo(QFile::encodeName(fifos.last()).constData(), 0600), 0);
        }
        const QString out = QDir(folder).filePath(QStringLiteral("out"));
        QProcess process;
        process.start(QStringLiteral(VIZPAIR_CLI),
            QStringList { QStringLiteral("--jobs"), QString::number(nJobs), QStringLiteral("--format=left"),
                QStringLiteral("-d"), out }
                + fifos);
        QVERIFY(process.waitForStarted());
        // A FIFO opens for writing without waiting only while a reader has it open.
        std::vector<int> writers(size_t(fifos.size()), -1);
        auto reading = [&](int i) {
            if (writers[size_t(i)] < 0)
                writers[size_t(i)] = open(QFile::encodeName(fifos[i]).constData(), O_WRONLY | O_NONBLOCK);
            return writers[size_t(i)] >= 0;
        };
        auto readers = [&] {
            int n = 0;
            for (int i = 0; i < fifos.size(); ++i)
                n += reading(i);
            return n;
        };
        // Every thread of the converter waits (none runs): what it will open by itself is open.
        auto idle = [&] {
            const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
            const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString& id : ids) {
                QFile stat(tasks + QLatin1Char('/') + id + QStringLiteral("/stat"));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray line = stat.readAll();
                const qsizetype after = line.lastIndexOf(')');
                if (after < 0 || line.mid(after + 2, 1) == "R")
                    return false;
            }
            return !ids.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(readers() == nJobs && idle(), 20000);
        QCOMPARE(readers(), nJobs);
        // Each picture written ends its job and lets the next input be opened.
        for (int done = 0; done < fifos.size(); ++done) {
            QTRY_VERIFY_WITH_TIMEOUT(readers() > done, 20000);
            int i = 0;
            while (writers[size_t(i)] < 0 || writers[size_t(i)] == INT_MAX)
                ++i;
            const int fd = writers[size_t(i)];
            QVERIFY(fcntl(fd, F_SETFL, 0) == 0);
            QCOMPARE(write(fd, picture.constData(), size_t(picture.size())), ssize_t(picture.size()));
            close(fd);
            writers[size_t(i)] = INT_MAX; // written
        }
        const Result result = finished(process);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), fifos.size());
    }

    void leftAndRightPictures()
    {
        const QString left
            = Fixtures::save(Fixtures::numbered(5, 4, 1), m_dir.filePath(QStringLiteral("l.png")));
        const QString right
            = Fixtures::save(Fixtures::numbered(5, 4, 2), m_dir.filePath(QStringLiteral("r.png")));
        const QString output = m_dir.filePath(QStringLiteral("lr.png"));
        const Result result
            = convert({ left, right, QStringLiteral("-o"), output, QStringLiteral("--format=cross") });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QImage picture(output);
        QCOMPARE(picture.size(), QSize(10, 4));
        QCOMPARE(picture.pixel(0, 0), Fixtures::code(2, 0, 0));
        QCOMPARE(picture.pixel(9, 3), Fixtures::code(1, 4, 3));
    }

    // Where the output is a function of rows, the converter streams it; the output is the bytes the
    // whole pictures give (--no-stream), the camera's metadata included.
    void streamedAsWhole_data()
    {
        QTest::addColumn<QString>("input"); // sbs, pair, mpo or jps
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QByteArray>("maker"); // the camera whose metadata the output carries
        const QString crop = QStringLiteral("--crop=3,5,70,60"), swap = QStringLiteral("--swap");
        QTest::newRow("sbs") << "sbs"
                             << "sbs" << QStringList {} << QByteArray("SbsCam");
        QTest::newRow("cross, shift") << "sbs"
                                      << "cross" << QStringList { "--shift=3,-2" } << QByteArray("SbsCam");
        QTest::newRow("over-under, crop, swap")
            << "sbs"
            << "over-under" << QStringList { crop, swap } << QByteArray("SbsCam");
        QTest::newRow("anaglyph, shift")
            << "sbs"
            << "anaglyph" << QStringList { "--shift=-2,1" } << QByteArray("SbsCam");
        QTest::newRow("dubois, crop, shift")
            << "sbs"
            << "dubois" << QStringList { crop, "--shift=4,3" } << QByteArray("SbsCam");
        QTest::newRow("gray") << "sbs"
                              << "gray" << QStringList {} << QByteArray("SbsCam");
        QTest::newRow("left, crop") << "sbs"
                                    << "left" << QStringList { crop } << QByteArray("SbsCam");
        QTest::newRow("right, size as visible")
            << "sbs"
            << "right" << QStringList { "--size=96x80" } << QByteArray("SbsCam");
        QTest::newRow("pair to sbs") << "pair"
                                     << "sbs" << QStringList {} << QByteArray("LeftCam");
        QTest::newRow("pair to sbs, swap") << "pair"
                                           << "sbs" << QStringList { swap } << QByteArray("RightCam");
        QTest::newRow("pair to over-under, shift")
            << "pair"
            << "over-under" << QStringList { "--shift=2,5" } << QByteArray("LeftCam");
        QTest::newRow("pair to cross, swap") << "pair"
                                             << "cross" << QStringList { swap } << QByteArray("RightCam");
        QTest::newRow("pair to right") << "pair"
                                       << "right" << QStringList {} << QByteArray("RightCam");
        QTest::newRow("pair to right, swap") << "pair"
                                             << "right" << QStringList { swap } << QByteArray("LeftCam");
        QTest::newRow("mpo to sbs") << "mpo"
                                    << "sbs" << QStringList {} << QByteArray("LeftCam");
        QTest::newRow("mpo to anaglyph, swap, crop")
            << "mpo"
            << "anaglyph" << QStringList { swap, crop } << QByteArray("RightCam");
        QTest::newRow("jps to sbs") << "jps"
                                    << "sbs" << QStringList {} << QByteArray("SbsCam");
        QTest::newRow("jps to over-under, shift")
            << "jps"
            << "over-under" << QStringList { "--shift=-1,-1" } << QByteArray("SbsCam");
        // A 3D camera's MPO opens with the offset it records, whichever path writes it.
        QTest::newRow("camera mpo to sbs") << "camera mpo"
                                           << "sbs" << QStringList {} << QByteArray("FUJIFILM");
        QTest::newRow("camera mpo to anaglyph, swap, crop")
            << "camera mpo"
            << "anaglyph" << QStringList { swap, crop } << QByteArray("FUJIFILM");
    }

    void streamedAsWhole()
    {
        QFETCH(QString, input);
        QFETCH(QString, format);
        QFETCH(QStringList, edits);
        QFETCH(QByteArray, maker);
        QTemporaryDir dir;
        QStringList inputs;
        if (input == QLatin1String("sbs") || input == QLatin1String("jps"))
            inputs << saveJpegWithMaker(Fixtures::sideBySide(192, 80), "SbsCam", dir.filePath("in.jpg"));
        else if (input == QLatin1String("camera mpo")) {
            // Parallax -5 of 96 columns: the right eye's window 5 pixels to the left.
            const QByteArray exif = exifSegment(parallaxExif(true, -5));
            const QString path = dir.filePath(QStringLiteral("camera.mpo"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(Mpo::Build(ImageCodec::EncodeJpeg(Fixtures::numbered(96, 80, 1), 90, exif).Value(),
                ImageCodec::EncodeJpeg(Fixtures::numbered(96, 80, 2), 90, exif).Value()).Value());
            file.close();
            inputs << path;
        } else {
            inputs << saveJpegWithMaker(Fixtures::numbered(96, 80, 1), "LeftCam", dir.filePath("l.jpg"))
                   << saveJpegWithMaker(Fixtures::numbered(96, 80, 2), "RightCam", dir.filePath("r.jpg"));
        }
        if (input == QLatin1String("mpo") || input == QLatin1String("jps")) {
            const QString joined = dir.filePath(QStringLiteral("in.") + input);
            QCOMPARE(convert(inputs + QStringList { "-o", joined }).exitCode, 0);
            inputs = QStringList { joined };
        }
        const QStringList arguments = inputs + edits + QStringList { "--format", format };
        const QString streamed = dir.filePath(QStringLiteral("streamed.jpg"));
        const QString whole = dir.filePath(QStringLiteral("whole.jpg"));
        Result result = convert(arguments + QStringList { "-o", streamed });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        result = convert(arguments + QStringList { "--no-stream", "-o", whole });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QByteArray bytes = readAll(streamed);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(bytes == readAll(whole));
        QVERIFY(bytes.contains(maker));
        // To standard output, the same bytes.
        result = convert(arguments + QStringList { "-o", "-" });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(result.outBytes == bytes);
    }

    // A streamed job holds rows, not pictures: it runs within a budget the whole pictures exceed.
    void streamedNeedsNoRoomForThePictures()
    {
        QTemporaryDir dir;
        // 1200 x 400 eyes take 7.7 MB as a pair, more than the 2 MiB budget; the streamed job's rows
        // and its input about 1.5 MB.
        const QString input = saveJpegWithMaker(
            Fixtures::sideBySide(2400, 400), "SbsCam", dir.filePath(QStringLiteral("big.jpg")));
        const QStringList arguments { "--memory=2", "--format=anaglyph", input, "-o" };
        const Result streamed = convert(arguments + QStringList { dir.filePath(QStringLiteral("s.jpg")) });
        QVERIFY2(streamed.exitCode == 0, qPrintable(streamed.err));
        QCOMPARE(QImage(dir.filePath(QStringLiteral("s.jpg"))).size(), QSize(1200, 400));
        const Result whole
            = convert(arguments + QStringList { dir.filePath(QStringLiteral("w.jpg")), "--no-stream" });
        QCOMPARE(whole.exitCode, 1);
        QCOMPARE(whole.err.trimmed(), QStringLiteral("vizpair-cli: %1: too large for the memory").arg(input));
        // The rows count against the budget too: in 1 MiB there is no room even for them.
        const Result tight = convert(QStringList { "--memory=1", "--format=anaglyph", input, "-o",
            dir.filePath(QStringLiteral("t.jpg")) });
        QCOMPARE(tight.exitCode, 1);
        QCOMPARE(tight.err.trimmed(), QStringLiteral("vizpair-cli: %1: too large for the memory").arg(input));
    }

    // The format from the output's name; with -d the format's own extension and .jpg for pictures.
    void formatAndNameFromExtension()
    {
        const QString mpo = m_dir.filePath(QStringLiteral("by-name.mpo"));
        QCOMPARE(convert({ m_input, QStringLiteral("-o"), mpo }).exitCode, 0);
        QVERIFY(readAll(mpo).contains(QByteArray("MPF\0", 4)));
        const QString vzp = m_dir.filePath(QStringLiteral("by-name.vzp"));
        QCOMPARE(convert({ m_input, QStringLiteral("-o"), vzp }).exitCode, 0);
        QVERIFY(readAll(vzp).contains(QByteArray("VZPR")));

        const QString folder = m_dir.filePath(QStringLiteral("formats"));
        for (const char* format : { "jps", "anaglyph", "vzp" }) {
            const Result result = convert({ QStringLiteral("-d"), folder, QStringLiteral("--format"),
                QLatin1String(format), m_input, QStringLiteral("--quiet") });
            QCOMPARE(result.exitCode, 0);
            QVERIFY(result.err.isEmpty());
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files),
            QStringList(
                { QStringLiteral("pair.jpg"), QStringLiteral("pair.jps"), QStringLiteral("pair.vzp") }));
        QCOMPARE(QImage(QDir(folder).filePath(QStringLiteral("pair.jpg"))).size(), QSize(12, 8));
    }

    // The formats of today's devices and displays, by name or by --format, from eyes of 32 x 24.
    void devicesAndDisplays_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSize>("size"); // of the picture (or each frame, or each eye)
        QTest::addColumn<int>("frameMs"); // of a wiggle; 0 for none

        QTest::newRow("spatial HEIC by name") << QStringList() << "spatial.heic" << QSize(32, 24) << 0;
        QTest::newRow("wiggle GIF, 80 ms")
            << QStringList { "--format=wiggle", "--frame-ms=80" } << "w.gif" << QSize(32, 24) << 80;
        QTest::newRow("wiggle WebP") << QStringList { "--format=wiggle" } << "w.webp" << QSize(32, 24) << 150;
        QTest::newRow("half-sbs") << QStringList { "--format=half-sbs" } << "tv.png" << QSize(32, 24) << 0;
        QTest::newRow("half-over-under")
            << QStringList { "--format=half-over-under" } << "tv-ou.png" << QSize(32, 24) << 0;
        QTest::newRow("rows") << QStringList { "--format=rows" } << "rows.png" << QSize(32, 24) << 0;
        QTest::newRow("columns") << QStringList { "--format=columns" } << "columns.png" << QSize(32, 24) << 0;
        QTest::newRow("checkerboard")
            << QStringList { "--format=checkerboard" } << "board.png" << QSize(32, 24) << 0;
        QTest::newRow("JPS by name") << QStringList() << "described.jps" << QSize(64, 24) << 0;
        QTest::newRow("PNS") << QStringList { "--format=jps" } << "described.pns" << QSize(64, 24) << 0;
    }

    void devicesAndDisplays()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, output);
        QFETCH(QSize, size);
        QFETCH(int, frameMs);
        const QString input
            = Fixtures::save(Fixtures::sideBySide(64, 24), m_dir.filePath(QStringLiteral("devices.png")));
        const QString path = m_dir.filePath(output);
        const Result result = convert(options + QStringList { input, QStringLiteral("-o"), path });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QByteArray bytes = readAll(path);
        if (output.endsWith(QLatin1String(".heic"))) {
            QVERIFY(StereoInterchange::ReaderFor(path) == StereoInterchange::Reader::Heif);
            const ResultOf<StereoEyes> eyes = StereoInterchange::ReadEyes(path, StereoInterchange::Reader::Heif);
            QCOMPARE(eyes.Reason(), LoadError::None);
            QCOMPARE(eyes->left.size(), size);
            QCOMPARE(eyes->right.size(), size);
            return;
        }
        QImageReader reader(path);
        if (frameMs > 0) {
            QCOMPARE(reader.imageCount(), 2);
            QCOMPARE(reader.read().size(), size);
            QCOMPARE(reader.nextImageDelay(), frameMs);
            return;
        }
        QCOMPARE(reader.size(), size);
        if (output.endsWith(QLatin1String(".jps"))) {
            const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Read(bytes);
            QVERIFY(found.Ok() && found.Value());
            QVERIFY(!found.Value()->leftFirst); // cross-eyed, as JPS files are
        } else if (output.endsWith(QLatin1String(".pns"))) {
            QCOMPARE(PnsChunk::Read(bytes), PnsChunk::Mode::CrossFuse);
        }
    }

    // A batch with inputs that fail: the others are written, each failure is named, no file is left for
    // a failed input, and a file already at a failed input's output stays as it was.
    void failingInputsInABatch()
    {
        const QString folder = m_dir.filePath(QStringLiteral("batch"));
        QVERIFY(QDir().mkpath(folder));
        const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\xFF\xD8\xFF\xE0 not a picture");
        }
        const QString earlier = QDir(folder).filePath(QStringLiteral("broken.jpg"));
        {
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
        QStringList inputs;
        for (int i = 0; i < 4; ++i)
            inputs << Fixtures::save(
                Fixtures::sideBySide(8 + 2 * i, 4), m_dir.filePath(QStringLiteral("ok%1.png").arg(i)));
        const Result result = convert(QStringList { QStringLiteral("-d"), folder, QStringLiteral("--jobs"),
                                          QStringLiteral("3"), QStringLiteral("--format=left") }
            + QStringList { inputs[0], broken, inputs[1], missing, inputs[2], inputs[3] });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(broken + QStringLiteral(": the picture is cut short or damaged")),
            qPrintable(result.err));
        QVERIFY2(result.err.contains(missing + QStringLiteral(": no such file")), qPrintable(result.err));
        QCOMPARE(result.err.count(QLatin1Char('\n')), 2); // no progress line when it is not a terminal
        QCOMPARE(readAll(earlier), QByteArray("kept"));
        QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(written,
            QStringList({ QStringLiteral("broken.jpg"), QStringLiteral("ok0.jpg"), QStringLiteral("ok1.jpg"),
                QStringLiteral("ok2.jpg"), QStringLiteral("ok3.jpg") }));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(
                QImage(QDir(folder).filePath(QStringLiteral("ok%1.jpg").arg(i))).size(), QSize(4 + i, 4));
    }

    void problemsNamed_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("crop past the eye") << QStringList { QStringLiteral("--crop=4,0,9,8") }
                                           << QStringLiteral("the crop reaches outside the 12x8 eye");
        QTest::newRow("offset wider than the eye") << QStringList { QStringLiteral("--shift=12,0") }
                                                   << QStringLiteral("the offset leaves nothing visible");
    }

    void problemsNamed()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const QString output = m_dir.filePath(QStringLiteral("never.png"));
        const Result result = convert(QStringList { m_input, QStringLiteral("-o"), output } + options);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err.trimmed(), QStringLiteral("vizpair-cli: %1: %2").arg(m_input, message));
        QVERIFY(!QFile::exists(output));
    }

    // Two inputs of one base name would overwrite each other: the second is refused.
    void sameBaseNameTwice()
    {
        const QString folder = m_dir.filePath(QStringLiteral("twice"));
        const QString other = m_dir.filePath(QStringLiteral("sub"));
        QVERIFY(QDir().mkpath(other));
        const QString second
            = Fixtures::save(Fixtures::sideBySide(6, 2), QDir(other).filePath(QStringLiteral("pair.bmp")));
        const Result result = convert({ QStringLiteral("-d"), folder, m_input, second });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(second + QStringLiteral(": ")), qPrintable(result.err));
        QCOMPARE(QImage(QDir(folder).filePath(QStringLiteral("pair.jpg"))).size(), QSize(24, 8));
    }

    void progressOnRequest()
    {
        const QString folder = m_dir.filePath(QStringLiteral("progress"));
        const Result result
            = convert({ QStringLiteral("-d"), folder, QStringLiteral("--progress"), m_input });
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QStringLiteral("1 of 1 written: %1\n").arg(m_input));
    }

    // No output is written over an input, whatever name leads to it; the other inputs are converted.
    void neverOverAnInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("written");
        const QString o = QStringLiteral("-o");
        QTest::newRow("same name") << QStringList { QStringLiteral("a.jpg"), o, QStringLiteral("a.jpg") }
                                   << QStringLiteral("a.jpg") << QStringList {};
        QTest::newRow("another path")
            << QStringList { QStringLiteral("a.jpg"), o, QStringLiteral("../f/a.jpg") }
            << QStringLiteral("../f/a.jpg") << QStringList {};
        QTest::newRow("symbolic link")
            << QStringList { QStringLiteral("a.jpg"), o, QStringLiteral("link.jpg") }
            << QStringLiteral("link.jpg") << QStringList {};
        QTest::newRow("hard link") << QStringList { QStringLiteral("a.jpg"), o, QStringLiteral("hard.jpg") }
                                   << QStringLiteral("hard.jpg") << QStringList {};
        QTest::newRow("the right picture")
            << QStringList { QStringLiteral("a.jpg"), QStringLiteral("b.png"), o, QStringLiteral("b.png") }
            << QStringLiteral("b.png") << QStringList {};
        QTest::newRow("an MPO over itself")
            << QStringList { QStringLiteral("cam.mpo"), o, QStringLiteral("cam.mpo") }
            << QStringLiteral("cam.mpo") << QStringList {};
        QTest::newRow("-d into the inputs' folder")
            << QStringList { QStringLiteral("--format=anaglyph"), QStringLiteral("-d"), QStringLiteral("."),
                   QStringLiteral("a.jpg"), QStringLiteral("b.png") }
            << QStringLiteral("./a.jpg") << QStringList { QStringLiteral("b.jpg") };
        QTest::newRow("-d over another input")
            << QStringList { QStringLiteral("-d"), QStringLiteral("."), QStringLiteral("a.png"),
                   QStringLiteral("b.png"), QStringLiteral("a.jpg") }
            << QStringLiteral("./a.jpg") << QStringList { QStringLiteral("b.jpg") };
        QTest::newRow("-d over a hard link") << QStringList {
            QStringLiteral("-d"), QStringLiteral("links"), QStringLiteral("b.png"), QStringLiteral("a.jpg")
        } << QStringLiteral("links/a.jpg") << QStringList { QStringLiteral("links/b.jpg") };
    }

    void neverOverAnInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refused);
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("f"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/links")));
        const QDir f(folder);
        Fixtures::save(Fixtures::sideBySide(12, 4), f.filePath(QStringLiteral("a.jpg")));
        Fixtures::save(Fixtures::sideBySide(12, 4), f.filePath(QStringLiteral("b.png")));
        Fixtures::save(Fixtures::sideBySide(12, 4), f.filePath(QStringLiteral("cam.png")));
        Fixtures::save(Fixtures::sideBySide(12, 4), f.filePath(QStringLiteral("a.png")));
        QCOMPARE(convert({ QStringLiteral("cam.png"), QStringLiteral("-o"), QStringLiteral("cam.mpo") },
                     { folder, {} })
                     .exitCode,
            0);
        QVERIFY(QFile::link(QStringLiteral("a.jpg"), f.filePath(QStringLiteral("link.jpg"))));
        QCOMPARE(link(QFile::encodeName(f.filePath(QStringLiteral("a.jpg"))).constData(),
                     QFile::encodeName(f.filePath(QStringLiteral("hard.jpg"))).constData()),
            0);
        QCOMPARE(link(QFile::encodeName(f.filePath(QStringLiteral("a.jpg"))).constData(),
                     QFile::encodeName(f.filePath(QStringLiteral("links/a.jpg"))).constData()),
            0);
        const QMap<QString, QByteArray> before = contents(folder);

        const Result result = convert(arguments, { folder, {} });
        QCOMPARE(result.exitCode, 1);
        // Two inputs of one base name also say that the second is not written.
        QVERIFY2(result.err.split(QLatin1Char('\n'))
                     .contains(QStringLiteral("vizpair-cli: %1: is one of the inputs").arg(refused)),
            qPrintable(result.err));
        QMap<QString, QByteArray> after = contents(folder);
        for (const QString& name : written)
            QVERIFY2(!QImage::fromData(after.take(name)).isNull(), qPrintable(name));
        QCOMPARE(after, before);
        QVERIFY(QFileInfo(f.filePath(QStringLiteral("link.jpg"))).isSymLink());
    }

    // An output that is not a regular file is refused and left as it was.
    void outputsThatAreNotFiles_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::newRow("FIFO") << QStringLiteral("fifo.jpg")
                              << QStringLiteral("not a regular file (use -o - for standard output)");
        QTest::newRow("folder") << QStringLiteral("folder.jpg") << QStringLiteral("a folder, not a file");
        QTest::newRow("link to nothing")
            << QStringLiteral("dangling.jpg") << QStringLiteral("a link to nothing");
    }

    void outputsThatAreNotFiles()
    {
        QFETCH(QString, output);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.jpg"))).constData(), 0644), 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
        QVERIFY(QFile::link(QStringLiteral("nowhere/x.jpg"), dir.filePath(QStringLiteral("dangling.jpg"))));
        const QStringList before = entries(dir.path());
        const Result result = convert({ m_input, QStringLiteral("-o"), output }, { dir.path(), {} });
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, QStringLiteral("vizpair-cli: %1: %2\n").arg(output, message));
        QCOMPARE(entries(dir.path()), before);
        struct stat info = {};
        QCOMPARE(stat(QFile::encodeName(dir.filePath(QStringLiteral("fifo.jpg"))).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    // "-" is standard input and, with -o, standard output; the spooled input leaves nothing behind.
    void standardStreams_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stdinFrom"); // a fixture's name, or none
        QTest::addColumn<QString>("written"); // the output file, or none for standard output
        QTest::addColumn<QSize>("size");
        const QString o = QStringLiteral("-o"), sbs = QStringLiteral("--format=sbs");
        QTest::newRow("to standard output")
            << QStringList { QStringLiteral("pair.png"), o, QStringLiteral("-"), sbs } << QString()
            << QString() << QSize(24, 8);
        QTest::newRow("from standard input")
            << QStringList { QStringLiteral("-"), o, QStringLiteral("out.jpg") } << QStringLiteral("pair.png")
            << QStringLiteral("out.jpg") << QSize(24, 8);
        QTest::newRow("a stereo photo file through both")
            << QStringList { QStringLiteral("-"), o, QStringLiteral("-"), QStringLiteral("--format=left") }
            << QStringLiteral("pair.vzp") << QString() << QSize(12, 8);
        QTest::newRow("the left picture from standard input")
            << QStringList { QStringLiteral("-"), QStringLiteral("pair.png"), o, QStringLiteral("-"), sbs }
            << QStringLiteral("pair.png") << QString() << QSize(48, 8);
    }

    void standardStreams()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stdinFrom);
        QFETCH(QString, written);
        QFETCH(QSize, size);
        QTemporaryDir dir, spool;
        QVERIFY(QFile::copy(m_input, dir.filePath(QStringLiteral("pair.png"))));
        QCOMPARE(
            convert({ m_input, QStringLiteral("-o"), dir.filePath(QStringLiteral("pair.vzp")) }).exitCode, 0);
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), spool.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VIZPAIR_CLI), arguments);
        if (!stdinFrom.isEmpty())
            process.write(readAll(dir.filePath(stdinFrom)));
        process.closeWriteChannel();
        const Result result = finished(process);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QImage picture
            = written.isEmpty() ? QImage::fromData(result.outBytes) : QImage(dir.filePath(written));
        QCOMPARE(picture.size(), size);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("-"))));
        QCOMPARE(entries(spool.path()), QStringList());
    }

    // A reader of standard output that is gone fails the conversion, which still cleans up.
    void standardOutputClosed()
    {
        QTemporaryDir spool;
        int ends[2];
        QCOMPARE(pipe(ends), 0);
        close(ends[0]);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), spool.path());
        process.setProcessEnvironment(environment);
        const int writeEnd = ends[1];
        process.setChildProcessModifier([writeEnd] { dup2(writeEnd, STDOUT_FILENO); });
        process.start(QStringLiteral(VIZPAIR_CLI),
            { m_input, QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--format=sbs") });
        process.closeWriteChannel();
        const Result result = finished(process);
        close(writeEnd);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, QStringLiteral("vizpair-cli: -: standard output cannot be written\n"));
        QCOMPARE(entries(spool.path()), QStringList());
    }

    // Names are the file system's bytes: one that is not UTF-8 opens and names its output, and a
    // leading dot starts no extension.
    void namesAsBytes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("not UTF-8") << QByteArray("n\xFF"
                                                 "a\xE9.png")
                                   << QByteArray("n\xFF"
                                                 "a\xE9.jpg");
        QTest::newRow("control characters")
            << QByteArray("a\x1B[31m\nb.png") << QByteArray("a\x1B[31m\nb.jpg");
        QTest::newRow("hidden") << QByteArray(".hidden.png") << QByteArray(".hidden.jpg");
        QTest::newRow("hidden without extension") << QByteArray(".hidden") << QByteArray(".hidden.jpg");
        QTest::newRow("two extensions") << QByteArray("a.b.png") << QByteArray("a.b.jpg");
    }

    void namesAsBytes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        const QByteArray out = folder + "out\xFD/deep/";
        const QByteArray other("\xFE"
                               "x.png");
        // Names that Qt cannot decode it cannot remove either.
        struct Cleanup {
            std::function<void()> f;
            ~Cleanup() { f(); }
        } cleanup { [&] {
            for (const QByteArray& name : { out + output, folder + input, folder + other })
                unlink(name.constData());
            rmdir(out.constData());
            rmdir((folder + "out\xFD").constData());
        } };
        QVERIFY(Fixtures::sideBySide(12, 4).save(dir.filePath(QStringLiteral("made.png")), "PNG"));
        QCOMPARE(rename((folder + "made.png").constData(), (folder + input).constData()), 0);
        // The folder's name is not UTF-8 either.
        const Result result = convertBytes({ "-d", "out\xFD/deep", input }, dir.path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(rawEntries(out), QList<QByteArray> { output });
        struct stat info = {};
        QCOMPARE(stat((out + output).constData(), &info), 0);
        QVERIFY(info.st_size > 0);

        // With -o too, from a name that is not UTF-8 to another.
        const Result single = convertBytes({ input, "-o", other }, dir.path());
        QVERIFY2(single.exitCode == 0, qPrintable(single.err));
        QCOMPARE(stat((folder + other).constData(), &info), 0);
        QVERIFY(info.st_size > 0);
    }

    // A name is printed with its control characters and stray bytes escaped.
    void namesPrintedEscaped()
    {
        QTemporaryDir dir;
        const Result result = convertBytes({ "-d", "out", "gone\x1B[2J\n\xFF\\.png" }, dir.path());
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, QStringLiteral("vizpair-cli: gone\\x1b[2J\\n\\xff\\\\.png: no such file\n"));
    }

    // A batch keeps the declared sizes of the jobs running at once within --memory: with room for
    // one job at a time they still all complete; one that needs more than the whole budget fails
    // before it is decoded, as does a small file that claims huge pictures.
    void batchMemory_data()
    {
        QTest::addColumn<QStringList>("tooLarge");
        QTest::newRow("one at a time") << QStringList {};
        QTest::newRow("one over the budget") << QStringList { QStringLiteral("big.png") };
        QTest::newRow("a small file claiming huge pictures") << QStringList { QStringLiteral("claims.jpg") };
        QTest::newRow("an MPO over the budget") << QStringList { QStringLiteral("mpo.mpo") };
        QTest::newRow("a stereo photo file over the budget") << QStringList { QStringLiteral("vzp.vzp") };
        QTest::newRow("two") << QStringList { QStringLiteral("big.png"), QStringLiteral("claims.jpg") };
    }

    void batchMemory()
    {
        QFETCH(QStringList, tooLarge);
        QTemporaryDir dir;
        QStringList inputs;
        // 200 x 200 eyes take 640,000 bytes as a pair: two do not fit in 1 MiB.
        for (int i = 0; i < 4; ++i)
            inputs << Fixtures::save(
                Fixtures::sideBySide(400, 200), dir.filePath(QStringLiteral("small%1.png").arg(i)));
        Fixtures::save(Fixtures::sideBySide(600, 400), dir.filePath(QStringLiteral("big.png")));
        {
            // Start of image, a frame header of 60000 x 60000 pixels, end of image.
            QFile file(dir.filePath(QStringLiteral("claims.jpg")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                QByteArray::fromHex("FFD8FFC0001108EA60EA60030111000211000311 00FFD9").replace(' ', ""));
        }
        for (const char* name : { "mpo.mpo", "vzp.vzp" })
            QCOMPARE(convert({ dir.filePath(QStringLiteral("big.png")), QStringLiteral("-o"),
                                 dir.filePath(QLatin1String(name)) })
                         .exitCode,
                0);
        for (const QString& name : tooLarge)
            inputs.insert(1, dir.filePath(name));
        const QString out = dir.filePath(QStringLiteral("out"));
        // Whole pictures, which the budget is for (a streamed MPO would hold only rows).
        const Result result = convert(QStringList { QStringLiteral("--memory=1"), QStringLiteral("--jobs=4"),
                                          QStringLiteral("--no-stream"), QStringLiteral("-d"), out }
            + inputs);
        QCOMPARE(result.exitCode, tooLarge.isEmpty() ? 0 : 1);
        QStringList expected;
        for (const QString& name : tooLarge)
            expected << QStringLiteral("vizpair-cli: %1: too large for the memory").arg(dir.filePath(name));
        QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        expected.sort();
        QCOMPARE(lines, expected);
        QCOMPARE(entries(out),
            QStringList({ QStringLiteral("small0.jpg"), QStringLiteral("small1.jpg"),
                QStringLiteral("small2.jpg"), QStringLiteral("small3.jpg") }));
        QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("small3.jpg"))).size(), QSize(400, 200));
    }

    // Interrupted, the converter removes its temporary files before it dies of the signal, also where
    // the file system makes no unnamed ones: the temporary output held just before it is moved into
    // place, and standard input spooled while more of it is awaited.
    void interruptedLeavesNothing_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("blockedOnInput");
        for (const auto& [name, number] : { std::pair { "SIGINT", SIGINT }, std::pair { "SIGTERM", SIGTERM },
                 std::pair { "SIGHUP", SIGHUP } }) {
            QTest::addRow("%s, output written", name) << number << false;
            QTest::addRow("%s, input awaited", name) << number << true;
        }
    }

    void interruptedLeavesNothing()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, blockedOnInput);
        QTemporaryDir dir, spool, marks;
        QVERIFY(QFile::copy(m_input, dir.filePath(QStringLiteral("in.png"))));
        const QString held = marks.filePath(QStringLiteral("held"));
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VIZPAIR_NO_UNNAMED_FILES));
        // Under AddressSanitizer the preloaded library comes before its runtime.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        environment.insert(QStringLiteral("TMPDIR"), spool.path());
        if (!blockedOnInput)
            environment.insert(QStringLiteral("VIZPAIR_TEST_HOLD_RENAME"), held);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VIZPAIR_CLI),
            { blockedOnInput ? QStringLiteral("-") : QStringLiteral("in.png"), QStringLiteral("-o"),
                QStringLiteral("out.vzp") });
        QVERIFY(process.waitForStarted());
        QString temporaries; // where the temporary file is looked for
        if (blockedOnInput) {
            process.write(readAll(m_input).left(40));
            temporaries = spool.path();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(held), 30000);
            temporaries = dir.path();
        }
        // A named temporary file (the writer's own, or the spool) is there to be removed.
        QTRY_VERIFY_WITH_TIMEOUT(contents(temporaries).size() > (blockedOnInput ? 0 : 1)
                && contents(temporaries).last().size() >= (blockedOnInput ? 40 : 1),
            30000);
        QCOMPARE(kill(pid_t(process.processId()), signalNumber), 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("in.png") });
        QCOMPARE(entries(spool.path()), QStringList());
    }

private:
    QTemporaryDir m_dir;
    QString m_input;
};

QTEST_GUILESS_MAIN(TestConverter)
#include "tst_cli_converter.moc"
