#pragma once
// Position of one independent axis. Group form: axis counts from
// FirstIndependentAxis. Absolute form (endless axes): axis is the slot.
#include <cstdint>

struct EncoderVector;
struct RealVector;

#pragma pack(push, 1)
struct AxisValue
{
    uint8_t axis = 0;
    int32_t value = 0; // [encoder counts] or [1/1000 unit], by caller

    AxisValue() = default;
    // Group form: an axis outside group C becomes 0 with error 12.
    explicit AxisValue(uint8_t groupAxis);
    // Absolute form: not range-tested.
    AxisValue(uint8_t slot, int32_t v)
        : axis(slot)
        , value(v)
    {}

    static AxisValue FromEncoders(uint8_t groupAxis, const EncoderVector &e);
    // Accepts an axis below bound, or below IndependentAxisCount when bound is 0.
    void Set(uint8_t groupAxis, int32_t v, uint8_t bound = 0);
    AxisValue operator+(const AxisValue &b) const;
    AxisValue operator-(const AxisValue &b) const;
    AxisValue Scale(double x) const;
    AxisValue Abs() const;
    // slot + 1 when above (below) the encoder of the slot, 0 if not, -1 bad slot.
    int AboveEncoder(const EncoderVector &e) const;
    int BelowEncoder(const EncoderVector &e) const;
    RealVector ToRealVector() const;
    void Format(char *out) const;
};
#pragma pack(pop)
static_assert(sizeof(AxisValue) == 5);
