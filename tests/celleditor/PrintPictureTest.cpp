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
    ExpectPrintsUnderFaults(disk, [&](const std::filesystem::path &file) {
        boxes.boxes.clear();
        frame->View()->OnFilePrint(QString::fromStdString(file.string()));
        return boxes.boxes;
    });
}

} // namespace
