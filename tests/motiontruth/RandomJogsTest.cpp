// Seeded random Cartesian jogs of the shipped arm from random poses inside
// its workspace, run tick by tick in the driver's simulation with the dead-man
// refresh of a held button: every set-point keeps each axis within its top
// speed and its limits, up to the jog's stop. KESTRANE_TEST_SEED and
// KESTRANE_TEST_CASES choose other jogs.
#include "MoveTruth.h"

#include "../common/RandomCases.h"

#include <random>

namespace truth {
namespace {

class RandomJogs : public MoveTruth
{};

TEST_F(RandomJogs, CartesianJogsKeepEveryAxisWithinItsTopSpeed)
{
    const RandomCases cases(5, 200);
    std::mt19937 rng = cases.Engine();
    EncoderVector high, low, top;
    double tick = 0;
    {
        Lock lock(driver::bridge::MotionMutex());
        high = motion.m_encLimitHigh;
        low = motion.m_encLimitLow;
        top = motion.m_encMaxSpeed;
        tick = motion.GetTickPeriod();
    }
    int failures = 0, started = 0;
    for (int n = 0; n < cases.count && failures < 10; ++n) {
        Counts from{};
        for (bool inside = false; !inside;) {
            for (int i = 0; i < 6; ++i) {
                const int32_t margin = (high.values[i] - low.values[i]) / 20;
                from[i] = std::uniform_int_distribution<int32_t>(low.values[i] + margin,
                                                                 high.values[i] - margin)(rng);
            }
            Lock lock(driver::bridge::MotionMutex());
            inside = motion.InsideCartesianBounds(ToolPoint(from));
        }
        StandAt(from);
        const uint8_t direction = uint8_t(std::uniform_int_distribution<int>(0, 5)(rng));
        int percent = std::uniform_int_distribution<int>(5, 100)(rng);
        if (std::bernoulli_distribution(0.5)(rng))
            percent = -percent;
        ASSERT_EQ(EnterManual(1), 1);
        started += MoveManual(direction, percent);
        std::vector<Counts> setPoints{Here()};
        // Held for about six seconds, the window's repeat every 100 ticks,
        // then released and ramped down.
        for (int k = 0; k < 400; ++k) {
            if (k % 100 == 99)
                MoveManual(direction, percent);
            Lock lock(driver::bridge::MotionMutex());
            const uint16_t result = driver::bridge::ProcessMotionTick();
            setPoints.push_back(CountsOf(motion.m_encSetPoint));
            if (result != 0 || motion.GetStatusA() == MOVE_IDLE)
                break;
        }
        CloseManual();
        for (int k = 0; k < 40; ++k) {
            Lock lock(driver::bridge::MotionMutex());
            driver::bridge::ProcessMotionTick();
            setPoints.push_back(CountsOf(motion.m_encSetPoint));
        }
        std::ostringstream faults;
        for (size_t k = 1; k < setPoints.size() && faults.tellp() < 400; ++k)
            for (int i = 0; i < 6; ++i) {
                const double perSecond = std::floor(
                    std::fabs(double(setPoints[k][i]) - setPoints[k - 1][i]) / tick + 0.5);
                if (perSecond > top.values[i])
                    faults << "tick " << k << " axis " << i + 1 << " at " << perSecond
                           << " counts/s, top speed " << top.values[i] << "\n";
                if (setPoints[k][i] > high.values[i] || setPoints[k][i] < low.values[i])
                    faults << "tick " << k << " axis " << i + 1 << " at " << setPoints[k][i]
                           << " outside its limits\n";
            }
        if (faults.tellp() > 0) {
            ++failures;
            ADD_FAILURE() << cases.Replay() << " jog " << n << " from" << Describe(from)
                          << " in direction " << int(direction) << " at " << percent << " %:\n"
                          << faults.str();
        }
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
    // A run whose jogs were all refused would check nothing.
    EXPECT_GT(started, cases.count / 2);
}

// X, Y and Z jogs from poses with the wrist exactly straight (B on count 0),
// where roll and tool line up and the first bend decides on which side the
// roll must stand: no axis turns above its top speed, and the tool point
// keeps to the jog's line, waiting there while the roll turns, then moves on.
TEST_F(RandomJogs, JogsLeavingTheStraightWristKeepEveryAxisWithinItsTopSpeed)
{
    const RandomCases cases(11, 120);
    std::mt19937 rng = cases.Engine();
    EncoderVector high, low, top;
    double tick = 0;
    {
        Lock lock(driver::bridge::MotionMutex());
        high = motion.m_encLimitHigh;
        low = motion.m_encLimitLow;
        top = motion.m_encMaxSpeed;
        tick = motion.GetTickPeriod();
    }
    int failures = 0, moved = 0;
    for (int n = 0; n < cases.count && failures < 10; ++n) {
        Counts from{};
        for (bool inside = false; !inside;) {
            for (int i = 0; i < 6; ++i) {
                const int32_t margin = (high.values[i] - low.values[i]) / 8;
                from[i] = std::uniform_int_distribution<int32_t>(low.values[i] + margin,
                                                                 high.values[i] - margin)(rng);
            }
            from[4] = 0; // B: the wrist straight
            Lock lock(driver::bridge::MotionMutex());
            inside = motion.InsideCartesianBounds(ToolPoint(from));
        }
        StandAt(from);
        const uint8_t direction = uint8_t(std::uniform_int_distribution<int>(0, 2)(rng));
        int percent = std::uniform_int_distribution<int>(20, 100)(rng);
        if (std::bernoulli_distribution(0.5)(rng))
            percent = -percent;
        ASSERT_EQ(EnterManual(1), 1);
        MoveManual(direction, percent);
        std::vector<Counts> setPoints{Here()};
        uint16_t result = 0;
        for (int k = 0; k < 300; ++k) {
            if (k % 100 == 99)
                MoveManual(direction, percent);
            Lock lock(driver::bridge::MotionMutex());
            result = driver::bridge::ProcessMotionTick();
            setPoints.push_back(CountsOf(motion.m_encSetPoint));
            if (result != 0 || motion.GetStatusA() == MOVE_IDLE)
                break;
        }
        CloseManual();
        for (int k = 0; k < 40; ++k) {
            Lock lock(driver::bridge::MotionMutex());
            driver::bridge::ProcessMotionTick();
            setPoints.push_back(CountsOf(motion.m_encSetPoint));
        }
        const V3 start(ToolPoint(from));
        V3 unit;
        (direction == 0 ? unit.x : direction == 1 ? unit.y : unit.z) = percent > 0 ? 1 : -1;
        std::ostringstream faults;
        for (size_t k = 1; k < setPoints.size() && faults.tellp() < 400; ++k) {
            for (int i = 0; i < 6; ++i) {
                const double perSecond = std::floor(
                    std::fabs(double(setPoints[k][i]) - setPoints[k - 1][i]) / tick + 0.5);
                if (perSecond > top.values[i])
                    faults << "tick " << k << " axis " << i + 1 << " at " << perSecond
                           << " counts/s, top speed " << top.values[i] << "\n";
            }
            const double off =
                DistanceToSegment(V3(ToolPoint(setPoints[k])), start - unit, start + unit);
            if (off > kPathTolerance)
                faults << "tick " << k << " the tool point " << off * 1000
                       << " mm off the jog's line\n";
        }
        const double along = (V3(ToolPoint(setPoints.back())) - start).dot(unit); // [m]
        moved += along > 0.001 ? 1 : 0;
        if (faults.tellp() > 0) {
            ++failures;
            ADD_FAILURE() << cases.Replay() << " jog " << n << " from" << Describe(from)
                          << " in direction " << int(direction) << " at " << percent
                          << " %, result " << result << ":\n"
                          << faults.str();
        }
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
    // Most jogs go on past the straight wrist: one refused there would keep
    // every rule above and move nothing.
    EXPECT_GT(moved, cases.count * 3 / 4) << cases.Replay();
}

} // namespace
} // namespace truth
