#include "motion/MotionTick.h"

#include "motion/Kinematics.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int64_t Magnitude(int32_t v) { return std::llabs(int64_t(v)); }

// One run of the tick. Every fault leaves through standstill().
class Tick
{
public:
    Tick(Motion &m, MotionHost &host, TickPeers &peers)
        : m(m)
        , host(host)
        , peers(peers)
    {}

    uint16_t Run();

private:
    bool ImpactRecognised();
    bool GroupA();
    bool JointMove();
    bool StraightLine();
    bool EncoderMove();
    bool Circle();
    void RampDown();
    void MoveStopA();
    bool GroupB();
    void EndlessAxes();
    bool IndependentAxis(uint8_t i);
    bool TakeDeferred();
    bool CellAllowsStep();
    uint16_t Standstill();
    void CountdownRule(bool setCode, int16_t axis, uint16_t code);
    void StopJogAtWorkspace(const JointVector &stop);
    // Path fraction a jog would reach if its stop began a tick from now.
    double JogReachA() const
    {
        return m.m_pProfileA->Evaluate(m.m_dTimeA + 2 * m.m_dTickPeriod).position
               + m.m_pProfileA->StopDistance(0);
    }
    void ManualEndCalls();
    bool Advance(double &time, double duration)
    {
        time += m.m_dTickPeriod;
        return duration < time && m.m_sManualStopTicks == 0;
    }
    void Trace(int level, const char *format, int a = 0, int b = 0, int c = 0)
    {
        char line[160];
        std::snprintf(line, sizeof(line), format, a, b, c);
        host.Trace(level, line);
    }
    double ProfileA() const { return m.m_pProfileA->Evaluate(m.m_dTimeA).position; }
    int TurnRollToBend();
    bool RollOfBend(const JointVector &from, double &roll) const;
    int16_t JogLineLimit(double from, double to) const;
    // What a Cartesian jog's pace would break: nothing (code 0, not accel),
    // an axis's top acceleration, or a rule that stops the jog (its code
    // and axis: a limit, a top speed, the workspace).
    struct PaceFault
    {
        uint16_t code = 0;
        uint8_t axis = 0;
        bool accel = false;
        bool Any() const { return code != 0 || accel; }
    };
    PaceFault CheckJogPace(double step, double &slow) const;
    double JogPath();
    double jogStep = 0; // this tick's path step of a Cartesian jog
    double jogSlow = 0; // and the shrink per tick of the stop planned with it
    // The first robot axis (1-based) that `next` takes past its encoder
    // limit and further out than the last set-point: an arm standing outside
    // may be jogged back in. 0 for none.
    uint8_t FirstAxisLeavingLimits(const EncoderVector &next) const
    {
        const int robot = std::min<int>(layout.firstPeriphAxis, 6);
        const EncoderVector &last = m.m_encPrevSetPoint;
        for (int i = 0; i < robot; ++i) {
            const int32_t v = next.values[i];
            if ((v > m.m_encLimitHigh.values[i] && v > last.values[i])
                || (v < m.m_encLimitLow.values[i] && v < last.values[i]))
                return uint8_t(i + 1);
        }
        return 0;
    }
    // Ends a Cartesian jog on the last set-point with the code and axis of
    // its box; false, for the tick's standstill.
    bool StopJogHere(uint8_t axis, uint16_t code)
    {
        m.m_jntSetPoint = m.m_encPrevSetPoint.ToJoints();
        m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
        m.m_sImpactAxis = axis;
        result = code;
        m.m_sManualStopTicks = 0;
        m.m_iManualMode0 = m.m_iManualMode1 = 0;
        return false;
    }
    // The first robot axis (1-based) whose step from the last set-point to
    // `next` exceeds its top speed, 0 for none.
    uint8_t FirstAxisAboveTopSpeed(const EncoderVector &next) const
    {
        const int robot = std::min<int>(layout.firstPeriphAxis, 6);
        for (int i = 0; i < robot; ++i) {
            const double step = std::fabs(double(next.values[i]) - m.m_encSetPoint.values[i]);
            if (std::floor(step / m.m_dTickPeriod + 0.5) > m.m_encMaxSpeed.values[i])
                return uint8_t(i + 1);
        }
        return 0;
    }

    Motion &m;
    MotionHost &host;
    TickPeers &peers;
    uint16_t result = 0;
    const KinematicsLayout &layout = Layout();
    const int g = Layout().gripperAxis;
    // Slot 0 is a robot axis when the gripper slot reads 0: no gripper.
    const bool hasGripper = Layout().gripperAxis != 0;
};

