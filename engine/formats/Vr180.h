#pragma once

#include "engine/codec/Metadata.h"
#include "engine/core/LoadError.h"
#include "engine/core/ResultOf.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

// VR180 and Cardboard photos (.vr.jpg): a JPEG whose own picture is the left eye, the right eye being
// a whole JPEG, base64-coded in the GImage:Data property of the XMP (in its extension, being larger
// than one segment). GPano says where the eyes lie on the sphere: both are equirectangular crops of
// one full panorama. GAudio may carry sound, which stays in the left eye's XMP so that outputs keep it.
//
// Reading gives the eyes as stored (the equirectangular crops, not turned back into flat views).
// Writing takes two flat eyes of a known horizontal field of view and maps them onto the crop of the
// sphere that field covers, so that a viewer shows them at their true size.
namespace Vr180 {

extern const char kPanoNamespace[];
extern const char kImageNamespace[];
extern const char kAudioNamespace[];

// Whether an open JPEG is one: its main XMP packet (or the first portion of its extension) holds the
// GPano and GImage namespaces. Reads the head only.
bool IsVr180(QIODevice& device);

// Where the crop lies in the full panorama, in pixels.
struct Panorama {
    int cropWidth = 0;
    int cropHeight = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    int cropLeft = 0;
    int cropTop = 0;
};

struct Picture {
    QImage left;
    QImage right;
    Metadata leftMetadata; // the file's, without the right eye and the panorama's place
    Metadata rightMetadata; // the right eye JPEG's own, else the left's
    Panorama panorama; // zero sizes when the file has no GPano
};

// Decodes a VR180 file's two eyes. Errors: NotAStereoFile (no right eye, its extension missing or
// damaged, base64 that does not decode, a Mime other than a JPEG or PNG, eyes of different sizes),
// Truncated or NotAPicture (an eye fails to decode), TooLarge.
ResultOf<Picture> Read(const QByteArray& file);

// The crop of the full panorama that a flat eye of w x h and the horizontal field of view covers,
// at the flat eye's resolution at its centre, looking straight ahead.
Panorama PanoramaFor(int nWidth, int nHeight, double horizontalFovDegrees);

// The flat eye mapped onto the panorama's crop (black where the flat eye does not reach).
QImage ToEquirectangular(const QImage& flat, double horizontalFovDegrees, const Panorama& panorama);

// The bytes of a VR180 file from two flat eyes of one size: the field of view from the left eye's
// Exif, else 60 degrees. Each eye's metadata comes along (the left one's GAudio too); on failure, why.
ResultOf<QByteArray> Write(const QImage& left, const QImage& right, const Metadata& leftMetadata,
    const Metadata& rightMetadata, int nQuality);

} // namespace Vr180
