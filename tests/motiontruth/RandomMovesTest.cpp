// Seeded random joint moves, straight lines and circles of the shipped arm
// between random poses, and with the shipped rotary table and linear track
// set up on axes 7 and 8, their moves alone and together with the arm's,
// each run tick by tick in the driver's simulation and held to the rules of
// MoveTruth.h. Each case stands the arm somewhere and runs a few moves one
// after the other, as a program's lines do, now and then asking for the next
// while the last still runs, or stopping one on its way by F9 or an input
// interrupt; and a task moves the table and track while the arm's move runs.
// A run repeats the same moves;
// KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and KESTRANE_TEST_FIRST_CASE choose
// others, and a failure prints how to replay its case alone.
#include "RandomMoveDraws.h"

#include <algorithm>
#include <map>
#include <random>

namespace truth {
namespace {

class RandomMoves : public RandomMoveDraws
{};

TEST_F(RandomMoves, EveryMoveKeepsTheRules)
{
    const RandomCases cases(20261214, 150);
    int accepted = 0, failures = 0, checked = 0, stops = 0;
    Tally tally;
    for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n) {
        std::mt19937 rng = cases.CaseEngine(n);
        StandAnywhere(rng);
        const int chain = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int link = 0; link < chain; ++link) {
            const Counts from = Here();
            const Move m = Random(rng, from);
            // Now and then the next move is asked while this one runs: it is
            // refused with a word ("Motion in progress", whose action stops
            // the arm).
            const bool inMotion = link + 1 < chain && std::bernoulli_distribution(0.2)(rng);
            const Move next = inMotion ? Random(rng, m.target) : Move{};
            const int when = std::uniform_int_distribution<int>(0, 30)(rng);
            // Or the user stops it anywhere on its way: F9 (1), or an input
            // interrupt of the program, whose stop is for the image only (2).
            const int stopBy = inMotion ? 0 : std::uniform_int_distribution<int>(0, 9)(rng);
            const double stopWhen = std::uniform_real_distribution<double>(0, 1)(rng);
            int stopTick = -1;
            std::string asked;
            bool stopped = false;
            size_t stopAt = 0; // the last set-point before the stop
            Run run = Execute(m, [&](int tick) {
                if (tick == 0 && (stopBy == 1 || stopBy == 2))
                    stopTick = int(stopWhen * motion.m_dDurationA / motion.GetTickPeriod());
                if (tick == stopTick && motion.GetStatusA() != MOVE_IDLE) {
                    stopped = true;
                    stopAt = size_t(tick) + 1;
                    if (Stop('&', stopBy == 2) != 1)
                        asked = "the stop at tick " + std::to_string(tick) + " was refused\n";
                    return;
                }
                if (!inMotion || tick != when || motion.GetStatusA() == MOVE_IDLE)
                    return;
                const size_t before = Reports().size();
                stopped = true;
                stopAt = size_t(tick) + 1;
                // The refusal's word is the planner's first: a line's path
                // speed is checked before the motion in progress.
                if (Ask(next, 3))
                    asked = "a move asked at tick " + std::to_string(tick) + " was accepted\n";
                else if (Reports().size() == before)
                    asked = "a move asked at tick " + std::to_string(tick)
                            + " was refused without a word\n";
                Reports().resize(before);
            });
            ++checked;
            if (stopped)
                TickOn(run, 40);
            const std::string faults =
                asked + (stopped ? JudgeStopped(from, m, run, stopAt) : Judge(from, m, run));
            stops += stopped;
            ++tally[{int(m.kind), Refusal(run)}];
            if (Here() != from)
                ++accepted;
            if (!faults.empty()) {
                ++failures;
                ADD_FAILURE() << cases.ReplayCase(n) << " move " << link << ": "
                              << Describe(from, m) << (run.accepted ? " (accepted)" : " (refused)")
                              << ":\n"
                              << faults;
                break;
            }
        }
    }
    // Kind: 0 joint, 1 line, 2 circle.
    PrintTally(checked, accepted, cases, tally);
    std::printf("%d of them stopped on their way\n", stops);
    // A run that refused every move would check nothing of the moves.
    if (checked >= 40) {
        EXPECT_GT(accepted, checked / 4);
        EXPECT_GT(stops, checked / 20);
    }
}

