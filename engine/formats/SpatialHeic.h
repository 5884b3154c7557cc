#pragma once

#include "engine/core/LoadError.h"
#include "engine/core/ResultOf.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Spatial HEIC: the stereo photographs of phones and headsets. Two HEVC pictures in one HEIF file,
// tied by a stereo pair entity group (`ster` in the `grpl` box of `meta`) whose first entity is the
// left eye; each picture has its own Exif and XMP, and the XMP carries what headsets read to show the
// pair (field of view, baseline, the stereo window). libheif codes the pictures; IsoBox reads and adds
// the group, which libheif 1.15 knows nothing of.
//
// Reading:  SpatialHeic::Read(bytes) gives two eyes (or one picture, to be opened as side by side),
//           with a LoadError and a sentence when it cannot. The reader dispatch sends a file here when
//           IsHeif(its head) holds (whatever its extension, as for MPO); a Picture with stereo false
//           goes on as a side-by-side picture, its left.image being the whole picture.
// Writing:  SpatialHeic::Write(left, right, options) gives the bytes of a spatial HEIC; the export
//           passes the two eyes aligned in their rows but not shifted (scaled to the output size),
//           each eye's Exif and XMP as the metadata code has them, an MPO's baseline as
//           options.baselineMm, and the stereo window (the pair's horizontal offset over the written
//           eye width) as options.disparityAdjustment, which viewers apply themselves.
namespace SpatialHeic {

// One picture and the metadata that comes with it. Exif is the TIFF structure from its byte-order
// mark on, as in a JPEG's APP1 segment after "Exif\0\0" (Write also takes it with that prefix); XMP
// is the packet's bytes. Either may be empty.
struct Eye {
    QImage image; // Format_RGB32, sRGB, upright
    QByteArray exif;
    QByteArray xmp;
};

// True when the bytes start like a HEIF file (an `ftyp` box of a HEIF brand): the reader dispatch
// sends such files here whatever their name.
bool IsHeif(const QByteArray& head);

struct Picture {
    bool stereo = false; // two eyes from a stereo pair group; else `left` holds the one picture
    Eye left;
    Eye right; // null image when not stereo
};

// Decodes a HEIF file. With a `ster` group: its two entities, which must be top-level pictures of one
// size, as left and right. Without one: the primary picture alone (stereo false), which callers open
// as a side-by-side picture like any one-picture file. Each picture comes with the transforms libheif
// applies (rotation, mirror, clean aperture), its colour profile converted to sRGB, and its Exif and
// XMP blocks; the Exif orientation is set to upright, since the pixels already are.
// Errors: NotAPicture (not HEIF, or libheif cannot read it), Truncated (a picture fails to decode),
// TooLarge (over ImageCodec::kAllocationLimitMB, pictures whose declared sizes do not fit the load
// budget, or no memory), NotAStereoFile (a damaged `grpl`, or
// a group whose entities are not two top-level pictures of one size).
ResultOf<Picture> Read(const QByteArray& file);

// The size of the pictures Read would decode, from the boxes alone (IsoBox::ItemSize): the larger of
// the stereo pair group's two, *pStereo true; else the primary picture's, *pStereo false. Invalid when
// the boxes do not tell. Read judges it against the load budget before it decodes anything.
QSize DeclaredPictureSize(const QByteArray& file, bool* pStereo = nullptr);

// What headsets read from a spatial photo's XMP, in the spatial-photo namespace (kSpatialNamespace).
struct Spatial {
    double horizontalFovDegrees = 60; // used when nothing better is known
    double baselineMm = 64; // the common distance of human eyes, used when the source had none
    double disparityAdjustment = 0; // the stereo window as a signed fraction of the eye width
};
constexpr double kDefaultFovDegrees = 60;
constexpr double kDefaultBaselineMm = 64;
extern const char kSpatialNamespace[];

// The horizontal field of view that the Exif says, in degrees: from the focal length and the focal
// plane resolution (the sensor's width), else from the 35 mm equivalent focal length (over the 35 mm
// frame's diagonal spread on the eye's aspect). nullopt when the Exif says neither.
std::optional<double> FieldOfViewFromExif(const QByteArray& exif, int nEyeWidth, int nEyeHeight);

// The spatial values read back from an XMP packet; nullopt when it has none of them.
std::optional<Spatial> ReadSpatial(const QByteArray& xmp);
// The XMP packet with the spatial values put in (a packet made when xmp is empty); values that an
// earlier write of ours put there are replaced.
QByteArray WithSpatial(const QByteArray& xmp, const Spatial& spatial);

struct WriteOptions {
    int quality = 90; // 1 to 100, as for JPEG
    // Unknown values are taken from the left eye's Exif where it can say (the field of view), else
    // the defaults above.
    std::optional<double> horizontalFovDegrees;
    std::optional<double> baselineMm; // e.g. from an MPO's baseline tag
    double disparityAdjustment = 0;
};

// libheif's HEVC quality (0 to 100, the encoder's crf being (100 - q) / 2) for a JPEG-like quality of
// 1 to 100: 90, the house default, gives libheif's own default 50 (crf 25); 100 gives 90 (crf 5).
int EncoderQuality(int nQuality);

// Both eyes (of one size) HEVC-coded as two top-level pictures, the left one primary, each with its
// Exif (orientation set upright) and its XMP with the spatial values put in, and a `ster` group
// (left, right). The result is read back with libheif and IsoBox before it is given. On failure, why.
ResultOf<QByteArray> Write(const Eye& left, const Eye& right, const WriteOptions& options);

// The primary picture's auxiliary depth image as nearness (white near: uniform Z is inverted), 8-bit
// grey at its own size; null when it has none, and a failure saying why when it has one that cannot
// be had (damaged, or more than nMaxPixels).
ResultOf<QImage> ReadDepth(const QByteArray& file, qint64 nMaxPixels);

} // namespace SpatialHeic
