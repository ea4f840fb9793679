// Motion object: life cycle, queries, conversions and checks, stepping.
#include "MotionFixture.h"

#include "motion/MotionErrors.h"

#include <cmath>

TEST_F(MotionTest, ConstructionLeavesControlOffUntilSwitchedOn)
{
    EXPECT_EQ(motion->GetStatusA(), 9);
    EXPECT_EQ(motion->GetStatusB(), 9);
    EXPECT_EQ(motion->m_byStatusC[0], 9);
    EXPECT_EQ(motion->IsMoving(), 0);
    EXPECT_EQ(motion->IsRobotHomed(), 0);
    EXPECT_EQ(motion->IsRobotMoving(), 0);

    motion->ControlAll(1);
    EXPECT_EQ(motion->GetStatusA(), 0);
    EXPECT_EQ(motion->GetStatusB(), 0);
    EXPECT_EQ(motion->GetControlMask(), 0x7f); // every axis below the independent one
    EXPECT_EQ(motion->m_wImpactMask, 0x7f);
    EXPECT_TRUE(link.calls.empty()); // nothing goes to a controller in simulation

    host.mode = 3; // off-line watches no impacts
    motion->ControlAll(1);
    EXPECT_EQ(motion->m_wImpactMask, 0);
    host.homing = true;
    EXPECT_EQ(motion->IsMoving(), 1);
}

TEST_F(MotionTest, HomedFlags)
{
    motion->m_wHomedMask = 0x3f;
    EXPECT_EQ(motion->IsRobotHomed(), 1);
    EXPECT_EQ(motion->ArePeripheralsHomed(), 0);
    motion->m_wHomedMask = 0x7f;
    EXPECT_EQ(motion->ArePeripheralsHomed(), 1);

    struct Case
    {
        uint8_t group;
        uint16_t left;
    };
    const Case cases[] = {{3, 0xf7}, {'C', 0xff}, {'A', 0xc0}, {'B', 0xbf}, {'&', 0}};
    for (const Case &k : cases) {
        motion->m_wHomedMask = 0xff;
        motion->ClearHomedFlags(k.group);
        EXPECT_EQ(motion->m_wHomedMask, k.left) << int(k.group);
    }

    MotionConfig c = Arm100Config();
    c.firstB = 7;
    c.firstC = 7; // no peripheral axes
    Build(c);
    EXPECT_EQ(motion->ArePeripheralsHomed(), 1);
}

TEST_F(MotionTest, EndOfMotionIsReportedOnce)
{
    motion->ControlAll(1);
    motion->m_iPendingEndA = 1;
    motion->m_byStatusA = 1;
    EXPECT_EQ(motion->IsEndOfMotionA(), 0); // still moving
    motion->m_byStatusA = 0;
    EXPECT_EQ(motion->IsEndOfMotionA(), 1);
    EXPECT_EQ(motion->IsEndOfMotionA(), 0);

    motion->m_iPendingEndA = 1;
    motion->m_iGripperPending = 1;
    EXPECT_EQ(motion->IsEndOfMotionA(), 0);
    EXPECT_EQ(motion->IsEndOfGripperMotion(), 1);
    EXPECT_EQ(motion->IsEndOfGripperMotion(), 0);
    EXPECT_EQ(motion->IsEndOfMotionA(), 0); // cleared with the gripper's end

    motion->m_iPendingEndE[5] = 1;
    motion->m_byStatusE[5] = 10;
    EXPECT_EQ(motion->FindEndOfMotionAxis(), -1);
    motion->m_byStatusE[5] = 0;
    EXPECT_EQ(motion->FindEndOfMotionAxis(), 5);
    EXPECT_EQ(motion->FindEndOfMotionAxis(), -1);
}