uint16_t Tick::Run()
{
    // 1. Timing. The communication delay matters only on-line, where the
    // set-points stream to a controller; asking for the mode has no side
    // effect on the driver's run state.
    const uint32_t now = host.TickCountMs();
    const int64_t pc = host.HighResCounter();
    m.m_dCommDelay = peers.CounterToMilliseconds(pc - m.m_liLastTick);
    const uint32_t tickDiff = now - m.m_dwLastTickMs;
    if (2.0 * tickDiff < m.m_dCommDelay)
        m.m_dCommDelay = tickDiff;
    if (host.Mode() == 1 && m.m_dCommDelay > 100)
        Trace(1, "Communication delay(ms): %d", int(m.m_dCommDelay));
    m.m_dwLastTickMs = now;
    m.m_liLastTick = pc;

    // 2. Actual positions. Off-line has no controller either: like the
    // simulation it follows the set-points, or the reported position and the
    // recorded points would freeze.
    const int16_t controller = Kinematics().constants.controllerType;
    const bool simulated = host.Mode() == 2 || host.Mode() == 3;
    if (simulated || controller == 10 || controller == 11)
        m.UpdateActualPositions();

    // 3. Timed gripper.
    if (m.m_iTimedGripper == 1 && m.m_sGripperTicks != 0) {
        const int32_t travel = Kinematics().constants.gripperTravel;
        if (simulated) {
            if (m.m_iJawClosing)
                m.m_iJawSim = std::min(m.m_iJawSim + m.m_iJawStep, travel);
            else
                m.m_iJawSim = std::max(m.m_iJawSim - m.m_iJawStep, 0);
            if (hasGripper)
                m.m_encActual.values[g] = m.m_iJawSim;
        }
        if (hasGripper)
            m.m_encSetPoint.values[g] = m.m_encActual.values[g];
        if (host.Mode() == 1 && layout.systemType == 41) {
            const int32_t n = peers.GripperImpactTicks();
            const int32_t e = peers.GripperImpactEncoders();
            if (n > 0 && m.m_sGripperTicks % n == 0 && m.m_sGripperTicks > 3
                && m.m_sGripperTicks < 110) {
                if (peers.LinkUp() == 1 && Magnitude(m.m_iJawSim - m.m_encActual.values[g]) <= e) {
                    m.m_sGripperTicks = 3;
                    peers.SendClearBuffer('A');
                }
                m.m_iJawSim = m.m_encActual.values[g];
            }
            if (m.m_sGripperTicks == 3)
                m.ReleaseGripperControl();
            if (m.m_sGripperTicks == 1 && !m.IsRobotHomed() && !m.m_iJawClosing && hasGripper)
                peers.SendSetPosition(uint8_t(g), 0);
        }
        if (--m.m_sGripperTicks == 0) {
            if (layout.systemType == 21) {
                m.m_sJawPercent = m.m_iJawClosing ? 100 : 0;
                m.ReleaseGripperControl();
            } else if (simulated) {
                m.m_iJawSim = m.m_iJawClosing ? travel : 0;
                if (hasGripper)
                    m.m_encActual.values[g] = m.m_encSetPoint.values[g] = m.m_iJawSim;
            }
        }
    }

    // 4. Suspension: the reported positions stay as they are.
    if (m.m_bSuspended)
        return 0;

    // 5. Manual stop countdown.
    if (m.m_sManualStopTicks != 0 && --m.m_sManualStopTicks == 0) {
        if (m.m_byStatusA != 0) {
            m.m_iManualMode0 = m.m_iManualMode1 = 0;
            m.m_dDurationA = m.m_pProfileA->StopAt(m.m_dTimeA);
        }
        if (m.m_byStatusB != 0 && m.m_byStatusB != 10)
            m.m_dDurationB = m.m_pProfileB->StopAt(m.m_dTimeB);
        for (int i = 0; i < layout.independentAxisCount; ++i)
            if (m.m_byStatusC[i] != 0 && m.m_byStatusC[i] != 10)
                m.m_dDurationC[i] = m.m_ppProfileC[i]->StopAt(m.m_dTimeC[i]);
    }

    // 6.-9. Previous set-points, position errors by group, the previous
    // tick's set-points to the controller, actual joints and pose.
    m.m_encPrevSetPoint = m.m_encSetPoint;
    m.m_perPrevSetPoint = m.m_perSetPoint;
    for (uint8_t i = 0; i < layout.independentAxisCount; ++i)
        m.m_avPrevSetPointC[i] = m.m_avSetPointC[i];
    m.m_perPosError = PeriphVector::FromEncoders(m.m_encPosError);
    for (uint8_t i = 0; i < layout.independentAxisCount; ++i)
        m.m_avPosErrorC[i] = AxisValue::FromEncoders(i, m.m_encPosError);
    if (host.Mode() == 1 || Kinematics().constants.controllerSimulated == 0) {
        if (!peers.SetQueuedSetPoints(m.m_encSetPoint))
            peers.SendSetPoints(m.m_encSetPoint);
    }
    m.m_jntActual = m.m_encActual.ToJoints();
    m.m_xyzActual = XYZVector::FromJoints(m.m_jntActual);

    // 10. Impacts, except while a "Clear buffer" is on its way.
    if (peers.LastQueuedCommand() != 'G' && peers.LastReplyCommand() != 'G' && ImpactRecognised())
        return Standstill();

    // 11.-12. Group A.
    if (!GroupA())
        return Standstill();
    if (TakeDeferred())
        return Standstill();

    // 13. Set-point step; an idle servo gripper holds its set-point.
    m.m_encSetPointStep = m.m_encSetPoint - m.m_encPrevSetPoint;
    if (hasGripper && Kinematics().constants.gripperType == 2 && m.m_iGripperPending == 0
        && !(m.m_bManualA && m.m_encDeltaA.values[g] != 0)) {
        m.m_encSetPoint.values[g] = m.m_encPrevSetPoint.values[g];
        m.m_encSetPointStep.values[g] = 0;
    }

    // 14.-16. Group B and the endless axes.
    if (!GroupB())
        return Standstill();
    EndlessAxes();
    m.m_perSetPointStep = m.m_perSetPoint - m.m_perPrevSetPoint;

    // 17. Independent axes.
    for (uint8_t i = 0; i < layout.independentAxisCount; ++i) {
        if (!IndependentAxis(i) || TakeDeferred())
            return Standstill();
        m.m_avSetPointStepC[i] = m.m_avSetPointC[i] - m.m_avPrevSetPointC[i];
        m.m_encSetPoint.SetAxisValue(m.m_avSetPointC[i]);
        m.m_encSetPointStep.SetAxisValue(m.m_avSetPointStepC[i]);
        if (TakeDeferred())
            return Standstill();
    }

    // 18.-19.
    m.m_encSetPoint.SetPeripheralPart(m.m_perSetPoint);
    m.m_encSetPointStep.SetPeripheralPart(m.m_perSetPointStep);
    if (!CellAllowsStep())
        return Standstill();
    UpdateReportedPositions(m);
    return result;
}

// A simulated robot that touches an object may move only out of it: the cell
// judges every step before the robot takes it, so that a jog or a move into
// the object stops where the robot stands instead of driving it in first.
bool Tick::CellAllowsStep()
{
    if (host.Mode() != 2 || m.m_encSetPoint == m.m_encPrevSetPoint)
        return true;
    if (host.SetPointAllowed(m.m_encSetPoint)) {
        // Moved on: it no longer stands where the object stopped it.
        m.m_bObjectStopA = false;
        return true;
    }
    int worst = 0;
    int64_t largest = -1; // [encoder counts]
    for (int i = 0; i < layout.noOfAxis && i < 8; ++i) {
        const int64_t step =
            std::llabs(int64_t(m.m_encSetPoint.values[i]) - m.m_encPrevSetPoint.values[i]);
        if (step > largest) {
            largest = step;
            worst = i;
        }
    }
    m.m_sImpactAxis = int16_t(worst + 1);
    m.m_bObjectStopA = true;
    result = errors::kCollision;
    m.m_iManualMode0 = m.m_iManualMode1 = 0;
    m.m_bManualA = m.m_bManualB = 0;
    return false;
}

bool Tick::TakeDeferred()
{
    const int16_t code = DeferredError.exchange(0);
    if (code == 0)
        return false;
    result = uint16_t(code);
    return true;
}

bool Tick::ImpactRecognised()
{
    const uint16_t robot = uint16_t((1u << layout.firstPeriphAxis) - 1);
    const uint16_t periph =
        uint16_t(((1u << layout.periphAxisCount) - 1) << layout.firstPeriphAxis);
    const uint16_t independent = uint16_t(0xFF & ~((1u << layout.firstIndependentAxis) - 1));
    bool counts = false;
    if ((m.m_wImpactMask & robot) && m.m_sImpactAxis == 0) {
        const int a = m.m_encPosError.Abs().FirstAbove(m.m_encImpactDetect);
        m.m_sImpactAxis = int16_t(a);
        if (a != 0) {
            counts = IsImpactCheckOn(m, a - 1) != 0;
            if (!counts)
                m.m_sImpactAxis = 0;
        }
    }
    if ((m.m_wImpactMask & periph) && m.m_sImpactAxis == 0) {
        const int a = m.m_perPosError.Abs().FirstAboveEncoders(m.m_encImpactDetect);
        m.m_sImpactAxis = int16_t(a);
        if (a != 0) {
            counts = IsImpactCheckOn(m, a - 1) != 0;
            if (!counts)
                m.m_sImpactAxis = 0;
        }
    }
    if (m.m_wImpactMask & independent) {
        for (uint8_t i = 0; i < layout.independentAxisCount && m.m_sImpactAxis == 0; ++i) {
            const int a = m.m_avPosErrorC[i].AboveEncoder(m.m_encImpactDetect);
            m.m_sImpactAxis = int16_t(std::max(a, 0));
            counts = a > 0;
        }
    }
    if (!counts || m.m_sImpactAxis == 0)
        return false;
    result = errors::kImpact;
    m.m_iManualMode0 = m.m_iManualMode1 = 0;
    m.m_bManualA = m.m_bManualB = 0;
    m.m_encDeltaA = EncoderVector();
    const int axis = m.m_sImpactAxis;
    Trace(4, "Impact Recognition. Axis: %d  PositErr: %d", axis,
          axis >= 1 && axis <= 8 ? m.m_encPosError.values[axis - 1] : 0);
    return true;
}

