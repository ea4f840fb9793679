// The input, output and wait commands, run through the run cycle against the
// fake driver: input tests, interrupt set-up, outputs and their waits, analog
// values, the gripper sensor, and the waits the view's timer ends.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/TickClock.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramWaits.h"
#include "programs/TaskManager.h"

#include <QCoreApplication>

#include <fstream>
#include <sstream>

using namespace testing_programs;

// SetVariableToSensor (28) is offered at no user level; its handler is
// reached directly.
struct IoCommandsProbe
{
    // A zero return means the handler refused the line, which is how Sensor reads it.
    static int Execute(CProgramView &view, ProgramLine line)
    {
        return view.ExecuteInputsOutputs(line);
    }
};

namespace {

// Builds a command 48 line that assigns the expression to the name. The tests use it as a marker:
// the variable is defined afterwards only if the run reached that line.
ProgramLine Compute(const char *name, const char *expression)
{
    return testing_programs::Line(48, {name, expression});
}
ProgramLine Remark() { return testing_programs::Line(44, {"NEXT"}); }

// Read by Observe from the run state and the current line; the commands themselves do not report
// it.
enum class Outcome { Failed, Completed, Waiting };

class IoCommandsTest : public EditorTest
{
protected:
    // The base set-up comes first because it provides the services and settings used here. The
    // system type has to be set before BuildCommandList, since the commands offered depend on it.
    void SetUp() override
    {
        EditorTest::SetUp();
        // With a manual clock a time wait moves on only by the milliseconds passed to Tick, so
        // deadlines can be tested to the millisecond.
        platform::TickClock::global().setManual(true);
        services->SetDriver(driver);
        // A robot type that offers the switch, sensor and analog commands too.
        service->SetSystemType(41);
        services->BuildCommandList();
        // Without this check a command that is not registered could fail its line for that reason
        // alone, and the tests expecting a refusal would be misled.
        for (int code :
             {17, 30, 31, 32, 33, 36, 37, 38, 39, 40, 41, 42, 46, 64, 65, 93, 94, 99, 100, 101})
            ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
    }
    // The frames go before the base tears down what they were opened on. The clock is global to
    // the process, so manual mode must be switched off or later tests would run with stopped time.
    void TearDown() override
    {
        frames.clear();
        platform::TickClock::global().setManual(false);
        EditorTest::TearDown();
    }

    std::string Text(const char *key) const { return service->GetText("ApplicationStrings", key); }
    std::string Formatted(const char *key, TextArgument argument) const
    {
        return FormatLanguageText(Text(key), {std::move(argument)});
    }
    int32_t Variable(const char *name)
    {
        int32_t value = 0;
        // Get returns 1 when the name exists. A missing variable is recorded as a test failure and
        // reads as 0, so use Defined where absence is a valid result.
        EXPECT_EQ(services->Variables().Get(name, &value), 1) << name;
        return value;
    }
    bool Defined(const char *name)
    {
        int32_t value = 0;
        return services->Variables().Get(name, &value) == 1;
    }
    void SetVariable(const char *name, int32_t value)
    {
        std::string n = name;
        ASSERT_EQ(services->Variables().Set(n, value), 1);
    }

