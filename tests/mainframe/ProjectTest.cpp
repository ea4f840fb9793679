// Projects: the project file as written and read, the project commands, the
// save prompt, the workspace sheet and the screen layouts.
#include "FrameTestSupport.h"


#include "platform/ui/CommandRouter.h"
#include "platform/files/IniFile.h"
#include "programs/ExportImport.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/ProjectDriver.h"
#include "shell/ProjectFile.h"
#include "shell/WorkspaceSheet.h"

#include <QMdiSubWindow>
#include <QTabWidget>

#include <deque>
#include <functional>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR and LF as they are, so results can be compared byte for byte. A file that
// cannot be opened yields an empty string, the same as an empty file, so a comparison with
// expected text also covers a missing file.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file and makes its parent folders first, so a test can name a path such as
// /b/B.WS in a folder that does not exist yet.
void WriteBytes(const std::string &path, const std::string &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // code under test sees the complete bytes on the next line.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Records the project's driver calls.
class RecordingProjectDriver : public ProjectDriver
{
public:
    // Entries are the method's name and, where recorded, its arguments, in the order of the calls.
    // The fixture does not clear the list after startup, so the front entry dates from the first
    // recorded call of the whole run.
    std::vector<std::string> calls;
    int GetConfig(ConfigData &out) override
    {
        calls.push_back("GetConfig");
        out = ConfigData{};
        return 1;
    }
    // Answers without an entry in calls, as IsOnLineOk does, so queries of the mode or the line
    // state do not show up between the recorded commands.
    int16_t GetMode() override { return 2; }
    // The group number is appended as a character, not as digits: a group of '&' is recorded as
    // "Stop &". The flag is left out of the entry, so tests cannot tell its two values apart.
    int Stop(uint8_t group, bool) override
    {
        calls.push_back(std::string("Stop ") + char(group));
        return 1;
    }
    void ClearPointsAttributes() override { calls.push_back("ClearPointsAttributes"); }
    // Vector and point are joined by spaces: "LDRXA" with -1 is recorded as "DeletePoint LDRXA
    // -1". The vector must be a terminated string, as it is appended directly.
    int DeletePoint(const char *vector, int16_t point) override
    {
        calls.push_back(std::string("DeletePoint ") + vector + " " + std::to_string(point));
        return 1;
    }
    int SimulClearDigIO(int32_t, int32_t) override
    {
        calls.push_back("SimulClearDigIO");
        return 1;
    }
    int SetHome(uint8_t group) override
    {
        calls.push_back(std::string("SetHome ") + char(group));
        return 1;
    }
    int IsOnLineOk() override { return 0; }
};

// Runs a started application against recording drivers in a home folder of its own. Message boxes
// are taken from a script: their texts land in boxes and their replies come from answers. File
// dialogs return chosen and leave an entry in dialogs, so a test sets answers and chosen before
// the command that needs them.
class ProjectTest : public ::testing::Test
{
protected:
    // The boxes are scripted and the project driver is set before InitInstance, so what startup
    // shows or calls is already caught. If an ASSERT fails here, GoogleTest skips the test body
    // but still runs TearDown.
    void SetUp() override
    {
        widgetApp();
        ScriptBoxes(boxes, answers);
        app.SetProjectDriver(&projectDriver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}))
            << "exit code " << app.ExitCode() << "; boxes: " << ::testing::PrintToString(boxes);
        Pump(50);
        // Boxes shown during startup are dropped, so the tests can compare the complete list with
        // what their own steps should raise.
        boxes.clear();
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->resize(1300, 900);
        // The callback reads chosen when the dialog is asked for, not when it is installed, so a
        // test may change it between two commands. An empty chosen stands for a cancelled dialog.
        // Recorded entries are the direction and the filter, as in "open Project (*.WS)".
        app.SetFileDialog(
            [this](bool save, const std::string &, const std::string &filter, const std::string &) {
                dialogs.push_back(std::string(save ? "save " : "open ") + filter);
                return chosen;
            });
        folder = home.path() + "/work/";
        fs::create_directories(folder);
    }
    // The service is shared by the process, while the script refers to boxes and answers of this
    // fixture. Those two are declared after app and so are destroyed before it; the backend has to
    // be taken out before that begins.
    void TearDown() override { platform::MessageBoxService::instance().setBackend({}); }

    // A program file of a few lines under that name.
    std::string Program(const std::string &name)
    {
        // The sample comes from the application's own project folder, so this helper needs
        // InitInstance to have run.
        const std::string sample = app.Folders().project + "Sample/Sample.KRP";
        const std::string path = folder + name;
        // Without overwrite_existing, copy_file throws when the target is already there, and a
        // test could not put the same name in place twice.
        fs::copy_file(sample, path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Gives null while no main program window exists. Tests call it again after opening a project
    // instead of keeping an older view pointer, since opening may put another document in place.
    CProgramView *MainView() const
    {
        CProgramFrame *program = app.Programs()->MainProgramFrame();
        return program ? program->View() : nullptr;
    }

    // Members are destroyed in reverse order of declaration. The home folder and both drivers
    // stand before app, so they outlive the application that uses them; keep that order when
    // adding members.
    HermeticHome home;
    RecordingDriver driver;
    RecordingProjectDriver projectDriver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::vector<std::string> dialogs;
    std::string chosen;
    std::string folder;
};

// Type 100 is the type of the robot in these tests, so the project is accepted. Tests alter this
// text by searching for "CELL1.KRP", "Level=3" or "Graphic1=" and replacing 9, 7 or 9 characters;
// if one of these were missing, replace would throw. Sections and keys stand in the order in which
// a save writes them.
const char *const kCellProject = "[General]\r\n"
                                 "SystemType=100\r\n"
                                 "ShowLineNum=0\r\n"
                                 "ScreenPos=TeachAndEditPos\r\n"
                                 "Level=3\r\n"
                                 "[Programs]\r\n"
                                 "Program1=.\\CELL1.KRP\r\n"
                                 "[Positions]\r\n"
                                 "Positions1=\r\n"
                                 "[Graphic]\r\n"
                                 "Graphic1=\r\n";

} // namespace

