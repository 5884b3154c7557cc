#include "EyeShift.h"
#include "FileBytes.h"
#include "HeifDepth.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

// A HEIC whose primary picture carries a depth image opens in the converter as a pair, its right
// eye drawn from the depth; a depth image that cannot be decoded is a load error.
namespace {

struct Result {
    int exitCode = -1;
    QString err;
};

Result convert(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VIZPAIR_CLI), arguments);
    process.closeWriteChannel();
    Result result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Columns of distinct colours, 6 pixels wide, that survive lossy coding and tell a shift.
QImage bars(int w, int h)
{
    static const QRgb colours[] = { 0xFFE03030, 0xFF30C040, 0xFF3050E0, 0xFFE0D040, 0xFF30D0D0, 0xFFC040C0,
        0xFF202020, 0xFFF0F0F0, 0xFF806040 };
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(x / 6 + y / 40) % 9]);
    return image;
}


constexpr int kWidth = 400, kHeight = 120;
const QRect kNear(150, 30, 120, 60);

// Bars in front of a far wall: the rectangle white (near) in the depth image, the rest black.
QByteArray heicWithDepth()
{
    QImage depth(kWidth, kHeight, QImage::Format_Grayscale8);
    depth.fill(0);
    for (int y = kNear.top(); y <= kNear.bottom(); ++y)
        std::fill(depth.scanLine(y) + kNear.left(), depth.scanLine(y) + kNear.right() + 1, uchar(255));
    return HeifDepth::AlphaToDepth(HeifDepth::EncodeWithAlpha(bars(kWidth, kHeight), depth, 90));
}

// What libheif itself makes of the file: one top-level picture, with one depth image of its size.
bool libheifSeesDepth(const QByteArray& file)
{
    heif_context* context = heif_context_alloc();
    bool seen = false;
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(), size_t(file.size()), nullptr)
                .code
            == heif_error_Ok
        && heif_context_get_number_of_top_level_images(context) == 1
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        heif_item_id id = 0;
        heif_image_handle* depth = nullptr;
        seen = !heif_image_handle_has_alpha_channel(handle) && heif_image_handle_has_depth_image(handle)
            && heif_image_handle_get_list_of_depth_image_IDs(handle, &id, 1) == 1
            && heif_image_handle_get_depth_image_handle(handle, id, &depth).code == heif_error_Ok
            && heif_image_handle_get_width(depth) == kWidth && heif_image_handle_get_height(depth) == kHeight;
        if (depth)
            heif_image_handle_release(depth);
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return seen;
}

} // namespace

class TestCliHeicDepth : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_heic;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_heic = heicWithDepth();
        QVERIFY2(!m_heic.isEmpty(), "the HEIC with a depth image cannot be made");
        QVERIFY2(libheifSeesDepth(m_heic), "libheif does not see the depth image");
    }

    // The rectangle the depth image calls near moves left by the budget in the right eye; the far
    // rows stay where they are; with no budget nothing moves.
    void rightEyeFromDepth_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("shift");
        QTest::newRow("default budget") << QStringList() << 12; // 30 thousandths of 400
        QTest::newRow("budget 50") << QStringList { QStringLiteral("--depth-budget"), QStringLiteral("50") }
                                   << 20;
        QTest::newRow("budget 0") << QStringList { QStringLiteral("--depth-budget"), QStringLiteral("0") }
                                  << 0;
    }

    void rightEyeFromDepth()
    {
        QFETCH(QStringList, options);
        QFETCH(int, shift);
        const QString in = path(QStringLiteral("portrait.heic"));
        writeAll(in, m_heic);
        const QString out = path(QStringLiteral("portrait_pair.png"));
        QFile::remove(out);
        const Result run = convert(options + QStringList { in, QStringLiteral("-o"), out });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QImage pair = QImage(out).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pair.size(), QSize(2 * kWidth, kHeight));
        const QImage left = pair.copy(0, 0, kWidth, kHeight), right = pair.copy(kWidth, 0, kWidth, kHeight);
        QVERIFY2(shiftedDifference(left, bars(kWidth, kHeight), left.rect(), 0) < 15,
            "the left eye is not the colour picture");
        const QRect far(10, 5, kWidth - 20, kNear.top() - 10);
        QVERIFY2(shiftedDifference(left, right, far, 0) < 10, "the far rows moved");
        if (shift == 0) {
            QVERIFY2(shiftedDifference(left, right, right.rect(), 0) < 10, "the right eye moved");
            return;
        }
        // Inside the moved rectangle, its edges left out (the depth is coded lossily).
        const QRect moved(
            kNear.left() - shift + 4, kNear.top() + 4, kNear.width() - shift - 8, kNear.height() - 8);
        const double atShift = shiftedDifference(left, right, moved, shift);
        const double unmoved = shiftedDifference(left, right, moved, 0);
        QVERIFY2(
            atShift < 10 && unmoved > 60, qPrintable(QStringLiteral("%1, %2").arg(atShift).arg(unmoved)));
    }

    // A depth image whose coded bytes are damaged is a load error with the reason, and nothing is
    // written; a file cut short in them is refused as a whole.
    void damagedDepthImage_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("coded bytes zeroed")
            << QStringLiteral("zero") << QStringLiteral("its depth image cannot be decoded");
        QTest::newRow("coded bytes cut short") << QStringLiteral("cut") << QStringLiteral("cannot read");
    }

    void damagedDepthImage()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QByteArray file = m_heic;
        const auto [at, length] = HeifDepth::DepthData(file);
        QVERIFY2(length > 16, "the depth image's bytes are not found");
        if (damage == QLatin1String("zero")) {
            std::fill(file.begin() + at, file.begin() + at + length, '\0');
        } else {
            // The file ends inside the depth image's bytes, after every other item's.
            for (const IsoBox::ItemExtent& extent : IsoBox::ItemExtents(file))
                QVERIFY(qsizetype(extent.offset) == at || qsizetype(extent.offset + extent.length) <= at);
            file.truncate(at + length / 2);
        }
        const QString in = path(QStringLiteral("damaged_%1.heic").arg(damage));
        writeAll(in, file);
        const QString out = path(QStringLiteral("damaged_pair.png"));
        QFile::remove(out);
        const Result run = convert({ in, QStringLiteral("-o"), out });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestCliHeicDepth)
#include "tst_cli_heicdepth.moc"
