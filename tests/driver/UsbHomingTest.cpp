// Axis homing procedures and the teach pendant on the simulated USB
// controller, with the shipped robot's configuration switched on-line.
#include "UsbTestSupport.h"

#include "../drivertest_host/SimulatedDriverFixture.h"
#include "UsbControllerSim.h"
#include "driver/AxisHoming.h"
#include "driver/TeachPendant.h"
#include "motion/KinematicsLayout.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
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
        Configure();
        // The simulated controller starts at encoder 0: so does the robot,
        // whatever an earlier test left in the motion object.
        PutRobotAtEncoderZero();
        driver::DriverConfig &c = driver::CONFIG();
        std::copy(std::begin(c.axes), std::end(c.axes), saved);
        savedSystemType = c.SystemType;
        std::copy(std::begin(c.SpeedAxis), std::end(c.SpeedAxis), savedSpeeds);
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
        std::copy(std::begin(saved), std::end(saved), c.axes);
        c.SystemType = savedSystemType;
        std::copy(std::begin(savedSpeeds), std::end(savedSpeeds), c.SpeedAxis);
        c.Buffers = savedBuffers;
        c.mode = 2;
        c.controllerType = 100;
        c.controllerSimulated = 1;
        c.linkUp = 0;
        Kinematics().constants.controllerType = 100;
        Kinematics().constants.controllerSimulated = 1;
        SimulatedDriver::TearDown();
    }
    // Runs before the driver goes on-line: a different configuration.
    virtual void Configure() {}
    static driver::AxisParameters &Axis0() { return driver::CONFIG().axes[0]; }
    // The link's thread reads the system type under the configuration's lock.
    static void SetSystemType(int16_t type)
    {
        std::unique_lock lock(driver::CONFIG().readLock);
        driver::CONFIG().SystemType = type;
    }
    void SwitchThenIndexPulse();
    // Axis 1 of the controller with a home switch from 3000 to 3600 counts
    // and an index pulse every 1000 counts from 300.
    void SwitchAndPulsesOnAxis1()
    {
        AxisSetup s;
        s.hasSwitch = true;
        s.switchLow = 3000;
        s.switchHigh = 3600;
        s.pulseOrigin = 300;
        s.pulsePeriod = 1000;
        sim->SetupAxis(0, s);
    }
    // The diagnostics' search of that switch and pulse, both in one search
    // (united) or the switch first; what it answered.
    int SearchSwitchAndPulse(bool united, int32_t &switchPos, int32_t &indexPos)
    {
        SwitchAndPulsesOnAxis1();
        Axis0().MaxDistance = 20000;
        Axis0().EncoderCountPerRoundMotor = 1000;
        driver::STATE().homingActive = 0;
        return SearchHomeSwitchAndIndexPulse(0, 4000, switchPos, indexPos, 1, 1, united ? 1 : 0);
    }
    // The six robot axes of the shipped arm home where they stand.
    static void RobotAxesHomeAtOnce()
    {
        for (int a = 0; a < 6; ++a)
            driver::CONFIG().axes[a].Type = 0;
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    // The value of every packet that wrote the controller's long word 0.
    std::vector<int32_t> LongZeroWrites()
    {
        std::vector<int32_t> values;
        for (const Packet &p : sim->ReceivedWith(kWriteLong))
            if (p.arg1 == 0)
                values.push_back(p.arg2);
        return values;
    }
    // The watch kinds ('H' switch, 'P' pulse, 'G' both) of the searches.
    std::string SearchKinds()
    {
        std::string kinds;
        for (const Packet &p : sim->ReceivedWith(kMonitorHoming))
            kinds += char(p.arg1);
        return kinds;
    }
    // The greatest and the least set-point the controller received for an axis.
    int32_t HighestSetPoint(int axis)
    {
        int32_t high = INT_MIN;
        for (const Packet &p : sim->Received())
            high = std::max(high, p.values[axis]);
        return high;
    }
    int32_t LowestSetPoint(int axis)
    {
        int32_t low = INT_MAX;
        for (const Packet &p : sim->Received())
            low = std::min(low, p.values[axis]);
        return low;
    }
    // The 1-based axes in the order their homing procedures ended.
    static std::vector<int> AxesHomedInOrder()
    {
        const std::string end = "End of the homing. Axis: ";
        std::vector<int> axes;
        for (const std::string &line : ReadLines(driver::TraceLog::global().GetPath())) {
            const size_t at = line.find(end);
            if (at != std::string::npos)
                axes.push_back(std::atoi(line.c_str() + at + end.size()));
        }
        return axes;
    }

    std::shared_ptr<UsbControllerSim> sim = UsbControllerSim::Create();
    driver::AxisParameters saved[8];
    int16_t savedSystemType = 0;
    int32_t savedSpeeds[8] = {};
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
    SwitchAndPulsesOnAxis1();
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

namespace {

int g_torqueCalls = 0;
int g_torqueCallsWhileHoming = 0;
void OnTorque(void *) { ++g_torqueCalls; }
void OnHomingPass(void *)
{
    // The monitor keeps running while homing blocks its caller.
    const int before = g_torqueCalls;
    driver::RunMonitorPass();
    g_torqueCallsWhileHoming += g_torqueCalls - before;
}

// The homed mask outlives the driver in the controller's long word 0: homing
// clears it there first and writes the homed robot afterwards, and a mask
// set on-line is the one the controller gives back. The torque watcher
// rests while homing moves the axes.
TEST_F(UsbOnLine, TheHomedMaskLivesInTheControllersLongWordZero)
{
    RobotAxesHomeAtOnce();
    driver::STATE().homingActive = 0;
    ASSERT_EQ(1, ShowTorque(0, &OnTorque));
    g_torqueCalls = g_torqueCallsWhileHoming = 0;
    ASSERT_EQ(1, Home('A', &OnHomingPass));
    EXPECT_EQ(0, g_torqueCallsWhileHoming);
    driver::RunMonitorPass();
    EXPECT_EQ(1, g_torqueCalls); // watching again
    EXPECT_EQ(1, CloseTorque());

    // The last write leaves the queue after Home has returned.
    EXPECT_TRUE(Eventually([&] {
        const std::vector<int32_t> w = LongZeroWrites();
        return w.size() >= 2 && w.back() == 0x3F;
    }, 30000));
    const std::vector<int32_t> writes = LongZeroWrites();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(0, writes.front());
    EXPECT_EQ(0x3F, writes.back()); // robot axes 1 to 6
    EXPECT_EQ(0x3F, sim->LongVariable(0));

    ASSERT_EQ(1, SetHomingFlag(0x05));
    EXPECT_EQ(0x05, sim->LongVariable(0));
    EXPECT_FALSE(sim->ReceivedWith(kReadLong).empty());
    uint8_t flags = 0;
    ASSERT_EQ(1, GetHomingFlag(flags));
    EXPECT_EQ(0x05, flags);
}

// System type 41 homes shoulder, elbow and wrist roll without their fine
// search, then its pitch, moves the pitch by its offset + 200 and only then
// runs the ordinary sequence.
TEST_F(UsbOnLine, SystemType41RunsItsFixedSequenceFirst)
{
    RobotAxesHomeAtOnce();
    SetSystemType(41);
    driver::CONFIG().axes[3].Offset = 1000;
    driver::STATE().homingActive = 0;
    ASSERT_EQ(1, Home('A', nullptr)) << Recorded().errors.size();
    EXPECT_EQ(AxesHomedInOrder(), (std::vector<int>{2, 3, 5, 4, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(1200, HighestSetPoint(3));
    EXPECT_TRUE(Eventually([&] { return sim->Position(3) == 0; })) << sim->Position(3);
}

// The storage systems home every axis once, park the first axis at -2500
// counts and then run the ordinary sequence.
TEST_F(UsbOnLine, StorageSystemsParkTheFirstAxisBetweenTwoRounds)
{
    RobotAxesHomeAtOnce();
    SetSystemType(236);
    driver::STATE().homingActive = 0;
    ASSERT_EQ(1, Home('A', nullptr)) << Recorded().errors.size();
    EXPECT_EQ(AxesHomedInOrder(), (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(LogHas("ASRS-48 homing replacement"));
    EXPECT_EQ(-2500, LowestSetPoint(0));
    EXPECT_TRUE(Eventually([&] { return sim->Position(0) == 0; })) << sim->Position(0);
}

// A switch and index-pulse search of the diagnostics, united: one combined
// search writes the index count only.
TEST_F(UsbOnLine, UnitedSearchOfSwitchAndPulseWritesTheIndexCountOnly)
{
    int32_t switchPos = INT_MAX, indexPos = INT_MAX;
    ASSERT_EQ(1, SearchSwitchAndPulse(true, switchPos, indexPos));
    EXPECT_EQ(INT_MAX, switchPos); // not searched: as the caller left it
    EXPECT_EQ(3300, indexPos);     // the pulse within the switch
    EXPECT_EQ("G", SearchKinds());
}

// Not united: the switch is searched first, then the pulse beyond it.
TEST_F(UsbOnLine, SearchOfSwitchThenPulse)
{
    int32_t switchPos = INT_MAX, indexPos = INT_MAX;
    ASSERT_EQ(1, SearchSwitchAndPulse(false, switchPos, indexPos));
    EXPECT_EQ("HP", SearchKinds());
    EXPECT_GE(switchPos, 3000);
    EXPECT_LE(switchPos, 3600);
    EXPECT_GT(indexPos, switchPos);
    EXPECT_EQ(0, (indexPos - 300) % 1000) << indexPos;
}

std::optional<WorkspaceRecord> g_workspace;
void OnWorkspace(void *record) { g_workspace = *static_cast<WorkspaceRecord *>(record); }

// On the USB controller each of the four axes is driven into both of its
// hard stops; the found limits are the stops, kept ImpactDetect (400) and
// the offset (500) away from them.
TEST_F(UsbOnLine, WorkspaceIsMeasuredAtTheControllersHardStops)
{
    const int32_t low[4] = {-3000, -2500, -2000, -1500};
    const int32_t high[4] = {3500, 3000, 4000, 2500};
    driver::DriverConfig &c = driver::CONFIG();
    for (int a = 0; a < 4; ++a) {
        AxisSetup s;
        s.stopLow = low[a];
        s.stopHigh = high[a];
        sim->SetupAxis(a, s);
        c.SpeedAxis[a] = 8000; // [encoder counts / s]
    }
    driver::STATE().homingActive = 0;
    g_workspace.reset();
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    ASSERT_EQ(1, DetermineWorkspace('A', &OnWorkspace)) << Recorded().errors.size();
    ASSERT_TRUE(g_workspace.has_value());
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(low[a] + 900, int32_t(g_workspace->foundLimit1[a])) << a;
        EXPECT_EQ(high[a] - 900, int32_t(g_workspace->foundLimit2[a])) << a;
        EXPECT_TRUE(Eventually([&] { return std::abs(sim->Position(a)) <= 1; }))
            << sim->Position(a); // back home
    }
}

// The shipped arm with a servo gripper on axis 7, opening toward negative
// counts: open and close search the jaws' ends on the controller.
class UsbServoGripper : public UsbOnLine
{
protected:
    void Configure() override
    {
        const std::string conf = folders->data + "MHJF_CONF.INI";
        ReplaceIn(conf, "Gripper=0", "Gripper=7");
        ReplaceIn(conf, "First_B=7", "First_B=8");
        ReplaceIn(conf, "AxFile_7=NOC.INI", "AxFile_7=MHJF_G.INI");
        ReplaceIn(folders->parameterSet() + "MHJF.INI", "GripperType=1", "GripperType=2");
        ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError),
                  1);
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    // The jaws' ends on the controller, the gripper opening toward negative
    // counts, with the impact detection switching control on sends.
    driver::AxisParameters &Jaws(int32_t open, int32_t closed)
    {
        AxisSetup jaws;
        jaws.stopLow = open;
        jaws.stopHigh = closed;
        sim->SetupAxis(6, jaws);
        driver::AxisParameters &g = driver::CONFIG().axes[6];
        g.SearchHomeSwitchPrimaryVelocity = -8000;
        g.MaxDistance = 20000;
        USBLINK().SetImpactDetect(g.ImpactDetect, 6);
        USBLINK().WaitQueueExecuted();
        return g;
    }
    // The stops ended the searches: no impact is left to report.
    void ExpectNoImpactLeft()
    {
        driver::RunMonitorPass();
        for (const ErrorRecord &e : Recorded().errors)
            EXPECT_NE(201, e.code) << "axis " << int(e.axis);
    }
    static void ReplaceIn(const std::string &path, const std::string &from, const std::string &to)
    {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteFile(path, text);
    }
};

// Homing type 17: the servo gripper runs open to its stop, then closed, and
// its closed end becomes count 0.
TEST_F(UsbServoGripper, GripperHomesByRunningToBothEnds)
{
    Jaws(-5400, 300).Type = 17;
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    driver::STATE().homingActive = 0;
    ASSERT_EQ(1, Home(6, nullptr)) << Recorded().errors.size();
    EXPECT_LE(LowestSetPoint(6), -5400); // it was open
    EXPECT_GE(HighestSetPoint(6), 300);  // then closed
    EXPECT_TRUE(Eventually([&] { return sim->Position(6) == 0; })) << sim->Position(6);
    uint8_t flags = 0;
    ASSERT_EQ(1, GetHomingFlag(flags));
    EXPECT_EQ(0x40, flags & 0x40);
    ExpectNoImpactLeft();
}

TEST_F(UsbServoGripper, OpenAndCloseSearchTheJawsEnds)
{
    Jaws(-5400, 0); // fully open, closed
    driver::STATE().homingActive = 0;
    CallbackRecorder::registerEverything();
    CallbackRecorder::instance().clear();

    ASSERT_EQ(1, OpenGripper()) << Recorded().errors.size();
    EXPECT_EQ(-5400, sim->Position(6));
    EXPECT_EQ(Recorded().ends, std::vector<char>{'G'});
    ASSERT_EQ(1, CloseGripper()) << Recorded().errors.size();
    EXPECT_EQ(0, sim->Position(6));
    ExpectNoImpactLeft();
    EXPECT_EQ(Recorded().ends, (std::vector<char>{'G', 'G'}));
}

} // namespace
