// Runs that meet other runs and the user in the shipped sample, the real
// driver in simulation: an input interrupt of the main program ends, with a
// word, the runs whose move it stopped (a Run Program task, a Write) and a
// Write paused in its line, no Continue takes them on again, and the
// subroutine's Return stops the run with a box that names them; a
// Return after lines were pasted above its Call during a Pause comes back
// after that Call; and a Write's welding output goes off at Stop and at
// Pause, and on again at Continue before the stroke goes on; a Continue on a
// paused Write whose window was closed is refused, and an input interrupt
// does nothing to that run. A Run Program task's paused Write goes on with
// the task at Continue; one whose window was closed ends the task, said
// once, and no step, input or Stop leaves the task "running" with nothing
// running. A Step after a Pause leaves the paused tasks to
// the next Continue; a Continue from another line than the paused Write's
// ends that Write. The rows of the run's
// table for Pause, Continue, a task's start and end, and a second start's
// /O, /S and /H while running.
#include "SampleSession.h"
#include "../programs/ProgramLineBuilder.h"

#include "cell3d/MessagesWindow.h"
#include "platform/core/Cp1252.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramFrame.h"
#include "programs/TaskManager.h"
#include "programs/VariableStore.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/MonitorWindows.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using real_driver::Pass;
using testing_programs::Line;

constexpr int kPassLimit = 30000; // [monitoring periods]
constexpr int kWeldingOutput = 5; // WELDOUT, from 1

class SampleRunsMeetTest : public PacedSampleTest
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

    static bool PassUntil(const std::function<bool()> &done)
    {
        return real_driver::PassUntil(done, kPassLimit);
    }

    // Until one pass moves the arm.
    static bool PassUntilMoving()
    {
        auto last = Joints();
        bool moved = false;
        PassUntil([&last, &moved] {
            const auto now = Joints();
            moved = moved || std::exchange(last, now) != now;
            return moved;
        });
        return moved;
    }

    // No run left and the frame free; then the driver's last notices.
    bool PassUntilIdle()
    {
        const bool idle = PassUntil([this] { return !frame->IsBusy() && RunningViews() == 0; });
        for (int i = 0; i < 20; ++i)
            Pass();
        return idle && !frame->IsBusy() && RunningViews() == 0;
    }

    // Input 1 as the dashboard forces it.
    static void ForceInput1(bool on)
    {
        ASSERT_EQ(::ForceStatusDigitalInput(0, 1), 1);
        ASSERT_EQ(::ForceDigitalInput(0, on ? 1 : 0), 1);
    }

    static bool WeldingOn()
    {
        uint32_t outputs = 0;
        EXPECT_EQ(::GetDigitalOutputs(&outputs), 1);
        return ((outputs >> (kWeldingOutput - 1)) & 1u) != 0;
    }

    std::vector<CProgramView *> Tasks() const
    {
        std::vector<CProgramView *> views;
        for (const CTaskManager::Task &task : app.Programs()->TaskManager().Tasks())
            views.push_back(dynamic_cast<CProgramView *>(task.view));
        return views;
    }

    int RunningViews() const
    {
        int running = view->IsRunning() ? 1 : 0;
        for (CProgramView *task : Tasks())
            running += task && task->IsRunning();
        return running;
    }

    int32_t Variable(const char *name) const
    {
        int32_t value = -1;
        return app.Programs()->Variables().Get(name, &value) == 1 ? value : -1;
    }

    static std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        if (CDlgMessages *messages = TheMessagesWindow())
            for (int row = 1; row < messages->Grid().rowCount(); ++row)
                texts.push_back(messages->Grid().itemText(row, 2));
        return texts;
    }

    // What the program says of a run that input 1 ended in its line (from 0).
    static std::string EndedBy1(const std::string &program, int line)
    {
        return FormatLanguageText(g_iniService->GetText("ApplicationStrings", "IntrEndedRun"),
                                  {int32_t(1), program, int32_t(line + 1)});
    }

    // The box of the run whose input 1 ended what it had started, on the
    // line where the input came (from 0).
    static std::string LostBy1(const std::string &ended, int line)
    {
        return FormatLanguageText(g_iniService->GetText("ApplicationStrings", "IntrLostRun"),
                                  {int32_t(1), ended, int32_t(line + 1)});
    }

    bool Execute(int id) { return frame->Router().execute(id); }

    // F7, then F10 once the Write that the run's task number `index` runs
    // (0: the main program's own Write, 1: the Write of the task the main
    // program started) draws with its torch on: that Write's view, paused
    // in its line.
    void RunAndPauseInAWrite(size_t index, CProgramView **write)
    {
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil(
            [this, index] { return Tasks().size() > index && Tasks()[index]->IsRunning(); }));
        CProgramView *running = *write = Tasks()[index];
        ASSERT_TRUE(PassUntil([] { return WeldingOn(); })) << "the torch never came on";
        ASSERT_TRUE(PassUntilMoving());
        ASSERT_TRUE(view->IsRunning()) << "the main program no longer waits";
        ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
        ASSERT_TRUE(
            PassUntil([this, running] { return !running->IsRunning() && !frame->IsBusy(); }));
    }

    // The user closes the paused Write's window: the rest of its text is gone.
    static void CloseWindowOf(CProgramView *write)
    {
        write->Frame().close();
        ASSERT_TRUE(PassUntil([write] { return !write->Frame().isVisible(); }));
    }
};

