// Saves of the shipped program killed half way: each save runs in a process
// of its own that is killed as it is about to put its nth file in place (as a
// power cut or an out-of-memory kill would), then the next start of the
// program runs in another. After it, the project is its old files or the new
// ones, all alike, and nothing the save made on its way is left; a file that
// another program saved after the killed save is never put back, and
// nothing at a journal's name holds the start.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../common/KilledSave.h"
#include "../common/RandomCases.h"

#include "platform/files/FileFaults.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/SaveGuard.h"
#include "platform/sim3d/Lx3DSimControl.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QCryptographicHash>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using killed_save::Files;
using killed_save::FilesIn;
using killed_save::InChild;
using killed_save::KillAtRename;

// How a child ended besides a kill.
constexpr int kDone = 0;
constexpr int kNoDisplay = 77;
constexpr int kFailed = killed_save::kFailed;

std::string Sha256(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// File > Save, or File > Save As to Renamed.WS beside the sample.
enum class Save { Plain, AsNewName };

// The sample opened in home, a position taught anew and a line added to the
// program, the sample's files kept in oldCopy, then the save with this
// process killed at its nth rename (0: never).
int ChangeAndSave(const std::string &home, Save save, int nth, const fs::path &oldCopy)
{
    SampleSession session(home); // its home before the application reads it
    if (!AppWithOpenGL())
        return kNoDisplay;
    if (const std::string problem = session.OpenSample(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kFailed;
    }
    const fs::path folder = fs::path(home) / "work" / "Sample";
    fs::remove_all(oldCopy);
    fs::copy(folder, oldCopy);
    const int32_t xyz[6] = {600000, -162230, 42610, 0, -33750, 165410};
    if (::Teach("LDRXA", 5, xyz, 6, 0) != 1)
        return kFailed;
    CProgramView *view = session.app.Programs()->GetProgramView();
    view->Lines().push_back(view->Lines().back());
    view->OnUpdate();
    session.frame->SetProjectModified(1);
    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    const std::string renamed = (folder / "Renamed.WS").string();
    session.app.SetFileDialog([renamed](bool, const std::string &, const std::string &,
                                        const std::string &) { return renamed; });
    KillAtRename plan(home, nth);
    files::SetFaultPlan(&plan);
    const bool ran = session.frame->Router().execute(
        save == Save::Plain ? cmd::ID_FILE_SAVE_PROJ : cmd::ID_FILE_SAVE_AS_PROJ);
    files::SetFaultPlan(nullptr);
    for (const std::string &text : texts)
        std::fprintf(stderr, "box: %s\n", text.c_str());
    return ran && texts.empty() ? kDone : kFailed;
}

// Where the next start writes the texts of its boxes, one after another.
fs::path StartBoxesFile(const std::string &home) { return fs::path(home) / "start-boxes.txt"; }
constexpr char kBoxEnd[] = "\n--- end of box ---\n";

// The boxes the last next start showed.
std::vector<std::string> StartBoxes(const std::string &home)
{
    std::ifstream in(StartBoxesFile(home), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> boxes;
    for (size_t at = 0, end; (end = all.find(kBoxEnd, at)) != std::string::npos;
         at = end + std::strlen(kBoxEnd))
        boxes.push_back(all.substr(at, end - at));
    return boxes;
}

// The next start of the program; its boxes are written for the test to
// read. Fails when it showed a box, or with a box to show, when it did not
// show that one box (holding all of these texts); "any" takes any boxes.
int NextStart(const std::string &home, const std::vector<std::string> &box = {})
{
    SampleSession session(home); // its home before the application reads it
    if (!AppWithOpenGL())
        return kNoDisplay;
    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    const bool started = session.Start({"kestrane", "/S"});
    {
        std::ofstream out(StartBoxesFile(home), std::ios::binary | std::ios::trunc);
        for (const std::string &text : texts)
            out << text << kBoxEnd;
    }
    if (!started)
        return kFailed;
    for (const std::string &text : texts)
        std::fprintf(stderr, "box: %s\n", text.c_str());
    if (box == std::vector<std::string>{"any"})
        return kDone;
    if (box.empty())
        return texts.empty() ? kDone : kFailed;
    if (texts.size() != 1)
        return kFailed;
    for (const std::string &part : box)
        if (texts.front().find(part) == std::string::npos)
            return kFailed;
    return kDone;
}

// What the start says of a save cut short that it undid.
constexpr char kUndone[] = "A save cut short was undone: these files are back as they were";

// The user's data folder, where both programs keep their save journals.
std::string JournalFolder(const std::string &home)
{
    HermeticHome own(home);
    return GetDataAppFolder(kAppFolderName, false);
}

// What the setup program's save in a process of its own does.
enum class SetupSave {
    Whole,     // as a user's
    Pretended, // planted fault: success said, nothing saved
};

// The cell-setup program's save of a cell (the engine it saves with), in a
// process of its own: the cell read, its first object moved, the cell saved
// with the sections the setup program writes beside the scene, the process
// killed at the nth rename below home (0: never). Fails when the save failed
// or had something to say.
int SaveCellAsTheSetupProgramDoes(const std::string &home, const std::string &cell, int nth = 0,
                                  SetupSave how = SetupSave::Whole)
{
    if (how == SetupSave::Pretended)
        return kDone;
    const std::string journals = JournalFolder(home);
    sim3d::Lx3DSimControl control;
    if (control.LoadScene(cell) != 1 || control.Objects().empty()) {
        std::fprintf(stderr, "the cell was not read\n");
        return kFailed;
    }
    const int16_t first = int16_t(control.Objects().front()->record.index);
    float x = 0, y = 0, z = 0, angle = 0;
    if (control.GetPlacement(first, &x, &y, &z, &angle) != 1
        || control.SetPlacement(first, x + 0.25, y, z, angle) != 1) {
        std::fprintf(stderr, "object %d was not moved\n", first);
        return kFailed;
    }
    // Outside the project's folder, where a kill may leave it.
    const std::string old = home + "/setup-before.3DC";
    std::filesystem::copy_file(cell, old, std::filesystem::copy_options::overwrite_existing);
    files::Recovery recovery;
    const auto keys = [&old](const std::string &file) {
        for (const std::string &section : ini::SectionNames(old)) {
            if (ini::HasSection(file, section) || section == "CAMERAPOS")
                continue;
            for (const auto &[key, value] : ini::SectionEntries(old, section))
                if (!ini::WriteString(file, section, key, value))
                    return false;
        }
        return true;
    };
    KillAtRename plan(home, nth);
    files::SetFaultPlan(&plan);
    const int16_t saved = control.SaveCell(cell, keys, journals, &recovery);
    files::SetFaultPlan(nullptr);
    std::filesystem::remove(old);
    if (const std::string text = recovery.Text("failed: "); !text.empty())
        std::fprintf(stderr, "box: %s\n", text.c_str());
    if (saved != 1)
        std::fprintf(stderr, "the cell was not saved: %s\n", std::strerror(errno));
    // Finishing a dead save may undo it, which is said; nothing else is.
    const bool quiet = recovery.failure.empty() && recovery.changed.empty()
                       && recovery.lost.empty() && recovery.unreadable.empty();
    return saved == 1 && quiet ? kDone : kFailed;
}

// The parts the processes of these tests play: each runs the test program
// started again, on the arguments it is given.
[[maybe_unused]] const bool g_roles =
    killed_save::AddRole("change-and-save",
                         [](const std::vector<std::string> &a) {
                             return a.size() == 4 ? ChangeAndSave(
                                        a[0], a[1] == "plain" ? Save::Plain : Save::AsNewName,
                                        std::stoi(a[2]), a[3])
                                                  : kFailed;
                         })
    && killed_save::AddRole(
        "next-start",
        [](const std::vector<std::string> &a) {
            return a.empty() ? kFailed : NextStart(a[0], {a.begin() + 1, a.end()});
        })
    && killed_save::AddRole("setup-save", [](const std::vector<std::string> &a) {
           if (a.size() == 2)
               return SaveCellAsTheSetupProgramDoes(a[0], a[1]);
           return a.size() == 4 ? SaveCellAsTheSetupProgramDoes(
                      a[0], a[1], std::stoi(a[2]),
                      a[3] == "pretended" ? SetupSave::Pretended : SetupSave::Whole)
                                : kFailed;
       });

// Puts bytes at path as a program that knows nothing of the journal saves:
// a new file renamed over the old one.
void ReplaceAsAnotherProgram(const fs::path &path, const std::string &bytes)
{
    const fs::path next = path.string() + "~";
    std::ofstream(next, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(next, path);
}

// Each save and start in a process of its own, in one home.
class SaveKilledTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "needs a process without an application, as ctest runs each test";
        ASSERT_TRUE(dir.isValid());
    }

    // The save not cut short, and what it changed in the sample's folder.
    void SaveWhole(Save save)
    {
        const int ended = SaveInChild(save, 0);
        if (ended == kNoDisplay)
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_EQ(ended, kDone);
        old = FilesIn(oldCopy);
        saved = FilesIn(folder);
        for (const auto &[name, bytes] : saved)
            if (!old.count(name) || old.at(name) != bytes)
                changedBySave.insert(name);
        for (const auto &entry : old)
            EXPECT_TRUE(saved.count(entry.first)) << entry.first << " was removed";
    }

    // The save killed at its nth rename, then the next start: the project is
    // its old files or the new ones, all alike, and nothing the save made on
    // its way is left. False when the save was over before its nth rename.
    bool CutAndStartAgain(Save save, int nth)
    {
        SCOPED_TRACE("killed at rename " + std::to_string(nth));
        fs::remove_all(fs::path(home) / "work");
        const int ended = SaveInChild(save, nth);
        EXPECT_TRUE(ended == kDone || ended == 128 + SIGKILL) << ended;
        EXPECT_EQ(FilesIn(oldCopy), old) << "the sample differs from one start to the next";
        // The files the dead save had put in place (or made).
        std::set<std::string> placed;
        for (const auto &[name, bytes] : FilesIn(folder))
            if (name[0] != '.' && (!old.count(name) || old.at(name) != bytes))
                placed.insert(name);
        EXPECT_EQ(InChild("next-start", {home, "any"}), kDone);
        const std::vector<std::string> boxes = StartBoxes(home);

        const Files after = FilesIn(folder);
        std::set<std::string> changed;
        for (const auto &[name, bytes] : after) {
            if (old.count(name) && old.at(name) == bytes)
                continue;
            if (!saved.count(name)) {
                ADD_FAILURE() << name << " was left";
                continue;
            }
            changed.insert(name);
            EXPECT_EQ(bytes, saved.at(name)) << name << " is neither old nor new";
        }
        for (const auto &entry : old)
            EXPECT_TRUE(after.count(entry.first)) << entry.first << " was removed";
        EXPECT_TRUE(changed.empty() || changed == changedBySave)
            << "a mixed project: " << ::testing::PrintToString(changed);
        outcomes.insert(changed.empty() ? "old" : "new");
        // A save undone is said once, naming each file put back or removed.
        if (changed.empty() && !placed.empty()) {
            EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
            if (boxes.size() == 1) {
                EXPECT_NE(boxes.front().find(kUndone), std::string::npos) << boxes.front();
                for (const std::string &name : placed)
                    EXPECT_NE(boxes.front().find((folder / name).string()), std::string::npos)
                        << name << " is not named: " << boxes.front();
            }
        } else {
            EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        }
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(home) / "data")) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".SaveAs-"), std::string::npos) << entry.path() << " was left";
        }
        return ended != kDone;
    }

    // The save killed at its nth rename, from a fresh copy of the sample.
    void KillSaveAt(int nth)
    {
        fs::remove_all(fs::path(home) / "work");
        ASSERT_EQ(SaveInChild(Save::Plain, nth), 128 + SIGKILL);
        ASSERT_EQ(FilesIn(oldCopy), old) << "the sample differs from one start to the next";
    }

    // The change and the save in a process of its own, killed at its nth
    // rename (0: never).
    int SaveInChild(Save save, int nth)
    {
        return InChild("change-and-save", {home, save == Save::Plain ? "plain" : "as",
                                           std::to_string(nth), oldCopy.string()});
    }

    // The setup program's whole save of the old cell, as every case of the
    // kills at random steps expects it.
    void SetupSaveWhole()
    {
        ASSERT_EQ(InChild("setup-save", {home, (folder / "Sample.3DC").string(), "0", "whole"}),
                  kDone);
        setupSaved = FilesIn(folder).at("Sample.3DC");
        ASSERT_NE(setupSaved, old.at("Sample.3DC")) << "the setup program's save changed nothing";
    }

    // File > Save of a fresh sample killed at its kestraneAt-th rename (past
    // its last: not killed), then the setup program's save of the cell
    // killed at its setupAt-th (0: not killed), then the next start. Empty
    // when the rule of kills held: every file of the project reads back as
    // the last save that returned success in either program (the files of a
    // save that was killed all as before it or all as it writes them), the
    // start had nothing to say and nothing the saves made on their way is
    // left; else how it was broken.
    std::string KillBothAndStartAgain(int kestraneAt, int setupAt, const char *setupSave)
    {
        fs::remove_all(fs::path(home) / "work");
        const int kestrane = SaveInChild(Save::Plain, kestraneAt);
        if (kestrane != kDone && kestrane != 128 + SIGKILL)
            return "kestrane's save ended with " + std::to_string(kestrane);
        if (FilesIn(oldCopy) != old)
            return "the sample differs from one start to the next";
        const std::string cell = (folder / "Sample.3DC").string();
        const int setup = InChild("setup-save", {home, cell, std::to_string(setupAt), setupSave});
        if (setup != kDone && setup != 128 + SIGKILL)
            return "the setup program's save ended with " + std::to_string(setup);
        const int start = InChild("next-start", {home, "any"});
        // Every state the project may be in: each save that returned
        // success in it, each one that was killed in it or not.
        std::vector<Files> allowed = {saved};
        if (kestrane != kDone) {
            allowed.push_back(saved);
            for (const std::string &name : changedBySave)
                allowed.back()[name] = old.at(name);
        }
        for (size_t i = 0, n = allowed.size(); i < n; ++i) {
            if (setup != kDone)
                allowed.push_back(allowed[i]);
            allowed[i]["Sample.3DC"] = setupSaved;
        }
        std::string broken;
        if (start != kDone)
            broken += "the next start ended with " + std::to_string(start) + "; ";
        // A save it undid is all a start may say here.
        for (const std::string &box : StartBoxes(home))
            if (box.rfind(kUndone, 0) != 0)
                broken += "the next start said: " + box + "; ";
        const Files after = FilesIn(folder);
        if (std::find(allowed.begin(), allowed.end(), after) == allowed.end()) {
            // Named against the allowed state it is nearest to.
            const auto differing = [&after](const Files &state) {
                std::vector<std::string> names;
                for (const auto &[name, bytes] : after)
                    if (!state.count(name) || state.at(name) != bytes)
                        names.push_back(name);
                for (const auto &entry : state)
                    if (!after.count(entry.first))
                        names.push_back(entry.first);
                return names;
            };
            std::vector<std::string> names = differing(allowed.front());
            for (const Files &state : allowed)
                if (differing(state).size() < names.size())
                    names = differing(state);
            broken += "the project is no state its saves allow:";
            for (const std::string &name : names) {
                const std::string bytes = after.count(name) ? after.at(name) : std::string();
                if (!after.count(name))
                    broken += " " + name + " was removed;";
                else if (!saved.count(name))
                    broken += " " + name + " was left;";
                else if (name == "Sample.3DC" && bytes == setupSaved)
                    broken += " " + name + " as the setup program saved it;";
                else if (bytes == old.at(name))
                    broken += " " + name + " old;";
                else if (bytes == saved.at(name))
                    broken += " " + name + " as kestrane saved it;";
                else
                    broken += " " + name + " neither old nor saved;";
            }
        }
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(home) / "data"))
            if (entry.path().filename().string().find(".SaveAs-") != std::string::npos)
                broken += " " + entry.path().string() + " was left;";
        return broken;
    }

    // Nothing the saves made on their way is left in the project's folder
    // or beside the journals.
    void NothingLeftOnTheWay()
    {
        for (const auto &entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " was left";
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(home) / "data"))
            EXPECT_EQ(entry.path().filename().string().find(".SaveAs-"), std::string::npos)
                << entry.path() << " was left";
    }

    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    const fs::path folder = fs::path(home) / "work" / "Sample";
    const fs::path oldCopy = fs::path(home) / "old";
    Files old;
    Files saved;
    std::set<std::string> changedBySave;
    std::set<std::string> outcomes;
    std::string setupSaved; // the setup program's whole save of the old cell
};

