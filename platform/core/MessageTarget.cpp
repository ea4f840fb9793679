#include "platform/core/MessageTarget.h"

#include "platform/core/Pump.h"
#include "platform/core/TickClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// Qt's posted-event queue orders a posting thread's writes before the target
// thread's reads, but a thread sanitizer cannot see that lock inside an
// uninstrumented Qt. The hand-over is told to it here, on each event we post.
#if defined(__SANITIZE_THREAD__)
#define KESTRANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRANE_TSAN 1
#endif
#endif
#ifdef KESTRANE_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

void MarkHandedOver(QEvent *event)
{
#ifdef KESTRANE_TSAN
    __tsan_release(event);
#else
    (void)event;
#endif
}


// One event type for every posted message; registered once per process.
QEvent::Type postedMessageType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class PostedMessageEvent final : public QEvent
{
public:
    explicit PostedMessageEvent(Message message)
        : QEvent(postedMessageType())
        , m_message(std::move(message))
    {}
    const Message &message() const { return m_message; }

private:
    Message m_message;
};

// Qt's posted-event queue of the target's thread, under Qt's own lock.
void EnqueueEvent(QObject *target, QEvent *event)
{
    MarkHandedOver(event);
    QCoreApplication::postEvent(target, event);
}

// Everything the posting thread does for one message: makes it and queues it;
// the target's thread reads it after the queue has passed it over.
void HandOverPostedMessage(QObject *target, uint32_t id, intptr_t wparam, intptr_t lparam,
                           const QByteArray &payload)
{
    Message message{id, wparam, lparam, payload};
    // QByteArray is implicitly shared; detach so the copy owns its bytes even
    // when the caller built the array over its own buffer (fromRawData).
    message.payload.detach();
    EnqueueEvent(target, new PostedMessageEvent(std::move(message)));
}

// Tells a target that the manual clock reached one of its timers; it then
// runs its due timers on its own thread.
QEvent::Type clockAdvancedType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Every target, for the clock's listener.
std::mutex g_targetsMutex;
std::set<MessageTarget *> g_targets;

int64_t clockNow() { return TickClock::global().nowMs(); }

// Tells a target to take the messages kept back for it.
QEvent::Type heldFlushType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// What HoldPostedMessages kept back for one target, in order.
struct HeldMessages
{
    std::deque<Message> messages;
    bool flushPosted = false;
};

// The holds of this thread: how many live, the event-loop level of the
// innermost, and what they kept back, by target (this thread's targets only).
// The map is made on first use and never destroyed: a target that outlives
// the thread's own objects at exit still looks into it.
thread_local int t_holds = 0;
thread_local int t_holdLevel = -1;
thread_local std::map<MessageTarget *, HeldMessages> *t_heldMap = nullptr;

std::map<MessageTarget *, HeldMessages> &Held()
{
    if (!t_heldMap)
        t_heldMap = new std::map<MessageTarget *, HeldMessages>;
    return *t_heldMap;
}

bool HoldingHere()
{
    return t_holds > 0 && QThread::currentThread()->loopLevel() == t_holdLevel;
}

// Tells a target that the boxes have closed: it takes what waited for them.
QEvent::Type modalFlushType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// What waited for the boxes of this thread to close, by target: messages in
// their order, and the timers whose tick came meanwhile.
struct ModalHeld
{
    std::deque<Message> messages;
    std::set<uint32_t> timers;
    bool flushPosted = false;
};

thread_local int t_modals = 0;
thread_local std::map<MessageTarget *, ModalHeld> *t_modalMap = nullptr;

std::map<MessageTarget *, ModalHeld> &ModalHeldMap()
{
    if (!t_modalMap)
        t_modalMap = new std::map<MessageTarget *, ModalHeld>;
    return *t_modalMap;
}

// The event loops this thread runs below its outermost one: 1 while the
// program's main loop runs, 0 where the caller pumps by hand.
thread_local int t_outerLoops = 0;

// How deep this thread is in event delivery: the event loops running plus
// the events being handled on the stack. Qt stamps that sum on a deferred
// delete as it is posted; a probe of our own reads it and takes it back.
int DeliveryLevel()
{
    if (!QCoreApplication::instance())
        return 0;
    thread_local QObject *probe = new QObject;
    auto *stamp = new QDeferredDeleteEvent;
    QCoreApplication::postEvent(probe, stamp);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    const int level = stamp->loopLevel() + stamp->scopeLevel();
#else
    const int level = stamp->loopLevel();
#endif
    QCoreApplication::removePostedEvents(probe, QEvent::DeferredDelete);
    return level;
}

