#include "Fixtures.h"
#include "MouseMove.h"
#include "ViewHost.h"

#include "app/AppResources.h"
#include "framework/Resources.h"
#include "view/CropTool.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

constexpr QRgb kColour = 0xFF3C90C8u; // channels below and above 0x80
constexpr QRgb kGrey = 0xFF808080u;

bool sameCursor(const QCursor& a, const QCursor& b)
{
    return a.shape() == b.shape() && a.hotSpot() == b.hotSpot()
        && a.pixmap().toImage() == b.pixmap().toImage();
}

} // namespace

class TestViewCrop : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    CDC m_windowDC;
    std::unique_ptr<ViewHost> m_host;

    CMyVizpairView* view() const { return m_host->m_pView; }
    QWidget* viewport() const { return m_host->m_pView->viewport(); }
    QString lastText() const
    {
        return m_host->m_cropTexts.isEmpty() ? QString() : m_host->m_cropTexts.last();
    }

    // Shows a pair of numbered eyes (or eyes of one colour) in the given mode, zoom step and client
    // size, painted once so that the picture's edges are known.
    CMyVizpairView* open(QSize eye, int nMode, QSize client,
        int nZoomIndex = CMyVizpairView::kActualSizeIndex, bool bSolid = false)
    {
        const QString tag
            = QStringLiteral("%1x%2%3").arg(eye.width()).arg(eye.height()).arg(bSolid ? "s" : "n");
        const QString left = m_dir.filePath(tag + QStringLiteral("_l.png"));
        const QString right = m_dir.filePath(tag + QStringLiteral("_r.png"));
        if (!QFile::exists(left)) {
            Fixtures::save(bSolid ? Fixtures::solid(eye.width(), eye.height(), kColour)
                                  : Fixtures::numbered(eye.width(), eye.height(), 1),
                left);
            Fixtures::save(bSolid ? Fixtures::solid(eye.width(), eye.height(), kColour)
                                  : Fixtures::numbered(eye.width(), eye.height(), 2),
                right);
        }
        // A pointer already at a test's first point would give no move: start away from the window.
        QCursor::setPos(QPoint(3000, 3000));
        m_host = std::make_unique<ViewHost>(client);
        CMyVizpairView* pView = m_host->m_pView;
        pView->m_pair.LoadPair(left, right, &m_windowDC);
        pView->m_pair.m_nMode = nMode;
        pView->m_pair.Compose();
        pView->m_nZoomIndex = nZoomIndex;
        pView->m_fScale = CMyVizpairView::s_zoomTable[nZoomIndex];
        m_host->show();
        if (!QTest::qWaitForWindowExposed(m_host.get()))
            return nullptr;
        paint();
        return pView;
    }

    void paint() { viewport()->repaint(); }
    void command(unsigned nID) { QVERIFY(view()->OnCmdMsg(nID)); }
    void move(QPoint p) { MoveMouse(viewport(), p); }
    void press(QPoint p) { QTest::mousePress(viewport(), Qt::LeftButton, {}, p); }
    void release(QPoint p) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, p); }
    void click(QPoint p)
    {
        press(p);
        release(p);
    }
    // Press, move and release as a user drags, painting in between as the window would.
    void drag(QPoint from, QPoint to)
    {
        move(from);
        paint();
        press(from);
        move(to);
        paint();
        release(to);
        paint();
    }
    void checkCrop(int x, int y, int w, int h)
    {
        const CStereoPair& pair = view()->m_pair;
        QCOMPARE(
            QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight), QRect(x, y, w, h));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        InitAppResources();
    }

    void cleanup() { m_host.reset(); }

    // The readout of an idle tool: the eye-image point under the mouse, or nothing off the picture.
    void positionReadout_data()
    {
        QTest::addColumn<QSize>("eye");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<QString>("text"); // empty: off the picture

        // Side by side, visible width 1000 at 0.5: drawn 1000 x 200, top 50.
        QTest::newRow("second eye folds") << QSize(1000, 400) << 0 << QSize(1000, 300) << 4
                                          << QPoint(600, 100) << "cx:200;cy:100;cw:0;ch:0";
        QTest::newRow("first eye") << QSize(1000, 400) << 0 << QSize(1000, 300) << 4 << QPoint(300, 100)
                                   << "cx:600;cy:100;cw:0;ch:0";
        // Anaglyph 800 x 600 at 1.0 in 1000 x 700: left 100, top 50.
        QTest::newRow("anaglyph") << QSize(800, 600) << 1 << QSize(1000, 700) << 9 << QPoint(300, 250)
                                  << "cx:200;cy:200;cw:0;ch:0";
        QTest::newRow("left top edges")
            << QSize(800, 600) << 1 << QSize(1000, 700) << 9 << QPoint(100, 50) << "cx:0;cy:0;cw:0;ch:0";
        QTest::newRow("far edges count")
            << QSize(800, 600) << 1 << QSize(1000, 700) << 9 << QPoint(900, 650) << "cx:800;cy:600;cw:0;ch:0";
        QTest::newRow("left of the picture")
            << QSize(800, 600) << 1 << QSize(1000, 700) << 9 << QPoint(99, 300) << QString();
        QTest::newRow("past the far edge")
            << QSize(800, 600) << 1 << QSize(1000, 700) << 9 << QPoint(901, 300) << QString();
        // 0.3 is held slightly above its decimal: 3 canvas pixels are 9.9999996 eye pixels.
        QTest::newRow("truncates at 0.3")
            << QSize(1000, 600) << 1 << QSize(1000, 700) << 2 << QPoint(353, 263) << "cx:9;cy:9;cw:0;ch:0";
    }

    void positionReadout()
    {
        QFETCH(QSize, eye);
        QFETCH(int, mode);
        QFETCH(QSize, client);
        QFETCH(int, zoom);
        QFETCH(QPoint, mouse);
        QFETCH(QString, text);
        QVERIFY(open(eye, mode, client, zoom));
        command(ID_CROP_FREE);
        QVERIFY(view()->m_bCropMode);
        move(QPoint(client.width() / 2, client.height() / 2));
        QVERIFY(view()->m_bInImage);
        const QStringList before = m_host->m_cropTexts;
        move(mouse);
        QCOMPARE(view()->m_bInImage, !text.isEmpty());
        if (text.isEmpty())
            QCOMPARE(m_host->m_cropTexts, before);
        else
            QCOMPARE(lastText(), text);
    }

    // A whole selection with the mouse, then the applying click.
    void applySelection_data()
    {
        QTest::addColumn<QSize>("eye");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<unsigned>("tool");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("end"); // m_ptEnd after the release
        QTest::addColumn<QRect>("crop");

        const QSize ana(800, 600);
        const QSize win(1000, 700);
        const unsigned kFree = ID_CROP_FREE;
        QTest::newRow("anaglyph free") << ana << 1 << win << 9 << kFree << QPoint(300, 250)
                                       << QPoint(700, 550) << QPoint(700, 550) << QRect(200, 200, 400, 300);
        QTest::newRow("dragged up and left")
            << ana << 1 << win << 9 << kFree << QPoint(700, 550) << QPoint(300, 250) << QPoint(300, 250)
            << QRect(200, 200, 400, 300);
        QTest::newRow("to the far edges")
            << ana << 1 << win << 9 << kFree << QPoint(300, 250) << QPoint(900, 650) << QPoint(900, 650)
            << QRect(200, 200, 600, 400);
        QTest::newRow("4:3") << ana << 1 << win << 9 << unsigned(ID_CROP_4_3) << QPoint(100, 100)
                             << QPoint(500, 420) << QPoint(500, 400) << QRect(0, 50, 400, 300);
        // 400 times the single-precision 0.67 is just above 268.
        QTest::newRow("3:2 at 0.67") << ana << 1 << win << 9 << unsigned(ID_CROP_3_2) << QPoint(100, 100)
                                     << QPoint(500, 420) << QPoint(500, 368) << QRect(0, 50, 400, 268);
        QTest::newRow("1:1") << ana << 1 << win << 9 << unsigned(ID_CROP_1_1) << QPoint(100, 100)
                             << QPoint(300, 500) << QPoint(300, 300) << QRect(0, 50, 200, 200);
        QTest::newRow("5:3") << ana << 1 << win << 9 << unsigned(ID_CROP_5_3) << QPoint(100, 100)
                             << QPoint(600, 200) << QPoint(600, 400) << QRect(0, 50, 500, 300);
        // Leftwards the constrained row lies above the start.
        QTest::newRow("4:3 dragged left") << ana << 1 << win << 9 << unsigned(ID_CROP_4_3) << QPoint(500, 420)
                                          << QPoint(100, 300) << QPoint(100, 120) << QRect(0, 70, 400, 300);
        // Past the top or the bottom edge, the rows the ratio gives outside the picture are cut off.
        QTest::newRow("4:3 dragged left past the top")
            << ana << 1 << win << 9 << unsigned(ID_CROP_4_3) << QPoint(500, 200) << QPoint(100, 300)
            << QPoint(100, -100) << QRect(0, 0, 400, 150);
        QTest::newRow("4:3 dragged right past the bottom")
            << ana << 1 << win << 9 << unsigned(ID_CROP_4_3) << QPoint(100, 500) << QPoint(500, 600)
            << QPoint(500, 800) << QRect(0, 450, 400, 150);
        QTest::newRow("zero height") << ana << 1 << win << 9 << kFree << QPoint(300, 250) << QPoint(500, 250)
                                     << QPoint(500, 250) << QRect(200, 0, 200, 0);
        // Side by side 400 x 300 at 1.0 in 1000 x 700: picture 800 x 300 at (100, 200).
        QTest::newRow("across both eyes") << QSize(400, 300) << 0 << win << 9 << kFree << QPoint(300, 250)
                                          << QPoint(700, 400) << QPoint(700, 400) << QRect(200, 50, 200, 150);
        QTest::newRow("on the second eye")
            << QSize(400, 300) << 0 << win << 9 << kFree << QPoint(600, 250) << QPoint(800, 400)
            << QPoint(800, 400) << QRect(100, 50, 200, 150);
        QTest::newRow("second eye at 0.5")
            << QSize(1000, 400) << 0 << QSize(1000, 300) << 4 << kFree << QPoint(600, 100) << QPoint(800, 150)
            << QPoint(800, 150) << QRect(200, 100, 400, 100);
    }

    void applySelection()
    {
        QFETCH(QSize, eye);
        QFETCH(int, mode);
        QFETCH(QSize, client);
        QFETCH(int, zoom);
        QFETCH(unsigned, tool);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QPoint, end);
        QFETCH(QRect, crop);
        QVERIFY(open(eye, mode, client, zoom));
        command(tool);
        drag(from, to);
        QCOMPARE(view()->m_nCropState, 2);
        QCOMPARE(view()->m_ptEnd, end);
        checkCrop(0, 0, 0, 0);

        const QString readout = lastText();
        click(QPoint(5, 5)); // anywhere, also off the picture
        checkCrop(crop.x(), crop.y(), crop.width(), crop.height());
        const CStereoPair& pair = view()->m_pair;
        QCOMPARE(pair.m_nOutWidth, crop.width() ? crop.width() : eye.width());
        QCOMPARE(pair.m_nOutHeight, crop.height() ? crop.height() : eye.height());
        if (mode == 0)
            QCOMPARE(pair.GetCompositeDC()->GetPixel(0, 0), Fixtures::code(1, crop.x(), crop.y()));
        QVERIFY(!view()->m_bCropMode);
        QVERIFY(!view()->m_bInImage);
        QCOMPARE(view()->m_nCropState, 2);
        // The disarmed tool no longer reports; pane 2 keeps the drag's readout.
        move(QPoint(400, 300));
        QCOMPARE(lastText(), readout);
    }

    // The drag's readout is the rectangle the applying click will crop: with a fixed ratio its
    // height is the ratio's, and the crosshair follows the constrained row.
    void dragReadoutAndConstrainedRow()
    {
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_4_3);
        move(QPoint(100, 100));
        press(QPoint(100, 100));
        QCOMPARE(view()->m_nCropState, 1);
        move(QPoint(500, 420));
        QCOMPARE(lastText(), QStringLiteral("cx:0;cy:50;cw:400;ch:300 Scale:100"));
        QCOMPARE(view()->m_ptEnd, QPoint(500, 420));
        QCOMPARE(view()->m_ptMouse, QPoint(500, 400));
        move(QPoint(60, 100)); // off the picture: nothing changes
        QVERIFY(!view()->m_bInImage);
        QCOMPARE(view()->m_ptMouse, QPoint(500, 400));
        QCOMPARE(lastText(), QStringLiteral("cx:0;cy:50;cw:400;ch:300 Scale:100"));
    }

    // The readout's last field is the scale the selection is measured at, in whole percent as pane 1
    // gives it (0.7 is held just below its decimal).
    void selectionReadoutScale_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("text");
        // Anaglyph 400 x 300 in 1000 x 700, dragged over 100 x 60 canvas pixels from the top-left.
        QTest::newRow("50 %") << 4 << "cx:0;cy:0;cw:200;ch:120 Scale:50";
        QTest::newRow("70 %") << 6 << "cx:0;cy:0;cw:142;ch:85 Scale:69";
        QTest::newRow("100 %") << 9 << "cx:0;cy:0;cw:100;ch:60 Scale:100";
        QTest::newRow("150 %") << 11 << "cx:0;cy:0;cw:66;ch:40 Scale:150";
    }
    void selectionReadoutScale()
    {
        QFETCH(int, zoom);
        QFETCH(QString, text);
        QVERIFY(open(QSize(400, 300), 1, QSize(1000, 700), zoom));
        command(ID_CROP_FREE);
        const QPoint topLeft(
            view()->m_nImageLeft - view()->GetScrollPosX(), view()->m_nImageTop - view()->GetScrollPosY());
        move(topLeft);
        press(topLeft);
        move(topLeft + QPoint(100, 60));
        QCOMPARE(lastText(), text);
        release(topLeft + QPoint(100, 60));
        QCOMPARE(lastText(), text);
    }

    void releaseOffPictureKeepsDragging()
    {
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_FREE);
        move(QPoint(300, 250));
        press(QPoint(300, 250));
        move(QPoint(700, 550));
        release(QPoint(950, 550));
        QCOMPARE(view()->m_nCropState, 1);
        QCOMPARE(view()->m_ptEnd, QPoint(700, 550));
        // A second press while dragging does not move the start.
        press(QPoint(650, 500));
        release(QPoint(650, 500));
        QCOMPARE(view()->m_nCropState, 2);
        QCOMPARE(view()->m_ptStart, QPoint(300, 250));
        QCOMPARE(view()->m_ptEnd, QPoint(650, 500));
    }

    void armingCommandsToggle()
    {
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_FREE);
        QVERIFY(view()->m_bCropMode);
        QCOMPARE(view()->m_fCropRatio, 0.0f);
        drag(QPoint(300, 250), QPoint(400, 300));
        QCOMPARE(view()->m_nCropState, 2);

        command(ID_CROP_4_3);
        QVERIFY(!view()->m_bCropMode);
        QCOMPARE(view()->m_fCropRatio, 0.75f);
        QCOMPARE(view()->m_nCropState, 0);
        QCOMPARE(view()->m_ptStart, QPoint(0, 0));
        command(ID_CROP_4_3);
        QVERIFY(view()->m_bCropMode);
        QCOMPARE(view()->m_fCropRatio, 0.75f);

        // Without a pair the tool stays disarmed; the ratio is kept.
        CMyVizpairView empty;
        empty.m_bCropMode = true;
        empty.m_ptStart = QPoint(3, 4);
        empty.OnCmdMsg(ID_CROP_5_3);
        QVERIFY(!empty.m_bCropMode);
        QCOMPARE(empty.m_fCropRatio, 0.6f);
        QCOMPARE(empty.m_ptStart, QPoint(0, 0));
    }

    void keyDropsSelectionKeepsTool_data()
    {
        QTest::addColumn<bool>("selected"); // else still dragging
        QTest::addColumn<int>("key");
        QTest::newRow("dragging, Shift") << false << int(Qt::Key_Shift);
        QTest::newRow("dragging, right arrow") << false << int(Qt::Key_Right);
        QTest::newRow("selected, letter") << true << int(Qt::Key_A);
        QTest::newRow("selected, F9") << true << int(Qt::Key_F9);
    }

    void keyDropsSelectionKeepsTool()
    {
        QFETCH(bool, selected);
        QFETCH(int, key);
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_FREE);
        move(QPoint(300, 250));
        press(QPoint(300, 250));
        move(QPoint(500, 400));
        if (selected)
            release(QPoint(500, 400));
        QCOMPARE(view()->m_nCropState, selected ? 2 : 1);
        QTest::keyClick(view(), Qt::Key(key));
        QVERIFY(view()->m_bCropMode);
        QCOMPARE(view()->m_nCropState, 0);
        QCOMPARE(view()->m_ptStart, QPoint(0, 0));
        QCOMPARE(view()->m_ptEnd, QPoint(500, 400));
        // A release now is one of an idle tool: nothing is applied.
        release(QPoint(500, 400));
        checkCrop(0, 0, 0, 0);
        QVERIFY(view()->m_bCropMode);
    }

    // Alt (on the way to a menu mnemonic) and F10 are the menu bar's: the selection survives them
    // and the next click applies it.
    void menuKeysKeepSelection_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Alt") << int(Qt::Key_Alt);
        QTest::newRow("F10") << int(Qt::Key_F10);
    }

    void menuKeysKeepSelection()
    {
        QFETCH(int, key);
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_FREE);
        drag(QPoint(300, 250), QPoint(700, 550));
        QCOMPARE(view()->m_nCropState, 2);
        QTest::keyClick(view(), Qt::Key(key));
        QCOMPARE(view()->m_nCropState, 2);
        click(QPoint(5, 5));
        checkCrop(200, 200, 400, 300);
    }

    // Removing the crop leaves an armed tool and its rectangle; the next click applies the rectangle
    // as measured on the picture then shown.
    void cropResetWithSelection()
    {
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_FREE);
        drag(QPoint(300, 250), QPoint(700, 550));
        click(QPoint(5, 5));
        checkCrop(200, 200, 400, 300);

        paint(); // 400 x 300 now, at (300, 200)
        command(ID_CROP_FREE);
        drag(QPoint(400, 300), QPoint(500, 400));
        QCOMPARE(view()->m_nCropState, 2);
        const quint64 generation = view()->m_pair.Generation();
        command(ID_CROP_RESET);
        checkCrop(0, 0, 0, 0);
        QVERIFY(view()->m_pair.Generation() != generation);
        QCOMPARE(view()->m_pair.m_nOutWidth, 800);
        QVERIFY(view()->m_bCropMode);
        QCOMPARE(view()->m_nCropState, 2);

        paint(); // 800 x 600 again, at (100, 50)
        click(QPoint(5, 5));
        checkCrop(300, 250, 100, 100);
        QVERIFY(!view()->m_bCropMode);
    }

    // A double click on the picture selects nothing; applied, it leaves no crop on either axis.
    void doubleClickRemovesCrop()
    {
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        view()->m_pair.m_nCropX = 10;
        view()->m_pair.m_nCropY = 20;
        view()->m_pair.m_nCropWidth = 700;
        view()->m_pair.m_nCropHeight = 500;
        view()->m_pair.Compose();
        paint();
        command(ID_CROP_FREE);
        move(QPoint(300, 250));
        press(QPoint(300, 250));
        release(QPoint(300, 250));
        QCOMPARE(view()->m_nCropState, 2);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, QPoint(300, 250));
        QCOMPARE(view()->m_nCropState, 2);
        release(QPoint(300, 250));
        checkCrop(0, 0, 0, 0);
        QCOMPARE(view()->m_pair.m_nOutWidth, 800);
        QVERIFY(!view()->m_bCropMode);
    }

    void releaseWithoutPairIgnoresCrop()
    {
        ViewHost host(QSize(400, 300));
        CMyVizpairView* pView = host.m_pView;
        pView->m_bCropMode = true;
        pView->m_nCropState = 2;
        pView->m_ptEnd = QPoint(50, 50);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(pView->m_bCropMode);
        QCOMPARE(pView->m_nCropState, 2);
        QCOMPARE(pView->m_pair.m_nCropWidth, 0);
    }

    // The overlay on a raster that holds the canvas from (10, 20) on.
    void overlayCombinesLines_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QPoint>("mouse"); // client
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QList<QPoint>>("probes"); // raster pixels
        QTest::addColumn<QList<uint>>("expected");

        const QRgb onGrey = 0xFF800000u; // grey AND NOT colour: only red's 0x80 bit was clear
        const QRgb crossGrey = 0xFF008080u; // grey AND colour
        const QRgb inverted = 0xFF000000u | ~kColour;
        // Mouse at client (13, 22) with scroll (2, 3): canvas column 15, row 25; raster (5, 5).
        QTest::newRow("idle crosshair")
            << 0 << QPoint(13, 22) << QPoint(0, 0) << QPoint(0, 0)
            << QList<QPoint> { { 5, 0 }, { 0, 5 }, { 5, 5 }, { 6, 6 }, { 39, 5 }, { 5, 29 } }
            << QList<uint> { onGrey, onGrey, crossGrey, kColour, onGrey, onGrey };
        // Start at canvas (20, 30): raster column 10, row 10.
        QTest::newRow("dragging") << 1 << QPoint(13, 22) << QPoint(20, 30) << QPoint(0, 0)
                                  << QList<QPoint> { { 10, 0 }, { 0, 10 }, { 10, 10 }, { 5, 10 }, { 10, 5 },
                                         { 5, 5 }, { 7, 7 } }
                                  << QList<uint> { onGrey, onGrey, crossGrey, crossGrey, crossGrey, crossGrey,
                                         kColour };
        // Corners given bottom-right first: the rectangle is the same; raster (10, 8) to (20, 20).
        QTest::newRow("selected") << 2 << QPoint(13, 22) << QPoint(30, 40) << QPoint(20, 28)
                                  << QList<QPoint> { { 10, 8 }, { 15, 8 }, { 10, 14 }, { 20, 14 }, { 15, 20 },
                                         { 20, 8 }, { 10, 20 }, { 20, 20 }, { 15, 14 }, { 5, 5 } }
                                  << QList<uint> { kColour, inverted, inverted, inverted, inverted, inverted,
                                         inverted, kColour, kColour, kColour };
    }

    void overlayCombinesLines()
    {
        QFETCH(int, state);
        QFETCH(QPoint, mouse);
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QList<QPoint>, probes);
        QFETCH(QList<uint>, expected);

        CMyVizpairView v;
        v.m_bCropMode = true;
        v.m_nCropState = state;
        v.m_ptMouse = mouse;
        v.m_ptStart = start;
        v.m_ptEnd = end;
        CBitmap bitmap;
        QVERIFY(bitmap.CreateBitmap(40, 30));
        CDC dc;
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 40, 30, kColour);
        CCropTool(v).DrawOverlay(&dc, QPoint(10, 20), 60, 60, 2, 3);
        for (int i = 0; i < probes.size(); ++i)
            QVERIFY2(dc.GetPixel(probes[i].x(), probes[i].y()) == expected[i],
                qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                               .arg(probes[i].x())
                               .arg(probes[i].y())
                               .arg(dc.GetPixel(probes[i].x(), probes[i].y()), 8, 16)
                               .arg(expected[i], 8, 16)));
    }

    // What the window shows: the crosshair over picture and margin, the constrained row, then the
    // rectangle with its corner pixels.
    void overlayOnScreen()
    {
        // Side by side 400 x 300 of one colour in 1000 x 700: picture 800 x 300 at (100, 200).
        QVERIFY(open(QSize(400, 300), 0, QSize(1000, 700), 9, true));
        command(ID_CROP_4_3);
        move(QPoint(300, 250));
        QImage shot = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.pixel(300, 250), 0xFF008080u); // crossing
        QCOMPARE(shot.pixel(300, 300), 0xFF800000u); // over the picture
        QCOMPARE(shot.pixel(300, 100), kGrey); // over the black margin
        QCOMPARE(shot.pixel(600, 300), kColour);

        press(QPoint(200, 250));
        move(QPoint(400, 480));
        shot = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.pixel(600, 400), 0xFF800000u); // the constrained row
        QCOMPARE(shot.pixel(600, 480), kColour);
        QCOMPARE(shot.pixel(200, 250), 0xFF008080u); // the start's crosshair

        release(QPoint(400, 480)); // ends at (400, 400)
        shot = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb inverted = 0xFF000000u | ~kColour;
        QCOMPARE(shot.pixel(200, 250), kColour);
        QCOMPARE(shot.pixel(300, 250), inverted);
        QCOMPARE(shot.pixel(200, 300), inverted);
        QCOMPARE(shot.pixel(400, 300), inverted);
        QCOMPARE(shot.pixel(300, 400), inverted);
        QCOMPARE(shot.pixel(400, 400), kColour);
        QCOMPARE(shot.pixel(300, 300), kColour);
    }

    void cursors()
    {
        QVERIFY(open(QSize(800, 600), 1, QSize(1000, 700)));
        command(ID_CROP_FREE);
        move(QPoint(300, 250));
        QVERIFY(sameCursor(viewport()->cursor(), AfxLoadCursor(IDC_CROP_CROSS)));
        press(QPoint(300, 250));
        move(QPoint(500, 400));
        QVERIFY(sameCursor(viewport()->cursor(), AfxLoadCursor(IDC_CROP_CROSS)));
        release(QPoint(500, 400));
        move(QPoint(510, 400));
        QVERIFY(sameCursor(viewport()->cursor(), AfxLoadCursor(IDC_CROP_DONE)));
        move(QPoint(20, 20)); // off the picture
        QVERIFY(!viewport()->testAttribute(Qt::WA_SetCursor));
        move(QPoint(510, 400));
        QVERIFY(sameCursor(viewport()->cursor(), AfxLoadCursor(IDC_CROP_DONE)));
        click(QPoint(510, 400));
        move(QPoint(520, 400));
        QVERIFY(!viewport()->testAttribute(Qt::WA_SetCursor));
    }
};

QTEST_MAIN(TestViewCrop)
#include "tst_view_crop.moc"
