#include "engine/core/Raster.h"

#include "AddressSpaceCeiling.h"
#include "Fixtures.h"

#include <QtTest>

// Raster operations: exact bitwise results, alpha kept at 0xFF, and clipping that never touches a
// pixel outside either raster.
class TestRaster : public QObject {
    Q_OBJECT

private:
    struct Surface {
        CBitmap bitmap;
        CDC dc;
        Surface(int w, int h, QRgb fill)
        {
            bitmap.CreateBitmap(w, h);
            dc.SelectObject(&bitmap);
            dc.FillSolidRect(0, 0, w, h, fill);
        }
    };

private slots:
    void bitwiseOperations_data()
    {
        QTest::addColumn<quint32>("rop");
        QTest::addColumn<quint32>("dest");
        QTest::addColumn<quint32>("source");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("copy") << quint32(SRCCOPY) << 0xFF123456u << 0xFFABCDEFu << 0xFFABCDEFu;
        QTest::newRow("and") << quint32(SRCAND) << 0xFFFF0000u << 0xFF8040C0u << 0xFF800000u;
        QTest::newRow("or") << quint32(SRCPAINT) << 0xFF800000u << 0xFF004080u << 0xFF804080u;
        // source AND NOT dest: grey over dark keeps grey, over light gives black, white inverts.
        QTest::newRow("erase grey over dark")
            << quint32(SRCERASE) << 0xFF102030u << 0xFF808080u << 0xFF808080u;
        QTest::newRow("erase grey over light")
            << quint32(SRCERASE) << 0xFFC0A090u << 0xFF808080u << 0xFF000000u;
        QTest::newRow("erase white inverts")
            << quint32(SRCERASE) << 0xFF123456u << 0xFFFFFFFFu << 0xFFEDCBA9u;
    }
    void bitwiseOperations()
    {
        QFETCH(quint32, rop);
        QFETCH(quint32, dest);
        QFETCH(quint32, source);
        QFETCH(quint32, expected);
        Surface dst(4, 3, dest), src(4, 3, source);
        QVERIFY(dst.dc.BitBlt(1, 1, 2, 1, &src.dc, 0, 0, rop));
        QCOMPARE(dst.dc.GetPixel(1, 1), QRgb(expected));
        QCOMPARE(dst.dc.GetPixel(2, 1), QRgb(expected));
        QCOMPARE(dst.dc.GetPixel(0, 1), QRgb(dest | 0xFF000000u));
        QCOMPARE(dst.dc.GetPixel(3, 1), QRgb(dest | 0xFF000000u));
        QCOMPARE(dst.dc.GetPixel(1, 0), QRgb(dest | 0xFF000000u));
    }

