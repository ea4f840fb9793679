// Timing of move planning on the six-axis arm: a joint move, a straight line
// and a circle, each planned from an idle group (duration, kinematics of the
// target, profile).
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionConfig.h"
#include "motion/MotionProfile.h"
#include "motion/XYZVector.h"

#include <benchmark/benchmark.h>

namespace {

MotionConfig armConfig()
{
    MotionConfig c;
    c.systemType = 100;
    c.noOfAxis = 8;
    c.noDoF = 6;
    c.firstB = 7;
    c.firstC = -1;
    c.baseHeight = 330;     // [mm]
    c.shoulderLength = 270; // [mm]
    c.elbowLength = 85;     // [mm]
    c.rollLength = 210;     // [mm]
    c.pitchLength = 80;     // [mm]
    for (AxisConfig &a : c.axes) {
        a.encLimit1 = -1000000; // [encoder counts]
        a.encLimit2 = 1000000;
        a.maxSpeed = 90000;  // [encoder counts / s]
        a.maxAccel = 180000; // [encoder counts / s^2]
    }
    return c;
}

// A robot standing at the pose, homed, control on.
class Planner
{
public:
    explicit Planner(const XYZVector &start)
    {
        const MotionConfig c = armConfig();
        ComputeKinematicsConstants(c);
        m.SetConfiguration(c);
        m.LoadAxisParameters();
        for (uint8_t i = 0; i < 8; ++i)
            m.SetEncoderScale(i, 74000, 0);
        m.ControlAll(1);
        m.m_wHomedMask = 0xFF;
        JointVector j;
        j.FromXYZ(start);
        m.m_encActual = m.m_encSetPoint = j.ToEncoders();
        m.ResetGroupA();
    }

    // Back to idle without touching the start of the plan.
    void idle()
    {
        m.SetStatusA(MOVE_IDLE);
        m.m_startNotice.pending = 0;
        DeferredError = 0;
    }

    Motion m;
};

XYZVector pose(double x, double y, double z) // [m]
{
    XYZVector p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.pitch = 3.14159265358979323846;
    p.config = kElbowUpWristUp;
    p.SetSideFromY();
    return p;
}

constexpr uint8_t kFlags = MoveParameters::kAbsoluteTarget;

void BM_PlanJointMove(benchmark::State &state)
{
    Planner p(pose(0.5, 0.1, 0));
    JointVector target = p.m.m_jntStartA;
    target.values[0] += 0.5; // [rad]
    target.values[2] += 0.2;
    // A refused plan would time the refusal, not the planning.
    if (p.m.MoveJointToJoints(target, kFlags, 0.5, 0.3, 0.3) != 0)
        state.SkipWithError("the move is refused");
    for (auto _ : state) {
        p.idle();
        benchmark::DoNotOptimize(p.m.MoveJointToJoints(target, kFlags, 0.5, 0.3, 0.3));
    }
}
BENCHMARK(BM_PlanJointMove);

void BM_PlanLinearMove(benchmark::State &state)
{
    Planner p(pose(0.5, 0.1, 0));
    const XYZVector target = pose(0.45, 0.15, 0.05);
    // A refused plan would time the refusal, not the planning.
    if (p.m.MoveLinearToXYZ(target, kFlags, 0.5, 0.3, 0.3) != 0)
        state.SkipWithError("the move is refused");
    for (auto _ : state) {
        p.idle();
        benchmark::DoNotOptimize(p.m.MoveLinearToXYZ(target, kFlags, 0.5, 0.3, 0.3));
    }
}
BENCHMARK(BM_PlanLinearMove);

void BM_PlanCircularMove(benchmark::State &state)
{
    Planner p(pose(0.5, 0.1, 0));
    const XYZVector via = pose(0.45, 0.15, 0);
    const XYZVector target = pose(0.4, 0.1, 0);
    // A refused plan would time the refusal, not the planning.
    if (p.m.MoveCircular(target, via, kFlags, 0.5, 0.3, 0.3) != 0)
        state.SkipWithError("the move is refused");
    for (auto _ : state) {
        p.idle();
        benchmark::DoNotOptimize(p.m.MoveCircular(target, via, kFlags, 0.5, 0.3, 0.3));
    }
}
BENCHMARK(BM_PlanCircularMove);

} // namespace
