// Group synchronisation, stop and control of the motion object, and the
// engines of the simulation exports that set the joints or fake an impact.
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "motion/MotionHost.h"

#include <cmath>
#include <cstdlib>
#include <utility>

// Builds a mask with one bit per axis slot from first up to, but not including, end, cut off after
// slot 7. axisRange(5, 7) gives 0x60; a first equal to or above end gives 0, so a layout without a
// group gets an empty mask.
static uint16_t axisRange(int first, int end)
{
    uint16_t bits = 0;
    for (int i = first; i < end && i < 8; ++i)
        bits = uint16_t(bits | (1u << i));
    return bits;
}

static uint16_t robotBits() { return axisRange(0, Layout().firstPeriphAxis); }

static uint16_t periphBits()
{
    return axisRange(Layout().firstPeriphAxis, Layout().firstIndependentAxis);
}

static uint16_t belowIndependentBits() { return axisRange(0, Layout().firstIndependentAxis); }

// Copies the first noOfAxis values, which must not be more than the eight the array holds. For
// system type 100 slots 3 and 4 trade places. impactCounts sends its trial counts through here
// too, so a change of this order also changes that comparison.
RealVector ExportedAxisValues(const int32_t values[8])
{
    RealVector r;
    for (int i = 0; i < Layout().noOfAxis; ++i)
        r.values[i] = values[i];
    if (Layout().systemType == 100)
        std::swap(r.values[3], r.values[4]);
    return r;
}

// On-line the tick takes the actual position from the controller's last
// reply; while another thread holds the motion lock (a stop that waits for
// replies) no tick runs, and a resynchronisation to the position of the last
// tick would send the robot back to where it was several replies ago.
void Motion::RefreshActualOnLine()
{
    const int16_t controller = Kinematics().constants.controllerType;
    if (host().Mode() == 1 && !host().ControllerSimulated() && (controller == 10 || controller == 11))
        UpdateActualPositions();
}

// Collapses group A onto the actual encoder counts: start, target, set-point and reported values
// become one position. Joints are computed from the counts and the pose from the joints, so the
// assignments have to stay in this order.
void Motion::SyncGroupA()
{
    RefreshActualOnLine();
    // The copy takes in all slots of the set-point, the peripheral ones too. SyncGroupB writes
    // those again from m_perActual, so a caller that syncs both groups has to run A first for the
    // peripheral values to last.
    m_encReported = m_encSetPoint = m_encTargetA = m_encStartA = m_encActual;
    m_jntStartA = m_encStartA.ToJoints();
    m_jntActual = m_jntSetPoint = m_jntTargetA = m_jntStartA;
    m_xyzStartA = m_xyzActual = m_xyzSetPoint = m_xyzTargetA = XYZVector::FromJoints(m_jntStartA);
    // The joints and pose given to watchers and queries go with the encoders
    // given to them: a watcher registered before the next tick (a cell opened
    // just after the robot was declared homed) would get the old pose.
    m_jntReported = m_jntActual;
    m_xyzReported = m_xyzActual;
    m_encSetPointStep = EncoderVector();
    for (auto &c : m_xyzCircle)
        c = XYZVector();
    m_dCircle[0] = 0;
    m_iPendingEndA = m_iTimedGripper = m_iGripperPending = m_iGripperMoveA = 0;
    // A non-zero count tells MoveManual that a jog is running. Zero lets its next call start a new
    // jog instead of being taken for a refresh of the old one. Groups A and B share this counter.
    m_sManualStopTicks = 0;
    m_sGripperTicks = 0;
}

void Motion::SyncGroupB()
{
    RefreshActualOnLine();
    m_perSetPoint = m_perTargetB = m_perStartB = m_perActual;
    // The encoder set-point holds a second copy of the peripheral positions; the two have to
    // change together.
    m_encSetPoint.SetPeripheralPart(m_perSetPoint);
    m_perSetPointStep = PeriphVector();
    m_iPendingEndB = 0;
    for (int32_t &p : m_iPendingEndE)
        p = 0;
    m_sManualStopTicks = 0;
}

