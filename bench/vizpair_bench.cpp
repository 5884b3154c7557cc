// Speed and memory figures of the engine and the view. Each figure is the ratio of the operation to
// a baseline that does the least work the operation could do, timed alternately in this process
// (median of several rounds), so that a noisy machine moves both sides alike. Absolute times are
// printed for information only.
//
//   vizpair_bench            full sizes (two eyes of 4000 x 3000 and so on)
//   vizpair_bench --tiny     every size divided by 50 and one round: checks that it all still runs
//   vizpair_bench --runs N   rounds per figure (default 7)
//   vizpair_bench --only W   only the figures whose name holds W (for profiling one of them)
//   vizpair_bench --window PROGRAM   also the figures of the program's window, timed from outside
//                            by polling the X screen (run under Xvfb; see WindowFigures below)

#include "engine/codec/ImageCodec.h"
#include "engine/codec/TurboJpegHandle.h"
#include "engine/core/FileException.h"
#include "engine/export/StereoExport.h"
#include "engine/export/StreamedConversion.h"
#include "engine/export/Wiggle.h"
#include "engine/formats/SpatialHeic.h"
#include "engine/pair/StereoPair.h"

#include "AlignFigures.h"
#include "BatchFigures.h"

#include "engine/core/ThreadPool.h"

#include "StereoScene.h"
#include "engine/align/DepthReport.h"
#include "view/DepthPanel.h"
#include "view/Resource.h"
#include "view/ViewDepth.h"
#include "view/ViewHistory.h"
#include "view/ViewTools.h"
#include "view/VizpairView.h"

#include <QKeyEvent>

#include <QApplication>
#include <QPainter>
#include <QWindow>

#include "ScreenProbe.h"

#include <X11/keysym.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <turbojpeg.h>

