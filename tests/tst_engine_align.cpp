#include "engine/align/AutoAlign.h"
#include "engine/align/ProjectiveRectification.h"
#include "engine/align/RowsError.h"
#include "engine/pair/StereoPair.h"

#include "DenseRows.h"
#include "EyeFiles.h"
#include "Fixtures.h"
#include "LayeredScene.h"
#include "PairState.h"
#include "StereoScene.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

// Automatic alignment on a scene with depth drawn in code: a textured wall and, in front of it, a
// sparsely textured box that holds few of the features. The right eye is drawn turned, scaled and
// moved by a known transform; the alignment must undo all of it but the horizontal disparity.
class TestAlign : public QObject {
    Q_OBJECT

    EyeFiles m_files;

    static constexpr int kWidth = 480, kHeight = 360;

    void load(CStereoPair& pair, const QImage& left, const QImage& right)
    {
        m_files.Load(pair, left, right);
        QVERIFY(pair.m_bLoaded);
    }

    // Equal dots on a regular grid, moved right by shift.
    static QImage repeated(int shift)
    {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(qRgb(200, 200, 200));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40));
        for (int y = -24; y < kHeight + 24; y += 24)
            for (int x = -24; x < kWidth + 24; x += 24)
                painter.drawEllipse(QPointF(x + shift, y), 6, 6);
        return image;
    }

    // The turn of a camera about its vertical axis by degrees, as a transform of its pixels (focal
    // length focal pixels, about the picture's centre): what toeing in does to an eye.
    static QTransform yawed(double degrees, double focal)
    {
        const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
        const double cx = (kWidth - 1) / 2.0, cy = (kHeight - 1) / 2.0;
        // K R K^-1 about the centre, written for QTransform's row vectors.
        const double h[3][3] = { { c, 0, s * focal }, { 0, 1, 0 }, { -s / focal, 0, c } };
        QTransform k(h[0][0], h[1][0], h[2][0], h[0][1], h[1][1], h[2][1], h[0][2], h[1][2], h[2][2]);
        return QTransform::fromTranslate(-cx, -cy) * k * QTransform::fromTranslate(cx, cy);
    }

    // Depth at the picture's edges: a far wall and two near bands (LayeredScene.h) this much nearer.
    static constexpr int kNear = 36;
    static QImage layered(int eye, const QTransform& sceneToImage = QTransform())
    {
        return LayeredEye(kWidth, kHeight, eye, kNear, sceneToImage);
    }

    // The rows' error left between the eyes as they are, at points of a grid over the crop, each found
    // wherever its depth put it along the row: about the window's offset (which the alignment set from
    // the nearest part, the bands), as far as the wall behind them and a margin.
    static RowsErrorFigures rowsLeft(const CStereoPair& pair)
    {
        const QRect crop = pair.m_nCropWidth ? QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight)
                                             : QRect(0, 0, pair.m_nWidth, pair.m_nHeight);
        std::vector<FeatureMatch> points;
        for (int y = crop.top() + 30; y < crop.bottom() - 30; y += 10)
            for (int x = crop.left() + 50; x < crop.right() - 50; x += 10)
                points.push_back({ double(x), double(y), x - pair.m_nShiftX + kNear / 2.0, double(y) });
        return RowsError::Measure(pair.m_bmpLeft, pair.m_bmpRight, points, 12, kNear / 2.0 + 24);
    }

private:
    // Loads a real pair by its paths under $VIZPAIR_REAL_PAIRS; false when the files are not there.
    static bool loadRealPair(CStereoPair& pair, const QString& left, const QString& right)
    {
        const QDir root(qEnvironmentVariable("VIZPAIR_REAL_PAIRS"));
        if (root.path().isEmpty() || !QFile::exists(root.filePath(left)) || !QFile::exists(root.filePath(right)))
            return false;
        CDC dc;
        pair.LoadPair(root.filePath(left), root.filePath(right), &dc);
        return true;
    }

