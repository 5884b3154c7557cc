#include "Caption.h"
#include "Fixtures.h"
#include "MouseMove.h"
#include "WindowAnswers.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "framework/CommandIds.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"
#include "view/FileFlows.h"
#include "view/Resource.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

// The editor's comforts through the real application, frame and view, with real keys: the editing
// history, the question before unsaved work is dropped, the clipboard, the folder's pictures, the
// state that menus and buttons show, and the dialogs' titles and folders.
class TestEditing : public QObject {
    Q_OBJECT

    using Action = std::function<void(TestEditing&)>;

private:
    QTemporaryDir m_dir;
    QStringList m_questions; // every message box text
    int m_nAnswer = IDCANCEL; // to the question about unsaved work
    QStringList m_dialogAnswers; // paths the file dialogs choose, in order
    QStringList m_dialogTitles;

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }
    const CStereoPair& pair() const { return view()->m_pair; }

    QString picture(const QString& name, QSize size = QSize(40, 20)) const
    {
        const QString path = m_dir.filePath(name);
        if (!QFileInfo::exists(path))
            Fixtures::save(Fixtures::sideBySide(size.width(), size.height()), path);
        return path;
    }

    // Starts the program as main() does, with a picture on the command line, its window active.
    bool start(const QString& strPath)
    {
        app()->SetArguments({ strPath });
        if (!app()->InitInstance())
            return false;
        return activate();
    }
    bool activate()
    {
        frame()->show();
        frame()->activateWindow();
        return QTest::qWaitForWindowActive(frame());
    }

    // What the view shows.
    QImage screen() const
    {
        QCoreApplication::processEvents();
        return view()->viewport()->grab().toImage();
    }
    void key(QKeySequence sequence)
    {
        view()->setFocus();
        QTest::keySequence(view(), sequence);
    }
    QAction* menuEntry(unsigned nID) const
    {
        QCoreApplication::processEvents();
        return frame()->FindMenuAction(nID);
    }
    QAction* button(unsigned nID) const
    {
        QCoreApplication::processEvents();
        CToolBar* pBar = frame()->m_wndToolBar;
        return pBar->GetButton(pBar->CommandToIndex(nID))->defaultAction();
    }
    void selectCrop(QPoint from, QPoint to) { SelectCrop(frame(), view(), from, to); }
    void acceptSaveOptions()
    {
        QTimer::singleShot(0, this, [] {
            if (QWidget* pDialog = QApplication::activeModalWidget())
                QTest::keyClick(pDialog, Qt::Key_Return);
        });
    }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        SetMessageBoxResponder([this](const QString& strText, unsigned nType) {
            m_questions << strText;
            return nType == (MB_YESNOCANCEL | MB_ICONEXCLAMATION) ? m_nAnswer : int(IDOK);
        });
        CFileDialog::SetTestResponder([this](const CFileDialog& dialog, const QString&) {
            m_dialogTitles << dialog.GetTitle();
            return m_dialogAnswers.isEmpty() ? QString() : m_dialogAnswers.takeFirst();
        });
    }

    void init()
    {
        // Every caption has the place of the unsaved-work mark, or Qt complains at every edit.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("placeholder")));
        m_questions.clear();
        m_dialogAnswers.clear();
        m_dialogTitles.clear();
        m_nAnswer = IDCANCEL;
    }
    void cleanup() { app()->ExitInstance(); }

    // Ten nudges, then ten undos give back exactly the first screen, and ten redos the nudged one;
    // every key of the history works, and its menu entries are greyed when there is nothing to do.
    void tenNudgesUndoneAndRedone()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        const QImage first = screen();
        QVERIFY(!menuEntry(ID_EDIT_UNDO)->isEnabled());
        QVERIFY(!menuEntry(ID_EDIT_REDO)->isEnabled());
        const Qt::Key arrows[] = { Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up };
        for (int i = 0; i < 10; ++i)
            key(QKeySequence(arrows[i % 5]));
        QCOMPARE(QPoint(pair().m_nShiftX, pair().m_nShiftY), QPoint(2, 0));
        const QImage nudged = screen();
        QVERIFY(nudged != first);
        QVERIFY(menuEntry(ID_EDIT_UNDO)->isEnabled());

        for (int i = 0; i < 9; ++i)
            key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        key(QKeySequence(Qt::ALT | Qt::Key_Backspace));
        QCOMPARE(screen(), first);
        QVERIFY(!menuEntry(ID_EDIT_UNDO)->isEnabled());
        QVERIFY(menuEntry(ID_EDIT_REDO)->isEnabled());

        for (int i = 0; i < 9; ++i)
            key(QKeySequence(Qt::CTRL | Qt::Key_Y));
        key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        QCOMPARE(screen(), nudged);
        QVERIFY(!menuEntry(ID_EDIT_REDO)->isEnabled());
        // Nothing left to redo: one more changes nothing.
        key(QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(screen(), nudged);
    }

    void everyEditIsOneStep_data()
    {
        QTest::addColumn<Action>("edit");
        const auto command
            = [](unsigned nID) { return [nID](TestEditing& t) { t.frame()->OnCommand(nID); }; };
        const auto keys = [](QKeySequence k) { return [k](TestEditing& t) { t.key(k); }; };
        QTest::newRow("swap by F7") << Action(keys(QKeySequence(Qt::Key_F7)));
        QTest::newRow("swap from the menu") << Action(command(ID_SWAP_EYES));
        QTest::newRow("nudge from the toolbar")
            << Action([](TestEditing& t) { t.button(ID_SHIFT_UP)->trigger(); });
        QTest::newRow("clockwise by Ctrl+R") << Action(keys(QKeySequence(Qt::CTRL | Qt::Key_R)));
        QTest::newRow("counter-clockwise by Ctrl+Shift+R")
            << Action(keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)));
        QTest::newRow("crop applied") << Action([](TestEditing& t) {
            t.selectCrop(QPoint(2, 3), QPoint(12, 15));
            QTest::mouseClick(t.view()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        });
        QTest::newRow("crop removed from the Edit menu")
            << Action([](TestEditing& t) { t.menuEntry(ID_CROP_RESET)->trigger(); });
    }
    void everyEditIsOneStep()
    {
        QFETCH(Action, edit);
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        // A crop and an offset in force, so that every edit has something to keep or carry.
        selectCrop(QPoint(1, 1), QPoint(17, 18));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        key(QKeySequence(Qt::Key_Left));
        QVERIFY(pair().m_nCropWidth > 0);

        const QImage before = screen();
        const int nSteps = view()->History().Steps().Count();
        edit(*this);
        const QImage after = screen();
        QVERIFY(after != before);
        QCOMPARE(view()->History().Steps().Count(), nSteps + 1);
        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(screen(), before);
        key(QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(screen(), after);
    }

    // Another display mode is another way of looking, not an edit: no step, no mark, and nothing to
    // ask about on closing. The steps before and after it undo as they would without it.
    void displayModeIsNotAnEdit_data()
    {
        QTest::addColumn<Action>("look");
        QTest::addColumn<int>("mode");
        const auto keys = [](QKeySequence k) { return [k](TestEditing& t) { t.key(k); }; };
        QTest::newRow("F8") << Action(keys(QKeySequence(Qt::Key_F8))) << int(CStereoPair::SideBySide);
        QTest::newRow("F9") << Action(keys(QKeySequence(Qt::Key_F9))) << int(CStereoPair::Anaglyph);
        QTest::newRow("F11") << Action(keys(QKeySequence(Qt::Key_F11))) << int(CStereoPair::Dubois);
        QTest::newRow("F12") << Action(keys(QKeySequence(Qt::Key_F12))) << int(CStereoPair::Gray);
        QTest::newRow("toolbar") << Action([](TestEditing& t) { t.button(ID_VIEW_ANAGLYPH)->trigger(); })
                                 << int(CStereoPair::Anaglyph);
    }
    void displayModeIsNotAnEdit()
    {
        QFETCH(Action, look);
        QFETCH(int, mode);
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        // From a mode that every row changes.
        view()->SetDisplayMode(mode == CStereoPair::Gray ? CStereoPair::Dubois : CStereoPair::Gray);
        look(*this);
        QCOMPARE(pair().m_nMode, mode);
        QCOMPARE(view()->History().Steps().Count(), 0);
        QVERIFY(!menuEntry(ID_EDIT_UNDO)->isEnabled());
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + picture(QStringLiteral("start.png")));
        QVERIFY(frame()->close());
        QVERIFY(m_questions.isEmpty());

        // Between two edits it is not undone: only the edits are, in the mode now shown.
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        key(QKeySequence(Qt::Key_Right));
        look(*this);
        key(QKeySequence(Qt::Key_F7));
        QCOMPARE(view()->History().Steps().Count(), 2);
        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(pair().m_nMode, mode);
        QCOMPARE(QPoint(pair().m_nShiftX, pair().m_bSwap), QPoint(0, 0));
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + picture(QStringLiteral("start.png")));
    }

    void loadingClearsTheHistory()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        key(QKeySequence(Qt::Key_Right));
        m_nAnswer = IDNO;
        m_dialogAnswers << picture(QStringLiteral("other.png"), QSize(30, 10));
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QCOMPARE(pair().m_nWidth, 15);
        QVERIFY(!view()->History().Steps().CanUndo());
        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(pair().m_nShiftX, 0);
    }

    // Every way of dropping the picture asks once there is an edit; 取消 keeps everything.
    void unsavedWorkIsNeverDroppedSilently_data()
    {
        QTest::addColumn<Action>("leave");
        QTest::addColumn<bool>("replaces"); // the picture, rather than closing the window
        QTest::newRow("close box") << Action([](TestEditing& t) { t.frame()->close(); }) << false;
        QTest::newRow("退出") << Action([](TestEditing& t) { t.frame()->OnCommand(ID_APP_EXIT); }) << false;
        QTest::newRow("Ctrl+N") << Action([](TestEditing& t) { t.key(QKeySequence(Qt::CTRL | Qt::Key_N)); })
                                << true;
        QTest::newRow("open dialog") << Action([](TestEditing& t) {
            t.m_dialogAnswers << t.picture(QStringLiteral("other.png"), QSize(30, 10));
            t.frame()->OnCommand(ID_FILE_OPEN);
        }) << true;
        QTest::newRow("pair dialog") << Action([](TestEditing& t) {
            t.m_dialogAnswers << t.picture(QStringLiteral("l.png"), QSize(30, 10))
                              << t.picture(QStringLiteral("r.png"), QSize(30, 10));
            t.frame()->OnCommand(ID_FILE_OPEN_PAIR);
        }) << true;
        QTest::newRow("drop") << Action([](TestEditing& t) {
            t.view()->Files().OnDropFiles({ t.picture(QStringLiteral("other.png"), QSize(30, 10)) });
        }) << true;
        QTest::newRow("Page Down") << Action([](TestEditing& t) { t.key(QKeySequence(Qt::Key_PageDown)); })
                                   << true;
        QTest::newRow("paste") << Action([](TestEditing& t) {
            QGuiApplication::clipboard()->setImage(Fixtures::sideBySide(30, 10));
            t.key(QKeySequence(Qt::CTRL | Qt::Key_V));
        }) << true;
    }
    void unsavedWorkIsNeverDroppedSilently()
    {
        QFETCH(Action, leave);
        QFETCH(bool, replaces);
        const QString strStart = picture(QStringLiteral("start.png"));
        // Every picture the ways open, tail.png coming after start.png in the folder.
        for (const char* name : { "tail.png", "other.png", "l.png", "r.png" })
            picture(QString::fromLatin1(name), QSize(30, 10));
        const QStringList filesBefore = files();

        // Without an edit nothing is asked.
        QVERIFY(start(strStart));
        leave(*this);
        QVERIFY(m_questions.isEmpty());
        if (!replaces)
            QVERIFY(!frame()->isVisible());
        app()->ExitInstance();

        QVERIFY(start(strStart));
        key(QKeySequence(Qt::Key_Right));
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - %1*").arg(strStart));

        m_nAnswer = IDCANCEL;
        leave(*this);
        QCOMPARE(m_questions, QStringList { QStringLiteral("保存对 start.png 的更改吗？") });
        QVERIFY(frame()->isVisible());
        QCOMPARE(pair().m_nWidth, 20);
        QCOMPARE(pair().m_nShiftX, 1);
        QVERIFY(view()->History().Steps().CanUndo());

        m_nAnswer = IDNO;
        QVERIFY(activate());
        leave(*this);
        QCOMPARE(m_questions.size(), 2);
        if (replaces)
            QVERIFY(pair().m_nShiftX == 0 && !view()->History().Steps().CanUndo());
        else
            QVERIFY(!frame()->isVisible());
        QCOMPARE(files(), filesBefore); // 不保存 writes nothing
    }

    // 保存 runs the save flow; a save that is cancelled keeps the window open with the work.
    void saveFromTheQuestion()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        key(QKeySequence(Qt::Key_Down));
        m_nAnswer = IDYES;
        QVERIFY(!frame()->close()); // the save dialog is cancelled
        QCOMPARE(m_dialogTitles, QStringList { QStringLiteral("保存") });
        QVERIFY(frame()->isVisible());

        m_dialogAnswers << m_dir.filePath(QStringLiteral("kept.vzp"));
        acceptSaveOptions();
        QVERIFY(frame()->close());
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("kept.vzp"))));
        QCOMPARE(m_questions.size(), 2);
    }

    void copyAndPaste()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        key(QKeySequence(Qt::Key_F9)); // the anaglyph is what the view shows
        key(QKeySequence(Qt::CTRL | Qt::Key_C));
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(20, 20));
        for (const QPoint p : { QPoint(0, 0), QPoint(19, 7) })
            QCOMPARE(copied.pixel(p), pair().GetCompositeDC()->GetPixel(p.x(), p.y()));

        // Looking at the anaglyph edited nothing: the paste needs no question.
        QGuiApplication::clipboard()->setImage(Fixtures::sideBySide(12, 6));
        key(QKeySequence(Qt::CTRL | Qt::Key_V));
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(QSize(pair().m_nWidth, pair().m_nHeight), QSize(6, 6));
        QCOMPARE(pair().m_dcRight.GetPixel(5, 5), Fixtures::code(2, 5, 5));
        // A pasted picture is unsaved work.
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - 无标题*"));
        m_nAnswer = IDCANCEL;
        QVERIFY(!frame()->close());
        QCOMPARE(m_questions, QStringList { QStringLiteral("保存对 无标题 的更改吗？") });
    }

    // A clipboard picture that cannot be a pair is refused with the reason; what was open stays.
    void pasteOfNarrowPictureSaysWhy()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        QGuiApplication::clipboard()->setImage(Fixtures::solid(1, 6, 0xFF336699));
        key(QKeySequence(Qt::CTRL | Qt::Key_V));
        QCOMPARE(m_questions,
            QStringList { QStringLiteral("无法粘贴剪贴板上的图片：图片太小，分不出左右两幅。") });
        QCOMPARE(pair().m_nWidth, 20);
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + picture(QStringLiteral("start.png")));
    }

    // Page Up and Page Down walk the folder's pictures in name order and stop at the ends.
    void previousAndNextPicture()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString a = Fixtures::save(Fixtures::sideBySide(8, 4), folder.filePath("a.png"));
        const QString b = Fixtures::save(Fixtures::sideBySide(10, 4), folder.filePath("b.png"));
        const QString c = Fixtures::save(Fixtures::sideBySide(12, 4), folder.filePath("c.bmp"));
        QVERIFY(start(b));
        key(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(pair().m_nWidth, 6);
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + c);
        key(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(pair().m_nWidth, 6);
        QVERIFY(frame()->OnCommand(ID_PREV_IMAGE));
        key(QKeySequence(Qt::Key_PageUp));
        QCOMPARE(pair().m_nWidth, 4);
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + a);
        QVERIFY(m_questions.isEmpty());
    }

    // A pair opened from its two dialogs is named by its left picture, in the caption and in the
    // question about unsaved work, and Page Down walks on from the left picture's place.
    void pairFollowsItsLeftPicture()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString a = Fixtures::save(Fixtures::sideBySide(8, 4), folder.filePath("a.png"));
        const QString l = Fixtures::save(Fixtures::numbered(6, 4, 1), folder.filePath("l.png"));
        const QString r = Fixtures::save(Fixtures::numbered(6, 4, 2), folder.filePath("r.png"));
        QVERIFY(start(a));
        m_dialogAnswers << l << r;
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN_PAIR));
        QCOMPARE(pair().m_nWidth, 6);
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - l.png"));
        key(QKeySequence(Qt::Key_Right));
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - l.png*"));

        m_nAnswer = IDNO;
        key(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(m_questions, QStringList { QStringLiteral("保存对 l.png 的更改吗？") });
        QCOMPARE(pair().m_nWidth, 3); // r.png, as one side-by-side picture
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + r);
        key(QKeySequence(Qt::Key_PageUp));
        key(QKeySequence(Qt::Key_PageUp));
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + a);

        // A cancelled left picture asks for no right one.
        m_dialogTitles.clear();
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN_PAIR));
        QCOMPARE(m_dialogTitles, QStringList { QStringLiteral("左图") });
        QCOMPARE(shownCaption(frame()), QStringLiteral("Vizpair - ") + a);
    }

    // Buttons and menu entries show the display mode and the armed tools.
    void visibleState()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        QVERIFY(button(ID_VIEW_SIDE_BY_SIDE)->isChecked());
        QVERIFY(!button(ID_VIEW_ANAGLYPH)->isChecked());
        key(QKeySequence(Qt::Key_F9));
        QVERIFY(button(ID_VIEW_ANAGLYPH)->isChecked());
        QVERIFY(!button(ID_VIEW_SIDE_BY_SIDE)->isChecked());
        QVERIFY(menuEntry(ID_VIEW_ANAGLYPH)->isChecked());
        QCOMPARE(menuEntry(ID_VIEW_ANAGLYPH)->text(), QStringLiteral("红蓝图\tF9"));

        button(ID_ZOOM_IN_TOOL)->trigger();
        QVERIFY(button(ID_ZOOM_IN_TOOL)->isChecked());
        button(ID_ZOOM_OUT_TOOL)->trigger();
        QVERIFY(button(ID_ZOOM_OUT_TOOL)->isChecked());
        QVERIFY(!button(ID_ZOOM_IN_TOOL)->isChecked());
        button(ID_ZOOM_OUT_TOOL)->trigger();
        QVERIFY(!button(ID_ZOOM_OUT_TOOL)->isChecked());

        QVERIFY(frame()->OnCommand(ID_CROP_4_3));
        QVERIFY(button(ID_CROP_FREE)->isChecked());
        QVERIFY(menuEntry(ID_CROP_4_3)->isChecked());
        QVERIFY(!menuEntry(ID_CROP_FREE)->isChecked());
        QVERIFY(frame()->OnCommand(ID_CROP_4_3));
        QVERIFY(!button(ID_CROP_FREE)->isChecked());
        QVERIFY(!menuEntry(ID_CROP_4_3)->isChecked());
    }

    // The crop readout is the rectangle applied, and 还原 clears it; undo and redo show the crop
    // then in force.
    void cropReadout()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        selectCrop(QPoint(14, 2), QPoint(4, 12)); // dragged up and left
        const QString first = QStringLiteral("cx:4;cy:2;cw:10;ch:10 Scale:100");
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), first);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(QRect(pair().m_nCropX, pair().m_nCropY, pair().m_nCropWidth, pair().m_nCropHeight),
            QRect(4, 2, 10, 10));
        QVERIFY(frame()->OnCommand(ID_CROP_RESET));
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), QString());

        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), first);
        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), QString());
        key(QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), first);
        // A new picture has no crop.
        m_dialogAnswers << picture(QStringLiteral("other.png"), QSize(30, 10));
        m_nAnswer = IDNO;
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), QString());
    }

    // A picture larger than the window opens fitted, a smaller one at 100 %; Ctrl+1 and Ctrl+0
    // switch between the two.
    void firstView()
    {
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        QVERIFY(!view()->m_bFitWindow);
        QCOMPARE(view()->m_fScale, 1.0f);
        const QSize client = view()->GetClientSize();
        m_dialogAnswers << picture(QStringLiteral("wide.png"), QSize(client.width() + 2, 8));
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QVERIFY(view()->m_bFitWindow);
        QVERIFY(button(ID_VIEW_FIT_WINDOW)->isChecked());
        key(QKeySequence(Qt::CTRL | Qt::Key_1));
        QVERIFY(!view()->m_bFitWindow);
        QCOMPARE(view()->m_fScale, 1.0f);
        key(QKeySequence(Qt::CTRL | Qt::Key_0));
        QVERIFY(view()->m_bFitWindow);
        m_dialogAnswers << picture(QStringLiteral("start.png"));
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QVERIFY(!view()->m_bFitWindow);
        QCOMPARE(view()->m_nZoomIndex, 9);
    }

    // The dialogs say what they ask for and start in the folder used last, also after a restart.
    void dialogTitlesAndFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString left = Fixtures::save(Fixtures::numbered(6, 4, 1), folder.filePath("left.png"));
        QVERIFY(start(picture(QStringLiteral("start.png"))));
        m_dialogAnswers << left << left;
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN_PAIR));
        QCOMPARE(m_dialogTitles, (QStringList { QStringLiteral("左图"), QStringLiteral("右图") }));
        app()->ExitInstance();

        QVERIFY(start(picture(QStringLiteral("start.png"))));
        CFileDialog dialog(true, QStringLiteral("All|*.*||"));
        QCOMPARE(dialog.GetInitialFolder(), QFileInfo(left).absolutePath());
        QVERIFY(frame()->OnCommand(ID_FILE_OPEN));
        QCOMPARE(m_dialogTitles.last(), QStringLiteral("打开"));
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestEditing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_editing.moc"
