// Gripper, homing and jog exports against the simulated controller. The
// blocking exports pump the host's events: here every pump runs one monitor
// pass, so they see the simulated robot move without wall time.
#include "../drivertest_host/SimulatedDriverFixture.h"
#include "PassingHost.h"

#include "motion/KinematicsLayout.h"
#include "platform/core/TickClock.h"

#include <fstream>
#include <iterator>

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Replace(const std::string &path, const std::string &from, const std::string &to)
{
    std::string text = ReadFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFile(path, text);
}

std::vector<uint8_t> g_markers;
void OnHoming(void *record)
{
    g_markers.push_back(static_cast<HomingProgressRecord *>(record)->marker);
}

class Exports : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        Start();
        g_markers.clear();
        pumping = std::make_unique<PassingHost>(folders->host);
        driver::SetHost(pumping.get());
        CallbackRecorder::registerEverything();
        CallbackRecorder::instance().clear();
    }
    void TearDown() override
    {
        driver::SetHost(&folders->host);
        SimulatedDriver::TearDown();
    }

    // The shipped robot with a servo gripper on axis 7 instead of its
    // pneumatic one.
    void UseServoGripper()
    {
        const std::string conf = folders->data + "MHJF_CONF.INI";
        Replace(conf, "Gripper=0", "Gripper=7");
        Replace(conf, "First_B=7", "First_B=8");
        Replace(conf, "AxFile_7=NOC.INI", "AxFile_7=MHJF_G.INI");
        Replace(folders->parameterSet() + "MHJF.INI", "GripperType=1", "GripperType=2");
        ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError),
                  1);
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
        motion.m_encActual = motion.m_encSetPoint = EncoderVector();
        motion.ResetGroupA();
        CallbackRecorder::instance().clear();
    }

    static int32_t Actual(int axis)
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        return motion.m_encActual.values[axis];
    }

    static std::vector<uint32_t> ErrorCodes()
    {
        std::vector<uint32_t> codes;
        for (const ErrorRecord &e : Recorded().errors)
            codes.push_back(uint32_t(e.code));
        return codes;
    }

    std::unique_ptr<PassingHost> pumping;
};

TEST_F(Exports, PneumaticGripperSwitchesItsOutputAndTimesTheMove)
{
    // The move is timed on the one clock of a paced run: each pass is one
    // monitoring period of it, whatever the wall time.
    platform::TickClock &clock = platform::TickClock::global();
    clock.setManual(true);
    struct WallTimeAgain
    {
        ~WallTimeAgain() { platform::TickClock::global().setManual(false); }
    } wallTimeAgain;
    const int64_t start = clock.nowMs();
    // The shipped set: output 1 closes the gripper at level 0, opens it at 1.
    ASSERT_EQ(CloseGripper(), 1);
    uint32_t outputs = 0;
    GetDigitalOutputs(&outputs);
    EXPECT_EQ(outputs & 1u, 0u);
    Passes(8); // Duration 8 [100 ms], in passes of Monitoring 100 [ms]
    EXPECT_TRUE(Recorded().ends.empty());
    EXPECT_EQ(clock.nowMs() - start, 800);
    Passes(1);
    EXPECT_EQ(Recorded().ends, std::vector<char>{'G'});
    // While a move is timed a second one is refused.
    ASSERT_EQ(CloseGripper(), 1);
    EXPECT_EQ(OpenGripper(), 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{911});
    Passes(1);
    ASSERT_EQ(OpenGripper(), 1);
    GetDigitalOutputs(&outputs);
    EXPECT_EQ(outputs & 1u, 1u);
    int16_t percent = 0, mm = 0;
    EXPECT_EQ(GetJaw(&percent, &mm), 0); // no gripper axis
}

TEST_F(Exports, ServoGripperMovesToAnOpeningAndSearchesItsEnds)
{
    UseServoGripper();
    const int g = 6;
    // Out of 0..RangeMM: refused without a report.
    EXPECT_EQ(JawMetric(71), 0);
    EXPECT_EQ(JawMetric(-1), 0);
    EXPECT_TRUE(Recorded().errors.empty());

    // SearchHomeSwitchPrimaryVelocity is negative: the jaws open toward
    // negative counts.
    ASSERT_EQ(JawMetric(35), 1);
    Passes(80);
    // The simulated jaw settles within a count of its target.
    EXPECT_NEAR(Actual(g), -2700, 1);
    EXPECT_EQ(Recorded().ends, std::vector<char>{'G'});
    int16_t percent = 0, mm = 0;
    ASSERT_EQ(GetJaw(&percent, &mm), 1);
    EXPECT_NEAR(percent, 50, 1);
    EXPECT_EQ(mm, 35);

    // The open search runs inside the call and notifies once.
    CallbackRecorder::instance().clear();
    ASSERT_EQ(OpenGripper(), 1);
    EXPECT_NEAR(Actual(g), -5400, 1);
    Passes(3);
    EXPECT_EQ(Recorded().ends, std::vector<char>{'G'});
    ASSERT_EQ(GetJaw(&percent, &mm), 1);
    EXPECT_NEAR(percent, 100, 1);
    EXPECT_EQ(mm, 70);
    CallbackRecorder::instance().clear();
    ASSERT_EQ(CloseGripper(), 1);
    Passes(3);
    EXPECT_NEAR(Actual(g), 0, 1);
    EXPECT_EQ(Recorded().ends, std::vector<char>{'G'});

    // Setting the simulated opening moves nothing.
    ASSERT_EQ(SetJawMetric(14), 1);
    EXPECT_EQ(Actual(g), -1080);
    EXPECT_EQ(SetJawMetric(71), 0);
}