void Motion::SyncGroupC()
{
    const KinematicsLayout &l = Layout();
    // k counts the independent axes from 0 and is not the axis slot, which is k plus
    // firstIndependentAxis.
    for (uint8_t k = 0; k < l.independentAxisCount && k < 8; ++k) {
        m_avSetPointC[k] = m_avTargetC[k] = m_avStartC[k] = m_avActualC[k];
        if (m_byStatusC[k] == 9)
            m_byStatusC[k] = 0;
        m_encSetPoint.SetAxisValue(m_avSetPointC[k]);
        m_avSetPointStepC[k] = AxisValue(k, 0);
    }
}

void Motion::ResetGroupA()
{
    // Status 9 is what switching control off leaves behind. It survives the reset, so a reset
    // alone does not make the group usable again.
    if (m_byStatusA != 9)
        SetStatusA(0);
    // A start nobody was told of before the reset belongs to no move now.
    m_startNotice.pending = 0;
    m_dTimeA = 0;
    m_bManualA = 0;
    SyncGroupA();
}

void Motion::ResetGroupB()
{
    if (m_byStatusB != 9)
        SetStatusB(0);
    // The endless axes are reset along with group B. An axis at 9 keeps that status, but its
    // percentage goes to 0 in either case.
    for (int i = 0; i < 8; ++i) {
        if (m_byStatusE[i] != 9)
            m_byStatusE[i] = 0;
        m_iEndlessPercent[i] = 0;
    }
    m_dTimeB = 0;
    m_bManualB = 0;
    SyncGroupB();
}

void Motion::ResetGroupC()
{
    for (int k = 0; k < Layout().independentAxisCount && k < 8; ++k) {
        if (m_byStatusC[k] != 9)
            m_byStatusC[k] = 0;
        m_dTimeC[k] = 0;
    }
    SyncGroupC();
}

// Halts the robot by making the actual position the set-point, then puts the controller's group A
// into mode 2. The robot's bits leave the impact mask before the waiting starts and come back
// after the acknowledgement, so the syncs in between run with them masked out.
void Motion::StopGroupA()
{
    ResetGroupA();
    m_wImpactMask &= uint16_t(~robotBits());
    ResetGroupA();
    // The arm may still run on after the first sync. Each pass waits for two more replies and
    // syncs again, so the set-point follows the arm to where the latest reply shows it.
    for (int i = 0; i < 2; ++i) {
        link().WaitReplies(2);
        SyncGroupA();
    }
    host().Trace(4, "SLAVE_MODE");
    link().SendMode('A', 2);
    ReleaseGripperControl();
    host().Trace(4, "Before WaitCurIDCame");
    link().WaitAcknowledged();
    host().Trace(4, "CheckImpact |= con");
    m_wImpactMask |= robotBits();
}

// Stops the peripherals by switching their control off and on again. ControlGroupB(0) sends the
// stop without waiting, so the wait here has to come before ControlGroupB(1), which resets the
// set-points to the actual positions. The group ends with control on, whatever it had before.
void Motion::StopGroupB()
{
    const KinematicsLayout &l = Layout();
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i)
        m_iEndlessPercent[i] = 0;
    ControlGroupB(0);
    SetStatusB(0);
    link().WaitAcknowledged();
    ControlGroupB(1);
}

void Motion::StopGroupC()
{
    SyncGroupC();
    link().SendStop('C');
    for (int k = 0; k < Layout().independentAxisCount && k < 8; ++k)
        if (m_byStatusC[k] != 9)
            m_byStatusC[k] = 0;
    ResetGroupC();
}

void Motion::StopAll()
{
    // Dropped first, so that commands still queued do not go out around the stop sent below.
    link().ClearOutputQueue();
    // With no axis under control both groups take status 9, which the resets below keep. A single
    // bit in the mask, even that of an independent axis, gives 0 instead.
    const uint8_t status = m_wControlMask != 0 ? 0 : 9;
    SetStatusA(status);
    SetStatusB(status);
    m_bSuspended = 0;
    for (int i = 0; i < 8; ++i) {
        m_byStatusE[i] = 0;
        m_iEndlessPercent[i] = 0;
    }
    ResetGroupA();
    ResetGroupB();
    const int16_t controller = m_config.controllerType;
    if (controller != 10 && controller != 11)
        return;
    link().SendStop('&');
    link().WaitExecuted();
    if (host().Mode() != 1)
        return;
    // The confirmation can come several replies after the stop. The bound ends the loop if it does
    // not come: with m_iBuffers at 4 there are at most 40 rounds of two replies, then the method
    // goes on.
    for (int i = 0; i < m_iBuffers * 10; ++i) {
        link().WaitReplies(2);
        if (link().StopResult() == 0x7FFFFFFE)
            break;
    }
    link().WaitReplies(2);
}

