#pragma once
// Values of the peripheral axes (group B), index 0 = slot FirstPeriphAxis.
// Arithmetic that leaves int32 range records an overflow instead of wrapping.
#include <cstdint>

struct EncoderVector;
struct RealVector;

struct PeriphVector
{
    int32_t values[8] = {};    // [encoder counts] or [1/1000 unit], by caller
    int32_t overflow = 0;      // 1 after an operation overflowed
    int32_t overflowAxis = -1; // index within the group, -1 none

    void Fill(int32_t value);
    PeriphVector &operator=(const int32_t (&src)[8]);
    static PeriphVector FromEncoders(const EncoderVector &e);
    int32_t Norm() const;
    int32_t MaxAbs() const;
    int32_t MinAbs() const;
    PeriphVector operator+(const PeriphVector &o) const;
    PeriphVector operator-(const PeriphVector &o) const;
    PeriphVector operator/(const PeriphVector &o) const;
    PeriphVector Scale(double x) const;
    int FirstAboveEncoders(const EncoderVector &e) const; // 1-based slot, 0 none
    int FirstBelowEncoders(const EncoderVector &e) const;
    int AnyAbove(const PeriphVector &o) const;
    void MakeAbs();
    PeriphVector Abs() const;
    RealVector ToRealVector() const;
    void Format(char *out) const;
};
