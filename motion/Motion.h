#pragma once
// The state of the driver's own motion generator: actual and commanded
// positions in every representation, limits and speeds from the
// configuration, the status of each motion group and the move being played.
// The driver keeps one instance and guards it with its motion lock; the tick
// advances it in whole periods given by the caller, never by wall time.
#include "motion/AxisValue.h"
#include "motion/EncoderVector.h"
#include "motion/JointVector.h"
#include "motion/MotionConfig.h"
#include "motion/MotionProfile.h"
#include "motion/PeriphVector.h"
#include "motion/RealVector.h"
#include "motion/XYZVector.h"

#include <cstdint>

class ControllerLink;
class MotionHost;
struct MoveTarget;

// The exports' axis array as the engines take it: the first NoOfAxis values
// as doubles, with the controller's R and B (axes 3 and 4) swapped into the
// roll and pitch slots for system type 100.
RealVector ExportedAxisValues(const int32_t values[8]);

// Group statuses.
enum : uint8_t {
    MOVE_IDLE = 0,
    MOVE_JOINT = 1,
    MOVE_LINEAR = 2,
    MOVE_STOP = 3,
    MOVE_ENCODER = 4,
    MOVE_CIRCLE = 5,
    MOVE_RAMP_DOWN = 6,
    MOVE_ARRIVAL = 7,
    MOVE_CONTROL_OFF = 9,
    MOVE_NO_ACTION = 10,
    MOVE_GRIPPER_WAIT = 11,
    MOVE_STOP2 = 12,
    MOVE_NOT_INITIALISED = 255,
};

class MotionBase
{
public:
    MotionBase();

    int64_t m_liHomingStepStart = 0;  // [high-resolution counts]
    uint32_t m_dwHomingStepTicks = 0; // [ms]
    int32_t m_iJawTarget = 0;         // [encoder counts]
    XYZVector m_xyzActual;
    XYZVector m_xyzSetPoint;
    JointVector m_jntActual;
    JointVector m_jntSetPoint;
    EncoderVector m_encActual;
    EncoderVector m_encPrevActual;
    EncoderVector m_encPrevPrevActual;
    EncoderVector m_encSetPoint;
    PeriphVector m_perActual;
    PeriphVector m_perSetPoint;
    AxisValue m_avActualC[8];
    AxisValue m_avSetPointC[8];
    AxisValue m_avActualE[8];
    AxisValue m_avSetPointE[8];
    EncoderVector m_encPosError; // [encoder counts]
    PeriphVector m_perPosError;
    AxisValue m_avPosErrorC[8];
    AxisValue m_avPosErrorE[8];
    int32_t m_iJawSim = 0;        // [encoder counts]
    EncoderVector m_encLimitHigh; // [encoder counts] EncLimit_2
    EncoderVector m_encLimitLow;  // [encoder counts] EncLimit_1
    double m_dSingularity = 0;    // [rad]
    JointVector m_jntLimitHigh;   // [rad]
    JointVector m_jntLimitLow;    // [rad]
    EncoderVector m_encMaxSpeed;  // [encoder counts / s]
    // AxisType lives in the process-wide kinematics state because the
    // exported conversions read it too; see GetAxisType / SetAxisType.
};

class Motion : public MotionBase
{
public:
    explicit Motion(MotionHost *host = nullptr, ControllerLink *link = nullptr);
    ~Motion();
    Motion(const Motion &) = delete;
    Motion &operator=(const Motion &) = delete;

    void SetHost(MotionHost *host, ControllerLink *link);
    // The configuration that LoadAxisParameters and the checks read.
    void SetConfiguration(const MotionConfig &config) { m_config = config; }
    const MotionConfig &Configuration() const { return m_config; }

    // Construction and parameters
    void Reset();
    void LoadAxisParameters();
    void SetTickPeriod(double seconds) { m_dTickPeriod = seconds; }
    double GetTickPeriod() const { return m_dTickPeriod; }
    void SetPCPeriod(int16_t period) { m_sPCPeriod = period; }
    void SetEncoderScale(uint8_t axis, int32_t noEnc90, int32_t horizPos);
    int16_t GetAxisType(uint8_t axis) const;
    void SetAxisType(uint8_t axis, int16_t type);

    // Status
    void UpdateActualPositions();
    // On-line with the USB controller: the actual position of the last reply.
    void RefreshActualOnLine();
    void SetStatusAll(uint8_t status);
    void SetStatusA(uint8_t status);
    void SetStatusB(uint8_t status);