// Switches control of the robot and the peripherals together. Outside mode 1 this is bookkeeping
// in the masks and statuses. On-line it is a handshake: the set-points are synced before control
// goes on, and the masks and final statuses are written after the controller has executed the
// commands.
void Motion::ControlAll(int on)
{
    const uint16_t bits = belowIndependentBits();
    if (host().Mode() != 1) {
        ResetGroupA();
        ResetGroupB();
        if (!on) {
            // Without a controller the motion object alone keeps control off:
            // the planners refuse a group whose status says so. The endless
            // axes stop; their statuses stay usable, as switching on here
            // would not clear them again.
            m_wControlMask &= uint16_t(~bits);
            m_wImpactMask &= uint16_t(~bits);
            for (int i = 0; i < 8; ++i) {
                m_byStatusE[i] = 0;
                m_iEndlessPercent[i] = 0;
            }
            SetStatusA(MOVE_CONTROL_OFF);
            SetStatusB(MOVE_CONTROL_OFF);
            return;
        }
        m_wControlMask |= bits;
        // Off-line no axis stays in the impact mask. In simulation the axes under control join it,
        // including independent ones that had control before.
        if (host().Mode() == 3)
            m_wImpactMask = 0;
        else
            m_wImpactMask |= m_wControlMask;
        SetStatusA(0);
        SetStatusB(0);
        return;
    }

    // Both directions begin with the bits cleared. When switching on they return at the very end,
    // so during the handshake these axes count as being without control.
    m_wControlMask &= uint16_t(~bits);
    m_wImpactMask &= uint16_t(~bits);
    const int first = Layout().firstIndependentAxis;
    if (on) {
        if (m_byStatusA == 9)
            SetStatusA(0);
        if (m_byStatusB == 9)
            SetStatusB(0);
        // ResetGroupB would keep a 9 left by switching off, so the endless axes' statuses are
        // overwritten before it runs.
        for (int i = 0; i < 8; ++i) {
            m_byStatusE[i] = 0;
            m_iEndlessPercent[i] = 0;
        }
        ResetGroupA();
        ResetGroupB();
        link().WaitReplies(1);
        SyncGroupA();
        SyncGroupB();
        // The detection threshold goes to the largest value for the switch-over and back to
        // m_encImpactDetect once control is on, so that a position error arising in between is not
        // taken for an impact.
        for (uint8_t i = 0; i < first && i < 8; ++i)
            link().SetImpactDetect(i, 0x7FFFFFFF);
        link().WaitExecuted();
        // Synced a second time because the axes, still without control, may have moved while the
        // commands were executed.
        SyncGroupA();
        SyncGroupB();
        link().ClearBuffer('M');
        link().WaitExecuted();
        link().SendMode('&', 2);
        link().SendControl('&', 1);
        ReleaseGripperControl();
        for (uint8_t i = 0; i < first && i < 8; ++i)
            link().SetImpactDetect(i, m_encImpactDetect.values[i]);
        link().WaitExecuted();
        link().WaitReplies(1);
        // A controller that dropped control again gets the switch-on once more, followed by the
        // same gripper release and waits.
        if (link().ControllerSwitchedControlOff()) {
            link().SendControl('&', 1);
            ReleaseGripperControl();
            link().WaitExecuted();
            link().WaitReplies(1);
        }
        m_wControlMask |= bits;
        m_wImpactMask |= m_wControlMask;
        SetStatusAll(0);
        return;
    }

    // The groups go to 0 for the length of the switch-off and to 9 at the end, once the controller
    // has executed it and the set-points are synced.
    ResetGroupA();
    SetStatusA(0);
    ResetGroupB();
    SetStatusB(0);
    for (int i = 0; i < 8; ++i) {
        m_byStatusE[i] = 0;
        m_iEndlessPercent[i] = 0;
    }
    link().SendControl('&', 0);
    link().WaitExecuted();
    SyncGroupA();
    SyncGroupB();
    link().SendMode('&', 2);
    if (Layout().systemType == 21)
        m_sJawPercent = int16_t(Kinematics().constants.gripperTravel / 2);
    for (int i = 0; i < 3; ++i)
        link().RequestOutputs();
    link().WaitAcknowledged();
    link().WaitReplies(1);
    SetStatusA(9);
    SetStatusB(9);
    for (uint8_t &s : m_byStatusE)
        s = 9;
}

