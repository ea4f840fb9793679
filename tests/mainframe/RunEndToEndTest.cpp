// The main road in the shipped program: the application starts the real
// driver in simulation, a program that moves between two taught points and
// switches an output runs from the Run command, and Stop halts a run.
#include "RealDriverPacing.h"
#include "../programs/ProgramLineBuilder.h"
#include "FrameTestSupport.h"

#include "platform/ui/CommandRouter.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"

#include "driver/MonitorThread.h"


#include <cmath>
#include <functional>

namespace {

using real_driver::Pass;
using real_driver::Passes;
using real_driver::PassUntil;
using real_driver::PumpUntil;
using testing_programs::Line;


class RunEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([this] {
            return !frame->IsInitInProgress() && frame->IsRobotHomed() && ::GetMode() == 2;
        })) << "the driver did not start in simulation";
        boxes.boxes.clear();
        app.OnNewProject();
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr);
        frame->SetLevel(3, 0); // every command of these programs is offered
        // As a new positions document does.
        app.DefineVectors(nullptr, nullptr);
        // From here the test runs the driver's monitor passes: each pass of
        // the message loop below is one pass of the driver, whatever the
        // machine's load.
        driver::SetMonitorManualPacing(true);
        // Point 1 where the robot stands, point 2 five degrees round the base.
        ASSERT_EQ(::Here("LDRXA", 1, 0), 1) << ::testing::PrintToString(boxes.texts());
        const int32_t offsets[5] = {5000, 0, 0, 0, 0}; // [1/1000 degree]
        ASSERT_EQ(::SetJoints("LDRXA", 2, offsets, 5, 0x7FFF), 1);
    }
    void TearDown() override
    {
        if (frame && frame->IsBusy())
            frame->OnStop();
        Passes(10);
        driver::SetMonitorManualPacing(false);
    }



    void Load(ProgramLineList lines)
    {
        view->Lines() = std::move(lines);
        view->OnUpdate();
        view->SetCurrentLine(0);
    }

    static double BaseJoint() // [1/1000 degree]
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        return joints[0];
    }

    HermeticHome home;
    BoxRecorder boxes;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    CProgramView *view = nullptr;
};

TEST_F(RunEndToEndTest, ACycleMovesSwitchesAnOutputAndEnds)
{
    const double start = BaseJoint();
    Load({Line(48, {"N", "0"}), Line(5, {"2", "50"}), Line(40, {"3"}), Line(5, {"1", "50"}),
          Line(48, {"N", "N+1"}), Line(95)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(frame->IsBusy());
    ASSERT_TRUE(PassUntil([this] { return !frame->IsBusy() && !view->IsRunning(); }))
        << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    int32_t n = -1;
    int32_t index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 1) << "every line ran once";
    uint32_t outputs = 0;
    ASSERT_EQ(::GetDigitalOutputs(&outputs), 1);
    EXPECT_TRUE(outputs & (1u << 2)) << "output 3 is on";
    EXPECT_NEAR(BaseJoint(), start, 50.0) << "back at point 1";
}

TEST_F(RunEndToEndTest, StopHaltsAMoveAndEndsTheRun)
{
    const double start = BaseJoint();
    // Slow moves back and forth, for ever.
    Load({Line(62, {"LOOP"}), Line(5, {"2", "5"}), Line(5, {"1", "5"}), Line(43, {"LOOP"})});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    ASSERT_TRUE(PassUntil([&] { return std::fabs(BaseJoint() - start) > 200.0; }))
        << "the robot did not start moving";
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_STOP));
    EXPECT_FALSE(view->IsRunning());
    EXPECT_FALSE(frame->IsBusy());
    // The driver brings the arm to rest short of point 2.
    Passes(100);
    const double halted = BaseJoint();
    Passes(100);
    EXPECT_NEAR(BaseJoint(), halted, 1.0) << "nothing moves after Stop";
    EXPECT_LT(std::fabs(halted - start), 4900.0) << "stopped before reaching point 2";
}

} // namespace
