// The main window's own Stop (its command, or F9) on a run whose program has an ON_STOP
// subroutine that moves the arm: the shipped program started in simulation,
// its driver paced here one motion tick a pass, a joint move of the program
// stopped at a random moment of its way. The stopped move ramps down within
// every axis's top acceleration and comes to rest on its joint line, before
// anything else moves; ON_STOP's moves then run once, from that rest, within
// every axis's limits, speed and acceleration, and end on their taught
// points; after them nothing moves, no run is left and the frame is idle.
// KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and KESTRANE_TEST_FIRST_CASE choose
// other cases, and a failure prints how to replay its case alone.
#include "MoveTruth.h"

#include "../common/RandomCases.h"
#include "../programs/ProgramLineBuilder.h"
#include "tests/common/ShippedProgramTest.h"

#include "platform/ui/CommandRouter.h"
#include "programs/TaskManager.h"
#include "programs/VariableStore.h"
#include "services/CommandIds.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_programs::Line;
using truth::Counts;
using truth::Lock;

// The judges of the moves, with their fixture's helpers.
struct Judges : truth::MoveTruth
{
    using MoveTruth::Bounds;
    using MoveTruth::Here;
    using MoveTruth::JudgeAccelerations;
    using MoveTruth::JudgeJointLine;
    using MoveTruth::JudgeStopRamp;
    using MoveTruth::JudgeTick;
    using MoveTruth::StandAt;
    using MoveTruth::TeachEncoders;
};

constexpr int kTickLimit = 20000; // [ticks] of one case

