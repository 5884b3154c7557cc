#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The mixing anaglyphs on chosen colours, against the formulas worked out here in double precision
// with pow(): Dubois' matrices in linear light, and the luma of each eye for the grey one.
class TestAnaglyph : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_nFile = 0;

    static double toLinear(int v)
    {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    static int toSrgb(double l)
    {
        l = std::clamp(l, 0.0, 1.0);
        const double c = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return int(std::lround(c * 255));
    }
    static QRgb dubois(QRgb left, QRgb right)
    {
        static const double a[3][3]
            = { { 0.456, 0.500, 0.176 }, { -0.040, -0.038, -0.016 }, { -0.015, -0.021, -0.005 } };
        static const double b[3][3]
            = { { -0.043, -0.088, -0.002 }, { 0.378, 0.734, -0.018 }, { -0.072, -0.113, 1.226 } };
        const double l[3] = { toLinear(qRed(left)), toLinear(qGreen(left)), toLinear(qBlue(left)) };
        const double r[3] = { toLinear(qRed(right)), toLinear(qGreen(right)), toLinear(qBlue(right)) };
        int out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = toSrgb(a[c][0] * l[0] + a[c][1] * l[1] + a[c][2] * l[2] + b[c][0] * r[0] + b[c][1] * r[1]
                + b[c][2] * r[2]);
        return qRgb(out[0], out[1], out[2]);
    }
    static int luma(QRgb p)
    {
        return int(std::lround(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)));
    }

    // Eyes of one row: column i holds the i-th colour.
    static QImage row(const QList<QRgb>& colors)
    {
        QImage image(int(colors.size()), 1, QImage::Format_RGB32);
        for (int i = 0; i < colors.size(); ++i)
            image.setPixel(i, 0, colors[i]);
        return image;
    }

    QString writePng(const QImage& image)
    {
        const QString file = m_dir.filePath(QStringLiteral("eye%1.png").arg(++m_nFile));
        if (!image.save(file, "PNG"))
            qFatal("cannot write fixture %s", qPrintable(file));
        return file;
    }

    // Left and right colours: primaries that drive channels below 0 and above 1, white (Dubois' red
    // row sums to just under 1), near-black levels on the steep part of the sRGB curve, mid-tones.
    static void colourPairs(QList<QRgb>& left, QList<QRgb>& right)
    {
        left = { qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 255), qRgb(0, 0, 255),
            qRgb(3, 5, 7), qRgb(128, 64, 200), qRgb(90, 200, 30), qRgb(250, 240, 10), qRgb(17, 130, 77) };
        right = { qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255),
            qRgb(6, 2, 9), qRgb(120, 70, 190), qRgb(10, 20, 240), qRgb(255, 255, 0), qRgb(200, 100, 50) };
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void chosenPixels_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("swap");
        QTest::newRow("Dubois") << int(CStereoPair::Dubois) << false;
        QTest::newRow("Dubois swapped") << int(CStereoPair::Dubois) << true;
        QTest::newRow("grey") << int(CStereoPair::Gray) << false;
        QTest::newRow("grey swapped") << int(CStereoPair::Gray) << true;
    }
    void chosenPixels()
    {
        QFETCH(int, mode);
        QFETCH(bool, swap);
        QList<QRgb> left, right;
        colourPairs(left, right);
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(writePng(row(left)), writePng(row(right)), &dc);
        QVERIFY(pair.m_bLoaded);
        pair.m_nMode = mode;
        pair.m_bSwap = swap;
        pair.Compose();
        QCOMPARE(pair.m_nOutWidth, int(left.size()));
        for (int i = 0; i < left.size(); ++i) {
            const QRgb first = swap ? right[i] : left[i], second = swap ? left[i] : right[i];
            const QRgb expected = mode == CStereoPair::Dubois ? dubois(first, second)
                                                              : qRgb(luma(first), luma(second), luma(second));
            const QRgb got = pair.GetCompositeDC()->GetPixel(i, 0);
            if (got != expected)
                qWarning("column %d: got %08x, expected %08x", i, got, expected);
            QCOMPARE(got, expected);
        }
    }

    // Whole rows are composed in runs of pixels; a row longer than several runs and not a multiple of
    // one must give at every column what the one-pixel form gives (checked above against the formulas).
    void wideRowsMatchOnePixel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Dubois") << int(CStereoPair::Dubois);
        QTest::newRow("grey") << int(CStereoPair::Gray);
    }
    void wideRowsMatchOnePixel()
    {
        QFETCH(int, mode);
        const int width = 1000, height = 3;
        QImage first(width, height, QImage::Format_RGB32), second(width, height, QImage::Format_RGB32);
        quint32 state = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                first.setPixel(x, y, 0xFF000000u | (state = state * 1664525u + 1013904223u) >> 8);
                second.setPixel(x, y, 0xFF000000u | (state = state * 1664525u + 1013904223u) >> 8);
            }
        const QImage out = MixedAnaglyph::Compose(mode, first, second);
        QCOMPARE(out.size(), first.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb a = first.pixel(x, y), b = second.pixel(x, y);
                const QRgb expected
                    = mode == CStereoPair::Dubois ? MixedAnaglyph::Dubois(a, b) : MixedAnaglyph::Gray(a, b);
                if (out.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2: got %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(out.pixel(x, y), 8, 16)
                                         .arg(expected, 8, 16)));
            }
    }
};

QTEST_GUILESS_MAIN(TestAnaglyph)
#include "tst_engine_anaglyph.moc"
