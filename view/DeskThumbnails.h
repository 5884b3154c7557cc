#pragma once

#include "view/DeskQueue.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The desk's thumbnails, drawn on the program's pool from reduced decodes and kept in the user's
// cache folder (keyed by the file's path, size and time of change), so that a second look at a
// folder decodes nothing. Never writes beside the pictures. The pictures asked for last (those on
// screen) come first.
class CDeskThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kSize { 200, 150 };

    explicit CDeskThumbnails(QObject* pParent = nullptr);
    ~CDeskThumbnails() override;

    // The screen's pixels per point: thumbnails are drawn at kSize times this, so that a high-DPI
    // screen shows them sharp. Takes effect at the next Start.
    void SetPixelRatio(qreal dRatio);
    QSize PixelSize() const { return m_pixelSize; }

    // Draws the thumbnails of these files, dropping what an earlier call still had to do.
    void Start(const QStringList& paths);
    // Draws these too, after those still waiting.
    void Add(const QStringList& paths);
    // Those of these files still waiting are drawn next.
    void Prioritise(const QStringList& paths);
    // Drops what waits; the thumbnails being drawn are finished on the pool, and not reported.
    void Stop();
    // Every thumbnail asked for has been reported.
    bool IsDone() const;
    // Pictures decoded from their own files since the last Start (the others came from the cache).
    int DecodedCount() const;

    // Where a file's thumbnail of that size is kept; empty when the file cannot be read.
    static QString CachePath(const QString& strPath, QSize fitted = kSize);
    static QString CacheFolder();
    // The thumbnail of a file, fitted into that size: from the cache when it has it (which marks
    // the entry as used), else decoded (and cached); *pDecoded says which. Null when the file is no
    // picture the decoders read.
    static QImage Make(const QString& strPath, bool* pDecoded = nullptr, QSize fitted = kSize);

    // The most the cache folder keeps; past it the entries used least recently go first.
    static constexpr qint64 kCacheBytes = 200 * 1024 * 1024;
    static void SetCacheLimit(qint64 nBytes);
    static qint64 CacheLimit();
    // Removes the entries used least recently until the cache holds at most its limit. Slow on a
    // large cache: the desk runs it on the pool, once a folder's thumbnails are all there.
    static void TrimCache();

signals:
    void thumbnailReady(const QString& strPath, const QImage& image);
    void finished();

private:
    static int TaskCount();
    CDeskQueue<QString> m_queue;
    QSize m_pixelSize = kSize;
    std::shared_ptr<std::atomic<int>> m_pDecoded; // since the last Start
};
