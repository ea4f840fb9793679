// Homing on the motion object with the simulated controller: an axis is
// homed at once, its count becoming 0, and SendSetPosit writes the home
// position of a group. The search procedures of the USB controller are the
// axis homing procedures' (they drive the real axes).
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

namespace {

// Bits(5, 7) gives 0x60. Negative positions are skipped, and an empty range gives 0.
uint16_t Bits(int from, int to) // [from, to)
{
    uint16_t mask = 0;
    for (int i = from; i < to && i < 16; ++i)
        if (i >= 0)
            mask = uint16_t(mask | (1u << i));
    return mask;
}

bool IsPeripheral(uint8_t axis)
{
    const KinematicsLayout &l = Layout();
    return axis >= l.firstPeriphAxis && axis < l.firstPeriphAxis + l.periphAxisCount;
}

} // namespace

// Homes one axis by declaring its present position to be count 0. The group is synced and made
// idle by the axis that completes it, not by the ones before. Returns 0 or an error code; an axis
// number beyond the layout is refused before any array is indexed.
int16_t Motion::HomeAxis(uint8_t axis)
{
    const KinematicsLayout &l = Layout();
    if (axis > 7 || axis >= l.noOfAxis)
        return errors::kAxisOutOfRange;
    link().SendMode(axis, 2);
    if (!host().ControllerSimulated())
        return errors::kInitialization; // the USB controller's procedures home it
    link().SendPosition(axis, 0);
    // The simulation's actual position follows the commanded one every tick:
    // both become the home.
    m_encActual.values[axis] = m_encSetPoint.values[axis] = 0;
    // The peripheral positions are held a second time. SyncGroupB copies m_perActual into the
    // set-point, so an old value left here would undo the home.
    if (IsPeripheral(axis)) {
        const int j = axis - l.firstPeriphAxis;
        m_perActual.values[j] = m_perSetPoint.values[j] = 0;
    }
    // Entered before the group is asked whether it is homed, so that this axis counts too.
    m_wHomedMask = uint16_t(m_wHomedMask | (1u << axis));
    m_wControlMask = uint16_t(m_wControlMask | (1u << axis));
    if (axis < l.firstPeriphAxis && IsRobotHomed()) {
        SyncGroupA();
        // Homing does not lift a status of control off; the group stays refused until control is
        // switched on.
        if (m_byStatusA != MOVE_CONTROL_OFF)
            SetStatusA(MOVE_IDLE);
    } else if (IsPeripheral(axis) && ArePeripheralsHomed()) {
        SyncGroupB();
        if (m_byStatusB != MOVE_CONTROL_OFF)
            SetStatusB(MOVE_IDLE);
    } else {
        SyncGroupC();
    }
    m_wImpactMask = 0xFFFF;
    // A gripperAxis of 0 means there is none; without that test homing axis 0 would reset the jaw
    // opening.
    if (l.gripperAxis != 0 && axis == l.gripperAxis)
        m_sJawPercent = 0;
    return 0;
}

