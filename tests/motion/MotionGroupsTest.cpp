// Group synchronisation, stop and control, and the simulation exports'
// engines SetJoint and SimulateImpact.
#include "MotionFixture.h"

#include "motion/MotionErrors.h"

#include <algorithm>

namespace {

// Values as the exports hand them over: [1/1000 deg] in joint-slot order.
RealVector exportValues(std::initializer_list<double> v)
{
    RealVector r;
    int i = 0;
    // The list must not hold more values than the vector has slots, because nothing here checks
    // the index.
    for (double x : v)
        r.values[i++] = x;
    return r;
}

int indexOf(const std::vector<std::string> &v, const std::string &s)
{
    const auto it = std::find(v.begin(), v.end(), s);
    // An absent entry gives -1, which is smaller than every real index; order checks on the result
    // have to keep that in mind.
    return it == v.end() ? -1 : int(it - v.begin());
}

} // namespace

TEST_F(MotionTest, ControlAxisSwitchesItsGroup)
{
    struct Case
    {
        int gripper;
        uint8_t axis;
        bool groupA;
    };
    // With the gripper on axis 3 the robot axes above it still belong to A.
    const Case cases[] = {{0, 5, true}, {3, 4, true}, {3, 1, true}, {0, 6, false}};
    for (const Case &k : cases) {
        MotionConfig c = Arm100Config();
        c.gripper = k.gripper;
        Build(c);
        // Group A covers the six robot axes 0 to 5. The other range holds the peripheral axis 6
        // and the independent axis 7, so in the last case axis 7 is switched on first and axis 6
        // completes the group.
        const int first = k.groupA ? 0 : 6;
        const int end = k.groupA ? 6 : 8;
        // With every axis but one switched on, the group must still report 9. For case {3, 4} axes
        // 0, 1, 2, 3 and 5 are on, and only axis 4 brings the status to 0.
        for (int a = first; a < end; ++a)
            if (a != k.axis)
                motion->ControlAxis(uint8_t(a), 1);
        // The references must be taken after Build, which replaces the motion object. They then
        // show the current status after each call.
        const uint8_t &mine = k.groupA ? motion->m_byStatusA : motion->m_byStatusB;
        const uint8_t &other = k.groupA ? motion->m_byStatusB : motion->m_byStatusA;
        EXPECT_EQ(mine, 9) << int(k.axis);
        motion->ControlAxis(k.axis, 1); // the last axis of the group
        EXPECT_EQ(mine, 0) << int(k.axis);
        EXPECT_EQ(other, 9) << int(k.axis);
        EXPECT_TRUE(motion->m_wImpactMask & (1 << k.axis));
        // One axis without control is enough to put the whole group back to 9, and the axis also
        // loses its impact watch.
        motion->ControlAxis(k.axis, 0);
        EXPECT_EQ(mine, 9) << int(k.axis);
        EXPECT_FALSE(motion->GetControlMask() & (1 << k.axis));
        EXPECT_FALSE(motion->m_wImpactMask & (1 << k.axis));
    }
}

TEST_F(MotionTest, StopGroupCLeavesGroupBAlone)
{
    motion->ControlAll(1);
    // Both groups get the same running status, so a stop that reached into group B would show
    // there.
    motion->m_byStatusB = 4;
    motion->m_byStatusC[0] = 4;
    motion->m_avActualC[0] = AxisValue(0, 777);
    motion->StopGroupC();
    EXPECT_EQ(motion->m_byStatusC[0], 0);
    EXPECT_EQ(motion->m_byStatusB, 4);
    // The stop takes the actual position as the new set point, in the group's own value and in
    // slot 7 of the common encoder vector alike.
    EXPECT_EQ(int32_t(motion->m_avSetPointC[0].value), 777); // packed: compare a copy
    EXPECT_EQ(motion->m_encSetPoint.values[7], 777);
    motion->m_byStatusC[0] = 9;
    motion->ResetGroupC(); // a reset keeps control off, the sync ends it
    EXPECT_EQ(motion->m_byStatusC[0], 0);
}

