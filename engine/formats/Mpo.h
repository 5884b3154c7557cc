#pragma once

#include "engine/codec/Metadata.h"
#include "engine/core/FileResult.h"
#include "engine/core/Found.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

// The multi-picture format of stereo cameras: JPEG pictures back to back, the first carrying in an
// APP2 "MPF" segment the index of all of them (offsets counted from that segment's byte-order mark).
namespace Mpo {

struct Picture {
    qint64 offset = 0;
    qint64 size = 0; // as the index gives it until Locate has found the picture
    int width = 0; // from the picture's frame header, once located
    int height = 0;
};

struct Index {
    Picture first;
    Picture second;
    qint64 origin = 0; // the index's byte-order mark in the file
};

// Looks for the index among the first picture's segments, wherever it lies before the scan; data is
// the file or as much of its head as holds them, fileSize bounds the pictures. The first two pictures
// are taken as left and right, whatever their type. None when there is no index of two or more
// pictures (the file is then an ordinary JPEG); a failure (NotAStereoFile) saying why when the index
// there cannot be used.
Found<Index> ReadIndex(const QByteArray& data, qint64 nFileSize);
// The same from a file, reading only the segments' markers and the APP2 segments.
Found<Index> ReadIndex(QIODevice& file);
// True when the file at the path holds an index of two or more pictures.
bool IsMpoFile(const QString& strPath);

// Finds the two pictures of a usable index in the whole file: where an offset does not land on a
// start-of-image marker, the next one after the end of the picture before; each picture's extent and
// its size from its frame header. A failure (NotAStereoFile) saying why when a picture is not there or
// is no JPEG.
FileResult Locate(const QByteArray& file, Index& index);

// A picture's own multi-picture attributes (base viewpoint, convergence angle, baseline length, axis
// distances, angles), big-endian; none when it has no MPF segment.
std::vector<Metadata::MpAttribute> ReadAttributes(const QByteArray& picture);

// A stereo MPO of two complete JPEG files (from any encoder): each keeps its Exif segment (or gets one
// saying upright) and loses its JFIF segment, and each gets an MPF segment; the first's holds the
// index. Both are typed "multi-frame disparity" and numbered 1 and 2, and each keeps the attributes
// given for it (the base viewpoint is the first picture unless they say otherwise). A failure when
// either is not a JPEG, or the two are too large for the index to point at the second.
ResultOf<QByteArray> Build(const QByteArray& firstJpeg, const QByteArray& secondJpeg,
    const std::vector<Metadata::MpAttribute>& firstAttributes = {},
    const std::vector<Metadata::MpAttribute>& secondAttributes = {});

} // namespace Mpo