// One queued hand-out per target of what waited, from the loop it is made in.
void PostModalFlushes()
{
    if (!t_modalMap)
        return;
    for (auto &[target, held] : *t_modalMap) {
        if (held.flushPosted || (held.messages.empty() && held.timers.empty()))
            continue;
        held.flushPosted = true;
        QCoreApplication::postEvent(target, new QEvent(modalFlushType()));
    }
}

// A nested loop ends without telling anybody: while something waits, this
// looks now and then whether the thread is back in its outermost loop.
thread_local QPointer<QTimer> t_wake;

void WakeWhenFree()
{
    if (!QCoreApplication::instance())
        return;
    if (!t_wake) {
        t_wake = new QTimer;
        t_wake->setInterval(10); // [ms]
        QObject::connect(t_wake, &QTimer::timeout, [] {
            if (ModalOpen())
                return;
            t_wake->stop();
            PostModalFlushes();
        });
    }
    if (!t_wake->isActive())
        t_wake->start();
}

} // namespace

ModalScope::ModalScope() { ++t_modals; }

ModalScope::~ModalScope()
{
    if (--t_modals > 0 || !t_modalMap)
        return;
    if (InNestedLoop())
        WakeWhenFree();
    else
        PostModalFlushes();
}

bool InNestedLoop()
{
    // One level is the event being handled now, if any.
    return DeliveryLevel() > t_outerLoops + 1;
}

bool ModalOpen() { return t_modals > 0 || InNestedLoop(); }

bool HeldForModals()
{
    if (!t_modalMap)
        return false;
    for (const auto &[target, held] : *t_modalMap)
        if (!held.messages.empty() || !held.timers.empty())
            return true;
    return false;
}

int ExecOutermostLoop()
{
    const int outer = t_outerLoops;
    t_outerLoops = QThread::currentThread()->loopLevel() + 1;
    const int result = QCoreApplication::exec();
    t_outerLoops = outer;
    return result;
}

namespace {

// The steps that wait for the boxes, each a message of its own.
class AfterModalSteps final : public MessageTarget
{
public:
    void add(QObject *context, std::function<void()> step)
    {
        const intptr_t id = ++m_last;
        m_steps.emplace(id, std::make_pair(QPointer<QObject>(context), std::move(step)));
        post(1, id);
    }

protected:
    intptr_t onMessage(const Message &message) override
    {
        const auto found = m_steps.find(message.wparam);
        if (found == m_steps.end())
            return 0;
        auto [context, step] = std::move(found->second);
        m_steps.erase(found);
        if (context)
            step();
        return 0;
    }
    bool waitsForModal(const Message &) const override { return true; }

private:
    intptr_t m_last = 0;
    std::map<intptr_t, std::pair<QPointer<QObject>, std::function<void()>>> m_steps;
};

thread_local QPointer<AfterModalSteps> t_afterModals;

} // namespace

void PostAfterModals(QObject *context, std::function<void()> step)
{
    // Lives as long as the application it was made under.
    if (!t_afterModals)
        t_afterModals = new AfterModalSteps;
    if (QCoreApplication *app = QCoreApplication::instance();
        app && !t_afterModals->parent() && app->thread() == QThread::currentThread())
        t_afterModals->setParent(app);
    t_afterModals->add(context, std::move(step));
}

HoldPostedMessages::HoldPostedMessages()
{
    m_outerLevel = t_holdLevel;
    t_holdLevel = QThread::currentThread()->loopLevel();
    ++t_holds;
}

HoldPostedMessages::~HoldPostedMessages()
{
    --t_holds;
    t_holdLevel = m_outerLevel;
    // What a loop opened inside the hold kept back (a hand-over under a menu
    // or a box over a long call) is queued now too, ahead of whatever the
    // hold's caller posts next: a run's next line must not overtake it, as
    // it would behind the look for the thread's return to its outermost loop.
    PostModalFlushes();
    // One queued hand-out per target; the target takes its messages then,
    // unless a hold of its level lives again by that time.
    for (auto &[target, held] : Held()) {
        if (held.flushPosted || held.messages.empty())
            continue;
        held.flushPosted = true;
        QCoreApplication::postEvent(target, new QEvent(heldFlushType()));
    }
}

void DiscardPostedMessages(MessageTarget &target)
{
    if (t_heldMap)
        t_heldMap->erase(&target);
    if (t_modalMap)
        t_modalMap->erase(&target);
    QCoreApplication::removePostedEvents(&target);
}

