// The monitor pass in simulation, driven pass by pass from the test.
#include "../drivertest_host/SimulatedDriverFixture.h"

#include "driver/WatchCallbacks.h"
#include "motion/MotionErrors.h"
#include "platform/core/TickClock.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using MonitorPass = SimulatedDriver;

int g_configReads = 0;

// A host callback that asks for the configuration on the monitor's thread.
void OnEncodersReadConfig(void *)
{
    ConfigData data;
    g_configReads += GetConfig(data);
}

TEST_F(MonitorPass, RunsSixTicksPerPassAndReportsTheEndOnce)
{
    // The default periods: 100 ms per pass, 16.384 ms per tick.
    EXPECT_EQ(driver::TicksPerPass(), 6);
    // No joint watch: the end must be reported all the same.
    WatchMotion(&CallbackRecorder::OnMotionEnd, nullptr);
    PlanJointMove(1.0, 0.4);
    Passes(10); // 60 ticks: the move needs 63
    EXPECT_TRUE(Recorded().ends.empty());
    EXPECT_NE(StatusA(), MOVE_IDLE);
    Passes(1);
    EXPECT_EQ(StatusA(), MOVE_IDLE);
    EXPECT_EQ(Recorded().ends, std::vector<char>{'A'});
    Passes(3);
    EXPECT_EQ(Recorded().ends.size(), 1u);
    EXPECT_TRUE(LogHas(" - Notification. End of Robot movement"));

    // A tick period below 1 ms runs no ticks rather than dividing by zero.
    std::unique_lock lock(driver::bridge::MotionMutex());
    const double period = motion.GetTickPeriod();
    motion.SetTickPeriod(0.0005);
    lock.unlock();
    EXPECT_EQ(driver::TicksPerPass(), 0);
    lock.lock();
    motion.SetTickPeriod(period);
}

TEST_F(MonitorPass, ShippedJointLimitsAreUpperAboveLower)
{
    const driver::DriverConfig &c = driver::CONFIG();
    const std::pair<double, double> limits[] = {
        {c.BaseAngle1, c.BaseAngle2},   {c.ShoulderAngle1, c.ShoulderAngle2},
        {c.ElbowAngle1, c.ElbowAngle2}, {c.PitchAngle1, c.PitchAngle2},
        {c.RollAngle1, c.RollAngle2},   {c.ToolFlangeAngle1, c.ToolFlangeAngle2},
    };
    for (const auto &[upper, lower] : limits)
        EXPECT_GT(upper, lower);
}

TEST_F(MonitorPass, CallbacksFollowTheMoveAndTheJointWatchOnlyChanges)
{
    CallbackRecorder::registerEverything();
    auto at = Recorded();
    // Registration reports at once on the caller's thread.
    ASSERT_EQ(at.watchedJoints.size(), 1u);
    EXPECT_EQ(at.encoders.size(), 1u);
    EXPECT_EQ(at.controlMasks, std::vector<int32_t>{255});
    Passes(2);
    EXPECT_EQ(Recorded().watchedJoints.size(), 1u); // nothing changed
    EXPECT_EQ(Recorded().encoders.size(), 3u);      // every period

    const JointVector target = PlanJointMove(0.5, 0.3);
    Passes(6); // 36 ticks cover the 32 of the move
    const auto d = Recorded();
    EXPECT_EQ(d.ends, std::vector<char>{'A'});
    ASSERT_GE(d.watchedJoints.size(), 5u);
    // The base's reported joint grows to the target [1/1000 deg].
    for (size_t i = 1; i < d.watchedJoints.size(); ++i)
        EXPECT_GT(d.watchedJoints[i][0], d.watchedJoints[i - 1][0]);
    int32_t expected[8] = {};
    target.ToEncoders().ToJoints().ToLongs(expected);
    EXPECT_EQ(d.watchedJoints.back()[0], expected[0]);
    EXPECT_EQ(d.joints.back()[0], expected[0]);
    const EncoderVector enc = target.ToEncoders();
    EXPECT_EQ(d.encoders.back()[0], enc.values[0]);
    // Same values as the query.
    int32_t e[8], j[8], p[8];
    ASSERT_EQ(GetCurrentPosition(&e, &j, &p), 1);
    EXPECT_EQ(j[0], expected[0]);
    EXPECT_EQ(p[0], d.poses.back()[0]);

    const size_t calls = d.watchedJoints.size();
    Passes(2);
    EXPECT_EQ(Recorded().watchedJoints.size(), calls);
}

