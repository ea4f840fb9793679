/*
 * Checks which commands are offered for a user level and configuration, how each one is described,
 * and how a program line is turned into display text. The fixture makes an INIFileService from
 * temporary folders, builds a CommandTable on it and hands the table's list back to the service,
 * which uses it when it writes out a line. Settings and the system type are read when the list is
 * built, so a test changes them first, then calls Build, then looks at the table. Tests that need
 * other language texts write their own KSTR.ENG and make a second service and table from it.
 */
#include "ProgramLineBuilder.h"
#include "ProgramsFixture.h"

#include "services/CommandStrings.h"
#include "programs/CommandCodes.h"
#include "programs/CommandTable.h"
#include "services/ProgramLine.h"

#include <gtest/gtest.h>

#include <vector>

using testing_programs::TempFolders;

namespace {

// Keeps the order of the list, so that comparing two results checks the order of registration as
// well as the contents.
std::vector<int> Codes(const CommandTable &table)
{
    std::vector<int> codes;
    for (const CommandDescriptor &d : table.List())
        codes.push_back(int(d.code));
    return codes;
}

using testing_programs::Line;

class CommandTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = folders.MakeService();
        ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
        table = std::make_unique<CommandTable>(*service);
        // The service keeps a pointer to the table's list, so later Builds show through it without
        // another call.
        service->SetCommandList(&table->List());
    }
    int Build(int level, bool station = false)
    {
        // The first field says whether there is a main window, the last whether this is a station
        // driver.
        return table->BuildCommandList({true, int16_t(level), station});
    }
    std::string Text(const ProgramLine &line, size_t size = 260)
    {
        // Filled with 'x' so that an omitted terminator is not hidden by a buffer that was zero to
        // begin with.
        std::vector<char> out(size, 'x');
        if (!service->GetCommandLineText(line, out.data(), out.size()))
            return "<none>";
        return out.data();
    }

    TempFolders folders{"table"};
    std::unique_ptr<INIFileService> service;
    std::unique_ptr<CommandTable> table;
};

// The 43 commands of level 2 without optional features, in the order of registration. The tests
// below insert into it by position: index 41 is code 91, so an insertion there lands between 68
// and 91.
const std::vector<int> kLevelTwo = {2,  3,  5,  4,  6,  98, 103, 45, 24, 25, 30,  31,  32, 33, 36,
                                    37, 93, 94, 39, 38, 40, 41,  42, 99, 100, 101, 43, 44, 46,
                                    47, 48, 49, 50, 51, 52, 53,  63, 62, 66,  67,  68, 91, 95};

} // namespace

TEST_F(CommandTableTest, RegistrationOrderPerUserLevel)
{
    // The return value is the number of commands registered, here the 11 codes listed in the next
    // check. Level 3 adds nothing to level 2 in this configuration.
    EXPECT_EQ(Build(1), 11);
    EXPECT_EQ(Codes(*table), (std::vector<int>{2, 3, 5, 4, 30, 31, 40, 41, 42, 43, 62}));
    Build(2);
    EXPECT_EQ(Codes(*table), kLevelTwo);
    Build(3);
    EXPECT_EQ(Codes(*table), kLevelTwo);
    // No main window, or a level out of range: nothing is offered.
    EXPECT_EQ(table->BuildCommandList({false, 2, false}), 0);
    EXPECT_EQ(Build(4), 0);
}

TEST_F(CommandTableTest, OptionalFeatures)
{
    MainIniSettings &s = service->Settings();
    s.glinmark = 1;
    Build(2);
    std::vector<int> expected = kLevelTwo;
    // The vision commands come before 91 and 95, not at the end of the list.
    expected.insert(expected.begin() + 41, {71, 72, 73, 74, 75, 76, 77});
    EXPECT_EQ(Codes(*table), expected);
    // The feature alone is not enough: at level 1 the vision commands stay out even with the
    // setting on.
    Build(1);
    EXPECT_FALSE(table->IsCommandRegistered(71));

    s.glinmark = 0;
    s.yaskawaControllerSupport = 1;
    Build(2);
    expected = kLevelTwo;
    // The controller commands do go to the end, and 204 is registered before 203.
    expected.insert(expected.end(), {202, 204, 203});
    EXPECT_EQ(Codes(*table), expected);

    s.yaskawaControllerSupport = 0;
    Build(2, true);
    expected = kLevelTwo;
    expected.insert(expected.begin() + 41, {87, 96, 97});
    EXPECT_EQ(Codes(*table), expected);
}

