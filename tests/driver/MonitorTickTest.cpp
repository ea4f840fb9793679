// The motion tick on a motion object of its own: whole ticks, no wall time.
#include "../motion/MotionFixture.h"
#include "../motion/PlannedJointMove.h"

#include "motion/MotionErrors.h"
#include "motion/MotionTick.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the motion tick call by call and checks status, set-points, reported positions and error
// codes after chosen ticks. The host supplies clocks that stand still until a test moves them, and
// the peers keep the set-points and commands that the tick sends out. The fixture builds a motion
// object, attaches the host and the fake link to it, and hands all of it to ProcessTick. Host and
// peers outlive a rebuild of the motion object, so clock values, mode, traces and sent records
// carry over from case to case unless a test resets them.
class SteppedHost : public FakeMotionHost
{
public:
    int64_t HighResCounter() const override { return counter; } // [us]
    uint32_t TickCountMs() const override { return tickMs; }

    int64_t counter = 0;
    uint32_t tickMs = 0;
};

// No USB packet is ever queued; what the tick sends is kept.
class RecordingPeers : public TickPeers
{
public:
    int SetQueuedSetPoints(const EncoderVector &) override { return 0; }
    void SendSetPoints(const EncoderVector &sp) override { sent.push_back(sp); }
    void ClearOutputQueue() override { others.push_back("clear queue"); }
    void SendClearBuffer(uint8_t group) override
    {
        others.push_back("clear buffer " + Group(group));
    }
    void SendClearIntegral(uint8_t group) override
    {
        others.push_back("clear integral " + Group(group));
    }
    void SendSetPosition(uint8_t axis, int32_t encoder) override
    {
        others.push_back("position " + std::to_string(axis) + " " + std::to_string(encoder));
    }
    // Settable by a test: the impact check looks at this command to tell whether a clear buffer is
    // still on its way.
    char LastQueuedCommand() const override { return lastQueued; }
    char LastReplyCommand() const override { return 0; }
    void SendTorqueIntegralLimits(int divisor) override
    {
        others.push_back("torque limits " + std::to_string(divisor));
    }
    int LinkUp() const override { return 0; }
    int32_t GripperImpactTicks() const override { return 0; }
    int32_t GripperImpactEncoders() const override { return 0; }
    // Counts are microseconds, and the integer division drops the remainder before the conversion:
    // 150000 gives 150.0, and 150999 gives 150.0 as well.
    double CounterToMilliseconds(int64_t counts) const override { return double(counts / 1000); }

    std::vector<EncoderVector> sent;
    std::vector<std::string> others;
    char lastQueued = 0;

private:
    // Small values are group numbers and print as digits, larger ones are group letters and print
    // as the character: 3 gives "3", 65 gives "A".
    static std::string Group(uint8_t group)
    {
        return group < 8 ? std::to_string(group) : std::string(1, char(group));
    }
};

class MotionTickTest : public MotionTest
{
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        Rebuild(Arm100Config());
    }

    // Gives a case a fresh motion object, so that statuses, errors and limits of the case before
    // cannot reach it. The steps after Build act on the new object and must be repeated for each
    // one: the stepped host in place, control on and all eight homed bits set.
    void Rebuild(const MotionConfig &c)
    {
        Build(c);
        motion->SetHost(&stepped, &link);
        motion->ControlAll(1);
        motion->m_wHomedMask = 0xFF;
    }

    // Returns the tick's error code, 0 for none. One call stands for one tick period of motion
    // time, however long the call takes.
    uint16_t Tick() { return ProcessTick(*motion, stepped, peers); }

    JointVector PlanJointMove(double duration, double baseDelta)
    {
        // The leading :: is needed: this method hides the free function of the same name, and an
        // unqualified call would find only the method. The result is the target in joint values.
        return ::PlanJointMove(*motion, duration, baseDelta);
    }

    // Compares whole lines, including the leading digit, as in "3 End of motion MOVE_STOP_A", and
    // searches everything traced since the last clear.
    bool Traced(const std::string &line) const
    {
        return std::find(stepped.traces.begin(), stepped.traces.end(), line)
               != stepped.traces.end();
    }

    SteppedHost stepped;
    RecordingPeers peers;
};

