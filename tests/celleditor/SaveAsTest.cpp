// Save As of a cell that has a file, as the main program's Edit 3D Model
// opens it: the dialog starts at the cell's own folder and name.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/ui/CommandRouter.h"

#include <filesystem>

namespace {

using namespace cmd;

class SaveAs : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        // The documents root is the folder the file dialogs remember.
        app.m_lastCellFolder = dir / "";
        project = dir / "Projects/MHJF/Sample/";
        std::filesystem::create_directories(project);
        cell = project + "Sample.3DC";
        WriteFile(cell, ReadFile(ShippedSampleCell()));
        app.saveCellDialog = [this](const std::string &start, const std::string &name) {
            offered.push_back(start + " | " + name);
            return answer(start, name);
        };
    }
    void TearDown() override { frame.reset(); }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::string project, cell;
    std::vector<std::string> offered;
    std::function<std::string(const std::string &, const std::string &)> answer =
        [](const std::string &, const std::string &) { return std::string(); };
};

} // namespace

TEST_F(SaveAs, StartsAtTheCellsOwnFolderAndName)
{
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    frame->Router().refresh();
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE_AS));
    EXPECT_EQ(offered, std::vector<std::string>{project + " | Sample.3DC"});

    // Enter on what is offered saves the cell in place: no stray copy in
    // the documents root, and the cell is the one saved.
    answer = [](const std::string &start, const std::string &name) { return start + name; };
    doc.SetModifiedFlag();
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE_AS));
    EXPECT_FALSE(std::filesystem::exists(dir / "Sample.3DC"));
    EXPECT_EQ(doc.CellPath(), cell);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(ReadFile(cell), ReadFile(ShippedSampleCell()));

    // A cell without a file still starts at the remembered folder.
    offered.clear();
    answer = [](const std::string &, const std::string &) { return std::string(); };
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE_AS));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].substr(0, offered[0].find(" | ")), app.m_lastCellFolder);
    EXPECT_TRUE(boxes.boxes.empty());
}
