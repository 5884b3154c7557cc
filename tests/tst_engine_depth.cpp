#include "engine/align/AutoAlign.h"
#include "engine/align/ColourMatch.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthOverlay.h"
#include "engine/align/DepthReport.h"
#include "engine/align/EdgeViolations.h"
#include "engine/align/FloatingWindowFit.h"
#include "engine/align/Parallax.h"
#include "engine/align/StereoWindow.h"
#include "engine/pair/StereoPair.h"

#include "EyeFiles.h"
#include "Fixtures.h"
#include "RealPairs.h"
#include "StereoScene.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(DepthReport::Comfort)

// The depth judgement: the stereo window from a dense disparity, the depth budget, window violations
// and the floating window, swapped and flat pairs, the keystone, the colours. On the drawn scene (a
// textured wall at disparity 4 and a box in front at 18, 480 pixels wide) and on a real pair with
// ground-truth disparity.
class TestDepth : public QObject {
    Q_OBJECT

    EyeFiles m_files;

    static constexpr int kWidth = 480, kHeight = 360;

    void load(CStereoPair& pair, const QImage& left, const QImage& right)
    {
        m_files.Load(pair, left, right);
        QVERIFY(pair.m_bLoaded);
    }

    // The real pair with its ground truth, from Debian's opencv-doc package.
    static QString realPairFolder()
    {
        return RealPairs::Folder(QStringLiteral("opencv"), QStringLiteral("aloeGT.png"));
    }

    static double permille(double pixels, const CStereoPair& pair)
    {
        return pixels * 1000 / pair.m_nOutWidth;
    }

private slots:
    void initTestCase() { QVERIFY(m_files.IsValid()); }

    // A real pair with its true disparity (pixels of the left eye, 0 where unknown): after the
    // alignment at most 2 % of the truly known pixels lie in front of the window, and the budget the
    // report gives is the true one.
    void realPair()
    {
        const QString dir = realPairFolder();
        if (dir.isEmpty())
            QSKIP("the stereo pair with ground truth of opencv-doc is missing: ./test.sh takes it from the package");
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(QDir(dir).filePath(QStringLiteral("aloeL.jpg")),
            QDir(dir).filePath(QStringLiteral("aloeR.jpg")), &dc);
        QVERIFY(pair.m_bLoaded);
        const QImage truth(QDir(dir).filePath(QStringLiteral("aloeGT.png")));
        QCOMPARE(truth.size(), QSize(pair.m_nWidth, pair.m_nHeight));

        const AlignResult result = AutoAlign::Align(pair);
        QVERIFY(result.Aligned());
        QVERIFY(result.bDenseWindow);
        // The pair comes rectified: nothing to turn, and the rows stay where they are.
        QVERIFY(std::abs(result.dRotation) < 0.1 && std::abs(result.dScale - 1) < 0.003);
        QVERIFY(result.dVerticalP90 < 1.0);

        // The true parallax of the left eye's window.
        const QRect window(
            pair.m_nCropX + std::max(pair.m_nShiftX, 0), pair.m_nCropY, pair.m_nOutWidth, pair.m_nOutHeight);
        std::vector<double> parallax;
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x)
                if (const int d = qGray(truth.pixel(x, y)))
                    parallax.push_back(pair.m_nShiftX - d);
        QVERIFY(parallax.size() > 100000);
        const double inFront
            = double(std::count_if(parallax.begin(), parallax.end(), [](double p) { return p < 0; }))
            / parallax.size();
        std::sort(parallax.begin(), parallax.end());
        const double near = permille(parallax[parallax.size() / 100], pair);
        const double far = permille(parallax[parallax.size() * 99 / 100], pair);

