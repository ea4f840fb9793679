// The message commands with their replaced names and destinations, the
// parameter-set commands and Run Program.
#include "EditorFixture.h"

#include "platform/core/MessageTarget.h"
#include "services/INIFileService.h"

#include <QCoreApplication>

#include <regex>

using namespace testing_programs;

namespace {

// Runs message, parameter-set and Run Program lines through a program view and reads what reaches
// the fixture's host and its message boxes. Each test starts with A = 12 and N = 7 in the variable
// store, so the expected texts can be worked out by hand.
class VariableCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The parameter-set commands are offered with the advanced commands
        // on robots other than type 100.
        service->Settings().advComm = 1;
        if (service->GetSystemType() == 100)
            service->SetSystemType(36);
        // The list is rebuilt only after the setting and the robot type are in place, because they
        // decide which commands it offers. The loop then ends the setup if one of the codes is
        // absent.
        services->BuildCommandList();
        for (int code : {63, 66, 67, 68, 69, 70})
            ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
        // Set writes the upper-cased name back into the caller's text, so a modifiable string is
        // passed instead of a literal.
        std::string a = "A";
        services->Variables().Set(a, 12);
        std::string n = "N";
        services->Variables().Set(n, 7);
        view = Open(kMainProgram, {Line(44, {"X"})})->View();
    }
    void TearDown() override
    {
        view->DiscardQueuedMessages();
        EditorTest::TearDown();
    }
    int Execute(ProgramLine line) { return view->ExecuteLine(line); }
    // The message of the last print, without date and time.
    static std::string MessageOf(const std::string &screenLine)
    {
        // The pattern has to cover the whole line. A line of another form comes back in angle
        // brackets, so the comparison fails and the failure text shows the raw line.
        static const std::regex form("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)");
        std::smatch m;
        return std::regex_match(screenLine, m, form) ? m[1].str() : "<" + screenLine + ">";
    }

    CProgramView *view = nullptr;
};

