#pragma once
// Encoder counts of the eight axis slots. Operations cover the first NoOfAxis
// slots; other slots of a result are 0. Errors go to DeferredError.
#include <cstdint>

struct JointVector;
struct PeriphVector;
struct AxisValue;
struct RealVector;

struct EncoderVector
{
    int32_t values[8] = {}; // [encoder counts]

    void Fill(int32_t value);
    static EncoderVector Single(uint8_t axis, int32_t value);
    void CopyFrom(const int32_t *src);
    void CopyTo(int32_t *dst) const;
    EncoderVector &operator=(const int32_t (&src)[8]);

    int32_t Max() const;
    int32_t Min() const;

    // These three also change the vector they are called on.
    EncoderVector WithoutGripper();
    EncoderVector RobotPart();
    EncoderVector PeripheralPart();

    EncoderVector operator+(const EncoderVector &o) const;
    EncoderVector operator-(const EncoderVector &o) const;
    EncoderVector operator/(const EncoderVector &o) const; // element-wise, truncating
    EncoderVector Scale(double x) const;                   // trunc(v*x + 0.5)
    EncoderVector Divide(double x) const;                  // trunc(v/x)
    int32_t Norm() const;
    bool operator==(const EncoderVector &o) const;
    bool operator!=(const EncoderVector &o) const { return !(*this == o); }
    int FirstBelow(const EncoderVector &o) const; // 1-based, 0 none
    int FirstAbove(const EncoderVector &o) const;
    void MakeAbs();
    EncoderVector Abs() const;

    JointVector ToJoints() const;
    JointVector DeltaToJoints() const;
    void SetPeripheralPart(const PeriphVector &p);
    void SetAxisValue(const AxisValue &av);
    RealVector ToRealVector() const;
    EncoderVector RelativeToJointZero() const;
    // Points-file text, NoDoF values each followed by one blank.
    void Format(char *out) const;
};
