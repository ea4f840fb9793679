// Axis homing procedures and the teach pendant on the simulated USB
// controller, with the shipped robot's configuration switched on-line.
#include "UsbTestSupport.h"

#include "../drivertest_host/SimulatedDriverFixture.h"
#include "UsbControllerSim.h"
#include "driver/AxisHoming.h"
#include "driver/TeachPendant.h"
#include "motion/KinematicsLayout.h"

#include <chrono>
#include <climits>
#include <thread>

using namespace driver::usb;
using usbsim::AxisSetup;
using usbsim::UsbControllerSim;

namespace {

template <typename Pred>
bool Eventually(Pred pred, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

class UsbOnLine : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        Start();
        // The simulated controller starts at encoder 0: so does the robot,
        // whatever an earlier test left in the motion object.
        PutRobotAtEncoderZero();
        driver::DriverConfig &c = driver::CONFIG();
        saved = c.axes[0];
        c.controllerType = 10;
        c.controllerSimulated = 0;
        c.initialised = 0; // no thermal requests in these runs
        savedBuffers = c.Buffers;
        c.Buffers = 20; // the USB controller's set-point buffer
        Kinematics().constants.controllerType = 10;
        Kinematics().constants.controllerSimulated = 0;
        c.mode = 1;
        driver::usb::SetOnLineOverride(true);
        driver::STATE().usbReopen = 1;
        USBLINK().SetControllerType(10);
        USBLINK().SetDeviceFactory(sim->Factory());
        ASSERT_EQ(1, USBLINK().Start("/dev/vtlmax0"));
        ASSERT_TRUE(Eventually([] { return driver::CONFIG().linkUp == 1 && USBLINK().GetCameID() != 0; }));
        USBLINK().SendControl('&', 1);
        USBLINK().WaitQueueExecuted();
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            motion.m_wControlMask = 0xFF;
            motion.ResetGroupA();
            motion.ResetGroupB();
        }
        driver::STATE().homingActive = 1;
    }
    void TearDown() override
    {
        driver::STATE().homingActive = 0;
        USBLINK().Close();
        USBLINK().SetDeviceFactory(nullptr);
        USBLINK().SetControllerType(100);
        driver::usb::SetOnLineOverride(false);
        driver::DriverConfig &c = driver::CONFIG();
        c.axes[0] = saved;
        c.Buffers = savedBuffers;
        c.mode = 2;
        c.controllerType = 100;
        c.controllerSimulated = 1;
        c.linkUp = 0;
        Kinematics().constants.controllerType = 100;
        Kinematics().constants.controllerSimulated = 1;
        SimulatedDriver::TearDown();
    }
    static driver::AxisParameters &Axis0() { return driver::CONFIG().axes[0]; }
    void SwitchThenIndexPulse();

    std::shared_ptr<UsbControllerSim> sim = UsbControllerSim::Create();
    driver::AxisParameters saved;
    int32_t savedBuffers = 0;
};

// An impact still pending from before the homing (the link met the robot
// away from its set-point, as after a jog in simulation) is not the
// search's: the search still goes forward to the switch.
TEST_F(UsbOnLine, AnImpactPendingFromBeforeDoesNotTurnTheSearchRound)
{
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_sMotionError = 201; // as the tick leaves an impact
        motion.m_sImpactAxis = 1;
    }
    SwitchThenIndexPulse();
}

TEST_F(UsbOnLine, SwitchThenIndexPulseEndsOnThePulse) { SwitchThenIndexPulse(); }

void UsbOnLine::SwitchThenIndexPulse()
{
    AxisSetup s;
    s.hasSwitch = true;
    s.switchLow = 3000;
    s.switchHigh = 3600;
    s.pulseOrigin = 300;
    s.pulsePeriod = 1000;
    sim->SetupAxis(0, s);
    driver::AxisParameters &a = Axis0();
    a.Type = 1;
    a.SearchHomeSwitchPrimaryVelocity = 4000;
    a.AccurateSearchHomeSwitchVelocity = 0;
    a.AccurateSearchIndexPulseVelocity = 1000;
    a.EncoderCountPerRoundMotor = 1000;
    a.HomeSwitchState = 1;
    a.IndexPulseState = 1;
    a.MaxDistance = 20000;
    a.MaxTime = 30000;
    a.Offset = 0;
    EXPECT_EQ(0, driver::homing::HomeAxisProcedure(0));
    EXPECT_TRUE(Eventually([&] { return sim->Position(0) == 3300; }, 3000)) << sim->Position(0);
    EXPECT_TRUE(LogHas("Homing axis: 1. Slow search index pulse is finished. Encoder: 3300"));
    EXPECT_TRUE(LogHas("Successfuly finished homing. Axis: 1  3300"));
    EXPECT_FALSE(sim->ReceivedWith('F').empty());
}

