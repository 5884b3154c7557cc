#include "WindowAnswers.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "view/DeskCommands.h"
#include "view/DeskThumbnails.h"
#include "view/DeskView.h"

#include <QDir>
#include <QListView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The desk on a screen of two pixels per point: its thumbnails are drawn at the screen's pixels, not
// enlarged from the thumbnails of a screen of one.
class TestAppDeskDpi : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CDeskView* desk() const { return frame()->m_pDesk->Desk(); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
    }

    // A checkerboard of squares that the thumbnail of a screen of two pixels per point shows as single
    // pixels; one of one pixel per point can only show their grey average, however enlarged.
    void thumbnailsAtTheScreensPixels()
    {
        QImage board(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixel(x, y, ((x / 2 + y / 2) % 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QVERIFY(board.save(m_dir.filePath("board_L.png")));
        QVERIFY(board.save(m_dir.filePath("board_R.png")));
        QVERIFY(StartProgram({ m_dir.path() }, QSize(900, 700)));
        QCOMPARE(frame()->devicePixelRatioF(), 2.0);
        QVERIFY(desk());
        QTRY_VERIFY_WITH_TIMEOUT(!desk()->IsListing() && desk()->ItemCount() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(desk()->Thumbnails().IsDone(), 20000);
        QListView* pList = desk()->List();
        const QPixmap thumbnail
            = pList->model()->index(0, 0).data(CDeskModel::ThumbnailRole).value<QPixmap>();
        QCOMPARE(thumbnail.size(), QSize(400, 300));
        // What the screen shows of the thumbnail's middle, in its own pixels.
        const QImage shown = pList->viewport()->grab().toImage();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        const QRect cell = pList->visualRect(pList->model()->index(0, 0));
        const QPoint middle
            = QPoint(cell.center().x(), cell.top() + 8 + CDeskThumbnails::kSize.height() / 2) * 2;
        double dSum = 0, dSquares = 0;
        int n = 0;
        for (int y = middle.y() - 60; y < middle.y() + 60; ++y)
            for (int x = middle.x() - 80; x < middle.x() + 80; ++x) {
                const int g = qGray(shown.pixel(x, y));
                dSum += g;
                dSquares += double(g) * g;
                ++n;
            }
        const double dSpread = std::sqrt(dSquares / n - (dSum / n) * (dSum / n));
        QVERIFY2(dSpread > 60, qPrintable(QString::number(dSpread)));
    }
};

int main(int argc, char** argv)
{
    // Before the application: the screen's scale is read once.
    qputenv("QT_SCALE_FACTOR", "2");
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestAppDeskDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_deskdpi.moc"
