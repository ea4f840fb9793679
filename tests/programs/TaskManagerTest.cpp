/*
 * Checks how the task manager parks program views in waits and continues them when a notice
 * arrives, using fake views that count what is done to them. A view books a motion slot, an output
 * level or a command notification, and the matching Wake call later looks that booking up. The
 * view continues only if it has not been stopped and still stands in the line it booked from;
 * otherwise the notice has no effect on it. Stopping, closing or forgetting views has to clear
 * their bookings too, because the manager keeps plain pointers to them. The last test covers the
 * error report for two motion waits that exclude each other.
 */
#include "FakeTaskView.h"

#include "programs/TaskManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_programs::FakeTaskView;

namespace {

// The manager reaches the main view and the output count through callbacks, so a test can change
// mainView or outputs after construction and the manager sees it. Both callbacks hold this
// object's address, so a Fixture must stay where it was made.
struct Fixture
{
    // The first value is the run mode, the second the current line. Mode 1 means stopped.
    FakeTaskView main{5, 0};
    TaskView *mainView = &main;
    int outputs = 16;
    CTaskManager manager{[this] { return mainView; }, [this] { return outputs; }};
};

// --- Motion-wait booking ------------------------------------------------------

struct BookingCase
{
    const char *name;
    // A letter names a group; an axis is given by its number itself, so 3 is an axis key and the
    // character '3' is not.
    char firstKey;
    bool sameView;   // the second booking comes from the first view
    // Takes precedence over sameView: no view at all is passed then.
    bool nullSecond; // the second booking frees the slot
    char secondKey;
    int expected;
};

// Within one view A and G exclude each other in either order, while B or an axis may be booked
// beside A. Between views only the same key collides, so another view may book G while A is taken.
TEST(TaskManagerTest, MotionWaitBookingRules)
{
    const BookingCase cases[] = {
        {"A blocks G of the same view", 'A', true, false, 'G', 0},
        {"G blocks A of the same view", 'G', true, false, 'A', 0},
        {"A twice by the same view", 'A', true, false, 'A', 0},
        {"A with B allowed", 'A', true, false, 'B', 1},
        {"axis with A allowed", 3, true, false, 'A', 1},
        {"A taken by another view", 'A', false, false, 'A', 0},
        {"G of another view beside A", 'A', false, false, 'G', 1},
        {"axis taken by another view", 7, false, false, 7, 0},
        {"a failed motion call frees the slot", 'B', false, true, 'B', 1},
        {"an unknown key", 'A', false, false, 'Z', 0},
        {"a digit is not an axis", 'A', false, false, '3', 0},
    };
    for (const BookingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        FakeTaskView other{5, 2};
        // The last argument is the line the view waits in; it is kept as the slot's token.
        ASSERT_EQ(1, f.manager.BookMotionWait(&f.main, c.firstKey, 0));
        TaskView *second = c.nullSecond ? nullptr : c.sameView ? &f.main : &other;
        EXPECT_EQ(c.expected, f.manager.BookMotionWait(second, c.secondKey, 2));
        if (c.nullSecond) {
            // Booking with a null view succeeds and leaves the slot without a waiter, ready for
            // the next booking.
            EXPECT_EQ(nullptr, f.manager.MotionWaits().Find(c.secondKey)->waiter);
        }
    }
}

TEST(TaskManagerTest, MotionWaitTableKeysAndReset)
{
    Fixture f;
    // The complete set used here: three letters and the axis numbers 0 to 7. A free slot has no
    // waiter and token -1.
    const char keys[] = {'A', 'B', 'G', 0, 1, 2, 3, 4, 5, 6, 7};
    for (char key : keys) {
        const auto *slot = f.manager.MotionWaits().Find(key);
        ASSERT_NE(nullptr, slot);
        EXPECT_EQ(nullptr, slot->waiter);
        EXPECT_EQ(-1, slot->token);
    }
    ASSERT_EQ(1, f.manager.BookMotionWait(&f.main, 5, 0));
    f.manager.ResetMotionWaits();
    EXPECT_EQ(nullptr, f.manager.MotionWaits().Find(5)->waiter);
    // The same view books axis 5 again, which shows that the reset left the slot usable and not
    // merely empty.
    EXPECT_EQ(1, f.manager.BookMotionWait(&f.main, 5, 0));
}

// --- Motion-end wake-ups ------------------------------------------------------

struct WakeCase
{
    const char *name;
    bool book;
    // What happens to the view between booking and notice; null means nothing does.
    std::function<void(FakeTaskView &)> meanwhile;
    int expectedResult;
    int expectedContinues;
};

TEST(TaskManagerTest, MotionEndWakeUps)
{
    const WakeCase cases[] = {
        {"the waiter standing in its line continues", true, nullptr, 1, 1},
        {"a notice nobody waits for does nothing", false, nullptr, 0, 0},
        {"a notice after stop posts nothing", true, [](FakeTaskView &v) { v.mode = 1; }, 0, 0},
        {"a view that moved on is not advanced", true, [](FakeTaskView &v) { v.line = 4; }, 0, 0},
        {"a later run at the same line is not advanced", true, [](FakeTaskView &v) { ++v.run; }, 0,
         0},
    };
    for (const WakeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The line has to equal the 3 passed to the booking below, otherwise even the plain case
        // would count as moved on.
        f.main.line = 3;
        if (c.book) {
            ASSERT_EQ(1, f.manager.BookMotionWait(&f.main, 'A', 3));
        }
        // Calling an empty std::function throws, so rows without a change skip this.
        if (c.meanwhile)
            c.meanwhile(f.main);
        EXPECT_EQ(c.expectedResult, f.manager.WakeMotionWaiter('A'));
        EXPECT_EQ(c.expectedContinues, f.main.continues);
        // Whatever happened, the notice freed the slot.
        EXPECT_EQ(nullptr, f.manager.MotionWaits().Find('A')->waiter);
        // Even a stale notice has to free the slot, otherwise the group would stay blocked for
        // later moves. The view's present line is used, as one of the rows changed it.
        EXPECT_EQ(1, f.manager.BookMotionWait(&f.main, 'A', f.main.line));
    }
}

// Two bookings from one line count together: the notice for B returns 0 because A is still open,
// and only the notice for A continues the view. Continuing at the first one would run the next
// line while a group still moves.
TEST(TaskManagerTest, AViewMovingTwoGroupsContinuesWithTheSecondNotice)
{
    Fixture f;
    ASSERT_EQ(1, f.manager.BookMotionWait(&f.main, 'A', 0));
    ASSERT_EQ(1, f.manager.BookMotionWait(&f.main, 'B', 0));
    EXPECT_EQ(0, f.manager.WakeMotionWaiter('B'));
    EXPECT_EQ(0, f.main.continues);
    EXPECT_EQ(1, f.manager.WakeMotionWaiter('A'));
    EXPECT_EQ(1, f.main.continues);
    // A second notice for the same group finds nobody.
    EXPECT_EQ(0, f.manager.WakeMotionWaiter('A'));
    EXPECT_EQ(1, f.main.continues);
}

// --- Output waits -------------------------------------------------------------

TEST(TaskManagerTest, OutputWaitBookingChecksTheIndex)
{
    // An index must be at least 0 and below the output count, so 15 is the last one for 16
    // outputs. A larger count does not open index 32, and a count of 0 or -1 allows no booking.
    struct Case
    {
        int outputs;
        int index;
        int expected;
    } cases[] = {{16, 0, 1}, {16, 15, 1}, {16, 16, 0}, {16, -1, 0},
                 {0, 0, 0},  {-1, 0, 0},  {40, 32, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.outputs) + " outputs, index " + std::to_string(c.index));
        Fixture f;
        // Set after the manager was built, which works because the count is asked for at booking
        // time. Each case needs its own fixture, since a good count is kept.
        f.outputs = c.outputs;
        EXPECT_EQ(c.expected, f.manager.BookOutputWait(&f.main, c.index, 1));
    }
}

