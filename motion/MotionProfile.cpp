/*
 * Works out the phase boundaries and polynomial constants of a motion curve once, so that a
 * set-point later costs one branch and a few multiplications. Init or InitEndless must return 0
 * before Evaluate gives a usable curve. StopAt rewrites part of the stored constants, so Evaluate
 * then follows the stop, and a new move needs a fresh Init. The sizing functions at the end rest
 * on the vmax and amax formulas in Init and must change with them.
 */
#include "motion/MotionProfile.h"

#include <cmath>

MoveParameters moveParameters;

int16_t MotionProfile::Init(double T, double e, double f)
{
    endPosition = 1.0;
    endless = 0;
    mirrored = 0;
    // Fractions of 0 would divide by a zero jerk time and give NaN set-points.
    if (!(T >= 0.001) || !(e > 0) || e > 0.5 || !(f > 0) || f > 0.5)
        return 1;

    // Limiting e and f to 0.5 keeps the boundaries in order; T = 1, e = f = 0.5 gives 0.25, 0.25,
    // 0.5, 0.5, 0.75, 0.75, with empty phases between equal ones.
    totalTime = T;
    const double t1 = T * e * f;
    const double ta = T * e;
    jerkTime = t1;
    constAccelEnd = ta - t1;
    accelEnd = ta;
    decelStart = T - ta;
    constDecelStart = decelStart + t1;
    finalJerkStart = T - t1;

    // Each ramp covers vmax * ta / 2, so the whole distance vmax * (T - ta) comes to 1.
    vmax = 1 / (T * (1 - e));
    amax = vmax / (ta - t1);
    negAccel = -amax;
    jerk = amax / t1;
    negJerk = -jerk;
    halfJerk = jerk / 2;
    sixthJerk = jerk / 6;

    velocity1 = halfJerk * t1 * t1;
    position1 = sixthJerk * t1 * t1 * t1;
    halfAccel = amax / 2;

    const double d2 = constAccelEnd - t1;
    velocity2 = amax * d2 + velocity1;
    position2 = velocity1 * d2 + position1 + halfAccel * d2 * d2;

    const double d3 = accelEnd - constAccelEnd;
    position3 = (vmax - sixthJerk * d3 * d3) * d3 + position2;
    position3Cruise = velocity2 * d3 + position2 + halfAccel * d3 * d3 - sixthJerk * d3 * d3 * d3;

    const double d4 = decelStart - accelEnd;
    position4 = vmax * d4 + position3Cruise;

    const double d5 = constDecelStart - decelStart;
    velocity5 = vmax - halfJerk * d5 * d5;
    position5 = vmax * d5 + position4 - sixthJerk * d5 * d5 * d5;
    return 0;
}

int16_t MotionProfile::InitEndless(double T, double f)
{
    if (Init(T, 0.5, f) != 0)
        return 1;
    endless = 1;
    mirrored = 0;
    return 0;
}

ProfilePoint MotionProfile::Evaluate(double t) const
{
    double x = t;
    if (mirrored) {
        // A mirrored stop replays the speed-up backwards from the stop time; past the end it rests
        // on endPosition.
        x = totalTime - t;
        if (x < 0)
            return {endPosition, 0, 0};
    }
    ProfilePoint p;
    const double t1 = jerkTime;
    if (x < t1) {
        p.position = sixthJerk * x * x * x;
        p.velocity = halfJerk * x * x;
        p.acceleration = jerk * x;
    } else if (x < constAccelEnd) {
        const double c = x - t1;
        p.position = velocity1 * c + position1 + halfAccel * c * c;
        p.velocity = amax * c + velocity1;
        p.acceleration = amax;
    } else if (x < accelEnd) {
        const double g = accelEnd - x;
        p.position = position3 - (vmax - sixthJerk * g * g) * g;
        p.velocity = vmax - halfJerk * g * g;
        p.acceleration = jerk * g;
    } else if (endless || x < decelStart) {
        p.position = vmax * (x - accelEnd) + position3Cruise;
        p.velocity = vmax;
        p.acceleration = 0;
    } else if (x < constDecelStart) {
        const double c = x - decelStart;
        p.position = (vmax - sixthJerk * c * c) * c + position4;
        p.velocity = vmax - halfJerk * c * c;
        p.acceleration = negJerk * c;
    } else if (x < finalJerkStart) {
        const double c = x - constDecelStart;
        p.position = velocity5 * c + position5 - halfAccel * c * c;
        p.velocity = velocity5 - amax * c;
        p.acceleration = -amax;
    } else if (x < totalTime) {
        const double c = totalTime - x;
        // Measured back from the end, so the curve meets endPosition at zero speed without
        // accumulated rounding.
        p.position = endPosition - sixthJerk * c * c * c;
        p.velocity = halfJerk * c * c;
        p.acceleration = negJerk * c;
    } else {
        p.position = endPosition;
        p.velocity = 0;
        p.acceleration = 0;
    }
    if (mirrored) {
        p.position = endPosition - p.position;
        p.acceleration = -p.acceleration;
    }
    return p;
}

double MotionProfile::StopAt(double t)
{
    // A planned move already decelerating stops on its own curve; re-planning
    // the deceleration from t would push the set-point past the target.
    if (!endless && !mirrored && t >= decelStart && t > accelEnd)
        return totalTime;
    if (t > accelEnd) {
        // Slowing down takes accelEnd seconds and covers position3, as speeding up did.
        // InitEndless(1, 0.5) stopped at 0.75 gives position4 = 1, endPosition = 1.5 and totalTime
        // = 1.25.
        const double d = constDecelStart - decelStart;
        decelStart = t;
        constDecelStart = t + d;
        totalTime = t + accelEnd;
        finalJerkStart = totalTime - d;
        position4 = (t - accelEnd) * vmax + position3Cruise;
        position5 = vmax * d + position4 - sixthJerk * d * d * d;
        endPosition = position4 + position3;
    } else {
        // Still speeding up: the stop takes as long and as far again. Evaluate must run before the
        // fields below change.
        const double p = Evaluate(t).position;
        endPosition = 2 * p;
        totalTime = 2 * t;
        mirrored = 1;
    }
    endless = 0;
    return totalTime;
}

double MotionProfile::StopDistance(double) const
{
    if (!endless)
        return 0;
    // This equals vmax * (accelEnd - jerkTime): the full-speed stopping distance at f = 0.5, more
    // for smaller f.
    const double d = accelEnd - jerkTime;
    return d * d * amax;
}

double ProfileTimeFactor(double speed, double e) { return 1.5 / ((1 - e) * speed); }

double ProfileAccelFactor(double T, double e, double f)
{
    return 1.5 / (T * T * e * (1 - e) * (1 - f));
}

double ProfileTimeForAccel(double r, double e, double f)
{
    // Solves ProfileAccelFactor for T: e = f = 0.5 and r = 12 give 1.
    return std::sqrt(1.5 / (r * e * (1 - e) * (1 - f)));
}
