// Input interrupts: which notices fire which slot, the call into the
// subroutine and the return to where the program was (repeating an
// interrupted move), the task mode, interrupts during waits, the one pending
// continue per view, the GUI-thread rule and the reset.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/TickClock.h"
#include "programs/ProgramWaits.h"

#include <QCoreApplication>

#include <thread>

using namespace testing_programs;

namespace {

ProgramLine Compute(const char *name, const char *expression)
{
    return testing_programs::Line(48, {name, expression});
}
ProgramLine Sub(const char *name) { return testing_programs::Line(51, {name}); }
ProgramLine Ret() { return testing_programs::Line(52); }

// Input n (from 1) changed to the level.
DigitalIORecord Edge(int input, bool on)
{
    const uint32_t bit = 1u << (input - 1);
    return DigitalIORecord{on ? bit : 0u, bit};
}

class QuietReporter : public EvaluationReporter
{
public:
    void Beep() override {}
    void ShowStatusMessage(const std::string &) override {}
    void BringMainWindowForward() override {}
    void ShowErrorBox(const std::string &) override {}
};

class InputInterruptsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        services->SetDriver(driver);
        platform::TickClock::global().setManual(true);
    }
    void TearDown() override
    {
        if (view) {
            view->Stop(0);
            view->DiscardQueuedMessages();
        }
        platform::TickClock::global().setManual(false);
        EditorTest::TearDown();
    }

    InputInterruptTables &Tables() { return services->InputInterrupts(); }
    // Input n (from 1) calls or runs name on the edge, armed.
    void Attach(int input, bool on, const char *name, int32_t mode = 1)
    {
        InputInterruptSlot &slot = on ? Tables().on[size_t(input - 1)]
                                      : Tables().off[size_t(input - 1)];
        slot.name = name;
        slot.mode = mode;
        Tables().armed[size_t(input - 1)] = 1;
    }

    // The main program standing in line `current` of a running cycle, as
    // after the line ran and before its continue arrived.
    CProgramView *Standing(ProgramLineList lines, int current)
    {
        CProgramFrame *frame = Open(kMainProgram, std::move(lines));
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetRunMode(CProgramView::kSingleCycle);
        view->SetCurrentLine(current, true);
        return view;
    }
    // Delivers the view's queued messages one at a time and records the
    // current line after each, until none is left or the run stopped.
    std::vector<int> Pump(int most = 50)
    {
        std::vector<int> lines;
        for (int i = 0; i < most && view->IsRunning(); ++i) {
            const int before = view->GetCurrentLine();
            QCoreApplication::sendPostedEvents(&view->Target(), 0);
            lines.push_back(view->GetCurrentLine());
            if (view->GetCurrentLine() == before)
                break; // nothing was queued
        }
        return lines;
    }
    int32_t Variable(const char *name)
    {
        int32_t value = 0;
        EXPECT_EQ(services->Variables().Get(name, &value), 1) << name;
        return value;
    }

    FakeProgramDriver driver;
    CProgramView *view = nullptr;
};

