// The run cycle of a program view: run modes, stopping, stale continues, the
// wait timer, the subroutine structure and the program timer.
#include "EditorFixture.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/TickClock.h"
#include "programs/ProgramWaits.h"
#include "programs/TaskManager.h"

#include <QCoreApplication>
#include <QTableWidget>

#include <fstream>
#include <sstream>

using namespace testing_programs;

namespace {

// Remarked lines complete at once, so a program of them runs through
// without any command family.
ProgramLineList Completing(int n, int code = 42)
{
    // The third argument 0 makes the lines remarked. Each carries its number from one as its
    // parameter, so n = 3 gives "1", "2" and "3".
    ProgramLineList lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(testing_programs::Line(code, {std::to_string(i + 1)}, 0));
    return lines;
}

// Wait set-up errors are not expected here.
struct SilentReporter : EvaluationReporter
{
    void Beep() override {}
    void ShowStatusMessage(const std::string &) override {}
    void BringMainWindowForward() override {}
    void ShowErrorBox(const std::string &text) override { ADD_FAILURE() << text; }
};

// Drives the cycle by hand. RunCurrentLine runs a line, which posts a continue to the view's
// target when it completes; Step delivers that message, and its handling moves the cursor and runs
// the next line. Time passes only when a test advances the clock.
class RunCycleTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        platform::TickClock::global().setManual(true);
    }
    void TearDown() override
    {
        // The clock is global to the process, so it has to be set running again or later tests
        // would see time stand still.
        platform::TickClock::global().setManual(false);
        EditorTest::TearDown();
    }

    SilentReporter reporter;

    // Handles what is queued for the view now; what the handling posts waits
    // for the next step.
    void StartTimeWait(CProgramView *view, int32_t tenths)
    {
        // The wait is given in tenths and counts from the clock's present time: 5 tenths end 500
        // ms later. The text lookup just returns the key, since no message is expected.
        ASSERT_EQ(view->Waits().StartTimeWait(
                      tenths, uint64_t(platform::TickClock::global().nowMs()), reporter,
                      [](const char *, const char *key) { return std::string(key); }),
                  WaitStart::Waiting);
    }
    // Only this view's target is served, and type 0 takes every kind of event. The messages of
    // other windows stay queued, so a test can step a task while the main program stands still.
    static void Step(CProgramView *view) { QCoreApplication::sendPostedEvents(&view->Target(), 0); }
    // Starts the main program at line 0 in mode.
    CProgramView *StartMain(ProgramLineList lines, int16_t mode)
    {
        CProgramFrame *frame = Open(kMainProgram, std::move(lines));
        // The frame is registered as the main program before the run begins, because the end of a
        // run is treated differently for main, subprogram and task windows.
        services->SetMainProgramFrame(frame);
        CProgramView *view = frame->View();
        view->SetCurrentLine(0);
        // The 1 says that there was a line to run, not that it succeeded: a line refused with an
        // error also gives 1 and leaves the view stopped.
        EXPECT_EQ(view->RunCurrentLine(mode), 1);
        return view;
    }
    CProgramFrame *OpenWindow(int16_t kind, ProgramLineList lines)
    {
        services->SetNextVectorNames("SUBA", "SUBB");
        CProgramFrame *frame = Open(kind, std::move(lines));
        if (kind == kSubProgram)
            services->SetSubProgramFrame(frame);
        frame->View()->SetCurrentLine(0);
        return frame;
    }
};

TEST_F(RunCycleTest, SingleLineStopsAfterOneLineWithTheCursorOnTheNext)
{
    CProgramView *view = StartMain(Completing(3), CProgramView::kSingleLine);
    EXPECT_TRUE(host.busy);
    EXPECT_EQ(view->RunMode(), CProgramView::kSingleLine);
    Step(view);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_EQ(view->GetCurrentLine(), 1);
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.busyChanges, (std::vector<bool>{true, false}));
    Step(view); // nothing more was queued
    EXPECT_EQ(view->GetCurrentLine(), 1);
    EXPECT_EQ(host.busyChanges.size(), 2u);

    // The next single-line run begins there; after the last line nothing
    // is left to run.
    EXPECT_EQ(view->RunCurrentLine(CProgramView::kSingleLine), 1);
    Step(view);
    EXPECT_EQ(view->RunCurrentLine(CProgramView::kSingleLine), 1);
    Step(view);
    // The lines are 0 to 2, so 3 is one past the end. The cursor may rest there, but a run from
    // there returns 0 and changes nothing.
    EXPECT_EQ(view->GetCurrentLine(), 3);
    EXPECT_EQ(view->RunCurrentLine(CProgramView::kSingleLine), 0);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
}

