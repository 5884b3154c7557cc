#include "EyeFiles.h"
#include "Fixtures.h"
#include "MouseMove.h"
#include "StereoScene.h"
#include "WindowAnswers.h"

#include "app/AboutDlg.h"
#include "app/MainFrm.h"
#include "app/Translations.h"
#include "app/VizpairApp.h"
#include "engine/align/DepthReport.h"
#include "framework/FileDialog.h"
#include "framework/MessageBox.h"
#include "framework/StatusBar.h"
#include "view/DepthPanel.h"
#include "view/Resource.h"
#include "view/SaveOptionsDlg.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"
#include "view/VizpairView.h"

#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

// Comforts of the real window, through its keys, mouse and menus: where Ctrl+1 keeps the picture,
// runs of arrow presses in the history, what pane 0 confirms, the window's place taking effect at
// once, a depth panel that keeps its width, the status readouts in both languages and the dialogs'
// font.
class TestAppComfort : public QObject {
    Q_OBJECT

    using Action = std::function<void(TestAppComfort&)>;

private:
    QTemporaryDir m_dir;
    EyeFiles m_files;
    QStringList m_messages;
    QStringList m_dialogAnswers; // paths the file dialogs choose, in order
    const StereoScene m_scene { 480, 360 };

    CMyVizpairApp* app() const { return static_cast<CMyVizpairApp*>(AfxGetApp()); }
    CMainFrame* frame() const { return static_cast<CMainFrame*>(app()->m_pMainWnd); }
    CMyVizpairView* view() const { return static_cast<CMyVizpairView*>(frame()->GetActiveView()); }
    const CStereoPair& pair() const { return view()->m_pair; }
    QString paneText(int nPane) const { return frame()->m_wndStatusBar->GetPaneText(nPane); }

    QString picture(const QString& name, QSize size) const
    {
        const QString path = m_dir.filePath(name);
        if (!QFileInfo::exists(path))
            Fixtures::save(Fixtures::sideBySide(size.width(), size.height()), path);
        return path;
    }

