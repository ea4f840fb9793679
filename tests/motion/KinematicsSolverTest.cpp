// Forward and inverse kinematics: worked values, round trips per robot
// model, refusals.
#include "MotionFixture.h"

#include "motion/EncoderVector.h"
#include "motion/JointVector.h"
#include "motion/Kinematics.h"
#include "motion/MotionErrors.h"
#include "motion/XYZVector.h"
#include "tests/common/RandomCases.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>

using SolverTest = KinematicsTest;

namespace {

// The values of a vector for a failure message.
template <typename Vector>
std::string Text(const Vector &v)
{
    std::ostringstream out;
    out.precision(17);
    for (const auto &x : v.values)
        out << x << ' ';
    return out.str();
}

JointVector joints(double s, double l, double u, double b, double r, double t)
{
    JointVector j; // slots: base, shoulder, elbow, pitch (B), roll (R), joint 6 (T)
    j.values[0] = s;
    j.values[1] = l;
    j.values[2] = u;
    j.values[3] = b;
    j.values[4] = r;
    j.values[5] = t;
    return j;
}

void expectPose(const XYZVector &p, const double expected[6], double tol)
{
    EXPECT_NEAR(p.x, expected[0], tol);
    EXPECT_NEAR(p.y, expected[1], tol);
    EXPECT_NEAR(p.z, expected[2], tol);
    EXPECT_NEAR(p.pitch, expected[3], tol);
    EXPECT_NEAR(p.roll, expected[4], tol);
    EXPECT_NEAR(p.yaw, expected[5], tol);
}

void expectSamePose(const XYZVector &a, const XYZVector &b, double tol)
{
    const double expected[6] = {b.x, b.y, b.z, b.pitch, b.roll, b.yaw};
    expectPose(a, expected, tol);
}

} // namespace

TEST_F(SolverTest, WorkedValuesOfType100)
{
    const double zeroPose[6] = {0.608, 0, 0, kPi, -kPi / 2, 0};
    expectPose(XYZVector::FromJoints(JointVector()), zeroPose, 1e-9);

    const JointVector taught = joints(0.5, 0.2, -0.3, 0.4, 0.1, 0.7);
    const XYZVector pose = XYZVector::FromJoints(taught);
    const double expected[6] = {0.52627, 0.284712, -0.046175, 1.973878, -0.725068, 1.75451};
    expectPose(pose, expected, 5e-7);

    // The solution is row 0 in the other arm configuration; recomputed from
    // the formulas it gives B 0.1030 and R 0.3876.
    JointVector solved;
    solved.FromXYZ(pose);
    EXPECT_EQ(DeferredError.load(), 0);
    const double rowZero[6] = {0.5, -0.0972, 0.3, 0.1030, 0.3876, 0.4064};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(solved.values[i], rowZero[i], 5e-5) << i;
    expectSamePose(XYZVector::FromJoints(solved), pose, 1e-9);

    // A flipped wrist: B 1.0, R -2.8416, T -2.9416.
    JointVector flipped;
    flipped.FromXYZ(XYZVector::FromJoints(joints(0, 0.5, 0.8, -1.0, 0.3, 0.2)));
    const double flippedRow[6] = {0, 0.5, 0.8, 1.0, -2.8416, -2.9416};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(flipped.values[i], flippedRow[i], 5e-5) << i;
}

TEST_F(SolverTest, ConstantsFollowTheModel)
{
    struct Case
    {
        int type;
        double tool;
        double jointOffset2;
        double x;
        bool offsetFlag;
    };
    const Case cases[] = {
        {100, 117, 0.01, 0.725, true},  // PitchLength, then the tool
        {41, 100, 0.001, 0.646, false}, // the tool, then the fixed 1 mm
        {36, 100, 0.01, 0.646, false},  // the flag keeps its previous value
    };
    for (const Case &k : cases) {
        MotionConfig c = Arm100Config();
        c.systemType = k.type;
        c.toolLength = k.tool;
        c.jointOffset[1] = k.jointOffset2;
        c.gripper = 7;
        c.axes[6].searchHomeSwitchPrimaryVelocity = -5;
        Configure(c);
        EXPECT_NEAR(XYZVector::FromJoints(JointVector()).x, k.x, 1e-12) << k.type;
        EXPECT_EQ(Kinematics().constants.shoulderOffset, k.offsetFlag) << k.type;
        EXPECT_EQ(Kinematics().constants.gripperTravel, -5400);
        EXPECT_EQ(Layout().gripperAxis, 6);
    }
}