// Entering manual mode on the controller clears its set-point buffer 'A'
// before the jog begins.
TEST_F(UsbOnLine, EnteringManualModeClearsTheControllersBuffer)
{
    driver::STATE().homingActive = 0;
    const size_t before = sim->ReceivedWith('G').size();
    ASSERT_EQ(1, EnterManual(0)) << Recorded().errors.size();
    const auto clears = sim->ReceivedWith('G');
    ASSERT_EQ(clears.size(), before + 1);
    EXPECT_EQ(clears.back().arg1, 'A');
    EXPECT_EQ(1, CloseManual());
}

TEST_F(UsbOnLine, SwitchNotFoundWithinTheDistanceFails)
{
    driver::AxisParameters &a = Axis0();
    a.Type = 1;
    a.SearchHomeSwitchPrimaryVelocity = 8000;
    a.HomeSwitchState = 1;
    a.MaxDistance = 4000;
    a.MaxTime = 3000;
    EXPECT_EQ(563, driver::homing::HomeAxisProcedure(0));
    EXPECT_TRUE(LogHas("Homing axis: 1 fail. 5.Home switch not found."));
}

TEST_F(UsbOnLine, HardStopIsFoundByImpactAndAMoveWithoutOneTimesOut)
{
    AxisSetup s;
    s.stopHigh = 5000;
    sim->SetupAxis(0, s);
    driver::AxisParameters &a = Axis0();
    a.Type = 10;
    a.SearchHardHomePrimaryVelocity = 8000;
    a.AccurateSearchHardHomeVelocity = 2000;
    a.ImpactDetect = 100;
    a.ImpactCondEnc = 50;
    a.MaxDistance = 20000;
    a.MaxTime = 30000;
    a.Offset = -1000;
    EXPECT_EQ(0, driver::homing::HomeAxisProcedure(0));
    EXPECT_TRUE(LogHas("Hard home axis: 1  Return code: 0 Found encoder: 5000"));
    EXPECT_TRUE(Eventually([&] { return sim->Position(0) == 4000; }, 3000)) << sim->Position(0);

    // As the homing procedure does before its first search: an impact the
    // tick registered at the stop after the homing took its own is not this
    // search's.
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.TakeErrorCode();
        motion.TakeImpactAxis();
    }
    int32_t found = INT_MAX;
    EXPECT_EQ(561, driver::homing::SearchHardHome(0, -2000, 2000, 0.3, 0.3, 100, &found, 1));
}

// While another thread holds the motion lock no tick takes in the replies; a
// resynchronisation made by that thread (the stop at a found hard stop) starts
// from the controller's last reply, not from the position the last tick saw,
// or the robot would be sent back there.
TEST_F(UsbOnLine, AResyncWhileTheTickIsHeldOffStartsFromTheLastReply)
{
    USBLINK().SendControl(0, 0); // the simulated axis stays where it is put
    ASSERT_EQ(1, USBLINK().WaitQueueExecuted());
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        sim->SetPosition(0, 2500);
        ASSERT_TRUE(Eventually([] { return USBLINK().GetAxisReplyValue(0) == 2500; }));
        motion.ResetGroupA();
        EXPECT_EQ(2500, motion.m_encActual.values[0]);
        EXPECT_EQ(2500, motion.m_encSetPoint.values[0]);
    }
    // The jump showed as a position error until the set-points followed: no
    // impact of it may reach the next test.
    ASSERT_TRUE(Eventually([] { return USBLINK().GetPositionError(0) == 0; }));
    USBLINK().WaitQueueAcknowledged();
    USBLINK().WaitReplies(3);
    std::lock_guard lock(driver::bridge::MotionMutex());
    motion.TakeErrorCode();
    motion.TakeImpactAxis();
}

