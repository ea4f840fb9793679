// Interrupts of a program's run in the shipped sample, the real driver in
// simulation: an input interrupt (input 1 forced as the dashboard forces it)
// acts on the run of the program that armed it only, and a circle that it
// stopped is not run again from where the arm stands; a Stop during the
// program's ON_STOP subroutine ends the run.
#include "SampleSession.h"
#include "../programs/ProgramLineBuilder.h"

#include "operation/DlgEditPosition.h"
#include "platform/ui/CommandRouter.h"
#include "programs/VariableStore.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using real_driver::Pass;
using testing_programs::Line;

constexpr int kPassLimit = 6000; // [monitoring periods]

// Input 1 calls S1, which sets HIT; the lines between come from the test.
ProgramLineList WithInterrupt(const ProgramLineList &body)
{
    ProgramLineList lines = {Line(36, {"1", "S1"}), Line(39, {"1"})};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(Line(95));
    lines.push_back(Line(51, {"S1"}));
    lines.push_back(Line(48, {"HIT", "1"}));
    lines.push_back(Line(52));
    return lines;
}

class SampleInterruptsTest : public PacedSampleTest
{
protected:
    void TearDown() override
    {
        ::ForceDigitalInput(0, 0);
        ::ForceStatusDigitalInput(0, 0);
        PacedSampleTest::TearDown();
    }

    void SetLines(const ProgramLineList &lines)
    {
        view->Lines() = lines;
        view->OnUpdate();
        view->SetCurrentLine(0);
    }

    // Input 1 as the dashboard forces it.
    static void ForceInput1(bool on)
    {
        ASSERT_EQ(::ForceStatusDigitalInput(0, 1), 1);
        ASSERT_EQ(::ForceDigitalInput(0, on ? 1 : 0), 1);
    }

    // Passes until neither the program nor a window's move keeps the frame
    // busy; false when that does not come.
    bool PassUntilIdle()
    {
        for (int i = 0; i < kPassLimit && (frame->IsBusy() || view->IsRunning()); ++i)
            Pass();
        // The driver's last notices reach the frame from its thread.
        for (int i = 0; i < 20; ++i)
            Pass();
        return !frame->IsBusy() && !view->IsRunning();
    }

    // The Teach Panel's Go to position n.
    void GoTo(int n)
    {
        const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
        frame->ShowToolWindow(teach, true);
        auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
        ASSERT_NE(panel, nullptr);
        panel->NumberBox()->setEditText(QString::number(n));
        auto *go = static_cast<QPushButton *>(panel->Control(1541));
        ASSERT_TRUE(go->isEnabled());
        go->click();
    }

    bool Hit()
    {
        int32_t value = 0;
        return app.Programs()->Variables().Get("HIT", &value) == 1 && value == 1;
    }
};

// The program armed input 1 and ended. A Teach Panel move that the input
// changes under goes on to its position, and the frame is free after it.
TEST_F(SampleInterruptsTest, AnEndedProgramsInterruptLeavesATeachPanelMoveAlone)
{
    SetLines(WithInterrupt({}));
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntilIdle());
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    const int ended = view->GetCurrentLine();

    ASSERT_NO_FATAL_FAILURE(GoTo(2));
    ASSERT_TRUE(PassUntilIdle());
    const auto atTwo = Joints();
    ASSERT_NO_FATAL_FAILURE(GoTo(1));
    ASSERT_TRUE(PassUntilIdle());
    ASSERT_NE(Joints(), atTwo);

    ASSERT_NO_FATAL_FAILURE(GoTo(2));
    for (int i = 0; i < 10; ++i)
        Pass();
    ASSERT_TRUE(frame->IsBusy()) << "the move did not start";
    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));
    EXPECT_TRUE(PassUntilIdle()) << "the frame stayed busy";
    EXPECT_EQ(Joints(), atTwo) << "the move stopped short";
    EXPECT_FALSE(Hit());
    EXPECT_EQ(view->GetCurrentLine(), ended) << "the ended program moved to its subroutine";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A circle from position 1 through 2 to 3, interrupted past its via point:
