// Workspace determination on the simulated robot, whose mechanical stops are
// the joint limits of its robot parameter file, and on the USB controller,
// whose axes stop at hard stops. Every pump of the blocking export runs one
// monitor pass.
#include "../drivertest_host/SimulatedDriverFixture.h"
#include "PassingHost.h"

#include "platform/files/IniFile.h"

#include <fstream>
#include <iterator>
#include <optional>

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

std::optional<WorkspaceRecord> g_record;

// The record is packed: its fields are read by value, never bound to the
// references that the test macros take.
int32_t Value(int32_t field) { return field; }
int g_calls = 0;
void OnWorkspace(void *record)
{
    ++g_calls;
    g_record = *static_cast<WorkspaceRecord *>(record);
}

const char *const kAxisFiles[] = {"MHJF_S.INI", "MHJF_L.INI", "MHJF_U.INI", "MHJF_R.INI"};
constexpr int32_t kImpact = 400; // [encoder counts] ImpactDetect of the four axes
constexpr int32_t kOffset = 500; // [encoder counts] kept away from each stop
constexpr int32_t kLow[4] = {-140000, -53000, -112000, -103000};
constexpr int32_t kHigh[4] = {140000, 123000, 210000, 103000};
// The arm's joint limits [deg] (base, shoulder, elbow, roll, the fourth axis
// of this arm) at 74000, 74000, 74000 and 48000 counts per quarter turn:
// -170 deg is -139777.8 counts, truncated. [encoder counts]
constexpr int32_t kStopLow[4] = {-139777, -53444, -111822, -101333};
constexpr int32_t kStopHigh[4] = {139777, 123333, 209666, 101333};

class Workspace : public SimulatedDriver
{
protected:
    void SetUp() override
    {
        Start();
        // Faster searches than the shipped 2000 counts/s, still within the
        // arm's own speed, for the test's sake.
        const std::string robot = folders->parameterSet() + "MHJF.INI";
        for (int n = 1; n <= 4; ++n) {
            const std::string key = "SpeedAxis_" + std::to_string(n) + "=";
            Replace(robot, key + "2000", key + "10000");
        }
        ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError),
                  1);
        pumping = std::make_unique<PassingHost>(folders->host);
        driver::SetHost(pumping.get());
        {
            std::lock_guard lock(driver::bridge::MotionMutex());
            motion.m_wHomedMask = 0;
            motion.m_encActual = motion.m_encSetPoint = EncoderVector();
            motion.ResetGroupA();
        }
        ASSERT_EQ(Home('A', nullptr), 1);
        g_record.reset();
        g_calls = 0;
        CallbackRecorder::instance().clear();
    }
    void TearDown() override
    {
        driver::SetHost(&folders->host);
        SimulatedDriver::TearDown();
    }

    static std::vector<uint32_t> ErrorCodes()
    {
        std::vector<uint32_t> codes;
        for (const ErrorRecord &e : Recorded().errors)
            codes.push_back(uint32_t(e.code));
        return codes;
    }

    static void ExpectConfiguredLimits()
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        for (int a = 0; a < 4; ++a) {
            EXPECT_EQ(motion.m_encLimitLow.values[a], kLow[a]) << a;
            EXPECT_EQ(motion.m_encLimitHigh.values[a], kHigh[a]) << a;
        }
    }

    std::unique_ptr<PassingHost> pumping;
};

