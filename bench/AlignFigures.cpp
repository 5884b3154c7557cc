#include "AlignFigures.h"

#include "engine/align/AutoAlign.h"
#include "engine/align/DepthMeasurement.h"
#include "engine/align/DepthOverlay.h"
#include "engine/align/DepthReport.h"
#include "engine/pair/StereoPair.h"

#include "Fixtures.h"
#include "LayeredScene.h"
#include "StereoScene.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The scene's eyes, the right one turned by 1.2 degrees, enlarged by 1.5 % and lowered by 0.3 % of
// the height, as two cameras on a bar easily are.
struct MisalignedPair {
    MisalignedPair(int width, int height, const QString& dir)
        : scene(width, height)
        , applied(scene.Misalignment(1.2, 1.015, QPointF(0, height * 0.003)))
    {
        const QString left = QDir(dir).filePath(QStringLiteral("align-left.png"));
        const QString right = QDir(dir).filePath(QStringLiteral("align-right.png"));
        ok = scene.Eye(0).save(left) && scene.Eye(1, applied).save(right);
        this->left = left;
        this->right = right;
    }
    void Load(CStereoPair& pair) const
    {
        CDC dc;
        pair.LoadPair(left, right, &dc);
    }
    // The largest vertical distance, over the corners and the centre, between where a point of the
    // right eye as drawn lies after the alignment and where the left eye sees it.
    double RowError(const AlignResult& r) const
    {
        double worst = 0;
        for (QPointF p : { QPointF(0, 0), QPointF(scene.width - 1, 0), QPointF(0, scene.height - 1),
                 QPointF(scene.width - 1, scene.height - 1),
                 QPointF(scene.width / 2.0, scene.height / 2.0) }) {
            const QPointF q = applied.map(p + QPointF(0.5, 0.5)) - QPointF(0.5, 0.5);
            worst = std::max(worst, std::abs(r.m21 * q.x() + r.m22 * q.y() + r.dy - p.y()));
        }
        return worst;
    }

    StereoScene scene;
    QTransform applied;
    QString left, right;
    bool ok = false;
};

// Both anaglyphs share their rows over the cores (the colour one in bands of rows); both
// figures are for information (the conversion to Dubois as a whole has its goal against the codec's
// floor). The one-core figure is measured in a child process held to one core from its start, as taskset
// would: the thread pool then counts one core and starts no threads. (Holding this process's threads
// once its pool has started would leave them all waiting their turn on that core.)
constexpr const char* kDuboisOneCoreName = "Compose Dubois anaglyph / Compose colour anaglyph, one core";
constexpr const char* kDuboisAllCoresName = "Compose Dubois anaglyph / Compose colour anaglyph, all cores";

int eyeWidth(int divisor)
{
    return std::max(64, 4000 / divisor);
}
int eyeHeight(int divisor)
{
    return std::max(48, 3000 / divisor);
}

std::string alignName(int divisor)
{
    char name[96];
    std::snprintf(
        name, sizeof name, "AutoAlign of 2 x %d x %d eyes / 1 s", eyeWidth(divisor), eyeHeight(divisor));
    return name;
}

std::string lensAlignName(int divisor)
{
    char name[128];
    std::snprintf(name, sizeof name, "AutoAlign of 2 x %d x %d eyes through a wide-angle lens / 1 s",
        eyeWidth(divisor), eyeHeight(divisor));
    return name;
}

// Both eyes through the same barrel-distorting lens, depth at the top and the bottom, the right eye
// turned and lowered: the alignment resamples both eyes, the lens taken out.
TimedFigure lensAlignFigure(int divisor, int runs, const QString& dir)
{
    const int w = eyeWidth(divisor), h = eyeHeight(divisor);
    TimedFigure figure;
    figure.name = lensAlignName(divisor);
    figure.goal = 0.5;
    const StereoScene scene(w, h);
    const QString left = QDir(dir).filePath(QStringLiteral("lens-left.png"));
    const QString right = QDir(dir).filePath(QStringLiteral("lens-right.png"));
    const double near = 36.0 * w / 480;
    // A corner drawn 5 % of the half-diagonal nearer the centre: a strong wide-angle lens's barrel.
    constexpr double kLens = 0.05;
    if (!Fixtures::barrel(LayeredEye(w, h, 0, near), kLens).save(left)
        || !Fixtures::barrel(LayeredEye(w, h, 1, near, scene.Misalignment(1.0, 1.0, QPointF(0, h * 0.01))), kLens)
                .save(right)) {
        figure.failed = true;
        return figure;
    }
    AlignResult result;
    for (int i = 0; i <= runs; ++i) { // round 0 warms up
        CStereoPair pair;
        CDC dc;
        pair.LoadPair(left, right, &dc);
        const double t = seconds([&] { result = AutoAlign::Align(pair); });
        if (!result.Aligned()) {
            figure.failed = divisor == 1; // tiny pictures hold too few features to agree
            figure.note = "not aligned: " + result.English().toStdString()
                + (result.dRadial != 0 ? " (both eyes, lens)" : result.bBothEyes ? " (both eyes)" : " (right eye)");
            return figure;
        }
        if (i > 0) {
            figure.op.push_back(t);
            figure.base.push_back(1.0);
        }
    }
    char note[128];
    std::snprintf(note, sizeof note, "%s, judged rows' error %.2f / %.2f px",
        result.dRadial != 0 ? "both eyes, lens taken out" : result.bBothEyes ? "both eyes" : "right eye only",
        result.dJudgedMedian, result.dJudgedP90);
    figure.note = note;
    return figure;
}