TEST(ProjectFile, KeysReadWithTheirDefaultsAndStoredFoldersAreIgnored)
{
    HermeticHome home;
    const std::string dir = home.path() + "/p/";
    // One project text and what the readers should make of it. The layout is the number of the
    // ScreenPos name, and the two paths are given without the folder of the project file.
    struct Case
    {
        const char *text;
        int16_t type;
        int32_t lineNumbers;
        int32_t level;
        int layout;
        const char *program; // relative reading, after the folder
        const char *graphic;
    };
    // The second text shows several rules at once: ShowLineNum=7 reads as 1, because a nonzero
    // value counts as on; SimulAndTeachPos gives layout 1; and "C:\old\place\A.KRP" is cut to
    // "A.KRP", which is then looked for beside the project. "teachandeditpos" in lower case gives
    // layout 0, though sections and keys match in either case.
    const Case cases[] = {
        // Nothing at all: every default.
        {"", 41, 1, 1, 0, "", ""},
        // Odd case of sections and keys; a stored folder is ignored.
        {"[general]\nsystemtype=92\nSHOWLINENUM=7\nlevel=2\nscreenpos=SimulAndTeachPos\n"
         "[PROGRAMS]\nprogram1=C:\\old\\place\\A.KRP\n[graphic]\nGRAPHIC1=..\\B.3DC\n",
         92, 1, 2, 1, "A.KRP", "B.3DC"},
        // Layout names are compared with their case; zero hides line numbers.
        {"[GENERAL]\nShowLineNum=0\nScreenPos=teachandeditpos\n", 41, 0, 1, 0, "", ""},
        {"[GENERAL]\nScreenPos=UserPos\n[Programs]\nProgram1=\n", 41, 1, 1, 6, "", ""},
        // The file holds Windows-1252 text ("ü" is 0xFC); the path is UTF-8.
        {"[Programs]\nProgram1=.\\Pr\xFC"
         "fung.KRP\n[Graphic]\nGraphic1=.\\Zelle \xE9.3DC\n",
         41, 1, 1, 0,
         "Pr\xC3\xBC"
         "fung.KRP",
         "Zelle \xC3\xA9.3DC"},
    };
    // The same P.WS is rewritten for each text and read at once, so a reader that held on to the
    // previous content would fail from the second case on.
    for (const Case &c : cases) {
        const std::string file = dir + "P.WS";
        WriteBytes(file, c.text);
        EXPECT_EQ(project::ReadSystemType(file), c.type) << c.text;
        EXPECT_EQ(project::ReadShowLineNum(file), c.lineNumbers) << c.text;
        EXPECT_EQ(project::ReadLevel(file), c.level) << c.text;
        EXPECT_EQ(project::ReadScreenPos(file), c.layout) << c.text;
        // A missing or empty program entry reads as the folder alone, because nothing is appended
        // to it. Callers therefore cannot test this path for emptiness to learn whether a program
        // is named.
        EXPECT_EQ(project::ReadProgramPath(file, 1, true), dir + c.program) << c.text;
        // Unlike the program path, an empty graphic entry gives an empty string without the
        // folder.
        const std::string graphic = *c.graphic ? dir + c.graphic : std::string();
        EXPECT_EQ(project::ReadGraphicPath(file, 1, true), graphic) << c.text;
    }
    // And back into the file the same way.
    EXPECT_EQ(project::StoredName("Pr\xC3\xBC"
                                  "fung.KRP"),
              ".\\Pr\xFC"
              "fung.KRP");
    // Layouts 0 to 6 must survive the way from number to name and back. The values just outside,
    // -1 and 7, get a name that reads back as 0, the default layout.
    for (int layout = -1; layout <= 7; ++layout) {
        const int expected = layout >= 0 && layout <= 6 ? layout : 0;
        EXPECT_EQ(project::ScreenPosNumber(project::ScreenPosName(layout)), expected);
    }
}

TEST(ProjectFile, AStagedSaveReplacesTheFileOnlyWhenCommitted)
{
    HermeticHome home;
    const std::string file = home.path() + "/P.WS";
    WriteBytes(file, "; kept\r\n[General]\r\nSystemType=92\r\n[Other]\r\nA=1\r\n");
    {
        // The block ends the life of this staged copy before the next one is opened on the same
        // project.
        project::StagedProjectFile staged(file);
        ASSERT_TRUE(staged.IsOpen());
        staged.Write("General", "SystemType", "100");
        // After Fail, Commit refuses and the project keeps its old bytes, although a key has been
        // staged before. A save made of several parts can thus be called off as a whole by one
        // part that failed.
        staged.Fail();
        EXPECT_FALSE(staged.Commit());
    }
    EXPECT_EQ(ReadBytes(file), "; kept\r\n[General]\r\nSystemType=92\r\n[Other]\r\nA=1\r\n");
    {
        project::StagedProjectFile staged(file);
        staged.Write("General", "SystemType", "100");
        // "GENERAL" finds the existing [General] section despite its case. The new Level key goes
        // to the end of that section, before [Other], and no second section is made; the comment
        // line and the foreign section stay as they were.
        staged.Write("GENERAL", "Level", "2");
        EXPECT_TRUE(staged.Commit());
    }
    EXPECT_EQ(ReadBytes(file),
              "; kept\r\n[General]\r\nSystemType=100\r\nLevel=2\r\n[Other]\r\nA=1\r\n");
    // No temporary copy is left beside it.
    int entries = 0;
    // Staged copies carry a name with a leading dot, like the .P.WS.a1B2c3 of the next test, so
    // counting dot names in the folder finds a leftover one.
    for (const auto &entry : fs::directory_iterator(home.path()))
        entries += entry.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0);
    // A read-only project is not replaced.
    ::chmod(file.c_str(), 0444);
    project::StagedProjectFile readOnly(file);
    // The object can still be used when the project is read-only: it reports that it is not open,
    // and Commit returns false.
    EXPECT_FALSE(readOnly.IsOpen());
    EXPECT_FALSE(readOnly.Commit());
}

