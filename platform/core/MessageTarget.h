#pragma once
// Numbered messages and numbered timers for the objects of one thread.
// post() may be called from any thread: the message, with its own copy of the
// payload, is queued to the thread that owns the target. send() is a direct
// call and belongs to the target's own thread (the GUI thread).
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

class QEvent;
class QTimer;

namespace platform {

constexpr uint32_t WM_APP = 0x8000;
// The message that carries a command id in wparam, as menus and buttons do.
constexpr uint32_t WM_COMMAND = 0x0111;

struct Message
{
    uint32_t id = 0;
    intptr_t wparam = 0;
    intptr_t lparam = 0;
    QByteArray payload;
};

// A posted event may have been made on another thread. Qt's queue orders
// that before its reading here, but a thread checker cannot see the queue's
// lock in an uninstrumented Qt: code that reads every event of the thread
// (an application-wide filter, a target) calls this first.
void TakeOverPostedEvent(QEvent *event);

class MessageTarget : public QObject
{
    Q_OBJECT

public:
    explicit MessageTarget(QObject *parent = nullptr);
    ~MessageTarget() override;

    // Thread-safe. The payload is copied, so the sender may reuse its buffer
    // at once. Messages from one thread arrive in the order they were posted.
    void post(uint32_t id, intptr_t wparam = 0, intptr_t lparam = 0,
              const QByteArray &payload = {});
    // Handles the message at once and returns the handler's result. Called
    // from another thread it does nothing and returns 0: no thread may block
    // on the GUI thread, so a cross-thread send would be a bug.
    intptr_t send(uint32_t id, intptr_t wparam = 0, intptr_t lparam = 0,
                  const QByteArray &payload = {});

    // Window timers, numbered per target. Setting an id again restarts it
    // with the new interval [ms]. killTimer returns false for an unknown id.
    // They keep the process-wide TickClock: while it is manual they tick only
    // as it is advanced, once per advance that reaches them, never on wall time.
    void setTimer(uint32_t timerId, int intervalMs);
    bool killTimer(uint32_t timerId);
    bool isTimerActive(uint32_t timerId) const;
    int timerInterval(uint32_t timerId) const; // [ms], -1 when not set
    // Runs one tick of an active timer now, so tests need not wait for it.
    // Returns false when the timer is not set.
    bool fireTimer(uint32_t timerId);

    // The messages posted here and kept back (for the boxes and loops of the
    // thread, or for a link call's hold), in their order: keep sees each, may
    // change it, and drops it by returning false. For a user's word that
    // overtakes what waits, as a Stop or a close does. Its own thread only.
    void reviseHeld(const std::function<bool(Message &)> &keep);

protected:
    virtual intptr_t onMessage(const Message &message);
    virtual void onTimer(uint32_t timerId);
    // What waits while a box or modal dialog is open (ModalScope in Pump.h).
    virtual bool waitsForModal(const Message &message) const;
    virtual bool timerWaitsForModal(uint32_t timerId) const;

    bool event(QEvent *e) override;

private:
    struct TimerSlot
    {
        QTimer *timer = nullptr;
        int intervalMs = 0; // [ms]
        int64_t dueMs = 0;  // [ms] on the TickClock
    };
    void tick(uint32_t timerId);
    void runDueTimers();
    // Handles a message now, or keeps it back while a box waits for the user.
    void dispatch(const Message &message);
    // False when the timer's tick waits for the boxes to close.
    bool timerMayFire(uint32_t timerId);
    void takeModalHeld();
    void noteNextDue();
    // The TickClock's listener: queues a run of the due timers to each target.
    static void clockAdvanced();

    std::map<uint32_t, TimerSlot> m_timers;
    // Read by the clock's listener on any thread: the earliest due time of
    // the timers [ms], and whether a run of them is queued already.
    std::atomic<int64_t> m_nextDueMs{INT64_MAX};
    std::atomic<bool> m_duePosted{false};
};

} // namespace platform
