/*
 * Does component-wise arithmetic on Cartesian poses, turns them into integers or text, and
 * maintains the arm's side bit. Sums, differences and scaling do not wrap angles. A refused sum or
 * difference is reported through the deferred error, so a caller must look there to tell it from a
 * real zero pose. Text output and the side bit depend on the shared kinematics state, which must
 * be configured first.
 */
#include "motion/XYZVector.h"

#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/RealVector.h"

#include <climits>
#include <cmath>
#include <cstdio>

double XYZVector::PositionLength() const { return std::sqrt(x * x + y * y + z * z); }

double XYZVector::OrientationLength() const
{
    return std::sqrt(pitch * pitch + roll * roll + yaw * yaw);
}

double XYZVector::PositionDistance(const XYZVector &a, const XYZVector &b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

XYZVector XYZVector::Scale(double f) const
{
    XYZVector r = *this;
    r.x *= f;
    r.y *= f;
    r.z *= f;
    r.pitch *= f;
    r.roll *= f;
    r.yaw *= f;
    return r;
}

XYZVector XYZVector::operator+(const XYZVector &b) const
{
    if (config.Elbow() != b.config.Elbow()) {
        SetDeferredError(errors::kKinematicsConfiguration);
        return XYZVector();
    }
    XYZVector r;
    r.x = x + b.x;
    r.y = y + b.y;
    r.z = z + b.z;
    r.pitch = pitch + b.pitch;
    r.roll = roll + b.roll;
    r.yaw = yaw + b.yaw;
    // The right operand's configuration wins, so a + b and b + a can differ in it.
    r.config = b.config;
    return r;
}

XYZVector XYZVector::operator-(const XYZVector &b) const
{
    if (config.Elbow() != b.config.Elbow()) {
        SetDeferredError(errors::kKinematicsConfiguration);
        return XYZVector();
    }
    XYZVector r;
    r.x = x - b.x;
    r.y = y - b.y;
    r.z = z - b.z;
    r.pitch = pitch - b.pitch;
    r.roll = roll - b.roll;
    r.yaw = yaw - b.yaw;
    r.config = config;
    return r;
}

XYZVector XYZVector::Cross(const XYZVector &a, const XYZVector &b)
{
    // A bare vector results: its angles stay zero and its configuration the default.
    XYZVector r;
    r.x = a.y * b.z - a.z * b.y;
    r.y = a.z * b.x - a.x * b.z;
    r.z = a.x * b.y - a.y * b.x;
    return r;
}

double XYZVector::Dot(const XYZVector &a, const XYZVector &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

RealVector XYZVector::ToRealVector() const
{
    RealVector r;
    r.values[0] = x;
    r.values[1] = y;
    r.values[2] = z;
    r.values[3] = pitch;
    r.values[4] = roll;
    r.values[5] = yaw;
    r.config = config;
    return r;
}

void XYZVector::ToLongs(int32_t out[8]) const
{
    out[0] = TruncToInt32(x * 1e6);
    out[1] = TruncToInt32(y * 1e6);
    out[2] = TruncToInt32(z * 1e6);
    out[3] = TruncToInt32(pitch * kRadToMilliDeg);
    out[4] = TruncToInt32(roll * kRadToMilliDeg);
    out[5] = TruncToInt32(yaw * kRadToMilliDeg);
    out[6] = out[7] = 0;
}

void XYZVector::Format(char *out) const
{
    // The scale divides the thousandths: x = 0.25 with a scale of 10 gives 250000 / 10 = 25000.
    const double s = PointValueScale();
    const int32_t X = TruncToInt32(x * 1e6 / s);
    const int32_t Y = TruncToInt32(y * 1e6 / s);
    const int32_t Z = TruncToInt32(z * 1e6 / s);
    const int32_t P = TruncToInt32(pitch * kRadToMilliDeg / s);
    const int32_t R = TruncToInt32(roll * kRadToMilliDeg / s);
    const int32_t W = TruncToInt32(yaw * kRadToMilliDeg / s);
    // Each number ends in a blank, so six of up to 11 characters need 73 bytes in out, terminator
    // included.
    switch (Layout().systemType) {
    case 140:
    case 36:
    case 236:
        std::sprintf(out, "%d %d %d %d ", X, Y, Z, R);
        break;
    case 100:
        std::sprintf(out, "%d %d %d %d %d %d ", X, Y, Z, P, R, W);
        break;
    default:
        std::sprintf(out, "%d %d %d %d %d ", X, Y, Z, P, R);
        break;
    }
}

void XYZVector::SetSideFromY()
{
    const KinematicsState &k = Kinematics();
    // With a shoulder offset, or on type 141, the sign of y does not decide the side and the bit
    // keeps its value.
    if (k.constants.shoulderOffset || k.layout.systemType == 141)
        return;
    config.SetBit(ArmConfiguration::kSide, y > 0);
}

void XYZVector::PropagateSide(const XYZVector &start, XYZVector &pose)
{
    if (Kinematics().constants.shoulderOffset)
        return;
    // The side inverts when y changes sign between the poses: start.y = 0.1 and pose.y = -0.1 flip
    // the start's side, while two positive values copy it. Zero counts as negative.
    const bool flipped = (start.y > 0) != (pose.y > 0);
    pose.config.SetBit(ArmConfiguration::kSide,
                       flipped ? !start.config.Side() : start.config.Side() != 0);
}
