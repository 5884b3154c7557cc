#pragma once

#include "engine/core/FileResult.h"
#include "engine/core/Found.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The stereoscopic descriptor of JPS files: an APP3 segment "_JPSJPS_", a 16-bit length (4) and a
// 32-bit descriptor, most significant byte first: bits 0-7 the media type (1 stereo), bits 8-15 the
// layout (1 interleaved, 2 side by side, 3 over-under, 4 anaglyph), bits 16-23 flags (1 half height,
// 2 half width, 4 left field first), bits 24-31 a separation that is not used here. Without a
// descriptor a JPS is a cross-eyed side-by-side picture: the right eye on the left.
//
// Reading:  Read(jpeg) finds the descriptor; one that is there but unusable refuses the file with its
//           failure's sentence; otherwise Eyes(decoded picture, the descriptor) cuts the eyes (the
//           default Descriptor, when there is none, is the cross-eyed side by side of JPS files).
// Writing:  Insert(jpeg) puts the descriptor of a cross-eyed side-by-side picture (the crossed layout's
//           JPEG) into it.
namespace JpsDescriptor {

struct Descriptor {
    enum Layout { SideBySide, OverUnder };
    Layout layout = SideBySide;
    bool halfWidth = false; // each eye was squeezed to half its width: stretch it back
    bool halfHeight = false; // likewise in height
    bool leftFirst = false; // the left half (or the top) is the left eye; else the right one is
};

// Looks among the JPEG's segments up to the scan for the first APP3 "_JPSJPS_" segment: none when
// there is none, a failure saying why when the one there cannot be used (interleaved, anaglyph, mono,
// cut off).
Found<Descriptor> Read(const QByteArray& jpeg);
// The descriptor in the payload of an APP3 segment (the bytes after its length field), likewise.
Found<Descriptor> Parse(const QByteArray& payload);

// The APP3 segment (from its FF E3 on) for the descriptor: stereo, with its layout and flags, no
// comment.
QByteArray Segment(const Descriptor& descriptor);
// The JPEG with the segment after its start-of-image and leading APP0/APP1 segments (JFIF and Exif
// stay first), in place of any descriptor it had. The JPEG as it was when it has no start of image.
QByteArray Insert(const QByteArray& jpeg, const Descriptor& descriptor = Descriptor());

// The left and right eye of a decoded JPS picture as the descriptor lays them out, each stretched to
// full size when the descriptor says it was halved. A failure saying why when the picture is too small
// to halve.
FileResult Eyes(const QImage& picture, const Descriptor& descriptor, QImage& left, QImage& right);

} // namespace JpsDescriptor
