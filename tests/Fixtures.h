#pragma once

// Tiny pictures made in code whose pixels tell where they came from.

#include <QImage>
#include <QRgb>
#include <QString>

#include <cmath>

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

// The picture seen through a lens with barrel distortion of strength k about its centre: a point at
// radius r (in half-diagonals) is drawn at r (1 - k r^2). Bilinear.
inline QImage barrel(const QImage& source, double k)
{
    const QImage in = source.convertToFormat(QImage::Format_RGB32);
    QImage out(in.size(), QImage::Format_RGB32);
    const double cx = (in.width() - 1) / 2.0, cy = (in.height() - 1) / 2.0, half = std::hypot(cx, cy);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Inverse of the distortion, by a few fixed-point steps.
            const double dx = (x - cx) / half, dy = (y - cy) / half, rd = std::hypot(dx, dy);
            double r = rd;
            for (int i = 0; i < 6; ++i)
                r = rd / (1 - k * r * r);
            const double f = rd > 0 ? r / rd : 1;
            const double sx = cx + dx * f * half, sy = cy + dy * f * half;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            if (x0 < 0 || y0 < 0 || x0 + 1 >= in.width() || y0 + 1 >= in.height()) {
                row[x] = qRgb(0, 0, 0);
                continue;
            }
            const double u = sx - x0, v = sy - y0;
            const QRgb* above = reinterpret_cast<const QRgb*>(in.constScanLine(y0)) + x0;
            const QRgb* below = reinterpret_cast<const QRgb*>(in.constScanLine(y0 + 1)) + x0;
            auto at = [](QRgb p, int shift) { return double((p >> shift) & 0xFF); };
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                channel[c] = int(std::lround((1 - v) * ((1 - u) * at(above[0], shift) + u * at(above[1], shift))
                    + v * ((1 - u) * at(below[0], shift) + u * at(below[1], shift))));
            }
            row[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }
    return out;
}

} // namespace Fixtures
