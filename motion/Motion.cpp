/*
 * Keeps the state of the motion object: set points, measured positions, status bytes, homed mask
 * and limits for the robot axes (group A), the peripheral axes (group B) and the independent axes.
 * Reset brings this state to a common start and loads the configured limits, UpdateActualPositions
 * refreshes the measured side, and the queries compare the two. End-of-motion queries clear the
 * flag they report, so asking changes the state. The limit checks return 0 for acceptance and
 * otherwise a signed number, and reachable combines them with the inverse kinematics. Layout,
 * encoder scale and axis types live in the shared Kinematics() state, not in the object.
 */
#include "motion/Motion.h"

#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Clears the axis types in the shared state, so constructing an object affects whoever reads that
// state. Slots from noOfAxis up keep their values.
MotionBase::MotionBase()
{
    KinematicsState &k = Kinematics();
    for (int i = 0; i < k.layout.noOfAxis && i < 8; ++i)
        k.axisType[i] = 0;
}

Motion::Motion(MotionHost *host, ControllerLink *link)
    : m_host(host)
    , m_link(link)
{
    m_liLastTick = this->host().HighResCounter();
    m_pProfileA = new MotionProfile();
    m_pProfileB = new MotionProfile();
    // The trailing parentheses null the eight pointers; Reset deletes each entry before replacing
    // it, which needs null on the first pass.
    m_ppProfileC = new MotionProfile *[8]();
    m_sPCPeriod = 60;
    m_sPeriodAtStart = 16;
    m_wHomedMask = 0;
    m_sImpactAxis = 0;
    // Gives the status bytes a defined value before Reset moves them into the previous-status
    // fields, so those start at 255.
    SetStatusAll(255);
    Reset();
    m_encPrevSetPoint = EncoderVector();
    m_perPrevSetPoint = PeriphVector();
    for (int i = 0; i < 8; ++i) {
        m_avPrevSetPointC[i] = AxisValue();
        m_avPrevSetPointE[i] = AxisValue();
        m_bManualC[i] = 0;
    }
    m_bManualA = m_bManualB = 0;
    m_sJawPercent = 0;
    m_sGripperTicks = 0;
    // Comes after Reset, whose conversions may have left a code in the shared error cell.
    SetDeferredError(0);
}

// The profiles belong to this object; the host and the link do not and are left alone.
Motion::~Motion()
{
    delete m_pProfileA;
    delete m_pProfileB;
    for (int i = 0; i < 8; ++i)
        delete m_ppProfileC[i];
    delete[] m_ppProfileC;
}

// Stores the pointers without taking ownership, so both objects must outlive their use here. Null
// selects the idle host or the idle link.
void Motion::SetHost(MotionHost *host, ControllerLink *link)
{
    m_host = host;
    m_link = link;
}

// Function-local so that a motion object built during static
// initialisation finds them constructed.
MotionHost &Motion::host() const
{
    static IdleMotionHost idle;
    return m_host ? *m_host : idle;
}

ControllerLink &Motion::link() const
{
    static NoControllerLink idle;
    return m_link ? *m_link : idle;
}