TEST_F(RunCycleTest, SingleCycleRunsToTheEndOfTheMainProgram)
{
    CProgramView *view = StartMain(Completing(4), CProgramView::kSingleCycle);
    // Each step handles one continue, moves the cursor and runs the line found there. The fourth
    // moves it to 4, past the last line, and that ends the run.
    for (int expected = 1; expected <= 3; ++expected) {
        Step(view);
        EXPECT_EQ(view->GetCurrentLine(), expected);
        EXPECT_EQ(view->RunMode(), CProgramView::kSingleCycle);
    }
    Step(view);
    EXPECT_EQ(view->GetCurrentLine(), 4);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_FALSE(host.busy);
    EXPECT_EQ(host.openAndRunCleared, 1);
    // Nothing changed a stored point: no reload.
    EXPECT_EQ(host.positionRefreshes, 0);
}

TEST_F(RunCycleTest, ContinuousWrapsToTheFirstLineUntilStopped)
{
    CProgramView *view = StartMain(Completing(2), CProgramView::kContinuous);
    // The flag is cleared once, yet each of the three wraps asks for a refresh. The single cycle
    // test, which leaves the flag alone, gets none.
    view->SetPositionsCurrent(0); // a line changed a point unseen
    std::vector<int> lines;
    for (int i = 0; i < 6; ++i) {
        Step(view);
        lines.push_back(view->GetCurrentLine());
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(view->RunMode(), CProgramView::kContinuous);
    EXPECT_EQ(host.positionRefreshes, 3); // at each wrap
    EXPECT_TRUE(host.busy);
    // A continue is always queued at this point, because the line just reached completed at once.
    // Stop does not have to remove it; its handling must ignore it.
    view->Stop(1);
    Step(view); // the continue still queued is stale
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_EQ(view->GetCurrentLine(), 0);
}

TEST_F(RunCycleTest, OneLineProgramRunsAgainAndAgainInContinuousMode)
{
    CProgramView *view = StartMain(Completing(1), CProgramView::kContinuous);
    for (int i = 0; i < 4; ++i) {
        Step(view);
        // The wrap leads back to the same line, so an unchanged cursor must not be taken as a sign
        // that the continue is stale.
        EXPECT_EQ(view->GetCurrentLine(), 0);
        EXPECT_EQ(view->RunMode(), CProgramView::kContinuous);
    }
    view->Stop(1);
}

TEST_F(RunCycleTest, RunOnEmptyProgramOrPastTheEndDoesNothing)
{
    CProgramFrame *frame = Open(kMainProgram, {});
    EXPECT_EQ(frame->View()->RunCurrentLine(CProgramView::kSingleCycle), 0);
    EXPECT_EQ(frame->View()->RunMode(), CProgramView::kStopped);
    // The busy state is not even begun; a begin followed by an end would show up as two entries
    // here.
    EXPECT_TRUE(host.busyChanges.empty());
}

TEST_F(RunCycleTest, FailingLineStopsTheRunAndEndsBusy)
{
    // A Wait of no time is refused with its message.
    CProgramView *view = StartMain({Line(42, {"0"})}, CProgramView::kSingleCycle);
    // No Step is needed: the line is active and fails inside RunCurrentLine, so the run is already
    // over when StartMain returns.
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_FALSE(host.busy);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Invalid wait time: 0. The time is given in tenths of seconds and must be "
                        "at least 1.");
}

