/*
 * Counts the requests made of a program view and gives back a mode, line and run token that the
 * test sets.
 */
#pragma once
// A program view as the task manager and the wake-ups see it.
#include "programs/TaskView.h"

#include <functional>
#include <vector>

namespace testing_programs {

class FakeTaskView : public TaskView
{
public:
    explicit FakeTaskView(int16_t mode = 5, int line = 0)
        : mode(mode)
        , line(line)
    {}

    int16_t RunMode() const override { return mode; }
    void SetRunMode(int16_t m) override { mode = m; }
    int CurrentLine() const override { return line; }
    uint32_t RunToken() const override { return run; }
    void PostContinue() override { ++continues; }
    void SendStop() override
    {
        // A stop also changes the state: mode becomes 1 and the run token rises, so code that kept
        // the old token can tell that its run is over.
        ++stops;
        mode = 1;
        ++run;
    }
    void DispatchQueuedMessages() override
    {
        ++dispatched;
        if (onDispatch)
            onDispatch();
    }
    void DiscardQueuedMessages() override { ++discarded; }
    void CloseFrame() override { ++closed; }

    int16_t mode;
    int line;
    uint32_t run = 1;
    int continues = 0;
    int stops = 0;
    int dispatched = 0;
    int discarded = 0;
    int closed = 0;
    std::function<void()> onDispatch;
};

} // namespace testing_programs
