#include "engine/pair/StereoPair.h"

#include "engine/anaglyph/MixedAnaglyph.h"

#include "Fixtures.h"
#include "GifWriter.h"
#include "LoadErrorMetaType.h"
#include "PairState.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

// The stereo pair: which eye pixels each composite pixel shows for every crop, offset, swap and mode,
// and what the loaders install (sizes, halves, black where nothing is painted, colour correction).
// Pairs are always made through the public loaders from pictures written into a temporary folder.
class TestPair : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    CDC m_windowDC;
    int m_nFile = 0;

    static constexpr QRgb kBlack = 0xFF000000u;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString writePng(const QImage& image)
    {
        const QString file = path(QStringLiteral("pic%1.png").arg(++m_nFile));
        if (!image.save(file, "PNG"))
            qFatal("cannot write fixture %s", qPrintable(file));
        return file;
    }

    QString writeBytes(const QByteArray& bytes, const QString& name)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(name));
        return file.fileName();
    }

    void loadEyes(CStereoPair& pair, const QImage& left, const QImage& right)
    {
        pair.LoadPair(writePng(left), writePng(right), &m_windowDC);
    }

    // A pixel value that changes with every step in x or y, in all three channels, so that a window
    // cut one pixel off shows in the red channel alone as well as in green and blue alone (the
    // anaglyph takes them from different eyes). Position codes put x only in the low bits.
    static QRgb scrambled(int eye, int x, int y)
    {
        quint32 h = quint32(eye) * 0x9E3779B1u ^ quint32(x) * 0x85EBCA77u ^ quint32(y) * 0xC2B2AE3Du;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return 0xFF000000u | (h & 0xFFFFFFu);
    }
    static QImage scrambledEye(int w, int h, int eye)
    {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, scrambled(eye, x, y));
        return image;
    }

    static QImage snapshot(const CDC& dc)
    {
        return dc.GetBitmap() && !dc.GetBitmap()->IsNull() ? dc.GetBitmap()->Image().copy() : QImage();
    }

    // For every valid composite pixel whose source lies inside its eye: the eye pixel it must show.
    // Eyes are tagged 1 (left) and 2 (right) and made with makeEye.
    template <typename Make>
    static void checkWindows(const CStereoPair& pair, QPoint first, QPoint second, Make makeEye)
    {
        const int w = pair.m_nOutWidth, h = pair.m_nOutHeight;
        const int firstEye = pair.m_bSwap ? 2 : 1, secondEye = pair.m_bSwap ? 1 : 2;
        const QRect eye(0, 0, pair.m_nWidth, pair.m_nHeight);
        const CDC& composite = *pair.GetCompositeDC();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QPoint a = first + QPoint(x, y), b = second + QPoint(x, y);
                if (pair.m_nMode == 0) {
                    if (eye.contains(a))
                        QCOMPARE(composite.GetPixel(x, y), makeEye(firstEye, a.x(), a.y()));
                    if (eye.contains(b))
                        QCOMPARE(composite.GetPixel(w + x, y), makeEye(secondEye, b.x(), b.y()));
                } else if (pair.m_nMode == CStereoPair::Anaglyph) {
                    if (eye.contains(a) && eye.contains(b)) {
                        const QRgb expected = (makeEye(firstEye, a.x(), a.y()) & 0xFFFF0000u)
                            | (makeEye(secondEye, b.x(), b.y()) & 0xFFFFu);
                        QCOMPARE(composite.GetPixel(x, y), expected);
                    }
                } else {
                    // The mixing anaglyphs take a window's pixels outside its eye as black.
                    const QRgb p = eye.contains(a) ? makeEye(firstEye, a.x(), a.y()) : kBlack;
                    const QRgb q = eye.contains(b) ? makeEye(secondEye, b.x(), b.y()) : kBlack;
                    const QRgb expected = pair.m_nMode == CStereoPair::Dubois ? MixedAnaglyph::Dubois(p, q)
                                                                              : MixedAnaglyph::Gray(p, q);
                    QCOMPARE(composite.GetPixel(x, y), expected);
                }
            }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Eyes of 100 x 80. The origins are those of the first and the second eye window.
    // The colour anaglyph's rows start at every alignment (eye widths of every remainder modulo 16,
    // so that the composite's rows do too) and end at every remainder of its vector steps.
    void anaglyphAtEveryWidth()
    {
        for (int w = 33; w <= 50; ++w) {
            CStereoPair pair;
            loadEyes(pair, scrambledEye(w, 3, 1), scrambledEye(w, 3, 2));
            QVERIFY(pair.m_bLoaded);
            PairEdits { QRect(), QPoint(1, 0), CStereoPair::Anaglyph, false }.applyTo(pair);
            pair.Compose();
            QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(w - 1, 3));
            checkWindows(pair, QPoint(1, 0), QPoint(0, 0), scrambled);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("eye width %1").arg(w)));
        }
    }

    void windows_data()
    {
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<QSize>("visible");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("swap");
        struct Row {
            const char* name;
            QRect crop;
            QPoint shift;
            QSize visible;
            QPoint first, second;
        };
        const Row rows[] = {
            { "plain", QRect(), QPoint(0, 0), QSize(100, 80), QPoint(0, 0), QPoint(0, 0) },
            { "x +3", QRect(), QPoint(3, 0), QSize(97, 80), QPoint(3, 0), QPoint(0, 0) },
            { "x -3", QRect(), QPoint(-3, 0), QSize(97, 80), QPoint(0, 0), QPoint(3, 0) },
            { "y +2", QRect(), QPoint(0, 2), QSize(100, 78), QPoint(0, 2), QPoint(0, 0) },
            { "y -2 x +1", QRect(), QPoint(1, -2), QSize(99, 78), QPoint(1, 0), QPoint(0, 2) },
            { "crop with offsets", QRect(10, 20, 50, 40), QPoint(5, -2), QSize(45, 38), QPoint(15, 20),
                QPoint(10, 22) },
            // Width 0 crops nothing across; the crop origin still applies on the other axis.
            { "vertical crop only", QRect(0, 10, 0, 40), QPoint(-4, 3), QSize(96, 37), QPoint(0, 13),
                QPoint(4, 10) },
            { "horizontal crop only", QRect(30, 0, 20, 0), QPoint(2, -1), QSize(18, 79), QPoint(32, 0),
                QPoint(30, 1) },
            // Touching the right and bottom borders: the far ends stop |offset| before the border.
            { "crop at far borders", QRect(60, 50, 40, 30), QPoint(6, -4), QSize(34, 26), QPoint(66, 50),
                QPoint(60, 54) },
            { "crop at far borders reversed", QRect(60, 50, 40, 30), QPoint(-6, 4), QSize(34, 26),
                QPoint(60, 54), QPoint(66, 50) },
            // Windows reaching past their eye: only the part inside is checked, the rest must not crash.
            { "origin on an uncropped axis", QRect(30, 25, 0, 0), QPoint(2, 1), QSize(98, 79), QPoint(32, 26),
                QPoint(30, 25) },
            { "crop past the far borders", QRect(80, 60, 50, 40), QPoint(0, 0), QSize(50, 40), QPoint(80, 60),
                QPoint(80, 60) },
            { "crop before the near borders", QRect(-10, -5, 30, 20), QPoint(-3, 2), QSize(27, 18),
                QPoint(-10, -3), QPoint(-7, -5) },
        };
        for (const Row& row : rows)
            for (int mode : { 0, 1, 2, 3 })
                for (bool swap : { false, true }) {
                    static const char* const modeNames[]
                        = { " side by side", " anaglyph", " Dubois", " grey" };
                    const QByteArray name = QByteArray(row.name) + modeNames[mode] + (swap ? " swapped" : "");
                    QTest::newRow(name.constData())
                        << row.crop << row.shift << row.visible << row.first << row.second << mode << swap;
                }
    }
    void windows()
    {
        QFETCH(QRect, crop);
        QFETCH(QPoint, shift);
        QFETCH(QSize, visible);
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(int, mode);
        QFETCH(bool, swap);

        CStereoPair pair;
        loadEyes(pair, scrambledEye(100, 80, 1), scrambledEye(100, 80, 2));
        QVERIFY(pair.m_bLoaded);
        PairEdits { crop, shift, mode, swap }.applyTo(pair);
        const quint64 generation = pair.Generation();
        pair.Compose();
        QVERIFY(pair.Generation() != generation);
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), visible);
        checkWindows(pair, first, second, scrambled);
        if (QTest::currentTestFailed())
            return;

        // Outside the valid part the composite still holds what the load composed: left | right.
        const CDC& composite = *pair.GetCompositeDC();
        const int validWidth = mode != 0 ? visible.width() : 2 * visible.width();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x)
                if (x >= validWidth || y >= visible.height())
                    QCOMPARE(
                        composite.GetPixel(x, y), x < 100 ? scrambled(1, x, y) : scrambled(2, x - 100, y));
    }

    // The anaglyph keeps whole channels: red of the eye shown first, green and blue of the other.
    void anaglyphChannels_data()
    {
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("red and blue") << qRgb(255, 0, 0) << qRgb(0, 0, 255) << false << qRgb(255, 0, 255);
        QTest::newRow("grey") << qRgb(77, 77, 77) << qRgb(77, 77, 77) << false << qRgb(77, 77, 77);
        QTest::newRow("mixed") << qRgb(10, 20, 30) << qRgb(200, 150, 100) << false << qRgb(10, 150, 100);
        QTest::newRow("mixed swapped")
            << qRgb(10, 20, 30) << qRgb(200, 150, 100) << true << qRgb(200, 20, 30);
        QTest::newRow("red and blue swapped") << qRgb(255, 0, 0) << qRgb(0, 0, 255) << true << kBlack;
    }
    void anaglyphChannels()
    {
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        QFETCH(bool, swap);
        QFETCH(QRgb, expected);
        CStereoPair pair;
        loadEyes(pair, Fixtures::solid(20, 10, left), Fixtures::solid(20, 10, right));
        pair.m_nMode = 1;
        pair.m_bSwap = swap;
        pair.m_nShiftX = 2;
        pair.Compose();
        QCOMPARE(pair.m_nOutWidth, 18);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 18; ++x)
                QCOMPARE(pair.GetCompositeDC()->GetPixel(x, y), expected);
    }

    // Switching to the anaglyph rewrites only its own columns; the rest of the earlier side-by-side
    // composite stays, as the view never shows it.
    void anaglyphAfterSideBySideKeepsOtherColumns()
    {
        CStereoPair pair;
        loadEyes(pair, Fixtures::numbered(100, 80, 1), Fixtures::numbered(100, 80, 2));
        pair.m_nShiftX = 3;
        pair.Compose();
        const QImage sideBySide = snapshot(*pair.GetCompositeDC());
        pair.m_nMode = 1;
        pair.Compose();
        const QImage anaglyph = snapshot(*pair.GetCompositeDC());
        for (int y = 0; y < 80; ++y) {
            QCOMPARE(anaglyph.pixel(96, y),
                (Fixtures::code(1, 99, y) & 0xFFFF0000u) | (Fixtures::code(2, 96, y) & 0xFFFFu));
            for (int x = 97; x < 200; ++x)
                QCOMPARE(anaglyph.pixel(x, y), sideBySide.pixel(x, y));
            QCOMPARE(anaglyph.pixel(97, y), Fixtures::code(2, 0, y));
        }
    }

    void unknownModeLeavesComposite()
    {
        CStereoPair pair;
        loadEyes(pair, Fixtures::numbered(30, 20, 1), Fixtures::numbered(30, 20, 2));
        const QImage before = snapshot(*pair.GetCompositeDC());
        pair.m_nMode = 4;
        pair.m_nShiftX = -4;
        pair.m_nCropHeight = 12;
        pair.m_nShiftY = 1;
        pair.Compose();
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(26, 11));
        QVERIFY(PairState::samePixels(snapshot(*pair.GetCompositeDC()), before));
    }

    // Offsets at or past the eye (or crop) size leave nothing visible: nothing is drawn and no pixel
    // outside a raster is touched, however large the numbers.
    void emptyVisibleSize_data()
    {
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<QSize>("visible");
        QTest::newRow("x equals width") << QRect() << QPoint(40, 0) << QSize(0, 30);
        QTest::newRow("x -width") << QRect() << QPoint(-40, 0) << QSize(0, 30);
        QTest::newRow("y past height") << QRect() << QPoint(1, 35) << QSize(39, -5);
        QTest::newRow("x past crop") << QRect(5, 5, 10, 10) << QPoint(-12, 0) << QSize(-2, 10);
        QTest::newRow("extreme") << QRect()
                                 << QPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                                 << QSize(40 - 2147483647 - 1, 30 - 2147483647);
    }
    void emptyVisibleSize()
    {
        QFETCH(QRect, crop);
        QFETCH(QPoint, shift);
        QFETCH(QSize, visible);
        CStereoPair pair;
        loadEyes(pair, Fixtures::numbered(40, 30, 1), Fixtures::numbered(40, 30, 2));
        const PairState before(pair);
        for (int mode : { 0, 1 }) {
            PairEdits { crop, shift, mode }.applyTo(pair);
            pair.Compose();
            QCOMPARE(pair.m_nOutWidth, visible.width());
            QCOMPARE(pair.m_nOutHeight, visible.height());
            QVERIFY(PairState::samePixels(snapshot(*pair.GetCompositeDC()), before.composite));
            QVERIFY(PairState::samePixels(snapshot(pair.m_dcLeft), before.left));
            QVERIFY(PairState::samePixels(snapshot(pair.m_dcRight), before.right));
        }
    }

    void composeOnEmptyPair()
    {
        CStereoPair pair;
        pair.m_nShiftX = 3;
        pair.m_nShiftY = -1;
        for (int mode : { 0, 1 }) {
            pair.m_nMode = mode;
            const quint64 generation = pair.Generation();
            pair.Compose();
            QVERIFY(pair.Generation() != generation);
            QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(-3, -1));
            QVERIFY(!pair.m_bLoaded);
            QCOMPARE(pair.GetCompositeDC()->GetPixel(0, 0), QRgb(0));
        }
        pair.m_nMode = 1;
        loadEyes(pair, Fixtures::numbered(6, 4, 1), Fixtures::numbered(6, 4, 2));
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(0, 0));
        QCOMPARE(pair.m_nMode, 0);
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(6, 4));
        QCOMPARE(pair.GetCompositeDC()->GetPixel(6, 3), Fixtures::code(2, 0, 3));
    }

    void sideBySideEvenWidth()
    {
        const QImage picture = Fixtures::sideBySide(1600, 600);
        CStereoPair pair;
        pair.LoadSideBySide(writePng(picture), &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(800, 600));
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(800, 600));
        QCOMPARE(pair.GetCompositeDC()->Width(), 1600);
        QCOMPARE(pair.GetCompositeDC()->Height(), 600);
        QVERIFY(PairState::samePixels(snapshot(*pair.GetCompositeDC()), picture));
        QVERIFY(PairState::samePixels(snapshot(pair.m_dcLeft), picture.copy(0, 0, 800, 600)));
        QVERIFY(PairState::samePixels(snapshot(pair.m_dcRight), picture.copy(800, 0, 800, 600)));
    }

    // An odd width is squeezed by one column, not cut: the outermost columns both survive.
    void sideBySideOddWidth()
    {
        QImage picture = Fixtures::solid(1601, 600, qRgb(128, 128, 128));
        for (int y = 0; y < 600; ++y) {
            picture.setPixel(0, y, qRgb(255, 0, 0));
            picture.setPixel(1600, y, qRgb(0, 0, 255));
        }
        CStereoPair pair;
        pair.LoadSideBySide(writePng(picture), &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(800, 600));
        QCOMPARE(pair.GetCompositeDC()->Width(), 1600);
        auto near = [](QRgb p, QRgb q) {
            return qAbs(qRed(p) - qRed(q)) <= 16 && qAbs(qGreen(p) - qGreen(q)) <= 16
                && qAbs(qBlue(p) - qBlue(q)) <= 16;
        };
        for (int y : { 0, 299, 599 }) {
            const QRgb leftEdge = pair.m_dcLeft.GetPixel(0, y), rightEdge = pair.m_dcRight.GetPixel(799, y);
            QVERIFY2(near(leftEdge, qRgb(255, 0, 0)), qPrintable(QString::number(leftEdge, 16)));
            QVERIFY2(near(rightEdge, qRgb(0, 0, 255)), qPrintable(QString::number(rightEdge, 16)));
            QVERIFY(near(pair.m_dcLeft.GetPixel(400, y), qRgb(128, 128, 128)));
            QVERIFY(near(pair.m_dcRight.GetPixel(0, y), qRgb(128, 128, 128)));
        }
    }

    // The eye size is the left picture's; the right picture is drawn unscaled at the top-left, and
    // what it does not cover stays black.
    void pairOfSizes_data()
    {
        QTest::addColumn<QSize>("leftSize");
        QTest::addColumn<QSize>("rightSize");
        QTest::newRow("right larger") << QSize(800, 600) << QSize(1000, 700);
        QTest::newRow("right smaller") << QSize(800, 600) << QSize(640, 480);
        QTest::newRow("left smaller") << QSize(640, 480) << QSize(800, 600);
        QTest::newRow("right wider, shorter") << QSize(300, 200) << QSize(400, 150);
    }
    void pairOfSizes()
    {
        QFETCH(QSize, leftSize);
        QFETCH(QSize, rightSize);
        CStereoPair pair;
        pair.LoadPair(writePng(Fixtures::numbered(leftSize.width(), leftSize.height(), 1)),
            writePng(Fixtures::numbered(rightSize.width(), rightSize.height(), 2)), &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), leftSize);
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), leftSize);
        QCOMPARE(pair.m_dcRight.Width(), leftSize.width());
        QCOMPARE(pair.m_dcRight.Height(), leftSize.height());
        const CDC& composite = *pair.GetCompositeDC();
        QCOMPARE(composite.Width(), 2 * leftSize.width());
        const int w = leftSize.width();
        for (int y = 0; y < leftSize.height(); ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb right
                    = x < rightSize.width() && y < rightSize.height() ? Fixtures::code(2, x, y) : kBlack;
                QCOMPARE(pair.m_dcRight.GetPixel(x, y), right);
                QCOMPARE(composite.GetPixel(w + x, y), right);
                QCOMPARE(composite.GetPixel(x, y), Fixtures::code(1, x, y));
            }
    }

    void loadResetsEdits_data()
    {
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("side by side") << true;
        QTest::newRow("pair") << false;
    }
    void loadResetsEdits()
    {
        QFETCH(bool, sideBySide);
        CStereoPair pair;
        loadEyes(pair, Fixtures::numbered(50, 40, 1), Fixtures::numbered(50, 40, 2));
        pair.m_nCropX = 3;
        pair.m_nCropY = 4;
        pair.m_nCropWidth = 20;
        pair.m_nCropHeight = 10;
        pair.m_nShiftX = -2;
        pair.m_nShiftY = 5;
        pair.m_bSwap = true;
        pair.m_nMode = 1;
        pair.Compose();

        CDC otherDC;
        if (sideBySide)
            pair.LoadSideBySide(writePng(Fixtures::sideBySide(24, 10)), &otherDC);
        else
            pair.LoadPair(
                writePng(Fixtures::numbered(12, 10, 1)), writePng(Fixtures::numbered(12, 10, 2)), &otherDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(
            QRect(pair.m_nCropX, pair.m_nCropY, pair.m_nCropWidth, pair.m_nCropHeight), QRect(0, 0, 0, 0));
        QCOMPARE(QPoint(pair.m_nShiftX, pair.m_nShiftY), QPoint(0, 0));
        QVERIFY(!pair.m_bSwap);
        QCOMPARE(pair.m_nMode, 0);
        QCOMPARE(QSize(pair.m_nOutWidth, pair.m_nOutHeight), QSize(12, 10));
        QCOMPARE(pair.GetCompositeDC()->Width(), 24);
        checkWindows(pair, QPoint(0, 0), QPoint(0, 0), Fixtures::code);
    }

    // Each format the open dialogs offer, lossless ones exactly. JPEG blurs colour across block
    // edges, so there only the middle of each 16 x 16 block is held to a small tolerance.
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << QStringLiteral("png");
        QTest::newRow("bmp") << QStringLiteral("bmp");
        QTest::newRow("jpeg") << QStringLiteral("jpg");
        QTest::newRow("gif") << QStringLiteral("gif");
    }
    void formats()
    {
        QFETCH(QString, format);
        const QList<QRgb> colours
            = { qRgb(230, 30, 40), qRgb(20, 200, 60), qRgb(40, 60, 220), qRgb(240, 230, 50), qRgb(20, 20, 20),
                  qRgb(250, 250, 250), qRgb(160, 40, 200), qRgb(30, 190, 200) };
        QImage indexed(64, 32, QImage::Format_Indexed8);
        indexed.setColorTable(colours);
        auto block = [](int x, int y) { return (x / 16 + 4 * (y / 16)) % 8; };
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                indexed.setPixel(x, y, uint(block(x, y)));

        QString file = path(QStringLiteral("blocks.") + format);
        if (format == QLatin1String("gif"))
            writeBytes(Fixtures::gif(indexed), QStringLiteral("blocks.gif"));
        else
            QVERIFY(indexed.convertToFormat(QImage::Format_RGB32).save(file, nullptr, 100));

        CStereoPair pair;
        pair.LoadSideBySide(file, &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(QSize(pair.m_nWidth, pair.m_nHeight), QSize(32, 32));
        const bool lossy = format == QLatin1String("jpg");
        const int tolerance = lossy ? 6 : 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                if (lossy && (x % 16 < 4 || x % 16 >= 12 || y % 16 < 4 || y % 16 >= 12))
                    continue;
                const QRgb expected = colours[block(x, y)];
                const QRgb got = x < 32 ? pair.m_dcLeft.GetPixel(x, y) : pair.m_dcRight.GetPixel(x - 32, y);
                if (qAbs(qRed(got) - qRed(expected)) > tolerance
                    || qAbs(qGreen(got) - qGreen(expected)) > tolerance
                    || qAbs(qBlue(got) - qBlue(expected)) > tolerance)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got, 0, 16)
                                         .arg(expected, 0, 16)));
            }
    }

    // JPEGs with a profile take the other decoder than plain ones: both ways, and through both loaders.
    void embeddedColourSpaceIsConverted_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("asPair");
        QTest::newRow("png side by side") << QStringLiteral("png") << false;
        QTest::newRow("jpeg side by side") << QStringLiteral("jpg") << false;
        QTest::newRow("jpeg pair") << QStringLiteral("jpg") << true;
    }
    void embeddedColourSpaceIsConverted()
    {
        QFETCH(QString, format);
        QFETCH(bool, asPair);
        QImage picture = Fixtures::solid(16, 16, qRgb(100, 150, 200));
        picture.setColorSpace(QColorSpace::AdobeRgb);
        const QRgb expected = picture.convertedToColorSpace(QColorSpace::SRgb).pixel(0, 0);
        // Only meaningful if the conversion moves the colour visibly.
        QVERIFY(qAbs(qRed(expected) - 100) > 10);
        const QString file = path(QStringLiteral("profiled.") + format);
        QVERIFY(picture.save(file, nullptr, 100));
        CStereoPair pair;
        if (asPair)
            pair.LoadPair(file, file, &m_windowDC);
        else
            pair.LoadSideBySide(file, &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        const int tolerance = format == QLatin1String("jpg") ? 3 : 1;
        for (const CDC* dc : { &pair.m_dcLeft, &pair.m_dcRight }) {
            const QRgb got = dc->GetPixel(3, 3);
            QVERIFY2(qAbs(qRed(got) - qRed(expected)) <= tolerance
                    && qAbs(qGreen(got) - qGreen(expected)) <= tolerance
                    && qAbs(qBlue(got) - qBlue(expected)) <= tolerance,
                qPrintable(QString::number(got, 16)));
        }
    }

    void transparencyShowsBlack()
    {
        QImage picture(8, 2, QImage::Format_ARGB32);
        picture.fill(qRgba(255, 255, 255, 0));
        picture.setPixel(1, 0, qRgba(200, 100, 50, 255));
        picture.setPixel(5, 1, qRgba(255, 255, 255, 128));
        CStereoPair pair;
        pair.LoadSideBySide(writePng(picture), &m_windowDC);
        QVERIFY(pair.m_bLoaded);
        QCOMPARE(pair.m_dcLeft.GetPixel(0, 0), kBlack);
        QCOMPARE(pair.m_dcLeft.GetPixel(1, 0), qRgb(200, 100, 50));
        QCOMPARE(pair.m_dcRight.GetPixel(3, 1), kBlack);
        const QRgb half = pair.m_dcRight.GetPixel(1, 1);
        QVERIFY2(qAbs(qRed(half) - 128) <= 2 && qRed(half) == qGreen(half) && qGreen(half) == qBlue(half),
            qPrintable(QString::number(half, 16)));
        QCOMPARE(qAlpha(half), 255);
    }

    // A load with no usable picture keeps the pair, loaded or empty, exactly as it was; only the
    // drawing context handed in is taken. The pair says why and which file failed.
    void failedLoadKeepsPair_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right"); // empty: a side-by-side load of "left"
        QTest::addColumn<LoadError>("error");
        const QString good = writePng(Fixtures::numbered(20, 10, 1));
        const QString missing = path(QStringLiteral("missing.png"));
        const QString corrupt = writeBytes(QByteArray(200, '\x5A'), QStringLiteral("corrupt.png"));
        const QString text = writeBytes("just some words\n", QStringLiteral("words.jpg"));
        const QString empty = writeBytes(QByteArray(), QStringLiteral("empty.jpg"));
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            scrambledEye(64, 64, 1).save(&buffer, "PNG");
        }
        const QString truncated = writeBytes(png.left(png.size() / 2), QStringLiteral("truncated.png"));
        const QString narrow = writePng(Fixtures::numbered(1, 30, 1));
        QTest::newRow("side by side missing") << missing << QString() << LoadError::NotFound;
        QTest::newRow("side by side folder") << m_dir.path() << QString() << LoadError::IsFolder;
        QTest::newRow("side by side corrupt") << corrupt << QString() << LoadError::NotAPicture;
        QTest::newRow("side by side text named .jpg") << text << QString() << LoadError::NotAPicture;
        QTest::newRow("side by side empty") << empty << QString() << LoadError::NotAPicture;
        QTest::newRow("side by side truncated") << truncated << QString() << LoadError::Truncated;
        QTest::newRow("side by side one pixel wide") << narrow << QString() << LoadError::TooSmall;
        QTest::newRow("pair left missing") << missing << good << LoadError::NotFound;
        QTest::newRow("pair left corrupt") << corrupt << good << LoadError::NotAPicture;
        QTest::newRow("pair right missing") << good << missing << LoadError::NotFound;
        QTest::newRow("pair right corrupt") << good << corrupt << LoadError::NotAPicture;
    }
    void failedLoadKeepsPair()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(LoadError, error);
        CDC otherDC;
        for (bool loadedBefore : { false, true }) {
            CStereoPair pair;
            if (loadedBefore) {
                loadEyes(pair, Fixtures::numbered(30, 20, 1), Fixtures::numbered(30, 20, 2));
                QCOMPARE(pair.LastLoadError(), LoadError::None);
                pair.m_nCropX = 2;
                pair.m_nCropWidth = 15;
                pair.m_nShiftX = 1;
                pair.m_nShiftY = -2;
                pair.m_bSwap = true;
                pair.m_nMode = 1;
                pair.Compose();
            }
            const PairState before(pair);
            if (right.isEmpty())
                pair.LoadSideBySide(left, &otherDC);
            else
                pair.LoadPair(left, right, &otherDC);
            compareState(PairState(pair), before);
            QCOMPARE(pair.LastLoadError(), error);
            // Only the right picture of the last two rows fails.
            const bool bRightFails = QByteArray(QTest::currentDataTag()).startsWith("pair right");
            QCOMPARE(pair.LastLoadErrorPath(), bRightFails ? right : left);
        }
    }
};

QTEST_GUILESS_MAIN(TestPair)
#include "tst_engine_pair.moc"
