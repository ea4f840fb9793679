// The shipped sample's robot and the table it stands on: only the base sits
// on it. A jog or a program that drives the arm down into the table meets
// it: the cell reports the impact and the driver stops the robot there, with
// "Collision! The robot stopped.", long before the axis' own limit.
#include "SampleSession.h"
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

constexpr int32_t kCollision = 302;
constexpr int kPassLimit = 6000; // [monitoring periods]

class SampleTableImpactTest : public PacedSampleTest
{
protected:
    static std::array<int32_t, 8> Joints()
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        std::array<int32_t, 8> out{};
        std::copy(joints, joints + 8, out.begin());
        return out;
    }
    bool Collided() const
    {
        const std::vector<int32_t> codes = errors.Codes();
        return std::find(codes.begin(), codes.end(), kCollision) != codes.end();
    }
    bool CollisionShown() const
    {
        const std::string text = g_iniService->GetText("ApplicationErrors", "CollisiontMes");
        const std::vector<std::string> shown = boxes.texts();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }

};

// Jog Control, L- held (the arm's "-" buttons turn their joint the positive
// way): the arm swings forward and down onto the table, and stops where it
// meets it.
TEST_F(SampleTableImpactTest, HoldingLMinusStopsTheArmAtTheTable)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::JogControl), true);
    CDlgMMove *jog = operations.Windows().JogControl();
    ASSERT_NE(jog, nullptr);
    ASSERT_EQ(jog->JogMode(), 2) << "joint buttons";
    // Presses within 300 ms of the clock's start are ignored.
    for (int i = 0; i < 1000 && platform::TickClock::global().nowMs() <= 400; ++i)
        Pass();
    const std::array<int32_t, 8> start = Joints();

    QPushButton *lMinus = jog->Button(1136);
    ASSERT_NE(lMinus, nullptr);
    const QPointF centre = QRectF(lMinus->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, lMinus->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lMinus, &press);
    ASSERT_EQ(jog->State().held, 1) << ::testing::PrintToString(boxes.texts());
    // The button stays held: the window repeats the jog as its timer does.
    int passes = 0;
    for (; passes < kPassLimit && !Collided(); ++passes) {
        Pass();
        if (passes % 10 == 9 && jog->State().held)
            jog->OnTimer();
    }
    ASSERT_TRUE(Collided()) << "no impact; axis L went from " << start[1] << " to " << Joints()[1]
                            << "; errors " << ::testing::PrintToString(errors.Codes());
    for (int i = 0; i < 50; ++i)
        Pass();
    EXPECT_TRUE(CollisionShown()) << ::testing::PrintToString(boxes.texts());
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
    EXPECT_TRUE(Collided()) << "errors " << ::testing::PrintToString(errors.Codes()) << "; boxes "
                            << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(CollisionShown()) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(view->GetCurrentLine(), 1) << "the run went on past the move into the table";

    // The robot stopped short of the target, at the table's top (330 mm
    // below the shoulder).
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    EXPECT_LT(joints[1], down[1] - 1000) << "axis L reached the target";
    EXPECT_GT(pose[2], -380000) << "Z [thousandths of a mm]: deep in the table";
}

} // namespace
