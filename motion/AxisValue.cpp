/*
 * Holds and computes the position of a single independent axis and compares it with full encoder
 * vectors. The link between the two is the slot, firstIndependentAxis plus axis, taken from the
 * current layout. Bad axes do not stop the work: a deferred error is recorded and a fallback value
 * is returned, so callers must check that error.
 */
#include "motion/AxisValue.h"

#include "motion/EncoderVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/RealVector.h"

#include <climits>
#include <cstdio>

static uint8_t checkedAxis(uint8_t axis, uint8_t bound)
{
    if (axis < bound)
        return axis;
    SetDeferredError(errors::kAxisOutOfRange);
    return 0;
}

AxisValue::AxisValue(uint8_t groupAxis)
    : axis(checkedAxis(groupAxis, Layout().independentAxisCount))
{}

AxisValue AxisValue::FromEncoders(uint8_t groupAxis, const EncoderVector &e)
{
    AxisValue r(groupAxis);
    const int slot = Layout().firstIndependentAxis + r.axis;
    if (slot < 8)
        r.value = e.values[slot];
    else
        SetDeferredError(errors::kAxisOutOfRange);
    return r;
}

void AxisValue::Set(uint8_t groupAxis, int32_t v, uint8_t bound)
{
    // An axis that fails the test is stored as 0, yet the value is still taken.
    axis = checkedAxis(groupAxis, bound ? bound : Layout().independentAxisCount);
    value = v;
}

AxisValue AxisValue::operator+(const AxisValue &b) const
{
    // Axes that differ raise the error, but the sum is still formed and carries the left operand's
    // axis. Unsigned arithmetic lets it wrap instead of overflowing.
    if (axis != b.axis)
        SetDeferredError(errors::kAxisOutOfRange);
    return AxisValue(axis, int32_t(uint32_t(value) + uint32_t(b.value)));
}

AxisValue AxisValue::operator-(const AxisValue &b) const
{
    if (axis != b.axis)
        SetDeferredError(errors::kAxisOutOfRange);
    return AxisValue(axis, int32_t(uint32_t(value) - uint32_t(b.value)));
}

AxisValue AxisValue::Scale(double x) const { return AxisValue(axis, TruncToInt32(value * x)); }

AxisValue AxisValue::Abs() const
{
    // INT_MIN has no positive counterpart, so it becomes INT_MAX.
    return AxisValue(axis, value == INT_MIN ? INT_MAX : (value < 0 ? -value : value));
}

int AxisValue::AboveEncoder(const EncoderVector &e) const
{
    const int slot = Layout().firstIndependentAxis + axis;
    if (slot >= 8) {
        SetDeferredError(errors::kAxisOutOfRange);
        return -1;
    }
    return value > e.values[slot] ? slot + 1 : 0;
}

int AxisValue::BelowEncoder(const EncoderVector &e) const
{
    const int slot = Layout().firstIndependentAxis + axis;
    if (slot >= 8) {
        SetDeferredError(errors::kAxisOutOfRange);
        return -1;
    }
    return value < e.values[slot] ? slot + 1 : 0;
}

RealVector AxisValue::ToRealVector() const
{
    RealVector r;
    r.axis = axis;
    const int slot = Layout().firstIndependentAxis + axis;
    if (slot < Layout().noOfAxis)
        r.values[slot] = value;
    else
        SetDeferredError(errors::kAxisOutOfRange);
    return r;
}

void AxisValue::Format(char *out) const
{
    // Prints the absolute axis counted from 1: with firstIndependentAxis 6, axis 0 appears as 7.
    std::sprintf(out, "%d %d", value, Layout().firstIndependentAxis + axis + 1);
}
