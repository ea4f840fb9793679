// Timing of one monitor pass of the simulation: six motion ticks of a
// six-axis arm in a joint move while its two peripheral axes move too, then
// the conversions that feed the watch callbacks.
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionConfig.h"
#include "motion/MotionHost.h"
#include "motion/MotionTick.h"

#include <benchmark/benchmark.h>

namespace {

MotionConfig armWithPeripherals()
{
    MotionConfig c;
    c.systemType = 100;
    c.noOfAxis = 8;
    c.noDoF = 6;
    c.firstB = 7; // axes 7 and 8 are peripheral
    c.firstC = -1;
    c.shoulderLength = 275; // [mm]
    c.elbowLength = 80;     // [mm]
    c.rollLength = 190;     // [mm]
    c.pitchLength = 63;     // [mm]
    c.toolLength = 117;     // [mm]
    for (AxisConfig &a : c.axes) {
        a.encLimit1 = -10000000; // [encoder counts]
        a.encLimit2 = 10000000;
        a.impactDetect = 1000000;
    }
    return c;
}

// Restarts both groups' moves whenever they end, so every pass moves.
void planMoves(Motion &m)
{
    m.m_pProfileA->Init(2.0, 0.3, 0.3); // [s]
    m.m_jntStartA = m.m_jntSetPoint;
    JointVector target = m.m_jntSetPoint;
    for (int i = 0; i < 6; ++i)
        target.values[i] += (i % 2 ? -0.2 : 0.25); // [rad]
    m.m_jntDeltaA = target - m.m_jntStartA;
    m.m_jntTargetA = target;
    m.m_encTargetA = target.ToEncoders();
    m.m_xyzTargetA = XYZVector::FromJoints(target);
    m.m_dDurationA = 2.0;
    m.m_dTimeA = 0;
    m.SetStatusA(MOVE_JOINT);

    m.m_pProfileB->Init(2.0, 0.3, 0.3);
    m.m_perStartB = m.m_perSetPoint;
    PeriphVector delta;
    delta.values[0] = 40000; // [encoder counts]
    delta.values[1] = -25000;
    m.m_perDeltaB = delta;
    m.m_perTargetB = m.m_perStartB + delta;
    m.m_dDurationB = 2.0;
    m.m_dTimeB = 0;
    m.SetStatusB(MOVE_ENCODER);
}

void BM_MonitorPass(benchmark::State &state)
{
    const MotionConfig c = armWithPeripherals();
    Kinematics() = KinematicsState();
    ComputeKinematicsConstants(c);
    IdleMotionHost host;
    NoTickPeers peers;
    Motion m(&host, nullptr);
    m.SetConfiguration(c);
    m.LoadAxisParameters();
    for (uint8_t i = 0; i < 8; ++i)
        m.SetEncoderScale(i, 90000, 1000); // [counts per quarter turn], [counts]
    m.ControlAll(1);
    planMoves(m);
    int32_t encoders[8], joints[8], pose[8];
    for (auto _ : state) {
        for (int tick = 0; tick < 6; ++tick)
            benchmark::DoNotOptimize(ProcessTick(m, host, peers));
        m.m_encReported.CopyTo(encoders);
        m.m_jntReported.ToLongs(joints);
        m.m_xyzReported.ToLongs(pose);
        benchmark::DoNotOptimize(encoders);
        benchmark::DoNotOptimize(joints);
        benchmark::DoNotOptimize(pose);
        if (m.GetStatusA() == MOVE_IDLE || m.GetStatusB() == MOVE_IDLE)
            planMoves(m);
    }
    DeferredError = 0;
}
BENCHMARK(BM_MonitorPass);

} // namespace