namespace {

// The engine's runner for the baselines too, so that both sides share out their work alike; a
// baseline whose task failed has measured nothing.
void onThreads(int nTasks, const std::function<void(int)>& task)
{
    if (!ThreadPool::ForEach(nTasks, task)) {
        std::fprintf(stderr, "vizpair_bench: a baseline's task failed\n");
        std::exit(1);
    }
}

struct Options {
    int divisor = 1;
    int runs = 7;
    QString only; // when set, only the figures whose name holds it
    QString program; // when set, the window figures of this program
    QString cli; // when set, the converter's whole-process figures with this program
};
Options g_options;

int sized(int full)
{
    return std::max(2, full / g_options.divisor);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figure {
    std::string name;
    double goal = 0; // 0: no goal, shown for information
    double ratio = 0; // or milliseconds, for a figure with a unit
    const char* unit = nullptr;
    std::string detail; // absolute figures, for information
    bool failed = false; // the operation itself did not work: the figure means nothing
};
std::vector<Figure> g_figures;
bool g_anyFailure = false;

void addFigure(const std::string& name, double goal, const std::vector<double>& op,
    const std::vector<double>& base, bool failed)
{
    Figure figure;
    figure.name = name;
    figure.goal = goal;
    const double a = median(op), b = median(base);
    figure.ratio = b > 0 ? a / b : 0;
    char text[96];
    std::snprintf(text, sizeof text, "%.2f ms / %.2f ms", a * 1e3, b * 1e3);
    figure.detail = text;
    figure.failed = failed;
    g_anyFailure = g_anyFailure || figure.failed;
    g_figures.push_back(figure);
    std::fprintf(stderr, "  %s: %.3f (%s)%s\n", name.c_str(), figure.ratio, text, failed ? " FAILED" : "");
}

bool wanted(const std::string& name)
{
    return g_options.only.isEmpty()
        || QString::fromStdString(name).contains(g_options.only, Qt::CaseInsensitive);
}

// Times the operation and the baseline alternately, one warm-up round of each first.
void timeRatio(const std::string& name, double goal, const std::function<void()>& operation,
    const std::function<void()>& baseline, const std::function<bool()>& check = {})
{
    if (!wanted(name))
        return;
    operation();
    baseline();
    std::vector<double> op, base;
    for (int i = 0; i < g_options.runs; ++i) {
        op.push_back(seconds(operation));
        base.push_back(seconds(baseline));
    }
    addFigure(name, goal, op, base, check && !check());
}

// A photograph-like picture: smooth gradients with a little noise, so that the JPEG codec does the
// work it does on real photographs (flat colour would make it unrealistically fast).
QImage photo(int w, int h, unsigned seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const int r = std::clamp((x * 255) / w + noise, 0, 255);
            const int g = std::clamp((y * 255) / h + noise, 0, 255);
            const int b = std::clamp(((x + y) * 127) / (w + h) + 64 + noise, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

bool writeJpeg(const QImage& image, const QString& path, int quality)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    return writer.write(image);
}

// A pair holding the two halves of a side-by-side JPEG made for it.
bool loadPair(CStereoPair& pair, const QString& dir, int eyeWidth, int eyeHeight)
{
    const QString path = QDir(dir).filePath(QStringLiteral("pair-%1x%2.jpg").arg(eyeWidth).arg(eyeHeight));
    if (!QFile::exists(path) && !writeJpeg(photo(2 * eyeWidth, eyeHeight, 7), path, 90))
        return false;
    CDC dc;
    pair.LoadSideBySide(path, &dc);
    return pair.m_bLoaded && pair.m_nWidth == eyeWidth && pair.m_nHeight == eyeHeight;
}

// Both eyes' bytes in one block, and a block to copy them to; both touched before timing. Copied in
// as many slices at once as the operation it is set against runs threads.
struct CopyBaseline {
    explicit CopyBaseline(size_t bytes, int threads = 1)
        : from(bytes, 1)
        , to(bytes, 2)
        , threads(threads)
    { }
    void operator()()
    {
        const size_t slice = (from.size() + size_t(threads) - 1) / size_t(threads);
        onThreads(threads, [&](int i) {
            const size_t begin = std::min(from.size(), size_t(i) * slice);
            std::memcpy(to.data() + begin, from.data() + begin, std::min(slice, from.size() - begin));
        });
    }
    std::vector<unsigned char> from, to;
    int threads;
};

// A copy of a picture into a fresh one got the way the engine gets its rasters, replacing (and so
// giving back) the copy before: what any operation that writes a new picture beside its source, as a
// quarter turn must while the old eyes are shown, cannot do with less.
struct FreshCopyBaseline {
    FreshCopyBaseline(int w, int h, int threads)
        : from(NewRasterImage(w, h))
        , threads(threads)
    {
        from.fill(0xFF336699u);
    }
    void operator()()
    {
        QImage fresh = NewRasterImage(from.width(), from.height());
        const auto* source = from.constBits();
        auto* target = fresh.bits();
        const size_t bytes = size_t(from.sizeInBytes());
        const size_t slice = (bytes + size_t(threads) - 1) / size_t(threads);
        onThreads(threads, [&](int i) {
            const size_t begin = std::min(bytes, size_t(i) * slice);
            std::memcpy(target + begin, source + begin, std::min(slice, bytes - begin));
        });
        to = std::move(fresh);
    }
    QImage from, to;
    int threads;
};

// The threads a quarter turn of the pair runs (CStereoPair::Turn): an even number, 2 to 8.
int turnThreads()
{
    return std::clamp(ThreadPool::CoreCount(), 2, 8) / 2 * 2;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The codec's floor for a load: the file's bytes decoded by TurboJPEG into fresh memory, got the way
// the engine gets its rasters (NewRasterImage), so that the figure weighs the engine's own work.
std::shared_ptr<QImage> turboDecode(const QByteArray& jpeg)
{
    const CTurboJpegHandle tj(CTurboJpegHandle::Decompressor);
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    std::shared_ptr<QImage> pixels;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    if (tj && tjDecompressHeader3(tj, data, jpeg.size(), &w, &h, &subsampling, &colorspace) == 0) {
        pixels = std::make_shared<QImage>(NewRasterImage(w, h));
        if (pixels->isNull()
            || tjDecompress2(tj, data, jpeg.size(), pixels->bits(), w, 0, h, TJPF_BGRX, 0) != 0)
            pixels.reset();
    }
    return pixels;
}

QByteArray turboEncode(const QRgb* pixels, int w, int h, qsizetype stride, int quality)
{
    const CTurboJpegHandle tj(CTurboJpegHandle::Compressor);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (tjCompress2(tj, reinterpret_cast<const unsigned char*>(pixels), w, int(stride * 4), h, TJPF_BGRX,
            &jpeg, &size, TJSAMP_420, quality, 0)
        == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    return bytes;
}

// A plain blocked quarter turn of w x h pixels into existing memory, counter-clockwise; the turned
// rows lie `stride` pixels apart (h for a whole picture, more for a band of it).
void plainTurn(const QRgb* src, QRgb* dst, int w, int h, qsizetype stride)
{
    constexpr int tile = 32;
    for (int y0 = 0; y0 < h; y0 += tile)
        for (int x0 = 0; x0 < w; x0 += tile)
            for (int y = y0; y < std::min(h, y0 + tile); ++y)
                for (int x = x0; x < std::min(w, x0 + tile); ++x)
                    dst[qsizetype(w - 1 - x) * stride + y] = src[qsizetype(y) * w + x];
}

// Times a load into a fresh pair against a baseline. Only the loads are timed: the pair (or the
// baseline's memory) is made before and released after each round, on both sides alike, so that
// neither figure carries the cost of giving memory back.
void loadRatio(const std::string& name, double goal, const std::function<void(CStereoPair&)>& load,
    const std::function<std::shared_ptr<void>()>& baseline)
{
    if (!wanted(name))
        return;
    bool loaded = true;
    std::vector<double> op, base;
    for (int i = 0; i <= g_options.runs; ++i) { // round 0 warms up
        auto pair = std::make_unique<CStereoPair>();
        const double a = seconds([&] { load(*pair); });
        loaded = loaded && pair->m_bLoaded;
        pair.reset();
        std::shared_ptr<void> held;
        const double b = seconds([&] { held = baseline(); });
        loaded = loaded && held;
        held.reset();
        if (i > 0) {
            op.push_back(a);
            base.push_back(b);
        }
    }
    addFigure(name, goal, op, base, !loaded);
}

QString sideBySidePath(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("pair-%1x%2.jpg").arg(sized(4000)).arg(sized(3000)));
}

void engineFigures(const QString& dir)
{
    const int w = sized(4000), h = sized(3000);
    CStereoPair pair;
    if (!loadPair(pair, dir, w, h)) {
        std::fprintf(stderr, "could not make the %d x %d pair\n", w, h);
        g_anyFailure = true;
        return;
    }
    // With an offset, so that there is composing to do (unedited, the loaded picture is the composite).
    pair.m_nMode = 0;
    pair.m_nShiftX = 1;
    CopyBaseline windows(size_t(w - 1) * h * 4 * 2);
    timeRatio(
        "Compose side by side with an offset / memcpy of the two windows", 1.25, [&] { pair.Compose(); },
        std::ref(windows),
        [&] { return pair.GetCompositeDC()->GetPixel(w - 1, 0) == pair.m_dcRight.GetPixel(0, 0); });
    pair.m_nShiftX = 0;
    pair.m_nMode = 1;
    CopyBaseline oneEye(size_t(w) * h * 4);
    timeRatio(
        "Compose anaglyph / memcpy of the one window it writes", 2.0, [&] { pair.Compose(); },
        std::ref(oneEye),
        [&] {
            return pair.GetCompositeDC()->GetPixel(0, 0)
                == ((pair.m_dcLeft.GetPixel(0, 0) & 0xFFFF0000u)
                    | (pair.m_dcRight.GetPixel(0, 0) & 0xFF00FFFFu));
        });
    pair.m_nMode = 0;
    pair.Compose();

    // Left then right, so that every other turn brings the pair back to its first shape.
    bool turnLeft = true;
    auto turn = [&] {
        if (turnLeft)
            pair.RotateLeft();
        else
            pair.RotateRight();
        turnLeft = !turnLeft;
    };
    auto turned
        = [&] { return pair.m_nWidth * pair.m_nHeight == w * h && pair.m_bmpLeft.Width() == pair.m_nWidth; };
    // Against the least work on as many threads as the turn runs: a copy of both eyes into a fresh
    // picture (the turn writes beside the eyes it shows until it is done); for information, the same
    // copy into memory that exists already and a plain turn of bands of rows into it.
    const int threads = turnThreads();
    FreshCopyBaseline freshCopy(2 * w, h, threads);
    timeRatio("quarter turn of both eyes / memcpy of both eyes into a fresh picture on as many threads ("
            + std::to_string(threads) + ")",
        1.5, turn, std::ref(freshCopy), turned);
    CopyBaseline threadedCopy(size_t(w) * h * 4 * 2, threads);
    timeRatio("quarter turn of both eyes / memcpy of both eyes into existing memory on as many threads", 0,
        turn, std::ref(threadedCopy), turned);
    {
        const QImage left = pair.m_bmpLeft.Image().copy(), right = pair.m_bmpRight.Image().copy();
        std::vector<QRgb> to(size_t(w) * h * 2, 0);
        const int lw = left.width(), lh = left.height();
        const int bands = threads / 2, band = (lh + bands - 1) / bands;
        timeRatio(
            "quarter turn of both eyes / plain turn into existing memory on as many threads", 0, turn,
            [&] {
                onThreads(threads, [&](int task) {
                    const QImage& eye = task % 2 ? right : left;
                    const int y0 = (task / 2) * band, rows = std::min(band, lh - y0);
                    if (rows > 0)
                        plainTurn(reinterpret_cast<const QRgb*>(eye.constScanLine(y0)),
                            to.data() + size_t(task % 2) * size_t(lw) * lh + y0, lw, rows, lh);
                });
            },
            turned);
    }

    // Save with an offset: two windows of (W - 5) x H, encoded at their own size. The floor: the same
    // windows encoded by TurboJPEG on two threads, straight from the eyes, and the bytes written the
    // way a save that must survive a crash writes them (QSaveFile: beside the target, synced, renamed
    // over it); the sync alone is about a fifth of the save.
    const int quality = 90;
    const QString savePath = QDir(dir).filePath(QStringLiteral("bench.vzp"));
    const QString floorPath = QDir(dir).filePath(QStringLiteral("floor.bin"));
    pair.m_nShiftX = 5;
    pair.Compose();
    int saved = 1;
    timeRatio(
        "SaveStereoFile with an offset / two threaded encodes of the windows and their durable write", 1.10,
        [&] { saved &= pair.SaveStereoFile(savePath, pair.m_nOutWidth, pair.m_nOutHeight, quality); },
        [&] {
            const int ow = pair.m_nOutWidth, oh = pair.m_nOutHeight;
            QByteArray first, second;
            std::thread other([&] {
                second = turboEncode(pair.m_bmpRight.Row(0), ow, oh, pair.m_bmpRight.Stride(), quality);
            });
            first = turboEncode(pair.m_bmpLeft.Row(0) + 5, ow, oh, pair.m_bmpLeft.Stride(), quality);
            other.join();
            QSaveFile file(floorPath);
            file.open(QIODevice::WriteOnly);
            file.write(first);
            file.write(second);
            file.commit();
        },
        [&] { return saved == 1; });
    QFile::remove(savePath);
    QFile::remove(floorPath);
}

void loadFigures(const QString& dir)
{
    const QString path = sideBySidePath(dir);
    const int w = sized(4000), h = sized(3000);
    // The two eyes as their own JPEGs, and a stereo file of them.
    const QString leftPath = QDir(dir).filePath(QStringLiteral("left.jpg"));
    const QString rightPath = QDir(dir).filePath(QStringLiteral("right.jpg"));
    const QString stereoPath = QDir(dir).filePath(QStringLiteral("pair.vzp"));
    {
        CStereoPair pair;
        CDC dc;
        pair.LoadSideBySide(path, &dc);
        if (!pair.m_bLoaded || !writeJpeg(pair.m_bmpLeft.Image(), leftPath, 90)
            || !writeJpeg(pair.m_bmpRight.Image(), rightPath, 90)
            || !pair.SaveStereoFile(stereoPath, w, h, 90)) {
            g_anyFailure = true;
            return;
        }
    }
    auto decodeFile = [](const QString& file) { return turboDecode(readAll(file)); };
    // Both decoded pictures, held until the clock has stopped; null when one failed.
    auto held = [](std::shared_ptr<QImage> a, std::shared_ptr<QImage> b = std::make_shared<QImage>()) {
        auto both = std::make_shared<std::pair<std::shared_ptr<QImage>, std::shared_ptr<QImage>>>(a, b);
        return a && b ? std::shared_ptr<void>(both) : std::shared_ptr<void>();
    };
    CDC dc;
    loadRatio(
        "LoadSideBySide of an 8000 x 3000 JPEG / TurboJPEG decode of the file into fresh memory", 1.10,
        [&](CStereoPair& pair) { pair.LoadSideBySide(path, &dc); }, [&] { return held(decodeFile(path)); });
    // For information: Qt's reader is slower than the codec's floor, so it flatters.
    loadRatio(
        "LoadSideBySide of an 8000 x 3000 JPEG / Qt's reader", 0,
        [&](CStereoPair& pair) { pair.LoadSideBySide(path, &dc); },
        [&] {
            auto image = std::make_shared<QImage>(QImageReader(path).read());
            return image->isNull() ? std::shared_ptr<void>() : std::shared_ptr<void>(image);
        });
    // The loads decode both eyes at once, so their floor does too.
    auto decodeBoth = [&](const QByteArray& first, const QByteArray& second) {
        std::shared_ptr<QImage> a, b;
        onThreads(2, [&](int i) { (i == 0 ? a : b) = turboDecode(i == 0 ? first : second); });
        return held(a, b);
    };
    loadRatio(
        "LoadPair of two 4000 x 3000 JPEGs / two TurboJPEG decodes on two threads", 1.05,
        [&](CStereoPair& pair) { pair.LoadPair(leftPath, rightPath, &dc); },
        [&] { return decodeBoth(readAll(leftPath), readAll(rightPath)); });
    loadRatio(
        "LoadStereoFile of the pair / the same two decodes on two threads", 1.05,
        [&](CStereoPair& pair) { pair.LoadStereoFile(stereoPath, &dc); },
        [&] {
            const QByteArray bytes = readAll(stereoPath);
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 14;
            const qsizetype first = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
            return decodeBoth(bytes.left(first), bytes.mid(first));
        });
}

long processKb(const QString& pid, const char* field);
void addAbsolute(const std::string& name, double goal, const char* unit, std::vector<double> values,
    bool failed, const std::string& detail);

long statusKb(const char* field)
{
    return processKb(QStringLiteral("self"), field);
}

const StereoExport::Format& formatNamed(const char* name)
{
    return *StereoExport::Find(QLatin1String(name));
}

// The streamed conversion of a side-by-side JPEG file into a JPEG file of the format, unedited. With
// bDurable the file is written as the engine writes its outputs (StreamedConversion::Convert: beside
// the target, synced, moved over it); else with a plain write, as a bare program writes.
// A second input (the right eye's JPEG) makes it a join of two files.
bool streamFile(const QString& input, const QString& output, const char* format, int quality, bool bDurable,
    const QString& right = QString())
{
    StreamedConversion::Source source;
    ResultOf<QByteArray> read = ImageCodec::ReadFile(input);
    source.first = std::move(read).Value();
    if (read.Ok() && !right.isEmpty()) {
        read = ImageCodec::ReadFile(right);
        source.second = std::move(read).Value();
    }
    if (!read.Ok())
        return false;
    if (bDurable)
        return StreamedConversion::Convert(source, {}, StereoExport::OutputFor(output, formatNamed(format)), quality, output).Ok();
    QFile file(output);
    return file.open(QIODevice::WriteOnly)
        && StreamedConversion::ConvertTo(
            source, {}, StereoExport::OutputFor(formatNamed(format)), quality, [&](const char* data, qsizetype size) {
                return file.write(data, size) == size;
            }).Ok();
}

// A side-by-side JPEG to an anaglyph JPEG by the streamed path, against the floor a program reaches with
// the bare codec on one thread: the file decoded whole, one eye's worth of pixels encoded, the bytes
// written. Both write plainly: the sync of a durable write costs both sides the same (and varies most
// from run to run); the save figure above weighs it. The memory figure streams with the durable write.
void streamFigures(const QString& dir, const QString& self)
{
    const int w = sized(4000), h = sized(3000);
    const QString input = sideBySidePath(dir);
    const QString output = QDir(dir).filePath(QStringLiteral("streamed.jpg"));
    const QString floorOutput = QDir(dir).filePath(QStringLiteral("floor.jpg"));
    const int quality = 90;
    auto floor = [&] {
        const std::shared_ptr<QImage> picture = turboDecode(readAll(input));
        const QByteArray jpeg = picture ? turboEncode(reinterpret_cast<const QRgb*>(picture->constBits()), w,
                                    h, 2 * qsizetype(w), quality)
                                        : QByteArray();
        QFile file(floorOutput);
        if (file.open(QIODevice::WriteOnly))
            file.write(jpeg);
    };
    for (const char* format : { "anaglyph", "dubois" }) {
        bool ok = true;
        timeRatio(
            std::string("side-by-side JPEG to ") + format
                + " JPEG streamed, 4000 x 3000 eyes / bare TurboJPEG decode then encode on one thread",
            std::strcmp(format, "anaglyph") == 0 ? 0.80 : 1.10,
            [&] { ok = streamFile(input, output, format, quality, false) && ok; }, floor, [&] { return ok; });
    }

    // A join of two files: the floor decodes both at once into the halves of one picture (as the
    // loads do), then encodes it on one thread and writes it.
    const QString left = QDir(dir).filePath(QStringLiteral("left.jpg"));
    const QString right = QDir(dir).filePath(QStringLiteral("right.jpg"));
    QImage joined = NewRasterImage(2 * w, h);
    auto joinFloor = [&] {
        const QByteArray eyes[2] = { readAll(left), readAll(right) };
        onThreads(2, [&](int i) {
            const CTurboJpegHandle tj(CTurboJpegHandle::Decompressor);
            tjDecompress2(tj, reinterpret_cast<const unsigned char*>(eyes[i].constData()),
                static_cast<unsigned long>(eyes[i].size()), joined.bits() + size_t(i) * size_t(w) * 4, w,
                int(joined.bytesPerLine()), h, TJPF_BGRX, 0);
        });
        const QByteArray jpeg = turboEncode(
            reinterpret_cast<const QRgb*>(joined.constBits()), 2 * w, h, joined.bytesPerLine() / 4, quality);
        QFile file(floorOutput);
        if (file.open(QIODevice::WriteOnly))
            file.write(jpeg);
    };
    bool joinedOk = QFile::exists(left) && QFile::exists(right) && !joined.isNull();
    timeRatio(
        "left + right JPEGs to side-by-side JPEG streamed, 4000 x 3000 eyes / both decodes on two threads "
        "then the encode",
        1.10, [&] { joinedOk = streamFile(left, output, "sbs", quality, false, right) && joinedOk; },
        joinFloor, [&] { return joinedOk; });

    const std::string name
        = "whole-process peak memory streaming a side-by-side JPEG of 4000 x 3000 eyes to an "
          "anaglyph JPEG";
    if (!wanted(name))
        return;
    std::vector<double> peaks;
    bool failed = false;
    for (int i = 0; i < std::min(g_options.runs, 3) && !failed; ++i) {
        QProcess child;
        child.start(self, { QStringLiteral("--stream-memory-child"), input, output });
        failed = !child.waitForFinished(120000) || child.exitCode() != 0;
        if (!failed)
            peaks.push_back(child.readAllStandardOutput().trimmed().toDouble() / 1024);
    }
    char text[96];
    std::snprintf(text, sizeof text, "VmHWM of the process; the input picture is %.1f MB of pixels",
        double(2 * w) * h * 4 / (1 << 20));
    addAbsolute(name, 40, "MB", peaks, failed, text);
}

// A process that only streams the conversion: its peak resident memory in kilobytes, or an exit status
// other than 0.
int streamMemoryChild(const char* input, const char* output)
{
    if (!streamFile(QString::fromLocal8Bit(input), QString::fromLocal8Bit(output), "anaglyph", 90, true))
        return 4;
    std::printf("%ld\n", statusKb("VmHWM"));
    return 0;
}

// In a child process, so that nothing the parent allocated before is in the figure: resets the peak
// to the present, loads, and prints "before peak" in kilobytes.
int memoryChild(const QString& path)
{
    CStereoPair pair; // constructed first: its start-up is not part of loading
    CDC dc;
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return 3;
    clearRefs.close();
    const long before = statusKb("VmRSS");
    pair.LoadSideBySide(path, &dc);
    const long peak = statusKb("VmHWM");
    std::printf("%ld %ld\n", before, peak);
    return pair.m_bLoaded ? 0 : 4;
}

void memoryFigure(const QString& dir, const QString& self)
{
    const int w = sized(4000), h = sized(3000);
    const QString path = sideBySidePath(dir);
    const std::string name
        = "peak resident growth of the engine loading an 8000 x 3000 JPEG / its raw pixels";
    if (!wanted(name))
        return;
    std::vector<double> ratios;
    long before = 0, peak = 0;
    bool ok = true;
    for (int i = 0; i < std::min(g_options.runs, 3); ++i) {
        QProcess child;
        child.start(self, { QStringLiteral("--memory-child"), path });
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            ok = false;
            break;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 2) {
            ok = false;
            break;
        }
        before = fields[0].toLong();
        peak = fields[1].toLong();
        ratios.push_back(double(peak - before) * 1024 / (double(2 * w) * h * 4));
    }
    Figure figure;
    figure.name = name;
    figure.goal = 1.25;
    figure.failed = !ok;
    figure.ratio = ok ? median(ratios) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "%.1f MB more; picture %.1f MB", double(peak - before) / 1024,
        double(2 * w) * h * 4 / (1024 * 1024));
    figure.detail = text;
    g_anyFailure = g_anyFailure || figure.failed;
    g_figures.push_back(figure);
    std::fprintf(stderr, "  %s: %.3f (%s)%s\n", figure.name.c_str(), figure.ratio, text, ok ? "" : " FAILED");
}

// The real view in a window of 1920 x 1080; each round repaints it once.
struct ViewRig {
    ViewRig()
    {
        view.resize(sized(1920), sized(1080));
        view.show();
        // A window that is not exposed yet skips its paints.
        for (int i = 0; i < 100 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void repaint() { view.viewport()->repaint(); }
    void setScale(int zoomIndex)
    {
        view.m_bFitWindow = false;
        view.m_nZoomIndex = zoomIndex;
        view.m_fScale = CMyVizpairView::s_zoomTable[zoomIndex];
        repaint();
    }
    // The paint really drew the picture: the middle of a frame is not the black of an empty window.
    bool drawsPicture()
    {
        QImage frame(view.viewport()->size(), QImage::Format_RGB32);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        view.OnDraw(&painter);
        painter.end();
        return view.windowHandle()->isExposed()
            && frame.pixel(frame.width() / 2, frame.height() / 2) != 0xFF000000u;
    }
    CMyVizpairView view;
};

int zoomIndexOf(float scale)
{
    for (int i = 0; i < CMyVizpairView::kZoomSteps; ++i)
        if (CMyVizpairView::s_zoomTable[i] == scale)
            return i;
    return CMyVizpairView::kActualSizeIndex;
}

void viewFigures(const QString& dir)
{
    ViewRig big, small;
    if (!loadPair(big.view.m_pair, dir, sized(6000), sized(4000))
        || !loadPair(small.view.m_pair, dir, sized(1000), sized(750))) {
        std::fprintf(stderr, "could not make the view's pairs\n");
        g_anyFailure = true;
        return;
    }
    big.view.Tools().OnCropFree();
    small.view.Tools().OnCropFree();
    big.repaint();
    small.repaint();
    timeRatio(
        "view repaint in crop mode, 2 x 6000 x 4000 / 2 x 1000 x 750", 1.5, [&] { big.repaint(); },
        [&] { small.repaint(); },
        [&] {
            return big.view.m_bCropMode && small.view.m_bCropMode && big.drawsPicture()
                && small.drawsPicture();
        });
    big.view.Tools().OnCropReset();

    {
        // What a user waits for after a nudge: the edit, the recompose and the repaint, in fit mode.
        ViewRig fit;
        if (!loadPair(fit.view.m_pair, dir, sized(4000), sized(3000))) {
            g_anyFailure = true;
            return;
        }
        fit.view.OnCmdMsg(ID_VIEW_FIT_WINDOW);
        fit.repaint();
        CopyBaseline copy(size_t(sized(4000)) * sized(3000) * 4 * 2);
        bool right = true;
        timeRatio(
            "view nudge, recompose and repaint in fit mode, 2 x 4000 x 3000 / memcpy of both eyes", 3.0,
            [&] {
                if (right)
                    fit.view.OnCmdMsg(ID_SHIFT_RIGHT);
                else
                    fit.view.OnCmdMsg(ID_SHIFT_LEFT);
                right = !right;
                fit.repaint();
            },
            std::ref(copy), [&] { return fit.view.m_bFitWindow && fit.drawsPicture(); });
    }

    ViewRig at4, at1;
    if (!loadPair(at4.view.m_pair, dir, sized(6000), sized(4000))
        || !loadPair(at1.view.m_pair, dir, sized(6000), sized(4000))) {
        g_anyFailure = true;
        return;
    }
    at4.setScale(zoomIndexOf(4.0f));
    at1.setScale(zoomIndexOf(1.0f));
    timeRatio(
        "view repaint at scale 4.0 / at scale 1.0", 1.5, [&] { at4.repaint(); }, [&] { at1.repaint(); },
        [&] {
            return at4.view.m_fScale == 4.0f && at1.view.m_fScale == 1.0f && at4.drawsPicture()
                && at1.drawsPicture();
        });
}

// What a user waits for with 查看 > 深度 open: each key of a run of nudges (up, right, down, left, so
// that both the measured rows and the parallax alone change) from the key's event to the repaint's
// end, on two 12 MP eyes of a drawn scene with depth. Keys come at a typing pace; what the panel
// measures between them is not timed, only whether it ends up with the figures of the last state.
void depthPanelFigure(const QString& dir)
{
    const std::string name = "view: key to screen with the depth panel open, 2 x 4000 x 3000, slowest key";
    if (!wanted(name))
        return;
    const int w = sized(4000), h = sized(3000);
    const StereoScene scene(w, h);
    const QString left = QDir(dir).filePath(QStringLiteral("depth-left.jpg"));
    const QString right = QDir(dir).filePath(QStringLiteral("depth-right.jpg"));
    ViewRig rig;
    CDepthPanel panel;
    QObject::connect(&rig.view, &CMyVizpairView::depthChanged, &panel, &CDepthPanel::SetReport);
    bool ok = writeJpeg(scene.Eye(0), left, 90) && writeJpeg(scene.Eye(1), right, 90);
    if (ok) {
        CDC dc;
        rig.view.m_pair.LoadPair(left, right, &dc);
        ok = rig.view.m_pair.m_bLoaded;
    }
    if (!ok) {
        addAbsolute(name, 20, "ms", {}, true, "could not make the pair");
        return;
    }
    rig.view.History().OnPictureLoaded(true);
    rig.view.Depth().SetDepthFollowed(true);
    rig.repaint();
    // The first key comes once the panel shows its figures, as it does for a user who opened it.
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rig.view.Depth().IsDepthMeasuring() && std::chrono::steady_clock::now() < shown)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int keys[] = { Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left };
    std::vector<double> times;
    for (int i = 0; i < 4 * std::max(2, g_options.runs); ++i) {
        QKeyEvent press(QEvent::KeyPress, keys[i % 4], Qt::NoModifier);
        times.push_back(seconds([&] {
            QApplication::sendEvent(&rig.view, &press);
            rig.repaint();
        }) * 1e3);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The panel's last figures are those of the pair as it is now, however its measures overlapped.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const DepthReport direct = DepthReport::Of(rig.view.m_pair);
    CDepthPanel expected;
    expected.SetReport(direct, true);
    auto same = [&] {
        for (const char* row : { "near", "far", "span", "rows" })
            if (panel.RowText(QLatin1String(row)) != expected.RowText(QLatin1String(row)))
                return false;
        return true;
    };
    while (!same() && std::chrono::steady_clock::now() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool failed = !same() || rig.view.m_pair.m_nShiftX != 0 || rig.view.m_pair.m_nShiftY != 0;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double slowestVertical = 0, slowestHorizontal = 0;
    for (size_t i = 0; i < times.size(); ++i)
        (i % 2 == 0 ? slowestVertical : slowestHorizontal)
            = std::max(i % 2 == 0 ? slowestVertical : slowestHorizontal, times[i]);
    char text[200];
    std::snprintf(text, sizeof text,
        "%zu keys: median %.1f ms, slowest up or down %.1f ms, left or right %.1f ms; panel near %s",
        times.size(), median(times), slowestVertical, slowestHorizontal,
        qPrintable(panel.RowText(QStringLiteral("near"))));
    addAbsolute(name, 20, "ms", { sorted.back() }, failed, text);
}

// No one presses a key sooner than this after the picture shows; the window runs meanwhile.
void glance()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The first F9 after a picture opens (and the first after a quarter turn), from the key's event to
// the repaint's end, each on a pair that was never edited: every round opens the picture again, so
// that no figure is a later, warmer key.
void firstAnaglyphFigure(const QString& dir)
{
    const std::string name
        = "view: first F9 after opening (or after a turn), 8000 x 3000 JPEG, key to repaint, slowest";
    if (!wanted(name))
        return;
    const int w = sized(4000), h = sized(3000);
    ViewRig rig;
    std::vector<double> opened, turned;
    bool failed = false;
    auto f9 = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        const double t = seconds([&] {
            QApplication::sendEvent(&rig.view, &press);
            rig.repaint();
        }) * 1e3;
        failed = failed || rig.view.m_pair.m_nMode != CStereoPair::Anaglyph || !rig.drawsPicture();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QApplication::sendEvent(&rig.view, &back);
        rig.repaint();
        return t;
    };
    for (int i = 0; i < std::max(3, g_options.runs) && !failed; ++i) {
        if (!loadPair(rig.view.m_pair, dir, w, h)) {
            failed = true;
            break;
        }
        rig.view.History().OnPictureLoaded(true);
        rig.repaint();
        glance();
        opened.push_back(f9());
        rig.view.OnCmdMsg(ID_ROTATE_CW);
        rig.repaint();
        glance();
        turned.push_back(f9());
    }
    char text[160];
    std::snprintf(text, sizeof text,
        "after opening %.1f ms (slowest %.1f), after a turn %.1f ms (slowest %.1f)",
        opened.empty() ? 0.0 : median(opened),
        opened.empty() ? 0.0 : *std::max_element(opened.begin(), opened.end()),
        turned.empty() ? 0.0 : median(turned),
        turned.empty() ? 0.0 : *std::max_element(turned.begin(), turned.end()));
    // Every first F9 counts: the slowest of them is the figure.
    std::vector<double> both = opened;
    both.insert(both.end(), turned.begin(), turned.end());
    addAbsolute(name, 40, "ms",
        both.empty() ? both : std::vector<double> { *std::max_element(both.begin(), both.end()) }, failed,
        text);
}

// The first quarter turn after a picture opens, from the command to the repaint's end, each on a
// pair opened again and never edited, so that no figure is a later, warmer turn; beside it, for
// information, the turns that follow on the same pair.
void firstTurnFigure(const QString& dir)
{
    const int rounds = std::max(3, g_options.runs);
    const std::string name
        = "view: first quarter turn after opening an 8000 x 3000 JPEG, command to repaint, "
          "slowest of "
        + std::to_string(rounds) + " opens";
    if (!wanted(name))
        return;
    const int w = sized(4000), h = sized(3000);
    ViewRig rig;
    std::vector<double> first, later;
    bool failed = false;
    auto turn = [&](bool clockwise) {
        return seconds([&] {
            rig.view.OnCmdMsg(clockwise ? ID_ROTATE_CW : ID_ROTATE_CCW);
            rig.repaint();
        }) * 1e3;
    };
    for (int i = 0; i < rounds && !failed; ++i) {
        if (!loadPair(rig.view.m_pair, dir, w, h)) {
            failed = true;
            break;
        }
        rig.view.History().OnPictureLoaded(true);
        rig.repaint();
        glance();
        first.push_back(turn(true));
        // The eyes stand upright now: each as wide as it was high.
        failed = rig.view.m_pair.m_nWidth != h || rig.view.m_pair.m_nHeight != w || !rig.drawsPicture();
        for (int k = 0; k < 3 && !failed; ++k) {
            glance();
            later.push_back(turn(k % 2 != 0));
        }
    }
    char text[160];
    std::snprintf(text, sizeof text,
        "first after opening: median %.1f ms; the turns after it: median %.1f ms",
        first.empty() ? 0.0 : median(first), later.empty() ? 0.0 : median(later));
    addAbsolute(name, 40, "ms",
        first.empty() ? first : std::vector<double> { *std::max_element(first.begin(), first.end()) }, failed,
        text);
}

// The program's own window, timed from outside as a user sees it. Under Xvfb the benchmark starts
// the program with an 8000 x 3000 side-by-side picture and polls one screen pixel until the picture's
// colour is there; then it turns the pair with the turn keys (Ctrl+R, Ctrl+Shift+R) and polls the
// same pixel until the turned picture's colour replaces it. Each eye is magenta with a green
// lower-left quarter; in the fitted view the program opens with, the probed pixel lies in the upper
// left quarter of the left eye both before a clockwise turn (magenta) and after it (green, the lower
// left quarter turned up). The peak resident memory of the program is read from /proc once
// the picture is on screen.
bool isMagenta(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) > 150;
}
bool isGreen(QRgb p)
{
    return qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 100;
}

QImage windowPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    unsigned state = 12345;
    const int eye = w / 2;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27) - 16;
            const bool green = x % eye < eye / 2 && y >= h / 2;
            row[x] = green ? qRgb(30 + noise, 200 + noise, 40 + noise)
                           : qRgb(220 + noise, 30 + noise, 210 + noise);
        }
    }
    return image;
}

