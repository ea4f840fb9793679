/*
 * Holds the one process-wide kinematics state and fills its layout and constants from a
 * MotionConfig. Axis counts and group starts are clamped on the way in, so that slot loops built
 * on them stay within eight entries. The encoder scale rows and axis types in the same state are
 * not written here; the motion object sets them. The remaining helpers give the conversions a
 * saturating step to int32 and the controller-dependent marker and scale of point values.
 */
#include "motion/KinematicsLayout.h"

#include "motion/MotionConfig.h"

#include <cfloat>
#include <cmath>

std::atomic<int16_t> DeferredError{0};

KinematicsState &Kinematics()
{
    static KinematicsState state;
    return state;
}

static uint8_t clampSlot(int32_t v)
{
    // Out-of-range counts would index past the eight slots of every vector.
    return uint8_t(v < 0 ? 0 : (v > 8 ? 8 : v));
}

void ComputeKinematicsConstants(const MotionConfig &config)
{
    KinematicsState &k = Kinematics();
    KinematicsLayout &l = k.layout;
    KinematicConstants &c = k.constants;

    l.systemType = uint8_t(config.systemType & 0xff);
    c.gripperType = config.gripperType;
    c.controllerType = config.controllerType;

    // Configured axis numbers start at 1 and slots at 0, so gripper 6 becomes slot 5.
    l.gripperAxis = config.gripper > 0 ? clampSlot(config.gripper - 1) : 0;
    l.noDoF = clampSlot(config.noDoF);
    l.noOfAxis = clampSlot(config.noOfAxis);
    l.firstPeriphAxis = clampSlot(config.firstB - 1);
    l.firstIndependentAxis = config.firstC < 0 ? l.noOfAxis : clampSlot(config.firstC - 1);
    // These clamps keep firstPeriphAxis <= firstIndependentAxis <= noOfAxis, so the unsigned
    // counts below cannot wrap. With 8 axes, firstB 7 and firstC -1 the starts are 6 and 8: two
    // peripheral axes, no independent ones.
    if (l.firstPeriphAxis > l.noOfAxis)
        l.firstPeriphAxis = l.noOfAxis;
    if (l.firstIndependentAxis > l.noOfAxis)
        l.firstIndependentAxis = l.noOfAxis;
    if (l.firstIndependentAxis < l.firstPeriphAxis)
        l.firstIndependentAxis = l.firstPeriphAxis;
    l.periphAxisCount = uint8_t(l.firstIndependentAxis - l.firstPeriphAxis);
    l.independentAxisCount = uint8_t(l.noOfAxis - l.firstIndependentAxis);

    c.controllerSimulated = config.controllerSimulated;
    if (config.gripper > 0 && config.gripper <= 8) {
        const int32_t v = config.axes[config.gripper - 1].searchHomeSwitchPrimaryVelocity;
        c.gripperTravel = v >= 0 ? config.rangeEnc : -config.rangeEnc;
    }

    for (int i = 0; i < 5; ++i)
        c.gearing[i] = config.gearing[i];

    c.baseHeight = config.baseHeight;
    c.shoulderLength = config.shoulderLength;
    c.elbowLength = config.elbowLength;
    c.rollLength = config.rollLength;
    if (l.systemType == 100) {
        c.link5 = config.pitchLength;
        c.link6 = config.toolLength;
    } else {
        c.link5 = config.toolLength;
    }
    for (int i = 0; i < 4; ++i)
        c.jointOffset[i] = config.jointOffset[i];

    // Squaring ignores the sign; the flag is set from an offset of about 0.0032 mm.
    if (l.systemType != 36 && l.systemType != 236 && l.systemType != 141)
        c.shoulderOffset = config.jointOffset[1] * config.jointOffset[1] > 1e-5;
}

int32_t TruncToInt32(double x)
{
    // NaN fails both comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return int32_t(x);
}

double AbsDifference(double a, double b) { return std::fabs(a - b); }

int32_t PointMaxValue()
{
    return Kinematics().constants.controllerType == 20 ? 0x7fff : 0x7fffffff;
}

double PointValueScale() { return Kinematics().constants.controllerType == 20 ? 100.0 : 1.0; }
