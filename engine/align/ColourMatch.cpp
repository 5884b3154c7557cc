#include "engine/align/ColourMatch.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/Parallax.h"
#include "engine/pair/StereoPair.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Histogram = std::array<double, 256>;

double toLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double toEncoded(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The histograms of the three channels (red, green, blue) over a rectangle of an eye.
std::array<Histogram, 3> histograms(const CBitmap& eye, const QRect& area)
{
    std::array<Histogram, 3> h {};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* row = eye.Row(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = row[x];
            ++h[0][size_t(qRed(p))];
            ++h[1][size_t(qGreen(p))];
            ++h[2][size_t(qBlue(p))];
        }
    }
    return h;
}

double meanOf(const Histogram& h)
{
    double sum = 0, n = 0;
    for (size_t v = 0; v < 256; ++v)
        sum += h[v] * double(v), n += h[v];
    return n > 0 ? sum / n : 0;
}

// Each right level v covers the quantiles [C(v-1), C(v)] of the right eye; it takes the mean, in
// linear light, of the left eye's values over the same quantiles.
std::array<uchar, 256> curve(
    const Histogram& left, const Histogram& right, const std::array<double, 256>& linear)
{
    double nl = 0, nr = 0;
    for (size_t v = 0; v < 256; ++v)
        nl += left[v], nr += right[v];
    std::array<uchar, 256> lut {};
    size_t j = 0; // the left level at the start of the right level's quantiles
    double leftStart = 0, leftEnd = left[0] / nl; // quantiles of left level j
    double u0 = 0;
    for (size_t v = 0; v < 256; ++v) {
        const double u1 = std::min(1.0, u0 + right[v] / nr);
        while (j < 255 && leftEnd <= u0) {
            ++j;
            leftStart = leftEnd;
            leftEnd = leftStart + left[j] / nl;
        }
        double value;
        if (u1 <= u0) { // no right pixel of this level: the left value at its quantile
            value = linear[j];
        } else {
            double sum = 0;
            size_t k = j;
            double kStart = leftStart, kEnd = leftEnd;
            while (true) {
                const double overlap = std::min(kEnd, u1) - std::max(kStart, u0);
                if (overlap > 0)
                    sum += overlap * linear[k];
                if (kEnd >= u1 || k == 255)
                    break;
                ++k;
                kStart = kEnd;
                kEnd = kStart + left[k] / nl;
            }
            value = sum / (u1 - u0);
        }
        lut[v] = uchar(std::clamp(int(std::lround(toEncoded(value) * 255)), 0, 255));
        u0 = u1;
    }
    return lut;
}

} // namespace

namespace ColourMatch {

Result MatchRightEye(CStereoPair& pair, RightEyeState* pUndo)
{
    Result result;
    if (!pair.m_bLoaded || pair.m_bmpLeft.IsNull() || pair.m_bmpLeft.Rect() != pair.m_bmpRight.Rect())
        return result;
    const QRect leftArea = Parallax::LeftWindow(pair).intersected(pair.m_bmpLeft.Rect());
    const QRect rightArea = Parallax::RightWindow(pair).intersected(pair.m_bmpRight.Rect());
    if (leftArea.isEmpty() || rightArea.isEmpty())
        return result;
    const std::array<Histogram, 3> left = histograms(pair.m_bmpLeft, leftArea);
    const std::array<Histogram, 3> right = histograms(pair.m_bmpRight, rightArea);
    std::array<double, 256> linear {};
    for (size_t v = 0; v < 256; ++v)
        linear[v] = toLinear(v / 255.0);
    std::array<std::array<uchar, 256>, 3> luts;
    for (size_t c = 0; c < 3; ++c) {
        luts[c] = curve(left[c], right[c], linear);
        result.before[c] = meanOf(right[c]) - meanOf(left[c]);
        Histogram mapped {};
        for (size_t v = 0; v < 256; ++v)
            mapped[luts[c][v]] += right[c][v];
        result.after[c] = meanOf(mapped) - meanOf(left[c]);
    }

    QImage image(pair.m_nWidth, pair.m_nHeight, QImage::Format_RGB32);
    CBitmap matched;
    if (image.isNull()) {
        result.outcome = Result::kNoMemory;
        return result;
    }
    for (int y = 0; y < pair.m_nHeight; ++y) {
        const QRgb* from = pair.m_bmpRight.Row(y);
        QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pair.m_nWidth; ++x) {
            const QRgb p = from[x];
            to[x] = qRgb(luts[0][size_t(qRed(p))], luts[1][size_t(qGreen(p))], luts[2][size_t(qBlue(p))]);
        }
    }
    if (!matched.Attach(std::move(image))) {
        result.outcome = Result::kNoMemory;
        return result;
    }
    if (pUndo)
        *pUndo = AutoAlign::Snapshot(pair);
    pair.m_bmpRight = std::move(matched);
    pair.Compose();
    result.outcome = Result::kMatched;
    return result;
}

} // namespace ColourMatch
