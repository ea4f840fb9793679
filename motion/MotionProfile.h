#pragma once
// Normalised jerk-limited seven-phase S-curve from 0 to 1 in T seconds, with
// an endless (cruise until stopped) form and a stop at any moment.
// Time in [s], distance normalised (1 = the whole move).
#include <cstdint>

struct ProfilePoint
{
    double position = 0;     // [normalised]
    double velocity = 0;     // [1/s]
    double acceleration = 0; // [1/s^2]
};

struct MotionProfile
{
    int32_t endless = 0;
    int32_t mirrored = 0;
    double totalTime = 0;       // T [s]
    double jerkTime = 0;        // t1 = T*e*f
    double constAccelEnd = 0;   // ta - t1
    double accelEnd = 0;        // ta = T*e
    double decelStart = 0;      // T - ta
    double constDecelStart = 0; // T - ta + t1
    double finalJerkStart = 0;  // T - t1
    double jerk = 0;            // J [1/s^3]
    double halfJerk = 0;
    double sixthJerk = 0;
    double negJerk = 0;
    double velocity1 = 0;
    double position1 = 0;
    double halfAccel = 0;
    double negAccel = 0;
    double position2 = 0;
    double velocity2 = 0;
    double position3 = 0;
    double position3Cruise = 0;
    double position4 = 0;
    double velocity5 = 0;
    double position5 = 0;
    double vmax = 0; // V [1/s]
    double endPosition = 0;
    double amax = 0; // A [1/s^2]

    // 0 done, 1 refused (T < 0.001 s, e or f outside (0, 0.5]).
    int16_t Init(double totalTime, double accelFraction, double jerkFraction);
    int16_t InitEndless(double totalTime, double jerkFraction);
    ProfilePoint Evaluate(double t) const;
    // Starts a stop at time t [s]; returns the new total time [s].
    double StopAt(double t);
    double StopDistance(double ignored) const;
};

// Sizing relations the planners use to choose T.
double ProfileTimeFactor(double speed, double e);
double ProfileAccelFactor(double totalTime, double e, double f);
double ProfileTimeForAccel(double r, double e, double f);

#pragma pack(push, 1)
struct MoveParameters
{
    static constexpr uint8_t kTimeGiven = 0x01;
    static constexpr uint8_t kAbsoluteTarget = 0x02;
    static constexpr uint8_t kGroupBFlag = 0x08;
    static constexpr uint8_t kLinearSpeed = 0x20;

    double AccelFraction = 0.3;
    double JerkFraction = 0.3;
    uint8_t flags = kAbsoluteTarget;
    double valueA = 0.5;  // speed fraction, [s] or [mm/s] by flags
    double valueA2 = 0.5; // speed fraction or [s]
    double valueB = 0.5;  // speed fraction or [s]
    int16_t moveKind = 1; // 1 joint-interpolated, 2 straight line
};
#pragma pack(pop)
static_assert(sizeof(MoveParameters) == 43);

// The one set that the move exports fill and the planners read.
extern MoveParameters moveParameters;