// The main program arms input 1, has MOVER run as a task and waits; the
// input comes while MOVER moves the arm. The interrupt stops the arm: MOVER
// ends there and says so, the subroutine runs, and its Return stops the main
// program on the line where the input came, with a box: MOVER's work is
// lost, and the program does not go on as if it had been done. Nothing is
// left running.
TEST_F(SampleRunsMeetTest, AnInterruptEndsARunProgramTaskWhoseMoveItStopped)
{
    constexpr int kWaitLine = 3;
    SetLines({Line(36, {"1", "S1"}), Line(39, {"1"}), Line(63, {"MOVER"}), Line(42, {"150"}),
              Line(48, {"DONE", "1"}), Line(95), Line(51, {"S1"}), Line(48, {"HIT", "1"}),
              Line(52), Line(51, {"MOVER"}), Line(5, {"1", "10"}), Line(5, {"2", "10"}),
              Line(48, {"MOVED", "1"}), Line(52)});
    std::string done = "DONE";
    ASSERT_EQ(app.Programs()->Variables().Set(done, 0), 1);
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
    CProgramView *mover = Tasks()[0];
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(mover->IsRunning());
    ASSERT_EQ(view->GetCurrentLine(), kWaitLine);
    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));

    EXPECT_TRUE(PassUntilIdle()) << "MOVER runs on: " << mover->IsRunning();
    EXPECT_FALSE(mover->IsRunning());
    EXPECT_EQ(Variable("HIT"), 1) << "the interrupt's subroutine did not run";
    EXPECT_EQ(Variable("MOVED"), -1) << "MOVER went on after its move was stopped";
    EXPECT_EQ(Variable("DONE"), 0) << "the main program went on past MOVER's lost work";
    EXPECT_EQ(view->GetCurrentLine(), kWaitLine);
    const std::vector<std::string> said = Messages();
    EXPECT_NE(std::find(said.begin(), said.end(), EndedBy1("MOVER", mover->GetCurrentLine())),
              said.end())
        << ::testing::PrintToString(said);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LostBy1("MOVER", kWaitLine)});
    const auto stopped = Joints();
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), stopped) << "the arm moved after the run ended";
}

// F10 while MOVER moves the arm, and input 1 before its move has ended:
// MOVER ends there and says so. F7 takes the main program on through the
// subroutine to the box of MOVER's lost work, and does not take MOVER on
// again with the runs the Pause stopped: the arm stands.
TEST_F(SampleRunsMeetTest, AContinueDoesNotTakeOnATaskThatAnInterruptEndedDuringThePause)
{
    constexpr int kWaitLine = 3;
    SetLines({Line(36, {"1", "S1"}), Line(39, {"1"}), Line(63, {"MOVER"}), Line(42, {"150"}),
              Line(48, {"DONE", "1"}), Line(95), Line(51, {"S1"}), Line(48, {"HIT", "1"}),
              Line(52), Line(51, {"MOVER"}), Line(5, {"1", "10"}), Line(5, {"2", "10"}),
              Line(48, {"MOVED", "1"}), Line(52)});
    std::string done = "DONE";
    ASSERT_EQ(app.Programs()->Variables().Set(done, 0), 1);
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
    CProgramView *mover = Tasks()[0];
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
    ASSERT_TRUE(mover->IsRunning());
    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));
    const auto said = [mover] {
        const std::vector<std::string> texts = Messages();
        return std::find(texts.begin(), texts.end(), EndedBy1("MOVER", mover->GetCurrentLine()))
               != texts.end();
    };
    ASSERT_TRUE(PassUntil(said)) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(PassUntilIdle());
    const int endedAt = mover->GetCurrentLine();
    const auto stopped = Joints();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(PassUntilIdle()) << "left running: " << RunningViews();
    EXPECT_EQ(mover->GetCurrentLine(), endedAt) << "MOVER was taken on again";
    EXPECT_EQ(Variable("MOVED"), -1);
    EXPECT_EQ(Variable("HIT"), 1) << "the interrupt's subroutine did not run";
    EXPECT_EQ(Variable("DONE"), 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LostBy1("MOVER", kWaitLine)});
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), stopped) << "the arm moved after the runs ended";
}

// The same input while the main program's Write draws a letter: the Write
// ends with its torch off and says so, the subroutine runs, and its Return
// stops the main program on its Write line with a box: the text was not
// written to its end.
TEST_F(SampleRunsMeetTest, AnInterruptEndsAWriteMidLetterWithItsTorchOff)
{
    constexpr int kWriteLine = 4;
    SetLines({Line(36, {"1", "S1"}), Line(39, {"1"}), Line(48, {"WELDOUT", "5"}),
              Line(5, {"2", "50"}), Line(45, {"AB", "5"}), Line(48, {"DONE", "1"}), Line(95),
              Line(51, {"S1"}), Line(48, {"HIT", "1"}), Line(52)});
    std::string done = "DONE";
    ASSERT_EQ(app.Programs()->Variables().Set(done, 0), 1);
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
    CProgramView *write = Tasks()[0];
    ASSERT_TRUE(PassUntil([] { return WeldingOn(); })) << "the torch never came on";
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(WeldingOn());
    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));

    EXPECT_TRUE(PassUntilIdle()) << "the Write runs on: " << write->IsRunning();
    EXPECT_FALSE(write->IsRunning());
    EXPECT_FALSE(WeldingOn()) << "the torch stayed on";
    EXPECT_EQ(Variable("HIT"), 1);
    EXPECT_EQ(Variable("DONE"), 0) << "the main program went on past its unfinished Write";
    EXPECT_EQ(view->GetCurrentLine(), kWriteLine);
    const std::string title = platform::ToCp1252(write->Frame().windowTitle());
    const std::vector<std::string> said = Messages();
    EXPECT_NE(std::find(said.begin(), said.end(), EndedBy1(title, write->GetCurrentLine())),
              said.end())
        << ::testing::PrintToString(said);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LostBy1(title, kWriteLine)});
    const auto stopped = Joints();
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), stopped) << "the arm moved after the run ended";
    EXPECT_FALSE(WeldingOn());
}

// F10 while the main program's Write draws a letter, then input 1: the
// paused Write ends with its torch off and says so, and the main program's
// place moves into the subroutine, paused. F7 runs the subroutine; the
// Write's stroke does not go on beside it, nor beside the main program's
// next move, and the subroutine's Return stops the run on the Write line
// with a box. Nothing is left running or paused, and the arm stands.
TEST_F(SampleRunsMeetTest, AnInterruptEndsAPausedWriteAndNothingMovesAfterIt)
{
    constexpr int kWriteLine = 5;
    SetLines({Line(36, {"1", "S1"}), Line(39, {"1"}), Line(48, {"WELDOUT", "5"}),
              Line(48, {"DONE", "0"}), Line(5, {"2", "50"}), Line(45, {"AB", "5"}),
              Line(48, {"DONE", "1"}), Line(5, {"3", "50"}), Line(95), Line(51, {"S1"}),
              Line(48, {"HIT", "1"}), Line(52)});
    CProgramView *write = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunAndPauseInAWrite(0, &write));
    ASSERT_FALSE(WeldingOn());
    ASSERT_EQ(view->GetCurrentLine(), kWriteLine);
    const int pausedAt = write->GetCurrentLine();
    const std::string title = platform::ToCp1252(write->Frame().windowTitle());
    const std::string ended =
        FormatLanguageText(g_iniService->GetText("ApplicationStrings", "IntrEndedPausedRun"),
                           {int32_t(1), title, int32_t(pausedAt + 1)});
    const auto paused = Joints();

    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));
    const auto said = [ended] {
        const std::vector<std::string> texts = Messages();
        return std::find(texts.begin(), texts.end(), ended) != texts.end();
    };
    EXPECT_TRUE(PassUntil(said)) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(PassUntilIdle());
    EXPECT_FALSE(WeldingOn());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(PassUntilIdle()) << "left running: " << RunningViews();
    EXPECT_EQ(Joints(), paused) << "the paused Write's stroke went on";
    EXPECT_FALSE(WeldingOn());
    EXPECT_FALSE(write->IsRunning());
    EXPECT_EQ(Variable("HIT"), 1) << "the interrupt's subroutine did not run";
    EXPECT_EQ(Variable("DONE"), 0) << "the main program went on past its unfinished Write";
    EXPECT_EQ(view->GetCurrentLine(), kWriteLine);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{LostBy1(title, kWriteLine)});
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), paused) << "the arm moved after the run ended";
}