    // The program as main() starts it, in a window of 1000 x 700, with a picture on the command line.
    bool start(const QString& strPath = QString())
    {
        if (!StartProgram(strPath.isEmpty() ? QStringList() : QStringList { strPath }, QSize(1000, 700)))
            return false;
        view()->setFocus();
        settle();
        return true;
    }
    // The scene's two eyes, whose box lies nearer than its wall.
    bool startWithScene()
    {
        if (!start())
            return false;
        CDC dc;
        view()->m_pair.LoadPair(m_files.WritePng(m_scene.Eye(0)), m_files.WritePng(m_scene.Eye(1)), &dc);
        view()->History().OnPictureLoaded(true);
        settle();
        return pair().m_bLoaded;
    }
    // Lets the posted layouts and paints happen.
    void settle()
    {
        QCoreApplication::processEvents();
        view()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    void key(QKeySequence sequence)
    {
        view()->setFocus();
        QTest::keySequence(view(), sequence);
        settle();
    }
    // A key press and release as the window system delivers them, at a time in milliseconds.
    void keyAt(Qt::Key nKey, ulong nTime)
    {
        for (QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, nKey, Qt::NoModifier);
            event.setTimestamp(nTime);
            QSpontaneKeyEvent::setSpontaneous(&event);
            QApplication::instance()->notify(view(), &event);
        }
    }
    bool choose(int nMenu, unsigned nID) const
    {
        QMenu* pMenu = frame()->menuBar()->actions().at(nMenu)->menu();
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->data().toUInt() == nID) {
                pAction->trigger();
                return true;
            }
        }
        return false;
    }
    void answerNumbers(const QList<int>& values) { AnswerNumbers(this, values); }
    void acceptSaveOptions()
    {
        QTimer::singleShot(0, this, [] {
            if (QWidget* pDialog = QApplication::activeModalWidget())
                QTest::keyClick(pDialog, Qt::Key_Return);
        });
    }
    // The picture point (composite pixels) under a point of the view's window.
    QPointF picturePointAt(QPoint point) const
    {
        const CMyVizpairView* v = view();
        return QPointF((point.x() + v->GetScrollPosX() - v->m_nImageLeft) / double(v->m_fScale),
            (point.y() + v->GetScrollPosY() - v->m_nImageTop) / double(v->m_fScale));
    }
    void selectCrop(QPoint from, QPoint to) { SelectCrop(frame(), view(), from, to); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(m_files.IsValid());
        SetMessageBoxResponder([this](const QString& strText, unsigned) {
            m_messages << strText;
            return int(IDOK);
        });
        CFileDialog::SetTestResponder([this](const CFileDialog&, const QString&) {
            return m_dialogAnswers.isEmpty() ? QString() : m_dialogAnswers.takeFirst();
        });
    }
    void init()
    {
        m_messages.clear();
        m_dialogAnswers.clear();
        QSettings().remove(QStringLiteral("Depth"));
    }
    void cleanup() { app()->ExitInstance(); }

    // Ctrl+1 from a fitted picture keeps the picture point under the mouse where it is, or the one at
    // the window's centre when the mouse is elsewhere, as Ctrl and the wheel do.
    void actualSizeAboutTheMouse_data()
    {
        QTest::addColumn<bool>("inside");
        QTest::newRow("mouse over the picture") << true;
        QTest::newRow("mouse outside the window") << false;
    }
    void actualSizeAboutTheMouse()
    {
        QFETCH(bool, inside);
        QVERIFY(start(picture(QStringLiteral("large.png"), QSize(2400, 900))));
        QVERIFY(view()->m_bFitWindow);
        const QRect client = view()->viewport()->rect();
        const QPoint mouse
            = inside ? QPoint(client.width() * 3 / 4, client.height() * 3 / 5) : client.center();
        QCursor::setPos(inside ? view()->viewport()->mapToGlobal(mouse) : QPoint(5000, 5000));
        QCoreApplication::processEvents();
        const QPointF before = picturePointAt(mouse);

        key(QKeySequence(Qt::CTRL | Qt::Key_1));
        QVERIFY(!view()->m_bFitWindow);
        QCOMPARE(view()->m_fScale, 1.0f);
        const QPointF after = picturePointAt(mouse);
        QVERIFY2(std::abs(after.x() - before.x()) <= 1.5 && std::abs(after.y() - before.y()) <= 1.5,
            qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4)")
                           .arg(before.x())
                           .arg(before.y())
                           .arg(after.x())
                           .arg(after.y())));
    }

    // Presses of one arrow key less than a second apart are one step of the history; a pause, another
    // key or an undo starts a new one. Each press still moves the eye a pixel.
    void arrowRuns_data()
    {
        QTest::addColumn<QString>("presses"); // key (R, L, U, D; Z undoes; 8 is F8) and time in ms
        QTest::addColumn<int>("steps");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<QPoint>("undone"); // the offset after one more undo
        QTest::newRow("three presses in a second")
            << "R1000 R1400 R1900" << 1 << QPoint(3, 0) << QPoint(0, 0);
        QTest::newRow("a run longer than a second, no pause")
            << "R1000 R1900 R2800 R3700" << 1 << QPoint(4, 0) << QPoint(0, 0);
        QTest::newRow("a pause of a second") << "R1000 R2000" << 2 << QPoint(2, 0) << QPoint(1, 0);
        QTest::newRow("another arrow") << "R1000 L1100 L1200" << 2 << QPoint(-1, 0) << QPoint(1, 0);
        QTest::newRow("each arrow its run")
            << "D1000 D1010 U1020 U1030 U1040" << 2 << QPoint(0, -1) << QPoint(0, 2);
        QTest::newRow("another key between") << "R1000 81100 R1200" << 2 << QPoint(2, 0) << QPoint(1, 0);
        QTest::newRow("an undo between") << "R1000 R1100 Z1150 R1200" << 1 << QPoint(1, 0) << QPoint(0, 0);
    }
    void arrowRuns()
    {
        QFETCH(QString, presses);
        QFETCH(int, steps);
        QFETCH(QPoint, shift);
        QFETCH(QPoint, undone);
        QVERIFY(start(picture(QStringLiteral("small.png"), QSize(40, 20))));
        for (const QString& press : presses.split(QLatin1Char(' '))) {
            const ulong nTime = press.mid(1).toULong();
            switch (press.at(0).toLatin1()) {
            case 'R':
                keyAt(Qt::Key_Right, nTime);
                break;
            case 'L':
                keyAt(Qt::Key_Left, nTime);
                break;
            case 'U':
                keyAt(Qt::Key_Up, nTime);
                break;
            case 'D':
                keyAt(Qt::Key_Down, nTime);
                break;
            case '8':
                keyAt(Qt::Key_F8, nTime);
                break;
            case 'Z':
                key(QKeySequence(Qt::CTRL | Qt::Key_Z));
                break;
            default:
                QFAIL(qPrintable(press));
            }
        }
        QCOMPARE(view()->History().Steps().Index(), steps);
        QCOMPARE(QPoint(pair().m_nShiftX, pair().m_nShiftY), shift);
        key(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(QPoint(pair().m_nShiftX, pair().m_nShiftY), undone);
    }

    // Pane 0 confirms what was done instead of staying on the idle text.
    void paneZeroConfirms_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("save") << Action([](TestAppComfort& t) {
            t.m_dialogAnswers << t.m_dir.filePath(QStringLiteral("saved.vzp"));
            t.acceptSaveOptions();
            QVERIFY(t.frame()->OnCommand(ID_FILE_SAVE));
            QVERIFY(QFileInfo::exists(t.m_dir.filePath(QStringLiteral("saved.vzp"))));
        }) << "已保存 saved.vzp";
        QTest::newRow("export") << Action([](TestAppComfort& t) {
            t.m_dialogAnswers << t.m_dir.filePath(QStringLiteral("exported.vzp"));
            t.acceptSaveOptions();
            QVERIFY(t.frame()->OnCommand(ID_FILE_EXPORT));
            QVERIFY(QFileInfo::exists(t.m_dir.filePath(QStringLiteral("exported.vzp"))));
        }) << "已导出 exported.vzp";
        QTest::newRow("stereo window")
            << Action([](TestAppComfort& t) { QVERIFY(t.choose(1, ID_SET_STEREO_WINDOW)); })
            << "立体窗口：偏移 ";
    }
    void paneZeroConfirms()
    {
        QFETCH(Action, action);
        QFETCH(QString, confirmation);
        QVERIFY(startWithScene());
        QCOMPARE(paneText(0), QStringLiteral("就绪"));
        action(*this);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY2(paneText(0).startsWith(confirmation), qPrintable(paneText(0)));
    }

    // A new place of the window moves the open pair at once, as one step; the same place again
    // changes nothing.
    void windowPlaceAppliesAtOnce()
    {
        QVERIFY(startWithScene());
        QCOMPARE(pair().m_nShiftX, 0);
        answerNumbers({ 10 });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        QCOMPARE(view()->History().Steps().Count(), 1);
        const int nShift = pair().m_nShiftX;
        QVERIFY(nShift != 0);
        const double near = view()->Depth().CurrentDepth().dNearPermille;
        QVERIFY2(std::abs(near - 10) < 3, qPrintable(QString::number(near)));
        QVERIFY2(paneText(0).startsWith(QStringLiteral("立体窗口：")), qPrintable(paneText(0)));

        answerNumbers({ 10 });
        QVERIFY(choose(1, ID_WINDOW_SETTING));
        QCOMPARE(view()->History().Steps().Count(), 1);
        QCOMPARE(pair().m_nShiftX, nShift);

        QVERIFY(frame()->OnCommand(ID_EDIT_UNDO));
        QCOMPARE(pair().m_nShiftX, 0);
        QVERIFY(m_messages.isEmpty());
    }

    // The depth panel keeps its width whatever its texts, so a fitted picture keeps its scale; each
    // label sits beside its value and a figure stays on the line of its unit.
    void depthPanelKeepsItsWidth()
    {
        QVERIFY(startWithScene());
        QVERIFY(choose(2, ID_VIEW_DEPTH));
        CDepthPanel* pPanel = frame()->m_wndDepthPanel;
        QTRY_VERIFY(pPanel->isVisible());
        key(QKeySequence(Qt::CTRL | Qt::Key_0));
        QVERIFY(view()->m_bFitWindow);
        const int nPanelWidth = pPanel->width();
        const int nViewWidth = view()->width();
        const float fScale = view()->m_fScale;

        DepthReport wide;
        wide.bMeasured = true;
        wide.dNearPermille = -123.4;
        wide.dFarPermille = 456.7;
        wide.dDepthPermille = 580.1;
        wide.comfort = DepthReport::kExcessive;
        wide.bViolationLeft = wide.bViolationRight = true;
        wide.bEyesSwapped = true;
        wide.dVerticalMedian = 12.34;
        wide.dVerticalP90 = 56.78;
        wide.warnings = { DepthReport::kInFront, DepthReport::kViolationLeft, DepthReport::kViolationRight,
            DepthReport::kExcessiveDepth, DepthReport::kEyesSwapped, DepthReport::kRowsOff };
        DepthReport flat;
        flat.bFlat = true;
        const struct {
            const char* name;
            DepthReport report;
            bool bLoaded;
        } reports[] = { { "no pair", DepthReport(), false }, { "flat", flat, true }, { "wide", wide, true },
            { "measured", view()->Depth().CurrentDepth(), true } };
        for (const auto& shown : reports) {
            pPanel->SetReport(shown.report, shown.bLoaded);
            settle();
            QCOMPARE(pPanel->width(), nPanelWidth);
            QCOMPARE(view()->width(), nViewWidth);
            QCOMPARE(view()->m_fScale, fScale);

            for (QLabel* pValue : pPanel->widget()->findChildren<QLabel*>()) {
                if (pValue->objectName().isEmpty())
                    continue;
                const QString name = QLatin1String(shown.name) + QLatin1Char('/') + pValue->objectName();
                auto* pLayout = qobject_cast<QFormLayout*>(pPanel->widget()->layout());
                QVERIFY(pLayout);
                const QWidget* pLabel = pLayout->labelForField(pValue);
                QVERIFY2(pLabel, qPrintable(name));
                QVERIFY2(pLabel->geometry().right() < pValue->geometry().left(), qPrintable(name));
                QVERIFY2(pLabel->geometry().top() < pValue->geometry().bottom()
                        && pValue->geometry().top() < pLabel->geometry().bottom(),
                    qPrintable(name));
                if (pValue->objectName() != QLatin1String("warnings"))
                    QVERIFY2(pValue->contentsRect().width()
                                >= pValue->fontMetrics().horizontalAdvance(pValue->text())
                            && pValue->height() < 2 * pValue->fontMetrics().lineSpacing(),
                        qPrintable(name + QLatin1String(": ") + pValue->text()));
            }
        }
    }

    // Once a crop is applied to a fitted picture, pane 2 gives the scale the cropped picture is shown
    // at, as pane 1 does, not the scale the selection was made at.
    void cropInForceGivesTheScaleShown()
    {
        QVERIFY(start(picture(QStringLiteral("large.png"), QSize(2400, 900))));
        QVERIFY(view()->m_bFitWindow);
        const int nBefore = view()->ScalePercent();
        selectCrop(QPoint(10, 10), QPoint(200, 120));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(pair().m_nCropWidth > 0);
        settle();
        const QRegularExpression scale(QStringLiteral("Scale:(\\d+)"));
        const QRegularExpressionMatch picture = scale.match(paneText(1)), crop = scale.match(paneText(2));
        QVERIFY2(picture.hasMatch() && crop.hasMatch(), qPrintable(paneText(1) + " | " + paneText(2)));
        QVERIFY(picture.captured(1).toInt() > nBefore);
        QCOMPARE(crop.captured(1), picture.captured(1));
    }

    // The dialogs draw in the window's font.
    void dialogsUseTheWindowFont()
    {
        QVERIFY(start());
        const QString family = QFontInfo(frame()->menuBar()->font()).family();
        CSaveOptionsDlg options;
        CAboutDlg about;
        for (QDialog* pDialog : { static_cast<QDialog*>(&options), static_cast<QDialog*>(&about) })
            for (QWidget* pControl : pDialog->findChildren<QWidget*>())
                QVERIFY2(QFontInfo(pControl->font()).family() == family,
                    qPrintable(pDialog->objectName() + QLatin1Char('/') + pControl->objectName()
                        + QLatin1String(": ") + QFontInfo(pControl->font()).family()));
    }

    // Panes 1 and 2 speak the window's language; pane 2 gives the scale the crop is measured at.
    // Last, as it leaves the translations of its last row installed.
    void statusReadouts_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("crop");
        QTest::newRow("Chinese") << false << "宽:38  高:20  偏移:1,0  缩放:100%"
                                 << "左:4  上:2  宽:10  高:10  缩放:100%";
        QTest::newRow("English") << true << "width:38  height:20  x:1  y:0  Scale:100%"
                                 << "cx:4;cy:2;cw:10;ch:10 Scale:100";
    }
    void statusReadouts()
    {
        QFETCH(bool, english);
        QFETCH(QString, picture);
        QFETCH(QString, crop);
        QVERIFY(InstallTranslations(english ? UiLanguage::English : UiLanguage::Chinese));
        QVERIFY(start(this->picture(QStringLiteral("small.png"), QSize(40, 20))));
        key(QKeySequence(Qt::Key_Right));
        QTRY_COMPARE(paneText(1), picture);
        selectCrop(QPoint(4, 2), QPoint(14, 12));
        QCOMPARE(paneText(2), crop);
    }
};

int main(int argc, char** argv)
{
    CMyVizpairApp app(argc, argv);
    app.SetArguments({});
    TestAppComfort test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_comfort.moc"
