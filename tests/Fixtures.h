#pragma once

// Tiny pictures made in code whose pixels tell where they came from.

#include <QImage>
#include <QRgb>
#include <QString>

namespace Fixtures {

// Eye tag 0..3, column and row below 2048: 24 bits, so the code survives any lossless format.
inline QRgb code(int eye, int x, int y)
{
    return 0xFF000000u | (QRgb(eye & 3) << 22) | (QRgb(y & 0x7FF) << 11) | QRgb(x & 0x7FF);
}
inline int codeEye(QRgb p)
{
    return int((p >> 22) & 3);
}
inline int codeX(QRgb p)
{
    return int(p & 0x7FF);
}
inline int codeY(QRgb p)
{
    return int((p >> 11) & 0x7FF);
}

// A picture whose pixel (x, y) is code(eye, x, y).
inline QImage numbered(int w, int h, int eye)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, code(eye, x, y));
    return image;
}

// A side-by-side picture: the left half numbered as eye 1, the right half as eye 2, each half counting
// its columns from 0 (for odd widths the halves split at w / 2).
inline QImage sideBySide(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    const int half = w / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < half ? code(1, x, y) : code(2, x - half, y));
    return image;
}

inline QImage solid(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Blocks of one colour survive JPEG: the quadrant colours of a w x h picture.
inline QImage quadrants(int w, int h, QRgb a, QRgb b, QRgb c, QRgb d)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? a : b) : (x < w / 2 ? c : d));
    return image;
}

inline QString save(const QImage& image, const QString& path)
{
    image.save(path);
    return path;
}

} // namespace Fixtures
