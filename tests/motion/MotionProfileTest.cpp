// S-curve profile: refusals, shape, endless run and stop, tick stepping.
#include "motion/MotionProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kTick = 0.016384; // [s] one motion tick

struct Shape
{
    double T, e, f;
};
const Shape kShapes[] = {
    {1.0, 0.3, 0.3}, {2.639, 0.5, 0.5}, {0.5, 0.1, 0.05}, {0.001, 0.5, 0.5}, {7.3, 0.25, 0.5},
};

} // namespace

TEST(MotionProfileTest, InitRefusesBadInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row breaks one rule: T at least 0.001, e and f above 0 and at most 0.5, no NaN. NaN
    // fails every ordered comparison, so a plain "refuse if too small" check would let it through.
    const Shape refused[] = {
        {0.0009, 0.3, 0.3}, {1, 0.51, 0.3}, {1, 0.3, -0.1},  {1, 0.3, 0.51}, {1, -0.1, 0.3},
        {1, 0.0, 0.3},      {1, 0.3, 0.0},  {nan, 0.3, 0.3}, {1, nan, 0.3},  {1, 0.3, nan},
    };
    for (const Shape &s : refused) {
        MotionProfile p;
        // Both flags start at 1, so the zeros read below can only come from Init, which resets
        // them even when it refuses.
        p.endless = 1;
        p.mirrored = 1;
        EXPECT_EQ(p.Init(s.T, s.e, s.f), 1) << s.T << " " << s.e << " " << s.f;
        EXPECT_EQ(p.endPosition, 1.0);
        EXPECT_EQ(p.endless, 0);
        EXPECT_EQ(p.mirrored, 0);
        EXPECT_EQ(p.totalTime, 0.0); // nothing else was set
        // The endless form takes no e, so the four rows that are bad in e alone must be accepted
        // here.
        EXPECT_EQ(p.InitEndless(s.T, s.f), (s.f > 0 && s.f <= 0.5 && s.T >= 0.001) ? 0 : 1);
    }
    MotionProfile p;
    EXPECT_EQ(p.Init(0.001, 0.5, 0.5), 0);
}

TEST(MotionProfileTest, ShapeIsContinuousLimitedAndSymmetric)
{
    for (const Shape &s : kShapes) {
        MotionProfile p;
        ASSERT_EQ(p.Init(s.T, s.e, s.f), 0);
        // The distance is 1 and each ramp covers half of what cruising through it would, so 1 = V
        // * (T - e * T). For T 1 and e 0.3 that gives 1 / 0.7 = 1.4286.
        const double V = 1 / (s.T * (1 - s.e));
        EXPECT_NEAR(p.vmax, V, 1e-9 * V);
        const double ends[] = {p.jerkTime,        p.constAccelEnd,  p.accelEnd, p.decelStart,
                               p.constDecelStart, p.finalJerkStart, p.totalTime};
        // A billionth of T to either side of a join moves the position by at most 4e-9 (at e 0.5),
        // so a difference near 1e-6 means a real jump.
        const double eps = s.T * 1e-9;
        for (double t : ends) {
            const ProfilePoint before = p.Evaluate(t - eps), after = p.Evaluate(t + eps);
            EXPECT_NEAR(before.position, after.position, 1e-6) << s.T << " at " << t;
            EXPECT_NEAR(before.velocity, after.velocity, 1e-6 * V) << s.T << " at " << t;
        }
        EXPECT_NEAR(p.Evaluate(s.T).position, 1, 1e-12);
        const ProfilePoint rest = p.Evaluate(s.T + 1);
        EXPECT_EQ(rest.position, 1);
        EXPECT_EQ(rest.velocity, 0);
        EXPECT_EQ(rest.acceleration, 0);

        const int steps = 2000;
        const double dt = s.T / steps;
        for (int i = 0; i <= steps; ++i) {
            const double t = i * dt;
            // Deceleration is the acceleration run backwards, so the distance covered at t equals
            // the distance left at T - t.
            const ProfilePoint a = p.Evaluate(t), b = p.Evaluate(s.T - t);
            EXPECT_NEAR(a.position + b.position, 1, 1e-9) << t;
            EXPECT_NEAR(a.velocity, b.velocity, 1e-9 * V) << t;
            EXPECT_LE(a.velocity, V * (1 + 1e-12));
            EXPECT_GE(a.velocity, 0);
            EXPECT_LE(std::fabs(a.acceleration), p.amax * (1 + 1e-12));
            if (t >= p.accelEnd && t <= p.decelStart) {
                EXPECT_NEAR(a.velocity, V, 1e-9 * V);
            }
            // Jerk: the change of acceleration over one step stays within J.
            if (i > 0) {
                // The quotient is the mean jerk over the step, so it keeps the limit even where
                // the step spans a join; the margin takes up rounding.
                const double jerk = (a.acceleration - p.Evaluate(t - dt).acceleration) / dt;
                EXPECT_LE(std::fabs(jerk), p.jerk * (1 + 1e-6)) << t;
            }
        }
    }
}

TEST(MotionProfileTest, HalfAccelerationHasNoCruise)
{
    MotionProfile p;
    ASSERT_EQ(p.Init(2, 0.5, 0.3), 0);
    EXPECT_DOUBLE_EQ(p.decelStart, p.accelEnd);
    EXPECT_EQ(p.StopDistance(0), 0.0);
}