TEST_F(MonitorPass, PeripheralSlotsRunUpToFirstC)
{
    // First_B is 7 here: the peripheral slots begin at index 6 and end before
    // index First_C, or at NoOfAxis without independent axes.
    const int32_t counts[2] = {300000, -200000};
    int32_t values[2] = {};
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_encReported.values[6] = counts[0];
        motion.m_encReported.values[7] = counts[1];
        values[0] = motion.EncoderToAxisValue(6, counts[0]);
        values[1] = motion.EncoderToAxisValue(7, counts[1]);
    }
    ASSERT_NE(values[0], 0);
    ASSERT_NE(values[1], 0);
    struct Case
    {
        int16_t firstC;
        bool slot6, slot7;
    };
    const int16_t firstC = driver::CONFIG().First_C;
    for (const Case &c : {Case{-1, true, true}, Case{8, true, true}, Case{7, true, false}}) {
        driver::CONFIG().First_C = c.firstC;
        int32_t e[8], j[8], p[8];
        ASSERT_EQ(GetCurrentPosition(&e, &j, &p), 1);
        EXPECT_EQ(e[7], counts[1]);
        EXPECT_EQ(j[6] == values[0], c.slot6) << c.firstC;
        EXPECT_EQ(j[7] == values[1], c.slot7) << c.firstC;
        EXPECT_EQ(p[7] == values[1], c.slot7) << c.firstC;
    }
    driver::CONFIG().First_C = firstC;
}

TEST_F(MonitorPass, ForcedInputsReachTheWatchWithoutTheYaskawaLink)
{
    WatchDigitalInp(&CallbackRecorder::OnInputs);
    ASSERT_EQ(Recorded().inputs.size(), 1u);
    ASSERT_EQ(ForceStatusDigitalInput(3, 1), 1);
    ASSERT_EQ(ForceDigitalInput(3, 1), 1);
    Passes(1);
    auto d = Recorded();
    ASSERT_EQ(d.inputs.size(), 2u);
    EXPECT_EQ(d.inputs[1].states, 0x8u);
    EXPECT_EQ(d.inputs[1].changes, 0x8u);
    EXPECT_TRUE(LogHas(" - Notification. Digital Inps: 0x0008  Changes: 0x0008"));
    Passes(2);
    EXPECT_EQ(Recorded().inputs.size(), 2u); // reported once
}

TEST_F(MonitorPass, PneumaticGripperEndsAfterItsDuration)
{
    // The shipped robot: pneumatic gripper on output 1, Duration 8 [100 ms].
    // The clock counts from the start of the process: it stands past the
    // duration so that a move can have started that long ago.
    platform::TickClock &clock = platform::TickClock::global();
    clock.setManual(true);
    struct WallTimeAgain
    {
        ~WallTimeAgain() { platform::TickClock::global().setManual(false); }
    } wallTimeAgain;
    clock.advance(2000);
    driver::DriverState &state = driver::STATE();
    WatchMotion(&CallbackRecorder::OnMotionEnd, nullptr);
    WatchDigitalOut(&CallbackRecorder::OnOutputs);
    {
        std::lock_guard lock(state.imageMutex);
        state.outputs = {1, 1};
    }
    state.gripperStartTick = uint32_t(driver::Host().TickMs());
    Passes(2);
    auto d = Recorded();
    EXPECT_TRUE(d.ends.empty());
    ASSERT_FALSE(d.outputs.empty());
    EXPECT_EQ(d.outputs.back().changes & 1u, 1u); // kept until the gripper is done

    state.gripperStartTick = uint32_t(driver::Host().TickMs() - 1300);
    Passes(1);
    d = Recorded();
    EXPECT_EQ(d.ends, std::vector<char>{'G'});
    EXPECT_EQ(state.gripperStartTick.load(), 0u);
    std::lock_guard lock(state.imageMutex);
    EXPECT_EQ(state.outputs.changes, 0u);
}