TEST_F(InputInterruptsTest, OnlyAnArmedSlotOfTheChangedEdgeFires)
{
    struct Case
    {
        const char *what;
        std::function<void()> setUp;
        DigitalIORecord masks;
        bool fires;
    };
    const Case cases[] = {
        {"armed on edge, input goes on", [this] { Attach(3, true, "A"); }, Edge(3, true),
         true},
        {"armed on edge only, input goes off", [this] { Attach(3, true, "A"); },
         Edge(3, false), false},
        {"armed off edge, input goes off", [this] { Attach(3, false, "A"); },
         Edge(3, false), true},
        {"input on but not reported as changed", [this] { Attach(3, true, "A"); },
         DigitalIORecord{1u << 2, 0}, false},
        {"slot filled but input not armed",
         [this] {
             Attach(3, true, "A");
             Tables().armed[2] = 0;
         },
         Edge(3, true), false},
        {"another input's slot", [this] { Attach(4, true, "A"); }, Edge(3, true), false},
        {"input beyond the configured inputs",
         [this] {
             Attach(3, true, "A");
             driver.config.digitalInputs = 2;
         },
         Edge(3, true), false},
        // 32 configured inputs: bit 20 has no slot and must not be read as one.
        {"input beyond the 16 slots",
         [this] {
             Attach(16, true, "A");
             driver.config.digitalInputs = 32;
         },
         DigitalIORecord{0xFFFF0000u, 0xFFFF0000u}, false},
        {"no configuration",
         [this] {
             Attach(3, true, "A");
             driver.results["GetConfig"] = 0;
         },
         Edge(3, true), false},
        {"no main window",
         [this] {
             Attach(3, true, "A");
             host.hasWindow = false;
         },
         Edge(3, true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tables().Clear();
        driver = FakeProgramDriver();
        host.hasWindow = true;
        frames.clear();
        Standing({Compute("X", "1"), Compute("Y", "2"), Sub("A"), Compute("Z", "3"), Ret()}, 1);
        c.setUp();
        view->HandleInputInterrupts(c.masks);
        EXPECT_EQ(view->ReturnStack().size(), c.fires ? 1u : 0u);
        EXPECT_EQ(view->GetCurrentLine(), c.fires ? 2 : 1);
        EXPECT_EQ(driver.Calls("Stop").size(), c.fires ? 1u : 0u);
        EXPECT_TRUE(boxes.empty());
        view->Stop(0);
        view->DiscardQueuedMessages();
    }
}

TEST_F(InputInterruptsTest, CallModeStopsMotionRunsTheSubroutineAndReturns)
{
    Attach(5, true, "A");
    // 0 X, 1 Y, 2 SUB A, 3 Z, 4 RET
    Standing({Compute("X", "1"), Compute("Y", "2"), Sub("A"), Compute("Z", "3"), Ret()}, 0);
    ASSERT_EQ(services->TaskManager().BookMotionWait(view, 'A', 0), 1);
    view->HandleInputInterrupts(Edge(5, true));
    EXPECT_EQ(driver.Calls("Stop"), std::vector<std::string>{"Stop(&,1)"});
    EXPECT_EQ(services->TaskManager().MotionWaits().Find('A')->waiter, nullptr);
    EXPECT_EQ(view->ReturnStack(), std::vector<int>{0});
    // The subroutine's first line runs, then the return comes back after
    // line 0, and the main program goes on with line 1 until its end.
    EXPECT_EQ(Pump(), (std::vector<int>{3, 0, 1, 4, 5}));
    EXPECT_EQ(Variable("Z") * 10 + Variable("Y"), 32);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_FALSE(view->IsRunning());
}

TEST_F(InputInterruptsTest, TheReturnRepeatsAnInterruptedMoveButNoCircleNorOtherLine)
{
    struct Case
    {
        int code;
        bool repeated;
    };
    // Joint and linear moves, gripper and jaw; jumps and labels. A circle
    // from where the arm stopped would be another circle.
    const Case cases[] = {{4, true},    {5, true},   {6, true},   {7, true},   {8, true},
                          {9, true},    {10, false}, {11, false}, {12, false}, {98, true},
                          {103, false}, {2, true},   {3, true},   {16, true},  {43, true},
                          {62, true},   {18, false}, {48, false}, {42, false}, {44, false},
                          {67, false}};
    Attach(1, true, "A");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        frames.clear();
        Standing({Compute("X", "1"), Compute("X", "2"), Line(c.code, {"1", "1", "1"}),
                  Compute("Y", "2"), Sub("A"), Ret()},
                 2);
        view->HandleInputInterrupts(Edge(1, true));
        EXPECT_EQ(view->ReturnStack(), std::vector<int>{c.repeated ? 1 : 2});
        view->Stop(0);
        view->DiscardQueuedMessages();
    }
}

TEST_F(InputInterruptsTest, AnInterruptReplacesTheContinueAlreadyQueued)
{
    Attach(2, true, "A");
    // 0 X, 1 Y, 2 SUB A, 3 Z, 4 RET
    CProgramFrame *frame =
        Open(kMainProgram, {Compute("X", "1"), Compute("Y", "2"), Sub("A"), Compute("Z", "3"), Ret()});
    services->SetMainProgramFrame(frame);
    view = frame->View();
    view->SetCurrentLine(0);
    ASSERT_EQ(view->RunCurrentLine(CProgramView::kSingleCycle), 1); // X posted its continue
    view->HandleInputInterrupts(Edge(2, true));
    // Had line 0's continue survived, line 1 would run before the subroutine
    // and a second run chain would follow it.
    EXPECT_EQ(Pump(), (std::vector<int>{3, 0, 1, 4, 5}));
    EXPECT_FALSE(view->IsRunning());
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(InputInterruptsTest, TwoInterruptsOfOneNoticeNestAndReturnInReverseOrder)
{
    Attach(1, true, "A");
    Attach(2, true, "B");
    // 0 X, 1 SUB A, 2 P, 3 RET, 4 SUB B, 5 Q, 6 RET
    Standing({Compute("X", "1"), Sub("A"), Compute("P", "1"), Ret(), Sub("B"),
              Compute("Q", "2"), Ret()},
             0);
    view->HandleInputInterrupts(DigitalIORecord{0b11, 0b11});
    EXPECT_EQ(view->ReturnStack(), (std::vector<int>{0, 1}));
    EXPECT_EQ(driver.Calls("Stop").size(), 2u);
    // B runs first (it came last), returns into A's start, A returns to the
    // main program, which ends at its subroutine block.
    EXPECT_EQ(Pump(), (std::vector<int>{5, 1, 2, 0, 6, 7}));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(InputInterruptsTest, TaskModeRunsTheSubroutineAsATaskAndEndsTheNotice)
{
    Attach(1, true, "T", 0);
    Attach(2, true, "A");
    Standing({Compute("X", "1"), Sub("A"), Ret(), Sub("T"), Ret()}, 0);
    view->HandleInputInterrupts(DigitalIORecord{0b11, 0b11});
    EXPECT_EQ(host.taskRuns, std::vector<std::string>{"T"});
    // The notice ends with the task: input 2 is not looked at.
    EXPECT_TRUE(view->ReturnStack().empty());
    EXPECT_TRUE(driver.Calls("Stop").empty());
    EXPECT_EQ(view->GetCurrentLine(), 0);
}

TEST_F(InputInterruptsTest, AMissingSubroutineStopsTheProgramAndChangesNothingElse)
{
    Attach(1, true, "GONE");
    Standing({Compute("X", "1"), Sub("A"), Ret()}, 0);
    view->HandleInputInterrupts(Edge(1, true));
    EXPECT_EQ(boxes, std::vector<std::string>{"Undefined subroutine: GONE"});
    EXPECT_EQ(host.stopCommands, 1);
    EXPECT_TRUE(view->ReturnStack().empty());
    EXPECT_TRUE(driver.Calls("Stop").empty());
    EXPECT_EQ(view->GetCurrentLine(), 0);
}

TEST_F(InputInterruptsTest, AnInterruptDuringATimeWaitAbandonsTheWait)
{
    Attach(1, true, "A");
    // 0 X, 1 the waiting line, 2 Y, 3 SUB A, 4 Z, 5 RET
    Standing({Compute("X", "1"), Line(42, {"50"}), Compute("Y", "2"), Sub("A"), Compute("Z", "3"),
              Ret()},
             1);
    QuietReporter reporter;
    ASSERT_EQ(view->Waits().StartTimeWait(50, uint64_t(platform::TickClock::global().nowMs()),
                                          reporter, nullptr),
              WaitStart::Waiting);
    view->HandleInputInterrupts(Edge(1, true));
    EXPECT_FALSE(view->Waits().IsWaiting());
    EXPECT_EQ(view->ReturnStack(), std::vector<int>{1});
    // The time passes: the abandoned wait posts nothing of its own.
    platform::TickClock::global().advance(6000);
    view->OnWaitTimer();
    EXPECT_EQ(Pump(), (std::vector<int>{4, 1, 2, 5, 6}));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// An ended program's interrupts are no longer armed for anything: the input
// stops no motion, moves no line and starts no task.
TEST_F(InputInterruptsTest, AnInterruptOfAStoppedViewDoesNothing)
{
    for (int32_t mode : {InputInterruptTables::kModeCall, InputInterruptTables::kModeTask}) {
        SCOPED_TRACE(mode);
        Tables().Clear();
        driver = FakeProgramDriver();
        host.taskRuns.clear();
        frames.clear();
        Attach(1, true, "A", mode);
        Standing({Compute("X", "1"), Sub("A"), Compute("Z", "3"), Ret()}, 0);
        view->Stop(0);
        view->HandleInputInterrupts(Edge(1, true));
        EXPECT_EQ(view->GetCurrentLine(), 0);
        EXPECT_TRUE(view->ReturnStack().empty());
        EXPECT_TRUE(driver.Calls("Stop").empty());
        EXPECT_TRUE(host.taskRuns.empty());
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
        EXPECT_FALSE(view->IsRunning());
        int32_t z = 0;
        EXPECT_EQ(services->Variables().Get("Z", &z), 0);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(InputInterruptsTest, NoticesFromAnotherThreadOrDuringADispatchWaitTheirTurn)
{
    Attach(1, true, "GONE");
    Attach(2, true, "A");
    Standing({Compute("X", "1"), Sub("A"), Compute("Z", "3"), Ret()}, 0);

    // From another thread: nothing happens until the GUI thread takes it.
    std::thread other([this] { view->HandleInputInterrupts(Edge(2, true)); });
    other.join();
    EXPECT_TRUE(view->ReturnStack().empty());
    QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
    EXPECT_EQ(view->ReturnStack(), std::vector<int>{0});

    // A notice that arrives while the dispatch shows its message box is
    // handled after that dispatch, not inside it.
    view->ReturnStack().clear();
    view->SetCurrentLine(0, true);
    std::vector<size_t> stackDuringBox;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        boxes.push_back(r.text);
        view->HandleInputInterrupts(Edge(2, true));
        stackDuringBox.push_back(view->ReturnStack().size());
        return int(platform::IDOK);
    });
    view->HandleInputInterrupts(Edge(1, true));
    EXPECT_EQ(boxes, std::vector<std::string>{"Undefined subroutine: GONE"});
    EXPECT_EQ(stackDuringBox, std::vector<size_t>{0});
    EXPECT_EQ(view->ReturnStack(), std::vector<int>{0});
}

TEST_F(InputInterruptsTest, ResetEmptiesTheTablesAndDisarmsTheDriverWhenOnLine)
{
    for (int online : {1, 0}) {
        SCOPED_TRACE(online);
        driver.calls.clear();
        driver.results["IsOnLineOk"] = online;
        Attach(1, true, "A", 0);
        Attach(16, false, "B");
        Standing({Compute("X", "1")}, 0);
        view->ResetInputInterrupts();
        for (int i = 0; i < InputInterruptTables::kInputs; ++i) {
            EXPECT_TRUE(Tables().on[size_t(i)].name.empty());
            EXPECT_TRUE(Tables().off[size_t(i)].name.empty());
            EXPECT_EQ(Tables().on[size_t(i)].mode, 1);
            EXPECT_EQ(Tables().armed[size_t(i)], 0);
        }
        const auto disarmed = driver.Calls("SetDigitalInputInterruptAvailability");
        EXPECT_EQ(disarmed.size(), online ? 16u : 0u);
        if (online) {
            EXPECT_EQ(disarmed.front(), "SetDigitalInputInterruptAvailability(0,0)");
            EXPECT_EQ(disarmed.back(), "SetDigitalInputInterruptAvailability(15,0)");
            EXPECT_EQ(driver.calls.back(), "WaitVTLKCommunication()");
        }
        frames.clear();
        view = nullptr;
    }
}

} // namespace
