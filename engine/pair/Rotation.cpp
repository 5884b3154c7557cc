#include "engine/pair/StereoPair.h"

#include "engine/core/ClampToInt.h"
#include "engine/core/ThreadPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Columns of the source per tile, and source rows per step: 16 rows give each turned row one whole
// 64-byte cache line, written at once, so that the writes need not read the line first.
constexpr int kTile = 64;
constexpr int kRows = 16;
constexpr int kColumns = 4;

#if defined(__SSE2__)
// Turns the 16 x 4 pixels at s (rows srcStride apart) into four runs of 16: run j is source column j,
// in source row order counter-clockwise and reversed clockwise, written at out[j]. Runs aligned to 16
// bytes bypass the cache (nothing reads the turned picture before the turn is done).
inline void turnBlock(const QRgb* s, qsizetype srcStride, QRgb* const out[kColumns], bool clockwise)
{
    __m128i runs[kColumns][kRows / 4];
    for (int k = 0; k < kRows / 4; ++k) {
        const QRgb* r = s + 4 * k * srcStride;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + srcStride));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * srcStride));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 3 * srcStride));
        const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
        const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
        __m128i column[kColumns] = { _mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
            _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1) };
        for (int j = 0; j < kColumns; ++j)
            runs[j][clockwise ? kRows / 4 - 1 - k : k]
                = clockwise ? _mm_shuffle_epi32(column[j], _MM_SHUFFLE(0, 1, 2, 3)) : column[j];
    }
    for (int j = 0; j < kColumns; ++j) {
        auto* d = reinterpret_cast<__m128i*>(out[j]);
        if ((reinterpret_cast<quintptr>(d) & 15) == 0) {
            for (int k = 0; k < kRows / 4; ++k)
                _mm_stream_si128(d + k, runs[j][k]);
        } else {
            for (int k = 0; k < kRows / 4; ++k)
                _mm_storeu_si128(d + k, runs[j][k]);
        }
    }
}
#else
inline void turnBlock(const QRgb* s, qsizetype srcStride, QRgb* const out[kColumns], bool clockwise)
{
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j)
            out[j][clockwise ? kRows - 1 - i : i] = s[i * srcStride + j];
}
#endif

// Writes the quarter turn of the source columns [xBegin, xEnd) of src (W x H) into dst (H x W):
// counter-clockwise, source (x, y) lands at (y, W - 1 - x); clockwise at (H - 1 - y, x). A range of
// source columns fills a range of destination rows, so ranges can turn on different threads. Blocked,
// so that neither the row-wise reads nor the column-wise writes leave the cache between neighbouring
// pixels.
void turnColumns(const CBitmap& src, QRgb* dst, qsizetype dstStride, bool clockwise, int xBegin, int xEnd)
{
    const int w = src.Width(), h = src.Height();
    const qsizetype srcStride = src.Stride();
    // Where source pixel (x, y) goes.
    auto target = [&](int x, int y) -> QRgb* {
        return clockwise ? dst + qsizetype(x) * dstStride + (h - 1 - y)
                         : dst + qsizetype(w - 1 - x) * dstStride + y;
    };

    const int wBlocks = w - w % kColumns, hBlocks = h - h % kRows;
    const int xBlocksEnd = std::min(xEnd, wBlocks);
    for (int x0 = xBegin; x0 < xBlocksEnd; x0 += kTile) {
        const int xTileEnd = std::min(x0 + kTile, xBlocksEnd);
        for (int y = 0; y < hBlocks; y += kRows) {
            const QRgb* s = src.Row(y);
            // Each run starts at the turned position of its lowest destination index.
            const int yFirst = clockwise ? y + kRows - 1 : y;
            for (int x = x0; x < xTileEnd; x += kColumns) {
                QRgb* const out[kColumns] = { target(x, yFirst), target(x + 1, yFirst), target(x + 2, yFirst),
                    target(x + 3, yFirst) };
                turnBlock(s + x, srcStride, out, clockwise);
            }
        }
    }
#if defined(__SSE2__)
    // The writes that bypassed the cache are seen by other threads once the task is over.
    _mm_sfence();
#endif
    // The columns and rows left over at the right and bottom edges.
    for (int y = 0; y < h; ++y) {
        const QRgb* s = src.Row(y);
        for (int x = y < hBlocks ? std::max(xBegin, wBlocks) : xBegin; x < xEnd; ++x)
            *target(x, y) = s[x];
    }
}

bool holds(const CBitmap& bitmap, int w, int h)
{
    return !bitmap.IsNull() && bitmap.Width() == w && bitmap.Height() == h;
}

// The pixels of a picture nobody else holds, as a picture of W x H over the same memory (which it
// keeps alive); null when the sizes differ or someone else reads them.
QImage reshaped(const QImage& image, int w, int h)
{
    if (image.isNull() || !image.isDetached() || image.format() != QImage::Format_RGB32
        || image.bytesPerLine() != qsizetype(image.width()) * qsizetype(sizeof(QRgb))
        || qint64(image.width()) * image.height() != qint64(w) * h)
        return {};
    auto* owner = new QImage(image);
    // constBits: taking the address must not copy the pixels now that two hold them.
    QImage over(
        const_cast<uchar*>(owner->constBits()), w, h, qsizetype(w) * qsizetype(sizeof(QRgb)),
        QImage::Format_RGB32, [](void* p) { delete static_cast<QImage*>(p); }, owner);
    if (over.isNull())
        delete owner;
    return over;
}

} // namespace