    // Queries
    uint8_t GetStatusA() const { return m_byStatusA; }
    uint8_t GetStatusB() const { return m_byStatusB; }
    uint16_t GetControlMask() const { return m_wControlMask; }
    int GetGripperMotionFlag() const { return m_iGripperPending; }
    int16_t TakeErrorCode();
    uint8_t TakeImpactAxis();
    int IsMoving() const;
    int IsGroupABusy() const;
    int IsGroupBBusy() const;
    int IsRobotMoving() const;
    int IsStandingStill() const;
    int AnyIndependentAxisMoving() const;
    int IsEndOfMotionA();
    int IsEndOfMotionB();
    int IsEndOfMotionE(uint8_t axis);
    int FindEndOfMotionAxis();
    int IsEndOfGripperMotion();

    // Homed flags
    int IsRobotHomed() const;
    int ArePeripheralsHomed() const;
    void ClearHomedFlags(uint8_t group);

    // Conversions and checks
    int32_t AxisValueToEncoder(uint8_t axis, double value) const; // [1/1000 unit] -> counts
    int32_t EncoderToAxisValue(uint8_t axis, int32_t encoder) const;
    int16_t CheckEncoderLimits(const EncoderVector &enc) const;
    int16_t CheckJointLimits(const JointVector &joints) const;
    // The arms whose joint limits are checked as encoder limits; the others
    // read the shoulder and elbow limits shifted by a quarter turn.
    static bool JointLimitsAreEncoderLimits(int16_t systemType);
    int16_t CheckPeriphLimits(const PeriphVector &per) const;
    int16_t CheckIndependentLimits(const AxisValue &av) const;
    // With `from`, the pose as a move from those joints reaches it (the
    // solution nearest them), else as the inverse kinematics chooses.
    int IsXYZReachable(const XYZVector &pose, const JointVector *from = nullptr) const;
    // Where a Cartesian jog from `here` may stop: a reachable pose, or one
    // outside the Cartesian bounds but nearer to them than `here` and
    // reachable but for them: an arm standing outside may jog back in.
    // 0 when it may, else what stops it: the stretched elbow as the angle at
    // axis 3, a joint limit as that joint's, anything else as the Cartesian
    // workspace; `axis` is the axis named (0 for none).
    int16_t JogStopRefusal(const XYZVector &stop, const XYZVector &here, const JointVector *from,
                           uint8_t &axis) const;
    int PassesNearBase(const XYZVector &from, const XYZVector &to) const;
    // Within the configured radius and height of the Cartesian workspace;
    // the arms that check their poses by joints have no such bounds.
    bool InsideCartesianBounds(const XYZVector &pose) const;
    // The pose of the planned circle at path fraction s (0 start, 1 target).
    XYZVector CirclePose(double s) const;
    // The pose of the planned straight line at path fraction s.
    XYZVector LinePose(double s) const;
    // The joints of a pose on a planned path as the tick commands them: for
    // type 141 in the target's elbow, else the solution nearest `previous`.
    JointVector PathJoints(const XYZVector &pose, const JointVector &previous) const;
    // 0 when a set-point of a path may be commanded, else the refusal and the
    // axis that refuses it (1-based, 0 for the Cartesian workspace). With the
    // path's pose of the set-point before, a set-point outside the workspace
    // is taken while it is nearer to it than that one: a path may come back in.
    int16_t CheckPathPoint(const XYZVector &pose, const JointVector &joints, uint8_t &axis,
                           const XYZVector *before = nullptr) const;
    // How far the pose lies outside the Cartesian bounds, 0 inside. [m]
    double OutsideCartesianBounds(const XYZVector &pose) const;
    static int16_t CheckSpeedFraction(double x);
    static int16_t CheckTime(double x);
    static int16_t CheckFraction(double x);

    // Group synchronisation, stop and control
    void SyncGroupA();
    void SyncGroupB();
    void SyncGroupC();
    void ResetGroupA();
    void ResetGroupB();
    void ResetGroupC();
    void StopGroupA();
    void StopGroupB();
    void StopGroupC();
    void StopAll();
    void ControlAll(int on);
    void ControlGroupA(int on);
    void ControlGroupB(int on);
    void ControlGroupC(int on);
    void ControlAxis(uint8_t axis, int on);
    void SendIndependentPositions();
    void ReleaseGripperControl();
    void EngageGripperControl();
    void ReleaseGripperControlQueued();
    void EngageGripperControlQueued();

