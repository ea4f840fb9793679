// Control and stop of the simulated robot.
#include "../drivertest_host/SimulatedDriverFixture.h"

namespace {

using ControlStop = SimulatedDriver;

TEST_F(ControlStop, ControlOffSwitchesTheWarningLightOn)
{
    driver::CONFIG().WarningLightDigOutputNumber = 4;
    WatchControl(&CallbackRecorder::OnControl);
    EXPECT_EQ(Recorded().controlMasks, std::vector<int32_t>{255}); // at once
    EXPECT_EQ(Control('&', 0), 1);
    EXPECT_EQ(driver::STATE().controlOn.load(), 0);
    std::lock_guard lock(driver::STATE().imageMutex);
    // Output numbers count from 1, so number 4 is bit 3. Comparing the whole word also shows that
    // no other output is on.
    EXPECT_EQ(driver::STATE().outputs.states, 1u << 3);
    EXPECT_EQ(driver::STATE().outputs.changes, 1u << 3);
}

TEST_F(ControlStop, ControlOfEveryGroup)
{
    struct Case
    {
        uint8_t group;
        int turn;
        int result;
        uint16_t mask;
    };
    // Group A is bits 0 to 5 and B bits 6 and 7, so A off leaves 0xC0 and B off 0x3F. A plain
    // number counts axes from 0: 2 clears 0x04 and leaves 0xFB. The rows share one mask, so the on
    // row after an off row restores 0xFF for the next.
    const Case cases[] = {
        {'&', 1, 1, 0xFF}, {'A', 0, 1, 0xC0}, {'A', 1, 1, 0xFF}, {'B', 0, 1, 0x3F},
        {'B', 1, 1, 0xFF}, {2, 0, 1, 0xFB},   {2, 1, 1, 0xFF},   {'G', 1, 1, 0xFF},
        {9, 1, 0, 0xFF},   {'X', 0, 0, 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << " " << c.turn);
        driver::STATE().pendingEndChecks = 3;
        EXPECT_EQ(Control(c.group, c.turn), c.result);
        // Cleared before the group is even looked at.
        EXPECT_EQ(driver::STATE().pendingEndChecks.load(), 0);
        std::lock_guard lock(driver::bridge::MotionMutex());
        EXPECT_EQ(motion.GetControlMask(), c.mask);
    }
    EXPECT_TRUE(LogHas(" - Control. Group: A   Turn: 0"));
}

TEST_F(ControlStop, StopOfEveryGroup)
{
    struct Case
    {
        uint8_t group;
        int result;
        const char *trace;
    };
    const Case cases[] = {
        {'&', 1, " - Stop. Group: &"}, {'A', 1, " - Stop. Group: A"}, {'B', 1, " - Stop. Group: B"},
        {'C', 1, " - Stop. Group: C"}, {3, 0, " - Stop. Axis: 3"},    {'X', 0, " - Stop. Group: X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trace);
        PlanJointMove(1.0, 0.4);
        Passes(2);
        ASSERT_EQ(StatusA(), MOVE_JOINT);
        // A result of 1 does not mean that A was halted: stopping B or C succeeds and leaves the
        // joint move running.
        EXPECT_EQ(Stop(c.group, false), c.result);
        EXPECT_TRUE(LogHas(c.trace));
        const bool stopsA = c.group == '&' || c.group == 'A';
        EXPECT_EQ(StatusA(), stopsA ? MOVE_IDLE : MOVE_JOINT);
        // Stop has to lower this flag even for a group it refuses, since a raised flag makes the
        // next Stop return 0 and do nothing.
        EXPECT_EQ(driver::STATE().stopInProgress.load(), 0);
        // Some rows leave A moving; halt it so that the next row plans from idle.
        Stop('&', false);
    }
}

TEST_F(ControlStop, StopDuringHomingAbortsItAndHaltsTheAxes)
{
    PlanJointMove(1.0, 0.4);
    Passes(2);
    int32_t before[8], after[8];
    GetCurrentPosition(&before, nullptr, nullptr);
    driver::STATE().homingActive = 1;
    // The 0 is no refusal here: the homing flag still falls and group A goes idle.
    EXPECT_EQ(Stop('&', false), 0);
    EXPECT_EQ(driver::STATE().homingActive.load(), 0);
    EXPECT_EQ(StatusA(), MOVE_IDLE);
    Passes(3);
    GetCurrentPosition(&after, nullptr, nullptr);
    EXPECT_EQ(after[0], before[0]);
}

TEST_F(ControlStop, StopWhileAnotherStopRunsDoesNothing)
{
    PlanJointMove(1.0, 0.4);
    driver::STATE().stopInProgress = 1;
    EXPECT_EQ(Stop('&', false), 0);
    EXPECT_EQ(StatusA(), MOVE_JOINT);
    driver::STATE().stopInProgress = 0;
}

TEST_F(ControlStop, StopSwitchesDeviceOutputsOneToSixteenOff)
{
    // Entry n belongs to bit n, so 0, 1 and 16 probe the ends of the range: bit 0 stays on
    // although a device is named for it.
    std::strcpy(driver::CONFIG().outputDrivenDevices[0], "BELTCVG1");
    std::strcpy(driver::CONFIG().outputDrivenDevices[1], "RTABLE1");
    std::strcpy(driver::CONFIG().outputDrivenDevices[16], "BELTCVG2");
    {
        std::lock_guard lock(driver::STATE().imageMutex);
        driver::STATE().outputs.states = 0x1FFFFu; // outputs 0..16 on
    }
    EXPECT_EQ(Stop('&', false), 1);
    uint32_t outputs = 0;
    GetDigitalOutputs(&outputs);
    // 0x1FFFF without 0x2 and 0x10000 is 0xFFFD.
    EXPECT_EQ(outputs, 0x1FFFFu & ~(1u << 1) & ~(1u << 16));
}

} // namespace
