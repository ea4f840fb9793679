// The USB link's thread against the simulated controller: streaming,
// commands and their answers, device names, faults, waits, close, thermal
// protection and the end-of-motion wait.
#include "UsbTestSupport.h"

#include "../peers/RawPty.h"
#include "UsbControllerSim.h"
#include "driver/DriverBridges.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <future>
#include <thread>
#include <unistd.h>

using namespace driver::usb;
using usbsim::UsbControllerSim;

namespace {

// Polls the condition every 2 ms until it holds or the time is up. The condition runs on the
// test's own thread, so one that reads the motion object has to take the motion lock itself.
template <typename Pred>
bool Eventually(Pred pred, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look after the deadline, so that a condition that came true during the final sleep
    // still counts.
    return pred();
}

// The global link on the simulated controller, closed after each test.
class UsbLinkRun : public ::testing::Test
{
protected:
    // Sets up the shared configuration, motion object and link before a thread runs on them. The
    // simulator already exists here, because default member initialisers run before the
    // constructor's body, even for members declared further down.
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
    // Runs also when a fatal assertion left the test early, so the link does not stay open into
    // the next test. The close comes first: the link still works with the factory and the
    // simulator until then, and the simulator member is released only after this body.
    ~UsbLinkRun() override
    {
        USBLINK().Close();
        USBLINK().SetDeviceFactory(nullptr);
        driver::CONFIG().controllerSimulated = 1;
    }
    // Starts the link and waits until it is up and has sent at least 13 packets of this run. The
    // count is taken before the start, so packets of an earlier run on the same simulator do not
    // count. A fatal assertion in here leaves only this helper; the calling test goes on.
    void StartLink(const std::string &path = "/dev/vtlmax0")
    {
        const size_t before = sim->ReceivedCount();
        ASSERT_EQ(1, USBLINK().Start(path));
        ASSERT_TRUE(Eventually([&] {
            return driver::CONFIG().linkUp == 1 && sim->ReceivedCount() > before + 12;
        }));
    }

    UsbSettings settings;
    // Tests that need a controller without history replace this one. They must then hand the new
    // object's factory to the link as well, or the link would go on opening the old controller.
    std::shared_ptr<UsbControllerSim> sim = UsbControllerSim::Create();
};

TEST_F(UsbLinkRun, StreamsSetPointsAndReadsReplies)
{
    {
        // Set before the start, so that the very first packet with command 13 already carries 777
        // and the loop below can check them without exception.
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_encSetPoint.values[2] = 777;
    }
    sim->SetPosition(0, -1234);
    StartLink();
    // More than 40 packets make the indices 0 to 39 used below valid.
    ASSERT_TRUE(Eventually([&] { return sim->ReceivedCount() > 40; }));
    const auto packets = sim->Received();
    // Consecutive identifiers 1..255, wherever an earlier start left them.
    for (size_t i = 1; i < 40; ++i) {
        // Identifier 0 is left out when the numbers wrap: 254 is followed by 255, and 255 by 1.
        EXPECT_EQ(packets[i - 1].id == 255 ? 1 : packets[i - 1].id + 1, packets[i].id);
        if (packets[i].command == 13) {
            EXPECT_EQ(777, packets[i].values[2]);
        }
    }
    EXPECT_TRUE(Eventually([] { return USBLINK().GetAxisReplyValue(0) == -1234; }));
    EXPECT_TRUE(USBLINK().ThreadRunning());
}

// Sends requests through the running link and checks each one three ways: the wait returns 1, the
// answer can be read from the link, and for the written variable the simulator holds the value
// too.
TEST_F(UsbLinkRun, CommandsAreAnsweredAndWaitedFor)
{
    // Only the low 16 bits belong to the homed mask: 0x1003F must arrive in the motion object as
    // 0x003F, while ReadLong gives back the full value.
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
    // The read is queued right behind the write without a wait between them, so getting 55 back
    // also shows that the queue keeps its order.
    ASSERT_EQ(1, USBLINK().ReadLong(3));
    ASSERT_EQ(1, USBLINK().WaitQueueExecuted());
    EXPECT_TRUE(Eventually([] { return USBLINK().GetReadLongValue(3) == 55; }));
    EXPECT_EQ(55, sim->LongVariable(3));
    EXPECT_EQ(1, USBLINK().WaitReplies(3));
    EXPECT_EQ(1, USBLINK().WaitQueueAcknowledged());
}

// Checks the order in which names are tried when the given one does not open. A numbered name
// counts up from its own number and goes on at 0 after 5; a name without a number is tried as it
// stands and then with 1, 2 and so on.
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
        // A new simulator for each case, so that the list of opened paths holds this case's
        // attempts alone.
        sim = UsbControllerSim::Create();
        sim->SetDevicePaths({c.found});
        USBLINK().SetDeviceFactory(sim->Factory());
        StartLink(c.link);
        const auto opened = sim->OpenedPaths();
        // Fatal, because the next line builds a range of that length from the start of the list.
        // Only this first part is compared; later openings do not matter.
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
    // The first opening comes from StartLink, so a count of 2 means that the silent device was
    // opened again.
    EXPECT_TRUE(Eventually([&] { return sim->OpenCount() >= 2; }));
    sim->SetNoReply(false);
    EXPECT_TRUE(Eventually([] { return USBLINK().GetFirmwareVersion() == 62; }));
}

