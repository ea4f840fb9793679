// The main window's side of a homing on the shipped program (the real driver
// in simulation) with the sample project's 3D cell open: the cell's gripper
// opens while the axes look for their home and closes at the end, and a
// recording of the charts stops when a homing starts.
#include "tests/common/ShippedProgramTest.h"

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

namespace {

class HomingFrameTest : public ShippedProgramTest
{
protected:
    HomingFrameTest()
        : ShippedProgramTest({.cellWindows = true,
                              .window = ShippedProgram::Window::Hidden,
                              .project = ShippedProgram::Project::Sample})
    {
    }

    bool GripperClosed() { return cells->MainCellFrame()->Document().Control().GripperClosed(); }
    // What the driver's homing callback sends the main window.
    void Progress(uint8_t status) { frame->Target().send(appmsg::WM_APP_HOMING_PROGRESS, status); }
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
        cells->SendCellNotice("GRIPPER", 0);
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
