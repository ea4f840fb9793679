// Move planning: the planners check a request, complete its target in every
// form, choose the duration from the speed or time given and the axes' limits,
// initialise the group's profile and set the group's status last, so that the
// tick never sees half a plan.
#include "motion/MovePlanning.h"

#include "motion/Kinematics.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

struct MoveTarget
{
    enum Form { Joints, Pose, Encoders };
    Form form = Joints;
    uint8_t interpolation = MOVE_JOINT; // MOVE_JOINT, MOVE_LINEAR or MOVE_ENCODER
    JointVector joints;
    XYZVector pose;
    EncoderVector encoders;
};

namespace {

constexpr uint8_t kTimeGiven = MoveParameters::kTimeGiven;
constexpr uint8_t kAbsolute = MoveParameters::kAbsoluteTarget;
constexpr uint8_t kLinearSpeed = MoveParameters::kLinearSpeed;
constexpr double kTwoPi = 2 * kPi;

int usedAxes() { return std::min<int>(Layout().noOfAxis, 8); }

int64_t absDelta(int32_t a, int32_t b) { return std::llabs(int64_t(a) - int64_t(b)); }

// Duration [ms] as the duration functions give it.
int32_t toMilliseconds(double seconds) { return TruncToInt32(seconds * 1000 + 1); }

XYZVector positionDifference(const XYZVector &a, const XYZVector &b)
{
    XYZVector r;
    r.x = a.x - b.x;
    r.y = a.y - b.y;
    r.z = a.z - b.z;
    return r;
}

// The turn from one orientation angle to another [rad]. The six-axis arm's
// pose angles are Euler angles in (-pi, pi]: a small turn across pi would
// otherwise be taken as nearly a whole turn the other way, so it turns the
// short way round. The other models keep their angles' plain difference:
// their roll is counted like a joint.
double shortTurn(double to, double from)
{
    const double d = to - from;
    return Layout().systemType == 100 ? std::remainder(d, kTwoPi) : d;
}

// The change of orientation from `from` to `to`, each angle the short way.
void shortTurns(XYZVector &delta, const XYZVector &to, const XYZVector &from)
{
    delta.pitch = shortTurn(to.pitch, from.pitch);
    delta.roll = shortTurn(to.roll, from.roll);
    delta.yaw = shortTurn(to.yaw, from.yaw);
}

} // namespace

// ---------------------------------------------------------------- geometry

int GaussJordan3(double a[3][3], double b[3], MotionHost *host)
{
    int indxc[3] = {}, indxr[3] = {}, ipiv[3] = {};
    for (int i = 0; i < 3; ++i) {
        double big = 0;
        int irow = -1, icol = -1;
        for (int j = 0; j < 3; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < 3; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return 1;
                }
            }
        }
        // NaN entries never win a pivot.
        if (icol < 0)
            return 1;
        if (++ipiv[icol] > 1)
            return 1;
        if (irow != icol) {
            for (int l = 0; l < 3; ++l)
                std::swap(a[irow][l], a[icol][l]);
            std::swap(b[irow], b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        const double pivot = std::fabs(a[icol][icol]);
        if (pivot < 0.000001) {
            if (host) {
                char line[96];
                std::snprintf(line, sizeof line, "if (fabs(a[icol][icol]) < 0.000001) : %f", pivot);
                host->Trace(1, line);
            }
            return 1;
        }
        const double pivinv = 1 / a[icol][icol];
        a[icol][icol] = 1;
        for (int l = 0; l < 3; ++l)
            a[icol][l] *= pivinv;
        b[icol] *= pivinv;
        for (int ll = 0; ll < 3; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            a[ll][icol] = 0;
            for (int l = 0; l < 3; ++l)
                a[ll][l] -= a[icol][l] * dum;
            b[ll] -= b[icol] * dum;
        }
    }
    for (int l = 2; l >= 0; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 0; k < 3; ++k)
                std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
    return 0;
}

int CircleThroughThreePoints(const XYZVector &start, const XYZVector &via, const XYZVector &target,
                             CircleGeometry &out, MotionHost *host)
{
    const XYZVector u = positionDifference(via, start);
    const XYZVector w = positionDifference(target, start);
    const XYZVector n = XYZVector::Cross(u, w);
    double a[3][3] = {{u.x, u.y, u.z}, {w.x, w.y, w.z}, {n.x, n.y, n.z}};
    double x[3] = {XYZVector::Dot(u, u) / 2, XYZVector::Dot(w, w) / 2, 0};
    if (GaussJordan3(a, x, host) != 0)
        return 1;

    XYZVector centre = start;
    centre.x += x[0];
    centre.y += x[1];
    centre.z += x[2];
    XYZVector r0;
    r0.x = -x[0];
    r0.y = -x[1];
    r0.z = -x[2];
    const double r2 = XYZVector::Dot(r0, r0);
    if (r2 < 0.00001)
        return 2;
    const double r = std::sqrt(r2);

    const XYZVector h = positionDifference(via, centre);
    const XYZVector i = positionDifference(target, centre);
    const double along = XYZVector::Dot(h, r0) / r2;
    XYZVector perp;
    perp.x = h.x - along * r0.x;
    perp.y = h.y - along * r0.y;
    perp.z = h.z - along * r0.z;
    double perpLength = std::sqrt(XYZVector::Dot(perp, perp));
    // A via opposite the start still makes a circle with the target: the
    // plane's perpendicular is then the target's, and the via lies half a
    // turn round.
    const bool viaOpposite = perpLength < 0.00001 && along < 0;
    if (viaOpposite) {
        const double targetAlong = XYZVector::Dot(i, r0) / r2;
        perp.x = i.x - targetAlong * r0.x;
        perp.y = i.y - targetAlong * r0.y;
        perp.z = i.z - targetAlong * r0.z;
        perpLength = std::sqrt(XYZVector::Dot(perp, perp));
    }
    if (perpLength < 0.00001)
        return 3;
    perp = perp.Scale(r / perpLength);

    double theta = std::atan2(XYZVector::Dot(i, perp), XYZVector::Dot(i, r0));
    const double phi =
        viaOpposite ? kPi : std::atan2(XYZVector::Dot(h, perp), XYZVector::Dot(h, r0));
    if (theta * phi < 0)
        theta = phi < 0 ? theta - kTwoPi : theta + kTwoPi;
    if (phi > 0 && phi > theta)
        theta -= kTwoPi;
    if (phi <= 0 && phi > theta)
        theta += kTwoPi;

    // The centre is the start moved in position only: the tick keeps the
    // start's yaw through it on the arms whose yaw it does not interpolate.
    r0.config = start.config;
    perp.config = start.config;
    centre.config = start.config;
    out.radius = r0;
    out.perpendicular = perp;
    out.centre = centre;
    out.sweep = theta;
    return 0;
}

