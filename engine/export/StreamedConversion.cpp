#include "engine/export/StreamedConversion.h"

#include "engine/anaglyph/MixedAnaglyph.h"
#include "engine/codec/ExifOrientation.h"
#include "engine/codec/ImageCodec.h"
#include "engine/codec/JpegRestarts.h"
#include "engine/codec/JpegScanlineReader.h"
#include "engine/codec/JpegScanlineWriter.h"
#include "engine/codec/JpegSegments.h"
#include "engine/core/FileException.h"
#include "engine/core/ThreadPool.h"
#include "engine/export/StereoExport.h"
#include "engine/formats/JpsDescriptor.h"
#include "engine/formats/Mpo.h"
#include "engine/pair/StereoPair.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kCyan = 0xFF00FFFFu;

// Rows per band: the decoder runs this far ahead at most a few times over, and the encoder takes
// this many at a time.
constexpr int kBand = 32;

// Runs of the output encoded at once, for the layouts that encode both eyes (as many pixels as are
// decoded); an output of one eye's size keeps pace with its decoders on one.
constexpr int kSlots = 3;

// The largest side a JPEG can have.
constexpr qint64 kMaxJpegSide = 65500;

enum class Layout { SideBySide, Crossed, OverUnder, RedCyan, Mixed, First, Second };

// A JPS carries its descriptor after the Exif and XMP segments, where the whole-picture writer puts it.
QByteArray withJpsDescriptor(const QByteArray& segments, const JpsDescriptor::Descriptor& descriptor)
{
    qsizetype at = 0;
    while (at + 4 <= segments.size() && uchar(segments[at]) == 0xFF && uchar(segments[at + 1]) == 0xE1)
        at += 2 + (qsizetype(uchar(segments[at + 2])) << 8 | uchar(segments[at + 3]));
    at = std::min(at, segments.size());
    return segments.left(at) + JpsDescriptor::Segment(descriptor) + segments.mid(at);
}

// A JPS read as cross-eyed side by side: without a descriptor, or with one that says just that. Other
// layouts are cut by their descriptor on the whole-picture path.
bool plainCrossed(const QByteArray& jpeg)
{
    const Found<JpsDescriptor::Descriptor> found = JpsDescriptor::Read(jpeg);
    const JpsDescriptor::Descriptor d = found.Value().value_or(JpsDescriptor::Descriptor());
    return found.Ok() && d.layout == JpsDescriptor::Descriptor::SideBySide && !d.halfWidth && !d.halfHeight
        && !d.leftFirst;
}

// The layouts of the picture formats that are functions of rows (by the names StereoExport gives).
bool layoutOf(const StereoExport::Format& format, Layout& layout, int& nMode)
{
    if (format.kind != StereoExport::Format::Picture)
        return false;
    const QLatin1String name(format.name);
    nMode = 0;
    if (name == QLatin1String("sbs"))
        layout = Layout::SideBySide;
    else if (name == QLatin1String("cross") || name == QLatin1String("jps"))
        layout = Layout::Crossed;
    else if (name == QLatin1String("over-under"))
        layout = Layout::OverUnder;
    else if (name == QLatin1String("anaglyph"))
        layout = Layout::RedCyan;
    else if (name == QLatin1String("dubois") || name == QLatin1String("gray")) {
        layout = Layout::Mixed;
        nMode = name == QLatin1String("dubois") ? CStereoPair::Dubois : CStereoPair::Gray;
    } else if (name == QLatin1String("left"))
        layout = Layout::First;
    else if (name == QLatin1String("right"))
        layout = Layout::Second;
    else
        return false;
    return true;
}

// The size of a JPEG the whole-picture path decodes with the same decoder, as it is (no turn).
bool plainUpright(const QByteArray& jpeg, int& nWidth, int& nHeight)
{
    return ImageCodec::PlainJpegSize(jpeg, nWidth, nHeight) && ExifOrientation::Read(jpeg) == 1;
}

// Which rows of which input a window reads. The rows a stream decodes are numbered in the order it
// decodes them (its sequence): one pass over the picture's rows, or two when over-under takes both
// windows from one picture one after the other.
struct Window {
    int stream = 0; // which input
    int x = 0; // its first column in that picture
    int y = 0; // its first row
    int sequence = 0; // the sequence number of its first row
};