// The profile time lags the tick count by one, because the first tick evaluates time 0. With
// 16.384 ms per tick a move of 1.0 s spans 61.04 periods, so tick 62 is the last to evaluate the
// profile, and one more tick is needed to land on the target.
TEST_F(MotionTickTest, JointMoveEndsOnTheTickAfterItsDuration)
{
    const JointVector target = PlanJointMove(1.0, 0.5);
    Motion &m = *motion;
    for (int i = 1; i <= 61; ++i)
        ASSERT_EQ(Tick(), 0) << i;
    EXPECT_EQ(m.GetStatusA(), MOVE_JOINT);

    // Tick 62 evaluates the profile at 61 ticks = 0.999424 s and ends the move.
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(m.GetStatusA(), MOVE_STOP);
    // Rebuilds the expected set-point from the profile: start plus the fraction covered times the
    // base's 0.5 rad. The fraction is still short of 1 here, which is why the set-point lies below
    // the target.
    const double s = m.m_pProfileA->Evaluate(61 * 0.016384).position;
    EXPECT_NEAR(m.m_jntSetPoint.values[0], m.m_jntStartA.values[0] + 0.5 * s, 1e-12);
    EXPECT_LT(m.m_jntSetPoint.values[0], target.values[0]);

    // Tick 63 puts the set-points and the simulated robot on the target.
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(m.GetStatusA(), MOVE_IDLE);
    EXPECT_EQ(m.m_encSetPoint, target.ToEncoders());
    EXPECT_EQ(m.m_encActual, target.ToEncoders());
    EXPECT_EQ(m.m_encReported, target.ToEncoders());
    EXPECT_TRUE(Traced("3 End of motion MOVE_STOP_A"));
    // Reading the end of motion consumes it: the first call returns 1, the second 0.
    EXPECT_EQ(m.IsEndOfMotionA(), 1);
    EXPECT_EQ(m.IsEndOfMotionA(), 0);
}

TEST_F(MotionTickTest, MoveEndsExactlyOnTheTargetWithoutAGripper)
{
    // Slot 0 is the base here, not a gripper: the end of the move must not
    // hold it on its previous set-point.
    struct Case
    {
        double duration, baseDelta;
    };
    // Large angles in few ticks: 0.05 s is about 3 periods and 0.1 s about 6. The set-points of
    // neighbouring ticks lie far apart, so an axis held on its previous one would miss the target
    // clearly.
    for (const Case &c : {Case{0.1, 2.0}, Case{0.05, -1.5}, Case{0.3, 3.0}}) {
        SCOPED_TRACE(testing::Message() << c.duration << " " << c.baseDelta);
        Rebuild(Arm100Config());
        const JointVector target = PlanJointMove(c.duration, c.baseDelta);
        Motion &m = *motion;
        // 100 ticks are about 1.64 s, well beyond the longest case of 0.3 s; the bound makes a
        // move that does not end fail at the check below instead of looping on.
        for (int i = 0; i < 100 && m.GetStatusA() != MOVE_IDLE; ++i)
            ASSERT_EQ(Tick(), 0);
        ASSERT_EQ(m.GetStatusA(), MOVE_IDLE);
        EXPECT_EQ(m.m_encSetPoint, target.ToEncoders());
        EXPECT_EQ(m.m_encActual, target.ToEncoders());
    }
}

TEST_F(MotionTickTest, UnknownStatusStopsEveryGroupButKeepsControlOff)
{
    struct Case
    {
        uint8_t a, b, c;
        uint8_t expectA, expectB;
    };
    const Case cases[] = {
        {8, 0, 0, 0, 0},
        {0, 1, 0, 0, 0},
        {0, 0, 2, 0, 0},
        // A group whose control is off must not look idle after the fault.
        {MOVE_CONTROL_OFF, 1, 0, MOVE_CONTROL_OFF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << " " << int(c.b) << " " << int(c.c));
        Rebuild(Arm100Config());
        Motion &m = *motion;
        m.m_byStatusA = c.a;
        m.m_byStatusB = c.b;
        m.m_byStatusC[0] = c.c;
        // One group with an unknown status is enough to fail the tick, whichever of the three it
        // is.
        EXPECT_EQ(Tick(), errors::kInvalidStatus);
        EXPECT_EQ(m.GetStatusA(), c.expectA);
        EXPECT_EQ(m.GetStatusB(), c.expectB);
        EXPECT_EQ(m.m_byStatusC[0], 0);
        // After the fault the set-points and the start of group A are taken from the actual
        // position, so no remainder of an interrupted path is left in them.
        EXPECT_EQ(m.m_encSetPoint, m.m_encActual);
        EXPECT_EQ(m.m_encStartA, m.m_encActual);
    }
}

