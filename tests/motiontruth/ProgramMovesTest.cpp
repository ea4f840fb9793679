// Seeded random Go to Position, Go Linear and Go Circular lines of a program,
// in every pace form the shipped arm offers (fast, a percentage, a duration
// in tenths of a second, a path speed in mm/s), numbers or variables, run
// through the program interpreter onto the driver in simulation, ticked here
// and held to the rules of MoveTruth.h. Each case runs a few lines one after
// the other from where the last one left the arm. A line that starts its move
// waits for the move's end notice and then goes on; a refused line fails and
// keeps no wait.
// KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and KESTRANE_TEST_FIRST_CASE choose
// other lines, and a failure prints how to replay its case alone.
#include "RandomMoveDraws.h"

#include "../programs/EditorFixture.h"

#include "programs/ProgramDriver.h"
#include "programs/TaskManager.h"

#include <QCoreApplication>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace truth {
namespace {

// The groups whose motion-end notices the driver gave, in order.
std::vector<char> &Ends()
{
    static std::vector<char> ends;
    return ends;
}

void OnEnd(void *record) { Ends().push_back(*static_cast<const char *>(record)); }

// A program line and the move it asks for.
struct MoveLine
{
    ProgramLine line;
    Move move;
};

class ProgramMoves : public RandomMoveDraws
{
protected:
    void SetUp() override
    {
        RandomMoveDraws::SetUp();
        if (HasFatalFailure())
            return;
        testing_programs::App();
        service = programFolders.MakeService();
        ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
        g_iniService = service.get();
        service->SetSystemType(100);
        mainWindow = std::make_unique<QWidget>();
        host.window = mainWindow.get();
        services = std::make_unique<ProgramServices>(*service, host);
        services->SetDriver(ProgramDriver::Library());
        services->BuildCommandList();
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            boxes.push_back(r.text);
            return int(platform::IDOK);
        });
        frame.reset(services->CreateProgramFrame(kMainProgram));
        ASSERT_NE(frame, nullptr);
        services->SetMainProgramFrame(frame.get());
        view = frame->View();
        // The input whose edge calls subroutine A, armed as the program's
        // interrupt line arms it.
        InputInterruptSlot &slot = services->InputInterrupts().on[kInterruptInput - 1];
        slot.name = "A";
        slot.mode = InputInterruptTables::kModeCall;
        services->InputInterrupts().armed[kInterruptInput - 1] = 1;
        driver::STATE().SetCallback(driver::CallbackSlot::MotionEnd, &OnEnd);
    }

    void TearDown() override
    {
        driver::STATE().SetCallback(driver::CallbackSlot::MotionEnd, nullptr);
        frame.reset();
        services.reset();
        g_iniService = nullptr;
        platform::MessageBoxService::instance().setBackend({});
        RandomMoveDraws::TearDown();
    }

    // A line of one of the move commands the shipped arm offers to the
    // move's target (taught as `point`, a circle's through point as point +
    // 1), in one of the pace forms of its kind: a joint move fast, at a
    // percentage or in a duration, a line or circle at a path speed.
    MoveLine Write(std::mt19937 &rng, Move m, int16_t point)
    {
        static const int kCodes[3][3] = {{4, 5, 6}, {98, 98, 98}, {103, 103, 103}};
        const int form = m.kind == Move::Joint ? std::uniform_int_distribution<int>(0, 2)(rng) : 3;
        std::string pace;
        m.time = m.linearSpeed = false;
        switch (form) {
        case 0:
            m.speed = 100;
            break;
        case 1: // the Move dialog takes 1 to 99, the fast form is 100
            m.speed = std::uniform_int_distribution<int>(1, 99)(rng); // [%]
            pace = std::to_string(m.speed);
            break;
        case 2: {
            const int tenths = std::uniform_int_distribution<int>(1, 200)(rng);
            m.time = true;
            m.speed = tenths * 100; // [ms]
            pace = std::to_string(tenths);
            break;
        }
        default: { // no bound in the dialog: mostly up to the arm's top path
                   // speed, now and then up to twice it
            const int top = int(Arm().maxLinearSpeed * 1000); // [mm/s]
            m.linearSpeed = true;
            m.speed = std::uniform_int_distribution<int>(
                1, std::bernoulli_distribution(0.8)(rng) ? top : 2 * top)(rng); // [mm/s]
        }
            pace = std::to_string(m.speed);
        }
        const int code = kCodes[m.kind][std::min(form, 2)];
        std::vector<std::string> parameters = {std::to_string(point)};
        if (m.kind == Move::Circle)
            parameters.push_back(std::to_string(point + 1));
        if (!pace.empty())
            parameters.push_back(pace);
        // Now and then a parameter is a variable the program set before.
        for (size_t i = 0; i < parameters.size(); ++i)
            if (std::bernoulli_distribution(0.2)(rng)) {
                std::string name = "P" + std::to_string(i + 1);
                if (!services->Variables().Set(name, std::stoi(parameters[i])))
                    ADD_FAILURE() << "the variable " << name << " could not be set";
                parameters[i] = name;
            }
        return {testing_programs::Line(code, parameters), m};
    }

    // How the run is stopped on the move's way, if it is.
    enum StopBy { kNoStop, kF9, kInterrupt };
    static constexpr int kInterruptInput = 1;
    static constexpr int kSubroutineLine = 2; // of the program Play runs

    // The line run as the run cycle runs it, then the move ticked to its end;
    // `started` is what the line answered. The program holds the subroutine
    // the interrupt calls after it.
    Run Play(MoveLine &l, int16_t point, int &started, const std::function<void(int)> &during = {})
    {
        // A line a failure left waiting does not hold up the next case.
        services->TaskManager().ResetMotionWaits();
        view->ReturnStack().clear();
        Ends().clear();
        boxes.clear();
        view->Lines() = {l.line, testing_programs::Line(44, {"NEXT"}),
                         testing_programs::Line(51, {"A"}), testing_programs::Line(52)};
        view->SetCurrentLine(0, true);
        view->SetRunMode(CProgramView::kSingleCycle);
        return Execute(l.move, during, [&] {
            if (!TeachEncoders(point, l.move.target))
                ADD_FAILURE() << "the target could not be taught";
            if (l.move.kind == Move::Circle && !TeachEncoders(int16_t(point + 1), l.move.via))
                ADD_FAILURE() << "the through point could not be taught";
            started = view->ExecuteLine(l.line);
            return started == 1;
        });
    }

    // What the program did with the line: a move started waits for its end
    // notice and then goes on; a refused one fails and keeps no wait.
    std::string JudgeLine(const Run &run, int started)
    {
        std::string faults;
        // What the monitor's pass tells of the ends of motion since the last.
        driver::NotifyEndOfMotion();
        CTaskManager &tasks = services->TaskManager();
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
        const bool waiting = view->GetCurrentLine() == 0;
        // The driver reports a refusal itself: the line adds no box of its own.
        if (!boxes.empty())
            faults += "the line showed \"" + boxes.front() + "\"\n";
        if (!run.accepted) {
            if (tasks.MotionWaits().Find('A')->waiter == view)
                faults += "a refused line kept its motion wait\n";
            return faults;
        }
        if (!waiting)
            faults += "the line went on before its move ended\n";
        if (Ends() != std::vector<char>{'A'})
            faults += "the move gave " + std::to_string(Ends().size()) + " end notices\n";
        for (const char group : Ends())
            tasks.WakeMotionWaiter(group);
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
        if (view->GetCurrentLine() == 0)
            faults += "the line did not go on after its move ended\n";
        if (started != 1)
            faults += "the line answered " + std::to_string(started) + "\n";
        return faults;
    }

    // The stop of the run while its move runs: F9 as the window's Stop runs
    // it (the driver's stop, then every run's), or the input's edge the
    // program's interrupt calls its subroutine on.
    std::string StopRun(StopBy by)
    {
        if (by == kF9) {
            const int r = services->Driver().Stop('&', false);
            services->TaskManager().StopAll();
            return r == 1 ? "" : "F9 was refused\n";
        }
        const uint32_t bit = 1u << (kInterruptInput - 1);
        view->HandleInputInterrupts(DigitalIORecord{bit, bit});
        return "";
    }

    // What the program did after the stop, before its queued messages ran:
    // F9 leaves no run, no wait, and the move's end notice starts nothing;
    // the interrupt keeps the run, drops the move's wait and stands on the
    // subroutine, the return to run the line again (a circle's the next).
    std::string JudgeStoppedLine(StopBy by, const Move &m)
    {
        std::string faults;
        CTaskManager &tasks = services->TaskManager();
        if (tasks.MotionWaits().Find('A')->waiter == view)
            faults += "the stopped line kept its motion wait\n";
        if (by == kF9) {
            driver::NotifyEndOfMotion();
            for (const char group : Ends())
                tasks.WakeMotionWaiter(group);
            QCoreApplication::sendPostedEvents(&view->Target(), 0);
            if (view->IsRunning())
                faults += "the run went on after F9\n";
            return faults;
        }
        if (!view->IsRunning())
            faults += "the interrupt ended the run\n";
        if (view->GetCurrentLine() != kSubroutineLine)
            faults += "the interrupt left the run on line " + std::to_string(view->GetCurrentLine())
                      + ", not on its subroutine\n";
        const std::vector<int> back{m.kind == Move::Circle ? 0 : -1};
        if (view->ReturnStack() != back)
            faults += "the subroutine returns after line "
                      + (view->ReturnStack().empty() ? std::string("none")
                                                     : std::to_string(view->ReturnStack().back()))
                      + "\n";
        return faults;
    }

    // The interrupt's subroutine and return run: the move line again, from
    // where the stop left the arm, its move ticked to its end (started:
    // what it answered, 1 if it ran); a circle goes on with the next line.
    Run RunTheReturn(const Move &m, int &started)
    {
        const int again = m.kind == Move::Circle ? 1 : 0;
        Ends().clear();
        return Execute(m, {}, [&] {
            // The stop's end notice is for the old chain: it wakes nothing.
            driver::NotifyEndOfMotion();
            for (const char group : Ends())
                services->TaskManager().WakeMotionWaiter(group);
            Ends().clear();
            bool left = false;
            for (int i = 0; i < 10 && view->IsRunning(); ++i) {
                QCoreApplication::sendPostedEvents(&view->Target(), 0);
                left |= view->GetCurrentLine() != kSubroutineLine;
                if (left && view->GetCurrentLine() == again)
                    break;
            }
            started = view->GetCurrentLine() == again && view->IsRunning() ? 1 : 0;
            // A line that started its move waits for it.
            return again == 0 && services->TaskManager().MotionWaits().Find('A')->waiter == view;
        });
    }

    testing_programs::TempFolders programFolders{"motiontruth"};
    std::unique_ptr<INIFileService> service;
    std::unique_ptr<QWidget> mainWindow;
    testing_programs::FakeHost host;
    std::unique_ptr<ProgramServices> services;
    std::unique_ptr<CProgramFrame> frame;
    CProgramView *view = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(ProgramMoves, EveryMoveLineKeepsTheRules)
{
    const RandomCases cases(20261216, 100);
    int accepted = 0, failures = 0, checked = 0, stops = 0, repeats = 0;
    Tally tally;
    for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n) {
        std::mt19937 rng = cases.CaseEngine(n);
        StandAnywhere(rng);
        const int chain = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int link = 0; link < chain; ++link) {
            const Counts from = Here();
            const int16_t point = int16_t(std::uniform_int_distribution<int>(1, 199)(rng));
            MoveLine l = Write(rng, Random(rng, from), point);
            // Now and then the run is stopped anywhere on the move's way.
            const int draw = std::uniform_int_distribution<int>(0, 4)(rng);
            const StopBy stopBy = draw == 1 ? kF9 : draw == 2 ? kInterrupt : kNoStop;
            const double stopWhen = std::uniform_real_distribution<double>(0, 1)(rng);
            int started = 0, stopTick = -1;
            size_t stopAt = 0; // the last set-point before the stop
            std::string faults;
            Run run = Play(l, point, started, [&](int tick) {
                bool moving = false;
                {
                    Lock lock(driver::bridge::MotionMutex());
                    if (tick == 0 && stopBy != kNoStop)
                        stopTick = int(stopWhen * motion.m_dDurationA / motion.GetTickPeriod());
                    moving = motion.GetStatusA() != MOVE_IDLE;
                }
                if (tick == stopTick && moving) {
                    stopAt = size_t(tick) + 1;
                    faults += StopRun(stopBy);
                }
            });
            ++checked;
            if (stopAt > 0) {
                ++stops;
                faults += JudgeStoppedLine(stopBy, l.move);
                TickOn(run, 40);
                faults += JudgeStopped(from, l.move, run, stopAt);
                if (stopBy == kInterrupt && faults.empty()) {
                    const Counts stoppedAt = Here();
                    int again = 0;
                    const Run rerun = RunTheReturn(l.move, again);
                    if (l.move.kind == Move::Circle) {
                        if (again != 1)
                            faults += "the return did not go on after the circle\n";
                    } else {
                        faults += Judge(stoppedAt, l.move, rerun) + JudgeLine(rerun, again);
                        repeats += Here() != stoppedAt;
                    }
                }
                view->Stop(0);
                view->DiscardQueuedMessages();
            } else {
                faults += Judge(from, l.move, run) + JudgeLine(run, started);
            }
            ++tally[{int(l.move.kind), Refusal(run)}];
            if (Here() != from)
                ++accepted;
            if (!faults.empty()) {
                ++failures;
                ADD_FAILURE() << cases.ReplayCase(n) << " line " << link << " (code " << l.line.code
                              << "): " << Describe(from, l.move)
                              << (run.accepted ? " (accepted)" : " (refused)") << ":\n"
                              << faults;
                break;
            }
        }
    }
    // Kind: 0 joint, 1 line, 2 circle.
    PrintTally(checked, accepted, cases, tally);
    std::printf("%d of them stopped on their way, %d run on from there by the interrupt's return\n",
                stops, repeats);
    if (checked >= 40) {
        EXPECT_GT(accepted, checked / 4);
        EXPECT_GT(stops, checked / 20);
        EXPECT_GT(repeats, stops / 10);
    }
}

