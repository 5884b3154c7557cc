#include "engine/align/DepthReport.h"
#include "view/DepthPanel.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include "EyeFiles.h"
#include "PaintCounter.h"
#include "StereoScene.h"
#include "ViewHost.h"

#include <QtTest>

#include <vector>

// The depth panel's figures while the pair is edited: a change of the eyes' rows is measured away
// from the window's thread, so the picture comes first and the figures after; whatever order the
// measurements end in, the panel ends with the figures of the pair as it is.
class TestViewDepthMeasure : public QObject {
    Q_OBJECT

private:
    EyeFiles m_files;
    const StereoScene m_scene { 480, 360 };
    std::unique_ptr<ViewHost> m_pHost;
    std::unique_ptr<CDepthPanel> m_pPanel;
    std::vector<DepthReport> m_sent; // what the view sent the panel, in order

    CMyVizpairView* view() const { return m_pHost->m_pView; }

    // The rows a judgement shows in the panel.
    static QStringList shown(const DepthReport& report)
    {
        CDepthPanel panel;
        panel.SetReport(report, true);
        return rows(panel);
    }
    static QStringList rows(const CDepthPanel& panel)
    {
        QStringList texts;
        for (const char* row : { "near", "far", "span", "comfort", "violations", "eyes", "rows", "warnings" })
            texts << panel.RowText(QLatin1String(row));
        return texts;
    }
    // The panel's rows for the pair as it is, measured here and now.
    QStringList direct() const { return shown(DepthReport::Of(view()->m_pair)); }

    bool keyAndPaint(int nKey, PaintCounter& paints)
    {
        const int before = paints.m_nPaints;
        QTest::keyClick(view(), Qt::Key(nKey));
        return QTest::qWaitFor([&] { return paints.m_nPaints > before; });
    }

private slots:
    void init()
    {
        QVERIFY(m_files.IsValid());
        m_pHost = std::make_unique<ViewHost>(QSize(800, 500));
        m_pPanel = std::make_unique<CDepthPanel>();
        m_sent.clear();
        connect(view(), &CMyVizpairView::depthChanged, m_pPanel.get(),
            [this](const DepthReport& report, bool bLoaded) {
                m_pPanel->SetReport(report, bLoaded);
                m_sent.push_back(report);
            });
        m_pHost->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pHost.get()));
        m_files.Load(view()->m_pair, m_scene.Eye(0), m_scene.Eye(1));
        QVERIFY(view()->m_pair.m_bLoaded);
        view()->History().OnPictureLoaded(true);
        view()->setFocus();
        view()->Depth().SetDepthFollowed(true);
        QTRY_VERIFY(!view()->Depth().IsDepthMeasuring());
        QCOMPARE(rows(*m_pPanel), direct());
    }
    void cleanup()
    {
        view()->Depth().HoldDepthMeasurement(false);
        m_pPanel.reset();
        m_pHost.reset();
    }

    // A vertical nudge is on screen while its rows are still being measured, and the panel shows
    // the new figures only once they are; a horizontal one only moves the parallax: the figures
    // follow at once, with nothing to measure.
    void pictureBeforeFigures()
    {
        PaintCounter paints(view()->viewport());
        const QStringList before = rows(*m_pPanel);
        view()->Depth().HoldDepthMeasurement(true);
        QVERIFY(keyAndPaint(Qt::Key_Down, paints));
        QCOMPARE(view()->m_pair.m_nShiftY, 1);
        QVERIFY(view()->Depth().IsDepthMeasuring());
        QCOMPARE(rows(*m_pPanel), before);
        view()->Depth().HoldDepthMeasurement(false);
        QTRY_VERIFY(!view()->Depth().IsDepthMeasuring());
        QCOMPARE(rows(*m_pPanel), direct());
        QVERIFY(rows(*m_pPanel) != before);

        const QStringList vertical = rows(*m_pPanel);
        view()->Depth().HoldDepthMeasurement(true);
        QVERIFY(keyAndPaint(Qt::Key_Right, paints));
        QVERIFY(!view()->Depth().IsDepthMeasuring());
        QCOMPARE(rows(*m_pPanel), direct());
        QVERIFY(rows(*m_pPanel).constFirst() != vertical.constFirst()); // the near parallax moved
    }

    // Keys that come while a measurement runs: a measurement of a state the pair left is never shown,
    // and the last figures are those of a direct measure of the pair as it ends up.
    void staleMeasurementDropped_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("two rows down") << QList<int> { Qt::Key_Down, Qt::Key_Down };
        QTest::newRow("down and back up") << QList<int> { Qt::Key_Down, Qt::Key_Up };
        QTest::newRow("down, right, down") << QList<int> { Qt::Key_Down, Qt::Key_Right, Qt::Key_Down };
        QTest::newRow("down, then the eyes swapped") << QList<int> { Qt::Key_Down, Qt::Key_F7 };
    }
    void staleMeasurementDropped()
    {
        QFETCH(QList<int>, keys);
        PaintCounter paints(view()->viewport());
        view()->Depth().HoldDepthMeasurement(true);
        for (int nKey : keys)
            QVERIFY(keyAndPaint(nKey, paints));
        const QStringList expected = direct();
        m_sent.clear();
        view()->Depth().HoldDepthMeasurement(false);
        QTRY_VERIFY(!view()->Depth().IsDepthMeasuring());
        QCOMPARE(rows(*m_pPanel), expected);
        for (const DepthReport& report : m_sent)
            QCOMPARE(shown(report), expected);
    }
};

QTEST_MAIN(TestViewDepthMeasure)
#include "tst_view_depthmeasure.moc"