// The countdown rule of the manual-move limit predictions: a stop that is
// not yet due begins with the next tick.
void Tick::CountdownRule(bool setCode, int16_t axis, uint16_t code)
{
    if (m.m_sManualStopTicks >= 2) {
        m.m_sManualStopTicks = 1;
        setCode = true;
    }
    if (setCode) {
        m.m_sImpactAxis = axis;
        result = code;
    }
}

// A jog by joints or encoders stops before its pose leaves the Cartesian
// workspace, as a Cartesian jog does and as the controller stops it on-line:
// wherever a jog ends can be taught. A pose already outside may jog freely,
// back in among others, and so may a jog that starts where an object
// stopped the arm: the arm may have come in from outside (the sample's
// home pose lies beyond its workspace), and the jog that backs it out of
// the object must not be held against it.
void Tick::StopJogAtWorkspace(const JointVector &stop)
{
    if (result != 0 || !m.IsRobotHomed() || m.m_bJogFromObjectA)
        return;
    if (m.InsideCartesianBounds(m.m_xyzSetPoint)
        && !m.InsideCartesianBounds(XYZVector::FromJoints(stop)))
        CountdownRule(false, 0, errors::kOutsideCartesianWorkspace);
}

void Tick::ManualEndCalls()
{
    if (!m.m_bManualA)
        return;
    if (hasGripper && m.m_encDeltaA.values[g] != 0) {
        m.ReleaseGripperControlQueued();
    } else {
        peers.SendClearIntegral('A');
        peers.SendTorqueIntegralLimits(1);
    }
}

bool Tick::GroupA()
{
    switch (m.m_byStatusA) {
    case MOVE_JOINT:
        return JointMove();
    case MOVE_LINEAR:
        return StraightLine();
    case MOVE_STOP:
        MoveStopA();
        return true;
    case MOVE_ENCODER:
        return EncoderMove();
    case MOVE_CIRCLE:
        return Circle();
    case MOVE_RAMP_DOWN:
        RampDown();
        return true;
    case MOVE_ARRIVAL: {
        // Arrived when every axis is within its tolerance.
        bool within = true;
        for (int i = 0; i < layout.noOfAxis; ++i)
            within = within
                     && Magnitude(m.m_encPosError.values[i])
                            <= Magnitude(m.m_encArrivalTolerance.values[i]);
        if (within)
            m.SetStatusA(0);
        return true;
    }
    case MOVE_CONTROL_OFF:
        m.m_encPrevSetPoint = m.m_encActual;
        m.m_encStartA = m.m_encSetPoint = m.m_encTargetA = m.m_encActual;
        m.m_jntStartA = m.m_jntSetPoint = m.m_jntTargetA = m.m_jntActual;
        m.m_xyzStartA = m.m_xyzSetPoint = m.m_xyzTargetA = m.m_xyzActual;
        return true;
    case MOVE_IDLE:
    case MOVE_GRIPPER_WAIT:
    case MOVE_STOP2:
    case MOVE_NOT_INITIALISED:
        return true;
    default:
        m.SetStatusA(0);
        result = errors::kInvalidStatus;
        return false;
    }
}

bool Tick::JointMove()
{
    const double s = ProfileA();
    m.m_jntSetPoint = m.m_jntStartA + m.m_jntDeltaA.Scale(s);
    if (m.m_bManualA && m.m_iManualMode0) {
        const JointVector p =
            m.m_jntStartA + m.m_jntDeltaA.Scale(s + m.m_pProfileA->StopDistance(0));
        const int16_t l = m.CheckJointLimits(p);
        const bool above = p.FirstAbove(m.m_jntStartA) != 0;
        if (l != 0 && m.IsRobotHomed() && ((l > 0 && above) || (l < 0 && !above)))
            CountdownRule(false, int16_t(std::abs(l)), errors::kOutsideJointWorkspace);
        StopJogAtWorkspace(m.m_jntStartA + m.m_jntDeltaA.Scale(JogReachA()));
    }
    m.m_encSetPoint = m.m_jntSetPoint.ToEncoders();
    m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
    if (Advance(m.m_dTimeA, m.m_dDurationA)) {
        m.SetStatusA(MOVE_STOP);
        if (m.m_bManualA) {
            peers.SendClearIntegral('A');
            m.ReleaseGripperControlQueued();
            peers.SendTorqueIntegralLimits(1);
        }
    }
    return true;
}

