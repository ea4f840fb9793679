#pragma once
// Joint values: base, shoulder, elbow, pitch, roll, joint 6, joint 7.
// [rad], or [deg] / [mm] for axes whose AxisType has bit 0 set. For system
// type 100 (axes S L U R B T) R sits in the roll slot and B in the pitch slot.
#include <cstdint>

struct EncoderVector;
struct RealVector;
struct XYZVector;

struct JointVector
{
    double values[7] = {};

    JointVector operator+(const JointVector &o) const;
    JointVector operator-(const JointVector &o) const;
    JointVector Scale(double x) const;
    int FirstAbove(const JointVector &o) const; // first 6 values, 1-based, 0 none

    EncoderVector ToEncoders() const;
    // The same, each count rounded to the nearest instead of cut towards 0.
    EncoderVector ToNearestEncoders() const;
    RealVector ToRealVector() const;
    // Exported thousandths: [um] or [1/1000 deg] per slot.
    void ToLongs(int32_t out[8]) const;

    // Inverse kinematics: system type 100 only, others leave this unchanged.
    void FromXYZ(const XYZVector &pose);
    // The same for a move from `near`: of the solutions the one whose joints
    // lie nearest those, each angle in the turn nearest its start, so that a
    // path never changes arm or wrist on its way. Out of reach as FromXYZ.
    void FromXYZNearest(const XYZVector &pose, const JointVector &near);
    // Inverse kinematics of system type 141; a zero vector for other types.
    static JointVector FromXYZScara(const XYZVector &pose, int elbow);

private:
    EncoderVector toEncoders(bool nearest) const;
};
