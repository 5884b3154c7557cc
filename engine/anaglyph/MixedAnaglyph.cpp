#include "engine/anaglyph/MixedAnaglyph.h"

#include "engine/core/DisplayMode.h"
#include "engine/core/ThreadPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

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

// Four floats in one vector register (the fourth lane unused): the three output channels.
typedef float Float4 __attribute__((vector_size(16)));

// The sRGB transfer both ways without pow() per pixel.
//
// Decoding and the matrix are one table: terms[k][v] is what level v of input channel k (the first
// eye's red, green and blue, then the second eye's) adds to each output channel in linear light, as
// the float product the matrix would give at run time.
//
// Encoding rounds exactly, on the bits of the (positive) linear value, whose order is the values'
// order. The top bits (exponent and 7 bits of mantissa) pick a bucket 1/128 of an octave wide: that is
// narrower than a level anywhere in [2^-13, 1] (at white a level is 0.94 % wide), so at most one level
// begins inside a bucket. Its entry is (level at the bucket's start) * 2^24 + 2^24 - (low 16 bits of
// where the next level begins, or 2^16 when none does): adding the value's low 16 bits carries into
// the level exactly when the value has reached the next one, with no comparison or branch. Values
// below 2^-13 lie under the first threshold (level 1 begins at 1.5e-4), so they are raised to it first.
class TransferTables {
public:
    static constexpr float kFloor = 1.0f / 8192; // 2^-13
    static constexpr std::uint32_t kFloorBits = 0x39000000u; // its bits
    static constexpr int kBucketShift = 16;
    static constexpr std::uint32_t kLowMask = (1u << kBucketShift) - 1;
    static constexpr std::uint32_t kFirstBucket = kFloorBits >> kBucketShift;
    static constexpr int kBuckets = int((0x3F800000u >> kBucketShift) - kFirstBucket) + 1; // up to 1.0

    TransferTables()
    {
        float linear[256];
        for (int v = 0; v < 256; ++v)
            linear[v] = float(srgbToLinear(v / 255.0));
        for (int k = 0; k < 6; ++k)
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 3; ++c)
                    terms[k][v][c] = (k < 3 ? kA[c][k] : kB[c][k - 3]) * linear[v];
        std::uint32_t thresholds[256]; // the bits of the value where level v + 1 begins
        for (int v = 0; v < 255; ++v)
            thresholds[v] = bitsOf(float(srgbToLinear((v + 0.5) / 255.0)));
        thresholds[255] = bitsOf(2.0f); // above any clamped value
        std::uint32_t level = 0;
        for (int i = 0; i < kBuckets; ++i) {
            const std::uint32_t lowest = kFloorBits + (std::uint32_t(i) << kBucketShift);
            while (lowest >= thresholds[level])
                ++level;
            const std::uint32_t next
                = thresholds[level] - lowest <= kLowMask ? thresholds[level] & kLowMask : kLowMask + 1;
            encoding[i] = (level << 24) + (1u << 24) - next;
        }
    }

    static std::uint32_t bitsOf(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    // bits of a value already clamped to [kFloor, 1]
    int Encode(std::uint32_t bits) const
    {
        return int(((bits & kLowMask) + encoding[(bits >> kBucketShift) - kFirstBucket]) >> 24);
    }

    alignas(64) float terms[6][256][4] = {};
    alignas(64) std::array<std::uint32_t, kBuckets> encoding {};
};

