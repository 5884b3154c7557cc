#include "engine/codec/JpegRestarts.h"

#include "engine/codec/JpegSegments.h"

#include <algorithm>
#include <utility>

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

CJoiner::CJoiner(int nHeight, unsigned nIntervalMcus, QByteArray head)
    : m_nHeight(nHeight)
    , m_nIntervalMcus(nIntervalMcus)
    , m_head(std::move(head))
{
    m_bFailed = nHeight <= 0 || nHeight > 0xFFFF || nIntervalMcus > 0xFFFF;
}

bool CJoiner::Add(const QByteArray& run, const Sink& sink)
{
    if (m_bFailed || (m_nRuns > 0 && m_nIntervalMcus == 0))
        return !(m_bFailed = true);
    // The entropy-coded data: from the end of the scan header to EOI.
    const std::vector<JpegSegments::Segment> segments = JpegSegments::Read(run);
    if (segments.empty() || segments.back().marker != 0xDA)
        return !(m_bFailed = true);
    const JpegSegments::Segment& scan = segments.back();
    const qsizetype begin = scan.payload + scan.size, end = run.size() - 2;
    if (end < begin || uchar(run[end]) != 0xFF || uchar(run[end + 1]) != 0xD9)
        return !(m_bFailed = true);

    // The start marker and a JFIF segment right after it, then the tables, the frame and the scan.
    const JpegSegments::Segment& lead = segments.front();
    const qsizetype at = lead.marker == 0xE0 && lead.start == 2 ? lead.payload + lead.size : 2;
    // The first run's header stands for every run's: each must be one baseline scan without restart
    // markers, with the first run's tables and frame (but for its height).
    QByteArray tables = run.mid(at, begin - at);
    for (const JpegSegments::Segment& segment : segments) {
        if (segment.start < at)
            continue;
        if (segment.marker != 0xDB && segment.marker != 0xC4 && segment.marker != 0xC0
            && segment.marker != 0xDA)
            return !(m_bFailed = true);
        if (segment.marker == 0xC0 && segment.size >= 5)
            tables[segment.payload + 1 - at] = tables[segment.payload + 2 - at] = 0;
    }
    if (m_nRuns == 0)
        m_tables = tables;
    else if (tables != m_tables)
        return !(m_bFailed = true);

    bool ok = true;
    if (m_nRuns == 0) {
        QByteArray header = run.left(at) + m_head + run.mid(at, scan.start - at);
        // The frame header's height: the whole picture's.
        const qsizetype shift = m_head.size();
        bool framed = false;
        for (const JpegSegments::Segment& segment : segments)
            if (segment.marker == 0xC0 && segment.size >= 5 && segment.start >= at) {
                const qsizetype h = shift + segment.payload + 1;
                header[h] = char(m_nHeight >> 8);
                header[h + 1] = char(m_nHeight & 0xFF);
                framed = true;
            }
        if (!framed)
            return !(m_bFailed = true);
        if (m_nIntervalMcus > 0) {
            const char dri[] = { char(0xFF), char(0xDD), 0, 4, char(m_nIntervalMcus >> 8),
                char(m_nIntervalMcus & 0xFF) };
            header.append(dri, sizeof dri);
        }
        header.append(run.constData() + scan.start, begin - scan.start);
        ok = sink(header.constData(), header.size());
    } else {
        const char restart[] = { char(0xFF), char(0xD0 + (m_nRuns - 1) % 8) };
        ok = sink(restart, sizeof restart);
    }
    ok = ok && sink(run.constData() + begin, end - begin);
    ++m_nRuns;
    return ok || !(m_bFailed = true);
}

bool CJoiner::Finish(const Sink& sink)
{
    if (m_bFailed || m_nRuns == 0)
        return false;
    return sink("\xFF\xD9", 2);
}

ResultOf<QByteArray> Join(
    const std::vector<QByteArray>& runs, int nHeight, unsigned nIntervalMcus, const QByteArray& head)
{
    const auto notJoined
        = [] { return ResultOf<QByteArray>::Failed(QStringLiteral("the runs cannot be joined")); };
    qsizetype total = head.size() + 8;
    for (const QByteArray& run : runs)
        total += run.size();
    QByteArray out;
    out.reserve(total);
    const Sink append = [&](const char* data, qsizetype size) { return out.append(data, size), true; };
    CJoiner joiner(nHeight, nIntervalMcus, head);
    for (const QByteArray& run : runs)
        if (!joiner.Add(run, append))
            return notJoined();
    if (!joiner.Finish(append))
        return notJoined();
    return out;
}

} // namespace JpegRestarts