// File > Save of the sample killed at its 1st, 2nd, 3rd ... rename. The
// save that is not cut writes what a plain save of this change has always
// written.
TEST_F(SaveKilledTest, APlainSaveKilledAtAnyRenameIsAllOrNothingAfterTheNextStart)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    EXPECT_EQ(changedBySave, (std::set<std::string>{"Sample.KRP", "Sample.PNT", "Sample.WS"}));
    const std::map<std::string, std::string> expected = {
        {"Sample.KRP", "f18950bdb7253e1033c984c4c4ac38a62dfce1641e05efa5c163da6c2afcff9b"},
        {"Sample.PNT", "ced92c573e77b12527c52ecb337fcbacdbd123c0db1b413a6b86966e46c3188a"},
        {"Sample.WS", "8fd88c45e98de256c93adeb23bff0140f5cf1c8b5e1edba5e7f3e2b17368ed44"}};
    for (const auto &[name, hash] : expected)
        EXPECT_EQ(Sha256(saved.at(name)), hash) << name;
    for (int nth = 1; CutAndStartAgain(Save::Plain, nth) && !HasFailure(); ++nth) {
    }
    // Kills early and late: both ends were met.
    EXPECT_EQ(outcomes, (std::set<std::string>{"new", "old"}));
}

// Save As killed at its first rename, as its journal is put in place: the
// next start leaves neither the new project nor the journal's temporary file.
TEST_F(SaveKilledTest, ASaveAsKilledAsItsJournalIsPutInPlaceLeavesNothingAfterTheNextStart)
{
    SaveWhole(Save::AsNewName);
    if (IsSkipped() || HasFailure())
        return;
    EXPECT_TRUE(CutAndStartAgain(Save::AsNewName, 1));
    EXPECT_EQ(outcomes, std::set<std::string>{"old"});
}

