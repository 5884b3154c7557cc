#include "engine/core/Raster.h"

#include "engine/core/ThreadPool.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr QRgb kOpaque = 0xFF000000u;

bool hasRaster(const CBitmap* pBitmap)
{
    return pBitmap && !pBitmap->IsNull();
}

// Intersects [start, start + length) with [0, limit); gives the shift applied to start.
void clipSpan(qint64& start, qint64& length, qint64 limit, qint64& shift)
{
    shift = 0;
    if (start < 0) {
        shift = -start;
        length += start;
        start = 0;
    }
    if (start + length > limit)
        length = limit - start;
}

template <typename Op>
void combineRows(CBitmap& dst, int x, int y, const CBitmap& src, int xSrc, int ySrc, int w, int h, Op op)
{
    for (int row = 0; row < h; ++row) {
        QRgb* d = dst.Row(y + row) + x;
        const QRgb* s = src.Row(ySrc + row) + xSrc;
        for (int i = 0; i < w; ++i)
            d[i] = op(d[i], s[i]) | kOpaque;
    }
}

} // namespace

void MakeOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
}

QImage NewRasterImage(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return {};
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = size_t(nWidth) * size_t(nHeight) * sizeof(QRgb);
    if (bytes / sizeof(QRgb) / size_t(nWidth) != size_t(nHeight))
        return {};
    if (bytes < 4 * kHugePage) {
        QImage image(nWidth, nHeight, QImage::Format_RGB32);
        return image;
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory)
        return {};
    madvise(memory, rounded, MADV_HUGEPAGE);
    // Fresh pages cost the kernel more to hand out (cleared, and on some machines first accepted
    // from the host) than the decode, copy or turn that first writes them: whoever writes a large
    // picture on one thread would wait for all of it there. Touched on all cores first, a
    // picture's worth of pages takes a fraction of that.
    constexpr size_t kPage = 4096;
    const int tasks = std::clamp(ThreadPool::BandThreads(), 1, int(rounded / kHugePage));
    (void)ThreadPool::ForEach(tasks, [&](int task) {
        const size_t begin = rounded * size_t(task) / size_t(tasks),
                     end = rounded * size_t(task + 1) / size_t(tasks);
        for (size_t offset = begin; offset < end; offset += kPage)
            static_cast<volatile uchar*>(memory)[offset] = 0;
    });
    QImage image(
        static_cast<uchar*>(memory), nWidth, nHeight, qsizetype(nWidth) * qsizetype(sizeof(QRgb)),
        QImage::Format_RGB32, [](void* p) { std::free(p); }, memory);
    if (image.isNull())
        std::free(memory);
    return image;
}

bool CBitmap::CreateBitmap(int nWidth, int nHeight)
{
    m_image = QImage();
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    // QImage refuses sizes whose byte count overflows; a failed allocation gives a null image.
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    image.fill(kOpaque);
    m_image = std::move(image);
    return true;
}

bool CBitmap::Attach(QImage image)
{
    if (image.isNull()) {
        m_image = QImage();
        return false;
    }
    if (image.format() != QImage::Format_RGB32) {
        if (image.hasAlphaChannel()) {
            // Transparent parts show black, as on a freshly made raster.
            QImage flat(image.size(), QImage::Format_RGB32);
            if (flat.isNull())
                return false;
            flat.fill(kOpaque);
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
            painter.end();
            image = std::move(flat);
        } else {
            image = image.convertToFormat(QImage::Format_RGB32);
        }
        if (image.isNull())
            return false;
    }
    m_image = std::move(image);
    return true;
}

bool CBitmap::ShareColumns(const QImage& image, int x, int nWidth)
{
    m_image = QImage();
    if (image.isNull() || image.format() != QImage::Format_RGB32 || x < 0 || nWidth <= 0
        || qint64(x) + nWidth > image.width())
        return false;
    // The window holds a reference to the picture for as long as it lives, wherever it is copied to.
    // constBits: taking the address must not copy the shared picture.
    auto* owner = new QImage(image);
    uchar* bits = const_cast<uchar*>(owner->constBits()) + qsizetype(x) * qsizetype(sizeof(QRgb));
    QImage window(
        bits, nWidth, owner->height(), owner->bytesPerLine(), QImage::Format_RGB32,
        [](void* p) { delete static_cast<QImage*>(p); }, owner);
    if (window.isNull()) {
        delete owner;
        return false;
    }
    m_image = std::move(window);
    return true;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    CBitmap* previous = m_pBitmap;
    m_pBitmap = pBitmap;
    return previous;
}

int CDC::Width() const
{
    return hasRaster(m_pBitmap) ? m_pBitmap->Width() : 0;
}