TEST_F(MotionTickTest, SuspendedTickLeavesTheReportedPositions)
{
    PlanJointMove(1.0, 0.5);
    Motion &m = *motion;
    // Two ticks, because the first evaluates the profile at time 0 and leaves the robot at its
    // start; the second gives the reported position a moving robot to freeze.
    Tick();
    Tick();
    const EncoderVector reported = m.m_encReported;
    m.m_bSuspended = 1;
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(m.m_encReported, reported);
    EXPECT_EQ(m.GetStatusA(), MOVE_JOINT);
}

// The tick compares the size of each position error with the axis's threshold and reports the axis
// counted from 1, so index 2 becomes axis 3. In the second case indexes 1 and 3 are both over, but
// bit 1 of the mask is off: the result is 0 although the check of index 3 is on, since only the
// first axis over its threshold decides.
TEST_F(MotionTickTest, ImpactRecognition)
{
    struct Case
    {
        const char *name;
        uint16_t impactMask;
        int over[2]; // axes (0-based) whose error exceeds ImpactDetect, -1 none
        char lastQueued;
        uint16_t result;
        int16_t axis;
    };
    const Case cases[] = {
        {"axis 2 over", 0xFF, {2, -1}, 0, errors::kImpact, 3},
        {"first over has its check off", uint16_t(0xFF & ~2u), {1, 3}, 0, 0, 0},
        {"clear buffer on its way", 0xFF, {2, -1}, 'G', 0, 0},
        {"check off everywhere", 0, {2, -1}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild(Arm100Config());
        Motion &m = *motion;
        stepped.simulated = 0; // errors come from the controller's reply
        link.replyActual = m.m_encActual;
        link.replyError = EncoderVector();
        for (int axis : c.over)
            if (axis >= 0)
                link.replyError.values[axis] = -(m.m_encImpactDetect.values[axis] + 7);
        m.m_wImpactMask = c.impactMask;
        peers.lastQueued = c.lastQueued;
        // The host keeps its traces across Rebuild; without the clear, a line from an earlier case
        // could satisfy the search below.
        stepped.traces.clear();
        EXPECT_EQ(Tick(), c.result);
        EXPECT_EQ(m.m_sImpactAxis, c.axis);
        if (c.result == errors::kImpact) {
            const int error = -(m.m_encImpactDetect.values[2] + 7);
            EXPECT_TRUE(
                Traced("4 Impact Recognition. Axis: 3  PositErr: " + std::to_string(error)));
        }
    }
}

TEST_F(MotionTickTest, ArrivalWaitEndsWhenEveryAxisIsWithinTolerance)
{
    // The tolerance is inclusive: with 5 allowed, an error of 5 ends the wait and 6 keeps it
    // going. The -3 on another axis counts by its size.
    for (const int32_t worst : {5, 6}) {
        Rebuild(Arm100Config());
        Motion &m = *motion;
        stepped.simulated = 0;
        // Impact checks are off so that the position errors set below can act on the arrival wait
        // alone.
        m.m_wImpactMask = 0;
        link.replyActual = m.m_encActual;
        link.replyError = EncoderVector();
        link.replyError.values[0] = -3;
        link.replyError.values[4] = worst;
        m.m_encArrivalTolerance.Fill(5);
        m.SetStatusA(MOVE_ARRIVAL);
        EXPECT_EQ(Tick(), 0);
        EXPECT_EQ(m.GetStatusA(), worst <= 5 ? MOVE_IDLE : MOVE_ARRIVAL) << worst;
    }
}

// Each tick moves the jaw by 100 counts and takes one from the tick countdown. The travel of 5400
// is reached at tick 54; the remaining 6 ticks must hold the jaw there instead of running on to
// 6000.
TEST_F(MotionTickTest, TimedGripperClosesByStepsUpToItsTravel)
{
    MotionConfig c = Arm100Config();
    c.gripper = 7;
    c.firstB = 8;
    c.rangeEnc = 5400;
    Rebuild(c);
    Motion &m = *motion;
    const int g = Layout().gripperAxis;
    m.m_iTimedGripper = 1;
    m.m_sGripperTicks = 60;
    m.m_iJawStep = 100;
    m.m_iJawClosing = 1;
    m.m_iJawSim = 0;
    int previous = 0;
    for (int i = 1; i <= 60; ++i) {
        Tick();
        EXPECT_EQ(m.m_iJawSim, std::min(100 * i, 5400)) << i;
        EXPECT_GE(m.m_iJawSim, previous);
        previous = m.m_iJawSim;
    }
    EXPECT_EQ(m.m_sGripperTicks, 0);
    EXPECT_EQ(m.m_encActual.values[g], 5400);
    EXPECT_EQ(m.m_encSetPoint.values[g], 5400);
}

// Status 10 is the running axis and 6 asks for the stop. The next tick turns 6 into 4 and restarts
// the axis's time, so the stop profile is followed from its own beginning; the status becomes 0
// when it is done.
TEST_F(MotionTickTest, EndlessAxisStopsAlongItsStopProfile)
{
    Motion &m = *motion;
    const int k = Layout().firstPeriphAxis;
    ASSERT_EQ(m.m_profileE[k].InitEndless(1.0, 0.3), 0);
    m.m_avStartE[k] = AxisValue(uint8_t(k), 0);
    m.m_avVelocityE[k] = AxisValue(uint8_t(k), 20000);
    m.m_dRampE[k] = 1.0;
    m.m_iEndlessPercent[k] = 50;
    m.m_byStatusE[k] = 10;
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_EQ(m.m_byStatusE[k], 10); // a running axis never reaches its end
    // Statuses and profiles are indexed by axis, but peripheral set-points by position among the
    // peripherals: axis k, the first of them, is slot 0.
    const int32_t running = m.m_perSetPoint.values[0];
    EXPECT_GT(running, 0);

    m.m_byStatusE[k] = 6;
    Tick();
    EXPECT_EQ(m.m_byStatusE[k], 4);
    EXPECT_DOUBLE_EQ(m.m_dTimeE[k], m.m_dTickPeriod);
    int ticks = 0;
    // The bound of 200 ticks turns a stop that does not finish into a failed check after the loop
    // rather than a hang.
    while (m.m_byStatusE[k] != 0 && ticks++ < 200)
        Tick();
    EXPECT_EQ(m.m_byStatusE[k], 0);
    EXPECT_EQ(m.m_perSetPoint.values[0], running);
    EXPECT_EQ(m.m_perStartB.values[0], running);
    EXPECT_EQ(m.m_perTargetB.values[0], running);
    EXPECT_EQ(m.m_iEndlessPercent[k], 0);
}

TEST_F(MotionTickTest, ManualJointMoveTowardALimitShortensTheCountdown)
{
    Motion &m = *motion;
    PlanJointMove(10.0, 0.5);
    m.m_bManualA = 1;
    m.m_iManualMode0 = 1;
    // The countdown falls by one per tick, 300 to 299. On the second tick the predicted stop lies
    // past the limit, so it drops straight to 1 instead of 298, and the code for the joint
    // workspace is returned while the move still runs.
    m.m_sManualStopTicks = 300;
    m.m_encLimitHigh.values[0] = -5; // the move heads past the upper limit of axis 1
    // At its first tick the predicted stop is the start itself: not heading anywhere.
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(m.m_sManualStopTicks, 299);
    EXPECT_EQ(Tick(), errors::kOutsideJointWorkspace);
    EXPECT_EQ(m.m_sImpactAxis, 1);
    EXPECT_EQ(m.m_sManualStopTicks, 1);
    EXPECT_EQ(m.GetStatusA(), MOVE_JOINT);
    // The stop is due now: no further code, the deceleration starts.
    m.m_sImpactAxis = 0;
    EXPECT_EQ(Tick(), 0);
    EXPECT_EQ(m.m_sManualStopTicks, 0);
    EXPECT_EQ(m.m_sImpactAxis, 0);
}

TEST_F(MotionTickTest, CommunicationDelayIsTracedOnlyOnLine)
{
    for (const int mode : {1, 2}) {
        Rebuild(Arm100Config());
        stepped.mode = mode;
        stepped.traces.clear();
        peers.sent.clear();
        // Both clocks start at the same moment, 1000 ms, and advance by the same 150 ms. The first
        // tick gives the second one a time to measure the delay from.
        stepped.counter = 1'000'000;
        stepped.tickMs = 1000;
        Tick();
        stepped.counter += 150'000;
        stepped.tickMs += 150;
        Tick();
        EXPECT_EQ(Traced("1 Communication delay(ms): 150"), mode == 1) << mode;
        // On-line the previous tick's set-points go to the controller.
        EXPECT_EQ(peers.sent.size(), mode == 1 ? 2u : 0u);
    }
}

// The straight line's tick checks every set-point against the limits itself:
// a line whose limits narrowed after it was planned stops on its last
// set-point inside them, naming the axis.
TEST_F(MotionTickTest, AStraightLineStopsBeforeASetPointOutsideTheLimits)
{
    MotionConfig c = Arm100Config();
    for (AxisConfig &a : c.axes) {
        a.maxSpeed = 400000; // [encoder counts / s]
        a.maxAccel = 4000000;
    }
    c.zMin = -500;
    Rebuild(c);
    Motion &m = *motion;
    JointVector start;
    start.values[1] = 0.3;
    start.values[2] = 1.2;
    start.values[3] = 0.6;
    // Actual and set-point encoders are set together before the reset of group A, so that the line
    // is planned from this bent pose.
    m.m_encActual = m.m_encSetPoint = start.ToEncoders();
    m.ResetGroupA();
    XYZVector target = XYZVector::FromJoints(start);
    target.x += 0.05;
    ASSERT_EQ(m.MoveLinearToXYZ(target,
                                MoveParameters::kAbsoluteTarget | MoveParameters::kTimeGiven, 1.0,
                                0.3, 0.3),
              0);
    ASSERT_EQ(m.GetStatusA(), MOVE_LINEAR);
    // Narrowed only after the plan is accepted, because planning checks the line against the
    // limits too and would refuse it. The window is one count either side of the current set-point
    // of index 1, which the line soon leaves.
    const int32_t l = m.m_encSetPoint.values[1];
    m.m_encLimitLow.values[1] = l - 1;
    m.m_encLimitHigh.values[1] = l + 1;
    uint16_t result = 0;
    // 100 ticks cover about 1.64 s, more than the line's 1.0 s, so a result still 0 afterwards
    // means the line ran through without the limit being noticed.
    for (int i = 0; i < 100 && result == 0; ++i)
        result = Tick();
    EXPECT_EQ(result, errors::kOutsideJointWorkspace);
    EXPECT_EQ(m.m_sImpactAxis, 2);
    EXPECT_EQ(m.GetStatusA(), MOVE_IDLE);
    EXPECT_LE(std::abs(m.m_encSetPoint.values[1] - l), 1);
}

} // namespace

