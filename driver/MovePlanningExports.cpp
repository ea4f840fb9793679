// The speed and move exports. In simulation (and with the USB controller) a
// move is planned at once into the motion object; on-line with the Yaskawa
// controller it becomes a job move of the controller's queue. Planning runs
// under the driver's motion lock; reports and the start-of-motion callback
// follow once the lock is released.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/Points.h"
#include "driver/TraceLog.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <cmath>
#include <mutex>

using namespace driver;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr uint8_t kTimeGiven = MoveParameters::kTimeGiven;
constexpr uint8_t kLinearSpeed = MoveParameters::kLinearSpeed;

// Entry types of the Yaskawa link's queue for job moves.
enum YaskawaMoveEntry : int {
    kJobJoint = 25,
    kJobLinear = 26,
    kJobCircular = 27,
    kJobPeripheralJoint = 28,
    kJobJointWithPeripheral = 29,
    kJobCombinedJoint = 30,
    kJobLinearWithPeripheral = 31,
    kJobCircularWithPeripheral = 32,
};
constexpr int16_t kHomeVariable = 1006;

// What a move export found; the report is made after the lock is released.
struct Outcome
{
    int result = 0;
    uint32_t code = 0;
    uint8_t axis = 0;
};

Outcome Refused(uint32_t code = 0, uint8_t axis = 0) { return {0, code, axis}; }

int Finish(const Outcome &outcome)
{
    // A group that started comes first: in a combined move group A may start
    // before group B is refused.
    bridge::NotifyMotionStart();
    if (outcome.code != 0)
        STATE().ReportError(outcome.code, outcome.axis, "");
    return outcome.result;
}

const char *Text(const char *name) { return name ? name : ""; }

bool HasVector(const char *name) { return name && *name; }

bool YaskawaLinkUp() { return STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected(); }

bool PeripheralConnected() { return CONFIG().HasConnectedPeripheralAxis() != 0; }

// The job's speed in percent of a speed fraction (SpeedLin leaves the last
// fraction in valueA2). A duration (Time) has no percent form without the
// move's length, which only the controller knows: such a move is refused
// rather than sent with seconds read as a percentage.
bool JobPercent(double value, int32_t &percent)
{
    if (moveParameters.flags & kTimeGiven)
        return false;
    percent = TruncToInt32(value * 100);
    return true;
}

// The job's path speed [mm/s]: given by SpeedLin, or the speed fraction of
// the maximum linear speed.
bool JobLinearSpeed(int32_t &mmPerSecond)
{
    const MoveParameters &p = moveParameters;
    if (p.flags & kTimeGiven)
        return false;
    if (p.flags & kLinearSpeed)
        mmPerSecond = TruncToInt32(p.valueA);
    else
        mmPerSecond = TruncToInt32(p.valueA * CONFIG().MaxLinearSpeed * 1000);
    return true;
}

Outcome QueueJobMove(int entryType, int16_t point, int16_t point2, int32_t speed)
{
    return {bridge::YaskawaQueueJobMove(entryType, point, point2, speed)};
}

Outcome YaskawaMoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB,
                         bool &handled)
{
    handled = true;
    int32_t percent = 0;
    if (!HasVector(vectorB)) {
        if (SameVectorName(vector, "0") && point == 1) {
            if (!JobPercent(moveParameters.valueA2, percent))
                return Refused(errors::kInvalidTimeDuration);
            const double zeros[15] = {};
            if (!bridge::YaskawaQueueVariableWrite(YASKAWA_ROBOT_POSITION_VARIABLE, kHomeVariable,
                                                   zeros))
                return Refused();
            const int entry = PeripheralConnected() ? kJobJointWithPeripheral : kJobJoint;
            return QueueJobMove(entry, kHomeVariable, 0, percent);
        }
        if (SameVectorName(vector, "LDRXA")) {
            if (!JobPercent(moveParameters.valueA2, percent))
                return Refused(errors::kInvalidTimeDuration);
            const int entry = PeripheralConnected() ? kJobJointWithPeripheral : kJobJoint;
            return QueueJobMove(entry, point, 0, percent);
        }
        if (SameVectorName(vector, "LDRXB")) {
            if (!JobPercent(moveParameters.valueB, percent))
                return Refused(errors::kInvalidTimeDuration);
            return QueueJobMove(kJobPeripheralJoint, point, 0, percent);
        }
        return Refused();
    }
    if (SameVectorName(vector, "LDRXA") && SameVectorName(vectorB, "LDRXB")) {
        // The job moves both groups to the one point number it is given.
        if (pointB != point)
            return Refused(errors::kInvalidParameter);
        if (!JobPercent(moveParameters.valueA2, percent))
            return Refused(errors::kInvalidTimeDuration);
        return QueueJobMove(kJobCombinedJoint, point, pointB, percent);
    }
    handled = false;
    return {};
}

