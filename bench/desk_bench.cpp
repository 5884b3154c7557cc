// The desk's figures: the first view of a folder of 500 side-by-side JPEGs of 12 MP (every thumbnail
// on screen, then all of them), a second view of it (every thumbnail from the cache), and the longest
// the window's event loop was kept from its timer meanwhile, also while the desk is scrolled through
// during a first view. Absolute times against fixed goals,
// median of the rounds (the longest block: the largest of any round).
//
//   vizpair_desk_bench            500 pictures of 12 MP, 3 rounds
//   vizpair_desk_bench --tiny     20 pictures of 0.05 MP, 1 round: checks that it all still runs
//   vizpair_desk_bench --runs N
//   vizpair_desk_bench --only W   nothing unless W is part of "desk" (as ../bench.sh passes it on)
//   DESK_BENCH_TRACE=1            prints each new longest block of the event loop as it is seen
//
// The pictures are made once in ~/.cache/vizpair/desk-bench (ten different grainy pictures, each under 50
// names as hard links: the thumbnails' cache knows a file by its path, so every name is decoded). The
// thumbnails' cache lives in a folder of this run, emptied before each first view.

#include "engine/core/ThreadPool.h"
#include "view/DeskThumbnails.h"
#include "view/DeskView.h"

#include "StereoScene.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int nPictures = 500;
    int nEyeWidth = 2448; // two eyes of 2448 x 2448: 4896 x 2448, 12 MP
    int nRuns = 3;
    bool bTiny = false;
};

