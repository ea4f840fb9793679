#pragma once
// What the task manager and the wait wake-ups need of a running program
// view. The program view implements it; tests use a small fake.
#include <cstdint>

class TaskView
{
public:
    virtual ~TaskView() = default;

    virtual int16_t RunMode() const = 0;
    virtual void SetRunMode(int16_t mode) = 0;
    // The line the view stands on: the token of a motion-wait booking.
    virtual int CurrentLine() const = 0;
    // Run token: changes whenever the view starts a new run or stops, so that
    // a wake-up booked by an earlier run is recognised as stale.
    virtual uint32_t RunToken() const = 0;
    // The continue message, queued to the view (never a direct call).
    virtual void PostContinue() = 0;
    // The stop message, handled at once on the GUI thread.
    virtual void SendStop() = 0;
    // A task window's view: handles, or drops, what is queued for it.
    virtual void DispatchQueuedMessages() = 0;
    virtual void DiscardQueuedMessages() = 0;
    // Closes (a sub-program) or hides for reuse (a task window) its frame.
    virtual void CloseFrame() = 0;
};