void Motion::Reset()
{
    KinematicsLayout &l = Kinematics().layout;
    l.independentAxisCount = uint8_t(l.noOfAxis - l.firstIndependentAxis);
    for (uint8_t i = 0; i < 8; ++i) {
        m_byStatusC[i] = 255;
        m_dTimeC[i] = 0;
        // Deleting null is harmless, so the same loop serves the constructor and later resets.
        delete m_ppProfileC[i];
        m_ppProfileC[i] = new MotionProfile();
        m_avActualC[i] = m_avSetPointC[i] = m_avStartC[i] = m_avTargetC[i] = AxisValue(i, 0);
        m_avActualE[i] = m_avSetPointE[i] = m_avStartE[i] = m_avTargetE[i] = AxisValue(i, 0);
        m_avVelocityE[i] = AxisValue(i, 0);
    }
    // Joints and pose are derived from the encoder set point, so all three forms describe one
    // position. Start and target are then set equal to it, which leaves no distance to travel.
    m_encSetPoint = EncoderVector();
    m_jntSetPoint = m_encSetPoint.ToJoints();
    m_xyzSetPoint = XYZVector::FromJoints(m_jntSetPoint);
    m_jntStartA = m_jntTargetA = m_jntSetPoint;
    m_encStartA = m_encTargetA = m_encSetPoint;
    m_xyzStartA = m_xyzTargetA = m_xyzSetPoint;
    m_xyzDeltaA = XYZVector();
    m_jntDeltaA = JointVector();
    for (auto &c : m_xyzCircle)
        c = XYZVector();
    m_perSetPoint = m_perStartB = m_perTargetB = PeriphVector();
    for (double &d : m_dCircle)
        d = 0;

    // An empty control mask gives status 9, otherwise 0. The end-of-motion queries accept both as
    // finished, but IsRobotMoving compares positions only for 0.
    SetStatusAll(m_wControlMask == 0 ? 9 : 0);
    m_wImpactMask = 0;
    m_sImpactAxis = 0;
    m_bManualA = m_bManualB = 0;
    m_iManualMode0 = m_iManualMode1 = 0;
    LoadAxisParameters();
}

// Copies m_config into the working limits and rates and into the shared axis types. A changed
// configuration has no effect on these copies until this runs again. Encoder scales are not
// recomputed here.
void Motion::LoadAxisParameters()
{
    const MotionConfig &c = m_config;
    KinematicsState &k = Kinematics();
    for (int i = 0; i < 8; ++i) {
        const AxisConfig &a = c.axes[i];
        k.axisType[i] = a.axisType;
        m_encMaxSpeed.values[i] = a.maxSpeed;
        m_encMaxAccel.values[i] = a.maxAccel;
        m_encImpactDetect.values[i] = a.impactDetect;
        // encLimit2 is the upper bound and encLimit1 the lower one, as the limit checks use them.
        m_encLimitHigh.values[i] = a.encLimit2;
        m_encLimitLow.values[i] = a.encLimit1;
    }
    m_dGraspKoef = c.graspKoef;
    m_iBuffers = c.buffers;
    m_dAccelA = c.accelA;
    m_dJerkA = c.accelAccelA;
    m_dAccelB = c.accelB;
    m_dJerkB = c.accelAccelB;
    moveParameters.AccelFraction = c.accelA;
    moveParameters.JerkFraction = c.accelAccelA;
    m_dDurationA = c.totalTimeA;
    m_dMaxLinearSpeed = c.maxLinearSpeed;
    m_dMaxJointSpeed = c.maxJointSpeed;
    m_dSingularity = c.singularity * kPi / 180;
    for (int i = 0; i < 6; ++i) {
        m_jntLimitHigh.values[i] = c.jointLimitHigh[i] * kPi / 180;
        m_jntLimitLow.values[i] = c.jointLimitLow[i] * kPi / 180;
    }
}

// Derives counts per unit from the counts of a quarter turn. Bit 0 of the axis type picks the
// unit: 9000 counts give 100 per unit when it is set, about 5729.6 per radian when it is clear.
// The type is read now, so it must be set before this call; changing it later does not rescale the
// row.
void Motion::SetEncoderScale(uint8_t axis, int32_t noEnc90, int32_t horizPos)
{
    if (axis > 7)
        return;
    KinematicsState &k = Kinematics();
    EncoderScaleRow &row = k.scale[axis];
    row.countsPerUnit = (k.axisType[axis] & 1) ? noEnc90 / 90.0 : noEnc90 / (kPi / 2);
    row.unitsPerCount = 1 / row.countsPerUnit;
    row.horizPos = horizPos;
    row.zeroOffset = -horizPos;
}

int16_t Motion::GetAxisType(uint8_t axis) const
{
    return axis < 8 ? Kinematics().axisType[axis] : 0;
}

void Motion::SetAxisType(uint8_t axis, int16_t type)
{
    if (axis >= Layout().noOfAxis)
        return;
    Kinematics().axisType[axis] = type;
}