int CDC::Height() const
{
    return hasRaster(m_pBitmap) ? m_pBitmap->Height() : 0;
}

QRgb CDC::GetPixel(int x, int y) const
{
    if (!hasRaster(m_pBitmap) || x < 0 || y < 0 || x >= m_pBitmap->Width() || y >= m_pBitmap->Height())
        return 0;
    return m_pBitmap->Row(y)[x];
}

bool CDC::BitBlt(
    int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc, std::uint32_t dwRop)
{
    if (!hasRaster(m_pBitmap) || !pSrcDC || !hasRaster(pSrcDC->m_pBitmap) || nWidth <= 0 || nHeight <= 0)
        return false;
    CBitmap& dst = *m_pBitmap;
    const CBitmap& src = *pSrcDC->m_pBitmap;

    // Clip in 64 bits so that no origin or size can overflow; each cut moves both rectangles alike.
    qint64 dx = x, dy = y, sx = xSrc, sy = ySrc, w = nWidth, h = nHeight, shift = 0;
    clipSpan(dx, w, dst.Width(), shift);
    sx += shift;
    clipSpan(sx, w, src.Width(), shift);
    dx += shift;
    clipSpan(dy, h, dst.Height(), shift);
    sy += shift;
    clipSpan(sy, h, src.Height(), shift);
    dy += shift;
    if (w <= 0 || h <= 0)
        return false;

    const int cx = int(dx), cy = int(dy), csx = int(sx), csy = int(sy), cw = int(w), ch = int(h);
    switch (dwRop) {
    case SRCCOPY:
        if (&dst == &src && cy > csy) {
            for (int row = ch - 1; row >= 0; --row)
                std::memmove(dst.Row(cy + row) + cx, src.Row(csy + row) + csx, size_t(cw) * sizeof(QRgb));
        } else {
            for (int row = 0; row < ch; ++row)
                std::memmove(dst.Row(cy + row) + cx, src.Row(csy + row) + csx, size_t(cw) * sizeof(QRgb));
        }
        return true;
    case SRCAND:
        combineRows(dst, cx, cy, src, csx, csy, cw, ch, [](QRgb d, QRgb s) { return d & s; });
        return true;
    case SRCPAINT:
        combineRows(dst, cx, cy, src, csx, csy, cw, ch, [](QRgb d, QRgb s) { return d | s; });
        return true;
    case SRCERASE:
        combineRows(dst, cx, cy, src, csx, csy, cw, ch, [](QRgb d, QRgb s) { return s & ~d; });
        return true;
    default:
        return false;
    }
}

