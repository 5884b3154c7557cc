#include "engine/codec/ImageCodec.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"
#include "framework/MessageBox.h"
#include "view/FileFlows.h"
#include "view/FirstPicture.h"
#include "view/Resource.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include "Caption.h"
#include "Fixtures.h"
#include "PairState.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A JPEG larger than the window is shown first from its reduced decode, laid out as the full picture
// will be, while the full decode runs; the test holds the full picture back to look at the first one.
namespace {

// Eyes of 400 x 150: the left one red, the right one blue, each with a green square in its middle.
QImage scene(QRgb left, QRgb right)
{
    QImage image = Fixtures::solid(800, 150, left);
    for (int y = 0; y < 150; ++y)
        for (int x = 400; x < 800; ++x)
            image.setPixel(x, y, right);
    for (int y = 50; y < 100; ++y)
        for (int x = 0; x < 800; ++x)
            if (x % 400 >= 175 && x % 400 < 225)
                image.setPixel(x, y, 0xFF00C000u);
    return image;
}

// A window of the given client size with a view in it, as the program shows it.
struct Window {
    explicit Window(QSize client)
    {
        m_view = new CMyVizpairView;
        m_window.setCentralWidget(m_view);
        m_window.setWindowTitle(QStringLiteral("Vizpair"));
        m_window.resize(client);
        m_window.show();
    }
    QImage shown() { return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QMainWindow m_window;
    CMyVizpairView* m_view;
};

// An Exif APP1 segment that names the camera's maker (IFD0 Make), as a camera writes it.
QByteArray makerSegment(const QByteArray& maker)
{
    const QByteArray text = maker + '\0';
    QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01\x01\x0f\0\x02", 6); // one entry: Make, ASCII
    tiff += QByteArray(3, '\0') + char(text.size()); // its count
    tiff += QByteArray("\0\0\0\x1a", 4); // its offset: after the IFD
    tiff += QByteArray(4, '\0'); // no next IFD
    tiff += text;
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
}

// The window shows the scene's red and blue halves with the square in each; drawn is where.
void verifyScene(Window& window, QRect& drawn)
{
    const CMyVizpairView& view = *window.m_view;
    const QImage shown = window.shown();
    drawn = QRect(view.m_nImageLeft, view.m_nImageTop, view.m_nImageRight - view.m_nImageLeft,
        view.m_nImageBottom - view.m_nImageTop);
    QVERIFY(drawn.height() > 0);
    const int y = drawn.top() + drawn.height() / 2;
    QVERIFY(near(shown.pixel(drawn.left() + drawn.width() / 20, y), 0xFFE00000u));
    QVERIFY(near(shown.pixel(drawn.left() + drawn.width() / 4, y), 0xFF00C000u));
    QVERIFY(near(shown.pixel(drawn.right() - drawn.width() / 20, y), 0xFF0000E0u));
}

} // namespace

class TestViewFirstPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstPictureThenTheSameSharper_data();
    void firstPictureThenTheSameSharper();
    void editsWaitForTheFullPicture();
    void firstPictureOfAPair();
    void anotherOpenSupersedes_data();
    void anotherOpenSupersedes();
    void damagedPictureIsToldInPaneZero_data();
    void damagedPictureIsToldInPaneZero();

private:
    QString write(const QImage& image, const QString& name)
    {
        const QString strPath = m_dir.filePath(name);
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(ImageCodec::EncodeJpeg(image, 95).Value()) <= 0)
            return QString();
        return strPath;
    }

    QTemporaryDir m_dir;
    QString m_strBig; // 800 x 150, larger than the windows below
    QString m_strBigMpo; // the same eyes as a multi-picture file, each with a camera's attributes
    QString m_strBigMpoAsJpg; // the same file named as a JPEG
    QString m_strBigVzp; // the same eyes saved as a stereo photo file
    QString m_strOther; // the same size, other colours
    QString m_strSmall; // 40 x 10, smaller than the window
    QString m_strLeft, m_strRight; // the eyes of m_strBig as pictures of their own, Exif in each
    QStringList m_boxes;
};

void TestViewFirstPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strBig = write(scene(0xFFE00000u, 0xFF0000E0u), QStringLiteral("big.jpg"));
    m_strOther = write(scene(0xFFE0E000u, 0xFF00E0E0u), QStringLiteral("other.jpg"));
    m_strSmall = write(Fixtures::solid(40, 10, 0xFF808080u), QStringLiteral("small.jpg"));
    QVERIFY(!m_strBig.isEmpty() && !m_strOther.isEmpty() && !m_strSmall.isEmpty());
    CStereoPair pair;
    CDC dc;
    pair.LoadSideBySide(m_strBig, &dc);
    QVERIFY(pair.m_bLoaded);
    // A base viewpoint and a convergence angle, as a camera writes them into each picture.
    pair.m_metadataLeft.mpAttributes = { { 0xB204, 4, 1, QByteArray::fromHex("00000001") } };
    pair.m_metadataRight.mpAttributes = { { 0xB204, 4, 1, QByteArray::fromHex("00000002") } };
    m_strBigMpo = m_dir.filePath(QStringLiteral("big.mpo"));
    QVERIFY(StereoExport::Write(pair, m_strBigMpo, StereoExport::OutputFor(m_strBigMpo, *StereoExport::Find(QStringLiteral("mpo"))), 0, 0, 95).Ok());
    const QImage both = scene(0xFFE00000u, 0xFF0000E0u);
    for (int eye = 0; eye < 2; ++eye) {
        QString& strPath = eye == 0 ? m_strLeft : m_strRight;
        strPath = m_dir.filePath(eye == 0 ? QStringLiteral("left.jpg") : QStringLiteral("right.jpg"));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray head = makerSegment(eye == 0 ? "LeftCam" : "RightCam");
        QVERIFY(file.write(ImageCodec::EncodeJpeg(both.copy(eye * 400, 0, 400, 150), 95, head).Value()) > 0);
    }
    m_strBigVzp = m_dir.filePath(QStringLiteral("big.vzp"));
    QCOMPARE(pair.SaveStereoFile(m_strBigVzp, 400, 150, 95), 1);
    m_strBigMpoAsJpg = m_dir.filePath(QStringLiteral("mpo-named.jpg"));
    QVERIFY(QFile::copy(m_strBigMpo, m_strBigMpoAsJpg));
}

void TestViewFirstPicture::init()
{
    m_boxes.clear();
    SetMessageBoxResponder([this](const QString& strText, unsigned) {
        m_boxes << strText;
        return int(IDOK);
    });
}

void TestViewFirstPicture::firstPictureThenTheSameSharper_data()
{
    QTest::addColumn<QString>("strPath");
    QTest::newRow("side-by-side JPEG") << m_strBig;
    QTest::newRow("multi-picture file") << m_strBigMpo;
    QTest::newRow("multi-picture file named .jpg") << m_strBigMpoAsJpg;
    QTest::newRow("stereo photo file") << m_strBigVzp;
}

void TestViewFirstPicture::firstPictureThenTheSameSharper()
{
    QFETCH(QString, strPath);
    Window window(QSize(200, 150));
    CMyVizpairView& view = *window.m_view;
    view.FirstPicture().HoldFullPicture(true);
    QVERIFY(view.OpenFile(strPath));
    QVERIFY(view.FirstPicture().IsFullPicturePending());
    QVERIFY(!view.m_pair.m_bLoaded);
    QCOMPARE(shownCaption(&window.m_window), QStringLiteral("Vizpair"));

    // The first picture: red and blue halves, fitted to the window, with the square in each.
    const QImage first = window.shown();
    QRect drawn;
    verifyScene(window, drawn);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(drawn.width(), window.m_view->viewport()->width());
    const QString strFirstStatus = view.m_strStatus;
    const int y = drawn.top() + drawn.height() / 2;

    view.FirstPicture().HoldFullPicture(false);
    QTRY_VERIFY(!view.FirstPicture().IsFullPicturePending());
    QVERIFY(view.m_pair.m_bLoaded);
    // Same place, size and status: the picture only gets sharper.
    QCOMPARE(QRect(view.m_nImageLeft, view.m_nImageTop, view.m_nImageRight - view.m_nImageLeft,
                 view.m_nImageBottom - view.m_nImageTop),
        drawn);
    const QImage full = window.shown();
    QCOMPARE(view.m_strStatus, strFirstStatus);
    for (const QPoint& p : { QPoint(drawn.left() + drawn.width() / 20, y),
             QPoint(drawn.left() + drawn.width() / 4, y), QPoint(drawn.right() - drawn.width() / 20, y) })
        QVERIFY(near(first.pixel(p), full.pixel(p)));

    // The pair, its metadata, caption and history are those of a plain load.
    CStereoPair plain;
    PairLoading::Load(plain, strPath, QFileInfo(strPath).suffix().toLower());
    QVERIFY(plain.m_bLoaded);
    QCOMPARE(PairState(view.m_pair), PairState(plain));
    QVERIFY(view.m_pair.m_metadataLeft == plain.m_metadataLeft);
    QVERIFY(view.m_pair.m_metadataRight == plain.m_metadataRight);
    QCOMPARE(shownCaption(&window.m_window), QStringLiteral("Vizpair - ") + strPath);
    QVERIFY(view.History().Steps().IsClean());
    QVERIFY(m_boxes.isEmpty());
}