// File > Save killed once it has kept the project's files (at its 2nd
// rename, before any file is replaced, and at its 5th, with the program and
// positions replaced), then the cell-setup program saves the project's cell
// in a process of its own: that save first finishes the dead one, so the
// next start finds nothing to undo, and the cell is the one last saved.
TEST_F(SaveKilledTest, ACellSavedByTheSetupProgramAfterADeadSaveIsKeptByTheNextStart)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    const fs::path cell = folder / "Sample.3DC";
    for (const int nth : {2, 5}) {
        SCOPED_TRACE("killed at rename " + std::to_string(nth));
        KillSaveAt(nth);
        if (HasFailure())
            return;
        ASSERT_EQ(InChild("setup-save", {home, cell.string()}), kDone);
        const std::string setupSaved = FilesIn(folder).at("Sample.3DC");
        ASSERT_NE(setupSaved, old.at("Sample.3DC")) << "the setup program's save changed nothing";
        EXPECT_EQ(InChild("next-start", {home}), kDone);
        Files after = FilesIn(folder);
        EXPECT_EQ(after.at("Sample.3DC"), setupSaved) << "the setup program's save was undone";
        after.erase("Sample.3DC");
        Files expected = old;
        expected.erase("Sample.3DC");
        EXPECT_EQ(after, expected) << "the dead save was not undone";
        NothingLeftOnTheWay();
    }
}

