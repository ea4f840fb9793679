// Program windows inside the main frame: the program services that start-up
// makes, the Program template, the editing commands and the dispatcher.
#include "FrameTestSupport.h"

#include "platform/ui/CommandRouter.h"
#include "programs/FindDialog.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QTableWidget>

namespace {

// Each test gets its own application, started against a recording driver, with no program window
// open and no user level set. The tests open Sample.KRP themselves where they need it. A fatal
// failure in SetUp keeps the test body from running, so the bodies use frame without checking it.
class ProgramWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50); // the first mode command's box
        // Several tests compare boxes.texts() with an exact list, so a box left over from start-up
        // would fail them.
        boxes.boxes.clear();
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
    }

    // The folder is joined without a separator, so Folders().project has to end in one.
    std::string SampleProgram() const { return app.Folders().project + "Sample/Sample.KRP"; }

    bool Enabled(int id) { return frame->Router().refresh(id).enabled; }

    // The order of these members matters: they are destroyed in reverse, so app goes first, while
    // the driver it was given by address, the box recorder and the home still exist.
    HermeticHome home;
    BoxRecorder boxes;
    RecordingDriver driver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
};

TEST_F(ProgramWindowsTest, StartUpMakesTheProgramServicesAndShutDownFreesThem)
{
    ASSERT_NE(app.Programs(), nullptr);
    EXPECT_EQ(g_programServices, app.Programs());
    EXPECT_EQ(app.Programs()->Host().mainWindow(), frame);
    // No user level before a project opens: nothing is offered yet.
    EXPECT_EQ(app.Programs()->Commands().List().size(), 0u);
    // The same command 5 is registered once a program is open and level 2 is set, as the next test
    // checks.
    EXPECT_EQ(app.IsCommandRegistered(5), 0);

    app.ExitInstance();
    EXPECT_EQ(g_programServices, nullptr);
    EXPECT_EQ(app.Programs(), nullptr);
    // Without services the dispatcher does nothing.
    app.EditCommand(2, nullptr);
}