TEST_F(SolverTest, Type100RoundTripOverRandomGrid)
{
    const RandomCases cases(20261213, 2000);
    SCOPED_TRACE(cases.Replay());
    std::mt19937 rng = cases.Engine();
    std::uniform_real_distribution<double> any(-2.5, 2.5);
    std::uniform_real_distribution<double> arm(0.05, 1.2);
    std::uniform_real_distribution<double> shoulder(-0.6, 0.6);
    for (int n = 0; n < cases.count; ++n) {
        // Elbow and B positive: the arm configuration that the solver prefers.
        const JointVector j =
            joints(any(rng), shoulder(rng), arm(rng), arm(rng), any(rng) / 2, any(rng) / 2);
        SCOPED_TRACE(testing::Message() << "case " << n << ", joints " << Text(j));
        const XYZVector pose = XYZVector::FromJoints(j);
        JointVector s;
        DeferredError = 0;
        s.FromXYZ(pose);
        ASSERT_EQ(DeferredError.load(), 0);
        // Every solution reproduces the pose; the solver rounds wrist terms
        // below 1e-4 to 0, which costs a few micrometres at most.
        const XYZVector again = XYZVector::FromJoints(s);
        ASSERT_NEAR(XYZVector::PositionDistance(again, pose), 0, 1e-5);
        ASSERT_NEAR(std::remainder(again.yaw - pose.yaw, 2 * kPi), 0, 1e-3);
        // The preferred configuration solves back to the same joints.
        for (int i = 0; i < 6; ++i)
            ASSERT_NEAR(std::remainder(s.values[i] - j.values[i], 2 * kPi), 0, 1e-3)
                << "joint " << i << ", solved " << Text(s);
    }
}

TEST_F(SolverTest, Type100Refusals)
{
    XYZVector far;
    far.x = 0.9; // wrist centre beyond 275 + 270 mm
    JointVector j = joints(1, 1, 1, 1, 1, 1);
    j.FromXYZ(far);
    EXPECT_EQ(DeferredError.load(), errors::kNoInverseSolution);

    // An earlier unreported code is not lost by a successful solution.
    DeferredError = errors::kKinematicsConfiguration;
    JointVector k;
    k.FromXYZ(XYZVector::FromJoints(joints(0.1, 0.1, 0.5, 0.5, 0, 0)));
    EXPECT_EQ(DeferredError.load(), errors::kKinematicsConfiguration);
}

// The choice among the candidate rows only acts where the tool lies more
// than 0.0001 m below the wrist; poses either side of that drop, with and
// without a tool, still solve back to themselves.
TEST_F(SolverTest, Type100SolvesAroundTheToolDropThatStartsTheChoice)
{
    const double tools[] = {0, 150};                                       // [mm]
    const double drops[] = {-1e-3, -1e-4, 0, 5e-5, 1e-4, 1.5e-4, 6e-4, 1e-3}; // [m]
    for (double tool : tools) {
        MotionConfig c = Arm100Config();
        c.toolLength = tool;
        Configure(c);
        const double reach = c.pitchLength + tool; // [mm] wrist to tool point
        for (double drop : drops) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << " mm, drop " << drop << " m");
            XYZVector pose;
            pose.x = 0.42;
            pose.y = 0.12;
            pose.z = 0.15;
            pose.roll = 0.2;
            pose.yaw = 0.3;
            // The approach's height component is cos(roll) cos(pitch).
            pose.pitch = std::acos(-drop * 1000 / reach / std::cos(pose.roll));
            DeferredError = 0;
            JointVector s;
            s.FromXYZ(pose);
            ASSERT_EQ(DeferredError.load(), 0);
            const XYZVector again = XYZVector::FromJoints(s);
            EXPECT_NEAR(XYZVector::PositionDistance(again, pose), 0, 1e-5);
            EXPECT_NEAR(std::remainder(again.pitch - pose.pitch, 2 * kPi), 0, 1e-3);
            EXPECT_NEAR(std::remainder(again.roll - pose.roll, 2 * kPi), 0, 1e-3);
            EXPECT_NEAR(std::remainder(again.yaw - pose.yaw, 2 * kPi), 0, 1e-3);
        }
    }
}

