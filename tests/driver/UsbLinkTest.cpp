// The USB link's thread against the simulated controller: streaming,
// commands and their answers, device names, faults, waits, close, thermal
// protection and the end-of-motion wait.
#include "UsbTestSupport.h"

#include "UsbControllerSim.h"
#include "driver/DriverBridges.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

using namespace driver::usb;
using usbsim::UsbControllerSim;

namespace {

template <typename Pred>
bool Eventually(Pred pred, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

// The global link on the simulated controller, closed after each test.
class UsbLinkRun : public ::testing::Test
{
protected:
    UsbLinkRun()
    {
        driver::CONFIG().controllerSimulated = 0;
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            motion.SetTickPeriod(0.016384);
            motion.m_encSetPoint = motion.m_encActual = EncoderVector();
            motion.m_wHomedMask = 0;
            motion.m_iBuffers = 20;
            motion.m_byStatusA = 0;
        }
        driver::STATE().usbReopen = 1;
        USBLINK().SetControllerType(10);
        USBLINK().SetDeviceFactory(sim->Factory());
    }
    ~UsbLinkRun() override
    {
        USBLINK().Close();
        USBLINK().SetDeviceFactory(nullptr);
        driver::CONFIG().controllerSimulated = 1;
    }
    void StartLink(const std::string &path = "/dev/vtlmax0")
    {
        const size_t before = sim->ReceivedCount();
        ASSERT_EQ(1, USBLINK().Start(path));
        ASSERT_TRUE(Eventually([&] {
            return driver::CONFIG().linkUp == 1 && sim->ReceivedCount() > before + 12;
        }));
    }

    UsbSettings settings;
    std::shared_ptr<UsbControllerSim> sim = UsbControllerSim::Create();
};

TEST_F(UsbLinkRun, StreamsSetPointsAndReadsReplies)
{
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_encSetPoint.values[2] = 777;
    }
    sim->SetPosition(0, -1234);
    StartLink();
    ASSERT_TRUE(Eventually([&] { return sim->ReceivedCount() > 40; }));
    const auto packets = sim->Received();
    // Consecutive identifiers 1..255, wherever an earlier start left them.
    for (size_t i = 1; i < 40; ++i) {
        EXPECT_EQ(packets[i - 1].id == 255 ? 1 : packets[i - 1].id + 1, packets[i].id);
        if (packets[i].command == 13) {
            EXPECT_EQ(777, packets[i].values[2]);
        }
    }
    EXPECT_TRUE(Eventually([] { return USBLINK().GetAxisReplyValue(0) == -1234; }));
    EXPECT_TRUE(USBLINK().ThreadRunning());
}

TEST_F(UsbLinkRun, CommandsAreAnsweredAndWaitedFor)
{
    sim->SetLongVariable(0, 0x1003F);
    StartLink();
    ASSERT_EQ(1, USBLINK().RequestVersion());
    EXPECT_EQ(1, USBLINK().WaitQueueExecuted());
    EXPECT_TRUE(Eventually([] { return USBLINK().GetFirmwareVersion() == 62; }));
    ASSERT_EQ(1, USBLINK().ReadLong(0));
    ASSERT_EQ(1, USBLINK().WaitQueueExecuted());
    EXPECT_TRUE(Eventually([] { return USBLINK().GetReadLongValue(0) == 0x1003F; }));
    EXPECT_TRUE(Eventually([] {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return motion.m_wHomedMask == 0x003F;
    }));
    ASSERT_EQ(1, USBLINK().WriteLong(3, 55));
    ASSERT_EQ(1, USBLINK().ReadLong(3));
    ASSERT_EQ(1, USBLINK().WaitQueueExecuted());
    EXPECT_TRUE(Eventually([] { return USBLINK().GetReadLongValue(3) == 55; }));
    EXPECT_EQ(55, sim->LongVariable(3));
    EXPECT_EQ(1, USBLINK().WaitReplies(3));
    EXPECT_EQ(1, USBLINK().WaitQueueAcknowledged());
}

