#include "Fixtures.h"
#include "PairState.h"

#include "engine/align/AutoAlign.h"
#include "engine/core/MemoryBudget.h"
#include "engine/pair/StereoPair.h"
#include "view/EditCommands.h"
#include "view/EditHistory.h"
#include "view/RightEyeCommands.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// The editing history: every step gives the pair back exactly when undone and the edited pair again
// when redone, from any starting state the user can reach.
class TestHistory : public QObject {
    Q_OBJECT

    using Edit = std::function<CEditStep*(CStereoPair&)>;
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
    void cleanup() { MemoryBudget::SetLoadLimit(0); }

    void undoGivesBackRedoGivesAgain_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Edit>("edit");
        const Setup plain = edited(0, 0, false, false, 0);
        const Edit nudgeRight = [](CStereoPair& p) { return new NudgeCommand(p, 1, 0); };
        const Edit nudgeUp = [](CStereoPair& p) { return new NudgeCommand(p, 0, -1); };
        const Edit swap = [](CStereoPair& p) { return new SwapEyesCommand(p); };
        const Edit clockwise = [](CStereoPair& p) { return new QuarterTurnCommand(p, true); };
        const Edit counterClockwise = [](CStereoPair& p) { return new QuarterTurnCommand(p, false); };
        const Edit crop = [](CStereoPair& p) { return new CropCommand(p, { 2, 0, 4, 2 }); };
        const Edit uncrop = [](CStereoPair& p) { return new CropCommand(p, {}); };

        QTest::newRow("nudge right") << plain << nudgeRight;
        QTest::newRow("nudge up, offset and crop in force") << edited(-2, 1, true, false, 0) << nudgeUp;
        QTest::newRow("swap") << plain << swap;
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

        CEditHistory history;
        history.Push(std::unique_ptr<CEditStep>(edit(pair)));
        const PairState after = shown(pair);
        QVERIFY2(!(after == before), "the edit changed nothing");