struct Pass {
    int begin, end; // rows of the picture
};

struct Plan {
    Layout layout = Layout::SideBySide;
    int nMode = 0;
    int w = 0, h = 0; // the eye windows
    int outWidth = 0, outHeight = 0;
    Window windows[2]; // the first and the second eye's
    bool used[2] = { true, true };
    int streams = 1;
    int pictureWidth[2] = { 0, 0 };
    int pictureHeight[2] = { 0, 0 };
    std::vector<Pass> passes[2];
    int capacity[2] = { 0, 0 }; // rows each stream's ring holds
    // The output in runs of rows (JpegRestarts), each a JPEG of its own: run r is encoded by slot
    // r % encoders, band after band as the decoders deliver its rows.
    int runRows = 0;
    int runs = 0;
    unsigned intervalMcus = 0;
    int encoders = 1;
    int columns[2][2] = { { 0, 0 }, { 0, 0 } }; // the columns of each picture the windows read
};

bool makePlan(const StreamedConversion::Source& source, const StreamedConversion::Edits& edits,
    const StereoExport::Format& format, Plan& plan)
{
    if (!layoutOf(format, plan.layout, plan.nMode))
        return false;
    int eyeWidth = 0, eyeHeight = 0;
    int eyeStream[2] = { 0, 0 }, eyeColumn[2] = { 0, 0 };
    if (source.second.isEmpty()) {
        int w = 0, h = 0;
        if (!plainUpright(source.first, w, h) || w < 2 || w % 2 != 0
            || IsPresent(Mpo::ReadIndex(source.first, source.first.size()))
            || (source.bCrossed && !plainCrossed(source.first)))
            return false;
        plan.streams = 1;
        plan.pictureWidth[0] = w;
        plan.pictureHeight[0] = h;
        eyeWidth = w / 2;
        eyeHeight = h;
        eyeColumn[source.bCrossed ? 0 : 1] = eyeWidth;
    } else {
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        if (source.bCrossed || !plainUpright(source.first, w1, h1) || !plainUpright(source.second, w2, h2)
            || w1 != w2 || h1 != h2)
            return false;
        plan.streams = 2;
        plan.pictureWidth[0] = plan.pictureWidth[1] = w1;
        plan.pictureHeight[0] = plan.pictureHeight[1] = h1;
        eyeWidth = w1;
        eyeHeight = h1;
        eyeStream[1] = 1;
    }

    // The pair's windows (CStereoPair::Compose and CutEyeWindows), which must lie inside the eyes.
    const qint64 baseWidth = edits.m_nCropWidth != 0 ? edits.m_nCropWidth : eyeWidth;
    const qint64 baseHeight = edits.m_nCropHeight != 0 ? edits.m_nCropHeight : eyeHeight;
    const qint64 w = baseWidth - std::abs(qint64(edits.m_nShiftX));
    const qint64 h = baseHeight - std::abs(qint64(edits.m_nShiftY));
    if (w <= 0 || h <= 0)
        return false;
    const qint64 origins[2][2] = {
        { qint64(edits.m_nCropX) + std::max(qint64(edits.m_nShiftX), qint64(0)),
            qint64(edits.m_nCropY) + std::max(qint64(edits.m_nShiftY), qint64(0)) },
        { qint64(edits.m_nCropX) + std::max(-qint64(edits.m_nShiftX), qint64(0)),
            qint64(edits.m_nCropY) + std::max(-qint64(edits.m_nShiftY), qint64(0)) },
    };
    for (const auto& origin : origins)
        if (origin[0] < 0 || origin[1] < 0 || origin[0] + w > eyeWidth || origin[1] + h > eyeHeight)
            return false;
    plan.w = int(w);
    plan.h = int(h);
    for (int k = 0; k < 2; ++k) {
        const int eye = (k == 0) != edits.m_bSwap ? 0 : 1;
        plan.windows[k].stream = eyeStream[eye];
        plan.windows[k].x = eyeColumn[eye] + int(origins[k][0]);
        plan.windows[k].y = int(origins[k][1]);
    }

    const bool sideways = plan.layout == Layout::SideBySide || plan.layout == Layout::Crossed;
    if (qint64(plan.w) * (sideways ? 2 : 1) > kMaxJpegSide
        || qint64(plan.h) * (plan.layout == Layout::OverUnder ? 2 : 1) > kMaxJpegSide)
        return false;
    plan.outWidth = sideways ? 2 * plan.w : plan.w;
    plan.outHeight = plan.layout == Layout::OverUnder ? 2 * plan.h : plan.h;
    plan.used[0] = plan.layout != Layout::Second;
    plan.used[1] = plan.layout != Layout::First;

    // The passes: windows read together from one picture share one pass over both their rows; a
    // window read after another (over-under) has a pass of its own.
    const bool together = plan.layout != Layout::OverUnder;
    for (int k = 0; k < 2; ++k) {
        if (!plan.used[k])
            continue;
        Window& window = plan.windows[k];
        std::vector<Pass>& passes = plan.passes[window.stream];
        const int other = 1 - k;
        if (together && k == 1 && plan.used[0] && plan.windows[0].stream == window.stream) {
            Pass& shared = passes.back();
            shared.begin = std::min(shared.begin, window.y);
            shared.end = std::max(shared.end, window.y + plan.h);
            window.sequence = window.y - shared.begin;
            plan.windows[other].sequence = plan.windows[other].y - shared.begin;
            continue;
        }
        int sequence = 0;
        for (const Pass& pass : passes)
            sequence += pass.end - pass.begin;
        window.sequence = sequence;
        passes.push_back({ window.y, window.y + plan.h });
    }
    for (int s = 0; s < plan.streams; ++s) {
        plan.columns[s][0] = plan.pictureWidth[s];
        for (int k = 0; k < 2; ++k)
            if (plan.used[k] && plan.windows[k].stream == s) {
                plan.columns[s][0] = std::min(plan.columns[s][0], plan.windows[k].x);
                plan.columns[s][1] = std::max(plan.columns[s][1], plan.windows[k].x + plan.w);
            }
    }
    plan.intervalMcus = JpegRestarts::IntervalMcus(plan.outWidth, plan.outHeight);
    plan.runRows = plan.intervalMcus > 0 ? JpegRestarts::RowsPerInterval(plan.outWidth, plan.outHeight)
                                         : plan.outHeight;
    plan.runs = (plan.outHeight + plan.runRows - 1) / plan.runRows;
    plan.encoders = sideways || plan.layout == Layout::OverUnder ? std::min(plan.runs, kSlots) : 1;
    for (int s = 0; s < plan.streams; ++s) {
        int span = 0; // how far apart two rows read at once may lie in the sequence
        if (together && plan.used[0] && plan.used[1] && plan.windows[0].stream == s
            && plan.windows[1].stream == s)
            span = std::abs(plan.windows[0].sequence - plan.windows[1].sequence);
        // Room for the rows of the runs encoded at once, and a few bands more.
        plan.capacity[s] = span + (plan.encoders - 1) * plan.runRows + 4 * kBand;
    }
    return true;
}

