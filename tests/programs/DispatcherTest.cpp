/*
 * Follows a command from EditCommand through its dialog into the lines of the program view, and
 * checks the tool bar, the closing of windows, the subroutine list, files and printing around it.
 * ScriptedDialog stands in for the real dialogs: a test sets its answer in "next" and reads the
 * line and the context it was given from "seen" and "contexts". Those records and the message
 * boxes add up over a test, so they are cleared wherever a count or the first entry matters. A
 * program has to be open before a command is sent, because the lines go into its view.
 */
#include "EditorFixture.h"

#include "programs/ProgramDoc.h"
#include "programs/ExportImport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace testing_programs;

TEST_F(EditorTest, DispatcherIgnoresCodesWithoutADialog)
{
    CProgramView *view = Open(kMainProgram, Waits(1))->View();
    // The codes cover zero, a negative number, one far too high and some between valid commands.
    // Each must leave the program as it is and open no dialog.
    for (int code : {0, 29, 400, -7, 104, 20})
        services->EditCommand(int16_t(code), nullptr);
    EXPECT_EQ(view->Lines().size(), 1u);
    EXPECT_TRUE(ScriptedDialog::seen.empty());
    // Without the driver's configuration nothing opens either.
    host.configOk = false;
    services->EditCommand(46, nullptr);
    EXPECT_EQ(view->Lines().size(), 1u);
}

TEST_F(EditorTest, CommandsWithoutParametersGoStraightIn)
{
    CProgramView *view = Open(kMainProgram, Waits(2))->View();
    view->SetCurrentLine(0);
    services->EditCommand(1, nullptr);
    // Without the insert flag the command replaces the current line, so 42, 42 becomes 1, 42. With
    // the flag, code 46 goes in before it and gives 46, 1, 42.
    EXPECT_EQ(Codes(view->Lines()), (std::vector<int>{1, 42}));
    EXPECT_EQ(int(view->Lines()[0].count), 0);
    host.insert = true;
    services->EditCommand(46, nullptr);
    EXPECT_EQ(Codes(view->Lines()), (std::vector<int>{46, 1, 42}));
    EXPECT_TRUE(ScriptedDialog::seen.empty());
}

TEST_F(EditorTest, MoveDialogsStartWithTheirDefaultSpeed)
{
    Open(kMainProgram);
    struct Case
    {
        int16_t type;
        int code;
        int speedParameter;
        const char *speed;
    };
    // The default depends on both the system type and the command. Type 100 gives 50 for codes 5,
    // 8 and 11 and 23 for codes 98 and 103; type 41 gives those last two none, and code 4 has no
    // default here. The speed is parameter 2 for codes 11 and 103 and parameter 1 for the others.
    const Case cases[] = {
        {100, 5, 1, "50"},   {100, 8, 1, "50"}, {100, 11, 2, "50"}, {100, 98, 1, "23"},
        {100, 103, 2, "23"}, {41, 98, 1, ""},   {41, 103, 2, ""},   {100, 4, 1, ""},
    };
    for (const Case &c : cases) {
        service->SetSystemType(c.type);
        ScriptedDialog::seen.clear();
        services->EditCommand(int16_t(c.code), nullptr);
        ASSERT_EQ(ScriptedDialog::seen.size(), 1u);
        EXPECT_EQ(ScriptedDialog::seen[0].Parameter(c.speedParameter), c.speed) << c.code;
        // The default is only put into the parameter's text. The count stays 0, so the line still
        // passes as one without parameters until the dialog is confirmed.
        EXPECT_EQ(int(ScriptedDialog::seen[0].count), 0);
    }
    // An existing line with no parameters gets the same default.
    ScriptedDialog::seen.clear();
    service->SetSystemType(100);
    const ProgramLine bare = Line(5);
    services->EditCommand(5, &bare);
    EXPECT_EQ(ScriptedDialog::seen[0].Parameter(1), "50");
    ScriptedDialog::seen.clear();
    const ProgramLine set = Line(5, {"3", "70"});
    services->EditCommand(5, &set);
    // A line that already has its parameters keeps its own speed of 70; the default is for lines
    // with none.
    EXPECT_EQ(ScriptedDialog::seen[0].Parameter(1), "70");
}

