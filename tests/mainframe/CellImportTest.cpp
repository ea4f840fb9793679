// The virtual cell's file commands: the import's system-type checks, the
// cell-setup program started with an argument list on the project's cell,
// and its report over the user's channel that imports or reloads the cell.
#include "FrameTestSupport.h"

#include "../cell3d/CellWindowFakes.h"

#include "cell3d/CellWindow.h"
#include "platform/core/LocalChannel.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/SingleInstance.h"

#include <atomic>
#include <deque>
#include <thread>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class CellImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ScriptBoxes(boxes, answers);
        app.SetProjectDriver(&projectDriver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50);
        g_iniService->SetVirtualCellFlag(1);
        boxes.clear();
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->resize(1300, 900);
        // The 3D control cannot draw without a display: its windows are
        // made and opened, never painted.
        frame->hide();
        app.SetFileDialog([this](bool, const std::string &title, const std::string &filter,
                                 const std::string &) {
            dialogs.push_back(title + " | " + filter);
            return chosen;
        });
        folder = home.path() + "/work/";
        fs::create_directories(folder);
        sample = app.Folders().project + "Sample/Sample.3DC";
        ASSERT_TRUE(fs::exists(sample)) << sample;
        app.OnNewProject();
        ASSERT_TRUE(app.IsProjectOpen());
        frame->SetProjectModified(0);
        boxes.clear();
    }
    void TearDown() override { platform::MessageBoxService::instance().setBackend({}); }

    // A copy of the sample cell with the given [General] SystemType.
    std::string Cell(const std::string &name, const char *systemType)
    {
        const std::string path = folder + name;
        fs::copy_file(sample, path, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(ini::WriteString(path, "General", "SystemType", systemType));
        return path;
    }
    // The cell-setup program: records its arguments, one a line.
    void FakeCellSetup()
    {
        recorder = folder + "tolvander.sh";
        arguments = folder + "arguments.txt";
        std::ofstream(recorder) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                << arguments << ".part' && pwd >> '" << arguments
                                << ".part' && mv '" << arguments << ".part' '" << arguments
                                << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        frame->SetCellSetupProgram(recorder);
    }
    std::vector<std::string> Arguments()
    {
        QElapsedTimer timer;
        timer.start();
        while (!fs::exists(arguments) && timer.elapsed() < 10000)
            Pump(20);
        std::vector<std::string> lines;
        std::ifstream in(arguments);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // What the cell-setup program sends when it closes, over the user's channel.
    bool Report(const std::string &text)
    {
        // Sent from a thread of its own, as from another program: the frame's
        // loop serves the channel meanwhile.
        std::atomic<bool> done{false};
        bool sent = false;
        std::thread sender([&] {
            QByteArray reply;
            sent = platform::ChannelSend(instance::ChannelName(), appmsg::COPYDATA_CELL_CLOSED,
                                         QByteArray(text.data(), qsizetype(text.size())), 5000,
                                         &reply);
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 10000)
            Pump(10);
        sender.join();
        Pump(50);
        return sent;
    }
    static std::string ReadAll(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string OpenCellPath()
    {
        CCellSimFrame *cell = cells.MainCellFrame();
        return cell ? cell->Document().CellPath() : std::string();
    }

    HermeticHome home;
    FakeCellDriver cellDriver;
    CellServices cells{&cellDriver};
    RecordingDriver driver;
    QuietProjectDriver projectDriver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    std::vector<std::string> dialogs;
    std::string chosen, folder, sample, recorder, arguments;
};

TEST_F(CellImportTest, ImportTakesCellsOfThisSystemTypeOnly)
{
    struct Case
    {
        const char *systemType;
        bool imported;
        const char *storedAfter;
    };
    const Case cases[] = {
        {"100", true, "100"},
        {"101", true, "100"}, // the former type is taken over and rewritten
        {"41", false, "41"},
        {"92", false, "92"},
    };
    const std::string refusal = CMainFrame::LanguageText("ApplicationErrors", "IllegImport3D");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.systemType);
        cells.Cell().Close();
        frame->SetProjectModified(0);
        boxes.clear();
        dialogs.clear();
        chosen = Cell("C" + std::to_string(++n) + ".3DC", c.systemType);
        frame->Router().execute(cmd::ID_FILE_IMPORT_3D_MODEL);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].substr(0, 19), "Import Virtual Cell");
        EXPECT_EQ(ini::ReadString(chosen, "General", "SystemType", ""), c.storedAfter);
        if (c.imported) {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            EXPECT_EQ(OpenCellPath(), chosen);
            EXPECT_TRUE(cells.IsCellReplaced());
            EXPECT_TRUE(frame->IsProjectModified());
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{refusal});
            EXPECT_EQ(cells.MainCellFrame(), nullptr);
            EXPECT_FALSE(cells.IsCellReplaced());
            EXPECT_FALSE(frame->IsProjectModified());
        }
    }
    // Cancelled dialog: nothing.
    chosen.clear();
    boxes.clear();
    frame->Router().execute(cmd::ID_FILE_IMPORT_3D_MODEL);
    EXPECT_TRUE(boxes.empty());
}