bool CDC::StretchBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
    int nSrcWidth, int nSrcHeight, std::uint32_t dwRop)
{
    if (nWidth == nSrcWidth && nHeight == nSrcHeight)
        return BitBlt(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, dwRop);
    if (dwRop != SRCCOPY || !hasRaster(m_pBitmap) || !pSrcDC || !hasRaster(pSrcDC->m_pBitmap))
        return false;
    if (nWidth <= 0 || nHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0)
        return false;
    CBitmap& dst = *m_pBitmap;
    const CBitmap& src = *pSrcDC->m_pBitmap;

    // Destination pixels per source pixel on each axis.
    const double fx = double(nWidth) / nSrcWidth;
    const double fy = double(nHeight) / nSrcHeight;

    // The part of the source rectangle inside the source raster, and where it lands.
    const QRect srcWanted = QRect(xSrc, ySrc, nSrcWidth, nSrcHeight).intersected(src.Rect());
    if (srcWanted.isEmpty())
        return false;
    const double landX0 = x + (srcWanted.left() - double(xSrc)) * fx;
    const double landY0 = y + (srcWanted.top() - double(ySrc)) * fy;
    const double landX1 = landX0 + srcWanted.width() * fx;
    const double landY1 = landY0 + srcWanted.height() * fy;
    const int lx0 = int(std::lround(landX0)), ly0 = int(std::lround(landY0));
    const int lx1 = int(std::lround(landX1)), ly1 = int(std::lround(landY1));
    const QRect landed(lx0, ly0, lx1 - lx0, ly1 - ly0);
    const QRect target = landed.intersected(dst.Rect());
    if (target.isEmpty())
        return false;

    const bool reduceX = fx < 1.0, reduceY = fy < 1.0;
    if ((reduceX || reduceY) && target == landed) {
        // Scale the wanted source part as a whole; it lands inside the destination, so nothing larger
        // than the destination is made.
        QImage part = src.Image().copy(srcWanted);
        QImage scaled
            = part.scaled(landed.width(), landed.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            return false;
        if (scaled.format() != QImage::Format_RGB32)
            scaled = scaled.convertToFormat(QImage::Format_RGB32);
        for (int row = 0; row < target.height(); ++row) {
            const QRgb* s = reinterpret_cast<const QRgb*>(scaled.constScanLine(row));
            QRgb* d = dst.Row(target.top() + row) + target.left();
            for (int i = 0; i < target.width(); ++i)
                d[i] = s[i] | kOpaque;
        }
        return true;
    }
    if (reduceX || reduceY) {
        // Clipped: only the source part that lands on the visible target (with a margin for the filter)
        // is reduced, along the reducing axes alone, then sampled like an enlargement. The memory
        // follows the visible target, never the whole landed rectangle.
        auto span = [](double land0, double f, int srcStart, int srcEnd, int t0, int t1, bool reduce, int& a,
                        int& b) {
            const int margin = reduce ? 2 : 0;
            a = std::clamp(int(std::floor(srcStart + (t0 - land0) / f)) - margin, srcStart, srcEnd - 1);
            b = std::clamp(int(std::ceil(srcStart + (t1 - land0) / f)) + margin, a + 1, srcEnd);
        };
        int sx0, sx1, sy0, sy1;
        span(landX0, fx, srcWanted.left(), srcWanted.right() + 1, target.left(), target.right() + 1, reduceX,
            sx0, sx1);
        span(landY0, fy, srcWanted.top(), srcWanted.bottom() + 1, target.top(), target.bottom() + 1, reduceY,
            sy0, sy1);
        const int subW = sx1 - sx0, subH = sy1 - sy0;
        const int midW = reduceX ? std::max(1, int(std::lround(subW * fx))) : subW;
        const int midH = reduceY ? std::max(1, int(std::lround(subH * fy))) : subH;
        QImage mid = src.Image()
                         .copy(sx0, sy0, subW, subH)
                         .scaled(midW, midH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mid.isNull())
            return false;
        if (mid.format() != QImage::Format_RGB32)
            mid = mid.convertToFormat(QImage::Format_RGB32);
        // Source position of a destination pixel's centre, then its index in the reduced part.
        auto index
            = [](double land0, double f, int srcStart, int sub0, int subLen, int midLen, double centre) {
                  const double source = srcStart + (centre - land0) / f;
                  return std::clamp(int(std::floor((source - sub0) * midLen / subLen)), 0, midLen - 1);
              };
        std::vector<int> columns(size_t(target.width()));
        for (int i = 0; i < target.width(); ++i)
            columns[size_t(i)]
                = index(landX0, fx, srcWanted.left(), sx0, subW, midW, target.left() + i + 0.5);
        for (int row = 0; row < target.height(); ++row) {
            const int my = index(landY0, fy, srcWanted.top(), sy0, subH, midH, target.top() + row + 0.5);
            const QRgb* s = reinterpret_cast<const QRgb*>(mid.constScanLine(my));
            QRgb* d = dst.Row(target.top() + row) + target.left();
            for (int i = 0; i < target.width(); ++i)
                d[i] = s[columns[size_t(i)]] | kOpaque;
        }
        return true;
    }

    // Enlargement: repeat source pixels (nearest neighbour), one source column table for all rows. Only
    // the visible target is computed, however large the landed rectangle.
    std::vector<int> columns(size_t(target.width()));
    for (int i = 0; i < target.width(); ++i) {
        const double sxd = srcWanted.left() + (target.left() + i + 0.5 - landX0) / fx;
        columns[size_t(i)] = std::clamp(int(std::floor(sxd)), srcWanted.left(), srcWanted.right());
    }
    for (int row = 0; row < target.height(); ++row) {
        const double syd = srcWanted.top() + (target.top() + row + 0.5 - landY0) / fy;
        const int sy = std::clamp(int(std::floor(syd)), srcWanted.top(), srcWanted.bottom());
        const QRgb* s = src.Row(sy);
        QRgb* d = dst.Row(target.top() + row) + target.left();
        for (int i = 0; i < target.width(); ++i)
            d[i] = s[columns[size_t(i)]];
    }
    return true;
}

void CDC::FillSolidRect(int x, int y, int nWidth, int nHeight, QRgb color)
{
    if (!hasRaster(m_pBitmap) || nWidth <= 0 || nHeight <= 0)
        return;
    CBitmap& dst = *m_pBitmap;
    qint64 dx = x, dy = y, w = nWidth, h = nHeight, shift = 0;
    clipSpan(dx, w, dst.Width(), shift);
    clipSpan(dy, h, dst.Height(), shift);
    if (w <= 0 || h <= 0)
        return;
    const QRgb value = color | kOpaque;
    for (qint64 row = 0; row < h; ++row) {
        QRgb* d = dst.Row(int(dy + row)) + dx;
        std::fill(d, d + w, value);
    }
}