    // Starts the lines as the main program in single-cycle mode.
    void Start(ProgramLineList lines)
    {
        // Every call opens a new main program and points view at it, so a pointer taken from an
        // earlier Start no longer refers to the program under test.
        CProgramFrame *frame = Open(kMainProgram, std::move(lines));
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetCurrentLine(0);
        ASSERT_EQ(view->RunCurrentLine(CProgramView::kSingleCycle), 1);
    }
    // The run goes on through events posted to the view's target. Delivering only those, of all
    // event types, moves the run without an event loop and without touching other receivers.
    void Step() { QCoreApplication::sendPostedEvents(&view->Target(), 0); }
    // Steps until the run has stopped.
    void Finish()
    {
        // The bound turns a program that never ends into a failed expectation instead of a hanging
        // test.
        for (int i = 0; i < 100 && view->IsRunning(); ++i)
            Step();
        EXPECT_FALSE(view->IsRunning());
    }
    void StopRun()
    {
        // A continuation posted before the stop may still be queued; it is discarded so that a
        // later Step cannot advance the stopped program. The host's busy flag is cleared by hand
        // for the next run.
        view->Stop(1);
        view->DiscardQueuedMessages();
        host.busy = false;
    }
    // Where a line followed by a remark stands after one step.
    Outcome Observe()
    {
        // A line refused while Start was running it has already ended the run, so there is nothing
        // left to step.
        if (!view->IsRunning())
            return Outcome::Failed;
        Step();
        if (view->GetCurrentLine() == 1)
            return Outcome::Completed;
        return view->IsRunning() && view->GetCurrentLine() == 0 ? Outcome::Waiting
                                                                : Outcome::Failed;
    }
    // Runs one line (with more lines after it) and tells how it ended; the
    // run is stopped afterwards.
    Outcome RunOne(ProgramLine line, ProgramLineList after = {})
    {
        ProgramLineList lines = {line, Remark()};
        lines.insert(lines.end(), after.begin(), after.end());
        Start(lines);
        const Outcome outcome = Observe();
        StopRun();
        return outcome;
    }
    // Runs one line and leaves the view as it stands.
    Outcome RunAndKeep(ProgramLine line)
    {
        // Leaves the wait alive so that Tick or a driver report can end it; the caller must call
        // StopRun before the next program.
        Start({line, Remark()});
        return Observe();
    }
    // One tick of the view's wait timer; true when it continued the run.
    bool Tick(int64_t advanceMs = 0)
    {
        // The clock moves before the timer handler looks at the wait, and the step then delivers
        // the continuation if the handler posted one. An advance of 0 polls without letting time
        // pass.
        platform::TickClock::global().advance(advanceMs);
        view->OnWaitTimer();
        Step();
        return view->GetCurrentLine() == 1;
    }

    // SetVariableToSensor into variable, as the dispatch would run it.
    Outcome Sensor(const char *variable)
    {
        Start({Remark(), Remark()});
        StopRun();
        view->SetRunMode(CProgramView::kSingleCycle);
        if (!IoCommandsProbe::Execute(*view, Line(28, {variable})))
            return Outcome::Failed;
        Step();
        const Outcome outcome = view->GetCurrentLine() == 1 ? Outcome::Completed : Outcome::Waiting;
        StopRun();
        return outcome;
    }

