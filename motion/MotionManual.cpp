// Manual (jog) and endless motion on the motion object. A jog is an endless
// profile that cruises until the tick's dead-man countdown (300 ticks after
// the last refresh) or CloseManual stops it; an endless axis (belt conveyor,
// rotary table) runs until a velocity of 0 asks it to stop.
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int16_t kDeadManTicks = 300; // [ticks]

enum class JogKind { Invalid, Cartesian, Joint, Encoder };

struct Jog
{
    JogKind kind = JogKind::Invalid;
    int index = 0; // Cartesian coordinate, joint or encoder slot
};

// Maps a jog code to a kind and a zero-based index. Code 3 is Cartesian coordinate 2, code 22 is
// joint 2 and code 42 is encoder slot 2. Codes outside the ranges, or for slots the layout lacks,
// give Invalid.
Jog Classify(uint8_t code)
{
    const KinematicsLayout &l = Layout();
    if (code >= 1 && code <= 6)
        return {JogKind::Cartesian, code - 1};
    // The further codes of the Cartesian jog move the axes after the arm, as
    // an encoder jog of the same slot as the joint jog would.
    if (code >= 7 && code <= 11)
        return code - 1 < l.noOfAxis ? Jog{JogKind::Encoder, code - 1} : Jog{};
    if (code >= 20 && code <= 35) {
        const int n = code - 20;
        // The gripper has no joint to turn: with the gripper in slot 5, code 25 becomes an encoder
        // jog of slot 5.
        const bool gripperSlot = l.gripperAxis != 0 && n == l.gripperAxis;
        if (n < l.noDoF && n < 7 && !gripperSlot)
            return {JogKind::Joint, n};
        return n < l.noOfAxis ? Jog{JogKind::Encoder, n} : Jog{};
    }
    if (code >= 40 && code <= 55) {
        const int n = code - 40;
        return n < l.noOfAxis ? Jog{JogKind::Encoder, n} : Jog{};
    }
    return {};
}

bool IsRobotSlot(int n)
{
    return n < Layout().firstPeriphAxis;
}

bool IsPeripheralSlot(int n)
{
    const KinematicsLayout &l = Layout();
    return n >= l.firstPeriphAxis && n < l.firstPeriphAxis + l.periphAxisCount;
}

} // namespace

// Gives the group whose status, profile and running code a jog uses, or 0 for an invalid code. A
// gripper below the first peripheral axis therefore jogs as part of group A.
char Motion::ManualGroupOf(uint8_t code)
{
    const Jog j = Classify(code);
    switch (j.kind) {
    case JogKind::Cartesian:
    case JogKind::Joint:
        return 'A';
    case JogKind::Encoder:
        if (IsRobotSlot(j.index))
            return 'A';
        return IsPeripheralSlot(j.index) ? 'B' : 'C';
    default:
        return 0;
    }
}

uint8_t Motion::RunningManualCode(uint8_t code) const
{
    switch (ManualGroupOf(code)) {
    case 'A':
        return m_bManualA;
    case 'B':
        return m_bManualB;
    case 'C': {
        const int k = Classify(code).index - Layout().firstIndependentAxis;
        return k >= 0 && k < 8 ? m_bManualC[k] : 0;
    }
    default:
        return 0;
    }
}