TimedFigure alignFigure(int divisor, int runs, const QString& dir)
{
    const int w = eyeWidth(divisor), h = eyeHeight(divisor);
    TimedFigure figure;
    figure.name = alignName(divisor);
    // The converter's --align on a camera's 12 MP pair, the judge and the models of both eyes included.
    figure.goal = 0.5;
    const MisalignedPair source(w, h, dir);
    if (!source.ok) {
        figure.failed = true;
        return figure;
    }
    double worstRows = 0;
    for (int i = 0; i <= runs; ++i) { // round 0 warms up
        CStereoPair pair;
        source.Load(pair);
        AlignResult result;
        const double t = seconds([&] { result = AutoAlign::Align(pair); });
        if (!result.Aligned()) {
            figure.failed = divisor == 1; // tiny pictures hold too few features to agree
            figure.note = "refused";
            return figure;
        }
        worstRows = std::max(worstRows, source.RowError(result));
        if (i > 0) {
            figure.op.push_back(t);
            figure.base.push_back(1.0);
        }
    }
    char note[96];
    std::snprintf(note, sizeof note, "vertical error left %.3f px", worstRows);
    figure.note = note;
    return figure;
}

// The OpenCV script a user would write instead (bench/opencv_peer.py), started once per figure on
// the eyes' files: each line written to it runs one round on the eyes it read at its start, and its
// answer is the round's seconds, so that both sides are timed in turn without its start or decodes.
class OpenCvPeer {
public:
    OpenCvPeer(const char* work, const QString& left, const QString& right)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral(VIZPAIR_BENCH_DIR "/opencv_peer.py"), QLatin1String(work), left, right });
        m_ready = m_process.waitForStarted(10000) && readLine(60000) == "ready";
    }
    ~OpenCvPeer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool Ready() const { return m_ready; }
    // One round's seconds, or a negative number when the script did not answer; note gets its words.
    double Round(std::string& note)
    {
        if (!m_ready || m_process.write("\n") != 1)
            return -1;
        const QByteArray line = readLine(300000);
        const qsizetype space = line.indexOf(' ');
        bool ok = false;
        const double t = line.left(space).toDouble(&ok);
        note = space < 0 ? std::string() : line.mid(space + 1).toStdString();
        return ok ? t : -1;
    }

private:
    QByteArray readLine(int ms)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(ms))
                return {};
        return m_process.readLine().trimmed();
    }
    QProcess m_process;
    bool m_ready = false;
};

// Debian's python3 with its OpenCV module (python3-opencv), and the script.
bool openCvPeerThere()
{
    if (!QFile::exists(QStringLiteral(VIZPAIR_BENCH_DIR "/opencv_peer.py")))
        return false;
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), QStringLiteral("import cv2") });
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
}

std::string alignPeerName(int divisor)
{
    char name[192];
    std::snprintf(name, sizeof name,
        "AutoAlign of 2 x %d x %d eyes / OpenCV script: SIFT matches, findFundamentalMat, "
        "stereoRectifyUncalibrated",
        eyeWidth(divisor), eyeHeight(divisor));
    return name;
}