    // Move planning. Each planner returns 0 when the move is planned, else an
    // error code; value is a speed fraction, or [s] with MoveParameters::
    // kTimeGiven, or [mm/s] with kLinearSpeed (circle only).
    int16_t MoveJointToJoints(const JointVector &target, uint8_t flags, double value, double accel,
                              double jerk);
    int16_t MoveJointToXYZ(const XYZVector &target, uint8_t flags, double value, double accel,
                           double jerk);
    int16_t MoveJointToEncoders(const EncoderVector &target, uint8_t flags, double value,
                                double accel, double jerk);
    int16_t MoveLinearToJoints(const JointVector &target, uint8_t flags, double value, double accel,
                               double jerk);
    int16_t MoveLinearToXYZ(const XYZVector &target, uint8_t flags, double value, double accel,
                            double jerk);
    int16_t MoveLinearToEncoders(const EncoderVector &target, uint8_t flags, double value,
                                 double accel, double jerk);
    // taught: the encoders the target was taught in, when it was; the circle
    // must end on them.
    int16_t MoveCircular(const XYZVector &target, const XYZVector &via, uint8_t flags, double value,
                         double accel, double jerk, const EncoderVector *taught = nullptr);
    // The axis (1-based, encoder order) that refused the last planned move
    // of group A: its limit, top speed or singular position; 0 for none.
    uint8_t PathRefusedAxis() const { return m_pathRefusedAxis; }
    int16_t MoveGroupB(const PeriphVector &target, uint8_t flags, double value, double accel,
                       double jerk);
    int16_t StartMovementA(uint8_t type);
    // Move durations [ms]; 0 when nothing moves.
    int32_t GroupAMoveTime(const EncoderVector &target, uint8_t flags, double speed, double accel,
                           double jerk) const;
    int32_t GroupBMoveTime(const PeriphVector &target, uint8_t flags, double speed, double accel,
                           double jerk) const;
    // `taught`: the encoders a target taught in joints or encoders ends on;
    // without them the axes' travel is that of the solution nearest the start.
    // `topSpeedTime` [s], when given, gets the shortest time the arm's top
    // speeds alone allow the line (its length and turn at the top path and
    // joint speeds as the profile's mean pace, each axis at its top speed),
    // without the acceleration and the millisecond: a path speed that asks
    // less is above the arm's speed on every length of such a line.
    int32_t LinearMoveTime(const XYZVector &target, uint8_t flags, double speedT, double speedR,
                           double accel, double jerk, const EncoderVector *taught = nullptr,
                           double *topSpeedTime = nullptr) const;
    int IsJogging() const { return m_bManualA || m_bManualB; }

    // Gripper. Targets in [encoder counts] of the gripper axis, 0 closed and
    // GripperTravel fully open. Each returns 0 when the jaw move started or
    // ended at once, else the planner's code.
    int16_t MoveJaw(int32_t target);
    int16_t MoveJawAxis(uint8_t axis, int32_t target);
    // The open or close search of a servo gripper with the simulated
    // controller: the jaws run to the end of their travel at the search
    // speed [encoder counts / s] (0: full speed). FinishJawSearch ends it,
    // whatever the outcome, and returns r (an impact counts as success).
    int16_t StartJawSearch(int open, int32_t speed);
    bool JawSearchDone() const;
    int16_t FinishJawSearch(int16_t r);
    double GetJawPercent();

    // Manual and endless motion; velocities as the exports compute them.
    int16_t MoveManual(uint8_t code, int32_t velocity, double rampTime, double jerkFraction);
    void CloseManual();
    // axisSpeed [encoder counts / s] at 100 %, from CountsPerUnit x 50.
    int16_t SetConveyorVelocity(uint8_t axis, int16_t percent, int connected, int online);
    // The group whose running jog a code refreshes: 'A', 'B', 'C' or 0.
    static char ManualGroupOf(uint8_t code);
    uint8_t RunningManualCode(uint8_t code) const;

    // Homing with the simulated controller: the axis's count becomes 0 at
    // once. Returns 0 or an error code.
    int16_t HomeAxis(uint8_t axis);
    // Writes the home position of '&', 'A', 'B', 'C' or one axis.
    void SendSetPosit(uint8_t group);