// One input's ring of decoded rows: row q of the stream's sequence lives in slot q % capacity.
struct Ring {
    std::vector<QRgb> pixels;
    int width = 0;
    int capacity = 0;
    int produced = 0; // rows of the sequence decoded
    int released = 0; // rows of the sequence no longer needed
    int total = 0; // rows of the sequence in all its passes
    bool failed = false;
    QRgb* Row(int q) { return pixels.data() + size_t(q % capacity) * size_t(width); }
};

// One input's decoder between two bands: the pass it is in and where.
struct DecoderState {
    std::unique_ptr<CJpegScanlineReader> pReader;
    size_t pass = 0;
    int y = 0; // the next row of the picture to decode in the pass
};

// One encoder slot: the run it encodes and how far it is.
struct Slot {
    int run = 0;
    int next = 0; // the next output row it composes
    std::unique_ptr<CJpegScanlineWriter> pWriter;
    QByteArray bytes; // the run's JPEG so far
    std::vector<QRgb> band;
};

// The work of one conversion, split into roles: each input's decoder and the encoder slots. A role is
// held by one thread at a time for one band and then handed back, so whichever thread is free does
// the band that can go ahead; no thread ever waits holding a role. One thread alone finishes the
// whole conversion (the ring always leaves room for a band of the oldest run not yet encoded), which
// is what makes it safe on a pool whose other threads may all be busy. Encoded runs go to the output
// in their order, joined by whichever thread finishes the run that is next.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool abort = false;
    bool encodeFailed = false;
    bool done = false;
    std::vector<char> held; // the two decoders, then the slots
    Ring rings[2];
    DecoderState decoders[2];
    std::vector<Slot> encoderSlots;
    std::vector<QByteArray> finished; // runs encoded and not yet joined (a run's JPEG is never empty)
    int joined = 0; // runs handed to the output
    bool joining = false;
    JpegRestarts::CJoiner* pJoiner = nullptr;
    const CJpegScanlineWriter::Sink* pSink = nullptr;
};

