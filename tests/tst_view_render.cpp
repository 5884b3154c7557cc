#include "Fixtures.h"

#include "view/VizpairView.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Collects the pane-1 texts the view sends.
struct StatusCatcher {
    QStringList texts;
};

// A frame holding one view whose client area is exactly the requested size while no bar shows.
struct ViewWindow {
    explicit ViewWindow(QSize client)
    {
        view = new CMyVizpairView;
        frame.setCentralWidget(view);
        frame.resize(client);
        QObject::connect(view, &CMyVizpairView::statusText, [this](int nPane, const QString& strText) {
            if (nPane == CMyVizpairView::PicturePane)
                catcher.texts << strText;
        });
        frame.show();
        exposed = QTest::qWaitForWindowExposed(&frame);
        // Every range a bar is given, to catch a bar that shows for a moment and goes again.
        QObject::connect(view->horizontalScrollBar(), &QScrollBar::rangeChanged,
            [this](int, int nMax) { hMaxSeen = qMax(hMaxSeen, nMax); });
        QObject::connect(view->verticalScrollBar(), &QScrollBar::rangeChanged,
            [this](int, int nMax) { vMaxSeen = qMax(vMaxSeen, nMax); });
    }

    // Paints until the scroll bars have settled, delivers the posted texts, and gives the window.
    QImage Paint()
    {
        view->viewport()->repaint();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QMainWindow frame;
    CMyVizpairView* view = nullptr;
    StatusCatcher catcher;
    bool exposed = false;
    int hMaxSeen = 0;
    int vMaxSeen = 0;
};

QString StatusText(int w, int h, int x, int y, int percent)
{
    return QString::asprintf("width:%d  height:%d  x:%d  y:%d  Scale:%d%%", w, h, x, y, percent);
}

bool AllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0)
                return false;
    return true;
}

} // namespace

class TestViewRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void geometry_data();
    void geometry();
    void smallerThanWindowCentresOnBlack();
    void widerThanWindowScrollsHorizontallyOnly();
    void enlargementRepeatsPixelsOfTheScrolledPart();
    void reductionAverages();
    void keptReductionFollowsTheComposite();
    void fitAfterZoomUsesTheWholeWindow();
    void emptyVisibleSizePaintsBlack_data();
    void emptyVisibleSizePaintsBlack();
    void noPairPaintsBlackAndKeepsTheFields();
    void cropOverlayLandsAtTheScrolledMouse();

private:
    // Loads a side-by-side picture of two numbered eyes of eyeW x eyeH.
    void LoadNumbered(CMyVizpairView* pView, int eyeW, int eyeH);

    QTemporaryDir m_dir;
};

void TestViewRender::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestViewRender::LoadNumbered(CMyVizpairView* pView, int eyeW, int eyeH)
{
    const QString path = m_dir.filePath(QStringLiteral("sbs_%1x%2.png").arg(eyeW).arg(eyeH));
    if (!QFile::exists(path))
        QVERIFY(Fixtures::sideBySide(2 * eyeW, eyeH).save(path));
    CDC dc;
    pView->m_pair.LoadSideBySide(path, &dc);
    QVERIFY(pView->m_pair.m_bLoaded);
}

void TestViewRender::geometry_data()
{
    QTest::addColumn<QSize>("eye");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<int>("zoomIndex");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("edges"); // left, top, drawn width, drawn height
    QTest::addColumn<float>("scale");
    QTest::addColumn<QString>("status");

    const QSize window(1000, 700);
    QTest::newRow("side by side fitted to the width")
        << QSize(800, 600) << 0 << true << 9 << window << QRect(0, 162, 1000, 375) << 0.625f
        << StatusText(1600, 600, 0, 0, 62);
    QTest::newRow("anaglyph fitted to the height")
        << QSize(800, 600) << 1 << true << 9 << window << QRect(33, 0, 933, 700) << 933.0f / 800.0f
        << StatusText(800, 600, 0, 0, 116);
    QTest::newRow("exact fit keeps the width")
        << QSize(500, 700) << 0 << true << 9 << window << QRect(0, 0, 1000, 700) << 1.0f
        << StatusText(1000, 700, 0, 0, 100);
    QTest::newRow("step 0.7 truncates")
        << QSize(500, 100) << 0 << false << 6 << window << QRect(150, 315, 699, 69) << 0.7f
        << StatusText(1000, 100, 0, 0, 69);
    QTest::newRow("step 0.9 truncates") << QSize(500, 100) << 0 << false << 8 << window
                                        << QRect(50, 305, 899, 89) << 0.9f << StatusText(1000, 100, 0, 0, 89);
    QTest::newRow("step 1.25") << QSize(300, 200) << 0 << false << 10 << window << QRect(125, 225, 750, 250)
                               << 1.25f << StatusText(600, 200, 0, 0, 125);
}

