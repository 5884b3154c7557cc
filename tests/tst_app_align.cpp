#include "EyeFiles.h"
#include "Fixtures.h"
#include "PairState.h"
#include "StereoScene.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "engine/align/AutoAlign.h"
#include "engine/core/MemoryBudget.h"
#include "framework/MessageBox.h"
#include "framework/StatusBar.h"
#include "framework/ToolBar.h"
#include "view/DisplayModes.h"
#include "view/FullScreenView.h"
#include "view/Resource.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QRegularExpression>
#include <QtTest>

// The automatic alignment, the fine hand and the display modes in the real window: menu entries,
// toolbar button, keys, check marks and the text in pane 0.
class TestAppAlign : public QObject {
    Q_OBJECT

private:
    EyeFiles m_files;
    QStringList m_messages;

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }

    // Starts the window with these eyes loaded into the view.
    bool startWith(const QImage& left, const QImage& right)
    {
        app()->SetArguments({});
        if (!app()->InitInstance())
            return false;
        frame()->show();
        frame()->activateWindow();
        if (!QTest::qWaitForWindowActive(frame()))
            return false;
        CDC dc;
        view()->m_pair.LoadPair(m_files.WritePng(left), m_files.WritePng(right), &dc);
        view()->setFocus();
        return view()->m_pair.m_bLoaded;
    }

    QMenu* menu(int nIndex) const { return frame()->menuBar()->actions().at(nIndex)->menu(); }

    QAction* entry(QMenu* pMenu, unsigned nID) const
    {
        for (QAction* pAction : pMenu->actions())
            if (pAction->data().toUInt() == nID)
                return pAction;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_files.IsValid());
        SetMessageBoxResponder([this](const QString& strText, unsigned) {
            m_messages << strText;
            return int(IDOK);
        });
    }

    void init()
    {
        // The window's first caption has the place of the unsaved-work mark that every edit sets.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("placeholder")));
        m_messages.clear();
    }
    void cleanup()
    {
        MemoryBudget::SetLoadLimit(0);
        app()->ExitInstance();
    }

    // The four display modes: every way in leaves one checked entry, the one of the mode shown.
    void displayModes_data()
    {
        QTest::addColumn<int>("key"); // 0: the menu entry instead
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<int>("mode");
        const struct {
            const char* name;
            unsigned nID;
            int key, mode;
        } rows[] = {
            { "side by side", ID_VIEW_SIDE_BY_SIDE, Qt::Key_F8, CStereoPair::SideBySide },
            { "colour anaglyph", ID_VIEW_ANAGLYPH, Qt::Key_F9, CStereoPair::Anaglyph },
            { "Dubois", ID_VIEW_DUBOIS, Qt::Key_F11, CStereoPair::Dubois },
            { "grey", ID_VIEW_GRAY, Qt::Key_F12, CStereoPair::Gray },
        };
        for (const auto& row : rows) {
            QTest::addRow("%s, menu", row.name) << 0 << row.nID << row.mode;
            QTest::addRow("%s, key", row.name) << row.key << row.nID << row.mode;
        }
    }
    void displayModes()
    {
        QFETCH(int, key);
        QFETCH(unsigned, command);
        QFETCH(int, mode);
        QVERIFY(startWith(Fixtures::numbered(30, 20, 1), Fixtures::numbered(30, 20, 2)));
        // Start from a mode that every row changes.
        view()->m_pair.m_nMode = mode == CStereoPair::Gray ? CStereoPair::Dubois : CStereoPair::Gray;
        view()->m_pair.Compose();
        QMenu* pView = menu(2);
        QAction* pEntry = entry(pView, command);
        QVERIFY(pEntry);
        if (key)
            QTest::keyClick(view(), Qt::Key(key));
        else
            pEntry->trigger();
        QCOMPARE(view()->m_pair.m_nMode, mode);

        emit pView->aboutToShow();
        for (unsigned nID : { ID_VIEW_SIDE_BY_SIDE, ID_VIEW_ANAGLYPH, ID_VIEW_DUBOIS, ID_VIEW_GRAY }) {
            QAction* pMode = entry(pView, nID);
            QVERIFY(pMode && pMode->isCheckable());
            QCOMPARE(pMode->isChecked(), nID == command);
        }
        // The composite is the mode's: the Dubois and grey pixels differ from the colour anaglyph's.
        const QRgb first = Fixtures::code(1, 0, 0), second = Fixtures::code(2, 0, 0);
        const QRgb shown = view()->m_pair.GetCompositeDC()->GetPixel(0, 0);
        if (mode == CStereoPair::Anaglyph)
            QCOMPARE(shown, (first & 0xFFFF0000u) | (second & 0xFFFFu));
        else if (mode != CStereoPair::SideBySide)
            QVERIFY(shown != ((first & 0xFFFF0000u) | (second & 0xFFFFu)));
    }

    // 摆动 shows the first and the second eye window in turn on the view's timer, checked in the menu;
    // a way of looking, so no step of the history; any other display mode ends it.
    void wiggleAlternatesTheEyes_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("menu") << false;
        QTest::newRow("key W") << true;
    }
    void wiggleAlternatesTheEyes()
    {
        QFETCH(bool, byKey);
        const QRgb kLeft = qRgb(200, 20, 20), kRight = qRgb(20, 20, 200);
        QVERIFY(startWith(Fixtures::solid(30, 20, kLeft), Fixtures::solid(30, 20, kRight)));
        view()->m_pair.m_nMode = CStereoPair::Anaglyph;
        view()->m_pair.Compose();
        QMenu* pView = menu(2);
        QAction* pWiggle = entry(pView, ID_VIEW_WIGGLE);
        QVERIFY(pWiggle);
        if (byKey)
            QTest::keyClick(view(), Qt::Key_W);
        else
            pWiggle->trigger();
        QVERIFY(view()->Display().IsWiggling());
        emit pView->aboutToShow();
        QVERIFY(pWiggle->isCheckable() && pWiggle->isChecked());
        QVERIFY(!entry(pView, ID_VIEW_SIDE_BY_SIDE)->isChecked());
        QVERIFY(!entry(pView, ID_VIEW_ANAGLYPH)->isChecked());

        // One eye window at a time, as wide as one eye, each in turn.
        const auto shown = [this] {
            const QImage shot = view()->viewport()->grab().toImage();
            return shot.pixel(shot.width() / 2, shot.height() / 2);
        };
        QCOMPARE(view()->Display().ShownWidth(), 30);
        QCOMPARE(shown(), kLeft);
        QTRY_COMPARE(shown(), kRight);
        QTRY_COMPARE(shown(), kLeft);
        QCOMPARE(view()->History().Steps().Count(), 0);

        QTest::keyClick(view(), Qt::Key_F8);
        QVERIFY(!view()->Display().IsWiggling());
        emit pView->aboutToShow();
        QVERIFY(!pWiggle->isChecked());
        QVERIFY(entry(pView, ID_VIEW_SIDE_BY_SIDE)->isChecked());
        QCOMPARE(view()->Display().ShownWidth(), 60);
    }

    // The full-screen view's interleaved patterns follow the screen's rows and columns, not the
    // window's: on a window at an odd screen position, its first row is the screen's odd row. Esc leaves.
    void fullScreenPatternFollowsTheScreen_data()
    {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<int>("pattern");
        QTest::newRow("rows") << unsigned(ID_VIEW_FULL_ROWS) << int(CFullScreenView::Pattern::Rows);
        QTest::newRow("columns") << unsigned(ID_VIEW_FULL_COLUMNS) << int(CFullScreenView::Pattern::Columns);
        QTest::newRow("checkerboard")
            << unsigned(ID_VIEW_FULL_CHECKERBOARD) << int(CFullScreenView::Pattern::Checkerboard);
    }
    void fullScreenPatternFollowsTheScreen()
    {
        QFETCH(unsigned, command);
        QFETCH(int, pattern);
        const QRgb kLeft = qRgb(200, 20, 20), kRight = qRgb(20, 20, 200);
        QVERIFY(startWith(Fixtures::solid(40, 20, kLeft), Fixtures::solid(40, 20, kRight)));
        QAction* pEntry = entry(menu(2), command);
        QVERIFY(pEntry);
        pEntry->trigger();
        QPointer<CFullScreenView> pFull = view()->Display().FullScreen();
        QVERIFY(pFull);
        QCOMPARE(int(pFull->GetPattern()), pattern);
        QVERIFY(QTest::qWaitForWindowExposed(pFull));

        // Out of full screen, at an odd place: the pattern keeps to the screen.
        pFull->showNormal();
        pFull->setGeometry(101, 51, 160, 80);
        QTRY_COMPARE(pFull->mapToGlobal(QPoint(0, 0)), QPoint(101, 51));
        const QImage shot = pFull->grab().toImage();
        QCOMPARE(shot.size(), QSize(160, 80));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const int eye = CFullScreenView::EyeAt(CFullScreenView::Pattern(pattern), 101 + x, 51 + y);
                QCOMPARE(shot.pixel(x, y), eye == 0 ? kLeft : kRight);
            }
        // The window's own first row and column are the screen's odd ones: the second eye there.
        QCOMPARE(shot.pixel(0, 0), pattern == int(CFullScreenView::Pattern::Checkerboard) ? kLeft : kRight);

        // Esc leaves it whichever window is active: the main window's own Esc (返回桌面) does not take it.
        QApplication::setActiveWindow(frame());
        QTest::keyClick(pFull, Qt::Key_Escape);
        QTRY_VERIFY(!pFull);
        QVERIFY(!view()->Display().FullScreen());
    }

    // The fine hand's keys turn or scale the right eye by one step, as the engine does it. Two presses
    // are one step of the history, resampled once from the eye as it was.
    void fineKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("scale");
        QTest::newRow("] clockwise") << int(Qt::Key_BracketRight) << unsigned(ID_RIGHT_TURN_CW) << 0.1 << 1.0;
        QTest::newRow("[ anticlockwise")
            << int(Qt::Key_BracketLeft) << unsigned(ID_RIGHT_TURN_CCW) << -0.1 << 1.0;
        QTest::newRow("= larger") << int(Qt::Key_Equal) << unsigned(ID_RIGHT_ENLARGE) << 0.0 << 1.001;
        QTest::newRow("- smaller") << int(Qt::Key_Minus) << unsigned(ID_RIGHT_REDUCE) << 0.0 << 0.999;
    }
    void fineKeys()
    {
        QFETCH(int, key);
        QFETCH(unsigned, command);
        QFETCH(double, degrees);
        QFETCH(double, scale);
        const QImage left = StereoScene(400, 300).Eye(0), right = StereoScene(400, 300).Eye(1);
        QVERIFY(startWith(left, right));
        CStereoPair expected;
        CDC dc;
        expected.LoadPair(m_files.WritePng(left), m_files.WritePng(right), &dc);
        QVERIFY(AutoAlign::AdjustRightEye(expected, degrees + degrees, scale * scale));

        QSignalSpy routed(frame(), &CFrameWnd::commandRouted);
        const int steps = view()->History().Steps().Count();
        QTest::keyClick(view(), Qt::Key(key));
        QTest::keyClick(view(), Qt::Key(key));
        QCOMPARE(routed.size(), 2);
        QCOMPARE(routed[1][0].toUInt(), command);
        QCOMPARE(view()->History().Steps().Count(), steps + 1);
        QVERIFY(PairState::samePixels(view()->m_pair.m_bmpRight.Image(), expected.m_bmpRight.Image()));
        QVERIFY(PairState::samePixels(view()->m_pair.m_bmpLeft.Image(), left));
        QCOMPARE(QRect(view()->m_pair.m_nCropX, view()->m_pair.m_nCropY, view()->m_pair.m_nCropWidth,
                     view()->m_pair.m_nCropHeight),
            QRect(expected.m_nCropX, expected.m_nCropY, expected.m_nCropWidth, expected.m_nCropHeight));
        QVERIFY(m_messages.isEmpty());

        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(PairState::samePixels(view()->m_pair.m_bmpRight.Image(), right));
        QCOMPARE(view()->m_pair.m_nCropWidth, 0);
    }

    // The toolbar button aligns, as one step of the history, and says what it found in pane 0; the
    // Edit menu entry refuses unrelated pictures with a message and leaves them as they were.
    void autoAlign()
    {
        const StereoScene scene(400, 300);
        QVERIFY(startWith(scene.Eye(0), scene.Eye(1, scene.Misalignment(-1.0, 1.0, QPointF(0, 5)))));
        view()->m_pair.m_nShiftX = 3;
        view()->m_pair.Compose();
        const PairState before(view()->m_pair);
        CToolBar* pBar = frame()->m_wndToolBar;
        QToolButton* pButton = pBar->GetButton(pBar->CommandToIndex(ID_AUTO_ALIGN));
        QVERIFY(pButton);
        QTest::mouseClick(pButton, Qt::LeftButton);
        QVERIFY(m_messages.isEmpty());
        const QString text = frame()->m_wndStatusBar->GetPaneText(0);
        QVERIFY2(text.startsWith(QStringLiteral("自动对齐：旋转 +1.0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("，上下 -5.0；")), qPrintable(text));
        QCOMPARE(view()->m_pair.m_nShiftY, 0);
        QVERIFY(view()->m_pair.m_nCropHeight > 0 && view()->m_pair.m_nCropHeight < 300);
        const PairState aligned(view()->m_pair);
        // Pane 2 shows the crop the alignment cut.
        const QString crop = QStringLiteral("cx:%1;cy:%2;cw:%3;ch:%4 Scale:100")
                                 .arg(aligned.cropX)
                                 .arg(aligned.cropY)
                                 .arg(aligned.cropWidth)
                                 .arg(aligned.cropHeight);
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), crop);

        // Undone, neither its findings nor its crop are shown; redone, both are again.
        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        compareVisibleState(PairState(view()->m_pair), before);
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(0), QStringLiteral("就绪"));
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), QString());
        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_Y));
        compareVisibleState(PairState(view()->m_pair), aligned);
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(0), text);
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(2), crop);
    }

    // The history holds at most its limit: fine turns of large eyes, each between two nudges, let go
    // of the oldest turns; what is left undoes, and the picture stays unsaved work.
    void historyWithinItsMemory()
    {
        const QImage left = StereoScene(400, 300).Eye(0), right = StereoScene(400, 300).Eye(1);
        QVERIFY(startWith(left, right));
        const qint64 eye = 400 * 300 * 4;
        MemoryBudget::SetLoadLimit(5 * eye); // the history may keep two and a half eyes
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(view(), Qt::Key_BracketRight);
            QTest::keyClick(view(), Qt::Key_Right);
            QVERIFY(view()->History().Steps().HeldBytes() <= MemoryBudget::HistoryLimit());
        }
        MemoryBudget::SetLoadLimit(0);
        QCOMPARE(view()->History().Steps().HeldBytes(), 2 * eye);
        const int kept = view()->History().Steps().Count();
        QVERIFY2(kept >= 4 && kept < 6, qPrintable(QString::number(kept)));
        for (int i = 0; i < kept; ++i)
            QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(!view()->History().Steps().CanUndo());
        // Four turns and nudges are left in force, less any nudge still kept.
        QCOMPARE(view()->m_pair.m_nShiftX, 6 - (kept + 1) / 2);
        QVERIFY(!PairState::samePixels(view()->m_pair.m_bmpRight.Image(), right));
        QVERIFY(frame()->isWindowModified());
    }

    // A result whose rows stay apart is kept as a step, to be looked at and undone, and the window
    // says it is no alignment, with the figure.
    void autoAlignJudgedOff()
    {
        const StereoScene scene(400, 300);
        QVERIFY(startWith(scene.Eye(0), Fixtures::barrel(scene.Eye(1), 0.12)));
        const PairState before(view()->m_pair);
        entry(menu(1), ID_AUTO_ALIGN)->trigger();
        QCOMPARE(m_messages.size(), 1);
        const QRegularExpression sentence(
            QStringLiteral("^自动对齐不可靠：对齐后左右图的行仍相差 ([0-9]+\\.[0-9]) 像素（90%）。$"));
        const QRegularExpressionMatch found = sentence.match(m_messages.first());
        QVERIFY2(found.hasMatch(), qPrintable(m_messages.first()));
        QVERIFY(found.captured(1).toDouble() > 1.5);
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(0), m_messages.first());
        QVERIFY(!PairState::samePixels(view()->m_pair.m_bmpRight.Image(), before.right));
        QVERIFY(view()->History().Steps().CanUndo());
        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        compareVisibleState(PairState(view()->m_pair), before);
    }

    void autoAlignRefuses()
    {
        QVERIFY(startWith(StereoScene(400, 300, 1).Eye(0), StereoScene(400, 300, 2).Eye(0)));
        const PairState before(view()->m_pair);
        QAction* pAlign = entry(menu(1), ID_AUTO_ALIGN);
        QVERIFY(pAlign);
        QCOMPARE(pAlign->text(), QStringLiteral("自动对齐"));
        pAlign->trigger();
        const QString refusal = QStringLiteral("无法自动对齐：左右图似乎是两个不同的场景，左右图保持原样。");
        QCOMPARE(m_messages, QStringList { refusal });
        QCOMPARE(frame()->m_wndStatusBar->GetPaneText(0), refusal);
        compareState(PairState(view()->m_pair), before);
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestAppAlign test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_align.moc"