bool Tick::StraightLine()
{
    // The turn of the roll holds the path. A jog that comes to the straight
    // wrist faster than one tick's top acceleration can halt goes on through
    // it instead: held there, every other axis would stop within a tick.
    const auto halts = [this] {
        const double tick2 = m.m_dTickPeriod * m.m_dTickPeriod;
        for (int i = 0; i < std::min<int>(layout.firstPeriphAxis, 6); ++i)
            if (std::fabs(double(m.m_encSetPointStep.values[i]))
                > m.m_encMaxAccel.values[i] * tick2)
                return false;
        return true;
    };
    if (m.m_bManualA && layout.systemType == 100
        && std::fabs(m.m_encSetPoint.ToJoints().values[3]) <= kStraightWrist
        && (m.m_bJogRollTurnA || halts())) {
        if (const int turned = TurnRollToBend())
            return turned > 0;
    }
    const double s = m.m_bManualA ? JogPath() : ProfileA();
    const double b0 = m.m_jntSetPoint.values[0];
    const XYZVector last = m.m_xyzSetPoint;
    m.m_xyzSetPoint = m.m_xyzStartA + m.m_xyzDeltaA.Scale(s);
    XYZVector::PropagateSide(m.m_xyzStartA, m.m_xyzSetPoint);
    if (DeferredError.load() != 0) {
        m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
        TakeDeferred();
        m.m_sManualStopTicks = 0;
        return false;
    }
    if (layout.systemType == 141) {
        ArmConfiguration target;
        target.FromJoints(m.m_jntTargetA);
        m.m_jntSetPoint = JointVector::FromXYZScara(m.m_xyzSetPoint, target.Side());
    } else {
        // The solution nearest the last set-point: the arm follows the line
        // in the configuration it is in, never flipping between two ticks.
        m.m_jntSetPoint.FromXYZNearest(m.m_xyzSetPoint, m.m_jntSetPoint);
    }
    if (DeferredError.load() != 0) {
        // No solution: the set-points come back from the last commanded encoders.
        m.m_jntSetPoint = m.m_encSetPoint.ToJoints();
        m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
        TakeDeferred();
        m.m_sManualStopTicks = 0;
        return false;
    }
    // Keeps the tool orientation while the base turns.
    if (m.m_bKeepRoll && layout.systemType != 141
        && (layout.systemType != 100 || !m.m_bKeepWrist100)) {
        const double v =
            m.m_jntSetPoint.values[4]
            - (b0 - m.m_jntSetPoint.values[0]) * std::fabs(std::cos(m.m_xyzSetPoint.pitch));
        m.m_xyzSetPoint.roll = m.m_xyzStartA.roll = m.m_jntSetPoint.values[4] = v;
    }
    ArmConfiguration c;
    c.FromJoints(m.m_jntSetPoint);
    if (c.Wrist() != m.m_xyzSetPoint.config.Wrist()) {
        const bool wrist = c.Wrist() != 0;
        m.m_xyzStartA.config.SetBit(ArmConfiguration::kWrist, wrist);
        m.m_xyzSetPoint.config.SetBit(ArmConfiguration::kWrist, wrist);
        m.m_xyzTargetA.config.SetBit(ArmConfiguration::kWrist, wrist);
        m.m_xyzDeltaA.config.SetBit(ArmConfiguration::kWrist, wrist);
    }
    if (m.m_bManualA && m.m_iManualMode1) {
        XYZVector p = m.m_xyzStartA + m.m_xyzDeltaA.Scale(s + m.m_pProfileA->StopDistance(0));
        XYZVector::PropagateSide(m.m_xyzStartA, p);
        uint8_t axis = 0;
        if (const int16_t refusal = m.JogStopRefusal(p, m.m_xyzSetPoint, &m.m_jntSetPoint, axis)) {
            m.m_sImpactAxis = axis;
            result = uint16_t(refusal);
            if (m.m_sManualStopTicks >= 2)
                m.m_sManualStopTicks = 1;
        } else if (const int16_t l = JogLineLimit(s, s + JogReachA() - ProfileA())) {
            CountdownRule(false, int16_t(std::abs(l)), errors::kOutsideEncoderWorkspace);
        }
    }
    // A planned line never commands a set-point outside the limits or the
    // workspace: it stops on the last one inside instead.
    uint8_t axis = 0;
    if (m.m_bManualA) {
        // A Cartesian jog is checked for its path speed and the encoder
        // limits: near the straight wrist or the edge of the workspace the
        // same path speed asks a joint to turn faster than it can, and the
        // stop predicted above may miss a limit the joints reach on another
        // way than the one it followed. The jog then stops on the last
        // set-point and leaves manual mode, so that the held button's
        // repeats do not start it into the same stop again; the next press may.
        const EncoderVector next = m.m_jntSetPoint.ToEncoders();
        const uint8_t fast = FirstAxisAboveTopSpeed(next);
        if (const uint8_t out = FirstAxisLeavingLimits(next))
            return StopJogHere(out, errors::kOutsideEncoderWorkspace);
        if (fast != 0)
            return StopJogHere(fast, errors::kExcessiveSpeed);
    } else {
        if (const int16_t code = m.CheckPathPoint(m.m_xyzSetPoint, m.m_jntSetPoint, axis, &last)) {
            m.m_jntSetPoint = m.m_encSetPoint.ToJoints();
            m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
            m.m_sImpactAxis = axis;
            result = uint16_t(code);
            m.m_sManualStopTicks = 0;
            return false;
        }
    }
    m.m_encSetPoint = m.m_jntSetPoint.ToEncoders();
    bool done = Advance(m.m_dTimeA, m.m_dDurationA);
    if (m.m_bManualA) {
        m.m_dJogPathA = s;
        m.m_dJogStepA = jogStep;
        m.m_dJogSlowA = jogSlow;
        // The stop planned with the pace may run on past the profile's.
        done = (done || m.m_bJogStoppingA) && jogStep <= 0;
    }
    if (done) {
        ManualEndCalls();
        m.SetStatusA(MOVE_STOP);
    }
    return true;
}

// The path fraction of a Cartesian jog's next set-point. The profile asks a
// step per tick; near the straight wrist or the stretched elbow the same
// step asks a joint for more than its top acceleration, so the step taken is
// the largest, up to the one asked, from which the jog can still come to
// rest (its step shrinking evenly) keeping every axis within its top
// acceleration, top speed and limits and the tool within the workspace. The
// stop planned on the tick before always can: where the step asked cannot
// stop within a limit, a top speed or the workspace, the jog stops along
// that plan and says why.
double Tick::JogPath()
{
    const double t = m.m_dTimeA;
    const double asked =
        t > 0 ? std::max(0.0, ProfileA() - m.m_pProfileA->Evaluate(t - m.m_dTickPeriod).position)
              : 0.0;
    const double least = std::max(0.0, m.m_dJogStepA - m.m_dJogSlowA);
    jogStep = least;
    jogSlow = m.m_dJogSlowA;
    if (m.m_bJogStoppingA)
        return m.m_dJogPathA + jogStep;
    if (asked <= least)
        return m.m_dJogPathA + jogStep;
    double slow = 0;
    PaceFault fault = CheckJogPace(asked, slow);
    if (fault.code == errors::kExcessiveSpeed) {
        // Leaving a singular position (the stretched elbow) a joint turns
        // fast for a short path step, ever slower as the path goes on: the
        // step asked is too long for a top speed while the pace so far still
        // fits, and the jog speeds up as far as the joints allow. Only a pace
        // that must fall for a top speed (the path nearing a singular
        // position) stops the jog.
        double keep = 0;
        if (!CheckJogPace(m.m_dJogStepA, keep).Any()) {
            fault = {0, 0, true};
            jogStep = m.m_dJogStepA;
            jogSlow = keep;
        }
    }
    if (!fault.Any()) {
        jogStep = asked;
        jogSlow = slow;
    } else if (!fault.accel) {
        m.m_bJogStoppingA = true;
        m.m_sImpactAxis = fault.axis;
        result = fault.code;
        m.m_sManualStopTicks = 0;
        m.m_iManualMode0 = m.m_iManualMode1 = 0;
    } else {
        double high = asked;
        for (int k = 0; k < 10; ++k) {
            const double mid = (jogStep + high) / 2;
            if (CheckJogPace(mid, slow).Any()) {
                high = mid;
            } else {
                jogStep = mid;
                jogSlow = slow;
            }
        }
        // Just past the straight wrist, where the path passes the singular
        // position closely, the roll turns over a path far shorter than a
        // tick's step: a jog standing there halves on until it can move.
        for (int k = 0; k < 30 && jogStep <= 0; ++k) {
            high /= 2;
            if (!CheckJogPace(high, slow).Any()) {
                jogStep = high;
                jogSlow = slow;
            }
        }
    }
    return m.m_dJogPathA + jogStep;
}

