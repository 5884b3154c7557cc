#include "engine/codec/JpegRestarts.h"

#include "engine/codec/JpegSegments.h"

#include <algorithm>

namespace {

// Rows of a run: enough runs for the threads of a large picture, few enough that the markers cost
// nothing (two bytes and at most a byte of padding each).
constexpr int kRows = 256;
constexpr int kMcuSide = 16; // 4:2:0

} // namespace

namespace JpegRestarts {

int RowsPerInterval(int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= kRows)
        return 0;
    const qint64 mcusPerRow = (qint64(nWidth) + kMcuSide - 1) / kMcuSide;
    // The interval's MCUs must fit the DRI segment's 16 bits.
    const qint64 mcuRows = std::min<qint64>(kRows / kMcuSide, 0xFFFF / mcusPerRow);
    return mcuRows > 0 ? int(mcuRows * kMcuSide) : 0;
}

unsigned IntervalMcus(int nWidth, int nHeight)
{
    const int rows = RowsPerInterval(nWidth, nHeight);
    return rows > 0 ? unsigned((qint64(nWidth) + kMcuSide - 1) / kMcuSide * (rows / kMcuSide)) : 0;
}

QByteArray Join(const std::vector<QByteArray>& runs, int nHeight, unsigned nIntervalMcus, const QByteArray& head)
{
    if (runs.empty() || nIntervalMcus == 0 || nIntervalMcus > 0xFFFF || nHeight <= 0 || nHeight > 0xFFFF)
        return {};
    // Where each run's entropy-coded data lies: from the end of its scan header to its EOI.
    std::vector<qsizetype> begins, ends;
    std::vector<JpegSegments::Segment> header;
    qsizetype total = head.size() + 6 + 2;
    for (const QByteArray& run : runs) {
        std::vector<JpegSegments::Segment> segments = JpegSegments::Read(run);
        if (segments.empty() || segments.back().marker != 0xDA)
            return {};
        const qsizetype begin = segments.back().payload + segments.back().size;
        const qsizetype end = run.size() - 2;
        if (end < begin || uchar(run[end]) != 0xFF || uchar(run[end + 1]) != 0xD9)
            return {};
        begins.push_back(begin);
        ends.push_back(end);
        total += end - begin + 2;
        if (header.empty())
            header = std::move(segments);
    }
    const QByteArray& first = runs.front();
    total += begins.front();

    QByteArray out;
    out.reserve(total);
    // The start marker and a JFIF segment right after it, then the head.
    qsizetype at = 2;
    if (header.front().marker == 0xE0 && header.front().start == 2)
        at = header.front().payload + header.front().size;
    out.append(first.constData(), at);
    out.append(head);
    const JpegSegments::Segment& scan = header.back();
    const qsizetype frameAt = out.size() - at;
    out.append(first.constData() + at, scan.start - at);
    // The frame header's height: the whole picture's.
    bool framed = false;
    for (const JpegSegments::Segment& segment : header)
        if (segment.marker == 0xC0 && segment.size >= 5) {
            const qsizetype h = frameAt + segment.payload + 1;
            out[h] = char(nHeight >> 8);
            out[h + 1] = char(nHeight & 0xFF);
            framed = true;
        }
    if (!framed)
        return {};
    const char dri[] = { char(0xFF), char(0xDD), 0, 4, char(nIntervalMcus >> 8), char(nIntervalMcus & 0xFF) };
    out.append(dri, sizeof dri);
    out.append(first.constData() + scan.start, begins.front() - scan.start);
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            const char restart[] = { char(0xFF), char(0xD0 + int((i - 1) % 8)) };
            out.append(restart, sizeof restart);
        }
        out.append(runs[i].constData() + begins[i], ends[i] - begins[i]);
    }
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace JpegRestarts
