#pragma once

#include <QByteArray>
#include <QImage>

// CMYK JPEGs (print work, some scanners) that carry their CMYK profile: converted to sRGB through that
// profile, as the colours were meant, rather than by the naive inversion Qt's reader does.
namespace CmykJpeg {

// The size of a CMYK (or YCCK) JPEG that embeds a CMYK profile LittleCMS can use; false for any other.
bool ProfiledSize(const QByteArray& jpeg, int& nWidth, int& nHeight);

// Decodes it into an opaque Format_RGB32 image in sRGB, as stored (not yet turned upright). A picture
// stored inverted, as Adobe's applications write CMYK (told by their APP14 segment), is read so. A
// stream that ends early decodes as far as its data goes. Null when it cannot be decoded or allocated.
QImage Decode(const QByteArray& jpeg);

} // namespace CmykJpeg