// A move that needed no motion still gets its end notice from the monitor.
void CountNeedlessMove(char group)
{
    if ((group == 'A' && !motion.IsGroupABusy()) || (group == 'B' && !motion.IsGroupBBusy()))
        ++STATE().pendingEndChecks;
}

bool TakeSpeedRejected()
{
    int32_t rejected = 1;
    return STATE().speedRejected.compare_exchange_strong(rejected, 0);
}

// What a peripheral plan changes, so that one not yet ticked can be taken back.
struct PeripheralPlan
{
    PeriphVector target, delta;
    double duration = 0;
    int32_t pendingEnd = 0;
    uint8_t status = 0, flags = 0;

    static PeripheralPlan Of(const Motion &m)
    {
        return {m.m_perTargetB,   m.m_perDeltaB,  m.m_dDurationB,
                m.m_iPendingEndB, m.GetStatusB(), m.m_byFlagsB};
    }

    void Restore(Motion &m) const
    {
        m.m_perTargetB = target;
        m.m_perDeltaB = delta;
        m.m_dDurationB = duration;
        m.m_iPendingEndB = pendingEnd;
        m.m_byFlagsB = flags;
        if (m.GetStatusB() != status)
            m.SetStatusB(status);
    }
};

Outcome PlanMoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB)
{
    Lock lock(bridge::MotionMutex());
    if (TakeSpeedRejected())
        return Refused();
    LIST &list = POINTS();
    MoveParameters &p = moveParameters;
    PointRecord a;
    if (!list.FindPoint(vector, point, a))
        return Refused(errors::kRobotPositionUndefined);
    PointRecord::CheckFailure failure;
    if (!a.CheckQuiet(failure))
        return Refused(failure.code, failure.axis);

    if (!HasVector(vectorB)) {
        p.moveKind = 1;
        if (const int16_t r = a.PlanMove(p))
            return Refused(uint32_t(r), motion.PathRefusedAxis());
        CountNeedlessMove(a.group);
        return {1};
    }

    PointRecord b;
    if (!list.FindPoint(vectorB, pointB, b))
        return Refused(errors::kPeripheralPositionUndefined);
    if (!PeripheralConnected())
        return Refused(errors::kPeripheralConfiguration);
    if (!b.CheckQuiet(failure))
        return Refused(failure.code, failure.axis);
    if (!(p.flags & kTimeGiven)) {
        // Both groups take the longer of the two durations, and never less
        // than either group's shortest, which its planner holds the time to:
        // where an acceleration bound holds a group, its shortest duration,
        // at full speed, can be longer than the one at the speed asked.
        MoveParameters fastest = p;
        fastest.valueA2 = fastest.valueB = 1;
        const int32_t tA = std::max(a.EstimateMoveTime(p), a.EstimateMoveTime(fastest)); // [ms]
        const int32_t tB = std::max(b.EstimateMoveTime(p), b.EstimateMoveTime(fastest)); // [ms]
        if (tA == 0 && tB == 0)
            p.valueB = p.valueA2 = 0.5;
        else
            p.valueB = p.valueA2 = std::max(tA, tB) / 1000.0;
    }
    p.moveKind = 1;
    p.flags |= kTimeGiven;
    // The peripherals are planned first and taken back if the arm is refused:
    // planned after the arm, their refusal came when the arm had been started.
    const PeripheralPlan before = PeripheralPlan::Of(motion);
    if (const int16_t r = b.PlanMove(p))
        return Refused(uint32_t(r), motion.PathRefusedAxis());
    if (const int16_t r = a.PlanMove(p)) {
        before.Restore(motion);
        return Refused(uint32_t(r), motion.PathRefusedAxis());
    }
    CountNeedlessMove('A');
    CountNeedlessMove('B');
    return {1};
}

