// Seeded random Cartesian jogs of the shipped arm from random poses inside
// its workspace, run tick by tick in the driver's simulation with the dead-man
// refresh of a held button: every set-point keeps each axis within its top
// speed and its limits, up to the jog's stop. KESTRANE_TEST_SEED and
// KESTRANE_TEST_CASES choose other jogs.
#include "MoveTruth.h"

#include "../common/RandomCases.h"

#include <random>
#include <string>
#include <vector>

namespace truth {
namespace {

class RandomJogs : public MoveTruth
{
protected:
    // What the random jogs of a test are drawn from, and how long each is held.
    struct JogDraw
    {
        int32_t margin;     // a pose keeps a margin-th of each axis's range from its limits
        bool straightWrist; // every pose with B on count 0
        int lastDirection;  // the Cartesian directions 0 to this
        int slowest;        // [percent] the slowest speed, either way
        int ticks;          // held at most this long, then released
        bool sayResult;     // a failed jog names its last held tick's result
    };

    // What a held jog did: the set-points of every tick, from where it stood.
    struct Jog
    {
        std::vector<Counts> setPoints;
        int started = 0;     // what the first press answered
        uint16_t result = 0; // the last held tick's
        int16_t axis = 0;    // and the axis it names
    };

    // cases.count jogs of the draw, each from a random pose inside the
    // Cartesian bounds, held with the window's repeat every 100 ticks, then
    // released and ramped down: judge(bounds, from, direction, percent, jog)
    // gives its faults, a line each, and up to ten jogs with faults fail the
    // test with them and how to replay it.
    template <typename Judge>
    void JogAtRandom(const RandomCases &cases, const JogDraw &draw, Judge judge)
    {
        std::mt19937 rng = cases.Engine();
        const AxisBounds bounds = Bounds();
        int failures = 0;
        for (int n = 0; n < cases.count && failures < 10; ++n) {
            Counts from{};
            for (bool inside = false; !inside;) {
                for (int i = 0; i < 6; ++i) {
                    const int32_t margin = (bounds.high.values[i] - bounds.low.values[i])
                                           / draw.margin;
                    from[i] = std::uniform_int_distribution<int32_t>(
                        bounds.low.values[i] + margin, bounds.high.values[i] - margin)(rng);
                }
                if (draw.straightWrist)
                    from[4] = 0;
                Lock lock(driver::bridge::MotionMutex());
                inside = motion.InsideCartesianBounds(ToolPoint(from));
            }
            StandAt(from);
            const uint8_t direction =
                uint8_t(std::uniform_int_distribution<int>(0, draw.lastDirection)(rng));
            int percent = std::uniform_int_distribution<int>(draw.slowest, 100)(rng);
            if (std::bernoulli_distribution(0.5)(rng))
                percent = -percent;
            Jog jog;
            ASSERT_NO_FATAL_FAILURE(Hold(direction, percent, draw.ticks, jog));
            const std::string faults = judge(bounds, from, direction, percent, jog);
            if (!faults.empty()) {
                ++failures;
                ADD_FAILURE() << cases.Replay() << " jog " << n << " from" << Describe(from)
                              << " in direction " << int(direction) << " at " << percent
                              << (draw.sayResult ? " %, result " + std::to_string(jog.result)
                                                 : std::string(" %"))
                              << ":\n"
                              << faults;
            }
            Lock lock(driver::bridge::MotionMutex());
            motion.ResetGroupA();
        }
    }

    static void Hold(uint8_t direction, int percent, int ticks, Jog &jog)
    {
        ASSERT_EQ(EnterManual(1), 1);
        jog.started = MoveManual(direction, percent);
        jog.setPoints = {Here()};
        for (int k = 0; k < ticks; ++k) {
            if (k % 100 == 99)
                MoveManual(direction, percent);
            Lock lock(driver::bridge::MotionMutex());
            jog.result = driver::bridge::ProcessMotionTick();
            jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
            jog.axis = motion.m_sImpactAxis;
            if (jog.result != 0 || motion.GetStatusA() == MOVE_IDLE)
                break;
        }
        CloseManual();
        for (int k = 0; k < 40; ++k) {
            Lock lock(driver::bridge::MotionMutex());
            driver::bridge::ProcessMotionTick();
            jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
        }
    }

