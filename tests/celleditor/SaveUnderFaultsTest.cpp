// Save and Save As of the shipped sample cell under a file system that fails
// its 1st, 2nd, 3rd ... write step until the save goes through: one box names
// the file and the reason; a cell that was not saved keeps its old bytes, its
// own file and stays modified, with nothing left beside it; and the save that
// goes through writes a cell that opens again.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"
#include "tests/common/FailingDisk.h"

#include "platform/ui/CommandRouter.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using namespace cmd;
using failing_disk::FailAt;
using failing_disk::Snapshot;
using failing_disk::Take;

class SaveUnderFaults : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        project = dir / "Projects/MHJF/Sample/";
        std::filesystem::create_directories(project);
        cell = project + "Sample.3DC";
        WriteFile(cell, ReadFile(ShippedSampleCell()));
        ASSERT_TRUE(doc.OnOpenDocument(cell));
        frame->Router().refresh();
    }
    void TearDown() override { frame.reset(); }

    // Runs the command under each failure at each step until it saves.
    void EverySaveFails(int command, const std::string &target)
    {
        nextSavePath = target;
        for (const failing_disk::Failure &failure : failing_disk::kFailures) {
            SCOPED_TRACE(failure.name);
            const std::string own = doc.CellPath();
            const Snapshot before = Take(dir.path());
            std::vector<Snapshot> afterFailures;
            bool done = false;
            for (int nth = 1; nth <= failing_disk::kMostSteps && !done; ++nth) {
                SCOPED_TRACE("failing step " + std::to_string(nth));
                doc.SetModifiedFlag();
                boxes.boxes.clear();
                FailAt plan(dir.path(), nth, failure.error, failure.lasting);
                bool ran = false;
                {
                    failing_disk::PlanInForce inForce(plan);
                    ran = frame->Router().execute(command);
                }
                ASSERT_TRUE(ran);
                if (!plan.Hit()) {
                    done = true;
                    break;
                }
                SCOPED_TRACE(plan.First());
                ASSERT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.boxes);
                EXPECT_NE(boxes.boxes[0].find(std::strerror(failure.error)), std::string::npos)
                    << boxes.boxes[0];
                // A failed step of the save's journal is a failed save of the
                // cell: the box names the cell.
                const std::string named = plan.FileName().rfind(".SaveAs-", 0) == 0
                                              ? std::filesystem::path(target).filename().string()
                                              : plan.FileName();
                EXPECT_NE(boxes.boxes[0].find(named), std::string::npos) << boxes.boxes[0];
                // The remembered folder and the recent list come after the
                // cell is saved: their failure leaves the cell saved.
                if (plan.FileName() != "KSTR.INI") {
                    EXPECT_EQ(doc.CellPath(), own);
                    EXPECT_TRUE(doc.IsModified());
                    afterFailures.push_back(Take(dir.path()));
                }
                if (::testing::Test::HasFailure())
                    return;
            }
            ASSERT_TRUE(done) << "the save never went through";
            EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
            EXPECT_EQ(failing_disk::LeftBroken(before, afterFailures, Take(dir.path())),
                      std::vector<std::string>{});
            EXPECT_FALSE(doc.IsModified());
            EXPECT_EQ(doc.CellPath(), target);
            // What was saved opens again as the same cell: saved again, it is
            // the same file.
            const std::string saved = ReadFile(target);
            ASSERT_TRUE(doc.OnOpenDocument(target));
            EXPECT_TRUE(doc.OnFileSaveCell());
            EXPECT_EQ(ReadFile(target), saved) << "the cell did not open as it was saved";
            EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
        }
    }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::string project, cell;
};

} // namespace

TEST_F(SaveUnderFaults, Save)
{
    EverySaveFails(ID_FILE_SAVE, cell);
}

TEST_F(SaveUnderFaults, SaveAsANewName)
{
    EverySaveFails(ID_FILE_SAVE_AS, project + "Copy.3DC");
}