// File > Save killed, then a file of the project replaced by a program that
// knows nothing of the save (an editor, a copy): the next start undoes the
// dead save except over that file, which stays as it was saved last, and
// says so in one box that names it. Table: the file, and the rename that
// killed the save (the cell is kept but never replaced by this save; the
// program is replaced before the 3rd rename).
TEST_F(SaveKilledTest, AFileChangedAfterADeadSaveIsLeftAsItIsByTheNextStartWhichSaysSo)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    const std::pair<const char *, int> cases[] = {{"Sample.3DC", 2}, {"Sample.KRP", 3}};
    for (const auto &[name, nth] : cases) {
        SCOPED_TRACE(std::string(name) + " replaced after a kill at rename " + std::to_string(nth));
        KillSaveAt(nth);
        if (HasFailure())
            return;
        const fs::path changed = folder / name;
        const std::string bytes = old.at(name) + "\r\n; saved by another program\r\n";
        ReplaceAsAnotherProgram(changed, bytes);
        EXPECT_EQ(InChild("next-start", {home, "changed after", changed.string()}), kDone);
        Files after = FilesIn(folder);
        EXPECT_EQ(after.at(name), bytes) << name << " was put back over a later save";
        after.erase(name);
        Files expected = old;
        expected.erase(name);
        EXPECT_EQ(after, expected) << "the dead save was not undone";
        NothingLeftOnTheWay();
    }
}