// ------------------------------------------------------- duration functions

// When any axis would exceed its MaxAccel at duration T, the duration at
// which the most demanding axis just meets the smallest allowed acceleration.
static double limitByAcceleration(double T, const int64_t delta[8], const EncoderVector &maxAccel,
                                  double e, double f)
{
    const KinematicsLayout &l = Layout();
    const double factor = ProfileAccelFactor(T, e, f);
    bool exceeded = false;
    for (int i = 0; i < usedAxes(); ++i)
        if (std::floor(double(delta[i]) * factor + 0.5) > maxAccel.values[i])
            exceeded = true;
    if (!exceeded)
        return T;
    int64_t d = 0;
    int largest = -1;
    for (int i = 0; i < l.firstPeriphAxis && i < 8; ++i)
        if (delta[i] > d) {
            d = delta[i];
            largest = i;
        }
    double w = 0;
    if (largest >= 0 && l.gripperAxis != 0 && largest == l.gripperAxis) {
        w = maxAccel.values[largest];
    } else {
        bool found = false;
        for (int i = 0; i < l.firstPeriphAxis && i < 8; ++i)
            if (delta[i] != 0 && (!found || maxAccel.values[i] < w)) {
                w = maxAccel.values[i];
                found = true;
            }
    }
    // A zero or negative MaxAccel would make the duration infinite or NaN.
    if (!(w > 0))
        return T;
    return ProfileTimeForAccel(w / double(std::max<int64_t>(d, 1)), e, f);
}

int32_t Motion::GroupAMoveTime(const EncoderVector &target, uint8_t flags, double speed,
                               double accel, double jerk) const
{
    int64_t delta[8] = {};
    int64_t largest = 0;
    for (int i = 0; i < usedAxes(); ++i) {
        delta[i] = (flags & kAbsolute) ? absDelta(target.values[i], m_encStartA.values[i])
                                       : std::llabs(int64_t(target.values[i]));
        largest = std::max(largest, delta[i]);
    }
    if (largest == 0)
        return 0;
    // Scaled to the int32 range so that the per-axis quotients keep their
    // resolution before the common scale is divided out again.
    const double k = ProfileTimeFactor(speed, accel);
    double r[8] = {};
    double m = 0;
    for (int i = 0; i < usedAxes(); ++i) {
        r[i] = std::floor(double(delta[i]) * k + 0.5);
        m = std::max(m, r[i]);
    }
    const double s = m > 0 ? std::trunc(2147483637.0 / m) : 1;
    const double scale = s > 0 ? s : 1;
    double worst = 0;
    for (int i = 0; i < usedAxes(); ++i) {
        const double maxSpeed = std::max<int32_t>(m_encMaxSpeed.values[i], 1);
        worst = std::max(worst, std::trunc(std::floor(r[i] * scale + 0.5) / maxSpeed));
    }
    double T = worst / scale + 0.001;
    T = limitByAcceleration(T, delta, m_encMaxAccel, accel, jerk);
    return toMilliseconds(T);
}

int32_t Motion::GroupBMoveTime(const PeriphVector &target, uint8_t flags, double speed,
                               double accel, double jerk) const
{
    const KinematicsLayout &l = Layout();
    if (m_wConnectedPeriphMask == 0)
        return 0;
    int64_t delta[8] = {};
    int64_t largest = 0;
    for (int i = 0; i < l.periphAxisCount && l.firstPeriphAxis + i < 8; ++i) {
        const int slot = l.firstPeriphAxis + i;
        delta[slot] = (flags & kAbsolute) ? absDelta(target.values[i], m_perStartB.values[i])
                                          : std::llabs(int64_t(target.values[i]));
        largest = std::max(largest, delta[slot]);
    }
    if (largest == 0)
        return 0;
    const double k = ProfileTimeFactor(speed, accel);
    double worst = 0; // [ms]
    double w = 0;
    bool found = false;
    for (int slot = l.firstPeriphAxis; slot < l.firstIndependentAxis && slot < 8; ++slot) {
        if (!(m_wConnectedPeriphMask & (1u << slot)))
            continue;
        const double maxSpeed = std::max<int32_t>(m_encMaxSpeed.values[slot], 1);
        worst = std::max(worst, std::trunc(double(delta[slot]) * k * 1000 / maxSpeed));
        const double a = std::fabs(double(m_encMaxAccel.values[slot]));
        if (!found || a < w) {
            w = a;
            found = true;
        }
    }
    double T = (worst + 1) / 1000;
    const double factor = ProfileAccelFactor(T, accel, jerk);
    bool exceeded = false;
    for (int slot = l.firstPeriphAxis; slot < l.firstIndependentAxis && slot < 8; ++slot)
        if (std::floor(double(delta[slot]) * factor + 0.5) > m_encMaxAccel.values[slot])
            exceeded = true;
    if (exceeded && w > 0)
        T = ProfileTimeForAccel(w / double(std::max<int64_t>(largest, 1)), accel, jerk);
    return toMilliseconds(T);
}