TEST_F(UsbOnLine, ClearingHomingAbortsTheSearch)
{
    driver::AxisParameters &a = Axis0();
    a.Type = 1;
    a.SearchHomeSwitchPrimaryVelocity = 500;
    a.HomeSwitchState = 1;
    a.MaxDistance = 60000;
    a.MaxTime = 30000;
    std::thread clear([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        driver::STATE().homingActive = 0;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(569, driver::homing::HomeAxisProcedure(0));
    clear.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(UsbOnLine, TypeZeroAndZeroVelocitiesHomeAtOnce)
{
    driver::AxisParameters &a = Axis0();
    a.Type = 1;
    a.Velocity = 0;
    a.SearchHomeSwitchPrimaryVelocity = 0;
    EXPECT_EQ(0, driver::homing::HomeAxisProcedure(0));
    EXPECT_TRUE(LogHas("End of the homing. Axis: 1"));
    EXPECT_EQ(0, driver::homing::OffsetAx(0, 0));
    EXPECT_EQ(0, driver::homing::LittleMove(0, 0));
}

TEST(UsbHomingCoupling, WristAxesMoveTogether)
{
    UsbSettings settings;
    driver::DriverConfig &c = driver::CONFIG();
    int16_t saved[8];
    std::copy(c.Gearing, c.Gearing + 8, saved);
    struct Case
    {
        uint8_t axis;
        int16_t g1, g3, g4;
        int32_t b;
        int32_t expect[8];
    };
    const Case cases[] = {
        {4, 0, 0, -1, 100, {0, 0, 0, 100, -100, 0, 0, 0}},
        {4, 0, 0, 1, 100, {0, 0, 0, 100, 100, 0, 0, 0}},
        {1, -1, 1, 0, 101, {0, 101, 101, 50, 50, 0, 0, 0}},
        {2, 0, -1, 0, 100, {0, 0, 100, 50, -50, 0, 0, 0}},
        {3, 0, 1, 0, 10, {0, 0, 0, 10, 10, 0, 0, 0}},
        {0, 1, 1, 1, 10, {10, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &k : cases) {
        c.Gearing[0] = k.g1;
        c.Gearing[2] = k.g3;
        c.Gearing[3] = k.g4;
        EncoderVector t;
        driver::homing::ApplyCoupledOffsets(k.axis, k.b, t);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(k.expect[i], t.values[i]) << int(k.axis) << " axis " << i;
    }
    std::copy(saved, saved + 8, c.Gearing);
}

} // namespace

namespace {

TEST_F(UsbOnLine, TheHomeExportHomesAnAxisOnTheController)
{
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        EncoderVector target;
        target.values[0] = 1234;
        ASSERT_EQ(0, motion.MoveJointToEncoders(target, MoveParameters::kAbsoluteTarget, 1.0, 0.3, 0.3));
    }
    ASSERT_TRUE(Eventually([&] { return sim->Position(0) == 1234; }));
    driver::AxisParameters &a = Axis0();
    a.Type = 0;
    driver::STATE().homingActive = 0;
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    EXPECT_EQ(1, Home(0, nullptr));
    EXPECT_TRUE(Eventually([&] { return sim->Position(0) == 0; }));
    std::lock_guard lock(driver::bridge::MotionMutex());
    EXPECT_EQ(1, motion.m_wHomedMask & 1);
}

} // namespace

namespace {

// The USB thread streams, a monitor thread runs its passes (inputs, pendant
// keys, thermal requests once initialised) and this thread queues commands.
TEST_F(UsbOnLine, UsbMonitorAndGuiThreadsTogether)
{
    driver::TP().Init();
    driver::CONFIG().initCommandId = 0; // the start-up ends at the next reply
    std::atomic<bool> stop{false};
    std::thread monitorRole([&] {
        while (!stop) {
            driver::RunMonitorPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 40; ++i) {
        USBLINK().SetDigitalOutputs(unsigned(i));
        USBLINK().RequestDigitalOutputs();
        sim->SetInputs(uint16_t(i * 7));
        sim->SetPendantKey(i % 2 ? uint8_t(0x40 | 21) : uint8_t(21));
        USBLINK().WaitQueueAcknowledged();
        driver::TP().ShowError(201);
    }
    stop = true;
    monitorRole.join();
    EXPECT_EQ(uint32_t(39), sim->Outputs());
    EXPECT_EQ(1, driver::CONFIG().initialised.load());
}

} // namespace