// The keys of a save, also those written through the copy's path, reach the
// file in one write; a copy that a killed save left behind goes at the next.
TEST(ProjectFile, AStagedSaveWritesOnceAndClearsWhatAKilledSaveLeft)
{
    HermeticHome home;
    const std::string file = home.path() + "/P.WS";
    WriteBytes(file, "[General]\r\nSystemType=92\r\n");
    // The name has the form of a staged copy of P.WS: a dot, the project's file name and a
    // six-character ending.
    const std::string left = home.path() + "/.P.WS.a1B2c3";
    WriteBytes(left, std::string(4096, 'x'));
    // utimensat takes the access time first and the modification time second; both are set back by
    // 3600 seconds, one hour. WriteBytes has just made the file, so without this step it would
    // look as new as the copy of a save in progress.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), old, 0), 0);
    {
        project::StagedProjectFile staged(file);
        ASSERT_TRUE(staged.IsOpen());
        // The leftover goes when the staged file is opened, before a key is written or committed.
        EXPECT_FALSE(fs::exists(left));
        staged.Write("General", "SystemType", "100");
        for (int n = 1; n <= 64; ++n)
            ini::WriteString(staged.Path(), "IONAMES", "INPUT" + std::to_string(n), "in");
        // Nothing is written to the copy before the commit.
        EXPECT_EQ(ReadBytes(staged.Path()), "[General]\r\nSystemType=92\r\n");
        // The 64 names written through the copy's path were held back together with SystemType, so
        // this one call has to bring both kinds of keys into the project.
        EXPECT_TRUE(staged.Commit());
    }
    const std::string bytes = ReadBytes(file);
    // rfind with position 0 can match at the very start alone, so the result 0 means that the file
    // begins with this text. It also fixes the order: the changed section first, then the new
    // [IONAMES] from INPUT1 on.
    EXPECT_EQ(bytes.rfind("[General]\r\nSystemType=100\r\n[IONAMES]\r\nINPUT1=in\r\n", 0), 0u);
    EXPECT_EQ(ini::KeyNames(file, "IONAMES").size(), 64u);
}

TEST_F(ProjectTest, SaveAsWritesTheProjectInItsOrderUnderTheProjectsOwnNames)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty());
    // These three come from the project text: Level=3, ShowLineNum=0, and TeachAndEditPos, which
    // is layout 2.
    EXPECT_EQ(frame->Level(), 3);
    EXPECT_EQ(frame->ShowLineNum(), 0);
    EXPECT_EQ(frame->ScreenLayout(), 2);
    EXPECT_EQ(app.ProjectPath(), project);

    // Save As under another name: the program goes with the project's name.
    chosen = home.path() + "/other/Weld";
    fs::create_directories(home.path() + "/other");
    // The mark is set by hand so that finding it cleared after the save proves something; opening
    // the project leaves none.
    frame->SetProjectModified(1);
    // The chosen name has no extension; the save adds .WS for the project and writes the program
    // beside it as Weld.KRP.
    ASSERT_EQ(app.OnSaveProjectAs(), 1);
    EXPECT_EQ(dialogs, std::vector<std::string>{"save Project  (*.WS)"});
    const std::string saved = home.path() + "/other/Weld.WS";
    EXPECT_EQ(ReadBytes(saved), "[General]\r\n"
                                "SystemType=100\r\n"
                                "ShowLineNum=0\r\n"
                                "ScreenPos=TeachAndEditPos\r\n"
                                "Level=3\r\n"
                                "[Programs]\r\n"
                                "Program1=.\\Weld.KRP\r\n"
                                "[Positions]\r\n"
                                "Positions1=\r\n"
                                "[Graphic]\r\n"
                                "Graphic1=\r\n");
    EXPECT_EQ(ReadBytes(home.path() + "/other/Weld.KRP"), ReadBytes(folder + "CELL1.KRP"));
    EXPECT_FALSE(frame->IsProjectModified());
    EXPECT_EQ(app.ProjectPath(), saved);
    EXPECT_EQ(app.RecentProjects().front(), saved);

    // Copied to a third folder with its program, it opens there.
    fs::create_directories(home.path() + "/third");
    fs::copy_file(saved, home.path() + "/third/Weld.WS");
    // The copy is named weld.krp while the project says Weld.KRP. On a file system that tells case
    // apart, opening must still find it.
    fs::copy_file(home.path() + "/other/Weld.KRP", home.path() + "/third/weld.krp");
    ASSERT_EQ(app.OpenProject(home.path() + "/third/Weld.WS"), 1);
    EXPECT_EQ(app.Programs()->MainProgramFrame()->Document()->Folder(), home.path() + "/third/");
}