TEST_F(MotionTickTest, ActualPositionFollowsTheSetPointsWithoutAController)
{
    // Simulation and off-line have no controller to report positions: the
    // robot stands where it was set. On-line the controller's reply rules.
    struct Case
    {
        int mode;
        bool follows;
    };
    for (const Case &k : {Case{2, true}, Case{3, true}, Case{1, false}}) {
        SCOPED_TRACE(k.mode);
        Rebuild(Arm100Config());
        stepped.mode = k.mode;
        stepped.initialised = 0; // no "invalid simulation mode" report on-line
        const RealVector v = [] {
            RealVector r;
            r.values[0] = 30000; // [1/1000 deg] base
            return r;
        }();
        // Actual position and set-point must differ before the tick, or both outcomes would look
        // alike; the assertion on the set-point below guards this.
        motion->m_encActual.values[0] = 1000;
        if (k.mode != 1)
            ASSERT_EQ(motion->SetJoint(v), 1);
        else
            motion->m_encSetPoint.values[0] = 31000;
        const int32_t setPoint = motion->m_encSetPoint.values[0];
        ASSERT_NE(setPoint, 1000);
        Tick();
        if (k.follows) {
            EXPECT_EQ(motion->m_encActual.values[0], setPoint);
            EXPECT_EQ(motion->m_encReported.values[0], setPoint);
        } else {
            EXPECT_EQ(motion->m_encActual.values[0], 1000);
        }
    }
}