class OnStopMoves : public ShippedProgramTest
{
protected:
    OnStopMoves()
        : ShippedProgramTest({.operationWindows = false,
                              .project = ShippedProgram::Project::New,
                              .twoPoints = true,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {}

    void SetUp() override
    {
        ShippedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        // One motion tick a pass: every set-point is seen.
        std::lock_guard lock(driver::CONFIG().readLock);
        keptMonitoring = driver::CONFIG().Monitoring;
        Lock motionLock(driver::bridge::MotionMutex());
        driver::CONFIG().Monitoring = int16_t(std::lround(motion.GetTickPeriod() * 1000));
    }
    void TearDown() override
    {
        {
            std::lock_guard lock(driver::CONFIG().readLock);
            driver::CONFIG().Monitoring = keptMonitoring;
        }
        ShippedProgramTest::TearDown();
    }

    // A pose the arm can reach, inside its limits a margin short of them.
    static Counts Reachable(std::mt19937 &rng)
    {
        const truth::ArmModel &arm = truth::Arm();
        for (;;) {
            Counts c{};
            for (int i = 0; i < 6; ++i) {
                const int32_t margin = (arm.high[i] - arm.low[i]) / 10;
                c[i] = std::uniform_int_distribution<int32_t>(arm.low[i] + margin,
                                                              arm.high[i] - margin)(rng);
            }
            const truth::Angles q = arm.Joints(c);
            if (arm.InsideBounds(arm.Tool(q).p)
                && std::fabs(std::remainder(q[2], 2 * M_PI)) >= arm.singularity)
                return c;
        }
    }

    // One pass, its set-point kept.
    void Tick()
    {
        real_driver::Pass();
        Lock lock(driver::bridge::MotionMutex());
        setPoints.push_back(truth::CountsOf(motion.m_encSetPoint));
    }

    bool Moving() const
    {
        Lock lock(driver::bridge::MotionMutex());
        return motion.GetStatusA() != MOVE_IDLE;
    }

    bool TaskRunning() const
    {
        for (const CTaskManager::Task &task : app.Programs()->TaskManager().Tasks())
            if (const auto *v = dynamic_cast<const CProgramView *>(task.view); v && v->IsRunning())
                return true;
        return false;
    }

    int32_t Stops() const
    {
        int32_t stops = -1;
        app.Programs()->Variables().Get("STOPS", &stops);
        return stops;
    }

    // A case: the arm at `from`, the program's move to point 1, ON_STOP's
    // to points 2 and 3; the Stop (the command, or F9) at `when` of the
    // move's way. Empty when every rule held, else what broke.
    std::string Play(const Counts &from, const Counts (&points)[3], const int (&speeds)[3],
                     double when, bool byF9)
    {
        std::ostringstream faults;
        Judges::StandAt(from);
        for (int16_t n = 1; n <= 3; ++n)
            if (!Judges::TeachEncoders(n, points[n - 1]))
                return "point " + std::to_string(n) + " was not taught";
        Load({Line(48, {"STOPS", "0"}), Line(5, {"1", std::to_string(speeds[0])}), Line(95),
              Line(51, {"ON_STOP"}), Line(48, {"STOPS", "STOPS+1"}),
              Line(5, {"2", std::to_string(speeds[1])}),
              Line(5, {"3", std::to_string(speeds[2])}), Line(52)});
        boxes.boxes.clear();
        setPoints.assign(1, Judges::Here());
        if (!frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
            return "Run Cycle was refused";
        // The move starts; the Stop comes at `when` of its planned time.
        while (!Moving() && setPoints.size() < kTickLimit && view->IsRunning())
            Tick();
        if (!Moving())
            return "the program's move did not start: " + ::testing::PrintToString(boxes.texts());
        double duration = 0; // [ticks]
        {
            Lock lock(driver::bridge::MotionMutex());
            duration = motion.m_dDurationA / motion.GetTickPeriod();
        }
        const size_t started = setPoints.size() - 1;
        const size_t stopTick = started + size_t(when * duration);
        while (setPoints.size() - 1 < stopTick && Moving())
            Tick();
        if (!Moving())
            return {}; // ended before the Stop: nothing to judge here
        ++stopped;
        const size_t stopAt = setPoints.size() - 1;
        // The key's Stop is queued: it acts as the window's messages are
        // handed out next, which the ramp's judge leaves room for.
        if (byF9)
            frame->OnHotKey(CMainFrame::HotKeyStop);
        else if (!frame->Router().execute(cmd::IDM_STOP))
            return "Stop was refused";
        // ON_STOP's moves to their end, then a while more.
        for (size_t idle = 0; idle < 200 && setPoints.size() < kTickLimit;) {
            Tick();
            idle = Moving() || TaskRunning() || view->IsRunning() || frame->IsBusy() ? 0 : idle + 1;
        }
        const std::vector<Counts> &p = setPoints;
        const auto bounds = Judges::Bounds();
        for (size_t k = 0; k < p.size() && faults.tellp() < 2000; ++k)
            Judges::JudgeTick(bounds, k, p[k], k > 0 ? &p[k - 1] : nullptr, 0, faults);
        Judges::JudgeAccelerations(std::vector<Counts>(p.begin(), p.begin() + long(stopAt) + 1),
                                   faults);
        // The stop's rest: the first tick on which nothing moved, up to the
        // last tick of that stand.
        size_t rest = stopAt + 1;
        while (rest < p.size() && p[rest] != p[rest - 1])
            ++rest;
        size_t restEnd = rest;
        while (restEnd + 1 < p.size() && p[restEnd + 1] == p[rest])
            ++restEnd;
        if (rest >= p.size())
            return faults.str() + "the stopped move never stood still\n";
        Judges::JudgeStopRamp(p, stopAt, restEnd, faults);
        int lead = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(points[0][i] - from[i]) > std::abs(points[0][lead] - from[lead]))
                lead = i;
        Judges::JudgeJointLine(rest, p[rest], from, points[0], lead, 0, faults);
        // ON_STOP's moves: from that rest, judged as every move is, once.
        Judges::JudgeAccelerations(std::vector<Counts>(p.begin() + long(rest), p.end()), faults);
        if (p.back() != points[2]) {
            bool near = true;
            for (int i = 0; i < 6; ++i)
                near = near && std::abs(p.back()[i] - points[2][i]) <= truth::kEndTolerance;
            if (!near)
                faults << "came to rest at" << truth::Describe(p.back()) << ", not on point 3"
                       << truth::Describe(points[2]) << "\n";
        }
        // Through point 2 on the way.
        bool passed = false;
        for (size_t k = restEnd; k < p.size() && !passed; ++k) {
            bool near = true;
            for (int i = 0; i < 6; ++i)
                near = near && std::abs(p[k][i] - points[1][i]) <= truth::kEndTolerance;
            passed = near;
        }
        if (!passed)
            faults << "ON_STOP's move to point 2 never reached it\n";
        // Still for the 200 ticks the case waited at its end.
        for (size_t k = p.size() > 200 ? p.size() - 200 : 0; k < p.size(); ++k)
            if (p[k] != p.back()) {
                faults << "moved at tick " << k << " after ON_STOP's moves\n";
                break;
            }
        if (Stops() != 1)
            faults << "ON_STOP ran " << Stops() << " times\n";
        if (view->IsRunning() || TaskRunning() || frame->IsBusy())
            faults << "a run or the busy frame is left after ON_STOP\n";
        if (!boxes.boxes.empty())
            faults << "boxes: " << ::testing::PrintToString(boxes.texts()) << "\n";
        return faults.str();
    }

    std::vector<Counts> setPoints;
    int stopped = 0; // cases whose move the Stop met
    int16_t keptMonitoring = 100;
};

TEST_F(OnStopMoves, TheWindowsStopRampsDownAndOnStopMovesOnceFromTheRest)
{
    const RandomCases cases(20261217, 12);
    int failures = 0;
    for (int n = cases.first; n < cases.first + cases.count && failures < 5; ++n) {
        std::mt19937 rng = cases.CaseEngine(n);
        const Counts from = Reachable(rng);
        const Counts points[3] = {Reachable(rng), Reachable(rng), Reachable(rng)};
        int speeds[3];
        for (int &s : speeds)
            s = std::uniform_int_distribution<int>(20, 100)(rng); // [%]
        const double when = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
        const bool byF9 = std::bernoulli_distribution(0.5)(rng);
        const std::string faults = Play(from, points, speeds, when, byF9);
        if (!faults.empty()) {
            ++failures;
            ADD_FAILURE() << cases.ReplayCase(n) << ": from" << truth::Describe(from)
                          << " to" << truth::Describe(points[0]) << " at " << speeds[0]
                          << " %, stopped " << (byF9 ? "by F9" : "by the Stop command")
                          << " at " << when << " of its way; ON_STOP to"
                          << truth::Describe(points[1]) << " and" << truth::Describe(points[2])
                          << ":\n"
                          << faults;
        }
        // The next case starts from a stopped frame, whatever this one left
        // (without ON_STOP, which would move again).
        if (view->IsRunning() || TaskRunning() || frame->IsBusy()) {
            Load({});
            frame->OnStop();
        }
        real_driver::Passes(20);
    }
    EXPECT_GT(stopped, cases.count / 2) << cases.Replay();
}

} // namespace
