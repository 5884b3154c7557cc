/*
 * Runs the command line converter with --pairs on small generated pictures and checks which it
 * joins, keeps as items of their own or reports as having no partner. The test tables describe
 * pictures as Picture values; found writes them through made into a temporary folder, and judged
 * runs the program and turns its JSON lines and error output into an Outcome. Lists are sorted on
 * both sides before comparison, so only the order inside a "left+right" entry matters. The time
 * rule needs exiftool, which writes the tags before the program starts. Two further tests run the
 * program directly, for written files and for refused arguments.
 */
#include "Fixtures.h"
#include "ProgramRun.h"
#include "StereoScene.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// vizpair-cli --pairs=names and --pairs=time: the pairs found among inputs in any order, the
// pictures left without a partner, and stereo files that stay items of their own.
namespace {

// One picture to make: its name, and for the time rule the camera and when it took it.
struct Picture {
    QString name;
    // Makes the picture 128 x 48 instead of 64 x 48. Only the shape changes: the content is still
    // one eye of a scene, not two eyes side by side.
    bool bSideBySide = false;
    // Decides for the model too: made writes Make and Model together, and neither of them when
    // this is empty.
    QString make;
    QString model;
    QString taken; // DateTimeOriginal, "yyyy:MM:dd HH:mm:ss"
    // Digits after the decimal point, so "5" and "500" both mean half a second. It is not written
    // when both make and taken are empty, since made then returns before it runs exiftool.
    QString subSeconds; // SubSecTimeOriginal
};

// What a run found: pairs as "left+right", items of their own, and the names said to have no partner.
struct Outcome {
    // Stays -1 until judged stores the program's status, so an Outcome that was never filled
    // cannot pass for a success.
    int exitCode = -1;
    // File names without their folder, because the temporary folder differs from run to run.
    QStringList pairs;
    QStringList single;
    // Read from the error output, while pairs and single come from the JSON reports on standard
    // output.
    QStringList alone;
    QString err;
};

// Writes one picture into the folder, tags it if the Picture asks for tags, and returns its path.
// nIndex must differ between the pictures of one run, as it picks the scene's seed: the first
// picture gets 11, the third 13.
QString made(const QString& folder, const Picture& picture, int nIndex)
{
    // Each picture differs a little, so that no two inputs are the same file's bytes.
    const StereoScene scene(picture.bSideBySide ? 128 : 64, 48, quint32(11 + nIndex));
    // The same eye is taken for every picture, so nothing in the content marks a left or a right
    // one. The expected pairs must come from names, times and shapes alone.
    QImage image = scene.Eye(0);
    const QString path = QDir(folder).filePath(picture.name);
    // A .jps holds a JPEG, which Qt does not guess from that name.
    if (picture.name.endsWith(QStringLiteral(".jps")))
        image.save(path, "JPG");
    else
        Fixtures::save(image, path);
    // Pictures for the name rule end here, which spares them a run of exiftool and leaves them
    // without a camera or a time.
    if (picture.make.isEmpty() && picture.taken.isEmpty())
        return path;
    // Without -overwrite_original exiftool would keep a backup of the untagged picture beside the
    // tagged one.
    QStringList arguments { QStringLiteral("-q"), QStringLiteral("-overwrite_original") };
    if (!picture.make.isEmpty())
        arguments << QStringLiteral("-Make=") + picture.make << QStringLiteral("-Model=") + picture.model;
    if (!picture.taken.isEmpty())
        arguments << QStringLiteral("-DateTimeOriginal=") + picture.taken;
    if (!picture.subSeconds.isEmpty())
        arguments << QStringLiteral("-SubSecTimeOriginal=") + picture.subSeconds;
    arguments << path;
    // A failure only prints a warning, since a helper that returns a path cannot fail the test
    // itself. The picture then goes on untagged, and the comparison of pairs shows the
    // consequence.
    const ProgramRun tagged = RunProgram(QStringLiteral("exiftool"), arguments);
    if (tagged.exitCode != 0)
        qWarning("exiftool failed on %s: %s", qPrintable(path), qPrintable(tagged.err));
    return path;
}

// Takes the list by value, so the caller's stays as it is. The order is by character code, as in
// judged: "D_r.png" comes before "d_L.jpg", and "m-right.jpg" before "m_L.jpg".
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Runs the program and sorts what it says into an Outcome. Standard output must hold one JSON
// object per line: an array under "input" is a pair, a string is a single item.
Outcome judged(const QStringList& arguments)
{
    const ProgramRun run = RunProgram(QStringLiteral(VIZPAIR_CLI), arguments);
    Outcome outcome;
    outcome.exitCode = run.exitCode;
    outcome.err = run.err;
    // Splitting empty output still gives one empty line, which is skipped below; otherwise a run
    // that found nothing would count one nameless item.
    for (const QByteArray& line : run.out.trimmed().split('\n')) {
        if (line.isEmpty())
            continue;
        // A line that is not JSON gives an empty object and lands in single with an empty name.
        // The comparison then fails, where dropping the line would hide it.
        const QJsonValue input = QJsonDocument::fromJson(line).object()[QStringLiteral("input")];
        if (input.isArray())
            outcome.pairs << QFileInfo(input.toArray()[0].toString()).fileName() + QLatin1Char('+')
                    + QFileInfo(input.toArray()[1].toString()).fileName();
        else
            outcome.single << QFileInfo(input.toString()).fileName();
    }
    // The multiline option lets ^ and $ match at every line of the error output; without it only a
    // message that is the whole output would be found.
    static const QRegularExpression lonely(
        QStringLiteral("^vizpair-cli: (.*): no partner found$"), QRegularExpression::MultilineOption);
    for (auto it = lonely.globalMatch(run.err); it.hasNext();)
        outcome.alone << QFileInfo(it.next().captured(1)).fileName();
    outcome.pairs.sort();
    outcome.single.sort();
    outcome.alone.sort();
    return outcome;
}

// Creates the pictures in the order of the list, which is also the order of the arguments, so a
// table row controls what the program sees first. The folder is deleted on return, after judged
// has finished with it.
Outcome found(const QString& strRule, const QList<Picture>& pictures)
{
    QTemporaryDir dir;
    QStringList arguments { QStringLiteral("--pairs=") + strRule, QStringLiteral("--report") };
    for (int i = 0; i < pictures.size(); ++i)
        arguments << made(dir.path(), pictures[i], i);
    return judged(arguments);
}

// A narrow picture without tags: only its name can pair it.
Picture plain(const QString& name)
{
    return { name, false, {}, {}, {}, {} };
}

// Like plain but twice as wide, the shape the program may take for a stereo file.
Picture wide(const QString& name)
{
    return { name, true, {}, {}, {}, {} };
}

// The make is the same for all of these, so two cameras in a table differ in their model only.
Picture shot(const QString& name, const QString& model, const QString& taken, const QString& subSeconds)
{
    return { name, false, QStringLiteral("Maker"), model, taken, subSeconds };
}

} // namespace

