// The shipped sample's robot and the table it stands on: only the base sits
// on it. A jog or a program that drives the arm down into the table meets
// it: the cell reports the impact and the driver stops the robot there, with
// "Collision! The robot stopped.", long before the axis' own limit.
#include "SampleJogControl.h"
#include "../programs/ProgramLineBuilder.h"

#include "operation/DlgMMove.h"
#include "operation/OperationWindows.h"
#include "platform/core/TickClock.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include "driver/MonitorThread.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

using real_driver::Pass;

constexpr int kPassLimit = 6000; // [monitoring periods]

class SampleTableImpactTest : public PacedJogTest
{};

// Jog Control, L- held (the arm's "-" buttons turn their joint the positive
// way): the arm swings forward and down onto the table, and stops where it
// meets it.
TEST_F(SampleTableImpactTest, HoldingLMinusStopsTheArmAtTheTable)
{
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
    const std::array<int32_t, 8> start = Joints();

    QPushButton *lMinus = jog->Button(1136);
    ASSERT_NE(lMinus, nullptr);
    Mouse(lMinus, true);
    ASSERT_EQ(jog->State().held, 1) << ::testing::PrintToString(boxes.texts());
    // The button stays held: the window repeats the jog as its timer does.
    Held(jog, kPassLimit, [this] { return Collisions() > 0; });
    ASSERT_TRUE(Collisions() > 0) << "no impact; axis L went from " << start[1] << " to "
                                  << Joints()[1] << "; errors "
                                  << ::testing::PrintToString(errors.Codes());
    for (int i = 0; i < 50; ++i)
        Pass();
    EXPECT_TRUE(CollisionBoxes() > 0) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(jog->State().held, 0) << "the jog goes on after the impact";
    // The arm stays where it met the table.
    const std::array<int32_t, 8> stopped = Joints();
    for (int i = 0; i < 50; ++i)
        Pass();
    EXPECT_EQ(Joints()[1], stopped[1]);
    EXPECT_GT(stopped[1], start[1]) << "L- moved the lower arm";
    int32_t encoders[8], joints[8], pose[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    // The table's top lies 330 mm below the shoulder: the tool met it there.
    EXPECT_GT(pose[2], -380000) << "Z [thousandths of a mm]: deep in the table";
}

// The sample's second point, and a position taught from it with the lower
// arm turned 45 degrees further down: a program that moves from the first to
// the second drives the tool through the table. It stops at the table with
// the impact, before the target.
TEST_F(SampleTableImpactTest, AProgramDrivingTheToolIntoTheTableStopsAtIt)
{
    int32_t encoders[8], joints[8], pose[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &pose, &info), 1);
    int32_t down[8];
    std::copy(joints, joints + 8, down);
    down[1] += 45000; // [thousandths of a degree]
    ASSERT_EQ(::SetJoints("LDRXA", 9, down, 6, 0), 1);
    view->Lines() = {testing_programs::Line(5, {"2", "50"}),
                     testing_programs::Line(5, {"9", "20"}),
                     testing_programs::Line(5, {"2", "50"})};
    view->OnUpdate();
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    int passes = 0;
    for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
        Pass();
    ASSERT_FALSE(view->IsRunning()) << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_TRUE(Collisions() > 0) << "errors " << ::testing::PrintToString(errors.Codes())
                                  << "; boxes " << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(CollisionBoxes() > 0) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(view->GetCurrentLine(), 1) << "the run went on past the move into the table";

    // The robot stopped short of the target, at the table's top (330 mm
    // below the shoulder).
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    EXPECT_LT(joints[1], down[1] - 1000) << "axis L reached the target";
    EXPECT_GT(pose[2], -380000) << "Z [thousandths of a mm]: deep in the table";
}

} // namespace