TEST_F(CommandTableTest, SomeCodesAreNeverRegistered)
{
    // Every option is switched on together with the station driver, so a code that still does not
    // appear is not held back by one of these settings.
    MainIniSettings &s = service->Settings();
    s.glinmark = 1;
    s.advComm = 1;
    s.yaskawaControllerSupport = s.krcSupport = s.fanucSupport = 1;
    s.xtraDriveNumberOfAxes = 2;
    for (int16_t type : {100, 41, 21, 91}) {
        service->SetSystemType(type);
        for (int level : {1, 2, 3}) {
            Build(level, true);
            for (int code : {1, 19, 26, 27, 28, 200, 13, 20, 34, 54, 88, 201})
                EXPECT_FALSE(table->IsCommandRegistered(code)) << type << " " << code;
        }
    }
    // Write is offered for the writing robots from level 2 on.
    for (int16_t type : {100, 41, 21}) {
        service->SetSystemType(type);
        Build(1);
        EXPECT_FALSE(table->IsCommandRegistered(45)) << type;
        Build(2);
        // System type 21 does not get code 45 even at level 2, while 100 and 41 do.
        EXPECT_EQ(table->IsCommandRegistered(45), type != 21) << type;
    }
    // Other system types offer more of the motion commands.
    service->SetSystemType(41);
    Build(2);
    for (int code : {8, 16, 17, 18, 64, 65, 69, 70, 81, 102, 300, 310, 255})
        EXPECT_TRUE(table->IsCommandRegistered(code)) << code;
}

// Whatever a configuration offers, each command's text and the handlers
// that run its lines come from the one table of command codes.
TEST_F(CommandTableTest, EveryOfferedCommandHasItsTextAndAHandlerFamily)
{
    MainIniSettings &s = service->Settings();
    s.glinmark = 1;
    s.advComm = 1;
    s.yaskawaControllerSupport = s.krcSupport = s.fanucSupport = 1;
    s.xtraDriveNumberOfAxes = 2;
    for (int16_t type : {100, 41, 21, 36}) {
        service->SetSystemType(type);
        for (int level : {1, 2, 3}) {
            Build(level, true);
            for (const CommandDescriptor &d : table->List()) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", code " << d.code);
                // A descriptor must have an entry under its own code in the table of command
                // codes, and both must name the same text. A command added in one place alone
                // fails here, before a program line can meet it.
                const lineexec::CommandCode *c = lineexec::FindCommandCode(d.code);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(uint32_t(d.resourceId), c->stringId);
                EXPECT_NE(lineexec::HandlerName(lineexec::FamilyOf(d.code)), std::string());
            }
        }
    }
}

TEST_F(CommandTableTest, DescriptorsComeFromTheLanguageTexts)
{
    Build(2);
    // One descriptor is checked field by field: code 50 takes its name, mnemonic and group from
    // the language text with id 181.
    const CommandDescriptor *d = table->Find(50);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(uint32_t(d->resourceId), 181u);
    EXPECT_STREQ(d->name, "If Jump");
    EXPECT_STREQ(d->mnemonic, "IF");
    EXPECT_STREQ(d->group, "PF");
    EXPECT_EQ(int(d->fillInList), 1);
    EXPECT_EQ(int(d->hasParameters), 1);
    d = table->Find(4);
    EXPECT_EQ(int(d->fillInList), 0);
    EXPECT_EQ(int(table->Find(46)->hasParameters), 0);
    // The search is case-sensitive and answers -1 for a mnemonic it does not find, so callers must
    // check before using the result as a code.
    EXPECT_EQ(table->FindByMnemonic("GP"), 5);
    EXPECT_EQ(table->FindByMnemonic("gp"), -1);
    EXPECT_EQ(table->FindByMnemonic("ZZ"), -1);
}