// Turns both eyes into one picture that holds them side by side, which is also their composite while
// the pair is unedited, and carries the crop and offsets into the turned frame. Each pixel is written
// once. An edited pair's composite is a picture of its own that the turn replaces: the eyes turn into
// its memory, and the new composite is made once the old eyes are gone, so that no more than two
// pictures of the pair are held at any time. A pair whose rasters cannot be had stays as it was.
void CStereoPair::Turn(bool clockwise)
{
    const int w = m_nWidth, h = m_nHeight;
    // Nothing loaded (or sizes that do not describe the rasters): nothing to turn.
    if (w <= 0 || h <= 0 || !holds(m_bmpLeft, w, h) || !holds(m_bmpRight, w, h))
        return;
    if (qint64(h) * 2 > std::numeric_limits<int>::max())
        return;
    const bool ownComposite = !m_bmpComposite.IsNull() && !CompositeHoldsEyes();
    QImage turned = ownComposite ? reshaped(m_bmpComposite.Image(), 2 * h, w) : QImage();
    const bool intoComposite = !turned.isNull();
    // A copy of the composite readied for the first edit is a picture of the pair's size whose pages
    // are in place: the eyes turn into it (no more than two pictures are held, all the same).
    QImage spare = TakeSpareComposite();
    if (!intoComposite)
        turned = reshaped(spare, 2 * h, w);
    spare = QImage();
    if (turned.isNull())
        turned = NewRasterImage(2 * h, w);
    // Taken before the eyes share the picture, which would make bits() copy it.
    QRgb* pixels = turned.isNull() ? nullptr : reinterpret_cast<QRgb*>(turned.bits());
    CBitmap newLeft, newRight;
    if (turned.isNull() || !newLeft.ShareColumns(turned, 0, h) || !newRight.ShareColumns(turned, h, h))
        return;

    // The crop and offsets in the turned frame.
    const int cropX = m_nCropX, cropY = m_nCropY, cropWidth = m_nCropWidth, cropHeight = m_nCropHeight;
    int newCropX, newCropY;
    if (clockwise) {
        newCropX = cropHeight != 0 ? ClampToInt(qint64(h) - cropY - cropHeight) : 0;
        newCropY = cropX;
    } else {
        newCropX = cropY;
        newCropY = cropWidth != 0 ? ClampToInt(qint64(w) - cropX - cropWidth) : 0;
    }
    // The offsets turn with the picture, so the turned pair shows the view it showed before, turned.
    const qint64 shiftX = m_nShiftX, shiftY = m_nShiftY;
    const int newShiftX = ClampToInt(clockwise ? -shiftY : shiftY);
    const int newShiftY = ClampToInt(clockwise ? shiftX : -shiftX);

    // The columns of both eyes, in whole tiles so that no two threads write the same cache line, are
    // dealt out in contiguous runs: every tile belongs to exactly one run, whatever the width and the
    // number of threads.
    const int tilesPerEye = (w + kTile - 1) / kTile;
    const int tiles = 2 * tilesPerEye;
    const int tasks = std::clamp(ThreadPool::BandThreads(), 1, tiles);
    const bool allTurned = ThreadPool::ForEach(tasks, [&](int task) {
        const int first = int(qint64(tiles) * task / tasks), last = int(qint64(tiles) * (task + 1) / tasks);
        for (int eye = 0; eye < 2; ++eye) {
            const int begin = std::clamp(first - eye * tilesPerEye, 0, tilesPerEye);
            const int end = std::clamp(last - eye * tilesPerEye, 0, tilesPerEye);
            if (begin < end)
                turnColumns(eye == 0 ? m_bmpLeft : m_bmpRight, pixels + eye * h, 2 * qsizetype(h), clockwise,
                    begin * kTile, int(std::min<qint64>(w, qint64(end) * kTile)));
        }
    });
    if (!allTurned) {
        // Only the composite's own pixels can have been written: show the eyes as they are again.
        if (intoComposite)
            Compose();
        return;
    }

    m_bmpLeft = std::move(newLeft);
    m_bmpRight = std::move(newRight);
    // The old eyes are gone; the composite starts as the turned eyes' picture, and Compose gives an
    // edited pair pixels of its own (outside the windows it shows the turned eyes, as after a load).
    m_bmpComposite.Attach(std::move(turned));
    m_nCropX = newCropX;
    m_nCropY = newCropY;
    m_nCropWidth = cropHeight;
    m_nCropHeight = cropWidth;
    m_nShiftX = newShiftX;
    m_nShiftY = newShiftY;
    m_nWidth = h;
    m_nHeight = w;
    Compose();
}

void CStereoPair::RotateLeft()
{
    Turn(false);
}

void CStereoPair::RotateRight()
{
    Turn(true);
}
