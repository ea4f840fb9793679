/*
 * Checks the waits of a running program as a state machine fed with tick values, without real time
 * or devices. A start call checks its arguments and returns Waiting, ContinueNow or Failed; while
 * a wait is active, OnTimer decides on each tick whether to do nothing, continue, stop or notify
 * the frame. One ProgramWaits object holds one wait at a time, and ending or clearing it brings
 * the kind back to kNoWait. Conditions, input states and controller links are supplied by fakes,
 * so each test sets the outcome of the next tick.
 */
#include "programs/ProgramWaits.h"

#include "platform/core/TickClock.h"
#include "services/AppMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps what a failed start reports, so that tests can count the beeps and compare the box texts.
class RecordingReporter : public EvaluationReporter
{
public:
    void Beep() override { ++beeps; }
    void ShowStatusMessage(const std::string &text) override { status = text; }
    void BringMainWindowForward() override {}
    void ShowErrorBox(const std::string &text) override { boxes.push_back(text); }
    int beeps = 0;
    std::string status;
    std::vector<std::string> boxes;
};

// Returns the key itself with a number placeholder, so a box text shows both which message was
// chosen and the value put into it, as in "InvalTime -5".
const LanguageTextLookup kTexts = [](const char *, const char *key) {
    return std::string(key) + " %d";
};

// Builds a condition evaluator with a fixed answer. The return value says whether the evaluation
// worked, and the truth value goes through the pointer.
ConditionEval Answer(int result, int32_t truth)
{
    // Both values are captured by copy because the evaluator is called after this function has
    // returned.
    return [result, truth](const std::string &, int32_t *out) {
        *out = truth;
        return result;
    };
}

// Controller links whose answers are set through public flags. The task ids 7 and 9 differ, so a
// log text shows which controller it was taken from.
class FakeLinks : public DeviceWaitLinks
{
public:
    bool KrcConnected() const override { return krcConnected; }
    bool TakeKrcNotification(int32_t code) override
    {
        asked.push_back(code);
        return krcArrived;
    }
    int32_t KrcTaskId() const override { return 7; }
    bool FanucConnected() const override { return fanucConnected; }
    bool TakeFanucAcknowledge() override
    {
        // Taking the acknowledge clears it, so one acknowledge can end only one wait.
        const bool was = ack;
        ack = false;
        return was;
    }
    bool TakeFanucNotification(int32_t code) override
    {
        asked.push_back(code);
        return fanucArrived;
    }
    int32_t FanucTaskId() const override { return 9; }

    bool krcConnected = true, krcArrived = false;
    bool fanucConnected = true, fanucArrived = false, ack = false;
    std::vector<int32_t> asked;
};

// Times are in tenths of a second, valid from 1 to 36000. A longer time is reported with the limit
// in seconds, 3600, while zero or a negative time is reported with the value itself.
TEST(ProgramWaitsTest, TimeWaitArgumentChecks)
{
    struct Case
    {
        int32_t tenths;
        WaitStart expected;
        const char *box;
    } cases[] = {
        {36000, WaitStart::Waiting, nullptr},
        {1, WaitStart::Waiting, nullptr},
        {36001, WaitStart::Failed, "WaitTimeMore 3600"},
        {0, WaitStart::Failed, "InvalTime 0"},
        {-5, WaitStart::Failed, "InvalTime -5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tenths);
        ProgramWaits waits;
        RecordingReporter reporter;
        EXPECT_EQ(c.expected, waits.StartTimeWait(c.tenths, 1000, reporter, kTexts));
        EXPECT_EQ(c.expected == WaitStart::Waiting, waits.IsWaiting());
        if (c.box) {
            ASSERT_EQ(1u, reporter.boxes.size());
            EXPECT_EQ(c.box, reporter.boxes[0]);
            EXPECT_EQ(1, reporter.beeps);
            EXPECT_EQ(kNoWait, waits.Kind());
        } else {
            EXPECT_TRUE(reporter.boxes.empty());
            EXPECT_EQ(kWaitTime, waits.Kind());
        }
    }
}

// The end tick is the start plus 100 ms for each tenth, so 25 gives start + 2500. The wait is
// still on at 2499 and over at exactly 2500.
TEST(ProgramWaitsTest, ATimeWaitEndsAtItsEndTick)
{
    // Beyond 32 bits of milliseconds: a wrapping tick would misjudge the end.
    const uint64_t starts[] = {0, 0xFFFFFF00ull, uint64_t(50) * 24 * 3600 * 1000};
    for (uint64_t start : starts) {
        SCOPED_TRACE(start);
        ProgramWaits waits;
        RecordingReporter reporter;
        ASSERT_EQ(WaitStart::Waiting, waits.StartTimeWait(25, start, reporter, kTexts));
        EXPECT_EQ(start + 2500, waits.TimeWaitEnd());
        EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(start + 20, nullptr).action);
        EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(start + 2499, nullptr).action);
        EXPECT_TRUE(waits.IsWaiting());
        EXPECT_EQ(WaitAction::Continue, waits.OnTimer(start + 2500, nullptr).action);
        EXPECT_FALSE(waits.IsWaiting());
        EXPECT_EQ(kNoWait, waits.Kind());
        // Ended once: later ticks do nothing.
        EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(start + 2520, nullptr).action);
    }
}

