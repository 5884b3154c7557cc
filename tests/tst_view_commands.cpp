/*
 * Drives a shown view through its commands, keys, mouse clicks, wheel and printing, and compares
 * the fields of the view and its pair with the expected values. show() builds a new host for a
 * test, loads a pair first if one is asked for, and only then attaches the paint counter.
 * repainted() both reads and clears that counter, so a test calls it once to drop the paints of
 * its own setup and again after the action it checks. The command test works on a table of rows:
 * each row's change is applied to a snapshot taken beforehand, and the result must equal a
 * snapshot taken afterwards.
 */
#include "Fixtures.h"
#include "MouseMove.h"
#include "PaintCounter.h"
#include "ViewHost.h"

#include "app/AppResources.h"
#include "framework/Resources.h"
#include "view/Resource.h"
#include "view/VizpairView.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The alpha byte is 0xFF because QImage::pixel returns opaque values for a Format_RGB32 image, and
// printedPage compares whole pixels.
constexpr QRgb kColour = 0xFF3C90C8u;

// What a command or key may change, taken from the view and its pair.
struct Snapshot {
    bool bSwap;
    int nMode;
    bool bFit;
    int nZoomIndex;
    float fScale;
    int nShiftX;
    int nShiftY;
    // The eye's own size from the pair, not the output size: rotations swap it, offsets leave it
    // alone.
    int nEyeWidth;
    int nEyeHeight;
    bool bZoomIn;
    bool bZoomOut;
    int nCropState;
    QPoint ptStart;
    QPoint ptEnd;
    bool bCropMode;

    static Snapshot Of(const CMyVizpairView& v)
    {
        const CStereoPair& p = v.m_pair;
        // The values are matched to the fields by position, so this list must follow the order of
        // declaration. Two neighbours of the same type could change places without a compile
        // error.
        return { p.m_bSwap, p.m_nMode, v.m_bFitWindow, v.m_nZoomIndex, v.m_fScale, p.m_nShiftX, p.m_nShiftY,
            p.m_nWidth, p.m_nHeight, v.m_bZoomInTool, v.m_bZoomOutTool, v.m_nCropState, v.m_ptStart,
            v.m_ptEnd, v.m_bCropMode };
    }
    // A field added to Snapshot has to be added here too, or its changes pass unnoticed. The scale
    // is compared exactly, which works because the expected scales are copied or set to 1.0f, not
    // calculated.
    bool operator==(const Snapshot& o) const
    {
        return bSwap == o.bSwap && nMode == o.nMode && bFit == o.bFit && nZoomIndex == o.nZoomIndex
            && fScale == o.fScale && nShiftX == o.nShiftX && nShiftY == o.nShiftY && nEyeWidth == o.nEyeWidth
            && nEyeHeight == o.nEyeHeight && bZoomIn == o.bZoomIn && bZoomOut == o.bZoomOut
            && nCropState == o.nCropState && ptStart == o.ptStart && ptEnd == o.ptEnd
            && bCropMode == o.bCropMode;
    }
};

// QtTest finds this overload by its argument type when a QCOMPARE of two snapshots fails, and
// releases the text with delete[], hence qstrdup.
char* toString(const Snapshot& s)
{
    return qstrdup(
        qPrintable(QStringLiteral("swap %1 mode %2 fit %3 zoom %4/%5 shift %6,%7 eye %8x%9 tools %10%11 "
                                  "crop %12 (%13,%14)-(%15,%16) armed %17")
                       .arg(s.bSwap)
                       .arg(s.nMode)
                       .arg(s.bFit)
                       .arg(s.nZoomIndex)
                       .arg(double(s.fScale))
                       .arg(s.nShiftX)
                       .arg(s.nShiftY)
                       .arg(s.nEyeWidth)
                       .arg(s.nEyeHeight)
                       .arg(s.bZoomIn)
                       .arg(s.bZoomOut)
                       .arg(s.nCropState)
                       .arg(s.ptStart.x())
                       .arg(s.ptStart.y())
                       .arg(s.ptEnd.x())
                       .arg(s.ptEnd.y())
                       .arg(s.bCropMode)));
}

// The end point and the armed flag are left out on purpose: a command that drops the selection is
// expected to keep both, here (30, 40) and the tool's state.
void ResetSelectionOf(Snapshot& s)
{
    s.nCropState = 0;
    s.ptStart = QPoint(0, 0);
}