TEST_F(MotionTest, ResetAndSyncTakeTheActualPosition)
{
    motion->ControlAll(1);
    motion->m_byStatusA = 1;
    motion->m_iPendingEndA = motion->m_iGripperPending = 1;
    motion->m_dTimeA = 0.5;
    motion->m_encActual.values[1] = 46000; // 0.5 pi/2 above zero at 1000
    motion->ResetGroupA();
    EXPECT_EQ(motion->GetStatusA(), 0);
    // The status before the reset is kept as the previous one, while the pending end reports are
    // dropped with the motion.
    EXPECT_EQ(motion->m_byPrevStatusA, 1);
    EXPECT_EQ(motion->m_dTimeA, 0);
    EXPECT_EQ(motion->m_iPendingEndA, 0);
    EXPECT_EQ(motion->m_iGripperPending, 0);
    for (const EncoderVector *v : {&motion->m_encSetPoint, &motion->m_encTargetA,
                                   &motion->m_encStartA, &motion->m_encReported})
        EXPECT_EQ(v->values[1], 46000);
    // 46000 - 1000 = 45000 counts, half of the 90000 in a quarter turn, hence pi/4.
    EXPECT_NEAR(motion->m_jntSetPoint.values[1], kPi / 4, 1e-12);
    EXPECT_NEAR(motion->m_xyzSetPoint.x, motion->m_xyzTargetA.x, 0);

    // A reset does not switch control on: unlike group C above, group A stays at 9.
    motion->m_byStatusA = 9;
    motion->ResetGroupA();
    EXPECT_EQ(motion->GetStatusA(), 9);

    // Slot 0 of the peripheral vectors is axis 6 of the common encoder vector, so the reset has to
    // write both.
    motion->m_perActual.values[0] = 333;
    motion->m_iPendingEndB = 1;
    motion->m_iEndlessPercent[6] = 40;
    motion->ResetGroupB();
    EXPECT_EQ(motion->m_encSetPoint.values[6], 333);
    EXPECT_EQ(motion->m_perTargetB.values[0], 333);
    EXPECT_EQ(motion->m_iPendingEndB, 0);
    EXPECT_EQ(motion->m_iEndlessPercent[6], 0);
}

TEST_F(MotionTest, SetJointMovesTheSetPoints)
{
    motion->ControlAll(1);
    motion->m_encSetPoint.values[7] = 4242; // the independent axis stays put
    // S 45 deg, L 0, U 0, R (roll) 90 deg, B (pitch) -90 deg, T 0, axis 7 1 rad.
    const RealVector v = exportValues({45000, 0, 0, -90000, 90000, 0, 1000});
    ASSERT_EQ(motion->SetJoint(v), 1);
    EXPECT_TRUE(host.errors.empty());
    // One degree is 1000 counts, so S gives 1000 + 45000. Slots 3 and 4 count against the given
    // angle: -90000 becomes 1000 + 90000 and 90000 becomes 1000 - 90000. The peripheral axis has
    // 90000 / (pi/2) = 57295.8 counts per radian, cut to 57295.
    const int32_t expected[6] = {46000, 1000, 1000, 91000, -89000, 1000};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(motion->m_encSetPoint.values[i], expected[i], 1) << i;
    // The peripheral axis: 1/1000 of its unit, a radian here.
    EXPECT_EQ(motion->m_encSetPoint.values[6], 1000 + 57295);
    EXPECT_EQ(motion->m_encSetPoint.values[7], 4242);
    EXPECT_EQ(motion->m_encReported, motion->m_encSetPoint);
    EXPECT_EQ(motion->m_encTargetA, motion->m_encSetPoint);
    EXPECT_EQ(motion->m_perSetPoint.values[0], motion->m_encSetPoint.values[6]);
    // The peripheral actual value moves at once, whereas the robot's actual encoders wait for
    // UpdateActualPositions below.
    EXPECT_EQ(motion->m_perActual.values[0], motion->m_encSetPoint.values[6]);
    // The angle went through whole counts of about 1.75e-5 rad each, so the tolerance is wider
    // than for a pure conversion.
    EXPECT_NEAR(motion->m_jntSetPoint.values[0], kPi / 4, 1e-4);
    EXPECT_NEAR(motion->m_xyzTargetA.yaw, motion->m_xyzSetPoint.yaw, 0);
    // The actual position follows with the next tick.
    EXPECT_NE(motion->m_encActual.values[0], motion->m_encSetPoint.values[0]);
    motion->UpdateActualPositions();
    EXPECT_EQ(motion->m_encActual.values[0], motion->m_encSetPoint.values[0]);
}