// Starts a jog or keeps a running one alive. It checks the arguments, then group status, speed and
// stopping point, and sets the status last, when delta, duration and time are in place. The
// velocity is in thousandths of a unit per second, but in counts per second for the gripper and
// for slots from noDoF on. A 0 is also returned when the call was ignored.
int16_t Motion::MoveManual(uint8_t code, int32_t velocity, double rampTime, double jerkFraction)
{
    // Takes the waiting error and clears it in one step, so it is returned once; this call then
    // starts no jog.
    if (const int16_t deferred = DeferredError.exchange(0))
        return m_sLastResult = deferred;
    // Written as a negated comparison so that NaN is refused as well.
    if (!(rampTime > 0))
        return errors::kInvalidTimeDuration;
    if (!(jerkFraction > 0 && jerkFraction <= 1))
        return errors::kInvalidJerk;
    const Jog jog = Classify(code);
    if (jog.kind == JogKind::Invalid)
        return errors::kInvalidManualCode;

    // Dead-man refresh: a repeat of the running code keeps its jog alive,
    // any other code is ignored while a jog runs.
    if (m_sManualStopTicks != 0) {
        if (RunningManualCode(code) == code)
            m_sManualStopTicks = kDeadManTicks;
        return 0;
    }
    const char group = ManualGroupOf(code);
    const int k = jog.index - Layout().firstIndependentAxis; // independent slot
    const uint8_t status = group == 'A' ? m_byStatusA
                           : group == 'B' ? m_byStatusB
                                          : m_byStatusC[k >= 0 && k < 8 ? k : 0];
    if (status == MOVE_CONTROL_OFF)
        return errors::kControlOff;
    // The group is busy with some other motion, so the request is dropped without an error.
    if (status != MOVE_IDLE)
        return 0;

    const double e = velocity / 1000.0; // [unit / s]
    const double T = 2 * rampTime;      // [s]
    const KinematicsState &ks = Kinematics();
    const KinematicsLayout &l = ks.layout;

    if (jog.kind == JogKind::Cartesian) {
        if (!IsRobotHomed())
            return errors::kRobotNotHomed;
        XYZVector delta;
        double *coordinate[6] = {&delta.x, &delta.y, &delta.z, &delta.pitch, &delta.roll,
                                 &delta.yaw};
        *coordinate[jog.index] = e;
        // The velocity is divided by the ramp time before the comparison, so a short ramp lowers
        // what is accepted: 100 with a ramp of 0.5 s is held against the limit as 200.
        if (delta.PositionLength() / rampTime > m_dMaxLinearSpeed
            || delta.OrientationLength() / rampTime > m_dMaxJointSpeed)
            return errors::kExcessiveSpeed;
        // The profile has to be set up before StopDistance is asked of it below.
        if (m_pProfileA->InitEndless(T, jerkFraction) != 0)
            return errors::kInvalidMoveDuration;
        m_encStartA = m_encTargetA = m_encSetPoint;
        m_jntStartA = m_jntTargetA = m_jntSetPoint;
        m_xyzStartA = m_xyzTargetA = m_xyzSetPoint;
        delta.config = m_xyzStartA.config;
        // An angle that the jog does not turn is marked to be kept: yaw for system type 100, roll
        // for the others.
        if (l.systemType == 100)
            m_bKeepWrist100 = std::fabs(delta.yaw) < 0.00001;
        else
            m_bKeepRoll = std::fabs(delta.roll) < 0.00001;
        // The pose the jog would reach if it were stopped from the very start. If even that is
        // refused, the jog does not begin.
        XYZVector stop = m_xyzStartA + delta.Scale(m_pProfileA->StopDistance(0));
        XYZVector::PropagateSide(m_xyzStartA, stop);
        if (IsRobotHomed()) {
            uint8_t axis = 0;
            if (const int16_t refusal = JogStopRefusal(stop, m_xyzStartA, &m_jntStartA, axis)) {
                m_sImpactAxis = axis;
                return refusal;
            }
        }
        m_xyzDeltaA = delta;
        m_dDurationA = T;
        m_dTimeA = 0;
        m_dJogPathA = m_dJogStepA = m_dJogSlowA = 0;
        m_bJogStoppingA = false;
        m_bJogRollTurnA = false;
        m_sManualStopTicks = kDeadManTicks;
        m_bManualA = code;
        SetStatusA(MOVE_LINEAR);
        return 0;
    }

    if (jog.kind == JogKind::Joint) {
        JointVector delta;
        delta.values[jog.index] = e;
        const EncoderVector from = m_jntSetPoint.ToEncoders();
        // The speed limits are per encoder slot, so the joint step is converted by taking the
        // difference of two whole positions; one joint may move several slots.
        const EncoderVector step = (m_jntSetPoint + delta).ToEncoders() - from;
        for (int i = 0; i < l.noOfAxis; ++i)
            if (std::fabs(step.values[i] / rampTime) > m_encMaxSpeed.values[i])
                return errors::kExcessiveSpeed;
        if (m_pProfileA->InitEndless(T, jerkFraction) != 0)
            return errors::kInvalidMoveDuration;
        m_encStartA = m_encTargetA = m_encSetPoint;
        m_jntStartA = m_jntTargetA = m_jntSetPoint;
        m_xyzStartA = m_xyzTargetA = m_xyzSetPoint;
        if (IsRobotHomed()) {
            const JointVector stop = m_jntStartA + delta.Scale(m_pProfileA->StopDistance(0));
            const int16_t limit = CheckJointLimits(stop);
            // A limit refuses the jog only when it leads further out. A result above 0 with the
            // stop above the start is refused, while the same result with a downward jog passes,
            // so an arm beyond its limit can be driven back.
            const bool above = stop.FirstAbove(m_jntStartA) != 0;
            if (limit != 0 && ((limit > 0 && above) || (limit < 0 && !above))) {
                m_sImpactAxis = int16_t(std::abs(limit));
                return errors::kOutsideJointWorkspace;
            }
        }
        m_jntDeltaA = delta;
        m_dDurationA = T;
        m_dTimeA = 0;
        m_sManualStopTicks = kDeadManTicks;
        m_bManualA = code;
        // Reads the mark of an impact and clears it, so that just the first such jog after the
        // impact carries it.
        m_bJogFromObjectA = std::exchange(m_bObjectStopA, false);
        SetStatusA(MOVE_JOINT);
        return 0;
    }

    // Encoder jog of one slot.
    const int n = jog.index;
    const bool gripper = l.gripperAxis != 0 && n == l.gripperAxis;
    double counts = velocity; // [counts / s]
    // With 100 counts per unit a velocity of 10000 is 10 units and so 1000 counts per second; for
    // the gripper 10000 stays 10000 counts per second.
    if (n < l.noDoF && !gripper)
        counts = e * ks.scale[n].countsPerUnit;
    // Tested before the truncation, which needs a finite number.
    if (!IsFinite(counts))
        return errors::kConversionFailure;
    const int32_t v = TruncToInt32(counts);

    if (IsPeripheralSlot(n)) {
        if (std::fabs(v / rampTime) > m_encMaxSpeed.values[n])
            return errors::kExcessiveSpeed;
        PeriphVector delta;
        delta.values[n - l.firstPeriphAxis] = v;
        if (m_pProfileB->InitEndless(T, jerkFraction) != 0)
            return errors::kInvalidMoveDuration;
        m_perDeltaB = delta;
        m_dDurationB = T;
        m_dTimeB = 0;
        m_perStartB = m_perTargetB = m_perSetPoint;
        m_sManualStopTicks = kDeadManTicks;
        m_bManualB = code;
        SetStatusB(MOVE_ENCODER);
        return 0;
    }
    if (!IsRobotSlot(n)) {
        // The index is checked before it reaches the per-axis arrays, and the profile array may be
        // absent.
        if (k < 0 || k >= l.independentAxisCount || !m_ppProfileC)
            return errors::kInvalidAxisType;
        if (std::fabs(v / rampTime) > m_encMaxSpeed.values[n])
            return errors::kExcessiveSpeed;
        // The tick plays the axis's profile: it must be the jog's.
        if (m_ppProfileC[k]->InitEndless(T, jerkFraction) != 0)
            return errors::kInvalidMoveDuration;
        m_avDeltaC[k] = AxisValue(uint8_t(k), v);
        m_dDurationC[k] = T;
        m_dTimeC[k] = 0;
        m_avStartC[k] = m_avTargetC[k] = m_avSetPointC[k];
        m_sManualStopTicks = kDeadManTicks;
        m_bManualC[k] = code;
        m_byPrevStatusC[k] = m_byStatusC[k];
        m_byStatusC[k] = MOVE_ENCODER;
        return 0;
    }

    if (l.systemType == 100 && ks.constants.controllerSimulated == 0
        && std::fabs(v / rampTime) > m_encMaxSpeed.values[n])
        return errors::kExcessiveSpeed;
    if (m_pProfileA->InitEndless(T, jerkFraction) != 0)
        return errors::kInvalidMoveDuration;
    EncoderVector delta;
    delta.values[n] = v;
    // This jog starts from the actual counts, unlike the Cartesian and joint jogs, which start
    // from the set-point. Joints and pose are computed again so that they agree with it.
    m_encSetPoint = m_encActual;
    m_encStartA = m_encTargetA = m_encSetPoint;
    m_jntSetPoint = m_jntStartA = m_jntTargetA = m_encSetPoint.ToJoints();
    m_xyzSetPoint = m_xyzStartA = m_xyzTargetA = XYZVector::FromJoints(m_jntSetPoint);
    if (!gripper && IsRobotHomed()) {
        const EncoderVector stop = m_encStartA + delta.Scale(m_pProfileA->StopDistance(0));
        const bool above = stop.FirstAbove(m_encStartA) != 0;
        auto outward = [above](int16_t limit) {
            return limit != 0 && ((limit > 0 && above) || (limit < 0 && !above));
        };
        // For these system types just the encoder limits are tested; the others have to pass the
        // joint limits as well.
        const bool encoderOnly = l.systemType == 36 || l.systemType == 236 || l.systemType == 141;
        if (!encoderOnly) {
            const JointVector stopJoints = stop.ToJoints();
            const int16_t limit = CheckJointLimits(stopJoints);
            // The direction is judged again on the joints, because rising counts can mean a
            // falling joint angle.
            const bool jointsAbove = stopJoints.FirstAbove(m_jntStartA) != 0;
            if (limit != 0 && ((limit > 0 && jointsAbove) || (limit < 0 && !jointsAbove))) {
                m_sImpactAxis = int16_t(std::abs(limit));
                return errors::kOutsideJointWorkspace;
            }
        }
        const int16_t limit = CheckEncoderLimits(stop);
        if (outward(limit)) {
            m_sImpactAxis = int16_t(std::abs(limit));
            return errors::kOutsideEncoderWorkspace;
        }
    }
    m_encDeltaA = delta;
    m_dDurationA = T;
    m_dTimeA = 0;
    m_sManualStopTicks = kDeadManTicks;
    m_bManualA = code;
    m_bJogFromObjectA = std::exchange(m_bObjectStopA, false);
    SetStatusA(MOVE_ENCODER);
    return 0;
}