// A count of 0 is not remembered, so booking works as soon as 8 can be read. From then on the 8
// stays in force: index 3 is accepted although the callback gives 0 again.
TEST(TaskManagerTest, AFailedOutputCountIsReadAgain)
{
    Fixture f;
    f.outputs = 0; // the configuration cannot be read yet
    EXPECT_EQ(0, f.manager.BookOutputWait(&f.main, 2, 1));
    f.outputs = 8;
    EXPECT_EQ(1, f.manager.BookOutputWait(&f.main, 2, 1));
    f.outputs = 0; // a good count is kept
    EXPECT_EQ(1, f.manager.BookOutputWait(&f.main, 3, 1));
}

TEST(TaskManagerTest, OutputWakeUps)
{
    struct Case
    {
        const char *name;
        int index;
        int32_t wanted;
        // The first mask holds the levels, the second marks the outputs that changed. Output n is
        // bit n, so output 2 is 0x4.
        DigitalIOMasks masks;
        int expectedResult;
        size_t entriesLeft;
    } cases[] = {
        {"changed to the wanted level", 2, 1, {0x4, 0x4}, 1, 0},
        {"switched off as wanted", 2, 0, {0x0, 0x4}, 1, 0},
        {"changed to the other level", 2, 1, {0x0, 0x4}, 0, 1},
        {"another output changed", 2, 1, {0xFF, 0x1}, 0, 1},
        {"nothing changed", 2, 1, {0x4, 0x0}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // No line number is passed, unlike for a motion wait; the manager has to take the line and
        // the run from the view itself.
        ASSERT_EQ(1, f.manager.BookOutputWait(&f.main, c.index, c.wanted));
        EXPECT_EQ(c.expectedResult, f.manager.WakeOutputWaiters(&c.masks));
        EXPECT_EQ(c.expectedResult, f.main.continues);
        EXPECT_EQ(c.entriesLeft, f.manager.OutputWaits().Entries().size());
    }
    Fixture f;
    // A notice without masks is accepted and wakes nobody.
    EXPECT_EQ(0, f.manager.WakeOutputWaiters(nullptr));
}

TEST(TaskManagerTest, OneOutputNoticeWakesEveryMatchingView)
{
    Fixture f;
    FakeTaskView task{5, 1};
    ASSERT_EQ(1, f.manager.BookOutputWait(&f.main, 4, 1));
    ASSERT_EQ(1, f.manager.BookOutputWait(&task, 4, 1));
    // This wait asks for level 0, which output 5 has in the notice below, but its change bit is
    // not set. It has to survive while the same view's other wait is used up.
    ASSERT_EQ(1, f.manager.BookOutputWait(&task, 5, 0));
    const DigitalIOMasks masks{0x10, 0x10};
    // The result is 1 although two views continue: it says that someone was woken, not how many.
    EXPECT_EQ(1, f.manager.WakeOutputWaiters(&masks));
    EXPECT_EQ(1, f.main.continues);
    EXPECT_EQ(1, task.continues);
    ASSERT_EQ(1u, f.manager.OutputWaits().Entries().size());
    EXPECT_EQ(5, f.manager.OutputWaits().Entries()[0].index);
}

// Here the notice fits the booking exactly, so only the state of the view can hold the continue
// back. The entry is removed all the same, or it would remain in the list for a wait that no
// longer exists.
TEST(TaskManagerTest, StaleOutputWaitsGoAwayWithoutAContinue)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeTaskView &)> meanwhile;
    } cases[] = {
        {"the view was stopped", [](FakeTaskView &v) { v.mode = 1; }},
        {"the view was restarted", [](FakeTaskView &v) { ++v.run; }},
        {"the view left the line", [](FakeTaskView &v) { v.line = 9; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_EQ(1, f.manager.BookOutputWait(&f.main, 1, 1));
        c.meanwhile(f.main);
        // Output 1 is bit 0x2, on and marked as changed, just as booked.
        const DigitalIOMasks masks{0x2, 0x2};
        EXPECT_EQ(0, f.manager.WakeOutputWaiters(&masks));
        EXPECT_EQ(0, f.main.continues);
        EXPECT_TRUE(f.manager.OutputWaits().Entries().empty());
    }
}

// --- Command notification -----------------------------------------------------

TEST(TaskManagerTest, CommandNotificationContinuesOnlyTheIssuingView)
{
    struct Case
    {
        const char *name;
        // Only 0 counts as completed; with the 3 below the view is not continued.
        int32_t status;
        std::function<void(FakeTaskView &)> meanwhile;
        int expected;
    } cases[] = {
        {"completed", 0, nullptr, 1},
        {"not completed", 3, nullptr, 0},
        {"the task was stopped", 0, [](FakeTaskView &v) { v.mode = 1; }, 0},
        {"the task left the line", 0, [](FakeTaskView &v) { v.line = 8; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        FakeTaskView task{5, 6};
        f.manager.BookCommandNotification(&task, 6);
        if (c.meanwhile)
            c.meanwhile(task);
        EXPECT_EQ(c.expected, f.manager.WakeCommandNotifier(c.status));
        EXPECT_EQ(c.expected, task.continues);
        EXPECT_EQ(0, f.main.continues); // the main program never gets a stray continue
    }
    Fixture f;
    EXPECT_EQ(0, f.manager.WakeCommandNotifier(0)); // nobody booked
    EXPECT_EQ(0, f.main.continues);
}

// The first notice uses the booking up. If it stayed, a repeated notice would advance the program
// past a line that has not finished.
TEST(TaskManagerTest, ACommandNotificationIsUsedOnce)
{
    Fixture f;
    f.manager.BookCommandNotification(&f.main, 0);
    EXPECT_EQ(1, f.manager.WakeCommandNotifier(0));
    EXPECT_EQ(0, f.manager.WakeCommandNotifier(0));
    EXPECT_EQ(1, f.main.continues);
}

// --- Task list, stop, pause, close --------------------------------------------

TEST(TaskManagerTest, TaskList)
{
    Fixture f;
    FakeTaskView t1, t2;
    EXPECT_EQ(nullptr, f.manager.FindIdleTask());
    // A task counts as running as soon as it is added, so no idle task is found until one is
    // marked idle.
    EXPECT_EQ(1, f.manager.AddTask(&t1));
    EXPECT_EQ(1, f.manager.AddTask(&t2));
    EXPECT_EQ(nullptr, f.manager.FindIdleTask());
    // The later task is marked idle first, so finding t1 afterwards shows that list order decides
    // and not the order of becoming idle.
    EXPECT_EQ(1, f.manager.SetTaskIdle(&t2));
    EXPECT_EQ(1, f.manager.SetTaskIdle(&t1));
    EXPECT_EQ(&t1, f.manager.FindIdleTask()); // first in list order
    EXPECT_EQ(1, f.manager.SetTaskRunning(&t1, 1));
    EXPECT_EQ(&t2, f.manager.FindIdleTask());
    // The main program is not in the task list, so its state cannot be set through these calls.
    EXPECT_EQ(0, f.manager.SetTaskRunning(&f.main, 1));
    EXPECT_EQ(0, f.manager.SetTaskIdle(&f.main));
    // A reused task window is not listed twice.
    EXPECT_EQ(1, f.manager.AddTask(&t2));
    EXPECT_EQ(2u, f.manager.Tasks().size());
    EXPECT_EQ(nullptr, f.manager.FindIdleTask());
}

// Idle tasks get no stop call. Motion and output waits are cleared as well, so a notice that comes
// in after the stop finds nobody to continue.
TEST(TaskManagerTest, StopAllStopsTheMainProgramAndRunningTasks)
{
    Fixture f;
    FakeTaskView running, idle;
    f.manager.AddTask(&running);
    f.manager.AddTask(&idle);
    f.manager.SetTaskIdle(&idle);
    f.manager.BookMotionWait(&running, 'A', 0);
    f.manager.BookOutputWait(&f.main, 0, 1);
    EXPECT_EQ(1, f.manager.StopAll());
    EXPECT_EQ(1, f.main.stops);
    EXPECT_EQ(1, running.stops);
    EXPECT_EQ(0, idle.stops);
    EXPECT_EQ(nullptr, f.manager.MotionWaits().Find('A')->waiter);
    EXPECT_TRUE(f.manager.OutputWaits().Entries().empty());
}

// Without a main view both calls return 0 before they change anything: the running task keeps its
// mode and its booking.
TEST(TaskManagerTest, WithoutAMainProgramViewStopAllAndPauseAllDoNothing)
{
    Fixture f;
    FakeTaskView task;
    f.manager.AddTask(&task);
    f.manager.BookMotionWait(&task, 'A', 0);
    f.mainView = nullptr;
    EXPECT_EQ(0, f.manager.StopAll());
    EXPECT_EQ(0, f.manager.PauseAll());
    EXPECT_EQ(0, task.stops);
    EXPECT_EQ(5, task.mode);
    EXPECT_EQ(&task, f.manager.MotionWaits().Find('A')->waiter);
}

TEST(TaskManagerTest, PauseAllLetsRunningProgramsFinishTheirLine)
{
    Fixture f;
    // All three are listed, but only one is meant to change. The idle one has the same mode 5 as a
    // running program, so the list state must protect it; stoppedTask is listed as running, and
    // its mode 1 must protect it.
    FakeTaskView running{7}, idle{5}, stoppedTask{1};
    f.manager.AddTask(&running);
    f.manager.AddTask(&idle);
    f.manager.AddTask(&stoppedTask);
    f.manager.SetTaskIdle(&idle);
    EXPECT_EQ(1, f.manager.PauseAll());
    // Mode 3 is single-line mode: the program finishes its present line and does not go on to the
    // next.
    EXPECT_EQ(3, f.main.mode);
    EXPECT_EQ(3, running.mode);
    EXPECT_EQ(5, idle.mode);
    EXPECT_EQ(1, stoppedTask.mode);

    // A stopped main program is not put into single-line mode.
    Fixture g;
    g.main.mode = 1;
    // The call still reports 1, even though the stopped main program keeps its mode.
    EXPECT_EQ(1, g.manager.PauseAll());
    EXPECT_EQ(1, g.main.mode);
}

// Tasks are closed whether idle or running, and their waits go with them. The argument only
// decides about the main program, and the result tells whether that one was closed, so asking for
// it without a main view gives 0.
TEST(TaskManagerTest, CloseAll)
{
    for (int withMain : {0, 1}) {
        SCOPED_TRACE(withMain);
        Fixture f;
        FakeTaskView t1, t2;
        f.manager.AddTask(&t1);
        f.manager.AddTask(&t2);
        f.manager.SetTaskIdle(&t2);
        f.manager.BookOutputWait(&t1, 0, 1);
        EXPECT_EQ(withMain, f.manager.CloseAll(withMain));
        EXPECT_EQ(withMain, f.main.closed);
        EXPECT_EQ(1, t1.closed);
        EXPECT_EQ(1, t2.closed);
        EXPECT_TRUE(f.manager.Tasks().empty());
        EXPECT_TRUE(f.manager.OutputWaits().Entries().empty());
    }
    Fixture f;
    f.mainView = nullptr;
    EXPECT_EQ(0, f.manager.CloseAll(1));
}

TEST(TaskManagerTest, PumpAndDiscardTaskMessages)
{
    Fixture f;
    FakeTaskView t1, t2, t3;
    f.manager.AddTask(&t1);
    f.manager.AddTask(&t2);
    f.manager.AddTask(&t3);
    f.manager.SetTaskIdle(&t3); // idle tasks are pumped too
    // A task whose message closes another task window: that one is skipped.
    t1.onDispatch = [&] { f.manager.ForgetView(&t2); };
    // The list shrinks while it is being walked. The pump must neither touch the forgotten t2 nor
    // lose t3, which moved up in its place.
    f.manager.PumpTaskMessages();
    EXPECT_EQ(1, t1.dispatched);
    EXPECT_EQ(0, t2.dispatched);
    EXPECT_EQ(1, t3.dispatched);
    EXPECT_EQ(0, f.main.dispatched);
    // Covers the tasks still listed, the idle one included.
    f.manager.DiscardTaskMessages();
    EXPECT_EQ(1, t1.discarded);
    EXPECT_EQ(1, t3.discarded);
}

// The task is booked in three places at once, so the test fails if any of them is missed. A
// pointer left behind would make a later notice call a view that is gone.
TEST(TaskManagerTest, AForgottenViewLeavesEveryWait)
{
    Fixture f;
    FakeTaskView task;
    f.manager.AddTask(&task);
    f.manager.BookMotionWait(&task, 'G', 0);
    f.manager.BookOutputWait(&task, 1, 1);
    f.manager.BookCommandNotification(&task, 0);
    f.manager.ForgetView(&task);
    EXPECT_TRUE(f.manager.Tasks().empty());
    EXPECT_EQ(nullptr, f.manager.MotionWaits().Find('G')->waiter);
    EXPECT_TRUE(f.manager.OutputWaits().Entries().empty());
    EXPECT_EQ(0, f.manager.WakeCommandNotifier(0));
    EXPECT_EQ(0, task.continues);
}

// --- Error 911 ------------------------------------------------------------------

class RecordingActions : public MotionConflictActions
{
public:
    void StopAllMotion() override { calls.push_back("motion"); }
    void StopAllPrograms() override { calls.push_back("programs"); }
    // Joins all three arguments into one entry, so a single comparison checks text, run mode and
    // code together.
    void ForwardError(const std::string &text, int16_t runMode, int code) override
    {
        calls.push_back("forward " + text + " " + std::to_string(runMode) + " "
                        + std::to_string(code));
    }
    void BringMainWindowForward() override { calls.push_back("forward window"); }
    void ShowErrorBox(const std::string &text) override { calls.push_back("box " + text); }
    // One shared list for all the actions, so their order is checked along with their content.
    std::vector<std::string> calls;
};

TEST(TaskManagerTest, AMotionWaitConflictStopsTheCellAndSaysWhy)
{
    Fixture f;
    RecordingActions actions;
    // Returns section and key in place of a translation, so the expected text shows which entry
    // was looked up.
    const LanguageTextLookup texts = [](const char *section, const char *key) {
        return std::string(section) + "/" + key;
    };
    f.main.line = 2;
    EXPECT_EQ(1, BookMotionWaitOrReport(f.manager, &f.main, 'A', actions, texts));
    // The call was given no line number; the token 2 comes from the view's own line.
    EXPECT_EQ(2, f.manager.MotionWaits().Find('A')->token);
    EXPECT_TRUE(actions.calls.empty());

    // The same view already waits for A, so G is refused and the report starts.
    EXPECT_EQ(0, BookMotionWaitOrReport(f.manager, &f.main, 'G', actions, texts));
    const std::string text = "(911)  ApplicationErrors/MotProgress";
    // Motion is stopped before the programs, and the box comes last, when both stops and the
    // forwarding are done. In the forwarded entry 5 is the run mode of the view and 911 the error
    // code.
    const std::vector<std::string> expected = {"motion", "programs", "forward " + text + " 5 911",
                                               "forward window", "box " + text};
    EXPECT_EQ(expected, actions.calls);

    // A null view frees its slot with token -1 and never reports.
    actions.calls.clear();
    EXPECT_EQ(1, BookMotionWaitOrReport(f.manager, nullptr, 'A', actions, texts));
    EXPECT_EQ(-1, f.manager.MotionWaits().Find('A')->token);
    EXPECT_TRUE(actions.calls.empty());
}

} // namespace