// File > Save killed with the program and positions replaced (at its 5th
// rename), then the next start cannot reach the project's folder: renamed,
// or a disk not mounted yet (its mount point stands empty). The start keeps
// the journal and says so; once the folder is back, the start after undoes
// the dead save there and says which files it put back.
TEST_F(SaveKilledTest, ADeadSaveWhoseFolderCannotBeReachedIsUndoneWhenItIsBack)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    const fs::path away = fs::path(home) / "work" / "Sample-away";
    for (const bool mountPoint : {false, true}) {
        SCOPED_TRACE(mountPoint ? "an empty mount point" : "the folder renamed");
        KillSaveAt(5);
        if (HasFailure())
            return;
        const Files placed = FilesIn(folder);
        fs::rename(folder, away);
        if (mountPoint)
            fs::create_directory(folder);
        EXPECT_EQ(InChild("next-start", {home, "cannot be reached", "kept for a later start"}),
                  kDone);
        bool kept = false;
        for (const auto &entry : fs::directory_iterator(JournalFolder(home)))
            kept = kept || entry.path().filename().string().rfind(".SaveAs-", 0) == 0;
        EXPECT_TRUE(kept) << "the journal was dropped";
        if (mountPoint)
            fs::remove(folder);
        fs::rename(away, folder);
        EXPECT_EQ(FilesIn(folder), placed) << "the unreached folder changed";
        EXPECT_EQ(InChild("next-start", {home, kUndone, (folder / "Sample.KRP").string(),
                                         (folder / "Sample.PNT").string()}),
                  kDone);
        EXPECT_EQ(FilesIn(folder), old) << "the dead save was not undone";
        NothingLeftOnTheWay();
    }
}

