#pragma once

#include "engine/core/FileResult.h"
#include "engine/core/LoadError.h"
#include "engine/core/ResultOf.h"
#include "engine/formats/StereoEyes.h"

#include <QString>

class FormatReader;

// Which reader a stereo file goes to, and reading its eyes and metadata with a reason when nothing
// usable came; the pair installs what was read (PairLoading). Each format's reader is its own class
// (MpoReader, HeifReader, ...), asked in turn from one table whether it claims the file.
namespace StereoInterchange {

// CrossEyed reads JPS and PNS files as their descriptor (APP3 _JPSJPS_) or sTER chunk says, and as
// cross-eyed side by side when they have none. Heif reads a spatial HEIC's two eyes, or a one-picture
// HEIF as a side-by-side picture. Vr180 reads the left eye from a JPEG and the right from its XMP.
// Rgbd takes a picture as a colour eye with its depth map on the right half, DepthPhoto a JPEG with a
// GDepth depth map in its XMP: both draw the right eye from the depth.
enum class Reader { StereoFile, Mpo, CrossEyed, SideBySide, Heif, Vr180, Rgbd, DepthPhoto };

// A JPEG with a multi-picture index of two or more pictures is read as MPO, a HEIF file as HEIF, and
// a JPEG whose XMP holds a panorama's place and a second picture as VR180, whatever its name; a name
// ending _rgbd.<ext> or .rgbd.<ext> as RGB-D; then the lower-cased extension decides: vzp, jps or pns
// (or any JPEG with a JPS descriptor), heic or heif; a JPEG whose XMP names a GDepth depth map as a
// depth photo;
// anything else a side-by-side picture.
Reader ReaderFor(const QString& strPath, const QString& strLowerExt);
// The extension taken from the path's suffix.
Reader ReaderFor(const QString& strPath);

// Why a load failed, in the converter's few words (ReasonWords::Of).
QString Reason(LoadError error);
// The result's own sentence, or its reason in those words when it has none.
QString Reason(const FileResult& result);

// The reader that the enum names (HEIF's: the one reading by content and by name alike).
const FormatReader& ReaderOf(Reader reader);

// The left and the right eye picture of a side-by-side, cross-eyed or multi-picture file, decoded and
// upright, with each eye's metadata, without a pair: the halves of a side-by-side picture share its
// pixels (their rows are longer than they are wide). A failure gives its reason, the path and, when
// the reason alone does not say it closely enough, a sentence. A stereo photo file is not read here.
ResultOf<StereoEyes> ReadEyes(const QString& strPath, Reader reader);

} // namespace StereoInterchange