TEST_F(EditorTest, ConfirmedLinesGetTheImposedCount)
{
    CProgramView *view = Open(kMainProgram)->View();
    struct Case
    {
        int code;
        int written;
        int stored;
    };
    // The count a line ends up with comes from its command and not from the dialog. It cuts 5 to 3
    // for code 102, and it also raises 1 to 2 for code 72.
    const Case cases[] = {{102, 5, 3}, {44, 3, 1}, {42, 2, 1}, {50, 2, 2}, {72, 1, 2}};
    // The vision dialog answers as scripted too.
    ProgramServices::RegisterDialog(
        "CDlgFindObject", [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
            return std::make_unique<ScriptedDialog>(copy, parent);
        });
    for (const Case &c : cases) {
        ScriptedDialog::next = {};
        ScriptedDialog::next.params = {"A"};
        ScriptedDialog::next.count = c.written;
        services->EditCommand(int16_t(c.code), nullptr);
    }
    ASSERT_EQ(view->Lines().size(), 5u);
    // Each confirmed line lands behind the one before, so line i of the view belongs to cases[i].
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(int(view->Lines()[i].count), cases[i].stored) << cases[i].code;
    // The last context is that of code 72, the final case, so this check depends on the order of
    // the table.
    EXPECT_EQ(ScriptedDialog::contexts.back().templateId, 145);
}

TEST_F(EditorTest, EditedLinesKeepTheirFlags)
{
    ProgramLine remarked = Line(42, {"5"}, 0);
    // A value the dialog knows nothing about, to show that the field is carried over from the old
    // line. The same holds for the active flag, which is 0 here.
    remarked.reserved = 77;
    CProgramView *view = Open(kMainProgram, {remarked})->View();
    view->SetCurrentLine(0);
    ScriptedDialog::next.params = {"6"};
    services->EditCommand(42, &view->Lines()[0]);
    ASSERT_EQ(view->Lines().size(), 1u);
    EXPECT_EQ(int(view->Lines()[0].active), 0);
    EXPECT_EQ(int(view->Lines()[0].reserved), 77);
    EXPECT_EQ(view->Lines()[0].Parameter(0), "6");

    // Cancel changes nothing; the subroutine list still follows the program.
    CProgramFrame *main = services->MainProgramFrame();
    // The list is replaced directly, past the editor, and OnUpdate alone does not fill the combo
    // box, which is why it is still empty below. The cancelled command then fills it, sorted by
    // name: B, A in the program appears as A, B.
    view->Lines() = {Line(51, {"B"}), Line(51, {"A"})};
    view->OnUpdate();
    ASSERT_EQ(main->SubroutineCombo()->count(), 0);
    ScriptedDialog::next.ok = false;
    services->EditCommand(51, nullptr);
    EXPECT_EQ(view->Lines().size(), 2u);
    ASSERT_EQ(main->SubroutineCombo()->count(), 2);
    EXPECT_EQ(main->SubroutineCombo()->itemText(0).toStdString(), "A");

    // The Jaw dialog is told the gripper's range.
    ScriptedDialog::next = {};
    services->EditCommand(16, nullptr);
    EXPECT_EQ(ScriptedDialog::contexts.back().rangeMM, 80);
}