TEST_F(VariableCommandsTest, PrintsReplaceQuotedNamesByTheirValues)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    std::string m = "M";
    // The lowest 32-bit value has the longest decimal form, 11 characters with its sign.
    services->Variables().Set(m, INT32_MIN);
    // Once a value has been replaced, an empty pair of quotes ends the message: "'A' and ''"
    // prints just 12, without the " and ". With nothing replaced before it, the text stays as
    // written, as in "'' first". A quoted part may also be a signed name or a number.
    const Case cases[] = {
        {"X = 'A' mm", "X = 12 mm"},
        {"X = 'A without a closing quote", "X = 'A without a closing quote"},
        {"'A' and ''", "12"},
        {"'' first", "'' first"},
        {"no names", "no names"},
        {"'A'/'N' = ratio", "12/7 = ratio"},
        {"'-N' and '5'", "-7 and 5"},
        {"'N''A'", "712"},
        // The longest values a line's text can hold stay whole.
        {"'M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M''M'"
         "'M''M''M''M''M''M''M''M''M''M''M''M''M'",
         [] {
             // 42 quoted names of 3 characters grow to 42 * 11 = 462 characters, so the output
             // cannot be limited to the length of the line's text.
             std::string s;
             for (int i = 0; i < 42; ++i)
                 s += "-2147483648";
             return s;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        host.messageLines.clear();
        EXPECT_EQ(Execute(Line(66, {c.text})), 1);
        ASSERT_EQ(host.messageLines.size(), 1u);
        EXPECT_EQ(MessageOf(host.messageLines[0]), c.message);
    }
    // The streamed boxes[0] is evaluated only when the check fails, that is when there is an
    // element to read.
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_TRUE(host.log.empty());
}

TEST_F(VariableCommandsTest, EachPrintGoesToItsDestinations)
{
    struct Case
    {
        int code;
        bool screen;
        bool log;
    };
    // 66 prints on the screen, 67 writes to the log, and 68 does both with the same text.
    for (const Case &c : {Case{66, true, false}, Case{67, false, true}, Case{68, true, true}}) {
        SCOPED_TRACE(c.code);
        host.messageLines.clear();
        host.log.clear();
        EXPECT_EQ(Execute(Line(c.code, {"X = 'A' mm"})), 1);
        EXPECT_EQ(host.messageLines.size(), c.screen ? 1u : 0u);
        if (c.screen) {
            EXPECT_EQ(MessageOf(host.messageLines[0]), "X = 12 mm");
        }
        ASSERT_EQ(host.log.size(), c.log ? 1u : 0u);
        if (c.log) {
            EXPECT_TRUE(std::regex_match(
                host.log[0], std::regex("1 DATE: \\d\\d/\\d\\d/\\d\\d   TIME: \\d\\d:\\d\\d:\\d\\d"
                                        "    MESSAGE: X = 12 mm")))
                << host.log[0];
        }
        // A name that cannot be evaluated stops the line, and nothing is printed.
        host.messageLines.clear();
        host.log.clear();
        boxes.clear();
        // 'A' could be replaced, so this shows that an error in a later name discards the part
        // already expanded too.
        EXPECT_EQ(Execute(Line(c.code, {"X = 'A' and 'NOPE'"})), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{"Undefined variable: NOPE"});
        EXPECT_TRUE(host.messageLines.empty());
        EXPECT_TRUE(host.log.empty());
    }
}

TEST_F(VariableCommandsTest, TheMessagesListKeepsTheNewestLines)
{
    // With room for 3 lines, adding 1 to 5 pushes out 1 and 2. The front is the oldest line left,
    // the back the newest.
    service->Settings().msgLines = 3;
    for (int i = 1; i <= 5; ++i)
        services->AddMessageLine("01/02/03", "04:05:06", std::to_string(i));
    ASSERT_EQ(services->MessageLines().size(), 3u);
    EXPECT_EQ(services->MessageLines().front().text, "3");
    EXPECT_EQ(services->MessageLines().back().text, "5");
    EXPECT_EQ(services->MessageLines().back().date, "01/02/03");
}

TEST_F(VariableCommandsTest, ParameterSetsAndValuesGoToTheSetParametersObject)
{
    struct Case
    {
        ProgramLine line;
        int result; // the frame's answer
        int expected;
        std::string call;
        std::vector<std::string> boxes;
    };
    // The line holds parameter, object and value, while the recorded call names the object first.
    // A numeric value is passed on as its text, blanks and trailing point included, but a name is
    // evaluated: -N becomes -7. 1.2.3 is neither, so no call is made.
    const Case cases[] = {
        {Line(69, {"SET1"}), 1, 1, "UseParameterSet(SET1)", {}},
        {Line(69, {"SET1"}), 0, 0, "UseParameterSet(SET1)", {"Invalid parameter set: SET1"}},
        {Line(69, {"SET1"}), -1, 0, "UseParameterSet(SET1)", {}},
        {Line(70, {"KP", "AXIS 1", "-12.5"}), 1, 1, "SetParameterValue(AXIS 1,KP,-12.5)", {}},
        {Line(70, {"KP", "AXIS 1", " 3. "}), 1, 1, "SetParameterValue(AXIS 1,KP, 3. )", {}},
        {Line(70, {"KP", "ROBOT", "N"}), 1, 1, "SetParameterValue(ROBOT,KP,7)", {}},
        {Line(70, {"KP", "ROBOT", "-N"}), 1, 1, "SetParameterValue(ROBOT,KP,-7)", {}},
        {Line(70, {"KP", "ROBOT", "1.2.3"}), 1, 0, "", {"Undefined variable: 1.2.3"}},
        {Line(70, {"KP", "ROBOT", "5"}), 0, 0, "SetParameterValue(ROBOT,KP,5)",
         {"Invalid parameter: KP"}},
        {Line(70, {"KP", "ROBOT", "5"}), -1, 0, "SetParameterValue(ROBOT,KP,5)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call + " " + std::to_string(c.result));
        host.parameterCalls.clear();
        // An answer of 1 lets the line succeed. Both 0 and -1 make it return 0, but 0 also brings
        // a message box while -1 brings none.
        host.parameterResult = c.result;
        boxes.clear();
        // The host's counter runs on across the cases, so each case is measured from its own
        // start.
        const int beeps = host.beeps;
        EXPECT_EQ(Execute(c.line), c.expected);
        EXPECT_EQ(host.parameterCalls,
                  c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
        EXPECT_EQ(boxes, c.boxes);
        if (c.result == 0) {
            EXPECT_EQ(host.beeps, beeps + 1);
        }
    }
}

TEST_F(VariableCommandsTest, RunProgramAsksTheFrameAndGoesOnAtOnce)
{
    EXPECT_EQ(Execute(Line(63, {"CYCLE"})), 1);
    EXPECT_EQ(host.runRequests, std::vector<std::string>{"5 CYCLE 0"});
    EXPECT_TRUE(boxes.empty());
}

} // namespace