QString makePictures(const Options& options)
{
    const QString folder = QDir::home().filePath(QStringLiteral(".cache/vizpair/desk-bench/grain-%1x%2")
                                                     .arg(options.nPictures)
                                                     .arg(options.nEyeWidth));
    const QString last = QDir(folder).filePath(
        QStringLiteral("shot%1.jpg").arg(options.nPictures - 1, 4, 10, QLatin1Char('0')));
    if (QFile::exists(last))
        return folder;
    QDir().mkpath(folder);
    const int nDistinct = std::min(10, options.nPictures);
    QStringList originals;
    for (int i = 0; i < nDistinct; ++i) {
        // A small drawn scene scaled up: the encoder has a photograph's worth of detail to code.
        const StereoScene scene(480, 480, quint32(21 + i));
        QImage sideBySide(options.nEyeWidth * 2, options.nEyeWidth, QImage::Format_RGB32);
        QPainter painter(&sideBySide);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, options.nEyeWidth, options.nEyeWidth), scene.Eye(0));
        painter.drawImage(QRect(options.nEyeWidth, 0, options.nEyeWidth, options.nEyeWidth), scene.Eye(1));
        painter.end();
        // A camera's grain, so that each file is as large as a photograph's (some 4 MB at this
        // quality), and its entropy decode costs as much.
        QRandomGenerator grain(quint32(i + 1));
        for (int y = 0; y < sideBySide.height(); ++y) {
            auto* pRow = reinterpret_cast<QRgb*>(sideBySide.scanLine(y));
            for (int x = 0; x < sideBySide.width(); ++x) {
                const quint32 r = grain.generate();
                const auto noisy
                    = [r](int c, int shift) { return std::clamp(c + int((r >> shift) & 31) - 16, 0, 255); };
                pRow[x] = qRgb(noisy(qRed(pRow[x]), 0), noisy(qGreen(pRow[x]), 8), noisy(qBlue(pRow[x]), 16));
            }
        }
        const QString path = QDir(folder).filePath(QStringLiteral("original%1.jpg").arg(i));
        if (!sideBySide.save(path, "JPG", 90))
            return QString();
        originals << path;
    }
    for (int i = 0; i < options.nPictures; ++i) {
        const QString name
            = QDir(folder).filePath(QStringLiteral("shot%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        QFile::remove(name);
        if (::link(
                QFile::encodeName(originals[i % nDistinct]).constData(), QFile::encodeName(name).constData())
            != 0)
            return QString();
    }
    for (const QString& path : originals)
        QFile::remove(path);
    return folder;
}

struct Visit {
    double msVisible = -1; // every thumbnail on screen drawn
    double msAll = -1; // every thumbnail drawn
    double msLongestBlock = 0; // the longest gap between two ticks of a 1 ms timer
    int nItems = 0;
    int nDecoded = 0;
};

// Opens the folder in a new desk of the window's size and waits until all thumbnails are shown.
// With bScroll the desk is scrolled down a step every 16 ms from the start, as a wheel or a dragged
// scroll bar does.
Visit visit(const QString& folder, int nExpected, bool bScroll = false)
{
    Visit result;
    CDeskView desk;
    desk.resize(1400, 900);
    desk.show();
    QCoreApplication::processEvents();
    QAbstractItemModel* pModel = desk.List()->model();
    const auto drawn = [pModel](int nRow) {
        return !pModel->index(nRow, 0).data(CDeskModel::ThumbnailRole).value<QPixmap>().isNull();
    };
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double msGap = sinceTick.nsecsElapsed() / 1e6;
        if (msGap > result.msLongestBlock && qEnvironmentVariableIsSet("DESK_BENCH_TRACE"))
            std::fprintf(stderr, "    block %.1f ms ending at %.0f ms, %d items\n", msGap,
                clock.nsecsElapsed() / 1e6, pModel->rowCount());
        result.msLongestBlock = std::max(result.msLongestBlock, msGap);
        sinceTick.start();
        if (pModel->rowCount() < nExpected)
            return;
        if (result.msVisible < 0) {
            const QRect area = desk.List()->viewport()->rect();
            bool bAll = true;
            for (int i = 0; i < pModel->rowCount() && bAll; ++i)
                if (desk.List()->visualRect(pModel->index(i, 0)).intersects(area))
                    bAll = drawn(i);
            if (bAll)
                result.msVisible = clock.nsecsElapsed() / 1e6;
        }
        if (result.msAll < 0) {
            bool bAll = true;
            for (int i = 0; i < pModel->rowCount() && bAll; ++i)
                bAll = drawn(i);
            if (bAll)
                result.msAll = clock.nsecsElapsed() / 1e6;
        }
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    QTimer scroller;
    scroller.setInterval(16);
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        QScrollBar* pBar = desk.List()->verticalScrollBar();
        pBar->setValue(pBar->value() + 40);
    });
    if (bScroll)
        scroller.start();
    desk.OpenFolder(folder);
    while (result.msAll < 0 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    result.nItems = pModel->rowCount();
    result.nDecoded = desk.Thumbnails().DecodedCount();
    desk.Verdicts().Stop();
    desk.Thumbnails().Stop();
    // The measurement under way finishes before the next round starts.
    ThreadPool::Pool()->waitForDone();
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The thumbnails' cache of this run only: the user's own is never touched.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("vizpair-desk-bench"));
    app.setApplicationName(QStringLiteral("desk"));
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tiny")) {
            options.bTiny = true;
            options.nPictures = 20;
            options.nEyeWidth = 160;
            options.nRuns = 1;
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            options.nRuns = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            // The figures are all the desk's: asked for some other word, there is nothing to run.
            if (!QStringLiteral("desk").contains(args[++i], Qt::CaseInsensitive))
                return 0;
        } else {
            std::fprintf(stderr, "usage: vizpair_desk_bench [--tiny] [--runs N] [--only WORD]\n");
            return 2;
        }
    }
    const QString folder = makePictures(options);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "vizpair_desk_bench: the pictures could not be made\n");
        return 1;
    }
    // The window the desk lives in has drawn its Chinese menus before any folder is opened: the
    // fonts are loaded by then, which a bare desk would do inside the first figure.
    {
        QImage warm(400, 40, QImage::Format_RGB32);
        QPainter painter(&warm);
        painter.drawText(warm.rect(), QStringLiteral("测量中… 单张，未配对 行误差 舒适 警告"));
    }
    std::vector<double> visible, all, second;
    double longestFirst = 0, longestSecond = 0, longestScrolled = 0;
    bool bFailed = false;
    for (int run = 0; run < options.nRuns; ++run) {
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
        const Visit first = visit(folder, options.nPictures);
        const Visit again = visit(folder, options.nPictures);
        QDir(CDeskThumbnails::CacheFolder()).removeRecursively();
        const Visit scrolled = visit(folder, options.nPictures, true);
        std::fprintf(stderr,
            "  round %d: %d items; first view: on screen %.0f ms, all %.0f ms, %d decoded, longest block "
            "%.1f ms; "
            "second: all %.0f ms, %d decoded, longest block %.1f ms\n",
            run + 1, first.nItems, first.msVisible, first.msAll, first.nDecoded, first.msLongestBlock,
            again.msAll, again.nDecoded, again.msLongestBlock);
        bFailed = bFailed || first.msAll < 0 || again.msAll < 0 || first.nItems != options.nPictures
            || first.nDecoded != options.nPictures || again.nDecoded != 0;
        visible.push_back(first.msVisible);
        all.push_back(first.msAll);
        second.push_back(again.msAll);
        longestFirst = std::max(longestFirst, first.msLongestBlock);
        longestSecond = std::max(longestSecond, again.msLongestBlock);
        longestScrolled = std::max(longestScrolled, scrolled.msLongestBlock);
        std::fprintf(stderr, "  round %d, scrolled while drawn: all %.0f ms, longest block %.1f ms\n", run + 1,
            scrolled.msAll, scrolled.msLongestBlock);
        bFailed = bFailed || scrolled.msAll < 0;
    }
    struct Row {
        const char* name;
        double goal, value;
    };
    const Row rows[] = {
        { "desk, first view: thumbnails on screen", 1000, median(visible) },
        { "desk, first view: all thumbnails", 3000, median(all) },
        { "desk, second view: all thumbnails from the cache", 300, median(second) },
        { "desk, longest block of the event loop, first view", 50, longestFirst },
        { "desk, longest block of the event loop, second view", 50, longestSecond },
        { "desk, longest block of the event loop, scrolled during a first view", 50, longestScrolled },
    };
    std::printf("\n| figure | goal | measured | met |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | <= %.0f ms | %.0f ms | %s |\n", row.name, row.goal, row.value,
            bFailed                     ? "FAILED"
                : options.bTiny         ? "-"
                : row.value <= row.goal ? "yes"
                                        : "no");
    std::printf("\n%d pictures of %d x %d, %d cores, median of %d rounds (blocks: the longest of any)\n",
        options.nPictures, options.nEyeWidth * 2, options.nEyeWidth, ThreadPool::CoreCount(), options.nRuns);
    return bFailed ? 1 : 0;
}