// The arm's moves as above, the peripheral axes' moves alone, and joint
// moves of both groups together, in one run: no group may move for the
// other's move, nor either for a refused one.
TEST_F(RandomMoves, PeripheralMovesKeepTheRules)
{
    SetUpPeripherals();
    if (HasFatalFailure())
        return;
    const RandomCases cases(20261215, 300);
    int accepted = 0, failures = 0, checked = 0;
    Tally tally;
    for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n) {
        std::mt19937 rng = cases.CaseEngine(n);
        StandAnywhere(rng);
        Periph stand{};
        for (int i = 0; i < 2; ++i)
            stand[i] = std::uniform_int_distribution<int32_t>(periphLow[i], periphHigh[i])(rng);
        StandAt(stand);
        ++checked;
        const Counts from = Here();
        const Periph periphFrom = PeriphHere();
        const int group = std::uniform_int_distribution<int>(0, 9)(rng);
        Move m;
        if (group < 4) {
            m = Random(rng, from);
        } else {
            m.kind = Move::Joint;
            m.group = group < 7 ? Move::Peripherals : Move::Both;
            m.target = from;
            if (m.group == Move::Both)
                for (int attempt = 0; attempt < 100; ++attempt) {
                    m.target = AnyPose(rng);
                    if (Reachable(m.target))
                        break;
                }
            m.periph = AnyPeripherals(rng, periphFrom);
            if (std::bernoulli_distribution(0.3)(rng)) {
                m.time = true;
                m.speed = std::uniform_int_distribution<int>(300, 12000)(rng); // [ms]
            } else {
                m.speed = std::uniform_int_distribution<int>(15, 100)(rng); // [%]
            }
        }
        const Run run = Execute(m);
        std::string faults = Judge(from, m, run);
        if (!faults.empty())
            faults = cases.ReplayCase(n) + ": " + Describe(from, m) + ", the peripherals from "
                     + std::to_string(periphFrom[0]) + ' ' + std::to_string(periphFrom[1])
                     + (run.accepted ? " (accepted)" : " (refused)") + ":\n" + faults;
        ++tally[{m.kind + 3 * int(m.group), Refusal(run)}];
        if (!faults.empty()) {
            ++failures;
            ADD_FAILURE() << faults;
        }
        if (Here() != from || PeriphHere() != periphFrom)
            ++accepted;
    }
    // Kind: 0 joint, 1 line, 2 circle of the arm; 3 the peripherals; 6 both.
    PrintTally(checked, accepted, cases, tally);
    if (checked >= 40) {
        EXPECT_GT(accepted, checked / 4);
    }
}