// Declares a home position for both main groups ('&'), for one group ('A', 'B', 'C') or for a
// single axis 0 to 7. The group cases write the actual values first and then sync, because the
// sync methods copy from the actual values into set-point, start and target.
void Motion::SendSetPosit(uint8_t group)
{
    const KinematicsLayout &l = Layout();
    const uint16_t robot = Bits(0, l.firstPeriphAxis);
    const uint16_t periph = Bits(l.firstPeriphAxis, l.firstPeriphAxis + l.periphAxisCount);
    const uint16_t independent = Bits(l.firstIndependentAxis, 8);
    const bool online = host().Mode() == 1;
    switch (group) {
    case '&':
        if (online) {
            for (int j = 0; j < l.firstIndependentAxis && j < 8; ++j) {
                link().SendPosition(uint8_t(j), 0);
                link().WaitAcknowledged();
            }
        }
        // These two system types do not rest at count 0: their home is a pose given in joint
        // angles, which is converted to counts.
        if (l.systemType == 90 || l.systemType == 91) {
            JointVector rest;
            const double deg = kPi / 180;
            rest.values[1] = -90 * deg;
            rest.values[2] = 10 * deg;
            rest.values[3] = 70 * deg;
            rest.values[4] = 0.7576 * deg;
            m_encActual = rest.ToEncoders();
        } else {
            m_encActual = EncoderVector();
        }
        m_encSetPoint = m_encActual;
        m_perActual = m_perSetPoint = PeriphVector();
        for (int k = 0; k < 8; ++k)
            m_avActualC[k] = AxisValue(uint8_t(k), 0);
        SyncGroupA();
        SyncGroupB();
        // Independent axes are not marked homed here; case 'C' does that.
        m_wHomedMask = uint16_t(m_wHomedMask | robot | periph);
        break;
    case 'A':
        for (int n = 0; n < l.firstPeriphAxis && n < 8; ++n) {
            if (online)
                link().SendPosition(uint8_t(n), 0);
            m_encActual.values[n] = m_encSetPoint.values[n] = 0;
        }
        ReleaseGripperControl();
        SyncGroupA();
        m_wHomedMask = uint16_t(m_wHomedMask | robot);
        break;
    case 'B':
        for (int n = l.firstPeriphAxis; n < l.firstPeriphAxis + l.periphAxisCount && n < 8; ++n) {
            if (online)
                link().SendPosition(uint8_t(n), 0);
            m_encActual.values[n] = m_encSetPoint.values[n] = 0;
        }
        // Has to be cleared before SyncGroupB, which takes the peripheral set-point from it.
        m_perActual = m_perSetPoint = PeriphVector();
        SyncGroupB();
        m_wHomedMask = uint16_t(m_wHomedMask | periph);
        break;
    case 'C':
        for (int n = l.firstIndependentAxis; n < 8; ++n) {
            link().SendPosition(uint8_t(n), 0);
            m_encActual.values[n] = m_encSetPoint.values[n] = 0;
        }
        for (int k = 0; k < l.independentAxisCount && k < 8; ++k)
            m_avActualC[k] = AxisValue(uint8_t(k), 0);
        SyncGroupC();
        m_wHomedMask = uint16_t(m_wHomedMask | independent);
        break;
    default: {
        // The group letters have codes above 7, so they cannot be mistaken for an axis number; an
        // unknown letter is ignored.
        if (group > 7)
            return;
        const uint8_t a = group;
        m_encActual.values[a] = m_encSetPoint.values[a] = 0;
        // No group sync follows for a single axis, so start and target are zeroed by hand. The
        // other axes keep theirs.
        m_encStartA.values[a] = m_encTargetA.values[a] = 0;
        if (a < l.firstPeriphAxis) {
            // The joints and the pose depend on the whole arm, so they are computed again from all
            // the counts and not just from this axis.
            m_jntSetPoint = m_jntStartA = m_jntTargetA = m_encSetPoint.ToJoints();
            m_xyzSetPoint = m_xyzStartA = m_xyzTargetA = XYZVector::FromJoints(m_jntSetPoint);
            // Unlike HomeAxis, this turns a group with control off back to idle.
            if (m_byStatusA == MOVE_CONTROL_OFF)
                SetStatusA(MOVE_IDLE);
        } else if (IsPeripheral(a)) {
            const int j = a - l.firstPeriphAxis;
            m_perActual.values[j] = m_perSetPoint.values[j] = 0;
            m_perStartB.values[j] = m_perTargetB.values[j] = 0;
            if (m_byStatusB == MOVE_CONTROL_OFF)
                SetStatusB(MOVE_IDLE);
        } else {
            const int k = a - l.firstIndependentAxis;
            if (k >= 0 && k < 8) {
                m_avActualC[k] = m_avSetPointC[k] = m_avStartC[k] = m_avTargetC[k] =
                    AxisValue(uint8_t(k), 0);
                if (m_byStatusC[k] == MOVE_CONTROL_OFF)
                    m_byStatusC[k] = MOVE_IDLE;
            }
        }
        link().WaitAcknowledged();
        m_wHomedMask = uint16_t(m_wHomedMask | (1u << a));
        break;
    }
    }
}
