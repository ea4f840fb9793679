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

    // The line run as the run cycle runs it, then the move ticked to its end;
    // `started` is what the line answered.
    Run Play(MoveLine &l, int16_t point, int &started)
    {
        // A line a failure left waiting does not hold up the next case.
        services->TaskManager().ResetMotionWaits();
        Ends().clear();
        boxes.clear();
        view->Lines() = {l.line, testing_programs::Line(44, {"NEXT"})};
        view->SetCurrentLine(0, true);
        view->SetRunMode(CProgramView::kSingleCycle);
        return Execute(l.move, {}, [&] {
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
    int accepted = 0, failures = 0, checked = 0;
    Tally tally;
    for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n) {
        std::mt19937 rng = cases.CaseEngine(n);
        StandAnywhere(rng);
        const int chain = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int link = 0; link < chain; ++link) {
            const Counts from = Here();
            const int16_t point = int16_t(std::uniform_int_distribution<int>(1, 199)(rng));
            MoveLine l = Write(rng, Random(rng, from), point);
            int started = 0;
            const Run run = Play(l, point, started);
            ++checked;
            const std::string faults = Judge(from, l.move, run) + JudgeLine(run, started);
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
    if (checked >= 40) {
        EXPECT_GT(accepted, checked / 4);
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
    };
    const Case cases[] = {
        // Refused with 913 though the arm can run it: the shortest time was
        // taken for the solution nearest the start, with the elbow turned
        // over, not for the taught counts the line ends on.
        {"seed 101 case 101345 line 0",
         {-7845, -27192, 12166, 7008, 34616, 81033},
         {-7116, -41192, 29732, 18316, 24594, 59477},
         81},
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
        EXPECT_TRUE(run.accepted);
        EXPECT_EQ(Here(), c.target);
    }
}

} // namespace
} // namespace truth