constexpr int kFirstSlotRole = 2;

// The margin of columns decoded beside those the windows read, which keeps the upsampling at the edges
// of what is decoded away from them (a window over the whole width decodes the whole width).
constexpr int kMargin = 16;

// The output rows of the band that starts at output row o, and which windows they read.
struct Band {
    int half = -1; // over-under: the window its rows come from; -1: both windows' row o for row o
    int n = 0;
    int row = 0; // the first window row of the band
};

// The output row after the last of a run.
int runEnd(const Plan& plan, int run)
{
    return std::min((run + 1) * plan.runRows, plan.outHeight);
}

Band bandAt(const Plan& plan, int o)
{
    Band band;
    band.half = plan.layout == Layout::OverUnder ? (o < plan.h ? 0 : 1) : -1;
    // A band ends with its half of an over-under picture, and with its run.
    const int end = std::min({ o + kBand, band.half == 0 ? plan.h : plan.outHeight, runEnd(plan, o / plan.runRows) });
    band.n = end - o;
    band.row = band.half == 1 ? o - plan.h : o;
    return band;
}

bool reads(const Plan& plan, const Band& band, int k)
{
    return band.half < 0 ? plan.used[k] : band.half == k;
}

// Whether a role has a band it can do now (under the lock).
bool canGo(const Plan& plan, const Shared& shared, int role)
{
    if (role >= kFirstSlotRole) {
        const Slot& slot = shared.encoderSlots[size_t(role - kFirstSlotRole)];
        if (slot.run >= plan.runs)
            return false;
        const Band band = bandAt(plan, slot.next);
        for (int k = 0; k < 2; ++k)
            if (reads(plan, band, k)
                && shared.rings[plan.windows[k].stream].produced
                    < plan.windows[k].sequence + band.row + band.n)
                return false;
        return true;
    }
    if (role >= plan.streams || plan.passes[role].empty())
        return false;
    const Ring& ring = shared.rings[role];
    const int n = std::min(kBand, ring.total - ring.produced);
    return n > 0 && ring.produced + n <= ring.released + ring.capacity;
}

// Decodes the next band of one input into its ring (outside the lock: the rows it writes are no
// one else's until produced moves past them). Gives the rows decoded, 0 on failure.
int decodeBand(const QByteArray& jpeg, const Plan& plan, int s, Ring& ring, DecoderState& state)
{
    const Pass* pass = &plan.passes[s][state.pass];
    if (state.pReader && state.y == pass->end) {
        state.pReader.reset();
        pass = &plan.passes[s][++state.pass];
    }
    if (!state.pReader) {
        const int xBegin = plan.columns[s][0] - kMargin, xEnd = plan.columns[s][1] + kMargin;
        auto reader = std::make_unique<CJpegScanlineReader>();
        if (!reader->Open(jpeg, xBegin, xEnd) || reader->Height() != plan.pictureHeight[s]
            || reader->FirstColumn() > std::max(xBegin, 0)
            || reader->FirstColumn() + reader->Width() < std::min(xEnd, plan.pictureWidth[s])
            || reader->FirstColumn() + reader->Width() > plan.pictureWidth[s]
            || !reader->SkipRows(pass->begin))
            return 0;
        state.pReader = std::move(reader);
        state.y = pass->begin;
    }
    const int n = std::min(kBand, pass->end - state.y);
    QRgb* rows[kBand];
    for (int i = 0; i < n; ++i)
        rows[i] = ring.Row(ring.produced + i) + state.pReader->FirstColumn();
    if (!state.pReader->ReadRows(rows, n))
        return 0;
    state.y += n;
    return n;
}

