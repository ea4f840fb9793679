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
#include <fstream>
#include <iterator>
#include <string>

namespace {

using real_driver::Pass;

std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

    // Printed while there is room: a PDF with the picture.
    const std::filesystem::path pdf = disk.Path() / "Cell picture.pdf";
    cell->PrintView(QString::fromStdString(pdf.string()));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    const std::string printed = ReadAll(pdf);
    ASSERT_GT(printed.size(), 1000u);
    EXPECT_EQ(printed.rfind("%PDF", 0), 0u);
    EXPECT_NE(printed.find("/Image"), std::string::npos) << "no picture in the file";

    struct Case
    {
        const char *what;
        std::filesystem::path file;
        int freeBlocks; // -1: room enough
        const char *reason;
    } cases[] = {
        {"the full disk", pdf, 0, "No space left on device"},
        {"a disk with two blocks free", pdf, 2, "No space left on device"},
        {"a folder that is not there", disk.Path() / "gone" / "Cell picture.pdf", -1,
         "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.boxes.clear();
        if (c.freeBlocks >= 0)
            ASSERT_TRUE(disk.LeaveFree(c.freeBlocks));
        else
            disk.Free();
        cell->PrintView(QString::fromStdString(c.file.string()));
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"The 3D picture could not be printed to "
                                           + c.file.string() + ": " + c.reason + "."});
        EXPECT_TRUE(ReadAll(pdf) == printed) << "the picture printed before was changed";
        EXPECT_FALSE(std::filesystem::exists(c.file.parent_path() / "gone"));
    }
    disk.Free();
    EXPECT_TRUE(frame->IsBusy()) << "the run did not go on";
}

} // namespace