// Paused inside S1, the user edits the main program above the run's place
// and puts the cursor back on the line where it paused: Continue finishes
// S1 and comes back after its Call, wherever the edit moved it, or after
// the gap where the Call itself was cut. S1 and its moves run once.
TEST_F(SampleRunsMeetTest, AReturnAfterAnEditDuringAPauseComesBackAfterItsCall)
{
    const ProgramLineList program = {Line(48, {"N", "0"}),       Line(53, {"S1"}),
                                     Line(48, {"DONE", "1"}),    Line(95),
                                     Line(51, {"S1"}),           Line(48, {"N", "N+1"}),
                                     Line(5, {"1", "30"}),       Line(5, {"2", "30"}),
                                     Line(52)};
    constexpr int kFirstMove = 6;
    const struct
    {
        const char *edit;
        std::function<void()> make;
        int shift; // lines the paused place moved by
    } cases[] = {
        {"line 1 pasted above the Call",
         [this] {
             view->SelectRows(0, 0);
             ASSERT_TRUE(Execute(cmd::ID_EDIT_COPY));
             view->SelectRows(1, 1);
             ASSERT_TRUE(Execute(cmd::ID_EDIT_PASTE));
         },
         1},
        {"line 1 deleted",
         [this] {
             view->SelectRows(0, 0);
             QTest::keyClick(view->Grid(), Qt::Key_Delete);
         },
         -1},
        {"the Call cut",
         [this] {
             view->SelectRows(1, 1);
             ASSERT_TRUE(Execute(cmd::ID_EDIT_CUT));
         },
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        SetLines(program);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([this] { return view->GetCurrentLine() == kFirstMove; }));
        ASSERT_TRUE(PassUntilMoving());
        ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
        ASSERT_TRUE(PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }));
        const int pausedAt = view->GetCurrentLine();
        ASSERT_EQ(pausedAt, kFirstMove + 1);

        ASSERT_NO_FATAL_FAILURE(c.make());
        ASSERT_EQ(view->Lines().size(), program.size() + size_t(c.shift));
        view->SetCurrentLine(pausedAt + c.shift);
        ASSERT_EQ(int(view->Lines()[size_t(pausedAt + c.shift)].code), 5);

        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        EXPECT_TRUE(PassUntilIdle());
        EXPECT_EQ(Variable("N"), 1) << "S1 ran again";
        EXPECT_EQ(Variable("DONE"), 1) << "the run did not come back after the Call";
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        std::string done = "DONE";
        app.Programs()->Variables().Set(done, 0);
    }
}

// F9 while a letter is drawn: the robot stands and the torch goes off.
TEST_F(SampleRunsMeetTest, StopDuringAWriteSwitchesTheTorchOff)
{
    SetLines({Line(48, {"WELDOUT", "5"}), Line(5, {"2", "50"}), Line(45, {"ABCD", "10"}),
              Line(95)});
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([] { return WeldingOn(); })) << "the torch never came on";
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(WeldingOn());

    ASSERT_TRUE(Execute(cmd::IDM_STOP));
    EXPECT_TRUE(PassUntilIdle());
    EXPECT_FALSE(WeldingOn()) << "the torch stayed on over the standing robot";
    const auto stopped = Joints();
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), stopped);
    EXPECT_FALSE(WeldingOn());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A Write from 10 mm beside the sample's first point: a stroke of its A
// meets an object with the torch on, and the robot stops with "Collision!
// The robot stopped.". While that box is open (the driver goes on
// reporting) the torch is off in the driver, on the Data Dashboard and in
// the cell, not only once the user answers the box.
TEST_F(SampleRunsMeetTest, ACollisionDuringAWriteSwitchesTheTorchOffBeforeItsBoxIsAnswered)
{
    int32_t encoders[8], joints[8], pose[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 1, &encoders, &joints, &pose, &info), 1);
    pose[0] -= 10000; // [thousandths of a mm]
    ASSERT_EQ(::Teach("LDRXA", 9, pose, 6, 0), 1);

    const std::string journal = home.path() + "/cell.journal";
    ASSERT_EQ(::setenv("KESTRANE_CELL_JOURNAL", journal.c_str(), 1), 0);
    const auto unset = qScopeGuard([] { ::unsetenv("KESTRANE_CELL_JOURNAL"); });
    // Output 5 in the cell's last word on the outputs (up to the impact, or
    // to the end), or -1 for none.
    const auto cellTorch = [journal](bool untilImpact) {
        int on = -1;
        std::ifstream lines(journal);
        for (std::string line; std::getline(lines, line);) {
            if (untilImpact && line.rfind("< IMPACT", 0) == 0)
                break;
            std::istringstream words(line);
            std::string direction, word;
            int group = 0;
            if (!(words >> direction >> word >> group) || word != "OUTPUT_DIGITAL")
                continue;
            for (int n = 1; n <= kWeldingOutput && words >> on; ++n) {}
        }
        return on;
    };
    struct Seen
    {
        bool driver, dashboard;
        int cell;
    };
    // Shared: the backend outlives this body (the fixture's tear-down may
    // open a box).
    auto seen = std::make_shared<std::vector<Seen>>();
    const std::string collision = g_iniService->GetText("ApplicationErrors", "CollisiontMes");
    platform::MessageBoxService::instance().setBackend(
        [this, collision, seen, cellTorch](const platform::BoxRequest &r) {
            boxes.boxes.push_back(r);
            if (r.text == collision) {
                // The user reads the box.
                real_driver::Passes(50);
                const bool dashboard = (frame->OutputMasks().states >> (kWeldingOutput - 1)) & 1u;
                seen->push_back({WeldingOn(), dashboard, cellTorch(false)});
            }
            return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
        });
    SetLines({Line(48, {"WELDOUT", "5"}), Line(5, {"9", "50"}), Line(45, {"ABCD", "10"}),
              Line(5, {"3", "50"}), Line(95)});
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(PassUntilIdle());
    ASSERT_GT(Collisions(), 0u) << "the Write met nothing; errors "
                                << ::testing::PrintToString(errors.Codes());
    ASSERT_EQ(cellTorch(true), 1) << "the Write did not meet the object with its torch on";
    ASSERT_EQ(seen->size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_FALSE(seen->front().driver) << "the torch was on while the collision box was open";
    EXPECT_FALSE(seen->front().dashboard) << "the dashboard showed the torch on";
    EXPECT_EQ(seen->front().cell, 0) << "the cell had the torch on";
    EXPECT_FALSE(WeldingOn());
    EXPECT_EQ(cellTorch(false), 0);
}