TEST(ProgramWaitsTest, TheTimerFollowsTheManualClock)
{
    platform::TickClock clock;
    clock.setManual(true);
    ProgramWaits waits;
    RecordingReporter reporter;
    ASSERT_EQ(WaitStart::Waiting,
              waits.StartTimeWait(1, uint64_t(clock.nowMs()), reporter, kTexts));
    int ticks = 0;
    // The timer is asked before the clock moves, so the first check is at 0 ms and the one that
    // ends the wait comes after five steps.
    while (waits.OnTimer(uint64_t(clock.nowMs()), nullptr).action != WaitAction::Continue) {
        clock.advance(ProgramWaits::kTimerPeriodMs);
        // Leaves the test instead of looping forever if the wait doesn't end.
        ASSERT_LT(++ticks, 100);
    }
    EXPECT_EQ(5, ticks); // 100 ms in 20 ms steps
}

// The condition is evaluated once at the start. Its text is kept only if the program has to wait;
// if it is true at once or fails, no wait remains.
TEST(ProgramWaitsTest, ConditionWait)
{
    struct Case
    {
        const char *name;
        int result;
        int32_t truth;
        WaitStart expected;
    } cases[] = {
        {"true at once", 1, 1, WaitStart::ContinueNow},
        {"false waits", 1, 0, WaitStart::Waiting},
        {"evaluation fails", 0, 0, WaitStart::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWaits waits;
        EXPECT_EQ(c.expected, waits.StartConditionWait("A > 3", Answer(c.result, c.truth)));
        EXPECT_EQ(c.expected == WaitStart::Waiting, waits.IsWaiting());
        EXPECT_EQ(c.expected == WaitStart::Waiting ? "A > 3" : "", waits.Condition());
        EXPECT_EQ(c.expected == WaitStart::Waiting ? kWaitCondition : kNoWait, waits.Kind());
    }
}

// Each tick evaluates the stored text again. A failed evaluation ends the wait as a true one does,
// but asks for the program to be stopped instead of continued.
TEST(ProgramWaitsTest, ConditionWaitTimerSteps)
{
    struct Case
    {
        const char *name;
        int result;
        int32_t truth;
        WaitAction expected;
        bool stillWaiting;
    } cases[] = {
        {"still false", 1, 0, WaitAction::Nothing, true},
        {"became true", 1, 1, WaitAction::Continue, false},
        {"evaluation failed", 0, 0, WaitAction::StopAndEndBusy, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWaits waits;
        // Starts with a condition that is false, since a true one would continue at once and leave
        // nothing for the timer.
        ASSERT_EQ(WaitStart::Waiting, waits.StartConditionWait("X == 1", Answer(1, 0)));
        std::string seen;
        const ConditionEval eval = [&](const std::string &text, int32_t *truth) {
            seen = text;
            *truth = c.truth;
            return c.result;
        };
        EXPECT_EQ(c.expected, waits.OnTimer(100, eval).action);
        EXPECT_EQ("X == 1", seen);
        EXPECT_EQ(c.stillWaiting, waits.IsWaiting());
        if (!c.stillWaiting) {
            EXPECT_EQ("", waits.Condition());
        }
    }
}

// A device wait ends when the notice or acknowledge arrives or the controller isn't connected;
// otherwise it times out at its deadline, with a message for the frame and a log text.
TEST(ProgramWaitsTest, DeviceWaits)
{
    struct Case
    {
        const char *name;
        int32_t kind;
        // A null function leaves the links as constructed: connected, with nothing arrived.
        std::function<void(FakeLinks &)> setUp;
        uint64_t now;
        WaitAction expected;
        uint32_t message;
        const char *log;
    } cases[] = {
        {"KRC disconnected: skipped", kWaitKrcNotification,
         [](FakeLinks &l) { l.krcConnected = false; }, 20, WaitAction::Continue, 0, ""},
        {"KRC notice not yet there", kWaitKrcNotification, nullptr, 4999, WaitAction::Nothing, 0,
         ""},
        {"KRC notice arrived", kWaitKrcNotification, [](FakeLinks &l) { l.krcArrived = true; }, 20,
         WaitAction::Continue, 0, ""},
        {"KRC notice late", kWaitKrcNotification, nullptr, 5000, WaitAction::NotifyFrame,
         appmsg::WM_APP_KRC_TIMEOUT, "KRC notification code: 12 was not received for TaskID:7\n"},
        {"Fanuc disconnected: skipped", kWaitFanucNotification,
         [](FakeLinks &l) { l.fanucConnected = false; }, 20, WaitAction::Continue, 0, ""},
        {"Fanuc notice arrived", kWaitFanucNotification,
         [](FakeLinks &l) { l.fanucArrived = true; }, 20, WaitAction::Continue, 0, ""},
        {"Fanuc notice late", kWaitFanucNotification, nullptr, 5000, WaitAction::NotifyFrame,
         appmsg::WM_APP_FANUC_TIMEOUT,
         "Fanuc notification code: 12 was not received for TaskID:9\n"},
        {"Fanuc acknowledged", kWaitFanucPickOrPlace, [](FakeLinks &l) { l.ack = true; }, 20,
         WaitAction::Continue, 0, ""},
        {"Fanuc acknowledge pending", kWaitFanucSubprogram, nullptr, 1499, WaitAction::Nothing, 0,
         ""},
        {"Fanuc acknowledge late", kWaitFanucSubprogram, nullptr, 1500, WaitAction::NotifyFrame,
         appmsg::WM_APP_FANUC_ACK_TIMEOUT,
         "Acknowledge from Fanuc controller was not received during 1500 milliseconds\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLinks links;
        if (c.setUp)
            c.setUp(links);
        ProgramWaits waits;
        waits.SetDeviceLinks(&links);
        // The units differ: notification waits take seconds, so 5 ends at tick 5000, while the
        // acknowledge wait takes milliseconds, so 1500 ends at tick 1500. Pick or place and
        // subprogram share one start call and are told apart by the kind.
        if (c.kind == kWaitKrcNotification)
            waits.StartKrcNotificationWait(12, 0, 5);
        else if (c.kind == kWaitFanucNotification)
            waits.StartFanucNotificationWait(12, 0, 5);
        else
            waits.StartFanucAcknowledgeWait(c.kind, 0, 1500);
        EXPECT_EQ(c.kind, waits.Kind());
        const WaitStep step = waits.OnTimer(c.now, nullptr);
        EXPECT_EQ(c.expected, step.action);
        EXPECT_EQ(c.message, step.frameMessage);
        EXPECT_EQ(c.log, step.logText);
        // Only the acknowledge timeout hands its text to the frame as well; the notification
        // timeouts just log theirs.
        EXPECT_EQ(c.message == appmsg::WM_APP_FANUC_ACK_TIMEOUT ? c.log : "", step.frameText);
        EXPECT_EQ(c.expected == WaitAction::Nothing, waits.IsWaiting());
    }
}

TEST(ProgramWaitsTest, DeviceWaitsWithoutLinksAreSkipped)
{
    ProgramWaits waits; // no links given: not connected
    // The deadline is 60 seconds away, so continuing at 20 ms can only come from the missing
    // connection.
    waits.StartKrcNotificationWait(3, 0, 60);
    EXPECT_EQ(WaitAction::Continue, waits.OnTimer(20, nullptr).action);
    waits.StartFanucNotificationWait(3, 0, 60);
    EXPECT_EQ(WaitAction::Continue, waits.OnTimer(20, nullptr).action);
}

// Inputs are numbered from 1 and read as bits of a 32-bit word, so input n is bit n - 1: input 3
// is 0x4, and 0x2 is input 2.
TEST(ProgramWaitsTest, DigitalInputWaitIsPolledByTheTimer)
{
    uint32_t inputs = 0;
    ProgramWaits waits;
    // Captures by reference, so later assignments to inputs are what the next poll sees.
    waits.SetInputStates([&] { return inputs; });
    RecordingReporter reporter;

    // An input must lie between 1 and the given count, and also within the 32 bits of the state
    // word: 33 is refused even with a count of 40.
    struct Case
    {
        int32_t input;
        int count;
        const char *box;
    } bad[] = {{0, 16, "InvalInp 0"},
               {17, 16, "InvalInp 17"},
               {33, 40, "InvalInp 33"},
               {-1, 16, "InvalInp -1"}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.input);
        reporter.boxes.clear();
        EXPECT_EQ(WaitStart::Failed,
                  waits.StartInputWait(c.input, true, c.count, reporter, kTexts));
        ASSERT_EQ(1u, reporter.boxes.size());
        EXPECT_EQ(c.box, reporter.boxes[0]);
        EXPECT_FALSE(waits.IsWaiting());
    }

    // Already at the wanted level: no wait.
    EXPECT_EQ(WaitStart::ContinueNow, waits.StartInputWait(3, false, 16, reporter, kTexts));
    EXPECT_FALSE(waits.IsWaiting());

    // On: waits without blocking, continues once the input is on.
    ASSERT_EQ(WaitStart::Waiting, waits.StartInputWait(3, true, 16, reporter, kTexts));
    EXPECT_EQ(kWaitInputOn, waits.Kind());
    EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(20, nullptr).action);
    inputs = 0x2; // another input
    EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(40, nullptr).action);
    inputs = 0x4;
    EXPECT_EQ(WaitAction::Continue, waits.OnTimer(60, nullptr).action);
    EXPECT_FALSE(waits.IsWaiting());

    // Off, and cleared (stop, interrupt) before the input changes.
    ASSERT_EQ(WaitStart::Waiting, waits.StartInputWait(3, false, 16, reporter, kTexts));
    EXPECT_EQ(kWaitInputOff, waits.Kind());
    waits.Clear();
    // This change would have ended the wait; after Clear it has no effect.
    inputs = 0;
    EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(80, nullptr).action);
}

TEST(ProgramWaitsTest, ClearEndsEveryWait)
{
    ProgramWaits waits;
    RecordingReporter reporter;
    ASSERT_EQ(WaitStart::Waiting, waits.StartTimeWait(10, 0, reporter, kTexts));
    waits.Clear();
    EXPECT_FALSE(waits.IsWaiting());
    // The wait would have ended at tick 1000, so a tick at 5000 shows that no end time is left
    // over. The condition below is likewise answered with true after Clear.
    EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(5000, nullptr).action);
    ASSERT_EQ(WaitStart::Waiting, waits.StartConditionWait("A < 1", Answer(1, 0)));
    waits.Clear();
    EXPECT_EQ("", waits.Condition());
    EXPECT_EQ(WaitAction::Nothing, waits.OnTimer(5000, Answer(1, 1)).action);
}

} // namespace
