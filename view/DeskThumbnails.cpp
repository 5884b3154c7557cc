#include "view/DeskThumbnails.h"

#include "engine/core/ThreadPool.h"
#include "engine/formats/FirstLook.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

struct CDeskThumbnails::Queue {
    std::mutex mutex;
    std::deque<QString> pending;
    int nRunning = 0;
    bool bCancelled = false;
    QSize fitted = CDeskThumbnails::kSize;
    std::atomic<int> nDecoded { 0 };
    CDeskThumbnails* pOwner = nullptr;
};

CDeskThumbnails::CDeskThumbnails(QObject* pParent)
    : QObject(pParent)
{ }

CDeskThumbnails::~CDeskThumbnails()
{
    Stop();
}

void CDeskThumbnails::Stop()
{
    if (!m_pQueue)
        return;
    // The work under way ends on its own: once cancelled (under the lock that every report to
    // this object is sent under) it reports nothing more, so nothing waits for it here.
    std::lock_guard<std::mutex> lock(m_pQueue->mutex);
    m_pQueue->bCancelled = true;
    m_pQueue->pending.clear();
    m_nAsked = m_nArrived;
}

void CDeskThumbnails::Start(const QStringList& paths)
{
    Stop();
    m_pQueue = std::make_shared<Queue>();
    m_pQueue->pOwner = this;
    m_pQueue->fitted = m_pixelSize;
    m_pQueue->pending.assign(paths.begin(), paths.end());
    m_nAsked = m_nArrived + int(paths.size());
    if (paths.isEmpty()) {
        QMetaObject::invokeMethod(this, &CDeskThumbnails::finished, Qt::QueuedConnection);
        return;
    }
    const int nTasks = std::min(int(paths.size()), TaskCount());
    for (int i = 0; i < nTasks; ++i)
        RunNext(m_pQueue);
}

int CDeskThumbnails::TaskCount()
{
    // Three quarters of the pool, each task drawing one thumbnail at a time: with every core
    // decoding, the window's thread waits for the processor long enough to be seen stalling.
    return std::max(1, ThreadPool::ThreadCount() * 3 / 4);
}

void CDeskThumbnails::Add(const QStringList& paths)
{
    bool bCancelled = !m_pQueue;
    if (m_pQueue) {
        std::lock_guard<std::mutex> lock(m_pQueue->mutex);
        bCancelled = m_pQueue->bCancelled;
    }
    if (bCancelled) {
        Start(paths);
        return;
    }
    int nIdle = 0;
    m_nAsked += int(paths.size());
    {
        std::lock_guard<std::mutex> lock(m_pQueue->mutex);
        m_pQueue->pending.insert(m_pQueue->pending.end(), paths.begin(), paths.end());
        nIdle = std::max(0, std::min(int(paths.size()), TaskCount() - m_pQueue->nRunning));
    }
    for (int i = 0; i < nIdle; ++i)
        RunNext(m_pQueue);
}

void CDeskThumbnails::RunNext(const std::shared_ptr<Queue>& pQueue)
{
    {
        std::lock_guard<std::mutex> lock(pQueue->mutex);
        ++pQueue->nRunning;
    }
    ThreadPool::Pool()->start([pQueue] { DrawOne(pQueue); });
}

void CDeskThumbnails::DrawOne(const std::shared_ptr<Queue>& pQueue)
{
    QString strPath;
    {
        std::lock_guard<std::mutex> lock(pQueue->mutex);
        if (!pQueue->bCancelled && !pQueue->pending.empty()) {
            strPath = pQueue->pending.front();
            pQueue->pending.pop_front();
        }
    }
    bool bDecoded = false;
    QImage image;
    if (!strPath.isEmpty())
        image = Make(strPath, &bDecoded, pQueue->fitted);
    std::lock_guard<std::mutex> lock(pQueue->mutex);
    CDeskThumbnails* pOwner = pQueue->pOwner;
    if (bDecoded)
        ++pQueue->nDecoded;
    if (!pQueue->bCancelled && !strPath.isEmpty())
        QMetaObject::invokeMethod(
            pOwner,
            [pOwner, strPath, image] {
                ++pOwner->m_nArrived;
                emit pOwner->thumbnailReady(strPath, image);
            },
            Qt::QueuedConnection);
    if (!pQueue->bCancelled && !pQueue->pending.empty()) {
        // Queued again behind whatever else waits for the pool: the window's own work (a full
        // decode) never waits for the whole desk.
        ThreadPool::Pool()->start([pQueue] { DrawOne(pQueue); });
        return;
    }
    if (--pQueue->nRunning == 0 && !pQueue->bCancelled)
        QMetaObject::invokeMethod(pOwner, &CDeskThumbnails::finished, Qt::QueuedConnection);
}

