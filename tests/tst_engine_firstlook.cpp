/*
 * Data-driven tests encode synthetic pictures in memory or through temporary files, hand the bytes
 * to FirstLook::Decode with a box of 200 x 150, and check the size, pixel format and two sampled
 * colours of what comes back. Colour tells which source was decoded: left and right halves, the
 * two eyes of a pair, or a HEIF picture and its thumbnail are painted differently. A last test
 * expects a null image from bytes that hold no complete picture.
 */
#include "engine/formats/FirstLook.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/export/StereoExport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <libheif/heif.h>

// The small first look at a file that the desk's thumbnails are drawn from: the size asked for, the
// first picture of a file of two, a HEIF file's own thumbnail.
namespace {

QImage twoColours(int w, int h, QRgb left, QRgb right)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < w / 2 ? left : right);
    return image;
}

// The 92 is the quality; JPEG stays lossy at that value, so colours read back are compared with
// near() and not for equality.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 92);
    return bytes;
}

// A one-picture HEIF of one colour with a thumbnail of another, as a camera writes it.
QByteArray heifWithThumbnail(QRgb picture, QRgb thumbnail, int nThumbnailBox)
{
    // The caller owns the returned image and has to release it.
    const auto plane = [](QRgb colour) {
        heif_image* pImage = nullptr;
        heif_image_create(640, 480, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &pImage);
        heif_image_add_plane(pImage, heif_channel_interleaved, 640, 480, 8);
        int nStride = 0;
        uint8_t* p = heif_image_get_plane(pImage, heif_channel_interleaved, &nStride);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Rows are stepped by the stride libheif reports, since it may be larger than the
                // 1920 bytes that 640 pixels of three bytes need.
                p[y * nStride + 3 * x] = uint8_t(qRed(colour));
                p[y * nStride + 3 * x + 1] = uint8_t(qGreen(colour));
                p[y * nStride + 3 * x + 2] = uint8_t(qBlue(colour));
            }
        return pImage;
    };
    heif_init(nullptr);
    heif_context* pContext = heif_context_alloc();
    heif_encoder* pEncoder = nullptr;
    heif_context_get_encoder_for_format(pContext, heif_compression_HEVC, &pEncoder);
    heif_image* pPicture = plane(picture);
    heif_image* pThumbnail = plane(thumbnail);
    heif_image_handle* pHandle = nullptr;
    heif_context_encode_image(pContext, pPicture, pEncoder, nullptr, &pHandle);
    heif_image_handle* pThumbnailHandle = nullptr;
    // The thumbnail is attached to pHandle, so the main picture has to be encoded first. It is
    // scaled to fit a square of nThumbnailBox: 640 x 480 becomes 256 x 192 for 256, and 64 x 48
    // for 64.
    heif_context_encode_thumbnail(
        pContext, pThumbnail, pHandle, pEncoder, nullptr, nThumbnailBox, &pThumbnailHandle);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.heic");
    heif_context_write_to_file(pContext, QFile::encodeName(path).constData());
    heif_image_handle_release(pThumbnailHandle);
    heif_image_handle_release(pHandle);
    heif_image_release(pThumbnail);
    heif_image_release(pPicture);
    heif_encoder_release(pEncoder);
    heif_context_free(pContext);
    // The bytes are read before the return destroys dir, which deletes the file with it.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The allowance of 40 per channel absorbs coding and scaling losses, yet keeps the test colours
// apart: red and blue differ by 176 in the red channel alone.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
        && std::abs(qBlue(a) - qBlue(b)) < 40;
}

constexpr QRgb kRed = 0xFFD02020, kBlue = 0xFF2040D0, kGreen = 0xFF20C040;

} // namespace

class TestFirstLook : public QObject {
    Q_OBJECT

private slots:
    void looks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("size"); // expected, for a box of 200 x 150
        QTest::addColumn<QRgb>("leftColour");
        QTest::addColumn<QRgb>("rightColour");
        // The width limits the fit: 1600 x 800 divided by 8 gives 200 x 100, inside the box.
        const QImage wide = twoColours(1600, 800, kRed, kBlue);
        QTest::newRow("jpeg, reduced while decoded")
            << encoded(wide, "JPG") << QSize(200, 100) << kRed << kBlue;
        QTest::newRow("png, scaled") << encoded(wide, "PNG") << QSize(200, 100) << kRed << kBlue;
        // 120 x 90 already fits the box, and the expected size shows that it must not be enlarged.
        QTest::newRow("small jpeg, kept as it is")
            << encoded(twoColours(120, 90, kRed, kBlue), "JPG") << QSize(120, 90) << kRed << kBlue;
        // An MPO's first picture is the left eye: all red, nothing of the blue right eye.
        QTemporaryDir dir;
        const QString mpo = dir.filePath("pair.mpo");
        const QImage red = twoColours(800, 600, kRed, kRed), blue = twoColours(800, 600, kBlue, kBlue);
        QVERIFY(StereoExport::WriteEyes(red, blue, mpo, StereoExport::OutputFor(*StereoExport::Find("mpo")), 800, 600, 90).Ok());
        QFile mpoFile(mpo);
        QVERIFY(mpoFile.open(QIODevice::ReadOnly));
        QTest::newRow("mpo, first picture") << mpoFile.readAll() << QSize(200, 150) << kRed << kRed;
        const ResultOf<QByteArray> written = SpatialHeic::Write({ red, {}, {} }, { blue, {}, {} }, {});
        QVERIFY2(written.Ok(), qPrintable(written.Sentence()));
        const QByteArray spatial = written.Value();
        QTest::newRow("spatial heic, primary picture") << spatial << QSize(200, 150) << kRed << kRed;
        // Green can only come from the thumbnail, which at 256 x 192 covers the box. In the next
        // row it is 64 x 48, too small, so the red main picture is expected.
        QTest::newRow("heif, its thumbnail")
            << heifWithThumbnail(kRed, kGreen, 256) << QSize(200, 150) << kGreen << kGreen;
        QTest::newRow("heif, a thumbnail too small for the box")
            << heifWithThumbnail(kRed, kGreen, 64) << QSize(200, 150) << kRed << kRed;
    }
    void looks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, size);
        QFETCH(QRgb, leftColour);
        QFETCH(QRgb, rightColour);
        const QImage look = FirstLook::Decode(file, QSize(200, 150));
        QCOMPARE(look.size(), size);
        QCOMPARE(look.format(), QImage::Format_RGB32);
        const int y = look.height() / 2;
        // An eighth and seven eighths of the width lie well away from the blurred colour boundary:
        // x is 25 and 175 in a look 200 wide, whose halves meet at 100.
        QVERIFY2(near(look.pixel(look.width() / 8, y), leftColour),
            qPrintable(QString::number(look.pixel(look.width() / 8, y), 16)));
        QVERIFY2(near(look.pixel(look.width() * 7 / 8, y), rightColour),
            qPrintable(QString::number(look.pixel(look.width() * 7 / 8, y), 16)));
    }

    void noPicture()
    {
        QVERIFY(FirstLook::Decode(QByteArray("not a picture at all"), QSize(200, 150)).isNull());
        // The explicit length of 14 counts the four marker bytes and the ten characters after
        // them, without the terminating zero. The start is that of a JPEG, so recognising the
        // format is not enough to yield a picture.
        QVERIFY(FirstLook::Decode(QByteArray("\xFF\xD8\xFF\xE0 cut short", 14), QSize(200, 150)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestFirstLook)
#include "tst_engine_firstlook.moc"