TEST_F(MonitorPass, EndlessDevicesAreReportedWhileTheirOutputIsOn)
{
    driver::DriverState &state = driver::STATE();
    std::strcpy(driver::CONFIG().outputDrivenDevices[2], "BELTCVG2");
    std::strcpy(driver::CONFIG().outputDrivenDevices[3], "BELTCVG");
    std::strcpy(driver::CONFIG().outputDrivenDevices[4], "RTABLE5");
    std::strcpy(driver::CONFIG().outputDrivenDevices[5], "RTABLE6");
    WatchEndlessMotionPeriph(&CallbackRecorder::OnEndless);
    {
        std::lock_guard lock(state.imageMutex);
        state.outputs.states = (1u << 2) | (1u << 3) | (1u << 4); // output 5 off
    }
    Passes(2);
    const auto d = Recorded();
    ASSERT_EQ(d.endless.size(), 4u);
    for (int pass = 0; pass < 2; ++pass) {
        const EndlessMotionRecord &belt = d.endless[size_t(2 * pass)];
        const EndlessMotionRecord &table = d.endless[size_t(2 * pass + 1)];
        EXPECT_EQ(belt.speed, -5000);
        EXPECT_EQ(belt.deviceKind, 2);
        EXPECT_EQ(belt.deviceNumber, 2);
        EXPECT_EQ(table.deviceKind, 1);
        EXPECT_EQ(table.deviceNumber, 5);
    }
}

TEST_F(MonitorPass, PendingMotionErrors)
{
    struct Case
    {
        const char *name;
        int16_t code;
        int16_t axis;
        bool homing;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        // Control off comes before the report of an impact, and the
        // simulated robot's control is off after it as a real one's.
        {"impact", errors::kImpact, 2, false, {"control 0", "error 201 2"}},
        {"impact while homing", errors::kImpact, 2, true, {}},
        {"limit", errors::kOutsideJointWorkspace, 3, false, {"error 907 3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        WatchControl(&CallbackRecorder::OnControl);
        CallbackRecorder::instance().clear();
        driver::STATE().homingActive = c.homing ? 1 : 0;
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            motion.m_sMotionError = c.code;
            motion.m_sImpactAxis = c.axis;
        }
        Passes(1);
        EXPECT_EQ(Recorded().events, c.events);
        driver::STATE().homingActive = 0;
    }
}

TEST_F(MonitorPass, PendingEndChecksCountDown)
{
    WatchMotion(&CallbackRecorder::OnMotionEnd, nullptr);
    driver::STATE().pendingEndChecks = 2;
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_iPendingEndB = 1;
    }
    Passes(1);
    EXPECT_EQ(driver::STATE().pendingEndChecks.load(), 1);
    EXPECT_EQ(Recorded().ends, std::vector<char>{'B'});
    Passes(2);
    EXPECT_EQ(driver::STATE().pendingEndChecks.load(), 0);
}

TEST_F(MonitorPass, RegistrationExportsReportAtOnceAndClose)
{
    WatchAnalogInp(&CallbackRecorder::OnAnalogInputs);
    WatchAnalogOut(&CallbackRecorder::OnAnalogOutputs);
    auto d = Recorded();
    ASSERT_EQ(d.analogInputs.size(), 1u);
    ASSERT_EQ(d.analogOutputs.size(), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.analogInputs[0].changed[i], 1);
        EXPECT_EQ(d.analogOutputs[0].changed[i], 1);
    }
    EXPECT_EQ(WatchMotion(&CallbackRecorder::OnMotionEnd, nullptr), nullptr);
    EXPECT_EQ(WatchMotion(nullptr, nullptr), nullptr);
    // A null watch only sets nothing; a closed one is not called.
    ShowEnco(&CallbackRecorder::OnEncoders);
    CloseEnco();
    CloseWatchAnalogInp();
    Passes(1);
    d = Recorded();
    EXPECT_EQ(d.encoders.size(), 1u);
    EXPECT_EQ(d.analogInputs.size(), 1u);
    EXPECT_EQ(GetCurrentPosition(nullptr, nullptr, nullptr), 1);
}

} // namespace

namespace {

TEST_F(MonitorPass, CallbackMayAskForTheConfiguration)
{
    g_configReads = 0;
    ShowEnco(&OnEncodersReadConfig);
    // Run apart, so that a deadlock fails the test instead of hanging it.
    std::packaged_task<void()> task([] { Passes(2); });
    std::future<void> done = task.get_future();
    std::thread(std::move(task)).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(g_configReads, 3);
}

} // namespace
