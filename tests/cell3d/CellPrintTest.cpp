// The shipped sample's 3D picture printed to a PDF file while its program
// runs, as Print 3D Image does after the print dialog: a disk that refuses the
// file, or a folder that is not there, is said in one box naming the file, and
// a picture printed before stays whole; a file that can be written holds the
// picture.
#include "SampleSession.h"
#include "SmallDisk.h"

#include "cell3d/CellWindow.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using real_driver::Pass;

class CellPrintTest : public PacedSampleTest
{};

TEST_F(CellPrintTest, APictureTheDiskRefusesIsSaidAndTheOldOneStaysWhole)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    CCellSimFrame *cell = cells.MainCellFrame();
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    for (int i = 0; i < 10; ++i)
        Pass();
    ASSERT_TRUE(frame->IsBusy());

    EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "the run's start";
    ASSERT_NO_FATAL_FAILURE(ExpectPrintsUnderFaults(disk, [&](const std::filesystem::path &file) {
        boxes.boxes.clear();
        cell->PrintView(QString::fromStdString(file.string()));
        return boxes.texts();
    }));
    EXPECT_TRUE(frame->IsBusy()) << "the run did not go on";
}

} // namespace