TEST_F(RunCycleTest, SubProgramAndTaskWindowsEndByKind)
{
    struct Case
    {
        int16_t kind;
        int16_t mode;
        std::vector<int> subProgramEnds;
    };
    // A subprogram reports its end with a code that depends on the run mode, 5 after a single
    // cycle and 3 after a single line. A task window reports no subprogram end in either mode.
    const Case cases[] = {
        {kSubProgram, CProgramView::kSingleCycle, {5}},
        {kSubProgram, CProgramView::kSingleLine, {3}},
        {kTaskWindow, CProgramView::kSingleCycle, {}},
        {kTaskWindow, CProgramView::kSingleLine, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode);
        // All four cases share one host, so its records are emptied before each of them.
        host.subProgramEnds.clear();
        host.busy = false;
        host.busyChanges.clear();
        host.tasksClosed = 0;
        CProgramFrame *frame = OpenWindow(c.kind, Completing(1));
        CProgramView *view = frame->View();
        ASSERT_EQ(view->RunCurrentLine(c.mode), 1);
        Step(view);
        EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
        EXPECT_EQ(host.subProgramEnds, c.subProgramEnds);
        QCoreApplication::sendPostedEvents(frame, 0); // a posted close
        // With no receiver given, this delivers the queued slot calls of all objects in the
        // thread, so a close requested through a queued call has also happened before the window
        // is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_FALSE(frame->isVisible());
        if (c.kind == kTaskWindow) {
            // No main program runs: the task's end ends the busy state.
            EXPECT_EQ(host.busyChanges, (std::vector<bool>{true, false}));
            EXPECT_EQ(host.tasksClosed, 1);
        }
        // Withdraws the registration, so the next case starts without a subprogram frame; a task
        // window would not replace it.
        services->SetSubProgramFrame(nullptr);
    }
}

TEST_F(RunCycleTest, TaskEndKeepsBusyWhileTheMainProgramRuns)
{
    CProgramView *main = StartMain(Completing(3), CProgramView::kSingleCycle);
    CProgramView *task = OpenWindow(kTaskWindow, Completing(1))->View();
    ASSERT_EQ(task->RunCurrentLine(CProgramView::kSingleCycle), 1);
    // Only the task is stepped. The main program's own continue stays queued, so it is still in
    // its run when the task ends, and the busy state has to outlast the task.
    Step(task);
    EXPECT_EQ(task->RunMode(), CProgramView::kStopped);
    EXPECT_TRUE(host.busy);
    EXPECT_EQ(main->RunMode(), CProgramView::kSingleCycle);
    main->Stop(1);
}

TEST_F(RunCycleTest, SubProgramSingleLineLeavesTheMainProgramRunning)
{
    CProgramView *main = StartMain(Completing(3), CProgramView::kSingleCycle);
    CProgramView *sub = OpenWindow(kSubProgram, Completing(3))->View();
    ASSERT_EQ(sub->RunCurrentLine(CProgramView::kSingleLine), 1);
    Step(sub);
    EXPECT_EQ(sub->RunMode(), CProgramView::kStopped);
    // Stopping after one line is no error: the cursor goes to the next line, the main program
    // keeps its mode and no output is switched.
    EXPECT_EQ(sub->GetCurrentLine(), 1);
    EXPECT_EQ(main->RunMode(), CProgramView::kSingleCycle);
    EXPECT_TRUE(host.outputs.empty());
    main->Stop(1);
}

class RunCycleWeldingTest : public RunCycleTest
{
protected:
    void SetUp() override
    {
        // The welding output is a setting of the language file.
        const fs::path file = folders.program / "KSTR.ENG";
        // Read as binary so that the carriage returns survive, because the value is taken to end
        // at one. Only the text between the equals sign and the carriage return is replaced; the
        // rest of the file stays as it was.
        std::stringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        std::string s = text.str();
        const std::string key = "WeldingOutputVariable=";
        const size_t value = s.find(key) + key.size();
        s.replace(value, s.find('\r', value) - value, "3");
        TempFolders::Write(file, s);
        // The base set-up comes last, so whatever it reads from the language file already has the
        // changed value.
        RunCycleTest::SetUp();
    }
};

