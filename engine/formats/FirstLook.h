#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A small picture of a file for a glance among many (the desk's thumbnails): the cheapest decode that
// gives at least the size asked for. A JPEG (an MPO's or a stereo photo file's first picture, that is
// its left eye; a JPS, a side-by-side picture) is decoded by TurboJPEG at 1/2, 1/4 or 1/8 of its size; a HEIF file gives its thumbnail, or its primary
// picture when it has none; anything else Qt's reader decodes, scaled while it reads when it can.
namespace FirstLook {

// The file's bytes as a picture no larger than fitted in either direction (aspect kept), upright, in
// Format_RGB32; null when the bytes are no picture these decoders read.
QImage Decode(const QByteArray& file, QSize fitted);

} // namespace FirstLook