Outcome PlanMoveLinear(const char *vector, int16_t point, const char *vectorB, int16_t pointB)
{
    Lock lock(bridge::MotionMutex());
    if (TakeSpeedRejected())
        return Refused();
    LIST &list = POINTS();
    MoveParameters &p = moveParameters;
    PointRecord a;
    if (!list.FindPoint(vector, point, a))
        return Refused();
    PointRecord::CheckFailure failure;
    if (!a.CheckQuiet(failure))
        return Refused(failure.code, failure.axis);

    // A refused line leaves the path speed as it was set: the next line is
    // planned at it again, and refused again with a word if it must be.
    const uint8_t flagsBefore = p.flags;
    const double valueBefore = p.valueA, value2Before = p.valueA2;
    auto refuse = [&](uint32_t code, uint8_t axis = 0) {
        p.flags = flagsBefore;
        p.valueA = valueBefore;
        p.valueA2 = value2Before;
        return Refused(code, axis);
    };
    if (!(p.flags & kTimeGiven) && (p.flags & kLinearSpeed)) {
        XYZVector target;
        if (!a.ResolveCartesian(target))
            return Refused();
        // A path speed of 0 would never arrive and a negative one would end
        // at once without moving: neither is a speed.
        if (!(p.valueA > 0) || !std::isfinite(p.valueA))
            return Refused(errors::kInvalidVelocity);
        // A point taught in joints or encoders is where the line ends, as the
        // planner takes it below.
        const bool absolute = (p.flags & MoveParameters::kAbsoluteTarget) != 0;
        EncoderVector taught;
        bool isTaught = false;
        if (a.kind == PointKind::Joint || a.kind == PointKind::JointFromCurrent) {
            JointVector joints;
            if (!a.ResolveJoints(joints))
                return Refused();
            taught = (absolute ? joints : motion.m_jntStartA + joints).ToEncoders();
            isTaught = true;
        } else if (a.kind == PointKind::RobotEncoders
                   || a.kind == PointKind::RobotEncodersFromCurrent) {
            EncoderVector enc;
            if (!a.ResolveEncoders(enc))
                return Refused();
            taught = absolute ? enc : motion.m_encStartA + enc;
            isTaught = true;
        }
        const double distance = XYZVector::PositionDistance(target, motion.m_xyzStartA); // [m]
        const double asked = distance * 1000 / p.valueA;                                 // [s]
        double topSpeed = 0;                                                             // [s]
        const double shortest =
            motion.LinearMoveTime(target, p.flags, 1, 1, p.AccelFraction, p.JerkFraction,
                                  isTaught ? &taught : nullptr, &topSpeed)
            / 1000.0; // [s]
        p.flags = uint8_t((p.flags | kTimeGiven) & ~kLinearSpeed);
        p.valueA = p.valueA2 = asked;
        // Nothing to move: no counts to go, or a pose where the arm stands
        // but for the counts' rounding. A group whose control is off or that
        // is moving keeps its state.
        if (asked < 0.00001 && (shortest == 0 || !isTaught)) {
            if (motion.m_byStatusA == MOVE_CONTROL_OFF)
                return Refused(errors::kControlOff);
            if (motion.m_byStatusA != MOVE_IDLE)
                return Refused(errors::kMotionInProgress);
            motion.SetStatusA(MOVE_IDLE);
            motion.m_iPendingEndA = 1;
            return {1};
        }
        // The path speed bounds the line; it asks no time of it. A line too
        // short to reach the speed at the arm's acceleration, or within the
        // planner's millisecond, runs in the shortest time it can take. Only
        // a speed above the arm's top speeds on this line is refused. A line
        // to taught counts shorter than the speed covers in 10 us asks no
        // speed at all (a few counts, or a turn on the spot): it runs in its
        // shortest time.
        if (asked >= 0.00001 && topSpeed > asked)
            return refuse(errors::kExcessiveSpeed);
        p.valueA = p.valueA2 = std::max(asked, shortest);
    }
    if (HasVector(vectorB)) {
        PointRecord b;
        if (list.FindPoint(vectorB, pointB, b))
            return Refused(errors::kNoLinearMoveForPeripherals);
        return Refused();
    }
    p.moveKind = 2;
    const int16_t r = a.PlanMove(p);
    p.AccelFraction = motion.Configuration().accelA;
    if (r)
        return refuse(uint32_t(r), motion.PathRefusedAxis());
    CountNeedlessMove('A');
    return {1};
}

Outcome PlanMoveCircular(const char *vector, int16_t via, int16_t target)
{
    Lock lock(bridge::MotionMutex());
    if (TakeSpeedRejected())
        return Refused();
    LIST &list = POINTS();
    PointRecord end, through;
    if (!list.FindPoint(vector, target, end) || !list.FindPoint(vector, via, through))
        return Refused();
    PointRecord::CheckFailure failure;
    if (!end.CheckQuiet(failure) || !through.CheckQuiet(failure))
        return Refused(failure.code, failure.axis);
    const MoveParameters &p = moveParameters;
    // As for a straight move: a path speed of 0 or less is no speed.
    if (!(p.flags & kTimeGiven) && (p.flags & kLinearSpeed)
        && !(p.valueA > 0 && std::isfinite(p.valueA)))
        return Refused(errors::kInvalidVelocity);
    moveParameters.moveKind = 2;
    if (const int16_t r = end.PlanCircularMove(through, moveParameters))
        return Refused(uint32_t(r), motion.PathRefusedAxis());
    CountNeedlessMove('A');
    return {1};
}

