#pragma once
// Process-wide axis layout, kinematic constants, encoder scale and the error
// cell of the conversions. The driver writes them while it holds its motion
// lock (initialisation and parameter changes); the conversions read them at
// the moment of use, so a change takes effect with the next conversion.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

struct MotionConfig;

struct KinematicsLayout
{
    uint8_t systemType = 100;
    uint8_t noOfAxis = 8;
    uint8_t noDoF = 6;
    uint8_t gripperAxis = 0; // 0 means no gripper
    uint8_t firstPeriphAxis = 6;
    uint8_t firstIndependentAxis = 8;
    uint8_t periphAxisCount = 2;
    uint8_t independentAxisCount = 0;
};

struct KinematicConstants
{
    int16_t gearing[5] = {};
    double baseHeight = 0;      // [mm]
    double shoulderLength = 0;  // [mm]
    double elbowLength = 0;     // [mm]
    double rollLength = 0;      // [mm]
    double link5 = 0;           // [mm] fifth chain length
    double link6 = 1.0;         // [mm] sixth chain length; 1.0 from load
    double jointOffset[4] = {}; // [mm]
    int16_t gripperType = 0;
    int32_t gripperTravel = 0; // [encoder counts]
    int32_t controllerSimulated = 0;
    int16_t controllerType = 100;
    bool shoulderOffset = false;
};

struct EncoderScaleRow
{
    double countsPerUnit = 1.0; // [counts / rad], or per degree or mm
    double unitsPerCount = 1.0;
    int32_t horizPos = 0;   // [counts] encoder count at joint value 0
    int32_t zeroOffset = 0; // [counts] -horizPos
};

struct KinematicsState
{
    KinematicsLayout layout;
    KinematicConstants constants;
    EncoderScaleRow scale[8];
    int16_t axisType[8] = {}; // AxisType of each slot, owned by the motion object
};

// The one instance; a function-local static so that static objects elsewhere
// may use it during their own construction.
KinematicsState &Kinematics();
inline const KinematicsLayout &Layout() { return Kinematics().layout; }

// Fills the layout and the constants from the configuration.
void ComputeKinematicsConstants(const MotionConfig &config);

// Error cell: 0 none, else the code that the next planner or tick reports.
// Atomic because the tick and the exports run on different threads.
extern std::atomic<int16_t> DeferredError;
inline void SetDeferredError(int16_t code) { DeferredError.store(code); }

// Radians to 1/1000 degree.
constexpr double kRadToMilliDeg = 57295.77951308232;
constexpr double kMilliDegToRad = 0.000017453292519943296;
constexpr double kPi = 3.14159265358979323846;

// Inline: the kinematics calls these several times per solution.
inline bool IsNearlyEqual(double a, double b, double tol)
{
    const double d = std::fabs(a - b);
    return d <= tol || d <= tol * std::fmax(std::fabs(a), std::fabs(b));
}
// Truncation toward zero; converting an out-of-range double to int32 is
// undefined behaviour, so such values saturate and NaN gives 0.
int32_t TruncToInt32(double x);
inline bool IsFinite(double x) { return !std::isnan(x) && std::fabs(x) <= DBL_MAX; }
double AbsDifference(double a, double b);

// Points-file marker of an undefined position and value scale.
int32_t PointMaxValue();
double PointValueScale();