void addAbsolute(const std::string& name, double goal, const char* unit, std::vector<double> values,
    bool failed, const std::string& detail)
{
    Figure figure;
    figure.name = name;
    figure.goal = goal;
    figure.unit = unit;
    figure.ratio = values.empty() ? 0 : median(values);
    figure.failed = failed || values.empty();
    figure.detail = detail;
    g_anyFailure = g_anyFailure || figure.failed;
    g_figures.push_back(figure);
    std::fprintf(stderr, "  %s: %.2f %s%s\n", name.c_str(), figure.ratio, unit ? unit : "",
        figure.failed ? " FAILED" : "");
}

// A field of /proc/PID/status, in kilobytes; -1 when it cannot be read.
long processKb(const QString& pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// A spatial HEIC of two 4000 x 3000 eyes (12 MP each), HEVC-coded on all cores, from the eyes' pixels
// to the file's bytes with its stereo pair group, read back as the writer checks it.
void heicFigure()
{
    const std::string name = "spatial HEIC: encode two 12 MP eyes";
    if (!wanted(name))
        return;
    const int w = sized(4000), h = sized(3000);
    const SpatialHeic::Eye left { photo(w, h, 11), {}, {} }, right { photo(w, h, 12), {}, {} };
    SpatialHeic::WriteOptions options;
    options.quality = 90;
    // The encoder's plugins load on first use: not part of any round.
    SpatialHeic::Write({ photo(64, 64, 1), {}, {} }, { photo(64, 64, 2), {}, {} }, options);
    std::vector<double> times;
    bool failed = false;
    qsizetype bytes = 0;
    for (int i = 0; i < g_options.runs && !failed; ++i) {
        QByteArray file;
        times.push_back(seconds([&] { file = SpatialHeic::Write(left, right, options).Value(); }) * 1e3);
        failed = file.isEmpty();
        bytes = file.size();
    }
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d eyes at quality 90: %.2f MB", w, h, double(bytes) / (1 << 20));
    addAbsolute(name, 3000, "ms", times, failed, text);
}

// The same two eyes at the converter's default quality (95) against what a user would run instead:
// heif-enc with the same x265 preset and parameters at the libheif quality that 95 maps onto, both
// eyes given as uncompressed PNGs into one file (heif-enc puts them there as two pictures, with no
// stereo group); heif-enc decodes them and turns them into YUV in its time, as the engine does from
// the eyes' pixels in its own.
bool runProgram(const QString& program, const QStringList& arguments);
void heicPeerFigure(const QString& dir)
{
    const std::string name = "spatial HEIC at the converter's default quality 95: encode two 12 MP eyes / "
                             "heif-enc of both eyes as PNGs into one file, same x265 preset";
    if (!wanted(name))
        return;
    if (!QFile::exists(QStringLiteral("/usr/bin/heif-enc"))) {
        std::fprintf(stderr, "  no heif-enc: the HEIC encode is not set against it\n");
        return;
    }
    const int w = sized(4000), h = sized(3000);
    const SpatialHeic::Eye left { photo(w, h, 11), {}, {} }, right { photo(w, h, 12), {}, {} };
    SpatialHeic::WriteOptions options;
    options.quality = 95;
    const QString leftPng = QDir(dir).filePath(QStringLiteral("heic-left.png"));
    const QString rightPng = QDir(dir).filePath(QStringLiteral("heic-right.png"));
    const QString peerOut = QDir(dir).filePath(QStringLiteral("heic-peer.heic"));
    bool ok = left.image.save(leftPng, "PNG", 100)
        && right.image.save(rightPng, "PNG", 100); // stored, not deflated
    QStringList arguments { QStringLiteral("-q"),
        QString::number(SpatialHeic::EncoderQuality(options.quality)), QStringLiteral("-p"),
        QStringLiteral("preset=ultrafast") };
    for (const char* parameter : { "x265:rect=0", "x265:amp=0", "x265:rskip=1", "x265:limit-modes=1" })
        arguments << QStringLiteral("-p") << QLatin1String(parameter);
    arguments << QStringLiteral("-o") << peerOut << leftPng << rightPng;
    qsizetype bytes = 0;
    timeRatio(
        name, 1.00,
        [&] {
            const QByteArray file = SpatialHeic::Write(left, right, options).Value();
            ok = ok && !file.isEmpty();
            bytes = file.size();
        },
        [&] { ok = runProgram(QStringLiteral("/usr/bin/heif-enc"), arguments) && ok; }, [&] { return ok; });
    if (!g_figures.empty() && g_figures.back().name == name) {
        char text[96];
        std::snprintf(text, sizeof text, "; %.2f MB / %.2f MB", double(bytes) / (1 << 20),
            double(QFileInfo(peerOut).size()) / (1 << 20));
        g_figures.back().detail += text;
    }
}

// The left eye's depth map at full size from two 12 MP eyes: the right eye the left one moved 2 % of
// the width, with a nearer block moved twice as far.
void depthMapFigure()
{
    const std::string name = "depth map: the left eye's depth of two 12 MP eyes";
    if (!wanted(name))
        return;
    const int w = sized(4000), h = sized(3000);
    // Blocks of 8 pixels: texture the matcher sees on its reduced copies.
    const QImage left = photo(std::max(1, w / 8), std::max(1, h / 8), 21).scaled(w, h);
    QImage right(w, h, QImage::Format_RGB32);
    {
        QPainter painter(&right);
        painter.drawImage(-w / 50, 0, left);
        painter.drawImage(QPointF(w / 4 - w / 25, h / 4), left, QRectF(w / 4, h / 4, w / 3, h / 3));
    }
    const StereoExport::Format& format = *StereoExport::Find(QStringLiteral("depth"));
    std::vector<double> times;
    bool failed = false;
    double near = 0, rest = 0;
    for (int i = 0; i < g_options.runs && !failed; ++i) {
        QImage depth;
        times.push_back(seconds([&] { depth = StereoExport::Compose(format, left, right); }) * 1e3);
        failed = depth.size() != left.size();
        // The nearer block must come out nearer than the rest.
        if (!failed) {
            const auto meanOf = [&](const QRect& area) {
                double sum = 0;
                for (int y = area.top(); y <= area.bottom(); y += 4)
                    for (int x = area.left(); x <= area.right(); x += 4)
                        sum += depth.constScanLine(y)[x];
                return sum / (double(area.width() / 4 + 1) * (area.height() / 4 + 1));
            };
            const QRect block(w / 4 + w / 30, h / 4 + h / 30, w / 3 - w / 15, h / 3 - h / 15);
            near = meanOf(block);
            rest = meanOf(QRect(w / 10, 2 * h / 3 + h / 20, w * 8 / 10, h / 4));
            failed = !(near > rest + 50);
        }
    }
    char text[96];
    std::snprintf(
        text, sizeof text, "%d x %d eyes, grey PNG not included; block %.0f, rest %.0f", w, h, near, rest);
    addAbsolute(name, 1500, "ms", times, failed, text);
}

// Runs a program to its end; false when it could not start or failed.
bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A photograph-like eye for the wiggles: a sky-like flat gradient above, a ground of broad tinted
// areas below and a few sharp-edged shapes, with film grain of the given strength (0: none).
QImage wiggleEye(int w, int h, unsigned seed, int grain)
{
    QImage image(w, h, QImage::Format_RGB32);
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int r, g, b;
            if (y < h * 2 / 5) {
                r = 120 + 40 * y / h;
                g = 160 + 50 * y / h;
                b = 230 - 20 * x / w;
            } else {
                const int band = (x * 5 / w + y * 3 / h) % 4;
                static const int tones[4][3]
                    = { { 96, 120, 60 }, { 140, 110, 80 }, { 70, 90, 50 }, { 180, 170, 150 } };
                r = tones[band][0] + 30 * (x % (w / 5 + 1)) / (w / 5 + 1);
                g = tones[band][1] + 20 * (y % (h / 3 + 1)) / (h / 3 + 1);
                b = tones[band][2];
            }
            const int cx = (x - w / 3 - int(seed % 7) * w / 100), cy = y - h / 2;
            if (cx * cx + cy * cy < (h / 6) * (h / 6)) {
                r = 200 - 60 * cy / (h / 6 + 1);
                g = 60;
                b = 50;
            }
            if (grain > 0) {
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 24) % (2 * grain + 1) - grain;
                r += noise;
                g += noise;
                b += noise;
            }
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// Peak signal-to-noise ratio of a picture against the eye it came from, over R, G and B; 0 when the
// sizes differ.
double psnr(const QImage& eye, const QImage& frame)
{
    if (eye.size() != frame.size())
        return 0;
    const QImage a = eye.convertToFormat(QImage::Format_RGB32),
                 b = frame.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(p[x]) - qRed(q[x]), dg = qGreen(p[x]) - qGreen(q[x]),
                      db = qBlue(p[x]) - qBlue(q[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// The two frames of a GIF file, read back by Qt's reader.
std::vector<QImage> gifFrames(const QString& path)
{
    std::vector<QImage> frames;
    QImageReader reader(path, "gif");
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames.push_back(frame);
    return frames;
}

// The wiggle GIF against ImageMagick's `convert -delay 15 -loop 0 L R out.gif` (its inputs as PPM,
// the cheapest for it to read): the time of the encode, the file's size and each frame's PSNR
// against its eye.
void wiggleFigures(const QString& dir)
{
    const std::string prefix = "wiggle GIF";
    if (!QFile::exists(QStringLiteral("/usr/bin/convert"))) {
        std::fprintf(stderr, "  no ImageMagick (convert): the wiggle GIF is not set against it\n");
        return;
    }
    struct Case {
        const char* name;
        int w, h, grain;
    };
    const Case cases[] = { { "1200 x 900", 1200, 900, 3 }, { "4000 x 3000 with grain", 4000, 3000, 12 } };
    for (const Case& c : cases) {
        const std::string name = prefix + ", " + c.name;
        if (!wanted(name))
            continue;
        const int w = sized(c.w), h = sized(c.h);
        const QImage left = wiggleEye(w, h, 1, c.grain), right = wiggleEye(w, h, 2, c.grain);
        const QString leftPath = QDir(dir).filePath(QStringLiteral("wiggle-l.ppm"));
        const QString rightPath = QDir(dir).filePath(QStringLiteral("wiggle-r.ppm"));
        const QString ours = QDir(dir).filePath(QStringLiteral("wiggle-ours.gif"));
        const QString peer = QDir(dir).filePath(QStringLiteral("wiggle-peer.gif"));
        bool ok = left.save(leftPath, "ppm") && right.save(rightPath, "ppm");
        QByteArray bytes;
        timeRatio(
            name + ": encode / ImageMagick convert", 0.33,
            [&] {
                bytes = Wiggle::EncodeGif(left, right, 150).Value();
                ok = ok && !bytes.isEmpty();
            },
            [&] {
                ok = runProgram(QStringLiteral("/usr/bin/convert"),
                         { QStringLiteral("-delay"), QStringLiteral("15"), QStringLiteral("-loop"),
                             QStringLiteral("0"), leftPath, rightPath, peer })
                    && ok;
            },
            [&] { return ok; });
        QFile file(ours);
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        const std::vector<QImage> oursFrames = gifFrames(ours), peerFrames = gifFrames(peer);
        const bool read = ok && oursFrames.size() == 2 && peerFrames.size() == 2;
        double worstDeficit = -99;
        std::string detail;
        for (size_t i = 0; read && i < 2; ++i) {
            const QImage& eye = i == 0 ? left : right;
            const double a = psnr(eye, oursFrames[i]), b = psnr(eye, peerFrames[i]);
            worstDeficit = std::max(worstDeficit, b - a);
            char text[64];
            std::snprintf(text, sizeof text, "%sframe %zu: %.2f dB / %.2f dB", i ? "; " : "", i + 1, a, b);
            detail += text;
        }
        addAbsolute(
            name + ": ImageMagick's PSNR less ours, worse frame", 1.0, "dB", { worstDeficit }, !read, detail);
        const double peerSize = double(QFileInfo(peer).size());
        char text[64];
        std::snprintf(
            text, sizeof text, "%.2f MB / %.2f MB", double(bytes.size()) / (1 << 20), peerSize / (1 << 20));
        addAbsolute(name + ": file size / ImageMagick's", 1.0, nullptr,
            { peerSize > 0 ? double(bytes.size()) / peerSize : 0 }, !read || peerSize <= 0, text);
    }
}

// The converter as its users run it, whole processes timed alternately against a peer's. Eyes are
// 6000 x 4000 unless the figure says otherwise.
void converterFigures(const QString& dir)
{
    const QString cli = g_options.cli;
    const int w = sized(6000), h = sized(4000);
    const QString left = QDir(dir).filePath(QStringLiteral("join-left.jpg"));
    const QString right = QDir(dir).filePath(QStringLiteral("join-right.jpg"));
    const QString mpo = QDir(dir).filePath(QStringLiteral("join.mpo"));
    const QString out = QDir(dir).filePath(QStringLiteral("join-out.jpg"));
    const QString peerOut = QDir(dir).filePath(QStringLiteral("join-peer.jpg"));
    const bool made = writeJpeg(photo(w, h, 21), left, 90) && writeJpeg(photo(w, h, 22), right, 90)
        && runProgram(cli, { left, right, QStringLiteral("-o"), mpo });
    // The floor of a join: both decodes at once into the halves (or the upper and lower half) of one
    // picture, as the loads do, then the encode on one thread and the bytes written.
    QImage joined;
    auto joinFloor = [&](bool stacked) {
        const QByteArray eyes[2] = { readAll(left), readAll(right) };
        if (joined.isNull() || joined.width() != (stacked ? w : 2 * w))
            joined = stacked ? NewRasterImage(w, 2 * h) : NewRasterImage(2 * w, h);
        onThreads(2, [&](int i) {
            tjhandle tj = tjInitDecompress();
            uchar* target = stacked ? joined.scanLine(i * h) : joined.bits() + size_t(i) * size_t(w) * 4;
            tjDecompress2(tj, reinterpret_cast<const unsigned char*>(eyes[i].constData()),
                static_cast<unsigned long>(eyes[i].size()), target, w, int(joined.bytesPerLine()), h,
                TJPF_BGRX, 0);
            tjDestroy(tj);
        });
        const QByteArray jpeg = turboEncode(reinterpret_cast<const QRgb*>(joined.constBits()), joined.width(),
            joined.height(), joined.bytesPerLine() / 4, 90);
        QFile file(peerOut);
        if (file.open(QIODevice::WriteOnly))
            file.write(jpeg);
    };
    struct Join {
        const char* name;
        QStringList inputs;
        const char* format;
        bool stacked;
    };
    const Join joins[] = {
        { "left + right to side by side", { left, right }, "sbs", false },
        { "left + right to over-under", { left, right }, "over-under", true },
        { "MPO to side by side", { mpo }, "sbs", false },
    };
    const bool vips = QFile::exists(QStringLiteral("/usr/bin/vips"));
    for (const Join& join : joins) {
        bool ok = made;
        const QStringList arguments = join.inputs
            + QStringList { QStringLiteral("--format"), QLatin1String(join.format),
                  QStringLiteral("--quality=90"), QStringLiteral("-o"), out };
        auto program = [&] { ok = runProgram(cli, arguments) && ok; };
        timeRatio(
            std::string("converter: ") + join.name
                + ", whole process / both decodes on two threads then "
                  "the encode",
            1.10, program, [&] { joinFloor(join.stacked); }, [&] { return ok; });
        // Like for like with libvips: the converter at its default quality (95) against vips at the same
        // quality and the same 4:2:0 chroma (left to itself, vips keeps full chroma from quality 90 on).
        const QStringList defaultArguments = join.inputs
            + QStringList { QStringLiteral("--format"), QLatin1String(join.format), QStringLiteral("-o"),
                  out };
        if (vips && join.inputs.size() == 2)
            timeRatio(
                std::string("converter: ") + join.name
                    + " at its default quality 95, whole process / libvips arrayjoin at Q=95 and 4:2:0",
                0.70, [&] { ok = runProgram(cli, defaultArguments) && ok; },
                [&] {
                    ok = runProgram(QStringLiteral("/usr/bin/vips"),
                             { QStringLiteral("arrayjoin"), join.inputs.join(QLatin1Char(' ')),
                                 peerOut + QStringLiteral("[Q=95,subsample-mode=on]"),
                                 QStringLiteral("--across"),
                                 join.stacked ? QStringLiteral("1") : QStringLiteral("2") })
                        && ok;
                },
                [&] { return ok; });
    }
    if (!vips)
        std::fprintf(stderr, "  no libvips (vips): the joins are not set against it\n");

    // The depth verdict of a left and a right JPEG of 12 MP, as a user asks for it: the whole process
    // (decodes, features found again at full size, the dense range and map, the line).
    const int rw = sized(4000), rh = sized(3000);
    const std::string reportName = "converter: --pairs --report of two " + std::to_string(rw) + " x "
        + std::to_string(rh) + " JPEGs, whole process";
    if (wanted(reportName)) {
        const QImage scene = photo(rw + 24, rh, 41);
        const QString reportLeft = QDir(dir).filePath(QStringLiteral("report-left.jpg"));
        const QString reportRight = QDir(dir).filePath(QStringLiteral("report-right.jpg"));
        // The right eye sees the scene 24 pixels further left: a flat picture behind the frame.
        bool ok = writeJpeg(scene.copy(24, 0, rw, rh), reportLeft, 90)
            && writeJpeg(scene.copy(0, 0, rw, rh), reportRight, 90);
        std::vector<double> times;
        for (int i = 0; i <= g_options.runs && ok; ++i) { // round 0 warms up
            const double t = seconds([&] {
                ok = runProgram(
                    cli, { QStringLiteral("--pairs"), QStringLiteral("--report"), reportLeft, reportRight });
            });
            if (i > 0)
                times.push_back(t * 1e3);
        }
        addAbsolute(reportName, 250, "ms", times, !ok, "median of the rounds");
    }

    // A batch: 16 side-by-side JPEGs of 3000 x 4000 eyes to anaglyphs with -d on all cores, against the
    // bare program run once per input under xargs -P with as many at once as cores, and against what a
    // user without the converter would run: ImageMagick's convert once per input, the same way (the
    // eyes split in memory, red from the left, green and blue from the right), at the converter's
    // default quality and chroma.
    const std::string batchName = "converter: batch of 16 anaglyphs with -d on all cores / one process per "
                                  "input under xargs -P nproc";
    const std::string magickName = "converter: batch of 16 anaglyphs with -d on all cores / ImageMagick "
                                   "convert per input under xargs -P nproc, quality 95 and 4:2:0";
    const bool magick = QFile::exists(QStringLiteral("/usr/bin/convert"));
    if (!wanted(batchName) && !(magick && wanted(magickName)))
        return;
    QStringList inputs;
    bool ok = true;
    for (int i = 0; i < 16 && ok; ++i) {
        inputs << QDir(dir).filePath(QStringLiteral("batch%1.jpg").arg(i));
        ok = writeJpeg(photo(w, h, 30 + unsigned(i)), inputs.last(), 90);
    }
    const QString batchOut = QDir(dir).filePath(QStringLiteral("batch-out"));
    const QString xargsOut = QDir(dir).filePath(QStringLiteral("xargs-out"));
    const QString magickOut = QDir(dir).filePath(QStringLiteral("magick-out"));
    QDir().mkpath(batchOut);
    QDir().mkpath(xargsOut);
    QDir().mkpath(magickOut);
    const QString list = QDir(dir).filePath(QStringLiteral("batch.txt"));
    {
        QFile file(list);
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(inputs.join(QLatin1Char('\n')).toUtf8()) > 0;
    }
    auto batch = [&] {
        ok = runProgram(cli,
                 QStringList { QStringLiteral("--format=anaglyph"), QStringLiteral("--quiet"),
                     QStringLiteral("-d"), batchOut }
                     + inputs)
            && ok;
    };
    // Every input must come out of the peer too: a row of a peer that wrote less means nothing.
    auto allWritten = [&](const QString& folder) {
        return ok && QDir(folder).entryList(QDir::Files).size() == inputs.size();
    };
    timeRatio(
        batchName, 1.05, batch,
        [&] {
            ok = runProgram(QStringLiteral("/bin/sh"),
                     { QStringLiteral("-c"),
                         QStringLiteral("xargs -P \"$(nproc)\" -n 1 \"$0\" --format=anaglyph --quiet -d "
                                        "\"$1\" < \"$2\""),
                         cli, xargsOut, list })
                && ok;
        },
        [&] { return allWritten(batchOut) && allWritten(xargsOut); });
    if (!magick) {
        std::fprintf(stderr, "  no ImageMagick (convert): the batch is not set against it\n");
        return;
    }
    timeRatio(
        magickName, 0.50, batch,
        [&] {
            ok = runProgram(QStringLiteral("/bin/sh"),
                     { QStringLiteral("-c"),
                         QStringLiteral(
                             "xargs -P \"$(nproc)\" -I{} sh -c '/usr/bin/convert \"$1\" -crop 50%x100% "
                             "+repage -swap 0,1 -compose stereo -composite -quality 95 "
                             "-sampling-factor 4:2:0 \"$2/$(basename \"$1\")\"' sh {} \"$0\" < \"$1\""),
                         magickOut, list })
                && ok;
        },
        [&] { return allWritten(batchOut) && allWritten(magickOut); });
}

// Where the window figures look: inside the left eye's upper left quarter of the fitted picture,
// before and after a turn, and along the screen's row through it.
constexpr int kProbeX = 230, kProbeY = 250, kScreenWidth = 1600;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
}

// Whether a row on screen is another frame than the one seen before: the frame painted from the full
// picture averages other pixels than the reduced first look, so some of its pixels differ by a few
// levels (the picture's noise); a repaint of the same frame differs in none.
bool otherFrame(const std::vector<QRgb>& now, const std::vector<QRgb>& before)
{
    if (now.size() != before.size() || now.empty())
        return false;
    int differing = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const QRgb a = now[i], b = before[i];
        differing += std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
            || std::abs(qBlue(a) - qBlue(b)) > 2;
    }
    return differing >= 8;
}

// One start of the program on its arguments, timed from the start: to the first picture on screen
// (magenta at the probe, reduced or not), and to the sharp one, the frame painted once the pair holds
// the full picture: by then the caption names the file (it does not while the first look shows), and
// when the first picture was a reduced one, the row through the probe shows another frame.
struct Opened {
    double firstLook = -1, sharp = -1;
};
Opened openAndTime(
    const ScreenProbe& screen, QProcess& program, const QStringList& arguments, const char* title)
{
    Opened opened;
    const auto start = std::chrono::steady_clock::now();
    program.start(g_options.program, arguments);
    if (screen.WaitFor(kProbeX, kProbeY, isMagenta, 30) < 0 || !program.waitForStarted(1000))
        return opened;
    opened.firstLook = msSince(start);
    const bool titled = screen.TitleShown(title);
    // The last frame seen before the caption named the file: the sharp frame is the next one.
    std::vector<QRgb> look = screen.Row(0, kProbeY, kScreenWidth);
    // Named at once: the first picture was the full one, unless its frame follows within a moment.
    const double deadline = titled ? 300 : 30000;
    const auto looked = std::chrono::steady_clock::now();
    bool named = titled;
    for (;;) {
        std::vector<QRgb> row = screen.Row(0, kProbeY, kScreenWidth);
        if (!named && screen.TitleShown(title))
            named = true;
        if (named && otherFrame(row, look)) {
            opened.sharp = msSince(start);
            break;
        }
        if (!named)
            look = std::move(row);
        if (msSince(looked) > deadline) {
            if (titled)
                opened.sharp = opened.firstLook;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return opened;
}

// The same file in feh, fitted into a window of the screen's size: milliseconds to its picture on
// screen (feh decodes in full before it shows anything), or -1.
double fehTime(const ScreenProbe& screen, const QString& file)
{
    QProcess viewer;
    const auto start = std::chrono::steady_clock::now();
    viewer.start(QStringLiteral("/usr/bin/feh"),
        { QStringLiteral("--geometry"), QStringLiteral("1600x1000+0+0"), QStringLiteral("--scale-down"),
            QStringLiteral("--borderless"), file });
    const double shown = screen.WaitFor(kProbeX, kProbeY, isMagenta, 30) < 0 ? -1 : msSince(start);
    viewer.kill();
    viewer.waitForFinished(5000);
    // Gone from the screen before the next start.
    screen.WaitFor(
        kProbeX, kProbeY, [](QRgb p) { return !isMagenta(p); }, 5);
    return shown;
}

void closeProgram(QProcess& program)
{
    program.kill();
    program.waitForFinished(5000);
}

// The first F9 of a pair shown side by side and never edited: the picture is wider than it is high,
// so the anaglyph (one eye's width) fills more of the window's height. Times from the key to the
// first row above the side-by-side picture turning magenta. -1 when it could not be seen.
double firstF9(const ScreenProbe& screen)
{
    const int x = kScreenWidth / 2;
    int top = -1;
    for (int y = 0; y < 1000 && top < 0; ++y)
        if (isMagenta(screen.Pixel(x, y)))
            top = y;
    const int probe = top - 12;
    if (top < 0 || probe < 0 || screen.Pixel(x, probe) != 0xFF000000u)
        return -1;
    const auto pressed = std::chrono::steady_clock::now();
    screen.Key(XK_F9);
    if (screen.WaitFor(x, probe, isMagenta, 10) < 0)
        return -1;
    const double t = msSince(pressed);
    screen.Key(XK_F8);
    screen.WaitFor(
        x, probe, [](QRgb p) { return p == 0xFF000000u; }, 10);
    return t;
}

// The sharp picture against feh's, for a side-by-side JPEG, a left and a right JPEG, and a spatial
// HEIC of the same two eyes (feh shows its primary picture, the left eye, decoded in full): each the
// median of three starts, feh before each.
void sharpFigures(const ScreenProbe& screen, const QProcessEnvironment& env, const QString& dir,
    const QString& picture, const QImage& pixels)
{
    const int w = pixels.width(), h = pixels.height();
    const QString left = QDir(dir).filePath(QStringLiteral("eyes-left.jpg"));
    const QString right = QDir(dir).filePath(QStringLiteral("eyes-right.jpg"));
    const QString heic = QDir(dir).filePath(QStringLiteral("spatial.heic"));
    struct Input {
        const char* name;
        QStringList arguments;
        const char* title;
        QString fehFile;
        bool made;
    };
    std::vector<Input> inputs;
    inputs.push_back({ "8000 x 3000 JPEG", { picture }, "window.jpg", picture, true });
    const std::string pairName = "window: sharp picture on screen, a left and a right 4000 x 3000 JPEG / feh";
    const std::string heicName
        = "window: sharp picture on screen, spatial HEIC of two 4000 x 3000 eyes / feh";
    if (wanted(pairName)) {
        const bool made = writeJpeg(pixels.copy(0, 0, w / 2, h), left, 90)
            && writeJpeg(pixels.copy(w / 2, 0, w / 2, h), right, 90);
        // feh on the side-by-side JPEG of the same pixels: one file of both eyes' size.
        inputs.push_back(
            { "a left and a right 4000 x 3000 JPEG", { left, right }, "eyes-left", picture, made });
    }
    if (wanted(heicName)) {
        SpatialHeic::WriteOptions options;
        options.quality = 90;
        const QByteArray bytes = SpatialHeic::Write({ pixels.copy(0, 0, w / 2, h), {}, {} },
            { pixels.copy(w / 2, 0, w / 2, h), {}, {} }, options).Value();
        QFile file(heic);
        const bool made
            = !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        inputs.push_back({ "spatial HEIC of two 4000 x 3000 eyes", { heic }, "spatial", heic, made });
    }
    for (const Input& input : inputs) {
        const std::string name = std::string("window: sharp picture on screen, ") + input.name + " / feh";
        if (!wanted(name))
            continue;
        std::vector<double> sharp, looks, feh;
        bool failed = !input.made;
        for (int round = 0; round < 3 && !failed; ++round) {
            const double f = fehTime(screen, input.fehFile);
            QProcess program;
            program.setProcessEnvironment(env);
            const Opened opened = openAndTime(screen, program, input.arguments, input.title);
            closeProgram(program);
            failed = f < 0 || opened.sharp < 0;
            if (!failed) {
                feh.push_back(f / 1e3);
                sharp.push_back(opened.sharp / 1e3);
                looks.push_back(opened.firstLook);
            }
        }
        addFigure(name, 1.3, sharp, feh, failed || sharp.empty());
        char text[64];
        std::snprintf(text, sizeof text, "; first picture %.0f ms", looks.empty() ? 0.0 : median(looks));
        g_figures.back().detail += text;
    }
}

void windowFigures(const QString& dir)
{
    ScreenProbe screen;
    if (!screen.IsOpen()) {
        std::fprintf(stderr, "window figures need an X display with XTEST (run under xvfb-run)\n");
        g_anyFailure = true;
        return;
    }
    const int w = sized(8000), h = sized(3000);
    const QString picture = QDir(dir).filePath(QStringLiteral("window.jpg"));
    const QImage pixels = windowPicture(w, h);
    if (!writeJpeg(pixels, picture, 90)) {
        g_anyFailure = true;
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir).filePath(QStringLiteral("config")));
    // Inside the left eye's upper left quarter of the fitted picture, before and after a turn.
    const int px = kProbeX, py = kProbeY;
    std::vector<double> starts, turns, peaks, fehStarts, editedPeaks;
    bool failed = false;
    // The program's own memory with no picture: what its peaks hold beside the pair.
    double emptyPeak = 0;
    {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(g_options.program, {});
        if (program.waitForStarted(5000)) {
            QThread::msleep(1500);
            emptyPeak = double(processKb(QString::number(program.processId()), "VmHWM")) * 1024;
        }
        program.kill();
        program.waitForFinished(5000);
    }
    const bool feh = QFile::exists(QStringLiteral("/usr/bin/feh"));
    const int startRounds = std::min(g_options.runs, 3);
    std::vector<double> f9s;
    bool f9Failed = false;
    for (int round = 0; round < startRounds && !failed; ++round) {
        if (feh) {
            const double t = fehTime(screen, picture);
            if (t < 0)
                failed = true;
            else
                fehStarts.push_back(t);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        const Opened opened = openAndTime(screen, program, { picture }, "window.jpg");
        if (opened.firstLook < 0) {
            failed = true;
        } else {
            starts.push_back(opened.firstLook);
            QThread::msleep(300); // let the first paint settle before the memory is read
            peaks.push_back(double(processKb(QString::number(program.processId()), "VmHWM")) * 1024
                / (double(w) * h * 4));
        }
        if (!failed) {
            // The empty end of the menu bar: activates the window, as a window manager would.
            screen.Click(700, 10);
            QThread::msleep(200);
            screen.MovePointer(px, py);
            const double t = opened.sharp < 0 ? -1 : firstF9(screen);
            f9Failed = f9Failed || t < 0;
            if (t >= 0)
                f9s.push_back(t);
        }
        if (round == startRounds - 1 && !failed) {
            for (int turn = 0; turn < 2 * g_options.runs && !failed; ++turn) {
                const bool clockwise = turn % 2 == 0;
                const auto pressed = std::chrono::steady_clock::now();
                if (clockwise)
                    screen.Key(XK_r, { XK_Control_L });
                else
                    screen.Key(XK_r, { XK_Control_L, XK_Shift_L });
                const double waited = screen.WaitFor(px, py, clockwise ? isGreen : isMagenta, 10);
                if (waited < 0)
                    failed = true;
                else
                    turns.push_back(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count()
                        * 1e3);
                QThread::msleep(200);
            }
            // A turn, the anaglyph (F9) and an undo, each given time to finish: the peak they leave.
            screen.Key(XK_r, { XK_Control_L });
            failed = failed || screen.WaitFor(px, py, isGreen, 10) < 0;
            QThread::msleep(300);
            screen.Key(XK_F9);
            QThread::msleep(500);
            screen.Key(XK_z, { XK_Control_L });
            QThread::msleep(500);
            editedPeaks.push_back(double(processKb(QString::number(program.processId()), "VmHWM")) * 1024
                / (double(w) * h * 4));
        }
        program.kill();
        program.waitForFinished(5000);
    }
    // The first quarter turn after opening, nothing pressed before it: starts of their own, each timed
    // from the key to the turned picture's colour at the probe.
    std::vector<double> firstTurns;
    bool firstTurnFailed = failed;
    for (int round = 0; round < startRounds && !firstTurnFailed; ++round) {
        QProcess program;
        program.setProcessEnvironment(env);
        const Opened opened = openAndTime(screen, program, { picture }, "window.jpg");
        firstTurnFailed = opened.sharp < 0;
        if (!firstTurnFailed) {
            screen.Click(700, 10);
            QThread::msleep(200);
            screen.MovePointer(px, py);
            const auto pressed = std::chrono::steady_clock::now();
            screen.Key(XK_r, { XK_Control_L });
            firstTurnFailed = screen.WaitFor(px, py, isGreen, 10) < 0;
            if (!firstTurnFailed)
                firstTurns.push_back(msSince(pressed));
        }
        closeProgram(program);
    }

    char text[96];
    std::snprintf(text, sizeof text, "median of %zu starts", starts.size());
    addAbsolute(
        "window: start with an 8000 x 3000 JPEG to the picture on screen", 0, "ms", starts, failed, text);
    if (feh) {
        std::vector<double> a, b;
        for (double t : starts)
            a.push_back(t / 1e3);
        for (double t : fehStarts)
            b.push_back(t / 1e3);
        addFigure("window: start to the picture on screen, 8000 x 3000 / feh on the same file", 0.90, a, b,
            failed || a.empty() || b.empty());
    } else {
        std::fprintf(stderr, "  no feh: the window's start is not set against it\n");
    }
    std::string each;
    for (double t : f9s)
        each += (each.empty() ? "" : ", ") + std::to_string(int(std::lround(t)));
    std::snprintf(text, sizeof text, "%zu starts, each the first F9 after the sharp picture: %s ms",
        f9s.size(), each.c_str());
    // Every first F9 counts: the slowest of them is the figure.
    addAbsolute("window: first F9 after opening an 8000 x 3000 JPEG, key to screen, slowest start", 40, "ms",
        f9s.empty() ? f9s : std::vector<double> { *std::max_element(f9s.begin(), f9s.end()) },
        failed || f9Failed, text);
    std::snprintf(text, sizeof text, "median of %zu turns, alternately each way", turns.size());
    addAbsolute(
        "window: quarter turn of an 8000 x 3000 picture from key to screen", 40, "ms", turns, failed, text);
    each.clear();
    for (double t : firstTurns)
        each += (each.empty() ? "" : ", ") + std::to_string(int(std::lround(t)));
    std::snprintf(text, sizeof text, "%zu starts, each the first key after the sharp picture: %s ms",
        firstTurns.size(), each.c_str());
    addAbsolute("window: first quarter turn after opening an 8000 x 3000 JPEG, key to screen, slowest start",
        40, "ms",
        firstTurns.empty() ? firstTurns
                           : std::vector<double> { *std::max_element(firstTurns.begin(), firstTurns.end()) },
        firstTurnFailed, text);
    std::snprintf(text, sizeof text, "VmHWM %.1f MB; picture %.1f MB",
        peaks.empty() ? 0.0 : median(peaks) * w * h * 4 / (1 << 20), double(w) * h * 4 / (1 << 20));
    addAbsolute("window: peak resident memory with an 8000 x 3000 picture open / its raw pixels", 0, nullptr,
        peaks, failed, text);
    std::snprintf(text, sizeof text, "VmHWM %.1f MB; picture %.1f MB",
        editedPeaks.empty() ? 0.0 : median(editedPeaks) * w * h * 4 / (1 << 20),
        double(w) * h * 4 / (1 << 20));
    addAbsolute("window: peak resident memory after a turn, F9 and an undo / the pair's raw pixels", 1.6,
        nullptr, editedPeaks, failed, text);
    // An edited pair's composite is a raster of its own of both eyes' size, beside the eyes: 2.00 is the
    // least this growth can be.
    std::vector<double> editedGrowth;
    for (double peak : editedPeaks)
        editedGrowth.push_back(peak - emptyPeak / (double(w) * h * 4));
    std::snprintf(text, sizeof text, "the program without a picture peaks at %.1f MB", emptyPeak / (1 << 20));
    addAbsolute("window: peak after a turn, F9 and an undo, less the program's own without a picture / the "
                "pair's raw pixels",
        0, nullptr, editedGrowth, failed || emptyPeak <= 0, text);
    sharpFigures(screen, env, dir, picture, pixels);
}

// The window's batch against the converter: 100 pairs at the real size, three rounds at most (a
// round of both sides takes about a minute).
void batchFigures(const QString& dir)
{
    const int nPairs = g_options.divisor == 1 ? 100 : 4;
    BatchFigureSet set = BatchFigures(g_options.divisor, std::min(g_options.runs, 3), nPairs, g_options.cli, dir);
    if (set.speed.op.empty())
        set.speed.op = set.speed.base = { 0.0 };
    addFigure(set.speed.name, set.speed.goal, set.speed.op, set.speed.base, set.speed.failed);
    g_figures.back().detail += "; " + set.speed.note;
    addAbsolute("batch: the window's event loop's longest stall while the batch runs", 50, "ms", set.stallMs,
        set.stallFailed, set.stallDetail);
}

void printTable()
{
    std::printf(
        "\n| figure | goal | measured | met | times (operation / baseline) |\n|---|---|---|---|---|\n");
    for (const Figure& f : g_figures) {
        const char* unit = f.unit ? f.unit : "";
        const char* space = f.unit ? " " : "";
        char goal[32] = "-";
        if (f.goal > 0)
            std::snprintf(goal, sizeof goal, "<= %.2f%s%s", f.goal, space, unit);
        const char* met = f.failed                    ? "FAILED"
            : (g_options.divisor != 1 || f.goal <= 0) ? "-"
            : f.ratio <= f.goal                       ? "yes"
                                                      : "no";
        std::printf("| %s | %s | %.2f%s%s | %s | %s |\n", f.name.c_str(), goal, f.ratio, space, unit, met,
            f.detail.c_str());
    }
    std::printf("\n%d cores; %s sizes, median of %d rounds\n", ThreadPool::CoreCount(),
        g_options.divisor == 1 ? "full" : "tiny", g_options.runs);
}

} // namespace

int main(int argc, char** argv)
{
    // Before any application object, so that the figure is the conversion's own process.
    if (argc == 4 && std::strcmp(argv[1], "--stream-memory-child") == 0)
        return streamMemoryChild(argv[2], argv[3]);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-child"))
        return memoryChild(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--dubois-one-core-child"))
        return DuboisOneCoreChild(args[2].toInt(), args[3].toInt());
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tiny")) {
            g_options.divisor = 50;
            g_options.runs = 1;
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            g_options.only = args[++i];
        } else if (args[i] == QLatin1String("--window") && i + 1 < args.size()) {
            g_options.program = args[++i];
        } else if (args[i] == QLatin1String("--cli") && i + 1 < args.size()) {
            g_options.cli = args[++i];
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            g_options.runs = std::max(1, args[++i].toInt());
        } else {
            std::fprintf(stderr,
                "usage: vizpair_bench [--tiny] [--runs N] [--only WORD] [--window PROGRAM] [--cli "
                "PROGRAM]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    try {
        engineFigures(dir.path());
        for (TimedFigure& f : AlignFigures(g_options.divisor, g_options.runs, wanted)) {
            if (f.op.empty())
                f.op = f.base = { 0.0 };
            addFigure(f.name, f.goal, f.op, f.base, f.failed);
            if (!f.note.empty())
                g_figures.back().detail += "; " + f.note;
        }
        loadFigures(dir.path());
        heicFigure();
        heicPeerFigure(dir.path());
        wiggleFigures(dir.path());
        depthMapFigure();
        memoryFigure(dir.path(), QCoreApplication::applicationFilePath());
        streamFigures(dir.path(), QCoreApplication::applicationFilePath());
        viewFigures(dir.path());
        depthPanelFigure(dir.path());
        firstAnaglyphFigure(dir.path());
        firstTurnFigure(dir.path());
        if (!g_options.cli.isEmpty())
            converterFigures(dir.path());
        if (!g_options.cli.isEmpty() && wanted("batch: "))
            batchFigures(dir.path());
        if (!g_options.program.isEmpty())
            windowFigures(dir.path());
    } catch (const CFileException& e) {
        std::fprintf(stderr, "file error: %s\n", e.what());
        return 1;
    }
    printTable();
    return g_anyFailure ? 1 : 0;
}
