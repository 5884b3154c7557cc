// Writes the seed corpora of the fuzz targets: make_seeds DIR gives DIR/stereofile, DIR/pictures,
// DIR/scanint and DIR/interchange, each with a few small valid inputs.

#include "engine/core/EngineMessages.h"
#include "engine/codec/ImageCodec.h"
#include "engine/formats/Mpo.h"
#include "engine/pair/StereoPair.h"
#include "tests/GifWriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <vector>

namespace {

// A side-by-side picture whose colours change across both axes, so that every codec has real work.
QImage gradientPair(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, x < w / 2 ? 40 : 200));
    return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A four-colour GIF: red and cyan halves, their colours exchanged on every other row.
QByteArray tinyGif(int w, int h)
{
    QImage indexed(w, h, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 255), qRgb(255, 255, 255) });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indexed.setPixel(x, y, uint((x < w / 2 ? 1 : 2) ^ (y & 1)));
    return Fixtures::gif(indexed);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    EngineMessages::SetMessageBoxFunction(
        [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : { "stereofile", "pictures", "scanint", "interchange" })
        root.mkpath(QString::fromLatin1(sub));
    bool ok = true;

    const QImage picture = gradientPair(16, 6);
    for (const char* format : { "jpeg", "png", "bmp" }) {
        QImageWriter writer(
            root.filePath(QStringLiteral("pictures/seed.%1").arg(QLatin1String(format))), format);
        ok = writer.write(picture) && ok;
    }
    ok = writeBytes(root.filePath(QStringLiteral("pictures/seed.gif")), tinyGif(16, 6)) && ok;

    // Stereo files from the engine's own writer: one plain, one cropped with the eyes offset.
    const QString sideBySide = root.filePath(QStringLiteral("pictures/seed.png"));
    for (int variant = 0; variant < 2; ++variant) {
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(sideBySide, &dc);
        if (variant == 1) {
            pair.m_nShiftX = 1;
            pair.m_nShiftY = -1;
            pair.Compose();
        }
        const QString path = root.filePath(QStringLiteral("stereofile/seed%1.vzp").arg(variant));
        ok = pair.m_bLoaded
            && pair.SaveStereoFile(path, pair.m_nOutWidth, pair.m_nOutHeight, 50 + 40 * variant) == 1 && ok;
    }

    // Multi-picture files from the engine's writer, the second eye carrying an Exif orientation, and
    // a cross-eyed picture.
    const QByteArray eye = ImageCodec::EncodeJpeg(gradientPair(8, 6), 60);
    QByteArray turned = eye;
    turned.insert(2,
        QByteArray("\xFF\xE1\x00\x22"
                   "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
            36));
    ok = writeBytes(root.filePath(QStringLiteral("interchange/seed0.mpo")), Mpo::Build(eye, eye)) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("interchange/seed1.mpo")), Mpo::Build(eye, turned)) && ok;
    ok = writeBytes(root.filePath(QStringLiteral("interchange/seed2.jps")), turned) && ok;

    const char* numbers[] = { "0", "75", " -12\t", "+100", "2147483648", "-99999999999", "007", "1 2" };
    int n = 0;
    for (const char* number : numbers)
        ok = writeBytes(root.filePath(QStringLiteral("scanint/seed%1").arg(n++)), QByteArray(number)) && ok;

    if (!ok)
        std::fprintf(stderr, "make_seeds: some seeds could not be written\n");
    return ok ? 0 : 1;
}
