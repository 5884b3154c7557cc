#include "engine/pair/StereoPair.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

// The first edit of a large pair that was just loaded or turned: its composite gets pixels of its
// own, which the pair may have copied beforehand on the pool. Whatever came before (another picture
// of the same size, a turn of square eyes, whose composite keeps its size), the composite is made
// from the eyes the pair shows now, and outside what it shows it holds their picture, as after a load.
class TestEngineFirstEdit : public QObject {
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
    // The composite's pixels against what the eyes shown now give: the anaglyph's window, then the
    // eyes' picture beyond it; sampled on a grid that reaches every edge. Empty when all agree.
    static QString wrongPixel(const CStereoPair& pair)
    {
        const CDC& composite = *pair.GetCompositeDC();
        const QImage& left = pair.m_bmpLeft.Image();
        const QImage& right = pair.m_bmpRight.Image();
        const int w = pair.m_nWidth, h = pair.m_nHeight;
        if (composite.Width() != 2 * w || composite.Height() != h)
            return QStringLiteral("composite of %1 x %2").arg(composite.Width()).arg(composite.Height());
        for (int y = 0; y < h; y += 37) {
            for (int x = 0; x < 2 * w; x += 41) {
                const QRgb expected = x < pair.m_nOutWidth
                    ? (left.pixel(x, y) & 0xFFFF0000u) | (right.pixel(x, y) & 0xFF00FFFFu)
                    : (x < w ? left.pixel(x, y) : right.pixel(x - w, y));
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
            QThreadPool::globalInstance()->waitForDone();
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

QTEST_MAIN(TestEngineFirstEdit)
#include "tst_engine_firstedit.moc"