void Motion::UpdateActualPositions()
{
    // The history moves on only when the position last stored differs from the one before, so a
    // standing axis does not overwrite the older position with a copy. This must precede the new
    // reading below.
    if (m_encActual != m_encPrevActual) {
        m_encPrevPrevActual = m_encPrevActual;
        m_encPrevActual = m_encActual;
    }
    if (host().ControllerSimulated()) {
        if (host().Initialised() && host().Mode() == 1)
            host().ReportError(errors::kInvalidSimulationMode, 0, "Invalid simulation mode");
        // With a simulated controller the set point counts as reached at once and the position
        // error is cleared.
        m_encActual = m_encSetPoint;
        m_perActual = m_perSetPoint;
        m_encPosError = EncoderVector();
    } else {
        EncoderVector actual, posError;
        // Without a reply the last known position and error stay in place.
        if (link().LastReply(actual, posError)) {
            m_encActual = actual;
            m_encPosError = posError;
        }
    }
    // Peripheral and independent values are derived from m_encActual after either branch, so they
    // match the encoder vector.
    m_perActual = PeriphVector::FromEncoders(m_encActual);
    for (uint8_t k = 0; k < Layout().independentAxisCount; ++k)
        m_avActualC[k] = AxisValue::FromEncoders(k, m_encActual);
}

// Shifts each current status into its previous-status field before overwriting it. The m_byStatusE
// bytes are not touched.
void Motion::SetStatusAll(uint8_t status)
{
    SetStatusA(status);
    SetStatusB(status);
    for (int k = 0; k < 8; ++k) {
        m_byPrevStatusC[k] = m_byStatusC[k];
        m_byStatusC[k] = status;
    }
}

void Motion::SetStatusA(uint8_t status)
{
    m_byPrevStatusA = m_byStatusA;
    m_byStatusA = status;
}

void Motion::SetStatusB(uint8_t status)
{
    m_byPrevStatusB = m_byStatusB;
    m_byStatusB = status;
}

// Reading clears the code, so a second call returns 0 until a new error is stored.
int16_t Motion::TakeErrorCode()
{
    const int16_t code = m_sMotionError;
    m_sMotionError = 0;
    return code;
}

uint8_t Motion::TakeImpactAxis()
{
    const uint8_t axis = uint8_t(m_sImpactAxis & 0xff);
    m_sImpactAxis = 0;
    return axis;
}

// Looks at homing and groups A and B; the status of the independent axes does not count here.
int Motion::IsMoving() const
{
    return host().HomingActive() || isBusy(m_byStatusA) || isBusy(m_byStatusB);
}

int Motion::IsGroupABusy() const { return host().HomingActive() || isBusy(m_byStatusA); }

int Motion::IsGroupBBusy() const { return host().HomingActive() || isBusy(m_byStatusB); }

int Motion::IsRobotMoving() const
{
    // Tested before homing, so with status 9 or 255 the answer is 0 even while homing is active.
    if (m_byStatusA == 9 || m_byStatusA == 255)
        return 0;
    if (host().HomingActive() || m_byStatusA != 0)
        return 1;
    for (int i = 0; i < Layout().noDoF && i < 8; ++i) {
        // Status 0 alone does not mean arrival: each robot axis must be within its exactEpsilon of
        // the target. With target 1000, epsilon 50 and actual 1060 the robot still counts as
        // moving. The subtraction is 64-bit because two int32 values can differ by more than int32
        // holds.
        const int64_t d = int64_t(m_encActual.values[i]) - m_encTargetA.values[i];
        if (std::llabs(d) > m_config.axes[i].exactEpsilon)
            return 1;
    }
    return 0;
}

// Largest magnitude among the first `used` entries. It works in 64 bits because the magnitude of
// INT32_MIN does not fit in int32.
static int64_t spread(const EncoderVector &v, int used)
{
    int64_t m = 0;
    for (int i = 0; i < used; ++i)
        m = std::max<int64_t>(m, std::llabs(int64_t(v.values[i])));
    return m;
}

