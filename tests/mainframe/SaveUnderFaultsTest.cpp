// Every save of the shipped program on a copy of the sample, under a file
// system that fails its 1st, 2nd, 3rd ... write step (as a full disk, a
// failing disk or a read-only one would), until the save goes through. After
// each failure: one box names the file and the system's reason, every file is
// its old bytes or its new whole bytes, nothing new is left beside them, and
// the project still names its own files. The save that goes through writes a
// project that opens again with what was saved.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"

#include "../common/FailingDisk.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "operation/DlgSetParamEx.h"
#include "shell/NeighbourServices.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

constexpr int kDeadlineMs = 60000;
using failing_disk::FailAt;
using failing_disk::Failure;
using failing_disk::kFailures;
using failing_disk::PlanInForce;
using failing_disk::Snapshot;
using failing_disk::Take;

class SaveUnderFaultsTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_EQ(OpenSample(), "");
        work = fs::path(home.path()) / "work";
        sample = work / "Sample" / "Sample.WS";
        ScriptBoxes(texts, answers);
    }

    // A change of the user's in each of the project's documents: a line at
    // the end of the program, and the project marked modified.
    void Change()
    {
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr);
        if (view->Lines().size() == shippedLines) {
            view->Lines().push_back(view->Lines().back());
            view->OnUpdate();
        }
        frame->SetProjectModified(1);
    }

    // Runs act under the failure at each step until it goes through, and holds
    // each failed step to the rules: one box after the command's questions,
    // naming the file and the reason; then kept() for what the command keeps
    // as it was. Afterwards every file is its old bytes or the new ones.
    // Only steps below root fail (by default every file of the user's).
    void UnderEveryStep(const Failure &failure, const std::function<void()> &act,
                        const std::function<void()> &kept, size_t questions = 0,
                        std::string root = {})
    {
        if (root.empty())
            root = home.path();
        const Snapshot before = Take(home.path());
        std::vector<Snapshot> afterFailures;
        for (int nth = 1; nth <= failing_disk::kMostSteps; ++nth) {
            SCOPED_TRACE("failing step " + std::to_string(nth));
            texts.clear();
            FailAt plan(root, nth, failure.error, failure.lasting);
            {
                PlanInForce inForce(plan);
                act();
                Pump(20);
            }
            if (!plan.Hit()) {
                EXPECT_EQ(texts.size(), questions) << ::testing::PrintToString(texts);
                EXPECT_EQ(failing_disk::LeftBroken(before, afterFailures, Take(home.path())),
                          std::vector<std::string>{});
                return;
            }
            SCOPED_TRACE(plan.First());
            ASSERT_EQ(texts.size(), questions + 1) << ::testing::PrintToString(texts);
            const std::string &box = texts.back();
            EXPECT_NE(box.find(std::strerror(failure.error)), std::string::npos) << box;
            EXPECT_NE(box.find(plan.FileName()), std::string::npos) << box;
            // The recent list is written once the save is done: its failure
            // leaves the save done.
            if (plan.FileName() != "KSTR.INI") {
                kept();
                afterFailures.push_back(Take(home.path()));
            }
            if (::testing::Test::HasFailure())
                return; // the first broken step says enough
        }
        ADD_FAILURE() << "the command never went through";
    }

    // A project save under each failure: the project stays open under its own
    // name, and what the save that goes through wrote opens again with the
    // changed program. save(round) saves the project that expected(round)
    // names; questions is how many boxes the command asks before it saves.
    void EverySaveFails(const std::function<void(int)> &save,
                        const std::function<fs::path(int)> &expected, size_t questions = 0)
    {
        for (int round = 0; round < int(std::size(kFailures)); ++round) {
            SCOPED_TRACE(kFailures[round].name);
            view = app.Programs()->GetProgramView();
            ASSERT_NE(view, nullptr);
            shippedLines = view->Lines().size();
            const std::string project = app.ProjectPath();
            UnderEveryStep(
                kFailures[round],
                [&] {
                    Change();
                    save(round);
                },
                [&] {
                    ASSERT_TRUE(app.IsProjectOpen());
                    EXPECT_EQ(app.ProjectPath(), project);
                },
                questions);
            if (::testing::Test::HasFailure())
                return;
            texts.clear();
            ASSERT_EQ(app.OpenProject(expected(round).string()), 1)
                << ::testing::PrintToString(texts);
            ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); },
                                  kDeadlineMs));
            EXPECT_EQ(texts, std::vector<std::string>{});
            ASSERT_NE(app.Programs()->GetProgramView(), nullptr);
            EXPECT_EQ(app.Programs()->GetProgramView()->Lines().size(), shippedLines + 1);
        }
    }

    void SaveAs(const fs::path &path)
    {
        app.SetFileDialog([path](bool, const std::string &, const std::string &,
                                 const std::string &) { return path.string(); });
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_AS_PROJ));
    }

    fs::path work;
    fs::path sample;
    size_t shippedLines = 0;
    std::vector<std::string> texts;
    std::deque<int> answers;
};

TEST_F(SaveUnderFaultsTest, Save)
{
    EverySaveFails([this](int) { ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ)); },
                   [this](int) { return sample; });
}

TEST_F(SaveUnderFaultsTest, SaveAsANewName)
{
    const auto target = [this](int round) {
        return work / "Sample" / ("Renamed" + std::to_string(round) + ".WS");
    };
    EverySaveFails([this, target](int round) { SaveAs(target(round)); }, target);
}

TEST_F(SaveUnderFaultsTest, SaveAsTheProjectsOwnName)
{
    EverySaveFails([this](int) { SaveAs(sample); }, [this](int) { return sample; });
}

// Closing the modified project and answering Yes to its question: a save
// that fails keeps the project open.
TEST_F(SaveUnderFaultsTest, TheCloseQuestionsYes)
{
    EverySaveFails(
        [this](int) {
            answers = {platform::IDYES};
            ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_CLOSE_PROJ));
        },
        [this](int) { return sample; }, 1);
}

// The Set Parameters window's Save, Save As and Apply, with the sets' folder
// failing: a failed one leaves every file of the sets whole, the set selected
// as it was, and no half set of a new name.
TEST_F(SaveUnderFaultsTest, TheParameterSets)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters)));
    ASSERT_NE(editor, nullptr);
    for (int round = 0; round < int(std::size(kFailures)); ++round) {
        SCOPED_TRACE(kFailures[round].name);
        const std::string selected = editor->Sets().Selected();
        const auto keptSelected = [&] { EXPECT_EQ(editor->Sets().Selected(), selected); };
        const std::string sets = fs::path(editor->Sets().SetPath("$DEFAULT")).parent_path();
        {
            SCOPED_TRACE("Save");
            UnderEveryStep(kFailures[round], [&] { editor->OnSave(); }, keptSelected, 0, sets);
        }
        {
            SCOPED_TRACE("Apply");
            UnderEveryStep(kFailures[round], [&] { editor->OnApply(); }, keptSelected, 0, sets);
        }
        {
            SCOPED_TRACE("Save As");
            const std::string name = "MYSET" + std::to_string(round);
            UnderEveryStep(kFailures[round], [&] { editor->SaveAs(name); }, keptSelected, 0, sets);
            EXPECT_EQ(editor->Sets().Selected(), name);
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