// F10 while a letter is drawn: the line under way ends, the robot stands
// with the torch off. F7: the torch comes on before the arm moves again,
// the text goes on where it paused (in the same task window) to its end,
// and the program goes on after its Write line.
TEST_F(SampleRunsMeetTest, PauseDuringAWriteSwitchesTheTorchOffAndContinueOnAgain)
{
    SetLines({Line(48, {"WELDOUT", "5"}), Line(48, {"DONE", "0"}), Line(5, {"2", "50"}),
              Line(45, {"AB", "5"}), Line(48, {"DONE", "1"}), Line(95)});
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([] { return WeldingOn(); })) << "the torch never came on";
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(WeldingOn());
    ASSERT_EQ(Tasks().size(), 1u);
    CProgramView *write = Tasks()[0];

    ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
    ASSERT_TRUE(PassUntil([this, write] { return !write->IsRunning() && !frame->IsBusy(); }));
    EXPECT_FALSE(WeldingOn()) << "the torch stayed on through the pause";
    const auto paused = Joints();
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), paused);
    EXPECT_FALSE(WeldingOn());

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(WeldingOn()) << "the stroke went on without its torch";
    EXPECT_TRUE(PassUntilIdle());
    EXPECT_EQ(Variable("DONE"), 1);
    EXPECT_EQ(Tasks().size(), 1u) << "the text was started again";
    EXPECT_FALSE(WeldingOn());
    // The text ends one character gap after its last letter: 32 mm toward -X
    // from point 2, as written without a pause.
    int32_t encoders[8], joints[8], start[8], end[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &start, &info), 1);
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &end), 1);
    EXPECT_NEAR(end[0], start[0] - 32000, 100);
    EXPECT_NEAR(end[1], start[1], 100);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The same pause, then the user closes the Write's task window: the rest of
// its text is gone. F6, F7 or F8 on the Write line is refused with a word;
// the torch stays off and the arm stands (written again, the text would
// repeat its first strokes). From the line after it the program goes on.
TEST_F(SampleRunsMeetTest, AContinueAfterThePausedWritesWindowClosedDrawsNothingAgain)
{
    constexpr int kWriteLine = 3;
    for (const int key : {cmd::IDM_RUN_SINGLE_LINE, cmd::IDM_RUN_SINGLE_CYCLE,
                          cmd::IDM_RUN_CONTINUOUSLY}) {
        SCOPED_TRACE(key);
        SetLines({Line(48, {"WELDOUT", "5"}), Line(48, {"DONE", "0"}), Line(5, {"2", "50"}),
                  Line(45, {"AB", "5"}), Line(48, {"DONE", "1"}), Line(95)});
        CProgramView *write = nullptr;
        ASSERT_NO_FATAL_FAILURE(RunAndPauseInAWrite(0, &write));
        ASSERT_FALSE(WeldingOn());
        ASSERT_EQ(view->GetCurrentLine(), kWriteLine);
        ASSERT_NO_FATAL_FAILURE(CloseWindowOf(write));

        const auto paused = Joints();
        boxes.boxes.clear();
        ASSERT_TRUE(Execute(key));
        real_driver::Passes(300);
        EXPECT_EQ(Joints(), paused) << "the Write was drawn again from its start";
        EXPECT_FALSE(WeldingOn());
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_FALSE(Tasks()[0]->IsRunning());
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{FormatLanguageText(
                      g_iniService->GetText("ApplicationStrings", "WriteClosed"),
                      {int32_t(kWriteLine + 1)})});
        EXPECT_EQ(view->GetCurrentLine(), kWriteLine);

        boxes.boxes.clear();
        view->SetCurrentLine(kWriteLine + 1);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        EXPECT_TRUE(PassUntilIdle());
        EXPECT_EQ(Variable("DONE"), 1) << "the program did not go on after the Write";
        EXPECT_EQ(Joints(), paused);
        EXPECT_FALSE(WeldingOn());
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    }
}

// The same closed window, its Continue refused: the run stands between
// lines in effect, and input 1 does nothing to it. Its subroutine does not
// run, F7 on the Write line is refused again, and nothing goes on past the
// text that was not written: the arm stands.
TEST_F(SampleRunsMeetTest, AnInterruptDoesNothingToARunWhosePausedWritesWindowWasClosed)
{
    constexpr int kWriteLine = 5;
    SetLines({Line(36, {"1", "S1"}), Line(39, {"1"}), Line(48, {"WELDOUT", "5"}),
              Line(48, {"DONE", "0"}), Line(5, {"2", "50"}), Line(45, {"AB", "5"}),
              Line(48, {"DONE", "1"}), Line(5, {"3", "50"}), Line(95), Line(51, {"S1"}),
              Line(48, {"HIT", "1"}), Line(52)});
    std::string hit = "HIT";
    ASSERT_EQ(app.Programs()->Variables().Set(hit, 0), 1);
    CProgramView *write = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunAndPauseInAWrite(0, &write));
    ASSERT_EQ(view->GetCurrentLine(), kWriteLine);
    ASSERT_NO_FATAL_FAILURE(CloseWindowOf(write));
    const std::string closed = FormatLanguageText(
        g_iniService->GetText("ApplicationStrings", "WriteClosed"), {int32_t(kWriteLine + 1)});
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{closed});
    const auto paused = Joints();

    ASSERT_NO_FATAL_FAILURE(ForceInput1(true));
    real_driver::Passes(200);
    EXPECT_EQ(view->GetCurrentLine(), kWriteLine) << "the input moved the run's place";
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    real_driver::Passes(300);
    EXPECT_TRUE(PassUntil([this] { return !frame->IsBusy(); }));
    EXPECT_EQ(Variable("HIT"), 0) << "the interrupt's subroutine ran";
    EXPECT_EQ(Variable("DONE"), 0) << "the run went on past the Write that did not end";
    EXPECT_EQ(view->GetCurrentLine(), kWriteLine);
    EXPECT_EQ(Joints(), paused) << "the arm moved after the lost Write";
    EXPECT_FALSE(WeldingOn());
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{closed, closed}));
}

