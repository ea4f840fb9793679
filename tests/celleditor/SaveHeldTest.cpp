// The cell-setup program's File > Save beside a save journal that the
// recovery cannot finish (left by a save of either program that a kill cut
// short): only a save of a file that journal names waits, and its one box
// says the cell was not saved and why; every other save goes on.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/ui/CommandRouter.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class SaveHeld : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        fs::create_directories(dir / "Cells");
        fs::create_directories(dir / "Other");
        WriteFile(cell, ReadFile(ShippedSampleCell()));
        WriteFile(other, ReadFile(ShippedSampleCell()));
        ASSERT_TRUE(doc.OnOpenDocument(cell));
        frame->Router().refresh();
    }
    void TearDown() override { frame.reset(); }

    // A journal of a dead save of named whose old file cannot be put back:
    // a folder stands at the kept file's name.
    void UnfinishedJournalOf(const std::string &named)
    {
        std::ofstream(journal, std::ios::binary) << "save-as journal 1\n4242-1-1\n1 " << named
                                                 << "\n";
        const fs::path target(named);
        fs::create_directories(target.parent_path()
                               / ("." + target.filename().string() + ".saveas-4242-1-1")
                               / "in the way");
    }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    const std::string cell = dir / "Cells/Sample.3DC";
    const std::string other = dir / "Other/Sample.3DC";
    const fs::path journal = fs::path(dir / "") / ".SaveAs-4242-1-1.journal";
};

TEST_F(SaveHeld, OnlyTheSaveOfAFileAnUnfinishedJournalNamesWaitsAndItsBoxSaysSo)
{
    struct Case
    {
        const char *what;
        bool pipe;       // else a journal of `held`
        bool holdsCell;  // the journal names this cell
    };
    const Case cases[] = {
        {"a pipe at a journal's name", true, false},
        {"a journal of another cell", false, false},
        {"a journal of this cell", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pipe)
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        else
            UnfinishedJournalOf(c.holdsCell ? cell : other);
        const std::string before = ReadFile(cell);
        float x = 0, y = 0, z = 0, angle = 0;
        const int16_t first = int16_t(doc.Control().Objects().front()->record.index);
        ASSERT_EQ(doc.Control().GetPlacement(first, &x, &y, &z, &angle), 1);
        ASSERT_EQ(doc.Control().SetPlacement(first, x + 0.5, y, z, angle), 1);
        doc.SetModifiedFlag();
        boxes.boxes.clear();
        ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE));
        if (c.holdsCell) {
            ASSERT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.boxes);
            const std::string &box = boxes.boxes[0];
            EXPECT_NE(box.find("could not be saved to " + cell), std::string::npos) << box;
            EXPECT_NE(box.find("a save cut short of it cannot be finished"), std::string::npos)
                << box;
            EXPECT_NE(box.find("Not a directory"), std::string::npos) << box;
            EXPECT_EQ(ReadFile(cell), before) << "the cell was written";
            EXPECT_TRUE(doc.IsModified());
        } else {
            EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
            EXPECT_NE(ReadFile(cell), before) << "the cell was not saved";
            EXPECT_FALSE(doc.IsModified());
        }
        EXPECT_EQ(ReadFile(other), ReadFile(ShippedSampleCell())) << "the other cell changed";
        fs::remove(journal);
        fs::remove_all(dir / "Cells/.Sample.3DC.saveas-4242-1-1");
        fs::remove_all(dir / "Other/.Sample.3DC.saveas-4242-1-1");
    }
}

} // namespace
