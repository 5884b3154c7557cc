#include "engine/align/AutoAlign.h"
#include "engine/formats/StereoExport.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"
#include "PairState.h"
#include "StereoScene.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// vizpair-cli as its users run it: exit status, usage, the edits against the pair's own, batches with
// a failing input, and files that are never left half written.
namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result convert(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VIZPAIR_CLI), arguments);
    Result result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
            QStringLiteral("--format vzp|mpo|jps|sbs|cross|over-under|anaglyph|dubois|gray|left|right")));
        QVERIFY(help.out.contains(QStringLiteral("--rotate left|right")));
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
        QTest::newRow("quality twice") << QStringList { QStringLiteral("IN"), QStringLiteral("-o"), out,
            QStringLiteral("--quality=5"), QStringLiteral("--quality=6") };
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
        QString error;
        QVERIFY(StereoExport::Write(pair, expected, *StereoExport::Find(QStringLiteral("sbs")), size.width(),
            size.height(), 95, &error));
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
        QString error;
        QVERIFY(StereoExport::Write(
            pair, expected, *StereoExport::Find(QStringLiteral("sbs")), 0, 0, 95, &error));
        QVERIFY(PairState::samePixels(QImage(output), QImage(expected)));

        const QString other = Fixtures::save(
            StereoScene(400, 300, 99).Eye(0), m_dir.filePath(QStringLiteral("unrelated.png")));
        const QString never = m_dir.filePath(QStringLiteral("never-aligned.png"));
        const Result refused
            = convert({ left, other, QStringLiteral("-o"), never, QStringLiteral("--align") });
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err.trimmed(),
            QStringLiteral("vizpair-cli: %1: cannot be aligned: too few matches agree").arg(left));
        QVERIFY(!QFile::exists(never));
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

private:
    QTemporaryDir m_dir;
    QString m_input;
};

QTEST_GUILESS_MAIN(TestConverter)
#include "tst_cli_converter.moc"
