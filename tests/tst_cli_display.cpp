#include "Fixtures.h"
#include "ProgramRun.h"
#include "StereoScene.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// vizpair-cli's --display (the depth as angles on a display) and --window (the rule that sets the
// stereo window), run as its users run it.
namespace {

using Result = ProgramRun;

Result convert(const QStringList& arguments)
{
    return RunProgram(QStringLiteral(VIZPAIR_CLI), arguments);
}

QJsonObject reportOf(const Result& result)
{
    return QJsonDocument::fromJson(result.out.trimmed()).object();
}

// The scene's eyes with a post at the left edge, nearer than the box: a strip of the box's texture
// kPostWidth wide, kPostDisparity apart in the eyes, which the left edge cuts.
constexpr int kPostWidth = 44, kPostDisparity = 24;
void addPost(const StereoScene& scene, QImage& left, QImage& right)
{
    const QImage texture
        = scene.Eye(0).copy(scene.Box().toRect().adjusted(4, 4, 0, 0)).copy(0, 0, kPostWidth, 120);
    QPainter(&left).drawImage(QRect(0, 100, kPostWidth, 120), texture);
    QPainter(&right).drawImage(QRect(-kPostDisparity, 100, kPostWidth, 120), texture);
}

} // namespace

class TestCliDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The display key comes last, only with --display; the scene at a 18 px offset lies 0 to 14 px
    // behind the window (0 to 29 ‰ of 480: comfortable in the ‰ band). Each display turns that into
    // angles of its own: a cinema's far side (29 ‰ of 12 m = 350 mm) makes the eyes diverge, a phone's
    // (2 mm at 0.3 m) is well inside 1°. A headset without a field of view takes 90° (2.6° far, 91 mm
    // on its screen 2 m away: divergent), with one its own.
    void displayJudgement_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("degPerPermille");
        QTest::addColumn<bool>("divergent");
        QTest::addColumn<QString>("comfort");
        const double toDeg = 180 / M_PI;
        QTest::newRow("phone") << "phone" << 0.07 / 1000 / 0.3 * toDeg << false << "comfortable";
        QTest::newRow("monitor") << "monitor" << 0.6 / 1000 / 0.7 * toDeg << false << "excessive";
        QTest::newRow("tv") << "tv" << 1.2 / 1000 / 2.5 * toDeg << false << "comfortable";
        QTest::newRow("cinema") << "cinema" << 12.0 / 1000 / 15 * toDeg << true << "excessive";
        QTest::newRow("headset") << "headset" << 90.0 / 1000 << true << "excessive";
        QTest::newRow("headset at 20 degrees") << "headset:20" << 20.0 / 1000 << false << "comfortable";
    }
    void displayJudgement()
    {
        QFETCH(QString, display);
        QFETCH(double, degPerPermille);
        QFETCH(bool, divergent);
        QFETCH(QString, comfort);
        const StereoScene scene(480, 360);
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("l.png")));
        const QString right = Fixtures::save(scene.Eye(1), m_dir.filePath(QStringLiteral("r.png")));
        const QStringList base { QStringLiteral("--pairs"), QStringLiteral("--report"),
            QStringLiteral("--shift=18,0"), left, right };
        const Result plain = convert(base);
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.err));
        QVERIFY2(!reportOf(plain).contains(QStringLiteral("display")), plain.out.constData());
        const Result result = convert(QStringList(base) << QStringLiteral("--display=") + display);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.out.trimmed().endsWith("}}"), result.out.constData());
        const QJsonObject report = reportOf(result);
        // The keys before it are the same as without it.
        QJsonObject without = report;
        without.remove(QStringLiteral("display"));
        QCOMPARE(without, reportOf(plain));
        const QJsonObject d = report[QStringLiteral("display")].toObject();
        QCOMPARE(d[QStringLiteral("name")].toString(), display.section(QLatin1Char(':'), 0, 0));
        // Its keys in the documented order, read from the line (QJsonObject sorts them).
        QStringList order;
        const QString inside = QString::fromUtf8(result.out).section(QStringLiteral("\"display\":"), 1);
        for (auto it = QRegularExpression(QStringLiteral("\"([a-z_]+)\":")).globalMatch(inside);
             it.hasNext();)
            order << it.next().captured(1);
        QStringList expected { "name", "near_deg", "far_deg", "comfort", "divergent", "far_mm" };
        if (display.startsWith(QStringLiteral("headset")))
            expected << QStringLiteral("fov_deg");
        QCOMPARE(order, expected);
        const double near = report[QStringLiteral("near_permille")].toDouble();
        const double far = report[QStringLiteral("far_permille")].toDouble();
        QVERIFY2(far > 20 && far < 35 && std::abs(near) < 3, result.out.constData());
        QVERIFY2(std::abs(d[QStringLiteral("near_deg")].toDouble() - near * degPerPermille) < 0.002,
            result.out.constData());
        QVERIFY2(std::abs(d[QStringLiteral("far_deg")].toDouble() - far * degPerPermille) < 0.002,
            result.out.constData());
        QCOMPARE(d[QStringLiteral("divergent")].toBool(), divergent);
        QCOMPARE(d[QStringLiteral("comfort")].toString(), comfort);
        // The ‰ band's verdict stays.
        QCOMPARE(report[QStringLiteral("comfort")].toString(), QStringLiteral("comfortable"));
    }

    // A spatial photo carries its field of view (60° over the eyes written, as this program writes one
    // from a picture whose Exif says none): a headset judges the visible part at its share of that, not
    // at its own 90°, unless told one.
    void headsetFieldOfViewFromThePicture()
    {
        const StereoScene scene(480, 360);
        const QString left = Fixtures::save(scene.Eye(0), m_dir.filePath(QStringLiteral("fov-l.png")));
        const QString right = Fixtures::save(scene.Eye(1), m_dir.filePath(QStringLiteral("fov-r.png")));
        const QString heic = m_dir.filePath(QStringLiteral("fov.heic"));
        const Result written
            = convert({ left, right, QStringLiteral("--shift=18,0"), QStringLiteral("-o"), heic });
        QVERIFY2(written.exitCode == 0, qPrintable(written.err));
        // The photo's 60° span its whole eyes; the window's 18 pixels leave 462 of 480 visible.
        for (const auto& [display, fov] : { std::pair { QStringLiteral("headset"), 60.0 * 462 / 480 },
                 std::pair { QStringLiteral("headset:100"), 100.0 } }) {
            const Result result
                = convert({ QStringLiteral("--report"), QStringLiteral("--display=") + display, heic });
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
            const QJsonObject report = reportOf(result);
            const QJsonObject d = report[QStringLiteral("display")].toObject();
            QVERIFY2(std::abs(d[QStringLiteral("fov_deg")].toDouble() - fov) < 0.01, result.out.constData());
            QVERIFY2(std::abs(d[QStringLiteral("far_deg")].toDouble()
                         - report[QStringLiteral("far_permille")].toDouble() * fov / 1000)
                    < 0.002,
                result.out.constData());
        }
    }

    // A picture that cannot be matched has no angles either; --display without --report, an unknown
    // display or a field of view for a screen is bad usage.
    void displayWithoutMeasure()
    {
        const QImage blank = Fixtures::solid(480, 360, qRgb(90, 120, 150));
        const QString l = Fixtures::save(blank, m_dir.filePath(QStringLiteral("blank-l.png")));
        const QString r = Fixtures::save(blank, m_dir.filePath(QStringLiteral("blank-r.png")));
        const Result result = convert(
            { QStringLiteral("--pairs"), QStringLiteral("--report"), QStringLiteral("--display=tv"), l, r });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QJsonObject d = reportOf(result)[QStringLiteral("display")].toObject();
        QVERIFY2(d[QStringLiteral("near_deg")].isNull() && d[QStringLiteral("far_deg")].isNull()
                && d[QStringLiteral("divergent")].isNull(),
            result.out.constData());
        QCOMPARE(d[QStringLiteral("comfort")].toString(), QStringLiteral("unknown"));
        for (const QStringList& bad : { QStringList { QStringLiteral("--display=tv"), QStringLiteral("-o"),
                                            m_dir.filePath(QStringLiteral("x.jpg")), l, r },
                 QStringList { QStringLiteral("--report"), QStringLiteral("--display=wall"), l },
                 QStringList { QStringLiteral("--report"), QStringLiteral("--display=tv:40"), l },
                 QStringList { QStringLiteral("--report"), QStringLiteral("--display=headset:0"), l },
                 QStringList { QStringLiteral("--report"), QStringLiteral("--window=middle"), l } }) {
            const Result refused = convert(bad);
            QVERIFY2(refused.exitCode == 2, qPrintable(bad.join(QLatin1Char(' '))));
            QVERIFY(refused.out.isEmpty());
        }
    }

    // --window nearest puts the nearest part at the window. --window frame: in the plain scene the
    // edges show only the wall, so the wall goes to the window and the box comes in front; with a post
    // nearer than the box at the left edge, the window goes to the box and a floating window on the
    // left edge hides the post, which then violates nothing. With --align the same.
    void windowRule_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("align");
        QTest::newRow("scene") << false << false;
        QTest::newRow("post at the left edge") << true << false;
        QTest::newRow("post at the left edge, aligned") << true << true;
    }
    void windowRule()
    {
        QFETCH(bool, post);
        QFETCH(bool, align);
        const StereoScene scene(480, 360);
        QImage leftEye = scene.Eye(0), rightEye = scene.Eye(1);
        if (post)
            addPost(scene, leftEye, rightEye);
        const QString left = Fixtures::save(leftEye, m_dir.filePath(QStringLiteral("post-l.png")));
        const QString right = Fixtures::save(rightEye, m_dir.filePath(QStringLiteral("post-r.png")));
        const QString output = m_dir.filePath(QStringLiteral("post-out.png"));
        auto run = [&](const QString& rule) {
            QStringList arguments { left, right, QStringLiteral("-o"), output, QStringLiteral("--report"),
                QStringLiteral("--window=") + rule };
            if (align)
                arguments << QStringLiteral("--align");
            return convert(arguments);
        };
        const Result nearest = run(QStringLiteral("nearest"));
        QVERIFY2(nearest.exitCode == 0, qPrintable(nearest.err));
        const int nearestOffset = reportOf(nearest)[QStringLiteral("window_offset_px")].toInt();
        const int nearestPart = post ? kPostDisparity : int(scene.BoxDisparity());
        QVERIFY2(std::abs(nearestOffset - nearestPart) <= 2, nearest.out.constData());

        const Result frame = run(QStringLiteral("frame"));
        QVERIFY2(frame.exitCode == 0, qPrintable(frame.err));
        const QJsonObject report = reportOf(frame);
        const int frameOffset = report[QStringLiteral("window_offset_px")].toInt();
        const double atWindow = post ? scene.BoxDisparity() : scene.WallDisparity();
        QVERIFY2(std::abs(frameOffset - atWindow) <= 2, frame.out.constData());
        // What lies nearer than the window's part comes in front of it.
        const double inFront = -(nearestPart - atWindow) * 1000 / 480;
        QVERIFY2(std::abs(report[QStringLiteral("near_permille")].toDouble() - inFront) < 3,
            frame.out.constData());
        const QJsonObject violation = report[QStringLiteral("window_violation")].toObject();
        QVERIFY2(!violation[QStringLiteral("left")].toBool() && !violation[QStringLiteral("right")].toBool(),
            frame.out.constData());
        // The left eye's left edge, beside the post's rows, is black only under the floating window.
        const QImage written(output);
        QVERIFY(!written.isNull());
        QCOMPARE((written.pixel(3, 160) & 0xFFFFFFu) == 0, post);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCliDisplay)
#include "tst_cli_display.moc"