// Speed and time of the next moves, stored for group 'A' or 'B'.
int StoreValue(uint8_t group, double value)
{
    Lock lock(bridge::MotionMutex());
    switch (group) {
    case 'A':
        moveParameters.valueA = moveParameters.valueA2 = value;
        return 1;
    case 'B':
        moveParameters.valueB = value;
        return 1;
    case 'C':
        return 1;
    default:
        return 0;
    }
}

void SetFlags(uint8_t set, uint8_t clear)
{
    Lock lock(bridge::MotionMutex());
    moveParameters.flags = uint8_t((moveParameters.flags | set) & ~clear);
}

} // namespace

int Speed(uint8_t group, int32_t percent)
{
    Trace(3, "Speed. Group: %c  Value(%%): %d", group, percent);
    DriverState &state = STATE();
    if (percent <= 0 || percent > 100) {
        state.speedRejected = 1;
        state.ReportError(percent <= 0 ? errors::kInvalidMoveDuration : errors::kExcessiveSpeed, 0);
        return 0;
    }
    state.speedRejected = 0;
    SetFlags(0, kTimeGiven | kLinearSpeed);
    return StoreValue(group, percent / 100.0);
}

int Time(uint8_t group, int32_t milliseconds)
{
    Trace(3, "Time. Group: %c  Time(ms): %d", group, milliseconds);
    DriverState &state = STATE();
    state.speedRejected = 0;
    if (milliseconds < 0) {
        state.ReportError(errors::kInvalidTimeDuration, 0);
        return 0;
    }
    SetFlags(kTimeGiven, kLinearSpeed);
    return StoreValue(group, milliseconds / 1000.0);
}

int SpeedLin(uint8_t group, int32_t millimetresPerSecond)
{
    Trace(3, "SpeedLin. Group: %c  Speed(mm/sec): %d", group, millimetresPerSecond);
    if (group != 'A')
        return 0;
    Lock lock(bridge::MotionMutex());
    moveParameters.flags = uint8_t((moveParameters.flags | kLinearSpeed) & ~kTimeGiven);
    moveParameters.valueA = millimetresPerSecond;
    return 1;
}

int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB)
{
    if (HasVector(vectorB))
        Trace(3,
              "Move Joint. Vector NameA: %s  PointNumberA: %d  Vector NameB: %s  "
              "PointNumberB: %d",
              Text(vector), point, vectorB, pointB);
    else
        Trace(3, "Move Joint. Vector Name: %s  PointNumber: %d", Text(vector), point);
    if (YaskawaLinkUp()) {
        bool handled = false;
        const Outcome queued = YaskawaMoveJoint(vector, point, vectorB, pointB, handled);
        if (handled)
            return Finish(queued);
    }
    return Finish(PlanMoveJoint(vector, point, vectorB, pointB));
}

int MoveLinear(const char *vector, int16_t point, const char *vectorB, int16_t pointB)
{
    if (HasVector(vectorB))
        Trace(3,
              "Move Linear. Vector NameA: %s  PointNumberA: %d  Vector NameB: %s  "
              "PointNumberB: %d",
              Text(vector), point, vectorB, pointB);
    else
        Trace(3, "Move Linear. Vector Name: %s  PointNumber: %d", Text(vector), point);
    if (YaskawaLinkUp() && !HasVector(vectorB)) {
        int32_t speed = 0;
        if (!JobLinearSpeed(speed))
            return Finish(Refused(errors::kInvalidTimeDuration));
        const int entry = PeripheralConnected() ? kJobLinearWithPeripheral : kJobLinear;
        return Finish(QueueJobMove(entry, point, 0, speed));
    }
    return Finish(PlanMoveLinear(vector, point, vectorB, pointB));
}

int MoveCircularVect(const char *vector, int16_t via, int16_t target, const char *vectorB,
                     int16_t pointB)
{
    if (HasVector(vectorB)) {
        Trace(3,
              "Move Circular. Vector Name: %s  Via Point: %d  Target Point: %d  "
              "Vector NameB: %s  PointNumberB: %d",
              Text(vector), via, target, vectorB, pointB);
        return Finish(Refused(errors::kNoCircularMoveForPeripherals));
    }
    Trace(3, "Move Circular. Vector Name: %s  Via Point: %d  Target Point: %d", Text(vector), via,
          target);
    if (YaskawaLinkUp()) {
        int32_t speed = 0;
        if (!JobLinearSpeed(speed))
            return Finish(Refused(errors::kInvalidTimeDuration));
        const int entry = PeripheralConnected() ? kJobCircularWithPeripheral : kJobCircular;
        return Finish(QueueJobMove(entry, via, target, speed));
    }
    return Finish(PlanMoveCircular(vector, via, target));
}