// Composes and encodes the slot's next band from the rings, starting its run's JPEG at the run's first
// band and ending it at its last (outside the lock: the slot is the caller's until it hands the role
// back). Gives the rows encoded, 0 when the encoder failed.
int encodeBand(const Plan& plan, Shared& shared, Slot& slot, int nQuality)
{
    const int w = plan.w;
    const int o = slot.next;
    if (o == slot.run * plan.runRows) {
        slot.bytes.clear();
        slot.pWriter = std::make_unique<CJpegScanlineWriter>();
        QByteArray& bytes = slot.bytes;
        if (!slot.pWriter->Start(plan.outWidth, runEnd(plan, slot.run) - o, nQuality,
                [&bytes](const char* data, qsizetype size) { return bytes.append(data, size), true; }))
            return 0;
    }
    std::vector<QRgb>& band = slot.band;
    const Band at = bandAt(plan, o);
    const int n = at.n;
    const QRgb* firstRows[kBand];
    const QRgb* secondRows[kBand];
    QRgb* bandRows[kBand];
    for (int i = 0; i < n; ++i)
        bandRows[i] = band.data() + size_t(i) * size_t(plan.outWidth);
    for (int k = 0; k < 2; ++k) {
        if (!reads(plan, at, k))
            continue;
        const Window& window = plan.windows[k];
        Ring& ring = shared.rings[window.stream];
        const QRgb** target = k == 0 ? firstRows : secondRows;
        for (int i = 0; i < n; ++i)
            target[i] = ring.Row(window.sequence + at.row + i) + window.x;
    }
    const QRgb* const* written = bandRows;
    switch (plan.layout) {
    case Layout::SideBySide:
    case Layout::Crossed: {
        const bool crossed = plan.layout == Layout::Crossed;
        for (int i = 0; i < n; ++i) {
            std::memcpy(bandRows[i], crossed ? secondRows[i] : firstRows[i], size_t(w) * sizeof(QRgb));
            std::memcpy(bandRows[i] + w, crossed ? firstRows[i] : secondRows[i], size_t(w) * sizeof(QRgb));
        }
        break;
    }
    case Layout::RedCyan:
        for (int i = 0; i < n; ++i) {
            const QRgb* a = firstRows[i];
            const QRgb* b = secondRows[i];
            QRgb* out = bandRows[i];
            for (int x = 0; x < w; ++x)
                out[x] = (a[x] & kRed) | (b[x] & kCyan);
        }
        break;
    case Layout::Mixed:
        MixedAnaglyph::ComposeRows(plan.nMode, firstRows, secondRows, bandRows, n, w);
        break;
    case Layout::First:
    case Layout::OverUnder:
    case Layout::Second:
        // Straight from the rings: nothing to compose.
        written = (at.half >= 0                           ? at.half
                          : plan.layout == Layout::Second ? 1
                                                          : 0)
                == 0
            ? firstRows
            : secondRows;
        break;
    }
    if (!slot.pWriter->WriteRows(written, n))
        return 0;
    return o + n < runEnd(plan, slot.run) || slot.pWriter->Finish() ? n : 0;
}

// Rows behind every window that still reads a ring may be decoded over, once every slot has encoded
// the output rows before o (under the lock).
void release(const Plan& plan, Shared& shared)
{
    int o = plan.outHeight;
    for (const Slot& slot : shared.encoderSlots)
        if (slot.run < plan.runs)
            o = std::min(o, slot.next);
    for (int s = 0; s < plan.streams; ++s) {
        int released = -1;
        for (int k = 0; k < 2; ++k) {
            if (!plan.used[k] || plan.windows[k].stream != s)
                continue;
            const int consumed = plan.layout == Layout::OverUnder ? std::clamp(o - k * plan.h, 0, plan.h) : o;
            if (consumed == plan.h)
                continue; // done with: holds nothing back
            const int next = plan.windows[k].sequence + consumed;
            released = released < 0 ? next : std::min(released, next);
        }
        if (released >= 0)
            shared.rings[s].released = released;
    }
}