    // Tick k's set-points: each axis within its top speed from the tick
    // before and, with limits, inside its limits.
    static void JudgeJogTick(const AxisBounds &b, const std::vector<Counts> &setPoints, size_t k,
                             bool limits, std::ostringstream &faults)
    {
        for (int i = 0; i < 6; ++i) {
            const double perSecond = std::floor(
                std::fabs(double(setPoints[k][i]) - setPoints[k - 1][i]) / b.tick + 0.5);
            if (perSecond > b.top.values[i])
                faults << "tick " << k << " axis " << i + 1 << " at " << perSecond
                       << " counts/s, top speed " << b.top.values[i] << "\n";
            if (limits
                && (setPoints[k][i] > b.high.values[i] || setPoints[k][i] < b.low.values[i]))
                faults << "tick " << k << " axis " << i + 1 << " at " << setPoints[k][i]
                       << " outside its limits\n";
        }
    }
};

TEST_F(RandomJogs, CartesianJogsKeepEveryAxisWithinItsTopSpeed)
{
    const RandomCases cases(5, 200);
    int started = 0;
    // Held for about six seconds.
    JogAtRandom(cases, {20, false, 5, 5, 400, false},
                [&](const AxisBounds &bounds, const Counts &, uint8_t, int, const Jog &jog) {
                    started += jog.started;
                    std::ostringstream faults;
                    for (size_t k = 1; k < jog.setPoints.size() && faults.tellp() < 400; ++k)
                        JudgeJogTick(bounds, jog.setPoints, k, true, faults);
                    return faults.str();
                });
    if (HasFatalFailure())
        return;
    // A run whose jogs were all refused would check nothing.
    EXPECT_GT(started, cases.count / 2);
}

// Jogs that random runs found driving an axis past its encoder limits while
// the path's reach and joint angles still looked fine: each stops on its last
// set-point inside every axis's limits and says which axis stopped it.
TEST_F(RandomJogs, CartesianJogsStopAtEveryAxisLimit)
{
    struct Case
    {
        Counts from;
        uint8_t direction;
        int percent;
        int axis; // the axis that stops it
    };
    const Case cases[] = {
        {{78280, 111520, 146045, -77611, -20496, 66470}, 1, 34, 2},
        {{-67765, 90873, 124684, -76556, -8, -170204}, 2, 87, 4},
    };
    const AxisBounds bounds = Bounds();
    for (const Case &c : cases) {
        SCOPED_TRACE("jog from" + Describe(c.from) + " in direction "
                     + std::to_string(c.direction) + " at " + std::to_string(c.percent) + " %");
        StandAt(c.from);
        Reports().clear();
        Jog jog;
        ASSERT_NO_FATAL_FAILURE(Hold(c.direction, c.percent, 400, jog));
        std::ostringstream faults;
        for (size_t k = 1; k < jog.setPoints.size(); ++k)
            JudgeJogTick(bounds, jog.setPoints, k, true, faults);
        EXPECT_EQ(faults.str(), "");
        EXPECT_EQ(jog.result, errors::kOutsideEncoderWorkspace);
        EXPECT_EQ(jog.axis, c.axis);
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
}

// X, Y and Z jogs from poses with the wrist exactly straight (B on count 0),
// where roll and tool line up and the first bend decides on which side the
// roll must stand: no axis turns above its top speed, and the tool point
// keeps to the jog's line, waiting there while the roll turns, then moves on.
TEST_F(RandomJogs, JogsLeavingTheStraightWristKeepEveryAxisWithinItsTopSpeed)
{
    const RandomCases cases(11, 120);
    int moved = 0;
    JogAtRandom(cases, {8, true, 2, 20, 300, true},
                [&](const AxisBounds &bounds, const Counts &from, uint8_t direction, int percent,
                    const Jog &jog) {
                    const std::vector<Counts> &setPoints = jog.setPoints;
                    const V3 start(ToolPoint(from));
                    V3 unit;
                    (direction == 0 ? unit.x : direction == 1 ? unit.y : unit.z) =
                        percent > 0 ? 1 : -1;
                    std::ostringstream faults;
                    for (size_t k = 1; k < setPoints.size() && faults.tellp() < 400; ++k) {
                        JudgeJogTick(bounds, setPoints, k, false, faults);
                        const double off = DistanceToSegment(V3(ToolPoint(setPoints[k])),
                                                             start - unit, start + unit);
                        if (off > kPathTolerance)
                            faults << "tick " << k << " the tool point " << off * 1000
                                   << " mm off the jog's line\n";
                    }
                    const double along =
                        (V3(ToolPoint(setPoints.back())) - start).dot(unit); // [m]
                    moved += along > 0.001 ? 1 : 0;
                    return faults.str();
                });
    if (HasFatalFailure())
        return;
    // Most jogs go on past the straight wrist: one refused there would keep
    // every rule above and move nothing.
    EXPECT_GT(moved, cases.count * 3 / 4) << cases.Replay();
}

} // namespace
} // namespace truth
