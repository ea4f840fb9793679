#pragma once
// Geometry and kinematics of the cell's robot as the scene draws it: one
// serial chain of six revolute links in the modified Denavit-Hartenberg
// convention, the same chain the driver computes its Cartesian values with,
// so that what the scene shows agrees with the positions the user sees.
#include "SceneMath.h"

#include <array>
#include <string>
#include <vector>

namespace sim3d {

// Link lengths [mm].
struct RobotGeometry
{
    double baseHeight = 330;     // floor to shoulder axis
    double shoulderLength = 270; // lower arm
    double elbowLength = 85;     // elbow to roll joint
    double rollLength = 210;     // roll joint to wrist
    double pitchLength = 80;     // wrist to flange
    double toolLength = 105;     // flange to tool point (pneumatic gripper)

    double reach() const
    {
        return shoulderLength + elbowLength + rollLength + pitchLength + toolLength;
    }
};

// Built-in lengths of the system type 100 arm, used when no robot
// configuration file gives them.
RobotGeometry DefaultRobotGeometry();

// Reads [Geometry] and the gripper length for system type 100 from the
// robot configuration file in the folder (names found without letter case):
// from the file itself, or from the robot parameter file of its current
// parameter folder. False when neither holds [Geometry]; missing keys keep
// the built-in values.
bool LoadRobotGeometry(const std::string &folder, RobotGeometry &out);

// The first folder of the list that gives the lengths, else the built-in ones.
RobotGeometry FindRobotGeometry(const std::vector<std::string> &folders);

// Six robot joints in the order of the joint reports: S, L, U, R, B, T [deg].
using RobotJoints = std::array<double, 6>;

// Frames of the arm in robot coordinates [m], Z up, origin on the floor under
// the base axis. frames[0] is the base at shoulder height, frames[1..6] the
// joint frames, frames[7] the tool point.
struct RobotFrames
{
    std::array<Mat4, 8> frames;
    Vec3 toolPoint() const { return frames[7].translation(); }
    Vec3 toolAxis() const { return frames[7].column(2); }
};

RobotFrames ForwardKinematics(const RobotGeometry &g, const RobotJoints &joints);

// Numeric inverse kinematics: joints that bring the tool point to `target`
// [m, robot coordinates] with the tool axis along `approach`, starting from
// `start`; T is kept at `start`'s value. Returns false when the pose cannot be
// reached within 1 mm and about 1 degree.
bool InverseKinematics(const RobotGeometry &g, const Vec3 &target, const Vec3 &approach,
                       const RobotJoints &start, RobotJoints &out);

} // namespace sim3d