TEST_F(Workspace, FindsTheStopsOfTheFourAxesAndReturnsHome)
{
    ASSERT_EQ(DetermineWorkspace('A', &OnWorkspace), 1) << testing::PrintToString(ErrorCodes());
    ASSERT_EQ(g_calls, 1);
    const WorkspaceRecord &r = *g_record;
    EXPECT_EQ(r.group, 'A');
    EXPECT_EQ(Value(r.axisCount), 4);
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(Value(r.defaultLimit1[a]), kLow[a]);
        EXPECT_EQ(Value(r.defaultLimit2[a]), kHigh[a]);
        EXPECT_EQ(Value(r.defaultRange[a]), kHigh[a] - kLow[a]);
        EXPECT_EQ(Value(r.limit1[a]), kLow[a]);
        EXPECT_EQ(Value(r.range[a]), kHigh[a] - kLow[a]);
        // Measured at the stops, not the defaults handed back.
        EXPECT_EQ(Value(r.foundLimit1[a]), kStopLow[a] + kImpact + kOffset) << a;
        EXPECT_EQ(Value(r.foundLimit2[a]), kStopHigh[a] - kImpact - kOffset) << a;
        EXPECT_EQ(Value(r.foundSum[a]), r.foundLimit1[a] + r.foundLimit2[a]);
        EXPECT_EQ(Value(r.foundJointRange[a]), std::abs(r.foundJoints1[a] - r.foundJoints2[a]));
    }
    // Axes beyond the four of the record are not searched.
    for (int a = 4; a < 8; ++a) {
        EXPECT_EQ(Value(r.foundLimit1[a]), 0);
        EXPECT_EQ(Value(r.foundLimit2[a]), 0);
    }
    // 140000 counts of 74000 per quarter turn [1/1000 deg].
    EXPECT_NEAR(Value(r.defaultJoints2[0]), 170270, 1);
    EXPECT_EQ(Value(r.defaultJointRange[0]), std::abs(r.defaultJoints2[0] - r.defaultJoints1[0]));
    EXPECT_EQ(Value(r.defaultJointRange[3]), 0); // pitch counts for type 92 only
    EXPECT_TRUE(LogHas("Determine Workspace. Group: A"));
    EXPECT_TRUE(LogHas("1. Determine Workspace. Axis: 0  Return code: 0  Found encoder: -139777"));
    EXPECT_TRUE(LogHas("2. Determine Workspace. Axis: 3  Return code: 0  Found encoder: 101333"));

    // The search limits are gone, the robot is home and no longer busy.
    ExpectConfiguredLimits();
    for (int a = 0; a < 6; ++a) {
        std::lock_guard lock(driver::bridge::MotionMutex());
        EXPECT_NEAR(motion.m_encActual.values[a], 0, 1) << a;
    }
    EXPECT_EQ(driver::STATE().homingActive.load(), 0);
    EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(Workspace, TheFoundOrTheDefaultLimitsAreSavedIntoTheAxisFiles)
{
    EXPECT_EQ(SaveWorkspaceLimitsParameters(1), 0); // nothing found yet
    ASSERT_EQ(DetermineWorkspace('A', &OnWorkspace), 1);
    // The axis files of the default set and the copies in the data folder.
    for (const char *file : kAxisFiles)
        fs::copy_file(folders->parameterSet() + file, folders->data + file);
    EXPECT_EQ(SaveWorkspaceLimitsParameters(2), 0);
    ASSERT_EQ(SaveWorkspaceLimitsParameters(1), 1);
    for (int a = 0; a < 4; ++a) {
        for (const std::string &folder : {folders->parameterSet(), folders->data}) {
            const std::string path = folder + kAxisFiles[a];
            EXPECT_EQ(ini::ReadInt(path, "General", "EncLimit_1", 0),
                      kStopLow[a] + kImpact + kOffset);
            EXPECT_EQ(ini::ReadInt(path, "General", "EncLimit_2", 0),
                      kStopHigh[a] - kImpact - kOffset);
        }
        EXPECT_EQ(driver::CONFIG().axes[a].EncLimit_1, kStopLow[a] + kImpact + kOffset);
    }
    ASSERT_EQ(SaveWorkspaceLimitsParameters(0), 1);
    for (int a = 0; a < 4; ++a) {
        const std::string path = folders->parameterSet() + kAxisFiles[a];
        EXPECT_EQ(ini::ReadInt(path, "General", "EncLimit_1", 0), kLow[a]);
        EXPECT_EQ(ini::ReadInt(path, "General", "EncLimit_2", 0), kHigh[a]);
    }
}

// Opening a project after homing replaces the points database, home point
// included: the determination still runs (it was refused with 939).
TEST_F(Workspace, RunsAfterTheHomePointLeftTheDatabase)
{
    ASSERT_EQ(DeletePoint("0", -1), 1);
    ASSERT_EQ(DetermineWorkspace('A', &OnWorkspace), 1) << testing::PrintToString(ErrorCodes());
    EXPECT_EQ(Value(g_record->foundLimit1[0]), kStopLow[0] + kImpact + kOffset);
    int32_t encoders[8] = {1};
    ASSERT_EQ(GetCurrentPosition(&encoders, nullptr, nullptr), 1);
    EXPECT_EQ(encoders[0], 0); // back home
}

TEST_F(Workspace, AnAxisOutsideTheHomingOrderIsNotSearched)
{
    const std::string robot = folders->parameterSet() + "MHJF.INI";
    Replace(robot, "HomingAxis_3=3", "HomingAxis_3=0");
    ASSERT_EQ(Initialization(2, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError), 1);
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    ASSERT_EQ(DetermineWorkspace('A', &OnWorkspace), 1);
    EXPECT_NE(Value(g_record->foundLimit1[1]), 0);
    for (int a = 2; a < 4; ++a) {
        EXPECT_EQ(Value(g_record->foundLimit1[a]), 0) << a;
        EXPECT_EQ(Value(g_record->foundLimit2[a]), 0) << a;
        EXPECT_EQ(Value(g_record->foundSum[a]), 0) << a;
    }
}

TEST_F(Workspace, RefusalsCallNothing)
{
    // Another group than the robot's.
    EXPECT_EQ(DetermineWorkspace('B', &OnWorkspace), 0);
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0;
    }
    EXPECT_EQ(DetermineWorkspace('A', &OnWorkspace), 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{937});
    // Off-line there is no robot to drive.
    ASSERT_EQ(Initialization(3, 100, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError), 1);
    {
        std::lock_guard lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
    }
    CallbackRecorder::instance().clear();
    EXPECT_EQ(DetermineWorkspace('A', &OnWorkspace), 0);
    EXPECT_TRUE(ErrorCodes().empty());
    EXPECT_EQ(g_calls, 0);
    ExpectConfiguredLimits();
}

TEST_F(Workspace, AStopEndsTheSearchAndRestoresTheLimits)
{
    pumping->pumps = 0;
    pumping->onPump = [](int pumps) {
        if (pumps == 40)
            Stop('&', false);
    };
    EXPECT_EQ(DetermineWorkspace('A', &OnWorkspace), 0);
    EXPECT_EQ(g_calls, 0);
    ASSERT_FALSE(ErrorCodes().empty());
    EXPECT_EQ(ErrorCodes().back(), 569u);
    EXPECT_EQ(driver::STATE().homingActive.load(), 0);
    ExpectConfiguredLimits();
}

} // namespace
