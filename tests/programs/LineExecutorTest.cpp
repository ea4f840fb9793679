// The line executor: its entry checks, the dispatch to the command families,
// the position number check and the parameter evaluation of the view.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "platform/core/MessageTarget.h"
#include "programs/LineExecutor.h"

#include <QCoreApplication>

#include <set>

using namespace testing_programs;

namespace {

// Compared with the box text as a whole, so the line break and the space after it count.
// EntryChecks also uses it to pick out the cases whose line copy must end up with code 0.
const char kNotAvailable[] =
    "This Command is not Available in this Level!\n Select advanced Level for this.";

// Every test starts from a main program that holds a single line of code 47. The tests build their
// own lines and hand them to the view, so that program only gives the run a place to stand.
class LineExecutorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        services->SetDriver(driver);
        view = Open(kMainProgram, {Line(47)})->View();
    }
    FakeProgramDriver driver; // no stored points
    CProgramView *view = nullptr;
};

TEST_F(LineExecutorTest, MotionCommandsAreTheMovesGripperJawAndRecord)
{
    std::vector<int> motion;
    for (int code = 0; code <= 400; ++code) {
        if (CProgramView::IsMotionCommand(code))
            motion.push_back(code);
    }
    // The whole list is compared, so an extra code fails the test just as a lost one does. Code 18
    // counts as a motion command here although the dispatch table below puts it in the Positions
    // family.
    EXPECT_EQ(motion,
              (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 98, 103}));
}

