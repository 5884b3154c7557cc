#include "AlignFigures.h"

#include "engine/AutoAlign.h"
#include "engine/StereoPair.h"

#include "StereoScene.h"

#include <QDir>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

// The colour anaglyph runs on one thread and the Dubois one shares its rows over the cores, so the
// like-with-like figure (the one with the goal) holds both to one core; the other is for information.
constexpr const char* kDuboisOneCoreName = "Compose Dubois anaglyph / Compose colour anaglyph, one core";
constexpr const char* kDuboisAllCoresName
    = "Compose Dubois anaglyph on all cores / Compose colour anaglyph on one";

// Holds every thread of this process to the core the caller runs on, as taskset would (a thread
// pool started before keeps its threads, which must be held too), and frees them again.
class OneCore {
public:
    OneCore()
    {
        if (sched_getaffinity(0, sizeof m_saved, &m_saved) != 0)
            return;
        const int cpu = sched_getcpu();
        if (cpu < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_ok = setAll(one);
    }
    ~OneCore() { setAll(m_saved); }
    bool Ok() const { return m_ok; }

private:
    static bool setAll(const cpu_set_t& set)
    {
        bool ok = true;
        const QStringList threads
            = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads)
            ok = sched_setaffinity(thread.toInt(), sizeof set, &set) == 0 && ok;
        return ok && !threads.isEmpty();
    }

    cpu_set_t m_saved {};
    bool m_ok = false;
};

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

TimedFigure alignFigure(int divisor, int runs, const QString& dir)
{
    const int w = eyeWidth(divisor), h = eyeHeight(divisor);
    TimedFigure figure;
    figure.name = alignName(divisor);
    figure.goal = 0.5; // well under a second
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

TimedFigure duboisFigure(const char* name, bool oneCore, int divisor, int runs, const QString& dir)
{
    TimedFigure figure;
    figure.name = name;
    figure.goal = oneCore ? 3.0 : 0.0;
    const MisalignedPair source(eyeWidth(divisor), eyeHeight(divisor), dir);
    CStereoPair pair;
    source.Load(pair);
    std::optional<OneCore> held;
    if (oneCore)
        held.emplace();
    if (!pair.m_bLoaded || (held && !held->Ok())) {
        figure.failed = true;
        return figure;
    }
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
    // All cores first: the thread pool counts the cores it may use when it starts.
    if (wanted(kDuboisAllCoresName))
        figures.push_back(duboisFigure(kDuboisAllCoresName, false, divisor, runs, dir.path()));
    if (wanted(kDuboisOneCoreName))
        figures.push_back(duboisFigure(kDuboisOneCoreName, true, divisor, runs, dir.path()));
    return figures;
}
