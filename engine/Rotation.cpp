#include "engine/StereoPair.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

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

// Rasters of the turned shape made over the memory of the rasters they replace. Fresh rasters of this
// size cost far more in page faults than the turn itself, and a turn holds the same number of pixels.
//
// The memory stays owned by the image that allocated it; every raster made over it shares one
// owner, found again through the registry, so that repeated turns never stack owners on owners.
struct PixelOwner {
    PixelOwner(QImage image, const uchar* bits)
        : image(std::move(image))
        , bits(bits)
    { }
    ~PixelOwner();
    QImage image;
    const uchar* bits;
};

struct OwnerRegistry {
    std::mutex mutex;
    std::unordered_map<const uchar*, std::weak_ptr<PixelOwner>> owners;
};

OwnerRegistry& registry()
{
    // Never destroyed: a raster may outlive static destruction.
    static OwnerRegistry* instance = new OwnerRegistry;
    return *instance;
}

PixelOwner::~PixelOwner()
{
    OwnerRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.owners.find(bits);
    if (it != r.owners.end() && it->second.expired())
        r.owners.erase(it);
}

void releaseOwner(void* info)
{
    delete static_cast<std::shared_ptr<PixelOwner>*>(info);
}

// A raster of w x h over the pixels of `old`, whose contents it gives up. Only a raster whose rows lie
// back to back with exactly w x h pixels, and that nobody else holds, is taken (a held one would be
// copied first, at the cost of a fresh one); otherwise a fresh one is made. Gives false when neither
// is possible.
bool takeOrCreate(CBitmap& result, CBitmap& old, int w, int h)
{
    const QImage& image = old.Image();
    const bool reusable = !image.isNull() && image.isDetached() && image.format() == QImage::Format_RGB32
        && image.bytesPerLine() == qsizetype(image.width()) * qsizetype(sizeof(QRgb))
        && image.sizeInBytes() == qsizetype(w) * h * qsizetype(sizeof(QRgb));
    if (!reusable)
        return result.CreateBitmap(w, h);

    uchar* bits = reinterpret_cast<uchar*>(old.Row(0)); // detached: no copy
    std::shared_ptr<PixelOwner> owner;
    {
        OwnerRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.owners.find(bits);
        if (it != r.owners.end())
            owner = it->second.lock();
        if (!owner) {
            // The image that allocated these pixels; a copy, as `old` stays the pair's until the end.
            owner = std::make_shared<PixelOwner>(image, bits);
            r.owners[bits] = owner;
        }
    }
    auto info = std::make_unique<std::shared_ptr<PixelOwner>>(std::move(owner));
    QImage view(
        bits, w, h, qsizetype(w) * qsizetype(sizeof(QRgb)), QImage::Format_RGB32, releaseOwner, info.get());
    if (view.isNull())
        return result.CreateBitmap(w, h);
    info.release(); // the view's cleanup owns it now
    return result.Attach(std::move(view));
}

// Turns one eye into the scratch pixels (h x w, back to back), then copies them into the new eye
// raster, which may lie over the very pixels just read.
void turnEye(const CBitmap& oldEye, QRgb* newEye, QRgb* scratch, bool clockwise)
{
    const int w = oldEye.Height(), h = oldEye.Width();
    turnRaster(oldEye, scratch, w, clockwise);
    std::memcpy(newEye, scratch, size_t(w) * size_t(h) * sizeof(QRgb));
}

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

    CBitmap left, right, composite;
    if (!takeOrCreate(composite, pair.m_bmpComposite, 2 * h, w) || !takeOrCreate(left, pair.m_bmpLeft, h, w)
        || !takeOrCreate(right, pair.m_bmpRight, h, w))
        return;
    // Every raster here has its rows back to back; the eyes are copied as one block each.
    if (composite.Stride() != qsizetype(2) * h || left.Stride() != h || right.Stride() != h)
        return;

    // The new composite is scratch until the pair composes: one half per eye. Row pointers are taken
    // here, as touching an image from two threads at once is not safe.
    QRgb* scratch = composite.Row(0);
    QRgb* leftPixels = left.Row(0);
    QRgb* rightPixels = right.Row(0);
    const qsizetype eyePixels = qsizetype(w) * h;
    // The eyes are independent, so the right one turns on a second thread when one can be had.
    std::atomic<bool> rightDone { false };
    auto turnRight = [&] {
        turnEye(pair.m_bmpRight, rightPixels, scratch + eyePixels, clockwise);
        rightDone = true;
    };
    std::unique_ptr<QThread> worker(QThread::create(turnRight));
    worker->start();
    turnEye(pair.m_bmpLeft, leftPixels, scratch, clockwise);
    worker->wait();
    if (!rightDone)
        turnRight();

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
    // The offsets change places but keep their signs, whichever way the pair turns.
    std::swap(pair.m_nShiftX, pair.m_nShiftY);

    // The surfaces stay selected on these members; only the rasters behind them change.
    pair.m_bmpLeft = std::move(left);
    pair.m_bmpRight = std::move(right);
    pair.m_bmpComposite = std::move(composite);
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