// Test table cells pass through Qt's meta-type system, so the list is declared to it. The macro
// specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Picture>)

class TestCliPairing : public QObject {
    Q_OBJECT

private slots:
    // The inputs are given in a shuffled order; a pair is reported as [left, right].
    void byNames_data()
    {
        // The expected lists may be written in any order, as byNames sorts them; within an entry
        // the left picture must come first.
        QTest::addColumn<QList<Picture>>("pictures");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("single");
        QTest::addColumn<QStringList>("alone");
        QTest::newRow("each pattern, any case, any extension")
            << QList<Picture> { plain(QStringLiteral("b-RIGHT.jpg")), plain(QStringLiteral("a_l.jpg")),
                   plain(QStringLiteral("cL.JPG")), plain(QStringLiteral("b-Left.png")),
                   plain(QStringLiteral("A_R.jpg")), plain(QStringLiteral("cr.jpeg")) }
            << QStringList { QStringLiteral("a_l.jpg+A_R.jpg"), QStringLiteral("b-Left.png+b-RIGHT.jpg"),
                   QStringLiteral("cL.JPG+cr.jpeg") }
            << QStringList() << QStringList();
        // As cameras and rigs name them: NAME_left / NAME_right and NAME-L / NAME-R.
        QTest::newRow("underscored words and hyphened letters")
            << QList<Picture> { plain(QStringLiteral("ambush_5_right.jpg")), plain(QStringLiteral("0_Left.jpg")),
                   plain(QStringLiteral("ambush_5_left.jpg")), plain(QStringLiteral("k-R.jpg")),
                   plain(QStringLiteral("0_right.JPG")), plain(QStringLiteral("k-l.jpg")) }
            << QStringList { QStringLiteral("0_Left.jpg+0_right.JPG"),
                   QStringLiteral("ambush_5_left.jpg+ambush_5_right.jpg"), QStringLiteral("k-l.jpg+k-R.jpg") }
            << QStringList() << QStringList();
        // Both names have the stem "m", but one marks its eye with an underscore and a letter, the
        // other with a hyphen and a word.
        QTest::newRow("patterns do not mix")
            << QList<Picture> { plain(QStringLiteral("m_L.jpg")), plain(QStringLiteral("m-right.jpg")) }
            << QStringList() << QStringList()
            << QStringList { QStringLiteral("m-right.jpg"), QStringLiteral("m_L.jpg") };
        // A name without any eye mark is reported like one whose partner is absent; neither is
        // passed over in silence.
        QTest::newRow("a lone picture and one of no pattern")
            << QList<Picture> { plain(QStringLiteral("x_R.jpg")), plain(QStringLiteral("y_L.jpg")),
                   plain(QStringLiteral("photo.jpg")), plain(QStringLiteral("x_L.jpg")) }
            << QStringList { QStringLiteral("x_L.jpg+x_R.jpg") } << QStringList()
            << QStringList { QStringLiteral("photo.jpg"), QStringLiteral("y_L.jpg") };
        // A partner's name tells more than a shape: two wide eyes of a wide scene are a pair.
        QTest::newRow("wide pictures pair by name")
            << QList<Picture> { wide(QStringLiteral("s_R.jpg")), wide(QStringLiteral("s_L.jpg")) }
            << QStringList { QStringLiteral("s_L.jpg+s_R.jpg") } << QStringList() << QStringList();
        // The name w_L.jpg asks for a partner that was not given, so its shape decides and it
        // stays an item. The narrow x_R.jpg has no such way out and is reported.
        QTest::newRow("a wide picture without a partner is a stereo file")
            << QList<Picture> { wide(QStringLiteral("w_L.jpg")), wide(QStringLiteral("wide.jpg")),
                   plain(QStringLiteral("x_R.jpg")) }
            << QStringList() << QStringList { QStringLiteral("w_L.jpg"), QStringLiteral("wide.jpg") }
            << QStringList { QStringLiteral("x_R.jpg") };
        // The .jps picture is made narrow, so here the extension alone makes it a stereo file, and
        // j_R.jpg loses the partner its name points to.
        QTest::newRow("a stereo file by its name never pairs")
            << QList<Picture> { plain(QStringLiteral("j_L.jps")), plain(QStringLiteral("j_R.jpg")) }
            << QStringList() << QStringList { QStringLiteral("j_L.jps") }
            << QStringList { QStringLiteral("j_R.jpg") };
        // With case ignored, d_R.jpg and D_r.png both answer to d_L.jpg. All three stay alone, and
        // the ambiguity does not keep the other stem from pairing.
        QTest::newRow("two candidates for one partner: none is taken")
            << QList<Picture> { plain(QStringLiteral("d_L.jpg")), plain(QStringLiteral("d_R.jpg")),
                   plain(QStringLiteral("D_r.png")), plain(QStringLiteral("e-left.jpg")),
                   plain(QStringLiteral("e-right.jpg")) }
            << QStringList { QStringLiteral("e-left.jpg+e-right.jpg") } << QStringList()
            << QStringList { QStringLiteral("D_r.png"), QStringLiteral("d_L.jpg"),
                   QStringLiteral("d_R.jpg") };
    }
    void byNames()
    {
        QFETCH(QList<Picture>, pictures);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, single);
        QFETCH(QStringList, alone);
        const Outcome outcome = found(QStringLiteral("names"), pictures);
        // Pictures without a partner are no error: the status is 0 in every row, including those
        // where nothing pairs.
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
        QCOMPARE(outcome.pairs, sorted(pairs));
        QCOMPARE(outcome.single, sorted(single));
        QCOMPARE(outcome.alone, sorted(alone));
    }

    // One camera's pictures at most 2 s apart, whatever their names; the earlier is the left eye.
    void byTime_data()
    {
        // There is no column for single items, because byTime works them out from the pictures'
        // bSideBySide flags.
        QTest::addColumn<QList<Picture>>("pictures");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<QStringList>("alone");
        const QString one = QStringLiteral("One");
        // The fractions are .70 and .2, so the distance is 1.70 - 0.2 = 1.5 s.
        QTest::newRow("1.5 s apart, the later given first") << QList<Picture> {
            shot(QStringLiteral("q.jpg"), one, QStringLiteral("2024:05:01 12:00:01"), QStringLiteral("70")),
            shot(QStringLiteral("p.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), QStringLiteral("2"))
        } << QStringList { QStringLiteral("p.jpg+q.jpg") } << QStringList();
        QTest::newRow("2.5 s apart") << QList<Picture> {
            shot(QStringLiteral("p.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), QStringLiteral("0")),
            shot(QStringLiteral("q.jpg"), one, QStringLiteral("2024:05:01 12:00:02"), QStringLiteral("5"))
        } << QStringList() << QStringList { QStringLiteral("p.jpg"), QStringLiteral("q.jpg") };
        // Whole seconds alone would give a distance of exactly 2 s and a pair; with the fractions
        // it is 2.3 - 0.1 = 2.2 s.
        QTest::newRow("the fractions count: 2.2 s apart in seconds 0 and 2") << QList<Picture> {
            shot(QStringLiteral("p.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), QStringLiteral("100")),
            shot(QStringLiteral("q.jpg"), one, QStringLiteral("2024:05:01 12:00:02"), QStringLiteral("300"))
        } << QStringList() << QStringList { QStringLiteral("p.jpg"), QStringLiteral("q.jpg") };
        // From 23:59:59.9 to 00:00:00.5 is 0.6 s, which only comes out right when the date is
        // counted. The later picture has the earlier name, so sorting by name would swap the eyes.
        QTest::newRow("across midnight, the earlier given last") << QList<Picture> {
            shot(QStringLiteral("a.jpg"), one, QStringLiteral("2024:05:02 00:00:00"), QStringLiteral("5")),
            shot(QStringLiteral("b.jpg"), one, QStringLiteral("2024:05:01 23:59:59"), QStringLiteral("9"))
        } << QStringList { QStringLiteral("b.jpg+a.jpg") } << QStringList();
        QTest::newRow("different cameras, one second apart") << QList<Picture> {
            shot(QStringLiteral("p.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), QStringLiteral("0")),
            shot(QStringLiteral("q.jpg"), QStringLiteral("Two"), QStringLiteral("2024:05:01 12:00:01"),
                QStringLiteral("0"))
        } << QStringList() << QStringList { QStringLiteral("p.jpg"), QStringLiteral("q.jpg") };
        // In order of time the cameras alternate, d and g at second 0, c and f at second 1.
        // Pairing neighbours without grouping them by camera first would go wrong.
        QTest::newRow("two cameras' pairs interleaved, and a picture without a time")
            << QList<Picture> { shot(QStringLiteral("c.jpg"), one, QStringLiteral("2024:05:01 12:00:01"), {}),
                   shot(QStringLiteral("d.jpg"), QStringLiteral("Two"), QStringLiteral("2024:05:01 12:00:00"),
                       {}),
                   plain(QStringLiteral("e.jpg")),
                   shot(QStringLiteral("f.jpg"), QStringLiteral("Two"), QStringLiteral("2024:05:01 12:00:01"),
                       {}),
                   shot(QStringLiteral("g.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), {}) }
            << QStringList { QStringLiteral("d.jpg+f.jpg"), QStringLiteral("g.jpg+c.jpg") }
            << QStringList { QStringLiteral("e.jpg") };
        // t1 and t3 are exactly 2 s apart, and t2 and t3 only 1 s, yet t3 is left over: the
        // earliest picture takes the next one, and a picture belongs to one pair at most.
        QTest::newRow("three within 2 s: the first two pair") << QList<Picture> {
            shot(QStringLiteral("t3.jpg"), one, QStringLiteral("2024:05:01 12:00:02"), {}),
            shot(QStringLiteral("t1.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), {}),
            shot(QStringLiteral("t2.jpg"), one, QStringLiteral("2024:05:01 12:00:01"), {})
        } << QStringList { QStringLiteral("t1.jpg+t2.jpg") } << QStringList { QStringLiteral("t3.jpg") };
        // shot makes narrow pictures, so the flag is set afterwards. Camera and time would fit
        // v.jpg; the shape is the only obstacle.
        Picture wide = shot(QStringLiteral("w.jpg"), one, QStringLiteral("2024:05:01 12:00:01"), {});
        wide.bSideBySide = true;
        QTest::newRow("a side-by-side shot a second later is never paired") << QList<Picture> {
            shot(QStringLiteral("v.jpg"), one, QStringLiteral("2024:05:01 12:00:00"), {}), wide
        } << QStringList() << QStringList { QStringLiteral("v.jpg") };
    }
    void byTime()
    {
        QFETCH(QList<Picture>, pictures);
        QFETCH(QStringList, pairs);
        QFETCH(QStringList, alone);
        const Outcome outcome = found(QStringLiteral("time"), pictures);
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
        QCOMPARE(outcome.pairs, sorted(pairs));
        QCOMPARE(outcome.alone, sorted(alone));
        // A side-by-side picture is expected as an item of its own in any row, so the list follows
        // from the input.
        QStringList single;
        for (const Picture& picture : pictures)
            if (picture.bSideBySide)
                single << picture.name;
        QCOMPARE(outcome.single, sorted(single));
    }

    // With -d each pair found is written once, named after its left picture, the eyes in their order
    // (the right picture given first); the lone picture is named and the exit status stays 0.
    void writtenWithDirectory()
    {
        QTemporaryDir dir;
        // Unlike the pictures of made, these are two different eyes of one scene, so the report
        // has a depth to measure.
        const StereoScene scene(240, 180);
        const QString right = Fixtures::save(scene.Eye(1), dir.filePath(QStringLiteral("scene_R.jpg")));
        const QString lone = Fixtures::save(scene.Eye(0), dir.filePath(QStringLiteral("lone_L.jpg")));
        const QString left = Fixtures::save(scene.Eye(0), dir.filePath(QStringLiteral("Scene_L.jpg")));
        const QString out = dir.filePath(QStringLiteral("out"));
        const ProgramRun run = RunProgram(QStringLiteral(VIZPAIR_CLI),
            { QStringLiteral("--pairs=names"), QStringLiteral("--report"), QStringLiteral("--format"),
                QStringLiteral("sbs"), QStringLiteral("-d"), out, right, lone, left });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The names differ in the case of their first letter, which shows that the output is named
        // after the left picture. A file for the lone picture would fail this too.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList { QStringLiteral("Scene_L.jpg") });
        QCOMPARE(QImage(QDir(out).filePath(QStringLiteral("Scene_L.jpg"))).size(), QSize(480, 180));
        // The whole error output is compared, so one further message would fail the test. The path
        // appears just as it was given.
        QCOMPARE(run.err.trimmed(), QStringLiteral("vizpair-cli: %1: no partner found").arg(lone));
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        const QJsonObject report = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(report[QStringLiteral("input")].toArray(), (QJsonArray { left, right }));
        QVERIFY2(report[QStringLiteral("depth_permille")].toDouble() > 20, lines[0].constData());
        QCOMPARE(report[QStringLiteral("eyes_swapped")].toBool(), false);
    }

    // The status for wrong usage is 2, and standard output stays empty. The test creates none of
    // the named pictures, so the message has to come from the arguments.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown rule") << QStringList { QStringLiteral("--pairs=size"),
            QStringLiteral("--report"), QStringLiteral("a.jpg") }
                                      << QStringLiteral("--pairs cannot take \"size\"");
        QTest::newRow("with -o") << QStringList { QStringLiteral("--pairs=names"), QStringLiteral("-o"),
            QStringLiteral("x.jpg"), QStringLiteral("a_L.jpg"), QStringLiteral("a_R.jpg") }
                                 << QStringLiteral("with -d DIR or judge with --report");
        // The second --pairs has no value attached, yet the complaint expected is about the
        // repetition.
        QTest::newRow("twice") << QStringList { QStringLiteral("--pairs=names"), QStringLiteral("--pairs"),
            QStringLiteral("--report"), QStringLiteral("a_L.jpg"), QStringLiteral("a_R.jpg") }
                               << QStringLiteral("--pairs given more than once");
    }
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const ProgramRun run = RunProgram(QStringLiteral(VIZPAIR_CLI), arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }
};

// No display is needed, since QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestCliPairing)
#include "tst_cli_pairing.moc"
