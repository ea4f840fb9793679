/*
 * Pumps the event loop from inside blocking calls and turns an F9 pressed meanwhile into a queued
 * Stop. Both pump functions hold a PumpStopKeyScope, which keeps one event filter on the
 * application; the filter recognises the key through the decoder and hands it to RequestStop, as
 * TakePumpStopKey does for a key that came another way. RequestStop tells the listeners at once
 * but queues the Stop itself. g_hookMutex guards the hooks and listeners, while the scope depth
 * and the filter belong to the application's thread and have no lock.
 */
#include "platform/core/Pump.h"

#include "platform/core/MessageTarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex g_hookMutex;
KeyDecoder g_decoder;
std::function<void()> g_onStop;
std::function<void()> g_onStopTaken;
std::atomic<uint64_t> g_stopRequests{0};
std::vector<std::pair<const PumpStopListener *, std::function<void()>>> g_stopListeners;

// Copied: a listener may end its own wait, and with it the listener.
std::vector<std::function<void()>> StopListenersNow()
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    std::vector<std::function<void()>> out;
    for (const auto &listener : g_stopListeners)
        out.push_back(listener.second);
    return out;
}

class StopKeyFilter final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        TakeOverPostedEvent(event);
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        {
            // The decoder runs under the lock, so it must not call anything here that takes
            // g_hookMutex. The block ends before RequestStop, which locks the same non-recursive
            // mutex.
            std::lock_guard<std::mutex> lock(g_hookMutex);
            if (!g_decoder || !g_onStop || g_decoder(*event) != Qt::Key_F9)
                return QObject::eventFilter(watched, event);
        }
        RequestStop();
        return true;
    }

    static bool RequestStop()
    {
        // Copies, called after the lock is released: a callback may then replace the handler or
        // add a listener without a deadlock.
        std::function<void()> onStop, onTaken;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            onStop = g_onStop;
            onTaken = g_onStopTaken;
        }
        if (!onStop)
            return false;
        // Counted before any callback runs, so a listener that reads PumpStopRequests already sees
        // this Stop. Without a handler nothing is counted and the key goes on to its receiver.
        ++g_stopRequests;
        for (const std::function<void()> &listener : StopListenersNow())
            listener();
        if (onTaken)
            onTaken();
        // Queued: the code that is pumping must finish its step before the
        // Stop tears down what it is working on.
        QMetaObject::invokeMethod(QCoreApplication::instance(), onStop, Qt::QueuedConnection);
        return true;
    }
};

int g_scopeDepth = 0;
StopKeyFilter *g_filter = nullptr;

} // namespace

// Installed on the application only while this thread pumps; pumps may nest.
PumpStopKeyScope::PumpStopKeyScope()
{
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    // Only the outermost scope installs the filter: a pump inside a pump takes the depth from 1 to
    // 2 and back, and the filter stays until it reaches 0.
    if (g_scopeDepth++ == 0) {
        g_filter = new StopKeyFilter;
        app->installEventFilter(g_filter);
    }
    m_active = true;
}

PumpStopKeyScope::~PumpStopKeyScope()
{
    if (m_active && --g_scopeDepth == 0) {
        if (auto *app = QCoreApplication::instance())
            app->removeEventFilter(g_filter);
        delete g_filter;
        g_filter = nullptr;
    }
}

void PumpMessages()
{
    PumpStopKeyScope scope;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool PumpUntil(int timeoutMs, const std::function<bool()> &done)
{
    if (done())
        return true;
    PumpStopKeyScope scope;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Checked before the time limit, so a condition met during the last pump still counts. A
        // timeout of 0 therefore pumps once.
        if (done())
            return true;
        if (elapsed.elapsed() >= timeoutMs)
            return false;
        // Nothing to do yet: yield instead of spinning a core.
        QThread::msleep(1);
    }
}

void SetPumpKeyDecoder(KeyDecoder decoder)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_decoder = std::move(decoder);
}

uint64_t PumpStopRequests() { return g_stopRequests.load(); }

PumpStopListener::PumpStopListener(std::function<void()> onStop)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_stopListeners.emplace_back(this, std::move(onStop));
}

PumpStopListener::~PumpStopListener()
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Found by address, since std::function objects cannot be compared. The entry exists because
    // the constructor added it and listeners cannot be copied.
    g_stopListeners.erase(std::find_if(g_stopListeners.begin(), g_stopListeners.end(),
                                       [this](const auto &l) { return l.first == this; }));
}

bool TakePumpStopKey()
{
    // Scopes live on the GUI thread only: elsewhere the depth reads 0.
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || g_scopeDepth == 0)
        return false;
    // Also false when no Stop handler is set.
    return StopKeyFilter::RequestStop();
}

void SetPumpStopHandler(std::function<void()> onStop, std::function<void()> onTaken)
{
    // A Stop already queued keeps its own copy of the old function and still runs it after the
    // handler is replaced or removed.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_onStop = std::move(onStop);
    g_onStopTaken = std::move(onTaken);
}

} // namespace platform