TEST_F(MotionTest, StandingStillWithinTenCounts)
{
    motion->ControlAll(1);
    struct Case
    {
        int axis;
        int32_t offset;
        int32_t posError;
        int expected;
    };
    const Case cases[] = {
        {0, 10, 0, 1}, {3, -11, 0, 0}, {7, 11, 0, 0}, {2, 0, 10, 1}, {2, 0, -11, 0},
    };
    for (const Case &k : cases) {
        motion->m_encActual = motion->m_encSetPoint;
        motion->m_encActual.values[k.axis] += k.offset;
        motion->m_encPosError = EncoderVector();
        motion->m_encPosError.values[k.axis] = k.posError;
        EXPECT_EQ(motion->IsStandingStill(), k.expected) << k.axis << " " << k.offset;
    }
    // The first running endless axis is left out, a second one is not.
    motion->m_encPosError = EncoderVector();
    motion->m_encActual = motion->m_encSetPoint;
    motion->m_encActual.values[6] += 500;
    motion->m_iEndlessPercent[6] = 50;
    EXPECT_EQ(motion->IsStandingStill(), 1);
    motion->m_encActual.values[7] += 500;
    motion->m_iEndlessPercent[7] = 50;
    EXPECT_EQ(motion->IsStandingStill(), 0);
    EXPECT_EQ(motion->AnyIndependentAxisMoving(), 1);
}

TEST_F(MotionTest, RobotMovingUntilWithinExactEpsilon)
{
    motion->ControlAll(1);
    motion->m_encActual = motion->m_encTargetA;
    motion->m_encActual.values[2] += 5; // ExactEpsilon 5
    EXPECT_EQ(motion->IsRobotMoving(), 0);
    motion->m_encActual.values[2] += 1;
    EXPECT_EQ(motion->IsRobotMoving(), 1);
}

TEST_F(MotionTest, FractionChecks)
{
    const double nan = std::nan("");
    struct Case
    {
        double x;
        int16_t speed, time, fraction;
    };
    constexpr int16_t kSpeed = errors::kInvalidSpeedFraction;
    constexpr int16_t kTime = errors::kInvalidMoveDuration;
    constexpr int16_t kFraction = errors::kInvalidFraction;
    const Case cases[] = {
        {0.001, 0, 0, 0},
        {1, 0, 0, 0},
        {0, kSpeed, kTime, kFraction},
        {0.0009, kSpeed, 0, 0},
        {1.01, kSpeed, 0, kFraction},
        {-1, kSpeed, kTime, kFraction},
        {nan, kSpeed, kTime, kFraction},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(Motion::CheckSpeedFraction(k.x), k.speed) << k.x;
        EXPECT_EQ(Motion::CheckTime(k.x), k.time) << k.x;
        EXPECT_EQ(Motion::CheckFraction(k.x), k.fraction) << k.x;
    }
}

TEST_F(MotionTest, AxisValueConversionsInvertEachOther)
{
    MotionConfig c = Arm100Config();
    c.axes[6].axisType = 1; // peripheral axis measured from its lower limit
    c.axes[6].encLimit1 = -20000;
    c.axes[7].axisType = 1; // independent axes shift the same way
    Build(c, 45000, 1234);
    for (uint8_t axis : {uint8_t(0), uint8_t(5), uint8_t(6), uint8_t(7)}) {
        for (double value : {0.0, 12345.0, -98765.0, 1500000.0}) {
            const int32_t enc = motion->AxisValueToEncoder(axis, value);
            const int32_t back = motion->EncoderToAxisValue(axis, enc);
            // One count is the coarsest step of the way back.
            const double step = 1000 * Kinematics().scale[axis].unitsPerCount;
            EXPECT_NEAR(back, value, step + 1) << int(axis) << " " << value;
        }
    }
    // The limit shifts the peripheral axis: value 0 is the lower limit.
    EXPECT_NEAR(motion->AxisValueToEncoder(6, 0), 1234 - 20000, 1);
    EXPECT_EQ(motion->AxisValueToEncoder(5, 0), 1234);
}

