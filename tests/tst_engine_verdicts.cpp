#include "engine/align/AutoAlign.h"
#include "engine/align/DenseDisparity.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthReport.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"
#include "PairState.h"
#include "StereoScene.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

// Whether the depth verdicts can be trusted on real photographs: the rows' error against an
// independent measure at full size, the window against ground-truth disparity, swapped eyes over
// every real pair in both orders, and no verdict on what cannot be measured.
class TestVerdicts : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_nFile = 0;

    // The real pairs' folder that ./test.sh fills (scripts/real-pairs.sh), or empty.
    static QString realPairs(const QString& sub)
    {
        const QString taken = qEnvironmentVariable("VIZPAIR_REAL_PAIRS");
        if (taken.isEmpty() || !QDir(taken).exists(sub))
            return QString();
        return QDir(taken).filePath(sub);
    }

    void load(CStereoPair& pair, const QImage& left, const QImage& right)
    {
        auto write = [&](const QImage& image) {
            const QString file = m_dir.filePath(QStringLiteral("eye%1.bmp").arg(++m_nFile));
            if (!image.save(file, "BMP"))
                qFatal("cannot write fixture %s", qPrintable(file));
            return file;
        };
        CDC dc;
        pair.LoadPair(write(left), write(right), &dc);
        QVERIFY(pair.m_bLoaded);
    }

    static cv::Mat grey(const QImage& image)
    {
        const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
        return cv::Mat(
            g.height(), g.width(), CV_8UC1, const_cast<uchar*>(g.constBits()), size_t(g.bytesPerLine()))
            .clone();
    }

    struct RowsError {
        double median = 0, p90 = 0;
        int n = 0;
    };
    // SIFT features of an eye, kept for the eye's pixels: the left eye is the same in every case.
    struct Features {
        std::vector<cv::KeyPoint> keys;
        cv::Mat descriptors;
    };
    static Features features(const cv::Mat& eye)
    {
        Features f;
        cv::SIFT::create(4000)->detectAndCompute(eye, cv::noArray(), f.keys, f.descriptors);
        return f;
    }
    // The rows' error of two eyes by SIFT on the whole eyes, with Lowe's ratio test and the
    // matches an epipolar geometry explains: a measure that shares nothing with the program's.
    static RowsError independentRowsError(const Features& left, const cv::Mat& right)
    {
        const Features other = features(right);
        const std::vector<cv::KeyPoint>&kl = left.keys, &kr = other.keys;
        const cv::Mat &dl = left.descriptors, &dr = other.descriptors;
        std::vector<std::vector<cv::DMatch>> knn;
        cv::BFMatcher(cv::NORM_L2).knnMatch(dl, dr, knn, 2);
        std::vector<cv::Point2f> pl, pr;
        for (const auto& m : knn)
            if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
                pl.push_back(kl[size_t(m[0].queryIdx)].pt);
                pr.push_back(kr[size_t(m[0].trainIdx)].pt);
            }
        std::vector<uchar> inlier;
        cv::findFundamentalMat(pl, pr, cv::FM_RANSAC, 1.0, 0.999, inlier);
        std::vector<double> rows;
        for (size_t i = 0; i < inlier.size(); ++i)
            if (inlier[i])
                rows.push_back(std::abs(pr[i].y - pl[i].y));
        RowsError e;
        e.n = int(rows.size());
        if (rows.empty())
            return e;
        std::sort(rows.begin(), rows.end());
        e.median = rows[rows.size() / 2];
        e.p90 = rows[rows.size() * 9 / 10];
        return e;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A rectified real pair enlarged to 2564 x 2220, so that the matcher's copies are a quarter of
    // the eyes' width, with its right eye turned or lowered by a little: the rows' error the report
    // gives is the one a SIFT measure on the full-size eyes finds, and only a visible one warns.
    void rowsErrorAtFullSize_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("lowered");
        QTest::addColumn<bool>("align");
        QTest::addColumn<bool>("warns");
        QTest::newRow("rectified") << 0.0 << 0.0 << false << false;
        QTest::newRow("lowered 0.6 px") << 0.0 << 0.6 << false << false;
        QTest::newRow("turned 0.1 degrees") << 0.1 << 0.0 << false << true;
        QTest::newRow("turned 0.1 degrees, aligned") << 0.1 << 0.0 << true << false;
    }
    void rowsErrorAtFullSize()
    {
        QFETCH(double, degrees);
        QFETCH(double, lowered);
        QFETCH(bool, align);
        QFETCH(bool, warns);
        const QString dir = realPairs(QStringLiteral("opencv"));
        if (dir.isEmpty())
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        const QImage left = QImage(QDir(dir).filePath(QStringLiteral("aloeL.jpg")))
                                .scaled(2564, 2220, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
        const QImage source = QImage(QDir(dir).filePath(QStringLiteral("aloeR.jpg")))
                                  .scaled(2564, 2220, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB32);
        // Turned about the centre and lowered, bilinear, by OpenCV rather than by the engine.
        const cv::Mat from(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
            size_t(source.bytesPerLine()));
        cv::Mat turn = cv::getRotationMatrix2D(
            cv::Point2f((source.width() - 1) / 2.0f, (source.height() - 1) / 2.0f), -degrees, 1.0);
        turn.at<double>(1, 2) += lowered;
        QImage right(source.size(), QImage::Format_RGB32);
        cv::Mat to(right.height(), right.width(), CV_8UC4, right.bits(), size_t(right.bytesPerLine()));
        cv::warpAffine(from, to, turn, from.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        CStereoPair pair;
        load(pair, left, right);
        if (align)
            QVERIFY(AutoAlign::Align(pair).Aligned());
        const DepthReport report = DepthReport::Of(pair);
        // The independent measure on the eyes as they are (aligned, the right eye resampled), over
        // the part both cover; the alignment leaves no vertical offset to allow for.
        QCOMPARE(pair.m_nShiftY, 0);
        const cv::Rect inside(40, 40, left.width() - 80, left.height() - 80);
        static const Features leftFeatures = features(grey(left)(inside));
        QVERIFY(PairState::samePixels(pair.m_bmpLeft.Image(), left)); // what the features were found on
        const RowsError truth = independentRowsError(leftFeatures, grey(pair.m_bmpRight.Image())(inside));
        qInfo("rows' error: report median %.3f p90 %.3f over %d matches; SIFT at full size median %.3f "
              "p90 %.3f over %d",
            report.dVerticalMedian, report.dVerticalP90, report.nMatches, truth.median, truth.p90, truth.n);
        QVERIFY(truth.n > 200 && report.nMatches > 100);
        QVERIFY(std::abs(report.dVerticalMedian - truth.median) <= 0.1);
        QVERIFY(std::abs(report.dVerticalP90 - truth.p90) <= 0.3);
        const bool warned
            = std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kRowsOff) == 1;
        QCOMPARE(warned, warns);
    }

    // Real pairs with ground-truth disparity (left-eye pixels; aloe's 8 bits, 0 unknown; the
    // motorcycle's 16 bits times 256, 0 unknown): after the alignment at most 1.2 % of what the truth
    // knows lies in front of the window, though the nearest parts hold few features. The report
    // measures the same pixels to the same near figure however many times it runs, whatever ran
    // before it.
    void windowFromThePicture_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("truth");
        QTest::addColumn<double>("scale"); // truth values per pixel of disparity
        QTest::newRow("aloe") << QStringLiteral("opencv/aloeL.jpg") << QStringLiteral("opencv/aloeR.jpg")
                              << QStringLiteral("opencv/aloeGT.png") << 1.0;
        QTest::newRow("motorcycle") << QStringLiteral("skimage/motorcycle_left.png")
                                    << QStringLiteral("skimage/motorcycle_right.png")
                                    << QStringLiteral("skimage/motorcycle_disp.png") << 256.0;
    }
    void windowFromThePicture()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, truth);
        QFETCH(double, scale);
        const QString root = qEnvironmentVariable("VIZPAIR_REAL_PAIRS");
        if (root.isEmpty() || !QFile::exists(QDir(root).filePath(truth)))
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(QDir(root).filePath(left), QDir(root).filePath(right), &dc);
        QVERIFY(pair.m_bLoaded);
        const QImage disparity
            = QImage(QDir(root).filePath(truth)).convertToFormat(QImage::Format_Grayscale16);
        QCOMPARE(disparity.size(), QSize(pair.m_nWidth, pair.m_nHeight));
        QVERIFY(AutoAlign::Align(pair).Aligned());

        const QRect window(
            pair.m_nCropX + std::max(pair.m_nShiftX, 0), pair.m_nCropY, pair.m_nOutWidth, pair.m_nOutHeight);
        size_t known = 0, inFront = 0;
        for (int y = window.top(); y <= window.bottom(); ++y) {
            const quint16* row = reinterpret_cast<const quint16*>(disparity.constScanLine(y));
            for (int x = window.left(); x <= window.right(); ++x) {
                // Grayscale16 spreads 8 bits over 16: 255 becomes 65535.
                const double d = scale == 1.0 ? row[x] / 257.0 : row[x] / scale;
                if (row[x] == 0)
                    continue;
                ++known;
                inFront += pair.m_nShiftX - d < 0;
            }
        }
        QVERIFY(known > 100000);
        const double share = double(inFront) / known;

        std::vector<double> nears;
        CStereoPair other;
        for (int run = 0; run < 3; ++run) {
            nears.push_back(DepthReport::Of(pair).dNearPermille);
            // Other work between the runs moves OpenCV's random state on.
            other.LoadPair(QDir(root).filePath(right), QDir(root).filePath(left), &dc);
            AutoAlign::Align(other);
        }
        qInfo("in front of the window: %.3f %% of the truly known pixels; near %.2f, %.2f, %.2f permille",
            share * 100, nears[0], nears[1], nears[2]);
        QVERIFY(share <= 0.012);
        const auto [least, most] = std::minmax_element(nears.begin(), nears.end());
        QVERIFY(*most - *least <= 1.0);
    }

    // The matcher searches the disparities the picture holds, whatever range its caller guessed
    // (features may miss the nearest parts): the drawn scene's box (18 px) and wall (4 px) are both
    // found with a guess that holds neither, one that holds the wall only, and none.
    void rangeFromThePicture_data()
    {
        QTest::addColumn<double>("guessMin");
        QTest::addColumn<double>("guessMax");
        QTest::newRow("far off") << -60.0 << -50.0;
        QTest::newRow("the wall only") << 3.0 << 5.0;
        QTest::newRow("none") << 1.0 << 0.0;
    }
    void rangeFromThePicture()
    {
        QFETCH(double, guessMin);
        QFETCH(double, guessMax);
        const StereoScene scene(480, 360);
        CStereoPair pair;
        load(pair, scene.Eye(0), scene.Eye(1));
        const DisparityMap map
            = DenseDisparity::Compute(pair.m_bmpLeft, pair.m_bmpRight, 0, guessMin, guessMax);
        QVERIFY(!map.IsNull());
        int box = 0, wall = 0;
        for (float d : map.values) {
            box += std::abs(d - scene.BoxDisparity()) < 1.0;
            wall += std::abs(d - scene.WallDisparity()) < 1.0;
        }
        qInfo("matched at the box's disparity %d, at the wall's %d of %d", box, wall, int(map.values.size()));
        // Most of the box, less its half-occluded strip and its edges.
        QVERIFY(box > 0.4 * scene.Box().width() * scene.Box().height());
        QVERIFY(wall > 0.2 * map.values.size());
    }

    // Swapped eyes over every real pair: given in order, given right then left, and in order shown
    // swapped (--swap). At least 90 % of the swapped runs are caught, no pair in order is called
    // swapped, and files given R, L and a swap shown get the same answer.
    void swappedRealPairs()
    {
        const QString root = qEnvironmentVariable("VIZPAIR_REAL_PAIRS");
        if (root.isEmpty() || !QDir(root).exists(QStringLiteral("opencv")))
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        QList<QPair<QString, QString>> pairs;
        auto add = [&](const QString& l, const QString& r) {
            if (QFile::exists(QDir(root).filePath(l)) && QFile::exists(QDir(root).filePath(r)))
                pairs.append({ QDir(root).filePath(l), QDir(root).filePath(r) });
        };
        add(QStringLiteral("opencv/left.jpg"), QStringLiteral("opencv/right.jpg"));
        for (int i = 1; i <= 14; ++i)
            add(QStringLiteral("opencv/left%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("opencv/right%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        add(QStringLiteral("opencv/aloeL.jpg"), QStringLiteral("opencv/aloeR.jpg"));
        add(QStringLiteral("opencv/ambush_5_left.jpg"), QStringLiteral("opencv/ambush_5_right.jpg"));
        add(QStringLiteral("skimage/motorcycle_left.png"), QStringLiteral("skimage/motorcycle_right.png"));
        for (int i = 0; i <= 3; ++i)
            add(QStringLiteral("mrpt/%1_left.jpg").arg(i), QStringLiteral("mrpt/%1_right.jpg").arg(i));
        QVERIFY(pairs.size() >= 10);
        int falseAlarms = 0, caught = 0, swappedRuns = 0, disagreements = 0;
        CDC dc;
        for (const auto& [left, right] : pairs) {
            CStereoPair inOrder, reversed;
            inOrder.LoadPair(left, right, &dc);
            reversed.LoadPair(right, left, &dc);
            QVERIFY(inOrder.m_bLoaded && reversed.m_bLoaded);
            const DepthMeasurement measured = DepthMeasurement::Measure(inOrder);
            const bool alarm = DepthReport::Judge(inOrder, measured).bEyesSwapped;
            inOrder.m_bSwap = true;
            inOrder.Compose();
            const bool shownSwapped = DepthReport::Judge(inOrder, measured).bEyesSwapped;
            const bool filesSwapped = DepthReport::Of(reversed).bEyesSwapped;
            qInfo("%s: in order %d, files swapped %d, shown swapped %d",
                qPrintable(QFileInfo(left).fileName()), alarm, filesSwapped, shownSwapped);
            falseAlarms += alarm;
            caught += filesSwapped + shownSwapped;
            swappedRuns += 2;
            disagreements += filesSwapped != shownSwapped;
        }
        qInfo("%d pairs: %d false alarms; %d of %d swapped runs caught; %d pairs answered differently",
            int(pairs.size()), falseAlarms, caught, swappedRuns, disagreements);
        QVERIFY(falseAlarms <= 0.02 * pairs.size());
        QVERIFY(caught >= 0.9 * swappedRuns);
        QCOMPARE(disagreements, 0);
    }

    // Rows further apart than the dense matcher can follow give no depth figures: the comfort is
    // unknown and the reason is the last warning, while swapped eyes are still told from the features'
    // side. A lowering the matcher absorbs is judged as before.
    void rowsTooFarToJudge_data()
    {
        QTest::addColumn<double>("lowered");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<bool>("filesSwapped");
        QTest::addColumn<bool>("measured");
        QTest::newRow("lowered 1 px") << 1.0 << 0.0 << false << true;
        QTest::newRow("lowered 14 px") << 14.0 << 0.0 << false << false;
        QTest::newRow("lowered 14 px, files swapped") << 14.0 << 0.0 << true << false;
        QTest::newRow("turned 2 degrees") << 0.0 << 2.0 << false << false;
    }
    void rowsTooFarToJudge()
    {
        QFETCH(double, lowered);
        QFETCH(double, degrees);
        QFETCH(bool, filesSwapped);
        QFETCH(bool, measured);
        const StereoScene scene(960, 720);
        const QImage left = scene.Eye(0);
        const QImage right = scene.Eye(1, scene.Misalignment(degrees, 1.0, QPointF(0, lowered)));
        CStereoPair pair;
        if (filesSwapped)
            load(pair, right, left);
        else
            load(pair, left, right);
        const DepthReport report = DepthReport::Of(pair);
        qInfo("rows' error %.2f / %.2f px, comfort %s", report.dVerticalMedian, report.dVerticalP90,
            DepthReport::ComfortName(report.comfort));
        QCOMPARE(report.bMeasured, measured);
        QCOMPARE(report.bRowsTooFar, !measured);
        QCOMPARE(report.comfort == DepthReport::kUnknown, !measured);
        QVERIFY(!report.warnings.empty());
        QCOMPARE(report.warnings.back() == DepthReport::kRowsTooFar, !measured);
        if (!measured) {
            QVERIFY(!report.bFlat && !report.bViolationLeft && !report.bViolationRight);
            QCOMPARE(report.dDepthPermille, 0.0);
            QCOMPARE(
                std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kNotMeasured), 0);
        }
        QCOMPARE(report.bEyesSwapped, filesSwapped);
    }

    // The real pairs as they came from their cameras, their rows 10 to 57 px apart, are not judged for
    // depth (no "excessive", no window violation); the rectified aloe pair is.
    void rowsTooFarOnRealPairs_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("measured");
        QTest::newRow("hand-held") << "opencv/left.jpg"
                                   << "opencv/right.jpg" << false;
        QTest::newRow("rig 01") << "opencv/left01.jpg"
                                << "opencv/right01.jpg" << false;
        QTest::newRow("rig 12") << "opencv/left12.jpg"
                                << "opencv/right12.jpg" << false;
        QTest::newRow("wide angle 0") << "mrpt/0_left.jpg"
                                      << "mrpt/0_right.jpg" << false;
        QTest::newRow("rectified aloe") << "opencv/aloeL.jpg"
                                        << "opencv/aloeR.jpg" << true;
    }
    void rowsTooFarOnRealPairs()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, measured);
        const QString root = qEnvironmentVariable("VIZPAIR_REAL_PAIRS");
        if (root.isEmpty() || !QFile::exists(QDir(root).filePath(left)))
            QSKIP("the real pairs are missing: ./test.sh takes them from Debian's packages");
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(QDir(root).filePath(left), QDir(root).filePath(right), &dc);
        QVERIFY(pair.m_bLoaded);
        const DepthReport report = DepthReport::Of(pair);
        qInfo("rows' error %.2f / %.2f px, comfort %s, near %.1f", report.dVerticalMedian,
            report.dVerticalP90, DepthReport::ComfortName(report.comfort), report.dNearPermille);
        QCOMPARE(report.bMeasured, measured);
        QCOMPARE(report.comfort == DepthReport::kUnknown, !measured);
        QCOMPARE(report.warnings.back() == DepthReport::kRowsTooFar, !measured);
        if (!measured)
            QVERIFY(!report.bViolationLeft && !report.bViolationRight && !report.bEyesSwapped);
    }

    // What cannot be measured is never comfortable or flat: the comfort is unknown, no figure is
    // given and the reason is the last warning. A picture moved across is flat, as before.
    void noVerdictWithoutMeasure_data()
    {
        QTest::addColumn<QImage>("left");
        QTest::addColumn<QImage>("right");
        QTest::addColumn<bool>("measured");
        const QImage blank = Fixtures::solid(480, 360, qRgb(90, 120, 150));
        QTest::newRow("no texture") << blank << blank << false;
        QImage stripes = blank;
        for (int y = 0; y < stripes.height(); ++y)
            for (int x = 0; x < stripes.width(); ++x)
                stripes.setPixel(x, y, (y / 8) % 2 ? qRgb(200, 200, 200) : qRgb(40, 40, 40));
        // Rows of one colour each: no column to tell disparities apart.
        QTest::newRow("level stripes") << stripes << stripes << false;
        QImage noise = blank;
        quint32 seed = 7;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int v = int(seed >> 24);
                noise.setPixel(x, y, qRgb(v, v, v));
            }
        QTest::newRow("identical eyes") << noise << noise << true;
    }
    void noVerdictWithoutMeasure()
    {
        QFETCH(QImage, left);
        QFETCH(QImage, right);
        QFETCH(bool, measured);
        CStereoPair pair;
        load(pair, left, right);
        const DepthReport report = DepthReport::Of(pair);
        QCOMPARE(report.bMeasured, measured);
        QCOMPARE(report.bFlat, measured);
        QCOMPARE(report.comfort == DepthReport::kUnknown, !measured);
        QCOMPARE(std::count(report.warnings.begin(), report.warnings.end(), DepthReport::kNotMeasured) == 1,
            !measured);
        QVERIFY(!report.bEyesSwapped && !report.bViolationLeft && !report.bViolationRight);
        QCOMPARE(QString::fromLatin1(DepthReport::ComfortName(report.comfort)),
            measured ? QStringLiteral("comfortable") : QStringLiteral("unknown"));
    }
};

QTEST_GUILESS_MAIN(TestVerdicts)
#include "tst_engine_verdicts.moc"
