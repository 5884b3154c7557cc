#include "Fixtures.h"
#include "PairState.h"

#include "engine/pair/StereoPair.h"
#include "view/EditCommands.h"

#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

// The editing history: every step gives the pair back exactly when undone and the edited pair again
// when redone, from any starting state the user can reach.
class TestHistory : public QObject {
    Q_OBJECT

    using Edit = std::function<QUndoCommand*(CStereoPair&)>;
    using Setup = std::function<void(CStereoPair&)>;

private:
    QTemporaryDir m_dir;
    CDC m_windowDC;

    // Eyes of 7 x 4, numbered so that every pixel says which eye and place it came from.
    void load(CStereoPair& pair)
    {
        const QString left = Fixtures::save(Fixtures::numbered(7, 4, 1), m_dir.filePath("left.png"));
        const QString right = Fixtures::save(Fixtures::numbered(7, 4, 2), m_dir.filePath("right.png"));
        pair.LoadPair(left, right, &m_windowDC);
        QVERIFY(pair.m_bLoaded);
    }

    // What the pair holds and shows: the composite outside the drawn region is never seen and
    // keeps whatever an earlier compose left there.
    static PairState shown(const CStereoPair& pair)
    {
        PairState state(pair);
        const int nWidth = pair.m_nOutWidth * (pair.m_nMode == 0 ? 2 : 1);
        state.composite = state.composite.copy(0, 0, nWidth, pair.m_nOutHeight);
        return state;
    }

    static Setup edited(int dx, int dy, bool bCrop, bool bSwap, int nMode)
    {
        return [=](CStereoPair& pair) {
            pair.m_nShiftX = dx;
            pair.m_nShiftY = dy;
            if (bCrop) {
                pair.m_nCropX = 1;
                pair.m_nCropY = 1;
                pair.m_nCropWidth = 5;
                pair.m_nCropHeight = 3;
            }
            pair.m_bSwap = bSwap;
            pair.m_nMode = nMode;
            pair.Compose();
        };
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void undoGivesBackRedoGivesAgain_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Edit>("edit");
        const Setup plain = edited(0, 0, false, false, 0);
        const Edit nudgeRight = [](CStereoPair& p) { return new NudgeCommand(p, 1, 0); };
        const Edit nudgeUp = [](CStereoPair& p) { return new NudgeCommand(p, 0, -1); };
        const Edit swap = [](CStereoPair& p) { return new SwapEyesCommand(p); };
        const Edit anaglyph = [](CStereoPair& p) { return new DisplayModeCommand(p, 1); };
        const Edit sideBySide = [](CStereoPair& p) { return new DisplayModeCommand(p, 0); };
        const Edit clockwise = [](CStereoPair& p) { return new QuarterTurnCommand(p, true); };
        const Edit counterClockwise = [](CStereoPair& p) { return new QuarterTurnCommand(p, false); };
        const Edit crop = [](CStereoPair& p) { return new CropCommand(p, { 2, 0, 4, 2 }); };
        const Edit uncrop = [](CStereoPair& p) { return new CropCommand(p, {}); };

        QTest::newRow("nudge right") << plain << nudgeRight;
        QTest::newRow("nudge up, offset and crop in force") << edited(-2, 1, true, false, 0) << nudgeUp;
        QTest::newRow("swap") << plain << swap;
        QTest::newRow("anaglyph") << edited(1, -1, false, true, 0) << anaglyph;
        QTest::newRow("side by side") << edited(0, 0, false, false, 1) << sideBySide;
        QTest::newRow("clockwise") << plain << clockwise;
        QTest::newRow("counter-clockwise") << plain << counterClockwise;
        QTest::newRow("clockwise, positive offsets, crop, swap") << edited(2, 1, true, true, 0) << clockwise;
        QTest::newRow("counter-clockwise, negative offsets, crop, anaglyph")
            << edited(-2, -1, true, false, 1) << counterClockwise;
        QTest::newRow("clockwise, mixed offsets, anaglyph, swap")
            << edited(1, -2, false, true, 1) << clockwise;
        QTest::newRow("crop applied") << edited(1, 0, false, false, 0) << crop;
        QTest::newRow("crop replaced") << edited(0, 0, true, false, 1) << crop;
        QTest::newRow("crop removed") << edited(-1, 1, true, true, 0) << uncrop;
    }
    void undoGivesBackRedoGivesAgain()
    {
        QFETCH(Setup, setup);
        QFETCH(Edit, edit);
        CStereoPair pair;
        load(pair);
        setup(pair);
        const PairState before = shown(pair);

        QUndoStack history;
        history.push(edit(pair));
        const PairState after = shown(pair);
        QVERIFY2(!(after == before), "the edit changed nothing");

        history.undo();
        compareState(shown(pair), before);
        history.redo();
        compareState(shown(pair), after);
    }

    // Twenty nudges are twenty steps; undoing them all, then redoing them all, passes through
    // every state on the way.
    void longRunOfNudges()
    {
        CStereoPair pair;
        load(pair);
        const QPoint steps[] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
        QUndoStack history;
        QList<QPoint> offsets { QPoint(0, 0) };
        for (int i = 0; i < 20; ++i) {
            history.push(new NudgeCommand(pair, steps[i % 3].x(), steps[i % 3].y()));
            offsets << QPoint(pair.m_nShiftX, pair.m_nShiftY);
        }
        QCOMPARE(history.count(), 20);
        const PairState nudged = shown(pair);
        for (int i = 19; i >= 0; --i) {
            history.undo();
            QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), offsets[i]);
        }
        QVERIFY(!history.canUndo());
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(0, 0));
        while (history.canRedo())
            history.redo();
        compareState(shown(pair), nudged);
    }

    // A new edit after an undo drops the steps that could have been redone.
    void editAfterUndoDropsRedo()
    {
        CStereoPair pair;
        load(pair);
        QUndoStack history;
        history.push(new NudgeCommand(pair, 1, 0));
        history.push(new SwapEyesCommand(pair));
        history.undo();
        history.push(new DisplayModeCommand(pair, 1));
        QVERIFY(!history.canRedo());
        QCOMPARE(history.count(), 2);
        QCOMPARE(pair.m_bSwap, false);
        history.undo();
        history.undo();
        CStereoPair fresh;
        load(fresh);
        compareState(shown(pair), shown(fresh));
    }
};

QTEST_MAIN(TestHistory)
#include "tst_view_history.moc"
