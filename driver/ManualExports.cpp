// The jog exports and the endless axes. A jog runs while the host repeats
// MoveManual with the same axis (the dead-man refresh) and stops by itself
// when the repeats end; CloseManual stops it at once.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

using namespace driver;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr double kRampTime = 0.3;     // [s]
constexpr double kJerkFraction = 0.05;
// On-line with the Yaskawa controller a jog is a job move to a target that
// the driver writes into this position variable.
constexpr int16_t kJogVariable = 1007;
constexpr double kSearchStep = 0.0055;   // [m] or [rad] per step of the reach search
constexpr int kSearchSteps = 570;        // about pi [rad] or 3.1 [m]
constexpr double kWristSingular = 0.001; // [rad]

bool YaskawaLinkUp() { return STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected(); }

// The speed of a Cartesian direction at 100 % [1/1000 unit / s]: X, Y, Z,
// pitch, roll, yaw, each minus then plus.
int32_t CartesianSpeed(const DriverConfig &c, int index, bool positive)
{
    const int32_t table[6][2] = {{c.Xminus, c.Xplus}, {c.Yminus, c.Yplus},
                                 {c.Zminus, c.Zplus}, {c.Pminus, c.Pplus},
                                 {c.Rminus, c.Rplus}, {c.YAWminus, c.YAWplus}};
    return table[index][positive ? 1 : 0];
}

// A jog for the Yaskawa controller: the target written into the jog
// variable, then the job move that goes there. Sent after the locks are gone.
struct ControllerJog
{
    bool send = false;
    int variableType = YASKAWA_ROBOT_POSITION_VARIABLE;
    double values[15] = {};
    int entry = 0;
    int32_t speed = 0; // [%] for joint moves, [mm/s] for linear ones
};

// The robot part of encoders as a pulse-form position variable: value 0 is
// the form (0 pulses), values 1 to 8 the counts.
void PutRobotEncoders(ControllerJog &jog, const EncoderVector &encoders, int robotAxes)
{
    jog.values[0] = 0;
    for (int i = 0; i < 8; ++i)
        jog.values[1 + i] = i < robotAxes ? encoders.values[i] : 0;
}

// Joint jog on-line: one axis heads for its limit (or one count when the
// percent is 1) with the others held. The upper limit is EncLimit_2, so a
// positive jog heads there.
void PlanJointJog(ControllerJog &jog, const DriverConfig &config, uint8_t axis, int32_t velocity,
                  double speed)
{
    const AxisParameters &a = config.axes[axis];
    EncoderVector target = motion.m_encActual;
    if (std::abs(velocity) == 1)
        target.values[axis] += velocity;
    else
        target.values[axis] = velocity > 0 ? a.EncLimit_2 - 100 : a.EncLimit_1 + 100;
    motion.m_encSetPoint = motion.m_encStartA = target;
    jog.send = true;
    if (axis == 6) {
        jog.variableType = YASKAWA_BASE_POSITION_VARIABLE;
        jog.values[1] = target.values[axis];
        jog.entry = 28;
        jog.speed = std::max(1, int32_t(speed * 30));
    } else {
        PutRobotEncoders(jog, target, Layout().firstPeriphAxis);
        jog.entry = config.HasConnectedPeripheralAxis() ? 29 : 25;
        jog.speed = std::max(1, int32_t(speed * 5));
    }
}

// Cartesian jog on-line: the farthest pose along the direction that stays
// reachable, as one linear move. False when not even one step is.
bool PlanCartesianJog(ControllerJog &jog, const DriverConfig &config, int index, int32_t velocity,
                      double speed, int32_t value)
{
    // The target keeps the arm and wrist the robot stands in, so that one
    // straight move never turns the wrist over.
    const JointVector now = motion.m_encActual.ToJoints();
    const XYZVector start = XYZVector::FromJoints(now);
    const double step = velocity > 0 ? kSearchStep : -kSearchStep;
    XYZVector probe = start, reached = start;
    bool any = false;
    for (int i = 0; i < kSearchSteps; ++i) {
        double *coordinate[6] = {&probe.x, &probe.y, &probe.z, &probe.pitch, &probe.roll,
                                 &probe.yaw};
        *coordinate[index] += step;
        if (!motion.IsXYZReachable(probe, &now))
            break;
        reached = probe;
        any = true;
    }
    if (!any)
        return false;
    const int16_t pending = DeferredError.exchange(0);
    JointVector joints;
    joints.FromXYZNearest(reached, now);
    const bool solved = DeferredError.exchange(pending) == 0;
    if (!solved)
        return false;
    PutRobotEncoders(jog, joints.ToEncoders(), Layout().firstPeriphAxis);
    jog.send = true;
    jog.entry = config.HasConnectedPeripheralAxis() ? 31 : 26;
    // Angles have no path speed of their own: they go at the X speed of the
    // same percent [mm/s].
    const int32_t mmPerSecond = index < 3 ? std::abs(value) : int32_t(speed * std::abs(config.Xplus));
    jog.speed = std::max(1, mmPerSecond);
    return true;
}