void Motion::ControlGroupA(int on)
{
    const uint16_t bits = robotBits();
    if (on) {
        m_wControlMask |= bits;
        if (m_byStatusA == 9)
            SetStatusA(0);
        ResetGroupA();
        link().SendMode('A', 2);
        ReleaseGripperControl();
        link().WaitAcknowledged();
        m_wImpactMask |= m_wControlMask;
        return;
    }
    m_wControlMask &= uint16_t(~bits);
    m_wImpactMask &= uint16_t(~bits);
    ResetGroupA();
    SetStatusA(0);
    link().ClearBuffer('A');
    link().SendStop('A');
    ReleaseGripperControl();
    link().WaitReplies(2);
    SyncGroupA();
    link().WaitAcknowledged();
    // Set last, after the stop has been answered and SyncGroupA has moved the set-point to where
    // the arm now is.
    SetStatusA(9);
}

void Motion::ControlGroupB(int on)
{
    const uint16_t bits = periphBits();
    if (on) {
        m_wControlMask |= bits;
        if (m_byStatusB == 9)
            SetStatusB(0);
        ResetGroupB();
        link().SendMode('B', 2);
        link().WaitAcknowledged();
        m_wImpactMask |= m_wControlMask;
        return;
    }
    // Unlike group A, the status turns 9 at once and nothing is waited for. A caller that goes on
    // using the group has to wait itself, as StopGroupB does.
    SetStatusB(9);
    m_wControlMask &= uint16_t(~bits);
    m_wImpactMask &= uint16_t(~bits);
    link().SendStop('B');
}

void Motion::ControlGroupC(int on)
{
    const int first = Layout().firstIndependentAxis;
    if (on) {
        // The bits have to be set first: SendIndependentPositions returns without sending when
        // none of them is in the control mask.
        m_wControlMask |= axisRange(first, 8);
        SendIndependentPositions();
        link().SendMode('C', 2);
        m_wImpactMask |= m_wControlMask;
        return;
    }
    for (int axis = first; axis < 8; ++axis) {
        const int k = axis - first;
        if (m_byStatusC[k] != 0)
            StopGroupC();
        m_byStatusC[k] = 9;
        link().SendStop(uint8_t(axis));
        m_wControlMask &= uint16_t(~(1u << axis));
        m_wImpactMask &= uint16_t(~(1u << axis));
    }
}

void Motion::SendIndependentPositions()
{
    const uint16_t bits = axisRange(Layout().firstIndependentAxis, 8);
    if ((m_wControlMask & bits) == 0)
        return;
    for (int axis = Layout().firstIndependentAxis; axis < 8; ++axis)
        link().SendPosition(uint8_t(axis), m_encActual.values[axis]);
    SyncGroupC();
}

// Keeps the masks and the group status for one axis and sends nothing to the controller. Taking
// one axis off puts its whole group at 9, and the group returns to 0 when the last of its axes is
// back. With five robot axes a mask of 0x0F keeps the 9 and 0x1F clears it.
void Motion::ControlAxis(uint8_t axis, int on)
{
    if (axis > 7)
        return;
    // Group A is every axis below the peripheral ones, wherever the gripper
    // sits; counting only up to the gripper put robot axes into group B.
    const bool groupA = axis < Layout().firstPeriphAxis;
    const uint16_t bit = uint16_t(1u << axis);
    if (!on) {
        if (groupA)
            SetStatusA(9);
        else
            SetStatusB(9);
        m_wControlMask &= uint16_t(~bit);
        m_wImpactMask &= uint16_t(~bit);
        return;
    }
    m_wControlMask |= bit;
    m_wImpactMask |= bit;
    // Group B reaches up to noOfAxis here, so independent axes within that range have to be on as
    // well.
    const uint16_t group =
        groupA ? robotBits() : axisRange(Layout().firstPeriphAxis, Layout().noOfAxis);
    if ((m_wControlMask & group) != group)
        return;
    if (groupA && m_byStatusA == 9)
        SetStatusA(0);
    else if (!groupA && m_byStatusB == 9)
        SetStatusB(0);
}

