// The shipped sample cell's 3D picture printed to a PDF file, as Print 3D
// Image does after the print dialog, on a display with OpenGL (the view draws
// with it): a disk that refuses the file, or a folder that is not there, is
// said in one box naming the file, and a picture printed before stays whole.
#include "CellEditorFixture.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/VirtualDisplay.h"

#include "celleditor/MainFrame.h"
#include "celleditor/TolVanderView.h"
#include "platform/sim3d/view/SceneView.h"

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The application on a virtual display of its own, before any other test
// of this program makes it.
bool OnDisplayWithOpenGl()
{
    static VirtualDisplay server;
    if (!QCoreApplication::instance() && server.Start("1280x1024x24"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    testApp();
    return QGuiApplication::platformName() == QLatin1String("xcb")
           && sim3d::SceneView::Available();
}

class PrintPicture : public ShippedCatalogue
{
protected:
    void SetUp() override
    {
        if (!OnDisplayWithOpenGl())
            GTEST_SKIP() << "no OpenGL for the 3D view here (no Xvfb with Mesa)";
        ShippedCatalogue::SetUp();
        frame = std::make_unique<CMainFrame>(&doc);
        ASSERT_TRUE(frame->Created());
        const std::string cell = dir / "Sample.3DC";
        WriteFile(cell, ReadFile(ShippedSampleCell()));
        ASSERT_TRUE(doc.OnOpenDocument(cell));
        boxes.boxes.clear();
    }
    void TearDown() override { frame.reset(); }
    CTolVanderDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(PrintPicture, APictureTheDiskRefusesIsSaidAndTheOldOneStaysWhole)
{
    SmallDisk disk;
    if (!disk.Problem().empty())
        GTEST_SKIP() << disk.Problem();
    const std::filesystem::path pdf = disk.Path() / "Cell picture.pdf";
    frame->View()->OnFilePrint(QString::fromStdString(pdf.string()));
    EXPECT_EQ(boxes.boxes, std::vector<std::string>{});
    const std::string printed = ReadFile(pdf.string());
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
        frame->View()->OnFilePrint(QString::fromStdString(c.file.string()));
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{"The 3D picture could not be printed to "
                                                        + c.file.string() + ": " + c.reason
                                                        + "."});
        EXPECT_TRUE(ReadFile(pdf.string()) == printed) << "the picture printed before changed";
        EXPECT_FALSE(std::filesystem::exists(disk.Path() / "gone"));
    }
    disk.Free();
}

} // namespace
