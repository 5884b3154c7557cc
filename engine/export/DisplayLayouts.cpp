/*
 * Builds the interleaved and half-size pictures from two eyes of one size, both brought to 32-bit
 * pixels first. The half-size layouts squeeze each eye into its own part of a new picture, in
 * bands of rows on the pool; the interleaved ones replace some of the first eye's pixels in place,
 * on the calling thread. A null image stands for failure throughout.
 */
#include "engine/export/DisplayLayouts.h"

#include "engine/core/ThreadPool.h"

#include <algorithm>

namespace DisplayLayouts {

namespace {

    QImage raster(QImage image)
    {
        return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    }

    bool sameSize(const QImage& a, const QImage& b)
    {
        return !a.isNull() && !b.isNull() && a.size() == b.size();
    }

    // The average of the pixels at p[0], p[step], ... p[(n - 1) * step], rounded.
    QRgb average(const QRgb* p, qsizetype step, int n)
    {
        // Adding n / 2 before dividing rounds to the nearest: a sum of 5 over 2 pixels gives (5 +
        // 1) / 2 = 3, not 2. n must be at least 1.
        int r = 0, g = 0, b = 0;
        for (int i = 0; i < n; ++i, p += step) {
            r += qRed(*p);
            g += qGreen(*p);
            b += qBlue(*p);
        }
        return qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
    }

    // The eye squeezed along one axis to nCount pixels, written into out from nOffset on along that
    // axis: each output pixel averages the source pixels that its span covers.
    bool squeeze(const QImage& eye, QImage& out, bool bAcross, int nCount, int nOffset)
    {
        const int w = eye.width(), h = eye.height();
        const int length = bAcross ? w : h;
        // Counted in pixels, not bytes, because average() steps a QRgb pointer down a column with
        // it.
        const qsizetype stride = eye.bytesPerLine() / qsizetype(sizeof(QRgb));
        auto span = [&](int i, int& from, int& to) {
            // Spans meet without gaps or overlap: 5 pixels squeezed to 3 give 0..1, 1..3 and 3..5,
            // the end excluded. The 64-bit product keeps large sizes from overflowing, and the
            // maximum keeps a span from being empty, which would divide by zero in average().
            from = int(qint64(i) * length / nCount);
            to = std::max(from + 1, int(qint64(i + 1) * length / nCount));
        };
        // Bands of output rows on every core; each output pixel reads only the eye.
        const int rows = bAcross ? h : nCount;
        // A band has at least 64 rows, so 640 rows make at most 10 tasks however many cores there
        // are. Fewer than 64 rows give 0, which is raised to 1 to keep the clamp's bounds in
        // order.
        const int tasks = std::clamp(ThreadPool::CoreCount(), 1, std::max(1, rows / 64));
        return ThreadPool::ForEach(tasks, [&](int task) {
            int from = 0, to = 0;
            // Each band ends where the next begins, so no two tasks write the same row. The out
            // image must be the only holder of its pixels, since scanLine copies shared ones.
            for (int r = int(qint64(task) * rows / tasks); r < int(qint64(task + 1) * rows / tasks); ++r) {
                if (bAcross) {
                    const QRgb* in = reinterpret_cast<const QRgb*>(eye.constScanLine(r));
                    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(r)) + nOffset;
                    for (int i = 0; i < nCount; ++i) {
                        span(i, from, to);
                        row[i] = average(in + from, 1, to - from);
                    }
                } else {
                    span(r, from, to);
                    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(nOffset + r));
                    const QRgb* column = reinterpret_cast<const QRgb*>(eye.constScanLine(from));
                    for (int x = 0; x < w; ++x)
                        row[x] = average(column + x, stride, to - from);
                }
            }
        });
    }

    QImage halved(const QImage& firstIn, const QImage& secondIn, bool bAcross)
    {
        if (!sameSize(firstIn, secondIn))
            return {};
        const QImage first = raster(firstIn), second = raster(secondIn);
        QImage out(first.size(), QImage::Format_RGB32);
        if (out.isNull() || first.isNull() || second.isNull())
            return {};
        const int length = bAcross ? first.width() : first.height();
        // A length of 5 splits into 3 and 2. A length of 1 leaves the second eye nothing, and
        // squeeze() then runs no pixel loop, so its division by nCount is not reached.
        const int firstPart = (length + 1) / 2;
        if (!squeeze(first, out, bAcross, firstPart, 0)
            || !squeeze(second, out, bAcross, length - firstPart, firstPart))
            return {};
        return out;
    }

    // The first eye's pixels where fromSecond(x, y) is true replaced by the second eye's.
    template <typename Pick> QImage interleaved(QImage first, const QImage& secondIn, Pick fromSecond)
    {
        if (!sameSize(first, secondIn))
            return {};
        first = raster(std::move(first));
        const QImage second = raster(secondIn);
        const int w = first.width(), h = first.height();
        for (int y = 0; y < h; ++y) {
            // When the first eye's pixels are shared, even with the second eye, the first call
            // copies them, so the caller's images stay as they were. Later rows then write
            // straight into that copy.
            QRgb* out = reinterpret_cast<QRgb*>(first.scanLine(y));
            if (!out)
                return {}; // the copy of shared pixels could not be had
            const QRgb* in = reinterpret_cast<const QRgb*>(second.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (fromSecond(x, y))
                    out[x] = in[x];
        }
        return first;
    }

} // namespace

QImage HalfSideBySide(QImage first, const QImage& second)
{
    return halved(first, second, true);
}

QImage HalfOverUnder(QImage first, const QImage& second)
{
    return halved(first, second, false);
}

QImage Rows(QImage first, const QImage& second)
{
    return interleaved(std::move(first), second, [](int, int y) { return y & 1; });
}

QImage Columns(QImage first, const QImage& second)
{
    return interleaved(std::move(first), second, [](int x, int) { return x & 1; });
}

QImage Checkerboard(QImage first, const QImage& second)
{
    return interleaved(std::move(first), second, [](int x, int y) { return (x + y) & 1; });
}

} // namespace DisplayLayouts
