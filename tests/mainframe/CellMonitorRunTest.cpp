// The Data Dashboard and the Messages window in the shipped program: the
// application starts the real driver in simulation with the operation
// windows installed; programs run from the Run command.
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "cell3d/DataDashboard.h"
#include "cell3d/MessagesWindow.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/MonitorWindows.h"
#include "shell/OperationServices.h"

#include "driver/MonitorThread.h"

#include <QTableWidget>

#include <cmath>
#include <functional>

namespace {

using real_driver::Pass;
using real_driver::Passes;
using real_driver::PassUntil;
using testing_programs::Line;


// Strips leading blanks only; trailing ones stay. A text of blanks alone gives an empty string, on
// which std::stod throws, so a grid cell left blank fails the test that reads it as a number.
std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Runs short programs built line by line on the simulated driver, then compares what the operation
// windows show with what the driver itself reports. The simulated robot outlives a single test, so
// a test must not assume where it stands at the start.
class CellMonitorRunTest : public ShippedProgramTest
{
protected:
    CellMonitorRunTest()
        : ShippedProgramTest({.project = ShippedProgram::Project::New,
                              .twoPoints = true,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the lines below would go on with a program that did not start.
        ASSERT_NO_FATAL_FAILURE(ShippedProgramTest::SetUp());
        dashboard = TheDataDashboard();
        ASSERT_NE(dashboard, nullptr) << "the frame made its dashboard";
    }

    CDlgCtrlData *dashboard = nullptr;
};

TEST_F(CellMonitorRunTest, AForcedInputReachesAWaitingProgramLine)
{
    // Wait for input 3 on, then count.
    Load({Line(48, {"N", "0"}), Line(99, {"3"}), Line(48, {"N", "N+1"}), Line(95)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    Passes(50);
    ASSERT_TRUE(view->IsRunning()) << "the line waits for the input";
    EXPECT_EQ(view->GetCurrentLine(), 1);

    // The operator picks input 3 in the dashboard, forces it and switches it on.
    dashboard->OnIoMouseDown(1, 3, Qt::MiddleButton);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_INPUT_FORCE_FLAG));
    // The grid column is the input's number, while the dashboard and the driver count from 0:
    // input 3 is index 2, mask 1 << 2 = 4. Equality with the whole mask also proves that no other
    // input was forced.
    EXPECT_TRUE(dashboard->InputForced(2));
    uint32_t forced = 0;
    ASSERT_EQ(::GetForceStatusDigitalInput(&forced), 1);
    EXPECT_EQ(forced, 1u << 2);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_INPUT_FORCE_ON));

    ASSERT_TRUE(PassUntil([this] { return RunEnded(); })) << "at line " << view->GetCurrentLine();
    // Starts at -1 so that a failed lookup cannot pass for a count. The program sets N to 0 before
    // the wait and adds 1 after it, so 1 means that the last step ran once.
    int32_t n = -1;
    int32_t index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 1) << "the run went on past the wait";
    EXPECT_EQ(frame->DigitalInput(2), 1);
    const auto &io = dashboard->IoGrid();
    EXPECT_EQ(io.widget()->item(1, 3)->background().color(), QColor(0, 150, 0));
    EXPECT_EQ(io.widget()->item(1, 3)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

TEST_F(CellMonitorRunTest, DashboardShowsTheRobotAfterAMoveAndTheSwitchedOutput)
{
    // The simulated robot stays where an earlier test of this process left
    // it: point 1 is that place, point 2 five degrees of base from it.
    int32_t startEncoders[8], startJoints[8], startPose[8];
    ASSERT_EQ(::GetCurrentPosition(&startEncoders, &startJoints, &startPose), 1);
    // The driver gives joints in thousandths of a degree: 12500 is 12.5.
    const double startBase = startJoints[0] / 1000.0; // [degree]
    Load({Line(5, {"2", "50"}), Line(40, {"3"}), Line(95)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return RunEnded(); })) << "at line " << view->GetCurrentLine();
    Passes(20);
    int32_t encoders[8], joints[8], pose[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    const auto &p = dashboard->PositionGrid();
    // The tolerance is just over a hundredth, so a text rounded or cut to two decimals still
    // passes: 12.34 for 12345 is 0.005 off.
    EXPECT_NEAR(std::stod(Trimmed(p.itemText(4, 1))), joints[0] / 1000.0, 0.011);
    // Measured against the position read before the run, so the wider tolerance also covers where
    // the robot stops: from 10.0, anything between 14.94 and 15.06 passes.
    EXPECT_NEAR(std::stod(Trimmed(p.itemText(4, 1))), startBase + 5.0, 0.06)
        << "the base turned five degrees";
    EXPECT_NEAR(std::stod(Trimmed(p.itemText(2, 1))), pose[0] / 1000.0, 0.011);
    EXPECT_EQ(dashboard->EncoderGrid().itemText(1, 1), std::to_string(encoders[0]));
    EXPECT_EQ(dashboard->IoGrid().widget()->item(2, 3)->background().color(), QColor(0, 150, 0))
        << "output 3 shows on";

    // The operator switches it off from the dashboard.
    dashboard->OnIoMouseDown(2, 3, Qt::LeftButton); // asks the frame for Off
    // The click only asks for the change; the driver needs some passes before its outputs and the
    // grid's colour can follow.
    Passes(20);
    uint32_t outputs = 0;
    ASSERT_EQ(::GetDigitalOutputs(&outputs), 1);
    EXPECT_FALSE(outputs & (1u << 2));
    EXPECT_NE(dashboard->IoGrid().widget()->item(2, 3)->background().color(), QColor(0, 150, 0));
}

TEST_F(CellMonitorRunTest, PrintLinesFillTheMessagesWindowWhichOpensOnce)
{
    CDlgMessages *messages = TheMessagesWindow();
    ASSERT_NE(messages, nullptr);
    const int id = static_cast<int>(NeighbourWindow::Messages);
    EXPECT_FALSE(frame->IsToolWindowVisible(id));
    // Row 0 is the header, so this line lands in row 1, with its text in column 2 after the date
    // and the time.
    frame->AddMessageLine("12/13/2026", "17:00:00", "the first line");
    EXPECT_TRUE(frame->IsToolWindowVisible(id)) << "the first line shows the window";
    EXPECT_EQ(messages->Grid().itemText(1, 2), "the first line");

    // Closed by the operator, the window stays closed for the program's lines.
    frame->ShowToolWindow(id, false);
    Load({Line(66, {"first line"}), Line(66, {"second line"}), Line(95)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return RunEnded(); }));
    EXPECT_FALSE(frame->IsToolWindowVisible(id));
    // The header, the line added directly and the two printed ones: the hidden window still
    // collects lines, and the last is row 3.
    ASSERT_EQ(messages->Grid().rowCount(), 4);
    EXPECT_EQ(messages->Grid().itemText(2, 2), "first line");
    EXPECT_EQ(messages->Grid().itemText(3, 2), "second line");
    EXPECT_EQ(messages->Grid().focusCell().first, 3) << "the new last row is current";

    // The frame's Delete All leaves the header.
    ASSERT_TRUE(frame->Router().execute(cmd::ID_DELETE_ALL_MES));
    EXPECT_EQ(messages->Grid().rowCount(), 1);
    // With the header alone left the command is refused, so execute returns false.
    EXPECT_FALSE(frame->Router().execute(cmd::ID_DELETE_ALL_MES)) << "nothing left to delete";
}

} // namespace
