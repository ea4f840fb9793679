// Seeded random joint moves, straight lines and circles of the shipped arm
// between random poses, and with the shipped rotary table and linear track
// set up on axes 7 and 8, their moves alone and together with the arm's,
// each run tick by tick in the driver's simulation and held to the rules of
// MoveTruth.h. Each case stands the arm somewhere and runs a few moves one
// after the other, as a program's lines do, now and then asking for the next
// while the last still runs. A run repeats the same moves;
// KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and KESTRANE_TEST_FIRST_CASE choose
// others, and a failure prints how to replay its case alone.
#include "MoveTruth.h"

#include "../common/RandomCases.h"

#include <algorithm>
#include <map>
#include <random>

namespace truth {
namespace {

class RandomMoves : public MoveTruth
{
protected:
    // Within the encoder limits, a margin short of them.
    Counts AnyPose(std::mt19937 &rng) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i) {
            const int32_t margin = (high[i] - low[i]) / 20;
            c[i] = std::uniform_int_distribution<int32_t>(low[i] + margin, high[i] - margin)(rng);
        }
        return c;
    }

    // Anywhere within the encoder limits, now and then an axis on one of them.
    Counts UpToTheLimits(std::mt19937 &rng) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i) {
            c[i] = std::uniform_int_distribution<int32_t>(low[i], high[i])(rng);
            const int edge = std::uniform_int_distribution<int>(0, 19)(rng);
            if (edge == 0)
                c[i] = low[i];
            else if (edge == 1)
                c[i] = high[i];
        }
        return c;
    }

    // Up to `reach` of each axis's range away, inside the limits.
    Counts Near(std::mt19937 &rng, const Counts &from, double reach) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i) {
            const int32_t r = int32_t((high[i] - low[i]) * reach);
            const int32_t v = from[i] + std::uniform_int_distribution<int32_t>(-r, r)(rng);
            c[i] = std::clamp(v, low[i], high[i]);
        }
        return c;
    }

    // A pose inside the Cartesian workspace whose joints the inverse
    // kinematics gives back: a pose a user could teach and reach.
    bool Reachable(const Counts &c) const
    {
        Lock lock(driver::bridge::MotionMutex());
        const JointVector j = Encoders(c).ToJoints();
        const XYZVector pose = XYZVector::FromJoints(j);
        if (!motion.InsideCartesianBounds(pose))
            return false;
        const int16_t pending = DeferredError.exchange(0);
        JointVector back = j;
        back.FromXYZNearest(pose, j);
        const bool solved = DeferredError.exchange(pending) == 0;
        return solved && Distance(XYZVector::FromJoints(back), pose) < 1e-6;
    }

    Move Random(std::mt19937 &rng, const Counts &from) const
    {
        Move m;
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        m.kind = kind < 3 ? Move::Joint : (kind < 7 ? Move::Line : Move::Circle);
        // Half the moves stay near where the arm stands, where most paths are
        // feasible; the others go anywhere; a joint move may go up to the
        // limits, and to poses outside the Cartesian workspace.
        const bool local = m.kind != Move::Joint && std::bernoulli_distribution(0.7)(rng);
        if (m.kind == Move::Joint && std::bernoulli_distribution(0.3)(rng)) {
            m.target = UpToTheLimits(rng);
        } else {
            for (int attempt = 0; attempt < 100; ++attempt) {
                m.target = local ? Near(rng, from, 0.08) : AnyPose(rng);
                if (Reachable(m.target))
                    break;
            }
        }
        if (m.kind == Move::Circle) {
            Counts mid{};
            for (int i = 0; i < 6; ++i)
                mid[i] = from[i] + (m.target[i] - from[i]) / 2;
            for (int attempt = 0; attempt < 100; ++attempt) {
                m.via = Near(rng, mid, 0.03);
                if (Reachable(m.via))
                    break;
            }
        }
        // The paces a program line may ask: a fraction of 1 to 100 %, a path
        // speed in mm/s (no bound: up to twice the arm's top path speed),
        // a time in ms.
        const int speedKind = std::uniform_int_distribution<int>(0, 3)(rng);
        if (m.kind != Move::Joint && speedKind == 0) {
            m.linearSpeed = true;
            m.speed = std::uniform_int_distribution<int>(1, 400)(rng); // [mm/s]
        } else if (speedKind == 1) {
            m.time = true;
            m.speed = std::uniform_int_distribution<int>(1, 20000)(rng); // [ms]
        } else {
            m.speed = std::uniform_int_distribution<int>(1, 100)(rng); // [%]
        }
        return m;
    }

    void SetUp() override
    {
        MoveTruth::SetUp();
        Lock lock(driver::bridge::MotionMutex());
        for (int i = 0; i < 6; ++i) {
            high[i] = motion.m_encLimitHigh.values[i];
            low[i] = motion.m_encLimitLow.values[i];
        }
    }

    // Mostly inside the limits, near or far; now and then a little beyond
    // one, which must be refused.
    Periph AnyPeripherals(std::mt19937 &rng, const Periph &from) const
    {
        Periph p{};
        const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
        for (int i = 0; i < 2; ++i) {
            const int32_t range = periphHigh[i] - periphLow[i];
            if (kind < 10) {
                const int32_t r = range / 10;
                p[i] = std::clamp(from[i] + std::uniform_int_distribution<int32_t>(-r, r)(rng),
                                  periphLow[i], periphHigh[i]);
            } else if (kind < 19) {
                p[i] = std::uniform_int_distribution<int32_t>(periphLow[i], periphHigh[i])(rng);
            } else {
                p[i] = std::uniform_int_distribution<int32_t>(periphLow[i] - range / 50,
                                                              periphHigh[i] + range / 50)(rng);
            }
        }
        return p;
    }

    // The arm stood at a random pose it can reach.
    void StandAnywhere(std::mt19937 &rng)
    {
        Counts start{};
        do
            start = AnyPose(rng);
        while (!Reachable(start));
        StandAt(start);
    }

    // How a move ended: 0 it ran, else the code of its refusal (-1 none).
    static int Refusal(const Run &run)
    {
        return run.accepted ? 0 : (run.reports.empty() ? -1 : int(run.reports[0].code));
    }

    // What became of a run's moves, by kind and refusal.
    using Tally = std::map<std::pair<int, int>, int>;
    static void PrintTally(int checked, int ran, const RandomCases &cases, const Tally &tally)
    {
        std::printf("%d moves checked, %d of them ran (%s)\n", checked, ran,
                    cases.Replay().c_str());
        for (const auto &[key, count] : tally)
            std::printf("  kind %d, refusal %d: %d\n", key.first, key.second, count);
    }

    Counts high{}, low{};
};

TEST_F(RandomMoves, EveryMoveKeepsTheRules)
{
    const RandomCases cases(20261214, 150);
    int accepted = 0, failures = 0, checked = 0;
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
            std::string asked;
            bool stopped = false;
            const Run run = Execute(m, [&](int tick) {
                if (!inMotion || tick != when || motion.GetStatusA() == MOVE_IDLE)
                    return;
                const size_t before = Reports().size();
                stopped = true;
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
            const std::string faults = asked + (stopped ? JudgeStop(run) : Judge(from, m, run));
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
    // A run that refused every move would check nothing of the moves.
    if (checked >= 40) {
        EXPECT_GT(accepted, checked / 4);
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

} // namespace
} // namespace truth
