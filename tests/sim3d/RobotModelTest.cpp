#include "platform/sim3d/RobotModel.h"
#include "tests/common/RandomCases.h"
#include "tests/common/TestDir.h"

#include <gtest/gtest.h>

#include <random>

using namespace sim3d;

TEST(RobotModel, ForwardKinematicsFollowsTheJoints)
{
    const RobotGeometry g = DefaultRobotGeometry();
    const double reach = (g.shoulderLength + g.elbowLength + g.rollLength) / 1000;
    const double h = g.baseHeight / 1000, p = g.pitchLength / 1000, t = g.toolLength / 1000;
    struct Case
    {
        RobotJoints joints;
        Vec3 tool;
        Vec3 axis;
    } cases[] = {
        // All zero: the arm stretches along robot X at shoulder height.
        {{0, 0, 0, 0, 0, 0}, {reach + p + t, 0, h}, {1, 0, 0}},
        // B bends the wrist up, S turns the whole arm.
        {{0, 0, 0, 0, -90, 0}, {reach, 0, h + p + t}, {0, 0, 1}},
        {{90, 0, 0, 0, 0, 0}, {0, reach + p + t, h}, {0, 1, 0}},
        // L lowers the lower arm: the upper arm follows it down.
        {{0, 90, 0, 0, 0, 0}, {0, 0, h - (reach + p + t)}, {0, 0, -1}},
    };
    for (const auto &c : cases) {
        const RobotFrames f = ForwardKinematics(g, c.joints);
        EXPECT_NEAR((f.toolPoint() - c.tool).length(), 0, 1e-9) << c.joints[0] << c.joints[4];
        EXPECT_NEAR((f.toolAxis() - c.axis).length(), 0, 1e-9);
    }
    // T turns the tool about its own axis only.
    const RobotFrames a = ForwardKinematics(g, {10, 20, -30, 40, 50, 0});
    const RobotFrames b = ForwardKinematics(g, {10, 20, -30, 40, 50, 75});
    EXPECT_NEAR((a.toolPoint() - b.toolPoint()).length(), 0, 1e-12);
}

TEST(RobotModel, InverseKinematicsReproducesRandomPoses)
{
    const RobotGeometry g = DefaultRobotGeometry();
    const RandomCases cases(1234, 300);
    SCOPED_TRACE(cases.Replay());
    std::mt19937 rng = cases.Engine();
    std::uniform_real_distribution<double> u(-1, 1);
    int solved = 0;
    for (int i = 0; i < cases.count; ++i) {
        const RobotJoints q{u(rng) * 150,
                            u(rng) * 60,
                            u(rng) * 60,
                            u(rng) * 90,
                            u(rng) * 30 + (u(rng) > 0 ? 60 : -60),
                            0};
        const RobotFrames f = ForwardKinematics(g, q);
        const RobotJoints start{
            q[0] + u(rng) * 40, q[1] + u(rng) * 30, q[2] + u(rng) * 30, 0, 45, 0};
        RobotJoints out;
        if (!InverseKinematics(g, f.toolPoint(), f.toolAxis(), start, out))
            continue;
        ++solved;
        const RobotFrames back = ForwardKinematics(g, out);
        ASSERT_LT((back.toolPoint() - f.toolPoint()).length(), 0.001) << i;
        ASSERT_LT((back.toolAxis() - f.toolAxis()).length(), 0.02) << i;
    }
    // The odd pose next to a singularity may fail: 1 in 20 at most.
    EXPECT_GE(solved, cases.count - cases.count / 20);
    RobotJoints out;
    EXPECT_FALSE(InverseKinematics(g, {2.0, 0, 0.3}, {0, 0, -1}, {0, 0, 0, 0, 0, 0}, out));
}

TEST(RobotModel, LengthsComeFromTheRobotConfigurationFile)
{
    TempDir dir;
    RobotGeometry g;
    EXPECT_FALSE(LoadRobotGeometry(dir.path(), g));
    EXPECT_EQ(FindRobotGeometry({dir.path(), ""}).shoulderLength,
              DefaultRobotGeometry().shoulderLength);

    // Lengths in the configuration file itself.
    WriteFile(dir / "a/mhjf_conf.ini",
              "[Geometry]\nBaseHeight=300\nShoulderLength=260\nRollLength=200\n"
              "[Gripper]\nPneuGripperLength=0.12\n");
    ASSERT_TRUE(LoadRobotGeometry(dir / "a", g));
    EXPECT_DOUBLE_EQ(g.baseHeight, 300);
    EXPECT_DOUBLE_EQ(g.shoulderLength, 260);
    EXPECT_DOUBLE_EQ(g.elbowLength, DefaultRobotGeometry().elbowLength); // missing key
    EXPECT_DOUBLE_EQ(g.toolLength, 120);                                 // metres in the file

    // Lengths in the robot parameter file of the current parameter set.
    WriteFile(dir / "b/MHJF_CONF.INI", "[General]\nParFolder=Par\\MHJF\nDefaultParFolder=$DEFAULT\n"
                                       "CurrentParFolder=SET2\nRobFile=MHJF.INI\n");
    WriteFile(dir / "b/Par/MHJF/SET2/mhjf.ini",
              "[Geometry]\nShoulderLength=280\n[Gripper]\nPneuGripperLength=110\n");
    ASSERT_TRUE(LoadRobotGeometry(dir / "b", g));
    EXPECT_DOUBLE_EQ(g.shoulderLength, 280);
    EXPECT_DOUBLE_EQ(g.toolLength, 110);
    // The first folder that gives lengths wins.
    EXPECT_DOUBLE_EQ(FindRobotGeometry({dir / "none", dir / "b", dir / "a"}).shoulderLength, 280);
}
