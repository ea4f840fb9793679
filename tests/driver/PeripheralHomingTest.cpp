// Homing of the peripheral axes with the simulated controller: the shipped
// robot with a rotary table on axis 7, homed alone, with the robot, or as one
// axis, each with its progress records.
#include "../drivertest_host/SimulatedDriverFixture.h"
#include "PassingHost.h"

#include <fstream>
#include <iterator>

namespace {

// Homes a rotary table on axis 7 of the simulated robot through the exported Home call and checks
// the progress markers, the homed bits, the positions and the home points. SetUp rewrites the
// copied configuration before Initialization reads it, then installs a PassingHost, so each
// message pump of a blocking call runs one monitor pass. OnHoming appends to g_markers, which
// Reset empties together with the motion state, so a case must start from Reset to see its own
// markers.
std::vector<uint8_t> g_markers;
void OnHoming(void *record)
{
    g_markers.push_back(static_cast<HomingProgressRecord *>(record)->marker);
}

class PeripheralHoming : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        Start();
        const std::string conf = folders->data + "MHJF_CONF.INI";
        std::ifstream in(conf, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        const std::string from = "AxFile_7=NOC.INI";
        // Checked first, because replace throws when find returns npos.
        ASSERT_NE(text.find(from), std::string::npos);
        text.replace(text.find(from), from.size(), "AxFile_7=ROTTBL.INI");
        WriteFile(conf, text);
        ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError),
                  1);
        pumping = std::make_unique<PassingHost>(folders->host);
        driver::SetHost(pumping.get());
        Reset();
    }
    // Nothing homed, no home points; the table stands away from its home.
    static void Reset()
    {
        DeletePoint("0", -1);
        DeletePoint("00", -1);
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
        motion.m_encActual = motion.m_encSetPoint = EncoderVector();
        // Index 6 is axis 7. It starts 5000 counts away, so a later reading of 0 shows that the
        // table really travelled.
        motion.m_encActual.values[6] = motion.m_encSetPoint.values[6] = 5000;
        motion.ResetGroupA();
        motion.ResetGroupB();
        g_markers.clear();
        CallbackRecorder::instance().clear();
    }
    void TearDown() override
    {
        // The driver must let go of the PassingHost before the fixture destroys it.
        driver::SetHost(&folders->host);
        SimulatedDriver::TearDown();
    }

    static uint8_t HomedFlags()
    {
        uint8_t flags = 0;
        EXPECT_EQ(GetHomingFlag(flags), 1);
        return flags;
    }
    static int32_t Actual(int axis)
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return motion.m_encActual.values[axis];
    }

    std::unique_ptr<PassingHost> pumping;
};

TEST_F(PeripheralHoming, EachWayOfHomingAnnouncesItsAxesAndHomesThem)
{
    struct Case
    {
        uint8_t group;
        std::vector<uint8_t> markers;
        // Bit n stands for axis n + 1: 0xC0 is axes 7 and 8, 0x40 axis 7 alone. Further bits may
        // be set, since the check masks the flags first.
        uint8_t homed;  // bits of the homed mask afterwards, at least
        bool homePoint; // "00" point 1 is defined afterwards
    };
    const Case cases[] = {
        {'B', {255, 7, 8, 64}, 0xC0, true},
        {'&', {255, 1, 2, 3, 4, 5, 6, 7, 8, 64}, 0xFF, true},
        {6, {255, 64}, 0x40, false},
    };
    for (const Case &t : cases) {
        Reset();
        ASSERT_EQ(Home(t.group, &OnHoming), 1) << int(t.group);
        EXPECT_EQ(g_markers, t.markers) << int(t.group);
        EXPECT_EQ(HomedFlags() & t.homed, t.homed) << int(t.group);
        EXPECT_EQ(Actual(6), 0) << int(t.group);
        EXPECT_EQ(IsPointExist("00", 1), t.homePoint ? 1 : 0) << int(t.group);
        EXPECT_EQ(driver::STATE().homingActive.load(), 0);
        EXPECT_TRUE(Recorded().errors.empty()) << int(t.group);
    }
}

TEST_F(PeripheralHoming, HomingThePeripheralsLeavesTheRobotAsItWas)
{
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        // 0x3F marks axes 1 to 6 as homed and leaves 7 and 8 to the homing under test.
        motion.m_wHomedMask = 0x3F;
        motion.m_encActual.values[0] = motion.m_encSetPoint.values[0] = 1234;
        motion.ResetGroupA();
    }
    ASSERT_EQ(Home('B', &OnHoming), 1);
    EXPECT_EQ(Actual(0), 1234);
    EXPECT_EQ(HomedFlags() & 0x3F, 0x3F);
    EXPECT_EQ(IsPointExist("0", 1), 0) << "the robot's home is the robot homing's";
}

TEST_F(PeripheralHoming, AHomedTableJogsEndlesslyAndStops)
{
    ASSERT_EQ(Home('B', &OnHoming), 1);
    // The rotary table is an endless axis: it turns at a percentage until 0.
    ASSERT_EQ(Velocity(6, 4), 1) << (Recorded().errors.empty() ? 0 : Recorded().errors[0].code);
    Passes(5);
    const int32_t turned = Actual(6);
    EXPECT_NE(turned, 0);
    ASSERT_EQ(Velocity(6, 0), 1);
    // Twenty passes give the table time to come to rest; the five after them must not change its
    // position.
    Passes(20);
    const int32_t stopped = Actual(6);
    Passes(5);
    EXPECT_EQ(Actual(6), stopped);
}

} // namespace
