// The program flow commands and the variable commands, run line by line
// through the run cycle: jumps, labels, calls and returns, the end of the
// program, computations and the program timer.
#include "EditorFixture.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/TickClock.h"

#include <QCoreApplication>

using namespace testing_programs;

namespace {

ProgramLine Compute(const char *name, const char *expression)
{
    return testing_programs::Line(48, {name, expression});
}
ProgramLine Label(const char *name) { return testing_programs::Line(62, {name}); }
ProgramLine Sub(const char *name) { return testing_programs::Line(51, {name}); }
ProgramLine Call(const char *name) { return testing_programs::Line(53, {name}); }
ProgramLine Ret() { return testing_programs::Line(52); }

class FlowCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The clock moves only when a test advances it, so the timer command gives the same value
        // on every run. It is global, which is why TearDown has to switch it back for the tests
        // that follow.
        platform::TickClock::global().setManual(true);
        for (int code : {43, 44, 47, 48, 49, 50, 51, 52, 53, 62, 95})
            ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
    }
    void TearDown() override
    {
        platform::TickClock::global().setManual(false);
        EditorTest::TearDown();
    }

    // An undefined name fails the test and reads as 0; Defined asks the same question without a
    // failure.
    int32_t Variable(const char *name)
    {
        int32_t value = 0;
        EXPECT_EQ(services->Variables().Get(name, &value), 1) << name;
        return value;
    }
    bool Defined(const char *name)
    {
        int32_t value = 0;
        return services->Variables().Get(name, &value) == 1;
    }

    // Runs the lines as the main program from line 0 and records the current
    // line after each line ran, until the run stops (at most 100 lines).
    CProgramView *Run(ProgramLineList lines, int16_t mode = CProgramView::kSingleCycle)
    {
        CProgramFrame *frame = Open(kMainProgram, std::move(lines));
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetCurrentLine(0);
        visited.clear();
        // When the first line already fails to run, visited stays empty.
        if (!view->RunCurrentLine(mode))
            return view;
        visited.push_back(view->GetCurrentLine());
        // The bound ends the test when a program loops for ever; visited then holds 101 entries.
        for (int i = 0; i < 100 && view->IsRunning(); ++i) {
            // Each run step arrives as a message posted to the view, so delivering them by hand
            // moves the run on without an event loop.
            QCoreApplication::sendPostedEvents(&view->Target(), 0);
            visited.push_back(view->GetCurrentLine());
        }
        return view;
    }

    CProgramView *view = nullptr;
    std::vector<int> visited;
};

TEST_F(FlowCommandsTest, LabelLoopCountsToThreeThenJumpsOverALine)
{
    Run({Compute("N", "0"), Label("LOOP"), Compute("N", "N + 1"), Line(50, {"N < 3", "LOOP"}),
         Line(43, {"END"}), Compute("N", "99"), Label("END"), Line(44, {"DONE"})});
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(Variable("N"), 3);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
    EXPECT_FALSE(host.busy);
    // Each jump makes its label current; the run goes on after it.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3, 6, 7, 8}));
}

TEST_F(FlowCommandsTest, NestedCallsReturnToTheirCallersInReverseOrder)
{
    // 0 call A, 1 X, 2 SUB A, 3 call B, 4 Y, 5 RET, 6 SUB B, 7 Z, 8 RET
    Run({Call("A"), Compute("X", "1"), Sub("A"), Call("B"), Compute("Y", "2"), Ret(), Sub("B"),
         Compute("Z", "3"), Ret()});
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    // The main program ends where its subroutines begin (SetSubroutine at 2
    // moves to the last line).
    EXPECT_EQ(visited, (std::vector<int>{2, 6, 7, 3, 4, 0, 1, 8, 9}));
    EXPECT_TRUE(view->ReturnStack().empty());
    // The digits show each variable at once: X = 1, Y = 2 and Z = 3 give 123.
    EXPECT_EQ(Variable("X") * 100 + Variable("Y") * 10 + Variable("Z"), 123);
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
}

TEST_F(FlowCommandsTest, EndProgramInsideASubroutineEndsTheRunAndEmptiesTheReturnStack)
{
    const ProgramLineList lines = {Call("A"), Compute("X", "1"), Sub("A"), Line(95), Ret()};
    Run(lines);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(visited, (std::vector<int>{2, 4, 5}));
    EXPECT_TRUE(view->ReturnStack().empty());
    EXPECT_FALSE(Defined("X"));
    EXPECT_EQ(view->RunMode(), CProgramView::kStopped);

    // A continuous run starts again at line 0 with an empty return stack.
    frames.clear();
    CProgramFrame *frame = Open(kMainProgram, lines);
    services->SetMainProgramFrame(frame);
    view = frame->View();
    view->SetCurrentLine(0);
    ASSERT_EQ(view->RunCurrentLine(CProgramView::kContinuous), 1);
    QCoreApplication::sendPostedEvents(&view->Target(), 0); // EndProgram
    EXPECT_EQ(view->ReturnStack(), std::vector<int>{});
    QCoreApplication::sendPostedEvents(&view->Target(), 0); // the call again
    EXPECT_EQ(view->ReturnStack(), std::vector<int>{0});
    EXPECT_EQ(view->GetCurrentLine(), 2);
    EXPECT_TRUE(view->IsRunning());
    // A continuous program starts over each time it ends, so the test has to stop it.
    view->Stop(0);
}