// The pose and encoder travel of a straight line to `target` from the
// commanded base; `delta` gets each axis's counts to go.
XYZVector Motion::lineTravel(const XYZVector &target, uint8_t flags, const EncoderVector *taught,
                             int64_t delta[8]) const
{
    XYZVector pose = target;
    XYZVector d = target;
    if (flags & kAbsolute) {
        d = positionDifference(target, m_xyzStartA);
        shortTurns(d, target, m_xyzStartA);
    } else {
        pose.x += m_xyzStartA.x;
        pose.y += m_xyzStartA.y;
        pose.z += m_xyzStartA.z;
        pose.pitch += m_xyzStartA.pitch;
        pose.roll += m_xyzStartA.roll;
        pose.yaw += m_xyzStartA.yaw;
    }
    // A line to a point taught in joints ends on those joints; the solution
    // nearest the start may be another arm (the elbow turned over), whose
    // travel would refuse a line the arm can run.
    const EncoderVector enc =
        robotTarget(taught ? *taught : InverseKinematicsFrom(pose, m_jntStartA).ToEncoders());
    for (int i = 0; i < 8; ++i)
        delta[i] = i < usedAxes() ? absDelta(enc.values[i], m_encStartA.values[i]) : 0;
    return d;
}

int32_t Motion::LinearMoveTime(const XYZVector &target, uint8_t flags, double speedT, double speedR,
                               double accel, double jerk, const EncoderVector *taught,
                               double *topSpeedTime) const
{
    int64_t delta[8] = {};
    const XYZVector d = lineTravel(target, flags, taught, delta);
    if (topSpeedTime) {
        const double pace = ProfileTimeFactor(1, accel);
        double top = std::max(pace * d.PositionLength() / m_dMaxLinearSpeed,
                              pace * d.OrientationLength() / m_dMaxJointSpeed);
        // A count of an axis's travel may be the rounding of a target a hair
        // away, which no speed of the path asks for.
        for (int i = 0; i < usedAxes(); ++i)
            if (delta[i] > 1)
                top = std::max(top, double(delta[i] - 1)
                                        / std::max<int32_t>(m_encMaxSpeed.values[i], 1));
        *topSpeedTime = top;
    }
    auto capped = [](double ms) {
        if (ms > 2147483647.0)
            ms = 2147483646.0;
        return double(TruncToInt32(ms));
    };
    const double tLin =
        capped(ProfileTimeFactor(speedT, accel) * 1000 * d.PositionLength() / m_dMaxLinearSpeed);
    const double tRot =
        capped(ProfileTimeFactor(speedR, accel) * 1000 * d.OrientationLength() / m_dMaxJointSpeed);
    double T = (std::max(tLin, tRot) + 1) / 1000;

    bool tooFast = false, moves = false;
    for (int i = 0; i < usedAxes(); ++i) {
        moves = moves || delta[i] != 0;
        if (std::floor(double(delta[i]) / T + 0.5) > m_encMaxSpeed.values[i])
            tooFast = true;
    }
    // A line shorter than a millisecond's travel may still have counts to go
    // (a few, where a stop left the arm just short of the target): it takes
    // its millisecond, as a time of 0 would be refused as no duration.
    if (tLin == 0 && tRot == 0 && !moves)
        return 0;
    if (tooFast) {
        double worst = 0;
        for (int i = 0; i < usedAxes(); ++i) {
            const double maxSpeed = std::max<int32_t>(m_encMaxSpeed.values[i], 1);
            worst = std::max(worst, std::trunc(double(delta[i]) * 1000 / maxSpeed));
        }
        T = (worst + 1) / 1000;
    }
    T = limitByAcceleration(T, delta, m_encMaxAccel, accel, jerk);
    return toMilliseconds(T);
}

// ----------------------------------------------------------------- planners

// The group-A move never moves the peripheral axes: their slots keep the
// commanded base, whatever the target's form left in them.
EncoderVector Motion::robotTarget(const EncoderVector &enc) const
{
    EncoderVector r = enc;
    for (int i = Layout().firstPeriphAxis; i < 8; ++i)
        r.values[i] = m_encStartA.values[i];
    return r;
}