TEST_F(RunCycleWeldingTest, ErrorInASingleCycleSubProgramStopsTheMainProgramAndTheWelding)
{
    CProgramView *main = StartMain(Completing(3), CProgramView::kSingleCycle);
    CProgramView *sub = OpenWindow(kSubProgram, {Line(42, {"0"})})->View();
    // The zero wait fails within this call. It still returns 1, and both programs are stopped
    // before any message is delivered.
    ASSERT_EQ(sub->RunCurrentLine(CProgramView::kSingleCycle), 1);
    EXPECT_EQ(sub->RunMode(), CProgramView::kStopped);
    EXPECT_EQ(main->RunMode(), CProgramView::kStopped);
    // The setting counts outputs from one and the host from zero, so the 3 in the language file
    // switches off output 2.
    EXPECT_EQ(host.outputs, (std::vector<std::pair<int, bool>>{{2, false}}));
    EXPECT_FALSE(host.busy);
}

TEST_F(RunCycleTest, StaleContinueToAStoppedTaskLeavesTheMainProgramAlone)
{
    CProgramView *main = StartMain(Completing(3), CProgramView::kSingleCycle);
    CProgramView *task = OpenWindow(kTaskWindow, Completing(2))->View();
    // Drops the entry made by the start of the main program, so that any change caused by the
    // stray messages would stand out.
    host.busyChanges.clear();
    // A late wake-up, stamped or not, reaches the stopped task.
    task->PostContinue();
    // This one bypasses PostContinue and so carries no stamp. A stopped view has to ignore it as
    // well, and must not end the busy state that belongs to the main program.
    task->Target().post(CProgramView::kMsgContinue);
    Step(task);
    EXPECT_EQ(task->RunMode(), CProgramView::kStopped);
    EXPECT_EQ(task->GetCurrentLine(), 0);
    EXPECT_EQ(main->RunMode(), CProgramView::kSingleCycle);
    EXPECT_TRUE(host.busy);
    EXPECT_TRUE(host.busyChanges.empty());
    main->Stop(1);
}

TEST_F(RunCycleTest, ContinueOfAnEarlierRunStartsNoSecondChain)
{
    CProgramView *view = StartMain(Completing(6), CProgramView::kContinuous);
    // Stopped and started again before the first run's continue was handled.
    view->Stop(1);
    ASSERT_EQ(view->RunCurrentLine(CProgramView::kContinuous), 1);
    // The first step delivers both messages. If the old one counted too, the cursor would get
    // ahead of the expected line. Six lines leave room for four steps without a wrap.
    for (int expected = 1; expected <= 4; ++expected) {
        Step(view);
        EXPECT_EQ(view->GetCurrentLine(), expected); // one line per step
    }
    view->Stop(1);
}

TEST_F(RunCycleTest, ContinueForALineTheViewHasLeftIsIgnored)
{
    CProgramView *view = StartMain(Completing(6), CProgramView::kSingleCycle);
    view->SetCurrentLine(3, true); // moved on meanwhile
    Step(view);
    EXPECT_EQ(view->GetCurrentLine(), 3);
    EXPECT_EQ(view->RunMode(), CProgramView::kSingleCycle);
    view->Stop(1);
}

