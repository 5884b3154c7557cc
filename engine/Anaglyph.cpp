#include "engine/Anaglyph.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Dubois' matrices for red-cyan glasses, applied in linear light: out = A * first + B * second.
constexpr float kA[3][3] = {
    { 0.456f, 0.500f, 0.176f },
    { -0.040f, -0.038f, -0.016f },
    { -0.015f, -0.021f, -0.005f },
};
constexpr float kB[3][3] = {
    { -0.043f, -0.088f, -0.002f },
    { 0.378f, 0.734f, -0.018f },
    { -0.072f, -0.113f, 1.226f },
};

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The sRGB transfer both ways without pow() per pixel. Decoding is a table of the 256 levels.
// Encoding rounds exactly: thresholds[v] is the linear value where the level v + 1 begins, and a
// coarse index over [0, 1] gives the lowest level a bucket can hold, from which at most a few
// thresholds are stepped over (the steepest part of the curve, near black, is 0.8 levels a bucket).
class TransferTables {
public:
    static constexpr int kBuckets = 4096;

    TransferTables()
    {
        for (int v = 0; v < 256; ++v)
            linear[v] = float(srgbToLinear(v / 255.0));
        for (int v = 0; v < 255; ++v)
            thresholds[v] = float(srgbToLinear((v + 0.5) / 255.0));
        thresholds[255] = 2.0f; // above any clamped value: the scan stops at 255
        int level = 0;
        for (int i = 0; i <= kBuckets; ++i) {
            const float lowest = float(i) / kBuckets;
            while (lowest >= thresholds[level])
                ++level;
            bucketLevel[i] = std::uint8_t(level);
        }
    }

    // value already clamped to [0, 1]
    int Encode(float value) const
    {
        int level = bucketLevel[int(value * kBuckets)];
        while (value >= thresholds[level])
            ++level;
        return level;
    }

    std::array<float, 256> linear {};
    std::array<float, 256> thresholds {};
    std::array<std::uint8_t, kBuckets + 1> bucketLevel {};
};

const TransferTables& transfer()
{
    static const TransferTables tables;
    return tables;
}

inline QRgb duboisPixel(const TransferTables& t, QRgb a, QRgb b)
{
    const float lr = t.linear[qRed(a)], lg = t.linear[qGreen(a)], lb = t.linear[qBlue(a)];
    const float rr = t.linear[qRed(b)], rg = t.linear[qGreen(b)], rb = t.linear[qBlue(b)];
    int out[3];
    for (int c = 0; c < 3; ++c) {
        const float v
            = kA[c][0] * lr + kA[c][1] * lg + kA[c][2] * lb + kB[c][0] * rr + kB[c][1] * rg + kB[c][2] * rb;
        out[c] = t.Encode(std::clamp(v, 0.0f, 1.0f));
    }
    return qRgb(out[0], out[1], out[2]);
}

// Rec. 601 luma of the gamma-encoded channels, in 16-bit fixed point (the weights sum to 65536, so a
// grey keeps its level).
inline int luma(QRgb p)
{
    return int((19595u * qRed(p) + 38470u * qGreen(p) + 7471u * qBlue(p) + 32768u) >> 16);
}

inline QRgb grayPixel(QRgb a, QRgb b)
{
    const QRgb second = QRgb(luma(b));
    return 0xFF000000u | (QRgb(luma(a)) << 16) | (second << 8) | second;
}

bool windowInside(const CDC& dc, QPoint origin, QSize size)
{
    return origin.x() >= 0 && origin.y() >= 0 && qint64(origin.x()) + size.width() <= dc.Width()
        && qint64(origin.y()) + size.height() <= dc.Height();
}

template <typename PixelFunction>
void blendRows(
    const CBitmap& a, QPoint pa, const CBitmap& b, QPoint pb, QSize size, CBitmap& out, PixelFunction pixel)
{
    for (int row = 0; row < size.height(); ++row) {
        const QRgb* la = a.Row(pa.y() + row) + pa.x();
        const QRgb* lb = b.Row(pb.y() + row) + pb.x();
        QRgb* o = out.Row(row);
        for (int i = 0; i < size.width(); ++i)
            o[i] = pixel(la[i], lb[i]);
    }
}

} // namespace

namespace Anaglyph {

bool IsBlended(int nMode)
{
    return nMode == kDubois || nMode == kGray;
}

QRgb Dubois(QRgb first, QRgb second)
{
    return duboisPixel(transfer(), first, second);
}

QRgb Gray(QRgb first, QRgb second)
{
    return grayPixel(first, second);
}

void Compose(
    int nMode, const CDC& first, QPoint origin1, const CDC& second, QPoint origin2, QSize size, CBitmap& out)
{
    if (!IsBlended(nMode) || size.isEmpty() || size.width() > out.Width() || size.height() > out.Height())
        return;
    // A window reaching past its eye is first copied into black (the copy clips), so that the loop
    // never needs to know where an eye ends.
    CBitmap copies[2];
    CDC copyDCs[2];
    const CDC* eyes[2] = { &first, &second };
    QPoint origins[2] = { origin1, origin2 };
    for (int i = 0; i < 2; ++i) {
        if (eyes[i]->GetBitmap() && windowInside(*eyes[i], origins[i], size))
            continue;
        if (!copies[i].CreateBitmap(size.width(), size.height()))
            return;
        copyDCs[i].SelectObject(&copies[i]);
        copyDCs[i].BitBlt(0, 0, size.width(), size.height(), eyes[i], origins[i].x(), origins[i].y());
        eyes[i] = &copyDCs[i];
        origins[i] = QPoint(0, 0);
    }
    const CBitmap& a = *eyes[0]->GetBitmap();
    const CBitmap& b = *eyes[1]->GetBitmap();
    if (nMode == kDubois) {
        const TransferTables& t = transfer();
        blendRows(
            a, origins[0], b, origins[1], size, out, [&t](QRgb p, QRgb q) { return duboisPixel(t, p, q); });
    } else {
        blendRows(a, origins[0], b, origins[1], size, out, grayPixel);
    }
}

} // namespace Anaglyph