int Motion::IsStandingStill() const
{
    if (IsMoving())
        return 0;
    const int used = Layout().noOfAxis;
    EncoderVector d;
    // A difference too large for int32 saturates instead of wrapping to a small number that would
    // pass as standing still: 2000000000 against -2000000000 becomes 2147483647.
    for (int i = 0; i < used; ++i)
        d.values[i] = int32_t(std::clamp<int64_t>(
            int64_t(m_encActual.values[i]) - m_encSetPoint.values[i], INT32_MIN, INT32_MAX));
    for (int i = 0; i < 8; ++i)
        if (m_iEndlessPercent[i] != 0) {
            // An axis with a non-zero m_iEndlessPercent is taken out of the distance test, and the
            // loop stops at the first one. Its position error still counts below.
            d.values[i] = 0;
            break;
        }
    // Both the distance from the set point and the reported position error must stay within 10
    // counts.
    return spread(d, used) <= 10 && spread(m_encPosError, used) <= 10;
}

int Motion::AnyIndependentAxisMoving() const
{
    for (int i = 0; i < Layout().noOfAxis; ++i)
        if (m_iEndlessPercent[i] != 0)
            return 1;
    return 0;
}

// Reports a finished group A motion once, then clears the flag. While a gripper motion is pending
// the end is held back for IsEndOfGripperMotion, which clears both flags so that the same motion
// is not reported twice.
int Motion::IsEndOfMotionA()
{
    if (m_iGripperPending)
        return 0;
    if (m_iPendingEndA && (m_byStatusA == 0 || m_byStatusA == 9)) {
        m_iPendingEndA = 0;
        return 1;
    }
    return 0;
}

int Motion::IsEndOfMotionB()
{
    if (m_iPendingEndB && (m_byStatusB == 0 || m_byStatusB == 9)) {
        m_iPendingEndB = 0;
        return 1;
    }
    return 0;
}

int Motion::IsEndOfMotionE(uint8_t axis)
{
    if (axis > 7)
        return 0;
    if (m_iPendingEndE[axis] && (m_byStatusE[axis] == 0 || m_byStatusE[axis] == 9)) {
        m_iPendingEndE[axis] = 0;
        return 1;
    }
    return 0;
}

// Returns the lowest axis whose motion has ended and clears that axis's flag alone. Others that
// ended at the same time stay pending, so call again until -1 comes back.
int Motion::FindEndOfMotionAxis()
{
    for (uint8_t i = 0; i < 8; ++i)
        if (IsEndOfMotionE(i))
            return i;
    return -1;
}

int Motion::IsEndOfGripperMotion()
{
    // A search notifies its own end from the call that runs it.
    if (m_iJawSearch)
        return 0;
    // Unlike the other end queries, this one does not accept status 9.
    if (m_iGripperPending && m_byStatusA == 0) {
        m_iGripperPending = 0;
        m_iPendingEndA = 0;
        return 1;
    }
    return 0;
}

// Builds a mask of the slots below the first peripheral axis; with firstPeriphAxis 6 it is 0x3f,
// and all six bits must be set.
int Motion::IsRobotHomed() const
{
    const int n = Layout().firstPeriphAxis;
    const uint16_t bits = uint16_t((1u << n) - 1);
    return (m_wHomedMask & bits) == bits;
}

int Motion::ArePeripheralsHomed() const
{
    const KinematicsLayout &l = Layout();
    // Two peripheral axes starting at slot 6 give 3 << 6 = 0xC0. With no peripheral axes the mask
    // is 0 and the answer is true.
    const uint16_t bits = uint16_t(((1u << l.periphAxisCount) - 1) << l.firstPeriphAxis);
    return (m_wHomedMask & bits) == bits;
}