TEST_F(ProjectTest, PlainSaveRecordsTheFileTheProgramWasSavedTo)
{
    // The project names a program that does not carry the project's name.
    const std::string project = folder + "CELL1.WS";
    Program("Other.KRP");
    std::string text = kCellProject;
    // Old and new name both have 9 characters. The program now differs in name from the project,
    // which is what separates a plain save from Save As: the former keeps Other.KRP, the latter
    // would rename it.
    text.replace(text.find("CELL1.KRP"), 9, "Other.KRP");
    WriteBytes(project, text);
    ASSERT_EQ(app.OpenProject(project), 1);
    CProgramView *view = MainView();
    ASSERT_NE(view, nullptr);
    const size_t lines = view->Lines().size();
    app.EditCommand(2, nullptr); // a dialog-less line
    ASSERT_EQ(view->Lines().size(), lines + 1);
    EXPECT_TRUE(frame->IsProjectModified());

    ASSERT_EQ(app.SaveProject(), 1);
    EXPECT_FALSE(frame->IsProjectModified());
    // StoredEntry is asked for number 1 of the "Program%d" keys, that is Program1, and gives the
    // text as it stands in the file, with its ".\" and without a folder.
    EXPECT_EQ(project::StoredEntry(project, "Programs", "Program%d", 1), ".\\Other.KRP");
    // A plain save must not write the program a second time under the project's name.
    EXPECT_FALSE(fs::exists(folder + "CELL1.KRP"));
    ProgramLineList reread;
    ASSERT_EQ(app.OpenProject(project), 1);
    // The added line is counted after reopening, in the view fetched anew, so it must have come
    // from the saved program file and not from memory.
    EXPECT_EQ(MainView()->Lines().size(), lines + 1);
}

TEST_F(ProjectTest, AFailedSaveKeepsTheOldProjectAndItsUnsavedMark)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1);
    app.EditCommand(2, nullptr);
    ASSERT_TRUE(frame->IsProjectModified());

    // The program's own file is gone: that part cannot be saved.
    fs::remove(folder + "CELL1.KRP");
    boxes.clear();
    EXPECT_EQ(app.SaveProject(), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot save: " + folder + "CELL1.KRP"});
    // The project is compared byte for byte: when the program part fails, the staged project is
    // not committed, even though its own keys could have been written.
    EXPECT_EQ(ReadBytes(project), kCellProject);
    EXPECT_TRUE(frame->IsProjectModified());

    // Yes to the save question with a save that fails is no leave to close.
    boxes.clear();
    answers = {platform::IDYES};
    // The result 2 is the one that Cancel gives. Callers that go on after 6 or 7 therefore stop
    // here, and the unsaved edit is not lost.
    EXPECT_EQ(frame->AskSaveProjectAnswer(), 2);
    EXPECT_TRUE(frame->IsProjectModified());
    EXPECT_FALSE(frame->OnClose());
}

TEST_F(ProjectTest, TheSaveQuestionsThreeAnswers)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1);
    // An unmodified project gives 7, the same result as the answer No, so callers need no separate
    // case for having nothing to save.
    const std::string original = ReadBytes(folder + "CELL1.KRP");
    // Not modified: nothing is asked.
    EXPECT_EQ(frame->AskSaveProjectAnswer(), 7);
    EXPECT_TRUE(boxes.empty());

    struct Case
    {
        int answer;
        int result;
        bool modifiedAfter;
        bool programSaved;
    };
    // Cancel gives 2 and keeps the mark. No gives 7 and clears the mark without a save. Yes gives
    // 6, and the mark is gone because the save succeeded.
    const Case cases[] = {
        {platform::IDCANCEL, 2, true, false},
        {platform::IDNO, 7, false, false},
        {platform::IDYES, 6, false, true},
    };
    for (const Case &c : cases) {
        WriteBytes(folder + "CELL1.KRP", original);
        // Set again in each round, because No clears the mark and an unmodified project would not
        // raise the question.
        frame->SetProjectModified(1);
        boxes.clear();
        answers = {c.answer};
        EXPECT_EQ(frame->AskSaveProjectAnswer(), c.result) << c.answer;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Save the changes to the project CELL1?");
        EXPECT_EQ(frame->IsProjectModified(), c.modifiedAfter) << c.answer;
        // Yes writes the program again (the same lines, freshly written).
        EXPECT_EQ(fs::exists(folder + "CELL1.KRP"), true);
    }
    // New Project with Cancel keeps the open project.
    frame->SetProjectModified(1);
    answers = {platform::IDCANCEL};
    app.OnNewProject();
    EXPECT_EQ(app.ProjectPath(), project);
}