TEST_F(MotionTest, JointLimitsOfOtherModelsShiftShoulderAndElbow)
{
    MotionConfig c = Arm100Config();
    c.systemType = 41;
    c.jointLimitHigh[1] = 31; // [deg]
    c.jointLimitLow[1] = -132;
    c.jointLimitHigh[4] = c.jointLimitHigh[5] = 360;
    c.jointLimitLow[4] = c.jointLimitLow[5] = -360;
    Build(c);
    JointVector j;
    j.values[1] = (31.0 - 90.0) * kPi / 180 - 1e-9;
    EXPECT_EQ(motion->CheckJointLimits(j), 0);
    j.values[1] = (31.0 - 90.0) * kPi / 180 + 1e-6;
    EXPECT_EQ(motion->CheckJointLimits(j), 2);
    j.values[1] = (-132.0 - 90.0) * kPi / 180 - 1e-6;
    EXPECT_EQ(motion->CheckJointLimits(j), -2);
    j.values[1] = -1.5;
    j.values[2] = (160.0 + 90.0) * kPi / 180 + 1e-6;
    EXPECT_EQ(motion->CheckJointLimits(j), 3);
}

TEST_F(MotionTest, EncoderAndPeripheralLimits)
{
    EncoderVector e;
    e.values[4] = 1000001;
    EXPECT_EQ(motion->CheckEncoderLimits(e), 5);
    e.values[4] = 0;
    e.values[1] = -1000001;
    EXPECT_EQ(motion->CheckEncoderLimits(e), -2);
    PeriphVector p;
    p.values[0] = -1000001;
    EXPECT_EQ(motion->CheckPeriphLimits(p), -1);
    EXPECT_EQ(motion->CheckIndependentLimits(AxisValue(0, 1000001)), 1);
    EXPECT_EQ(motion->CheckIndependentLimits(AxisValue(0, -1000001)), -1);
    EXPECT_EQ(motion->CheckIndependentLimits(AxisValue(0, 0)), 0);
}

TEST_F(MotionTest, ReachabilityOfType100)
{
    JointVector j;
    j.values[1] = -0.6;
    j.values[2] = 0.9;
    j.values[3] = 0.4;
    const XYZVector reachable = XYZVector::FromJoints(j); // 534 mm out, 35 mm up
    EXPECT_EQ(motion->IsXYZReachable(reachable), 1);

    XYZVector outside = reachable;
    outside.x = 0.6; // beyond RMax 545 mm
    EXPECT_EQ(motion->IsXYZReachable(outside), 0);
    XYZVector low = reachable;
    low.z = -0.05; // below ZMin -39 mm
    EXPECT_EQ(motion->IsXYZReachable(low), 0);

    MotionConfig c = Arm100Config();
    c.axes[2].encLimit2 = 1000; // elbow may not leave joint zero
    Build(c);
    EXPECT_EQ(motion->IsXYZReachable(reachable), 0);
    // An unreported code from before survives the test.
    DeferredError = errors::kAxisOutOfRange;
    EXPECT_EQ(motion->IsXYZReachable(reachable), 0);
    EXPECT_EQ(DeferredError.load(), errors::kAxisOutOfRange);

    c = Arm100Config();
    c.singularity = 60; // [deg] the elbow at 0.9 rad is too close to stretched
    Build(c);
    EXPECT_EQ(motion->IsXYZReachable(reachable), 0);
}