int16_t Motion::planGroupA(const MoveTarget &t, uint8_t flags, double value, double accel,
                           double jerk)
{
    const bool absolute = (flags & kAbsolute) != 0;
    if (host().Mode() == 3) {
        m_iPendingEndA = 1;
        SetStatusA(MOVE_IDLE);
        return 0;
    }
    EncoderVector encTarget;
    if (t.form == MoveTarget::Encoders) {
        encTarget = robotTarget(absolute ? t.encoders : m_encStartA + t.encoders);
        // Only an idle group may end at once: a group whose control is off or
        // that is moving falls through to the checks below and is refused.
        if (m_byStatusA == MOVE_IDLE && encTarget == m_encActual) {
            m_iPendingEndA = 1;
            return 0;
        }
    }

    m_sLastResult = 0;
    m_pathRefusedAxis = 0;
    if (m_byStatusA == MOVE_CONTROL_OFF)
        return m_sLastResult = errors::kControlOff;
    if (m_byStatusA != MOVE_IDLE)
        return m_sLastResult = errors::kMotionInProgress;

    if (flags & kTimeGiven) {
        if (!(value > 0))
            return m_sLastResult = errors::kInvalidTimeDuration;
    } else if (!(value >= 0.001 && value <= 1)) {
        return m_sLastResult = errors::kInvalidVelocity;
    }
    if (!(m_dAccelA > 0 && m_dAccelA <= 1))
        return m_sLastResult = errors::kInvalidAcceleration;
    if (!(m_dJerkA > 0 && m_dJerkA <= 1))
        return m_sLastResult = errors::kInvalidJerk;

    JointVector joints;
    XYZVector pose;
    EncoderVector enc;
    switch (t.form) {
    case MoveTarget::Joints:
        joints = absolute ? t.joints : m_jntStartA + t.joints;
        pose = XYZVector::FromJoints(joints);
        enc = joints.ToEncoders();
        break;
    case MoveTarget::Pose:
        pose = absolute ? t.pose : m_xyzStartA + t.pose;
        // A straight line keeps the arm it starts in: the solution nearest
        // where the group stands. A joint move goes to the joints the points
        // windows show for the pose.
        joints = t.interpolation == MOVE_LINEAR ? InverseKinematicsFrom(pose, m_jntStartA)
                                                : InverseKinematicsOf(pose);
        enc = joints.ToEncoders();
        break;
    case MoveTarget::Encoders:
        enc = encTarget;
        joints = enc.ToJoints();
        pose = XYZVector::FromJoints(joints);
        break;
    }
    m_encTargetA = robotTarget(enc);
    m_jntTargetA = joints;
    m_xyzTargetA = pose;
    const bool linear = t.interpolation == MOVE_LINEAR;
    if (linear) {
        m_xyzDeltaA = pose - m_xyzStartA;
        shortTurns(m_xyzDeltaA, pose, m_xyzStartA);
        if (const int16_t refused = refuseElbowChange())
            return m_sLastResult = refused;
    }
    else if (t.interpolation == MOVE_JOINT)
        m_jntDeltaA = joints - m_jntStartA;
    else
        m_encDeltaA = m_encTargetA - m_encStartA;

    const uint8_t durationFlags = flags | kAbsolute;
    auto minimum = [&](double speed) {
        return linear ? LinearMoveTime(pose, durationFlags, speed, speed, accel, jerk,
                                       t.form != MoveTarget::Pose ? &enc : nullptr)
                      : GroupAMoveTime(m_encTargetA, durationFlags, speed, accel, jerk);
    };
    m_dDurationA = (flags & kTimeGiven) ? value : minimum(value) / 1000.0;
    m_dAccelA = accel;
    m_dJerkA = jerk;
    if ((flags & kTimeGiven) && minimum(1) / 1000.0 > value)
        return errors::kInvalidTimeDuration;
    m_byMoveKindA = linear ? 1 : (t.interpolation == MOVE_ENCODER ? 2 : 0);

    if (const int16_t deferred = DeferredError.exchange(0))
        return m_sLastResult = deferred;
    if (linear && PassesNearBase(m_xyzStartA, pose))
        return m_sLastResult = errors::kPathNearBase;
    if (linear) {
        // A pose has no joints of its own: the line ends in the ones it
        // runs into. Taught joints or encoders are where it must end.
        const JointVector taught = joints;
        const bool taughtInJoints = t.form != MoveTarget::Pose;
        if (const int16_t refused =
                checkPath(MOVE_LINEAR, taughtInJoints ? &taught : nullptr, !(flags & kTimeGiven)))
            return m_sLastResult = refused;
    }
    return StartMovementA(t.interpolation);
}

// An arm that an object stopped may move only out of it: a move whose first
// set-points go deeper in is refused before it is announced, as the tick
// would stop it at once. The set-points are those the tick commands, until
// the tool has moved a millimetre (past that the tick judges on its own).
int16_t Motion::refuseStartIntoObject(uint8_t type)
{
    if (IsJogging() || !m_bObjectStopA)
        return 0;
    constexpr double kFirstStretch = 0.001; // [m]
    constexpr int kLongestWalk = 1000;      // [ticks]
    const int16_t pending = DeferredError.exchange(0);
    const XYZVector start = XYZVector::FromJoints(m_jntStartA);
    JointVector joints = m_jntStartA;
    EncoderVector before = m_encSetPoint;
    int16_t refused = 0;
    for (int k = 1; k <= kLongestWalk && refused == 0; ++k) {
        const double time = std::min(k * m_dTickPeriod, m_dDurationA);
        const double s = m_pProfileA->Evaluate(time).position;
        EncoderVector next;
        if (type == MOVE_JOINT) {
            joints = m_jntStartA + m_jntDeltaA.Scale(s);
            next = joints.ToEncoders();
        } else if (type == MOVE_LINEAR || type == MOVE_CIRCLE) {
            joints = PathJoints(type == MOVE_LINEAR ? LinePose(s) : CirclePose(s), joints);
            if (DeferredError.load() != 0)
                break; // the planner's own walk speaks for such a path
            next = joints.ToEncoders();
        } else {
            next = m_encStartA + m_encDeltaA.Scale(s);
            joints = next.ToJoints();
        }
        next.SetPeripheralPart(m_perSetPoint);
        if (next != before && !host().SetPointAllowed(next)) {
            int64_t largest = -1; // [encoder counts]
            for (int i = 0; i < usedAxes(); ++i) {
                const int64_t step = std::llabs(int64_t(next.values[i]) - m_encStartA.values[i]);
                if (step > largest) {
                    largest = step;
                    m_pathRefusedAxis = uint8_t(i + 1);
                }
            }
            refused = errors::kCollision;
        }
        before = next;
        if (time >= m_dDurationA
            || XYZVector::PositionDistance(XYZVector::FromJoints(joints), start) >= kFirstStretch)
            break;
    }
    DeferredError.store(pending);
    return refused;
}

