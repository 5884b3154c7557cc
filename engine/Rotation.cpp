#include "engine/StereoPair.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Tiles small enough that a source tile and its turned destination both stay in L1; inside a tile the
// pixels move in 4 x 4 blocks, which the compiler keeps in vector registers.
constexpr int kTile = 64;
constexpr int kBlock = 4;

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Writes the quarter turn of src (W x H) into dst (H x W): counter-clockwise, source (x, y) lands at
// (y, W - 1 - x); clockwise at (H - 1 - y, x). Blocked, so that neither the row-wise reads nor the
// column-wise writes leave the cache between neighbouring pixels.
void turnRaster(const CBitmap& src, QRgb* dst, qsizetype dstStride, bool clockwise)
{
    const int w = src.Width(), h = src.Height();
    const qsizetype srcStride = src.Stride();
    // Where source pixel (x, y) goes.
    auto target = [&](int x, int y) -> QRgb* {
        return clockwise ? dst + qsizetype(x) * dstStride + (h - 1 - y)
                         : dst + qsizetype(w - 1 - x) * dstStride + y;
    };

    const int wBlocks = w - w % kBlock, hBlocks = h - h % kBlock;
    for (int y0 = 0; y0 < hBlocks; y0 += kTile) {
        const int yEnd = std::min(y0 + kTile, hBlocks);
        for (int x0 = 0; x0 < wBlocks; x0 += kTile) {
            const int xEnd = std::min(x0 + kTile, wBlocks);
            for (int y = y0; y < yEnd; y += kBlock) {
                const QRgb* s = src.Row(y);
                for (int x = x0; x < xEnd; x += kBlock) {
                    QRgb block[kBlock][kBlock];
                    for (int i = 0; i < kBlock; ++i)
                        for (int j = 0; j < kBlock; ++j)
                            block[i][j] = s[i * srcStride + x + j];
                    // Source column x + j becomes one destination row; its four pixels lie side by side,
                    // in source row order counter-clockwise and reversed clockwise.
                    for (int j = 0; j < kBlock; ++j) {
                        if (clockwise) {
                            QRgb* d = target(x + j, y + kBlock - 1);
                            for (int i = 0; i < kBlock; ++i)
                                d[i] = block[kBlock - 1 - i][j];
                        } else {
                            QRgb* d = target(x + j, y);
                            for (int i = 0; i < kBlock; ++i)
                                d[i] = block[i][j];
                        }
                    }
                }
            }
        }
    }
    // The columns and rows left over at the right and bottom edges.
    for (int y = 0; y < h; ++y) {
        const QRgb* s = src.Row(y);
        for (int x = y < hBlocks ? wBlocks : 0; x < w; ++x)
            *target(x, y) = s[x];
    }
}

// A raster of the turned shape for `old`: its own memory when it can be reshaped, else a new one made
// now, so that a turn that cannot have its rasters fails before anything changes.
struct TurnedRaster {
    CBitmap fresh;
    bool reuse = false;

    bool Prepare(const CBitmap& old, int w, int h)
    {
        reuse = old.CanReshape(w, h);
        return reuse || fresh.CreateBitmap(w, h);
    }
    void Install(CBitmap& member, int w, int h)
    {
        if (reuse)
            member.Reshape(w, h);
        else
            member = std::move(fresh);
    }
};

bool holds(const CBitmap& bitmap, int w, int h)
{
    return !bitmap.IsNull() && bitmap.Width() == w && bitmap.Height() == h;
}

// Turns both eyes of the pair and carries the crop and offsets into the turned frame. Everything new
// is made before any pixel is written, so a pair whose rasters cannot be had stays as it was.
void turnPair(CStereoPair& pair, bool clockwise)
{
    const int w = pair.m_nWidth, h = pair.m_nHeight;
    // Nothing loaded (or sizes that do not describe the rasters): nothing to turn.
    if (w <= 0 || h <= 0 || !holds(pair.m_bmpLeft, w, h) || !holds(pair.m_bmpRight, w, h))
        return;
    if (qint64(h) * 2 > std::numeric_limits<int>::max())
        return;

    TurnedRaster left, right, composite;
    if (!composite.Prepare(pair.m_bmpComposite, 2 * h, w) || !left.Prepare(pair.m_bmpLeft, h, w)
        || !right.Prepare(pair.m_bmpRight, h, w))
        return;

    // The composite is scratch until the pair composes again: each eye turns into one half of it,
    // and is then copied into its new raster, which may lie over the very pixels just read.
    composite.Install(pair.m_bmpComposite, 2 * h, w);
    QRgb* scratch = pair.m_bmpComposite.Row(0);
    const qsizetype eyePixels = qsizetype(w) * h;
    // The eyes are independent, so the right one turns on a second thread when one can be had.
    std::atomic<bool> rightDone { false };
    auto turnRight = [&] {
        turnRaster(pair.m_bmpRight, scratch + eyePixels, h, clockwise);
        rightDone = true;
    };
    std::unique_ptr<QThread> worker(QThread::create(turnRight));
    worker->start();
    turnRaster(pair.m_bmpLeft, scratch, h, clockwise);
    worker->wait();
    if (!rightDone)
        turnRight();
    left.Install(pair.m_bmpLeft, h, w);
    right.Install(pair.m_bmpRight, h, w);
    std::memcpy(pair.m_bmpLeft.Row(0), scratch, size_t(eyePixels) * sizeof(QRgb));
    std::memcpy(pair.m_bmpRight.Row(0), scratch + eyePixels, size_t(eyePixels) * sizeof(QRgb));

    const int cropX = pair.m_nCropX, cropY = pair.m_nCropY;
    const int cropWidth = pair.m_nCropWidth, cropHeight = pair.m_nCropHeight;
    if (clockwise) {
        pair.m_nCropX = cropHeight != 0 ? clampToInt(qint64(h) - cropY - cropHeight) : 0;
        pair.m_nCropY = cropX;
    } else {
        pair.m_nCropX = cropY;
        pair.m_nCropY = cropWidth != 0 ? clampToInt(qint64(w) - cropX - cropWidth) : 0;
    }
    pair.m_nCropWidth = cropHeight;
    pair.m_nCropHeight = cropWidth;
    // The offsets turn with the picture, so the turned pair shows the view it showed before, turned.
    const qint64 shiftX = pair.m_nShiftX, shiftY = pair.m_nShiftY;
    pair.m_nShiftX = clampToInt(clockwise ? -shiftY : shiftY);
    pair.m_nShiftY = clampToInt(clockwise ? shiftX : -shiftX);

    pair.m_nWidth = h;
    pair.m_nHeight = w;
    pair.Compose();
}

} // namespace

void CStereoPair::RotateLeft()
{
    turnPair(*this, false);
}

void CStereoPair::RotateRight()
{
    turnPair(*this, true);
}