// The argument is either a group character or a plain slot number. The two cannot collide, since
// the characters' codes lie above 7; other values change nothing.
void Motion::ClearHomedFlags(uint8_t group)
{
    const KinematicsLayout &l = Layout();
    switch (group) {
    case '&':
        m_wHomedMask = 0;
        break;
    case 'A':
        m_wHomedMask &= uint16_t(~((1u << l.firstPeriphAxis) - 1));
        break;
    case 'B':
        m_wHomedMask &= uint16_t(~(((1u << l.periphAxisCount) - 1) << l.firstPeriphAxis));
        break;
    default:
        if (group < 8)
            m_wHomedMask &= uint16_t(~(1u << group));
        break;
    }
}

// The peripheral axes of some robot models count from one encoder limit.
static bool measuredFromLimit(uint8_t axis)
{
    return axis >= Layout().firstPeriphAxis && Kinematics().axisType[axis] == 1;
}

// Picks the limit that serves as zero for an axis measured from a limit: the lower one for the
// listed system types, the upper one for the rest.
static int32_t limitOrigin(const MotionConfig &c, uint8_t axis)
{
    switch (Layout().systemType) {
    case 55:
    case 71:
    case 90:
    case 92:
    case 100:
    case 141:
        return c.axes[axis].encLimit1;
    default:
        return c.axes[axis].encLimit2;
    }
}

// Converts thousandths of the axis unit to encoder counts. With 100 counts per unit and horizPos
// 500, 90000 becomes 9000 + 500 = 9500. For an axis measured from a limit the limit's own value is
// added first: with horizPos 0 and a limit of -2000, value 0 gives -2000 counts.
int32_t Motion::AxisValueToEncoder(uint8_t axis, double value) const
{
    if (axis > 7)
        return 0;
    const EncoderScaleRow &s = Kinematics().scale[axis];
    if (measuredFromLimit(axis))
        value += TruncToInt32(limitOrigin(m_config, axis) * 1000.0 * s.unitsPerCount);
    return TruncToInt32(value * s.countsPerUnit / 1000 + s.horizPos);
}

// Inverse of AxisValueToEncoder: 9500 counts give back 90000 in the same example. The limit term
// must stay identical in both methods or a round trip would shift. Both truncate toward zero, so a
// round trip can lose a fraction.
int32_t Motion::EncoderToAxisValue(uint8_t axis, int32_t encoder) const
{
    if (axis > 7)
        return 0;
    const EncoderScaleRow &s = Kinematics().scale[axis];
    int32_t r = TruncToInt32((double(encoder) - s.horizPos) * s.unitsPerCount * 1000);
    if (measuredFromLimit(axis))
        r -= TruncToInt32(limitOrigin(m_config, axis) * 1000.0 * s.unitsPerCount);
    return r;
}

// The sign tells the side: positive for a value above the high limit, negative for one below the
// low limit. High limits are tested first, so they win if both are violated.
int16_t Motion::CheckEncoderLimits(const EncoderVector &enc) const
{
    if (int n = enc.FirstAbove(m_encLimitHigh))
        return int16_t(n);
    if (int n = enc.FirstBelow(m_encLimitLow))
        return int16_t(-n);
    return 0;
}

// For these system types CheckJointLimits converts the joints to counts and tests the encoder
// limits; the configured joint angles are not used.
bool Motion::JointLimitsAreEncoderLimits(int16_t systemType)
{
    switch (systemType) {
    case 36:
    case 236:
    case 71:
    case 92:
    case 141:
    case 100:
        return true;
    default:
        return false;
    }
}

int16_t Motion::CheckJointLimits(const JointVector &joints) const
{
    if (JointLimitsAreEncoderLimits(Layout().systemType))
        return CheckEncoderLimits(joints.ToEncoders());
    JointVector high = m_jntLimitHigh, low = m_jntLimitLow;
    // The configured limits of the second and third joints are shifted by a quarter turn to match
    // the zero of the joint vector. A configured 130 degrees on the second joint becomes 40.
    high.values[1] -= kPi / 2;
    low.values[1] -= kPi / 2;
    high.values[2] += kPi / 2;
    low.values[2] += kPi / 2;
    if (int n = joints.FirstAbove(high))
        return int16_t(n);
    // Called with the roles swapped: a low limit above the joint means that the joint is below its
    // limit.
    if (int n = low.FirstAbove(joints))
        return int16_t(-n);
    return 0;
}