TEST_F(RunCycleTest, WaitTimerContinuesAWaitingLineAndStopAbandonsIt)
{
    platform::TickClock &clock = platform::TickClock::global();
    CProgramView *view = StartMain(Completing(3), CProgramView::kSingleCycle);
    EXPECT_TRUE(view->Target().isTimerActive(CProgramView::kWaitTimer));
    // The timer is active from the start of the run and ticks every 20 ms. The test calls it
    // through fireTimer, so no real time is needed.
    EXPECT_EQ(view->Target().timerInterval(CProgramView::kWaitTimer), 20);
    Step(view); // line 1 runs and posts
    ASSERT_EQ(view->GetCurrentLine(), 1);
    QCoreApplication::removePostedEvents(&view->Target());
    // Line 1 waits half a second.
    StartTimeWait(view, 5);
    // Half a second is 500 ms. At 499 ms the timer finds the wait unfinished and posts nothing;
    // one more millisecond makes it due.
    clock.advance(499);
    view->Target().fireTimer(CProgramView::kWaitTimer);
    Step(view);
    EXPECT_EQ(view->GetCurrentLine(), 1);
    clock.advance(1);
    // The timer does not move the cursor itself. It posts a continue, which the next step handles
    // like that of any other line.
    view->Target().fireTimer(CProgramView::kWaitTimer);
    Step(view);
    EXPECT_EQ(view->GetCurrentLine(), 2);
    QCoreApplication::removePostedEvents(&view->Target());

    // The stop message during a wait: the timer then ignores the view.
    StartTimeWait(view, 5);
    // The message is sent, not posted, so the stop has taken effect when the call returns: the
    // mode has changed and the wait is gone.
    EXPECT_EQ(view->Target().send(CProgramView::kMsgStop), 1);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_FALSE(view->Waits().IsWaiting());
    // Well past the 500 ms of the abandoned wait, so a wait left behind by the stop would now
    // continue the view.
    clock.advance(1000);
    view->Target().fireTimer(CProgramView::kWaitTimer);
    Step(view);
    EXPECT_EQ(view->GetCurrentLine(), 2);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
}

TEST_F(RunCycleTest, WaitStepsEndTheRunOrNotifyTheFrame)
{
    CProgramView *view = StartMain(Completing(3), CProgramView::kSingleCycle);
    QCoreApplication::removePostedEvents(&view->Target());
    WaitStep notify;
    notify.action = WaitAction::NotifyFrame;
    notify.frameMessage = appmsg::WM_APP_FANUC_ACK_TIMEOUT;
    notify.logText = "no acknowledge\n";
    notify.frameText = "no acknowledge\n";
    // The step is filled in by hand, so no controller and no expired wait is needed to reach this
    // branch.
    view->ActOnWaitStep(notify);
    // The view stays in its line; the frame decides.
    EXPECT_EQ(view->RunMode(), CProgramView::kSingleCycle);
    EXPECT_EQ(host.log, std::vector<std::string>{"1 no acknowledge\n"});
    EXPECT_EQ(host.frameMessages, (std::vector<std::pair<uint32_t, std::string>>{
                                      {appmsg::WM_APP_FANUC_ACK_TIMEOUT, "no acknowledge\n"}}));
    Step(view);
    EXPECT_EQ(view->GetCurrentLine(), 0);

    WaitStep failed;
    failed.action = WaitAction::StopAndEndBusy;
    view->ActOnWaitStep(failed);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_FALSE(host.busy);
}

TEST_F(RunCycleTest, ResetRunStateEmptiesTheReturnStackAndRestartsTheTimer)
{
    platform::TickClock &clock = platform::TickClock::global();
    CProgramView *view = Open(kMainProgram, Completing(2))->View();
    // ReturnStack gives access to the view's own stack, so the assignment fills it directly.
    view->ReturnStack() = {4, 9};
    view->SetPositionsCurrent(0);
    // Without the reset the program timer would now read 50 tenths, so the 0 expected below proves
    // that it was restarted.
    clock.advance(5000);
    StartTimeWait(view, 10);
    view->ResetRunState();
    EXPECT_TRUE(view->ReturnStack().empty());
    // The reset also takes back the mark set above, so a new run does not begin with a pending
    // refresh of the positions.
    EXPECT_EQ(view->PositionsCurrent(), 1);
    EXPECT_FALSE(view->Waits().IsWaiting());
    EXPECT_EQ(view->GetProgramTimer(), 0);
}

