#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstdint>

// Raster operation codes, with the values the drawing calls have always carried.
enum RasterOp : std::uint32_t {
    SRCCOPY = 0x00CC0020, // dest = source
    SRCAND = 0x008800C6, // dest = dest AND source
    SRCPAINT = 0x00EE0086, // dest = dest OR source
    SRCERASE = 0x00440328, // dest = source AND NOT dest
};

// A raster of 32-bit pixels 0xFFRRGGBB, row-major. It is stored as a QImage of Format_RGB32 so that it
// can be handed to Qt without a copy; every operation keeps the alpha byte at 0xFF.
class CBitmap {
public:
    CBitmap() = default;

    // Makes a black raster of w x h. Gives false, and leaves the raster empty, when the size is not
    // positive or the memory cannot be had.
    bool CreateBitmap(int nWidth, int nHeight);
    // Takes over the pixels of an image, converting it to the raster format only when needed.
    bool Attach(QImage image);
    // Becomes the columns [x, x + w) of a raster-format image, sharing its pixels: two eyes can live
    // side by side in the picture that is also their unedited composite.
    bool ShareColumns(const QImage& image, int x, int nWidth);

    bool IsNull() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    QRect Rect() const { return m_image.rect(); }

    QRgb* Row(int y) { return reinterpret_cast<QRgb*>(m_image.scanLine(y)); }
    const QRgb* Row(int y) const { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y)); }
    // Pixels between rows: Width(), or more for a raster sharing the columns of a wider picture.
    qsizetype Stride() const { return m_image.bytesPerLine() / qsizetype(sizeof(QRgb)); }

    // Shares the pixels (no copy) as a Format_RGB32 image.
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
};

// A raster-format image of w x h whose pixels are not yet written (null when the memory cannot be had).
// Large ones are placed so that the kernel can back them with huge pages: their first touch then
// costs a fraction of what four-kilobyte pages cost.
QImage NewRasterImage(int nWidth, int nHeight);
// Sets the byte above the colour of every pixel of an RGB32 picture to 0xFF, as the raster's pixels
// have it (a resampling's weights or a reader may leave it otherwise).
void MakeOpaque(QImage& image);

// A drawing surface: the raster selected into it is held, not owned.
// Every rectangle is clipped to the rasters involved; nothing outside a raster is read or written.
class CDC {
public:
    CDC() = default;

    CBitmap* SelectObject(CBitmap* pBitmap);
    CBitmap* GetBitmap() const { return m_pBitmap; }

    int Width() const;
    int Height() const;

    // 0xFFRRGGBB; 0 outside the raster or with no raster selected.
    QRgb GetPixel(int x, int y) const;

    // Equal-size transfer of the source rectangle at (xSrc, ySrc) to (x, y) with one of the raster
    // operations above.
    bool BitBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
        std::uint32_t dwRop = SRCCOPY);

    // Scaled copy: the source rectangle resampled onto the destination rectangle, averaging when
    // reducing and repeating pixels when enlarging. Equal sizes give an exact BitBlt with dwRop.
    // Kept though the view and the writers scale with ImageCodec::Scale: the scaled copy is one of
    // the raster-surface operations that the engine's fixed contract names.
    bool StretchBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
        int nSrcWidth, int nSrcHeight, std::uint32_t dwRop = SRCCOPY);

    void FillSolidRect(int x, int y, int nWidth, int nHeight, QRgb color);
    void FillSolidRect(const QRect& rect, QRgb color)
    {
        FillSolidRect(rect.x(), rect.y(), rect.width(), rect.height(), color);
    }

private:
    CBitmap* m_pBitmap = nullptr;
};
