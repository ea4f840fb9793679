// Timing of the per-tick work: forward and inverse kinematics of the
// six-axis arm and one profile evaluation.
#include "motion/JointVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionConfig.h"
#include "motion/MotionProfile.h"
#include "motion/XYZVector.h"

#include <benchmark/benchmark.h>

namespace {

void configureArm()
{
    MotionConfig c;
    c.systemType = 100;
    c.shoulderLength = 275; // [mm]
    c.elbowLength = 80;     // [mm]
    c.rollLength = 190;     // [mm]
    c.pitchLength = 63;     // [mm]
    c.toolLength = 117;     // [mm]
    // Fills the shared kinematics state, so it has to run before the poses are computed.
    ComputeKinematicsConstants(c);
}

JointVector sampleJoints()
{
    JointVector j;
    const double values[6] = {0.5, -0.6, 0.9, 0.4, 0.1, 0.7}; // [rad]
    for (int i = 0; i < 6; ++i)
        j.values[i] = values[i];
    return j;
}

void BM_ForwardKinematics(benchmark::State &state)
{
    configureArm();
    JointVector j = sampleJoints();
    for (auto _ : state) {
        // Makes the compiler assume j may have changed, so the calculation cannot be moved out of
        // the loop.
        benchmark::DoNotOptimize(j);
        XYZVector p = XYZVector::FromJoints(j);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ForwardKinematics);

void BM_InverseKinematics(benchmark::State &state)
{
    configureArm();
    // Derived from joint angles, so the pose is one the arm can reach.
    const XYZVector pose = XYZVector::FromJoints(sampleJoints());
    for (auto _ : state) {
        JointVector j;
        j.FromXYZ(pose);
        benchmark::DoNotOptimize(j);
    }
    // The deferred error is global; clearing it keeps one left by the solver from outliving this
    // benchmark.
    DeferredError = 0;
}
BENCHMARK(BM_InverseKinematics);

void BM_ProfileEvaluate(benchmark::State &state)
{
    MotionProfile profile;
    profile.Init(2.639, 0.3, 0.3);
    double t = 0; // [s]
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile.Evaluate(t));
        // Steps run past the 2.639 given to Init: 183 steps reach 2.998, the next exceeds 3 and
        // restarts at 0, so times after the profile's end are measured too.
        t += 0.016384;
        if (t > 3)
            t = 0;
    }
}
BENCHMARK(BM_ProfileEvaluate);

} // namespace
