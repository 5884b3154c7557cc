#pragma once

#include "engine/codec/JpegScanlineWriter.h"
#include "engine/core/ResultOf.h"

#include <QByteArray>

#include <vector>

// Large JPEGs are written in runs of rows that each start their entropy-coded data afresh (restart
// intervals, a part of baseline JPEG every decoder reads). The runs can then be encoded at once on
// several threads, each as a JPEG of its own, and joined: the file is the same bytes as the picture
// written row by row with that restart interval.
namespace JpegRestarts {

// The rows of one run of a 4:2:0 picture of W x H (a multiple of its 16-row MCUs); 0 when the picture
// is written as a single run, without restart markers.
int RowsPerInterval(int nWidth, int nHeight);
// The same run in MCUs, as the DRI segment (and libjpeg's restart_interval) gives it; 0 for none.
unsigned IntervalMcus(int nWidth, int nHeight);

// Takes the bytes in order, as the row-by-row writer hands them; false stops the joining.
using Sink = CJpegScanlineWriter::Sink;

// Joins runs encoded as complete JPEGs of the same width, quality and tables, every run but the last
// of the interval's rows, handed over in order: the first run's header with the frame's height set to
// the picture's and a DRI segment before its scan, each run's entropy-coded data with RSTn markers
// between, and EOI. The segments of `head` go right after the JFIF segment, as ImageCodec::EncodeJpeg
// puts them. A picture of one run (an interval of 0) is that run with the head put in.
class CJoiner {
public:
    CJoiner(int nHeight, unsigned nIntervalMcus, QByteArray head);
    // Hands the next run's part of the file to the sink; false when the run is not laid out so (one
    // baseline scan, no restart markers, the first run's tables and frame), is one too many, or the sink
    // refused.
    bool Add(const QByteArray& run, const Sink& sink);
    // The end of the picture (EOI); false when no run came or one failed.
    bool Finish(const Sink& sink);

private:
    int m_nHeight;
    unsigned m_nIntervalMcus;
    QByteArray m_head;
    QByteArray m_tables; // the first run's tables, frame and scan header, its height zeroed
    int m_nRuns = 0;
    bool m_bFailed = false;
};

// The runs, all there, joined into one file, or a failure ("the runs cannot be joined").
ResultOf<QByteArray> Join(const std::vector<QByteArray>& runs, int nHeight, unsigned nIntervalMcus,
    const QByteArray& head = QByteArray());

} // namespace JpegRestarts
