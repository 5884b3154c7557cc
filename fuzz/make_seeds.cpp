// Writes the seed corpora of the fuzz targets: make_seeds DIR gives DIR/stereofile, DIR/pictures and
// DIR/scanint, each with a few small valid inputs.

#include "engine/EngineMessages.h"
#include "engine/StereoPair.h"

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

// Qt reads GIF but cannot write it: a four-colour GIF whose LZW stream sends a clear code before
// every second pixel, so the code width never grows and no compressor is needed.
QByteArray tinyGif(int w, int h)
{
    QByteArray gif("GIF89a");
    auto put16 = [&gif](int v) {
        gif.append(char(v & 0xFF));
        gif.append(char((v >> 8) & 0xFF));
    };
    put16(w);
    put16(h);
    gif.append(char(0x81)); // global colour table of 4 entries
    gif.append(char(0));
    gif.append(char(0));
    const unsigned char palette[12] = { 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255 };
    gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
    gif.append(',');
    put16(0);
    put16(0);
    put16(w);
    put16(h);
    gif.append(char(0));
    gif.append(char(2)); // minimum code size: codes are 3 bits, clear = 4, end = 5

    std::vector<int> codes;
    for (int i = 0; i < w * h; ++i) {
        if (i % 2 == 0)
            codes.push_back(4);
        const int x = i % w, y = i / w;
        codes.push_back((x < w / 2 ? 1 : 2) ^ (y & 1));
    }
    codes.push_back(5);
    QByteArray stream;
    unsigned bits = 0;
    int nBits = 0;
    for (int code : codes) {
        bits |= unsigned(code) << nBits;
        nBits += 3;
        while (nBits >= 8) {
            stream.append(char(bits & 0xFF));
            bits >>= 8;
            nBits -= 8;
        }
    }
    if (nBits > 0)
        stream.append(char(bits & 0xFF));
    for (qsizetype at = 0; at < stream.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, stream.size() - at);
        gif.append(char(n));
        gif.append(stream.mid(at, n));
    }
    gif.append(char(0));
    gif.append(';');
    return gif;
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
    for (const char* sub : { "stereofile", "pictures", "scanint" })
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

    const char* numbers[] = { "0", "75", " -12\t", "+100", "2147483648", "-99999999999", "007", "1 2" };
    int n = 0;
    for (const char* number : numbers)
        ok = writeBytes(root.filePath(QStringLiteral("scanint/seed%1").arg(n++)), QByteArray(number)) && ok;

    if (!ok)
        std::fprintf(stderr, "make_seeds: some seeds could not be written\n");
    return ok ? 0 : 1;
}
