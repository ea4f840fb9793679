#pragma once
// The error codes of the motion object and the driver. The numbers are what
// the host, its language files and the error callback's record know: never
// renumber one. The texts are the driver's error reporter's.
#include <cstdint>

namespace errors {

enum : int32_t {
    kInvalidSimulationMode = 2,    // a simulated controller while on-line
    kNoCircularPath = 5,           // no circle through the three points
    kInvalidStatus = 6,            // a motion status that the tick does not know
    kInvalidCoupling = 10,         // a gearing code other than -1, 0, +1
    kKinematicsConfiguration = 11, // also a pose difference across arm configurations
    kAxisOutOfRange = 12,          // an axis number outside its group
    kControllerNotResponding = 20,
    kNotRemoteMode = 62,
    kNoControllerResponse = 63,
    kControllerError = 64, // a controller error or alarm, with the controller's own text
    kControllerAlarm = 65,
    kImpact = 201, // position error too great during a move
    kThermalOverload = 202,
    kEmergencyOn = 300,
    kEmergencyOff = 301,
    kCollision = 302, // an impact found by the simulated cell
    kFileNotFound = 522,
    kInvalidParameter = 533,
    kHomingTimeout = 561,
    kHomeSwitchNotFound = 563,
    kHomingAborted = 569,
    kInvalidManualCode = 580, // a jog code that names no axis or direction
    kInvalidAcceleration = 581,
    kInvalidJerk = 582, // invalid increase of acceleration
    kInvalidVelocity = 583,
    kInvalidMoveDuration = 586,
    kInvalidSpeedFraction = 587,
    kInvalidMoveKind = 588,
    kPointNotPlannable = 589, // also an undefined point
    kNoMoveForGroupC = 602,
    kInitialization = 605,
    kMotionBufferEmpty = 609,
    kIndexPulseNotFound = 610,
    kGripperOutputAssigned = 612, // the pneumatic gripper's digital output
    kWarningLightOutputAssigned = 613,
    kInvalidTargetPosition = 614,
    kControlOff = 903,
    kConversionFailure = 904, // a jog velocity without encoder form
    kOutsideEncoderWorkspace = 906,
    kOutsideJointWorkspace = 907,
    kOutsideCartesianWorkspace = 908,
    kInvalidTimeDuration = 909,
    kInvalidAxisType = 910,
    kMotionInProgress = 911,
    kArmAngleAtAxis3 = 912,
    kExcessiveSpeed = 913,
    kExcessiveAcceleration = 914,
    kRelativeChainTooLong = 916, // loops or exceeds 255 positions
    kInvalidGroup = 924,
    kUndefinedPosition = 925,
    kInvalidFraction = 929,
    kOutsidePeripheralWorkspace = 930,
    kOutsideIndependentLimits = 931,
    kPathNearBase = 935, // a straight line through the base axis
    kRobotNotHomed = 937,
    kPeripheralsNotHomed = 938,
    kRobotPositionUndefined = 939,
    kPeripheralPositionUndefined = 940,
    kCharacterTemplateLibrary = 950,
    kOutsideCartesianWorkspace1 = 961,
    kPoseOutOfReach = 962,    // the type-141 pose cannot be reached
    kNoInverseSolution = 963, // a type-100 candidate angle is not finite
    kPendantTeachMode = 970,
    kPendantAutoMode = 971,
    kPeripheralConfiguration = 973,
    kNoLinearMoveForPeripherals = 975,
    kNoCircularMoveForPeripherals = 976,
};

} // namespace errors