// F10 while the Write of a Run Program task draws: TSK stands in its Write
// line, the Write paused with its torch off. F7 takes that Write on where it
// paused, in its own window, the torch on first; its end takes TSK on to its
// next lines (a move to position 3), and nothing is left running.
TEST_F(SampleRunsMeetTest, AContinueTakesATasksPausedWriteOnAndThenTheTask)
{
    SetLines({Line(48, {"WELDOUT", "5"}), Line(48, {"TSKEND", "0"}), Line(63, {"TSK"}),
              Line(42, {"5000"}), Line(48, {"DONE", "1"}), Line(95), Line(51, {"TSK"}),
              Line(5, {"2", "50"}), Line(45, {"AB", "5"}), Line(5, {"3", "50"}),
              Line(48, {"TSKEND", "1"}), Line(52)});
    std::string done = "DONE";
    ASSERT_EQ(app.Programs()->Variables().Set(done, 0), 1);
    CProgramView *write = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunAndPauseInAWrite(1, &write));
    CProgramView *tsk = Tasks()[0];
    ASSERT_TRUE(PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }));
    ASSERT_FALSE(WeldingOn());
    ASSERT_TRUE(tsk->IsRunning());
    ASSERT_EQ(int(tsk->Lines()[size_t(tsk->GetCurrentLine())].code), 45)
        << "TSK left its Write line";
    const auto paused = Joints();
    real_driver::Passes(100);
    ASSERT_EQ(Joints(), paused);

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(WeldingOn()) << "the stroke went on without its torch";
    EXPECT_TRUE(PassUntilIdle()) << "left running: TSK " << tsk->IsRunning();
    EXPECT_EQ(Variable("TSKEND"), 1) << "TSK did not go on after its Write";
    EXPECT_EQ(Variable("DONE"), 1);
    EXPECT_FALSE(WeldingOn());
    int32_t encoders[8], joints[8], pose[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 3, &encoders, &joints, &pose, &info), 1);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_NEAR(Joints()[size_t(axis)], joints[axis], 50) << "not at position 3, axis "
                                                              << axis + 1;
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The same pause in TSK's Write, then the Write's window closed: the rest of
// the text is gone, and TSK stands in its Write line. Whatever comes next,
// TSK is not left "running" with nothing running, its Write draws nothing
// again and TSK does not go on past it. F7 and F6 end TSK there with a box,
// once, and start nothing, so that nothing moves before the user has read
// it; the next F7 takes the main program on alone. Input 1 meets a run
// paused between lines and does nothing. F9 stops TSK with the rest,
// saying nothing.
TEST_F(SampleRunsMeetTest, ATasksPausedWriteWhoseWindowWasClosedEndsTheTaskOnce)
{
    const struct
    {
        const char *event;
        std::function<void()> give;
        bool said; // TSK's end told in a box, and the main program left paused
    } cases[] = {
        {"F7", [this] { ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE)); }, true},
        {"F6", [this] { ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_LINE)); }, true},
        {"F9", [this] { ASSERT_TRUE(Execute(cmd::IDM_STOP)); }, false},
        {"input 1, then F7",
         [this] {
             ASSERT_NO_FATAL_FAILURE(ForceInput1(true));
             real_driver::Passes(200);
             EXPECT_EQ(Variable("HIT"), 0) << "the interrupt's subroutine ran";
             ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        SetLines({Line(36, {"1", "S1"}), Line(39, {"1"}), Line(48, {"WELDOUT", "5"}),
                  Line(48, {"TSKEND", "0"}), Line(48, {"HIT", "0"}), Line(48, {"DONE", "0"}),
                  Line(63, {"TSK"}), Line(42, {"5000"}), Line(48, {"DONE", "1"}), Line(95),
                  Line(51, {"TSK"}), Line(5, {"2", "50"}), Line(45, {"AB", "5"}),
                  Line(5, {"3", "50"}), Line(48, {"TSKEND", "1"}), Line(52), Line(51, {"S1"}),
                  Line(48, {"HIT", "1"}), Line(52)});
        CProgramView *write = nullptr;
        ASSERT_NO_FATAL_FAILURE(RunAndPauseInAWrite(1, &write));
        CProgramView *tsk = Tasks()[0];
        ASSERT_TRUE(PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }));
        ASSERT_TRUE(tsk->IsRunning());
        const int writeAt = tsk->GetCurrentLine();
        ASSERT_EQ(int(tsk->Lines()[size_t(writeAt)].code), 45) << "TSK left its Write line";
        const std::string title = platform::ToCp1252(tsk->Frame().windowTitle());
        ASSERT_NO_FATAL_FAILURE(CloseWindowOf(write));
        const auto paused = Joints();
        boxes.boxes.clear();

        ASSERT_NO_FATAL_FAILURE(c.give());
        real_driver::Passes(200);
        EXPECT_TRUE(PassUntil([this] { return !frame->IsBusy(); }));
        EXPECT_FALSE(tsk->IsRunning()) << "TSK left running with nothing running";
        EXPECT_EQ(RunningViews(), 0);
        EXPECT_EQ(Variable("DONE"), 0) << "the main program went on unasked";
        const std::vector<std::string> box = {
            FormatLanguageText(g_iniService->GetText("ApplicationStrings", "TaskWriteClosed"),
                               {int32_t(writeAt + 1), title})};
        EXPECT_EQ(boxes.texts(), c.said ? box : std::vector<std::string>{});
        if (c.said) {
            boxes.boxes.clear();
            ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
            EXPECT_TRUE(PassUntilIdle()) << "left running: " << RunningViews();
            EXPECT_EQ(Variable("DONE"), 1) << "the main program did not go on without TSK";
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "said again";
        }
        EXPECT_EQ(Variable("TSKEND"), 0) << "TSK went on past its Write";
        EXPECT_EQ(Variable("HIT"), 0);
        EXPECT_EQ(Joints(), paused) << "the arm moved after the lost Write";
        EXPECT_FALSE(WeldingOn());
        if (tsk->IsRunning()) { // so that the next rows start afresh
            ASSERT_TRUE(Execute(cmd::IDM_STOP));
            ASSERT_TRUE(PassUntilIdle());
            boxes.boxes.clear();
        }
        // Stopped, TSK's window closes as any ended task's.
        tsk->Frame().close();
        EXPECT_TRUE(PassUntil([tsk] { return !tsk->Frame().isVisible(); }));
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "TSK's window refused to close";
        boxes.boxes.clear();
    }
}