TEST_F(RunCycleTest, ProgramTimerCountsTenthsOfSeconds)
{
    platform::TickClock &clock = platform::TickClock::global();
    CProgramView *view = Open(kMainProgram, {})->View();
    EXPECT_EQ(view->ResetProgramTimer(), clock.nowMs());
    EXPECT_EQ(view->GetProgramTimer(), 0);
    clock.advance(12340);
    // 12340 ms are 123.4 tenths; the fraction is cut off.
    EXPECT_EQ(view->GetProgramTimer(), 123);
    // Past 49.7 days the count goes on instead of wrapping.
    clock.advance(int64_t(50) * 24 * 3600 * 1000);
    // An hour has 36000 tenths, so 50 days add 43,200,000 and the timer reads 43,200,123. The
    // 4,320,000,000 ms behind it no longer fit into 32 unsigned bits, so the count has to be kept
    // in 64.
    EXPECT_EQ(view->GetProgramTimer(), 123 + int64_t(50) * 24 * 36000);
}

TEST_F(RunCycleTest, BeginOfProgramIsLoggedOnlyWithLogPrintLines)
{
    CProgramView *view = StartMain(Completing(2), CProgramView::kSingleLine);
    EXPECT_EQ(view->HasLogPrintLines(), 0);
    EXPECT_TRUE(host.log.empty());
    // Either code is enough to make a program log its beginning. The line is remarked and comes
    // after the first line, so the whole program is searched and remarked lines count too.
    for (int code : {67, 68}) {
        host.log.clear();
        ProgramLineList lines = Completing(1);
        lines.push_back(Line(code, {"TEXT"}, 0));
        CProgramView *logging = Open(kMainProgram, lines)->View();
        EXPECT_EQ(logging->HasLogPrintLines(), 1);
        logging->SetCurrentLine(0);
        ASSERT_EQ(logging->RunCurrentLine(CProgramView::kSingleLine), 1);
        ASSERT_EQ(host.log.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix. The text between prefix and suffix is left unchecked.
        EXPECT_EQ(host.log[0].rfind("1 **** BEGIN OF PROGRAM:  ", 0), 0u);
        EXPECT_EQ(host.log[0].substr(host.log[0].size() - 5), " ****");
        // Handles the continue, so that this run has ended before the next round opens another
        // program.
        Step(logging);
    }
}

TEST_F(RunCycleTest, SetCurrentLineShowsTheRunHighlightWhileRunning)
{
    CProgramView *view = Open(kMainProgram, Completing(3))->View();
    const QColor normal = view->Grid()->palette().color(QPalette::Highlight);
    // The result is 0 when the cursor moved and 1 when it was already on the line. The highlight
    // is part of the grid's palette, and the second argument selects the running colour.
    EXPECT_EQ(view->SetCurrentLine(1, true), 0);
    EXPECT_EQ(view->Grid()->palette().color(QPalette::Highlight), QColor(255, 0, 192));
    EXPECT_EQ(view->SetCurrentLine(1, true), 1); // already there
    view->SetCurrentLine(2, false);
    EXPECT_EQ(view->Grid()->palette().color(QPalette::Highlight), normal);
    EXPECT_EQ(view->GetCurrentLine(), 2);
}

// --- Subroutine structure, blocks, labels ------------------------------------

ProgramLine Sub(const char *name) { return testing_programs::Line(51, {name}); }
// Closes the block that a Sub line opened.
ProgramLine Ret() { return testing_programs::Line(52); }
// An ordinary line, used both in the main part and as the body of a subroutine.
ProgramLine Main() { return testing_programs::Line(47); }
ProgramLine Remark() { return testing_programs::Line(44, {"NOTE"}); }
ProgramLine Label(const char *name) { return testing_programs::Line(62, {name}); }

TEST_F(RunCycleTest, SubroutineStructureCheck)
{
    struct Case
    {
        const char *what;
        ProgramLineList lines;
        int ok;
        // Index of the line reported as wrong, compared only when the check fails; in the valid
        // cases the 0 is just a filler.
        int offending;
    };
    ProgramLine remarkedMain = Main();
    remarkedMain.active = 0;
    // A generated block at the top: its call and its own subroutine before
    // the user's program, which may have main lines of its own.
    const ProgramLine begin = testing_programs::Line(44, {service->GetRemarkBeginAutoCode()});
    const ProgramLine end = testing_programs::Line(44, {service->GetRemarkEndAutoCode()});
    const ProgramLine call = testing_programs::Line(53, {"$T"});
    // The block takes indices 0 to 5, so the lines added by withBlock start at 6. In the broken
    // program the last Main is the fourth of them, which makes it index 9.
    const ProgramLineList block = {begin, call, Sub("$T"), Main(), Ret(), end};
    const auto withBlock = [&block](ProgramLineList rest) {
        ProgramLineList all = block;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // Blocks may stand before the main lines or after them, but once main lines have come before a
    // block, only remarks and remarked lines may follow it. A fault found only at the end is
    // reported one past the last line: the open block of three lines gives 3.
    const Case cases[] = {
        {"generated block before main lines", withBlock({Remark(), Main(), Sub("A"), Ret()}), 1,
         0},
        {"generated block before subroutines only", withBlock({Sub("A"), Main(), Ret()}), 1, 0},
        {"generated block alone", block, 1, 0},
        {"generated block before a broken program", withBlock({Main(), Sub("A"), Ret(), Main()}),
         0, 9},
        {"generated block broken itself", {begin, call, Sub("$T"), Main(), end, Main()}, 0, 5},
        {"empty program", {}, 0, 0},
        {"main lines only", {Main(), Main()}, 1, 0},
        {"main then blocks", {Main(), Sub("A"), Main(), Ret(), Sub("B"), Ret()}, 1, 0},
        {"only subroutine blocks", {Sub("A"), Main(), Ret()}, 0, 3},
        {"blocks before the main lines", {Sub("A"), Ret(), Main()}, 1, 0},
        {"remark after the last block", {Main(), Sub("A"), Ret(), Remark()}, 1, 0},
        {"remarked line after the last block", {Main(), Sub("A"), Ret(), remarkedMain}, 1, 0},
        {"main line after a block", {Main(), Sub("A"), Ret(), Main()}, 0, 3},
        {"nested subroutine", {Main(), Sub("A"), Sub("B"), Ret()}, 0, 2},
        {"return outside a block", {Main(), Ret()}, 0, 1},
        {"block left open", {Main(), Sub("A"), Main()}, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CProgramView *view = Open(kMainProgram, c.lines)->View();
        // No case expects -1, so a failed check that leaves the index unwritten is noticed.
        int offending = -1;
        EXPECT_EQ(view->CheckSubroutineStructure(&offending), c.ok);
        if (!c.ok) {
            EXPECT_EQ(offending, c.offending);
        }
    }
}

TEST_F(RunCycleTest, FindCurrentBlockByLine)
{
    // 0 main, 1 main, 2 SUB A, 3 body, 4 RET, 5 SUB B, 6 RET
    CProgramView *view =
        Open(kMainProgram, {Main(), Main(), Sub("A"), Main(), Ret(), Sub("B"), Ret()})->View();
    struct Case
    {
        int line, kind, first, last;
    };
    const Case cases[] = {
        {0, CProgramView::kMainBlock, 0, 1}, // the main part ends before the first block
        {1, CProgramView::kMainBlock, 0, 1},       {3, CProgramView::kSubroutineBlock, 2, 4},
        {4, CProgramView::kSubroutineBlock, 2, 4}, {6, CProgramView::kSubroutineBlock, 5, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        view->SetCurrentLine(c.line);
        int kind = 0, first = 0, last = 0;
        ASSERT_EQ(view->FindCurrentBlock(&kind, &first, &last), 1);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST_F(RunCycleTest, FindCurrentBlockRefusesABadStructure)
{
    CProgramView *view = Open(kMainProgram, {Main(), Sub("A"), Main()})->View();
    // Sets only the mode and runs no line, to show that a refusal also ends a run in progress.
    view->SetRunMode(CProgramView::kSingleCycle);
    // The 9 is no valid answer, so the 0 expected below shows that the kind is cleared even on
    // failure.
    int kind = 9, first = 9, last = 9;
    EXPECT_EQ(view->FindCurrentBlock(&kind, &first, &last), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], service->GetText("ApplicationStrings", "IllegSeq"));
    EXPECT_EQ(host.beeps, 1);
}

TEST_F(RunCycleTest, LabelsAreLocalToTheirBlock)
{
    // 0 L1, 1 L1 again, 2 main, 3 SUB A, 4 L1, 5 L2, 6 RET, 7 SUB B, 8 L2, 9 RET
    CProgramView *view =
        Open(kMainProgram, {Label("L1"), Label("L1"), Main(), Sub("A"), Label("L1"), Label("L2"),
                            Ret(), Sub("B"), Label("L2"), Ret()})
            ->View();
    struct Case
    {
        int line;
        const char *name;
        int found;
        const char *message; // empty: none
    };
    const Case cases[] = {
        {2, "L1", -1, "The label L1 is defined more than once."},
        {2, "L2", -1, "Undefined label: L2"},
        {4, "L1", 4, ""},
        {4, "L2", 5, ""},
        {8, "L2", 8, ""},                     // the same name in another subroutine is allowed
        {8, "l2", -1, "Undefined label: l2"}, // exact comparison
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " " << c.name);
        boxes.clear();
        view->SetCurrentLine(c.line);
        EXPECT_EQ(view->FindLabel(c.name), c.found);
        if (*c.message) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(RunCycleTest, SubroutinesAreFoundInTheWholeProgram)
{
    CProgramView *view =
        Open(kMainProgram, {Main(), Sub("A"), Ret(), Sub("B"), Ret(), Sub("B"), Ret()})->View();
    struct Case
    {
        const char *name;
        int found;
        const char *message;
        int stops;
    };
    // The cursor plays no part here, unlike with labels. The result is the index of the SUB line,
    // and a missing or repeated name also issues one stop command.
    const Case cases[] = {
        {"A", 1, "", 0},
        {"B", -1, "The subroutine B is defined more than once.", 1},
        {"C", -1, "Undefined subroutine: C", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        host.stopCommands = 0;
        EXPECT_EQ(view->FindSubroutine(c.name), c.found);
        EXPECT_EQ(host.stopCommands, c.stops);
        if (*c.message) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    CProgramView *bad = Open(kMainProgram, {Main(), Sub("A"), Main()})->View();
    boxes.clear();
    // A is defined exactly once, but its block is never closed. The structure is checked for the
    // whole program first, so the message is about the sequence and not about the name.
    EXPECT_EQ(bad->FindSubroutine("A"), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{service->GetText("ApplicationStrings", "IllegSeq")});
}

} // namespace

TEST_F(RunCycleTest, StopAndDestructionLeaveNoMotionWaitOfTheView)
{
    CTaskManager &tasks = services->TaskManager();
    CProgramView *view = StartMain(Completing(3), CProgramView::kSingleCycle);
    Step(view);
    // Removes the continue of the line that just ran, so that the view stays in it as if its robot
    // were still moving.
    QCoreApplication::removePostedEvents(&view->Target());

    // Stopped while its robot moves: the slot is free at once for the next run,
    // and the move's late end notice continues nobody.
    ASSERT_EQ(tasks.BookMotionWait(view, 'A', view->GetCurrentLine()), 1);
    EXPECT_EQ(view->Target().send(CProgramView::kMsgStop), 1);
    // The entry for the robot remains and only its waiter is cleared, so the entry itself can
    // still be read after the stop.
    EXPECT_EQ(tasks.MotionWaits().Find('A')->waiter, nullptr);
    // The 0 means that no view was woken.
    EXPECT_EQ(tasks.WakeMotionWaiter('A'), 0);

    // A view that goes away while it waits leaves no pointer behind.
    CProgramFrame *task = OpenWindow(kTaskWindow, Completing(2));
    CProgramView *taskView = task->View();
    ASSERT_EQ(tasks.BookMotionWait(taskView, 'B', taskView->GetCurrentLine()), 1);
    // Resetting the owning pointer destroys the frame together with its view. From here on task
    // and taskView dangle and must not be used; the slot in the vector stays, but empty.
    for (auto &frame : frames)
        if (frame.get() == task)
            frame.reset();
    EXPECT_EQ(tasks.MotionWaits().Find('B')->waiter, nullptr);
}