// Blocks until the controller has executed the command, but only for gripper type 2; for other
// types just the flag changes. The flag is not tested first, so repeated calls send again.
void Motion::ReleaseGripperControl()
{
    m_iGripperEngaged = 0;
    if (Kinematics().constants.gripperType != 2)
        return;
    link().SendControl(Layout().gripperAxis, 0);
    link().WaitExecuted();
}

void Motion::EngageGripperControl()
{
    // An engaged gripper needs no second command, which also saves the blocking wait.
    if (m_iGripperEngaged)
        return;
    m_iGripperEngaged = 1;
    if (Kinematics().constants.gripperType != 2)
        return;
    link().SendControl(Layout().gripperAxis, 1);
    link().WaitExecuted();
}

// Does not wait, so it can return before the controller has executed the command.
void Motion::ReleaseGripperControlQueued()
{
    m_iGripperEngaged = 0;
    if (Kinematics().constants.gripperType == 2)
        link().SendControl(Layout().gripperAxis, 0);
}

void Motion::EngageGripperControlQueued()
{
    m_iGripperEngaged = 1;
    if (Kinematics().constants.gripperType == 2)
        link().SendControl(Layout().gripperAxis, 1);
}

// Turns exported values into joints, counts and peripheral counts without touching the motion
// object, so SetJoint can check the results before anything changes. The first six values are
// thousandths of a degree.
void Motion::exportTargets(const RealVector &values, JointVector &joints, EncoderVector &enc,
                           PeriphVector &per) const
{
    const KinematicsLayout &l = Layout();
    joints = JointVector();
    for (int i = 0; i < 5; ++i)
        joints.values[i] = values.values[i] * kMilliDegToRad;
    // The sixth value lands in joint slot 5 for system type 100 and in slot 6 otherwise, where
    // slot 5 stays 0.
    joints.values[l.systemType == 100 ? 5 : 6] = values.values[5] * kMilliDegToRad;
    enc = joints.ToEncoders();
    // The joints set only the arm's slots; the gripper and the independent
    // axes keep their commanded positions instead of jumping to count 0.
    const int armSlots = l.systemType == 100 ? 6 : 5;
    // With the first peripheral axis at 6 and the first independent one at 7, five arm slots mean
    // that 5 and 7 are kept, while 6 is left for applyExportTargets to fill from per.
    for (int i = armSlots; i < 8; ++i)
        if (i < l.firstPeriphAxis || i >= l.firstIndependentAxis)
            enc.values[i] = m_encSetPoint.values[i];
    per = PeriphVector();
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i)
        per.values[i - l.firstPeriphAxis] = AxisValueToEncoder(uint8_t(i), values.values[i]);
}

// Makes the given position set-point, start and target at once, so no move is left to play.
// m_encActual is left alone, and SimulateImpact relies on that for its position error.
void Motion::applyExportTargets(const EncoderVector &newEnc, const PeriphVector &per)
{
    m_perSetPoint = m_perStartB = m_perTargetB = per;
    EncoderVector enc = newEnc;
    // Merged before the copies below, so that they all carry the peripheral counts.
    enc.SetPeripheralPart(per);
    m_encSetPoint = m_encReported = enc;
    m_encTargetA = m_encStartA = m_encSetPoint;
    m_jntSetPoint = m_encSetPoint.ToJoints();
    m_xyzSetPoint = XYZVector::FromJoints(m_jntSetPoint);
    m_jntStartA = m_jntTargetA = m_jntSetPoint;
    m_xyzStartA = m_xyzTargetA = m_xyzSetPoint;
}