// One row of the command table: what it needs, what it changes.
struct CommandRow {
    const char* name;
    unsigned nID;
    // Without a pair such a command must change nothing and cause no paint.
    bool bNeedsPair;
    // The command also drops the selection, as ResetSelectionOf describes it.
    bool bResets;
    // The pair's Generation() must differ after the command; when this is false, it must stay the
    // same.
    bool bComposes;
    bool bRepaints;
    // Edits the expected snapshot and never the view, so it states the result independently of the
    // code under test.
    std::function<void(Snapshot&)> change;
};

// Both the data function and the test read this one list, so a row's index means the same in each.
// The two tools differ in their pair check: zoom in can be chosen on an empty view, zoom out
// cannot. The previous and next image rows expect no effect at all here, only that the command is
// accepted.
const std::vector<CommandRow>& CommandTable()
{
    static const std::vector<CommandRow> rows = {
        { "swap eyes", ID_SWAP_EYES, true, false, true, true, [](Snapshot& s) { s.bSwap = !s.bSwap; } },
        { "anaglyph", ID_VIEW_ANAGLYPH, true, true, true, true, [](Snapshot& s) { s.nMode = 1; } },
        { "side by side", ID_VIEW_SIDE_BY_SIDE, true, true, true, true, [](Snapshot& s) { s.nMode = 0; } },
        { "Dubois", ID_VIEW_DUBOIS, true, true, true, true, [](Snapshot& s) { s.nMode = 2; } },
        { "grey", ID_VIEW_GRAY, true, true, true, true, [](Snapshot& s) { s.nMode = 3; } },
        { "fit to window", ID_VIEW_FIT_WINDOW, true, true, true, true, [](Snapshot& s) { s.bFit = true; } },
        { "actual size", ID_VIEW_ACTUAL_SIZE, true, true, true, true,
            [](Snapshot& s) {
                s.bFit = false;
                // Step 9 of the zoom table is scale 1.0, so index and scale have to change
                // together.
                s.nZoomIndex = 9;
                s.fScale = 1.0f;
            } },
        { "shift right", ID_SHIFT_RIGHT, false, false, true, true, [](Snapshot& s) { ++s.nShiftX; } },
        { "shift left", ID_SHIFT_LEFT, false, false, true, true, [](Snapshot& s) { --s.nShiftX; } },
        { "shift down", ID_SHIFT_DOWN, false, false, true, true, [](Snapshot& s) { ++s.nShiftY; } },
        { "shift up", ID_SHIFT_UP, false, false, true, true, [](Snapshot& s) { --s.nShiftY; } },
        { "rotate ccw", ID_ROTATE_CCW, true, false, true, true,
            [](Snapshot& s) { std::swap(s.nEyeWidth, s.nEyeHeight); } },
        { "rotate cw", ID_ROTATE_CW, true, false, true, true,
            [](Snapshot& s) { std::swap(s.nEyeWidth, s.nEyeHeight); } },
        { "zoom-in tool", ID_ZOOM_IN_TOOL, false, false, false, false,
            [](Snapshot& s) {
                // Choosing one tool releases the other. Both are off when the table test starts,
                // so switching a tool off by a second command is left to zoomToolsExclusive.
                s.bZoomIn = true;
                s.bZoomOut = false;
            } },
        { "zoom-out tool", ID_ZOOM_OUT_TOOL, true, false, false, false,
            [](Snapshot& s) {
                s.bZoomOut = true;
                s.bZoomIn = false;
            } },
        { "previous image", ID_PREV_IMAGE, false, false, false, false, [](Snapshot&) {} },
        { "next image", ID_NEXT_IMAGE, false, false, false, false, [](Snapshot&) {} },
    };
    return rows;
}

} // namespace