    FakeProgramDriver driver;
    CProgramView *view = nullptr;
};

// Codes 30 and 31 jump to a label, 32 and 33 call a subroutine; 30 and 32 act when the input is
// on, 31 and 33 when it is off.
TEST_F(IoCommandsTest, InputTestsJumpOrCallByTheInputImage)
{
    // 0 test, 1 X, 2 label L, 3 Y, 4 end, 5 subroutine S, 6 Z, 7 return
    struct Case
    {
        int code;
        bool inputOn;
        bool x, z; // the line after the test ran; the subroutine ran
    };
    const Case cases[] = {
        {30, true, false, false},  {30, false, true, false}, {31, true, true, false},
        {31, false, false, false}, {32, true, true, true},   {32, false, true, false},
        {33, true, true, false},   {33, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " input " << c.inputOn);
        // Markers left by the previous case would make Defined report lines that did not run this
        // time.
        services->Variables().Clear();
        boxes.clear();
        // Programs count inputs from 1 while the image counts bits from 0, so input 5 is bit 4.
        host.inputs = c.inputOn ? 1u << 4 : 0u; // input 5
        const char *target = c.code <= 31 ? "L" : "S";
        Start({Line(c.code, {"5", target}), Compute("X", "1"), Line(62, {"L"}), Compute("Y", "1"),
               Line(95), Line(51, {"S"}), Compute("Z", "1"), Line(52)});
        Finish();
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        EXPECT_EQ(Defined("X"), c.x);
        EXPECT_TRUE(Defined("Y"));
        EXPECT_EQ(Defined("Z"), c.z);
        // An empty stack shows that the return line took back the entry made by the call.
        EXPECT_TRUE(view->ReturnStack().empty());
    }
}

TEST_F(IoCommandsTest, RefusedLinesStopTheRunWithTheirMessage)
{
    // With 20 inputs configured, input 17 exists but has no interrupt table entry. Codes 36 and 38
    // must therefore refuse 17, while the plain input test 32 is refused only from 21.
    driver.config.digitalInputs = 20;
    // One above the largest analog value. As BIG is defined, the refusal concerns its value, and
    // in the condition case the missing comparison, not an unknown name.
    SetVariable("BIG", 256);
    struct Case
    {
        const char *what;
        ProgramLine line;
        std::string message;
        // Only the undefined variable case expects silence; the check below compares both ways, so
        // an unexpected beep fails too.
        bool beeps = true;
    };
    const Case cases[] = {
        {"input 0", Line(30, {"0", "L"}), Formatted("InvalInp", 0)},
        {"input beyond the configuration", Line(32, {"21", "S"}), Formatted("InvalInp", 21)},
        {"interrupt of an input without a table entry", Line(36, {"17", "S"}),
         Formatted("InvalInp", 17)},
        {"interrupt of an undefined subroutine", Line(93, {"3", "NOPE"}),
         "Undefined subroutine: NOPE"},
        {"arming input 0", Line(39, {"0"}), Formatted("InvalInp", 0)},
        {"arming an input without a table entry", Line(38, {"17"}), Formatted("InvalInp", 17)},
        {"output 0", Line(40, {"0"}), Formatted("InvalOutp", 0)},
        {"output beyond the configuration", Line(41, {"17"}), Formatted("InvalOutp", 17)},
        {"wait of no time", Line(42, {"0"}), Formatted("InvalTime", 0)},
        {"wait longer than an hour", Line(42, {"36001"}), Formatted("WaitTimeMore", 3600)},
        {"analog output beyond the configuration", Line(64, {"5", "10"}),
         Formatted("InvalOutp", 5)},
        {"analog value above 255", Line(64, {"1", "BIG"}), Formatted("InvalAnalVal", "BIG")},
        {"analog value below 0", Line(64, {"1", "-1"}), Formatted("InvalAnalVal", "-1")},
        {"analog input beyond the configuration", Line(65, {"V", "5"}), Formatted("InvalInp", 5)},
        {"analog input into an invalid name", Line(65, {"1V", "1"}), Text("UndefNameVar")},
        {"home switch 9", Line(17, {"9", "L"}), Formatted("IllegSwitchNum", "9")},
        {"home switch 0", Line(17, {"0", "L"}), Formatted("IllegSwitchNum", "0")},
        {"wait for input 21", Line(99, {"21"}), Formatted("InvalInp", 21)},
        {"wait for a bare name", Line(101, {"A"}), "Syntax error in expression: A"},
        {"wait for a condition without comparison", Line(101, {"BIG"}),
         "Syntax error in expression: BIG"},
        {"undefined variable as input", Line(100, {"NOPE"}), "Undefined variable: NOPE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        host.beeps = 0;
        driver.calls.clear();
        // The added lines define S, so the cases naming it fail for their number and not for a
        // missing subroutine. No label L exists, yet the input cases still report the input
        // number.
        EXPECT_EQ(RunOne(c.line, {Line(95), Line(51, {"S"}), Line(52)}), Outcome::Failed);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_FALSE(host.busy);
        EXPECT_EQ(host.beeps >= 1, c.beeps);
        // A refused line must not have reached the device: no output set, no interrupt armed, no
        // motion setting changed, and no wait left behind.
        EXPECT_TRUE(driver.Calls("SetDigitalOutput").empty());
        EXPECT_TRUE(driver.Calls("SetAnalogOutput").empty());
        EXPECT_TRUE(driver.Calls("SetDigitalInputInterruptAvailability").empty());
        EXPECT_TRUE(driver.Calls("DigitalInputInterruptMotionStopover").empty());
        EXPECT_FALSE(view->Waits().IsWaiting());
    }
    // Neither refused analog input may have created its variable, and no refused interrupt line
    // may have left a name in the table.
    EXPECT_FALSE(Defined("V"));
    for (const InputInterruptSlot &slot : services->InputInterrupts().on)
        EXPECT_EQ(slot.name, "");
}

TEST_F(IoCommandsTest, SensorAndAnalogValuesReachVariablesAndOutputs)
{
    driver.jawMillimetres = 42;
    driver.analogValue = 200;
    EXPECT_EQ(Sensor("JAW"), Outcome::Completed);
    EXPECT_EQ(Variable("JAW"), 42);
    // Analog channels also count from 1 in the program and from 0 at the driver, so input 3 is
    // read as 2 and output 2 below is written as 1.
    EXPECT_EQ(RunOne(Line(65, {"AIN", "3"})), Outcome::Completed);
    EXPECT_EQ(Variable("AIN"), 200);
    EXPECT_EQ(driver.Calls("GetAnalogInput"), std::vector<std::string>{"GetAnalogInput(2)"});
    // AIN still holds the 200 just read, which covers a value taken from a variable; 0 and 255 are
    // the two ends of the accepted range.
    for (const char *value : {"AIN", "0", "255"})
        EXPECT_EQ(RunOne(Line(64, {"2", value})), Outcome::Completed) << value;
    EXPECT_EQ(driver.Calls("SetAnalogOutput"),
              (std::vector<std::string>{"SetAnalogOutput(1,200)", "SetAnalogOutput(1,0)",
                                        "SetAnalogOutput(1,255)"}));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, FailedDriverReadsAndWritesStopTheRunAndStoreNothing)
{
    // The 7 differs from the 55 and 99 the fake driver offers, so any value stored after a failed
    // read would show.
    SetVariable("V", 7);
    struct Case
    {
        const char *what;
        const char *call;
        ProgramLine line;
        std::string message;
    };
    const Case cases[] = {
        {"analog input", "GetAnalogInput", Line(65, {"V", "2"}), Formatted("InvalInp", 2)},
        {"analog output", "SetAnalogOutput", Line(64, {"2", "9"}), Formatted("InvalOutp", 2)},
    };
    driver.jawMillimetres = 55;
    driver.analogValue = 99;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // Makes the named driver call return 0, its failure result; assigning the whole table also
        // drops the failure set for the previous case.
        driver.results = {{c.call, 0}};
        EXPECT_EQ(RunOne(c.line), Outcome::Failed);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(Variable("V"), 7);
    }
    // The gripper opening: a failed read, and a gripper without jaw
    // measurement, which has no sensor to read.
    boxes.clear();
    driver.results = {{"GetJaw", 0}};
    EXPECT_EQ(Sensor("V"), Outcome::Failed);
    driver.results.clear();
    driver.config.gripperType = 1;
    driver.calls.clear();
    EXPECT_EQ(Sensor("V"), Outcome::Failed);
    // The boxes were not cleared between the two attempts, so both the failed read and the missing
    // sensor must have given this message.
    EXPECT_EQ(boxes, (std::vector<std::string>{Text("IllegCmd"), Text("IllegCmd")}));
    EXPECT_TRUE(driver.Calls("GetJaw").empty());
    EXPECT_EQ(Variable("V"), 7);
    // No configuration: the line fails without a message.
    driver.results = {{"GetConfig", 0}};
    boxes.clear();
    // The number 1 is acceptable to each of these commands, so the missing configuration is what
    // makes them fail.
    for (int code : {30, 36, 39, 40, 64, 65, 99}) {
        EXPECT_EQ(RunOne(Line(code, {"1", "1"})), Outcome::Failed) << code;
    }
    EXPECT_EQ(Sensor("V"), Outcome::Failed);
    EXPECT_TRUE(boxes.empty());
}

// The third argument of the driver call is 1 for immediate and for buffered-on-write, and 0 for
// buffered. Code 40 takes the mode for switching on, code 41 the one for switching off.
TEST_F(IoCommandsTest, OutputsWaitForTheirReportWithTheConfiguredImmediateFlag)
{
    struct Case
    {
        int code;
        // The two modes in each case lead to different flags, so a command that looked at the
        // wrong setting would be caught.
        int32_t onMode, offMode;
        std::string call;
    };
    const Case cases[] = {
        {40, kOutputImmediate, kOutputBuffered, "SetDigitalOutput(2,1,1)"},
        {40, kOutputBuffered, kOutputImmediate, "SetDigitalOutput(2,1,0)"},
        {40, kOutputBufferedOnWrite, kOutputBuffered, "SetDigitalOutput(2,1,1)"},
        {41, kOutputImmediate, kOutputBuffered, "SetDigitalOutput(2,0,0)"},
        {41, kOutputBuffered, kOutputImmediate, "SetDigitalOutput(2,0,1)"},
        {41, kOutputBuffered, kOutputBufferedOnWrite, "SetDigitalOutput(2,0,1)"},
    };
    CTaskManager &tasks = services->TaskManager();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        service->Settings().turnOnOutputMode = c.onMode;
        service->Settings().turnOffOutputMode = c.offMode;
        driver.calls.clear();
        const int32_t state = c.code == 40 ? 1 : 0;
        ASSERT_EQ(RunAndKeep(Line(c.code, {"3"})), Outcome::Waiting);
        EXPECT_EQ(driver.Calls("SetDigitalOutput"), std::vector<std::string>{c.call});
        // The wait entry keeps the driver's numbering: output 3 is index 2, with the level the
        // line asked for.
        ASSERT_EQ(tasks.OutputWaits().Entries().size(), 1u);
        EXPECT_EQ(tasks.OutputWaits().Entries()[0].index, 2);
        EXPECT_EQ(tasks.OutputWaits().Entries()[0].state, state);
        // A report of the other level, or of another output, does not end it.
        DigitalIOMasks other{uint32_t(state ? 0u : 1u << 2), 1u << 2};
        // The first mask holds the levels, the second the outputs the report covers. This one has
        // the wanted level but covers only bit 3, so the wait on bit 2 must stay.
        DigitalIOMasks neighbour{uint32_t(state ? 1u << 3 : 0u), 1u << 3};
        tasks.WakeOutputWaiters(&other);
        tasks.WakeOutputWaiters(&neighbour);
        Step();
        EXPECT_EQ(view->GetCurrentLine(), 0);
        DigitalIOMasks reached{uint32_t(state ? 1u << 2 : 0u), 1u << 2};
        EXPECT_EQ(tasks.WakeOutputWaiters(&reached), 1);
        Step();
        EXPECT_EQ(view->GetCurrentLine(), 1);
        StopRun();
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, RefusedOutputStopsTheRunInsteadOfWaitingForEver)
{
    // A refused output will never be reported, so a wait entry left behind would hold the program
    // on this line.
    driver.results = {{"SetDigitalOutput", 0}};
    EXPECT_EQ(RunOne(Line(40, {"3"})), Outcome::Failed);
    EXPECT_EQ(driver.Calls("SetDigitalOutput").size(), 1u);
    EXPECT_TRUE(services->TaskManager().OutputWaits().Entries().empty());
    EXPECT_FALSE(host.busy);

    // An output the wait list cannot watch is refused before it is set.
    driver.results.clear();
    driver.calls.clear();
    // The driver's configuration still allows output 3, but the host now gives the wait list no
    // outputs to watch.
    host.digitalOutputs = 0;
    // The frames were opened on the services about to be replaced, so they have to go first.
    frames.clear();
    services.reset(); // the count is read once per task manager
    services = std::make_unique<ProgramServices>(*service, host);
    // The new services start without a driver or command list, so both steps of SetUp are
    // repeated.
    services->SetDriver(driver);
    services->BuildCommandList();
    EXPECT_EQ(RunOne(Line(40, {"3"})), Outcome::Failed);
    EXPECT_EQ(boxes.back(), Formatted("InvalOutp", 3));
    EXPECT_TRUE(driver.Calls("SetDigitalOutput").empty());
}

TEST_F(IoCommandsTest, TimeWaitEndsAtItsDeadline)
{
    // The time is given in tenths of a second: 5 means 500 ms, so the wait still stands at 499 and
    // ends one millisecond later.
    ASSERT_EQ(RunAndKeep(Line(42, {"5"})), Outcome::Waiting);
    EXPECT_EQ(view->Waits().Kind(), kWaitTime);
    EXPECT_FALSE(Tick(499));
    EXPECT_TRUE(Tick(1));
    EXPECT_FALSE(view->Waits().IsWaiting());
    StopRun();
    // One hour is the longest wait.
    ASSERT_EQ(RunAndKeep(Line(42, {"36000"})), Outcome::Waiting);
    EXPECT_FALSE(Tick(3599999));
    EXPECT_TRUE(Tick(1));
    StopRun();
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, InputWaitIsPolledByTheTimerWithoutHoldingTheLine)
{
    struct Case
    {
        int code;
        // The first image holds when the line runs, the second when the timer polls. Code 99 waits
        // for on and 100 for off. In the last case only input 4 is on, which must not keep code
        // 100 waiting for input 3.
        uint32_t before, after; // input images
        bool waits;
    };
    const Case cases[] = {
        {99, 0u, 1u << 2, true},
        {99, 1u << 2, 1u << 2, false}, // already on: completes at once
        {100, 1u << 2, 0u, true},
        {100, 1u << 3, 1u << 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.before);
        host.inputs = c.before;
        const Outcome outcome = RunAndKeep(Line(c.code, {"3"}));
        if (!c.waits) {
            EXPECT_EQ(outcome, Outcome::Completed);
            StopRun();
            continue;
        }
        // The executor has returned: the rest of the application runs on.
        ASSERT_EQ(outcome, Outcome::Waiting);
        // A second passes with the input unchanged: this kind of wait has no deadline and must not
        // end by time.
        EXPECT_FALSE(Tick(1000));
        host.inputs = c.after;
        EXPECT_TRUE(Tick(20));
        StopRun();
    }
    // A stop ends the wait: the input coming later continues nothing.
    host.inputs = 0;
    ASSERT_EQ(RunAndKeep(Line(99, {"3"})), Outcome::Waiting);
    StopRun();
    host.inputs = 1u << 2;
    // The timer handler is called directly here, so it must itself find that the stop left no wait
    // to continue.
    EXPECT_FALSE(Tick(20));
    EXPECT_FALSE(view->IsRunning());
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, ConditionWaitEndsWhenTheConditionHolds)
{
    SetVariable("A", 0);
    ASSERT_EQ(RunAndKeep(Line(101, {"A > 2"})), Outcome::Waiting);
    // The wait keeps the text of the condition, not a result, so each tick can evaluate it with
    // the current variables.
    EXPECT_EQ(view->Waits().Condition(), "A > 2");
    EXPECT_FALSE(Tick(20));
    SetVariable("A", 3);
    EXPECT_TRUE(Tick(20));
    StopRun();
    // A is still 3 from above, so the condition holds at once and the line completes without a
    // tick.
    EXPECT_EQ(RunOne(Line(101, {"A > 2"})), Outcome::Completed);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, InterruptCommandsFillTheTablesAndArmTheInputs)
{
    driver.config.digitalInputs = 20;
    const ProgramLineList subroutine = {Line(95), Line(51, {"S"}), Line(52)};
    InputInterruptTables &tables = services->InputInterrupts();

    // Codes 36 and 93 fill the table for inputs going on, 37 and 94 the one for inputs going off.
    // Mode 1, set by 36 and 37, comes with a motion stopover call whose second argument is 1 for
    // on and 0 for off.
    EXPECT_EQ(RunOne(Line(36, {"3", "S"}), subroutine), Outcome::Completed);
    EXPECT_EQ(tables.on[2].name, "S");
    EXPECT_EQ(tables.on[2].mode, 1);
    EXPECT_EQ(tables.off[2].name, "");
    EXPECT_EQ(RunOne(Line(37, {"4", "S"}), subroutine), Outcome::Completed);
    EXPECT_EQ(tables.off[3].mode, 1);
    EXPECT_EQ(driver.Calls("DigitalInputInterruptMotionStopover"),
              (std::vector<std::string>{"DigitalInputInterruptMotionStopover(2,1)",
                                        "DigitalInputInterruptMotionStopover(3,0)"}));
    // Naming a subroutine does not arm the input; that takes a separate command.
    EXPECT_EQ(tables.armed, (std::array<int32_t, InputInterruptTables::kInputs>{}));

    // The any-input word sets every entry the tables hold; a separate task
    // leaves the motion alone.
    driver.calls.clear();
    // This also overwrites the entry for input 4, which code 37 had set to mode 1 above.
    EXPECT_EQ(RunOne(Line(94, {"ANY", "S"}), subroutine), Outcome::Completed);
    for (const InputInterruptSlot &slot : tables.off) {
        EXPECT_EQ(slot.name, "S");
        EXPECT_EQ(slot.mode, 0);
    }
    EXPECT_EQ(RunOne(Line(93, {"5", "S"}), subroutine), Outcome::Completed);
    EXPECT_EQ(tables.on[4].mode, 0);
    EXPECT_TRUE(driver.Calls("DigitalInputInterruptMotionStopover").empty());

    // Although 20 inputs are configured, ALL makes one driver call for each table entry and no
    // more.
    EXPECT_EQ(RunOne(Line(39, {"ALL"})), Outcome::Completed);
    EXPECT_EQ(driver.Calls("SetDigitalInputInterruptAvailability").size(),
              size_t(InputInterruptTables::kInputs));
    for (int32_t armed : tables.armed)
        EXPECT_EQ(armed, 1);
    driver.calls.clear();
    // Arming outlasts the run that did it, so this new run can disarm input 4 alone while its
    // neighbour stays armed.
    EXPECT_EQ(RunOne(Line(38, {"4"})), Outcome::Completed);
    EXPECT_EQ(tables.armed[3], 0);
    EXPECT_EQ(tables.armed[4], 1);
    EXPECT_EQ(driver.Calls("SetDigitalInputInterruptAvailability"),
              std::vector<std::string>{"SetDigitalInputInterruptAvailability(3,0)"});
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, LimitSwitchTestReadsTheSwitchesOnceWithoutTheWatch)
{
    // 0 test, 1 X, 2 label L, 3 end
    struct Case
    {
        bool watch;
        int32_t value;
        // Counts the direct reads of the switches. With the watch on, the value the host already
        // holds is used and no read is made; without it a single read is expected.
        int reads;
        bool x;
    };
    const Case cases[] = {
        {false, 1, 1, false},
        {false, 0, 1, true},
        {true, 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.watch << " " << c.value);
        services->Variables().Clear();
        host.homeSwitchReads = 0;
        host.homeSwitchWatch = c.watch;
        host.homeSwitches = {};
        // Switch 6 is element 5. A value of 1 takes the jump to L and skips X; 0 falls through and
        // sets it.
        host.homeSwitches[5] = c.value;
        Start({Line(17, {"6", "L"}), Compute("X", "1"), Line(62, {"L"}), Line(95)});
        Finish();
        EXPECT_EQ(host.homeSwitchReads, c.reads);
        EXPECT_EQ(Defined("X"), c.x);
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(IoCommandsTest, RingBellSoundsThreeTones)
{
    EXPECT_EQ(RunOne(Line(46)), Outcome::Completed);
    EXPECT_EQ(host.tones, (std::vector<std::pair<int, int>>{{250, 75}, {600, 100}, {800, 150}}));
}

// The language file names a welding output: a buffered-on-write output is
// then queued with the motion.
class IoCommandsWeldingTest : public IoCommandsTest
{
protected:
    // The file must be changed before the base set-up, so that the services are built with the
    // welding variable already named.
    void SetUp() override
    {
        const fs::path file = folders.program / "KSTR.ENG";
        // Binary mode keeps the carriage returns, which the search below needs to find the end of
        // the value.
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const std::string key = "WeldingOutputVariable=";
        const size_t value = s.find(key) + key.size();
        // Replaces only the text between the key and the end of its line, whatever its length, and
        // leaves the line ending in place.
        s.replace(value, s.find('\r', value) - value, "WELD");
        TempFolders::Write(file, s);
        IoCommandsTest::SetUp();
    }
};

TEST_F(IoCommandsWeldingTest, BufferedOnWriteQueuesTheOutputOnlyWhileTheWeldingVariableEvaluates)
{
    // WELD is named in the language file but not yet defined, so the output goes out with the
    // immediate flag 1. Once it holds 3 the same line sends 0. Both runs still wait for the
    // output's report.
    ASSERT_EQ(RunAndKeep(Line(40, {"3"})), Outcome::Waiting);
    StopRun();
    SetVariable("WELD", 3);
    ASSERT_EQ(RunAndKeep(Line(40, {"3"})), Outcome::Waiting);
    StopRun();
    EXPECT_EQ(driver.Calls("SetDigitalOutput"),
              (std::vector<std::string>{"SetDigitalOutput(2,1,1)", "SetDigitalOutput(2,1,0)"}));
}

} // namespace
