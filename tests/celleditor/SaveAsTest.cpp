// Save As of a cell that has a file, as the main program's Edit 3D Model
// opens it: the dialog starts at the cell's own folder and name.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/ui/CommandRouter.h"

#include <QImage>
#include <QListWidget>
#include <QRadioButton>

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

// Ground > Edit... in a program installed under a folder with letters outside
// ASCII: a picture whose name the cell file cannot hold is refused and not
// stored; one it can hold is saved exactly, every other byte as it was.
TEST_F(SaveAs, AGroundPictureNamedOutsideAsciiIsSavedExactlyOrRefused)
{
    const std::string install = dir / "Zelle_\xC3\xBC \xC3\xA9/"; // "Zelle_ü é"
    std::filesystem::create_directories(install + "Textures/Land");
    for (const char *name : {"LandDefault.bmp", "M\xC3\xBCller.bmp", "\xCE\xA9mega.bmp"}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(QString::fromUtf8(install + "Textures/Land/" + name), "BMP"));
    }
    ASSERT_TRUE(doc.OnOpenDocument(cell));
    doc.Control().SetProgramFolder(install);
    int refused = -1;
    dialogs.modal = [&](QDialog &d) {
        if (auto *texture = qobject_cast<CDlgTexture *>(&d)) {
            // Omega first: refused, the dialog stays; then Mueller.
            for (const char *pick : {"\xCE\xA9mega.bmp", "M\xC3\xBCller.bmp"}) {
                const auto found = texture->List()->findItems(QString::fromUtf8(pick),
                                                              Qt::MatchExactly);
                if (found.size() != 1) {
                    ADD_FAILURE() << "not listed: " << pick;
                    texture->reject();
                    return texture->result();
                }
                texture->List()->setCurrentItem(found.front());
                texture->OnOK();
                if (refused < 0)
                    refused = texture->result();
            }
            return texture->result();
        }
        auto &setup = static_cast<CDlgSetupCell &>(d);
        setup.PictureRadio()->click();
        setup.EditButton()->click();
        return PressOK(d);
    };
    frame->Router().refresh();
    ASSERT_TRUE(frame->Router().execute(ID_GROUND));
    EXPECT_NE(refused, QDialog::Accepted);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("U+03A9"), std::string::npos) << boxes.boxes[0];
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE));

    std::string expected = ReadFile(ShippedSampleCell());
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"LandIsPicture=0\r\n", "LandIsPicture=1\r\n"},
          {"LandTexture=LandDefault.bmp\r\n", "LandTexture=M\xFCller.bmp\r\n"}}) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(ReadFile(cell), expected);
}
