#include "Caption.h"
#include "Fixtures.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/StatusBar.h"
#include "view/Resource.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The program's main road through the real application, frame and view: start with a picture on
// the command line, edit, save through the dialogs, and see the file read back.
class TestRoundTrip : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_messages;
    QStringList m_dialogAnswers; // paths the file dialogs choose, in order

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }

    // Paints the view now and lets the frame take the posted status text.
    QString paneText(int nPane)
    {
        view()->viewport()->repaint();
        QCoreApplication::sendPostedEvents();
        return frame()->m_wndStatusBar->GetPaneText(nPane);
    }

    // Accepts the save-options dialog as soon as it is shown, optionally with new sizes.
    void acceptSaveOptions(const QString& strWidth = QString(), const QString& strHeight = QString())
    {
        QTimer::singleShot(0, this, [=] {
            QWidget* pDialog = QApplication::activeModalWidget();
            QVERIFY(pDialog);
            if (!strWidth.isEmpty())
                pDialog->findChild<QLineEdit*>(QStringLiteral("IDC_1000"))->setText(strWidth);
            if (!strHeight.isEmpty())
                pDialog->findChild<QLineEdit*>(QStringLiteral("IDC_1001"))->setText(strHeight);
            QTest::keyClick(pDialog, Qt::Key_Return);
        });
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        SetMessageBoxResponder([this](const QString& strText, unsigned) {
            m_messages << strText;
            return int(IDOK);
        });
        CFileDialog::SetTestResponder([this](const CFileDialog&, const QString&) {
            return m_dialogAnswers.isEmpty() ? QString() : m_dialogAnswers.takeFirst();
        });
    }

    void init() { m_messages.clear(); }
    void cleanup() { app()->ExitInstance(); }

    void editSaveAndReadBack()
    {
        const QString picture
            = Fixtures::save(Fixtures::sideBySide(40, 20), m_dir.filePath(QStringLiteral("pair one.png")));
        app()->SetArguments({ picture });
        QVERIFY(app()->InitInstance());
        frame()->show();
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));

        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + picture);
        QCOMPARE(paneText(1), QStringLiteral("width:40  height:20  x:0  y:0  Scale:100%"));

        // Two nudges of the right eye by key, one by the menu command; then the swap from the menu.
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key_Right);
        QTest::keyClick(view(), Qt::Key_Right);
        QVERIFY(frame()->OnCommand(ID_SHIFT_DOWN));
        QVERIFY(frame()->OnCommand(ID_SWAP_EYES));
        QCOMPARE(paneText(1), QStringLiteral("width:36  height:19  x:2  y:1  Scale:100%"));

        // Save under a name without extension: the program adds .vzp and proposes the visible size.
        // The window keeps the pair with its edits, and the history with them.
        m_dialogAnswers << m_dir.filePath(QStringLiteral("out"));
        acceptSaveOptions();
        QVERIFY(frame()->OnCommand(ID_FILE_SAVE));
        const QString saved = m_dir.filePath(QStringLiteral("out.vzp"));
        QVERIFY(QFileInfo::exists(saved));
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + saved);
        const CStereoPair& pair = view()->m_pair;
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(20, 20));
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(2, 1));
        QVERIFY(pair.m_bSwap);
        QCOMPARE(paneText(1), QStringLiteral("width:36  height:19  x:2  y:1  Scale:100%"));
        QVERIFY(view()->History().Steps().CanUndo());
        // The swap and the offset are built into the file's pixels: its left eye holds the right eye's
        // window from (2, 1). The eye tag lies in the red channel (128 for the right eye, 64 for the
        // left), far enough apart to survive the JPEG.
        CStereoPair written;
        CDC dc;
        written.LoadStereoFile(saved, &dc);
        QVERIFY(written.m_bLoaded);
        QCOMPARE(QSize(written.m_nWidth, written.m_nHeight), QSize(18, 19));
        const QRgb left = written.m_dcLeft.GetPixel(9, 9);
        const QRgb expected = Fixtures::code(2, 11, 10);
        QVERIFY2(qAbs(qRed(left) - qRed(expected)) < 24, qPrintable(QString::number(left, 16)));

        // Opening the saved file from the open dialog shows it again, under the dialog's caption form.
        m_dialogAnswers << saved;
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - out.vzp"));
        QCOMPARE(QSize(view()->m_pair.m_nWidth, view()->m_pair.m_nHeight), QSize(18, 19));

        // Ctrl+N reloads the command line's picture, undoing everything.
        // The offscreen platform leaves no window active after the modal dialogs.
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(QSize(view()->m_pair.m_nWidth, view()->m_pair.m_nHeight), QSize(20, 20));
        QVERIFY(m_messages.isEmpty());
    }

    void missingStereoFileShowsNotFound()
    {
        app()->SetArguments({});
        QVERIFY(app()->InitInstance());
        const QString missing = m_dir.filePath(QStringLiteral("gone.vzp"));
        m_dialogAnswers << missing;
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QCOMPARE(m_messages, QStringList { QStringLiteral("无法打开“%1”：文件不存在。").arg(missing) });
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair"));
        QVERIFY(!view()->m_pair.m_bLoaded);
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestRoundTrip test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_roundtrip.moc"
