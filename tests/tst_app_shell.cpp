#include "Caption.h"
#include "Fixtures.h"
#include "PaintCounter.h"
#include "Unprivileged.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "app/VizpairDoc.h"
#include "framework/DocTemplate.h"
#include "framework/FileErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/RecentFileList.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"
#include "view/FileFlows.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

// The start-up road, recorded by classes that note when the framework reaches them.
static QStringList g_log;

class LoggingDoc : public CMyVizpairDoc {
    Q_OBJECT
public:
    LoggingDoc() { g_log << QStringLiteral("document"); }
    bool OnNewDocument() override
    {
        g_log << QStringLiteral("OnNewDocument");
        return CMyVizpairDoc::OnNewDocument();
    }
    bool OnCmdMsg(unsigned nID) override
    {
        g_log << QStringLiteral("document command %1").arg(nID);
        return CMyVizpairDoc::OnCmdMsg(nID);
    }
};

class LoggingFrame : public CMainFrame {
    Q_OBJECT
public:
    LoggingFrame() { g_log << QStringLiteral("frame"); }
    int OnCreate() override
    {
        const int result = CMainFrame::OnCreate();
        g_log << QStringLiteral("bars");
        return result;
    }
};

class LoggingView : public CMyVizpairView {
    Q_OBJECT
public:
    LoggingView() { g_log << QStringLiteral("view"); }
    void OnInitialUpdate() override
    {
        g_log << QStringLiteral("OnInitialUpdate");
        CMyVizpairView::OnInitialUpdate();
    }
};