int16_t Motion::StartMovementA(uint8_t type)
{
    if (const int16_t deferred = DeferredError.exchange(0))
        return m_sLastResult = deferred;

    int64_t delta[8] = {};
    bool moves = false;
    for (int i = 0; i < usedAxes(); ++i) {
        delta[i] = absDelta(m_encTargetA.values[i], m_encStartA.values[i]);
        moves = moves || delta[i] != 0;
    }
    if (!moves) {
        if (!IsJogging())
            m_iPendingEndA = 1;
        return 0;
    }
    // An infinite duration (a speed of 0) would pass the profile's own test
    // and give a move that never ends.
    if (!IsFinite(m_dDurationA) || m_pProfileA->Init(m_dDurationA, m_dAccelA, m_dJerkA) != 0)
        return m_sLastResult = errors::kInvalidMoveDuration;
    const double T = m_dDurationA;
    if (type != MOVE_CIRCLE) {
        for (int i = 0; i < usedAxes(); ++i)
            if (std::floor(double(delta[i]) / T + 0.5) > m_encMaxSpeed.values[i]) {
                m_pathRefusedAxis = uint8_t(i + 1);
                return m_sLastResult = errors::kExcessiveSpeed;
            }
    }
    if (type == MOVE_LINEAR) {
        const JointVector d = m_jntTargetA - m_jntStartA;
        if (Layout().systemType == 100)
            m_bKeepWrist100 = std::fabs(d.values[5] + d.values[4] + d.values[0]) < 0.00001;
        else
            m_bKeepRoll = std::fabs(m_xyzDeltaA.roll + d.values[0]) < 0.00001;
    }
    m_sPeriodAtStart = m_sPCPeriod;

    double distance = 0; // [m]
    if (type == MOVE_CIRCLE) {
        const double radius = XYZVector::PositionDistance(m_xyzStartA, m_xyzCircle[2]);
        distance = radius * std::fabs(m_dCircle[0]);
    } else {
        distance = XYZVector::PositionDistance(m_xyzTargetA, m_xyzStartA);
    }
    if (const int16_t refused = refuseStartIntoObject(type))
        return m_sLastResult = refused;
    m_startNotice.pending = 1;
    m_startNotice.gripperMove = m_iGripperMoveA;
    m_startNotice.speed = distance / T;
    m_startNotice.time = T;

    if (!IsJogging())
        m_iPendingEndA = 1;
    SetStatusA(type);
    return 0;
}

int16_t Motion::MoveJointToJoints(const JointVector &target, uint8_t flags, double value,
                                  double accel, double jerk)
{
    MoveTarget t;
    t.form = MoveTarget::Joints;
    t.interpolation = MOVE_JOINT;
    t.joints = target;
    return planGroupA(t, flags, value, accel, jerk);
}

int16_t Motion::MoveJointToXYZ(const XYZVector &target, uint8_t flags, double value, double accel,
                               double jerk)
{
    MoveTarget t;
    t.form = MoveTarget::Pose;
    t.interpolation = MOVE_JOINT;
    t.pose = target;
    return planGroupA(t, flags, value, accel, jerk);
}

int16_t Motion::MoveJointToEncoders(const EncoderVector &target, uint8_t flags, double value,
                                    double accel, double jerk)
{
    MoveTarget t;
    t.form = MoveTarget::Encoders;
    t.interpolation = MOVE_ENCODER;
    t.encoders = target;
    return planGroupA(t, flags, value, accel, jerk);
}

int16_t Motion::MoveLinearToJoints(const JointVector &target, uint8_t flags, double value,
                                   double accel, double jerk)
{
    MoveTarget t;
    t.form = MoveTarget::Joints;
    t.interpolation = MOVE_LINEAR;
    t.joints = target;
    return planGroupA(t, flags, value, accel, jerk);
}

int16_t Motion::MoveLinearToXYZ(const XYZVector &target, uint8_t flags, double value, double accel,
                                double jerk)
{
    MoveTarget t;
    t.form = MoveTarget::Pose;
    t.interpolation = MOVE_LINEAR;
    t.pose = target;
    return planGroupA(t, flags, value, accel, jerk);
}

int16_t Motion::MoveLinearToEncoders(const EncoderVector &target, uint8_t flags, double value,
                                     double accel, double jerk)
{
    MoveTarget t;
    t.form = MoveTarget::Encoders;
    t.interpolation = MOVE_LINEAR;
    t.encoders = target;
    return planGroupA(t, flags, value, accel, jerk);
}