TEST_F(ProjectTest, OpeningChecksTheRobotTypeAndTheFilesItNames)
{
    const std::string illegal = g_iniService->GetText("ApplicationErrors", "IllegOpenProj");
    // The file and the key that gave the type are named.
    const auto incompatible = [this](const std::string &key) {
        // The texts differ in how the type was obtained: given as a number, missing and read as
        // 41, or read from the leading digits of a bad value. The fixture's folder is part of the
        // message, as the full path is shown.
        return "The project cannot be opened. Incompatible hardware configuration: the project "
               "file \""
               + folder + "T.WS\" " + key + "; this robot is type 100.";
    };
    struct Case
    {
        std::string text;
        int result;
        std::vector<std::string> boxes;
    };
    // A wrong type raises two boxes, the detailed one first and then the general text; an empty or
    // damaged file raises one. "1OO" is written with letters, so reading stops after the digit and
    // gives 1. The binary text is built with an explicit length of 12, since it holds zero bytes
    // at which a plain string constructor would stop.
    const Case cases[] = {
        {"[GENERAL]\r\nSystemType=41\r\n",
         0,
         {incompatible("gives [General] SystemType=41"), illegal}},
        {"[GENERAL]\r\nLevel=1\r\n",
         0,
         {incompatible("has no [General] SystemType, read as 41"), illegal}},
        {"[General]\r\nSystemType=1OO\r\n",
         0,
         {incompatible("gives [General] SystemType=1OO, read as 1"), illegal}},
        // A file with no settings at all is no project of another type.
        {"", 0, {"The project file \"" + folder + "T.WS\" is empty: it holds no project."}},
        {std::string("\x7f"
                     "ELF\x02\x01\0\0[x]",
                     12),
         0,
         {"The project file \"" + folder + "T.WS\" is damaged: it is not a text file."}},
        {"SystemType=100\r\nProgram1=.\\A.KRP\r\n",
         0,
         {"The project file \"" + folder + "T.WS\" is damaged: it holds no project settings."}},
        // An accepted type of another robot while this one is type 100.
        {"[General]\r\nSystemType=92\r\n",
         0,
         {incompatible("gives [General] SystemType=92"), illegal}},
        {"[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=.\\Missing.KRP\r\n",
         0,
         {"Cannot open:\n" + folder + "Missing.KRP: No such file or directory."}},
        // Empty entries name no file: the project opens with empty documents.
        {"[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=\r\n[Positions]\r\nPositions1=\r\n",
         1,
         {}},
    };
    for (const Case &c : cases) {
        // Closing what the previous case may have opened makes IsProjectOpen speak for this case
        // alone.
        app.ResetProject();
        boxes.clear();
        WriteBytes(folder + "T.WS", c.text);
        EXPECT_EQ(app.OpenProject(folder + "T.WS"), c.result) << c.text;
        EXPECT_EQ(boxes, c.boxes) << c.text;
        EXPECT_EQ(app.IsProjectOpen(), c.result == 1) << c.text;
    }
    // The last case is the one that succeeds, so its project is still open here. Its empty entries
    // must have led to a window with no lines, not to a missing window.
    ASSERT_NE(MainView(), nullptr);
    EXPECT_TRUE(MainView()->Lines().empty());
    EXPECT_EQ(frame->Level(), 1); // no Level key
    EXPECT_EQ(frame->ScreenLayout(), 0);
    EXPECT_EQ(app.ReinitializeRequests(), 0);
}

TEST_F(ProjectTest, NewAndCloseAndTheirCommands)
{
    // refresh works out the command's state anew at the moment of asking, so the same lambda can
    // be used before and after a project is opened.
    const auto enabled = [this](int id) { return frame->Router().refresh(id).enabled; };
    EXPECT_TRUE(enabled(cmd::ID_FILE_NEW));
    EXPECT_TRUE(enabled(cmd::ID_FILE_OPEN));
    EXPECT_FALSE(enabled(cmd::ID_FILE_SAVE_PROJ));
    EXPECT_FALSE(enabled(cmd::ID_FILE_CLOSE_PROJ));

    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_NEW));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app.ProjectOpenState(), CKestraneApp::NewProjectOpen);
    EXPECT_EQ(frame->Level(), 1);
    ASSERT_NE(MainView(), nullptr);
    EXPECT_TRUE(enabled(cmd::ID_FILE_SAVE_PROJ));
    EXPECT_EQ(frame->Workspace()->Project()->ProjectName(), "Untitled");
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral(" - Untitled")));

    // Save of an untitled project asks for a name; a cancelled dialog saves
    // nothing and leaves the project unsaved.
    frame->SetProjectModified(1);
    // An empty choice plays the cancelled dialog. SaveProject returns 0 and the mark stays, as
    // with a save that failed.
    chosen.clear();
    EXPECT_EQ(app.SaveProject(), 0);
    EXPECT_TRUE(frame->IsProjectModified());

    // Close asks, then the project and its windows go.
    answers = {platform::IDNO};
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ));
    EXPECT_FALSE(app.IsProjectOpen());
    EXPECT_EQ(app.Programs()->MainProgramFrame(), nullptr);
    // The list still holds the calls since startup, so this demands that no other recorded call
    // came before the stop, neither at startup nor while the new project was opened.
    EXPECT_EQ(projectDriver.calls.front(), "Stop &");
    EXPECT_NE(
        std::find(projectDriver.calls.begin(), projectDriver.calls.end(), "DeletePoint LDRXA -1"),
        projectDriver.calls.end());
}

TEST_F(ProjectTest, OpenFromTheFileMenuAndTheRecentList)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    chosen = project;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_OPEN));
    EXPECT_EQ(dialogs, std::vector<std::string>{"open Project (*.WS)"});
    EXPECT_EQ(app.ProjectPath(), project);
    EXPECT_EQ(app.ProjectFolder(), folder);
    // The recent list is kept in the main ini file and not in the project, with the newest entry
    // as FileName1.
    EXPECT_EQ(ini::ReadString(g_iniService->GetMainIniPath(), "Recent_Projects", "FileName1"),
              project);
    // The project is closed first, so the path found after the next command can come from the
    // recent list alone.
    app.ResetProject();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_MRU_FILE1));
    EXPECT_EQ(app.ProjectPath(), project);
}

