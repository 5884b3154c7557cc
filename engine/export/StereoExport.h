#pragma once

#include "engine/codec/Metadata.h"
#include "engine/core/FileResult.h"
#include "engine/export/Wiggle.h"
#include "engine/formats/JpsDescriptor.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

class CStereoPair;

// Writing the pair in the formats other stereo programs and viewers take: the program's own stereo
// photo file, MPO, JPS, spatial HEIC, wiggle animations and flat pictures for viewing and for 3D
// displays. Every format writes the two eye windows that the
// composite shows, scaled to the output eye size.
namespace StereoExport {

// A flat picture laid out from the first and second eye window (both of the output eye size). A
// layout may draw over the first window's pixels when nothing else holds them.
using Layout = QImage (*)(QImage first, const QImage& second);

struct Format {
    // Heic: a spatial HEIC. Animation: the wiggle, the eyes in turn, as an animated GIF (or WebP for a
    // .webp path).
    // Vr180: the left eye as the JPEG, the right in its XMP, both mapped onto a crop of the sphere.
    enum Kind { StereoFile, MultiPicture, Picture, Heic, Animation, Vr180 };
    const char* name; // as --format takes it
    const char* extension; // the format's own file extension
    Kind kind;
    Layout layout; // for pictures
};

// Every format, in the order they are offered. New layouts are added here.
const std::vector<Format>& Formats();
const Format* Find(const QString& strName);
// By the path's extension: .vzp, .mpo, .jps, .heic (or .heif) and .vr.jpg each their own format,
// anything else a side-by-side picture.
const Format& ForPath(const QString& strPath);

// What a file is written as: its format and the encoding its name asks for. Decided once, where the
// name is known (the converter's job, the export dialog), and handed down, so that no writer below
// looks at the name again.
struct Output {
    const Format* pFormat = nullptr;
    bool bPng = false; // pictures as PNG (a name ending .png or .pns), else as JPEG
    bool bWebP = false; // a wiggle as WebP (.webp), else as GIF
    // The picture says how it holds the eyes, by a JPS descriptor in a JPEG or an sTER chunk in a PNG:
    // the JPS format, or a name ending .jps or .pns.
    bool bDescribed = false;
};
// The output of a file of that name in the format given, or in the one its extension names.
Output OutputFor(const QString& strPath, const Format& format);
Output OutputFor(const QString& strPath);
// The output with no name of its own (standard output, a sink): as if named with the format's own
// extension.
Output OutputFor(const Format& format);

// The JPS descriptor that says how the format's picture holds the eyes; none for a layout it cannot
// say.
std::optional<JpsDescriptor::Descriptor> JpsDescriptorOf(const Format& format);

// The flat picture of the format (or the first eye window for MPO and the stereo photo file).
QImage Compose(const Format& format, QImage first, const QImage& second);

// Writes the pair's eye windows at nWidth x nHeight (0 for the visible eye size) and the JPEG quality
// (1 to 100; HEIC and WebP map it onto their encoders). A wiggle shows each eye nFrameMs. A JPS
// carries the descriptor of its layout and a PNS its sTER chunk; a spatial HEIC the pair's
// horizontal offset as its stereo window. The file is replaced only once everything is encoded.
// A failure says why in its sentence; a path that cannot take the file gives its FileCause. The
// stereo photo file's writer also leaves its own messages in the pair's LastWriteErrors.
FileResult Write(CStereoPair& pair, const QString& strPath, const Output& output, int nWidth, int nHeight,
    int nQuality, int nFrameMs = Wiggle::kDefaultFrameMs);

// The same for two eye pictures of one size held apart from a pair (not the stereo photo file, whose
// writer is the pair's). Each MPO picture gets its own eye's metadata; a flat picture the first eye's
// (the second's for `right`).
FileResult WriteEyes(QImage first, QImage second, const QString& strPath, const Output& output, int nWidth,
    int nHeight, int nQuality, const Metadata& firstMetadata = Metadata(),
    const Metadata& secondMetadata = Metadata(), int nFrameMs = Wiggle::kDefaultFrameMs);

} // namespace StereoExport