// The alignment of the drawn misaligned pair against the script's, in turn, each round on the pair
// loaded again.
TimedFigure alignPeerFigure(int divisor, int runs, const QString& dir)
{
    TimedFigure figure;
    figure.name = alignPeerName(divisor);
    figure.goal = 1.0;
    const MisalignedPair source(eyeWidth(divisor), eyeHeight(divisor), dir);
    OpenCvPeer peer("align", source.left, source.right);
    if (!source.ok || !peer.Ready()) {
        figure.failed = true;
        figure.note = source.ok ? "the OpenCV script did not start" : "no eyes";
        return figure;
    }
    std::string note;
    for (int i = 0; i <= runs; ++i) { // round 0 warms up
        CStereoPair pair;
        source.Load(pair);
        AlignResult result;
        const double t = seconds([&] { result = AutoAlign::Align(pair); });
        const double p = peer.Round(note);
        if ((!result.Aligned() && divisor == 1) || p < 0) {
            figure.failed = true;
            figure.note = p < 0 ? "the OpenCV script did not answer" : "refused";
            return figure;
        }
        if (i > 0) {
            figure.op.push_back(t);
            figure.base.push_back(p);
        }
    }
    figure.note = "script: " + note;
    return figure;
}

std::string depthPeerName(int divisor)
{
    char name[192];
    std::snprintf(name, sizeof name,
        "DepthReport of 2 x %d x %d eyes / OpenCV script: SIFT matches, StereoSGBM both ways",
        eyeWidth(divisor), eyeHeight(divisor));
    return name;
}

// The depth report of the drawn scene's two eyes as drawn (no alignment to undo) against the script's
// matches and dense map of the same files, in turn.
TimedFigure depthPeerFigure(int divisor, int runs, const QString& dir)
{
    TimedFigure figure;
    figure.name = depthPeerName(divisor);
    figure.goal = 1.0;
    const StereoScene scene(eyeWidth(divisor), eyeHeight(divisor));
    const QString left = QDir(dir).filePath(QStringLiteral("depth-left.png"));
    const QString right = QDir(dir).filePath(QStringLiteral("depth-right.png"));
    CStereoPair pair;
    if (scene.Eye(0).save(left) && scene.Eye(1).save(right)) {
        CDC dc;
        pair.LoadPair(left, right, &dc);
    }
    OpenCvPeer peer("depth", left, right);
    if (!pair.m_bLoaded || !peer.Ready()) {
        figure.failed = true;
        figure.note = pair.m_bLoaded ? "the OpenCV script did not start" : "no eyes";
        return figure;
    }
    DepthReport report;
    std::string note;
    for (int i = 0; i <= runs; ++i) { // round 0 warms up
        const double t = seconds([&] { report = DepthReport::Of(pair); });
        const double p = peer.Round(note);
        if (p < 0) {
            figure.failed = true;
            figure.note = "the OpenCV script did not answer";
            return figure;
        }
        if (i > 0) {
            figure.op.push_back(t);
            figure.base.push_back(p);
        }
    }
    figure.failed = divisor == 1 && !report.bMeasured;
    char words[128];
    std::snprintf(words, sizeof words, "near %.1f, far %.1f permille; script: ", report.dNearPermille,
        report.dFarPermille);
    figure.note = words + note;
    return figure;
}

std::string sizedName(const char* what, int divisor)
{
    char name[128];
    std::snprintf(
        name, sizeof name, "%s of 2 x %d x %d eyes / 1 s", what, eyeWidth(divisor), eyeHeight(divisor));
    return name;
}

// The drawn misaligned pair of the figure's size, loaded; false, with the figure failed, when it
// cannot be made.
bool loadMisaligned(CStereoPair& pair, int divisor, const QString& dir, TimedFigure& figure)
{
    const MisalignedPair source(eyeWidth(divisor), eyeHeight(divisor), dir);
    source.Load(pair);
    figure.failed = !source.ok || !pair.m_bLoaded;
    return !figure.failed;
}

// The depth report of an aligned pair from scratch: the features for the rows' error, the dense
// disparity, the judgement.
TimedFigure reportFigure(int divisor, int runs, const QString& dir)
{
    TimedFigure figure;
    figure.name = sizedName("DepthReport", divisor);
    figure.goal = 0.25;
    CStereoPair pair;
    if (!loadMisaligned(pair, divisor, dir, figure))
        return figure;
    AutoAlign::Align(pair);
    DepthReport report;
    for (int i = 0; i <= runs; ++i) {
        const double t = seconds([&] { report = DepthReport::Of(pair); });
        if (i > 0) {
            figure.op.push_back(t);
            figure.base.push_back(1.0);
        }
    }
    // Tiny pictures may hold too little to measure; the real size must.
    figure.failed = divisor == 1 && !report.bMeasured;
    char note[128];
    std::snprintf(note, sizeof note, "near %.1f, far %.1f permille, %s", report.dNearPermille,
        report.dFarPermille, DepthReport::ComfortName(report.comfort));
    figure.note = note;
    return figure;
}