void TestViewFirstPicture::editsWaitForTheFullPicture()
{
    // The same inputs in a window that takes the picture at once give what the waiting ones must.
    Window waiting(QSize(200, 150));
    Window plain(QSize(1200, 400));
    waiting.m_view->FirstPicture().HoldFullPicture(true);
    QVERIFY(waiting.m_view->OpenFile(m_strBig));
    QVERIFY(plain.m_view->OpenFile(m_strBig));
    QVERIFY(waiting.m_view->FirstPicture().IsFullPicturePending());
    QVERIFY(!plain.m_view->FirstPicture().IsFullPicturePending());

    for (CMyVizpairView* pView : { waiting.m_view, plain.m_view }) {
        QTest::keyClick(pView, Qt::Key_Right);
        QVERIFY(pView->OnCmdMsg(ID_ROTATE_CW));
        QVERIFY(pView->OnCmdMsg(ID_VIEW_ANAGLYPH));
    }
    // Nothing has reached the pair, which has no picture yet.
    QVERIFY(!waiting.m_view->m_pair.m_bLoaded);
    QCOMPARE(waiting.m_view->m_pair.m_nShiftX, 0);

    waiting.m_view->FirstPicture().HoldFullPicture(false);
    QTRY_VERIFY(!waiting.m_view->FirstPicture().IsFullPicturePending());
    QCOMPARE(PairState(waiting.m_view->m_pair), PairState(plain.m_view->m_pair));
    QCOMPARE(waiting.m_view->m_pair.m_nMode, int(CStereoPair::Anaglyph));
    QCOMPARE(waiting.m_view->History().Steps().Count(), plain.m_view->History().Steps().Count());
}

// A left and a right JPEG opened as a pair: the first picture of both, then what a plain load of the
// pair gives, caption and metadata included.
void TestViewFirstPicture::firstPictureOfAPair()
{
    Window waiting(QSize(200, 150));
    Window plain(QSize(1200, 400));
    CMyVizpairView& view = *waiting.m_view;
    view.FirstPicture().HoldFullPicture(true);
    const QString strCaption = QStringLiteral("left.jpg");
    QVERIFY(view.Files().OpenPairAs(m_strLeft, m_strRight, strCaption));
    QVERIFY(plain.m_view->Files().OpenPairAs(m_strLeft, m_strRight, strCaption));
    QVERIFY(view.FirstPicture().IsFullPicturePending());
    QVERIFY(!plain.m_view->FirstPicture().IsFullPicturePending());
    QVERIFY(!view.m_pair.m_bLoaded);

    QRect drawn;
    verifyScene(waiting, drawn);
    if (QTest::currentTestFailed())
        return;

    view.FirstPicture().HoldFullPicture(false);
    QTRY_VERIFY(!view.FirstPicture().IsFullPicturePending());
    QCOMPARE(PairState(view.m_pair), PairState(plain.m_view->m_pair));
    QVERIFY(view.m_pair.m_metadataLeft == plain.m_view->m_pair.m_metadataLeft);
    QVERIFY(view.m_pair.m_metadataRight == plain.m_view->m_pair.m_metadataRight);
    QVERIFY(!view.m_pair.m_metadataLeft.IsEmpty());
    QCOMPARE(shownCaption(&waiting.m_window), shownCaption(&plain.m_window));
    QVERIFY(view.History().Steps().IsClean());
    QVERIFY(m_boxes.isEmpty());
}