private slots:
    void initTestCase() { QVERIFY(m_files.IsValid()); }

    void realigns_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<int>("featureSide"); // longer side of the copies the features are found on
        QTest::newRow("turned, enlarged, lowered") << 1.5 << 1.02 << QPointF(3, 6) << false << kWidth;
        QTest::newRow("turned back, reduced, raised") << -2.5 << 0.97 << QPointF(-5, -9) << false << kWidth;
        QTest::newRow("eyes shown swapped") << 1.0 << 1.01 << QPointF(0, 4) << true << kWidth;
        QTest::newRow("already aligned") << 0.0 << 1.0 << QPointF(0, 0) << false << kWidth;
        // Features found on copies of a third of the size, the transform applied at full size.
        QTest::newRow("from reduced copies") << 1.5 << 1.02 << QPointF(3, 6) << false << kWidth / 3;
    }
    void realigns()
    {
        QFETCH(double, degrees);
        QFETCH(double, scale);
        QFETCH(QPointF, shift);
        QFETCH(bool, swap);
        QFETCH(int, featureSide);
        const StereoScene scene(kWidth, kHeight);
        const QTransform applied = scene.Misalignment(degrees, scale, shift);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1, applied));
        pair.m_bSwap = swap;
        pair.m_nShiftX = 11; // earlier hand edits are replaced
        pair.m_nShiftY = -3;
        pair.m_nCropX = 5;
        pair.m_nCropWidth = 100;
        pair.Compose();
        const PairState before(pair);

        RightEyeState undo;
        const AlignResult result = AutoAlign::Align(pair, &undo, featureSide);
        QVERIFY(result.Aligned());
        QCOMPARE(pair.m_nShiftY, 0);
        QCOMPARE(pair.m_nMode, 0);
        QVERIFY(std::abs(result.dRotation + degrees) < 0.1);
        QVERIFY(std::abs(result.dScale * scale - 1) < 0.002);

        // The found mapping after the applied one, in pixel-centre coordinates: rows must come back
        // to where they were, columns may move by a constant.
        auto found = [&](QPointF p) {
            return QPointF(result.m11 * p.x() + result.m12 * p.y() + result.dx,
                result.m21 * p.x() + result.m22 * p.y() + result.dy);
        };
        auto both = [&](QPointF p) { return found(applied.map(p + QPointF(0.5, 0.5)) - QPointF(0.5, 0.5)); };
        double rowError = 0;
        for (QPointF p : { QPointF(0, 0), QPointF(kWidth - 1, 0), QPointF(0, kHeight - 1),
                 QPointF(kWidth - 1, kHeight - 1), QPointF(kWidth / 2.0, kHeight / 2.0) })
            rowError = std::max(rowError, std::abs(both(p).y() - p.y()));
        qInfo("vertical error left: %.3f px; turn %.3f deg, scale %.5f, %d of %d matches agree", rowError,
            result.dRotation, result.dScale, result.nInliers, result.nMatches);
        QVERIFY(rowError < 0.3);

        // The nearest part of the scene lies at the window, the rest behind it. That is the box, or,
        // with the eyes shown swapped (depth reversed), the wall. On screen a disparity D becomes the
        // second picture's x less the first's, plus the offset, after the right eye moved by h. The
        // offset is rounded up, so that the nearest part is never in front: it lies up to a pixel
        // behind the window, give or take the matcher's fraction of a pixel.
        const QPointF centre(kWidth / 2.0, kHeight / 2.0);
        const double h = both(centre).x() - centre.x();
        auto onScreen = [&](double d) { return (swap ? d - h : h - d) + pair.m_nShiftX; };
        const double nearer = swap ? onScreen(scene.WallDisparity()) : onScreen(scene.BoxDisparity());
        const double farther = swap ? onScreen(scene.BoxDisparity()) : onScreen(scene.WallDisparity());
        QVERIFY2(nearer > -0.3 && nearer < 1.3, qPrintable(QString::number(nearer)));
        QVERIFY(result.bDenseWindow);
        QVERIFY(!result.bKeystone);
        QVERIFY(farther > 10);

        // The crop keeps to what both eyes cover: no black from past the turned eye's edges.
        QVERIFY(pair.m_nOutWidth > kWidth * 0.8 && pair.m_nOutHeight > kHeight * 0.8);
        const CDC& composite = *pair.GetCompositeDC();
        for (int y = 0; y < pair.m_nOutHeight; ++y)
            for (int x = 0; x < 2 * pair.m_nOutWidth; ++x) {
                const QRgb p = composite.GetPixel(x, y);
                if (qRed(p) < 25 && qGreen(p) < 25 && qBlue(p) < 25)
                    QFAIL(qPrintable(QStringLiteral("black at %1, %2").arg(x).arg(y)));
            }

        AutoAlign::Restore(pair, undo);
        compareVisibleState(PairState(pair), before);
    }

    // Pairs with nothing to agree on are left exactly as they were.
    void refuses_data()
    {
        QTest::addColumn<QImage>("left");
        QTest::addColumn<QImage>("right");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("reason");
        QTest::newRow("unrelated pictures")
            << StereoScene(kWidth, kHeight, 7).Eye(0) << StereoScene(kWidth, kHeight, 99).Eye(0)
            << int(AlignResult::kNoAgreement) << int(AlignResult::kDifferentScenes);
        // Detail enough in both eyes, but every feature looks like many others (a fence, a facade of
        // equal windows): few matches, not little detail.
        QTest::newRow("repeated detail")
            << repeated(0) << repeated(5) << int(AlignResult::kNoAgreement) << int(AlignResult::kFewMatches);
        // A turn past the 20° that a stereo pair can have: two different pictures, however well they
        // match.
        QTest::newRow("turned 25 degrees") << StereoScene(kWidth, kHeight).Eye(0)
                                           << StereoScene(kWidth, kHeight).Eye(1,
                                                  StereoScene(kWidth, kHeight).Misalignment(25, 1, QPointF()))
                                           << int(AlignResult::kNoAgreement) << int(AlignResult::kStrongTurn);
        // Matches that agree once the right eye is shrunk by 40 %: no camera of a pair does that.
        QTest::newRow("scaled by 0.6") << StereoScene(kWidth, kHeight).Eye(0)
                                       << StereoScene(kWidth, kHeight).Eye(1,
                                              StereoScene(kWidth, kHeight).Misalignment(0, 0.6, QPointF()))
                                       << int(AlignResult::kNoAgreement) << int(AlignResult::kTooDistorting);
        QTest::newRow("flat wall") << Fixtures::solid(kWidth, kHeight, qRgb(90, 120, 150))
                                   << Fixtures::solid(kWidth, kHeight, qRgb(92, 121, 150))
                                   << int(AlignResult::kTooFewFeatures) << int(AlignResult::kLittleDetail);
        QTest::newRow("one eye flat")
            << StereoScene(kWidth, kHeight).Eye(0) << Fixtures::solid(kWidth, kHeight, qRgb(60, 60, 60))
            << int(AlignResult::kTooFewFeatures) << int(AlignResult::kLittleDetail);
    }
    void refuses()
    {
        QFETCH(QImage, left);
        QFETCH(QImage, right);
        QFETCH(int, outcome);
        QFETCH(int, reason);
        CStereoPair pair;
        load(pair, left, right);
        pair.m_nShiftX = 2;
        pair.Compose();
        const PairState before(pair);
        RightEyeState undo;
        const AlignResult result = AutoAlign::Align(pair, &undo);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(int(result.reason), reason);
        // Each reason has its own sentence in both languages.
        QVERIFY(result.Text().source && result.Text().english);
        for (int other = AlignResult::kLittleDetail; other <= AlignResult::kOutOfMemory; ++other) {
            AlignResult different;
            different.reason = AlignResult::Reason(other);
            QCOMPARE(qstrcmp(different.Text().source, result.Text().source) == 0, other == reason);
        }
        compareState(PairState(pair), before);
        QVERIFY(undo.right.IsNull());
    }

    // A pair already on its rows is left as it came: resampling it could only blur it and move its rows
    // by the fit's noise. The window and the crop are still set.
    void leavesExactPairAsItCame()
    {
        const StereoScene scene(kWidth, kHeight);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1));
        pair.m_nShiftX = 11;
        pair.Compose();
        const QImage right = pair.m_bmpRight.Image().copy();
        RightEyeState undo;
        const AlignResult result = AutoAlign::Align(pair, &undo);
        QVERIFY(result.Aligned());
        QVERIFY(result.bUntouched);
        QVERIFY(PairState::samePixels(pair.m_bmpRight.Image(), right));
        QCOMPARE(result.dRotation, 0.0);
        QCOMPARE(result.dScale, 1.0);
        // The box, the nearest part, lies at the window (rounded up to a whole pixel behind it).
        QVERIFY2(std::abs(pair.m_nShiftX - scene.BoxDisparity()) <= 1.3, qPrintable(QString::number(pair.m_nShiftX)));
        QVERIFY(result.nJudged >= 8);
        QVERIFY(result.dJudgedP90 < 0.5);
    }

    // A right eye that no model of the rows can put back (drawn through a strongly distorting lens
    // that the left eye's camera lacks): the result is applied, so that it can be looked at and undone,
    // but said to be no alignment, with the rows' error judged at full size.
    void judgesRowsLeftOff()
    {
        const StereoScene scene(kWidth, kHeight);
        CStereoPair pair;
        load(pair, scene.Eye(0), Fixtures::barrel(scene.Eye(1), 0.12));
        const PairState before(pair);
        RightEyeState undo;
        const AlignResult result = AutoAlign::Align(pair, &undo);
        qInfo("judged on %d points: median %.2f, p90 %.2f px", result.nJudged, result.dJudgedMedian, result.dJudgedP90);
        QCOMPARE(int(result.outcome), int(AlignResult::kJudgedOff));
        QCOMPARE(int(result.reason), int(AlignResult::kRowsLeftOff));
        QVERIFY(!result.Aligned());
        QVERIFY(result.Changed());
        QVERIFY2(result.dJudgedP90 > AlignResult::kMaxRowsP90, qPrintable(QString::number(result.dJudgedP90)));
        QVERIFY(result.English().contains(QString::number(result.dJudgedP90, 'f', 1) + QStringLiteral(" px")));
        QVERIFY(!undo.right.IsNull());
        AutoAlign::Restore(pair, undo);
        compareVisibleState(PairState(pair), before);
    }

    // The rows' error at full size: a right eye drawn lower by a known fraction of a pixel, the points
    // expected where they were in the left eye, is found that much lower wherever there is texture.
    void measuresRowsError_data()
    {
        QTest::addColumn<double>("lowered");
        QTest::addColumn<double>("expected"); // the position given for the right eye, off by this
        QTest::newRow("on its rows") << 0.0 << 0.0;
        QTest::newRow("a third of a pixel lower") << 0.33 << 0.0;
        QTest::newRow("two and a half pixels lower") << 2.5 << 0.0;
        QTest::newRow("lowered, expected lower") << 2.5 << 2.0;
    }
    void measuresRowsError()
    {
        QFETCH(double, lowered);
        QFETCH(double, expected);
        const StereoScene scene(kWidth, kHeight);
        QTransform down;
        down.translate(0, lowered);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(0, down));
        std::vector<FeatureMatch> points;
        for (int y = 40; y < kHeight - 40; y += 20)
            for (int x = 40; x < kWidth - 40; x += 20)
                points.push_back({ double(x), double(y), double(x), y + expected });
        const RowsErrorFigures figures = RowsError::Measure(pair.m_bmpLeft, pair.m_bmpRight, points, 4);
        QVERIFY(figures.nPoints > int(points.size()) / 2);
        QVERIFY2(std::abs(figures.dMedian - lowered) < 0.12, qPrintable(QString::number(figures.dMedian)));
        QVERIFY(figures.dP90 >= figures.dMedian && figures.dP90 < lowered + 0.3);
        // Eyes of different sizes give nothing.
        CBitmap smaller;
        QVERIFY(smaller.Attach(QImage(10, 10, QImage::Format_RGB32)));
        QCOMPARE(RowsError::Measure(pair.m_bmpLeft, smaller, points, 4).nPoints, 0);
    }

    // Corners found along the rows without features: on a scene with a chart of 24 px squares, the right
    // eye moved across (and down) by a known amount, every corner kept is found where it truly lies, also
    // when the move is a whole period of the chart, which puts a twin of each inner corner where it was.
    void findsCornersAlongRows_data()
    {
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::newRow("moved across") << 30 << 0;
        QTest::newRow("moved across by the chart's period") << 48 << 0;
        QTest::newRow("moved across and 3 px down") << 30 << 3;
    }
    void findsCornersAlongRows()
    {
        QFETCH(int, across);
        QFETCH(int, down);
        const StereoScene scene(kWidth, kHeight);
        QImage left = scene.Eye(0);
        {
            QPainter painter(&left);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x)
                    painter.fillRect(120 + 24 * x, 80 + 24 * y, 24, 24, (x + y) % 2 ? Qt::black : Qt::white);
        }
        QImage right(left.size(), QImage::Format_RGB32);
        right.fill(Qt::gray);
        {
            QPainter painter(&right);
            painter.drawImage(-across, down, left);
        }
        CStereoPair pair;
        load(pair, left, right);
        const std::vector<FeatureMatch> corners = RowsError::Corners(
            pair.m_bmpLeft, pair.m_bmpRight, QRect(0, 0, kWidth, kHeight), 800, 0, 100, 8, 1500);
        int onChart = 0;
        for (const FeatureMatch& m : corners) {
            QVERIFY2(std::abs(m.xl - m.xr - across) <= 1.5 && std::abs(m.yr - m.yl - down) <= 1.5,
                qPrintable(QStringLiteral("(%1, %2) found at (%3, %4)").arg(m.xl).arg(m.yl).arg(m.xr).arg(m.yr)));
            onChart += QRect(120, 80, 240, 192).contains(QPoint(int(m.xl), int(m.yl)));
        }
        QVERIFY2(corners.size() >= 30, qPrintable(QString::number(corners.size())));
        QVERIFY(onChart > 0); // the chart's outer corners have no twin
    }

    // Pairs whose rows' error grows with depth, which no mapping of the right eye alone puts right:
    // toed-in cameras (both eyes turned towards each other), and a wide-angle lens whose barrel
    // distortion bends the rows of both eyes apart where they see different depths. Both eyes are
    // resampled, and the rows come out within the judge's bound everywhere in the crop.
    void alignsBothEyes_data()
    {
        QTest::addColumn<QImage>("left");
        QTest::addColumn<QImage>("right");
        QTest::addColumn<bool>("lens");
        const StereoScene scene(kWidth, kHeight);
        const double focal = 1.7 * kWidth / 2;
        QTest::newRow("toed in") << layered(0, yawed(8, focal)) << layered(1, yawed(-8, focal)) << false;
        QTest::newRow("wide-angle lens") << Fixtures::barrel(layered(0), 0.15)
                                         << Fixtures::barrel(layered(1, scene.Misalignment(1.0, 1.0, QPointF(0, 4))), 0.15)
                                         << true;
    }
    void alignsBothEyes()
    {
        QFETCH(QImage, left);
        QFETCH(QImage, right);
        QFETCH(bool, lens);
        CStereoPair pair;
        load(pair, left, right);
        const RowsErrorFigures before = rowsLeft(pair);
        const PairState asCame(pair);
        RightEyeState undo;
        const AlignResult result = AutoAlign::Align(pair, &undo);
        const RowsErrorFigures after = rowsLeft(pair);
        qInfo("rows before %.2f / %.2f, after %.2f / %.2f px (%d points); judged %.2f / %.2f; both %d, radial %.3f",
            before.dMedian, before.dP90, after.dMedian, after.dP90, after.nPoints, result.dJudgedMedian,
            result.dJudgedP90, result.bBothEyes, result.dRadial);
        QVERIFY(result.Aligned());
        QVERIFY(result.bBothEyes);
        QCOMPARE(result.dRadial != 0, lens);
        QVERIFY(after.nPoints > 100);
        QVERIFY2(after.dP90 < 1.0, qPrintable(QString::number(after.dP90)));
        QVERIFY(pair.m_nOutWidth > kWidth * 0.6 && pair.m_nOutHeight > kHeight * 0.6);
        // Undone, both eyes are as they came.
        AutoAlign::Restore(pair, undo);
        compareVisibleState(PairState(pair), asCame);
    }

    // Real pairs that photographers bring (Debian's, put in $VIZPAIR_REAL_PAIRS by test.sh): a pair
    // already exact stays as it came; a rectified one keeps to its floor; rig pairs through a lens that
    // bends their rows are aligned with both eyes and the lens taken out, their rows judged at full size.
    void realPairs_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("untouched");
        QTest::addColumn<bool>("lens");
        QTest::addColumn<double>("maxMedian");
        QTest::addColumn<double>("maxP90");
        QTest::newRow("render, already exact") << "opencv/ambush_5_left.jpg"
                                               << "opencv/ambush_5_right.jpg" << true << false << 0.3 << 1.0;
        QTest::newRow("rectified") << "opencv/aloeL.jpg" << "opencv/aloeR.jpg" << false << false << 0.15 << 0.3;
        QTest::newRow("wide-angle rig") << "mrpt/2_left.jpg" << "mrpt/2_right.jpg" << false << true << 0.6 << 1.5;
        QTest::newRow("rig through its lens") << "opencv/left07.jpg" << "opencv/right07.jpg" << false << true << 0.6
                                              << 1.5;
    }
    void realPairs()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, untouched);
        QFETCH(bool, lens);
        QFETCH(double, maxMedian);
        QFETCH(double, maxP90);
        CStereoPair pair;
        if (!loadRealPair(pair, left, right))
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        QVERIFY(pair.m_bLoaded);
        const QImage rightAsCame = pair.m_bmpRight.Image().copy();
        const AlignResult result = AutoAlign::Align(pair);
        qInfo("judged on %d points: %.2f / %.2f px; untouched %d, both eyes %d, radial %.3f", result.nJudged,
            result.dJudgedMedian, result.dJudgedP90, result.bUntouched, result.bBothEyes, result.dRadial);
        QVERIFY(result.Aligned());
        QCOMPARE(result.bUntouched, untouched);
        QCOMPARE(PairState::samePixels(pair.m_bmpRight.Image(), rightAsCame), untouched);
        QCOMPARE(result.bBothEyes && result.dRadial != 0, lens);
        QVERIFY(result.nJudged >= 5); // a small pair holds few matches to hold out
        QVERIFY2(result.dJudgedMedian <= maxMedian && result.dJudgedP90 <= maxP90,
            qPrintable(QStringLiteral("%1 / %2").arg(result.dJudgedMedian).arg(result.dJudgedP90)));
    }

    // Every real pair that aligns, judged at full size: the judge's 90th percentile is that of the dense
    // measure (corners found along the rows, tests/DenseRows.h) within 0.3 px, so a good alignment is not
    // failed and a bad one does not pass. A feature measure (SIFT, ratio test) misses the chart's
    // repeated squares, where a model fitted to the background leaves rows 4 to 8 px apart (rig 02), and
    // reads rig 14 as off. Beyond 2 px the figure depends on how far a miss counts (the judge counts one
    // as its search, 4 px on these small eyes; the dense measure as 8): both only need to say off. An alignment no better than the eyes as they came leaves them so (the render, the
    // rectified motorcycle pair).
    void judgeAgreesWithDenseMeasure_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("untouched");
        const int aligned = AlignResult::kAligned, off = AlignResult::kJudgedOff;
        QTest::newRow("rectified aloe") << "opencv/aloeL.jpg" << "opencv/aloeR.jpg" << aligned << false;
        QTest::newRow("render") << "opencv/ambush_5_left.jpg" << "opencv/ambush_5_right.jpg" << aligned << true;
        QTest::newRow("motorcycle") << "skimage/motorcycle_left.png" << "skimage/motorcycle_right.png" << aligned
                                    << true;
        const QList<QPair<int, bool>> rigs { { 1, true }, { 2, false }, { 3, false }, { 4, false }, { 6, true },
            { 7, true }, { 9, false }, { 11, false }, { 12, false }, { 13, true }, { 14, true } };
        for (const auto& [n, good] : rigs)
            QTest::newRow(qPrintable(QStringLiteral("rig %1").arg(n, 2, 10, QLatin1Char('0'))))
                << QStringLiteral("opencv/left%1.jpg").arg(n, 2, 10, QLatin1Char('0'))
                << QStringLiteral("opencv/right%1.jpg").arg(n, 2, 10, QLatin1Char('0')) << (good ? aligned : off)
                << false;
        QTest::newRow("wide-angle rig 2") << "mrpt/2_left.jpg" << "mrpt/2_right.jpg" << aligned << false;
        // Charts filling wide-angle pictures, short of matches until matched again near where their
        // homography puts each feature: 3 aligns, 1 is found off (no longer refused for lack of matches).
        QTest::newRow("wide-angle rig 3") << "mrpt/3_left.jpg" << "mrpt/3_right.jpg" << aligned << false;
        QTest::newRow("wide-angle rig 1") << "mrpt/1_left.jpg" << "mrpt/1_right.jpg" << off << false;
    }
    void judgeAgreesWithDenseMeasure()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, outcome);
        QFETCH(bool, untouched);
        CStereoPair pair;
        if (!loadRealPair(pair, left, right))
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        QVERIFY(pair.m_bLoaded);
        const AlignResult result = AutoAlign::Align(pair);
        const QRect crop = pair.m_nCropWidth
            ? QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight)
            : QRect(0, 0, pair.m_nWidth, pair.m_nHeight);
        const DenseRows::Figures dense = DenseRows::Measure(pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), crop);
        qInfo("judged %.2f / %.2f px on %d points, dense %.2f / %.2f on %d; %s", result.dJudgedMedian,
            result.dJudgedP90, result.nJudged, dense.median, dense.p90, dense.count, qPrintable(result.English()));
        QVERIFY(dense.count >= 20);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.bUntouched, untouched);
        QCOMPARE(dense.p90 > AlignResult::kMaxRowsP90, outcome == AlignResult::kJudgedOff);
        if (outcome == AlignResult::kJudgedOff)
            QVERIFY(result.English().contains(QString::number(result.dJudgedP90, 'f', 1)));
        if (dense.p90 <= 2.0)
            QVERIFY2(std::abs(result.dJudgedP90 - dense.p90) <= 0.3,
                qPrintable(QStringLiteral("%1 / %2").arg(result.dJudgedP90).arg(dense.p90)));
    }

    // Matches of a scene seen by two cameras a baseline apart, each turned inwards by yaw degrees
    // (and the right one rolled), 640 x 480 eyes of focal length 500 px, points within both.
    static std::vector<FeatureMatch> toedInMatches(double yaw, double roll, int count)
    {
        const double f = 500, cx = 319.5, cy = 239.5;
        auto turn = [](double yawDeg, double rollDeg) {
            const double a = yawDeg * M_PI / 180, r = rollDeg * M_PI / 180;
            return cv::Matx33d(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a))
                * cv::Matx33d(std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1);
        };
        // World to camera: the left camera at the origin, the right one 1 to its right.
        const cv::Matx33d leftTurn = turn(yaw, 0).t(), rightTurn = turn(-yaw, roll).t();
        const cv::Vec3d rightAt(1, 0, 0);
        cv::RNG random(7);
        std::vector<FeatureMatch> matches;
        while (int(matches.size()) < count) {
            // Around the point both cameras look at, 1.9 units ahead, near and far of it.
            const cv::Vec3d p(random.uniform(-1.5, 2.5), random.uniform(-1.2, 1.2), random.uniform(1.2, 5.0));
            const cv::Vec3d l = leftTurn * p, r = rightTurn * (p - rightAt);
            if (l[2] <= 0.1 || r[2] <= 0.1)
                continue;
            const FeatureMatch m { cx + f * l[0] / l[2] + random.gaussian(0.15),
                cy + f * l[1] / l[2] + random.gaussian(0.15), cx + f * r[0] / r[2] + random.gaussian(0.15),
                cy + f * r[1] / r[2] + random.gaussian(0.15) };
            if (m.xl >= 0 && m.xl < 640 && m.yl >= 0 && m.yl < 480 && m.xr >= 0 && m.xr < 640 && m.yr >= 0
                && m.yr < 480)
                matches.push_back(m);
        }
        return matches;
    }

    // Cameras turned inwards by 15 degrees each (30 apart), the right one also rolled: fitted on some
    // matches, the rows of the others meet within the noise, and the crop keeps a good part of both
    // pictures at about their own scale.
    void projectiveRectificationOfTurnedCameras_data()
    {
        QTest::addColumn<double>("yaw");
        QTest::addColumn<double>("roll");
        QTest::newRow("toed in 2 x 15 degrees") << 15.0 << 0.0;
        QTest::newRow("toed in 2 x 15 degrees, rolled 8") << 15.0 << 8.0;
        QTest::newRow("toed in 2 x 20 degrees, rolled -5") << 20.0 << -5.0;
    }
    void projectiveRectificationOfTurnedCameras()
    {
        QFETCH(double, yaw);
        QFETCH(double, roll);
        const std::vector<FeatureMatch> matches = toedInMatches(yaw, roll, 300);
        std::vector<int> fit, held;
        for (int i = 0; i < int(matches.size()); ++i)
            (i % 5 == 4 ? held : fit).push_back(i);
        Rectification model;
        double kept = 0;
        QVERIFY(ProjectiveRectifying::Fit(matches, fit, 640, 480, 1.0, model, &kept));
        std::vector<double> rows;
        for (int i : held)
            rows.push_back(std::abs(model.RowResidual(matches[size_t(i)])));
        std::sort(rows.begin(), rows.end());
        const double p90 = rows[size_t(0.9 * double(rows.size() - 1))];
        qInfo("held-out rows' error p90 %.3f px, kept %.2f", p90, kept);
        QVERIFY2(p90 <= 0.6, qPrintable(QString::number(p90)));
        QVERIFY2(kept >= 0.4 && kept <= 1.0, qPrintable(QString::number(kept)));
        // Each eye's centre lands inside the frame, and a pixel there stays about a pixel across.
        for (int eye = 0; eye < 2; ++eye) {
            double x, y, x1, y1;
            model.Map(eye, 319.5, 239.5, x, y);
            model.Map(eye, 320.5, 239.5, x1, y1);
            QVERIFY(x >= 0 && x < 640 && y >= 0 && y < 480);
            const double across = std::hypot(x1 - x, y1 - y);
            QVERIFY2(across > 0.5 && across < 2, qPrintable(QString::number(across)));
        }
    }

    // A hand-held pair shot toed in, the cameras turned about 30 degrees apart (rows 34 / 57 px apart as
    // it came): beyond any camera's turn, it is rectified from its own epipolar geometry. The rows are
    // measured by the independent measure inside the crop, and the crop keeps close to half of the
    // picture (both views share about two thirds of it).
    // Given right first, the eyes' rows are still put right.
    void handHeldPairRectified_data()
    {
        QTest::addColumn<bool>("rightFirst");
        QTest::newRow("as shot") << false;
        QTest::newRow("files given right first") << true;
    }
    void handHeldPairRectified()
    {
        QFETCH(bool, rightFirst);
        QString left = QStringLiteral("opencv/left.jpg"), right = QStringLiteral("opencv/right.jpg");
        if (rightFirst)
            std::swap(left, right);
        CStereoPair pair;
        if (!loadRealPair(pair, left, right))
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        QVERIFY(pair.m_bLoaded);
        const QImage leftAsCame = pair.m_bmpLeft.Image().copy(), rightAsCame = pair.m_bmpRight.Image().copy();
        RightEyeState undo;
        const AlignResult result = AutoAlign::Align(pair, &undo);
        QVERIFY2(result.Aligned(), qPrintable(result.English()));
        QVERIFY(result.bBothEyes && !result.bUntouched);
        const QRect crop(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight);
        QVERIFY(!crop.isEmpty() && QRect(0, 0, pair.m_nWidth, pair.m_nHeight).contains(crop));
        const double kept = double(crop.width() - std::abs(pair.m_nShiftX)) * crop.height()
            / (double(pair.m_nWidth) * pair.m_nHeight);
        const DenseRows::Figures dense = DenseRows::Measure(pair.m_bmpLeft.Image(), pair.m_bmpRight.Image(), crop);
        qInfo("judged %.2f / %.2f px on %d points, dense %.2f / %.2f on %d, kept %.0f %% (crop %d x %d, "
              "offset %d)",
            result.dJudgedMedian, result.dJudgedP90, result.nJudged, dense.median, dense.p90, dense.count,
            kept * 100, crop.width(), crop.height(), pair.m_nShiftX);
        // The files given right first keep little of the picture (the window below): few corners.
        QVERIFY(dense.count >= 10);
        QVERIFY2(dense.p90 <= AlignResult::kMaxRowsP90, qPrintable(QString::number(dense.p90)));
        QVERIFY(result.dJudgedP90 <= AlignResult::kMaxRowsP90);
        // Given right first, the far background comes out in front and the window goes to it, 186 px
        // across: the eyes' order is the user's to set right (--swap), the rows are the aligner's.
        if (!rightFirst)
            QVERIFY2(kept >= 0.45, qPrintable(QString::number(kept)));
        // Both eyes were resampled, and both come back.
        AutoAlign::Restore(pair, undo);
        QVERIFY(PairState::samePixels(pair.m_bmpLeft.Image(), leftAsCame));
        QVERIFY(PairState::samePixels(pair.m_bmpRight.Image(), rightAsCame));
    }

    void refusesWithoutPair()
    {
        CStereoPair pair;
        QCOMPARE(int(AutoAlign::Align(pair).outcome), int(AlignResult::kNotLoaded));
        QVERIFY(!AutoAlign::AdjustRightEye(pair, 0.1, 1.0));
        QVERIFY(!pair.m_bLoaded);
    }

    // The fine hand: a quarter turn and a doubling show the sense (clockwise), the centre and that
    // whole pixels land on whole pixels; the crop then keeps to what the turned eye covers.
    void adjustsRightEye_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("cropped");
        QTest::newRow("quarter turn clockwise") << 90.0 << 1.0 << true;
        QTest::newRow("quarter turn back") << -90.0 << 1.0 << true;
        QTest::newRow("doubled: covers the whole eye") << 0.0 << 2.0 << false;
    }
    void adjustsRightEye()
    {
        QFETCH(double, degrees);
        QFETCH(double, scale);
        QFETCH(bool, cropped);
        const int n = 41, c = 20; // odd, so that the centre is a pixel
        CStereoPair pair;
        load(pair, Fixtures::numbered(n, n, 1), Fixtures::numbered(n, n, 2));
        const PairState before(pair);
        RightEyeState undo;
        QVERIFY(AutoAlign::AdjustRightEye(pair, degrees, scale, &undo));
        const double t = degrees * M_PI / 180;
        const int cs = int(std::lround(std::cos(t) * scale)), sn = int(std::lround(std::sin(t) * scale));
        for (const QPoint& p : { QPoint(c + 5, c), QPoint(c, c + 3), QPoint(c - 4, c - 6), QPoint(c, c) }) {
            const int dx = p.x() - c, dy = p.y() - c;
            const QPoint moved(c + cs * dx - sn * dy, c + sn * dx + cs * dy);
            QCOMPARE(pair.m_dcRight.GetPixel(moved.x(), moved.y()), Fixtures::code(2, p.x(), p.y()));
        }
        QCOMPARE(pair.m_dcLeft.GetPixel(3, 4), Fixtures::code(1, 3, 4));
        const QRect crop(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight);
        if (cropped) {
            QVERIFY(QRect(0, 0, n, n).contains(crop));
            QVERIFY(crop.width() < n && crop.height() < n);
        } else {
            QCOMPARE(crop, QRect());
        }
        AutoAlign::Restore(pair, undo);
        compareVisibleState(PairState(pair), before);
    }
};

QTEST_GUILESS_MAIN(TestAlign)
#include "tst_engine_align.moc"
