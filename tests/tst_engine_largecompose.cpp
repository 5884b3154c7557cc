#include "engine/core/ThreadPool.h"
#include "engine/pair/StereoPair.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

// Composing a large pair, whose work is shared out in bands of rows. The first edit of a pair that
// was just loaded or turned gives its composite pixels of its own, which the pair may have copied
// beforehand on the pool: whatever came before (another picture of the same size, a turn of square
// eyes, whose composite keeps its size), the composite is made from the eyes the pair shows now, and
// outside what it shows it holds their picture, as after a load.
class TestEngineLargeCompose : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_nFile = 0;

    // Square eyes large enough for the pair to prepare a copy of their composite; every pixel says
    // which picture, eye and place it belongs to.
    static QImage picture(int nSeed)
    {
        const int side = 1600;
        QImage image(2 * side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < 2 * side; ++x)
                row[x] = qRgb((x * 7 + nSeed * 90) & 0xFF, (y * 3 + nSeed * 40) & 0xFF, x < side ? 40 : 200);
        }
        return image;
    }
    QString write(const QImage& image)
    {
        const QString path = m_dir.filePath(QStringLiteral("p%1.png").arg(m_nFile++));
        return image.save(path) ? path : QString();
    }
    // The composite's pixels against what the eyes shown now give through the windows the crop and
    // offsets cut (the anaglyph, or the two side by side), and beyond them the eyes' picture, as the
    // first edit after a load or a turn leaves it; every row, every 41st column. Empty
    // when all agree.
    static QString wrongPixel(const CStereoPair& pair)
    {
        const CDC& composite = *pair.GetCompositeDC();
        const QImage& left = pair.m_bmpLeft.Image();
        const QImage& right = pair.m_bmpRight.Image();
        const int w = pair.m_nWidth, h = pair.m_nHeight, ow = pair.m_nOutWidth, oh = pair.m_nOutHeight;
        if (composite.Width() != 2 * w || composite.Height() != h)
            return QStringLiteral("composite of %1 x %2").arg(composite.Width()).arg(composite.Height());
        const int x1 = pair.m_nCropX + std::max(pair.m_nShiftX, 0),
                  y1 = pair.m_nCropY + std::max(pair.m_nShiftY, 0);
        const int x2 = pair.m_nCropX + std::max(-pair.m_nShiftX, 0),
                  y2 = pair.m_nCropY + std::max(-pair.m_nShiftY, 0);
        const bool sideBySide = pair.m_nMode == CStereoPair::SideBySide;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < 2 * w; x += 41) {
                QRgb expected = x < w ? left.pixel(x, y) : right.pixel(x - w, y);
                if (y < oh && sideBySide && x < 2 * ow)
                    expected = x < ow ? left.pixel(x1 + x, y1 + y) : right.pixel(x2 + x - ow, y2 + y);
                else if (y < oh && !sideBySide && x < ow)
                    expected = (left.pixel(x1 + x, y1 + y) & 0xFFFF0000u)
                        | (right.pixel(x2 + x, y2 + y) & 0xFF00FFFFu);
                if (composite.GetPixel(x, y) != expected)
                    return QStringLiteral("at %1, %2: %3 for %4")
                        .arg(x)
                        .arg(y)
                        .arg(composite.GetPixel(x, y), 8, 16)
                        .arg(expected, 8, 16);
            }
        }
        return QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Offsets and a crop move the windows; every band of rows shows the rows of its windows, the
    // last band too, whatever the height left.
    void shiftedWindows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::addColumn<int>("cropY");
        for (int mode : { int(CStereoPair::SideBySide), int(CStereoPair::Anaglyph) }) {
            const char* name = mode == CStereoPair::SideBySide ? "side by side" : "anaglyph";
            QTest::addRow("%s, right and down", name) << mode << 7 << 3 << 0;
            QTest::addRow("%s, left and up", name) << mode << -11 << -5 << 0;
            QTest::addRow("%s, cropped, an odd height left", name) << mode << 2 << 1 << 13;
        }
    }
    void shiftedWindows()
    {
        QFETCH(int, mode);
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        QFETCH(int, cropY);
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(write(picture(3)), &dc);
        QVERIFY(pair.m_bLoaded);
        pair.m_nMode = mode;
        pair.m_nShiftX = shiftX;
        pair.m_nShiftY = shiftY;
        if (cropY) {
            pair.m_nCropX = 20;
            pair.m_nCropY = cropY;
            pair.m_nCropWidth = pair.m_nWidth - 40;
            pair.m_nCropHeight = pair.m_nHeight - 2 * cropY;
        }
        pair.Compose();
        const QString wrong = wrongPixel(pair);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void firstAnaglyph_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("readiedLast");
        QTest::newRow("just loaded, not readied") << QString() << false;
        QTest::newRow("just loaded, readied") << QString() << true;
        QTest::newRow("after another picture of that size") << QStringLiteral("other") << false;
        QTest::newRow("after another picture, readied") << QStringLiteral("other") << true;
        QTest::newRow("after a turn") << QStringLiteral("turn") << false;
        QTest::newRow("after a turn, readied") << QStringLiteral("turn") << true;
        QTest::newRow("after a turn and back, readied") << QStringLiteral("turn back") << true;
    }
    void firstAnaglyph()
    {
        QFETCH(QString, before);
        QFETCH(bool, readiedLast);
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(write(picture(1)), &dc);
        QVERIFY(pair.m_bLoaded);
        // As the window does once the picture is shown; waiting for the pool makes the copy ready.
        auto ready = [&] {
            pair.PrepareForEdits();
            ThreadPool::Pool()->waitForDone();
        };
        if (!before.isEmpty() || readiedLast)
            ready();
        if (before == QLatin1String("other")) {
            pair.LoadSideBySide(write(picture(2)), &dc);
            QVERIFY(pair.m_bLoaded);
        } else if (before.startsWith(QLatin1String("turn"))) {
            pair.RotateRight();
            if (before == QLatin1String("turn back")) {
                ready();
                pair.RotateLeft();
            }
        }
        if (!before.isEmpty() && readiedLast)
            ready();
        pair.m_nMode = CStereoPair::Anaglyph;
        pair.Compose();
        const QString wrong = wrongPixel(pair);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The eyes keep their pixels: back side by side, the picture shows them as they are.
        pair.m_nMode = CStereoPair::SideBySide;
        pair.Compose();
        const CDC& composite = *pair.GetCompositeDC();
        QCOMPARE(composite.GetPixel(5, 7), pair.m_bmpLeft.Image().pixel(5, 7));
        QCOMPARE(composite.GetPixel(pair.m_nWidth + 5, 7), pair.m_bmpRight.Image().pixel(5, 7));
    }
};

QTEST_MAIN(TestEngineLargeCompose)
#include "tst_engine_largecompose.moc"