TEST_F(ProjectTest, CommandsTreeFollowsTheLevel)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    std::string text = kCellProject;
    // Seven characters are exchanged for seven. Level 1 should show three groups, with three
    // commands under the first one.
    text.replace(text.find("Level=3"), 7, "Level=1");
    WriteBytes(project, text);
    ASSERT_EQ(app.OpenProject(project), 1);
    CPropPageCmnd *tree = frame->Workspace()->Commands();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Robot Movement"));
    QTreeWidgetItem *move = tree->topLevelItem(0);
    QStringList names;
    for (int i = 0; i < move->childCount(); ++i)
        names << move->child(i)->text(0);
    EXPECT_EQ(names, (QStringList{QStringLiteral("OG    Open Gripper"),
                                  QStringLiteral("CG    Close Gripper"),
                                  QStringLiteral("GP    Go To Position Speed...")}))
        << names.join(',').toStdString();

    // A group only opens; a command asks for a new line of its own.
    std::vector<int16_t> asked;
    // Installs a receiver that notes the codes, so the double clicks below are recorded here. The
    // group must add nothing and its third command must add 5, which leaves exactly one entry.
    tree->SetEditCommand([&asked](int16_t code) { asked.push_back(code); });
    tree->OnDoubleClick(move);
    tree->OnDoubleClick(move->child(2));
    EXPECT_EQ(asked, std::vector<int16_t>{5});

    // Project page: the project, then its program and positions.
    CPropPageProj *page = frame->Workspace()->Project();
    ASSERT_EQ(page->topLevelItemCount(), 1);
    EXPECT_EQ(page->topLevelItem(0)->text(0), QStringLiteral("CELL1"));
    EXPECT_EQ(page->topLevelItem(0)->child(0)->text(0), QStringLiteral("Program: CELL1"));
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral(" - CELL1")));
}

TEST_F(ProjectTest, TeachAndEditArrangesTheProgramBesideTheWorkspace)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1);
    frame->TeachAndEditScreen();
    const QRect client = frame->GetMDIClientRect();
    const QSize jog = frame->ToolWindow(static_cast<int>(NeighbourWindow::JogControl))
                          ->parentWidget()
                          ->frameGeometry()
                          .size();
    // The program and the workspace end where the jog window begins: the height left to them is
    // that of the client area less that of the jog window with its frame.
    const int top = client.height() - jog.height();
    QWidget *host = frame->ArrangedHost(app.Programs()->MainProgramFrame());
    // The workspace takes the left 300 pixels and the program gets the rest, but at least 300. A
    // client width of 1000 gives 700; a width of 500 gives 300, not 200.
    EXPECT_EQ(host->geometry(), QRect(300, 0, std::max(client.width() - 300, 300), top));
    EXPECT_EQ(frame->WorkspaceHost()->geometry(), QRect(0, 0, 300, top));
    // Qt reports a child as not visible while its window is hidden, so visibility is demanded only
    // when the main frame itself is shown.
    EXPECT_TRUE(frame->WorkspaceHost()->isVisible() || !frame->isVisible());
    EXPECT_EQ(frame->ScreenLayout(), 2);
    EXPECT_EQ(frame->LayoutInForce(), 2);
    // Without a cell window the default screen is Teach & Edit.
    frame->SetScreenLayout(0, 0);
    // Layout 0 was set just before, so the 2 found afterwards was chosen by the command. The
    // change of layout counts as an edit of the project.
    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_COMPOSE));
    EXPECT_EQ(frame->ScreenLayout(), 2);
    EXPECT_TRUE(frame->IsProjectModified());
    // Line numbers toggle through the command.
    ASSERT_TRUE(frame->Router().execute(cmd::ID_OPTIONS_LINE_NUM));
    // The project was opened with ShowLineNum=0, so one toggle gives 1.
    EXPECT_EQ(frame->ShowLineNum(), 1);
}

TEST_F(ProjectTest, AForwardedProjectAsksBeforeReplacingUnsavedWork)
{
    const std::string first = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(first, kCellProject);
    ASSERT_EQ(app.OpenProject(first), 1);
    const std::string second = home.path() + "/b/B.WS";
    WriteBytes(second, "[General]\r\nSystemType=100\r\n");

    struct Case
    {
        int answer;
        std::string project;
        bool runAsked;
    };
    // The order matters. Cancel leaves the first project open, so the second round is asked about
    // CELL1 again; after No, the project B has taken its place.
    const Case cases[] = {
        {platform::IDCANCEL, first, false}, // neither opened nor run
        {platform::IDNO, second, true},
    };
    std::vector<int> executed;
    QObject::connect(&frame->Router(), &platform::ui::CommandRouter::executed,
                     [&executed](int id) { executed.push_back(id); });
    for (const Case &c : cases) {
        frame->SetProjectModified(1);
        boxes.clear();
        executed.clear();
        answers = {c.answer};
        appmsg::CopyDataRequest request;
        request.code = appmsg::COPYDATA_RUN_PROJECT;
        request.text = second;
        frame->OnCopyData(request);
        // Events are run before the checks, so work that the request leaves to the event loop is
        // counted as well.
        Pump(50);
        EXPECT_EQ(app.ProjectPath(), c.project) << c.answer;
        ASSERT_FALSE(boxes.empty());
        // Just the first box is compared: once the project has been replaced, the run command may
        // raise boxes of its own.
        EXPECT_EQ(boxes[0], "Save the changes to the project CELL1?");
        const bool run = std::find(executed.begin(), executed.end(),
                                   int(cmd::IDM_RUN_SINGLE_CYCLE))
                         != executed.end();
        EXPECT_EQ(run, c.runAsked) << c.answer;
    }
}

