// Save As and the first Save of a new cell onto a name that another cell file
// of the folder has in other letter case: the user is asked before it is
// replaced, and No leaves every file as it was.
#include "CellEditorFixture.h"

#include "celleditor/MainFrame.h"

#include "platform/ui/CommandRouter.h"

#include <QCryptographicHash>

#include <filesystem>

namespace {

using namespace cmd;

std::string Sha256(const std::string &file)
{
    const std::string bytes = ReadFile(file);
    return QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

class SaveOtherCase : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        ShippedCatalogue::SetUp();
        app.m_programFolder = dir / "";
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        // Another project's cell under a folder a user may well have.
        project = dir / "Zelle_ü é/";
        std::filesystem::create_directories(project);
        other = project + "Sample.3DC";
        WriteFile(other, ReadFile(ShippedSampleCell()));
        app.saveCellDialog = [this](const std::string &, const std::string &) {
            return project + "sample.3DC"; // as typed: "sample"
        };
    }
    void TearDown() override { frame.reset(); }

    // Only the other cell file is in the folder, with the shipped bytes.
    void expectOnlyTheOtherCellUnchanged()
    {
        EXPECT_EQ(Sha256(other), Sha256(ShippedSampleCell()));
        size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(project))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u);
    }

    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
    std::string project, other;
};

} // namespace

TEST_F(SaveOtherCase, SaveAsAsksBeforeReplacingAFileNamedInOtherLetterCase)
{
    const std::string mine = dir / "Zelle.3DC";
    WriteFile(mine, ReadFile(ShippedSampleCell()));
    ASSERT_TRUE(doc.OnOpenDocument(mine));
    doc.Control().SetFloorSize(2.5f, 2.5f);
    doc.SetModifiedFlag();
    frame->Router().refresh();

    // No answer given: Enter takes the box's default, which must be No.
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE_AS));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("Sample.3DC already exists"), std::string::npos)
        << boxes.boxes[0];
    // The folder's letters reach the box as the file's 8-bit text does.
    EXPECT_NE(boxes.boxes[0].find("Zelle_\xFC \xE9/"), std::string::npos) << boxes.boxes[0];
    expectOnlyTheOtherCellUnchanged();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.CellPath(), mine);
    EXPECT_EQ(Sha256(mine), Sha256(ShippedSampleCell()));

    boxes.boxes.clear();
    boxes.answers = {platform::IDYES};
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE_AS));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_NE(ReadFile(other).find("FloorSize=2.500 2.500"), std::string::npos);
}

TEST_F(SaveOtherCase, TheFirstSaveOfANewCellAsksToo)
{
    ASSERT_TRUE(doc.OnNewDocument());
    doc.SetModifiedFlag();
    frame->Router().refresh();
    boxes.answers = {platform::IDNO};
    ASSERT_TRUE(frame->Router().execute(ID_FILE_SAVE));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].find("already exists"), std::string::npos) << boxes.boxes[0];
    expectOnlyTheOtherCellUnchanged();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.CellPath().empty());
}
