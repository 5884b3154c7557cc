#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthReport.h"
#include "engine/align/Parallax.h"
#include "engine/align/Statistics.h"
#include "engine/align/StereoWindow.h"
#include "engine/pair/StereoPair.h"

#include "RealPairs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <cmath>

// The window rules on a real pair with its true disparity: the nearest rule puts the nearest 1 % of
// the picture at the window, the frame rule the nearest 1 % of what the side edges show, or of what
// lies inside them with a floating window over the edges, whichever is further into the scene.
class TestEngineWindowRule : public QObject {
    Q_OBJECT

    static QString realPairFolder()
    {
        return RealPairs::Folder(QStringLiteral("opencv"), QStringLiteral("aloeGT.png"));
    }

private slots:
    void realPair()
    {
        const QString dir = realPairFolder();
        if (dir.isEmpty())
            QSKIP("the stereo pair with ground truth of opencv-doc is missing: ./test.sh takes it from the "
                  "package");
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(QDir(dir).filePath(QStringLiteral("aloeL.jpg")),
            QDir(dir).filePath(QStringLiteral("aloeR.jpg")), &dc);
        QVERIFY(pair.m_bLoaded);
        const QImage truth(QDir(dir).filePath(QStringLiteral("aloeGT.png")));
        QCOMPARE(truth.size(), QSize(pair.m_nWidth, pair.m_nHeight));

        // The true nearest 1 % of the edges' strips (a tenth of the width each), of what lies inside
        // them and of the whole picture, as the eyes are loaded (no offset).
        const int w = pair.m_nWidth, band = w / 10;
        std::vector<double> edges, inside, all;
        for (int y = 0; y < truth.height(); ++y)
            for (int x = 0; x < w; ++x)
                if (const int d = qGray(truth.pixel(x, y))) {
                    (x < band || x >= w - band ? edges : inside).push_back(d);
                    all.push_back(d);
                }
        const double nearEdges = Statistics::Percentile(edges, 0.99);
        const double nearInside = Statistics::Percentile(inside, 0.99);
        const double nearest = Statistics::Percentile(all, 0.99);

        const DepthMeasurement measured = DepthMeasurement::Measure(pair);
        CStereoPair byNearest;
        byNearest.LoadPair(QDir(dir).filePath(QStringLiteral("aloeL.jpg")),
            QDir(dir).filePath(QStringLiteral("aloeR.jpg")), &dc);
        QVERIFY(StereoWindow::Set(byNearest, WindowSetting(), &measured).Set());
        WindowSetting frame;
        frame.rule = WindowSetting::kFrame;
        const StereoWindow::Result set = StereoWindow::Set(pair, frame, &measured);
        QVERIFY(set.Set());
        const DepthReport report = DepthReport::Judge(pair, measured);
        qInfo(
            "true nearest: edges %.1f, inside %.1f, all %.1f px; offsets: nearest rule %d, frame rule %d%s; "
            "near %.1f, far %.1f permille",
            nearEdges, nearInside, nearest, byNearest.m_nShiftX, set.nShiftX,
            set.bFloating ? " with a floating window" : "", report.dNearPermille, report.dFarPermille);
        QVERIFY(std::abs(byNearest.m_nShiftX - nearest) <= 3);
        QVERIFY(std::abs(set.nShiftX - std::min(nearEdges, nearInside)) <= 3);
        QCOMPARE(set.bFloating, nearInside < nearEdges);
        QCOMPARE(!pair.m_floatingWindow.IsNull(), set.bFloating);
        // Whatever the frame cuts stays behind it.
        QVERIFY(!report.bViolationLeft && !report.bViolationRight);
    }
};

QTEST_GUILESS_MAIN(TestEngineWindowRule)
#include "tst_engine_window_rule.moc"