TEST_F(CommandTableTest, MissingTextsFallBackToTheKeys)
{
    // This file has no command section at all. It is written before the second service is made, so
    // that this service reads it.
    TempFolders::Write(folders.program / "KSTR.ENG", "[ApplicationStrings]\r\nOK=OK\r\n");
    auto bare = folders.MakeService();
    CommandTable bareTable(*bare);
    bare->SetCommandList(&bareTable.List());
    bareTable.BuildCommandList({true, 2, false});
    const CommandDescriptor *d = bareTable.Find(50);
    ASSERT_NE(d, nullptr);
    // The key itself serves as the name, XX as the mnemonic, and the key IfJumpShow as the line's
    // text. The parameters A and B do not show, because the key has no placeholders.
    EXPECT_STREQ(d->name, "IfJumpBrief");
    EXPECT_STREQ(d->mnemonic, "XX");
    char text[260];
    ASSERT_EQ(bare->GetCommandLineText(Line(50, {"A", "B"}), text, sizeof text), 1);
    EXPECT_STREQ(text, "IfJumpShow");
}

TEST_F(CommandTableTest, AvailabilityTable)
{
    struct Case
    {
        // The letter chooses a column of the availability table; with the unknown 'X' even code 2
        // is not found.
        char level;
        int code;
        // The result of IsCommandAllowed, which says whether the command is known; whether it may
        // be used comes back through the pointer. Code 6 is found for both letters but allowed
        // just for 'E'.
        int found;
        int allowed;
    };
    const Case cases[] = {
        {'A', 2, 1, 1},   {'A', 6, 1, 0},  {'E', 6, 1, 1},   {'E', 1, 1, 0},
        {'E', 200, 1, 0}, {'E', 38, 0, 0}, {'E', 21, 0, 0},  {'E', 69, 0, 0},
        {'E', 71, 0, 0},  {'X', 2, 0, 0},  {'E', 312, 1, 1}, {'E', 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1, which is neither answer, so a found command that left it unset would fail
        // the comparison.
        int32_t allowed = -1;
        EXPECT_EQ(service->IsCommandAllowed(c.level, c.code, &allowed), c.found)
            << c.level << c.code;
        if (c.found) {
            EXPECT_EQ(allowed, c.allowed) << c.level << c.code;
        }
    }
    service->Settings().advComm = 1;
    service->Settings().glinmark = 1;
    int32_t allowed = 0;
    // Both codes were not found, or belong to a feature that was off, in the loop above; with the
    // settings on they are found.
    EXPECT_EQ(service->IsCommandAllowed('E', 69, &allowed), 1);
    EXPECT_EQ(service->IsCommandAllowed('E', 77, &allowed), 1);
}

TEST_F(CommandTableTest, DisplayTextOfALine)
{
    Build(2);
    // Switched on after Build, and the row for code 71 still expects no text: the list as built
    // decides, not the present setting.
    service->Settings().glinmark = 1;
    struct Case
    {
        ProgramLine line;
        const char *text;
    };
    // A third argument of 0 to Line puts "* " before the text. A parameter the line lacks leaves
    // its placeholder standing, as "|2" in the third row. In the row with "|2" as the first
    // parameter, |1 is replaced first, giving "IF  |2  jump to  |2", and the next pass puts Z in
    // both places.
    const Case cases[] = {
        {Line(50, {"X>3", "L1"}), "IF  X>3  jump to  L1"},
        {Line(50, {"X>3", "L1"}, 0), "* IF  X>3  jump to  L1"},
        {Line(50, {"X>3"}), "IF  X>3  jump to  |2"},
        {Line(62, {"START"}), "START:"},
        {Line(46, {}), "Ring  Bell"},
        // A parameter holding a later placeholder is substituted in turn.
        {Line(50, {"|2", "Z"}), "IF  Z  jump to  Z"},
        {Line(29, {}), "<none>"},
        {Line(71, {"1"}), "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.line), c.text);
    // The text is cut inside the caller's buffer.
    EXPECT_EQ(Text(Line(50, {"X>3", "L1"}), 6), "IF  X");
}

TEST_F(CommandTableTest, PlaceholderRepeatedInTheTemplate)
{
    // Templates of our own: |1 twice, "||" and "|x" are no placeholders.
    TempFolders::Write(folders.program / "KSTR.ENG",
                       "[CommandsDialog]\r\nIfJumpShow=|1|1 and |1, ||1 |x|\r\n");
    auto custom = folders.MakeService();
    CommandTable customTable(*custom);
    custom->SetCommandList(&customTable.List());
    customTable.BuildCommandList({true, 2, false});
    char text[260];
    ASSERT_EQ(custom->GetCommandLineText(Line(50, {"ab", "c"}), text, sizeof text), 1);
    // "|1|1" becomes "abab" and "|1," becomes "ab,". The second parameter has no place in the
    // template and is left out without an error.
    EXPECT_STREQ(text, "abab and ab, ||1 |x|");
}

TEST_F(CommandTableTest, EvaluatedTextLeavesScriptExpressionsAlone)
{
    Build(2);
    int calls = 0;
    // Counts its calls, so the tests can tell which parameters were evaluated. It returns 0 for
    // "BAD" and otherwise answers -42, a value that could not come from the line itself.
    const auto evaluate = [&](const char *text, int32_t *value) {
        ++calls;
        if (std::string(text) == "BAD")
            return 0;
        *value = -42;
        return 1;
    };
    char text[260];
    // COUNT is evaluated and the plain number 12 is copied as it stands, hence one call.
    ASSERT_EQ(service->GetCommandLineTextEvaluated(Line(48, {"COUNT", "12"}), text, sizeof text,
                                                   evaluate),
              1);
    EXPECT_STREQ(text, "Set Variable  -42  =  12");
    EXPECT_EQ(calls, 1);
    // The count goes from 1 to 2, for V alone; the parameter that begins with SCRIPT. must not be
    // run just to display the line.
    ASSERT_EQ(service->GetCommandLineTextEvaluated(Line(48, {"V", "SCRIPT.Tick()"}), text,
                                                   sizeof text, evaluate),
              1);
    EXPECT_STREQ(text, "Set Variable  -42  =  SCRIPT.Tick()");
    EXPECT_EQ(calls, 2);
    // A parameter that cannot be evaluated fails the whole text, and so does an empty evaluator,
    // which must be noticed before it is called.
    EXPECT_EQ(
        service->GetCommandLineTextEvaluated(Line(48, {"BAD", "1"}), text, sizeof text, evaluate),
        0);
    EXPECT_EQ(service->GetCommandLineTextEvaluated(Line(48, {"V", "1"}), text, sizeof text, {}), 0);
}

TEST_F(CommandTableTest, TemplateLookupStaysInsideTheBuffer)
{
    // Eight bytes, of which the first call may use five: four characters and the terminator. The
    // byte after them must keep its 'x'.
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(service->GetCommandTemplate(181, "Show", out, 5), 1);
    EXPECT_STREQ(out, "IF  ");
    EXPECT_EQ(out[5], 'x');
    // A text that is not found returns 0 but still leaves the key in the buffer, cut to fit:
    // "IfJumpNothing" becomes "IfJumpN" in eight bytes.
    EXPECT_EQ(service->GetCommandTemplate(181, "Nothing", out, sizeof out), 0);
    EXPECT_STREQ(out, "IfJumpN");
}

TEST(CommandStrings, EveryEntryHasItsFields)
{
    for (const CommandStringEntry &e : kCommandStrings) {
        // This entry names the section and is not a command, so it lacks the four fields.
        if (e.id == kCommandsSectionStringId)
            continue;
        char field[512];
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(INIFileService::GetListField(e.text, n, field, sizeof field, ','), 1)
                << e.id << " field " << n;
        // The field is read again because the loop left the fourth one in the buffer. The second
        // must be two characters long.
        INIFileService::GetListField(e.text, 2, field, sizeof field, ',');
        EXPECT_EQ(std::strlen(field), 2u) << e.id;
    }
    EXPECT_EQ(LoadCommandString(129), nullptr);
}
