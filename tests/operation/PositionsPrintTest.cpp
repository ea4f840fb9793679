// The Position List of the installed sample printed to a PDF (the real
// frame and driver in simulation): a file the disk refuses is said, not cut.
#include "tests/common/ShippedProgramTest.h"

#include "operation/OperationWindows.h"
#include "operation/PosView.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class PositionsPrintTest : public ShippedProgramTest
{
protected:
    PositionsPrintTest() : ShippedProgramTest({.project = ShippedProgram::Project::Sample}) {}
};

// The Position List printed to a file the disk refuses says so in one box
// naming the file and why; a file that can be written is printed whole.
TEST_F(PositionsPrintTest, APrintThatCannotBeWrittenSaysSo)
{
    CPosFrame *list = operations->Windows().PositionsFrame();
    ASSERT_NE(list, nullptr);
    const std::filesystem::path folder(home.path());
    const std::string missing = (folder / "gone" / "positions.pdf").string();
    const struct
    {
        const char *name;
        std::string path;
        const char *reason;
    } cases[] = {{"a folder that does not exist", missing, "No such file or directory"},
                 {"a full disk", "/dev/full", "No space left on device"},
                 {"a file that can be written", (folder / "positions.pdf").string(), nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        EXPECT_EQ(list->PrintPositions(QString::fromStdString(c.path)), c.reason == nullptr);
        const std::vector<std::string> said = boxes.texts();
        ASSERT_EQ(said.size(), c.reason ? 1u : 0u) << ::testing::PrintToString(said);
        if (c.reason) {
            EXPECT_EQ(said[0], list->windowTitle().toStdString() + " could not be printed to "
                                   + c.path + ": " + c.reason + ".");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
    std::ifstream pdf(folder / "positions.pdf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(pdf), {}};
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos) << "a whole PDF";
}

} // namespace