int16_t Motion::MoveCircular(const XYZVector &target, const XYZVector &via, uint8_t flags,
                             double value, double accel, double jerk, const EncoderVector *taught)
{
    if (host().Mode() == 3) {
        m_iPendingEndA = 1;
        SetStatusA(MOVE_IDLE);
        return 0;
    }
    if (const int16_t deferred = DeferredError.exchange(0))
        return m_sLastResult = deferred;
    m_sLastResult = 0;
    m_pathRefusedAxis = 0;
    if (m_byStatusA == MOVE_CONTROL_OFF)
        return m_sLastResult = errors::kControlOff;
    if (m_byStatusA != MOVE_IDLE)
        return m_sLastResult = errors::kMotionInProgress;
    const bool absolute = (flags & kAbsolute) != 0;
    const XYZVector end = absolute ? target : m_xyzStartA + target;
    const XYZVector through = absolute ? via : m_xyzStartA + via;

    if (!IsRobotHomed())
        return errors::kRobotNotHomed;
    m_xyzCircle[3] = through;
    CircleGeometry circle;
    if (CircleThroughThreePoints(m_xyzStartA, through, end, circle, &host()) != 0)
        return m_sLastResult = errors::kNoCircularPath;
    m_xyzCircle[0] = circle.radius;
    m_xyzCircle[1] = circle.perpendicular;
    m_xyzCircle[2] = circle.centre;
    m_dCircle[0] = circle.sweep;

    m_jntTargetA = InverseKinematicsFrom(end, m_jntStartA);
    m_encTargetA = robotTarget(m_jntTargetA.ToEncoders());
    m_xyzTargetA = end;
    m_dCircle[1] = shortTurn(end.roll, m_xyzStartA.roll);
    m_dCircle[2] = shortTurn(end.pitch, m_xyzStartA.pitch);
    m_dCircle[3] = Layout().systemType == 100 ? shortTurn(end.yaw, m_xyzStartA.yaw) : 0;

    const double radius = XYZVector::PositionDistance(m_xyzStartA, circle.centre);
    const double length = radius * std::fabs(circle.sweep); // [m]
    double T = 0;
    if (flags & kTimeGiven) {
        T = value;
        if (length / (m_dMaxLinearSpeed * 1.2) > T)
            return errors::kInvalidTimeDuration;
    } else if (flags & kLinearSpeed) {
        const double v = value * 1.2 / 1000; // [m/s]
        if (m_dMaxLinearSpeed < v)
            return errors::kInvalidVelocity;
        T = length / v;
    } else {
        T = length / (value * m_dMaxLinearSpeed * 1.2);
    }
    m_dDurationA = T;
    m_xyzDeltaA = end - m_xyzStartA;
    shortTurns(m_xyzDeltaA, end, m_xyzStartA);
    if (const int16_t refused = refuseElbowChange())
        return m_sLastResult = refused;
    m_dAccelA = accel;
    m_dJerkA = jerk;
    m_byMoveKindA = 1;
    if (const int16_t deferred = DeferredError.exchange(0))
        return m_sLastResult = deferred;
    // A path speed or a time is the user's: only a speed fraction is slowed.
    const bool maySlow = !(flags & (kTimeGiven | kLinearSpeed));
    // A target taught in encoders or joints is where the circle ends, not
    // the solution of its pose nearest the start.
    if (taught) {
        m_encTargetA = robotTarget(*taught);
        m_jntTargetA = m_encTargetA.ToJoints();
    }
    const JointVector taughtJoints = m_jntTargetA;
    if (const int16_t refused = checkPath(MOVE_CIRCLE, taught ? &taughtJoints : nullptr, maySlow))
        return m_sLastResult = refused;
    return StartMovementA(MOVE_CIRCLE);
}

XYZVector Motion::CirclePose(double s) const
{
    const double theta = m_dCircle[0] * s;
    XYZVector p = (m_xyzCircle[2] + m_xyzCircle[0].Scale(std::cos(theta)))
                  + m_xyzCircle[1].Scale(std::sin(theta));
    p.pitch = m_xyzStartA.pitch + s * m_dCircle[2];
    p.roll = m_xyzStartA.roll + s * m_dCircle[1];
    if (Layout().systemType == 100)
        p.yaw = m_xyzStartA.yaw + s * m_dCircle[3];
    XYZVector::PropagateSide(m_xyzStartA, p);
    return p;
}

XYZVector Motion::LinePose(double s) const
{
    XYZVector p = m_xyzStartA + m_xyzDeltaA.Scale(s);
    XYZVector::PropagateSide(m_xyzStartA, p);
    return p;
}

JointVector Motion::PathJoints(const XYZVector &pose, const JointVector &previous) const
{
    if (Layout().systemType == 141) {
        ArmConfiguration target;
        target.FromJoints(m_jntTargetA);
        return JointVector::FromXYZScara(pose, target.Side());
    }
    JointVector joints = previous;
    joints.FromXYZNearest(pose, previous);
    return joints;
}

int16_t Motion::CheckPathPoint(const XYZVector &pose, const JointVector &joints, uint8_t &axis,
                               const XYZVector *before) const
{
    axis = 0;
    if (!InsideCartesianBounds(pose)) {
        // A joint move may leave the tool point outside: a path from there
        // may only come back. A set-point that stands where the one before
        // stood (the first of a path) counts as coming back. The one before
        // is its pose on the path: the pose of its whole counts lies off the
        // path by their rounding, more than a slow start comes in a tick.
        if (!before)
            return errors::kOutsideCartesianWorkspace;
        const XYZVector &last = *before;
        const double now = OutsideCartesianBounds(pose);
        const double then = OutsideCartesianBounds(last);
        const double moved = std::sqrt((pose.x - last.x) * (pose.x - last.x)
                                       + (pose.y - last.y) * (pose.y - last.y)
                                       + (pose.z - last.z) * (pose.z - last.z)); // [m]
        constexpr double kStill = 1e-7; // [m] rounding of the joints' counts
        if (!(now < then || (moved < kStill && now <= then + kStill)))
            return errors::kOutsideCartesianWorkspace;
    }
    if (const int16_t limit = CheckJointLimits(joints)) {
        axis = uint8_t(std::abs(limit));
        return errors::kOutsideJointWorkspace;
    }
    return 0;
}

