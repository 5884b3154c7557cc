#pragma once

#include "engine/core/LoadError.h"
#include "engine/core/ResultOf.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Decoding and encoding of pictures over Qt's image I/O. Every decoded picture comes out as an opaque
// Format_RGB32 image in sRGB, ready to become a raster without conversion.
namespace ImageCodec {

// Largest picture the decoders accept, in megabytes of decoded pixels: room for the largest eye a save
// can write (5000 x 50000, 954 MB) and far above a 12000 x 4000 side-by-side picture (183 MB). A pair
// holds each picture about four times over (two eyes and a composite twice as wide), so a header
// claiming more is refused before anything is allocated.
constexpr int kAllocationLimitMB = 1024;

// Sets the decoder limits; called by every stereo pair on construction, harmless to repeat.
void Startup();

// The first frame of the picture, colour-corrected to sRGB and turned upright as its Exif orientation
// says; a failure with the reason when it cannot be read, decoded or allocated. Callers test the
// picture itself: one that could not be turned upright (no memory) is null with no reason.
ResultOf<QImage> DecodeFile(const QString& strPath);
ResultOf<QImage> DecodeMemory(const QByteArray& data);

// The size of a JPEG that the fast decoder takes (no embedded colour profile, not CMYK, plain markers):
// the others go to Qt's reader. A scanline decode of such a JPEG gives the same pixels.
bool PlainJpegSize(const QByteArray& data, int& nWidth, int& nHeight);

// Why a file cannot be opened for reading: NotFound, IsFolder or CannotRead.
LoadError OpenError(const QString& strPath);

// Two pictures decoded at once, each on its own thread. When both are JPEGs of one size they are
// decoded straight into the two halves of one image of twice the width (`combined`); otherwise each
// comes on its own (`first`, `second`). A second picture that fails is null (or black in `combined`)
// and secondOutcome says why, in the words "its second picture cannot be decoded (...)"; when the
// first fails there is nothing, and the failure says "its first picture cannot be decoded (...)".
// Pictures whose headers claim more than a load may hold are refused before they are decoded: the
// first (TooLarge) when it alone is too large, else the second (TooLarge) while the first decodes.
struct DecodedPair {
    QImage combined;
    QImage first;
    QImage second;
    FileResult secondOutcome; // Ok, or why the second picture gave nothing
};
ResultOf<DecodedPair> DecodePair(const QByteArray& first, const QByteArray& second);

// The bytes of a file, or why there are none (NotFound, IsFolder, CannotRead, TooLarge).
ResultOf<QByteArray> ReadFile(const QString& strPath);

// A complete JPEG file (starting FF D8) at a quality of 1 to 100, or a failure ("the picture cannot be
// encoded": no pixels, a quality out of range, or too little memory). The marker segments
// in `head` (the camera's metadata) come right after the start and JFIF segments. A picture taller
// than one run of rows (JpegRestarts) is encoded a run per task on the program's pool, with restart
// markers between the runs.
ResultOf<QByteArray> EncodeJpeg(const QImage& image, int nQuality, const QByteArray& head = QByteArray());
// The same for w x h pixels of the raster format whose rows lie `stride` pixels apart.
ResultOf<QByteArray> EncodeJpeg(const QRgb* pPixels, int nWidth, int nHeight, qsizetype stride, int nQuality,
    const QByteArray& head = QByteArray());

// The picture resampled to w x h: averaging when reducing, smooth when enlarging. Null on failure.
QImage Scale(const QImage& image, int nWidth, int nHeight);

} // namespace ImageCodec