void TestViewFirstPicture::anotherOpenSupersedes_data()
{
    QTest::addColumn<bool>("bLarge");
    QTest::newRow("another large JPEG") << true;
    QTest::newRow("a picture shown at once") << false;
}

void TestViewFirstPicture::anotherOpenSupersedes()
{
    QFETCH(bool, bLarge);
    const QString strNext = bLarge ? m_strOther : m_strSmall;
    Window window(QSize(200, 150));
    CMyVizpairView& view = *window.m_view;
    view.FirstPicture().HoldFullPicture(true);
    QVERIFY(view.OpenFile(m_strBig));
    QTest::keyClick(&view, Qt::Key_Right); // meant for the picture that never comes
    QVERIFY(view.OpenFile(strNext));
    QCOMPARE(view.FirstPicture().IsFullPicturePending(), bLarge);
    view.FirstPicture().HoldFullPicture(false);
    QTRY_VERIFY(!view.FirstPicture().IsFullPicturePending());

    CStereoPair plain;
    CDC dc;
    plain.LoadSideBySide(strNext, &dc);
    QCOMPARE(PairState(view.m_pair), PairState(plain));
    QCOMPARE(shownCaption(&window.m_window), QStringLiteral("Vizpair - ") + strNext);
    QVERIFY(view.History().Steps().IsClean());
}

void TestViewFirstPicture::damagedPictureIsToldInPaneZero_data()
{
    QTest::addColumn<QSize>("client");
    QTest::newRow("first picture, then the full decode") << QSize(200, 150);
    QTest::newRow("smaller than the window: one decode") << QSize(1000, 400);
}

// A JPEG cut short shows what was decoded, and pane 0 says how much is missing; the next picture, whole,
// takes the message away.
void TestViewFirstPicture::damagedPictureIsToldInPaneZero()
{
    QFETCH(QSize, client);
    QFile whole(m_strBig);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString strCut = m_dir.filePath(QStringLiteral("cut.jpg"));
    QFile cut(strCut);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    QVERIFY(cut.write(bytes.left(bytes.size() / 2)) > 0);
    cut.close();

    Window window(client);
    CMyVizpairView& view = *window.m_view;
    QStringList messages;
    connect(&view, &CMyVizpairView::statusText, this, [&](int nPane, const QString& strText) {
        if (nPane == CMyVizpairView::MessagePane)
            messages << strText;
    });
    QVERIFY(view.OpenFile(strCut));
    QCOMPARE(view.FirstPicture().IsFullPicturePending(), client.width() < 800);
    QTRY_VERIFY(!view.FirstPicture().IsFullPicturePending());
    QVERIFY(view.m_pair.m_bLoaded);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!messages.isEmpty());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^图片已损坏：缺少 (\\d+) 行。$")).match(messages.constLast());
    QVERIFY2(match.hasMatch(), qPrintable(messages.join(QLatin1Char('|'))));
    const int missing = match.captured(1).toInt();
    QVERIFY2(missing > 0 && missing < 150, qPrintable(match.captured(0)));
    // What was decoded is shown: the top row of the left eye is the scene's red.
    const QImage left = view.m_pair.GetCompositeDC()->GetBitmap()->Image().copy(0, 0, 400, 150);
    QVERIFY(near(left.pixel(10, 2), 0xFFE00000u));

    messages.clear();
    QVERIFY(view.OpenFile(m_strBig));
    QTRY_VERIFY(!view.FirstPicture().IsFullPicturePending());
    QCOMPARE(messages, QStringList { QString() });
}

QTEST_MAIN(TestViewFirstPicture)
#include "tst_view_firstpicture.moc"