// F10 while the main program's Write draws, then the cursor moved off the
// Write line (a click in the Program window): F7 goes on from the cursor
// only. The paused Write ends, its window closed, its torch off, and the
// Messages window says so; its stroke does not go on by itself beside the
// main program (whose move would meet it: 911). Coming back to the Write
// line, the program writes the text anew.
TEST_F(SampleRunsMeetTest, AContinueFromAnotherLineEndsThePausedWriteAndRunsFromThere)
{
    constexpr int kWriteLine = 4;
    SetLines({Line(48, {"WELDOUT", "5"}), Line(48, {"DONE", "0"}), Line(48, {"FROM", "1"}),
              Line(5, {"2", "50"}), Line(45, {"AB", "5"}), Line(48, {"DONE", "1"}),
              Line(95)});
    std::string from = "FROM";
    ASSERT_EQ(app.Programs()->Variables().Set(from, 0), 1);
    CProgramView *write = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunAndPauseInAWrite(0, &write));
    ASSERT_FALSE(WeldingOn());
    ASSERT_EQ(view->GetCurrentLine(), kWriteLine);
    const std::string title = platform::ToCp1252(write->Frame().windowTitle());
    const int writeAt = write->GetCurrentLine();
    ASSERT_EQ(app.Programs()->Variables().Set(from, 0), 1);

    view->SetCurrentLine(1);
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_FALSE(WeldingOn()) << "the torch came on for the Write that was left";
    EXPECT_FALSE(write->Frame().isVisible()) << "the paused Write's window stayed open";
    const std::string left =
        FormatLanguageText(g_iniService->GetText("ApplicationStrings", "WriteLeft"),
                           {title, int32_t(writeAt + 1), int32_t(2), int32_t(kWriteLine + 1)});
    EXPECT_TRUE(PassUntil([left] {
        const std::vector<std::string> texts = Messages();
        return std::find(texts.begin(), texts.end(), left) != texts.end();
    })) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(PassUntilIdle());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "a second motion met the first";
    EXPECT_EQ(Variable("FROM"), 1) << "the main program did not run from the cursor";
    EXPECT_EQ(Variable("DONE"), 1) << "the main program did not go on past its Write";
    EXPECT_FALSE(WeldingOn());
    // Written anew from point 2: the text ends 32 mm toward -X from it,
    // not where the paused text would have taken it.
    int32_t encoders[8], joints[8], start[8], end[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &start, &info), 1);
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &end), 1);
    EXPECT_NEAR(end[0], start[0] - 32000, 100);
    EXPECT_NEAR(end[1], start[1], 100);
}

// Paused inside S1, called from line 4; a task's Run Program then runs a
// subroutine at the top of the standing main program, which puts its block
// of four lines above everything and fails there: at its Call (no such
// subroutine) or half-way through S2. Continue on the line where S1 paused:
// S1 ends and nothing runs again. With the failed run's call still open the
// Return goes to it and ends at the block's End Program; without it, S1's
// Return comes back after its own Call, wherever the block moved it.
TEST_F(SampleRunsMeetTest, AReturnPendingOverARunAtTheTopThatFailedComesBackAfterItsCall)
{
    const ProgramLineList program = {
        Line(48, {"N", "0"}),    Line(48, {"M", "0"}),    Line(48, {"DONE", "0"}),
        Line(48, {"X", "0"}),    Line(53, {"S1"}),        Line(48, {"DONE", "1"}),
        Line(95),                Line(51, {"S1"}),        Line(48, {"N", "N+1"}),
        Line(5, {"1", "30"}),    Line(5, {"2", "30"}),    Line(52),
        Line(51, {"S2"}),        Line(48, {"M", "M+1"}),  Line(48, {"Q", "NOSUCH+1"}),
        Line(52)};
    constexpr int kFirstMove = 9;
    constexpr int kBlock = 4; // the lines the run at the top puts above
    const struct
    {
        const char *name;
        std::string box;
        int32_t ranS2; // M after it
        int32_t done;  // whether the main program went on after S1's Call
    } cases[] = {
        {"S9", FormatLanguageText(g_iniService->GetText("ApplicationStrings", "UndefSubr"),
                                  {std::string("S9")}),
         0, 1},
        {"S2", FormatLanguageText(g_iniService->GetText("ApplicationStrings", "UndefVar1"),
                                  {std::string("NOSUCH")}),
         1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetLines(program);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([this] { return view->GetCurrentLine() == kFirstMove; }));
        ASSERT_TRUE(PassUntilMoving());
        ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
        ASSERT_TRUE(PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }));
        const int pausedAt = view->GetCurrentLine();
        ASSERT_EQ(pausedAt, kFirstMove + 1);

        boxes.boxes.clear();
        ProgramRunRequest request;
        request.name = c.name;
        frame->SendRunRequest(appmsg::kRunOneCycle, request);
        ASSERT_TRUE(PassUntilIdle());
        ASSERT_EQ(view->Lines().size(), program.size() + kBlock);
        EXPECT_EQ(Variable("M"), c.ranS2);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});

        boxes.boxes.clear();
        view->SetCurrentLine(pausedAt + kBlock);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        EXPECT_TRUE(PassUntilIdle());
        EXPECT_EQ(Variable("N"), 1) << "S1 ran again";
        EXPECT_EQ(Variable("M"), c.ranS2) << "S2 ran again";
        EXPECT_EQ(Variable("DONE"), c.done);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    }
}