// A cell file of 100 MB is refused unread: the box says so, naming it and
// the limit, and the project, just saved, has nothing new to save.
TEST_F(CellImportTest, AHugeCellSaysWhyItFailsAndLeavesTheProjectAsSaved)
{
    chosen = Cell("Huge.3DC", "100");
    fs::resize_file(chosen, 100u * 1024u * 1024u); // [bytes]
    frame->Router().execute(cmd::ID_FILE_IMPORT_3D_MODEL);
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(chosen), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("at most 16.0 MB"), std::string::npos) << boxes[0];
    EXPECT_EQ(cells.MainCellFrame(), nullptr);
    EXPECT_FALSE(frame->IsProjectModified());
    boxes.clear();
    EXPECT_EQ(frame->AskSaveProjectAnswer(), 7);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// A damaged cell: the box names the file and what is wrong with it, not
// only that the 3D view failed.
TEST_F(CellImportTest, ADamagedCellSaysWhichFileAndWhy)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string("[General]\r\nSystemType=100\r\n") + std::string(64, '\0'),
         "is damaged: the file holds bytes that are not text."},
        {"[General]\r\nSystemType=100\r\n[Scene\r\n", "is damaged: a section name is not closed."},
    };
    int n = 0;
    for (const auto &[bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        chosen = folder + "Damaged" + std::to_string(++n) + ".3DC";
        std::ofstream(chosen, std::ios::binary) << bytes;
        boxes.clear();
        frame->Router().execute(cmd::ID_FILE_IMPORT_3D_MODEL);
        EXPECT_EQ(boxes, std::vector<std::string>{"The cell file \"" + chosen + "\" " + reason
                                                  + " The cell cannot be shown."});
        EXPECT_EQ(cells.MainCellFrame(), nullptr);
        EXPECT_FALSE(frame->IsProjectModified());
    }
}

// Edit 3D Model on a cell in a folder whose name is not ASCII: the set-up
// program gets the path and the folder as they are on disk, and its report
// of that path reloads the cell.
TEST_F(CellImportTest, ACellUnderANonAsciiFolderIsHandedOverAsItIsOnDisk)
{
    FakeCellSetup();
    const std::string cellFolder = folder + "Zelle_\xC3\xBC \xC3\xA9";
    fs::create_directories(cellFolder);
    const std::string path = cellFolder + "/Sample.3DC";
    fs::copy_file(sample, path);
    ASSERT_TRUE(cells.Cell().Open(path));
    frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
    const std::vector<std::string> args = Arguments();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], path);
    EXPECT_EQ(fs::canonical(args[3]), fs::canonical(cellFolder));
    answers = {platform::IDOK};
    ASSERT_TRUE(Report("ONCLOSE " + path));
    EXPECT_EQ(boxes, std::vector<std::string>{"Do you want to reset 3D Model"});
    EXPECT_EQ(OpenCellPath(), path);
}