TEST_F(LineExecutorTest, EntryChecks)
{
    // The table below relies on these registrations. Were 13 registered or 4 not, the cases would
    // fail or pass for another reason than the one they name, so the test stops here.
    for (int code : {2, 4, 24})
        ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
    ASSERT_FALSE(services->IsCommandRegistered(13));
    // One line with the state it meets: result is what ExecuteLine returns, boxes the exact
    // messages shown, and continues whether the run leaves the current line once the queued
    // messages are delivered.
    struct Case
    {
        const char *what;
        ProgramLine line;
        bool homed;
        bool window;
        int result;
        std::vector<std::string> boxes;
        bool continues;
    };
    const std::string notHomed = service->GetText("ApplicationStrings", "RobNotHomed");
    // The order of the checks shows in the pairs. A remarked line with code 13 is still refused,
    // so registration comes before the remark, while a remarked move passes unhomed, so the remark
    // comes before homing. The last case passes every entry check and fails only because the
    // driver holds no point 1.
    const Case cases[] = {
        {"no main window", Line(47), true, false, 0, {}, false},
        {"unregistered code", Line(13, {"1"}), true, true, 0, {kNotAvailable}, false},
        {"remarked unregistered code", Line(13, {"1"}, 0), true, true, 0, {kNotAvailable}, false},
        {"remarked line", Line(4, {"1"}, 0), false, true, 1, {}, true},
        {"move while not homed", Line(4, {"1"}), false, true, 0, {notHomed}, false},
        {"gripper while not homed", Line(2), false, true, 0, {notHomed}, false},
        {"control on while not homed", Line(24), false, true, 1, {}, true},
        {"move while homed",
         Line(4, {"1"}),
         true,
         true,
         0,
         {FormatLanguageText(service->GetText("ApplicationStrings", "InvalPosNum1"), {1})},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        host.homed = c.homed;
        host.hasWindow = c.window;
        // A marker text: an empty status afterwards proves that the executor cleared it.
        host.status = "old";
        // ExecuteLine may change the line it is given, so each case runs a copy and keeps the
        // original code for the comparison below.
        ProgramLine line = c.line;
        const int16_t code = line.code;
        EXPECT_EQ(view->ExecuteLine(line), c.result);
        EXPECT_EQ(boxes, c.boxes);
        if (c.window && c.line.active == 0 && c.boxes.empty()) {
            EXPECT_EQ(host.status, ""); // a remarked line is not shown
        }
        if (c.boxes == std::vector<std::string>{kNotAvailable}) {
            EXPECT_EQ(line.code, 0); // the copy shows as code 0
        } else {
            EXPECT_EQ(line.code, code);
        }
        view->SetRunMode(CProgramView::kSingleCycle);
        const int before = view->GetCurrentLine();
        // The run goes on through a message posted to the view, so nothing moves before it is
        // delivered. Event type 0 makes Qt deliver all types for this receiver.
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
        EXPECT_EQ(view->GetCurrentLine() != before, c.continues);
        // Ends the run and goes back to the first line, so that the next case does not inherit a
        // run mode or a position.
        view->Stop(0);
        view->SetCurrentLine(0);
    }
    // The program itself is never changed.
    EXPECT_EQ(view->Lines()[0].code, 47);
}

TEST_F(LineExecutorTest, DispatchTableByFamily)
{
    using lineexec::Family;
    struct Row
    {
        std::vector<int> codes;
        Family family;
    };
    // Unhandled codes are listed as well, so giving one of them a family has to be entered here
    // too. Each family has just one row, which the name check below depends on.
    const Row rows[] = {
        {{0}, Family::None},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 98, 10, 11, 12, 103, 16, 19, 24, 25, 26, 27, 102},
         Family::Motion},
        {{18, 81, 82, 83, 84, 85, 86}, Family::Positions},
        {{17, 28, 30, 31, 32, 33, 36, 37, 93, 94, 38, 39, 40, 41, 42, 46, 64, 65, 99, 100, 101},
         Family::InputsOutputs},
        {{43, 44, 45, 50, 51, 52, 53, 62, 63, 95}, Family::ProgramFlow},
        {{47, 48, 49, 66, 67, 68, 69, 70}, Family::Variables},
        {{88, 89, 90, 91, 92}, Family::Scripting},
        {{300, 301, 302, 310, 311, 312}, Family::RobotLinks},
        {{250, 251, 252, 253, 254, 255}, Family::XtraDrive},
        {{200, 201, 202, 203, 204}, Family::Yaskawa},
        {{71, 72, 73, 74, 75, 76, 77}, Family::Vision},
        {{87, 96, 97}, Family::CellManager},
        {{13, 14, 15, 20, 21, 22, 23, 29, 34, 35, 54, 55, 56, 57, 58, 59, 60, 61},
         Family::Unhandled},
    };
    for (const Row &row : rows) {
        for (int code : row.codes) {
            SCOPED_TRACE(code);
            EXPECT_EQ(lineexec::FamilyOf(code), row.family);
        }
    }
    // Every family with a handler names a distinct one.
    std::set<std::string> names;
    for (const Row &row : rows) {
        const std::string name = lineexec::HandlerName(row.family);
        if (row.family == Family::None || row.family == Family::Unhandled) {
            EXPECT_EQ(name, "");
        } else {
            // insert reports false for a name that is already in the set, which would mean that
            // two families share a handler name.
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
}

TEST_F(LineExecutorTest, PositionNumbersOutsideTheVectorRangeAreRefused)
{
    std::string p = "P";
    services->Variables().Set(p, 70000);
    struct Case
    {
        const char *text;
        int ok;
        int32_t value;
    };
    // The check must see the full 32-bit value: 65539 is 65536 + 3 and would pass as point 3 if it
    // were cut to 16 bits first. The limits 1 and 32767 are both accepted.
    const Case cases[] = {
        {"1", 1, 1},         {"32767", 1, 32767}, {"0", 0, 0},     {"32768", 0, 32768},
        {"65539", 0, 65539}, {"-1", 0, -1},       {"P", 0, 70000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        // The start value occurs in no case, so the comparison proves that a refused number is
        // written to the caller as well.
        int32_t n = 12345;
        EXPECT_EQ(view->EvaluatePositionNumber(c.text, &n), c.ok);
        EXPECT_EQ(n, c.value);
        if (c.ok) {
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{"Invalid position number: "
                                                      + std::to_string(c.value)});
        }
    }
    // An undefined variable reports through the evaluation, once.
    boxes.clear();
    int32_t n = 0;
    EXPECT_EQ(view->EvaluatePositionNumber("NOSUCH", &n), 0);
    // One box only: the failed evaluation has reported already, and the position number message
    // must not follow it.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(LineExecutorTest, ParametersEvaluateThroughTheApplicationsVariables)
{
    std::string x = "X";
    services->Variables().Set(x, 5);
    int32_t value = 0;
    EXPECT_EQ(view->EvaluateParameter("X", &value), 1);
    EXPECT_EQ(value, 5);
    // The return value only tells that the evaluation worked; the truth of the condition comes
    // back through the pointer. Starting at -1 shows that it was written.
    int32_t truth = -1;
    EXPECT_EQ(view->EvaluateCondition("X > 3", &truth), 1);
    EXPECT_EQ(truth, 1);
    std::string out;
    // The text between the single quotes is evaluated and replaced together with its quotes; the
    // rest is copied as it stands.
    EXPECT_EQ(view->ExpandQuotedExpressions("A 'X' B", out), 1);
    EXPECT_EQ(out, "A 5 B");
    // Errors reach the main frame's status line and a box.
    boxes.clear();
    host.status.clear();
    EXPECT_EQ(view->EvaluateParameter("UNKNOWN", &value, true), 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(host.status.empty());
}

TEST_F(LineExecutorTest, InterpreterTextsAreReadWithTheView)
{
    // A plain key is found in either of two sections, ApplicationStrings or Plexorn, while a key
    // with a dot names its section in front. An unknown key gives an empty text.
    EXPECT_EQ(view->InterpreterText("Current"), service->GetText("ApplicationStrings", "Current"));
    EXPECT_EQ(view->InterpreterText("QCResult"), service->GetText("Plexorn", "QCResult"));
    EXPECT_EQ(view->InterpreterText("Script.ScriptErrorTitle"),
              service->GetText("Script", "ScriptErrorTitle"));
    EXPECT_EQ(view->InterpreterText("nothing"), "");
}

} // namespace