void TestViewRender::geometry()
{
    QFETCH(QSize, eye);
    QFETCH(int, mode);
    QFETCH(bool, fit);
    QFETCH(int, zoomIndex);
    QFETCH(QSize, client);
    QFETCH(QRect, edges);
    QFETCH(float, scale);
    QFETCH(QString, status);

    ViewWindow w(client);
    QVERIFY(w.exposed);
    QCOMPARE(w.view->GetClientSize(), client);
    LoadNumbered(w.view, eye.width(), eye.height());
    w.view->m_pair.m_nMode = mode;
    w.view->m_pair.Compose();
    w.view->m_bFitWindow = fit;
    w.view->m_nZoomIndex = zoomIndex;
    w.view->m_fScale = CMyVizpairView::s_zoomTable[zoomIndex];
    w.Paint();

    QCOMPARE(w.view->m_nImageLeft, edges.left());
    QCOMPARE(w.view->m_nImageTop, edges.top());
    QCOMPARE(w.view->m_nImageRight, edges.left() + edges.width());
    QCOMPARE(w.view->m_nImageBottom, edges.top() + edges.height());
    QCOMPARE(w.view->m_fScale, scale);
    QCOMPARE(w.view->m_strStatus, status);
    QVERIFY(!w.catcher.texts.isEmpty());
    QCOMPARE(w.catcher.texts.last(), status);
    // Everything here fits the window: no scroll bar, the canvas is the window.
    QCOMPARE(w.view->GetClientSize(), client);
    QCOMPARE(w.view->GetTotalSize(), client);
}

void TestViewRender::smallerThanWindowCentresOnBlack()
{
    // 200 x 50 in 301 x 151: margins of 50 on the left and top, 51 on the right and bottom.
    ViewWindow w(QSize(301, 151));
    QVERIFY(w.exposed);
    LoadNumbered(w.view, 100, 50);
    const QImage shown = w.Paint();

    QCOMPARE(QRect(QPoint(w.view->m_nImageLeft, w.view->m_nImageTop),
                 QPoint(w.view->m_nImageRight, w.view->m_nImageBottom)),
        QRect(QPoint(50, 50), QPoint(250, 100)));
    QVERIFY(!w.view->horizontalScrollBar()->isVisible());
    QVERIFY(!w.view->verticalScrollBar()->isVisible());
    QCOMPARE(shown.size(), QSize(301, 151));

    QCOMPARE(shown.pixel(50, 50), Fixtures::code(1, 0, 0));
    QCOMPARE(shown.pixel(149, 50), Fixtures::code(1, 99, 0));
    QCOMPARE(shown.pixel(150, 50), Fixtures::code(2, 0, 0));
    QCOMPARE(shown.pixel(249, 99), Fixtures::code(2, 99, 49));
    const QPoint black[] = { { 49, 50 }, { 250, 50 }, { 300, 150 }, { 50, 49 }, { 249, 100 }, { 0, 0 } };
    for (const QPoint& p : black)
        QCOMPARE(shown.pixel(p) & 0xFFFFFFu, 0u);
}