TEST_F(CellImportTest, AnImportedCellMustBeSavedBeforeItIsEdited)
{
    FakeCellSetup();
    chosen = Cell("Imported.3DC", "100");
    frame->Router().execute(cmd::ID_FILE_IMPORT_3D_MODEL);
    ASSERT_TRUE(cells.IsCellReplaced());
    EXPECT_FALSE(frame->Router().refresh(cmd::ID_FILE_EDIT_3D_MODEL).enabled);
    frame->OnEdit3DModel();
    EXPECT_EQ(boxes,
              std::vector<std::string>{CMainFrame::LanguageText("ApplicationStrings",
                                                                "SaveBeforeEdit")});
    EXPECT_TRUE(frame->CellSetupTarget().empty());
    EXPECT_FALSE(fs::exists(folder + "arguments.txt"));
    // Once saved with the project, editing is allowed again.
    cells.ClearCellReplaced();
    EXPECT_TRUE(frame->Router().refresh(cmd::ID_FILE_EDIT_3D_MODEL).enabled);
}

TEST_F(CellImportTest, WithoutACellTheSetupProgramMakesANewOneThatIsImported)
{
    FakeCellSetup();
    frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
    EXPECT_EQ(frame->CellSetupTarget(), "NEW");
    const std::vector<std::string> args = Arguments();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "NEW");
    EXPECT_EQ(args[1].substr(0, 4), "HWND");
    EXPECT_NE(args[1], "HWND0");
    EXPECT_EQ(args[2], "SYSTEMTYPE" + std::to_string(CMainFrame::GetSystemType()));
    // Started in the project folder.
    EXPECT_EQ(fs::canonical(args[3]), fs::canonical(app.Folders().project));

    const std::string made = Cell("Made by setup.3DC", "100");
    ASSERT_TRUE(Report("ONCLOSE " + made));
    EXPECT_EQ(OpenCellPath(), made);
    EXPECT_TRUE(cells.IsCellReplaced());
    EXPECT_TRUE(frame->CellSetupTarget().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CellImportTest, TheProjectsCellIsHandedOverByItsPathAndReloadedOnTheReport)
{
    FakeCellSetup();
    // A folder with blanks and a quote: one argument all the same.
    fs::create_directories(folder + "my \"cells\"");
    const std::string path = folder + "my \"cells\"/Cell One.3DC";
    fs::copy_file(sample, path);
    ASSERT_TRUE(cells.Cell().Open(path));
    frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
    EXPECT_EQ(frame->CellSetupTarget(), path);
    const std::vector<std::string> args = Arguments();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], path);
    EXPECT_EQ(fs::canonical(args[3]), fs::canonical(folder + "my \"cells\""));

    // Reload asked; Cancel keeps the window as it is, and the target is spent.
    answers = {platform::IDCANCEL};
    ASSERT_TRUE(Report("ONCLOSE " + path));
    EXPECT_EQ(boxes, std::vector<std::string>{"Do you want to reset 3D Model"});
    EXPECT_TRUE(frame->CellSetupTarget().empty());
    // A second report without a pending edit is ignored.
    boxes.clear();
    ASSERT_TRUE(Report("ONCLOSE " + path));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(OpenCellPath(), path);
    EXPECT_FALSE(cells.IsCellReplaced());
}

// Edit 3D Model, and the cell-setup program saves the cell under another
// name before it closes: the project keeps its cell as it was, and the user
// hears that the saved one was not taken.
TEST_F(CellImportTest, ACellSavedUnderAnotherNameIsNotTakenAndTheBoxSaysSo)
{
    FakeCellSetup();
    fs::create_directories(folder + "R");
    const std::string cell = folder + "R/Sample.3DC";
    fs::copy_file(sample, cell);
    ASSERT_TRUE(cells.Cell().Open(cell));
    frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
    ASSERT_EQ(Arguments().front(), cell);
    const std::string before = ReadAll(cell);
    // What the program saved: the cell, changed.
    const std::string other = folder + "R/Other.3DC";
    fs::copy_file(sample, other);
    ASSERT_TRUE(ini::WriteString(other, "Scene", "ShowOrigin", "1"));

    ASSERT_TRUE(Report("ONCLOSE " + other));
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("saved the cell as " + other + ". That is not the project's cell "
                            + cell + ":"),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("did not take the saved one"), std::string::npos) << boxes[0];
    EXPECT_EQ(OpenCellPath(), cell);
    EXPECT_EQ(ReadAll(cell), before);
    EXPECT_FALSE(cells.IsCellReplaced());
    EXPECT_FALSE(frame->IsProjectModified());
    EXPECT_TRUE(frame->CellSetupTarget().empty());
}

