#include "engine/MixedAnaglyph.h"

#include "engine/StereoPair.h"

#include <opencv2/core/utility.hpp>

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
// bucket index over [0, 1] gives the lowest level its bucket can hold. The buckets are narrower than
// a level even where the curve is steepest (near black, 0.8 levels a bucket), so at most one threshold
// lies inside a bucket and one comparison finishes the rounding, with no branch.
class TransferTables {
public:
    static constexpr int kBuckets = 4096;

    TransferTables()
    {
        for (int v = 0; v < 256; ++v)
            linear[v] = float(srgbToLinear(v / 255.0));
        for (int v = 0; v < 255; ++v)
            thresholds[v] = float(srgbToLinear((v + 0.5) / 255.0));
        thresholds[255] = 2.0f; // above any clamped value
        for (int k = 0; k < 6; ++k)
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 3; ++c)
                    terms[k][v][c] = (k < 3 ? kA[c][k] : kB[c][k - 3]) * linear[v];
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
        const int level = bucketLevel[int(value * kBuckets)];
        return level + (value >= thresholds[level]);
    }

    std::array<float, 256> linear {};
    // terms[k][v]: what level v of input channel k adds to each output channel in linear light; the
    // inputs are the first eye's red, green and blue, then the second eye's.
    alignas(16) float terms[6][256][4] = {};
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
    // Four lanes (the fourth unused) that the compiler keeps in one vector register.
    float v[4];
    const float* terms[6] = { t.terms[0][qRed(a)], t.terms[1][qGreen(a)], t.terms[2][qBlue(a)],
        t.terms[3][qRed(b)], t.terms[4][qGreen(b)], t.terms[5][qBlue(b)] };
    for (int c = 0; c < 4; ++c)
        v[c] = ((terms[0][c] + terms[1][c]) + (terms[2][c] + terms[3][c])) + (terms[4][c] + terms[5][c]);
    int out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = t.Encode(std::clamp(v[c], 0.0f, 1.0f));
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

// Mixing channels costs several times the memory traffic of the colour anaglyph, so the rows are
// shared out over the cores.
template <typename PixelFunction>
void blendRows(
    const CBitmap& a, QPoint pa, const CBitmap& b, QPoint pb, QSize size, CBitmap& out, PixelFunction pixel)
{
    QRgb* outRows = out.Row(0);
    const qsizetype outStride = out.Stride();
    const int width = size.width();
    cv::parallel_for_(cv::Range(0, size.height()), [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const QRgb* la = a.Row(pa.y() + row) + pa.x();
            const QRgb* lb = b.Row(pb.y() + row) + pb.x();
            QRgb* o = outRows + row * outStride;
            for (int i = 0; i < width; ++i)
                o[i] = pixel(la[i], lb[i]);
        }
    });
}

} // namespace

namespace MixedAnaglyph {

bool Handles(int nMode)
{
    return nMode == CStereoPair::Dubois || nMode == CStereoPair::Gray;
}

QRgb Dubois(QRgb first, QRgb second)
{
    return duboisPixel(transfer(), first, second);
}

QRgb Gray(QRgb first, QRgb second)
{
    return grayPixel(first, second);
}

QImage Compose(int nMode, QImage first, const QImage& second)
{
    if (!Handles(nMode) || first.isNull() || first.size() != second.size())
        return {};
    CBitmap a, b;
    if (!a.Attach(std::move(first)) || !b.Attach(second))
        return {};
    // The rows are read and written at the same places, so the first picture can take the result.
    if (nMode == CStereoPair::Dubois) {
        const TransferTables& t = transfer();
        blendRows(a, QPoint(), b, QPoint(), a.Rect().size(), a,
            [&t](QRgb p, QRgb q) { return duboisPixel(t, p, q); });
    } else {
        blendRows(a, QPoint(), b, QPoint(), a.Rect().size(), a, grayPixel);
    }
    return a.Image();
}

void Compose(
    int nMode, const CDC& first, QPoint origin1, const CDC& second, QPoint origin2, QSize size, CBitmap& out)
{
    if (!Handles(nMode) || size.isEmpty() || size.width() > out.Width() || size.height() > out.Height())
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
    if (nMode == CStereoPair::Dubois) {
        const TransferTables& t = transfer();
        blendRows(
            a, origins[0], b, origins[1], size, out, [&t](QRgb p, QRgb q) { return duboisPixel(t, p, q); });
    } else {
        blendRows(a, origins[0], b, origins[1], size, out, grayPixel);
    }
}

} // namespace MixedAnaglyph