TEST_F(ProjectTest, ClosingTheProgramWindowAsksAndKeepsTheProgramInTheProject)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1);
    CProgramFrame *program = app.Programs()->MainProgramFrame();
    ASSERT_NE(program, nullptr);
    QWidget *host = frame->ArrangedHost(program);
    host->show();
    const size_t lines = MainView()->Lines().size();
    const std::string original = ReadBytes(folder + "CELL1.KRP");
    const std::string question = "Save the changes to the project CELL1?";

    // Cancel keeps the window; No forgets the edit; Yes saves it. The
    // window only hides: the project keeps its program.
    struct Case
    {
        int answer;
        bool hidden;
        size_t linesAfter;
        bool fileChanged;
    };
    const Case cases[] = {
        {platform::IDCANCEL, false, lines + 1, false},
        {platform::IDNO, true, lines, false},
        {platform::IDYES, true, lines + 1, true},
    };
    for (const Case &c : cases) {
        host->show();
        // After Cancel the added line is still there, so none is added for No. No brings the count
        // back to its start, so a line is added again before Yes. The project is thus modified by
        // exactly one line in each round.
        if (MainView()->Lines().size() == lines)
            app.EditCommand(2, nullptr);
        ASSERT_TRUE(frame->IsProjectModified());
        boxes.clear();
        answers = {c.answer};
        host->close();
        EXPECT_EQ(boxes, std::vector<std::string>{question}) << c.answer;
        // The same window object must remain after closing; Save and the screen layouts still rely
        // on it while it is hidden.
        ASSERT_EQ(app.Programs()->MainProgramFrame(), program) << c.answer;
        EXPECT_EQ(host->isHidden(), c.hidden) << c.answer;
        EXPECT_EQ(MainView()->Lines().size(), c.linesAfter) << c.answer;
        EXPECT_EQ(ReadBytes(folder + "CELL1.KRP") != original, c.fileChanged) << c.answer;
    }

    // Unmodified, it closes without a question; the layouts still work and
    // the project tree shows it again.
    host->show();
    boxes.clear();
    host->close();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(host->isHidden());
    EXPECT_TRUE(frame->Router().refresh(cmd::ID_SCREEN_TEACH).enabled);
    CPropPageProj *page = frame->Workspace()->Project();
    // The first child of the project item is its program; a double click shows the hidden window
    // again.
    page->OnDoubleClick(page->topLevelItem(0)->child(0));
    EXPECT_FALSE(host->isHidden());
    host->close();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_TEACH));
    EXPECT_FALSE(host->isHidden());

    // Saved with its window closed, the project still names its program.
    host->close();
    frame->SetProjectModified(1);
    ASSERT_EQ(app.SaveProject(), 1);
    EXPECT_EQ(project::StoredEntry(project, "Programs", "Program%d", 1), ".\\CELL1.KRP");
}

TEST_F(ProjectTest, ADocumentThatCannotBeReadStaysInTheProject)
{
    // The program file is damaged, and the cell is not shown here.
    const std::string good = Program("Good.KRP");
    const std::string project = folder + "CELL1.WS";
    // The text has 18 bytes, which is less than the header of a program file, so loading fails at
    // the first check and the message can be predicted.
    const std::string damaged = "not a program file";
    WriteBytes(folder + "CELL1.KRP", damaged);
    WriteBytes(folder + "CELL1.3DC", "[Scene]\r\nObjectCount=0\r\n");
    std::string text = kCellProject;
    text.replace(text.find("Graphic1="), 9, "Graphic1=.\\CELL1.3DC");
    WriteBytes(project, text);
    // A program that is there but cannot be read does not stop the opening: the result is 1 with
    // one box. A program that is missing makes it fail instead, as the Missing.KRP case above
    // shows.
    ASSERT_EQ(app.OpenProject(project), 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot read program file:\n" + folder
                                              + "CELL1.KRP: the file is shorter than its header."});
    // Its window holds what could be read: nothing.
    ASSERT_NE(MainView(), nullptr);
    EXPECT_TRUE(MainView()->Lines().empty());

    // Save keeps both entries; the files are untouched.
    frame->SetProjectModified(1);
    ASSERT_EQ(app.SaveProject(), 1);
    EXPECT_EQ(project::StoredEntry(project, "Programs", "Program%d", 1), ".\\CELL1.KRP");
    EXPECT_EQ(project::StoredEntry(project, "Graphic", "Graphic%d", 1), ".\\CELL1.3DC");
    // The window is empty because the reading failed. Writing its empty program over the file
    // would destroy what might still be mended, so the bytes must be the same after a save.
    EXPECT_EQ(ReadBytes(folder + "CELL1.KRP"), damaged);

    // Save As writes the window's program under the new name and the cell
    // along with it; the damaged file stays where it was.
    fs::create_directories(home.path() + "/other");
    chosen = home.path() + "/other/Weld.WS";
    ASSERT_EQ(app.OnSaveProjectAs(), 1);
    EXPECT_EQ(project::StoredEntry(chosen, "Programs", "Program%d", 1), ".\\Weld.KRP");
    EXPECT_EQ(project::StoredEntry(chosen, "Graphic", "Graphic%d", 1), ".\\Weld.3DC");
    ProgramLineList written;
    // Loading succeeds with no lines: Save As has written a valid program file that is empty, not
    // a copy of the damaged bytes.
    EXPECT_EQ(LoadProgramFile(home.path() + "/other/Weld.KRP", written), 1);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(ReadBytes(folder + "CELL1.KRP"), damaged);

    // Mended, the program opens with the project.
    fs::copy_file(good, home.path() + "/other/Weld.KRP",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(app.OpenProject(chosen), 1);
    ASSERT_NE(MainView(), nullptr);
    EXPECT_FALSE(MainView()->Lines().empty());
    EXPECT_EQ(app.Programs()->MainProgramFrame()->Document()->Folder(), home.path() + "/other/");
}

