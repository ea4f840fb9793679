// The project's positions file as the user keeps it: the installed sample in
// a folder whose name has blanks, letters outside ASCII and separators,
// saved, taught, saved again and opened again, the file compared byte for
// byte.
#include "tests/common/ShippedProgramTest.h"

#include "operation/DlgEditPosition.h"
#include "operation/OperationWindows.h"
#include "operation/PosDoc.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QComboBox>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PositionsFileTest : public ShippedProgramTest
{
protected:
    PositionsFileTest() : ShippedProgramTest({.project = ShippedProgram::Project::Sample}) {}

    // The installed sample copied under an awkward folder name and opened.
    fs::path OpenAwkwardCopy()
    {
        const fs::path folder = fs::path(home.path()) / u8"Zelle_ü é [1]=a,b" / "Sample";
        fs::create_directories(folder.parent_path());
        fs::copy(fs::path(app.Folders().project) / "Sample", folder,
                 fs::copy_options::recursive);
        EXPECT_EQ(app.OpenProject((folder / "Sample.WS").string()), 1)
            << ::testing::PrintToString(boxes.texts());
        EXPECT_TRUE(PumpUntil([this] { return Settled(); }));
        return folder;
    }
};

TEST_F(PositionsFileTest, SaveTeachSaveAndOpenAgainKeepTheFileByteForByte)
{
    const fs::path folder = OpenAwkwardCopy();
    const fs::path points = folder / "Sample.PNT";
    const std::string shipped = ReadAll(points);
    ASSERT_FALSE(shipped.empty());
    // Points 2, 3 and 4; the first line holds no vector of the robot's.
    ASSERT_EQ(operations->Windows().Positions()->GetPositionCount(), 3);

    // Saved unchanged: the same head and positions (the driver writes each
    // vector whole, its unused slots marked undefined).
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    const std::string first = ReadAll(points);
    const std::string kept = shipped.substr(0, shipped.find("$p 1 "));
    EXPECT_EQ(first.substr(0, kept.size()), kept);
    for (const char *line : {"$p 2 1 LDRXA -12000 -898 19996 0 -42388 0  0\r\n",
                             "$p 4 1 LDRXA 12000 -898 19996 0 -42388 0  0\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;

    // Position 9 recorded where the robot stands, saved, opened again.
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::TeachPanel), true);
    CDlgEditPosition *panel = operations->Windows().TeachPanel();
    ASSERT_NE(panel, nullptr);
    panel->NumberBox()->setEditText(QStringLiteral("9"));
    panel->OnRecord();
    ASSERT_EQ(operations->Windows().Positions()->GetPositionCount(), 4)
        << ::testing::PrintToString(boxes.texts());
    int32_t taught[8], j[8], x[8], kind = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 9, &taught, &j, &x, &kind), 1);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    const std::string saved = ReadAll(points);
    EXPECT_NE(saved, first);
    EXPECT_EQ(saved.substr(0, kept.size()), kept);

    ASSERT_EQ(app.OpenProject((folder / "Sample.WS").string()), 1)
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }));
    EXPECT_EQ(operations->Windows().Positions()->GetPositionCount(), 4);
    int32_t read[8];
    ASSERT_EQ(::GetPointInfo("LDRXA", 9, &read, &j, &x, &kind), 1);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(read[axis], taught[axis]) << axis;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    EXPECT_EQ(ReadAll(points), saved);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