// Plays a jog's step from its set-point, then its stop: the step shrinks by
// `slow` per tick (chosen here, so that the shrink takes at most half of any
// axis's top acceleration) down to rest.
Tick::PaceFault Tick::CheckJogPace(double step, double &slow) const
{
    constexpr int kLongestStop = 4000; // [ticks]
    const int robot = std::min<int>(layout.firstPeriphAxis, 6);
    const double tick2 = m.m_dTickPeriod * m.m_dTickPeriod;
    const int16_t pending = DeferredError.exchange(0);
    const bool inside = !m.IsRobotHomed() || m.InsideCartesianBounds(m.m_xyzSetPoint);
    JointVector joints = m.m_jntSetPoint;
    EncoderVector here = m.m_encSetPoint;
    EncoderVector before = m.m_encSetPoint - m.m_encSetPointStep;
    double s = m.m_dJogPathA;
    double sigma = step;
    PaceFault fault;
    for (int k = 0; k < kLongestStop; ++k) {
        EncoderVector next = here;
        if (sigma > 0) {
            s += sigma;
            const XYZVector pose = m.LinePose(s);
            joints = m.PathJoints(pose, joints);
            if (DeferredError.load() != 0 || (inside && !m.InsideCartesianBounds(pose))) {
                fault = {errors::kOutsideCartesianWorkspace, 0, false};
                break;
            }
            next = joints.ToEncoders();
        }
        if (k == 0) {
            double ticks = 1;
            for (int i = 0; i < robot; ++i)
                ticks = std::max(ticks,
                                 std::ceil(std::fabs(double(next.values[i]) - here.values[i])
                                           / std::max(1.0, m.m_encMaxAccel.values[i] * tick2 / 2)));
            slow = step / ticks;
        }
        for (int i = 0; i < robot && !fault.Any(); ++i) {
            const double v = double(next.values[i]) - here.values[i];
            if (std::floor(std::fabs(v) / m.m_dTickPeriod + 0.5) > m.m_encMaxSpeed.values[i])
                fault = {errors::kExcessiveSpeed, uint8_t(i + 1), false};
            else if ((next.values[i] > m.m_encLimitHigh.values[i]
                      && next.values[i] > here.values[i])
                     || (next.values[i] < m.m_encLimitLow.values[i]
                         && next.values[i] < here.values[i]))
                fault = {errors::kOutsideEncoderWorkspace, uint8_t(i + 1), false};
            else if (std::fabs(double(next.values[i]) - 2.0 * here.values[i] + before.values[i])
                     > m.m_encMaxAccel.values[i] * tick2)
                fault.accel = true;
        }
        if (fault.Any() || sigma <= 0)
            break;
        before = here;
        here = next;
        sigma = std::max(0.0, sigma - slow);
    }
    // A stop longer than any the jog plays counts as one it cannot keep.
    if (sigma > 0 && !fault.Any())
        fault.accel = true;
    DeferredError.store(pending);
    return fault;
}

// The first axis (signed, as CheckEncoderLimits gives it) whose encoder limit
// the jog's line crosses between the path fractions, the joints followed from
// the set-point's in small steps. The stop point alone does not tell: the
// solution nearest the set-point may lie on another branch of the arm, within
// the limits, while the joints on the way there pass one. An axis already
// outside counts only where it goes further out.
int16_t Tick::JogLineLimit(double from, double to) const
{
    constexpr int kSteps = 16;
    const int16_t pending = DeferredError.exchange(0);
    const EncoderVector here = m.m_jntSetPoint.ToEncoders();
    JointVector joints = m.m_jntSetPoint;
    int16_t limit = 0;
    for (int k = 1; k <= kSteps && limit == 0; ++k) {
        XYZVector p = m.m_xyzStartA + m.m_xyzDeltaA.Scale(from + (to - from) * k / kSteps);
        XYZVector::PropagateSide(m.m_xyzStartA, p);
        joints = m.PathJoints(p, joints);
        // Beyond the arm's reach the workspace check above speaks.
        if (DeferredError.load() != 0)
            break;
        const EncoderVector e = joints.ToEncoders();
        const int robot = std::min<int>(layout.firstPeriphAxis, 6);
        for (int i = 0; i < robot && limit == 0; ++i) {
            if (e.values[i] > m.m_encLimitHigh.values[i] && e.values[i] > here.values[i])
                limit = int16_t(i + 1);
            else if (e.values[i] < m.m_encLimitLow.values[i] && e.values[i] < here.values[i])
                limit = int16_t(-(i + 1));
        }
    }
    DeferredError.store(pending);
    return limit;
}

// The roll a Cartesian jog standing at the straight wrist bends the wrist
// to: that of the joints nearest `from` where the path leaves the straight
// wrist, the roll the path's first bent set-point asks. False where the
// path keeps the wrist straight (a turn about the tool's axis) or leaves
// the arm's reach first.
bool Tick::RollOfBend(const JointVector &from, double &roll) const
{
    constexpr int kProbes = 17; // a micrometre doubled up to 65 mm
    constexpr int kHalvings = 24;
    const double length =
        std::max({m.m_xyzDeltaA.PositionLength(), m.m_xyzDeltaA.OrientationLength(), 1e-9});
    const int16_t pending = DeferredError.exchange(0);
    // The joints a path fraction ahead, and whether they bend the wrist.
    JointVector joints;
    const auto bent = [&](double ahead) {
        joints = m.PathJoints(m.LinePose(m.m_dJogPathA + ahead), from);
        return DeferredError.load() == 0 && std::fabs(joints.values[3]) > kStraightWrist;
    };
    double straight = 0, ahead = 1e-6 / length; // [path fraction]
    bool found = false;
    for (int k = 0; k < kProbes && !found; ++k) {
        found = bent(ahead);
        if (DeferredError.load() != 0)
            break;
        if (!found) {
            straight = ahead;
            ahead *= 2;
        }
    }
    if (found) {
        for (int k = 0; k < kHalvings; ++k) {
            const double mid = (straight + ahead) / 2;
            if (bent(mid))
                ahead = mid;
            else
                straight = mid;
        }
        bent(ahead);
        roll = joints.values[4];
    }
    DeferredError.store(pending);
    return found;
}

