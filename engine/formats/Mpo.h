#pragma once

#include <QByteArray>
#include <QString>

// The multi-picture format of stereo cameras: JPEG pictures back to back, the first carrying in an
// APP2 "MPF" segment the index of all of them (offsets counted from that segment's byte-order mark).
namespace Mpo {

struct Picture {
    qint64 offset = 0;
    qint64 size = 0;
};

struct Index {
    bool valid = false; // an index of two or more pictures was found
    QString error; // why a file that has an index cannot be used; empty when it can
    Picture first;
    Picture second;
};

// Looks for the index in the file's head; fileSize bounds the pictures. The first two pictures are
// taken as left and right, whatever their type. Not valid (and no error) when there is no index of
// two or more pictures: the file is then an ordinary JPEG.
Index ReadIndex(const QByteArray& head, qint64 nFileSize);
// How much of a file's head ReadIndex needs at most.
constexpr qint64 kHeadBytes = 256 * 1024;
// True when the file at the path holds an index of two or more pictures.
bool IsMpoFile(const QString& strPath);

// A stereo MPO of two complete JPEG files (from any encoder): each keeps its Exif segment (or gets one
// saying upright) and loses its JFIF segment, and each gets an MPF segment; the first's holds the
// index. Both are typed "multi-frame disparity" and numbered 1 and 2. Empty when either is not a JPEG.
QByteArray Build(const QByteArray& firstJpeg, const QByteArray& secondJpeg);

} // namespace Mpo
