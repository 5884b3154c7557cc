#pragma once

#include <QByteArray>
#include <QSize>

#include <vector>

class QIODevice;

// The marker segments at the head of a JPEG file, up to the start of the scan: the APPn segments that
// carry Exif and the multi-picture index live there.
namespace JpegSegments {

struct Segment {
    unsigned char marker = 0; // the byte after 0xFF, e.g. 0xE1 for APP1
    qsizetype start = 0; // offset of the 0xFF of the marker
    qsizetype payload = 0; // offset of the bytes after the length field
    qsizetype size = 0; // bytes of payload
};

// The segments from the start-of-image marker on, as far as they lie whole inside the data; the scan
// marker ends the list (it is included, its payload being the scan header only). Empty when the data
// does not start with a start-of-image marker.
std::vector<Segment> Read(const QByteArray& data);
// The same from a file, reading only the markers and lengths (the payloads are skipped), at most
// nMaxSegments of them: the head may be as long as the file.
std::vector<Segment> Read(QIODevice& device, int nMaxSegments);

// True when the segment's payload starts with the given identifier (which includes its zero bytes).
bool Starts(const QByteArray& data, const Segment& segment, const char* id, int nIdLength);

// The picture size its frame header gives; invalid when the segments hold none.
QSize FrameSize(const QByteArray& data, const std::vector<Segment>& segments);

// The bytes of the coefficients a decoder keeps for the whole picture while it decodes a progressive
// JPEG, or a sequential one whose first scan holds only some of the components (both need every scan
// before a row comes out); 0 when it decodes the rows as their one scan arrives, or the head holds no
// frame.
qint64 BufferedCoefficientBytes(const QByteArray& data, const std::vector<Segment>& segments);

// The offset just past the end-of-image marker of the JPEG that starts at nStart, found by walking its
// segments and scans; -1 when the data ends first.
qsizetype End(const QByteArray& data, qsizetype nStart);

} // namespace JpegSegments