        history.Undo();
        compareState(shown(pair), before);
        history.Redo();
        compareState(shown(pair), after);
    }

    // Twenty nudges are twenty steps; undoing them all, then redoing them all, passes through
    // every state on the way.
    void longRunOfNudges()
    {
        CStereoPair pair;
        load(pair);
        const QPoint steps[] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
        CEditHistory history;
        QList<QPoint> offsets { QPoint(0, 0) };
        for (int i = 0; i < 20; ++i) {
            history.Push(std::make_unique<NudgeCommand>(pair, steps[i % 3].x(), steps[i % 3].y()));
            offsets << QPoint(pair.m_nShiftX, pair.m_nShiftY);
        }
        QCOMPARE(history.Count(), 20);
        const PairState nudged = shown(pair);
        for (int i = 19; i >= 0; --i) {
            history.Undo();
            QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), offsets[i]);
        }
        QVERIFY(!history.CanUndo());
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(0, 0));
        while (history.CanRedo())
            history.Redo();
        compareState(shown(pair), nudged);
    }

    // A new edit after an undo drops the steps that could have been redone.
    void editAfterUndoDropsRedo()
    {
        CStereoPair pair;
        load(pair);
        CEditHistory history;
        history.Push(std::make_unique<NudgeCommand>(pair, 1, 0));
        history.Push(std::make_unique<SwapEyesCommand>(pair));
        history.Undo();
        history.Push(std::make_unique<QuarterTurnCommand>(pair, true));
        QVERIFY(!history.CanRedo());
        QCOMPARE(history.Count(), 2);
        QCOMPARE(pair.m_bSwap, false);
        history.Undo();
        history.Undo();
        CStereoPair fresh;
        load(fresh);
        compareState(shown(pair), shown(fresh));
    }

    // The steps that resample the right eye keep one eye's pixels each, in force or undone, beyond
    // the eye the pair shows; the other steps keep none.
    void heldBytes()
    {
        CStereoPair pair;
        load(pair);
        const qint64 eye = 7 * 4 * 4;
        CEditHistory history;
        history.Push(std::make_unique<NudgeCommand>(pair, 1, 0));
        history.Push(std::make_unique<CropCommand>(pair, CropCommand::Rect { 1, 1, 4, 2 }));
        history.Push(std::make_unique<QuarterTurnCommand>(pair, true));
        QCOMPARE(history.HeldBytes(), qint64(0));
        history.Push(std::make_unique<FineAdjustCommand>(pair, AutoAlign::Snapshot(pair), 0.0, 1.5));
        QCOMPARE(history.HeldBytes(), eye);
        RightEyeState before = AutoAlign::Snapshot(pair);
        QVERIFY(AutoAlign::AdjustRightEye(pair, 3.0, 1.0));
        const QImage aligned = pair.m_bmpRight.Image().copy();
        history.Push(std::make_unique<AlignCommand>(pair, std::move(before)));
        QCOMPARE(history.HeldBytes(), 2 * eye);
        history.Undo();
        QCOMPARE(history.HeldBytes(), 2 * eye);
        history.Redo();
        QCOMPARE(history.HeldBytes(), 2 * eye);
        QVERIFY(PairState::samePixels(pair.m_bmpRight.Image(), aligned));
        history.Undo();
        history.Undo();
        QCOMPARE(history.HeldBytes(), 2 * eye); // the eyes after the fine turn and after the alignment
    }

    // Beyond its limit the history lets go of its oldest steps: what is left still undoes to the
    // state before the oldest step kept, and the saved state, let go of, is clean no more.
    void oldestStepsGoBeyondTheLimit_data()
    {
        QTest::addColumn<bool>("align"); // alignment steps, else fine turns
        QTest::newRow("fine turns") << false;
        QTest::newRow("alignments") << true;
    }
    void oldestStepsGoBeyondTheLimit()
    {
        QFETCH(bool, align);
        CStereoPair pair;
        load(pair);
        const qint64 eye = 7 * 4 * 4;
        // Room for three and a half eyes.
        MemoryBudget::SetLoadLimit(7 * eye);
        QCOMPARE(MemoryBudget::HistoryLimit(), 7 * eye / 2);
        CEditHistory history;
        QSignalSpy clean(&history, &CEditHistory::cleanChanged);
        QList<PairState> states { shown(pair) }; // after every step
        for (int i = 1; i <= 6; ++i) {
            if (align) {
                RightEyeState before = AutoAlign::Snapshot(pair);
                QVERIFY(AutoAlign::AdjustRightEye(pair, 2.0 * i, 1.0));
                history.Push(std::make_unique<AlignCommand>(pair, std::move(before)));
            } else {
                history.Push(
                    std::make_unique<FineAdjustCommand>(pair, AutoAlign::Snapshot(pair), 2.0 * i, 1.0));
            }
            states << shown(pair);
            // A step that keeps nothing between them.
            history.Push(std::make_unique<NudgeCommand>(pair, 1, 0));
            states << shown(pair);
            QVERIFY(history.HeldBytes() <= MemoryBudget::HistoryLimit());
        }
        MemoryBudget::SetLoadLimit(0);
        // The three newest turns are kept, and the steps after them.
        QCOMPARE(history.HeldBytes(), 3 * eye);
        QVERIFY(history.Count() >= 6 && history.Count() < 8);
        QCOMPARE(history.Index(), history.Count());
        QCOMPARE(history.CleanIndex(), -1);
        QCOMPARE(clean.size(), 1);
        while (history.CanUndo())
            history.Undo();
        compareState(shown(pair), states[states.size() - 1 - history.Count()]);
        QVERIFY(!history.IsClean());
        while (history.CanRedo())
            history.Redo();
        compareState(shown(pair), states.last());
    }
};

QTEST_MAIN(TestHistory)
#include "tst_view_history.moc"