// Compares encoder counts. The result numbers the axis within the peripheral group, from 1, not by
// its slot.
int16_t Motion::CheckPeriphLimits(const PeriphVector &per) const
{
    const KinematicsLayout &l = Layout();
    for (int i = 0; i < l.periphAxisCount && l.firstPeriphAxis + i < 8; ++i)
        if (per.values[i] > m_encLimitHigh.values[l.firstPeriphAxis + i])
            return int16_t(i + 1);
    for (int i = 0; i < l.periphAxisCount && l.firstPeriphAxis + i < 8; ++i)
        if (per.values[i] < m_encLimitLow.values[l.firstPeriphAxis + i])
            return int16_t(-(i + 1));
    return 0;
}

int16_t Motion::CheckIndependentLimits(const AxisValue &av) const
{
    // A pending conversion error means the value may not be usable, so it is refused. The result 1
    // also stands for axis 0 above its high limit.
    if (DeferredError.load() != 0)
        return 1;
    // av.axis counts from the first independent axis: with that at slot 6, axis 1 is slot 7.
    const int slot = Layout().firstIndependentAxis + av.axis;
    if (slot > 7)
        return 1;
    if (av.value > m_encLimitHigh.values[slot])
        return int16_t(av.axis + 1);
    if (av.value < m_encLimitLow.values[slot])
        return int16_t(-(av.axis + 1));
    return 0;
}

// Returns 0 if a jog may stop at `stop`, else the refusal code, with the axis number when a joint
// caused it. A robot already outside the Cartesian bounds must be able to come back, so a stop
// that is still outside is accepted if it lies nearer to them than `here` and the joints allow it:
// 0.02 m outside is fine when starting from 0.05 m.
int16_t Motion::JogStopRefusal(const XYZVector &stop, const XYZVector &here,
                               const JointVector *from, uint8_t &axis) const
{
    axis = 0;
    int16_t refusal = 0;
    if (reachable(stop, from, true, &refusal, &axis))
        return 0;
    const double out = OutsideCartesianBounds(stop);
    if (out <= 0 || out >= OutsideCartesianBounds(here))
        return refusal;
    return reachable(stop, from, false, &refusal, &axis) ? 0 : refusal;
}

int Motion::IsXYZReachable(const XYZVector &pose, const JointVector *from) const
{
    return reachable(pose, from, true);
}

// Solves the pose and tests the joints; returns 1 if it can be reached. `from` selects the
// solution nearest to those joints, and `bounds` false skips the Cartesian limits; types 36, 236
// and 141 use neither. The two outputs may be null and are written only on refusal.
int Motion::reachable(const XYZVector &pose, const JointVector *from, bool bounds,
                      int16_t *refusal, uint8_t *axis) const
{
    const uint8_t type = Layout().systemType;
    // Only this test's own conversion decides; an earlier pending code is
    // put back for its own reporter.
    const int16_t pending = DeferredError.exchange(0);
    auto refuse = [pending, refusal, axis](int16_t code = errors::kOutsideCartesianWorkspace,
                                           int16_t limit = 0) {
        // Each way out must put the earlier code back, or the conversion tried here would erase or
        // replace an error not yet reported.
        DeferredError.store(pending);
        if (refusal)
            *refusal = code;
        if (axis)
            *axis = uint8_t(std::abs(limit));
        return 0;
    };
    JointVector joints;
    if (type == 36 || type == 236 || type == 141) {
        if (type == 141)
            joints = JointVector::FromXYZScara(pose, pose.config.Side());
        else
            joints.FromXYZ(pose);
        if (DeferredError.load() != 0)
            return refuse();
        if (const int16_t limit = CheckJointLimits(joints))
            return refuse(errors::kOutsideJointWorkspace, limit);
    } else {
        if (bounds && !InsideCartesianBounds(pose))
            return refuse();
        if (from)
            joints.FromXYZNearest(pose, *from);
        else
            joints.FromXYZ(pose);
        if (DeferredError.load() != 0)
            return refuse();
        // The stretched elbow (axis 3) is singular in every turn of the joint.
        if (std::fabs(std::remainder(joints.values[2], 2 * kPi)) < m_dSingularity)
            return refuse(errors::kArmAngleAtAxis3, 3);
        if (const int16_t limit = CheckJointLimits(joints))
            return refuse(errors::kOutsideJointWorkspace, limit);
    }
    DeferredError.store(pending);
    return 1;
}

