/*
 * Times two ways of doing the same batch of aligned stereo pairs, a runner inside this process and
 * the command-line converter as a child process, and checks that both write identical files. The
 * inputs are one drawn pair under many names. In each round both output folders are emptied, the
 * runner works inside an event loop whose timer gaps give the stall, then the converter runs and
 * the two folders are compared. A failure in any round marks both figures failed.
 */
#include "BatchFigures.h"

#include "StereoScene.h"

#include "view/BatchRunner.h"

#include "engine/export/StereoExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kQuality = 95;

void emptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Hidden files count too, so a dot file left behind on one side shows as a differing count.
int fileCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

} // namespace

BatchFigureSet BatchFigures(int divisor, int runs, int nPairs, const QString& cli, const QString& dir)
{
    BatchFigureSet set;
    char name[200];
    std::snprintf(name, sizeof name,
        "batch: %d pairs of 2 x 12 MP aligned and written as JPEG, the window's runner / vizpair-cli -d", nPairs);
    set.speed.name = name;
    set.speed.goal = 1.10;

    // One drawn pair, its right eye turned and lower as a twin rig takes it; the pairs are links to it,
    // so both sides read the same files from the same cache.
    const int w = std::max(2, 4000 / divisor), h = std::max(2, 3000 / divisor);
    const StereoScene scene(w, h, 17);
    const QString inputs = QDir(dir).filePath(QStringLiteral("batch-inputs"));
    // Emptying comes first because link() refuses a name that already exists, as it would after an
    // interrupted run.
    emptyFolder(inputs);
    const QString left = QDir(inputs).filePath(QStringLiteral("scene_L.jpg"));
    const QString right = QDir(inputs).filePath(QStringLiteral("scene_R.jpg"));
    // The vertical offset scales with the picture: 6 pixels at a width of 4000, 1.5 at 1000.
    if (!scene.Eye(0).save(left, "JPEG", 92)
        || !scene.Eye(1, scene.Misalignment(0.5, 1.0, QPointF(0, 6.0 * w / 4000))).save(right, "JPEG", 92)) {
        set.speed.failed = set.stallFailed = true;
        return set;
    }
    QList<DeskItem> items;
    // The output folder must directly follow -d, so it is appended next and the picture names
    // after it.
    QStringList arguments { QStringLiteral("--quiet"), QStringLiteral("--align"), QStringLiteral("--format"),
        QStringLiteral("sbs"), QStringLiteral("--quality"), QString::number(kQuality), QStringLiteral("--pairs"),
        QStringLiteral("-d") };
    const QString byRunner = QDir(dir).filePath(QStringLiteral("batch-runner"));
    const QString byCli = QDir(dir).filePath(QStringLiteral("batch-cli"));
    arguments << byCli;
    for (int i = 0; i < nPairs; ++i) {
        const QString l = QDir(inputs).filePath(QStringLiteral("p%1_L.jpg").arg(i, 3, 10, QLatin1Char('0')));
        const QString r = QDir(inputs).filePath(QStringLiteral("p%1_R.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (link(QFile::encodeName(left).constData(), QFile::encodeName(l).constData()) != 0
            || link(QFile::encodeName(right).constData(), QFile::encodeName(r).constData()) != 0) {
            set.speed.failed = set.stallFailed = true;
            return set;
        }
        items << DeskItem { l, r };
        arguments << l << r;
    }
    // These must stay equal to the arguments above; otherwise the byte comparison fails and the
    // times no longer compare like work.
    CliOptions options;
    options.bAlign = true;
    options.pFormat = StereoExport::Find(QStringLiteral("sbs"));
    options.nQuality = kQuality;
    options.directory = QFile::encodeName(byRunner);

    // -1 marks a side that did not run properly; a real count is never negative.
    int nRunnerWritten = -1, nCliWritten = -1;
    auto runner = [&] {
        CBatchRunner batch;
        QEventLoop loop;
        QObject::connect(&batch, &CBatchRunner::finished, &loop, &QEventLoop::quit);
        // The window's thread runs a timer meanwhile: its longest wait beyond the interval is the stall.
        constexpr int kTickMs = 5;
        QTimer ticks;
        ticks.setInterval(kTickMs);
        QElapsedTimer clock;
        qint64 last = 0, worst = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        bool started = false;
        // Started from inside the loop, so that a finished signal sent during Start still ends it;
        // a quit before exec() would be lost.
        QTimer::singleShot(0, &loop, [&] { started = batch.Start(items, options).Ok(); });
        clock.start();
        ticks.start();
        loop.exec();
        ticks.stop();
        // A longest gap of 12 ms between ticks is a stall of 7 ms; gaps shorter than the interval
        // give 0.
        set.stallMs.push_back(std::max(0.0, worst / 1e6 - kTickMs));
        nRunnerWritten = started ? fileCount(byRunner) : -1;
    };
    auto converter = [&] {
        QProcess process;
        process.start(cli, arguments);
        process.waitForFinished(-1);
        nCliWritten = process.exitStatus() == QProcess::NormalExit ? fileCount(byCli) : -1;
    };
    for (int i = 0; i < runs; ++i) {
        // Done outside the timed calls, so deleting is not measured and files of the last round
        // are not counted again.
        emptyFolder(byRunner);
        emptyFolder(byCli);
        set.speed.op.push_back(seconds(runner));
        set.speed.base.push_back(seconds(converter));
        // Both sides write the same files; at the real size every pair is aligned.
        if (nRunnerWritten < 0 || nRunnerWritten != nCliWritten || (divisor == 1 && nRunnerWritten != nPairs))
            set.speed.failed = set.stallFailed = true;
        // A name the runner did not write fails to open and so counts as a difference.
        for (const QString& written : QDir(byCli).entryList(QDir::Files)) {
            QFile a(QDir(byRunner).filePath(written)), b(QDir(byCli).filePath(written));
            if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
                set.speed.failed = set.stallFailed = true;
        }
    }
    std::snprintf(name, sizeof name, "%d of %d written by each side, the same bytes: %s; %d rounds", nRunnerWritten,
        nPairs, set.speed.failed ? "no" : "yes", runs);
    // The buffer can be reused because the figure's name was copied into its string above.
    set.speed.note = name;
    set.stallDetail = name;
    emptyFolder(byRunner);
    emptyFolder(byCli);
    QDir(inputs).removeRecursively();
    return set;
}