// File > Save killed with the program and positions replaced, then the old
// program kept for the undo is removed (by hand, a cleaner): the next start
// does not take it for one never kept; it puts the positions back, leaves
// the program as the cut save wrote it, and says both, once.
TEST_F(SaveKilledTest, AKeptOldFileThatIsGoneIsSaidNotTakenForOneNeverKept)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    KillSaveAt(5);
    if (HasFailure())
        return;
    int removed = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".Sample.KRP.saveas-", 0) == 0)
            removed += fs::remove(entry.path()) ? 1 : 0;
    ASSERT_EQ(removed, 1);
    const std::string program = FilesIn(folder).at("Sample.KRP");
    EXPECT_EQ(InChild("next-start", {home, "the old file kept for each is gone",
                                     (folder / "Sample.KRP").string(), kUndone,
                                     (folder / "Sample.PNT").string()}),
              kDone);
    const Files after = FilesIn(folder);
    EXPECT_EQ(after.at("Sample.KRP"), program) << "the program the cut save wrote changed";
    EXPECT_EQ(after.at("Sample.PNT"), old.at("Sample.PNT")) << "the positions were not put back";
    NothingLeftOnTheWay();
}

// A journal damaged so that it cannot be read as one (its save killed after
// it kept the project's files): the start neither drops it nor leaves the
// kept files unsaid; it keeps it aside and names it, once.
TEST_F(SaveKilledTest, AJournalThatCannotBeReadIsKeptAsideAndNamed)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    KillSaveAt(5);
    if (HasFailure())
        return;
    fs::path journal;
    for (const auto &entry : fs::directory_iterator(JournalFolder(home)))
        if (entry.path().filename().string().rfind(".SaveAs-", 0) == 0)
            journal = entry.path();
    ASSERT_FALSE(journal.empty());
    std::ofstream(journal, std::ios::app) << "? a line no save writes\n";
    EXPECT_EQ(InChild("next-start", {home, "cannot be read", journal.string()}), kDone);
    EXPECT_TRUE(fs::exists(journal.string() + ".unreadable")) << "the journal was dropped";
    EXPECT_EQ(InChild("next-start", {home}), kDone) << "said again";
}