// With the wrist straight roll and tool turn about one line: turned against
// each other they leave the tool where it is. A Cartesian jog whose path
// bends the wrist to a side the roll does not face first turns them so, the
// tool point waiting, to a roll chosen once (of the two that face that side,
// the nearer within the limits), ramped within the top speeds and
// accelerations of both; its path then goes on from rest. A jog released in
// the turn brings the roll to rest and ends. 1 for a tick of the turn, 0 for
// none (the path moves), -1 for a stop with a fault.
int Tick::TurnRollToBend()
{
    const JointVector from = m.m_encSetPoint.ToJoints();
    const bool stopping = m.m_iManualMode1 == 0 || m.m_bJogStoppingA;
    const KinematicsState &k = Kinematics();
    const double perRoll = std::max(std::fabs(k.scale[3].countsPerUnit), 1e-9); // [counts/rad]
    const double perTool = std::max(std::fabs(k.scale[5].countsPerUnit), 1e-9);
    if (!m.m_bJogRollTurnA) {
        double roll = 0;
        if (!RollOfBend(from, roll) || std::fabs(roll - from.values[4]) * perRoll < 2)
            return 0;
        if (stopping) {
            // Released before the turn began: the arm stands, the jog ends.
            ManualEndCalls();
            m.SetStatusA(MOVE_STOP);
            return 1;
        }
        // The twin half a turn round faces the same side, the wrist bent
        // the other way: the nearer of the two whose roll and tool stay
        // inside their limits.
        double best = HUGE_VAL;
        uint8_t out = 0;
        for (const double twin : {roll, roll + kPi, roll - kPi}) {
            JointVector turned = from;
            turned.values[4] = twin;
            turned.values[5] = from.values[4] + from.values[5] - twin;
            const uint8_t leaving = FirstAxisLeavingLimits(turned.ToNearestEncoders());
            if (leaving != 0) {
                out = out != 0 ? out : leaving;
            } else if (std::fabs(twin - from.values[4]) < std::fabs(best - from.values[4])) {
                best = twin;
            }
        }
        if (best == HUGE_VAL)
            return StopJogHere(out, errors::kOutsideEncoderWorkspace) ? 1 : -1;
        m.m_dJogRollA = best;
        m.m_bJogRollTurnA = true;
    }
    // One tick of the turn, in roll radians: the largest step toward the
    // roll chosen from which it can still come to rest there, within a
    // count of rounding of the top speeds and accelerations of roll and
    // tool (the tool turns as much the other way).
    const double tick2 = m.m_dTickPeriod * m.m_dTickPeriod;
    const double accel =
        std::max(0.0, std::min((m.m_encMaxAccel.values[3] * tick2 - 2) / perRoll,
                               (m.m_encMaxAccel.values[5] * tick2 - 2) / perTool)); // [rad/tick^2]
    const double top = std::max(
        0.0, std::min((m.m_encMaxSpeed.values[3] * m.m_dTickPeriod - 1) / perRoll,
                      (m.m_encMaxSpeed.values[5] * m.m_dTickPeriod - 1) / perTool)); // [rad/tick]
    const double before = (m.m_encSetPoint - m.m_encSetPointStep).ToJoints().values[4];
    const double velocity = from.values[4] - before; // [rad/tick]
    double step = 0;
    if (!stopping) {
        const double left = m.m_dJogRollA - from.values[4];
        // v + (v - a) + (v - 2a) + ... covers v^2 / 2a + v / 2 and up to a / 8
        // more. The stop is planned a count per tick gentler than the ramp
        // may brake: the counts round each step, and a turn always a little
        // behind its plan runs past the roll chosen, near a limit beyond it.
        const double brake = std::max(0.0, accel - 1 / perRoll);
        const double room = std::max(0.0, std::fabs(left) - brake / 8);
        const double reach = std::min(
            top, std::max(std::min(std::fabs(left), brake),
                          -brake / 2 + std::sqrt(brake * brake / 4 + 2 * brake * room)));
        step = std::fabs(left) <= reach ? left : std::copysign(reach, left);
    }
    step = std::clamp(step, velocity - accel, velocity + accel);
    JointVector turned = from;
    turned.values[3] = 0;
    turned.values[4] = from.values[4] + step;
    // The sum of roll and tool that of the set-point the tool waits at.
    // Rounded, the counts do not walk the tool off that sum tick by tick.
    turned.values[5] = from.values[4] + from.values[5] - turned.values[4];
    const EncoderVector next = turned.ToNearestEncoders();
    if (const uint8_t outside = FirstAxisLeavingLimits(next))
        return StopJogHere(outside, errors::kOutsideEncoderWorkspace) ? 1 : -1;
    m.m_jntSetPoint = turned;
    m.m_xyzSetPoint = XYZVector::FromJoints(turned);
    m.m_encSetPoint = next;
    jogStep = jogSlow = 0;
    m.m_dJogStepA = m.m_dJogSlowA = 0;
    const bool still = next.values[3] == m.m_encPrevSetPoint.values[3]
                       && next.values[5] == m.m_encPrevSetPoint.values[5];
    if (stopping) {
        if (still) {
            m.m_bJogRollTurnA = false;
            ManualEndCalls();
            m.SetStatusA(MOVE_STOP);
        }
    } else if (std::fabs(m.m_dJogRollA - turned.values[4]) * perRoll < 0.5 && still) {
        m.m_bJogRollTurnA = false;
        // The path goes on from rest where the arm stands. Its counts,
        // rounded in the turn, hold the tool a little off the line's own
        // pose; with the tool point near the base axis the base would take
        // that up by a turn far beyond its top acceleration in one tick. The
        // line moves over to the pose the arm holds instead.
        const XYZVector on = m.LinePose(m.m_dJogPathA);
        const XYZVector here = XYZVector::FromJoints(m.m_encSetPoint.ToJoints());
        m.m_xyzStartA.x += here.x - on.x;
        m.m_xyzStartA.y += here.y - on.y;
        m.m_xyzStartA.z += here.z - on.z;
        m.m_xyzStartA.pitch += std::remainder(here.pitch - on.pitch, 2 * kPi);
        m.m_xyzStartA.roll += std::remainder(here.roll - on.roll, 2 * kPi);
        m.m_xyzStartA.yaw += std::remainder(here.yaw - on.yaw, 2 * kPi);
        m.m_jntSetPoint = m.m_encSetPoint.ToJoints();
        m.m_xyzSetPoint = here;
    }
    return 1;
}

void Tick::MoveStopA()
{
    m.m_dTimeA = 0;
    host.Trace(3, "End of motion MOVE_STOP_A");
    if (m.m_bManualA) {
        m.m_bManualA = m.m_bManualB = 0;
        m.m_iManualMode0 = m.m_iManualMode1 = 0;
        m.m_encDeltaA = EncoderVector();
        m.m_encStartA = m.m_encTargetA = m.m_encSetPoint;
        m.m_jntStartA = m.m_jntTargetA = m.m_jntSetPoint;
        m.m_xyzStartA = m.m_xyzTargetA = m.m_xyzSetPoint;
    } else {
        m.m_encStartA = m.m_encTargetA;
        m.m_jntStartA = m.m_jntTargetA;
        m.m_xyzStartA = m.m_xyzTargetA;
        m.m_encSetPoint = m.m_encTargetA;
        m.m_jntSetPoint = m.m_jntTargetA;
        m.m_xyzSetPoint = m.m_xyzTargetA;
        if (Kinematics().constants.controllerSimulated) {
            m.m_encSetPoint.SetPeripheralPart(m.m_perSetPoint);
            if (hasGripper)
                m.m_encSetPoint.values[g] = m.m_encPrevSetPoint.values[g];
            m.m_encActual = m.m_encSetPoint;
            m.m_perActual = m.m_perSetPoint;
            m.m_encPosError = EncoderVector();
            m.m_jntActual = m.m_encActual.ToJoints();
            m.m_xyzActual = XYZVector::FromJoints(m.m_jntActual);
        }
    }
    m.SetStatusA(MOVE_IDLE);
}

bool Tick::EncoderMove()
{
    const double s = ProfileA();
    m.m_encSetPoint = m.m_encStartA + m.m_encDeltaA.Scale(s);
    if (m.m_bManualA && m.m_iManualMode0) {
        const int32_t travel = Kinematics().constants.gripperTravel;
        if (hasGripper && Kinematics().constants.gripperType == 2 && host.Mode() == 2
            && m.m_encDeltaA.values[g] != 0) {
            const int32_t j = m.m_encSetPoint.values[g];
            if (j < 0 || j > travel) {
                // A simulated servo-gripper jog beyond its travel counts as an impact.
                m.m_encPosError = m.m_encSetPoint - m.m_encActual;
                m.m_encSetPoint.values[g] = std::clamp(j, 0, travel);
                m.m_encActual = m.m_encSetPoint;
                m.m_sImpactAxis = int16_t(g + 1);
                result = errors::kImpact;
                m.m_iManualMode0 = m.m_iManualMode1 = 0;
                m.m_bManualA = m.m_bManualB = 0;
                m.m_encDeltaA = EncoderVector();
                m.m_sManualStopTicks = 0;
                return false;
            }
        }
        const EncoderVector p =
            m.m_encStartA + m.m_encDeltaA.Scale(s + m.m_pProfileA->StopDistance(0));
        switch (layout.systemType) {
        case 36:
        case 236:
        case 92:
        case 141:
        case 100: {
            const int16_t l = m.CheckEncoderLimits(p);
            const bool above = p.FirstAbove(m.m_encStartA) != 0;
            if (l != 0 && m.IsRobotHomed() && ((l > 0 && above) || (l < 0 && !above))) {
                const bool due = m.m_sManualStopTicks >= 2;
                CountdownRule(false, int16_t(std::abs(l)), errors::kOutsideEncoderWorkspace);
                if (due)
                    host.Trace(4, "ERR_ENC_INV");
            }
            break;
        }
        default: {
            const JointVector pj = p.ToJoints();
            const int16_t l = m.CheckJointLimits(pj);
            const bool above = pj.FirstAbove(m.m_jntStartA) != 0;
            if (l != 0 && m.IsRobotHomed() && ((l > 0 && above) || (l < 0 && !above))) {
                m.m_sImpactAxis = int16_t(std::abs(l));
                result = errors::kOutsideJointWorkspace;
                if (m.m_sManualStopTicks < 2) {
                    m.m_sManualStopTicks = 0;
                    return false;
                }
                m.m_sManualStopTicks = 1;
            }
            if (result != errors::kOutsideJointWorkspace) {
                const int16_t le = m.CheckEncoderLimits(p);
                const bool ab = p.FirstAbove(m.m_encStartA) != 0;
                if (le != 0 && m.IsRobotHomed() && ((le > 0 && ab) || (le < 0 && !ab))) {
                    m.m_sImpactAxis = int16_t(std::abs(le));
                    result = errors::kOutsideEncoderWorkspace;
                    if (m.m_sManualStopTicks < 2) {
                        m.m_sManualStopTicks = 0;
                        return false;
                    }
                    m.m_sManualStopTicks = 1;
                }
            }
            break;
        }
        }
        StopJogAtWorkspace((m.m_encStartA + m.m_encDeltaA.Scale(JogReachA())).ToJoints());
    }
    m.m_jntSetPoint = m.m_encSetPoint.ToJoints();
    m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
    if (Advance(m.m_dTimeA, m.m_dDurationA)) {
        if (m.m_iGripperPending) {
            m.SetStatusA(host.Mode() == 2 ? MOVE_STOP : MOVE_GRIPPER_WAIT);
        } else {
            ManualEndCalls();
            m.SetStatusA(MOVE_STOP);
        }
    }
    return true;
}