    void copyIsExactAndCarriesPosition()
    {
        CBitmap srcBitmap;
        QVERIFY(srcBitmap.Attach(Fixtures::numbered(10, 6, 1)));
        CDC src;
        src.SelectObject(&srcBitmap);
        Surface dst(10, 6, 0);
        QVERIFY(dst.dc.BitBlt(2, 1, 5, 3, &src, 4, 2));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
                QCOMPARE(dst.dc.GetPixel(x, y), inside ? Fixtures::code(1, x + 2, y + 1) : QRgb(0xFF000000u));
            }
    }

    // Rectangles reaching outside either raster are cut to the part inside both; the pixels outside
    // stay as they were and nothing crashes (the sanitizer build checks the reads).
    void clipping_data()
    {
        QTest::addColumn<QRect>("dest");
        QTest::addColumn<QPoint>("srcOrigin");
        QTest::addColumn<QRect>("expectedWritten");
        QTest::newRow("inside") << QRect(1, 1, 3, 2) << QPoint(0, 0) << QRect(1, 1, 3, 2);
        QTest::newRow("dest origin negative") << QRect(-2, -1, 4, 3) << QPoint(0, 0) << QRect(0, 0, 2, 2);
        QTest::newRow("past dest far edges") << QRect(6, 4, 10, 10) << QPoint(0, 0) << QRect(6, 4, 2, 2);
        QTest::newRow("source origin negative") << QRect(2, 2, 4, 3) << QPoint(-3, -1) << QRect(5, 3, 1, 2);
        QTest::newRow("source past its end") << QRect(0, 0, 8, 6) << QPoint(3, 2) << QRect(0, 0, 3, 2);
        QTest::newRow("zero size") << QRect(1, 1, 0, 3) << QPoint(0, 0) << QRect();
        QTest::newRow("negative size") << QRect(4, 4, -3, -2) << QPoint(0, 0) << QRect();
        QTest::newRow("far outside") << QRect(147483647, -2000000000, 2000000000, 5) << QPoint(0, 0)
                                     << QRect();
        QTest::newRow("source far outside")
            << QRect(0, 0, 5, 5) << QPoint(-2147483647, 2147483000) << QRect();
    }
    void clipping()
    {
        QFETCH(QRect, dest);
        QFETCH(QPoint, srcOrigin);
        QFETCH(QRect, expectedWritten);
        Surface dst(8, 6, 0xFF000000u), src(6, 4, 0xFFFFFFFFu);
        for (quint32 rop : { quint32(SRCCOPY), quint32(SRCAND), quint32(SRCPAINT), quint32(SRCERASE) }) {
            dst.dc.FillSolidRect(0, 0, 8, 6, 0xFF000000u);
            dst.dc.BitBlt(
                dest.x(), dest.y(), dest.width(), dest.height(), &src.dc, srcOrigin.x(), srcOrigin.y(), rop);
            const QRgb written = rop == SRCAND ? 0xFF000000u : 0xFFFFFFFFu;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    QCOMPARE(
                        dst.dc.GetPixel(x, y), expectedWritten.contains(x, y) ? written : QRgb(0xFF000000u));
        }
        // Fills clip the same way.
        dst.dc.FillSolidRect(0, 0, 8, 6, 0xFF000000u);
        dst.dc.FillSolidRect(dest, 0xFFFFFFFFu);
        const QRect filled = dest.isValid() ? dest.intersected(QRect(0, 0, 8, 6)) : QRect();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(dst.dc.GetPixel(x, y), filled.contains(x, y) ? 0xFFFFFFFFu : 0xFF000000u);
    }

    void noRasterSelected()
    {
        CDC empty;
        Surface dst(4, 4, 0xFF112233u);
        QCOMPARE(empty.GetPixel(0, 0), QRgb(0));
        QVERIFY(!dst.dc.BitBlt(0, 0, 4, 4, &empty, 0, 0));
        QVERIFY(!empty.BitBlt(0, 0, 4, 4, &dst.dc, 0, 0));
        empty.FillSolidRect(0, 0, 4, 4, 0);
        QCOMPARE(dst.dc.GetPixel(0, 0), 0xFF112233u);
        QCOMPARE(dst.dc.GetPixel(4, 0), QRgb(0));
        QCOMPARE(dst.dc.GetPixel(-1, 0), QRgb(0));
    }

    void scaledCopyAveragesWhenReducing()
    {
        // Columns alternate black and white: halving the width must average them to grey.
        QImage stripes(8, 2, QImage::Format_RGB32);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 2; ++y)
                stripes.setPixel(x, y, x % 2 ? 0xFFFFFFFFu : 0xFF000000u);
        CBitmap srcBitmap;
        srcBitmap.Attach(stripes);
        CDC src;
        src.SelectObject(&srcBitmap);
        Surface dst(4, 1, 0xFF0000FFu);
        QVERIFY(dst.dc.StretchBlt(0, 0, 4, 1, &src, 0, 0, 8, 2));
        for (int x = 0; x < 4; ++x) {
            const QRgb p = dst.dc.GetPixel(x, 0);
            QVERIFY2(
                qAbs(qRed(p) - 128) <= 2 && qAbs(qGreen(p) - 128) <= 2, qPrintable(QString::number(p, 16)));
            QCOMPARE(qAlpha(p), 255);
        }
    }

    void scaledCopyRepeatsWhenEnlarging()
    {
        CBitmap srcBitmap;
        srcBitmap.Attach(Fixtures::numbered(3, 2, 2));
        CDC src;
        src.SelectObject(&srcBitmap);
        Surface dst(12, 8, 0);
        QVERIFY(dst.dc.StretchBlt(0, 0, 12, 8, &src, 0, 0, 3, 2));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                QCOMPARE(dst.dc.GetPixel(x, y), Fixtures::code(2, x / 4, y / 4));
        // Partly outside the destination: only the visible part is written, still pixel-exact.
        Surface small(5, 5, 0xFF000000u);
        QVERIFY(small.dc.StretchBlt(-4, -4, 12, 8, &src, 0, 0, 3, 2));
        QCOMPARE(small.dc.GetPixel(0, 0), Fixtures::code(2, 1, 1));
        QCOMPARE(small.dc.GetPixel(4, 3), Fixtures::code(2, 2, 1));
        QCOMPARE(small.dc.GetPixel(4, 4), 0xFF000000u);
    }

    // A scaled copy whose landed rectangle is far larger than what is visible works within the memory
    // of the visible part: 1 x 1 stretched to 20000 x 20000 (1.6 GB) and clipped to 8 x 6, and a
    // reduction along one axis with an enlargement along the other.
    void clippedScaledCopyAllocatesOnlyWhatIsVisible()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than any ceiling allows");
#endif
        CBitmap dotBitmap, wideBitmap;
        dotBitmap.Attach(Fixtures::solid(1, 1, qRgb(10, 200, 30)));
        QImage ramp(4000, 2, QImage::Format_RGB32); // red rises along x; row 0 black, row 1 blue
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4000; ++x)
                ramp.setPixel(x, y, qRgb(x * 255 / 3999, 0, 255 * y));
        wideBitmap.Attach(ramp);
        CDC dot, wide;
        dot.SelectObject(&dotBitmap);
        wide.SelectObject(&wideBitmap);
        Surface enlarged(8, 6, 0xFF0000FFu), mixed(8, 6, 0xFF0000FFu);
        {
            AddressSpaceCeiling ceiling(qint64(256) << 20);
            QVERIFY(ceiling.isSet());
            QVERIFY(enlarged.dc.StretchBlt(-5000, -7000, 20000, 20000, &dot, 0, 0, 1, 1));
            QVERIFY(mixed.dc.StretchBlt(0, -30000, 8, 60000, &wide, 0, 0, 4000, 2));
        }
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(enlarged.dc.GetPixel(x, y), qRgb(10, 200, 30));
        // The visible rows lie in the lower half of the landed rectangle: source row 1 repeated, each
        // column the average of 500 source columns, so the red rises from column to column.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const QRgb p = mixed.dc.GetPixel(x, y);
                QCOMPARE(qBlue(p), 255);
                QVERIFY2(
                    qAbs(qRed(p) - (500 * x + 250) * 255 / 3999) <= 3, qPrintable(QString::number(p, 16)));
            }
    }
};

QTEST_GUILESS_MAIN(TestRaster)
#include "tst_engine_raster.moc"