namespace {

// Path checks: how far a path may be slowed before it counts as too fast,
// and the joint differences that count as another solution of a pose.
constexpr int kSlowDownSteps = 8;
constexpr double kLongestSlowDown = 20;  // [times the planned duration]
constexpr double kSameJoint = 0.001;     // [rad]
constexpr double kSideOfSingular = 1e-4; // [rad] off the singular value

// The axis number a user knows (1-based, encoder order) of a joint slot.
uint8_t AxisOfJoint(int slot)
{
    if (Layout().systemType == 100 && (slot == 3 || slot == 4))
        return uint8_t(slot == 3 ? 5 : 4); // B is the pitch slot, R the roll slot
    return uint8_t(slot + 1);
}

// The joints whose zero is a singular position of the arm: the stretched
// elbow and the straight wrist. Type 141 has neither.
constexpr int kSingularSlots[2] = {2, 3};

double SingularOffset(const JointVector &j, int slot)
{
    return slot == 2 ? std::remainder(j.values[2], kTwoPi) : j.values[slot];
}

} // namespace

// A path between the two elbows of the arm passes the stretched elbow: the
// pose difference refuses it, and the refusal names the elbow's axis.
int16_t Motion::refuseElbowChange()
{
    int16_t expected = errors::kKinematicsConfiguration;
    if (Layout().systemType == 141 || !DeferredError.compare_exchange_strong(expected, 0))
        return 0;
    m_pathRefusedAxis = AxisOfJoint(2);
    return errors::kArmAngleAtAxis3;
}

// The whole path is walked before the move starts, set-point by set-point
// exactly as the tick will command it: a path that leaves the limits or the
// workspace, passes a singular position, changes the arm's configuration or
// needs an axis above its top speed is refused before anything moves, and
// the refusal names the axis. A speed fraction is slowed instead, within
// bounds, so that no axis exceeds its top speed.
int16_t Motion::checkPath(uint8_t type, const JointVector *taught, bool maySlow)
{
    m_pathRefusedAxis = 0;
    const uint8_t system = Layout().systemType;
    // Only the arms with inverse kinematics have joints along a path.
    if (system != 100 && system != 141)
        return 0;
    const int16_t pending = DeferredError.exchange(0);
    const double planned = m_dDurationA;
    int16_t code = 0;
    for (int step = 0;; ++step) {
        double worst = 0; // [top speed]
        uint8_t worstAxis = 0;
        JointVector end;
        code = walkPath(type, taught, worst, worstAxis, end);
        if (code != 0)
            break;
        if (worst <= 1) {
            if (!taught) {
                m_jntTargetA = end;
                m_encTargetA = robotTarget(end.ToEncoders());
            }
            break;
        }
        const double slower = m_dDurationA * worst * 1.01;
        if (!maySlow || step == kSlowDownSteps || slower > planned * kLongestSlowDown) {
            m_dDurationA = planned;
            m_pathRefusedAxis = worstAxis;
            code = errors::kExcessiveSpeed;
            break;
        }
        m_dDurationA = slower;
    }
    DeferredError.store(pending);
    return code;
}

