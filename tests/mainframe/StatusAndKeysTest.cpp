// The shipped program's status line and keys as a user meets them: the
// application starts on the installed data with the real driver in
// simulation.
#include "tests/common/ShippedProgramTest.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QTest>

namespace {

class StatusAndKeysTest : public ShippedProgramTest
{
protected:
    StatusAndKeysTest() : ShippedProgramTest({.window = ShippedProgram::Window::Shown}) {}
};

// A button's prompt shows while it is pointed at, and goes when the command
// is chosen: a command without a prompt of its own ("String not found")
// does not stay there behind the window it opens.
TEST_F(StatusAndKeysTest, ACommandsPromptGoesWhenItIsChosen)
{
    // Charts is offered with the maker's controller and a homed robot.
    g_iniService->Settings().usingHalvornexRobotController = 1;
    frame->Router().refresh();
    frame->Router().hover(cmd::ID_VIEW_SHOW_CHART);
    EXPECT_FALSE(frame->StatusText(0).empty());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_EQ(frame->StatusText(0), "");

    frame->Router().hover(cmd::ID_CALIB_CART_PARAM);
    EXPECT_EQ(frame->StatusText(0), "String not found");
    frame->Router().hover(cmd::ID_VIEW_SHOW_CHART);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_EQ(frame->StatusText(0), "");

    // A message a command writes there stays.
    frame->Router().hover(cmd::ID_VIEW_SHOW_CHART);
    frame->SetStatusText(0, "Done");
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_SHOW_CHART));
    EXPECT_EQ(frame->StatusText(0), "Done");
}

// Ctrl+Alt+C toggles the Cartesian calibration window where the maker's
// controller is used.
TEST_F(StatusAndKeysTest, CtrlAltCTogglesTheCalibrationWindow)
{
    const int calibration = static_cast<int>(NeighbourWindow::CartesianCalibration);
    g_iniService->Settings().usingHalvornexRobotController = 1;
    frame->Router().refresh();
    ASSERT_FALSE(frame->IsToolWindowVisible(calibration));
    QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    Pump(50);
    EXPECT_TRUE(frame->IsToolWindowVisible(calibration));
    QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    Pump(50);
    EXPECT_FALSE(frame->IsToolWindowVisible(calibration));

    // Without that controller the command, and so its key, does nothing.
    g_iniService->Settings().usingHalvornexRobotController = 0;
    frame->Router().refresh();
    QTest::keyClick(frame, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    Pump(50);
    EXPECT_FALSE(frame->IsToolWindowVisible(calibration));
}

} // namespace
