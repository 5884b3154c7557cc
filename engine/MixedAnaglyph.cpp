#include "engine/MixedAnaglyph.h"

#include "engine/StereoPair.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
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

// The sRGB transfer both ways without pow() per pixel. Decoding is a table of the 256 levels.
//
// Encoding rounds exactly, on the bits of the (positive) linear value, whose order is the values'
// order. The top bits (exponent and 7 bits of mantissa) pick a bucket, 1/128 of an octave wide: that
// is narrower than a level anywhere in [2^-13, 1] (at white a level is 0.94 % wide), so at most one
// level begins inside a bucket. The entry holds the level at the bucket's start and the low 16 bits
// where the next level begins (or 2^16 when none does); one comparison finishes the rounding, with no
// branch. Values below 2^-13 lie under the first threshold (level 1 begins at 1.5e-4), so they are
// raised to it first.
class TransferTables {
public:
    static constexpr float kFloor = 1.0f / 8192; // 2^-13
    static constexpr std::uint32_t kFloorBits = 0x39000000u; // its bits
    static constexpr int kBucketShift = 16;
    static constexpr std::uint32_t kLowMask = (1u << kBucketShift) - 1;
    static constexpr int kBuckets = int((0x3F800000u - kFloorBits) >> kBucketShift) + 1; // up to 1.0

    TransferTables()
    {
        for (int v = 0; v < 256; ++v)
            linear[v] = float(srgbToLinear(v / 255.0));
        std::uint32_t thresholds[256]; // the bits of the value where level v + 1 begins
        for (int v = 0; v < 255; ++v)
            thresholds[v] = bitsOf(float(srgbToLinear((v + 0.5) / 255.0)));
        thresholds[255] = bitsOf(2.0f); // above any clamped value
        int level = 0;
        for (int i = 0; i < kBuckets; ++i) {
            const std::uint32_t lowest = kFloorBits + (std::uint32_t(i) << kBucketShift);
            while (lowest >= thresholds[level])
                ++level;
            const std::uint32_t low
                = thresholds[level] - lowest <= kLowMask ? thresholds[level] & kLowMask : kLowMask + 1;
            encoding[i] = std::uint32_t(level) << 24 | low;
        }
    }