// Two runs moving at once: the main program's move of the arm, and a task
// that moves the rotary table and the linear track while it runs; now and
// then an input interrupt stops both on their way. Each group keeps its
// rules as it would alone, the other's move left untouched; a stop holds
// both where they were.
TEST_F(RandomMoves, ATaskMovesThePeripheralsBesideTheArm)
{
    SetUpPeripherals();
    if (HasFatalFailure())
        return;
    const RandomCases cases(20261217, 150);
    int failures = 0, both = 0, stops = 0;
    for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n) {
        std::mt19937 rng = cases.CaseEngine(n);
        StandAnywhere(rng);
        Periph stand{};
        for (int i = 0; i < 2; ++i)
            stand[i] = std::uniform_int_distribution<int32_t>(periphLow[i], periphHigh[i])(rng);
        StandAt(stand);
        const Counts from = Here();
        const Move m = Random(rng, from);
        Move task;
        task.kind = Move::Joint;
        task.group = Move::Peripherals;
        task.target = from;
        task.periph = AnyPeripherals(rng, stand);
        task.speed = std::uniform_int_distribution<int>(15, 100)(rng); // [%]
        const double taskWhen = std::uniform_real_distribution<double>(0, 1)(rng);
        const bool interrupt = std::bernoulli_distribution(0.3)(rng);
        const double stopWhen = std::uniform_real_distribution<double>(0, 1)(rng);
        int taskTick = -1, stopTick = -1, taskTicks = 0;
        size_t taskAt = 0, stopAt = 0; // the set-points before the task's move and the stop
        bool taskRuns = false, stopped = false;
        Run run = Execute(m, [&](int tick) {
            const double ticks = motion.m_dDurationA / motion.GetTickPeriod();
            if (tick == 0) {
                taskTick = int(taskWhen * ticks);
                stopTick = taskTick + int(stopWhen * ticks);
            }
            if (tick == taskTick && motion.GetStatusA() != MOVE_IDLE) {
                taskAt = size_t(tick) + 1;
                const size_t before = Reports().size();
                taskRuns = Ask(task, 5);
                taskTicks = int(motion.m_dDurationB / motion.GetTickPeriod());
                if (!taskRuns && Reports().size() == before)
                    ADD_FAILURE() << "the task's move was refused without a word";
                Reports().resize(before);
            }
            if (interrupt && taskRuns && tick == stopTick && !stopped) {
                stopped = true;
                stopAt = size_t(tick) + 1;
                if (Stop('&', true) != 1)
                    ADD_FAILURE() << "the interrupt's stop was refused";
            }
        });
        // The task's move may outlast the arm's.
        for (int k = 0; k < taskTicks + 100; ++k) {
            {
                Lock lock(driver::bridge::MotionMutex());
                if (motion.GetStatusB() == MOVE_IDLE)
                    break;
            }
            TickOn(run, 1);
        }
        TickOn(run, 30);
        if (!run.accepted)
            continue;
        both += taskRuns;
        stops += stopped;
        // The arm as if alone.
        Run arm = run;
        arm.periphPoints.assign(arm.periphPoints.size(), arm.periphPoints.front());
        std::string faults = stopped ? JudgeStopped(from, m, arm, stopAt) : Judge(from, m, arm);
        // The table and track from the task's request, as if alone.
        if (taskRuns) {
            Run periph;
            periph.accepted = true;
            periph.setPoints.assign(run.setPoints.size() - taskAt, run.setPoints[taskAt]);
            periph.periphPoints.assign(run.periphPoints.begin() + long(taskAt),
                                       run.periphPoints.end());
            std::ostringstream out;
            if (!stopped) {
                JudgePeripherals(task, periph, out);
            } else {
                const AxisBounds bounds = Bounds();
                const std::vector<Periph> &p = periph.periphPoints;
                const size_t at = stopAt - taskAt;
                for (size_t k = 0; k < p.size(); ++k)
                    JudgeTick(bounds, k, p[k], k > 0 ? &p[k - 1] : nullptr, 6, out);
                // At once, on a count it had reached.
                if (at + 1 < p.size() && p[at + 1] != p[at] && (at == 0 || p[at + 1] != p[at - 1]))
                    out << "the peripherals stopped at " << p[at + 1][0] << ' ' << p[at + 1][1]
                        << ", last at " << p[at][0] << ' ' << p[at][1] << "\n";
                for (size_t k = at + 2; k < p.size(); ++k)
                    if (p[k] != p[k - 1]) {
                        out << "the peripherals moved at tick " << k << " after the stop\n";
                        break;
                    }
            }
            faults += out.str();
        }
        if (!faults.empty()) {
            ++failures;
            ADD_FAILURE() << cases.ReplayCase(n) << ": " << Describe(from, m)
                          << ", the task's peripherals from " << stand[0] << ' ' << stand[1]
                          << " to " << task.periph[0] << ' ' << task.periph[1] << " at "
                          << task.speed << " % after set-point " << taskAt
                          << (taskRuns ? "" : " (refused)") << (stopped ? ", stopped after set-point " + std::to_string(stopAt) : std::string()) << ":\n"
                          << faults;
        }
    }
    std::printf("%d arm moves with a task's move beside them, %d stopped by an interrupt (%s)\n",
                both, stops, cases.Replay().c_str());
    if (cases.count >= 40) {
        EXPECT_GT(both, cases.count / 10);
    }
}

} // namespace
} // namespace truth