// Hands the encoded runs that are next to the output, one thread at a time (under the lock, which it
// lets go while it writes).
void join(Shared& shared, std::unique_lock<std::mutex>& lock)
{
    while (!shared.joining && !shared.abort && shared.joined < int(shared.finished.size())
        && !shared.finished[size_t(shared.joined)].isEmpty()) {
        shared.joining = true;
        const QByteArray run = std::move(shared.finished[size_t(shared.joined)]);
        lock.unlock();
        bool ok = false;
        try {
            ok = shared.pJoiner->Add(run, *shared.pSink);
        } catch (...) {
            // the sink raised: the conversion fails, and the other threads are told
        }
        lock.lock();
        shared.joining = false;
        if (!ok)
            shared.abort = shared.encodeFailed = true;
        else
            ++shared.joined;
    }
    shared.done = shared.joined == int(shared.finished.size());
}

// One thread's share: takes whichever role can go ahead, does one band of it, hands it back, until
// the output is complete or something failed. Waits only while every role that could go ahead is
// held by another thread, which will hand it back.
void work(const QByteArray* const inputs[2], const Plan& plan, Shared& shared, int nQuality)
{
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
        if (shared.abort || shared.done)
            return;
        int role = -1;
        // The encoder slots first, so that the rings hold as few rows as they can.
        for (int r = kFirstSlotRole; r < int(shared.held.size()) && role < 0; ++r)
            if (!shared.held[size_t(r)] && canGo(plan, shared, r))
                role = r;
        for (int r = 0; r < kFirstSlotRole && role < 0; ++r)
            if (!shared.held[size_t(r)] && canGo(plan, shared, r))
                role = r;
        if (role < 0) {
            shared.changed.wait(lock);
            continue;
        }
        shared.held[size_t(role)] = true;
        if (role >= kFirstSlotRole) {
            Slot& slot = shared.encoderSlots[size_t(role - kFirstSlotRole)];
            lock.unlock();
            int n = 0;
            try {
                n = encodeBand(plan, shared, slot, nQuality);
            } catch (...) {
                // a role is never left held: the others would wait for it
            }
            lock.lock();
            // Handed back before the join lets the lock go, so that another thread can go on with it.
            shared.held[size_t(role)] = false;
            if (n == 0) {
                shared.abort = shared.encodeFailed = true;
            } else {
                slot.next += n;
                if (slot.next == runEnd(plan, slot.run)) {
                    shared.finished[size_t(slot.run)] = std::move(slot.bytes);
                    slot.pWriter.reset();
                    slot.run += plan.encoders;
                    slot.next = slot.run * plan.runRows;
                }
                release(plan, shared);
                shared.changed.notify_all();
                join(shared, lock);
            }
        } else {
            Ring& ring = shared.rings[role];
            lock.unlock();
            int n = 0;
            try {
                n = decodeBand(*inputs[role], plan, role, ring, shared.decoders[role]);
            } catch (...) { }
            lock.lock();
            if (n == 0)
                shared.abort = ring.failed = true;
            else
                ring.produced += n;
            shared.held[size_t(role)] = false;
        }
        shared.changed.notify_all();
    }
}

FileResult failWith(const char* text, const QString& strPath = QString())
{
    return FileResult::Failure(QString::fromLatin1(text), strPath);
}

} // namespace

