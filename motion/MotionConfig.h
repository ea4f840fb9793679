#pragma once
// The configuration values that motion and kinematics need, in one plain
// record. The driver fills it from its configuration and parameter files and
// hands it over; nothing in motion reads a file itself.
#include <cstdint>

struct AxisConfig
{
    int16_t axisType = 0;        // bit0: counts per degree or mm; bit2: endless axis
    int32_t impactDetect = 50;   // [encoder counts] position error that means an impact
    int32_t exactEpsilon = 5;    // [encoder counts] arrival window of the robot axes
    int32_t encLimit1 = 1000000; // [encoder counts] lower limit (EncLimit_1)
    int32_t encLimit2 = 1000000; // [encoder counts] upper limit (EncLimit_2)
    int32_t maxSpeed = 2000;     // [encoder counts / s]
    int32_t maxAccel = 2000;     // [encoder counts / s^2]
    int32_t searchHomeSwitchPrimaryVelocity = 0; // sign gives the gripper's travel direction
};

struct MotionConfig
{
    int32_t systemType = 100;     // only the low byte selects the robot model
    int16_t controllerType = 100; // 10/11 USB controller, 20 old points files, 100 Yaskawa
    int32_t noOfAxis = 8;         // axis slots in use, 1..8
    int32_t noDoF = 6;            // robot values per encoder point
    int32_t gripper = 0;          // 1-based gripper axis, 0 none
    int32_t firstB = 7;           // 1-based first peripheral axis
    int32_t firstC = 8;           // 1-based first independent axis, negative: none
    int16_t gearing[5] = {};      // coupling codes, each -1, 0 or +1

    double baseHeight = 240;     // [mm]
    double shoulderLength = 275; // [mm]
    double elbowLength = 80;     // [mm]
    double rollLength = 190;     // [mm]
    double pitchLength = 63;     // [mm]
    double toolLength = 0;       // [mm] derived tool length; the driver gives it in mm
    double jointOffset[4] = {};  // [mm] Joint1Offset .. Joint4Offset

    int16_t gripperType = 0; // 0 none, 1 pneumatic, 2 servo
    int32_t rangeEnc = 5400; // [encoder counts] gripper travel
    double graspKoef = 1.2;
    int32_t controllerSimulated = 1; // the driver plays the controller itself

    AxisConfig axes[8];

    int32_t buffers = 0;      // set-points kept queued in the USB controller
    double accelA = 0.3;      // acceleration fraction of group A
    double accelAccelA = 0.3; // jerk fraction of group A
    double accelB = 0.3;
    double accelAccelB = 0.3;
    double totalTimeA = 2.639;      // [s]
    double maxLinearSpeed = 0.2;    // [m/s]
    double maxJointSpeed = 1.74533; // [rad/s]
    double singularity = 5;         // [deg]
    // Base, shoulder, elbow, pitch, roll, tool flange.
    double jointLimitHigh[6] = {174, 31, 160, 115, 6000, -360};    // [deg] ...Angle1
    double jointLimitLow[6] = {-132, -132, -115, -135, 6000, 360}; // [deg] ...Angle2
    double rMin = 50;                                              // [mm]
    double rMax = 545;                                             // [mm]
    double zMin = -39;                                             // [mm]
    double zMax = 948;                                             // [mm]
};