void CDeskThumbnails::Prioritise(const QStringList& paths)
{
    if (!m_pQueue)
        return;
    std::lock_guard<std::mutex> lock(m_pQueue->mutex);
    std::deque<QString>& pending = m_pQueue->pending;
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        const auto found = std::find(pending.begin(), pending.end(), *it);
        if (found == pending.end() || found == pending.begin())
            continue;
        pending.erase(found);
        pending.push_front(*it);
    }
}

bool CDeskThumbnails::IsDone() const
{
    return m_nArrived >= m_nAsked;
}

int CDeskThumbnails::DecodedCount() const
{
    return m_pQueue ? m_pQueue->nDecoded.load() : 0;
}

QString CDeskThumbnails::CacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/desk");
}

void CDeskThumbnails::SetPixelRatio(qreal dRatio)
{
    const qreal d = std::clamp(dRatio, qreal(1), qreal(4));
    m_pixelSize = QSize(qRound(kSize.width() * d), qRound(kSize.height() * d));
}

QString CDeskThumbnails::CachePath(const QString& strPath, QSize fitted)
{
    const QFileInfo info(strPath);
    if (!info.isFile())
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(info.absoluteFilePath().toUtf8());
    hash.addData(QByteArray::number(info.size()));
    hash.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    // The usual size keeps the key it always had.
    if (fitted != kSize)
        hash.addData(QByteArray::number(fitted.width()) + 'x' + QByteArray::number(fitted.height()));
    return CacheFolder() + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex())
        + QStringLiteral(".jpg");
}

QImage CDeskThumbnails::Make(const QString& strPath, bool* pDecoded, QSize fitted)
{
    if (pDecoded)
        *pDecoded = false;
    const QString strCache = CachePath(strPath, fitted);
    if (strCache.isEmpty())
        return {};
    QImage image;
    if (QFile cached(strCache);
        cached.open(QIODevice::ReadOnly) && image.loadFromData(cached.readAll(), "JPG")) {
        // The time of change is the time of last use, which the trimming goes by.
        cached.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return image;
    }
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    image = FirstLook::Decode(file.readAll(), fitted);
    if (pDecoded)
        *pDecoded = true;
    if (image.isNull())
        return image;
    // Written whole or not at all, so that a thumbnail cut short is never taken for one.
    QDir().mkpath(CacheFolder());
    QSaveFile cache(strCache);
    if (cache.open(QIODevice::WriteOnly) && image.save(&cache, "JPG", 85))
        cache.commit();
    return image;
}

namespace {
std::atomic<qint64> s_nCacheLimit { CDeskThumbnails::kCacheBytes };
std::mutex s_trimming; // one trim at a time: two would count the same files
} // namespace

void CDeskThumbnails::SetCacheLimit(qint64 nBytes)
{
    s_nCacheLimit = nBytes;
}

qint64 CDeskThumbnails::CacheLimit()
{
    return s_nCacheLimit;
}

void CDeskThumbnails::TrimCache()
{
    std::lock_guard<std::mutex> lock(s_trimming);
    // The thumbnails' and the verdicts' entries alike, the last used first.
    const QFileInfoList entries = QDir(CacheFolder()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    const qint64 nLimit = s_nCacheLimit;
    qint64 nKept = 0;
    for (const QFileInfo& entry : entries) {
        nKept += entry.size();
        if (nKept > nLimit)
            QFile::remove(entry.absoluteFilePath());
    }
}