const TransferTables& transfer()
{
    static const TransferTables tables;
    return tables;
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr int kRedByte = 2, kGreenByte = 1, kBlueByte = 0;
#else
constexpr int kRedByte = 1, kGreenByte = 2, kBlueByte = 3;
#endif

// A row in runs short enough for the sums to stay in the first-level cache: first the six terms of
// each pixel added in one vector register (the channels' levels read as bytes, which spares the
// shifts), then the encoding of the three channels.
void duboisRow(const QRgb* first, const QRgb* second, QRgb* out, int width)
{
    const TransferTables& t = transfer();
    const Float4 floor = { TransferTables::kFloor, TransferTables::kFloor, TransferTables::kFloor, 0 };
    const Float4 one = { 1, 1, 1, 1 };
    constexpr int kRun = 256;
    alignas(16) std::uint32_t sums[kRun][4];
    for (int start = 0; start < width; start += kRun) {
        const int n = std::min(kRun, width - start);
        const auto* a = reinterpret_cast<const unsigned char*>(first + start);
        const auto* b = reinterpret_cast<const unsigned char*>(second + start);
        const auto term = [&t](int k, unsigned char level) {
            return *reinterpret_cast<const Float4*>(t.terms[k][level]);
        };
        for (int i = 0; i < n; ++i) {
            const unsigned char* p = a + 4 * i;
            const unsigned char* q = b + 4 * i;
            Float4 x = term(0, p[kRedByte]);
            x = x + term(1, p[kGreenByte]);
            x = x + term(2, p[kBlueByte]);
            x = x + term(3, q[kRedByte]);
            x = x + term(4, q[kGreenByte]);
            x = x + term(5, q[kBlueByte]);
#ifdef __SSE__
            x = _mm_min_ps(_mm_max_ps(x, floor), one);
#else
            x = x > floor ? x : floor;
            x = x < one ? x : one;
#endif
            std::memcpy(sums[i], &x, sizeof x);
        }
        QRgb* o = out + start;
        for (int i = 0; i < n; ++i)
            o[i] = 0xFF000000u | QRgb(t.Encode(sums[i][0]) << 16) | QRgb(t.Encode(sums[i][1]) << 8)
                | QRgb(t.Encode(sums[i][2]));
    }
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

void grayRow(const QRgb* first, const QRgb* second, QRgb* out, int width)
{
    for (int i = 0; i < width; ++i)
        out[i] = grayPixel(first[i], second[i]);
}

// Runs rowFunction(y) for every row, bands of rows on the program's pool.
template <class RowFunction> void forEachBand(int nRows, const RowFunction& rowFunction)
{
    constexpr int kBandRows = 32;
    (void)ThreadPool::ForEach((nRows + kBandRows - 1) / kBandRows, [&](int band) {
        const int end = std::min(nRows, (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y)
            rowFunction(y);
    });
}

// Mixing channels costs several times the work per pixel of the colour anaglyph, so the rows are
// shared out over the cores. A row may be written over the first eye's: each run is read before it
// is written.
void blendRows(const CBitmap& a, QPoint pa, const CBitmap& b, QPoint pb, QSize size, CBitmap& out,
    void (*row)(const QRgb*, const QRgb*, QRgb*, int))
{
    QRgb* outRows = out.Row(0);
    const qsizetype outStride = out.Stride();
    const int width = size.width();
    forEachBand(size.height(), [&](int y) {
        row(a.Row(pa.y() + y) + pa.x(), b.Row(pb.y() + y) + pb.x(), outRows + y * outStride, width);
    });
}

} // namespace

namespace MixedAnaglyph {

namespace {
    bool mixes(int nMode)
    {
        return nMode == Modes::Dubois || nMode == Modes::Gray;
    }
} // namespace

QRgb Dubois(QRgb first, QRgb second)
{
    QRgb out;
    duboisRow(&first, &second, &out, 1);
    return out;
}

QRgb Gray(QRgb first, QRgb second)
{
    return grayPixel(first, second);
}

QImage Compose(int nMode, QImage first, const QImage& second)
{
    if (!mixes(nMode) || first.isNull() || first.size() != second.size())
        return {};
    CBitmap a, b;
    if (!a.Attach(std::move(first)) || !b.Attach(second))
        return {};
    // The rows are read and written at the same places, so the first picture can take the result.
    blendRows(
        a, QPoint(), b, QPoint(), a.Rect().size(), a, nMode == Modes::Dubois ? duboisRow : grayRow);
    return a.Image();
}

void ComposeRows(
    int nMode, const QRgb* const* first, const QRgb* const* second, QRgb* const* out, int nRows, int nWidth)
{
    if (!mixes(nMode) || nRows <= 0 || nWidth <= 0)
        return;
    const auto row = nMode == Modes::Dubois ? duboisRow : grayRow;
    forEachBand(nRows, [&](int y) { row(first[y], second[y], out[y], nWidth); });
}

void Compose(
    int nMode, const CDC& first, QPoint origin1, const CDC& second, QPoint origin2, QSize size, CBitmap& out)
{
    if (!mixes(nMode) || size.isEmpty() || size.width() > out.Width() || size.height() > out.Height())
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
    blendRows(a, origins[0], b, origins[1], size, out, nMode == Modes::Dubois ? duboisRow : grayRow);
}

} // namespace MixedAnaglyph