TEST_F(MotionTest, ExportedArrayTakesTheJointSlots)
{
    const int32_t exported[8] = {1, 2, 3, 4, 5, 6, 7, 8}; // S L U R B T, then axes 7, 8
    const RealVector r = ExportedAxisValues(exported);
    // Joint slots hold pitch before roll, so the exported R (4) lands in slot 4 and B (5) in slot
    // 3.
    const double expected[8] = {1, 2, 3, 5, 4, 6, 7, 8};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.values[i], expected[i]) << i;

    MotionConfig c = Arm100Config();
    c.systemType = 41;
    c.noOfAxis = 6;
    c.firstB = 6;
    c.firstC = 7;
    // ExportedAxisValues receives only the array; the model reaches it through the process-wide
    // state, which Build must have filled before the call. Type 41 keeps the exported order.
    Build(c);
    const RealVector other = ExportedAxisValues(exported);
    EXPECT_EQ(other.values[3], 4);
    EXPECT_EQ(other.values[6], 0); // beyond NoOfAxis
}

TEST_F(MotionTest, SetJointRefusals)
{
    MotionConfig c = Arm100Config();
    c.axes[1].encLimit2 = 20000; // L
    c.axes[6].encLimit1 = -5000; // peripheral axis
    Build(c);
    motion->ControlAll(1);
    // Taken after control is on, so that any change of the set points by ControlAll is not
    // mistaken for one by SetJoint.
    const EncoderVector before = motion->m_encSetPoint;

    struct Case
    {
        RealVector values;
        int mode;
        uint8_t homing;
        uint32_t code;
        uint8_t axis;
    };
    // In the first case 30 deg gives 31000 counts, above the limit of 20000, reported as axis 2
    // counted from 1. In the second -400 rad is about -22.9 million counts, and the peripheral
    // axis is numbered within its own group, hence 1.
    const Case cases[] = {
        {exportValues({0, 30000, 0, 0, 0, 0, 0}), 2, 0, errors::kOutsideJointWorkspace, 2},
        {exportValues({0, 0, 0, 0, 0, 0, -400000}), 2, 0, errors::kOutsideJointWorkspace, 1},
        {exportValues({0, 0, 0, 0, 0, 0, 0}), 2, 1, errors::kMotionInProgress, 0},
        {exportValues({0, 0, 0, 0, 0, 0, 0}), 1, 0, 0, 0},
    };
    for (const Case &k : cases) {
        // The host collects errors over the cases, and each case expects exactly one or none.
        host.errors.clear();
        host.mode = k.mode;
        host.homing = k.homing;
        EXPECT_EQ(motion->SetJoint(k.values), 0) << k.code;
        if (k.code == 0) {
            EXPECT_TRUE(host.errors.empty()); // on-line: refused without a report
        } else {
            ASSERT_EQ(host.errors.size(), 1u);
            EXPECT_EQ(host.errors[0].code, k.code);
            EXPECT_EQ(host.errors[0].axis, k.axis);
        }
        // A refusal is all or nothing: the joints that were within their limits do not move
        // either.
        EXPECT_EQ(motion->m_encSetPoint, before);
    }
}

TEST_F(MotionTest, SimulatedImpactShowsAsPositionError)
{
    motion->ControlAll(1);
    motion->m_byStatusA = 1;
    // The impact moves only the set points. The actual position must stay, since the gap between
    // the two is what appears as the position error.
    const EncoderVector actual = motion->m_encActual;
    // The largest jump is on axes 2 and 4 (0-based 1 and 3), the first wins.
    const RealVector v = exportValues({1000, 20000, 0, -20000, 0, 0, 0});
    ASSERT_EQ(motion->SimulateImpact(v), 1);
    EXPECT_EQ(motion->m_encActual, actual);
    EXPECT_EQ(motion->GetStatusA(), 0); // everything stopped
    // The axis is counted from 1 and reading it clears it, so the second call gives 0.
    EXPECT_EQ(motion->TakeImpactAxis(), 2);
    EXPECT_EQ(motion->TakeImpactAxis(), 0);
    EXPECT_EQ(host.lastPositionError.values[1], motion->m_encSetPoint.values[1] - actual.values[1]);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, uint32_t(errors::kCollision));
    EXPECT_TRUE(host.errors[0].ownText);
    EXPECT_EQ(host.errors[0].text, "");

    host.mode = 1;
    EXPECT_EQ(motion->SimulateImpact(v), 0);
}

