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

    // Runs save under each failure at each step until it goes through, and
    // holds every outcome to the rules. save(round) saves the project that
    // expected(round) names; opened again it must hold the changed program.
    // questions is how many boxes the command asks before it saves.
    void EverySaveFails(const std::function<void(int)> &save,
                        const std::function<fs::path(int)> &expected, size_t questions = 0)
    {
        for (int round = 0; round < int(std::size(kFailures)); ++round) {
            const Failure &failure = kFailures[round];
            SCOPED_TRACE(failure.name);
            view = app.Programs()->GetProgramView();
            ASSERT_NE(view, nullptr);
            shippedLines = view->Lines().size();
            Change();
            const std::string project = app.ProjectPath();
            const Snapshot before = Take(home.path());
            std::vector<Snapshot> afterFailures;
            bool done = false;
            for (int nth = 1; nth <= failing_disk::kMostSteps && !done; ++nth) {
                SCOPED_TRACE("failing step " + std::to_string(nth));
                Change();
                texts.clear();
                FailAt plan(home.path(), nth, failure.error, failure.lasting);
                {
                    PlanInForce inForce(plan);
                    save(round);
                    Pump(20);
                }
                if (!plan.Hit()) {
                    done = true;
                    break;
                }
                SCOPED_TRACE(plan.First());
                // One box, naming the file and the reason.
                ASSERT_EQ(texts.size(), questions + 1) << ::testing::PrintToString(texts);
                const std::string &box = texts.back();
                EXPECT_NE(box.find(std::strerror(failure.error)), std::string::npos) << box;
                EXPECT_NE(box.find(plan.FileName()), std::string::npos) << box;
                // The project and its documents stay as they were.
                ASSERT_TRUE(app.IsProjectOpen());
                EXPECT_EQ(app.ProjectPath(), project);
                afterFailures.push_back(Take(home.path()));
                if (::testing::Test::HasFailure())
                    return; // the first broken step says enough
            }
            ASSERT_TRUE(done) << "the save never went through";
            EXPECT_EQ(texts.size(), questions) << ::testing::PrintToString(texts);
            EXPECT_EQ(failing_disk::LeftBroken(before, afterFailures, Take(home.path())),
                      std::vector<std::string>{});
            if (::testing::Test::HasFailure())
                return;
            // What the save wrote opens again, with the change in it.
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

} // namespace