void TakeOverPostedEvent(QEvent *event)
{
#ifdef KESTRANE_TSAN
    __tsan_acquire(event);
#else
    (void)event;
#endif
}

void MessageTarget::clockAdvanced()
{
    const int64_t now = clockNow();
    std::lock_guard lock(g_targetsMutex);
    for (MessageTarget *target : g_targets) {
        if (target->m_nextDueMs.load() <= now && !target->m_duePosted.exchange(true))
            EnqueueEvent(target, new QEvent(clockAdvancedType()));
    }
}

MessageTarget::MessageTarget(QObject *parent)
    : QObject(parent)
{
    static const bool listening = [] {
        TickClock::global().setAdvanceListener(&clockAdvanced);
        return true;
    }();
    (void)listening;
    std::lock_guard lock(g_targetsMutex);
    g_targets.insert(this);
}

MessageTarget::~MessageTarget()
{
    if (t_heldMap)
        t_heldMap->erase(this);
    if (t_modalMap)
        t_modalMap->erase(this);
    std::lock_guard lock(g_targetsMutex);
    g_targets.erase(this);
}

void MessageTarget::post(uint32_t id, intptr_t wparam, intptr_t lparam, const QByteArray &payload)
{
    HandOverPostedMessage(this, id, wparam, lparam, payload);
}

intptr_t MessageTarget::send(uint32_t id, intptr_t wparam, intptr_t lparam,
                             const QByteArray &payload)
{
    if (QThread::currentThread() != thread()) {
        std::fprintf(stderr, "MessageTarget::send: message 0x%X from a foreign thread dropped\n",
                     id);
        return 0;
    }
    return onMessage(Message{id, wparam, lparam, payload});
}

void MessageTarget::setTimer(uint32_t timerId, int intervalMs)
{
    TimerSlot &slot = m_timers[timerId];
    if (!slot.timer) {
        slot.timer = new QTimer(this);
        connect(slot.timer, &QTimer::timeout, this, [this, timerId] {
            if (!TickClock::global().isManual())
                tick(timerId);
        });
    }
    slot.intervalMs = std::max(intervalMs, 0);
    slot.dueMs = clockNow() + slot.intervalMs;
    slot.timer->start(slot.intervalMs);
    noteNextDue();
}

void MessageTarget::noteNextDue()
{
    int64_t next = INT64_MAX;
    for (const auto &entry : m_timers)
        next = std::min(next, entry.second.dueMs);
    m_nextDueMs.store(next);
}

void MessageTarget::tick(uint32_t timerId)
{
    auto it = m_timers.find(timerId);
    if (it == m_timers.end())
        return;
    it->second.dueMs = clockNow() + it->second.intervalMs;
    noteNextDue();
    if (timerMayFire(timerId))
        onTimer(timerId);
}

bool MessageTarget::timerMayFire(uint32_t timerId)
{
    if (!timerWaitsForModal(timerId) || !ModalOpen())
        return true;
    ModalHeldMap()[this].timers.insert(timerId);
    WakeWhenFree();
    return false;
}

void MessageTarget::dispatch(const Message &message)
{
    // Behind one that waits, the next of its kind waits too, until the
    // hand-out after the last box has run.
    if (waitsForModal(message)) {
        bool waiting = false;
        if (t_modalMap) {
            const auto held = t_modalMap->find(this);
            waiting = held != t_modalMap->end() && !held->second.messages.empty();
        }
        if (waiting || ModalOpen()) {
            ModalHeldMap()[this].messages.push_back(message);
            WakeWhenFree();
            return;
        }
    }
    onMessage(message);
}

void MessageTarget::takeModalHeld()
{
    if (!t_modalMap)
        return;
    auto held = t_modalMap->find(this);
    if (held == t_modalMap->end())
        return;
    held->second.flushPosted = false;
    if (ModalOpen()) {
        // Another box or loop opened meanwhile: its end hands them out.
        WakeWhenFree();
        return;
    }
    // The time limits start afresh: the user's time in the box does not count.
    const std::set<uint32_t> timers = std::move(held->second.timers);
    held->second.timers.clear();
    for (uint32_t id : timers) {
        const auto slot = m_timers.find(id);
        if (slot != m_timers.end())
            setTimer(id, slot->second.intervalMs);
    }
    QPointer<MessageTarget> alive(this);
    while (!ModalOpen()) {
        held = t_modalMap->find(this);
        if (held == t_modalMap->end() || held->second.messages.empty())
            break;
        Message message = std::move(held->second.messages.front());
        held->second.messages.pop_front();
        if (HoldingHere()) {
            // A link call pumps at this level: its hold keeps the message.
            Held()[this].messages.push_back(std::move(message));
            continue;
        }
        onMessage(message);
        if (!alive)
            return;
    }
    held = t_modalMap->find(this);
    if (held != t_modalMap->end() && held->second.messages.empty() && held->second.timers.empty()
        && !held->second.flushPosted)
        t_modalMap->erase(held);
}