TEST_F(FlowCommandsTest, FailingLinesStopTheRunWithTheirMessage)
{
    struct Case
    {
        const char *what;
        ProgramLineList lines;
        std::string message;
    };
    // These messages are read from the language file, so a new wording there does not break the
    // cases.
    const auto text = [this](const char *key) {
        return service->GetText("ApplicationStrings", key);
    };
    const Case cases[] = {
        {"jump to an undefined label", {Line(43, {"NOWHERE"})}, "Undefined label: NOWHERE"},
        {"condition without comparison",
         {Compute("A", "1"), Line(50, {"A", "L"}), Label("L")},
         "Syntax error in expression: A"},
        {"condition on an undefined variable",
         {Line(50, {"A > 3", "L"}), Label("L")},
         "Undefined variable: A"},
        {"true condition, undefined label",
         {Line(50, {"1 < 3", "NOWHERE"})},
         "Undefined label: NOWHERE"},
        {"return without a call", {Compute("A", "1"), Ret()}, text("IllegSeq")},
        {"call into a subroutine left open",
         {Call("A"), Sub("A"), Compute("A", "1")},
         text("IllegSeq")},
        {"call of an undefined subroutine",
         {Call("B"), Sub("A"), Ret()},
         "Undefined subroutine: B"},
        {"computation of an undefined name", {Compute("B", "-C")}, "Undefined variable: C"},
        {"computation of two undefined names",
         {Compute("B", "P + Q")},
         "Undefined variables: P and Q"},
        {"computation that overflows", {Compute("B", "2147483647 + 1")}, text("IncalcExpres")},
        {"negation without a 32-bit value",
         {Compute("M", "-2147483648"), Compute("B", "-M")},
         text("IncalcExpres")},
        {"computation into an invalid name", {Compute("1B", "5")}, text("UndefNameVar")},
        {"computation into a name of 33 characters",
         {Compute("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567", "5")},
         text("UndefNameVar")},
        {"timer into an invalid name", {Line(49, {"1T"})}, text("UndefNameVar")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Variables outlive a run. Without this the A set by one case would be defined in the case
        // that expects it to be unknown.
        services->Variables().Clear();
        boxes.clear();
        frames.clear();
        Run(c.lines);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(view->RunMode(), CProgramView::kStopped);
        EXPECT_FALSE(host.busy);
        // The failing computations write to B, so this shows that a refused result, such as
        // 2147483647 + 1, leaves no value behind.
        EXPECT_FALSE(Defined("B"));
    }
    EXPECT_NE(text("UndefNameVar"), "UndefNameVar"); // the text exists
    // A name refused for its length is told the limit.
    EXPECT_NE(text("UndefNameVar").find("at most 32 characters"), std::string::npos);
}

TEST_F(FlowCommandsTest, ComputationsAndTheTimerSetVariablesAndShowThem)
{
    view = Open(kMainProgram, {Line(44, {"X"})})->View();
    std::string c = "C";
    // With C at 5 the cases give -C = -5, +C = 5 and C * 3 = 15.
    services->Variables().Set(c, 5);
    struct Case
    {
        ProgramLine line;
        const char *name;
        int32_t value;
    };
    const Case cases[] = {
        {Compute("B", "-C"), "B", -5},   {Compute("B", "+C"), "B", 5},
        {Compute("B", "-12"), "B", -12}, {Compute("B", "C * 3"), "B", 15},
        {Compute("b", "C"), "B", 5}, // the name is stored upper-cased
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line.Parameter(1));
        ProgramLine line = k.line;
        // The lines are executed directly, without a run, so only the effect of the one command is
        // seen. The status text names the variable as it is stored: "b" shows as "B".
        EXPECT_EQ(view->ExecuteLine(line), 1);
        EXPECT_EQ(Variable(k.name), k.value);
        EXPECT_EQ(host.status, std::string(k.name) + "  =  " + std::to_string(k.value));
    }
    ProgramLine reset = Line(47);
    EXPECT_EQ(view->ExecuteLine(reset), 1);
    // The timer variable counts in steps of 100 ticks and drops the rest: 2550 gives 25, not 26.
    platform::TickClock::global().advance(2550);
    ProgramLine timer = Line(49, {"T"});
    EXPECT_EQ(view->ExecuteLine(timer), 1);
    EXPECT_EQ(Variable("T"), 25);
    EXPECT_TRUE(boxes.empty());
    // Removes whatever the executed lines posted to the view, so that no run step follows after
    // the test.
    view->DiscardQueuedMessages();
}

TEST_F(FlowCommandsTest, WithoutScriptingAScriptCallIsASubroutineCall)
{
    // No script control: the view's script language is none.
    view = Open(kMainProgram, {Line(44, {"X"})})->View();
    ProgramLine script = Call("SCRIPT.DOIT(1)");
    // The whole text, brackets included, is looked up as a subroutine name, and the message
    // repeats it unchanged.
    EXPECT_EQ(view->ExecuteLine(script), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Undefined subroutine: SCRIPT.DOIT(1)"});
}

} // namespace