TEST_F(ProgramWindowsTest, TheSampleProgramOpensInAProgramWindowThatTakesTheEditingCommands)
{
    // The same ids are checked before a program window exists and again after it is deleted, so a
    // command that stays enabled by mistake shows up at either end.
    const int editIds[] = {cmd::ID_EDIT_COPY,      cmd::ID_EDIT_CUT,  cmd::ID_EDIT_FIND,
                           cmd::ID_EDIT_GOTO_LINE, cmd::ID_EDIT_LINE, cmd::ID_EDIT_COMMENT};
    for (int id : editIds)
        EXPECT_FALSE(Enabled(id)) << id << " without a program window";
    EXPECT_FALSE(Enabled(cmd::ID_VIEW_MESS));
    EXPECT_FALSE(Enabled(cmd::ID_FILE_PRINT_PROG));

    ASSERT_TRUE(QFile::exists(QString::fromStdString(SampleProgram()))) << SampleProgram();
    QWidget *window = app.OpenProgramDocument(SampleProgram());
    auto *program = qobject_cast<CProgramFrame *>(window);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(program->Kind(), kMainProgram);
    EXPECT_EQ(program->windowTitle(), QStringLiteral("Sample.KRP"));
    auto *host = qobject_cast<QMdiSubWindow *>(program->parentWidget());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->mdiArea(), frame->Client());
    const QSize client = frame->Client()->viewport()->size();
    // The height is multiplied before it is divided, since 2 / 3 alone is 0 in integers: a client
    // area of 1000 by 800 gives a window of 333 by 533.
    EXPECT_EQ(host->geometry(), QRect(0, 0, client.width() / 3, client.height() * 2 / 3));

    // A level rebuilds the command list; every line is then shown as its
    // text, with the empty row to add at.
    CProgramView *view = program->View();
    ASSERT_NE(view, nullptr);
    // This has to follow the opening, because a level is not taken without a program view. The 0
    // means that no question is asked.
    frame->SetLevel(2, 0);
    EXPECT_EQ(frame->Level(), 2);
    EXPECT_EQ(app.IsCommandRegistered(5), 1);
    EXPECT_EQ(app.IsCommandRegistered(26), 0); // not at levels 2 and 3
    const ProgramLineList &lines = view->Lines();
    ASSERT_GT(lines.size(), 3u);
    ASSERT_EQ(view->Grid()->rowCount(), int(lines.size()) + 1);
    const std::string illegal = g_iniService->GetText("ApplicationStrings", "IllegCmd");
    // The loop ends at the last program line and so leaves out the extra row, which has no command
    // text and would fail the check for empty text.
    for (int row = 0; row < int(lines.size()); ++row) {
        const std::string text = view->Grid()->item(row, 1)->text().toStdString();
        EXPECT_FALSE(text.empty()) << "line " << row + 1;
        EXPECT_NE(text, illegal) << "line " << row + 1;
    }

    EXPECT_EQ(frame->ActiveProgramView(), view);
    EXPECT_EQ(frame->ProgramFrame(), program);
    EXPECT_TRUE(Enabled(cmd::ID_VIEW_MESS));
    EXPECT_TRUE(Enabled(cmd::ID_FILE_PRINT_PROG));
    EXPECT_TRUE(Enabled(cmd::ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(cmd::ID_EDIT_PASTE)); // the clipboard is empty

    // The router's commands reach the active view: copy then paste a line.
    view->SelectRows(0, 0);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_EDIT_COPY));
    EXPECT_EQ(app.Programs()->Clipboard().size(), 1u);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_EDIT_PASTE));
    EXPECT_EQ(view->Lines().size(), lines.size());
    EXPECT_TRUE(frame->IsProjectModified());

    // The application's dispatcher puts a dialog-less command into the view.
    const size_t before = view->Lines().size();
    // The count is taken after the paste, so the growth of exactly one line belongs to this
    // command alone.
    app.EditCommand(2, nullptr);
    ASSERT_EQ(view->Lines().size(), before + 1);

    // The main program window gone, its commands follow.
    delete host;
    // Deleting the MDI window also deletes the program frame and view inside it, so program and
    // view dangle from here on. Only the main frame and the services may be asked, and they must
    // have dropped their own pointers.
    EXPECT_EQ(frame->ProgramFrame(), nullptr);
    EXPECT_EQ(frame->ActiveProgramView(), nullptr);
    EXPECT_EQ(app.Programs()->MainProgramFrame(), nullptr);
    for (int id : editIds)
        EXPECT_FALSE(Enabled(id)) << id << " after closing";
    EXPECT_FALSE(Enabled(cmd::ID_VIEW_MESS));
    EXPECT_FALSE(Enabled(cmd::ID_FILE_PRINT_PROG));
}

TEST_F(ProgramWindowsTest, F3FindsTheNextLineInTheActiveProgramWindow)
{
    EXPECT_FALSE(app.OnKey(Qt::Key_F3)); // no program window: the key goes on
    auto *program = qobject_cast<CProgramFrame *>(app.OpenProgramDocument(SampleProgram()));
    ASSERT_NE(program, nullptr);
    frame->SetLevel(2, 0);
    CProgramView *view = program->View();
    ASSERT_NE(view->FindDialog(), nullptr);
    // The search ignores case (false) and runs downwards (true).
    view->FindDialog()->SetSearch(QStringLiteral("Position"), false, true);
    view->SetCurrentLine(0);

    EXPECT_TRUE(app.OnKey(Qt::Key_F3));
    EXPECT_EQ(view->GetCurrentLine(), 0); // posted, not yet found
    // The key only posts the search, so the event loop has to run before the current line can
    // move.
    Pump(50);
    const int found = view->GetCurrentLine();
    ASSERT_GT(found, 0);
    // Unlike the search, indexOf is case-sensitive here: a line showing the word in capitals would
    // be found but fail this check.
    EXPECT_NE(view->Grid()->item(found, 1)->text().indexOf(QStringLiteral("Position")), -1);
}