void TestViewRender::widerThanWindowScrollsHorizontallyOnly()
{
    ViewWindow w(QSize(1000, 700));
    QVERIFY(w.exposed);
    LoadNumbered(w.view, 800, 100); // 1600 x 100 at 1.0
    w.Paint();

    QScrollBar* h = w.view->horizontalScrollBar();
    QVERIFY(h->isVisible());
    QVERIFY(!w.view->verticalScrollBar()->isVisible());
    const QSize client = w.view->GetClientSize();
    QCOMPARE(client.width(), 1000);
    QVERIFY(client.height() < 700);
    QCOMPARE(w.view->GetTotalSize(), QSize(1600, client.height()));
    QCOMPARE(h->maximum(), 600);
    // The bar's height came off the client area without making the padded height overflow.
    QCOMPARE(w.vMaxSeen, 0);
    QCOMPARE(w.view->m_nImageLeft, 0);
    QCOMPARE(w.view->m_nImageRight, 1600);
    QCOMPARE(w.view->m_nImageTop, (client.height() - 100) / 2);

    h->setValue(600);
    const QImage shown = w.Paint();
    const int top = w.view->m_nImageTop;
    QCOMPARE(shown.pixel(0, top), Fixtures::code(1, 600, 0));
    QCOMPARE(shown.pixel(999, top + 99), Fixtures::code(2, 799, 99));
    QCOMPARE(shown.pixel(500, top - 1) & 0xFFFFFFu, 0u);
    QCOMPARE(shown.pixel(500, top + 100) & 0xFFFFFFu, 0u);
}