// Cell-setup programs still open on the cell of a project closed since: what
// they report is neither taken nor said, and the program of the project open
// now is heard all the same.
TEST_F(CellImportTest, ProgramsOfAProjectClosedSinceAreNotHeard)
{
    FakeCellSetup();
    const std::string cellA = folder + "A/Sample.3DC";
    const std::string cellB = folder + "B/Sample.3DC";
    for (const std::string &cell : {cellA, cellB}) {
        fs::create_directories(fs::path(cell).parent_path());
        fs::copy_file(sample, cell);
    }
    const std::string copyA = folder + "A/Copy.3DC";
    fs::copy_file(sample, copyA);
    ASSERT_TRUE(cells.Cell().Open(cellA));
    frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
    ASSERT_EQ(frame->CellSetupTarget(), cellA);

    // Project B opened since; A's program reports its cell, or a copy it saved.
    ASSERT_TRUE(cells.Cell().Open(cellB));
    for (const std::string &reported : {cellA, copyA}) {
        SCOPED_TRACE(reported);
        ASSERT_TRUE(Report("ONCLOSE " + reported));
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(OpenCellPath(), cellB);
        EXPECT_FALSE(cells.IsCellReplaced());
    }

    // Edit 3D Model in B starts B's program; then A's closes after a save.
    frame->Router().execute(cmd::ID_FILE_EDIT_3D_MODEL);
    ASSERT_EQ(frame->CellSetupTarget(), cellB);
    ASSERT_TRUE(Report("ONCLOSE " + cellA));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(frame->CellSetupTarget(), cellB);
    // B's program is still heard.
    answers = {platform::IDCANCEL};
    ASSERT_TRUE(Report("ONCLOSE " + cellB));
    EXPECT_EQ(boxes, std::vector<std::string>{"Do you want to reset 3D Model"});
    EXPECT_TRUE(frame->CellSetupTarget().empty());
    EXPECT_EQ(OpenCellPath(), cellB);
}

TEST_F(CellImportTest, MalformedOrUnaskedReportsChangeNothing)
{
    FakeCellSetup();
    const std::string other = Cell("Other.3DC", "100");
    // Nothing pending: even a well-formed report imports nothing.
    ASSERT_TRUE(Report("ONCLOSE " + other));
    EXPECT_EQ(cells.MainCellFrame(), nullptr);

    const std::string reports[] = {
        "ONCLOSE",              // no blank, no path
        "ONCLOSE ",             // no path
        "ONCLOSEX " + other,    // another word
        "SAVED " + other,       //
        "ONCLOSE " + folder + "missing.3DC",
    };
    for (const std::string &text : reports) {
        SCOPED_TRACE(text);
        frame->OnEdit3DModel();
        EXPECT_EQ(frame->CellSetupTarget(), "NEW");
        ASSERT_TRUE(Report(text));
        EXPECT_TRUE(frame->CellSetupTarget().empty());
        EXPECT_EQ(cells.MainCellFrame(), nullptr);
        EXPECT_TRUE(boxes.empty());
    }
    // Busy: the target is spent, nothing imported.
    frame->OnEdit3DModel();
    frame->SetBusy(true);
    ASSERT_TRUE(Report("ONCLOSE " + other));
    frame->SetBusy(false);
    EXPECT_TRUE(frame->CellSetupTarget().empty());
    EXPECT_EQ(cells.MainCellFrame(), nullptr);
}

TEST_F(CellImportTest, ASetupProgramThatCannotStartIsReported)
{
    frame->SetCellSetupProgram(folder + "no-such-program");
    frame->OnEdit3DModel();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, 20), "(2)Error to launch " + folder.substr(0, 1));
    EXPECT_NE(boxes[0].find("no-such-program \"NEW\" HWND"), std::string::npos);
    EXPECT_TRUE(frame->CellSetupTarget().empty());
}

TEST_F(CellImportTest, TheAlwaysOnTopFlagFollowsTheSecondInstancesWish)
{
    const bool start = frame->IsAlwaysOnTop();
    for (int wish : {1, 1, 0, 0, 1}) {
        frame->OnTopMost(wish);
        EXPECT_EQ(frame->IsAlwaysOnTop(), wish != 0);
    }
    frame->OnTopMost(start ? 1 : 0);
}

} // namespace
