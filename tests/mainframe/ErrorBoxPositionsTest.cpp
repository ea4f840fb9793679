// The shipped program with the real driver in simulation: while a driver
// error's box is open, the data dashboard keeps following the moving robot.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"

#include "cell3d/DataDashboard.h"
#include "platform/ui/GridAdapter.h"
#include "programs/ProgramCallbacks.h"
#include "shell/KestraneApp.h"
#include "shell/MonitorWindows.h"
#include "shell/NeighbourServices.h"
#include "shell/OperationServices.h"

#include <cstdlib>

namespace {

using real_driver::Passes;
using real_driver::PassUntil;

// What the dashboard's position table shows.
std::string PositionsShown()
{
    CDlgCtrlData *dashboard = TheDataDashboard();
    if (!dashboard)
        return {};
    platform::ui::GridAdapter &grid = dashboard->PositionGrid();
    std::string all;
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            all += grid.itemText(row, column) + "|";
    return all;
}

int32_t Joint(int axis)
{
    int32_t encoders[8], joints[8], pose[8];
    EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    return joints[axis];
}

} // namespace

TEST(ErrorBoxPositions, TheDashboardFollowsTheRobotWhileAnErrorBoxIsOpen)
{
    widgetApp();
    HermeticHome home;
    OperationServices operations; // made before the application, as main() does
    CKestraneApp app;
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(real_driver::StartedInSimulation(*frame));
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::DataDashboard), true);
    driver::SetMonitorManualPacing(true);

    // A target far along the first axis.
    int32_t encoders[8], joints[8], pose[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    joints[0] += 90000; // [1/1000 degree]
    ASSERT_EQ(::SetJoints("LDRXA", 91, joints, 8, 0), 1);
    ASSERT_EQ(::Speed('A', 50), 1);

    // A refused request gives a box; while the user reads it, the robot
    // moves (here the test moves it, as a program of a task window may).
    std::vector<std::string> boxes;
    bool followed = false;
    int32_t movedDuringBox = 0;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        boxes.push_back(r.text);
        const std::string atOpen = PositionsShown();
        const int32_t jointAtOpen = Joint(0);
        Passes(2);
        EXPECT_EQ(::Speed('A', 50), 1);
        EXPECT_EQ(::MoveJoint("LDRXA", 91, nullptr, 0), 1);
        PassUntil([&] { return std::abs(Joint(0) - jointAtOpen) > 5000; }, 400);
        movedDuringBox = Joint(0) - jointAtOpen;
        followed = PassUntil([&] { return PositionsShown() != atOpen; }, 5);
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    ::Speed('B', 500); // beyond every speed
    ASSERT_TRUE(PassUntil([&] { return !boxes.empty(); }, 200)) << "no error box came";
    platform::MessageBoxService::instance().setBackend({});
    ASSERT_NE(movedDuringBox, 0) << "the robot stood still while the box " << boxes[0]
                                 << " was open";
    EXPECT_TRUE(followed) << "the dashboard stayed as it was while the box " << boxes[0]
                          << " was open";
    EXPECT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);

    ::Stop('&', false);
    Passes(20);
    driver::SetMonitorManualPacing(false);
}