void TestViewRender::enlargementRepeatsPixelsOfTheScrolledPart()
{
    ViewWindow w(QSize(400, 300));
    QVERIFY(w.exposed);
    LoadNumbered(w.view, 300, 200); // 600 x 200 drawn 2400 x 800 at 4.0
    w.view->m_nZoomIndex = 21;
    w.view->m_fScale = CMyVizpairView::s_zoomTable[21];
    w.Paint();
    QCOMPARE(w.view->GetTotalSize(), QSize(2400, 800));

    const int sx = 1001, sy = 123;
    w.view->horizontalScrollBar()->setValue(sx);
    w.view->verticalScrollBar()->setValue(sy);
    const QImage shown = w.Paint();
    QCOMPARE(w.view->GetScrollPosX(), sx);
    QCOMPARE(w.view->GetScrollPosY(), sy);

    for (int y = 0; y < shown.height(); y += 7) {
        for (int x = 0; x < shown.width(); x += 5) {
            const int cx = (x + sx) / 4, cy = (y + sy) / 4;
            const QRgb expected = cx < 300 ? Fixtures::code(1, cx, cy) : Fixtures::code(2, cx - 300, cy);
            if (shown.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("client (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestViewRender::reductionAverages()
{
    // Alternating black and white columns at 50 %: averaging gives grey, dropping pixels would not.
    QImage stripes(400, 100, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, (x & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    const QString path = m_dir.filePath(QStringLiteral("stripes.png"));
    QVERIFY(stripes.save(path));

    ViewWindow w(QSize(300, 200));
    QVERIFY(w.exposed);
    CDC dc;
    w.view->m_pair.LoadSideBySide(path, &dc);
    QVERIFY(w.view->m_pair.m_bLoaded);
    w.view->m_nZoomIndex = 4;
    w.view->m_fScale = CMyVizpairView::s_zoomTable[4];
    const QImage shown = w.Paint();
    QCOMPARE(
        QSize(w.view->m_nImageRight - w.view->m_nImageLeft, w.view->m_nImageBottom - w.view->m_nImageTop),
        QSize(200, 50));

    const int y = w.view->m_nImageTop + 25;
    for (int x = w.view->m_nImageLeft + 10; x < w.view->m_nImageRight - 10; x += 13) {
        const int grey = qRed(shown.pixel(x, y));
        QVERIFY2(grey > 0x60 && grey < 0xA0, qPrintable(QString::number(grey, 16)));
        QCOMPARE(qGreen(shown.pixel(x, y)), grey);
    }
}

void TestViewRender::keptReductionFollowsTheComposite()
{
    const QString left = m_dir.filePath(QStringLiteral("red.png"));
    const QString right = m_dir.filePath(QStringLiteral("blue.png"));
    QVERIFY(Fixtures::solid(400, 200, 0xFFFF0000u).save(left));
    QVERIFY(Fixtures::solid(400, 200, 0xFF0000FFu).save(right));

    ViewWindow w(QSize(500, 300));
    QVERIFY(w.exposed);
    CDC dc;
    w.view->m_pair.LoadPair(left, right, &dc);
    QVERIFY(w.view->m_pair.m_bLoaded);
    w.view->m_bFitWindow = true;
    QImage shown = w.Paint();
    const QPoint firstEye(w.view->m_nImageLeft + 100, w.view->m_nImageTop + 50);
    const QPoint secondEye(w.view->m_nImageLeft + 400, w.view->m_nImageTop + 50);
    QCOMPARE(shown.pixel(firstEye), 0xFFFF0000u);
    QCOMPARE(shown.pixel(secondEye), 0xFF0000FFu);

    // A repaint with nothing changed shows the same.
    shown = w.Paint();
    QCOMPARE(shown.pixel(firstEye), 0xFFFF0000u);

    w.view->m_pair.m_bSwap = true;
    w.view->m_pair.Compose();
    shown = w.Paint();
    QCOMPARE(shown.pixel(firstEye), 0xFF0000FFu);
    QCOMPARE(shown.pixel(secondEye), 0xFFFF0000u);

    // Same composite, another drawn size: the window narrows the fit, and no bar shows meanwhile.
    w.frame.resize(250, 300);
    shown = w.Paint();
    QCOMPARE(w.hMaxSeen, 0);
    QCOMPARE(w.vMaxSeen, 0);
    QCOMPARE(w.view->m_nImageRight - w.view->m_nImageLeft, 250);
    QCOMPARE(shown.pixel(w.view->m_nImageLeft + 50, w.view->m_nImageTop + 20), 0xFF0000FFu);
    QCOMPARE(shown.pixel(w.view->m_nImageLeft + 200, w.view->m_nImageTop + 20), 0xFFFF0000u);
    QCOMPARE(shown.pixel(w.view->m_nImageLeft + 50, w.view->m_nImageBottom) & 0xFFFFFFu, 0u);
}

void TestViewRender::fitAfterZoomUsesTheWholeWindow()
{
    ViewWindow w(QSize(800, 600));
    QVERIFY(w.exposed);
    LoadNumbered(w.view, 400, 300); // 800 x 300; at 4.0 both bars show
    w.view->m_nZoomIndex = 21;
    w.view->m_fScale = CMyVizpairView::s_zoomTable[21];
    w.Paint();
    QVERIFY(w.view->horizontalScrollBar()->isVisible());
    QVERIFY(w.view->verticalScrollBar()->isVisible());
    w.view->horizontalScrollBar()->setValue(w.view->horizontalScrollBar()->maximum());
    w.view->verticalScrollBar()->setValue(w.view->verticalScrollBar()->maximum());

    w.view->m_bFitWindow = true;
    const QImage shown = w.Paint();
    QVERIFY(!w.view->horizontalScrollBar()->isVisible());
    QVERIFY(!w.view->verticalScrollBar()->isVisible());
    QCOMPARE(w.view->GetScrollPosX(), 0);
    QCOMPARE(w.view->GetScrollPosY(), 0);
    QCOMPARE(w.view->GetClientSize(), QSize(800, 600));
    QCOMPARE(w.view->m_nImageLeft, 0);
    QCOMPARE(w.view->m_nImageRight, 800);
    QCOMPARE(w.view->m_nImageTop, 150);
    QCOMPARE(w.view->m_fScale, 1.0f);
    QCOMPARE(shown.pixel(0, 150), Fixtures::code(1, 0, 0));
    QCOMPARE(shown.pixel(799, 449), Fixtures::code(2, 399, 299));
}

void TestViewRender::emptyVisibleSizePaintsBlack_data()
{
    QTest::addColumn<int>("shiftX");
    QTest::addColumn<bool>("fit");
    QTest::newRow("offset as wide as the eye, fitted") << 100 << true;
    QTest::newRow("offset wider than the eye, fitted") << 150 << true;
    QTest::newRow("offset as wide as the eye, fixed") << 100 << false;
}

void TestViewRender::emptyVisibleSizePaintsBlack()
{
    QFETCH(int, shiftX);
    QFETCH(bool, fit);

    ViewWindow w(QSize(300, 200));
    QVERIFY(w.exposed);
    LoadNumbered(w.view, 100, 50);
    w.view->m_bFitWindow = fit;
    w.Paint();
    const float scale = w.view->m_fScale;

    w.view->m_pair.m_nShiftX = shiftX;
    w.view->m_pair.Compose();
    QVERIFY(w.view->m_pair.m_nOutWidth <= 0);
    const QImage shown = w.Paint();
    QVERIFY(AllBlack(shown));
    QCOMPARE(w.view->m_fScale, scale);
    QCOMPARE(w.view->m_nImageRight, w.view->m_nImageLeft);
    QVERIFY(!w.view->horizontalScrollBar()->isVisible());
    QCOMPARE(
        w.catcher.texts.last(), StatusText(2 * (100 - shiftX), 50, shiftX, 0, int(double(scale) * 100.0)));
}

void TestViewRender::noPairPaintsBlackAndKeepsTheFields()
{
    ViewWindow w(QSize(300, 200));
    QVERIFY(w.exposed);
    w.view->m_bFitWindow = true;
    w.view->m_fScale = 0.3f;
    w.view->m_nImageLeft = 7;
    w.view->m_nImageTop = 8;
    w.view->m_nImageRight = 9;
    w.view->m_nImageBottom = 10;
    const QSize total = w.view->GetTotalSize();

    const QImage shown = w.Paint();
    QCOMPARE(shown.size(), QSize(300, 200));
    QVERIFY(AllBlack(shown));
    QVERIFY(w.catcher.texts.isEmpty());
    QVERIFY(w.view->m_strStatus.isEmpty());
    QCOMPARE(w.view->m_fScale, 0.3f);
    QCOMPARE(QRect(QPoint(w.view->m_nImageLeft, w.view->m_nImageTop),
                 QPoint(w.view->m_nImageRight, w.view->m_nImageBottom)),
        QRect(QPoint(7, 8), QPoint(9, 10)));
    QCOMPARE(w.view->GetTotalSize(), total);
}

void TestViewRender::cropOverlayLandsAtTheScrolledMouse()
{
    ViewWindow w(QSize(400, 300));
    QVERIFY(w.exposed);
    LoadNumbered(w.view, 300, 200);
    w.view->m_nZoomIndex = 13; // 2.0: 1200 x 400
    w.view->m_fScale = CMyVizpairView::s_zoomTable[13];
    w.Paint();
    const int sx = 333, sy = 41;
    w.view->horizontalScrollBar()->setValue(sx);
    w.view->verticalScrollBar()->setValue(sy);
    w.view->m_bCropMode = true;
    w.view->m_nCropState = 0;
    w.view->m_ptMouse = QPoint(10, 20);
    const QImage shown = w.Paint();

    const auto picture = [&](int x, int y) {
        const int cx = (x + sx) / 2, cy = (y + sy) / 2;
        return cx < 300 ? Fixtures::code(1, cx, cy) : Fixtures::code(2, cx - 300, cy);
    };
    // The crosshair is combined with the picture under it: grey AND NOT pixel.
    const auto underGrey = [&](int x, int y) { return (0x808080u & ~picture(x, y)) | 0xFF000000u; };
    QCOMPARE(shown.pixel(10, 100), underGrey(10, 100));
    QCOMPARE(shown.pixel(200, 20), underGrey(200, 20));
    QCOMPARE(shown.pixel(11, 100), picture(11, 100));
    QCOMPARE(shown.pixel(200, 21), picture(200, 21));
}

QTEST_MAIN(TestViewRender)
#include "tst_view_render.moc"
