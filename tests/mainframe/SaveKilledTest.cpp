// Saves of the shipped program killed half way: each save runs in a process
// of its own that is killed as it is about to put its nth file in place (as a
// power cut or an out-of-memory kill would), then the next start of the
// program runs in another. After it, the project is its old files or the new
// ones, all alike, and nothing the save made on its way is left.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../common/KilledSave.h"

#include "platform/files/FileFaults.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QCryptographicHash>

#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// The next start of the program; fails when it showed a box.
int NextStart(const std::string &home)
{
    SampleSession session(home); // its home before the application reads it
    if (!AppWithOpenGL())
        return kNoDisplay;
    std::vector<std::string> texts;
    std::deque<int> answers;
    ScriptBoxes(texts, answers);
    if (!session.Start({"kestrane", "/S"}))
        return kFailed;
    for (const std::string &text : texts)
        std::fprintf(stderr, "box: %s\n", text.c_str());
    return texts.empty() ? kDone : kFailed;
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
        const int ended = InChild([&] { return ChangeAndSave(home, save, 0, oldCopy); });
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
        const int ended = InChild([&] { return ChangeAndSave(home, save, nth, oldCopy); });
        EXPECT_TRUE(ended == kDone || ended == 128 + SIGKILL) << ended;
        EXPECT_EQ(FilesIn(oldCopy), old) << "the sample differs from one start to the next";
        EXPECT_EQ(InChild([&] { return NextStart(home); }), kDone);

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
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(home) / "data")) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".SaveAs-"), std::string::npos) << entry.path() << " was left";
        }
        return ended != kDone;
    }

    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    const fs::path folder = fs::path(home) / "work" / "Sample";
    const fs::path oldCopy = fs::path(home) / "old";
    Files old;
    Files saved;
    std::set<std::string> changedBySave;
    std::set<std::string> outcomes;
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

} // namespace