TEST_F(Exports, ServoJawMoveThatCannotStartFailsWithThePlannersCode)
{
    UseServoGripper();
    SetDeferredError(11);
    EXPECT_EQ(JawMetric(20), 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{11});
    Passes(5);
    EXPECT_TRUE(Recorded().ends.empty());
    // Control off: refused before anything moves.
    Control('&', 0);
    CallbackRecorder::instance().clear();
    EXPECT_EQ(JawMetric(20), 0);
    EXPECT_EQ(OpenGripper(), 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{903, 903}));
}

TEST_F(Exports, HomingAnnouncesEveryAxisAndHomesTheRobot)
{
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
        motion.m_encActual.values[0] = motion.m_encSetPoint.values[0] = 4000;
    }
    ASSERT_EQ(Home('A', &OnHoming), 1);
    EXPECT_EQ(g_markers, (std::vector<uint8_t>{255, 1, 2, 3, 4, 5, 6, 64}));
    EXPECT_EQ(Actual(0), 0);
    uint8_t flags = 0;
    ASSERT_EQ(GetHomingFlag(flags), 1);
    EXPECT_EQ(flags & 0x3F, 0x3F);
    EXPECT_EQ(driver::STATE().homingActive.load(), 0);
    EXPECT_EQ(IsPointExist("0", 1), 1);
    EXPECT_TRUE(LogHas("End of robot homing."));

    // One axis.
    g_markers.clear();
    ASSERT_EQ(Home(2, &OnHoming), 1);
    EXPECT_EQ(g_markers, (std::vector<uint8_t>{255, 64}));

    ASSERT_EQ(SetHomingFlag(0x05), 1);
    ASSERT_EQ(GetHomingFlag(flags), 1);
    EXPECT_EQ(flags, 0x05);
}

// With an empty homing order the robot is declared home where it stands and
// no home point is recorded.
TEST_F(Exports, AnEmptyHomingOrderDeclaresTheRobotHomeWithoutAHomePoint)
{
    Replace(folders->parameterSet() + "MHJF.INI", "HomingAxis_1=1", "HomingAxis_1=0");
    ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError), 1);
    DeletePoint("0", -1);
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    ASSERT_EQ(Home('A', &OnHoming), 1);
    EXPECT_EQ(g_markers, (std::vector<uint8_t>{255, 64}));
    EXPECT_TRUE(LogHas("End of robot homing."));
    uint8_t flags = 0;
    ASSERT_EQ(GetHomingFlag(flags), 1);
    EXPECT_EQ(flags & 0x3F, 0x3F);
    EXPECT_EQ(IsPointExist("0", 1), 0);
}

TEST_F(Exports, HomingRefusesUnknownGroupsBeforeSwitchingAnythingOn)
{
    Control('&', 0);
    CallbackRecorder::instance().clear();
    for (uint8_t group : {uint8_t(8), uint8_t('C'), uint8_t('G')}) {
        EXPECT_EQ(Home(group, &OnHoming), 0) << int(group);
        EXPECT_EQ(driver::STATE().homingActive.load(), 0);
    }
    EXPECT_TRUE(Recorded().controlMasks.empty());
    EXPECT_TRUE(g_markers.empty());
}

void StopAtAxis2(void *record)
{
    OnHoming(record);
    if (static_cast<HomingProgressRecord *>(record)->marker == 2)
        Stop('&', false);
}

TEST_F(Exports, AStoppedHomingEndsWithoutItsLastMarkerAndLeavesControlAlone)
{
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    EXPECT_EQ(Home('A', &StopAtAxis2), 0);
    EXPECT_EQ(g_markers, (std::vector<uint8_t>{255, 1, 2}));
    uint8_t flags = 0xFF;
    GetHomingFlag(flags);
    EXPECT_EQ(flags & 0x3F, 0);
    // Only the start switched control on.
    EXPECT_EQ(Recorded().controlMasks.size(), 1u);
}