TEST(CommandDialogs, SharedRules)
{
    // This test has no fixture, and a QLineEdit can only be created once the application object
    // exists.
    App();
    ProgramLine line;
    CommandDialog::StoreParameter(line, 0, std::string(40, 'a'), CommandDialog::Short32);
    CommandDialog::StoreParameter(line, 1, std::string(200, 'b'), CommandDialog::Long127);
    // The wish for a whole text still ends at the size of the parameter: of 300 characters 127 are
    // stored, and index 127 holds the closing zero.
    CommandDialog::StoreParameter(line, 2, std::string(300, 'c'), CommandDialog::Whole);
    EXPECT_EQ(line.Parameter(0).size(), 32u);
    EXPECT_EQ(line.Parameter(1).size(), 127u);
    EXPECT_EQ(line.Parameter(2).size(), 127u);
    EXPECT_EQ(line.parameters[2][127], '\0');

    EXPECT_EQ(CommandDialog::RemoveSpaces(" 1 2 3 "), "123");
    // The two lists are joined without duplicates and ordered by number. 5 appears once, and 12
    // comes last, where an order by text would put it before 2.
    EXPECT_EQ(CommandDialog::MergePositions({"1", "5", "9"}, {"5", "7", "12", "2"}),
              (std::vector<std::string>{"1", "2", "5", "7", "9", "12"}));
    EXPECT_EQ(CommandDialog::NumberList(3), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(CommandDialog::ComparisonOperators().size(), 6u);
    // Only the line of code 51 gives a name. The default line before it adds nothing, not even an
    // empty entry.
    EXPECT_EQ(CommandDialog::SubroutineNames({ProgramLine(),
                                              [] {
                                                  ProgramLine l;
                                                  l.code = 51;
                                                  l.SetParameter(0, "SUB1");
                                                  l.count = 1;
                                                  return l;
                                              }()}),
              std::vector<std::string>{"SUB1"});

    QLineEdit edit;
    CommandDialog::MakeUpperCase(&edit);
    edit.setFocus();
    edit.insert("abc1");
    EXPECT_EQ(edit.text().toStdString(), "ABC1");
    // The operator gets a space on both sides, so the next operand can be typed straight after it.
    CommandDialog::AppendOperator(&edit, ">=");
    EXPECT_EQ(edit.text().toStdString(), "ABC1 >= ");
}

TEST_F(EditorTest, ToolBarFollowsLevelAndBusyState)
{
    CProgramFrame *main = Open(kMainProgram);
    ASSERT_NE(main->ToolBar(), nullptr);
    using F = CProgramFrame;
    const int advanced[] = {F::IdGoLinear,    F::IdGoCircular, F::IdIfJump,
                            F::IdSetVariable, F::IdRunProgram, F::IdOnInputInt};
    const int basic[] = {F::IdOpenGripper, F::IdCloseGripper, F::IdGoToPosition,
                         F::IdIfInput,     F::IdTurnOn,       F::IdTurnOff};
    // Level 1 locks the advanced buttons alone. Being busy locks the basic ones as well, even at
    // level 2.
    host.level = 1;
    main->UpdateToolBar();
    for (int id : advanced)
        EXPECT_FALSE(main->Button(id)->isEnabled()) << id;
    for (int id : basic)
        EXPECT_TRUE(main->Button(id)->isEnabled()) << id;
    host.level = 2;
    host.busy = true;
    main->UpdateToolBar();
    for (int id : basic)
        EXPECT_FALSE(main->Button(id)->isEnabled()) << id;
    host.busy = false;

    EXPECT_EQ(main->ButtonCommand(F::IdGoLinear), 98);
    service->SetSystemType(41);
    // The same button stands for another command on system type 41: 8 in place of 98. The command
    // is worked out at the call, so no update of the tool bar is needed in between.
    EXPECT_EQ(main->ButtonCommand(F::IdGoLinear), 8);
    EXPECT_EQ(main->ButtonCommand(F::IdGoCircular), 11);
    service->SetSystemType(100);

    // The buttons were last set while the host was busy. They have to be updated after the flag is
    // cleared and before one is triggered.
    main->UpdateToolBar();
    main->Button(F::IdTurnOn)->trigger();
    ASSERT_EQ(ScriptedDialog::seen.size(), 1u);
    EXPECT_EQ(int(ScriptedDialog::seen[0].code), 40);
    EXPECT_EQ(main->View()->Lines().size(), 1u);
    EXPECT_STREQ(main->Tag(), "PROG");
}

TEST_F(EditorTest, ClosingRulesPerWindowKind)
{
    CProgramFrame *main = Open(kMainProgram, Waits(1));
    // The names must be set before the window opens, because it takes them over at that point. The
    // main program, opened earlier, keeps its own, while the task window opened later still gets
    // SUBA.
    services->SetNextVectorNames("SUBA", "SUBB");
    CProgramFrame *sub = Open(kSubProgram, Waits(1));
    CProgramFrame *task = Open(kTaskWindow, Waits(3));
    // The task window was opened last but does not become the program view; the subprogram stays
    // it.
    EXPECT_EQ(services->GetProgramView(), sub->View());
    EXPECT_EQ(task->View()->VectorName(0), "SUBA");
    EXPECT_EQ(main->View()->VectorName(1), "LDRXB");

    main->View()->SetRunMode(5);
    // A running main program refuses to close without a word, while a running task explains itself
    // in a box.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(boxes.empty());
    main->View()->SetRunMode(CProgramView::kStopped);

    task->View()->SetRunMode(5);
    EXPECT_FALSE(task->close());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Stop the program first.");
    task->View()->SetRunMode(CProgramView::kStopped);
    task->View()->SetCurrentLine(2);
    EXPECT_FALSE(task->close());
    EXPECT_TRUE(task->isHidden());
    EXPECT_TRUE(task->View()->Lines().empty());
    EXPECT_EQ(task->View()->GetCurrentLine(), 0);
    EXPECT_EQ(host.tasksClosed, 1);

    // The task shares the name SUBA with the subprogram, yet closing it deletes no vectors. Those
    // go with the subprogram, and closing the main program adds none, so the count stays at 2.
    EXPECT_TRUE(host.deleted.empty());
    EXPECT_TRUE(sub->close());
    EXPECT_EQ(host.deleted, (std::vector<std::string>{"SUBA", "SUBB"}));
    EXPECT_EQ(services->GetProgramView(), main->View());
    EXPECT_TRUE(main->close());
    // The services drop the frame once the main program is closed, and the pointer main must not
    // be used from here on.
    EXPECT_EQ(services->MainProgramFrame(), nullptr);
    EXPECT_EQ(host.deleted.size(), 2u);

    services->SetNextProgramKind(7);
    EXPECT_EQ(services->CreateProgramFrame(7), nullptr);
    EXPECT_EQ(boxes.back(), "Undefined Program Type!");
}

TEST_F(EditorTest, SubroutineListFindsTheLaterOfTwoNames)
{
    CProgramFrame *main = Open(kMainProgram, {Line(51, {"PICK"}), Line(42, {"1"}),
                                              Line(51, {"PICK"}), Line(51, {"DROP"})});
    main->FillSubroutineList();
    ASSERT_EQ(main->SubroutineCombo()->count(), 3);
    main->OnSubroutineSelected("PICK");
    EXPECT_EQ(main->View()->GetCurrentLine(), 2);
    main->OnSubroutineSelected("DROP");
    EXPECT_EQ(main->View()->GetCurrentLine(), 3);
}

TEST_F(EditorTest, DocumentLoadsAndSavesThroughTheView)
{
    CProgramFrame *main = Open(kMainProgram, {Line(42, {"1"}), Line(46)});
    CProgramDoc *doc = main->Document();
    const std::string path = (folders.root / "MAIN.KRP").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(doc->FileName(), "MAIN.KRP");
    EXPECT_EQ(doc->Folder(), folders.root.string() + "/");
    const auto size = std::filesystem::file_size(path);
    // 101 bytes stand before the lines, 14 hold the line with one parameter, 11 the line with none
    // and 2 follow, 128 in all.
    EXPECT_EQ(size, 101u + 14 + 11 + 2);

    // A line the file cannot hold: the save fails, says so, and the old file stays.
    main->View()->Lines()[1].count = 11;
    EXPECT_FALSE(doc->OnSaveDocument(path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot write program file:\n" + path
                            + ": a line has more than 9 parameters.");
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(doc->FileName(), "MAIN.KRP");

    // More lines than the file can count: the save says why; the editor
    // adds none past that count, and says so.
    ProgramLineList &lines = main->View()->Lines();
    // The bad count is put right first, so that the number of lines is the one reason left for the
    // refusal.
    lines[1].count = 0;
    lines.resize(32768, Line(46));
    boxes.clear();
    EXPECT_FALSE(doc->OnSaveDocument(path));
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot write program file:\n" + path
                                              + ": it has more than 32767 lines, the most a "
                                                "program file holds."});
    // The program is now exactly full. A paste is refused as a whole, and the message differs for
    // one line and for several.
    lines.resize(32767);
    services->Clipboard() = {Line(46), Line(46)};
    boxes.clear();
    main->View()->OnPaste();
    EXPECT_EQ(lines.size(), 32767u);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "The 2 lines are not added: a program file holds at most 32767 lines."});
    services->Clipboard() = {Line(46)};
    boxes.clear();
    main->View()->OnPaste();
    EXPECT_EQ(lines.size(), 32767u);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "The line is not added: a program file holds at most 32767 lines."});
    lines.resize(2);

    CProgramFrame *other = Open(kReadOnlyProgram, {Line(43, {"X"})});
    ASSERT_TRUE(other->Document()->OnOpenDocument(path));
    // Opening adds the file's lines behind those already in the view, so 43 stays in front. The
    // file still holds the two lines of the first save, because the failed saves left it alone.
    EXPECT_EQ(Codes(other->View()->Lines()), (std::vector<int>{43, 42, 46}));
    // The grid has one row more than the program has lines.
    EXPECT_EQ(other->View()->Grid()->rowCount(), 4);

    // A damaged file: the lines before the damage stay.
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    // Leaves 120 bytes: the 101 at the start, the whole first line of 14 and 5 of the 11 bytes of
    // the second. Only code 42 can therefore be read.
    bytes.resize(101 + 14 + 5);
    TempFolders::Write(path, bytes);
    // Since opening adds to the view, it is emptied first, and what is found afterwards comes from
    // the damaged file.
    other->View()->Lines().clear();
    EXPECT_FALSE(other->Document()->OnOpenDocument(path));
    EXPECT_EQ(boxes.back(),
              "Cannot read program file:\n" + path + ": the file ends inside a record.");
    EXPECT_EQ(Codes(other->View()->Lines()), (std::vector<int>{42}));
}

TEST_F(EditorTest, PrintsTheProgramToPdf)
{
    CProgramFrame *main = Open(kMainProgram, Waits(3));
    const QString pdf = QString::fromStdString((folders.root / "listing.pdf").string());
    ASSERT_TRUE(main->PrintProgram(pdf));
    // file_size throws when the file is missing, so this line also checks that the PDF exists.
    EXPECT_GT(std::filesystem::file_size(pdf.toStdString()), 100u);
}

// A listing the disk refuses is said in one box naming the file and why; no
// cut PDF stays behind.
TEST_F(EditorTest, APrintThatCannotBeWrittenSaysSo)
{
    CProgramFrame *main = Open(kMainProgram, Waits(3));
    const std::string missing = (folders.root / "gone" / "listing.pdf").string();
    const struct
    {
        const char *name;
        std::string path;
        const char *reason;
    } cases[] = {{"a folder that does not exist", missing, "No such file or directory"},
                 {"a full disk", "/dev/full", "No space left on device"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_FALSE(main->PrintProgram(QString::fromStdString(c.path)));
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_EQ(boxes[0], "MAIN.KRP could not be printed to " + c.path + ": " + c.reason + ".");
    }
    // The failed print must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(missing).parent_path()));
}
