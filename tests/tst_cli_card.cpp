#include "engine/formats/JpsDescriptor.h"

#include "CardImage.h"
#include "FileBytes.h"
#include "Fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// vizpair-cli with a camera's card (exFAT and FAT through their FUSE drivers, on real images) and with
// inputs as pipelines give them: a FIFO, a JPS on standard input.
namespace {

struct Result {
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// The converter run to its end; a run that does not end in time is killed and has exit code -1.
Result convert(const QStringList& arguments, const QString& folder = QString(), const QByteArray& input = {},
    int nTimeoutMs = 60000, const QString& stdinFile = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    if (!stdinFile.isEmpty())
        process.setStandardInputFile(stdinFile);
    process.start(QStringLiteral(VIZPAIR_CLI), arguments);
    if (stdinFile.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    Result result;
    if (!process.waitForFinished(nTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Every file under the folder, hidden ones and those in subfolders too, with its bytes.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// Every entry under the folder, folders included.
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

QByteArray jpeg(const QImage& image, int nQuality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", nQuality);
    return bytes;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
}

// Case-sensitive names where the tests' temporary files are: the cases that need one skip otherwise.
bool caseSensitive(const QString& folder)
{
    const QString lower = QDir(folder).filePath(QStringLiteral("probe-case"));
    QFile(lower).open(QIODevice::WriteOnly);
    const bool bSensitive = !QFile::exists(QDir(folder).filePath(QStringLiteral("PROBE-CASE")));
    QFile::remove(lower);
    return bSensitive;
}

} // namespace

Q_DECLARE_METATYPE(CardImage::Kind)

class TestCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sideBySide
            = Fixtures::save(Fixtures::sideBySide(24, 8), m_dir.filePath(QStringLiteral("pair.png")));
    }

    // An output on the card that the card takes for an input, however it is spelled, is refused before
    // anything is written, and the card is left as it was. Where names keep their case, a file of
    // another spelling beside the input is another file (an earlier output) and is replaced as before.
    void outputSpelledOtherwise_data()
    {
        QTest::addColumn<int>("kind"); // a CardImage::Kind, or -1 for the temporary folder
        QTest::addColumn<QStringList>("arguments"); // in the card's root folder; LINK is a link off it
        QTest::addColumn<QString>("refused"); // empty: written
        const QString left = QStringLiteral("--format=left"), o = QStringLiteral("-o");
        for (CardImage::Kind kind : { CardImage::ExFat, CardImage::Fat }) {
            const char* name = CardImage::Name(kind);
            QTest::addRow("%s: -d into the input's folder", name)
                << int(kind)
                << QStringList { left, QStringLiteral("-d"), QStringLiteral("."), QStringLiteral("IMG.JPG") }
                << QStringLiteral("./IMG.jpg");
            QTest::addRow("%s: -o in lower case", name)
                << int(kind) << QStringList { left, QStringLiteral("IMG.JPG"), o, QStringLiteral("img.jpg") }
                << QStringLiteral("img.jpg");
            QTest::addRow("%s: -o with the folder spelled otherwise", name)
                << int(kind)
                << QStringList { left, QStringLiteral("DCIM/IMG.JPG"), o, QStringLiteral("dcim/Img.Jpg") }
                << QStringLiteral("dcim/Img.Jpg");
            QTest::addRow("%s: the input through a link off the card", name)
                << int(kind) << QStringList { left, QStringLiteral("LINK"), o, QStringLiteral("img.jpg") }
                << QStringLiteral("img.jpg");
            QTest::addRow("%s: standard input from the card", name)
                << int(kind) << QStringList { left, QStringLiteral("-"), o, QStringLiteral("img.jpg") }
                << QStringLiteral("img.jpg");
            QTest::addRow("%s: the right picture", name)
                << int(kind)
                << QStringList { QStringLiteral("IMG.JPG"), QStringLiteral("DCIM/IMG.JPG"), o,
                       QStringLiteral("dcim/img.jpg") }
                << QStringLiteral("dcim/img.jpg");
        }
        QTest::newRow("case-sensitive folder: -d over an earlier output")
            << -1
            << QStringList { left, QStringLiteral("-d"), QStringLiteral("."), QStringLiteral("IMG.JPG") }
            << QString();
        QTest::newRow("case-sensitive folder: -o over another file")
            << -1 << QStringList { left, QStringLiteral("IMG.JPG"), o, QStringLiteral("img.jpg") }
            << QString();
    }

    void outputSpelledOtherwise()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, arguments);
        QFETCH(QString, refused);
        QTemporaryDir dir;
        std::unique_ptr<CardImage> card;
        QString root = dir.path();
        if (kind >= 0) {
            card = std::make_unique<CardImage>(CardImage::Kind(kind));
            if (!card->IsMounted())
                QSKIP(qPrintable(QStringLiteral("no card image can be mounted here: %1").arg(card->Why())));
            root = card->Path();
        } else if (!caseSensitive(root)) {
            QSKIP("the temporary folder's names are not case-sensitive");
        }
        const QDir folder(root);
        QVERIFY(folder.mkdir(QStringLiteral("DCIM")));
        const QByteArray picture
            = jpeg(Fixtures::quadrants(24, 8, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00));
        writeAll(folder.filePath(QStringLiteral("IMG.JPG")), picture);
        writeAll(folder.filePath(QStringLiteral("DCIM/IMG.JPG")), picture);
        if (kind < 0) {
            writeAll(folder.filePath(QStringLiteral("IMG.jpg")), jpeg(Fixtures::solid(4, 4, 0xFF808080)));
            writeAll(folder.filePath(QStringLiteral("img.jpg")), jpeg(Fixtures::solid(4, 4, 0xFF808080)));
        }
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("link.jpg"));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("IMG.JPG")), link));
        arguments.replaceInStrings(QStringLiteral("LINK"), link);
        const QMap<QString, QByteArray> before = contents(root);

        // "-" reads the card's IMG.JPG as standard input.
        const Result result = convert(arguments, root, {}, 60000,
            arguments.contains(QStringLiteral("-")) ? folder.filePath(QStringLiteral("IMG.JPG")) : QString());
        if (refused.isEmpty()) {
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
            QMap<QString, QByteArray> after = contents(root);
            const QString written = arguments.contains(QStringLiteral("-d")) ? QStringLiteral("IMG.jpg")
                                                                             : QStringLiteral("img.jpg");
            QCOMPARE(QImage::fromData(after.take(written)).size(), QSize(12, 8));
            QMap<QString, QByteArray> expected = before;
            expected.remove(written);
            QCOMPARE(after, expected);
            return;
        }
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.split(QLatin1Char('\n'))
                     .contains(QStringLiteral("vizpair-cli: %1: is one of the inputs").arg(refused)),
            qPrintable(result.err));
        QCOMPARE(contents(root), before);
        QCOMPARE(entries(root),
            (QStringList {
                QStringLiteral("DCIM"), QStringLiteral("DCIM/IMG.JPG"), QStringLiteral("IMG.JPG") }));
    }

    // With -d, two inputs whose outputs differ only in case are one file on a card: the second is
    // refused with a message and the first is what the card holds. Where names keep their case both
    // are written.
    void outputsDifferingInCase_data()
    {
        QTest::addColumn<int>("kind"); // a CardImage::Kind, or -1 for the temporary folder
        QTest::newRow("exFAT") << int(CardImage::ExFat);
        QTest::newRow("FAT") << int(CardImage::Fat);
        QTest::newRow("case-sensitive folder") << -1;
    }

    void outputsDifferingInCase()
    {
        QFETCH(int, kind);
        QTemporaryDir dir, target;
        std::unique_ptr<CardImage> card;
        QString out = target.path();
        if (kind >= 0) {
            card = std::make_unique<CardImage>(CardImage::Kind(kind));
            if (!card->IsMounted())
                QSKIP(qPrintable(QStringLiteral("no card image can be mounted here: %1").arg(card->Why())));
            out = card->Path();
        } else if (!caseSensitive(out)) {
            QSKIP("the temporary folder's names are not case-sensitive");
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
        Fixtures::save(Fixtures::sideBySide(24, 8), dir.filePath(QStringLiteral("a/IMG.JPG")));
        Fixtures::save(Fixtures::sideBySide(12, 4), dir.filePath(QStringLiteral("b/img.jpg")));

        // One at a time, so that the first is the one written.
        const Result result
            = convert({ QStringLiteral("--format=left"), QStringLiteral("--jobs=1"), QStringLiteral("-d"),
                          out, QStringLiteral("a/IMG.JPG"), QStringLiteral("b/img.jpg") },
                dir.path());
        if (kind < 0) {
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
            QCOMPARE(entries(out), (QStringList { QStringLiteral("IMG.jpg"), QStringLiteral("img.jpg") }));
            QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("img.jpg"))).size(), QSize(6, 4));
            return;
        }
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err,
            QStringLiteral("vizpair-cli: b/img.jpg: %1/img.jpg is already written from a/IMG.JPG\n")
                .arg(out));
        QCOMPARE(entries(out), QStringList { QStringLiteral("IMG.jpg") });
        QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("IMG.jpg"))).size(), QSize(12, 8));
    }

    // Interrupted while it writes onto the card, the converter leaves nothing there: the driver keeps
    // a file removed while open under another name, which the folder's removal must not leave behind.
    void interruptedOnTheCard_data()
    {
        QTest::addColumn<CardImage::Kind>("kind");
        QTest::addColumn<int>("signalNumber");
        for (CardImage::Kind kind : { CardImage::ExFat, CardImage::Fat }) {
            for (const auto& [name, number] : { std::pair { "SIGINT", SIGINT },
                     std::pair { "SIGTERM", SIGTERM }, std::pair { "SIGHUP", SIGHUP } })
                QTest::addRow("%s, %s", CardImage::Name(kind), name) << kind << number;
        }
    }

    void interruptedOnTheCard()
    {
        QFETCH(CardImage::Kind, kind);
        QFETCH(int, signalNumber);
        CardImage card(kind);
        if (!card.IsMounted())
            QSKIP(qPrintable(QStringLiteral("no card image can be mounted here: %1").arg(card.Why())));
        // Noise makes a large JPEG that takes a while to write, row by row.
        if (m_noise.isEmpty()) {
            QImage noise(4000, 1500, QImage::Format_RGB32);
            QRandomGenerator random(7);
            for (int y = 0; y < noise.height(); ++y) {
                auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
                for (int x = 0; x < noise.width(); ++x)
                    row[x] = 0xFF000000u | (random.generate() & 0xFFFFFF);
            }
            m_noise = m_dir.filePath(QStringLiteral("noise.jpg"));
            writeAll(m_noise, jpeg(noise, 100));
        }
        QProcess process;
        process.start(QStringLiteral(VIZPAIR_CLI),
            { QStringLiteral("--format=sbs"), QStringLiteral("--quality=100"), m_noise, QStringLiteral("-o"),
                card.FilePath(QStringLiteral("out.jpg")) });
        QVERIFY(process.waitForStarted());
        // The file being written, inside the converter's folder on the card: it is open from the first
        // row to the last.
        auto writing = [&] {
            QDirIterator it(
                card.Path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            return it.hasNext();
        };
        QTRY_VERIFY_WITH_TIMEOUT(writing(), 30000);
        QCOMPARE(kill(pid_t(process.processId()), signalNumber), 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        const QStringList left = entries(card.Path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
    }

    // A FIFO gives its bytes once: each input is read from one open, and a FIFO gives the same output
    // as the file it carries.
    void fifoInputs_data()
    {
        QTest::addColumn<QStringList>(
            "arguments"); // IN is the input (a FIFO, or the plain file), OUT the output
        QTest::addColumn<QString>("source"); // the file the FIFO carries
        QTest::addColumn<QString>("fifo");
        QTest::addColumn<QString>("output"); // from the FIFO, and from the plain file
        QTest::addColumn<QString>("plainOutput");
        const QString in = QStringLiteral("IN"), o = QStringLiteral("-o"), out = QStringLiteral("OUT");
        const QString png = QStringLiteral("pair.png");
        QTest::newRow("one picture") << QStringList { in, o, out } << png << QStringLiteral("in.png")
                                     << QStringLiteral("out.png") << QStringLiteral("plain.png");
        QTest::newRow("the right picture")
            << QStringList { png, in, o, out } << png << QStringLiteral("in.png") << QStringLiteral("out.png")
            << QStringLiteral("plain.png");
        QTest::newRow("-d") << QStringList { QStringLiteral("--format=anaglyph"), QStringLiteral("-d"), out,
            in } << png << QStringLiteral("in.png")
                            << QStringLiteral("out/in.jpg") << QStringLiteral("plain/pair.jpg");
        QTest::newRow("a stereo photo file")
            << QStringList { QStringLiteral("--format=left"), in, o, out } << QStringLiteral("pair.vzp")
            << QStringLiteral("in.vzp") << QStringLiteral("out.png") << QStringLiteral("plain.png");
    }

    void fifoInputs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, source);
        QFETCH(QString, fifo);
        QFETCH(QString, output);
        QFETCH(QString, plainOutput);
        QTemporaryDir dir;
        QVERIFY(QFile::copy(m_sideBySide, dir.filePath(QStringLiteral("pair.png"))));
        QCOMPARE(convert({ QStringLiteral("pair.png"), QStringLiteral("-o"), QStringLiteral("pair.vzp") },
                     dir.path())
                     .exitCode,
            0);
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(fifo)).constData(), 0644), 0);

        // The same conversion from the plain file first.
        QStringList plain = arguments;
        plain.replaceInStrings(QStringLiteral("IN"), source);
        plain.replaceInStrings(QStringLiteral("OUT"),
            QFileInfo(plainOutput).path() == QLatin1String(".") ? plainOutput
                                                                : QFileInfo(plainOutput).path());
        const Result fromFile = convert(plain, dir.path());
        QVERIFY2(fromFile.exitCode == 0, qPrintable(fromFile.err));
        const QByteArray expected = readAll(dir.filePath(plainOutput));
        QVERIFY(!expected.isEmpty());

        // The writer gives the file once and goes, as a pipeline's writer does.
        QProcess writer;
        writer.setWorkingDirectory(dir.path());
        writer.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("cat %1 > %2").arg(source, fifo) });
        QVERIFY(writer.waitForStarted());
        QStringList piped = arguments;
        piped.replaceInStrings(QStringLiteral("IN"), fifo);
        piped.replaceInStrings(QStringLiteral("OUT"),
            QFileInfo(output).path() == QLatin1String(".") ? output : QFileInfo(output).path());
        const Result result = convert(piped, dir.path(), {}, 20000);
        writer.kill();
        writer.waitForFinished();
        QVERIFY2(result.exitCode == 0,
            qPrintable(QStringLiteral("exit %1: %2").arg(result.exitCode).arg(result.err)));
        QCOMPARE(readAll(dir.filePath(output)), expected);
        struct stat info = {};
        QCOMPARE(stat(QFile::encodeName(dir.filePath(fifo)).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    // A JPS is told by its descriptor where no name tells it: on standard input, or named as a JPEG.
    void jpsByContent_data()
    {
        QTest::addColumn<int>("layout"); // a JpsDescriptor::Descriptor::Layout
        QTest::addColumn<bool>("leftFirst");
        QTest::addColumn<bool>("fromStandardInput");
        QTest::addColumn<QSize>("size"); // of the left eye
        QTest::addColumn<QRgb>("top"); // the left eye's colour at its top and bottom
        QTest::addColumn<QRgb>("bottom");
        const QRgb red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;
        for (bool fromStandardInput : { true, false }) {
            const char* via = fromStandardInput ? "standard input" : "named .jpg";
            QTest::addRow("%s: cross-eyed side by side", via)
                << int(JpsDescriptor::Descriptor::SideBySide) << false << fromStandardInput << QSize(16, 16)
                << green << yellow;
            QTest::addRow("%s: side by side, left first", via)
                << int(JpsDescriptor::Descriptor::SideBySide) << true << fromStandardInput << QSize(16, 16)
                << red << blue;
            QTest::addRow("%s: over-under, left on top", via)
                << int(JpsDescriptor::Descriptor::OverUnder) << true << fromStandardInput << QSize(32, 8)
                << red << red;
            QTest::addRow("%s: over-under, right on top", via)
                << int(JpsDescriptor::Descriptor::OverUnder) << false << fromStandardInput << QSize(32, 8)
                << blue << blue;
        }
    }

    void jpsByContent()
    {
        QFETCH(int, layout);
        QFETCH(bool, leftFirst);
        QFETCH(bool, fromStandardInput);
        QFETCH(QSize, size);
        QFETCH(QRgb, top);
        QFETCH(QRgb, bottom);
        // Quadrants red, green over blue, yellow.
        JpsDescriptor::Descriptor descriptor;
        descriptor.layout = JpsDescriptor::Descriptor::Layout(layout);
        descriptor.leftFirst = leftFirst;
        const QByteArray jps = JpsDescriptor::Insert(
            jpeg(Fixtures::quadrants(32, 16, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00)), descriptor);
        QVERIFY(IsPresent(JpsDescriptor::Read(jps)));
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("camera.jpg")), jps);
        const QString input = fromStandardInput ? QStringLiteral("-") : QStringLiteral("camera.jpg");
        const Result result = convert(
            { QStringLiteral("--format=left"), input, QStringLiteral("-o"), QStringLiteral("l.png") },
            dir.path(), fromStandardInput ? jps : QByteArray());
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QImage eye(dir.filePath(QStringLiteral("l.png")));
        QCOMPARE(eye.size(), size);
        QVERIFY2(near(eye.pixel(size.width() / 4, 1), top),
            qPrintable(QString::number(eye.pixel(size.width() / 4, 1), 16)));
        QVERIFY2(near(eye.pixel(size.width() / 4, size.height() - 2), bottom),
            qPrintable(QString::number(eye.pixel(size.width() / 4, size.height() - 2), 16)));
    }

private:
    QTemporaryDir m_dir;
    QString m_sideBySide;
    QString m_noise;
};

QTEST_GUILESS_MAIN(TestCard)
#include "tst_cli_card.moc"
