#pragma once

#include "engine/align/DepthReport.h"
#include "engine/core/LoadError.h"
#include "view/DeskItem.h"
#include "view/DeskQueue.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// What the depth judgement says of one desk item, as the converter's report gives it.
struct DeskVerdict {
    DepthReport report;
    LoadError failure = LoadError::None; // why the item could not be read
};

// The desk's verdicts, measured one item at a time on the program's pool (leaving most of it to the
// window) and kept in the user's cache folder beside the thumbnails, keyed by the files' paths, sizes
// and times of change.
class CDeskVerdicts : public QObject {
    Q_OBJECT
public:
    explicit CDeskVerdicts(QObject* pParent = nullptr);
    ~CDeskVerdicts() override;

    // Measures these items after those still waiting; Start drops those first.
    void Start(const QList<DeskItem>& items);
    void Add(const QList<DeskItem>& items);
    // Drops what waits; the item being measured is finished on the pool, its verdict unsaid.
    void Stop();
    // Every verdict asked for has been reported.
    bool IsDone() const;

    // The key of an item's verdict among the desk's, and where the cache keeps it (empty when a file
    // cannot be read).
    static QString Key(const DeskItem& item);
    static QString CachePath(const DeskItem& item);
    // The verdict of an item: from the cache when it has it, else measured (and cached).
    static DeskVerdict Measure(const DeskItem& item, bool* pMeasured = nullptr);

signals:
    void verdictReady(const QString& strKey, const DeskVerdict& verdict);
    void finished();

private:
    CDeskQueue<DeskItem> m_queue;
};