// The planner walked the same set-points before the move started; the
// checks here only guard a plan made without that walk.
bool Tick::Circle()
{
    const double s = ProfileA();
    const XYZVector last = m.m_xyzSetPoint;
    m.m_xyzSetPoint = m.CirclePose(s);
    m.m_jntSetPoint = m.PathJoints(m.m_xyzSetPoint, m.m_jntSetPoint);
    uint8_t axis = 0;
    int16_t code =
        DeferredError.exchange(0) != 0 ? int16_t(errors::kOutsideCartesianWorkspace) : int16_t(0);
    if (code == 0)
        code = m.CheckPathPoint(m.m_xyzSetPoint, m.m_jntSetPoint, axis, &last);
    if (code == 0) {
        m.m_encSetPoint = m.m_jntSetPoint.ToEncoders();
        m.m_dTimeA += m.m_dTickPeriod;
        if (m.m_dDurationA < m.m_dTimeA)
            m.SetStatusA(MOVE_STOP);
        return true;
    }
    m.m_encSetPoint = m.m_encPrevSetPoint;
    m.m_jntSetPoint = m.m_encSetPoint.ToJoints();
    m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
    m.m_sImpactAxis = axis;
    result = uint16_t(code);
    return false;
}

void Tick::RampDown()
{
    const int w = m.m_iRampTick;
    if (w < m.m_iRampTicks) {
        if (w == 0) {
            m.m_encRampVelocity = m.m_encPrevActual - m.m_encPrevPrevActual;
            m.m_encRampStep = m.m_encRampVelocity.Divide(m.m_iRampTicks);
            Trace(1, "ActualEnc[ 0 ] %d  PrevActualEnc[ 0 ] %d  RealVelocity[ 0 ] %d",
                  m.m_encActual.values[0], m.m_encPrevActual.values[0],
                  m.m_encRampVelocity.values[0]);
            m.m_dTimeA = 0;
            peers.ClearOutputQueue();
            m.m_encSetPoint = m.m_encActual + (m.m_encRampVelocity.Scale(1) - m.m_encRampStep);
            peers.SendClearBuffer('A');
        } else {
            m.m_encSetPoint =
                m.m_encSetPoint + (m.m_encRampVelocity - m.m_encRampStep.Scale(w + 1));
        }
        peers.SetQueuedSetPoints(m.m_encSetPoint);
    }
    m.m_iRampTick = w + 1;
    if (m.m_iRampTick == m.m_iRampTicks)
        m.SetStatusA(MOVE_IDLE);
}

bool Tick::GroupB()
{
    switch (m.m_byStatusB) {
    case MOVE_ENCODER: {
        const double s = m.m_pProfileB->Evaluate(m.m_dTimeB).position;
        m.m_perSetPoint = m.m_perStartB + m.m_perDeltaB.Scale(s);
        if (m.m_bManualB && m.m_iManualMode0) {
            const PeriphVector p =
                m.m_perStartB + m.m_perDeltaB.Scale(s + m.m_pProfileB->StopDistance(0));
            const int16_t l = m.CheckPeriphLimits(p);
            const bool above = p.AnyAbove(m.m_perStartB) != 0;
            if (l != 0 && m.ArePeripheralsHomed() && ((l > 0 && above) || (l < 0 && !above))) {
                m.m_perSetPoint = m.m_perPrevSetPoint;
                if (m.m_sManualStopTicks >= 3) {
                    m.m_sManualStopTicks = 2;
                } else if (m.m_sManualStopTicks >= 1) {
                    --m.m_sManualStopTicks;
                } else {
                    m.m_bManualB = 0;
                    m.m_iManualMode0 = 0;
                    m.m_sImpactAxis = int16_t(std::abs(l));
                    result = errors::kOutsideEncoderWorkspace;
                    return false;
                }
            }
        }
        if (Advance(m.m_dTimeB, m.m_dDurationB)) {
            if (m.m_bManualB) {
                peers.SendClearIntegral('B');
                peers.SendTorqueIntegralLimits(1);
                peers.SendClearIntegral('B');
            }
            m.SetStatusB(MOVE_STOP);
        }
        return true;
    }
    case MOVE_STOP:
        m.m_dTimeB = 0;
        host.Trace(3, "MOVE_STOP_B");
        if (m.m_bManualB) {
            m.m_bManualB = 0;
            m.m_iManualMode0 = m.m_iManualMode1 = 0;
            m.m_perStartB = m.m_perTargetB = m.m_perSetPoint;
        } else {
            m.m_perStartB = m.m_perTargetB;
            m.m_perSetPoint = m.m_perTargetB;
            // As for the arm: the simulated axes stand on the target now, or
            // a stop before the next tick would set them back to the last step.
            if (Kinematics().constants.controllerSimulated) {
                m.m_perActual = m.m_perSetPoint;
                m.m_encActual.SetPeripheralPart(m.m_perActual);
            }
        }
        m.SetStatusB(MOVE_IDLE);
        return true;
    case MOVE_ARRIVAL: {
        bool within = true;
        for (int i = 0; i < layout.periphAxisCount; ++i) {
            const int slot = layout.firstPeriphAxis + i;
            within = within && slot < 8
                     && Magnitude(m.m_perPosError.values[i])
                            <= Magnitude(m.m_encArrivalTolerance.values[slot]);
        }
        if (within)
            m.SetStatusB(MOVE_IDLE);
        return true;
    }
    case MOVE_CONTROL_OFF:
        m.m_perSetPoint = m.m_perActual;
        m.m_perPrevSetPoint = m.m_perTargetB = m.m_perStartB = m.m_perSetPoint;
        return true;
    case MOVE_IDLE:
    case MOVE_NO_ACTION:
    case MOVE_NOT_INITIALISED:
        return true;
    default:
        m.SetStatusB(0);
        result = errors::kInvalidStatus;
        return false;
    }
}