int Motion::SetJoint(const RealVector &values)
{
    if (host().Mode() == 1)
        return 0;
    if (IsMoving()) {
        host().ReportError(errors::kMotionInProgress, 0, nullptr);
        return 0;
    }
    JointVector joints;
    EncoderVector enc;
    PeriphVector per;
    exportTargets(values, joints, enc, per);
    // Both limit checks run before any member is written, so a refused call leaves the position as
    // it was. The sign of the result tells the side of the limit; the report takes just the axis
    // number.
    if (int16_t n = CheckJointLimits(joints)) {
        host().ReportError(errors::kOutsideJointWorkspace, uint8_t(std::abs(n)), nullptr);
        return 0;
    }
    if (int16_t n = CheckPeriphLimits(per)) {
        host().ReportError(errors::kOutsideJointWorkspace, uint8_t(std::abs(n)), nullptr);
        return 0;
    }
    applyExportTargets(enc, per);
    m_perActual = per;
    return 1;
}

// The cell hands back the joints it was told of: thousandths cut towards 0
// from counts the arm stood on. Cut again into counts, every collision took
// each axis a count towards 0. The middle of the cut thousandth, rounded, is
// the count again where a count is wider than a thousandth (the shipped
// axes); an axis whose count the stop found still gives the same joints keeps
// it, so an axis that stood still never moves.
void Motion::impactCounts(const RealVector &values, const JointVector &joints,
                          const EncoderVector &had, EncoderVector &enc) const
{
    const int armSlots = Layout().systemType == 100 ? 6 : 5;
    JointVector middle = joints;
    // A cut value of 12345 stands for 12345 up to 12346, so its middle is 12345.5, and -12345
    // gives -12345.5. A 0 can come from either side, so its middle is already 0.
    for (double &v : middle.values)
        if (v != 0)
            v += std::copysign(0.5 * kMilliDegToRad, v);
    const EncoderVector nearest = middle.ToNearestEncoders();
    for (int i = 0; i < armSlots; ++i)
        enc.values[i] = nearest.values[i];
    // Sends trial counts through the export conversion and asks whether the six arm values come
    // out exactly as the cell gave them.
    const auto reproduces = [&values](const EncoderVector &e) {
        int32_t out[8];
        e.ToJoints().ToLongs(out);
        const RealVector r = ExportedAxisValues(out);
        for (int i = 0; i < 6; ++i)
            if (r.values[i] != values.values[i])
                return false;
        return true;
    };
    // Tried one axis at a time, on top of the axes already kept, because the conversion to joints
    // takes the whole vector.
    for (int i = 0; i < armSlots; ++i) {
        EncoderVector kept = enc;
        kept.values[i] = had.values[i];
        if (kept.values[i] != enc.values[i] && reproduces(kept))
            enc = kept;
    }
}

int Motion::SimulateImpact(const RealVector &values)
{
    if (host().Mode() == 1)
        return 0;
    // Taken before StopAll, whose ResetGroupA overwrites the set-point with the actual position.
    const EncoderVector had = m_encSetPoint;
    StopAll();
    JointVector joints;
    EncoderVector enc;
    PeriphVector per;
    exportTargets(values, joints, enc, per);
    impactCounts(values, joints, had, enc);
    applyExportTargets(enc, per);
    const EncoderVector d = m_encSetPoint - m_encActual;
    int worst = 0;
    // Starting at -1 lets axis 0 win when all differences are 0, and the strict comparison keeps
    // the first of equals. Differences of 3, -40 and 40 give index 1, reported as axis 2.
    int64_t largest = -1;
    for (int i = 0; i < Layout().noOfAxis; ++i) {
        const int64_t a = std::llabs(int64_t(d.values[i]));
        if (a > largest) {
            largest = a;
            worst = i;
        }
    }
    m_sImpactAxis = int16_t(worst + 1);
    // MoveManual moves this flag into m_bJogFromObjectA when the next joint or robot encoder jog
    // starts.
    m_bObjectStopA = true;
    host().SetLastPositionError(d);
    host().ReportError(errors::kCollision, 0, "");
    return 1;
}
