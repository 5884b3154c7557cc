#include "EyeFiles.h"
#include "FileBytes.h"
#include "Fixtures.h"
#include "HeifDepth.h"
#include "PairState.h"
#include "StereoScene.h"
#include "WindowAnswers.h"

#include "app/MainFrm.h"
#include "app/VizpairApp.h"
#include "engine/align/DepthReport.h"
#include "engine/align/Parallax.h"
#include "engine/formats/DepthMap.h"
#include "framework/MessageBox.h"
#include "framework/ToolBar.h"
#include "view/DepthPanel.h"
#include "view/Resource.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"
#include "view/ViewTools.h"
#include "view/VizpairView.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>

// The depth in the real window: the panel that follows every edit, the overlay, the stereo window
// set from the depth or through a point clicked, the colours matched, the floating window, and where
// the nearest point goes. The scene's wall lies 4 and its box 18 eye pixels apart in the two eyes.
class TestAppDepth : public QObject {
    Q_OBJECT

private:
    EyeFiles m_files;
    QStringList m_messages;
    const StereoScene m_scene { 480, 360 };

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }
    CStereoPair& pair() const { return view()->m_pair; }

    bool startWith(const QImage& left, const QImage& right)
    {
        if (!StartProgram({}, QSize(1000, 700)))
            return false;
        CDC dc;
        pair().LoadPair(m_files.WritePng(left), m_files.WritePng(right), &dc);
        view()->History().OnPictureLoaded(true);
        view()->setFocus();
        return pair().m_bLoaded;
    }
    bool startWithScene() { return startWith(m_scene.Eye(0), m_scene.Eye(1)); }

    QAction* entry(int nMenu, unsigned nID) const
    {
        QMenu* pMenu = frame()->menuBar()->actions().at(nMenu)->menu();
        for (QAction* pAction : pMenu->actions())
            if (pAction->data().toUInt() == nID)
                return pAction;
        return nullptr;
    }
    // Chooses a menu entry as the user does.
    bool choose(int nMenu, unsigned nID) const
    {
        QAction* pAction = entry(nMenu, nID);
        if (!pAction)
            return false;
        pAction->trigger();
        return true;
    }
    void answerNumbers(const QList<int>& values) { AnswerNumbers(this, values); }
    // The near parallax the panel shows, in thousandths.
    double panelNear() const
    {
        QString text = frame()->m_wndDepthPanel->RowText(QStringLiteral("near"));
        text.remove(QStringLiteral("‰"));
        return text.toDouble();
    }
    // The pixels of the two eye windows shown that no eye has: the black beyond a resampled eye.
    int emptyPixels() const
    {
        int count = 0;
        const QRect windows[] = { Parallax::LeftWindow(pair()), Parallax::RightWindow(pair()) };
        const CDC* eyes[] = { &pair().m_dcLeft, &pair().m_dcRight };
        for (int i = 0; i < 2; ++i)
            for (int y = windows[i].top(); y <= windows[i].bottom(); ++y)
                for (int x = windows[i].left(); x <= windows[i].right(); ++x) {
                    const QRgb c = eyes[i]->GetPixel(x, y);
                    count += qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30;
                }
        return count;
    }
    // Parallax in thousandths of the visible width for a disparity d with the left eye shown first.
    double permille(double offset, double disparity) const
    {
        return 1000 * (offset - disparity) / pair().m_nOutWidth;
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
        m_messages.clear();
        QSettings().remove(QStringLiteral("Depth"));
    }
    void cleanup() { app()->ExitInstance(); }

    // 查看 > 深度 shows the budget of the pair as it is, and follows nudges, undo and swaps.
    void panelFollowsEdits()
    {
        QVERIFY(startWithScene());
        QVERIFY(!frame()->m_wndDepthPanel->isVisible());
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        QTRY_VERIFY(frame()->m_wndDepthPanel->isVisible());
        // No offset: the box (18 px) is nearest, the wall (4 px) farthest, both in front.
        QVERIFY2(std::abs(panelNear() - permille(0, m_scene.BoxDisparity())) < 3,
            qPrintable(frame()->m_wndDepthPanel->RowText(QStringLiteral("near"))));
        const double before = panelNear();
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(view(), Qt::Key_Right);
        QTRY_VERIFY(std::abs(panelNear() - (before + 10000.0 / pair().m_nOutWidth)) < 1.5);
        // The ten presses came at once: one step, which one undo takes back.
        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QTRY_VERIFY(std::abs(panelNear() - before) < 1.5);
        QCOMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("eyes")), QStringLiteral("正常"));
        QVERIFY(!frame()->m_wndDepthPanel->RowText(QStringLiteral("rows")).isEmpty());
        QTest::keyClick(view(), Qt::Key_F7);
        QTRY_COMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("eyes")),
            QCoreApplication::translate("AutoAlign", DepthReport::Text(DepthReport::kEyesSwapped).source));
        // Hidden by its menu entry, it shows its check mark no more.
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        QTRY_VERIFY(!frame()->m_wndDepthPanel->isVisible());
    }

    // A pair with nothing to match gets no verdict in the panel and in pane 0's summary: its
    // comfort is unknown, not comfortable, its eyes are not called flat, and the reason is given.
    void panelWithoutMeasure()
    {
        const QImage blank = Fixtures::solid(480, 360, qRgb(90, 120, 150));
        QVERIFY(startWith(blank, blank));
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        QTRY_VERIFY(frame()->m_wndDepthPanel->isVisible());
        auto source = [](DepthReport::Warning w) {
            return QCoreApplication::translate("AutoAlign", DepthReport::Text(w).source);
        };
        QTRY_COMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("comfort")),
            QCoreApplication::translate("AutoAlign", DepthReport::ComfortText(DepthReport::kUnknown).source));
        QCOMPARE(
            frame()->m_wndDepthPanel->RowText(QStringLiteral("warnings")), source(DepthReport::kNotMeasured));
        QVERIFY(frame()->m_wndDepthPanel->RowText(QStringLiteral("eyes")) != source(DepthReport::kFlat));
        QCOMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("near")), QStringLiteral("无法测量"));
        const DepthReport report = DepthReport::Of(pair());
        QVERIFY(!report.bMeasured && !report.bFlat && report.comfort == DepthReport::kUnknown);
        QCOMPARE(CDepthPanel::Summary(report), QStringLiteral("景深无法测量"));
    }

    // Rows too far apart for the dense matcher: no depth figures in the panel or in pane 0's summary,
    // the reason among the warnings; the rows' error and the eyes' order are still given, the files
    // given right then left called swapped.
    void panelWithRowsTooFar_data()
    {
        QTest::addColumn<bool>("filesSwapped");
        QTest::newRow("in order") << false;
        QTest::newRow("files swapped") << true;
    }
    void panelWithRowsTooFar()
    {
        QFETCH(bool, filesSwapped);
        const QImage left = m_scene.Eye(0),
                     right = m_scene.Eye(1, m_scene.Misalignment(0, 1.0, QPointF(0, 14)));
        QVERIFY(filesSwapped ? startWith(right, left) : startWith(left, right));
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        QTRY_VERIFY(frame()->m_wndDepthPanel->isVisible());
        auto source = [](DepthReport::Warning w) {
            return QCoreApplication::translate("AutoAlign", DepthReport::Text(w).source);
        };
        QTRY_COMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("comfort")),
            QCoreApplication::translate("AutoAlign", DepthReport::ComfortText(DepthReport::kUnknown).source));
        QCOMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("near")), QStringLiteral("无法测量"));
        QVERIFY(frame()
                    ->m_wndDepthPanel->RowText(QStringLiteral("warnings"))
                    .endsWith(source(DepthReport::kRowsTooFar)));
        QVERIFY(frame()->m_wndDepthPanel->RowText(QStringLiteral("rows")) != QStringLiteral("无法测量"));
        QCOMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("eyes")),
            filesSwapped ? source(DepthReport::kEyesSwapped) : QStringLiteral("正常"));
        const DepthReport report = DepthReport::Of(pair());
        QCOMPARE(CDepthPanel::Summary(report),
            filesSwapped ? QStringLiteral("景深无法测量（行相距太远），左右图互换？")
                         : QStringLiteral("景深无法测量（行相距太远）"));
    }

    // 设置立体窗口 puts the nearest part (the box) at the window, or as far behind it as the setting
    // says; the rows stay, and one undo takes it back.
    void setStereoWindow_data()
    {
        QTest::addColumn<int>("behind");
        QTest::newRow("at the window") << 0;
        QTest::newRow("10 thousandths behind") << 10;
    }
    void setStereoWindow()
    {
        QFETCH(int, behind);
        QVERIFY(startWithScene());
        const int steps = view()->History().Steps().Count();
        if (behind) {
            // A new place takes effect on the open pair at once.
            answerNumbers({ behind });
            QVERIFY(choose(1, ID_WINDOW_SETTING));
            QCOMPARE(QSettings().value(QStringLiteral("Depth/WindowBehindPermille")).toInt(), behind);
        } else {
            QVERIFY(choose(1, ID_SET_STEREO_WINDOW));
        }
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(view()->History().Steps().Count(), steps + 1);
        QCOMPARE(pair().m_nShiftY, 0);
        const DepthReport& report = view()->Depth().CurrentDepth();
        QVERIFY2(
            std::abs(report.dNearPermille - behind) < 3, qPrintable(QString::number(report.dNearPermille)));
        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QCOMPARE(pair().m_nShiftX, 0);
    }

    // 自动对齐 resamples the right eye, which is black beyond what it covers (the scene has no colour
    // darker than 40): a new window position and 设置立体窗口 after it move the offset but never bring
    // that edge into either eye's window.
    void windowAfterAlignmentShowsNoEmptyEdge_data()
    {
        QTest::addColumn<int>("behind");
        QTest::newRow("30 thousandths behind") << 30;
        QTest::newRow("60 thousandths behind") << 60;
    }
    void windowAfterAlignmentShowsNoEmptyEdge()
    {
        QFETCH(int, behind);
        QVERIFY(startWith(m_scene.Eye(0), m_scene.Eye(1, m_scene.Misalignment(-1.0, 1.0, QPointF(0, 5)))));
        QVERIFY(choose(1, ID_AUTO_ALIGN));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QCOMPARE(emptyPixels(), 0);
        const int aligned = pair().m_nShiftX;
        const int visible = pair().m_nOutWidth;

        // A new setting moves the open pair at once; 设置立体窗口 then sets it again from the width left.
        answerNumbers({ behind });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        QCOMPARE(emptyPixels(), 0);
        const int moved = pair().m_nShiftX;
        const int movedWidth = pair().m_nOutWidth;
        QVERIFY(choose(1, ID_SET_STEREO_WINDOW));
        QVERIFY(m_messages.isEmpty());
        const QString figures = QStringLiteral("%1 -> %2 -> %3 at %4 -> %5 -> %6 wide")
                                    .arg(aligned)
                                    .arg(moved)
                                    .arg(pair().m_nShiftX)
                                    .arg(visible)
                                    .arg(movedWidth)
                                    .arg(pair().m_nOutWidth);
        // The setting counts thousandths of the width left visible.
        QVERIFY2(pair().m_nShiftX >= aligned + behind * pair().m_nOutWidth / 1000 - 1, qPrintable(figures));
        QCOMPARE(emptyPixels(), 0);
        // Each move takes only as much of the width as the left eye's window lacks room for.
        QVERIFY2(movedWidth >= visible - std::max(0, moved - aligned), qPrintable(figures));
        QVERIFY2(pair().m_nOutWidth >= movedWidth - std::max(0, pair().m_nShiftX - moved), qPrintable(figures));
    }

    // The window tool after 自动对齐 of a pair turned and scaled enough that the resampled eye's black
    // edge lies just beyond the crop: a click on the wall lowers the offset by the wall's lesser depth,
    // and the crop keeps to what the eyes have as 设置立体窗口 keeps it.
    void windowToolAfterAlignmentShowsNoEmptyEdge()
    {
        QVERIFY(startWith(m_scene.Eye(0), m_scene.Eye(1, m_scene.Misalignment(-3.0, 1.05, QPointF(0, 5)))));
        QVERIFY(choose(1, ID_AUTO_ALIGN));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QCOMPARE(emptyPixels(), 0);
        const int aligned = pair().m_nShiftX;
        QVERIFY(choose(1, ID_WINDOW_TOOL));
        QVERIFY(view()->Tools().IsWindowToolArmed());
        // A point of the wall, left of the box, in the first eye's half of the picture as drawn.
        const double scale = double(view()->m_nImageRight - view()->m_nImageLeft) / (2 * pair().m_nOutWidth);
        const QPoint click(view()->m_nImageLeft + int(120 * scale) - view()->GetScrollPosX(),
            view()->m_nImageTop + int(160 * scale) - view()->GetScrollPosY());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, click);
        QVERIFY(!view()->Tools().IsWindowToolArmed());
        QVERIFY2(pair().m_nShiftX < aligned - 8,
            qPrintable(QStringLiteral("%1 -> %2").arg(aligned).arg(pair().m_nShiftX)));
        QCOMPARE(emptyPixels(), 0);
    }

    // The window tool: its button arms it, a click on the box puts the box at the window, one step.
    void windowToolOnTheBox()
    {
        QVERIFY(startWithScene());
        CToolBar* pBar = frame()->m_wndToolBar;
        QToolButton* pButton = pBar->GetButton(pBar->CommandToIndex(ID_WINDOW_TOOL));
        QVERIFY(pButton);
        QTest::mouseClick(pButton, Qt::LeftButton);
        QVERIFY(view()->Tools().IsWindowToolArmed());
        // The box's centre in the left eye's half of the picture as drawn.
        const QRectF box = m_scene.Box();
        const double scale = double(view()->m_nImageRight - view()->m_nImageLeft) / (2 * pair().m_nOutWidth);
        const QPoint click(view()->m_nImageLeft + int(box.center().x() * scale) - view()->GetScrollPosX(),
            view()->m_nImageTop + int(box.center().y() * scale) - view()->GetScrollPosY());
        const int steps = view()->History().Steps().Count();
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, click);
        QVERIFY(!view()->Tools().IsWindowToolArmed());
        QCOMPARE(view()->History().Steps().Count(), steps + 1);
        QVERIFY2(std::abs(pair().m_nShiftX - m_scene.BoxDisparity()) <= 1,
            qPrintable(QString::number(pair().m_nShiftX)));
        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QCOMPARE(pair().m_nShiftX, 0);
    }

    // 匹配颜色: a right eye with shifted tones comes within 2 levels of the left eye's means; undone,
    // the right eye is the one loaded.
    void matchColour()
    {
        QImage right = m_scene.Eye(1);
        for (int y = 0; y < right.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(right.scanLine(y));
            for (int x = 0; x < right.width(); ++x)
                row[x] = qRgb(std::min(255, qRed(row[x]) + 25), qGreen(row[x]) * 9 / 10, qBlue(row[x]));
        }
        QVERIFY(startWith(m_scene.Eye(0), right));
        const QImage loaded = pair().m_bmpRight.Image().copy();
        QVERIFY(choose(1, ID_MATCH_COLOUR));
        auto mean = [](const QImage& image, int channel) {
            double sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    sum += channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
                }
            return sum / (double(image.width()) * image.height());
        };
        const QImage left = pair().m_bmpLeft.Image();
        const QImage matched = pair().m_bmpRight.Image();
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(mean(matched, c) - mean(left, c)) < 2, qPrintable(QString::number(c)));
        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QVERIFY(PairState::samePixels(pair().m_bmpRight.Image(), loaded));
    }

    // The floating window by hand: the dialog's widths mask the outer edges of what is shown, one
    // step; undone, the edges show the eyes again.
    void floatingWindowByHand()
    {
        QVERIFY(startWithScene());
        answerNumbers({ 50, 50, 0, 100 });
        QVERIFY(choose(1, ID_FLOAT_WINDOW_HAND));
        const FloatingWindow& mask = pair().m_floatingWindow;
        QCOMPARE(mask.dLeftTop, 0.05);
        QCOMPARE(mask.dRightBottom, 0.1);
        const CDC* pComposite = pair().GetCompositeDC();
        const int w = pair().m_nOutWidth, h = pair().m_nOutHeight;
        QCOMPARE(pComposite->GetPixel(5, h / 2) & 0xFFFFFFu, 0u); // the left eye's left edge
        QCOMPARE(pComposite->GetPixel(2 * w - 2, h - 1) & 0xFFFFFFu, 0u); // the right eye's bottom right
        QVERIFY((pComposite->GetPixel(2 * w - 2, 0) & 0xFFFFFFu) != 0u); // no mask at its top
        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QVERIFY(pair().m_floatingWindow.IsNull());
        QCOMPARE(pair().GetCompositeDC()->GetPixel(5, h / 2), m_scene.Eye(0).pixel(5, h / 2));
    }

    // The automatic floating window covers what the left edge cuts in front of the window: with the
    // window set behind the box, a box moved to the left edge is cut.
    void floatingWindowAutomatic()
    {
        QVERIFY(startWithScene());
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        // The window at the wall: the box lies 14 px in front, and cut by the left edge once the
        // crop starts inside the box.
        pair().m_nShiftX = int(m_scene.WallDisparity());
        pair().m_nCropX = int(m_scene.Box().center().x());
        pair().m_nCropWidth = pair().m_nWidth - pair().m_nCropX;
        pair().Compose();
        QVERIFY(view()->Depth().CurrentDepth().bViolationLeft);
        const int steps = view()->History().Steps().Count();
        QVERIFY(choose(1, ID_FLOAT_WINDOW_AUTO));
        QCOMPARE(view()->History().Steps().Count(), steps + 1);
        const FloatingWindow mask = pair().m_floatingWindow;
        // At least the box's depth in front (14 px of the visible width) on the left eye's edge.
        QVERIFY2(mask.dLeftTop * pair().m_nOutWidth >= 13 || mask.dLeftBottom * pair().m_nOutWidth >= 13,
            qPrintable(QStringLiteral("%1 %2").arg(mask.dLeftTop).arg(mask.dLeftBottom)));
        QCOMPARE(mask.dRightTop + mask.dRightBottom, 0.0);
    }

    // Ctrl+D tints what lies in front of the window warm over the left eye's window; nudged behind
    // the window, the box is tinted no more.
    void overlay()
    {
        QVERIFY(startWithScene());
        pair().m_nShiftX = int(m_scene.WallDisparity()); // the wall at the window, the box in front
        pair().Compose();
        // The share of the box's (or the wall's) pixels on screen that the overlay made warmer.
        auto warmer = [&](const QImage& plain, const QImage& tinted, bool bBox) {
            const QRectF box = m_scene.Box().translated(-pair().m_nShiftX, 0);
            const double scale
                = double(view()->m_nImageRight - view()->m_nImageLeft) / (2 * pair().m_nOutWidth);
            int n = 0, warm = 0;
            for (int y = 0; y < pair().m_nOutHeight; y += 3)
                for (int x = 0; x < pair().m_nOutWidth; x += 3) {
                    if (box.adjusted(-20, -20, 20, 20).contains(x, y) != bBox
                        || (bBox && !box.adjusted(4, 4, -4, -4).contains(x, y)))
                        continue;
                    const QPoint at(
                        view()->m_nImageLeft + int(x * scale), view()->m_nImageTop + int(y * scale));
                    const QRgb a = plain.pixel(at), b = tinted.pixel(at);
                    ++n;
                    warm += qRed(b) - qBlue(b) > qRed(a) - qBlue(a) + 20;
                }
            return n ? double(warm) / n : 0.0;
        };
        auto shown = [&] {
            view()->repaint();
            return view()->viewport()->grab().toImage();
        };
        const QImage plain = shown();
        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_D));
        QVERIFY(view()->Depth().IsOverlayShown());
        const QImage tinted = shown();
        QVERIFY2(warmer(plain, tinted, true) > 0.3, qPrintable(QString::number(warmer(plain, tinted, true))));
        QVERIFY2(
            warmer(plain, tinted, false) < 0.05, qPrintable(QString::number(warmer(plain, tinted, false))));

        for (int i = 0; i < 16; ++i)
            QTest::keyClick(view(), Qt::Key_Right);
        const QImage moved = shown();
        QTest::keySequence(view(), QKeySequence(Qt::CTRL | Qt::Key_D));
        QVERIFY(!view()->Depth().IsOverlayShown());
        const QImage movedPlain = shown();
        QVERIFY2(warmer(movedPlain, moved, true) < 0.05,
            qPrintable(QString::number(warmer(movedPlain, moved, true))));
    }
    // The window's setting chooses a display, kept between sessions; the panel then adds the angle
    // judgement. With the box at the window the wall lies 14 px (29 ‰) behind it: on a cinema's 12 m
    // that is 350 mm apart on the screen, beyond the eyes' 65 mm.
    void displayInThePanel()
    {
        QVERIFY(startWithScene());
        QVERIFY(choose(1, ID_SET_STEREO_WINDOW));
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        QTRY_VERIFY(frame()->m_wndDepthPanel->isVisible());
        QCOMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("display")), QStringLiteral("未选择"));
        const int steps = view()->History().Steps().Count();
        answerNumbers({ 0, 0, 4, 0 });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        QCOMPARE(QSettings().value(QStringLiteral("Depth/Display")).toInt(), 4);
        // Only the judgement changed: no step, the offset where it was.
        QCOMPARE(view()->History().Steps().Count(), steps);
        const QString text = frame()->m_wndDepthPanel->RowText(QStringLiteral("display"));
        QVERIFY2(text.startsWith(QStringLiteral("影院：")) && text.contains(QStringLiteral("远处发散"))
                && text.contains(QStringLiteral("过大")),
            qPrintable(text));
        // The far angle it shows: the far parallax's share of 12 m seen from 15 m.
        const QRegularExpression far(QStringLiteral("远 \\+?(-?[0-9.]+)°"));
        const QRegularExpressionMatch match = far.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const double expected = view()->Depth().CurrentDepth().dFarPermille / 1000 * 12 / 15 * 180 / M_PI;
        QVERIFY2(expected > 1 && std::abs(match.captured(1).toDouble() - expected) < 0.01, qPrintable(text));
        // A phone at the same parallax is well within the 1° rule.
        answerNumbers({ 0, 0, 1, 0 });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        const QString phone = frame()->m_wndDepthPanel->RowText(QStringLiteral("display"));
        QVERIFY2(phone.startsWith(QStringLiteral("手机：")) && phone.contains(QStringLiteral("舒适"))
                && !phone.contains(QStringLiteral("发散")),
            qPrintable(phone));
        // A headset at the field of view set: 29 ‰ of 20° is 0.6°, within the rule.
        answerNumbers({ 0, 0, 5, 20 });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        const QString headset = frame()->m_wndDepthPanel->RowText(QStringLiteral("display"));
        QVERIFY2(headset.startsWith(QStringLiteral("头显：")) && headset.contains(QStringLiteral("舒适"))
                && headset.endsWith(QStringLiteral("（视场 20°）")),
            qPrintable(headset));
        answerNumbers({ 0, 0, 0, 0 });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        QCOMPARE(frame()->m_wndDepthPanel->RowText(QStringLiteral("display")), QStringLiteral("未选择"));
    }

    // The frame rule in the window's setting moves the open pair at once, as one step: in the scene
    // the edges show only the wall, which goes to the window (the box in front); with a post nearer
    // than the box at the left edge the box goes to the window and a floating window hides the post.
    // Edit > 深度图立体感 sets how far the near part of a right eye drawn from a depth moves: the open
    // RGB-D picture is drawn again with it at once, and the next session's pictures take it too.
    void depthBudget()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int w = 200, h = 40;
        QImage rgbd(2 * w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 2 * w; ++x)
                rgbd.setPixel(x, y,
                    x < w                            ? Fixtures::code(1, x, y)
                        : x >= w + 80 && x < w + 120 ? 0xFFFFFFFFu
                                                     : 0xFF000000u);
        const QString file = Fixtures::save(rgbd, dir.filePath(QStringLiteral("block_rgbd.png")));
        // The column of the colour eye that the right eye shows at the block's left edge moved by d.
        const auto nearShifted = [&](int d) {
            return pair().m_bLoaded && pair().m_nWidth == w
                && Fixtures::codeX(pair().m_bmpRight.Row(10)[80 - d]) == 80
                && Fixtures::codeX(pair().m_bmpRight.Row(10)[40]) == 40;
        };
        QVERIFY(startWithScene());
        QVERIFY(view()->OpenFile(file));
        QTRY_VERIFY(nearShifted(6)); // 30 thousandths of 200 by default

        answerNumbers({ 100 });
        QVERIFY(choose(1, ID_DEPTH_BUDGET));
        QTRY_VERIFY2(nearShifted(20), "the open picture is not drawn with the new budget");
        QCOMPARE(QSettings().value(QStringLiteral("Depth/BudgetPermille")).toInt(), 100);
        QCOMPARE(view()->m_strPath, file);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));

        // A new session, its budget back at the default until the setting is read.
        app()->ExitInstance();
        DepthMap::SetBudgetPermille(DepthMap::kDefaultBudgetPermille);
        QVERIFY(startWithScene());
        QVERIFY(view()->OpenFile(file));
        QTRY_VERIFY2(nearShifted(20), "the budget is not kept between sessions");
    }

    // A HEIC whose primary picture has a depth image is drawn again too: the near rectangle of the
    // bars moves from 12 to 40 pixels (30 and 100 thousandths of 400).
    void depthBudgetHeic()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int w = 400, h = 120;
        const QRect block(150, 30, 120, 60);
        QImage colour(w, h, QImage::Format_RGB32), depth(w, h, QImage::Format_Grayscale8);
        static const QRgb bars[] = { 0xFFE03030, 0xFF30C040, 0xFF3050E0, 0xFFE0D040, 0xFF30D0D0, 0xFFC040C0,
            0xFF202020, 0xFFF0F0F0, 0xFF806040 };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                colour.setPixel(x, y, bars[(x / 6 + y / 40) % 9]);
                depth.scanLine(y)[x] = block.contains(x, y) ? 255 : 0;
            }
        const QByteArray heic = HeifDepth::AlphaToDepth(HeifDepth::EncodeWithAlpha(colour, depth, 90));
        QVERIFY(!heic.isEmpty());
        const QString file = dir.filePath(QStringLiteral("portrait.heic"));
        writeAll(file, heic);
        // The mean difference, inside the moved block, of the right eye from the left moved by d.
        const auto difference = [&](int d) {
            double sum = 0;
            int n = 0;
            for (int y = block.top() + 4; y <= block.bottom() - 4; ++y)
                for (int x = block.left() - d + 4; x <= block.right() - d - 4; ++x, ++n) {
                    const QRgb a = pair().m_bmpRight.Row(y)[x], b = pair().m_bmpLeft.Row(y)[x + d];
                    sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                        + std::abs(qBlue(a) - qBlue(b));
                }
            return sum / n;
        };
        const auto nearShifted = [&](int d) {
            return pair().m_bLoaded && pair().m_nWidth == w && difference(d) < 10 && difference(0) > 60;
        };
        QVERIFY(startWithScene());
        QVERIFY(view()->OpenFile(file));
        QTRY_VERIFY2(nearShifted(12), qPrintable(QString::number(difference(12))));
        answerNumbers({ 100 });
        QVERIFY(choose(1, ID_DEPTH_BUDGET));
        QTRY_VERIFY2(nearShifted(40), qPrintable(QString::number(difference(40))));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    }

    // A picture not drawn from a depth is left as it is, with its edits, and no question is asked.
    void depthBudgetKeepsOtherPictures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file
            = Fixtures::save(Fixtures::numbered(200, 40, 1), dir.filePath(QStringLiteral("plain.png")));
        QVERIFY(startWithScene());
        QVERIFY(view()->OpenFile(file));
        QTRY_VERIFY(pair().m_bLoaded && pair().m_nWidth == 100);
        QVERIFY(frame()->OnCommand(ID_SHIFT_RIGHT));
        const int steps = view()->History().Steps().Count(), shift = pair().m_nShiftX;
        QVERIFY(steps > 0);
        answerNumbers({ 100 });
        QVERIFY(choose(1, ID_DEPTH_BUDGET));
        QCOMPARE(QSettings().value(QStringLiteral("Depth/BudgetPermille")).toInt(), 100);
        QCOMPARE(view()->History().Steps().Count(), steps);
        QCOMPARE(pair().m_nShiftX, shift);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    }

    // 自动对齐 follows the same rule; one undo takes each back.
    void frameRule_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("align");
        QTest::newRow("scene") << false << false;
        QTest::newRow("post at the left edge") << true << false;
        QTest::newRow("post at the left edge, aligned") << true << true;
    }
    void frameRule()
    {
        QFETCH(bool, post);
        QFETCH(bool, align);
        QImage left = m_scene.Eye(0), right = m_scene.Eye(1);
        if (post) {
            // A strip of the box's texture 44 px wide, 24 px apart in the eyes, cut by the left edge.
            const QImage texture = left.copy(m_scene.Box().toRect().adjusted(4, 4, 0, 0)).copy(0, 0, 44, 120);
            QPainter(&left).drawImage(QRect(0, 100, 44, 120), texture);
            QPainter(&right).drawImage(QRect(-24, 100, 44, 120), texture);
        }
        QVERIFY(startWith(left, right));
        const int steps = view()->History().Steps().Count();
        if (align) {
            QSettings().setValue(QStringLiteral("Depth/WindowRule"), 1);
            QVERIFY(choose(1, ID_AUTO_ALIGN));
        } else {
            answerNumbers({ 0, 1 });
            QVERIFY(choose(1, ID_WINDOW_SETTING));
            QCOMPARE(QSettings().value(QStringLiteral("Depth/WindowRule")).toInt(), 1);
        }
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QCOMPARE(view()->History().Steps().Count(), steps + 1);
        const double atWindow = post ? m_scene.BoxDisparity() : m_scene.WallDisparity();
        QVERIFY2(std::abs(pair().m_nShiftX - atWindow) <= 2, qPrintable(QString::number(pair().m_nShiftX)));
        QCOMPARE(pair().m_floatingWindow.dLeftTop > 0, post);
        QVERIFY(pair().m_floatingWindow.dRightTop <= 0);
        const DepthReport& report = view()->Depth().CurrentDepth();
        QVERIFY(!report.bViolationLeft && !report.bViolationRight);
        QVERIFY2(report.dNearPermille < -10, qPrintable(QString::number(report.dNearPermille)));
        // Set again by the same rule: already in place, no step.
        QVERIFY(choose(1, ID_SET_STEREO_WINDOW));
        QCOMPARE(view()->History().Steps().Count(), steps + 1);
        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QCOMPARE(pair().m_nShiftX, 0);
        QVERIFY(pair().m_floatingWindow.IsNull());
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestAppDepth test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_depth.moc"