TEST(MotionProfileTest, SteppedTickByTick)
{
    MotionProfile p;
    ASSERT_EQ(p.Init(1.0, 0.3, 0.3), 0);
    double t = 0, previous = 0;
    int ticks = 0;
    // 1 / 0.016384 is 61.04, so tick 62 is the first past the end and reads the held 1. The bound
    // of 1000 ends the loop if the position never gets there.
    while (p.Evaluate(t).position < 1.0 && ticks < 1000) {
        t += kTick;
        ++ticks;
        const ProfilePoint now = p.Evaluate(t);
        ASSERT_GE(now.position, previous); // never moves backwards
        // Position advances by about the mean velocity of the tick.
        ASSERT_NEAR(now.position - previous, now.velocity * kTick, p.amax * kTick * kTick);
        previous = now.position;
    }
    EXPECT_EQ(ticks, int(std::ceil(1.0 / kTick)));
}

TEST(MotionProfileTest, EndlessRunAndStop)
{
    MotionProfile p;
    const double T = 0.6, f = 0.3;
    ASSERT_EQ(p.InitEndless(T, f), 0);
    EXPECT_EQ(p.endless, 1);
    // Cruising speed is that of a finite profile with e 0.5: 1 / (0.6 * 0.5) = 3.333. The first
    // time, 0.3, is the very end of the acceleration.
    for (double t : {T / 2, T, 10.0, 1000.0}) {
        const ProfilePoint q = p.Evaluate(t);
        EXPECT_NEAR(q.velocity, 2 / T, 1e-9) << t;
        EXPECT_EQ(q.acceleration, 0) << t;
    }
    EXPECT_NEAR(p.StopDistance(123), p.vmax * (p.accelEnd - p.jerkTime), 1e-12);

    // Stop while cruising: ends ta later, exactly position3 further on.
    const double stopTime = 5.0;
    // Read before StopAt, which changes the profile in place; the checks below compare against it
    // to show that the stop begins without a jump.
    const double reached = p.Evaluate(stopTime).position;
    EXPECT_DOUBLE_EQ(p.StopAt(stopTime), stopTime + p.accelEnd);
    EXPECT_EQ(p.endless, 0);
    EXPECT_NEAR(p.Evaluate(stopTime).position, reached, 1e-12);
    EXPECT_NEAR(p.Evaluate(p.totalTime).position - reached, p.position3, 1e-12);
    EXPECT_EQ(p.Evaluate(p.totalTime + 1).velocity, 0);
    EXPECT_EQ(p.StopDistance(0), 0.0);
    double previous = reached;
    for (double t = stopTime; t <= p.totalTime; t += kTick / 4) {
        const ProfilePoint q = p.Evaluate(t);
        EXPECT_GE(q.position, previous - 1e-12);
        EXPECT_LE(q.velocity, 2 / T + 1e-9);
        previous = q.position;
    }
}

TEST(MotionProfileTest, StopDuringAccelerationMirrors)
{
    for (bool endless : {true, false}) {
        MotionProfile p;
        ASSERT_EQ(endless ? p.InitEndless(1.0, 0.3) : p.Init(1.0, 0.3, 0.3), 0);
        const double t = 0.2; // inside the acceleration
        const double reached = p.Evaluate(t).position;
        // The ramp is cut short and run backwards, taking as long to brake as it took to speed up:
        // the end is at 0.4, at twice the position of 0.2.
        EXPECT_DOUBLE_EQ(p.StopAt(t), 2 * t);
        EXPECT_EQ(p.mirrored, 1);
        const ProfilePoint end = p.Evaluate(2 * t);
        EXPECT_NEAR(end.position, 2 * reached, 1e-12);
        EXPECT_NEAR(end.velocity, 0, 1e-12);
        EXPECT_NEAR(p.Evaluate(t).position, reached, 1e-12);
        EXPECT_EQ(p.Evaluate(3 * t).position, 2 * reached);
    }
}

TEST(MotionProfileTest, StopWhileDeceleratingKeepsTheTarget)
{
    MotionProfile p;
    ASSERT_EQ(p.Init(1.0, 0.3, 0.3), 0);
    // Braking already leads to rest at the target, so StopAt returns the old end time 1.0 and
    // leaves the curve as it was.
    const double t = 0.85; // past decelStart 0.7
    const double before = p.Evaluate(t).position;
    EXPECT_DOUBLE_EQ(p.StopAt(t), 1.0);
    EXPECT_NEAR(p.Evaluate(t).position, before, 1e-12);
    EXPECT_DOUBLE_EQ(p.Evaluate(1.0).position, 1.0);
}

TEST(MotionProfileTest, SizingFormulas)
{
    const double e = 0.3, f = 0.2, speed = 0.5, vmax = 2000, d = 10000;
    // The peak speed is to be 0.5 * 2000 / 1.5 = 666.7; since it also equals 10000 / (0.7 * T), T
    // comes to 21.43.
    const double T = d * ProfileTimeFactor(speed, e) / vmax;
    MotionProfile p;
    ASSERT_EQ(p.Init(T, e, f), 0);
    EXPECT_NEAR(p.vmax * d, speed * vmax / 1.5, 1e-9);
    EXPECT_NEAR(ProfileAccelFactor(T, e, f), 1.5 * p.amax, 1e-9);
    const double r = ProfileAccelFactor(T, e, f);
    EXPECT_NEAR(ProfileTimeForAccel(r, e, f), T, 1e-9);
}