// Lines the long runs found refused or broken, each from where it stood.
TEST_F(ProgramMoves, LinesTheRandomRunsFound)
{
    struct Case
    {
        const char *what;
        Counts from;
        Counts target;
        int mmPerSecond;
        bool runs = true; // else it may be refused by the rules
    };
    const Case cases[] = {
        // Refused with 913 though the arm can run it: the shortest time was
        // taken for the solution nearest the start, with the elbow turned
        // over, not for the taught counts the line ends on.
        {"seed 101 case 101345 line 0",
         {-7845, -27192, 12166, 7008, 34616, 81033},
         {-7116, -41192, 29732, 18316, 24594, 59477},
         81},
        // Refused as a move of no duration (586) when the return from an
        // input's interrupt ran the line again a few counts short of its
        // target; then refused as too fast (913), as so short a line asks
        // less than the planner's millisecond at its path speed.
        {"seed 1003 case 92 line 0, its return",
         {-23464, 28275, -66796, -14278, -50713, 36680},
         {-23463, 28274, -66794, -14281, -50713, 36677},
         55},
        {"seed 31337 case 58 line 2, its return",
         {-91330, 40634, -72590, -18761, 27260, -108956},
         {-91330, 40635, -72592, -18762, 27261, -108959},
         42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandAt(c.from);
        Move m;
        m.kind = Move::Line;
        m.target = c.target;
        m.linearSpeed = true;
        m.speed = c.mmPerSecond;
        MoveLine l{testing_programs::Line(98, {"7", std::to_string(c.mmPerSecond)}), m};
        int started = 0;
        const Run run = Play(l, 7, started);
        EXPECT_EQ(Judge(c.from, m, run) + JudgeLine(run, started), "");
        if (c.runs) {
            EXPECT_TRUE(run.accepted) << "refused with " << Refusal(run);
            EXPECT_EQ(Here(), c.target);
        }
    }
}

} // namespace
} // namespace truth