void MessageTarget::runDueTimers()
{
    m_duePosted.store(false);
    if (!TickClock::global().isManual())
        return;
    const int64_t now = clockNow();
    std::vector<uint32_t> due;
    for (const auto &[id, slot] : m_timers)
        if (slot.dueMs <= now)
            due.push_back(id);
    // A handler may kill timers or close the window that owns this target.
    QPointer<MessageTarget> alive(this);
    for (uint32_t id : due) {
        if (!alive)
            return;
        auto it = m_timers.find(id);
        if (it == m_timers.end() || it->second.dueMs > now)
            continue;
        // One tick per advance, as a window timer does not catch up either;
        // a zero interval still waits for the next advance.
        it->second.dueMs = now + std::max(it->second.intervalMs, 1);
        noteNextDue();
        if (timerMayFire(id))
            onTimer(id);
    }
}

bool MessageTarget::killTimer(uint32_t timerId)
{
    auto it = m_timers.find(timerId);
    if (it == m_timers.end())
        return false;
    it->second.timer->stop();
    it->second.timer->deleteLater();
    m_timers.erase(it);
    noteNextDue();
    return true;
}

void MessageTarget::reviseHeld(const std::function<bool(Message &)> &keep)
{
    const auto revise = [&keep](std::deque<Message> &messages) {
        // Copied out first: keep may post, and so add to the lists.
        std::deque<Message> kept;
        std::deque<Message> looked = std::move(messages);
        messages.clear();
        for (Message &message : looked)
            if (keep(message))
                kept.push_back(std::move(message));
        // Whatever came in meanwhile follows what was there before.
        for (Message &message : messages)
            kept.push_back(std::move(message));
        messages = std::move(kept);
    };
    if (t_modalMap)
        if (const auto held = t_modalMap->find(this); held != t_modalMap->end())
            revise(held->second.messages);
    if (t_heldMap)
        if (const auto held = t_heldMap->find(this); held != t_heldMap->end())
            revise(held->second.messages);
}

bool MessageTarget::isTimerActive(uint32_t timerId) const { return m_timers.count(timerId) != 0; }

int MessageTarget::timerInterval(uint32_t timerId) const
{
    auto it = m_timers.find(timerId);
    return it == m_timers.end() ? -1 : it->second.intervalMs;
}

bool MessageTarget::fireTimer(uint32_t timerId)
{
    if (!isTimerActive(timerId))
        return false;
    onTimer(timerId);
    return true;
}

intptr_t MessageTarget::onMessage(const Message &) { return 0; }

void MessageTarget::onTimer(uint32_t) {}

bool MessageTarget::waitsForModal(const Message &) const { return false; }

bool MessageTarget::timerWaitsForModal(uint32_t) const { return false; }

bool MessageTarget::event(QEvent *e)
{
    TakeOverPostedEvent(e);
    const bool posted = e->type() == postedMessageType();
    if (posted || e->type() == heldFlushType()) {
        if (posted && (!t_heldMap || !t_heldMap->count(this)) && !HoldingHere()) {
            dispatch(static_cast<PostedMessageEvent *>(e)->message());
            return true;
        }
        // Behind messages kept back, a message waits its turn.
        std::map<MessageTarget *, HeldMessages> &all = Held();
        auto held = all.emplace(this, HeldMessages{}).first;
        if (posted)
            held->second.messages.push_back(static_cast<PostedMessageEvent *>(e)->message());
        else
            held->second.flushPosted = false;
        QPointer<MessageTarget> alive(this);
        while (!HoldingHere()) {
            // A handler may pump, post here, or close what owns this target.
            held = all.find(this);
            if (held == all.end() || held->second.messages.empty())
                break;
            const Message message = std::move(held->second.messages.front());
            held->second.messages.pop_front();
            dispatch(message);
            if (!alive)
                return true;
        }
        held = all.find(this);
        if (held != all.end() && held->second.messages.empty() && !held->second.flushPosted)
            all.erase(held);
        return true;
    }
    if (e->type() == clockAdvancedType()) {
        runDueTimers();
        return true;
    }
    if (e->type() == modalFlushType()) {
        takeModalHeld();
        return true;
    }
    return QObject::event(e);
}

} // namespace platform
