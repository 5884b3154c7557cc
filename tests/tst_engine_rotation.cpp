#include "engine/core/ThreadPool.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"
#include "PairState.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

// Quarter turns: the pixel mapping of both eyes, the crop and offsets carried into the turned frame,
// the rasters of the turned size and the composite rebuilt from them.
class TestRotation : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    CDC m_windowDC;

    // Loads a pair whose left eye is numbered as eye 1 and right eye as eye 2.
    void loadNumbered(CStereoPair& pair, int w, int h)
    {
        const QString tag = QStringLiteral("%1x%2").arg(w).arg(h);
        const QString left = Fixtures::save(Fixtures::numbered(w, h, 1), m_dir.filePath(tag + "-left.png"));
        const QString right = Fixtures::save(Fixtures::numbered(w, h, 2), m_dir.filePath(tag + "-right.png"));
        pair.LoadPair(left, right, &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(pair.m_nWidth, w);
        QCOMPARE(pair.m_nHeight, h);
    }

    static void turn(CStereoPair& pair, QChar direction)
    {
        if (direction == QLatin1Char('L'))
            pair.RotateLeft();
        else
            pair.RotateRight();
    }

    // Both eyes hold the quarter turn of numbered W x H eyes; checks every pixel.
    static void verifyTurned(const CStereoPair& pair, int w, int h, bool clockwise)
    {
        QCOMPARE(pair.m_nWidth, h);
        QCOMPARE(pair.m_nHeight, w);
        for (const CDC* dc : { &pair.m_dcLeft, &pair.m_dcRight }) {
            QCOMPARE(dc->Width(), h);
            QCOMPARE(dc->Height(), w);
            const int eye = dc == &pair.m_dcLeft ? 1 : 2;
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < h; ++x) {
                    const QRgb expected
                        = clockwise ? Fixtures::code(eye, y, h - 1 - x) : Fixtures::code(eye, w - 1 - y, x);
                    if (dc->GetPixel(x, y) != expected)
                        QFAIL(qPrintable(QStringLiteral("eye %1 pixel (%2, %3)").arg(eye).arg(x).arg(y)));
                }
        }
        QCOMPARE(pair.m_dcComposite.Width(), 2 * h);
        QCOMPARE(pair.m_dcComposite.Height(), w);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Pixels numbered 1 2 3 / 4 5 6; the expected rows list those numbers after the turn.
    void smallEyeTurns_data()
    {
        QTest::addColumn<QChar>("direction");
        QTest::addColumn<QList<QList<int>>>("rows");
        QTest::newRow("left") << QChar('L') << QList<QList<int>> { { 3, 6 }, { 2, 5 }, { 1, 4 } };
        QTest::newRow("right") << QChar('R') << QList<QList<int>> { { 4, 1 }, { 5, 2 }, { 6, 3 } };
    }
    void smallEyeTurns()
    {
        QFETCH(QChar, direction);
        QFETCH(QList<QList<int>>, rows);
        CStereoPair pair;
        loadNumbered(pair, 3, 2);
        turn(pair, direction);
        QCOMPARE(pair.m_nWidth, 2);
        QCOMPARE(pair.m_nHeight, 3);
        for (int eye = 1; eye <= 2; ++eye) {
            const CDC& dc = eye == 1 ? pair.m_dcLeft : pair.m_dcRight;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 2; ++x) {
                    const int n = rows[y][x] - 1;
                    QCOMPARE(dc.GetPixel(x, y), Fixtures::code(eye, n % 3, n / 3));
                }
        }
    }

    // Eyes larger than one tile, with sizes that leave partial tiles and blocks at both edges.
    void largeEyeTurns_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("clockwise");
        QTest::newRow("130x70 left") << 130 << 70 << false;
        QTest::newRow("130x70 right") << 130 << 70 << true;
        QTest::newRow("67x131 left") << 67 << 131 << false;
        QTest::newRow("67x131 right") << 67 << 131 << true;
        QTest::newRow("1x1 left") << 1 << 1 << false;
        QTest::newRow("1x1 right") << 1 << 1 << true;
    }
    void largeEyeTurns()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, clockwise);
        CStereoPair pair;
        loadNumbered(pair, w, h);
        turn(pair, clockwise ? 'R' : 'L');
        verifyTurned(pair, w, h, clockwise);
    }

    // Every width modulo 64 (one tile) for every thread count: the bands the threads share must cover
    // both eyes whole. The pixels differ from turn to turn, so a pixel no band wrote cannot pass by
    // holding what an earlier turn left in the same memory.
    void everyColumnTurnsWhateverTheThreads_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("clockwise");
        for (int threads = 1; threads <= 16; ++threads)
            for (bool clockwise : { false, true })
                QTest::addRow("%d threads %s", threads, clockwise ? "right" : "left") << threads << clockwise;
    }
    void everyColumnTurnsWhateverTheThreads()
    {
        QFETCH(int, threads);
        QFETCH(bool, clockwise);
        ThreadPool::SetBandThreads(threads);
        struct Restore {
            ~Restore() { ThreadPool::SetBandThreads(0); }
        } restore;
        static quint32 salt = 0;
        const int h = 18; // one band of 16-row blocks and two rows left over
        for (int w = 1024; w < 1024 + 64; ++w) {
            ++salt;
            QImage picture(2 * w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 2 * w; ++x)
                    picture.setPixel(x, y,
                        0xFF000000u | ((salt * 2654435761u ^ quint32(y * 4099 + x) * 40503u) & 0xFFFFFFu));
            CStereoPair pair;
            pair.LoadSideBySide(picture, QString());
            QVERIFY(pair.m_bLoaded);
            clockwise ? pair.RotateRight() : pair.RotateLeft();
            QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(h, w));
            for (int eye = 0; eye < 2; ++eye) {
                const CBitmap& turned = eye == 0 ? pair.m_bmpLeft : pair.m_bmpRight;
                for (int y = 0; y < w; ++y)
                    for (int x = 0; x < h; ++x) {
                        const QRgb expected = clockwise ? picture.pixel(eye * w + y, h - 1 - x)
                                                        : picture.pixel(eye * w + w - 1 - y, x);
                        if (turned.Row(y)[x] != expected)
                            QFAIL(qPrintable(QStringLiteral("width %1, eye %2, pixel (%3, %4)")
                                                 .arg(w)
                                                 .arg(eye)
                                                 .arg(x)
                                                 .arg(y)));
                    }
            }
        }
    }

    void cropAndOffsetsCarried_data()
    {
        QTest::addColumn<QChar>("direction");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<QRect>("expectedCrop");
        QTest::addColumn<QPoint>("expectedShift");
        const QRect crop(10, 20, 50, 40);
        // Counter-clockwise (x, y) -> (y, -x), clockwise (x, y) -> (-y, x).
        QTest::newRow("crop left") << QChar('L') << crop << QPoint(3, -2) << QRect(20, 140, 40, 50)
                                   << QPoint(-2, -3);
        QTest::newRow("crop right") << QChar('R') << crop << QPoint(3, -2) << QRect(40, 10, 40, 50)
                                    << QPoint(2, 3);
        QTest::newRow("no crop left") << QChar('L') << QRect() << QPoint(0, 0) << QRect() << QPoint(0, 0);
        QTest::newRow("no crop right") << QChar('R') << QRect() << QPoint(-4, 5) << QRect() << QPoint(-5, -4);
        // A zero size on one axis gives a zero origin on the axis it turns into.
        QTest::newRow("zero width left")
            << QChar('L') << QRect(7, 10, 0, 40) << QPoint(0, 0) << QRect(10, 0, 40, 0) << QPoint(0, 0);
        QTest::newRow("zero height right")
            << QChar('R') << QRect(10, 30, 50, 0) << QPoint(0, 0) << QRect(0, 10, 0, 50) << QPoint(0, 0);
    }
    void cropAndOffsetsCarried()
    {
        QFETCH(QChar, direction);
        QFETCH(QRect, crop);
        QFETCH(QPoint, shift);
        QFETCH(QRect, expectedCrop);
        QFETCH(QPoint, expectedShift);
        CStereoPair pair;
        loadNumbered(pair, 200, 100);
        PairEdits { crop, shift }.applyTo(pair);
        pair.Compose();
        const int outWidth = pair.m_nOutWidth, outHeight = pair.m_nOutHeight;

        turn(pair, direction);
        QCOMPARE(pair.m_nWidth, 100);
        QCOMPARE(pair.m_nHeight, 200);
        QCOMPARE(QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight), expectedCrop);
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), expectedShift);
        QCOMPARE(pair.m_nOutWidth, outHeight);
        QCOMPARE(pair.m_nOutHeight, outWidth);
    }

    void visibleSizeExchanged()
    {
        CStereoPair pair;
        loadNumbered(pair, 100, 80);
        pair.m_nShiftX = 3;
        pair.Compose();
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(97, 80));
        pair.RotateRight();
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(80, 97));
        // Side by side: the first window from the left eye, the second from the right one, offset
        // now vertical (+3 rows in the first window).
        for (const QPoint& p : { QPoint(0, 0), QPoint(79, 0), QPoint(0, 96), QPoint(41, 57) }) {
            QCOMPARE(pair.m_dcComposite.GetPixel(p.x(), p.y()), pair.m_dcLeft.GetPixel(p.x(), p.y() + 3));
            QCOMPARE(pair.m_dcComposite.GetPixel(80 + p.x(), p.y()), pair.m_dcRight.GetPixel(p.x(), p.y()));
        }
    }

    // What the user sees after a turn is what they saw before, turned: each window of the side-by-side
    // composite turns on its own, the anaglyph as a whole.
    void turnShowsTheViewTurned_data()
    {
        QTest::addColumn<QChar>("direction");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<int>("mode");
        const QRect crop(9, 5, 41, 27);
        const QList<QPoint> shifts { { 4, 0 }, { -4, 0 }, { 0, 3 }, { 0, -3 }, { 5, -2 }, { -3, 2 } };
        for (QChar direction : { QChar('L'), QChar('R') })
            for (const QRect& c : { QRect(), crop })
                for (const QPoint& shift : shifts)
                    for (int variant = 0; variant < 3; ++variant) {
                        const bool swap = variant == 1;
                        const int mode = variant == 2 ? 1 : 0;
                        QTest::addRow("%c %s shift %d,%d%s", direction.toLatin1(),
                            c.isNull() ? "whole" : "crop", shift.x(), shift.y(),
                            swap            ? " swap"
                                : mode == 1 ? " anaglyph"
                                            : "")
                            << direction << c << shift << swap << mode;
                    }
    }
    void turnShowsTheViewTurned()
    {
        QFETCH(QChar, direction);
        QFETCH(QRect, crop);
        QFETCH(QPoint, shift);
        QFETCH(bool, swap);
        QFETCH(int, mode);
        CStereoPair pair;
        loadNumbered(pair, 61, 37);
        PairEdits { crop, shift, mode, swap }.applyTo(pair);
        pair.Compose();
        const int w = pair.m_nOutWidth, h = pair.m_nOutHeight;
        const QImage before = pair.m_bmpComposite.Image().copy();
        const QTransform turned = QTransform().rotate(direction == QLatin1Char('L') ? -90 : 90);

        turn(pair, direction);
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(h, w));
        const QImage after = pair.m_bmpComposite.Image();
        const int windows = mode == 0 ? 2 : 1;
        for (int i = 0; i < windows; ++i)
            QCOMPARE(after.copy(i * h, 0, h, w), before.copy(i * w, 0, w, h).transformed(turned));
    }

    void turnsGiveEverythingBack_data()
    {
        QTest::addColumn<QString>("turns");
        QTest::newRow("four left") << QStringLiteral("LLLL");
        QTest::newRow("four right") << QStringLiteral("RRRR");
        QTest::newRow("left then right") << QStringLiteral("LR");
        QTest::newRow("right then left") << QStringLiteral("RL");
    }
    void turnsGiveEverythingBack()
    {
        QFETCH(QString, turns);
        CStereoPair pair;
        loadNumbered(pair, 130, 70);
        pair.m_nCropX = 10;
        pair.m_nCropY = 20;
        pair.m_nCropWidth = 50;
        pair.m_nCropHeight = 40;
        pair.m_nShiftX = 3;
        pair.m_nShiftY = -2;
        pair.Compose();
        const QImage composite = pair.m_bmpComposite.Image().copy();

        for (QChar direction : turns)
            turn(pair, direction);

        QCOMPARE(QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight),
            QRect(10, 20, 50, 40));
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(3, -2));
        QCOMPARE(pair.m_bmpLeft.Image(), Fixtures::numbered(130, 70, 1));
        QCOMPARE(pair.m_bmpRight.Image(), Fixtures::numbered(130, 70, 2));
        // Only the valid part of the composite is defined: the visible width in both halves.
        const QRect valid(0, 0, 2 * pair.m_nOutWidth, pair.m_nOutHeight);
        QCOMPARE(pair.m_bmpComposite.Image().copy(valid), composite.copy(valid));
    }

    void modeAndSwapKept()
    {
        CStereoPair pair;
        loadNumbered(pair, 130, 70);
        pair.m_nMode = 1;
        pair.m_bSwap = true;
        pair.Compose();
        const quint64 generation = pair.Generation();

        pair.RotateLeft();
        QCOMPARE(pair.m_nMode, 1);
        QVERIFY(pair.m_bSwap);
        QVERIFY(pair.Generation() > generation);
        QVERIFY(pair.m_bLoaded);
        verifyTurned(pair, 130, 70, false);
        // Rebuilt as an anaglyph of the swapped eyes: red from the right eye, the rest from the left.
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 70; ++x) {
                const QRgb expected = (pair.m_dcRight.GetPixel(x, y) & 0xFFFF0000u)
                    | (pair.m_dcLeft.GetPixel(x, y) & 0xFF00FFFFu);
                if (pair.m_dcComposite.GetPixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("composite pixel (%1, %2)").arg(x).arg(y)));
            }
    }

    // Someone may hold the pictures the pair had (a cached view of the composite, a copy of an eye):
    // a turn must leave those untouched and still turn correctly.
    // An edited pair's composite is its own picture, whose memory a turn reuses unless someone holds it.
    void heldPicturesKeepTheirPixels_data()
    {
        QTest::addColumn<int>("nShiftX");
        QTest::newRow("unedited") << 0;
        QTest::newRow("edited") << 3;
    }

    void heldPicturesKeepTheirPixels()
    {
        QFETCH(int, nShiftX);
        CStereoPair pair;
        loadNumbered(pair, 130, 70);
        pair.m_nShiftX = nShiftX;
        pair.Compose();
        const QImage heldLeft = pair.m_bmpLeft.Image();
        const QImage heldComposite = pair.m_bmpComposite.Image();
        const QImage compositeBefore = heldComposite.copy();

        pair.RotateRight();
        verifyTurned(pair, 130, 70, true);
        QCOMPARE(heldLeft, Fixtures::numbered(130, 70, 1));
        QCOMPARE(heldComposite, compositeBefore);

        pair.RotateLeft();
        QCOMPARE(pair.m_bmpLeft.Image(), Fixtures::numbered(130, 70, 1));
        QCOMPARE(pair.m_bmpRight.Image(), Fixtures::numbered(130, 70, 2));
        QCOMPARE(pair.m_nShiftX, nShiftX);
    }

    void unloadedPairUnchanged()
    {
        CStereoPair pair;
        pair.m_nShiftX = 3; // nudges reach the pair before anything is loaded
        pair.RotateLeft();
        pair.RotateRight();
        QVERIFY(!pair.m_bLoaded);
        QCOMPARE(pair.m_nWidth, 0);
        QCOMPARE(pair.m_nHeight, 0);
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(3, 0));
        QVERIFY(pair.m_bmpLeft.IsNull());
        QVERIFY(pair.m_bmpRight.IsNull());
        QVERIFY(pair.m_bmpComposite.IsNull());
        QCOMPARE(pair.m_dcComposite.GetPixel(0, 0), QRgb(0));
    }

    // Eyes one pixel wide and 2^25 high: their turned composite would be 2^26 pixels wide, more than
    // an image row can hold, so the new rasters cannot be made. The pixels are never touched, so the
    // zeroed memory behind them costs address space only.
    void unmakeableRastersLeavePairAsItWas()
    {
        const int h = 1 << 25;
        struct Freer {
            void operator()(void* p) const { std::free(p); }
        };
        std::unique_ptr<void, Freer> eyeMemory(std::calloc(size_t(h), sizeof(QRgb)));
        std::unique_ptr<void, Freer> compositeMemory(std::calloc(size_t(h), 2 * sizeof(QRgb)));
        QVERIFY(eyeMemory && compositeMemory);
        {
            CStereoPair pair;
            QVERIFY(pair.m_bmpLeft.Attach(
                QImage(static_cast<uchar*>(eyeMemory.get()), 1, h, 4, QImage::Format_RGB32)));
            pair.m_bmpRight = pair.m_bmpLeft;
            QVERIFY(pair.m_bmpComposite.Attach(
                QImage(static_cast<uchar*>(compositeMemory.get()), 2, h, 8, QImage::Format_RGB32)));
            pair.m_nWidth = 1;
            pair.m_nHeight = h;
            pair.m_nCropY = 5;
            pair.m_nCropHeight = 7;
            pair.m_nShiftX = 1;
            pair.m_nShiftY = -1;
            pair.m_bLoaded = true;
            const quint64 generation = pair.Generation();

            pair.RotateRight();
            QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(1, h));
            QCOMPARE(QSize(pair.m_dcLeft.Width(), pair.m_dcLeft.Height()), QSize(1, h));
            QCOMPARE(QSize(pair.m_dcRight.Width(), pair.m_dcRight.Height()), QSize(1, h));
            QCOMPARE(QSize(pair.m_dcComposite.Width(), pair.m_dcComposite.Height()), QSize(2, h));
            QCOMPARE(QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight),
                QRect(0, 5, 0, 7));
            QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(1, -1));
            QCOMPARE(pair.Generation(), generation);
            QVERIFY(pair.m_bLoaded);
        }
    }
};

QTEST_GUILESS_MAIN(TestRotation)
#include "tst_engine_rotation.moc"