TEST_F(UsbLinkRun, DeviceNamesAreTriedInTurn)
{
    struct Case
    {
        std::string link;
        std::string found;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {"/dev/vtl3", "/dev/vtl0", {"/dev/vtl3", "/dev/vtl4", "/dev/vtl5", "/dev/vtl0"}},
        {"/dev/vtl", "/dev/vtl2", {"/dev/vtl", "/dev/vtl1", "/dev/vtl2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        sim = UsbControllerSim::Create();
        sim->SetDevicePaths({c.found});
        USBLINK().SetDeviceFactory(sim->Factory());
        StartLink(c.link);
        const auto opened = sim->OpenedPaths();
        ASSERT_GE(opened.size(), c.tried.size());
        EXPECT_EQ(c.tried, std::vector<std::string>(opened.begin(), opened.begin() + long(c.tried.size())));
        EXPECT_EQ(c.found, USBLINK().GetDeviceName());
        USBLINK().Close();
    }
}

TEST_F(UsbLinkRun, ElevenEmptyReadsReopenTheDeviceAndWaitsFailInsteadOfPretending)
{
    StartLink();
    sim->SetNoReply(true);
    ASSERT_EQ(1, USBLINK().RequestVersion());
    // No reply ever comes: the wait reports failure, never success.
    EXPECT_EQ(0, USBLINK().WaitQueueExecuted());
    EXPECT_TRUE(Eventually([&] { return sim->OpenCount() >= 2; }));
    sim->SetNoReply(false);
    EXPECT_TRUE(Eventually([] { return USBLINK().GetFirmwareVersion() == 62; }));
}

TEST_F(UsbLinkRun, WrongIdentifiersTimeOutAsFailure)
{
    StartLink();
    sim->SetWrongIds(true);
    ASSERT_EQ(1, USBLINK().SendClearIntegral('&'));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, USBLINK().WaitQueueExecuted());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(UsbLinkRun, AFailedWriteSendsTheSamePacketFirstAfterTheReopening)
{
    StartLink();
    sim->Disappear();
    ASSERT_TRUE(Eventually([] { return driver::CONFIG().linkUp == 0; }));
    const Packet failed = sim->LastFailed();
    ASSERT_NE(0, failed.id);
    const size_t before = sim->ReceivedCount();
    sim->Reappear();
    ASSERT_TRUE(Eventually([&] { return sim->ReceivedCount() > before; }));
    const Packet first = sim->Received()[before];
    EXPECT_EQ(failed.id, first.id);
    EXPECT_EQ(failed.command, first.command);
}

TEST_F(UsbLinkRun, CloseJoinsTheThreadAndAStartAfterwardsWorks)
{
    StartLink();
    USBLINK().Close();
    EXPECT_FALSE(USBLINK().ThreadRunning());
    EXPECT_EQ(0, USBLINK().SendStop('&'));
    const size_t count = sim->ReceivedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(count, sim->ReceivedCount());
    StartLink();
    EXPECT_EQ(1, USBLINK().SendStop('&'));
}

TEST_F(UsbLinkRun, AStopIsConfirmed)
{
    StartLink();
    ASSERT_EQ(1, USBLINK().SendStop('&'));
    EXPECT_EQ(INT_MAX, USBLINK().GetStopResult());
    EXPECT_TRUE(Eventually([] { return USBLINK().GetStopResult() == kEndOfMovement; }));
}

TEST_F(UsbLinkRun, EndOfMoveSwitchesOnlyAServoGrippersControlOff)
{
    struct Case
    {
        int gripper, gripperType;
        uint8_t mask; // control-off packets expected for this axis mask, 0 none
    };
    const Case cases[] = {{0, 0, 0}, {7, 1, 0}, {7, 2, 0x40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gripperType);
        driver::CONFIG().Gripper = int16_t(c.gripper);
        driver::CONFIG().GripperType = int16_t(c.gripperType);
        sim = UsbControllerSim::Create();
        USBLINK().SetDeviceFactory(sim->Factory());
        StartLink();
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            motion.m_byStatusA = MOVE_GRIPPER_WAIT;
        }
        ASSERT_TRUE(Eventually([] {
            std::lock_guard lock(driver::bridge::MotionMutex());
            return motion.m_byStatusA != MOVE_GRIPPER_WAIT && motion.m_byStatusA != MOVE_STOP2;
        }));
        // The last of them may still wait in the queue.
        if (c.mask)
            Eventually([&] { return sim->ReceivedWith('B').size() >= 10; }, 1000);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        USBLINK().Close();
        int offs = 0;
        for (const Packet &p : sim->ReceivedWith('B')) {
            EXPECT_EQ(0, p.arg1);
            EXPECT_EQ(c.mask, p.ax);
            ++offs;
        }
        EXPECT_EQ(c.mask ? 10 : 0, offs) << "one in each of the last ten cycles";
    }
}

// --- Thermal protection, fed directly.

class UsbThermic : public ::testing::Test
{
protected:
    UsbThermic()
    {
        link.SetControllerType(10);
        s.axes[0].gain = 1.0;
        s.axes[0].maxIntegral = 1000000;
        s.axes[1].gain = 1.0;
        s.axes[1].maxIntegral = 1000000;
        SetFirmware(60);
    }
    void SetFirmware(int version)
    {
        Reply r;
        r.command = 'V';
        r.result = version;
        link.StoreReplyForTest(r, 0);
    }
    UsbSettings settings;
    UsbLink link;
    LinkSettings s;
    int32_t zeros[8] = {};
};

TEST_F(UsbThermic, PairsRotateAndRequestsFollowOddIdentifiersOnOldFirmware)
{
    link.SendNoOperation(0); // id 1
    EXPECT_TRUE(link.ThermicRequestDue(s));
    link.SendNoOperation(0); // id 2
    EXPECT_FALSE(link.ThermicRequestDue(s));
    link.ClearOutputQueue();
    uint8_t masks[5];
    for (uint8_t &m : masks) {
        link.AddThermicRequest(s, zeros);
        Packet p;
        ASSERT_EQ(1, link.PeekPacket(p));
        m = p.ax;
        EXPECT_EQ('P', p.command);
        link.ClearOutputQueue();
    }
    EXPECT_EQ((std::vector<uint8_t>{0x03, 0x0C, 0x30, 0xC0, 0x03}), std::vector<uint8_t>(masks, masks + 5));
}

TEST_F(UsbThermic, IntegralFollowsTheFormulaAndEqualLimitOverloads)
{
    link.ClearOutputQueue();
    auto request = [&](uint8_t pairFirstAxis) {
        // Rotate until the wanted pair is next, then request it.
        for (int i = 0; i < 4; ++i) {
            Packet before;
            link.AddThermicRequest(s, zeros);
            link.PeekPacket(before);
            link.ClearOutputQueue();
            if (before.ax == (3u << pairFirstAxis))
                return link.GetCurID();
        }
        return uint8_t(0);
    };
    auto answer = [&](uint8_t id, int pwm0, uint16_t mask) {
        Reply r;
        r.command = 'P';
        r.cmdId = id;
        r.result = int32_t((1300u << 16) | uint32_t(pwm0));
        link.StoreReplyForTest(r, id);
        return link.ProcessThermicReply(s, mask, 0);
    };
    const uint8_t a = request(0);
    ASSERT_NE(0, a);
    EXPECT_EQ(0, answer(a, 1400, 0xFF));
    // Two more identifiers, then the pair again: three ids apart.
    link.SendNoOperation(0);
    link.SendNoOperation(0);
    link.ClearOutputQueue();
    // Force the pair of axes 0, 1 next.
    uint8_t b = 0;
    for (int i = 0; i < 4 && !b; ++i) {
        link.AddThermicRequest(s, zeros);
        Packet p;
        link.PeekPacket(p);
        link.ClearOutputQueue();
        if (p.ax == 0x03)
            b = link.GetCurID();
    }
    ASSERT_NE(0, b);
    const int apart = (b - a + 255) % 255;
    // Measured item 200 plus apart - 1 filled-in items between 100 and 200.
    double expected = 200;
    const double step = 100.0 / apart;
    for (int j = 1; j < apart; ++j)
        expected += j * step + 100;
    s.axes[0].maxIntegral = int32_t(std::floor(expected));
    EXPECT_EQ(1, answer(b, 1500, 0xFF));
    EXPECT_NEAR(expected, link.GetThermicIntegral(0), 1e-6);
    Packet off;
    ASSERT_EQ(1, link.PeekPacket(off));
    EXPECT_EQ('B', off.command);
    EXPECT_EQ(0xFF, off.ax);
    EXPECT_EQ(0, off.arg1);
}

TEST_F(UsbThermic, OneFullIdentifierCycleBetweenSamplesCountsAs255)
{
    auto answer = [&](uint8_t id) {
        Reply r;
        r.command = 'P';
        r.cmdId = id;
        r.result = int32_t((1300u << 16) | 1350u);
        link.StoreReplyForTest(r, id);
        return link.ProcessThermicReply(s, 0xFF, 0);
    };
    link.ClearOutputQueue();
    link.AddThermicRequest(s, zeros); // pair 0, 1
    const uint8_t first = link.GetCurID();
    answer(first);
    for (int i = 0; i < 251; ++i) {
        link.SendNoOperation(0);
        link.ClearOutputQueue();
    }
    for (int i = 0; i < 3; ++i) // pairs 2, 4, 6
        link.AddThermicRequest(s, zeros);
    link.AddThermicRequest(s, zeros); // pair 0, 1 again
    link.ClearOutputQueue();
    ASSERT_EQ(first, link.GetCurID());
    answer(first);
    // 255 samples of 50: the measured one and 254 filled in.
    EXPECT_TRUE(std::isfinite(link.GetThermicIntegral(0)));
    EXPECT_NEAR(255 * 50.0, link.GetThermicIntegral(0), 1e-6);
}

TEST_F(UsbThermic, ControlOffGainZeroAndControllerProtectedAxesAddNothing)
{
    struct Case
    {
        const char *name;
        double gain;
        uint16_t mask;
        int firmware, force;
    };
    const Case cases[] = {
        {"control off", 1.0, 0, 60, 0},
        {"gain 0", 0.0, 0xFF, 60, 0},
        {"controller protects", 1.0, 0xFF, 61, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UsbLink l;
        l.SetControllerType(10);
        Reply v;
        v.command = 'V';
        v.result = c.firmware;
        l.StoreReplyForTest(v, 0);
        LinkSettings t;
        t.axes[0].gain = t.axes[1].gain = c.gain;
        t.axes[0].forcePc = t.axes[1].forcePc = c.force;
        t.axes[0].maxIntegral = t.axes[1].maxIntegral = 1;
        for (int round = 0; round < 8; ++round) {
            l.AddThermicRequest(t, zeros);
            Reply r;
            r.command = 'P';
            r.cmdId = l.GetCurID();
            r.result = int32_t((2000u << 16) | 2000u);
            l.StoreReplyForTest(r, r.cmdId);
            EXPECT_EQ(0, l.ProcessThermicReply(t, c.mask, 0));
        }
        EXPECT_EQ(0.0, l.GetThermicIntegral(0));
        EXPECT_EQ(0.0, l.GetThermicIntegral(1));
    }
}

TEST_F(UsbThermic, UnansweredRequestsAreBounded)
{
    for (int i = 0; i < 500; ++i) {
        link.AddThermicRequest(s, zeros);
        link.ClearOutputQueue();
    }
    EXPECT_LE(link.ThermicRequestCount(), 64u);
}

} // namespace
