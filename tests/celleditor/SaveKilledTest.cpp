// Save As of the cell-setup program killed half way, then its next start,
// each in a process of its own. After the start the cell's folder holds the
// old cell and, under the new name, nothing or the whole new cell; nothing
// the save made on its way is left there or in the user's data; nothing at a
// journal's name holds the start.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "tests/common/KilledSave.h"

#include "platform/files/FolderUtils.h"
#include "platform/ui/CommandRouter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using killed_save::Files;
using killed_save::FilesIn;
using killed_save::InChild;
using killed_save::KillAtRename;

// The program's side, in a process of its own: the shipped catalogue and an
// application object on the test's folder, as the test's set-up makes them
// (the folders' variables come with the environment).
struct ProgramInItsOwnProcess
{
    explicit ProgramInItsOwnProcess(const std::string &dir)
    {
        UseShippedCatalogue(app, dir, nextSavePath);
        app.m_programFolder = dir;
        app.m_dataFolder = GetDataAppFolder(app.m_folderName, false);
    }
    BoxRecorder boxes;
    ModalAnswers dialogs;
    CTolVanderApp app;
    std::string nextSavePath;
};

// File > Save As of cell to second, the process killed at the save's nth
// rename below dir (0: never).
int SaveAsKilledAt(const std::string &dir, const std::string &cell, const std::string &second,
                   int nth)
{
    ProgramInItsOwnProcess program(dir);
    CTolVanderDoc doc;
    CMainFrame frame(&doc);
    if (!frame.Created() || !doc.OnOpenDocument(cell))
        return killed_save::kFailed;
    program.nextSavePath = second;
    KillAtRename plan(dir, nth);
    files::SetFaultPlan(&plan);
    const bool ran = frame.Router().execute(cmd::ID_FILE_SAVE_AS);
    files::SetFaultPlan(nullptr);
    return ran && doc.CellPath() == second && program.boxes.boxes.empty() ? 0
                                                                          : killed_save::kFailed;
}

// The program's start with cell; with a journal, fails unless one box named
// it.
int StartWith(const std::string &dir, const std::string &cell, const std::string &journal)
{
    ProgramInItsOwnProcess program(dir);
    const bool started = program.app.InitInstance({cell});
    for (const std::string &box : program.boxes.boxes)
        std::fprintf(stderr, "box: %s\n", box.c_str());
    if (journal.empty())
        return started ? 0 : killed_save::kFailed;
    return started && program.boxes.boxes.size() == 1
                   && program.boxes.boxes.front().find(journal) != std::string::npos
               ? 0
               : killed_save::kFailed;
}

// The parts the processes of these tests play, in the test program started
// again.
[[maybe_unused]] const bool g_roles =
    killed_save::AddRole("save-as",
                         [](const std::vector<std::string> &a) {
                             return a.size() == 4
                                        ? SaveAsKilledAt(a[0], a[1], a[2], std::stoi(a[3]))
                                        : killed_save::kFailed;
                         })
    && killed_save::AddRole("start", [](const std::vector<std::string> &a) {
           return a.size() == 3 ? StartWith(a[0], a[1], a[2]) : killed_save::kFailed;
       });

class SaveKilled : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        // The next start finds the user's folders below the test's own.
        setenv("HOME", dir.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (dir / "Documents").c_str(), 1);
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        app.m_dataFolder = GetDataAppFolder(app.m_folderName, false);
        fs::create_directories(app.m_dataFolder);
        fs::create_directories(folder);
        WriteFile(cell, ReadFile(ShippedSampleCell()));
    }

    // File > Save As of the sample to Second.3DC, killed at the save's nth
    // rename (0: never).
    int SaveAsKilledAt(int nth)
    {
        return InChild("save-as", {dir.path(), cell, second, std::to_string(nth)});
    }

    // The next start of the program, with the sample cell.
    int NextStart() { return InChild("start", {dir.path(), cell, ""}); }

    const std::string folder = dir / "Cells";
    const std::string cell = dir / "Cells/Sample.3DC";
    const std::string second = dir / "Cells/Second.3DC";
};

// Killed at each rename of the save in turn: the journal put in place, the
// cell's settings put into its new file, the new file put in place, the
// save marked complete, and the settings written after it.
TEST_F(SaveKilled, ASaveAsKilledAtAnyRenameLeavesTheOldCellOrTheNewOneAndNothingHidden)
{
    ASSERT_EQ(SaveAsKilledAt(0), 0);
    const Files whole = FilesIn(folder);
    ASSERT_EQ(whole.size(), 2u) << ::testing::PrintToString(whole);
    const std::string old = whole.at("Sample.3DC");
    const std::string saved = whole.at("Second.3DC");
    std::set<std::string> outcomes;
    for (int nth = 1; nth < 20; ++nth) {
        SCOPED_TRACE("killed at rename " + std::to_string(nth));
        fs::remove(second);
        const int ended = SaveAsKilledAt(nth);
        ASSERT_TRUE(ended == 0 || ended == 128 + SIGKILL) << ended;
        ASSERT_EQ(NextStart(), 0);
        const Files after = FilesIn(folder);
        for (const auto &[name, bytes] : after) {
            if (name == "Sample.3DC")
                EXPECT_EQ(bytes, old) << "the old cell changed";
            else if (name == "Second.3DC")
                EXPECT_EQ(bytes, saved) << "the new cell is not whole";
            else
                ADD_FAILURE() << name << " was left";
        }
        outcomes.insert(after.count("Second.3DC") ? "new" : "old");
        for (const auto &entry : fs::recursive_directory_iterator(app.m_dataFolder))
            EXPECT_EQ(entry.path().filename().string().find(".SaveAs-"), std::string::npos)
                << entry.path() << " was left";
        if (HasFailure() || ended == 0)
            break;
    }
    // Kills early and late: both ends were met.
    EXPECT_EQ(outcomes, (std::set<std::string>{"new", "old"}));
}

// A named pipe at a journal's name: the start neither waits on it nor
// removes it, and one box names it.
TEST_F(SaveKilled, APipeAtAJournalsNameHoldsNoStart)
{
    const fs::path journal = fs::path(app.m_dataFolder) / ".SaveAs-4242-1-1.journal";
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    EXPECT_EQ(InChild("start", {dir.path(), cell, journal.string()}), 0);
    EXPECT_TRUE(fs::is_fifo(journal));
}

// The processes these tests start play their parts here.
TEST(KilledSaveChild, DISABLED_PlaysItsRole) { killed_save::PlayRole(); }

} // namespace