// the subroutine runs and the program goes on after the circle. Run again
// from where the arm stopped, the circle through 2 to 3 would go nearly all
// the way round (or be refused).
TEST_F(SampleInterruptsTest, AnInterruptedCircleIsNotRunAgainFromWhereTheArmStands)
{
    constexpr int kCircleLine = 3;
    SetLines(WithInterrupt({Line(5, {"1", "50"}), Line(103, {"3", "2", "23"})}));
    // Its length without an interrupt, in passes.
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    int circle = 0;
    for (int i = 0; i < kPassLimit && view->IsRunning(); ++i) {
        Pass();
        circle += view->GetCurrentLine() == kCircleLine;
    }
    ASSERT_TRUE(PassUntilIdle());
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    ASSERT_GT(circle, 50);
    ASSERT_FALSE(Hit());

    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    int onCircle = 0;
    for (int i = 0; i < kPassLimit && view->IsRunning() && onCircle < circle * 9 / 10; ++i) {
        Pass();
        onCircle += view->GetCurrentLine() == kCircleLine;
    }
    ASSERT_EQ(onCircle, circle * 9 / 10);
    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));
    int after = 0;
    auto last = Joints();
    for (int i = 0; i < kPassLimit && (frame->IsBusy() || view->IsRunning()); ++i) {
        Pass();
        const auto now = Joints();
        after += now != last;
        last = now;
    }
    ASSERT_TRUE(PassUntilIdle());
    EXPECT_TRUE(Hit()) << "the interrupt did not run its subroutine";
    EXPECT_LT(after, circle / 4) << "the arm went on moving after the interrupt";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// Stop during a run starts ON_STOP, which moves the arm; a second Stop
// during it stops that move and ends the run: ON_STOP does not start again.
TEST_F(SampleInterruptsTest, AStopDuringOnStopEndsTheRun)
{
    SetLines({Line(48, {"STOPS", "0"}), Line(5, {"1", "50"}), Line(5, {"2", "50"}),
              Line(5, {"3", "50"}), Line(95), Line(51, {"ON_STOP"}),
              Line(48, {"STOPS", "STOPS+1"}), Line(5, {"1", "20"}), Line(5, {"2", "20"}),
              Line(52)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    // Stopped on its way to position 2.
    for (int i = 0; i < kPassLimit && view->IsRunning() && view->GetCurrentLine() < 2; ++i)
        Pass();
    for (int i = 0; i < 10; ++i)
        Pass();
    ASSERT_TRUE(view->IsRunning()) << view->GetCurrentLine() << " "
                                   << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_STOP));
    // ON_STOP runs in a task window, on its move to position 1.
    const auto onStop = [this]() -> CProgramView * {
        const auto &tasks = app.Programs()->TaskManager().Tasks();
        return tasks.empty() ? nullptr : dynamic_cast<CProgramView *>(tasks.front().view);
    };
    bool moving = false;
    auto last = Joints();
    for (int i = 0; i < kPassLimit && !moving; ++i) {
        Pass();
        const auto now = Joints();
        moving = onStop() && onStop()->IsRunning() && onStop()->GetCurrentLine() == 1
                 && now != last;
        last = now;
    }
    ASSERT_TRUE(moving) << "ON_STOP does not move the arm";
    int32_t stops = 0;
    ASSERT_EQ(app.Programs()->Variables().Get("STOPS", &stops), 1);
    ASSERT_EQ(stops, 1);

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_STOP));
    EXPECT_TRUE(PassUntilIdle());
    for (const CTaskManager::Task &task : app.Programs()->TaskManager().Tasks())
        EXPECT_FALSE(dynamic_cast<CProgramView &>(*task.view).IsRunning());
    ASSERT_EQ(app.Programs()->Variables().Get("STOPS", &stops), 1);
    EXPECT_EQ(stops, 1) << "ON_STOP started again";
    const auto stopped = Joints();
    for (int i = 0; i < 200; ++i)
        Pass();
    EXPECT_EQ(Joints(), stopped) << "the arm moved after the second Stop";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