class TestViewCommands : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run, which lets show() reuse picture files written by earlier
    // ones.
    QTemporaryDir m_dir;
    CDC m_windowDC;
    std::unique_ptr<ViewHost> m_host;
    std::unique_ptr<PaintCounter> m_paints;

    // Valid only after show() has made a host; the pointer goes stale with the next show() or
    // cleanup().
    CMyVizpairView* view() const { return m_host->m_pView; }
    QWidget* viewport() const { return m_host->m_pView->viewport(); }

    // A shown view of the given client size, with a side-by-side pair of eyes w x h or none.
    bool show(QSize client, QSize eye = QSize(), bool bSolid = false)
    {
        // A pointer already at a test's first point would give no move: start away from the window.
        QCursor::setPos(QPoint(3000, 3000));
        m_host = std::make_unique<ViewHost>(client);
        if (eye.isValid()) {
            // Size and kind together name the file, for example 400x300s for solid eyes of 400 x
            // 300, so that solid and numbered pictures of the same size do not get mixed up. The
            // picture is twice as wide as the eye because it holds both side by side.
            const QString tag
                = QStringLiteral("%1x%2%3").arg(eye.width()).arg(eye.height()).arg(bSolid ? "s" : "n");
            const QString path = m_dir.filePath(tag + QStringLiteral(".png"));
            if (!QFile::exists(path))
                Fixtures::save(bSolid ? Fixtures::solid(2 * eye.width(), eye.height(), kColour)
                                      : Fixtures::sideBySide(2 * eye.width(), eye.height()),
                    path);
            // Loaded before the window is shown, so the first paint already has the picture.
            view()->m_pair.LoadSideBySide(path, &m_windowDC);
            if (!view()->m_pair.m_bLoaded)
                return false;
        }
        m_host->show();
        if (!QTest::qWaitForWindowExposed(m_host.get()))
            return false;
        // Made after the window is exposed, so paints up to this point are not counted. Later ones
        // from the showing may still be, which is why tests call repainted() before the action
        // they measure.
        m_paints = std::make_unique<PaintCounter>(viewport());
        return true;
    }
    // Lets the pending paint happen and tells whether there was one.
    bool repainted()
    {
        QCoreApplication::processEvents();
        // The second pass takes up events that were posted while the first one ran.
        QCoreApplication::processEvents();
        const bool bPainted = m_paints->m_nPaints > 0;
        // Cleared on each call, so the answer covers only the time since the previous call.
        m_paints->m_nPaints = 0;
        return bPainted;
    }
    void leftClick(QPoint p = QPoint(10, 10)) { QTest::mouseClick(viewport(), Qt::LeftButton, {}, p); }
    void rightClick(QPoint p = QPoint(10, 10)) { QTest::mouseClick(viewport(), Qt::RightButton, {}, p); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        InitAppResources();
    }

    // QtTest runs this after each data row too, so no row inherits a view from the one before.
    void cleanup()
    {
        // The counter goes before the host, since it was made for that host's viewport.
        m_paints.reset();
        m_host.reset();
    }

    void commandTable_data()
    {
        // The column holds an index into CommandTable(), as a plain int needs no metatype of its
        // own.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("loaded");
        for (size_t i = 0; i < CommandTable().size(); ++i) {
            QTest::addRow("%s, pair", CommandTable()[i].name) << int(i) << true;
            QTest::addRow("%s, no pair", CommandTable()[i].name) << int(i) << false;
        }
    }

    // Each command's pair check, change, selection reset, composition and repaint.
    void commandTable()
    {
        QFETCH(int, row);
        QFETCH(bool, loaded);
        const CommandRow& command = CommandTable()[size_t(row)];
        // The eye's sides differ so that a rotation shows: 4 x 3 becomes 3 x 4.
        QVERIFY(show(QSize(300, 200), loaded ? QSize(4, 3) : QSize()));
        // A state that every command visibly changes: anaglyph, zoomed out, a selection in place.
        CMyVizpairView* v = view();
        // The anaglyph command would set mode 1 again, so its row starts from mode 0.
        v->m_pair.m_nMode = command.nID == ID_VIEW_ANAGLYPH ? 0 : 1;
        v->m_nZoomIndex = 4;
        v->m_fScale = CMyVizpairView::s_zoomTable[4];
        v->m_bCropMode = loaded;
        v->m_nCropState = 2;
        v->m_ptStart = QPoint(5, 6);
        v->m_ptEnd = QPoint(30, 40);
        // The mode was written straight into the field, so the picture is composed again here.
        // This must come before the generation is read, and the paint it may cause is dropped by
        // the next line.
        v->m_pair.Compose();
        repainted();

        // Starts from the state as it is, so a change to a field that the row does not mention
        // fails the test as well.
        Snapshot expected = Snapshot::Of(*v);
        const quint64 generation = v->m_pair.Generation();
        if (loaded || !command.bNeedsPair) {
            command.change(expected);
            if (command.bResets)
                ResetSelectionOf(expected);
        }
        // The command must report itself as handled even when the missing pair keeps it from
        // acting.
        QVERIFY(v->OnCmdMsg(command.nID));
        // Compared before any pending paint runs. The fit to window row relies on this: it expects
        // the old scale here, while zoomFollowsTheHand reads the fitted one after a paint.
        QCOMPARE(Snapshot::Of(*v), expected);
        const bool bActs = loaded || !command.bNeedsPair;
        if (loaded)
            QCOMPARE(v->m_pair.Generation() != generation, bActs && command.bComposes);
        // The shift commands need no pair, so they are expected to repaint an empty view too.
        QCOMPARE(repainted(), bActs && command.bRepaints);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("loaded");
        // The expected offsets are absolute, as they start from 0.
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<int>("mode"); // starting from 1

        struct Key {
            const char* name;
            Qt::Key key;
            int dx, dy;
            bool swap;
            int mode;
        };
        const Key keys[] = {
            { "left", Qt::Key_Left, -1, 0, false, 1 },
            { "up", Qt::Key_Up, 0, -1, false, 1 },
            { "right", Qt::Key_Right, 1, 0, false, 1 },
            { "down", Qt::Key_Down, 0, 1, false, 1 },
            { "F7", Qt::Key_F7, 0, 0, true, 1 },
            { "F8", Qt::Key_F8, 0, 0, false, 0 },
            { "F9", Qt::Key_F9, 0, 0, false, 1 },
            { "F11", Qt::Key_F11, 0, 0, false, 2 },
            { "F12", Qt::Key_F12, 0, 0, false, 3 },
            { "Shift alone", Qt::Key_Shift, 0, 0, false, 1 },
            { "a letter", Qt::Key_Q, 0, 0, false, 1 },
        };
        for (const Key& k : keys) {
            QTest::addRow("%s, pair", k.name) << int(k.key) << true << k.dx << k.dy << k.swap << k.mode;
            // Unlike the shift commands, the arrow keys must not move the offset of an empty view.
            QTest::addRow("%s, no pair", k.name) << int(k.key) << false << 0 << 0 << false << 1;
        }
    }

    // With a pair every key drops the selection, composes and repaints; without one nothing happens.
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, loaded);
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        QFETCH(bool, swap);
        QFETCH(int, mode);
        QVERIFY(show(QSize(300, 200), loaded ? QSize(40, 30) : QSize()));
        CMyVizpairView* v = view();
        v->m_pair.m_nMode = 1;
        v->m_pair.Compose();
        v->m_bCropMode = loaded;
        v->m_nCropState = 1;
        v->m_ptStart = QPoint(5, 6);
        repainted();
        // Read after Compose, so that a difference below can come only from the key. For F9, which
        // leaves mode 1 as it was, the new generation, the dropped selection and the repaint are
        // the only signs.
        const quint64 generation = v->m_pair.Generation();

        QTest::keyClick(v, Qt::Key(key));
        QCOMPARE(v->m_pair.m_nShiftX, shiftX);
        QCOMPARE(v->m_pair.m_nShiftY, shiftY);
        QCOMPARE(v->m_pair.m_bSwap, swap);
        QCOMPARE(v->m_pair.m_nMode, mode);
        QCOMPARE(v->m_nCropState, loaded ? 0 : 1);
        QCOMPARE(v->m_ptStart, loaded ? QPoint(0, 0) : QPoint(5, 6));
        // The key drops the selection but leaves the crop tool armed.
        QCOMPARE(v->m_bCropMode, loaded);
        QCOMPARE(v->m_pair.Generation() != generation, loaded);
        QCOMPARE(repainted(), loaded);
        // An offset of one column either way leaves 39 of the eye's 40 columns in the output.
        if (loaded && shiftX)
            QCOMPARE(v->m_pair.m_nOutWidth, 39);
    }

    // The nudges leave an offset on an empty pair that the next load clears.
    void nudgeWithoutPairThenLoad()
    {
        QVERIFY(show(QSize(300, 200)));
        view()->OnCmdMsg(ID_SHIFT_RIGHT);
        view()->OnCmdMsg(ID_SHIFT_UP);
        QCOMPARE(view()->m_pair.m_nShiftX, 1);
        QCOMPARE(view()->m_pair.m_nShiftY, -1);
        const QString path = m_dir.filePath(QStringLiteral("nudge.png"));
        Fixtures::save(Fixtures::sideBySide(20, 10), path);
        view()->m_pair.LoadSideBySide(path, &m_windowDC);
        QCOMPARE(view()->m_pair.m_nShiftX, 0);
        // The full half of the 20 columns: an offset that survived the load would have narrowed
        // it.
        QCOMPARE(view()->m_pair.m_nOutWidth, 10);
    }

    void zoomClicks_data()
    {
        QTest::addColumn<int>("tool"); // 0 none, 1 zoom in, 2 zoom out
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("clicks"); // l: left click, r: right click, L: left double, R: right double
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("repaint");

        QTest::newRow("in, left") << 1 << 9 << "l" << 10 << true;
        // Step 21 is the top of the table and 0 the bottom. A click there keeps the step but still
        // repaints.
        QTest::newRow("in, left at the top") << 1 << 21 << "l" << 21 << true;
        QTest::newRow("out, left") << 2 << 9 << "l" << 8 << true;
        QTest::newRow("out, left at the bottom") << 2 << 0 << "l" << 0 << true;
        QTest::newRow("in, right reverses") << 1 << 9 << "r" << 8 << true;
        QTest::newRow("out, right reverses") << 2 << 9 << "r" << 10 << true;
        QTest::newRow("in, right at the bottom") << 1 << 0 << "r" << 0 << true;
        QTest::newRow("out, right at the top") << 2 << 21 << "r" << 21 << true;
        QTest::newRow("no tool") << 0 << 9 << "lr" << 9 << false;
        // A left double click counts as two steps, 9 to 11, while a right one counts as a single
        // step, 9 to 8.
        QTest::newRow("in, left double click") << 1 << 9 << "L" << 11 << true;
        QTest::newRow("in, right double click") << 1 << 9 << "R" << 8 << true;
        QTest::newRow("out, left double click") << 2 << 3 << "L" << 1 << true;
        // Clicks beyond the top are not stored up: 19 goes to 20, 21, 21, 21, and one step back
        // gives 20.
        QTest::newRow("in, to the top and back") << 1 << 19 << "llllr" << 20 << true;
    }

    void zoomClicks()
    {
        QFETCH(int, tool);
        QFETCH(int, start);
        QFETCH(QString, clicks);
        QFETCH(int, index);
        QFETCH(bool, repaint);
        QVERIFY(show(QSize(300, 200), QSize(40, 30)));
        CMyVizpairView* v = view();
        // Index and scale are set as a pair, because writing the fields directly bypasses the code
        // that keeps them in step.
        v->m_nZoomIndex = start;
        v->m_fScale = CMyVizpairView::s_zoomTable[start];
        if (tool == 1)
            v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        else if (tool == 2)
            v->OnCmdMsg(ID_ZOOM_OUT_TOOL);
        repainted();

        const QPoint at(10, 10);
        for (const QChar c : clicks) {
            if (c == QLatin1Char('l')) {
                leftClick(at);
            } else if (c == QLatin1Char('r')) {
                rightClick(at);
            } else {
                // As the window system gives it: press, release, double click, release.
                const Qt::MouseButton button = c == QLatin1Char('L') ? Qt::LeftButton : Qt::RightButton;
                QTest::mousePress(viewport(), button, {}, at);
                QTest::mouseRelease(viewport(), button, {}, at);
                QTest::mouseDClick(viewport(), button, {}, at);
                QTest::mouseRelease(viewport(), button, {}, at);
            }
        }
        QCOMPARE(v->m_nZoomIndex, index);
        QCOMPARE(v->m_fScale, CMyVizpairView::s_zoomTable[index]);
        QCOMPARE(repainted(), repaint);
    }

    // Left clicks belong to an armed crop tool; the right button zooms all the same.
    void zoomWithCropArmed()
    {
        QVERIFY(show(QSize(300, 200), QSize(40, 30)));
        CMyVizpairView* v = view();
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        v->OnCmdMsg(ID_CROP_FREE);
        QVERIFY(v->m_bCropMode);
        // The picture is 80 x 30 in the middle of 300 x 200, so (10, 10) lies off it. The click
        // neither zooms nor starts a selection, and the crop state stays 0.
        leftClick();
        QCOMPARE(v->m_nZoomIndex, 9);
        rightClick();
        QCOMPARE(v->m_nZoomIndex, 8);
        QCOMPARE(v->m_nCropState, 0);
    }

    void zoomWithoutPair()
    {
        QVERIFY(show(QSize(300, 200)));
        CMyVizpairView* v = view();
        v->OnCmdMsg(ID_ZOOM_OUT_TOOL);
        QVERIFY(!v->m_bZoomOutTool);
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        QVERIFY(v->m_bZoomInTool);
        repainted();
        leftClick();
        rightClick();
        // The zoom-in tool may be on without a pair, but its clicks then do nothing.
        QCOMPARE(v->m_nZoomIndex, 9);
        QVERIFY(!repainted());
    }

    void zoomToolsExclusive()
    {
        QVERIFY(show(QSize(300, 200), QSize(40, 30)));
        CMyVizpairView* v = view();
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        v->OnCmdMsg(ID_ZOOM_OUT_TOOL);
        QVERIFY(v->m_bZoomOutTool);
        QVERIFY(!v->m_bZoomInTool);
        // The same command a second time switches the tool off and does not bring the other one
        // back.
        v->OnCmdMsg(ID_ZOOM_OUT_TOOL);
        QVERIFY(!v->m_bZoomOutTool);
        QVERIFY(!v->m_bZoomInTool);
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        QVERIFY(!v->m_bZoomInTool);
    }

    // A zoom click from fit-to-window display starts at the fitted scale, and every zoom click keeps
    // the clicked picture point under the mouse.
    void zoomFollowsTheHand()
    {
        QVERIFY(show(QSize(300, 100), QSize(100, 60)));
        CMyVizpairView* v = view();
        v->OnCmdMsg(ID_VIEW_FIT_WINDOW);
        // The fitted scale is read only after this paint. The smaller ratio decides: 300 / 200 is
        // 1.5, while 100 / 60 rows would allow about 1.67.
        QVERIFY(repainted());
        QCOMPARE(v->m_fScale, 1.5f); // 300 / 200 columns
        // The picture point under a client point, in composite pixels.
        const auto under = [v](QPoint p) {
            return QPointF((p.x() + v->GetScrollPosX() - v->m_nImageLeft) / double(v->m_fScale),
                (p.y() + v->GetScrollPosY() - v->m_nImageTop) / double(v->m_fScale));
        };
        const QPoint at(210, 60);
        // At 1.5 the picture is 300 x 90 with its top at 5, so this is about (140, 36.7).
        const QPointF before = under(at);

        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        leftClick(at);
        QVERIFY(repainted());
        QVERIFY(!v->m_bFitWindow);
        QCOMPARE(v->m_nZoomIndex, 12); // 1.75, the first step above 1.5
        // 200 columns at 1.75 are wider than the client, so the view has to scroll: column 140 now
        // lies at 245, and a scroll of 35 keeps it at 210.
        QCOMPARE(v->m_nImageRight - v->m_nImageLeft, 350);
        const QPointF after = under(at);
        // Less than one composite pixel of drift is allowed, which leaves room for rounding to
        // whole canvas pixels.
        QVERIFY2(qAbs(after.x() - before.x()) < 1 && qAbs(after.y() - before.y()) < 1,
            qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4)")
                           .arg(before.x())
                           .arg(before.y())
                           .arg(after.x())
                           .arg(after.y())));

        // Out again from a fixed step, then from the fit: the first step below the fitted scale.
        rightClick(at);
        QVERIFY(repainted());
        QCOMPARE(v->m_nZoomIndex, 11);
        v->OnCmdMsg(ID_VIEW_FIT_WINDOW);
        v->OnCmdMsg(ID_ZOOM_OUT_TOOL);
        leftClick(at);
        QVERIFY(repainted());
        // The fit gives 1.5 again, which is exactly step 11, so the first step below it is 10.
        QCOMPARE(v->m_nZoomIndex, 10); // 1.25
        QVERIFY(!v->m_bFitWindow);
    }

    // Ctrl and the wheel zoom about the mouse like a click; the wheel alone does not zoom.
    void ctrlWheelZooms()
    {
        QVERIFY(show(QSize(300, 200), QSize(100, 60)));
        CMyVizpairView* v = view();
        QCOMPARE(v->m_nZoomIndex, 9);
        const auto wheel = [this](int nDelta, Qt::KeyboardModifiers modifiers) {
            // In Qt an angle delta of 120 is one notch of a common wheel. The event goes straight
            // to the viewport, so its effect can be checked at once.
            QWheelEvent event(QPointF(150, 100), viewport()->mapToGlobal(QPointF(150, 100)), QPoint(),
                QPoint(0, nDelta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport(), &event);
        };
        // No zoom tool has been chosen: the wheel with Ctrl works without one.
        wheel(120, Qt::ControlModifier);
        QCOMPARE(v->m_nZoomIndex, 10);
        wheel(-120, Qt::ControlModifier);
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(v->m_nZoomIndex, 8);
        wheel(120, Qt::NoModifier);
        QCOMPARE(v->m_nZoomIndex, 8);
    }

    void zoomCursors()
    {
        QVERIFY(show(QSize(300, 200)));
        CMyVizpairView* v = view();
        const auto cursorIs = [&](int nId) {
            const QCursor a = viewport()->cursor(), b = AfxLoadCursor(nId);
            // Without WA_SetCursor a widget shows its parent's cursor, so the attribute tells
            // whether the view set one itself. Bitmap cursors all share one shape value, so hot
            // spot and pixels are compared instead.
            return viewport()->testAttribute(Qt::WA_SetCursor) && a.hotSpot() == b.hotSpot()
                && a.pixmap().toImage() == b.pixmap().toImage();
        };
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        MoveMouse(viewport(), QPoint(20, 20));
        QVERIFY(cursorIs(IDC_ZOOM_IN));
        v->OnCmdMsg(ID_ZOOM_IN_TOOL);
        // Goes to a new point, since a pointer that stays put gives no move event for the view to
        // react to.
        MoveMouse(viewport(), QPoint(30, 20));
        QVERIFY(!viewport()->testAttribute(Qt::WA_SetCursor));

        QVERIFY(show(QSize(300, 200), QSize(40, 30)));
        // show() has replaced the host, so the old pointer must not be used any more. The pair is
        // needed because zoom out cannot be chosen without one.
        v = view();
        v->OnCmdMsg(ID_ZOOM_OUT_TOOL);
        MoveMouse(viewport(), QPoint(5, 5)); // off the picture too
        QVERIFY(cursorIs(IDC_ZOOM_OUT));
    }

    // The printed page: the canvas at the device's top-left, one canvas pixel per device pixel.
    void printedPage_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::newRow("page larger than the canvas") << QSize(1200, 900);
        QTest::newRow("page smaller than the canvas") << QSize(600, 400);
    }

    void printedPage()
    {
        QFETCH(QSize, page);
        // Side by side 400 x 300 in 1000 x 700: the picture is 800 x 300 at (100, 200).
        QVERIFY(show(QSize(1000, 700), QSize(400, 300), true));
        QImage image(page, QImage::Format_RGB32);
        // White marks what was not drawn, as the canvas margin is black.
        image.fill(0xFFFFFFFFu);
        view()->PrintCanvas(&image);
        // Gives 0 outside the page, which equals none of the expected opaque colours, so a probe
        // off the page fails instead of passing by chance.
        const auto at
            = [&](int x, int y) { return x < page.width() && y < page.height() ? image.pixel(x, y) : 0u; };
        QCOMPARE(at(0, 0), 0xFF000000u);
        QCOMPARE(at(99, 200), 0xFF000000u);
        QCOMPARE(at(100, 200), kColour);
        // The first column of the second eye, in the last row that the 600 x 400 page still holds.
        QCOMPARE(at(500, 399), kColour);
        if (page.width() > 1000) {
            // The picture's last pixel; the next column is margin again.
            QCOMPARE(at(899, 499), kColour);
            QCOMPARE(at(900, 499), 0xFF000000u);
            QCOMPARE(at(999, 699), 0xFF000000u);
            QCOMPARE(at(1000, 0), 0xFFFFFFFFu); // past the canvas: not drawn
            QCOMPARE(at(0, 700), 0xFFFFFFFFu);
        }
    }

    void printToPdf()
    {
        QVERIFY(show(QSize(1000, 700), QSize(400, 300), true));
        const QString path = m_dir.filePath(QStringLiteral("page.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        view()->PrintCanvas(&printer);
        // The file is read while the printer object still exists, so PrintCanvas must have
        // finished the document by the time it returns.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF"));
        // The canvas goes out at its own width, not scaled to the page.
        QVERIFY(pdf.contains("/Width 1000"));
    }
};

// The views are widgets and need a full QApplication, which this macro creates.
QTEST_MAIN(TestViewCommands)
#include "tst_view_commands.moc"
