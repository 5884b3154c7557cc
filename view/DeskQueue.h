#pragma once

#include "engine/core/ThreadPool.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The desk's background work: items done on the program's pool, at most a given number at a time,
// each queued again behind whatever else waits for the pool (so that the window's own work never
// waits for a whole folder). What an item came to is told on the owner's thread, never after Stop:
// the work gives the function that tells it, and that runs queued on the owner. finished is told
// once every item asked for has been done.
template <class Item>
class CDeskQueue {
public:
    // Runs on the pool; gives what to run on the owner's thread for the item.
    using Work = std::function<std::function<void()>(const Item&)>;

    CDeskQueue(QObject* pOwner, std::function<void()> finished)
        : m_pOwner(pOwner)
        , m_finished(std::move(finished))
    { }
    ~CDeskQueue() { Stop(); }
    CDeskQueue(const CDeskQueue&) = delete;
    CDeskQueue& operator=(const CDeskQueue&) = delete;

    // Does these items with this work, nTasks at a time, dropping what an earlier call still had.
    void Start(const QList<Item>& items, Work work, int nTasks)
    {
        Stop();
        m_pShared = std::make_shared<Shared>();
        m_pShared->pOwner = m_pOwner;
        m_pShared->work = std::move(work);
        m_pShared->finished = m_finished;
        m_pShared->nTasks = std::max(1, nTasks);
        m_pShared->pArrived = m_pArrived;
        if (items.isEmpty()) {
            QMetaObject::invokeMethod(m_pOwner, m_finished, Qt::QueuedConnection);
            return;
        }
        Add(items);
    }
    // Does these too, after those still waiting, with the work of the last Start; false when there
    // is no such work (nothing was started, or it was stopped).
    bool Add(const QList<Item>& items)
    {
        if (!m_pShared)
            return false;
        int nIdle = 0;
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            if (m_pShared->bCancelled)
                return false;
            m_nAsked += int(items.size());
            m_pShared->pending.insert(m_pShared->pending.end(), items.begin(), items.end());
            nIdle = std::max(0, std::min(int(items.size()), m_pShared->nTasks - m_pShared->nRunning));
            m_pShared->nRunning += nIdle;
        }
        const std::shared_ptr<Shared> pShared = m_pShared;
        for (int i = 0; i < nIdle; ++i)
            ThreadPool::Pool()->start([pShared] { DoOne(pShared); });
        return true;
    }
    // Those of these items still waiting are done next, in this order.
    void Prioritise(const QList<Item>& items)
    {
        if (!m_pShared)
            return;
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        std::deque<Item>& pending = m_pShared->pending;
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            const auto found = std::find(pending.begin(), pending.end(), *it);
            if (found == pending.end() || found == pending.begin())
                continue;
            pending.erase(found);
            pending.push_front(*it);
        }
    }
    // Drops what waits. The work under way ends on its own: once cancelled (under the lock every
    // report is sent under) it tells nothing more, so nothing waits for it here.
    void Stop()
    {
        if (!m_pShared)
            return;
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        m_pShared->bCancelled = true;
        m_pShared->pending.clear();
        m_nAsked = *m_pArrived;
    }
    // Every item asked for since the last Start has been told.
    bool IsDone() const { return *m_pArrived >= m_nAsked; }

private:
    struct Shared {
        std::mutex mutex;
        std::deque<Item> pending;
        int nRunning = 0;
        int nTasks = 1;
        bool bCancelled = false;
        QObject* pOwner = nullptr;
        Work work;
        std::function<void()> finished;
        std::shared_ptr<int> pArrived; // counted on the owner's thread
    };

    static void DoOne(const std::shared_ptr<Shared>& pShared)
    {
        Item item;
        {
            std::lock_guard<std::mutex> lock(pShared->mutex);
            // Another task may have taken the item this one was queued for: the last task to end
            // still tells that all is done.
            if (pShared->bCancelled || pShared->pending.empty()) {
                if (--pShared->nRunning == 0 && !pShared->bCancelled)
                    QMetaObject::invokeMethod(pShared->pOwner, pShared->finished, Qt::QueuedConnection);
                return;
            }
            item = std::move(pShared->pending.front());
            pShared->pending.pop_front();
        }
        std::function<void()> tell = pShared->work(item);
        std::lock_guard<std::mutex> lock(pShared->mutex);
        if (!pShared->bCancelled)
            QMetaObject::invokeMethod(
                pShared->pOwner,
                [pArrived = pShared->pArrived, tell = std::move(tell)] {
                    ++*pArrived;
                    if (tell)
                        tell();
                },
                Qt::QueuedConnection);
        if (!pShared->bCancelled && !pShared->pending.empty()) {
            ThreadPool::Pool()->start([pShared] { DoOne(pShared); });
            return;
        }
        if (--pShared->nRunning == 0 && !pShared->bCancelled)
            QMetaObject::invokeMethod(pShared->pOwner, pShared->finished, Qt::QueuedConnection);
    }

    QObject* m_pOwner;
    std::function<void()> m_finished;
    std::shared_ptr<Shared> m_pShared;
    std::shared_ptr<int> m_pArrived = std::make_shared<int>(0);
    int m_nAsked = 0;
};