class TestShell : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_messages; // every message box: "<type>|<text>"
    QList<bool> m_windowShown; // for every message box: whether the main window was on screen
    std::unique_ptr<CDocTemplate> m_pTemplate;

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    QString picture(const QString& name) const
    {
        const QString path = m_dir.filePath(name);
        if (!QFileInfo::exists(path))
            Fixtures::save(Fixtures::sideBySide(8, 4), path);
        return path;
    }
    // A frame made by a template of logging classes, shown and active.
    CMainFrame* makeFrame()
    {
        g_log.clear();
        m_pTemplate
            = std::make_unique<CSingleDocTemplate<LoggingDoc, LoggingFrame, LoggingView>>(IDR_MAINFRAME);
        if (!m_pTemplate->NewDocument())
            return nullptr;
        auto* pFrame = static_cast<CMainFrame*>(m_pTemplate->GetFrame());
        pFrame->show();
        pFrame->activateWindow();
        if (!QTest::qWaitForWindowActive(pFrame))
            return nullptr;
        return pFrame;
    }
    // Starts the application as main() does, with these arguments.
    bool start(const QStringList& arguments)
    {
        app()->SetArguments(arguments);
        return app()->InitInstance();
    }
    CMainFrame* mainFrame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    static QStringList menuTexts(QMenu* pMenu)
    {
        QStringList texts;
        for (QAction* pAction : pMenu->actions())
            texts << (pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
        return texts;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        SetMessageBoxResponder([this](const QString& strText, unsigned nType) {
            m_messages << QStringLiteral("%1|%2").arg(nType).arg(strText);
            m_windowShown << (app()->m_pMainWnd && app()->m_pMainWnd->isVisible());
            return int(IDOK);
        });
    }

    void init()
    {
        m_messages.clear();
        m_windowShown.clear();
        app()->SetArguments({});
        QSettings settings;
        QVERIFY2(settings.fileName().contains(QStringLiteral("qttest")), qPrintable(settings.fileName()));
        QVERIFY(settings.fileName().contains(QStringLiteral("Local AppWizard-Generated Applications")));
        settings.clear();
        settings.sync();
    }

    void cleanup()
    {
        m_pTemplate.reset();
        app()->ExitInstance();
    }

    // ---- start-up ----

    void startupOrder()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        QCOMPARE(
            g_log, QStringList({ "document", "frame", "view", "bars", "OnNewDocument", "OnInitialUpdate" }));
        QCOMPARE(shownCaption(pFrame), QStringLiteral("Vizpair"));
        QCOMPARE(pFrame->GetActiveView()->GetDocument(), m_pTemplate->GetDocument());
        QCOMPARE(pFrame->centralWidget(), pFrame->GetActiveView());
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QStringLiteral("就绪"));
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(1), QString());
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(2), QString());
        QCOMPARE(pFrame->m_wndToolBar->GetCount(), 23);
        // A first size of its own, not the layout's minimum.
        QVERIFY(pFrame->width() > pFrame->minimumSizeHint().width() * 2);

        // A new document reuses the document and the frame and runs the initial update again.
        g_log.clear();
        CDocument* pDoc = m_pTemplate->GetDocument();
        QCOMPARE(m_pTemplate->NewDocument(), pDoc);
        QCOMPARE(m_pTemplate->GetFrame(), pFrame);
        QCOMPARE(g_log, QStringList({ "OnNewDocument", "OnInitialUpdate" }));
        QCOMPARE(shownCaption(pFrame), QStringLiteral("Vizpair"));
    }

    // The caption names the program once. On X11 Qt adds a display name set apart from the
    // application's name to every caption: none may be set.
    void programNamedOnce()
    {
        QCOMPARE(QGuiApplication::applicationName(), QStringLiteral("Vizpair"));
        QGuiApplication::setApplicationName(QStringLiteral("probe"));
        const QString displayName = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationName(QStringLiteral("Vizpair"));
        QCOMPARE(displayName, QStringLiteral("probe"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("recent"); // the paths of the top entry of the recent-file list
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("loaded");

        const QString pic = picture(QStringLiteral("start.png"));
        const QString missing = m_dir.filePath(QStringLiteral("gone.png"));
        const QString locked = picture(QStringLiteral("locked.png"));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        QTest::newRow("none") << QStringList() << QStringList() << QString() << false;
        QTest::newRow("existing picture") << QStringList { pic } << QStringList { pic } << QString() << true;
        // A name that cannot be opened says why and leaves the empty window.
        QTest::newRow("missing file")
            << QStringList { missing } << QStringList()
            << QStringLiteral("16|无法打开“%1”：文件不存在。").arg(missing) << false;
        // A folder is shown as a desk (tst_app_desk).
        QTest::newRow("unreadable")
            << QStringList { locked } << QStringList()
            << QStringLiteral("16|无法打开“%1”：没有读取它的权限，或读取时出错。").arg(locked) << false;
        // Two names are a left and a right picture, one entry of the recent-file list; any other
        // number of words is one path.
        const QString right = picture(QStringLiteral("right.png"));
        QTest::newRow("two names") << QStringList { pic, right } << QStringList { pic, right } << QString()
                                   << true;
        QTest::newRow("two names, the right one missing")
            << QStringList { pic, missing } << QStringList()
            << QStringLiteral("16|无法打开“%1”：文件不存在。").arg(missing) << false;
        QTest::newRow("three names") << QStringList { pic, QStringLiteral("more"), QStringLiteral("words") }
                                     << QStringList()
                                     << QStringLiteral("16|无法打开“%1 more words”：文件不存在。").arg(pic)
                                     << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, recent);
        QFETCH(QString, message);
        QFETCH(bool, loaded);
        if (QTest::currentDataTag() == QByteArray("unreadable") && !Unprivileged::Bound()) {
            QString output;
            QVERIFY2(Unprivileged::Run(QStringLiteral("commandLine:unreadable"), &output), qPrintable(output));
            return;
        }

        QVERIFY(start(arguments));
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList { message });
        // The message stands over the window, not before it.
        QCOMPARE(m_windowShown, message.isEmpty() ? QList<bool>() : QList<bool> { true });
        CMainFrame* pFrame = mainFrame();
        QVERIFY(pFrame && pFrame->isVisible());
        auto* pView = qobject_cast<CMyVizpairView*>(pFrame->GetActiveView());
        QVERIFY(pView);
        QCOMPARE(pView->m_pair.m_bLoaded, loaded);
        QCOMPARE(shownCaption(pFrame),
            loaded ? QStringLiteral("Vizpair - ") + arguments.first() : QStringLiteral("Vizpair"));
        QCOMPARE(CRecentFileList::EntryPaths((*app()->GetRecentFileList())[0]), recent);
    }

    void fileNewReloadsTheCommandLineFile()
    {
        const QString pic = picture(QStringLiteral("reload.png"));
        QVERIFY(start({ pic }));
        auto* pView = qobject_cast<CMyVizpairView*>(mainFrame()->GetActiveView());
        QVERIFY(pView->m_pair.m_bLoaded);
        pView->m_pair.m_nShiftX = 3;
        QVERIFY(mainFrame()->OnCommand(ID_FILE_NEW));
        QCOMPARE(pView->m_pair.m_nShiftX, 0);
        QVERIFY(pView->m_pair.m_bLoaded);
        QVERIFY(m_messages.isEmpty());
    }

    // ---- routing ----

    void routing()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        QSignalSpy routed(pFrame, &CFrameWnd::commandRouted);

        // The view handles swapping: the document never hears of it.
        g_log.clear();
        QVERIFY(pFrame->OnCommand(ID_SWAP_EYES));
        QVERIFY(g_log.isEmpty());

        // Nobody handles cut: it passes the document and does nothing.
        QVERIFY(!pFrame->OnCommand(ID_EDIT_CUT));
        QCOMPARE(g_log, QStringList { QStringLiteral("document command %1").arg(ID_EDIT_CUT) });
        QCOMPARE(shownCaption(pFrame), QStringLiteral("Vizpair"));
        QVERIFY(m_messages.isEmpty());

        // The frame's own command comes after the document's turn.
        g_log.clear();
        QVERIFY(pFrame->OnCommand(ID_VIEW_STATUS_BAR));
        QCOMPARE(g_log.size(), 1);
        QVERIFY(pFrame->m_wndStatusBar->isHidden());
        QVERIFY(pFrame->OnCommand(ID_VIEW_STATUS_BAR));
        QVERIFY(!pFrame->m_wndStatusBar->isHidden());
        QCOMPARE(routed.size(), 4);
    }

    void barsAndCheckMarks()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        QAction* pToolbarEntry = pFrame->FindMenuAction(ID_VIEW_TOOLBAR);
        QAction* pStatusEntry = pFrame->FindMenuAction(ID_VIEW_STATUS_BAR);
        QVERIFY(pToolbarEntry && pStatusEntry);
        QVERIFY(pToolbarEntry->isChecked() && pStatusEntry->isChecked());

        pToolbarEntry->trigger();
        QVERIFY(pFrame->m_wndToolBar->isHidden());
        QVERIFY(!pToolbarEntry->isChecked());
        QVERIFY(pStatusEntry->isChecked());
        pToolbarEntry->trigger();
        QVERIFY(!pFrame->m_wndToolBar->isHidden());
        QVERIFY(pToolbarEntry->isChecked());
    }

    void acceleratorsThatDoNothing_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<unsigned>("command");
        QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X) << unsigned(ID_EDIT_CUT);
        QTest::newRow("Shift+Delete") << QKeySequence(Qt::SHIFT | Qt::Key_Delete) << unsigned(ID_EDIT_CUT);
        QTest::newRow("F6") << QKeySequence(Qt::Key_F6) << unsigned(ID_NEXT_PANE);
        QTest::newRow("Shift+F6") << QKeySequence(Qt::SHIFT | Qt::Key_F6) << unsigned(ID_PREV_PANE);
    }

    void acceleratorsThatDoNothing()
    {
        QFETCH(QKeySequence, key);
        QFETCH(unsigned, command);
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        pView->setFocus();
        QSignalSpy routed(pFrame, &CFrameWnd::commandRouted);
        QTest::keySequence(pView, key);
        QCOMPARE(routed.size(), 1);
        QCOMPARE(routed[0][0].toUInt(), command);
        QCOMPARE(routed[0][1].toBool(), false);
        QVERIFY(!pView->m_pair.m_bLoaded);
        QCOMPARE(shownCaption(pFrame), QStringLiteral("Vizpair"));
    }

    // ---- prompts, tool tips and the drop-down ----

    void promptsInPaneZero()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        CToolBar* pBar = pFrame->m_wndToolBar;
        QToolButton* pCrop = pBar->GetButton(pBar->CommandToIndex(ID_CROP_FREE));
        QVERIFY(pCrop);

        QEnterEvent enter(
            QPointF(2, 2), pCrop->mapToGlobal(QPointF(2, 2)), pCrop->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(pCrop, &enter);
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QStringLiteral("裁边"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(pCrop, &leave);
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QStringLiteral("就绪"));

        // The tool tip names the button with its prompt, the prompt being all of its string.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), pCrop->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(pCrop, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("裁边"));
        QToolTip::hideText();

        // Highlighting a menu entry shows its prompt; one without a string empties the pane.
        QMenu* pEdit = pFrame->menuBar()->actions().at(1)->menu();
        QVERIFY(pEdit);
        QAction* pSwap = nullptr;
        QAction* pRatio = nullptr;
        for (QAction* pAction : pEdit->actions()) {
            if (pAction->data().toUInt() == ID_SWAP_EYES)
                pSwap = pAction;
            if (pAction->data().toUInt() == ID_CROP_1_1)
                pRatio = pAction;
        }
        QVERIFY(pSwap && pRatio);
        pEdit->popup(pFrame->mapToGlobal(QPoint(10, 10)));
        pEdit->setActiveAction(pSwap);
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QStringLiteral("左右交换"));
        pEdit->setActiveAction(pRatio);
        QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QString());
        pEdit->close();
        QTRY_COMPARE(pFrame->m_wndStatusBar->GetPaneText(0), QStringLiteral("就绪"));
    }

    void cropDropDown()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        CToolBar* pBar = pFrame->m_wndToolBar;
        const int nIndex = pBar->CommandToIndex(ID_CROP_FREE);
        QCOMPARE(nIndex, 11);
        QToolButton* pCrop = pBar->GetButton(nIndex);
        // The arrow part is the right end of the button.
        const QPoint arrow(pCrop->width() - 3, pCrop->height() / 2);
        QVERIFY(pCrop->width() > pBar->GetButton(pBar->CommandToIndex(ID_SWAP_EYES))->width());
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        pView->Files().OnDropFiles({ picture(QStringLiteral("crop.png")) });
        QVERIFY(pView->m_pair.m_bLoaded);
        QSignalSpy routed(pFrame, &CFrameWnd::commandRouted);

        // The button's main part arms a free crop and opens nothing.
        QTest::mouseClick(pCrop, Qt::LeftButton, {}, QPoint(3, pCrop->height() / 2));
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(routed.size(), 1);
        QCOMPARE(routed[0][0].toUInt(), unsigned(ID_CROP_FREE));
        QVERIFY(pView->m_bCropMode);

        // The arrow opens the ratio menu under the button; choosing 4:3 sends that command.
        QStringList texts;
        QPoint menuAt;
        QTimer::singleShot(0, this, [&] {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!pMenu)
                return;
            texts = menuTexts(pMenu);
            menuAt = pMenu->pos();
            QTest::keyClick(pMenu, Qt::Key_Down);
            QTest::keyClick(pMenu, Qt::Key_Down);
            QTest::keyClick(pMenu, Qt::Key_Down);
            QTest::keyClick(pMenu, Qt::Key_Return);
        });
        QTest::mouseClick(pCrop, Qt::LeftButton, {}, arrow);
        QCOMPARE(texts, QStringList({ "1:1", "5:3", "4:3", "3:2", "还原" }));
        QCOMPARE(menuAt, pCrop->mapToGlobal(QPoint(0, pCrop->height())));
        QCOMPARE(routed.size(), 2);
        QCOMPARE(routed[1][0].toUInt(), unsigned(ID_CROP_4_3));
        QCOMPARE(pView->m_fCropRatio, 3.0f / 4.0f); // height over width

        // Closing the menu without a choice sends nothing.
        QTimer::singleShot(0, this, [] {
            if (QWidget* pPopup = QApplication::activePopupWidget())
                QTest::keyClick(pPopup, Qt::Key_Escape);
        });
        QTest::mouseClick(pCrop, Qt::LeftButton, {}, arrow);
        QCOMPARE(routed.size(), 2);
    }

    // A right click on the toolbar or the menu bar opens nothing and hides nothing.
    void noContextMenuOnBars()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        for (QWidget* pBar :
            { static_cast<QWidget*>(pFrame->m_wndToolBar), static_cast<QWidget*>(pFrame->menuBar()) }) {
            bool bOpened = false;
            QTimer::singleShot(0, this, [&] {
                if (QWidget* pPopup = QApplication::activePopupWidget()) {
                    bOpened = true;
                    pPopup->close();
                }
            });
            const QPoint at(pBar->width() - 5, pBar->height() / 2);
            QTest::mouseClick(pBar, Qt::RightButton, {}, at);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, pBar->mapToGlobal(at));
            QCoreApplication::sendEvent(pBar, &event);
            QCoreApplication::processEvents();
            QVERIFY2(!bOpened, pBar->metaObject()->className());
        }
        QVERIFY(pFrame->m_wndToolBar->isVisible());
    }

    // ---- status text ----

    void statusText_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QStringList>("expected"); // panes 0, 1 and 2
        QTest::newRow("picture") << int(CMyVizpairView::PicturePane) << true
                                 << QStringList({ "就绪", "text", "" });
        QTest::newRow("crop") << int(CMyVizpairView::CropPane) << false
                              << QStringList({ "就绪", "", "text" });
        QTest::newRow("message") << int(CMyVizpairView::MessagePane) << false
                                 << QStringList({ "text", "", "" });
        QTest::newRow("3 ignored") << 3 << false << QStringList({ "就绪", "", "" });
    }

    void statusText()
    {
        QFETCH(int, pane);
        QFETCH(bool, queued);
        QFETCH(QStringList, expected);
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        emit pView->statusText(pane, QStringLiteral("text"));
        if (queued) {
            QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(1), QString()); // not before the loop runs
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pFrame->m_wndStatusBar->GetPaneText(i), expected[i]);
    }

    void unchangedStatusTextIsNotRedrawn()
    {
        CMainFrame* pFrame = makeFrame();
        QVERIFY(pFrame);
        QLabel* pPane = pFrame->m_wndStatusBar->GetPane(1);
        QVERIFY(pPane && pPane->isVisible());
        PaintCounter counter(pPane);
        auto* pView = static_cast<CMyVizpairView*>(pFrame->GetActiveView());
        const auto send = [&](const QString& strText) {
            emit pView->statusText(CMyVizpairView::PicturePane, strText);
            QCoreApplication::processEvents();
        };
        send(QStringLiteral("800 x 600"));
        QVERIFY(counter.m_nPaints >= 1); // a new text is drawn at once
        QCoreApplication::processEvents();
        const int afterFirst = counter.m_nPaints;
        send(QStringLiteral("800 x 600"));
        QCoreApplication::processEvents();
        QCOMPARE(counter.m_nPaints, afterFirst);
        send(QStringLiteral("801 x 600"));
        QVERIFY(counter.m_nPaints > afterFirst);
    }

    // ---- recent files ----

    void abbreviate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "/home/a/b.jpg"
                               << "/home/a/b.jpg";
        QTest::newRow("exactly 30") << "/home/user/photos/abcdefgh.jpg"
                                    << "/home/user/photos/abcdefgh.jpg";
        QTest::newRow("folders dropped") << "/home/user/photos/2010/trip/left.jpg"
                                         << "/.../photos/2010/trip/left.jpg";
        QTest::newRow("name alone") << "/home/user/abcdefghijklmnopqrstuvwxy.jpg"
                                    << "abcdefghijklmnopqrstuvwxy.jpg";
        QTest::newRow("name cut") << "/x/an-extremely-long-picture-name-indeed.jpg"
                                  << "an-extremely-long-picture-n...";
    }

    void abbreviate()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        const QString result = CRecentFileList::AbbreviatePath(path, 30);
        QCOMPARE(result, shown);
        QVERIFY(result.size() <= 30);
    }

    void recentFileListOrderAndPersistence()
    {
        QStringList paths;
        for (int i = 0; i < 5; ++i)
            paths << picture(QStringLiteral("r%1.png").arg(i));

        QVERIFY(start({}));
        for (const QString& path : paths)
            app()->AddToRecentFileList(path);
        app()->AddToRecentFileList(paths[2]); // listed already: moves to the top
        const QStringList expected { paths[2], paths[4], paths[3], paths[1] };
        QCOMPARE(app()->GetRecentFileList()->Names(), expected);

        // The File menu lists them, numbered, each text at most 30 characters after the number.
        QAction* pFirst = mainFrame()->FindMenuAction(ID_FILE_MRU_FILE1);
        QVERIFY(pFirst && pFirst->isEnabled());
        QMenu* pFile = mainFrame()->menuBar()->actions().at(0)->menu();
        QStringList shown;
        for (QAction* pAction : pFile->actions()) {
            const unsigned nID = pAction->data().toUInt();
            if (pAction->isVisible() && nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST)
                shown << pAction->text();
        }
        QCOMPARE(shown.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(shown[i].startsWith(QStringLiteral("&%1 ").arg(i + 1)), qPrintable(shown[i]));
            QVERIFY(shown[i].size() - 3 <= 30);
            QVERIFY(shown[i].endsWith(QFileInfo(expected[i]).fileName()));
        }

        // A restart reads back the same list from the settings.
        app()->ExitInstance();
        {
            const QSettings settings;
            QCOMPARE(settings.value(QStringLiteral("Recent File List/File1")).toString(), expected[0]);
            QCOMPARE(settings.value(QStringLiteral("Recent File List/File4")).toString(), expected[3]);
            QVERIFY(!settings.contains(QStringLiteral("Recent File List/File5")));
        }
        QVERIFY(start({}));
        QCOMPARE(app()->GetRecentFileList()->Names(), expected);
    }

    void emptyRecentFileListIsGreyed()
    {
        QVERIFY(start({}));
        QAction* pEntry = mainFrame()->FindMenuAction(ID_FILE_MRU_FILE1);
        QVERIFY(pEntry);
        QCOMPARE(pEntry->text(), QStringLiteral("最近文件"));
        QVERIFY(!pEntry->isEnabled());
    }

    void choosingARecentFile()
    {
        const QString a = picture(QStringLiteral("choose-a.png"));
        const QString b = picture(QStringLiteral("choose-b.png"));
        const QString gone = m_dir.filePath(QStringLiteral("choose-gone.png"));
        Fixtures::save(Fixtures::sideBySide(8, 4), gone);
        QVERIFY(start({}));
        app()->AddToRecentFileList(a);
        app()->AddToRecentFileList(gone);
        app()->AddToRecentFileList(b); // b, gone, a
        QVERIFY(QFile::remove(gone));

        // The third entry loads into the view as a drop would, and moves to the top.
        QVERIFY(mainFrame()->OnCommand(ID_FILE_MRU_FILE1 + 2));
        auto* pView = static_cast<CMyVizpairView*>(mainFrame()->GetActiveView());
        QVERIFY(pView->m_pair.m_bLoaded);
        QCOMPARE(pView->m_strPath, a);
        QCOMPARE(shownCaption(mainFrame()), QStringLiteral("Vizpair - ") + a);
        QCOMPARE(app()->GetRecentFileList()->Names(), QStringList({ a, b, gone }));
        QVERIFY(m_messages.isEmpty());

        // A path longer than any fixed name buffer opens whole.
        QString deep = m_dir.path();
        while (deep.size() < 1100)
            deep += QLatin1Char('/') + QString(200, QLatin1Char('r'));
        QVERIFY(QDir().mkpath(deep));
        const QString longPath = picture(deep.mid(m_dir.path().size() + 1) + QStringLiteral("/long.png"));
        app()->AddToRecentFileList(longPath);
        QVERIFY(mainFrame()->OnCommand(ID_FILE_MRU_FILE1));
        QVERIFY(pView->m_pair.m_bLoaded);
        QCOMPARE(pView->m_strPath, longPath);
        QCOMPARE(shownCaption(mainFrame()), QStringLiteral("Vizpair - ") + longPath);
        app()->GetRecentFileList()->Remove(0);
        QCOMPARE(app()->GetRecentFileList()->Names(), QStringList({ a, b, gone }));
        QVERIFY(pView->OpenFile(a));

        // An entry whose file is gone says so; the other entries stay as they were.
        QVERIFY(mainFrame()->OnCommand(ID_FILE_MRU_FILE1 + 2));
        QCOMPARE(m_messages, QStringList { QStringLiteral("16|没有找到 %1。").arg(gone) });
        QCOMPARE(app()->GetRecentFileList()->Names(), QStringList({ a, b }));
        QCOMPARE(pView->m_strPath, a);
    }

    // A left and a right picture named on the command line are one entry of the list, kept between
    // sessions; choosing it opens the pair again, and a pair whose picture is gone says which.
    void choosingARecentPair()
    {
        const QString left
            = Fixtures::save(Fixtures::numbered(5, 4, 1), m_dir.filePath(QStringLiteral("rl.png")));
        const QString right
            = Fixtures::save(Fixtures::numbered(5, 4, 2), m_dir.filePath(QStringLiteral("rr.png")));
        const QString single = picture(QStringLiteral("single.png"));
        QVERIFY(start({ left, right }));
        QCOMPARE(CRecentFileList::EntryPaths((*app()->GetRecentFileList())[0]), QStringList({ left, right }));
        QAction* pEntry = mainFrame()->FindMenuAction(ID_FILE_MRU_FILE1);
        QVERIFY(pEntry && pEntry->isEnabled());
        QVERIFY2(pEntry->text().startsWith(QStringLiteral("&1 "))
                && pEntry->text().endsWith(QStringLiteral("rl.png + rr.png")),
            qPrintable(pEntry->text()));

        app()->ExitInstance();
        QVERIFY(start({}));
        QCOMPARE(CRecentFileList::EntryPaths((*app()->GetRecentFileList())[0]), QStringList({ left, right }));
        auto* pView = static_cast<CMyVizpairView*>(mainFrame()->GetActiveView());
        app()->AddToRecentFileList(single);
        QVERIFY(pView->OpenFile(single));

        QVERIFY(mainFrame()->OnCommand(ID_FILE_MRU_FILE1 + 1));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(pView->m_pair.m_bLoaded);
        QCOMPARE(pView->m_pair.m_nWidth, 5);
        QCOMPARE(Fixtures::codeEye(pView->m_pair.m_dcLeft.GetPixel(1, 1)), 1);
        QCOMPARE(Fixtures::codeEye(pView->m_pair.m_dcRight.GetPixel(1, 1)), 2);
        QCOMPARE(pView->m_strPath, left);
        QCOMPARE(shownCaption(mainFrame()), QStringLiteral("Vizpair - ") + left);
        QCOMPARE(app()->GetRecentFileList()->GetCount(), 2);
        QCOMPARE(CRecentFileList::EntryPaths((*app()->GetRecentFileList())[0]), QStringList({ left, right }));

        QVERIFY(QFile::remove(right));
        QVERIFY(mainFrame()->OnCommand(ID_FILE_MRU_FILE1));
        QCOMPARE(m_messages, QStringList { QStringLiteral("16|没有找到 %1。").arg(right) });
        QCOMPARE(app()->GetRecentFileList()->Names(), QStringList({ single }));
        QCOMPARE(pView->m_strPath, left);
    }

    // ---- file errors, About box ----

    void fileErrorTexts()
    {
        const QString path = QStringLiteral("/tmp/x.vzp");
        QCOMPARE(AfxFileExceptionText(CFileException(CFileException::fileNotFound, path)),
            QStringLiteral("没有找到 /tmp/x.vzp。"));
        QSet<QString> texts;
        for (int cause = CFileException::genericException; cause <= CFileException::endOfFile; ++cause) {
            const QString text = AfxFileExceptionText(CFileException(CFileException::Cause(cause), path));
            QVERIFY2(text.contains(path), qPrintable(text));
            texts.insert(text);
        }
        QCOMPARE(texts.size(), CFileException::endOfFile - CFileException::genericException + 1);
    }

    void aboutBox_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("OK") << false;
        QTest::newRow("Escape") << true;
    }

    void aboutBox()
    {
        QFETCH(bool, escape);
        QVERIFY(start({}));
        QString caption;
        QStringList lines;
        bool hasIcon = false;
        QTimer::singleShot(0, this, [&] {
            QWidget* pDialog = QApplication::activeModalWidget();
            if (!pDialog)
                return;
            caption = pDialog->windowTitle();
            for (const char* name : { "line1", "line2" })
                if (auto* pLabel = pDialog->findChild<QLabel*>(QLatin1String(name)))
                    lines << pLabel->text();
            if (auto* pIcon = pDialog->findChild<QLabel*>(QStringLiteral("icon")))
                hasIcon = !pIcon->pixmap().isNull();
            if (escape)
                QTest::keyClick(pDialog, Qt::Key_Escape);
            else if (auto* pOk = pDialog->findChild<QPushButton*>(QStringLiteral("IDOK")))
                pOk->click();
        });
        QVERIFY(mainFrame()->OnCommand(ID_APP_ABOUT));
        QCOMPARE(caption, QStringLiteral("关于 Vizpair"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Vizpair 1.0 Build 101111 版"));
        QVERIFY(!lines[1].isEmpty());
        QVERIFY(hasIcon);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_shell.moc"
