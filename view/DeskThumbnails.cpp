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
#include <mutex>

CDeskThumbnails::CDeskThumbnails(QObject* pParent)
    : QObject(pParent)
    , m_queue(this, [this] { emit finished(); })
{ }

CDeskThumbnails::~CDeskThumbnails() = default;

void CDeskThumbnails::Stop()
{
    m_queue.Stop();
}

void CDeskThumbnails::Start(const QStringList& paths)
{
    const QSize fitted = m_pixelSize;
    auto pDecoded = std::make_shared<std::atomic<int>>(0);
    m_pDecoded = pDecoded;
    // What is told runs on this object's thread, queued on it: never once it is gone.
    CDeskThumbnails* pThis = this;
    m_queue.Start(
        paths,
        [fitted, pDecoded, pThis](const QString& strPath) -> std::function<void()> {
            bool bDecoded = false;
            const QImage image = Make(strPath, &bDecoded, fitted);
            if (bDecoded)
                ++*pDecoded;
            return [pThis, strPath, image] { emit pThis->thumbnailReady(strPath, image); };
        },
        TaskCount());
}

int CDeskThumbnails::TaskCount()
{
    // Three quarters of the pool, each task drawing one thumbnail at a time: with every core
    // decoding, the window's thread waits for the processor long enough to be seen stalling.
    return std::max(1, ThreadPool::ThreadCount() * 3 / 4);
}

void CDeskThumbnails::Add(const QStringList& paths)
{
    if (!m_queue.Add(paths))
        Start(paths);
}

void CDeskThumbnails::Prioritise(const QStringList& paths)
{
    m_queue.Prioritise(paths);
}

bool CDeskThumbnails::IsDone() const
{
    return m_queue.IsDone();
}

int CDeskThumbnails::DecodedCount() const
{
    return m_pDecoded ? m_pDecoded->load() : 0;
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