        const DepthReport report = DepthReport::Of(pair);
        qInfo("in front of the window: %.2f %% of the truly known pixels, %.2f %% of those matched; rows' "
              "error left %.3f px (median), %.3f px (90th percentile); near %.1f (true %.1f), far %.1f "
              "(true %.1f) permille",
            inFront * 100, result.dInFrontShare * 100, report.dVerticalMedian, report.dVerticalP90,
            report.dNearPermille, near, report.dFarPermille, far);
        QVERIFY(inFront <= 0.02);
        QVERIFY(result.dInFrontShare <= 0.02);
        QVERIFY(report.bMeasured && !report.bFlat && !report.bEyesSwapped);
        QVERIFY(std::abs(report.dNearPermille - near) < 4);
        QVERIFY(std::abs(report.dFarPermille - far) < 4);
        QVERIFY(report.dVerticalP90 < 1.0);

        // The same eyes the other way round: the strips beside the leaves say so.
        CStereoPair swapped;
        load(swapped, pair.m_bmpRight.Image(), pair.m_bmpLeft.Image());
        swapped.m_nShiftX = -pair.m_nShiftX;
        swapped.Compose();
        const DepthReport other = DepthReport::Of(swapped);
        QVERIFY(other.bEyesSwapped && !other.bFlat);
    }

    // The real pair as toed-in cameras would see it: the right eye turned about its vertical axis, so
    // that its rows converge (4 % taller at one side than at the other). The similarity cannot put
    // such rows on the left eye's; the keystone can, and the window is set as before.
    void realPairToedIn()
    {
        const QString dir = realPairFolder();
        if (dir.isEmpty())
            QSKIP("the stereo pair with ground truth of opencv-doc is missing: ./test.sh takes it from the package");
        const QImage left(QDir(dir).filePath(QStringLiteral("aloeL.jpg")));
        const QImage right(QDir(dir).filePath(QStringLiteral("aloeR.jpg")));
        const double w = right.width(), h = right.height();
        const QTransform toedIn = QTransform::fromTranslate(-w / 2, -h / 2)
            * QTransform(1, 0, 0.04 / w, 0, 1, 0, 0, 0, 1) * QTransform::fromTranslate(w / 2, h / 2);
        QImage turned(right.size(), QImage::Format_RGB32);
        turned.fill(Qt::black);
        {
            QPainter painter(&turned);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(toedIn);
            painter.drawImage(0, 0, right);
        }
        CStereoPair pair;
        load(pair, left.convertToFormat(QImage::Format_RGB32), turned);
        const AlignResult result = AutoAlign::Align(pair);
        qInfo(
            "toed-in: %s, keystone %d; rows' error left %.3f px (median), %.3f px (90th percentile); %.0f %% "
            "of the picture kept; %.2f %% of the matched pixels in front of the window",
            result.Aligned() ? "aligned" : "refused", int(result.bKeystone), result.dVerticalMedian,
            result.dVerticalP90, 100.0 * pair.m_nOutWidth * pair.m_nOutHeight / (w * h),
            result.dInFrontShare * 100);
        QVERIFY(result.Aligned());
        QVERIFY(result.bKeystone);
        QVERIFY(result.dVerticalP90 <= 1.5);
        QVERIFY(pair.m_nOutWidth * pair.m_nOutHeight >= 0.5 * w * h);
        QVERIFY(result.bDenseWindow && result.dInFrontShare <= 0.02);
    }

    // The window alone on the drawn scene, and the budget around it. The crop narrows the visible
    // width, so the same depth weighs more thousandths of it.
    void windowAndBudget_data()
    {
        QTest::addColumn<double>("behind"); // the setting, thousandths of the visible width
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<DepthReport::Comfort>("comfort");
        QTest::newRow("nearest at the window") << 0.0 << QRect() << DepthReport::kComfortable;
        QTest::newRow("nearest 10 permille behind") << 10.0 << QRect() << DepthReport::kComfortable;
        // 14 pixels of depth over 400 are 35 thousandths: just past the comfortable 33.
        QTest::newRow("cropped a little: strong") << 0.0 << QRect(60, 0, 400, kHeight) << DepthReport::kStrong;
        QTest::newRow("cropped: strong") << 0.0 << QRect(90, 0, 370, kHeight) << DepthReport::kStrong;
        QTest::newRow("cropped more: excessive")
            << 0.0 << QRect(180, 0, 280, kHeight) << DepthReport::kExcessive;
        // The left eye's window has no room to move right: the picture narrows rather than show
        // columns of the right eye that were not shown.
        QTest::newRow("cropped to the right edge")
            << 0.0 << QRect(110, 0, 370, kHeight) << DepthReport::kStrong;
    }
    void windowAndBudget()
    {
        QFETCH(double, behind);
        QFETCH(QRect, crop);
        QFETCH(DepthReport::Comfort, comfort);
        const StereoScene scene(kWidth, kHeight);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1));
        pair.m_nCropX = crop.x();
        pair.m_nCropWidth = crop.width();
        pair.Compose();
        const int visible = pair.m_nOutWidth;

        RightEyeState undo;
        const StereoWindow::Result result = StereoWindow::Set(pair, WindowSetting { behind }, nullptr, &undo);
        QVERIFY(result.Set());
        QCOMPARE(pair.m_nShiftX, result.nShiftX);
        QCOMPARE(pair.m_nShiftY, 0);
        // The box, the nearest part, lies at the window or the setting behind it (the offset rounds
        // up); a crop keeps its visible width.
        const double boxParallax = pair.m_nShiftX - scene.BoxDisparity();
        const double wanted = behind * visible / 1000;
        QVERIFY2(boxParallax >= wanted - 0.3 && boxParallax < wanted + 1.3,
            qPrintable(QString::number(boxParallax)));
        // A crop keeps its visible width where the left eye has room, and the right eye's window stays
        // inside the one it had (a resampled eye may hold nothing beyond it).
        if (crop.isValid()) {
            QVERIFY(Parallax::RightWindow(pair).left() >= crop.left());
            QVERIFY(Parallax::LeftWindow(pair).right() < kWidth);
            const int room = kWidth - crop.right() - 1;
            QCOMPARE(pair.m_nOutWidth, visible - std::max(0, pair.m_nShiftX - room));
        }
        QVERIFY(!undo.right.IsNull() && undo.edits.m_nShiftX == 0);

        const DepthReport report = DepthReport::Of(pair);
        QVERIFY(report.bMeasured && !report.bFlat && !report.bEyesSwapped);
        QVERIFY(std::abs(report.dNearPermille - permille(boxParallax, pair)) < 1.5);
        QVERIFY(std::abs(report.dFarPermille - permille(pair.m_nShiftX - scene.WallDisparity(), pair)) < 1.5);
        QVERIFY(std::abs(report.dDepthPermille - report.dFarPermille + report.dNearPermille) < 1e-9);
        QVERIFY(report.dInFrontShare <= 0.02);
        QCOMPARE(report.comfort, comfort);
        // The documented band: comfortable up to 33 thousandths of span, strong up to 40.
        QCOMPARE(report.comfort,
            report.dDepthPermille <= 33       ? DepthReport::kComfortable
                : report.dDepthPermille <= 40 ? DepthReport::kStrong
                                              : DepthReport::kExcessive);
        QCOMPARE(
            bool(std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kExcessiveDepth)),
            comfort == DepthReport::kExcessive);
        QVERIFY(report.nMatches > 100 && report.dVerticalP90 < 0.5);
    }

    // Swapped eyes are suspected from the order of the half-occluded strips beside the box; a pair
    // with no depth is flat (a pair with nothing to match is no verdict at all: tst_engine_verdicts).
    void swappedAndFlat_data()
    {
        QTest::addColumn<QImage>("left");
        QTest::addColumn<QImage>("right");
        QTest::addColumn<bool>("showSwapped");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<bool>("flat");
        const StereoScene scene(kWidth, kHeight);
        QTest::newRow("in order") << scene.Eye(0) << scene.Eye(1) << false << false << false;
        QTest::newRow("files swapped") << scene.Eye(1) << scene.Eye(0) << false << true << false;
        QTest::newRow("files swapped, shown swapped")
            << scene.Eye(1) << scene.Eye(0) << true << false << false;
        QTest::newRow("in order, shown swapped") << scene.Eye(0) << scene.Eye(1) << true << true << false;
        QTest::newRow("identical eyes") << scene.Eye(0) << scene.Eye(0) << false << false << true;
        QTest::newRow("flat wall, moved")
            << scene.Eye(0) << scene.Eye(0, QTransform::fromTranslate(-6, 0)) << false << false << true;
    }
    void swappedAndFlat()
    {
        QFETCH(QImage, left);
        QFETCH(QImage, right);
        QFETCH(bool, showSwapped);
        QFETCH(bool, swapped);
        QFETCH(bool, flat);
        CStereoPair pair;
        load(pair, left, right);
        pair.m_bSwap = showSwapped;
        pair.Compose();
        DepthMeasurement measured = DepthMeasurement::Measure(pair);
        // The window where it belongs, so that nothing the frame cuts lies in front of it.
        if (!flat) {
            QVERIFY(StereoWindow::Set(pair, WindowSetting(), &measured).Set());
            measured = DepthMeasurement::Measure(pair);
        }
        qInfo("half-occluded strips in order %d, swapped %d", measured.map.nOcclusionsInOrder,
            measured.map.nOcclusionsSwapped);
        const DepthReport report = DepthReport::Judge(pair, measured);
        QCOMPARE(report.bEyesSwapped, swapped);
        QCOMPARE(report.bFlat, flat);
        auto warns = [&](DepthReport::Warning w) {
            return std::count(report.warnings.begin(), report.warnings.end(), w) == 1;
        };
        QCOMPARE(warns(DepthReport::kEyesSwapped), swapped);
        QCOMPARE(warns(DepthReport::kFlat), flat);
        QVERIFY(!report.bViolationLeft && !report.bViolationRight);
    }

    // Something in front of the window cut by a side edge: the box moved to the edge, the wall at the
    // window, so the box lies 14 pixels in front. The automatic floating window covers just that.
    void violations_data()
    {
        QTest::addColumn<double>("move"); // of the whole scene, pixels
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("box inside the frame") << 0.0 << false << false;
        QTest::newRow("box cut by the left edge") << -300.0 << true << false;
        QTest::newRow("box cut by the right edge") << 100.0 << false << true;
    }
    void violations()
    {
        QFETCH(double, move);
        QFETCH(bool, left);
        QFETCH(bool, right);
        const StereoScene scene(kWidth, kHeight);
        const QTransform moved = QTransform::fromTranslate(move, 0);
        CStereoPair pair;
        load(pair, scene.Eye(0, moved), scene.Eye(1, moved));
        pair.m_nShiftX = int(scene.WallDisparity());
        pair.Compose();
        const DepthMeasurement measured = DepthMeasurement::Measure(pair);
        const DepthReport report = DepthReport::Judge(pair, measured);
        QCOMPARE(report.bViolationLeft, left);
        QCOMPARE(report.bViolationRight, right);
        QCOMPARE(std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kViolationLeft),
            qint64(left));
        QCOMPARE(std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kViolationRight),
            qint64(right));

        // The box's side faces the frame edge straight: a straight mask, as deep as the box is in front.
        const FloatingWindow mask = FloatingWindowFit::Automatic(pair, measured);
        const double depth = scene.BoxDisparity() - scene.WallDisparity();
        auto covers = [&](double top, double bottom, bool cut) {
            const double w = pair.m_nOutWidth;
            if (!cut)
                return top == 0 && bottom == 0;
            return std::max(top, bottom) * w >= depth && std::max(top, bottom) * w <= depth + 4;
        };
        QVERIFY2(covers(mask.dLeftTop, mask.dLeftBottom, left),
            qPrintable(QStringLiteral("%1 %2")
                           .arg(mask.dLeftTop * pair.m_nOutWidth)
                           .arg(mask.dLeftBottom * pair.m_nOutWidth)));
        QVERIFY(covers(mask.dRightTop, mask.dRightBottom, right));

        // Straight, the mask lies one pixel beyond the deepest cut, so that the frame is clearly in
        // front of it.
        const EdgeViolations cuts = EdgeViolations::Find(measured.map, pair);
        const FloatingWindow straight = FloatingWindowFit::Automatic(pair, measured, false);
        auto deepest = [](const std::vector<EdgeViolations::Cut>& side) {
            double d = 0;
            for (const EdgeViolations::Cut& c : side)
                d = std::max(d, c.depth);
            return d;
        };
        if (left)
            QVERIFY(std::abs(straight.dLeftTop * pair.m_nOutWidth - (deepest(cuts.left) + 1)) < 1e-6);
        if (right)
            QVERIFY(std::abs(straight.dRightTop * pair.m_nOutWidth - (deepest(cuts.right) + 1)) < 1e-6);
    }

    // A violation is seen once the edge cuts something in front over 1.5 % of the frame's height:
    // the frame shows only the box's lowest rows, a given share of its height.
    void violationHeight_data()
    {
        QTest::addColumn<double>("share"); // of the visible height, the box's rows the frame shows
        QTest::addColumn<bool>("seen");
        QTest::newRow("1 % of the height") << 0.01 << false;
        QTest::newRow("2.5 % of the height") << 0.025 << true;
        QTest::newRow("5 % of the height") << 0.05 << true;
    }
    void violationHeight()
    {
        QFETCH(double, share);
        QFETCH(bool, seen);
        const int height = 1000;
        const StereoScene scene(kWidth, height);
        const QTransform moved = QTransform::fromTranslate(-300, 0);
        CStereoPair pair;
        load(pair, scene.Eye(0, moved), scene.Eye(1, moved));
        pair.m_nShiftX = int(scene.WallDisparity());
        const int boxBottom = int(scene.Box().bottom());
        const int visible = height - boxBottom;
        const int rows = int(std::lround(share * visible / (1 - share)));
        pair.m_nCropY = boxBottom - rows;
        pair.m_nCropHeight = height - pair.m_nCropY;
        pair.Compose();
        const DepthMeasurement measured = DepthMeasurement::Measure(pair);
        const EdgeViolations cuts = EdgeViolations::Find(measured.map, pair);
        qInfo("%d of %d rows show the box; %zu rows cut, %.1f needed", rows, pair.m_nOutHeight, cuts.left.size(),
            EdgeViolations::SeenRows(measured.map, pair));
        QCOMPARE(DepthReport::Judge(pair, measured).bViolationLeft, seen);
    }

    // A plane that comes nearer from top to bottom (a floor), all of it in front of the window: both
    // edges cut it, less deep at the top than at the bottom, so the automatic mask tilts with it, or
    // stays as deep as the deepest cut when straight.
    void tiltedFloatingWindow()
    {
        const StereoScene scene(kWidth, kHeight);
        const double top = 5, bottom = 25; // disparity at the top and the bottom row
        const QTransform sheared(1, 0, 0, -(bottom - top) / kHeight, 1, 0, -top, 0, 1);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(0, sheared));
        pair.m_nCropWidth = 250; // the wall only, left of the box
        pair.Compose();
        const DepthMeasurement measured = DepthMeasurement::Measure(pair);
        const DepthReport report = DepthReport::Judge(pair, measured);
        QVERIFY(report.bViolationLeft && report.bViolationRight);
        const double w = pair.m_nOutWidth;
        const FloatingWindow tilted = FloatingWindowFit::Automatic(pair, measured);
        const FloatingWindow straight = FloatingWindowFit::Automatic(pair, measured, false);
        qInfo("tilted mask %.1f to %.1f px (left), %.1f to %.1f px (right); straight %.1f px",
            tilted.dLeftTop * w, tilted.dLeftBottom * w, tilted.dRightTop * w, tilted.dRightBottom * w,
            straight.dLeftTop * w);
        for (auto [atTop, atBottom] : { std::pair(tilted.dLeftTop, tilted.dLeftBottom),
                 std::pair(tilted.dRightTop, tilted.dRightBottom) }) {
            QVERIFY(atTop * w >= top && atTop * w <= top + 5);
            QVERIFY(atBottom * w >= bottom - 1 && atBottom * w <= bottom + 5);
        }
        QCOMPARE(straight.dLeftTop, straight.dLeftBottom);
        QVERIFY(straight.dLeftTop * w >= bottom - 1 && straight.dLeftTop * w <= bottom + 5);
    }

    // The mask on the eye windows: on the left eye's left edge and the right eye's right edge, its
    // width linear from the top row to the bottom row, whichever window holds which eye.
    void floatingWindowMask_data()
    {
        QTest::addColumn<bool>("swap");
        QTest::newRow("left eye first") << false;
        QTest::newRow("eyes shown swapped") << true;
    }
    void floatingWindowMask()
    {
        QFETCH(bool, swap);
        const int w = 100, h = 10;
        QImage first = Fixtures::solid(w, h, qRgb(200, 200, 200));
        QImage second = Fixtures::solid(w, h, qRgb(100, 100, 100));
        FloatingWindow mask;
        mask.dLeftTop = 0.10;
        mask.dLeftBottom = 0.30;
        mask.dRightTop = mask.dRightBottom = 0.05;
        mask.ApplyTo(first, second, swap);
        const QImage& leftEye = swap ? second : first;
        const QImage& rightEye = swap ? first : second;
        for (int y = 0; y < h; ++y) {
            const double width = (0.10 + 0.20 * (y + 0.5) / h) * w; // 11 at the top row, 29 at the bottom
            QCOMPARE(leftEye.pixel(int(width) - 1, y), qRgb(0, 0, 0));
            QVERIFY(qRed(leftEye.pixel(int(width), y)) > 0);
            QVERIFY(qRed(leftEye.pixel(int(width) + 1, y)) > 90);
            QCOMPARE(rightEye.pixel(w - 5, y), qRgb(0, 0, 0));
            QVERIFY(qRed(rightEye.pixel(w - 6, y)) > 90);
            QVERIFY(qRed(rightEye.pixel(0, y)) > 90);
            QVERIFY(qRed(leftEye.pixel(w - 1, y)) > 90);
        }
        FloatingWindow none;
        QImage untouched = first;
        none.ApplyTo(untouched, second, swap);
        QCOMPARE(untouched, first);
    }

    // The window through a picked point: the box's disparity found by matching around the point, from
    // either eye; a point with nothing to match gives nothing.
    void windowAtPoint_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("rightEye");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<double>("disparity");
        const StereoScene scene(kWidth, kHeight);
        const QPointF box = scene.Box().center();
        QTest::newRow("box, left eye") << box << false << false << scene.BoxDisparity();
        QTest::newRow("box, right eye")
            << box - QPointF(scene.BoxDisparity(), 0) << true << false << scene.BoxDisparity();
        QTest::newRow("box, shown swapped") << box << false << true << scene.BoxDisparity();
        QTest::newRow("wall") << QPointF(100, 100) << false << false << scene.WallDisparity();
    }
    void windowAtPoint()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, rightEye);
        QFETCH(bool, swap);
        QFETCH(double, disparity);
        const StereoScene scene(kWidth, kHeight);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1));
        pair.m_bSwap = swap;
        const std::optional<StereoWindow::PointMatch> match
            = StereoWindow::OffsetAtPoint(pair, point, rightEye);
        QVERIFY(match);
        QVERIFY2(
            std::abs(match->dDisparity - disparity) < 0.5, qPrintable(QString::number(match->dDisparity)));
        QCOMPARE(match->nShiftX, int(std::lround((swap ? -1 : 1) * disparity)));

        CStereoPair flat;
        load(flat, Fixtures::solid(kWidth, kHeight, qRgb(90, 90, 90)),
            Fixtures::solid(kWidth, kHeight, qRgb(90, 90, 90)));
        QVERIFY(!StereoWindow::OffsetAtPoint(flat, point, rightEye));
    }

    // The rows' error the report gives is the one on screen: a right eye drawn 3 pixels low shows it,
    // until the vertical offset takes it back.
    void rowsError_data()
    {
        QTest::addColumn<int>("shiftY");
        QTest::addColumn<double>("error");
        QTest::newRow("right eye 3 px low") << 0 << 3.0;
        QTest::newRow("offset takes it back") << -3 << 0.0;
    }
    void rowsError()
    {
        QFETCH(int, shiftY);
        QFETCH(double, error);
        const StereoScene scene(kWidth, kHeight);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1, QTransform::fromTranslate(0, 3)));
        pair.m_nShiftY = shiftY;
        pair.m_nShiftX = int(scene.BoxDisparity());
        pair.Compose();
        const DepthReport report = DepthReport::Of(pair);
        QVERIFY(std::abs(report.dVerticalMedian - error) < 0.3);
        QCOMPARE(std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kRowsOff),
            qint64(error > 1));
        // Only matched rows give depth: with the offset the box and the wall are measured.
        QCOMPARE(report.bFlat, false);
    }

    // The overlay tints the box warm when the wall is at the window (the box in front), and the wall
    // cool when it lies beyond the far limit.
    void overlay()
    {
        const StereoScene scene(kWidth, kHeight);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1));
        DepthOverlay overlay(DepthMeasurement::Measure(pair).map);
        QVERIFY(!overlay.IsNull());
        const QRectF box(
            scene.Box().topLeft() / overlay.Map().dScaleX, scene.Box().size() / overlay.Map().dScaleX);
        auto count = [&](const QImage& picture, auto test, bool inBox) {
            int n = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    n += test(picture.pixel(x, y))
                        && box.adjusted(-3, -3, 3, 3).contains(x + 0.5, y + 0.5) == inBox;
            return n;
        };
        auto warm = [](QRgb p) { return qAlpha(p) > 0 && qRed(p) > qBlue(p); };
        auto cool = [](QRgb p) { return qAlpha(p) > 0 && qBlue(p) > qRed(p); };

        const QImage& front = overlay.Tint(int(scene.WallDisparity()), false, kWidth - 4, 100);
        const int inBox = count(front, warm, true);
        QVERIFY(inBox > 100);
        QVERIFY(count(front, warm, false) <= inBox / 100); // the matcher's few stray pixels
        QCOMPARE(count(front, cool, true) + count(front, cool, false), 0);

        const QImage& far = overlay.Tint(int(scene.BoxDisparity()) + 1, false, kWidth - 19, 10);
        QCOMPARE(count(far, warm, true) + count(far, warm, false), 0);
        QVERIFY(count(far, cool, false) > 10000);
        QCOMPARE(overlay.SourceRect(pair), QRectF(0, 0, kWidth, kHeight));
    }

    // A keystone: the right eye as toed-in cameras see it, rows converging towards one side. The
    // alignment keeps the perspective terms and brings the rows back.
    void keystone()
    {
        const StereoScene scene(kWidth, kHeight);
        // A turn of the camera about its vertical axis, about the picture's centre.
        QTransform toedIn(1, 0, 0.00012, 0, 1, 0, 0, 0, 1);
        toedIn = QTransform::fromTranslate(-kWidth / 2.0, -kHeight / 2.0) * toedIn
            * QTransform::fromTranslate(kWidth / 2.0, kHeight / 2.0);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1, toedIn));
        const AlignResult result = AutoAlign::Align(pair);
        QVERIFY(result.Aligned());
        QVERIFY(result.bKeystone);
        auto found = [&](QPointF p) {
            const double w = result.m31 * p.x() + result.m32 * p.y() + 1;
            return QPointF((result.m11 * p.x() + result.m12 * p.y() + result.dx) / w,
                (result.m21 * p.x() + result.m22 * p.y() + result.dy) / w);
        };
        double rowError = 0;
        for (QPointF p : { QPointF(0, 0), QPointF(kWidth - 1, 0), QPointF(0, kHeight - 1),
                 QPointF(kWidth - 1, kHeight - 1), QPointF(kWidth / 2.0, kHeight / 2.0) }) {
            const QPointF q = toedIn.map(p + QPointF(0.5, 0.5)) - QPointF(0.5, 0.5);
            rowError = std::max(rowError, std::abs(found(q).y() - p.y()));
        }
        qInfo("keystone: vertical error left %.3f px at the corners, %.3f px (90th percentile) over matches",
            rowError, result.dVerticalP90);
        QVERIFY(rowError < 0.3);
        QVERIFY(result.dVerticalP90 < 0.5);
        QVERIFY(pair.m_nOutWidth * pair.m_nOutHeight > 0.5 * kWidth * kHeight);
    }

    // The right eye's colours shifted (a gain, an offset, a curve per channel): after the match each
    // channel's mean over the shared area lies within 2 levels of the left eye's.
    void colours()
    {
        const StereoScene scene(kWidth, kHeight);
        QImage right = scene.Eye(1);
        for (int y = 0; y < right.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(right.scanLine(y));
            for (int x = 0; x < right.width(); ++x) {
                const QRgb p = row[x];
                row[x] = qRgb(std::min(255, int(qRed(p) * 0.85 + 30)), std::max(0, qGreen(p) - 20),
                    int(255 * std::pow(qBlue(p) / 255.0, 1.3)));
            }
        }
        CStereoPair pair;
        load(pair, scene.Eye(0), right);
        pair.m_nShiftX = 11;
        pair.Compose();
        auto means = [](const CBitmap& eye, QRect area) {
            double sum[3] = {};
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb p = eye.Image().pixel(x, y);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
                }
            const double n = double(area.width()) * area.height();
            return std::vector<double> { sum[0] / n, sum[1] / n, sum[2] / n };
        };
        const QRect leftArea(11, 0, pair.m_nOutWidth, kHeight), rightArea(0, 0, pair.m_nOutWidth, kHeight);
        const std::vector<double> wanted = means(pair.m_bmpLeft, leftArea);
        const std::vector<double> before = means(pair.m_bmpRight, rightArea);
        RightEyeState undo;
        const ColourMatch::Result result = ColourMatch::MatchRightEye(pair, &undo);
        QVERIFY(result.Matched());
        const std::vector<double> after = means(pair.m_bmpRight, rightArea);
        for (int c = 0; c < 3; ++c) {
            qInfo("channel %d: mean %.2f, right eye %.2f before, %.2f after", c, wanted[c], before[c],
                after[c]);
            QVERIFY(std::abs(before[c] - wanted[c]) > 5);
            QVERIFY(std::abs(after[c] - wanted[c]) <= 2);
            QVERIFY(std::abs(result.after[c] - (after[c] - wanted[c])) < 1e-6);
        }
        AutoAlign::Restore(pair, undo);
        QCOMPARE(means(pair.m_bmpRight, rightArea), before);
    }
};

QTEST_GUILESS_MAIN(TestDepth)
#include "tst_engine_depth.moc"
