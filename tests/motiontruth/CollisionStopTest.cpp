// A collision stop of the shipped arm in the driver's simulation: the 3D cell
// hands back the joints the driver reported to it (in thousandths of a
// degree), and the robot stops on them. Every axis must stand on a count it
// really reached: an axis that stood still keeps its count, and a moving one
// stands where the reported joints were taken. Otherwise each collision walks
// the arm a count further, press after press.
#include "MoveTruth.h"

#include <random>

namespace truth {
namespace {

class CollisionStops : public MoveTruth
{
protected:
    // The joints the 3D cell was last told of, handed back as its impact.
    static Counts ImpactWithReportedJoints(Counts *reported)
    {
        int32_t encoders[8], joints[8];
        EXPECT_EQ(GetCurrentPosition(&encoders, &joints, nullptr), 1);
        if (reported)
            std::copy(encoders, encoders + 6, reported->begin());
        EXPECT_EQ(Impact(&joints), 1);
        Lock lock(driver::bridge::MotionMutex());
        return CountsOf(motion.m_encSetPoint);
    }
};

// Poses over each axis's range, the arm standing still: nothing may move.
TEST_F(CollisionStops, AnArmStandingStillKeepsEveryCount)
{
    EncoderVector high, low;
    {
        Lock lock(driver::bridge::MotionMutex());
        high = motion.m_encLimitHigh;
        low = motion.m_encLimitLow;
    }
    std::mt19937 rng(74);
    std::vector<Counts> poses = {{0, 0, 0, 0, 0, 0},
                                 {1, -1, 2, -2, 3, -3},
                                 {-7, 5, -9, 11, -13, 17}};
    for (int n = 0; n < 400; ++n) {
        Counts c{};
        for (int i = 0; i < 6; ++i)
            c[i] = std::uniform_int_distribution<int32_t>(low.values[i], high.values[i])(rng);
        poses.push_back(c);
    }
    int moved = 0;
    for (const Counts &pose : poses) {
        StandAt(pose);
        const Counts after = ImpactWithReportedJoints(nullptr);
        if (after != pose && ++moved <= 5)
            ADD_FAILURE() << "a collision at" << Describe(pose) << " moved the arm to"
                          << Describe(after);
    }
    EXPECT_EQ(moved, 0) << "of " << poses.size() << " poses";
}

// A joint move of each axis met an object on its way: the moving axis stops
// on the count of the joints the cell got, the others keep theirs.
TEST_F(CollisionStops, AMovingArmStopsOnTheCountsItReported)
{
    const Counts from = {12345, -23457, 34569, -4567, 5679, -6781};
    for (int axis = 0; axis < 6; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis + 1));
        StandAt(from);
        Counts target = from;
        target[axis] += axis == 5 ? -3001 : 4001;
        ASSERT_TRUE(TeachEncoders(1, target));
        ASSERT_EQ(Speed('A', 20), 1);
        ASSERT_EQ(MoveJoint("LDRXA", 1, nullptr, 0), 1);
        for (int tick = 0; tick < 17; ++tick) {
            Lock lock(driver::bridge::MotionMutex());
            driver::bridge::ProcessMotionTick();
        }
        Counts reported{};
        const Counts after = ImpactWithReportedJoints(&reported);
        ASSERT_NE(reported[axis], from[axis]) << "the axis had not moved yet";
        EXPECT_EQ(after, reported) << "reported" << Describe(reported) << ", stopped at"
                                   << Describe(after);
        Lock lock(driver::bridge::MotionMutex());
        EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    }
}

} // namespace
} // namespace truth