// Ends a jog through the tick instead of stopping it here: a count of 1 lets the countdown run out
// at its next step. With no jog running the count has to stay 0, as any other value would make
// MoveManual ignore new jogs.
void Motion::CloseManual()
{
    if (m_sManualStopTicks != 0)
        m_sManualStopTicks = 1;
}

// Starts an endless axis at a percentage from -100 to 100, or asks it to stop at 0. The result is
// also kept in m_sLastResult, which is cleared first so that an old error does not remain.
int16_t Motion::SetConveyorVelocity(uint8_t axis, int16_t percent, int connected, int online)
{
    const KinematicsState &ks = Kinematics();
    m_sLastResult = 0;
    if (m_byStatusB == MOVE_CONTROL_OFF)
        return m_sLastResult = errors::kControlOff;
    if (axis < ks.layout.firstPeriphAxis || axis >= 8)
        return m_sLastResult = errors::kInvalidAxisType;
    if (!ArePeripheralsHomed())
        return m_sLastResult = errors::kPeripheralsNotHomed;
    if (!connected)
        return m_sLastResult = errors::kPeripheralConfiguration;
    // On-line the axis type must have the bit of value 4 set; otherwise the axis is not accepted
    // as an endless one.
    if (online && !(ks.axisType[axis] & 4))
        return m_sLastResult = errors::kInvalidAxisType;
    if (percent < -100 || percent > 100)
        return m_sLastResult = errors::kExcessiveSpeed;
    if (percent == 0) {
        // Only a running axis has a stop to play; one standing still would
        // replay a stale profile from a stale start.
        if (m_byStatusE[axis] == 10) {
            // The axis is not halted here. The pending end and status 6 leave the running-down to
            // the tick; a stop for an axis that is not running still returns 0.
            m_iPendingEndE[axis] = 1;
            m_byStatusE[axis] = 6;
        }
        return 0;
    }
    // At 50 percent and 20 counts per unit this gives 0.5 * 20 * 50 = 500 counts per second; a
    // negative percentage runs the other way.
    const double speed = percent / 100.0 * ks.scale[axis].countsPerUnit * 50; // [counts / s]
    if (!IsFinite(speed) || std::fabs(speed) > m_encMaxSpeed.values[axis])
        return m_sLastResult = errors::kExcessiveSpeed;
    m_avVelocityE[axis] = AxisValue(axis, TruncToInt32(speed));
    m_dRampE[axis] = 0.6; // [s]
    if (m_profileE[axis].InitEndless(0.6, 0.05) != 0)
        return m_sLastResult = errors::kInvalidMoveDuration;
    m_iPendingEndE[axis] = 1;
    m_dTimeE[axis] = 0;
    m_iEndlessPercent[axis] = percent;
    // Status 10 marks the axis as running, which is what a later request for 0 looks for.
    m_byStatusE[axis] = 10;
    m_avStartE[axis] = AxisValue(axis, m_encActual.values[axis]);
    char line[64];
    std::snprintf(line, sizeof(line), "1 Conveyour ActualEnc: %d", m_encActual.values[axis]);
    host().Trace(3, line);
    return 0;
}