TEST_F(Exports, RollTurnsBackByItsSavedEncoderBeforeHoming)
{
    Replace(folders->parameterSet() + "MHJF.INI", "ActualEncAxis_6=0", "ActualEncAxis_6=800");
    // The roll reads 0 as after a power-up, whatever an earlier test left.
    PutRobotAtEncoderZero();
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    ASSERT_EQ(Home('A', &OnHoming), 1);
    EXPECT_TRUE(LogHas("Roll axis movement -800 encoder counts before homing"));
    EXPECT_GT(pumping->pumps, 0);
    // Homing stores the home as the saved position.
    EXPECT_NE(ReadFile(folders->parameterSet() + "MHJF.INI").find("ActualEncAxis_6=0"),
              std::string::npos);
}

TEST_F(Exports, SetHomeRefusals)
{
    EXPECT_EQ(SetHome(0), 0);
    EXPECT_TRUE(Recorded().errors.empty());
    PlanJointMove(2.0, 0.2);
    EXPECT_EQ(SetHome('A'), 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{911});
}

TEST_F(Exports, JogRunsWhileRefreshedAndStopsOnRelease)
{
    EXPECT_EQ(EnterManual(2), 0);
    ASSERT_EQ(EnterManual(0), 1);
    EXPECT_EQ(MoveManual(0, 0), 0);
    EXPECT_EQ(MoveManual(0, 101), 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{533, 913, 913}));
    ASSERT_EQ(EnterManual(0), 1);
    const int32_t start0 = Actual(0), start1 = Actual(1); // wherever earlier tests left it
    ASSERT_EQ(MoveManual(0, 50), 1);
    Passes(5);
    const int32_t moved = Actual(0);
    EXPECT_GT(moved, start0);
    // The repeat refreshes; another axis meanwhile is ignored.
    ASSERT_EQ(MoveManual(0, 50), 1);
    EXPECT_EQ(MoveManual(1, 50), 0);
    Passes(5);
    EXPECT_GT(Actual(0), moved);
    EXPECT_EQ(Actual(1), start1);
    ASSERT_EQ(CloseManual(), 1);
    const int32_t stopped = Actual(0);
    Passes(5);
    EXPECT_EQ(Actual(0), stopped);
    EXPECT_EQ(StatusA(), 0);
}

TEST_F(Exports, JogWithoutRefreshStopsByItself)
{
    ASSERT_EQ(EnterManual(0), 1);
    ASSERT_EQ(MoveManual(2, -100), 1);
    Passes(20);
    EXPECT_LT(Actual(2), 0);
    // 300 ticks of six per pass, and the ramp down.
    Passes(60);
    EXPECT_EQ(StatusA(), 0);
    const int32_t stopped = Actual(2);
    Passes(3);
    EXPECT_EQ(Actual(2), stopped);
}

TEST_F(Exports, CartesianJogAndEndlessAxisRefusals)
{
    int32_t start[8] = {0, 20000, 0, 0, -45000, 0, 0, 0}; // [1/1000 deg]
    ASSERT_EQ(SetJoint(&start), 1);
    Passes(1);
    int32_t before[8] = {};
    ASSERT_EQ(GetCurrentPosition(nullptr, nullptr, &before), 1);
    ASSERT_EQ(EnterManual(1), 1);
    ASSERT_EQ(MoveManual(2, 100), 1) << (Recorded().errors.empty() ? 0 : Recorded().errors[0].code);
    Passes(10);
    int32_t pose[8] = {};
    ASSERT_EQ(GetCurrentPosition(nullptr, nullptr, &pose), 1);
    ASSERT_EQ(CloseManual(), 1);
    int32_t after[8] = {};
    Passes(2);
    ASSERT_EQ(GetCurrentPosition(nullptr, nullptr, &after), 1);
    EXPECT_GT(pose[2], before[2]);
    EXPECT_NEAR(after[2], pose[2], 2000); // the ramp down [um]
    CallbackRecorder::instance().clear();
    // A robot axis is no endless axis; axis 7 has no device attached.
    EXPECT_EQ(Velocity(0, 50), 0);
    EXPECT_EQ(Velocity(6, 50), 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{910, 973}));
}

} // namespace

namespace {

TEST_F(SimulatedDriver, ParameterFolderAndToolOffset)
{
    char folder[260] = {};
    ASSERT_EQ(GetParameterFolder(folder), 1);
    EXPECT_STREQ(folder, "$DEFAULT");
    EXPECT_EQ(SetToolOffset(100, -200, 300), 1);
    EXPECT_EQ(driver::CONFIG().toolOffset[1], -200);
    driver::CONFIG().initialised = 0;
    EXPECT_EQ(GetParameterFolder(folder), 0);
    driver::CONFIG().initialised = 1;
}

} // namespace
