// Speed and memory figures of the engine and the view. Each figure is the ratio of the operation to
// a baseline that does the least work the operation could do, timed alternately in this process
// (median of several rounds), so that a noisy machine moves both sides alike. Absolute times are
// printed for information only.
//
//   vizpair_bench            full sizes (two eyes of 4000 x 3000 and so on)
//   vizpair_bench --tiny     every size divided by 50 and one round: checks that it all still runs
//   vizpair_bench --runs N   rounds per figure (default 7)
//   vizpair_bench --only W   only the figures whose name holds W (for profiling one of them)

#include "engine/EngineMessages.h"
#include "engine/FileException.h"
#include "engine/ImageCodec.h"
#include "engine/StereoPair.h"

#include "view/VizpairView.h"

#include <QApplication>
#include <QPainter>
#include <QWindow>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    int divisor = 1;
    int runs = 7;
    QString only; // when set, only the figures whose name holds it
};
Options g_options;

int sized(int full)
{
    return std::max(2, full / g_options.divisor);
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figure {
    std::string name;
    double goal = 0;
    double ratio = 0;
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

// Both eyes' bytes in one block, and a block to copy them to; both touched before timing.
struct CopyBaseline {
    explicit CopyBaseline(size_t bytes)
        : from(bytes, 1)
        , to(bytes, 2)
    { }
    void operator()() { std::memcpy(to.data(), from.data(), from.size()); }
    std::vector<unsigned char> from, to;
};

void engineFigures(const QString& dir)
{
    const int w = sized(4000), h = sized(3000);
    CStereoPair pair;
    if (!loadPair(pair, dir, w, h)) {
        std::fprintf(stderr, "could not make the %d x %d pair\n", w, h);
        g_anyFailure = true;
        return;
    }
    CopyBaseline copy(size_t(w) * h * 4 * 2);

    pair.m_nMode = 0;
    timeRatio(
        "Compose side by side / memcpy of both eyes", 1.5, [&] { pair.Compose(); }, std::ref(copy),
        [&] { return pair.GetCompositeDC()->GetPixel(w, 0) == pair.m_dcRight.GetPixel(0, 0); });
    pair.m_nMode = 1;
    timeRatio(
        "Compose anaglyph / memcpy of both eyes", 2.0, [&] { pair.Compose(); }, std::ref(copy),
        [&] {
            return pair.GetCompositeDC()->GetPixel(0, 0)
                == ((pair.m_dcLeft.GetPixel(0, 0) & 0xFFFF0000u)
                    | (pair.m_dcRight.GetPixel(0, 0) & 0xFF00FFFFu));
        });
    pair.m_nMode = 0;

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
    timeRatio("quarter turn of both eyes / memcpy of both eyes", 4.0, turn, std::ref(copy), turned);
    QImage oneEye = pair.m_bmpLeft.Image().copy();
    QImage qtTurned;
    timeRatio(
        "quarter turn of both eyes / QImage::transformed of one eye", 2.0, turn,
        [&] { qtTurned = oneEye.transformed(QTransform().rotate(90)); }, turned);
    qtTurned = QImage();

    // Save: the engine's two encodes (and the file) against two bare encodes of the same eyes.
    const int quality = 90;
    const QString savePath = QDir(dir).filePath(QStringLiteral("bench.vzp"));
    const QImage left = pair.m_bmpLeft.Image(), right = pair.m_bmpRight.Image();
    int saved = 1;
    timeRatio(
        "SaveStereoFile / two bare QImageWriter JPEG encodes", 1.25,
        [&] { saved &= pair.SaveStereoFile(savePath, pair.m_nOutWidth, pair.m_nOutHeight, quality); },
        [&] {
            for (const QImage* eye : { &left, &right }) {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpeg");
                writer.setQuality(quality);
                writer.write(*eye);
            }
        },
        [&] { return saved == 1; });
    QFile::remove(savePath);
}

// Only the load is timed: the pair (or picture) is made before and released after each round, on
// both sides alike, so that neither figure carries the cost of giving memory back.
void loadFigure(const QString& dir)
{
    const std::string name = "LoadSideBySide of an 8000 x 3000 JPEG / bare QImageReader decode";
    if (!wanted(name))
        return;
    const int w = sized(4000), h = sized(3000);
    const QString path = QDir(dir).filePath(QStringLiteral("pair-%1x%2.jpg").arg(w).arg(h));
    bool loaded = true;
    std::vector<double> op, base;
    for (int i = 0; i <= g_options.runs; ++i) { // round 0 warms up
        auto pair = std::make_unique<CStereoPair>();
        CDC dc;
        const double a = seconds([&] { pair->LoadSideBySide(path, &dc); });
        loaded = loaded && pair->m_bLoaded;
        pair.reset();
        QImage image;
        const double b = seconds([&] {
            QImageReader reader(path);
            image = reader.read();
        });
        loaded = loaded && !image.isNull();
        image = QImage();
        if (i > 0) {
            op.push_back(a);
            base.push_back(b);
        }
    }
    addFigure(name, 1.25, op, base, !loaded);
}

long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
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
    const QString path = QDir(dir).filePath(QStringLiteral("pair-%1x%2.jpg").arg(w).arg(h));
    const std::string name = "peak resident growth loading an 8000 x 3000 JPEG / (W x H x 4)";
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
    figure.goal = 3.5;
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
    big.view.OnCropFree();
    small.view.OnCropFree();
    big.repaint();
    small.repaint();
    timeRatio(
        "view repaint in crop mode, 2 x 6000 x 4000 / 2 x 1000 x 750", 1.5, [&] { big.repaint(); },
        [&] { small.repaint(); },
        [&] {
            return big.view.m_bCropMode && small.view.m_bCropMode && big.drawsPicture()
                && small.drawsPicture();
        });
    big.view.OnCropReset();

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

void printTable()
{
    std::printf(
        "\n| figure | goal | measured | met | times (operation / baseline) |\n|---|---|---|---|---|\n");
    for (const Figure& f : g_figures)
        std::printf("| %s | <= %.2f | %.2f | %s | %s |\n", f.name.c_str(), f.goal, f.ratio,
            f.failed ? "FAILED" : (g_options.divisor != 1 ? "-" : (f.ratio <= f.goal ? "yes" : "no")),
            f.detail.c_str());
    std::printf("\n%d cores; %s sizes, median of %d rounds\n", QThread::idealThreadCount(),
        g_options.divisor == 1 ? "full" : "tiny", g_options.runs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EngineMessages::SetMessageBoxFunction(
        [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-child"))
        return memoryChild(args[2]);
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tiny")) {
            g_options.divisor = 50;
            g_options.runs = 1;
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            g_options.only = args[++i];
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            g_options.runs = std::max(1, args[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: vizpair_bench [--tiny] [--runs N] [--only WORD]\n");
            return 2;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    try {
        engineFigures(dir.path());
        loadFigure(dir.path());
        memoryFigure(dir.path(), QCoreApplication::applicationFilePath());
        viewFigures(dir.path());
    } catch (const CFileException& e) {
        std::fprintf(stderr, "file error: %s\n", e.what());
        return 1;
    }
    printTable();
    return g_anyFailure ? 1 : 0;
}