TEST_F(SolverTest, WristSingularityZeroesRollAndJoint6)
{
    JointVector s;
    s.FromXYZ(XYZVector::FromJoints(joints(0.3, 0.1, 0.6, 0.0004, 0.4, -0.4)));
    EXPECT_EQ(DeferredError.load(), 0);
    EXPECT_DOUBLE_EQ(s.values[4], 0.0);
    EXPECT_DOUBLE_EQ(s.values[5], 0.0);
}

// A move from known joints takes the solution nearest them: every arm and
// wrist configuration and every turn of the wrist joints solves back to
// itself, and a small step of the pose to a small step of the joints. The
// documented choice by frame heights ends on another configuration or turn
// for about three in four of these.
TEST_F(SolverTest, Type100SolutionNearestTheStartKeepsArmWristAndTurns)
{
    const RandomCases cases(20261214, 2000);
    SCOPED_TRACE(cases.Replay());
    std::mt19937 rng = cases.Engine();
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> step(-0.01, 0.01);
    const auto awayFromZero = [&](double from, double to) {
        const double v = from + (to - from) * std::fabs(unit(rng));
        return unit(rng) < 0 ? -v : v;
    };
    for (int n = 0; n < cases.count; ++n) {
        // Elbow and wrist bend of either sign, away from their straight
        // (singular) positions; wrist joints up to one turn either way.
        const JointVector start = joints(2.5 * unit(rng), 0.6 * unit(rng), awayFromZero(0.1, 1.4),
                                         awayFromZero(0.05, 2.0), 3 * unit(rng), 6 * unit(rng));
        JointVector moved = start;
        for (int i = 0; i < 6; ++i)
            moved.values[i] += step(rng);
        SCOPED_TRACE(testing::Message() << "case " << n << ", start " << Text(start));
        for (const JointVector &target : {start, moved}) {
            DeferredError = 0;
            JointVector s;
            s.FromXYZNearest(XYZVector::FromJoints(target), start);
            ASSERT_EQ(DeferredError.load(), 0);
            // The solver rounds wrist terms below 1e-4 to 0 (see above).
            for (int i = 0; i < 6; ++i)
                ASSERT_NEAR(s.values[i], target.values[i], 2e-3)
                    << "joint " << i << ", target " << Text(target) << ", solved " << Text(s);
        }
    }

    // With the wrist straight the pose fixes only the sum of roll and joint
    // 6: the roll stays where it stands.
    const JointVector straight = joints(0.3, 0.1, 0.6, 0, 0.7, -0.2);
    JointVector s = joints(9, 9, 9, 9, 9, 9);
    s.FromXYZNearest(XYZVector::FromJoints(straight), straight);
    EXPECT_EQ(DeferredError.load(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(s.values[i], straight.values[i], 1e-6) << i;

    // Out of reach it fails as the documented solution does; the start
    // vector itself may be the result.
    XYZVector far;
    far.x = 0.9;
    JointVector documented, nearest = joints(1, 1, 1, 1, 1, 1);
    documented.FromXYZ(far);
    DeferredError = 0;
    nearest.FromXYZNearest(far, nearest);
    EXPECT_EQ(DeferredError.load(), errors::kNoInverseSolution);
    EXPECT_EQ(Text(nearest), Text(documented));
}

TEST_F(SolverTest, MinusPiIsReportedAsPi)
{
    // Base turned by pi: yaw comes out as +pi, never -pi.
    const XYZVector p = XYZVector::FromJoints(joints(kPi, 0, 0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(p.yaw, kPi);
    EXPECT_DOUBLE_EQ(p.pitch, kPi);
}

TEST_F(SolverTest, JointFrameHeights)
{
    const double theta[6] = {0, 0, -kPi / 2, 0, 0, 0};
    double h[6] = {};
    EXPECT_EQ(JointFrameHeights(theta, 5, h), 0);
    ASSERT_EQ(JointFrameHeights(theta, 6, h), 1);
    for (double v : h)
        EXPECT_NEAR(v, 0, 1e-12); // a stretched arm lies in the shoulder plane
    const double up[6] = {0, -kPi / 2, -kPi / 2, 0, 0, 0};
    JointFrameHeights(up, 6, h);
    EXPECT_NEAR(h[2], 0.275, 1e-12);
    EXPECT_NEAR(h[5], 0.608, 1e-12);
}

// The forward chain leaves out the products with the links' zeros; each
// entry must still be the very bits of the full product of the link
// transforms, zero signs included, with and without a tool.
TEST_F(SolverTest, ChainTransformIsTheFullProductToTheBit)
{
    const RandomCases cases(20261214, 500);
    SCOPED_TRACE(cases.Replay());
    std::mt19937 rng = cases.Engine();
    std::uniform_real_distribution<double> any(-7, 7);
    std::uniform_int_distribution<int> pick(0, 3), quarter(-4, 4);
    for (double tool : {0.0, 150.0}) {
        MotionConfig config = Arm100Config();
        config.toolLength = tool;
        Configure(config);
        const KinematicConstants &c = Kinematics().constants;
        const double a[7] = {0, 0, c.shoulderLength, 0, 0, 0, 0};
        const double alpha[7] = {0, -kPi / 2, 0, -kPi / 2, kPi / 2, -kPi / 2, 0};
        const double d[7] = {0, 0, 0, c.elbowLength + c.rollLength, 0, c.link5, c.link6};
        for (int n = 0; n < cases.count; ++n) {
            double theta[6];
            for (double &t : theta) {
                const int kind = pick(rng);
                t = kind == 0   ? quarter(rng) * (kPi / 2)
                    : kind == 1 ? (n % 2 ? 0.0 : -0.0)
                                : any(rng);
            }
            DenseMatrix full(4, 4);
            DHLinkTransform(d[0], theta[0], a[0], alpha[0], full);
            for (int i = 1; i < 7; ++i) {
                DenseMatrix link(4, 4);
                DHLinkTransform(d[i], i < 6 ? theta[i] : 0.0, a[i], alpha[i], link);
                full = full * link;
            }
            const DenseMatrix t = ChainTransform(theta);
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(std::bit_cast<uint64_t>(t(i, k)), std::bit_cast<uint64_t>(full(i, k)))
                        << "tool " << tool << ", case " << n << ", entry " << i << k << ": "
                        << t(i, k) << " against " << full(i, k);
        }
    }
}

// Planar arm: lengths and positions in one unit, as the solver takes them.
TEST_F(SolverTest, Type141RoundTripAndReach)
{
    MotionConfig c = Arm100Config();
    c.systemType = 141;
    c.shoulderLength = 250;
    c.elbowLength = 200;
    c.rollLength = 30;
    c.baseHeight = 400;
    Configure(c);
    const RandomCases cases(141, 500);
    SCOPED_TRACE(cases.Replay());
    std::mt19937 rng = cases.Engine();
    std::uniform_real_distribution<double> base(-2.5, 2.5), shoulder(0.2, 2.5);
    for (int n = 0; n < cases.count; ++n) {
        const double b = base(rng);
        const double sh = (n % 2 ? 1 : -1) * shoulder(rng);
        SCOPED_TRACE(testing::Message() << "case " << n << ", base " << b << " shoulder " << sh);
        XYZVector pose;
        pose.x = 250 * std::cos(b) + 200 * std::cos(b + sh);
        pose.y = 250 * std::sin(b) + 200 * std::sin(b + sh);
        pose.z = 0.5;
        pose.roll = 0.7;
        pose.yaw = 0.25;
        const JointVector j = JointVector::FromXYZScara(pose, sh > 0 ? 1 : 0);
        ASSERT_EQ(DeferredError.load(), 0);
        EXPECT_NEAR(std::remainder(j.values[0] - b, 2 * kPi), 0, 1e-9) << n;
        EXPECT_NEAR(j.values[1], sh, 1e-9) << n;
        EXPECT_NEAR(j.values[2], (30 + 0.5 - 400) * 1000, 1e-6);
        EXPECT_NEAR(j.values[4], 0.7 - j.values[0] - j.values[1], 1e-12);
        EXPECT_DOUBLE_EQ(j.values[6], 0.25);
    }
    struct Case
    {
        double x, y;
    };
    for (const Case &k : {Case{500, 0}, Case{10, 0}, Case{0, 0}}) {
        XYZVector pose;
        pose.x = k.x;
        pose.y = k.y;
        pose.yaw = -1;
        DeferredError = 0;
        const JointVector j = JointVector::FromXYZScara(pose, 0);
        EXPECT_EQ(DeferredError.load(), errors::kPoseOutOfReach) << k.x;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(j.values[i], 0) << k.x;
        EXPECT_EQ(j.values[6], -1);
    }
}

TEST_F(SolverTest, ModelsWithoutInverseLeaveJointsAlone)
{
    for (int type : {21, 36, 41, 55, 70, 71, 90, 91, 92, 140, 236}) {
        MotionConfig c = Arm100Config();
        c.systemType = type;
        Configure(c);
        JointVector j = joints(0.1, 0.2, 0.3, 0.4, 0.5, 0.6);
        j.FromXYZ(XYZVector::FromJoints(j));
        EXPECT_DOUBLE_EQ(j.values[2], 0.3) << type;
        j.FromXYZNearest(XYZVector::FromJoints(j), JointVector());
        EXPECT_DOUBLE_EQ(j.values[2], 0.3) << type;
        XYZVector pose;
        pose.x = 0.3;
        EXPECT_EQ(JointVector::FromXYZScara(pose, 0).values[0], 0) << type;
        EXPECT_EQ(DeferredError.load(), 0) << type;
    }
}

// Encoders to joints and back, for every robot model and the couplings the
// conversions invert.
TEST_F(SolverTest, EncoderRoundTripPerModel)
{
    struct Case
    {
        int type;
        int16_t gearing[4];
        int slots;
    };
    const Case cases[] = {
        {100, {0, 0, 0, 0}, 6},  {21, {-1, 1, -1, 1}, 5},  {41, {1, -1, 0, 0}, 5},
        {55, {0, 1, -1, 1}, 5},  {70, {-1, 0, 0, 0}, 5},   {71, {1, 1, -1, 1}, 5},
        {90, {0, -1, 0, 0}, 5},  {91, {-1, -1, -1, 1}, 5}, {92, {0, 0, 0, 0}, 5},
        {140, {1, 0, -1, 1}, 5}, {36, {0, 0, 0, 0}, 4},    {236, {1, -1, 0, 0}, 4},
        {141, {0, 0, 0, 0}, 4},
    };
    const RandomCases random(4106, 200);
    SCOPED_TRACE(random.Replay());
    std::mt19937 rng = random.Engine();
    std::uniform_int_distribution<int32_t> counts(-200000, 200000);
    for (const Case &k : cases) {
        MotionConfig c = Arm100Config();
        c.systemType = k.type;
        for (int i = 0; i < 4; ++i)
            c.gearing[i] = k.gearing[i];
        Configure(c, 100000, 2500);
        for (int n = 0; n < random.count; ++n) {
            EncoderVector e;
            for (int i = 0; i < k.slots; ++i)
                e.values[i] = counts(rng);
            if (k.gearing[2] == -1) // the differential wrist halves e3 - e4
                e.values[4] += (e.values[3] - e.values[4]) % 2;
            // Each truncation may lose one count, and a coupled slot adds
            // two truncated values.
            const EncoderVector back = e.ToJoints().ToEncoders();
            for (int i = 0; i < k.slots; ++i)
                ASSERT_LE(std::abs(back.values[i] - e.values[i]), 2)
                    << "type " << k.type << " case " << n << " slot " << i << ", encoders "
                    << Text(e) << ", back " << Text(back);
        }
        EXPECT_EQ(DeferredError.load(), 0) << k.type;
    }
}