    static std::uint32_t bitsOf(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    // value already clamped to [kFloor, 1]
    int Encode(float value) const
    {
        const std::uint32_t bits = bitsOf(value);
        const std::uint32_t e = encoding[(bits - kFloorBits) >> kBucketShift];
        return int(e >> 24) + ((bits & kLowMask) >= (e & 0xFFFFFFu));
    }

    alignas(64) std::array<float, 256> linear {};
    // level << 24 | the low bits where the next level begins
    alignas(64) std::array<std::uint32_t, kBuckets> encoding {};
};

const TransferTables& transfer()
{
    static const TransferTables tables;
    return tables;
}

// The sum of one output channel, in this order and without fused multiply-adds, in every path, so
// that they all give the same pixels.
constexpr float kMatrix[3][6] = {
    { kA[0][0], kA[0][1], kA[0][2], kB[0][0], kB[0][1], kB[0][2] },
    { kA[1][0], kA[1][1], kA[1][2], kB[1][0], kB[1][1], kB[1][2] },
    { kA[2][0], kA[2][1], kA[2][2], kB[2][0], kB[2][1], kB[2][2] },
};

// A row in runs short enough for the working arrays to stay in the first-level cache: the six input
// channels decoded by table, the matrix as plain loops over whole runs (which the compiler vectorises),
// and the encoding by table again.
void duboisRowPlain(const TransferTables& t, const QRgb* first, const QRgb* second, QRgb* out, int width)
{
    constexpr int kRun = 256;
    alignas(32) float in[6][kRun];
    alignas(32) float value[3][kRun];
    for (int start = 0; start < width; start += kRun) {
        const int n = std::min(kRun, width - start);
        const QRgb* a = first + start;
        const QRgb* b = second + start;
        for (int i = 0; i < n; ++i) {
            in[0][i] = t.linear[qRed(a[i])];
            in[1][i] = t.linear[qGreen(a[i])];
            in[2][i] = t.linear[qBlue(a[i])];
            in[3][i] = t.linear[qRed(b[i])];
            in[4][i] = t.linear[qGreen(b[i])];
            in[5][i] = t.linear[qBlue(b[i])];
        }
        for (int c = 0; c < 3; ++c) {
            const float* m = kMatrix[c];
            float* v = value[c];
            for (int i = 0; i < n; ++i) {
                float x = m[0] * in[0][i];
                for (int k = 1; k < 6; ++k)
                    x = x + m[k] * in[k][i];
                x = x > TransferTables::kFloor ? x : TransferTables::kFloor;
                x = x < 1.0f ? x : 1.0f;
                v[i] = x;
            }
        }
        QRgb* o = out + start;
        for (int i = 0; i < n; ++i)
            o[i] = 0xFF000000u | QRgb(t.Encode(value[0][i]) << 16) | QRgb(t.Encode(value[1][i]) << 8)
                | QRgb(t.Encode(value[2][i]));
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VIZPAIR_DUBOIS_AVX2 1

// Eight levels of one channel (at bit shift of the pixels) to linear light.
__attribute__((target("avx2"))) inline __m256 linearChannel(const float* linear, __m256i pixels, int shift)
{
    const __m256i level = _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF));
    return _mm256_i32gather_ps(linear, level, sizeof(float));
}

// The same eight pixels at a time with gathers from the tables, on processors that have them. No
// fused multiply-adds: the sums round as in the plain path. The last width % 8 pixels go there.
__attribute__((target("avx2"))) void duboisRowAvx2(
    const TransferTables& t, const QRgb* first, const QRgb* second, QRgb* out, int width)
{
    const __m256i lowMask = _mm256_set1_epi32(int(TransferTables::kLowMask));
    const __m256i thresholdMask = _mm256_set1_epi32(0xFFFFFF);
    const __m256i floorBits = _mm256_set1_epi32(int(TransferTables::kFloorBits));
    const __m256 floor = _mm256_set1_ps(TransferTables::kFloor);
    const __m256 one = _mm256_set1_ps(1.0f);
    const float* linear = t.linear.data();
    const int* encoding = reinterpret_cast<const int*>(t.encoding.data());
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
        const __m256 in[6]
            = { linearChannel(linear, a, 16), linearChannel(linear, a, 8), linearChannel(linear, a, 0),
                  linearChannel(linear, b, 16), linearChannel(linear, b, 8), linearChannel(linear, b, 0) };
        __m256i result = _mm256_set1_epi32(int(0xFF000000u));
        for (int c = 0; c < 3; ++c) {
            __m256 x = _mm256_mul_ps(_mm256_set1_ps(kMatrix[c][0]), in[0]);
            for (int k = 1; k < 6; ++k)
                x = _mm256_add_ps(x, _mm256_mul_ps(_mm256_set1_ps(kMatrix[c][k]), in[k]));
            x = _mm256_min_ps(_mm256_max_ps(x, floor), one);
            const __m256i bits = _mm256_castps_si256(x);
            const __m256i e = _mm256_i32gather_epi32(encoding,
                _mm256_srli_epi32(_mm256_sub_epi32(bits, floorBits), TransferTables::kBucketShift),
                sizeof(int));
            // low bits >= threshold (as low + 1 > threshold) gives all ones: subtracting it adds one level
            const __m256i above
                = _mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_and_si256(bits, lowMask), _mm256_set1_epi32(1)),
                    _mm256_and_si256(e, thresholdMask));
            const __m256i level = _mm256_sub_epi32(_mm256_srli_epi32(e, 24), above);
            result = _mm256_or_si256(result, _mm256_slli_epi32(level, 16 - 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
    }
    duboisRowPlain(t, first + i, second + i, out + i, width - i);
}
#endif

void duboisRow(const QRgb* first, const QRgb* second, QRgb* out, int width)
{
    const TransferTables& t = transfer();
#ifdef VIZPAIR_DUBOIS_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return duboisRowAvx2(t, first, second, out, width);
#endif
    duboisRowPlain(t, first, second, out, width);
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

// Mixing channels costs several times the memory traffic of the colour anaglyph, so the rows are
// shared out over the cores. A row may be written over the first eye's: each run is read before it
// is written.
void blendRows(const CBitmap& a, QPoint pa, const CBitmap& b, QPoint pb, QSize size, CBitmap& out,
    void (*row)(const QRgb*, const QRgb*, QRgb*, int))
{
    QRgb* outRows = out.Row(0);
    const qsizetype outStride = out.Stride();
    const int width = size.width();
    cv::parallel_for_(cv::Range(0, size.height()), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y)
            row(a.Row(pa.y() + y) + pa.x(), b.Row(pb.y() + y) + pb.x(), outRows + y * outStride, width);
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
    if (!Handles(nMode) || first.isNull() || first.size() != second.size())
        return {};
    CBitmap a, b;
    if (!a.Attach(std::move(first)) || !b.Attach(second))
        return {};
    // The rows are read and written at the same places, so the first picture can take the result.
    blendRows(
        a, QPoint(), b, QPoint(), a.Rect().size(), a, nMode == CStereoPair::Dubois ? duboisRow : grayRow);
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
    blendRows(a, origins[0], b, origins[1], size, out, nMode == CStereoPair::Dubois ? duboisRow : grayRow);
}

} // namespace MixedAnaglyph
