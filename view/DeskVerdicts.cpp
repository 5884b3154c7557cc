/*
 * Judges the depth of desk items off the window's thread and remembers each judgement on disk.
 * Start hands the items to a queue whose worker calls Measure. Measure asks CachePath for a file
 * name, tries restored on that file, and otherwise loads the item, runs DepthReport::Of and writes
 * the outcome with saved. The verdict comes back as the signal verdictReady, under the string that
 * Key builds from the item's paths. Measure, Key and CachePath are static and touch no member, so
 * a measurement does not depend on the object that asked for it.
 */
#include "view/DeskVerdicts.h"

#include "engine/core/Raster.h"
#include "engine/core/ThreadPool.h"
#include "engine/formats/StereoInterchange.h"
#include "engine/pair/PairLoading.h"
#include "engine/pair/StereoPair.h"
#include "view/DeskThumbnails.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThreadPool>


CDeskVerdicts::CDeskVerdicts(QObject* pParent)
    : QObject(pParent)
    , m_queue(this, [this] { emit finished(); })
{ }

CDeskVerdicts::~CDeskVerdicts() = default;

void CDeskVerdicts::Stop()
{
    m_queue.Stop();
}

void CDeskVerdicts::Start(const QList<DeskItem>& items)
{
    // One item at a time: each measurement itself spreads over part of the pool. What is told runs
    // on this object's thread, queued on it: never once it is gone.
    CDeskVerdicts* pThis = this;
    m_queue.Start(
        items,
        [pThis](const DeskItem& item) -> std::function<void()> {
            // The pool thread leaves pThis alone: the object is used only in the closure returned
            // here, which carries its own copies of key and verdict.
            const DeskVerdict verdict = Measure(item);
            return [pThis, key = Key(item), verdict] { emit pThis->verdictReady(key, verdict); };
        },
        1);
}

void CDeskVerdicts::Add(const QList<DeskItem>& items)
{
    // False means the queue did not take the items; Start then begins a run and supplies the
    // worker function that Add lacks.
    if (!m_queue.Add(items))
        Start(items);
}

bool CDeskVerdicts::IsDone() const
{
    return m_queue.IsDone();
}

QString CDeskVerdicts::Key(const DeskItem& item)
{
    // The line break keeps the paths apart: a.jpg with b.jpg gives both names on two lines, while
    // a single file's key is its bare path.
    return item.strSecond.isEmpty() ? item.strFirst : item.strFirst + QLatin1Char('\n') + item.strSecond;
}

QString CDeskVerdicts::CachePath(const DeskItem& item)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // A verdict is the judgement of the program that gave it: another build of the program may judge
    // otherwise (and number its warnings otherwise), so its verdicts are measured again.
    static const QByteArray program = [] {
        const QFileInfo self(QCoreApplication::applicationFilePath());
        return QByteArray::number(self.size()) + ' '
            + QByteArray::number(self.lastModified().toMSecsSinceEpoch());
    }();
    hash.addData(program);
    for (const QString& strPath : { item.strFirst, item.strSecond }) {
        if (strPath.isEmpty())
            continue;
        const QFileInfo info(strPath);
        if (!info.isFile())
            return QString();
        // An edited file gets another name and so misses its old entry without anything being
        // deleted. The first path is hashed before the second, so the same two files swapged are
        // another entry.
        hash.addData(info.absoluteFilePath().toUtf8());
        hash.addData(QByteArray::number(info.size()));
        hash.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
        hash.addData("\n");
    }
    return CDeskThumbnails::CacheFolder() + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex())
        + QStringLiteral(".verdict.json");
}