namespace StreamedConversion {

bool CanStream(const Source& source, const Edits& edits, const StereoExport::Output& output, QSize outputSize)
{
    Plan plan;
    if (output.bPng || !makePlan(source, edits, *output.pFormat, plan))
        return false;
    return !outputSize.isValid() || outputSize.isEmpty() || outputSize == QSize(plan.w, plan.h);
}

QSize OutputSize(const Source& source, const Edits& edits, const StereoExport::Format& format)
{
    Plan plan;
    return makePlan(source, edits, format, plan) ? QSize(plan.outWidth, plan.outHeight) : QSize();
}

qint64 HeldBytes(const Source& source, const Edits& edits, const StereoExport::Format& format)
{
    Plan plan;
    if (!makePlan(source, edits, format, plan))
        return -1;
    qint64 bytes = qint64(plan.encoders) * plan.outWidth * kBand * qint64(sizeof(QRgb));
    const QByteArray* const inputs[2] = { &source.first, &source.second };
    for (int s = 0; s < plan.streams; ++s) {
        if (plan.passes[s].empty())
            continue;
        bytes += qint64(plan.pictureWidth[s]) * plan.capacity[s] * qint64(sizeof(QRgb));
        // A progressive or multi-scan input's decoder holds the whole picture's coefficients, whatever
        // rows it gives at a time (one pass at a time, when over-under reads a picture twice).
        bytes += JpegSegments::BufferedCoefficientBytes(*inputs[s], JpegSegments::Read(*inputs[s]));
    }
    return bytes;
}

FileResult ConvertTo(const Source& source, const Edits& edits, const StereoExport::Output& output,
    int nQuality, const CJpegScanlineWriter::Sink& sink, const QByteArray& appSegments)
{
    const StereoExport::Format& format = *output.pFormat;
    Plan plan;
    if (output.bPng || !makePlan(source, edits, format, plan))
        return failWith("this conversion cannot be streamed");
    Shared shared;
    try {
        for (int s = 0; s < plan.streams; ++s) {
            Ring& ring = shared.rings[s];
            ring.width = plan.pictureWidth[s];
            ring.capacity = plan.capacity[s];
            for (const Pass& pass : plan.passes[s])
                ring.total += pass.end - pass.begin;
            if (!plan.passes[s].empty())
                ring.pixels.resize(size_t(ring.width) * size_t(ring.capacity));
        }
        shared.held.assign(size_t(kFirstSlotRole + plan.encoders), 0);
        shared.encoderSlots.resize(size_t(plan.encoders));
        for (int j = 0; j < plan.encoders; ++j) {
            shared.encoderSlots[size_t(j)].run = j;
            shared.encoderSlots[size_t(j)].next = j * plan.runRows;
            shared.encoderSlots[size_t(j)].band.resize(size_t(plan.outWidth) * kBand);
        }
        shared.finished.resize(size_t(plan.runs));
    } catch (const std::bad_alloc&) {
        return FileResult::Failure(
            LoadError::TooLarge, QString(), QStringLiteral("too large for the memory"));
    }
    // Described as the whole-picture path describes it (StereoExport's JPS descriptor).
    const std::optional<JpsDescriptor::Descriptor> descriptor
        = output.bDescribed ? StereoExport::JpsDescriptorOf(format) : std::nullopt;
    const QByteArray segments = descriptor ? withJpsDescriptor(appSegments, *descriptor) : appSegments;
    JpegRestarts::CJoiner joiner(plan.outHeight, plan.intervalMcus, segments);
    shared.pJoiner = &joiner;
    shared.pSink = &sink;
    const QByteArray* const inputs[2] = { &source.first, &source.second };
    // As many threads as there are roles, from the program's pool. The calling thread takes part and
    // could do all of it alone, so a pool whose threads are all busy only makes it slower.
    int nRoles = plan.encoders;
    for (int s = 0; s < plan.streams; ++s)
        if (!plan.passes[s].empty())
            ++nRoles;
    (void)ThreadPool::ForEach(nRoles, [&](int) { work(inputs, plan, shared, nQuality); });
    if (shared.rings[0].failed || shared.rings[1].failed)
        return failWith("the picture is cut short or damaged");
    if (shared.encodeFailed || !shared.done || !joiner.Finish(sink))
        return failWith("the picture cannot be encoded");
    return {};
}

FileResult Convert(const Source& source, const Edits& edits, const StereoExport::Output& output, int nQuality,
    const QString& strOutputPath, const QByteArray& appSegments)
{
    if (!CanStream(source, edits, output))
        return failWith("this conversion cannot be streamed", strOutputPath);
    try {
        CFile file(strOutputPath, CFile::modeCreate | CFile::modeWrite);
        // The file raises; the encoder is C underneath, so the error waits here until it has stopped.
        std::optional<CFileException> writeError;
        const auto sink = [&](const char* data, qsizetype size) {
            try {
                file.Write(data, size);
                return true;
            } catch (const CFileException& e) {
                writeError = e;
                return false;
            } catch (...) {
                return false; // nothing may cross the encoder
            }
        };
        FileResult result = ConvertTo(source, edits, output, nQuality, sink, appSegments);
        if (writeError) {
            file.Abort();
            return FileResult::FileError(*writeError);
        }
        if (!result.Ok()) {
            file.Abort();
            return FileResult::Failure(result.Reason(), strOutputPath, result.Sentence());
        }
        file.Close();
    } catch (const CFileException& e) {
        return FileResult::FileError(e);
    }
    return {};
}

} // namespace StreamedConversion