TEST_F(ProgramWindowsTest, TheLevelNeedsAProgramAndAsksBeforeGoingDown)
{
    frame->SetLevel(2, 1); // no program view yet
    EXPECT_EQ(frame->Level(), 0);
    frame->SetLevel(4, 0);
    // The exact list also shows that the level refused above, for want of a program, brought up no
    // box.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Error KESTRANE Level!"});

    ASSERT_NE(app.OpenProgramDocument(SampleProgram()), nullptr);
    frame->SetLevel(2, 1);
    ASSERT_EQ(frame->Level(), 2);
    const size_t levelTwo = app.Programs()->Commands().List().size();

    struct Case
    {
        int answer;
        int ask;
        int expected;
        size_t questions;
    };
    // One answer is scripted per case. Refused: the question uses it up, 1 - 1 = 0 are left and
    // the level stays 2. Not asked: 1 - 0 = 1 is left and the level drops to 1. The case that
    // succeeds must stay last, since the checks after the loop expect level 1.
    const Case cases[] = {
        {platform::IDNO, 1, 2, 1},  // refused
        {platform::IDYES, 0, 1, 0}, // not asked
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        frame->SetLevel(2, 0);
        platform::MessageBoxService::instance().scriptAnswers({c.answer});
        frame->SetLevel(1, c.ask);
        EXPECT_EQ(frame->Level(), c.expected);
        EXPECT_EQ(platform::MessageBoxService::instance().scriptedLeft(), 1 - c.questions);
        // The message box service is shared by the whole process, so the unused answer of the
        // second case would otherwise go to some later box.
        platform::MessageBoxService::instance().clearScript();
    }
    EXPECT_LT(app.Programs()->Commands().List().size(), levelTwo);

    // A busy frame ignores the change even with no question to ask: level 3 is requested and level
    // 1 stays.
    frame->SetBusy(true);
    frame->SetLevel(3, 0);
    EXPECT_EQ(frame->Level(), 1);
    frame->SetBusy(false);
}

TEST_F(ProgramWindowsTest, AnUnreadableProgramGetsNoWindowAndANewOneIsUntitled)
{
    // The 18 bytes written below are fewer than a program file's header, so the read fails on the
    // length before any record is looked at.
    const std::string damaged = home.path() + "/Damaged.KRP";
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program file");
    // Closing flushes the buffered bytes to disk, where the application reads them.
    file.close();

    EXPECT_EQ(app.OpenProgramDocument(damaged), nullptr);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot read program file:\n" + damaged
                                                      + ": the file is shorter than its header."});
    // Something else in its place is named.
    const std::string folder = home.path() + "/Folder.KRP";
    std::filesystem::create_directory(folder);
    boxes.boxes.clear();
    EXPECT_EQ(app.OpenProgramDocument(folder), nullptr);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot read program file:\n" + folder
                                                      + ": it is not a file but a folder."});
    EXPECT_TRUE(frame->Client()->subWindowList().size() > 0); // the tool windows only
    EXPECT_EQ(frame->ProgramFrame(), nullptr);
    EXPECT_EQ(app.Programs()->MainProgramFrame(), nullptr);

    // An empty path asks for a new program. Its number is still 1, so the two failed openings
    // above used none up.
    QWidget *fresh = app.OpenProgramDocument("");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Program1"));
    EXPECT_TRUE(static_cast<CProgramFrame *>(fresh)->View()->Lines().empty());
}

// Not a check: with KESTRANE_SHOT_DIR set, the main window with the sample
// program is written there to be looked at.
TEST_F(ProgramWindowsTest, Screenshot)
{
    const char *folder = std::getenv("KESTRANE_SHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "KESTRANE_SHOT_DIR not set";
    frame->resize(1280, 800);
    ASSERT_NE(app.OpenProgramDocument(SampleProgram()), nullptr);
    frame->SetLevel(2, 0);
    Pump(200);
    // save() does not create folders, so the test fails if the one named does not exist.
    EXPECT_TRUE(frame->grab().save(QString::fromLocal8Bit(folder) + "/mainframe-program.png"));
}

} // namespace