// Here the controller does answer, but with identifiers that do not match the packets sent. Such
// replies must not pass as the answer to the command, and the wait must give up by itself within 8
// seconds.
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
    // Read only after the link is reported down, when the failed write has already happened.
    // Identifiers run from 1 to 255, so a 0 here would mean that no failed packet was recorded.
    const Packet failed = sim->LastFailed();
    ASSERT_NE(0, failed.id);
    // Taken while the device is away, so this count is also the index of the first packet that
    // arrives after the reopening.
    const size_t before = sim->ReceivedCount();
    sim->Reappear();
    ASSERT_TRUE(Eventually([&] { return sim->ReceivedCount() > before; }));
    const Packet first = sim->Received()[before];
    EXPECT_EQ(failed.id, first.id);
    EXPECT_EQ(failed.command, first.command);
}

// After the close a command is refused with 0 and the simulator's packet count stands still for 30
// ms, which a thread that still streams would not allow. The same link object must then start
// again and take commands.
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

// A new start does not inherit the last run's answer: until the controller
// answers, the link reports no reply and the motion object's position, not
// the identifiers and encoders of the controller it had before.
TEST_F(UsbLinkRun, ARestartedLinkForgetsTheLastRunsReply)
{
    sim->SetPosition(0, -1234);
    StartLink();
    ASSERT_TRUE(Eventually([] { return USBLINK().GetAxisReplyValue(0) == -1234; }));
    // Makes sure that the first run really left an identifier behind; otherwise the 0 expected
    // after the restart would prove nothing.
    ASSERT_NE(0, USBLINK().GetCameID());
    USBLINK().Close();

    // Silenced between the two runs, so no fresh reply can replace the values checked after the
    // start.
    sim->SetNoReply(true);
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        // A position different from the -1234 of the first run tells the two sources apart: 500
        // can only come from the motion object.
        motion.m_encActual.values[0] = motion.m_encSetPoint.values[0] = 500;
    }
    ASSERT_EQ(1, USBLINK().Start("/dev/vtlmax0"));
    EXPECT_EQ(0, USBLINK().GetCameID());
    EXPECT_EQ(500, USBLINK().GetAxisReplyValue(0));
    EXPECT_EQ(INT_MAX, USBLINK().GetHomeSwitchFoundPos());
}

