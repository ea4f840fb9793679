#pragma once
// Serial chain of the robot models in the modified Denavit-Hartenberg form.
// Lengths in [mm] inside the chain, results in [m] and [rad].
// XYZVector::FromJoints, JointVector::FromXYZ and JointVector::FromXYZScara
// are the forward and inverse solutions built on these helpers.
#include "motion/DenseMatrix.h"

struct JointVector;
struct XYZVector;

// Below this wrist bend [rad] the roll and tool axes turn about one line, so
// a pose fixes only their sum (type 100).
constexpr double kStraightWrist = 0.0002;

// Fills a 4x4 matrix with the transform of one link: a = a(i-1) [mm],
// alpha = alpha(i-1) [rad], d = d(i) [mm], theta = theta(i) [rad].
void DHLinkTransform(double d, double theta, double a, double alpha, DenseMatrix &m);

// Column 3, rows 0 to 2, [mm] to [m].
void TransformPosition(const DenseMatrix &m, double out[3]);

// Z [m] of the origin of frames 1..5 and of the tool point for the chain
// angles theta. Returns 0 and writes nothing unless count is 6 for type 100.
int JointFrameHeights(const double theta[6], int count, double heights[6]);

// The chain transform for six chain angles, tool included.
DenseMatrix ChainTransform(const double theta[6]);

// The joints of a pose for a move from the joints `from`: type 141 takes the
// elbow of the pose's side bit, type 100 the solution nearest `from`; other
// types have no inverse kinematics and give zeros.
JointVector InverseKinematicsFrom(const XYZVector &pose, const JointVector &from);

// The joints of a pose as the points windows show them and a joint move goes
// to them: the solver's own choice (type 100), the elbow of the pose's side
// bit (type 141); other types have no inverse kinematics and give zeros.
JointVector InverseKinematicsOf(const XYZVector &pose);