    // Engines of the simulation exports; values in [1/1000 deg] or
    // [1/1000 unit], robot values in joint-slot order.
    int SetJoint(const RealVector &values);
    int SimulateImpact(const RealVector &values);

    // Fields that Motion adds.
    EncoderVector m_encPrevSetPoint;
    PeriphVector m_perPrevSetPoint;
    AxisValue m_avPrevSetPointC[8];
    AxisValue m_avPrevSetPointE[8];
    int16_t m_sMotionError = 0;
    int32_t m_iJawStep = 0;          // [encoder counts / tick]
    EncoderVector m_encRampVelocity; // [encoder counts / tick]
    EncoderVector m_encRampStep;     // [encoder counts / tick^2]
    int32_t m_iRampTicks = 0;
    int32_t m_iRampTick = 0;
    int32_t m_iPendingEndA = 0;
    int32_t m_iPendingEndB = 0;
    int32_t m_iPendingEndE[8] = {};
    int32_t m_iEndlessPercent[8] = {}; // [%] 0 = not running
    int32_t m_iTimedGripper = 0;
    int32_t m_iGripperPending = 0;
    int32_t m_iGripperMoveA = 0;
    int32_t m_iJawClosing = 0;
    uint8_t m_bSuspended = 0;
    uint16_t m_wImpactMask = 0;
    int16_t m_sImpactAxis = 0;      // 1-based, 0 none
    int16_t m_sManualStopTicks = 0; // [ticks]
    XYZVector m_xyzDeltaA;
    JointVector m_jntDeltaA;
    EncoderVector m_encDeltaA;
    PeriphVector m_perDeltaB;
    AxisValue m_avDeltaC[8];
    AxisValue m_avVelocityE[8];
    uint8_t m_bKeepRoll = 0;
    uint8_t m_bKeepWrist100 = 0;
    XYZVector m_xyzCircle[4];
    double m_dCircle[4] = {};
    uint8_t m_byMoveKindA = 0; // 0 joint, 1 straight line, 2 encoder space
    EncoderVector m_encSetPointStep;
    PeriphVector m_perSetPointStep;
    AxisValue m_avSetPointStepC[8];
    uint8_t m_byPrevStatusA = 0;
    uint8_t m_byPrevStatusB = 0;
    uint8_t m_byPrevStatusC[8] = {};
    uint8_t m_byStatusA = 0;
    uint8_t m_byStatusB = 0;
    uint8_t m_byStatusC[8] = {};
    uint8_t m_byStatusE[8] = {};
    int64_t m_liLastTick = 0;    // [high-resolution counts]
    uint32_t m_dwLastTickMs = 0; // [ms]
    double m_dTimeA = 0;         // [s]
    // A Cartesian jog's pace: the path fraction its set-point stands at, the
    // last tick's step of it, by how much the step shrinks per tick in the
    // stop planned with it, and whether that stop has begun.
    double m_dJogPathA = 0;
    double m_dJogStepA = 0;
    double m_dJogSlowA = 0;
    bool m_bJogStoppingA = false;
    // A Cartesian jog at the straight wrist first turns roll and tool to the
    // side the wrist bends to, the tool point waiting: the roll it turns to,
    // chosen once so that the turn can ramp to it, and whether it turns.
    double m_dJogRollA = 0; // [rad]
    bool m_bJogRollTurnA = false;
    // The arm stands where an object of the simulated cell stopped it, and
    // the running jog by joints or encoders started there: that jog backs
    // the arm out the way it came, past the Cartesian workspace if it came
    // from outside it.
    bool m_bObjectStopA = false;
    bool m_bJogFromObjectA = false;
    double m_dTimeB = 0;         // [s]
    double m_dTimeC[8] = {};     // [s]
    double m_dTimeE[8] = {};     // [s]
    MotionProfile *m_pProfileA = nullptr;
    MotionProfile *m_pProfileB = nullptr;
    MotionProfile **m_ppProfileC = nullptr;
    MotionProfile m_profileE[8];
    uint8_t m_byFlagsB = 0;
    int16_t m_sLastResult = 0;
    uint8_t m_pathRefusedAxis = 0;
    int16_t m_sPeriodAtStart = 16;
    double m_dCommDelay = 0; // [ms]
    uint16_t m_wControlMask = 0;
    uint8_t m_bManualA = 0;
    uint8_t m_bManualB = 0;
    uint8_t m_bManualC[8] = {};
    uint16_t m_wHomedMask = 0;
    double m_dTickPeriod = 0.016384; // [s]
    int16_t m_sPCPeriod = 60;
    int16_t m_sJawPercent = 0;   // [%]
    int16_t m_sGripperTicks = 0; // [ticks]
    int32_t m_iGripperEngaged = 0;
    int32_t m_iJawSearch = 0; // an open or close search of the servo gripper runs
    double m_dAccelA = 0.3;
    double m_dJerkA = 0.3;
    double m_dAccelB = 0.3;
    double m_dJerkB = 0.3;
    double m_dDurationA = 0;     // [s]
    double m_dDurationB = 0;     // [s]
    double m_dDurationC[8] = {}; // [s]
    double m_dRampE[8] = {};     // [s]
    XYZVector m_xyzStartA, m_xyzTargetA;
    JointVector m_jntStartA, m_jntTargetA;
    EncoderVector m_encStartA, m_encTargetA;
    PeriphVector m_perStartB, m_perTargetB;
    AxisValue m_avStartC[8], m_avTargetC[8];
    AxisValue m_avStartE[8], m_avTargetE[8];
    EncoderVector m_encArrivalTolerance; // [encoder counts]
    EncoderVector m_encImpactDetect;     // [encoder counts]
    double m_dMaxLinearSpeed = 0;        // [m/s]
    double m_dMaxJointSpeed = 0;         // [rad/s]
    EncoderVector m_encMaxAccel;         // [encoder counts / s^2]
    int32_t m_iManualMode0 = 0;
    int32_t m_iManualMode1 = 0;
    int32_t m_iManualState = 0;
    int32_t m_iBuffers = 0;
    EncoderVector m_encReported;
    XYZVector m_xyzReported;
    JointVector m_jntReported;
    EncoderVector m_encImpactError;
    double m_dGraspKoef = 1.2; // the gripper's grasp factor
    // Peripheral axes with a device attached (axis file not NOC.INI); the
    // driver sets it with the configuration.
    uint16_t m_wConnectedPeriphMask = 0;
    // Start of a group-A move not yet told to the host: the planners run
    // under the driver's motion lock, the callback must not.
    struct StartNotice
    {
        int32_t pending = 0;
        int32_t gripperMove = 0;
        double speed = 0; // [m/s], or [encoder counts / s] without a path
        double time = 0;  // [s]
    } m_startNotice;

private:
    // IsXYZReachable, with or without the Cartesian bounds; `refusal` and
    // `axis`, when given, take why it is not.
    int reachable(const XYZVector &pose, const JointVector *from, bool bounds,
                  int16_t *refusal = nullptr, uint8_t *axis = nullptr) const;
    MotionHost &host() const;
    ControllerLink &link() const;
    int16_t refuseStartIntoObject(uint8_t type);
    bool isBusy(uint8_t status) const { return status != 0 && status != 9 && status != 255; }
    // Joint values and the encoders of the simulation exports' targets.
    void exportTargets(const RealVector &values, JointVector &joints, EncoderVector &enc,
                       PeriphVector &per) const;
    void applyExportTargets(const EncoderVector &enc, const PeriphVector &per);
    // The arm's counts of an impact's joints, as near as they tell them.
    void impactCounts(const RealVector &values, const JointVector &joints,
                      const EncoderVector &had, EncoderVector &enc) const;
    void setRobotControlBits(bool on, bool impact);
    int16_t planGroupA(const MoveTarget &target, uint8_t flags, double value, double accel,
                       double jerk);
    EncoderVector robotTarget(const EncoderVector &enc) const;
    XYZVector lineTravel(const XYZVector &target, uint8_t flags, const EncoderVector *taught,
                         int64_t delta[8]) const;
    int16_t refuseElbowChange();
    int16_t checkPath(uint8_t type, const JointVector *taught, bool maySlow);
    int16_t walkPath(uint8_t type, const JointVector *taught, double &worst, uint8_t &worstAxis,
                     JointVector &end);

    MotionHost *m_host = nullptr;
    ControllerLink *m_link = nullptr;
    MotionConfig m_config;
};

// The driver's one motion object, from library load to unload. The driver
// attaches its host and link with SetHost and guards it with its motion lock.
extern Motion motion;