// Type 100: with the wrist bend (B) at 0 the roll and tool axes line up: no
// pitch or roll about the tool can be made there, while a yaw is a turn of
// the tool axis (T) alone.
enum class Wrist { Free, Singular, ToolAxis };

Wrist WristAt(const JointVector &joints, int index)
{
    if (index < 3 || index > 5 || std::fabs(joints.values[3]) >= kWristSingular)
        return Wrist::Free;
    return index == 5 ? Wrist::ToolAxis : Wrist::Singular;
}

int SendControllerJog(const ControllerJog &jog)
{
    return bridge::YaskawaQueueJog(jog.variableType, kJogVariable, jog.values, jog.entry,
                                   jog.speed);
}

void LeaveManual()
{
    Lock lock(bridge::MotionMutex());
    motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
}

} // namespace

int EnterManual(int16_t type)
{
    Trace(3, "Enter Manual. Type: %d", type);
    DriverState &state = STATE();
    uint32_t code = 0;
    {
        Lock lock(bridge::MotionMutex());
        motion.m_iManualState = 0;
        if (motion.AnyIndependentAxisMoving()) {
            motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
            code = errors::kMotionInProgress;
        } else if (motion.IsMoving()) {
            code = errors::kMotionInProgress;
        }
    }
    if (code == 0 && YaskawaLinkUp()) {
        // The controller's own move must end first; the jog then needs the
        // controller's positions.
        if (bridge::YaskawaJogBusy()) {
            code = errors::kMotionInProgress;
        } else {
            bridge::YaskawaSetPolling('P', 1);
            if (!bridge::YaskawaStartJog())
                code = errors::kNoControllerResponse;
        }
    }
    if (code == 0 && type != 0 && type != 1)
        code = errors::kInvalidParameter;
    if (code != 0) {
        state.ReportError(code, 0);
        return 0;
    }
    {
        Lock lock(bridge::MotionMutex());
        motion.m_iManualMode0 = type == 0 ? 1 : 0;
        motion.m_iManualMode1 = type == 1 ? 1 : 0;
    }
    state.manualCode = type == 0 ? 40 : 1;
    const int16_t controller = CONFIG().controllerType;
    if (controller == 10 || controller == 11) {
        // The robot stands (a move was refused above): the jog's set-points
        // must not queue behind those still buffered in the controller.
        bridge::UsbClearBuffer('A');
        bridge::UsbWaitExecuted();
        std::shared_lock lock(CONFIG().readLock);
        CONFIG().SendTorqueIntegralLimits(10);
    }
    return 1;
}