// A named pipe or a device at a journal's name: the start neither waits on
// it nor reads it without end; one box names it, and the next start again.
TEST_F(SaveKilledTest, APipeOrADeviceAtAJournalsNameHoldsNoStart)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    const fs::path journals = JournalFolder(home);
    for (const char *kind : {"pipe", "device"}) {
        SCOPED_TRACE(kind);
        const fs::path journal = journals / ".SaveAs-4242-1-1.journal";
        fs::remove(journal);
        if (std::string(kind) == "pipe")
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", journal);
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(InChild("next-start", {home, journal.string()}), kDone);
        EXPECT_TRUE(fs::is_symlink(journal) || fs::is_fifo(journal)) << "it was removed";
        fs::remove(journal);
    }
}

// A journal the recovery cannot finish holds only the saves of the files it
// names: with a pipe at a journal's name (which names none), File > Save of
// the sample goes on and writes what it always writes.
TEST_F(SaveKilledTest, APipeAtAJournalsNameHoldsNoSave)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    const fs::path journal = fs::path(JournalFolder(home)) / ".SaveAs-4242-1-1.journal";
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    fs::remove_all(fs::path(home) / "work");
    EXPECT_EQ(SaveInChild(Save::Plain, 0), kDone) << "the save was refused or said something";
    EXPECT_TRUE(FilesIn(folder) == saved) << "the save did not write what it always writes";
    EXPECT_TRUE(fs::is_fifo(journal)) << "it was removed";
    fs::remove(journal);
}

// Kills at random steps of both programs' saves: kestrane's File > Save of
// the sample, then the cell-setup program's save of its cell beside it (the
// step may fall in that save's finishing of the dead one), then the next
// start; the rule of kills holds in every case.
TEST_F(SaveKilledTest, KillsAtRandomStepsOfBothProgramsSavesLeaveTheLastSavesThatSaidSuccess)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    SetupSaveWhole();
    const RandomCases cases(104, 3);
    for (int n = cases.first; n < cases.first + cases.count && !HasFailure(); ++n) {
        std::mt19937 engine = cases.CaseEngine(n);
        // Draws past a save's last rename let that save end whole.
        const int kestraneAt = 1 + int(engine() % 9);
        const int setupAt = int(engine() % 8);
        EXPECT_EQ(KillBothAndStartAgain(kestraneAt, setupAt, "whole"), "")
            << "kestrane killed at rename " << kestraneAt << ", the setup program at " << setupAt
            << "; " << cases.ReplayCase(n);
    }
}

// The rule is seen failing: a setup program that says its save succeeded
// and saved nothing (a planted fault) leaves the old cell, which the rule
// names.
TEST_F(SaveKilledTest, TheRuleOfKillsFailsOnASaveThatSaidSuccessAndSavedNothing)
{
    SaveWhole(Save::Plain);
    if (IsSkipped() || HasFailure())
        return;
    SetupSaveWhole();
    EXPECT_EQ(KillBothAndStartAgain(2, 0, "pretended"),
              "the project is no state its saves allow: Sample.3DC old;");
}

// The processes these tests start play their parts here.
TEST(KilledSaveChild, DISABLED_PlaysItsRole) { killed_save::PlayRole(); }

} // namespace
