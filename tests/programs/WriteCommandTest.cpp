// The Write command: the text expanded over small character programs into
// the generated lines and character records worked out by hand, and the
// Write line handing them to the driver and the frame.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "programs/ExportImport.h"
#include "programs/WriteExpansion.h"
#include "platform/core/TickClock.h"

#include <QCoreApplication>

using namespace testing_programs;

namespace {

ProgramLine L(int code, std::vector<std::string> parameters = {}, int active = 1)
{
    return testing_programs::Line(code, parameters, active);
}

// Line texts "code:p1,p2" of a list, easy to compare.
std::vector<std::string> Texts(const ProgramLineList &lines)
{
    std::vector<std::string> out;
    for (const ProgramLine &line : lines) {
        std::string text = std::to_string(line.code) + ":";
        for (int i = 0; i < line.count; ++i)
            text += (i ? "," : "") + line.Parameter(i);
        out.push_back(text);
    }
    return out;
}

std::vector<int32_t> Head(const int32_t (&values)[30], int n)
{
    return std::vector<int32_t>(values, values + n);
}

class WriteCommandTest : public EditorTest
{
protected:
    void SetUp() override
    {
        const fs::path chars = folders.program / "CHARS";
        fs::create_directories(chars);
        // A: two positions, one with a remarked line and a circle through
        // both; B: one position, a timed move. The main part gives template
        // numbers 11, 12 and 13.
        const ProgramLineList upper = {
            L(48, {"A_1", "11"}), L(48, {"A_2", "12"}), L(48, {"B_1", "13"}),
            L(48, {"A_1", "X"}),  L(95),
            L(51, {"A_WRITE"}),   L(6, {"A_1", "100"}), L(42, {"1"}, 0),
            L(12, {"A_2", "A_1", "10"}), L(52),
            L(51, {"B_WRITE"}),   L(9, {"B_1", "50"}),  L(52),
        };
        const ProgramLineList digits = {L(48, {"NUM1_1", "2"}), L(95), L(51, {"NUM1_W"}),
                                        L(5, {"NUM1_1", "20"}), L(52)};
        ASSERT_EQ(SaveProgramFile((chars / "UPPER.KRP").string(), upper,
                                  kCharacterProgramSignature),
                  1);
        ASSERT_EQ(SaveProgramFile((chars / "DIGITS.KRP").string(), digits,
                                  kCharacterProgramSignature),
                  1);
        WriteFile(chars / "UPPER.PNT", "(END)\r\n");
        WriteFile(chars / "DIGITS.PNT", "(END)\r\n");
        EditorTest::SetUp();
        welding = [](const std::string &name, int32_t *value) {
            if (name != "WELDOUT")
                return false;
            *value = 7;
            return true;
        };
    }
    static void WriteFile(const fs::path &path, const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    int Expand(const std::string &text, int16_t scale)
    {
        lines.clear();
        chars.clear();
        return writetext::ExpandWriteText(text, scale, *service, welding, lines, chars);
    }

    writetext::Evaluate welding;
    ProgramLineList lines;
    std::vector<WriteStruct> chars;
};

TEST_F(WriteCommandTest, RepeatedCharacterCallsOneCopyWithItsOwnPoints)
{
    ASSERT_EQ(Expand("AA", 5), 1);
    const std::vector<std::string> expected = {
        "48:WELDOUT,7",
        "48:A_1,2", "48:A_2,3", "53:A_WRITE",
        "48:A_1,5", "48:A_2,6", "53:A_WRITE",
        "5:7,5",
        // The copy leaves the remarked line out and keeps the durations at scale 5.
        "51:A_WRITE", "6:A_1,100", "12:A_2,A_1,10", "52:",
    };
    EXPECT_EQ(Texts(lines), expected);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].count, 3);
    EXPECT_EQ(Head(chars[0].targetPoint, 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Head(chars[1].targetPoint, 3), (std::vector<int32_t>{4, 5, 6}));
    // Only digits in the main part give template numbers.
    EXPECT_EQ(Head(chars[0].templatePoint, 3), (std::vector<int32_t>{-1, 11, 12}));
    EXPECT_NE(std::string(chars[0].templateFile).find("UPPER.PNT"), std::string::npos);
}

TEST_F(WriteCommandTest, BlankIsAGapAndDigitsComeFromTheirOwnProgram)
{
    ASSERT_EQ(Expand("B 1", 10), 1);
    const std::vector<std::string> expected = {
        "48:WELDOUT,7",
        "48:B_1,2", "53:B_WRITE",
        "48:NUM1_1,4", "53:NUM1_W",
        "5:5,5",
        // Scale 10 stretches a timed duration by 40 %; speeds stay.
        "51:B_WRITE", "9:B_1,70", "52:",
        "51:NUM1_W", "5:NUM1_1,20", "52:",
    };
    EXPECT_EQ(Texts(lines), expected);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[1].character, ' ');
    EXPECT_EQ(chars[1].count, 0);
    EXPECT_EQ(Head(chars[1].templatePoint, 2), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(Head(chars[1].targetPoint, 30), std::vector<int32_t>(30, -1));
    EXPECT_STREQ(chars[1].templateFile, "");
    EXPECT_EQ(Head(chars[2].targetPoint, 2), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(Head(chars[2].templatePoint, 2), (std::vector<int32_t>{-1, 2}));
    EXPECT_NE(std::string(chars[2].templateFile).find("DIGITS.PNT"), std::string::npos);
}

TEST_F(WriteCommandTest, DurationsFollowTheScale)
{
    struct Case
    {
        int32_t tenths;
        int16_t scale;
        int32_t expected;
    };
    for (const Case &c : std::vector<Case>{{100, 5, 100}, {100, 10, 140}, {100, 1, 68},
                                            {10, 6, 15}, {10, 5, 10}, {0, 9, 0}})
        EXPECT_EQ(writetext::ScaledDuration(c.tenths, c.scale), c.expected)
            << c.tenths << " at " << c.scale;
}

TEST_F(WriteCommandTest, RefusesTextsItCannotWrite)
{
    EXPECT_EQ(Expand("", 5), 0);
    EXPECT_EQ(Expand(std::string(41, 'A'), 5), 0);
    EXPECT_EQ(Expand(std::string(40, 'A'), 5), 1);
    EXPECT_EQ(chars.size(), 40u);
    // A character without a subroutine fails the whole text.
    EXPECT_EQ(Expand("AQ", 5), 0);
    // Without a value of the welding variable nothing is looked at.
    welding = [](const std::string &, int32_t *) { return false; };
    EXPECT_EQ(Expand("A", 5), 0);
    EXPECT_TRUE(chars.empty());
}

class WriteLineTest : public WriteCommandTest
{
protected:
    void SetUp() override
    {
        WriteCommandTest::SetUp();
        platform::TickClock::global().setManual(true);
        services->SetDriver(driver);
        ASSERT_TRUE(services->IsCommandRegistered(45));
    }
    void TearDown() override
    {
        frames.clear();
        platform::TickClock::global().setManual(false);
        WriteCommandTest::TearDown();
    }
    // Runs a Write line as the main program; true while it still runs.
    bool RunWrite(const char *text)
    {
        CProgramFrame *frame = Open(kMainProgram, {L(48, {"WELDOUT", "3"}), L(45, {text, "5"}),
                                                   L(44, {"NEXT"})});
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetCurrentLine(0);
        EXPECT_EQ(view->RunCurrentLine(CProgramView::kSingleCycle), 1);
        for (int i = 0; i < 3 && view->IsRunning() && view->GetCurrentLine() < 1; ++i)
            QCoreApplication::sendPostedEvents(&view->Target(), 0);
        return view->IsRunning();
    }
    FakeProgramDriver driver;
    CProgramView *view = nullptr;
};

TEST_F(WriteLineTest, BuildsThePointsAndRunsTheGeneratedLines)
{
    RunWrite("AB");
    EXPECT_EQ(driver.Calls("BuildPositForWrite"),
              (std::vector<std::string>{"BuildPositForWrite(5,2,LDRXWA,6)"}));
    ASSERT_EQ(driver.written.size(), 2u);
    EXPECT_EQ(host.definedVectors, (std::vector<std::string>{"LDRXWA LDRXWB"}));
    ASSERT_EQ(host.subPrograms.size(), 1u);
    EXPECT_EQ(host.subPrograms[0], std::to_string(CProgramView::kSingleCycle) + " Write_AB LDRXW");
    // The welding output's value comes from the main program's variable.
    ASSERT_FALSE(host.subProgramLines.empty());
    EXPECT_EQ(Texts(host.subProgramLines)[0], "48:WELDOUT,3");
}

TEST_F(WriteLineTest, FailuresStopTheLineWithTheMessage)
{
    const std::string message = FormatLanguageText(
        service->GetText("ApplicationStrings", "CannotWrText"), {std::string("AB")});
    driver.results["BuildPositForWrite"] = 0;
    RunWrite("AB");
    EXPECT_TRUE(host.subPrograms.empty());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), message);

    // Off-line nothing is written and the program goes on.
    boxes.clear();
    driver.calls.clear();
    driver.mode = 3;
    frames.clear();
    RunWrite("AB");
    EXPECT_TRUE(driver.Calls("BuildPositForWrite").empty());
    EXPECT_TRUE(boxes.empty());
}

// A program that never sets the welding output's variable is told so by the
// Write line's box, not only that the text cannot be written.
TEST_F(WriteLineTest, AnUnsetWeldingOutputIsNamed)
{
    CProgramFrame *frame = Open(kMainProgram, {L(45, {"AB", "10"}), L(44, {"NEXT"})});
    services->SetMainProgramFrame(frame);
    view = frame->View();
    view->SetCurrentLine(0);
    view->RunCurrentLine(CProgramView::kSingleCycle);
    for (int i = 0; i < 3 && view->IsRunning(); ++i)
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
    EXPECT_TRUE(host.subPrograms.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Cannot write the text \"AB\": the welding output variable WELDOUT is not "
                         "set. Set it to the welding output's number before the Write line."});
}

} // namespace