// What the view does on every nudge with the overlay shown: the overlay tinted again for the new
// offset (the map is measured once per change of the eyes).
TimedFigure overlayFigure(int divisor, int runs, const QString& dir)
{
    TimedFigure figure;
    figure.name = sizedName("DepthOverlay re-tint for a new offset", divisor);
    figure.goal = 0.05;
    CStereoPair pair;
    if (!loadMisaligned(pair, divisor, dir, figure))
        return figure;
    DepthOverlay overlay(DepthMeasurement::Measure(pair).map);
    if (overlay.IsNull()) {
        figure.failed = true;
        return figure;
    }
    for (int i = 0; i <= runs; ++i) {
        const double t = seconds([&] { overlay.Tint(i % 2 ? 20 : 21, false, pair.m_nOutWidth, 33); });
        if (i > 0) {
            figure.op.push_back(t);
            figure.base.push_back(1.0);
        }
    }
    char note[96];
    std::snprintf(
        note, sizeof note, "overlay %d x %d", overlay.Picture().width(), overlay.Picture().height());
    figure.note = note;
    return figure;
}

TimedFigure duboisFigure(const char* name, double goal, int divisor, int runs, const QString& dir)
{
    TimedFigure figure;
    figure.name = name;
    figure.goal = goal;
    CStereoPair pair;
    if (!loadMisaligned(pair, divisor, dir, figure))
        return figure;
    for (int i = 0; i <= runs; ++i) {
        pair.m_nMode = CStereoPair::Dubois;
        const double a = seconds([&] { pair.Compose(); });
        pair.m_nMode = CStereoPair::Anaglyph;
        const double b = seconds([&] { pair.Compose(); });
        if (i > 0) {
            figure.op.push_back(a);
            figure.base.push_back(b);
        }
    }
    return figure;
}

// The rounds of the child, a line "operation baseline" (seconds) each.
TimedFigure duboisOneCoreFigure(int divisor, int runs)
{
    TimedFigure figure;
    figure.name = kDuboisOneCoreName;
    figure.goal = 0; // for information: the whole conversion to Dubois is set against the codec's floor
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--dubois-one-core-child"), QString::number(divisor), QString::number(runs) });
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        figure.failed = true;
        return figure;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2) {
            figure.op.push_back(fields[0].toDouble());
            figure.base.push_back(fields[1].toDouble());
        }
    }
    figure.failed = int(figure.op.size()) != runs;
    return figure;
}

} // namespace

std::vector<TimedFigure> AlignFigures(
    int divisor, int runs, const std::function<bool(const std::string&)>& wanted)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return { TimedFigure { "alignment figures", 0, {}, {}, true, "no temporary folder" } };
    std::vector<TimedFigure> figures;
    if (wanted(alignName(divisor)))
        figures.push_back(alignFigure(divisor, runs, dir.path()));
    if (wanted(lensAlignName(divisor)))
        figures.push_back(lensAlignFigure(divisor, runs, dir.path()));
    if (wanted(sizedName("DepthReport", divisor)))
        figures.push_back(reportFigure(divisor, runs, dir.path()));
    if (openCvPeerThere()) {
        if (wanted(alignPeerName(divisor)))
            figures.push_back(alignPeerFigure(divisor, runs, dir.path()));
        if (wanted(depthPeerName(divisor)))
            figures.push_back(depthPeerFigure(divisor, runs, dir.path()));
    } else {
        std::fprintf(
            stderr, "  no python3 with OpenCV: the alignment and the depth are not set against it\n");
    }
    if (wanted(sizedName("DepthOverlay re-tint for a new offset", divisor)))
        figures.push_back(overlayFigure(divisor, runs, dir.path()));
    if (wanted(kDuboisOneCoreName))
        figures.push_back(duboisOneCoreFigure(divisor, runs));
    if (wanted(kDuboisAllCoresName))
        figures.push_back(duboisFigure(kDuboisAllCoresName, 0, divisor, runs, dir.path()));
    return figures;
}

int DuboisOneCoreChild(int divisor, int runs)
{
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    QTemporaryDir dir;
    if (cpu < 0 || sched_setaffinity(0, sizeof one, &one) != 0 || !dir.isValid())
        return 3;
    const TimedFigure figure = duboisFigure(kDuboisOneCoreName, 0, divisor, runs, dir.path());
    if (figure.failed)
        return 4;
    for (size_t i = 0; i < figure.op.size(); ++i)
        std::printf("%.9f %.9f\n", figure.op[i], figure.base[i]);
    return 0;
}
