#pragma once

#include <QByteArray>

#include <vector>

// Large JPEGs are written in runs of rows that each start their entropy-coded data afresh (restart
// intervals, a part of baseline JPEG every decoder reads). The runs can then be encoded at once on
// several threads and joined, and the file is the same bytes as the picture written row by row with
// that restart interval.
namespace JpegRestarts {

// The rows of one run of a 4:2:0 picture of W x H (a multiple of its 16-row MCUs); 0 when the picture
// is written as a single run, without restart markers.
int RowsPerInterval(int nWidth, int nHeight);
// The same run in MCUs, as the DRI segment (and libjpeg's restart_interval) gives it; 0 for none.
unsigned IntervalMcus(int nWidth, int nHeight);

// Joins runs encoded as complete JPEGs of the same width, quality and tables, every run but the last
// of the interval's rows: the first run's header with the frame's height set to nHeight and a DRI
// segment before its scan, each run's entropy-coded data with RSTn markers between, and EOI. The
// segments of `head` go right after the JFIF segment, as ImageCodec::EncodeJpeg puts them. Empty when
// a run is not laid out so.
QByteArray Join(const std::vector<QByteArray>& runs, int nHeight, unsigned nIntervalMcus,
    const QByteArray& head = QByteArray());

} // namespace JpegRestarts