TEST_F(UsbLinkRun, AStopIsConfirmed)
{
    StartLink();
    ASSERT_EQ(1, USBLINK().SendStop('&'));
    // INT_MAX stands for a stop that is not answered yet; the controller's confirmation replaces
    // it with kEndOfMovement.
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
    // Gripper counts axes from 1, so gripper 7 is bit 6 of the mask, 0x40. Of the three cases only
    // gripper type 2 expects packets; type 1 on the same axis and no gripper at all expect none.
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
            // Puts the motion object into the waiting state by hand; the link's thread then
            // carries it through to the end of the move, which the test recognises by both
            // intermediate states being left.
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
        // Closed before the packets are counted, so the list can no longer grow during the check.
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

// A controller that stops taking packets: the thread's write never ends on
// its own, yet closing the link does not wait for it.
TEST_F(UsbLinkRun, AStuckDeviceDoesNotHoldTheClose)
{
    StartLink();
    sim->SetWritesBlock(true);
    // The close must meet a write that is already stuck. Without this wait it could come before
    // the write and pass without testing anything.
    ASSERT_TRUE(Eventually([&] { return sim->BlockedWrites() > 0; }));
    // Runs on a thread of its own, so that a close that hangs can be timed and reported instead of
    // stopping the whole test program.
    auto closed = std::async(std::launch::async, [] { USBLINK().Close(); });
    const bool inTime = closed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    sim->SetWritesBlock(false); // lets a close that hangs end, so the test can report it
    closed.wait();
    EXPECT_TRUE(inTime) << "the close waited for the stuck write";
    EXPECT_FALSE(USBLINK().ThreadRunning());
}

// Holds the motion lock on this thread, as a caller that waits for replies
// while it holds the lock does.
class MotionLockHolder
{
public:
    MotionLockHolder()
        : m_lock(driver::bridge::MotionMutex())
    {}
    // To be called once only: unlocking a unique_lock that no longer owns its mutex throws.
    // Without a call the destructor frees the lock, so a test that ends early does not keep it
    // into the fixture's Close.
    void Release() { m_lock.unlock(); }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// Waits until the simulator has sent the given number of replies more, counted from this call.
bool Replies(UsbControllerSim &sim, size_t more)
{
    const size_t target = sim.RepliesSent() + more;
    return Eventually([&] { return sim.RepliesSent() >= target; });
}

// What the controller reports while another thread holds the motion lock
// (an emergency stop, a thermal overload of its own) reaches the motion
// object once the lock is free, even when the report is over by then.
TEST_F(UsbLinkRun, ControllerReportsWhileTheMotionLockIsHeldAreNotLost)
{
    struct Case
    {
        const char *name;
        bool emergency;
        int statusNumber;
        int16_t error, impactAxis;
    };
    const Case cases[] = {
        {"emergency", true, 0, 0, 0},
        {"overload of axis 2", false, 5, 202, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        sim = UsbControllerSim::Create();
        USBLINK().SetDeviceFactory(sim->Factory());
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            // Starts with control on for all eight axes and no error, so that the cleared mask and
            // the error number below can only come from the report.
            motion.m_wControlMask = 0xFF;
            motion.m_sMotionError = motion.m_sImpactAxis = 0;
            motion.m_byStatusA = 0;
        }
        StartLink();
        // Taken only after the link is up, and held from before the report starts until after it
        // has ended.
        MotionLockHolder holder;
        sim->SetEmergency(k.emergency);
        sim->SetStatusNumber(k.statusNumber);
        // Three replies with the report and then three without it: when the lock is freed, the
        // newest reply shows nothing any more, so the link must have kept the report from an
        // earlier one.
        ASSERT_TRUE(Replies(*sim, 3));
        sim->SetEmergency(false);
        sim->SetStatusNumber(0);
        ASSERT_TRUE(Replies(*sim, 3));
        holder.Release();
        EXPECT_TRUE(Eventually([] {
            std::lock_guard lock(driver::bridge::MotionMutex());
            return motion.m_wControlMask == 0 && motion.m_byStatusA == MOVE_CONTROL_OFF;
        }));
        // This lock is held to the end of the loop body and so also during the Close below. The
        // close therefore has to end without the link's thread getting the motion lock.
        std::lock_guard lock(driver::bridge::MotionMutex());
        EXPECT_EQ(k.error, motion.m_sMotionError);
        EXPECT_EQ(k.impactAxis, motion.m_sImpactAxis);
        USBLINK().Close();
    }
}

// The PC-side thermal protection keeps watching while another thread holds
// the motion lock: it switches the controller off at once and the overload
// (error 202) reaches the motion object when the lock is free.
TEST_F(UsbLinkRun, AThermalOverloadFoundWhileTheMotionLockIsHeldIsNotLost)
{
    UsbControllerSim::Options options;
    options.firmwareVersion = 60; // the PC protects every axis
    sim = UsbControllerSim::Create(options);
    usbsim::AxisSetup hot;
    hot.fixedPwm = 2300; // 1000 from no torque in every answer
    sim->SetupAxis(0, hot);
    USBLINK().SetDeviceFactory(sim->Factory());
    driver::AxisParameters &a = driver::CONFIG().axes[0];
    a.AxisType = 0;
    a.ForcePC_ThermicProtection = 1;
    a.PC_ThermicCharFreeRun = 0;
    a.PC_ThermicIntegralGain = 1.0;
    // With a gain of 1 and no free-run share, each sample adds 1000, so five samples, measured or
    // filled in, reach this limit.
    a.PC_ThermicMaxIntegral = 5000;
    driver::STATE().homingActive = 0;
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wControlMask = 0xFF;
        motion.m_sMotionError = motion.m_sImpactAxis = 0;
    }
    StartLink();
    MotionLockHolder holder;
    // Switched on only now, with the lock already held, so that the overload is found during the
    // hold and not before it.
    driver::CONFIG().initialised = 1;
    // Looks for the control-off packet at the simulator while the lock is still held: command 'B'
    // with all eight axes in the mask and argument 0. It must not wait for the motion object.
    const bool switchedOff = Eventually([&] {
        for (const Packet &p : sim->ReceivedWith('B'))
            if (p.ax == 0xFF && p.arg1 == 0)
                return true;
        return false;
    });
    driver::CONFIG().initialised = 0; // no later answer may find it again
    EXPECT_TRUE(switchedOff) << "no control off while the lock was held";
    holder.Release();
    EXPECT_TRUE(Eventually([] {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return motion.m_sMotionError == 202;
    }));
    std::lock_guard lock(driver::bridge::MotionMutex());
    EXPECT_EQ(0, motion.m_wControlMask);
    // The impact axis counts from 1, so the overloaded axes[0] is reported as 1.
    EXPECT_EQ(1, motion.m_sImpactAxis);
}

// The controller's character device, on a pseudo-terminal whose far end
// reads nothing: a write that the device does not take fails within the
// device's limit, and a cancel ends a wait at once.
class UsbCharacterDevice : public ::testing::Test
{
protected:
    // A fatal assertion cannot be used in a constructor, so the result is kept and each test
    // checks it first.
    UsbCharacterDevice() { ok = peers::OpenRawPty(master, slave, path); }
    ~UsbCharacterDevice() override
    {
        for (int fd : {master, slave})
            if (fd >= 0)
                ::close(fd);
    }
    // Fills the line towards the far end until it takes nothing more.
    void FillLine()
    {
        ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
        const uint8_t block[512] = {};
        // The non-blocking flag makes a write to a full line fail instead of waiting. Blocks of
        // 512 bytes fill it quickly, and single bytes then take up the rest that is too small for
        // a block. The flag belongs to this descriptor's own opening of the terminal, not to the
        // one the device makes by path.
        for (size_t size : {sizeof block, size_t(1)})
            while (::write(slave, block, size) > 0) {
            }
    }
    // Frees a write that blocks, so that a failing test still ends.
    void DrainLine()
    {
        uint8_t sink[4096];
        // Ends when nothing is left to read, which needs a far end that does not block; otherwise
        // the read would wait here on an empty line.
        while (::read(master, sink, sizeof sink) > 0) {
        }
    }
    bool ok = false;
    int master = -1, slave = -1;
    std::string path;
};

TEST_F(UsbCharacterDevice, AWriteTheDeviceDoesNotTakeFailsWithinItsLimit)
{
    ASSERT_TRUE(ok);
    auto device = MakeCharacterDevice(100, 200);
    int error = 0;
    ASSERT_TRUE(device->Open(path, error)) << error;
    FillLine();
    auto written = std::async(std::launch::async, [&] {
        const uint8_t packet[44] = {1};
        int e = 0;
        long n = 0;
        // A nearly full line may take part of a packet first.
        for (int i = 0; i < 10000 && (n = device->Write(packet, sizeof packet, e)) >= 0; ++i) {
        }
        return std::make_pair(n, e);
    });
    // Five seconds is far above the limits of 100 and 200 ms given to the device, so a slow
    // machine does not fail the test, while a write without a limit does.
    const bool inTime = written.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The writing task uses local variables by reference, so it must end before the test returns.
    // Emptying the line lets even a write without a limit finish.
    while (written.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        DrainLine();
    const auto [n, e] = written.get();
    EXPECT_TRUE(inTime) << "the write waited without a limit";
    // Had all 10000 writes been taken, n would not be negative and the test would fail here.
    EXPECT_EQ(-1, n);
    EXPECT_EQ(ETIMEDOUT, e);
}

TEST_F(UsbCharacterDevice, ACancelEndsAWaitAtOnceAndEveryLaterCall)
{
    ASSERT_TRUE(ok);
    // Both limits are 10 seconds, longer than the 5 seconds allowed below, so only the cancel can
    // end the read in time.
    auto device = MakeCharacterDevice(10000, 10000);
    int error = 0;
    ASSERT_TRUE(device->Open(path, error)) << error;
    // Declared after the device, so if the test ends early, this future's destructor first waits
    // for the read, and only then is the device destroyed.
    auto read = std::async(std::launch::async, [&] {
        uint8_t reply[60];
        int e = 0;
        const long n = device->Read(reply, sizeof reply, e);
        return std::make_pair(n, e);
    });
    // The read waits for a reply that never comes; cancel it from here.
    EXPECT_EQ(std::future_status::timeout, read.wait_for(std::chrono::milliseconds(50)));
    device->Cancel();
    ASSERT_EQ(std::future_status::ready, read.wait_for(std::chrono::seconds(5)));
    EXPECT_EQ(std::make_pair(-1L, ECANCELED), read.get());
    const uint8_t packet[44] = {};
    // Reset so that the ECANCELED below is known to come from this write. The cancel stays in
    // force: a call that begins after it fails too.
    error = 0;
    EXPECT_EQ(-1, device->Write(packet, sizeof packet, error));
    EXPECT_EQ(ECANCELED, error);
}

// The link on the character device of a controller that takes no packet:
// the write failure is reported (the link goes down) and the close ends.
TEST_F(UsbCharacterDevice, TheLinkReportsAStuckControllerAndClosesInTime)
{
    ASSERT_TRUE(ok);
    UsbSettings settings;
    driver::CONFIG().controllerSimulated = 0;
    driver::STATE().usbReopen = 1;
    USBLINK().SetControllerType(10);
    // With no factory set, the link opens the given path with its own character device, here the
    // pseudo-terminal.
    USBLINK().SetDeviceFactory(nullptr);
    FillLine();
    ASSERT_EQ(1, USBLINK().Start(path));
    const bool down = Eventually([] { return driver::CONFIG().linkUp == 0; }, 5000);
    auto closed = std::async(std::launch::async, [] { USBLINK().Close(); });
    bool inTime = closed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Entered only if the close did not end in time. Each round empties the line to free the write
    // and records a failure, so the test ends but cannot pass.
    while (!inTime) {
        DrainLine();
        inTime = closed.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        ADD_FAILURE() << "the close waited for the stuck write";
    }
    // This fixture does not restore the setting, unlike the one for the simulated controller, so
    // the test does it itself.
    driver::CONFIG().controllerSimulated = 1;
    EXPECT_TRUE(down) << "the stuck write was never reported";
}

// --- Thermal protection, fed directly.

class UsbThermic : public ::testing::Test
{
protected:
    // This link is never started: the tests queue requests and feed replies by hand, so
    // identifiers and results are exact. Firmware 60 leaves the protection to the PC, and the high
    // limits keep an overload away unless a test lowers them.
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
        // The version reaches the link as an ordinary reply to command 'V', the same way a
        // controller would report it.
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
    // Drops the two packets above, so that PeekPacket shows the thermal request. Clearing the
    // queue resets neither the identifiers nor the turn of the axis pairs.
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
    // Each mask covers two neighbouring axes, 3 shifted left by the first axis: 3 << 2 is 0x0C for
    // axes 2 and 3. The fifth request starts over with axes 0 and 1.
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
        // One reply carries both axes of the pair, the first in the low 16 bits and the second in
        // the high ones. 1300 means no torque, so axis 1 adds nothing, while 1400 on axis 0 gives
        // an item of 100.
        r.result = int32_t((1300u << 16) | uint32_t(pwm0));
        link.StoreReplyForTest(r, id);
        return link.ProcessThermicReply(s, mask, 0);
    };
    const uint8_t a = request(0);
    ASSERT_NE(0, a);
    // The first answer of a pair only sets the starting value for the filling in; its 100 is not
    // part of the sum expected below.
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
    // Identifiers wrap from 255 to 1, hence the modulus 255: from 254 to 2 is 3 steps. Here a is
    // 1, the two empty packets take 2 and 3, and the requests take 4 to 7, so b is 7 and the
    // distance is 6.
    const int apart = (b - a + 255) % 255;
    // Measured item 200 plus apart - 1 filled-in items between 100 and 200.
    double expected = 200;
    // The filled-in items rise evenly from the old value to the new one. With a distance of 6, the
    // five items are 100 plus 1 to 5 times 16.67, together 750, and with the measured 200 the sum
    // is 950.
    const double step = 100.0 / apart;
    for (int j = 1; j < apart; ++j)
        expected += j * step + 100;
    // Rounded down because the limit is a whole number; it is thus not above the sum, and reaching
    // it exactly must already count as an overload.
    s.axes[0].maxIntegral = int32_t(std::floor(expected));
    EXPECT_EQ(1, answer(b, 1500, 0xFF));
    EXPECT_NEAR(expected, link.GetThermicIntegral(0), 1e-6);
    Packet off;
    // The queue was empty before the answer, so this packet was queued by the overload itself:
    // control off for all axes.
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
    // 251 empty packets, three requests for the other pairs and one for this pair advance the
    // identifier by 255, which brings it back to the same number.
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
        // With a limit of 1, a single counted sample would overload at once, as 2000 is 700 away
        // from no torque.
        t.axes[0].maxIntegral = t.axes[1].maxIntegral = 1;
        // Eight rounds ask for each of the four pairs twice. The second time is needed because the
        // first answer only sets the starting value: axes 0 and 1 come in rounds 1 and 5.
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
        // Empties only the packets waiting to be sent. The record of requests without an answer is
        // kept apart from them, and it is this record that must stay within 64 entries when no
        // reply comes.
        link.ClearOutputQueue();
    }
    EXPECT_LE(link.ThermicRequestCount(), 64u);
}

} // namespace
