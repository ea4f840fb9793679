// Digital and analog I/O exports against the simulated controller.
#include "../drivertest_host/SimulatedDriverFixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

using IOExports = SimulatedDriver;

// Fixture for the case where an output change is reported by SetDigitalOutput itself; under plain
// IOExports the same callback stays silent until a monitor pass runs.
class IOExportsWithLink : public SimulatedDriver
{
protected:
    void SetUp() override { Start(1); } // Yaskawa link enabled, not connected
};

TEST_F(IOExports, RefusesNumbersOutsideTheImages)
{
    uint32_t value = 0;
    // Most entries use a number just outside an image, such as 32 where output 31 is still
    // accepted. The last two use valid numbers and are refused because no force status was set for
    // that input first.
    const std::vector<std::pair<const char *, std::function<int()>>> refused = {
        {"output 32", [] { return SetDigitalOutput(32, 1, 0); }},
        {"output -1", [] { return SetDigitalOutput(-1, 1, 0); }},
        {"force status 32", [] { return ForceStatusDigitalInput(32, 1); }},
        {"force -1", [] { return ForceDigitalInput(-1, 1); }},
        {"interrupt 32", [] { return SetDigitalInputInterruptAvailability(32, 1); }},
        {"stop-over 32", [] { return DigitalInputInterruptMotionStopover(32, 1); }},
        {"cease -1", [] { return CeaseDigitalInputInterruptMotionStopover(-1, 1); }},
        {"analog input 4", [&] { return GetAnalogInput(4, &value); }},
        {"analog output 2", [] { return SetAnalogOutput(2, 1); }},
        {"analog force status 4", [] { return ForceStatusAnalogInput(4, 1); }},
        {"analog force -1", [] { return ForceAnalogInput(-1, 1); }},
        {"input not forced", [] { return ForceDigitalInput(3, 1); }},
        {"analog input not forced", [] { return ForceAnalogInput(2, 5); }},
    };
    for (const auto &[name, call] : refused)
        EXPECT_EQ(call(), 0) << name;
    // Starting from 1 makes the zeros below prove two things: the getters wrote their result, and
    // no refused call left a bit behind.
    uint32_t outputs = 1, inputs = 1;
    EXPECT_EQ(GetDigitalOutputs(&outputs), 1);
    EXPECT_EQ(GetDigitalInputs(&inputs), 1);
    EXPECT_EQ(outputs, 0u);
    EXPECT_EQ(inputs, 0u);
}

TEST_F(IOExports, GripperOutputIsRefusedWithItsNumber)
{
    // The shipped robot: pneumatic gripper (no gripper axis) on output 1.
    EXPECT_EQ(SetDigitalOutput(0, 1, 0), 0);
    const auto d = Recorded();
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].code, 612);
    // The error text counts outputs from one, so index 0 is reported as "1".
    EXPECT_STREQ(d.errors[0].text, "1");
    uint32_t outputs = 0;
    GetDigitalOutputs(&outputs);
    EXPECT_EQ(outputs, 0u);
}

TEST_F(IOExports, ForcedInputsAndAnalogValues)
{
    uint32_t mask = 0;
    ASSERT_EQ(ForceStatusDigitalInput(5, 1), 1);
    GetForceStatusDigitalInput(&mask);
    EXPECT_EQ(mask, 1u << 5);
    // The force status set above has to come first; without it this call returns 0.
    ASSERT_EQ(ForceDigitalInput(5, 1), 1);
    GetDigitalInputs(&mask);
    EXPECT_EQ(mask, 1u << 5);
    ASSERT_EQ(ForceDigitalInput(5, 0), 1);
    GetDigitalInputs(&mask);
    EXPECT_EQ(mask, 0u);

    ASSERT_EQ(ForceStatusAnalogInput(1, 1), 1);
    ASSERT_EQ(ForceAnalogInput(1, 77), 1);
    uint32_t value = 0;
    ASSERT_EQ(GetAnalogInput(1, &value), 1);
    EXPECT_EQ(value, 77u);
    WatchAnalogInp(&CallbackRecorder::OnAnalogInputs);
    WatchAnalogOut(&CallbackRecorder::OnAnalogOutputs);
    // Cleared after registering, so that the counts below cover only what the passes report.
    CallbackRecorder::instance().clear();
    ASSERT_EQ(SetAnalogOutput(0, 33), 1);
    // Two passes but one record of each kind: a change is reported once. Input 1 was forced before
    // its callback was registered, and its change is still reported here.
    Passes(2);
    const auto d = Recorded();
    ASSERT_EQ(d.analogInputs.size(), 1u);
    EXPECT_EQ(d.analogInputs[0].values[1], 77);
    EXPECT_EQ(d.analogInputs[0].changed[1], 1);
    ASSERT_EQ(d.analogOutputs.size(), 1u);
    EXPECT_EQ(d.analogOutputs[0].values[0], 33);
    EXPECT_EQ(d.analogOutputs[0].changed[0], 1);
    EXPECT_EQ(d.analogOutputs[0].changed[1], 0);
}