void Tick::EndlessAxes()
{
    for (int k = 0; k < 8; ++k) {
        const int j = k - layout.firstPeriphAxis;
        const bool inGroup = j >= 0 && j < 8;
        uint8_t &status = m.m_byStatusE[k];
        if (status == 6) {
            m.m_dRampE[k] = m.m_profileE[k].StopAt(m.m_iEndlessPercent[k] * 0.6 / 100);
            m.m_dTimeE[k] = 0;
            status = 4;
        }
        switch (status) {
        case 10:
        case 4: {
            const double s = m.m_profileE[k].Evaluate(m.m_dTimeE[k]).position;
            AxisValue v = m.m_avStartE[k] + m.m_avVelocityE[k].Scale(s);
            v.axis = uint8_t(k);
            m.m_avSetPointE[k] = v;
            m.m_dTimeE[k] += m.m_dTickPeriod;
            // While stopping the peripheral set-point keeps its last running value.
            if (status == 10 && inGroup)
                m.m_perSetPoint.values[j] = v.value;
            if (m.m_dRampE[k] < m.m_dTimeE[k])
                status = 3;
            else if (status == 10 && m.m_profileE[k].endless == 1)
                m.m_dRampE[k] += 2 * m.m_dTickPeriod;
            break;
        }
        case 3: {
            m.m_dTimeE[k] = 0;
            Trace(3, "MOVE_STOP Independent Axis: %d", k);
            const int32_t v = inGroup ? m.m_perSetPoint.values[j] : m.m_avSetPointE[k].value;
            m.m_avTargetE[k] = AxisValue(uint8_t(k), v);
            if (inGroup)
                m.m_perTargetB.values[j] = m.m_perStartB.values[j] = v;
            m.m_iEndlessPercent[k] = 0;
            status = 0;
            break;
        }
        case 9:
            m.m_avStartE[k] = m.m_avTargetE[k] = m.m_avSetPointE[k] = m.m_avPrevSetPointE[k] =
                m.m_avActualE[k];
            break;
        default:
            break;
        }
    }
}

bool Tick::IndependentAxis(uint8_t i)
{
    uint8_t &status = m.m_byStatusC[i];
    switch (status) {
    case MOVE_ENCODER:
    case MOVE_NO_ACTION: {
        const double s = m.m_ppProfileC[i]->Evaluate(m.m_dTimeC[i]).position;
        m.m_avSetPointC[i] = m.m_avStartC[i] + m.m_avDeltaC[i].Scale(s);
        if (status == MOVE_ENCODER && m.m_bManualC[i]) {
            const AxisValue p =
                m.m_avStartC[i] + m.m_avDeltaC[i].Scale(s + m.m_ppProfileC[i]->StopDistance(0));
            const int16_t l = m.CheckIndependentLimits(p);
            const bool above = p.value > m.m_avStartC[i].value;
            if (l != 0 && ((l > 0 && above) || (l < 0 && !above))) {
                m.m_sImpactAxis = int16_t(std::abs(l));
                result = errors::kOutsideIndependentLimits;
                if (m.m_sManualStopTicks < 2) {
                    m.m_sManualStopTicks = 0;
                    return false;
                }
                m.m_sManualStopTicks = 1;
            }
        }
        if (status == MOVE_NO_ACTION)
            m.m_dTimeC[i] += m.m_dTickPeriod;
        else if (Advance(m.m_dTimeC[i], m.m_dDurationC[i]))
            status = MOVE_STOP;
        return true;
    }
    case MOVE_STOP:
        m.m_dTimeC[i] = 0;
        if (m.m_bManualC[i]) {
            m.m_bManualC[i] = 0;
            m.m_avStartC[i] = m.m_avTargetC[i] = m.m_avSetPointC[i];
        } else {
            m.m_avStartC[i] = m.m_avTargetC[i];
            m.m_avSetPointC[i] = m.m_avTargetC[i];
        }
        m.m_byPrevStatusC[i] = status;
        status = m.m_byFlagsB ? MOVE_ARRIVAL : MOVE_IDLE;
        return true;
    case MOVE_ARRIVAL: {
        const int slot = layout.firstIndependentAxis + i;
        if (slot < 8
            && Magnitude(m.m_avPosErrorC[i].value)
                   <= Magnitude(m.m_encArrivalTolerance.values[slot]))
            status = MOVE_IDLE;
        return true;
    }
    case MOVE_CONTROL_OFF:
        m.m_avSetPointC[i] = m.m_avActualC[i];
        m.m_avPrevSetPointC[i] = m.m_avTargetC[i] = m.m_avStartC[i] = m.m_avSetPointC[i];
        return true;
    case MOVE_IDLE:
    case MOVE_NOT_INITIALISED:
        return true;
    default:
        status = 0;
        result = errors::kInvalidStatus;
        return false;
    }
}

// Every group idle with start = set-point = target = the actual position.
// A group whose control is off stays off: idle would make it look on.
uint16_t Tick::Standstill()
{
    m.m_encSetPointStep = EncoderVector();
    m.m_dTimeA = 0;
    m.m_encSetPoint = m.m_encActual;
    m.m_encStartA = m.m_encTargetA = m.m_encSetPoint;
    m.m_jntSetPoint = m.m_encSetPoint.ToJoints();
    m.m_jntStartA = m.m_jntTargetA = m.m_jntSetPoint;
    m.m_xyzSetPoint = XYZVector::FromJoints(m.m_jntSetPoint);
    m.m_xyzStartA = m.m_xyzTargetA = m.m_xyzSetPoint;
    m.m_dTimeB = 0;
    m.m_perSetPoint = m.m_perActual;
    m.m_perStartB = m.m_perTargetB = m.m_perSetPoint;
    for (uint8_t i = 0; i < layout.independentAxisCount; ++i) {
        m.m_dTimeC[i] = 0;
        m.m_avSetPointC[i] = m.m_avActualC[i];
        m.m_avStartC[i] = m.m_avTargetC[i] = m.m_avSetPointC[i];
    }
    if (m.m_byStatusA != MOVE_CONTROL_OFF)
        m.SetStatusA(0);
    if (m.m_byStatusB != MOVE_CONTROL_OFF)
        m.SetStatusB(0);
    for (int k = 0; k < 8; ++k) {
        if (m.m_byStatusC[k] != MOVE_CONTROL_OFF) {
            m.m_byPrevStatusC[k] = m.m_byStatusC[k];
            m.m_byStatusC[k] = 0;
        }
    }
    m.m_sManualStopTicks = 0;
    m.m_encDeltaA = EncoderVector();
    UpdateReportedPositions(m);
    return result;
}

} // namespace

uint16_t ProcessTick(Motion &motion, MotionHost &host, TickPeers &peers)
{
    return Tick(motion, host, peers).Run();
}

void UpdateReportedPositions(Motion &m)
{
    m.m_encReported = m.m_encActual;
    m.m_xyzReported = m.m_xyzActual;
    m.m_jntReported = m.m_jntActual;
}

int IsImpactCheckOn(const Motion &motion, int axis)
{
    return axis >= 0 && axis < 16 && (motion.m_wImpactMask >> axis) & 1 ? 1 : 0;
}