// A Cartesian jog refused where it would stop said "outside the Cartesian
// workspace" for any reason: the refusal names the bound, the joint limit or
// the stretched elbow that stops it.
TEST_F(MotionTest, AJogStopRefusalNamesWhatStopsIt)
{
    JointVector j;
    j.values[1] = -0.6;
    j.values[2] = 0.9;
    j.values[3] = 0.4;
    const XYZVector here = XYZVector::FromJoints(j); // 534 mm out, 35 mm up
    XYZVector outside = here;
    outside.x = 0.6; // beyond RMax 545 mm
    MotionConfig elbowLimited = Arm100Config();
    elbowLimited.axes[2].encLimit2 = 1000; // elbow may not leave joint zero
    MotionConfig nearStretched = Arm100Config();
    nearStretched.singularity = 60; // [deg] the elbow at 0.9 rad is too close to stretched
    struct Case
    {
        const char *name;
        MotionConfig config;
        XYZVector stop;
        int16_t code;
        uint8_t axis;
    };
    const Case cases[] = {
        {"reachable", Arm100Config(), here, 0, 0},
        {"past RMax", Arm100Config(), outside, errors::kOutsideCartesianWorkspace, 0},
        {"past the elbow's limit", elbowLimited, here, errors::kOutsideJointWorkspace, 3},
        {"elbow stretched", nearStretched, here, errors::kArmAngleAtAxis3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.config);
        uint8_t axis = 99;
        EXPECT_EQ(motion->JogStopRefusal(c.stop, here, &j, axis), c.code);
        EXPECT_EQ(axis, c.axis);
    }
}

TEST_F(MotionTest, ReachabilityOfTypes36And236IsAlike)
{
    int results[2];
    int n = 0;
    for (int type : {36, 236}) {
        MotionConfig c = Arm100Config();
        c.systemType = type;
        c.axes[0].encLimit2 = 500; // joint zero lies at count 1000: refused
        Build(c);
        XYZVector pose;
        pose.x = 5; // no radius test for these models
        results[n++] = motion->IsXYZReachable(pose);
    }
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(MotionTest, PathNearTheBase)
{
    struct Case
    {
        double ax, ay, bx, by;
        int expected;
    };
    const Case cases[] = {
        {0.3, 0.01, -0.3, 0.01, 1}, // passes 10 mm from the axis (RMin 50 mm)
        {0.3, 0.2, -0.3, 0.2, 0},   // 200 mm away
        {0.3, 0.0, 0.4, 0.0, 0},    // moves away from the base
        {0.0, 0.0, 0.4, 0.0, 1},    // starts at the base
        {0.3, 0.1, 0.3, 0.1, 0},    // no move
    };
    for (const Case &k : cases) {
        XYZVector a, b;
        a.x = k.ax;
        a.y = k.ay;
        b.x = k.bx;
        b.y = k.by;
        EXPECT_EQ(motion->PassesNearBase(a, b), k.expected) << k.ax << " " << k.ay;
    }
}

TEST_F(MotionTest, SteppedActualPositionsFollowTheSetPoints)
{
    motion->ControlAll(1);
    const EncoderVector start = motion->m_encActual;
    for (int tick = 1; tick <= 3; ++tick) {
        motion->m_encSetPoint.values[0] = 1000 + 100 * tick;
        motion->m_encSetPoint.values[7] = 50 * tick;
        motion->UpdateActualPositions();
        EXPECT_EQ(motion->m_encActual.values[0], 1000 + 100 * tick);
        EXPECT_EQ(int32_t(motion->m_avActualC[0].value), 50 * tick); // packed: a copy
    }
    // The previous actual values trail by one and two changes.
    motion->UpdateActualPositions();
    EXPECT_EQ(motion->m_encPrevActual.values[0], 1300);
    EXPECT_EQ(motion->m_encPrevPrevActual.values[0], 1200);
    EXPECT_NE(start.values[0], 1300);
    EXPECT_TRUE(host.errors.empty());

    host.mode = 1; // simulated controller while on-line: refused loudly
    motion->UpdateActualPositions();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, uint32_t(errors::kInvalidSimulationMode));
    EXPECT_EQ(host.errors[0].text, "Invalid simulation mode");

    host.simulated = 0; // the real controller's reply wins
    link.replyActual.values[6] = 4321;
    link.replyError.values[6] = 7;
    motion->UpdateActualPositions();
    EXPECT_EQ(motion->m_encActual.values[6], 4321);
    EXPECT_EQ(motion->m_perActual.values[0], 4321);
    EXPECT_EQ(motion->m_encPosError.values[6], 7);
}
