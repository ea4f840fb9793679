#pragma once
// Cartesian tool pose: X, Y, Z [m], pitch, roll, yaw [rad] with
// R = Rz(yaw) * Ry(roll) * Rx(pitch), and the arm configuration.
#include "motion/ArmConfiguration.h"

#include <cstdint>

struct JointVector;
struct RealVector;

struct XYZVector
{
    double x = 0, y = 0, z = 0;          // [m]
    double pitch = 0, roll = 0, yaw = 0; // [rad]
    ArmConfiguration config;

    double PositionLength() const;
    double OrientationLength() const;
    static double PositionDistance(const XYZVector &a, const XYZVector &b);
    XYZVector Scale(double f) const;
    // Sum keeps b's configuration, difference a's; different elbow bits give
    // error 11 and the zero pose.
    XYZVector operator+(const XYZVector &b) const;
    XYZVector operator-(const XYZVector &b) const;
    static XYZVector Cross(const XYZVector &a, const XYZVector &b);
    static double Dot(const XYZVector &a, const XYZVector &b);
    RealVector ToRealVector() const;
    // Exported thousandths: [um] and [1/1000 deg].
    void ToLongs(int32_t out[8]) const;
    void Format(char *out) const;

    // Forward kinematics of every robot model.
    static XYZVector FromJoints(const JointVector &j);
    void SetSideFromY();
    static void PropagateSide(const XYZVector &start, XYZVector &pose);
};