// One walk of the path at the planned duration. Returns the refusal, or 0
// with the largest speed of any axis against its top speed, and the joints
// the path ends in.
int16_t Motion::walkPath(uint8_t type, const JointVector *taught, double &worst, uint8_t &worstAxis,
                         JointVector &end)
{
    MotionProfile profile;
    // A duration the profile refuses is refused by the start of the move.
    if (!IsFinite(m_dDurationA) || profile.Init(m_dDurationA, m_dAccelA, m_dJerkA) != 0)
        return 0;
    const int robot = std::min<int>(Layout().firstPeriphAxis, 6);
    const double tick = m_dTickPeriod; // [s]
    auto poseAt = [&](double s) { return type == MOVE_CIRCLE ? CirclePose(s) : LinePose(s); };
    auto refuse = [&](int16_t code, uint8_t axis) {
        m_pathRefusedAxis = axis;
        DeferredError.store(0);
        return code;
    };
    // Each axis's speed, and its change from the tick before, against its
    // top speed and acceleration: near a singular position a path at an
    // even pace asks the joints for far more acceleration than the ends of
    // the move show. Slowing by a factor divides the speeds by it and the
    // accelerations by its square.
    EncoderVector lastStep; // [encoder counts per tick], standing before the start
    auto rate = [&](const EncoderVector &from, const EncoderVector &to) {
        for (int i = 0; i < robot; ++i) {
            const int64_t step = int64_t(to.values[i]) - from.values[i];
            const double perSecond =
                std::floor(double(std::llabs(step)) / tick + 0.5); // [encoder counts / s]
            double r = perSecond / std::max<int32_t>(m_encMaxSpeed.values[i], 1);
            // A count of rounding either way in each of the two steps is no
            // acceleration of the path.
            const double change =
                std::max(0.0, std::fabs(double(step - lastStep.values[i])) - 2); // [counts]
            const double topChange =
                std::max(1.0, double(m_encMaxAccel.values[i])) * tick * tick; // [counts]
            r = std::max(r, std::sqrt(change / topChange));
            lastStep.values[i] = int32_t(step);
            if (r > worst) {
                worst = r;
                worstAxis = uint8_t(i + 1);
            }
        }
    };

    const bool watched = Layout().systemType == 100;
    double nearest[2] = {HUGE_VAL, HUGE_VAL}; // [rad] closest approach to the singular value
    int side[2] = {};
    bool crossed[2] = {};
    JointVector joints = m_jntStartA;
    EncoderVector encoders = m_encStartA;
    XYZVector lastPose = m_xyzStartA; // the path's pose of the set-point before
    const double T = m_dDurationA;
    double time = 0; // [s], as the tick counts it
    do {
        const XYZVector pose = poseAt(profile.Evaluate(time).position);
        if (DeferredError.load() != 0)
            return refuse(errors::kKinematicsConfiguration, 0);
        joints = PathJoints(pose, joints);
        if (DeferredError.load() != 0)
            return refuse(errors::kOutsideCartesianWorkspace, 0);
        uint8_t axis = 0;
        if (const int16_t code = CheckPathPoint(pose, joints, axis, &lastPose))
            return refuse(code, axis);
        lastPose = pose;
        const EncoderVector next = joints.ToEncoders();
        rate(encoders, next);
        encoders = next;
        for (int k = 0; k < 2 && watched; ++k) {
            const double v = SingularOffset(joints, kSingularSlots[k]);
            nearest[k] = std::min(nearest[k], std::fabs(v));
            const int now = v > kSideOfSingular ? 1 : (v < -kSideOfSingular ? -1 : 0);
            if (now != 0) {
                crossed[k] = crossed[k] || (side[k] != 0 && side[k] != now);
                side[k] = now;
            }
        }
        time += tick;
    } while (!(T < time));

    end = PathJoints(poseAt(1), joints);
    if (DeferredError.load() != 0)
        return refuse(errors::kOutsideCartesianWorkspace, 0);
    const JointVector &goal = taught ? *taught : end;
    // The move ends where it was taught, in the configuration it ran in: a
    // path that arrives in another solution would turn the wrist at the end.
    for (int i = 0; i < 6; ++i)
        if (std::fabs(end.values[i] - goal.values[i]) > kSameJoint)
            return refuse(errors::kArmAngleAtAxis3, AxisOfJoint(i));
    for (int k = 0; k < 2 && watched; ++k) {
        const int slot = kSingularSlots[k];
        const double zone = m_dSingularity;
        const bool endsInside = std::fabs(SingularOffset(m_jntStartA, slot)) < zone
                                || std::fabs(SingularOffset(goal, slot)) < zone;
        if (crossed[k] || (nearest[k] < zone && !endsInside))
            return refuse(errors::kArmAngleAtAxis3, AxisOfJoint(slot));
    }
    // The tick that ends the move puts the set-points on the target, where
    // the arm then stands: a taught target's own counts, which its joints
    // may round back to a count off.
    const EncoderVector last = taught ? m_encTargetA : robotTarget(goal.ToEncoders());
    rate(encoders, last);
    rate(last, last);
    return 0;
}

int16_t Motion::MoveGroupB(const PeriphVector &target, uint8_t flags, double value, double accel,
                           double jerk)
{
    m_pathRefusedAxis = 0;
    if (m_wConnectedPeriphMask == 0)
        return errors::kPeripheralConfiguration;
    if (host().Mode() == 3) {
        m_iPendingEndB = 1;
        SetStatusB(MOVE_IDLE);
        return 0;
    }
    m_sLastResult = 0;
    if (m_byStatusB == MOVE_CONTROL_OFF)
        return m_sLastResult = errors::kControlOff;
    if (m_byStatusB != MOVE_IDLE)
        return m_sLastResult = errors::kMotionInProgress;
    m_byFlagsB = flags & MoveParameters::kGroupBFlag;

    m_perTargetB = (flags & kAbsolute) ? target : m_perStartB + target;
    m_perDeltaB = m_perTargetB - m_perStartB;
    bool moves = false;
    for (int i = 0; i < Layout().periphAxisCount && i < 8; ++i)
        moves = moves || m_perDeltaB.values[i] != 0;
    if (!moves) {
        m_iPendingEndB = 1;
        return 0;
    }
    const uint8_t durationFlags = flags | kAbsolute;
    double T = 0;
    if (flags & kTimeGiven) {
        T = value;
        if (GroupBMoveTime(m_perTargetB, durationFlags, 1, accel, jerk) / 1000.0 > T)
            return m_sLastResult = errors::kInvalidTimeDuration;
    } else {
        T = GroupBMoveTime(m_perTargetB, durationFlags, value, accel, jerk) / 1000.0;
    }
    m_dDurationB = T;
    if (!IsFinite(T) || m_pProfileB->Init(m_dDurationB, m_dAccelB, m_dJerkB) != 0)
        return m_sLastResult = errors::kInvalidMoveDuration;
    // A refusal names the axis by its number in the cell, 7 for the first
    // peripheral axis of a six-axis arm.
    const KinematicsLayout &l = Layout();
    if (ArePeripheralsHomed()) {
        if (const int16_t n = CheckPeriphLimits(m_perTargetB)) {
            m_pathRefusedAxis = uint8_t(l.firstPeriphAxis + std::abs(n));
            return m_sLastResult = errors::kOutsideEncoderWorkspace;
        }
    }
    for (int i = 0; i < l.periphAxisCount && l.firstPeriphAxis + i < 8; ++i) {
        const double d = std::fabs(double(m_perDeltaB.values[i]));
        if (std::floor(d / T + 0.5) > m_encMaxSpeed.values[l.firstPeriphAxis + i]) {
            m_pathRefusedAxis = uint8_t(l.firstPeriphAxis + i + 1);
            return m_sLastResult = errors::kExcessiveSpeed;
        }
    }
    host().Trace(4, "Start movement group B");
    m_sPeriodAtStart = m_sPCPeriod;
    m_iPendingEndB = 1;
    SetStatusB(MOVE_ENCODER);
    return 0;
}