int MoveManual(uint8_t axis, int32_t velocity)
{
    DriverState &state = STATE();
    DriverConfig &config = CONFIG();
    if (std::abs(int64_t(velocity)) > 100 || velocity == 0) {
        state.ReportError(errors::kExcessiveSpeed, 0);
        return 0;
    }
    const double speed = std::max(std::abs(velocity) / 100.0, 0.05);
    {
        Lock lock(bridge::MotionMutex());
        if (motion.m_iManualMode0 && motion.m_iManualState == 1) {
            motion.m_iManualMode0 = 0;
            motion.m_iManualMode1 = 1;
            motion.m_iManualState = 0;
            state.manualCode = state.manualCodeSaved.load();
        }
    }
    Trace(3, "Move Manual. Axis: %d  Velocity: %ld", axis + 1, long(velocity));

    const bool online = YaskawaLinkUp();
    uint32_t code = 0;
    uint8_t reportAxis = 0;
    int32_t value = 0; // [1/1000 unit / s]
    uint8_t jogCode = 0;
    uint8_t jogAxis = axis;
    bool engineRefused = false;
    bool leave = false;
    ControllerJog jog;

    std::shared_lock configLock(config.readLock);
    const KinematicsLayout &l = Layout();
    {
        Lock lock(bridge::MotionMutex());
        if (!motion.m_iManualMode0 && !motion.m_iManualMode1)
            return 0;
        // Type 100 turns a yaw at the singular wrist into a jog of the tool
        // axis, the other wrist turns there into a refusal; the next call
        // comes back to the Cartesian jog.
        if (motion.m_iManualMode1 && config.SystemType == 100) {
            const Wrist wrist = WristAt(motion.m_encActual.ToJoints(), axis + state.manualCode - 1);
            if (wrist == Wrist::Singular) {
                code = errors::kInvalidTargetPosition;
                leave = true;
            } else if (wrist == Wrist::ToolAxis) {
                motion.m_iManualMode0 = 1;
                motion.m_iManualMode1 = 0;
                motion.m_iManualState = 1;
                state.manualCodeSaved = state.manualCode.load();
                state.manualCode = 40;
                jogAxis = 5;
                velocity = -velocity;
            }
        }
        jogCode = uint8_t(jogAxis + state.manualCode);
        // A jog of another code is ignored while one runs; a repeat of the
        // running code reaches the dead-man refresh below.
        if (code == 0 && motion.m_sManualStopTicks != 0
            && motion.RunningManualCode(jogCode) != jogCode)
            return 0;
    }
    {
        Lock lock(bridge::MotionMutex());
        if (code != 0) {
        } else if (motion.AnyIndependentAxisMoving()) {
            motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
            code = errors::kMotionInProgress;
        } else if (motion.m_iManualMode0 && jogAxis < l.firstPeriphAxis
                   && motion.GetStatusA() == MOVE_CONTROL_OFF) {
            code = errors::kControlOff;
        } else if (motion.m_iManualMode0 && jogAxis >= l.firstPeriphAxis
                   && motion.GetStatusB() == MOVE_CONTROL_OFF) {
            code = errors::kControlOff;
        } else if (motion.m_iManualMode0 && (jogAxis >= 8 || !config.IsAxisConnected(jogAxis))) {
            code = errors::kInvalidAxisType;
            reportAxis = uint8_t(jogAxis + 1);
        }
        if (code == 0 && motion.m_iManualMode0) {
            const AxisParameters &a = config.axes[jogAxis];
            const bool gripper = (a.AxisType & 2) != 0;
            if (gripper && config.SystemType == 21) {
                motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
                return 0;
            }
            value = TruncToInt32(speed * (velocity > 0 ? a.Manual_2 : a.Manual_1));
            if (online) {
                // A repeat while the controller still goes is the dead-man
                // refresh of the jog that runs.
                if (bridge::YaskawaJogBusy())
                    return 1;
                PlanJointJog(jog, config, jogAxis, velocity, speed);
            } else if (gripper) {
                motion.EngageGripperControl();
            }
        } else if (code == 0) {
            const int index = jogCode - 1;
            if (index > 11)
                return 0;
            if (index < 6) {
                const double unit = index >= 3 ? kPi / 180 : 1.0;
                value = TruncToInt32(speed * CartesianSpeed(config, index, velocity > 0) * unit);
            } else {
                const AxisParameters &a = config.axes[std::min(index, 7)];
                value = TruncToInt32(speed * (velocity > 0 ? a.Manual_2 : a.Manual_1));
            }
            if (online) {
                if (bridge::YaskawaJogBusy())
                    return 1;
                // Only the six Cartesian directions have a farthest pose.
                if (index >= 6 || !PlanCartesianJog(jog, config, index, velocity, speed, value)) {
                    code = errors::kInvalidTargetPosition;
                    leave = true;
                }
            }
        }
        if (code == 0 && !online) {
            const int16_t r = motion.MoveManual(jogCode, value, kRampTime, kJerkFraction);
            if (r != 0) {
                code = uint32_t(r);
                reportAxis = motion.TakeImpactAxis();
                engineRefused = true;
            }
        }
        if (leave)
            motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
    }
    configLock.unlock();
    if (code == 0 && jog.send && !SendControllerJog(jog)) {
        LeaveManual();
        code = errors::kNoControllerResponse;
    }
    if (code != 0) {
        if (engineRefused)
            CloseManual();
        state.ReportError(code, reportAxis);
        return 0;
    }
    return 1;
}

int CloseManual()
{
    Trace(3, "Close Manual");
    bool wasManual = false;
    {
        Lock lock(bridge::MotionMutex());
        wasManual = motion.m_iManualMode0 || motion.m_iManualMode1;
        motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
    }
    if (wasManual) {
        bridge::YaskawaJogReleased();
        Stop('&', false);
    }
    Lock lock(bridge::MotionMutex());
    motion.CloseManual();
    return 1;
}

int Velocity(uint8_t axis, int16_t percent)
{
    Trace(3, "Velocity. Axis: %d  Percent: %d", axis + 1, percent);
    const int connected = axis < 8 && CONFIG().IsAxisConnected(axis) ? 1 : 0;
    int16_t r = 0;
    {
        Lock lock(bridge::MotionMutex());
        r = motion.SetConveyorVelocity(axis, percent, connected, CONFIG().mode == 1 ? 1 : 0);
    }
    if (r != 0) {
        STATE().ReportError(uint32_t(r), uint8_t(axis + 1));
        return 0;
    }
    return 1;
}
