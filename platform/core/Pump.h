#pragma once
// The one place where a blocking call keeps the GUI thread alive. While it
// pumps, F9 becomes a Stop request that runs after the current call returns
// to the event loop, never inside it.
#include <cstdint>
#include <functional>

class QEvent;
class QObject;

namespace platform {

class MessageTarget;

// Processes the events pending for the calling thread once.
void PumpMessages();

// Pumps until done() is true or timeoutMs [ms] have passed; returns done().
// done is checked before the first pump, so a ready condition costs nothing.
bool PumpUntil(int timeoutMs, const std::function<bool()> &done);

// Tells the key code (a Qt::Key value, 0 for none) of a key-press event. The
// widgets layer supplies it; without one no key is recognised while pumping.
using KeyDecoder = std::function<int(const QEvent &)>;
void SetPumpKeyDecoder(KeyDecoder decoder);

// The Stop that F9 requests while pumping; empty to remove it. onTaken, if
// given, runs at once when the key is taken, before the pumping call returns:
// the user learns that the Stop is under way while the Stop still waits.
void SetPumpStopHandler(std::function<void()> onStop, std::function<void()> onTaken = {});
// How many Stops F9 requested while pumping so far: a call that pumps in the
// middle of a transaction with a controller sends its hold right after it,
// before the Stop itself can run.
uint64_t PumpStopRequests();
// F9 that reached the program another way while this thread pumps (a
// shortcut takes its key before any filter sees it) becomes the same Stop:
// counted and queued. False, and nothing done, when nothing pumps here.
bool TakePumpStopKey();

// While one lives, the messages posted to this thread's message targets are
// kept back at the event-loop level where it was made (a modal loop opened
// meanwhile gets its messages as usual); they arrive in their order after it
// ends. A call that pumps in the middle of a transaction with a peer holds
// one: a posted step that ran inside it could only wait for that
// transaction, which cannot go on before the step returns.
class HoldPostedMessages
{
public:
    HoldPostedMessages();
    ~HoldPostedMessages();
    HoldPostedMessages(const HoldPostedMessages &) = delete;
    HoldPostedMessages &operator=(const HoldPostedMessages &) = delete;

private:
    int m_outerLevel = -1;
};

// Drops every event queued to the target and every message kept back for it.
void DiscardPostedMessages(MessageTarget &target);

// What changes the project or ends the program is delivered only from the
// thread's outermost event loop. Whatever runs a loop inside it (a box, a
// dialog, a menu, a file or print dialog, a drag, a link's wait: anything that
// handles events inside the handling of another) or while a ModalScope lives
// (a window that keeps the open project, a list that drops down), the messages
// a target marks as its user's (MessageTarget::waitsForModal: a hand-over, a
// close request, the end of a start-up) are kept back and arrive in their order
// once the thread is back in its outermost loop with no scope alive; a timer
// so marked (a start-up's time limit) does not fire meanwhile and starts its
// interval afresh then. Each would otherwise run inside the inner loop and act
// on state that the loop's caller still holds, or delete it under it. Scopes
// may end in any order.
class ModalScope
{
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope &) = delete;
    ModalScope &operator=(const ModalScope &) = delete;
};

// True while this thread handles events inside a loop nested in its
// outermost one.
bool InNestedLoop();

// True while a ModalScope lives on this thread or it runs a nested loop:
// what waits for the user waits now.
bool ModalOpen();

// True while a message or a timer of this thread is kept back for its boxes
// and loops to end: the hand-out comes a moment after the last one closed.
bool HeldForModals();

// Runs the application's event loop as the program's outermost one. Without
// it, the loop that calls processEvents by hand is the outermost one.
int ExecOutermostLoop();

// Runs step from this thread's event loop once no ModalScope lives (from the
// loop at once when none does); dropped when context is gone by then.
void PostAfterModals(QObject *context, std::function<void()> step);

// While one lives on the GUI thread, onStop runs at once whenever F9 asks
// for a Stop while pumping, before the Stop itself, which is queued: a wait
// for work on another thread hands the stop on from here even when the key
// came inside a nested loop (an open menu) that the wait cannot look out of.
class PumpStopListener
{
public:
    explicit PumpStopListener(std::function<void()> onStop);
    ~PumpStopListener();
    PumpStopListener(const PumpStopListener &) = delete;
    PumpStopListener &operator=(const PumpStopListener &) = delete;
};

// For a modal loop that does not pump through here (a message box): F9
// asks for the same Stop while one of these lives on the GUI thread.
class PumpStopKeyScope
{
public:
    PumpStopKeyScope();
    ~PumpStopKeyScope();
    PumpStopKeyScope(const PumpStopKeyScope &) = delete;
    PumpStopKeyScope &operator=(const PumpStopKeyScope &) = delete;

private:
    bool m_active = false;
};

} // namespace platform
