// The main window's side of a homing on the shipped program (the real driver
// in simulation) with the sample project's 3D cell open: the cell's gripper
// opens while the axes look for their home and closes at the end, and a
// recording of the charts stops when a homing starts.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"

#include "cell3d/CellWindow.h"
#include "operation/ChartsFrame.h"
#include "platform/ui/CommandRouter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include "driver/ZR700.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using real_driver::PumpUntil;

class HomingFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }))
            << "the driver did not start in simulation";
        // The 3D control cannot draw without a display: its window is made
        // and opened, never painted.
        frame->hide();
        const fs::path installed = app.Folders().project + "Sample";
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(installed, copy, fs::copy_options::recursive);
        ASSERT_EQ(app.OpenProject((copy / "Sample.WS").string()), 1)
            << ::testing::PrintToString(boxes.texts());
        ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); }));
    }

    bool Settled() const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
               && ::GetMode() == 2;
    }
    bool GripperClosed() { return cells.MainCellFrame()->Document().Control().GripperClosed(); }
    // What the driver's homing callback sends the main window.
    void Progress(uint8_t status) { frame->Target().send(appmsg::WM_APP_HOMING_PROGRESS, status); }

    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CellServices cells;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

TEST_F(HomingFrameTest, TheCellsGripperOpensWhileHomingAndTheChartsStop)
{
    g_iniService->Settings().usingHalvornexRobotController = 1;
    frame->Router().refresh();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    auto *charts = frame->findChild<CChartsFrame *>();
    ASSERT_NE(charts, nullptr);
    CChartsView *view = charts->GetChartsView();

    struct Case
    {
        int16_t kind; // 0 all axes, 1 the robot, 2 the peripherals alone
        bool closedAtEnd;
    };
    for (const Case &c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE("homing kind " + std::to_string(c.kind));
        cells.SendCellNotice("GRIPPER", 0);
        ASSERT_TRUE(GripperClosed());
        charts->OnStartChart();
        ASSERT_EQ(view->running(), 1);
        frame->SetHomingKind(c.kind);

        Progress(255);
        EXPECT_FALSE(GripperClosed()) << "the gripper opens while the axes look for home";
        EXPECT_NE(view->running(), 1) << "the recording goes on during the homing";
        EXPECT_EQ(frame->BusyHolder(), BusyOwner::Homing);
        Progress(1);
        EXPECT_FALSE(GripperClosed());
        Progress(64);
        // A homing of the peripherals alone leaves the robot's gripper.
        EXPECT_EQ(GripperClosed(), c.closedAtEnd);
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_EQ(frame->HomingKind(), -1);
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