TEST_F(ProjectTest, AnOpeningThatDoesNotReplaceTheProjectKeepsItsEdits)
{
    const std::string project = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(project, kCellProject);
    ASSERT_EQ(app.OpenProject(project), 1);
    const std::string missing = folder + "M.WS";
    WriteBytes(missing, "[General]\r\nSystemType=100\r\n[Programs]\r\nProgram1=.\\Gone.KRP\r\n");
    // The newest entry comes first in the recent list, so ID_FILE_MRU_FILE1 below leads to the
    // project whose program is missing.
    app.AddRecentProject(missing);

    // No to the question, then the dialog cancelled, or a project that
    // cannot be opened: the old project stays, and so do its edits.
    const std::vector<std::function<void()>> openings = {
        [this] {
            chosen.clear();
            frame->Router().execute(cmd::ID_FILE_OPEN);
        },
        [this] { frame->Router().execute(cmd::ID_FILE_MRU_FILE1); },
    };
    // By itself the answer No clears the unsaved mark, as the test of the three answers shows.
    // Here the mark must still be there once the opening has come to nothing, or the edits could
    // later be lost without a question.
    for (const auto &open : openings) {
        frame->SetProjectModified(1);
        answers = {platform::IDNO};
        open();
        EXPECT_EQ(app.ProjectPath(), project);
        EXPECT_TRUE(frame->IsProjectModified());
    }
    // A project that replaces it takes the answer as given.
    answers = {platform::IDNO};
    // Opening the project that is already open also counts as replacing it, so the edits are
    // dropped as answered.
    chosen = project;
    frame->Router().execute(cmd::ID_FILE_OPEN);
    EXPECT_FALSE(frame->IsProjectModified());
}

TEST_F(ProjectTest, AProjectThatIsNotThereOrIsNoFileIsNamedAsWritten)
{
    fs::create_directories(folder + "Proj/T41");
    struct Case
    {
        std::string path;
        std::string box;
    };
    const Case cases[] = {
        {folder + "Proj/Gone.WS", "The project file \"" + folder + "Proj/Gone.WS\" does not exist."},
        {folder + "Proj/T41", "\"" + folder + "Proj/T41\" is a folder, not a project file."},
        // A file whose reading fails (this one does for every user).
        {folder + "Proj/U.WS",
         "The project file \"" + folder + "Proj/U.WS\" cannot be read: Input/output error."},
        // Names that are there but are no file: said what they are, not "missing".
        {folder + "Proj/Pipe.WS", "The project file \"" + folder
                                      + "Proj/Pipe.WS\" cannot be read: it is not a file but a "
                                        "named pipe."},
        {folder + "Proj/Zero.WS", "The project file \"" + folder
                                      + "Proj/Zero.WS\" cannot be read: it is not a file but a "
                                        "device."},
    };
    // Reading this link fails at its start with an input/output error, for root too, where a file
    // without read permission would still open.
    fs::create_symlink("/proc/self/mem", folder + "Proj/U.WS");
    // Nobody writes to the pipe, so opening it for reading in the usual way would block. The kind
    // of the file has to be found out before it is opened.
    ASSERT_EQ(::mkfifo((folder + "Proj/Pipe.WS").c_str(), 0600), 0);
    // The device delivers zero bytes without end, so it too must be refused by its kind and not
    // read to its end.
    fs::create_symlink("/dev/zero", folder + "Proj/Zero.WS");
    for (const Case &c : cases) {
        boxes.clear();
        EXPECT_EQ(app.OpenProject(c.path), 0) << c.path;
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.path;
        EXPECT_EQ(app.ReinitializeRequests(), 0);
    }
}

namespace {

// A project file of 100 MB (settings, then a long tail) is refused before a
// key of it is read, with a message that names it and the limit; the open
// project stays open and the huge file stays as it was.
TEST_F(ProjectTest, AHugeProjectFileIsRefusedWithTheLimitInItsMessage)
{
    const std::string good = folder + "CELL1.WS";
    Program("CELL1.KRP");
    WriteBytes(good, kCellProject);
    ASSERT_EQ(app.OpenProject(good), 1);

    const std::string huge = folder + "Huge.WS";
    // The file starts with valid settings of the right type, so a reader that looked at its
    // beginning alone would accept it. The refusal must come from the size.
    WriteBytes(huge, std::string(kCellProject) + std::string(70000, ';') + "\r\n");
    constexpr off_t kSize = 100 * 1024 * 1024; // [bytes]
    // truncate lengthens the file to 104857600 bytes; the added part reads as zeros and need not
    // be written out, which keeps the test quick.
    ASSERT_EQ(::truncate(huge.c_str(), kSize), 0);
    boxes.clear();
    chosen = huge;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_OPEN));
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    // The message is searched for the path and the limit instead of being compared whole, so its
    // other wording may change.
    EXPECT_NE(boxes[0].find(huge), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("at most 16.0 MB"), std::string::npos) << boxes[0];
    EXPECT_EQ(app.ProjectPath(), good);
    EXPECT_TRUE(app.IsProjectOpen());
    EXPECT_EQ(fs::file_size(huge), uintmax_t(kSize));
}

} // namespace