TEST_F(IOExports, SimulClearReportsInputsAllChangedAndOutputsUnchanged)
{
    WatchDigitalInp(&CallbackRecorder::OnInputs);
    WatchDigitalOut(&CallbackRecorder::OnOutputs);
    ForceStatusDigitalInput(2, 1);
    ForceDigitalInput(2, 1);
    CallbackRecorder::instance().clear();
    // The clear reports without a monitor pass. Three calls return 1 but leave one record of each
    // kind, so the value 2 is accepted without adding a report.
    EXPECT_EQ(SimulClearDigIO(1, 0), 1);
    EXPECT_EQ(SimulClearDigIO(0, 1), 1);
    EXPECT_EQ(SimulClearDigIO(2, 2), 1);
    const auto d = Recorded();
    ASSERT_EQ(d.inputs.size(), 1u);
    EXPECT_EQ(d.inputs[0].states, 0u);
    // Every bit is flagged although only input 2 had been on, so this mask does not tell which
    // inputs really changed.
    EXPECT_EQ(d.inputs[0].changes, 0xFFFFFFFFu);
    ASSERT_EQ(d.outputs.size(), 1u);
    EXPECT_EQ(d.outputs[0].states, 0u);
    EXPECT_EQ(d.outputs[0].changes, 0u);
}

TEST_F(IOExports, OutputChangeIsReportedOnceByTheMonitor)
{
    WatchDigitalOut(&CallbackRecorder::OnOutputs);
    CallbackRecorder::instance().clear();
    ASSERT_EQ(SetDigitalOutput(5, 1, 0), 1);
    EXPECT_TRUE(Recorded().outputs.empty()); // the monitor reports it
    Passes(3);
    const auto d = Recorded();
    ASSERT_EQ(d.outputs.size(), 1u);
    EXPECT_EQ(d.outputs[0].states, 1u << 5);
    EXPECT_EQ(d.outputs[0].changes, 1u << 5);
    EXPECT_TRUE(LogHas(" - SetDigitalOutput done"));
}

TEST_F(IOExports, NoOutputChangeIsLostToAConcurrentReport)
{
    WatchDigitalOut(&CallbackRecorder::OnOutputs);
    CallbackRecorder::instance().clear();
    std::atomic<bool> done{false};
    std::thread monitor([&done] {
        while (!done)
            driver::RunMonitorPass();
    });
    // Starts at 2 because index 0 is the gripper's and would be refused; the expected mask
    // therefore lacks the two lowest bits, 0xFFFFFFFF - 3 = 0xFFFFFFFC.
    for (int16_t output = 2; output < 32; ++output)
        ASSERT_EQ(SetDigitalOutput(output, 1, 0), 1);
    done = true;
    monitor.join();
    // Picks up changes made after the thread's last pass, which would otherwise look lost.
    Passes(1);
    uint32_t reported = 0;
    // How many outputs share one report depends on timing, so the change masks are merged; a lost
    // change would show as a missing bit.
    for (const DigitalIORecord &r : Recorded().outputs)
        reported |= r.changes;
    EXPECT_EQ(reported, 0xFFFFFFFCu);
}

TEST_F(IOExportsWithLink, OutputIsReportedAtOnceInSimulation)
{
    WatchDigitalOut(&CallbackRecorder::OnOutputs);
    CallbackRecorder::instance().clear();
    ASSERT_EQ(SetDigitalOutput(4, 1, 1), 1);
    auto d = Recorded();
    ASSERT_EQ(d.outputs.size(), 1u);
    EXPECT_EQ(d.outputs[0].states, 1u << 4);
    EXPECT_EQ(d.outputs[0].changes, 1u << 4);
    {
        // The change bit is already used up by the immediate report, so a later pass has nothing
        // to repeat. The block releases the mutex before the next export call.
        std::lock_guard lock(driver::STATE().imageMutex);
        EXPECT_EQ(driver::STATE().outputs.changes, 0u);
    }
    ASSERT_EQ(SetDigitalOutput(4, 0, 1), 1);
    d = Recorded();
    // The recorder was not cleared, so the switch-off is the second record.
    ASSERT_EQ(d.outputs.size(), 2u);
    EXPECT_EQ(d.outputs[1].states, 0u);
}

TEST_F(IOExports, InterruptAndStopOverImages)
{
    ASSERT_EQ(SetDigitalInputInterruptAvailability(6, 1), 1);
    ASSERT_EQ(DigitalInputInterruptMotionStopover(6, 1), 1);
    driver::DriverState &state = driver::STATE();
    {
        std::lock_guard lock(state.imageMutex);
        EXPECT_EQ(state.interruptInputs.states, 1u << 6);
        EXPECT_EQ(state.interruptInputs.changes, 0u);
        EXPECT_EQ(state.stopOverInputs.states, 1u << 6);
        // Stop-over uses its change bit as the armed mark, unlike the interrupt image, whose
        // change bit stays 0. Ceasing clears it again.
        EXPECT_EQ(state.stopOverInputs.changes, 1u << 6); // armed
    }
    ASSERT_EQ(CeaseDigitalInputInterruptMotionStopover(6, 1), 1);
    std::lock_guard lock(state.imageMutex);
    EXPECT_EQ(state.stopOverInputs.changes, 0u);
    // The log counts inputs from one: index 6 appears as 7.
    EXPECT_TRUE(LogHas(" - SetDigitalInputInterruptAvailability. InputNumber: 7  IsEnable: 1"));
}

} // namespace