bool Motion::InsideCartesianBounds(const XYZVector &pose) const
{
    const uint8_t type = Layout().systemType;
    if (type == 36 || type == 236 || type == 141)
        return true;
    const double r = pose.PositionLength();
    // The configured bounds are in mm and the pose in m.
    return !(r > m_config.rMax / 1000 || r < m_config.rMin / 1000 || pose.z > m_config.zMax / 1000
             || pose.z < m_config.zMin / 1000);
}

double Motion::OutsideCartesianBounds(const XYZVector &pose) const
{
    if (InsideCartesianBounds(pose))
        return 0;
    const double r = pose.PositionLength() * 1000; // [mm]
    const double z = pose.z * 1000;                // [mm]
    // At most one of the two excesses can be positive when the minimum lies below the maximum. A
    // pose 30 mm past rMax and 40 mm above zMax is hypot(30, 40) = 50 mm outside, returned as
    // 0.05.
    const double dr = std::max({0.0, r - m_config.rMax, m_config.rMin - r});
    const double dz = std::max({0.0, z - m_config.zMax, m_config.zMin - z});
    return std::hypot(dr, dz) / 1000;
}

// Tells whether a straight line comes closer to the base axis than rMin. For type 141 a change of
// elbow side decides instead.
int Motion::PassesNearBase(const XYZVector &from, const XYZVector &to) const
{
    if (Layout().systemType == 141)
        return from.config.Side() != to.config.Side();
    // The base axis is the vertical through the origin: the line's distance
    // from it is measured across it, in the horizontal plane. Measured in
    // space from the shoulder point, a line high above or below the shoulder
    // would pass straight over the base axis unrefused.
    const double a = std::hypot(from.x, from.y);
    const double b = std::hypot(to.x, to.y);
    const double d = std::hypot(to.x - from.x, to.y - from.y);
    // A purely vertical move has no horizontal line to measure, and d is a divisor below.
    if (d < 0.0001)
        return 0;
    // An end point on the base axis itself counts as too near, and would also make a divisor zero.
    if (a < 0.0001 || b < 0.0001)
        return 1;
    // Cosines of the triangle's angles at `to` and `from`. If either is not acute, the nearest
    // point of the line is an end point, which this test does not refuse.
    const double cosAlpha = (b * b + d * d - a * a) / (2 * b * d);
    const double cosBeta = (a * a + d * d - b * b) / (2 * a * d);
    if (!(cosAlpha > 0 && cosBeta > 0))
        return 0;
    // Height of the triangle over the line. From (0.3, 0.1) to (-0.3, 0.1) it is 0.1 m, too near
    // for an rMin of 150 mm. The max guards the root against a cosine rounded slightly above 1.
    const double h = b * std::sqrt(std::max(0.0, 1 - cosAlpha * cosAlpha));
    return h < m_config.rMin / 1000;
}

// Written as acceptance tests so that NaN is refused too.
int16_t Motion::CheckSpeedFraction(double x)
{
    return (x >= 0.001 && x <= 1) ? 0 : errors::kInvalidSpeedFraction;
}

int16_t Motion::CheckTime(double x)
{
    // Infinity passes x > 0, so it needs the separate finiteness test.
    return (x > 0 && IsFinite(x)) ? 0 : errors::kInvalidMoveDuration;
}

int16_t Motion::CheckFraction(double x) { return (x > 0 && x <= 1) ? 0 : errors::kInvalidFraction; }