// Pause and Continue as rows of the run's table. F10 while a move runs: the
// move ends at its point, the run waits on the next line, the arm stands.
// F10 with nothing running does nothing. F8 then runs one line and waits
// again; F7 goes on to the end: each line once.
TEST_F(SampleRunsMeetTest, PauseEndsTheMoveUnderWayAndContinueGoesOnFromTheNextLine)
{
    SetLines({Line(48, {"N", "0"}), Line(5, {"1", "30"}), Line(5, {"2", "30"}),
              Line(48, {"N", "N+1"}), Line(5, {"1", "30"}), Line(48, {"DONE", "1"}),
              Line(95)});
    EXPECT_FALSE(Execute(cmd::IDM_PAUSE)) << "Pause with nothing running";
    EXPECT_FALSE(frame->IsBusy());

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return view->GetCurrentLine() == 1; }));
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
    ASSERT_TRUE(PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }));
    EXPECT_EQ(view->GetCurrentLine(), 2);
    int32_t encoders[8], joints[8], pose[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 1, &encoders, &joints, &pose, &info), 1);
    const auto paused = Joints();
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_NEAR(paused[size_t(axis)], joints[axis], 50) << "the move did not end, axis "
                                                            << axis + 1;
    real_driver::Passes(200);
    EXPECT_EQ(Joints(), paused) << "the arm moved during the pause";
    EXPECT_EQ(Variable("N"), 0);

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_LINE));
    ASSERT_TRUE(PassUntil([this] { return !view->IsRunning() && !frame->IsBusy(); }));
    EXPECT_EQ(view->GetCurrentLine(), 3);
    EXPECT_EQ(Variable("N"), 0) << "F8 ran more than its line";
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &pose, &info), 1);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_NEAR(Joints()[size_t(axis)], joints[axis], 50) << axis + 1;

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(PassUntilIdle());
    EXPECT_EQ(Variable("N"), 1);
    EXPECT_EQ(Variable("DONE"), 1);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A task's start and end as rows: Run Program starts MOVER in a task window
// beside the run; at its end the window goes and nothing is left running.
// A Stop while MOVER moves stops it too: the arm stands, MOVER does not go
// on, and its window closes without "Stop the program first.".
TEST_F(SampleRunsMeetTest, ATaskStartsBesideTheRunAndEndsOrStopsWithNothingLeftRunning)
{
    const ProgramLineList program = {Line(63, {"MOVER"}),  Line(42, {"100"}),
                                     Line(48, {"DONE", "1"}), Line(95),
                                     Line(51, {"MOVER"}),  Line(5, {"1", "20"}),
                                     Line(5, {"2", "20"}), Line(48, {"MOVED", "1"}),
                                     Line(52)};
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "to its end");
        std::string name = "MOVED";
        app.Programs()->Variables().Set(name, 0);
        SetLines(program);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
        CProgramView *mover = Tasks()[0];
        EXPECT_TRUE(mover->Frame().isVisible());
        ASSERT_TRUE(PassUntilMoving());
        if (!stop) {
            EXPECT_TRUE(PassUntilIdle());
            EXPECT_EQ(Variable("MOVED"), 1);
            EXPECT_EQ(Variable("DONE"), 1);
            EXPECT_TRUE(PassUntil([mover] { return !mover->Frame().isVisible(); }))
                << "the ended task's window stayed";
        } else {
            ASSERT_TRUE(Execute(cmd::IDM_STOP));
            EXPECT_TRUE(PassUntilIdle());
            EXPECT_FALSE(mover->IsRunning());
            const auto stopped = Joints();
            real_driver::Passes(300);
            EXPECT_EQ(Joints(), stopped) << "the arm moved after the Stop";
            EXPECT_EQ(Variable("MOVED"), 0) << "MOVER went on after the Stop";
            mover->Frame().close();
            EXPECT_TRUE(PassUntil([mover] { return !mover->Frame().isVisible(); }));
        }
        EXPECT_EQ(RunningViews(), 0);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        boxes.boxes.clear();
    }
}

// F10 while a Run Program task moves: MOVER ends its line and waits with
// the main program. F7 takes both on: MOVER draws the rest of its moves
// and ends. After a Stop instead, F7 runs the main program alone: the
// stopped MOVER does not move again.
TEST_F(SampleRunsMeetTest, APausedTaskGoesOnWithTheContinueAndAStopForgetsIt)
{
    const ProgramLineList program = {Line(63, {"MOVER"}),  Line(42, {"2000"}),
                                     Line(48, {"DONE", "1"}), Line(95),
                                     Line(51, {"MOVER"}),  Line(5, {"1", "20"}),
                                     Line(5, {"2", "20"}), Line(48, {"MOVED", "1"}),
                                     Line(52)};
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped after the pause" : "continued");
        std::string name = "MOVED";
        app.Programs()->Variables().Set(name, 0);
        SetLines(program);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
        CProgramView *mover = Tasks()[0];
        ASSERT_TRUE(PassUntilMoving());
        ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
        ASSERT_TRUE(PassUntil([this, mover] {
            return !view->IsRunning() && !mover->IsRunning() && !frame->IsBusy();
        }));
        const auto paused = Joints();
        real_driver::Passes(200);
        EXPECT_EQ(Joints(), paused);
        if (stop) {
            ASSERT_TRUE(Execute(cmd::IDM_STOP));
            ASSERT_TRUE(PassUntilIdle());
        }

        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        EXPECT_TRUE(PassUntilIdle());
        EXPECT_EQ(Variable("DONE"), 1);
        if (stop) {
            EXPECT_EQ(Variable("MOVED"), 0) << "the stopped task went on";
            EXPECT_EQ(Joints(), paused) << "the arm moved after the Stop";
            mover->Frame().close();
        } else {
            EXPECT_EQ(Variable("MOVED"), 1) << "the paused task's rest was dropped";
            int32_t encoders[8], joints[8], pose[8], info = 0;
            ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &pose, &info), 1);
            for (int axis = 0; axis < 6; ++axis)
                EXPECT_NEAR(Joints()[size_t(axis)], joints[axis], 50) << axis + 1;
        }
        EXPECT_TRUE(PassUntil([mover] { return !mover->Frame().isVisible(); }));
        EXPECT_EQ(RunningViews(), 0);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        boxes.boxes.clear();
    }
}

