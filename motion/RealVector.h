#pragma once
// Eight doubles with an arm configuration and an axis: the exchange form
// between the points database and the motion code. Units are those of the
// vector it carries.
#include "motion/ArmConfiguration.h"

#include <cstdint>

struct AxisValue;
struct EncoderVector;
struct JointVector;
struct PeriphVector;
struct XYZVector;

struct RealVector
{
    double values[8] = {};
    ArmConfiguration config;
    uint8_t axis = 0;

    RealVector() = default;
    RealVector(const RealVector &o) = default;
    // Assignment moves all 8 values, the configuration bits and the axis.
    RealVector &operator=(const RealVector &o) = default;

    void Fill(double value);
    void CopyFrom(const double *src);
    RealVector ElementProduct(const double *factors) const;
    RealVector Scale(double x) const;
    JointVector ToJoints() const;
    EncoderVector ToEncoders() const;
    XYZVector ToXYZ() const;
    PeriphVector ToPeriphVector() const;
    AxisValue ToAxisValue() const;
    uint8_t GetAxisIndex() const { return axis; }
};