namespace {

// Only what the desk shows and sorts by is kept.
QByteArray saved(const DeskVerdict& verdict)
{
    const DepthReport& r = verdict.report;
    QJsonArray warnings;
    for (DepthReport::Warning w : r.warnings)
        warnings.append(int(w));
    return QJsonDocument(QJsonObject {
                             { "measured", r.bMeasured },
                             { "rows_too_far", r.bRowsTooFar },
                             { "comfort", int(r.comfort) },
                             { "vertical_median", r.dVerticalMedian },
                             { "vertical_p90", r.dVerticalP90 },
                             { "depth_permille", r.dDepthPermille },
                             { "warnings", warnings },
                             { "failure", int(verdict.failure) },
                         })
        .toJson(QJsonDocument::Compact);
}

bool restored(const QByteArray& bytes, DeskVerdict& verdict)
{
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // Bytes that are no JSON object give an empty one, so a damaged file ends here as a miss.
    if (!o.contains(QLatin1String("comfort")))
        return false;
    DepthReport& r = verdict.report;
    r.bMeasured = o[QLatin1String("measured")].toBool();
    r.bRowsTooFar = o[QLatin1String("rows_too_far")].toBool();
    const int comfort = o[QLatin1String("comfort")].toInt();
    // Numbers are checked before the cast to the enum: one out of range rejects the whole entry,
    // and Measure judges the item again.
    if (comfort < DepthReport::kComfortable || comfort > DepthReport::kUnknown)
        return false;
    r.comfort = DepthReport::Comfort(comfort);
    r.dVerticalMedian = o[QLatin1String("vertical_median")].toDouble();
    r.dVerticalP90 = o[QLatin1String("vertical_p90")].toDouble();
    r.dDepthPermille = o[QLatin1String("depth_permille")].toDouble();
    for (const QJsonValue& w : o[QLatin1String("warnings")].toArray()) {
        const int n = w.toInt(-1);
        if (n < DepthReport::kInFront || n > DepthReport::kNoMemory)
            return false;
        r.warnings.push_back(DepthReport::Warning(n));
    }
    const int failure = o[QLatin1String("failure")].toInt();
    if (failure < int(LoadError::None) || failure > int(LoadError::NotAStereoFile))
        return false;
    verdict.failure = LoadError(failure);
    return true;
}

} // namespace

DeskVerdict CDeskVerdicts::Measure(const DeskItem& item, bool* pMeasured)
{
    if (pMeasured)
        *pMeasured = false;
    DeskVerdict verdict;
    const QString strCache = CachePath(item);
    if (strCache.isEmpty()) {
        verdict.failure = LoadError::NotFound;
        return verdict;
    }
    if (QFile file(strCache); file.open(QIODevice::ReadOnly) && restored(file.readAll(), verdict)) {
        // Used now: the cache's trimming keeps the entries used last.
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return verdict;
    }
    // A failed restore may have filled the verdict halfway, with some warnings already pushed; a
    // fresh one keeps them out of the new report.
    verdict = DeskVerdict();
    if (pMeasured)
        *pMeasured = true;
    try {
        CStereoPair pair;
        const FileResult loaded = item.strSecond.isEmpty()
            ? PairLoading::Load(pair, item.strFirst)
            : PairLoading::LoadPair(pair, item.strFirst, item.strSecond);
        if (!loaded.Ok()) {
            verdict.failure = loaded.Reason();
        } else {
            // Half the pool at most: the thumbnails and the window's own work keep the rest.
            ThreadPool::ShareLimit limit(std::max(1, ThreadPool::CoreCount() / 2));
            // With 8 cores the limit is 4; with one, 1 / 2 gives 0 and is raised to 1. The limit
            // object lives until this block ends, so it covers the whole judgement.
            verdict.report = DepthReport::Of(pair);
        }
    } catch (...) {
        // Whatever loading or judging throws becomes a failure verdict, so the caller still gets
        // an answer for the item.
        verdict.failure = LoadError::NotAStereoFile;
    }
    QDir().mkpath(CDeskThumbnails::CacheFolder());
    // Failures are cached like reports: an unreadable file is not tried again until it or the
    // program changes. QSaveFile replaces the target on commit only, so a failed write leaves no
    // half entry and costs just another measurement later.
    QSaveFile cache(strCache);
    if (cache.open(QIODevice::WriteOnly) && cache.write(saved(verdict)) >= 0)
        cache.commit();
    return verdict;
}