// F10 while a Run Program task moves, then F6: the main program and MOVER
// each run one line and wait again. F7 then takes both on: MOVER runs its
// rest and ends, as after a Continue straight after the Pause.
TEST_F(SampleRunsMeetTest, AStepAfterAPauseLeavesThePausedTaskToTheNextContinue)
{
    SetLines({Line(63, {"MOVER"}), Line(42, {"2000"}), Line(48, {"STEP", "1"}),
              Line(48, {"DONE", "1"}), Line(95), Line(51, {"MOVER"}), Line(5, {"3", "20"}),
              Line(5, {"1", "20"}), Line(48, {"MOVED", "1"}), Line(52)});
    for (const char *name : {"STEP", "DONE", "MOVED"}) {
        std::string variable = name;
        ASSERT_EQ(app.Programs()->Variables().Set(variable, 0), 1);
    }
    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
    CProgramView *mover = Tasks()[0];
    ASSERT_TRUE(PassUntilMoving());
    ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
    const auto bothWait = [this, mover] {
        return !view->IsRunning() && !mover->IsRunning() && !frame->IsBusy();
    };
    ASSERT_TRUE(PassUntil(bothWait));
    const int moverPaused = mover->GetCurrentLine();

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_LINE));
    ASSERT_TRUE(PassUntil(bothWait));
    EXPECT_EQ(Variable("STEP"), 1);
    EXPECT_EQ(Variable("DONE"), 0) << "F6 ran more than its line";
    EXPECT_EQ(mover->GetCurrentLine(), moverPaused + 1) << "MOVER did not run its one line";
    EXPECT_EQ(Variable("MOVED"), 0);

    ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
    EXPECT_TRUE(PassUntilIdle()) << "left running: " << RunningViews();
    EXPECT_EQ(Variable("DONE"), 1);
    EXPECT_EQ(Variable("MOVED"), 1) << "the paused task was left after the step";
    EXPECT_TRUE(PassUntil([mover] { return !mover->Frame().isVisible(); }))
        << "MOVER's window stayed";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The Continue takes a paused task on in the task's own mode: a continuous
// start after the Pause does not loop MOVER, which ran once.
TEST_F(SampleRunsMeetTest, AContinueTakesAPausedTaskOnInItsOwnMode)
{
    const ProgramLineList program = {Line(63, {"MOVER"}), Line(42, {"2000"}), Line(95),
                                     Line(51, {"MOVER"}), Line(5, {"1", "20"}),
                                     Line(5, {"2", "20"}), Line(52)};
    {
        SetLines(program);
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([this] { return !Tasks().empty() && Tasks()[0]->IsRunning(); }));
        CProgramView *mover = Tasks()[0];
        ASSERT_TRUE(PassUntilMoving());
        ASSERT_TRUE(Execute(cmd::IDM_PAUSE));
        ASSERT_TRUE(PassUntil([this, mover] {
            return !view->IsRunning() && !mover->IsRunning() && !frame->IsBusy();
        }));
        ASSERT_TRUE(Execute(cmd::IDM_RUN_CONTINUOUSLY));
        EXPECT_EQ(mover->RunMode(), CProgramView::kSingleCycle) << "MOVER runs in the start's mode";
        ASSERT_TRUE(Execute(cmd::IDM_STOP));
        ASSERT_TRUE(PassUntilIdle());
        mover->Frame().close();
        EXPECT_TRUE(PassUntil([mover] { return !mover->Frame().isVisible(); }));
        EXPECT_EQ(RunningViews(), 0);
        boxes.boxes.clear();
    }
}

// A second start's /O, /S and /H while the program runs, as rows: each is
// the user's own command, greyed while busy. The run goes on to its end
// untouched: no start-up of the driver under it, no homing after it, the
// mode stays simulation, nothing said.
TEST_F(SampleRunsMeetTest, ASecondStartsModeOrHomeWhileRunningLeavesTheRunAlone)
{
    for (const char *handedOver : {"/O", "/S", "/H"}) {
        SCOPED_TRACE(handedOver);
        SetLines({Line(48, {"DONE", "0"}), Line(5, {"1", "30"}), Line(5, {"2", "30"}),
                  Line(5, {"1", "30"}), Line(48, {"DONE", "1"}), Line(95)});
        ASSERT_TRUE(Execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([this] { return view->GetCurrentLine() == 1; }));
        ASSERT_TRUE(PassUntilMoving());
        SecondStart({handedOver});
        bool startedUp = false;
        EXPECT_TRUE(PassUntil([this, &startedUp] {
            startedUp = startedUp || frame->IsInitInProgress();
            return !frame->IsBusy() && RunningViews() == 0;
        }));
        EXPECT_FALSE(startedUp) << "the driver started up under the run";
        EXPECT_EQ(Variable("DONE"), 1) << "the run did not go on to its end";
        const auto ended = Joints();
        for (int i = 0; i < 300; ++i) {
            real_driver::Pass();
            startedUp = startedUp || frame->IsInitInProgress() || frame->IsBusy();
        }
        EXPECT_FALSE(startedUp) << "carried out after the run";
        EXPECT_EQ(Joints(), ended) << "the arm moved after the run";
        EXPECT_EQ(::GetMode(), 2);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        boxes.boxes.clear();
    }
}

// The same switches with the program stopped in simulation, as the user's
// own commands: /S finds the driver in simulation already and starts
// nothing again; /H is greyed in simulation as the user's Search Home is.
// Neither moves the arm or runs the program, and nothing is said.
TEST_F(SampleRunsMeetTest, ASecondStartsSimulationOrHomeWhileStoppedIsTheUsersCommand)
{
    for (const char *handedOver : {"/S", "/H"}) {
        SCOPED_TRACE(handedOver);
        EXPECT_FALSE(frame->Router().refresh(cmd::IDM_SEARCH_HOME).enabled);
        const auto before = Joints();
        SecondStart({handedOver});
        bool startedUp = false;
        for (int i = 0; i < 300; ++i) {
            real_driver::Pass();
            startedUp = startedUp || frame->IsInitInProgress();
        }
        EXPECT_TRUE(PassUntil([this] { return Settled(); }));
        EXPECT_FALSE(startedUp);
        EXPECT_EQ(::GetMode(), 2);
        EXPECT_EQ(RunningViews(), 0);
        EXPECT_EQ(Joints(), before);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        boxes.boxes.clear();
    }
}

} // namespace
