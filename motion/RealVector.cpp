#include "motion/RealVector.h"

#include "motion/AxisValue.h"
#include "motion/EncoderVector.h"
#include "motion/JointVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/PeriphVector.h"
#include "motion/XYZVector.h"

static int used() { return Layout().noOfAxis; }

void RealVector::Fill(double value)
{
    for (int i = 0; i < used(); ++i)
        values[i] = value;
    config.bits &= uint16_t(~ArmConfiguration::kMask);
}

void RealVector::CopyFrom(const double *src)
{
    for (int i = 0; i < used(); ++i)
        values[i] = src[i];
}

RealVector RealVector::ElementProduct(const double *factors) const
{
    RealVector r = *this;
    for (int i = 0; i < used(); ++i)
        r.values[i] = values[i] * factors[i];
    return r;
}

RealVector RealVector::Scale(double x) const
{
    RealVector r = *this;
    for (int i = 0; i < used(); ++i)
        r.values[i] = values[i] * x;
    return r;
}

JointVector RealVector::ToJoints() const
{
    JointVector j;
    for (int i = 0; i < 5; ++i)
        j.values[i] = values[i];
    j.values[Layout().systemType == 100 ? 5 : 6] = values[5];
    return j;
}

EncoderVector RealVector::ToEncoders() const
{
    EncoderVector e;
    for (int i = 0; i < used(); ++i)
        e.values[i] = TruncToInt32(values[i]);
    return e;
}

XYZVector RealVector::ToXYZ() const
{
    XYZVector p;
    p.x = values[0];
    p.y = values[1];
    p.z = values[2];
    p.pitch = values[3];
    p.roll = values[4];
    p.yaw = values[5];
    p.config = config;
    return p;
}

PeriphVector RealVector::ToPeriphVector() const
{
    PeriphVector p;
    const KinematicsLayout &l = Layout();
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i)
        p.values[i - l.firstPeriphAxis] = TruncToInt32(values[i]);
    return p;
}

AxisValue RealVector::ToAxisValue() const
{
    const int slot = Layout().firstIndependentAxis + axis;
    if (slot >= used()) {
        SetDeferredError(errors::kAxisOutOfRange);
        return AxisValue(axis, 0);
    }
    return AxisValue(axis, TruncToInt32(values[slot]));
}