TEST_F(MotionTest, StopGroupATracesAndTalksToTheLink)
{
    motion->ControlAll(1);
    motion->m_byStatusA = 2;
    motion->StopGroupA();
    EXPECT_EQ(motion->GetStatusA(), 0);
    const std::vector<std::string> traces = {"4 SLAVE_MODE", "4 Before WaitCurIDCame",
                                             "4 CheckImpact |= con"};
    EXPECT_EQ(host.traces, traces);
    // Presence is tested first, because a missing entry would give -1 and pass the order check
    // below by itself.
    EXPECT_GE(indexOf(link.calls, "mode A 2"), 0);
    EXPECT_LT(indexOf(link.calls, "mode A 2"), indexOf(link.calls, "acknowledged"));
    // The impact watch of all six robot axes is on again once the stop is through.
    EXPECT_EQ(motion->m_wImpactMask & 0x3f, 0x3f);
}

TEST_F(MotionTest, ControlAllOnLine)
{
    host.mode = 1;
    motion->ControlAll(1);
    // Bits 0 to 6: the robot axes and the peripheral one, without the independent axis 7.
    EXPECT_EQ(motion->GetControlMask(), 0x7f);
    EXPECT_EQ(motion->GetStatusA(), 0);
    EXPECT_EQ(motion->GetStatusB(), 0);
    EXPECT_LT(indexOf(link.calls, "buffer M 0"), indexOf(link.calls, "control & 1"));

    // Emptied so that the command found below can only come from switching off.
    link.calls.clear();
    motion->ControlAll(0);
    EXPECT_EQ(motion->GetControlMask(), 0);
    EXPECT_EQ(motion->GetStatusA(), 9);
    EXPECT_EQ(motion->GetStatusB(), 9);
    EXPECT_EQ(motion->m_byStatusE[3], 9);
    EXPECT_GE(indexOf(link.calls, "control & 0"), 0);
}

TEST_F(MotionTest, ControlAllOffWithoutAControllerRefusesTheNextMove)
{
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        Build(Arm100Config());
        host.mode = mode;
        motion->ControlAll(1);
        ASSERT_EQ(motion->GetControlMask(), 0x7f);
        motion->ControlAll(0);
        EXPECT_EQ(motion->GetControlMask(), 0);
        // This tells something in mode 2 only; off-line, mode 3, no impact is watched even with
        // control on.
        EXPECT_EQ(motion->m_wImpactMask & 0x7f, 0);
        EXPECT_EQ(motion->GetStatusA(), MOVE_CONTROL_OFF);
        EXPECT_EQ(motion->GetStatusB(), MOVE_CONTROL_OFF);
        // The link outlives Build and its log is not cleared here, so in the second round this
        // also covers the whole first round.
        EXPECT_TRUE(link.calls.empty()); // no controller to talk to
        motion->ControlAll(1);
        EXPECT_EQ(motion->GetStatusA(), MOVE_IDLE);
        EXPECT_EQ(motion->GetStatusB(), MOVE_IDLE);
    }
}

TEST_F(MotionTest, StopAllWaitsForTheUsbControllersConfirmation)
{
    MotionConfig c = Arm100Config();
    c.controllerType = 10;
    c.buffers = 4;
    Build(c);
    // On-line, since ControlAll and the stop are to reach the link.
    host.mode = 1;
    motion->ControlAll(1);
    link.calls.clear();
    motion->m_iEndlessPercent[6] = 30;
    motion->StopAll();
    EXPECT_EQ(motion->m_iEndlessPercent[6], 0);
    EXPECT_EQ(link.calls.front(), "clear");
    EXPECT_EQ(link.stopPolls, 3);
    EXPECT_EQ(std::count(link.calls.begin(), link.calls.end(), "replies - 2"), 4);

    // Build leaves the host as it is, so the mode is still on-line, and a missing stop packet is
    // due to the controller type alone.
    Build(Arm100Config()); // the Yaskawa controller takes no stop packet
    link.calls.clear();
    motion->StopAll();
    EXPECT_EQ(indexOf(link.calls, "stop & 0"), -1);
}
