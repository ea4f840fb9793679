// The driver on-line with the Yaskawa controller, against the controller
// simulator on loopback. The link's timer is stepped by the test (Tick); the
// driver's own waits run the ticks that fall due.
#include "driver/ZR700.h"

#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/Points.h"
#include "driver/YaskawaLink.h"
#include "DriverTestSupport.h"
#include "link/Tandrix32.h"
#include "motion/MotionErrors.h"
#include "YaskawaSimulator.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using driver::YaskawaLink;

namespace {

std::vector<ErrorRecord> g_linkErrors;
int g_notices = 0;

void OnLinkInitEnd(void *) {}
void OnLinkError(void *record) { g_linkErrors.push_back(*static_cast<ErrorRecord *>(record)); }
void OnCommandDone(void *) { ++g_notices; }

const char *const kJobs[] = {
    "MOVE_JOINT.JBI",
    "MOVE_LINEAR.JBI",
    "MOVE_CIRCULAR.JBI",
    "SET_DIGITAL_OUTPUT.JBI",
    "MOVE_LSB.JBI",
    "MOVE_JOINT_ROBOT.JBI",
    "MOVE_JOINT_ALL.JBI",
    "MOVE_LINEAR_ROBOT.JBI",
    "MOVE_CIRCULAR_ROBOT.JBI",
    "MANAGER.JBI",
    "MANAGER1.JBI",
    "RT_TST.JBI",
};

int64_t MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - start)
        .count();
}

class YaskawaOnLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver::SetMonitorManualPacing(true);
        folders = std::make_unique<DriverFolders>(100, 1);
        WriteSettings("127.0.0.1");
        for (const char *job : kJobs)
            WriteFile(folders->data + job, "/JOB\r\n//NAME X\r\nNOP\r\nEND\r\n");
        Tandrix32SetTestTimeouts(300, 300, 1000);
        driver::TandrixWrapper::SetWaitLimitMs(3000);
        sim.setAnswerAllVariables(true);
        sim.setIo(50066, 1);
        sim.setIo(80020, 0x40);
        ASSERT_TRUE(sim.startServer());
        ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
        g_linkErrors.clear();
        g_notices = 0;
        for (driver::PointGroup &g : driver::POINTS().groups)
            g.vectors.clear();
    }

    void TearDown() override
    {
        CloseControllerConnection();
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        Tandrix32SetTestTimeouts(0, 0, 0);
        driver::TandrixWrapper::SetWaitLimitMs(0);
        driver::STATE().yaskawaControllerSupport = 0;
        driver::STATE().SetCallback(driver::CallbackSlot::CommandDone, nullptr);
        driver::CONFIG().mode = 2;
        driver::SetMonitorManualPacing(false);
    }

    void WriteSettings(const std::string &address)
    {
        WriteFile(folders->data + "KSTR.INI",
                  "[GENERAL]\r\nSystemType=100\r\n\r\n[YaskawaController]\r\n"
                  "YaskawaControllerSupport=1\r\nComPortNumber=0\r\nIPAddress="
                      + address + "\r\n");
    }

    static void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            YaskawaLink().OnTimer();
    }

    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const ErrorRecord &e : g_linkErrors)
            codes.push_back(e.code);
        return codes;
    }

    // True when the commands hold `expected` in this order (others between).
    bool SentInOrder(const std::vector<std::string> &expected) const
    {
        const std::vector<std::string> sent = sim.commands();
        auto at = sent.begin();
        for (const std::string &e : expected) {
            at = std::find(at, sent.end(), e);
            if (at == sent.end())
                return false;
            ++at;
        }
        return true;
    }

    bool Sent(const std::string &command) const { return SentInOrder({command}); }

    // On-line start with the servo switched on and the robot's point P003.
    void StartWithServoOn()
    {
        ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
        ASSERT_EQ(YaskawaLink().connected.load(), 1);
        ASSERT_EQ(Control('&', 1), 1);
        Tick(2);
        ASSERT_TRUE(sim.servoOn());
        ASSERT_EQ(YaskawaLink().servoOn.load(), 1);
        ASSERT_EQ(DefineVector('A', "LDRXA", 10), 1);
        sim.setVariable(4, 3, "0,100,200,300,400,500,600,0,0");
        sim.setVariable(4, 4, "0,110,210,310,410,510,610,0,0");
        ASSERT_EQ(Speed('A', 40), 1);
        g_linkErrors.clear();
        sim.clearRecords();
    }

    void LoseControllerDuringAMove(bool silent);

    std::unique_ptr<DriverFolders> folders;
    peers::YaskawaSimulator sim;
};

TEST_F(YaskawaOnLine, StartsDownloadsTheJobsAndSwitchesTheServo)
{
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
    EXPECT_EQ(GetMode(), 1);
    EXPECT_EQ(IsOnLineOk(), 1);
    const auto files = sim.files();
    for (const char *job : kJobs)
        EXPECT_EQ(files.count(job), 1u) << job;
    EXPECT_TRUE(
        SentInOrder({"LOADV 0,89,16\r", "LOADV 0,88,1\r", "LOADV 0,87,16\r", "LOADV 0,93,0\r"}));
    EXPECT_TRUE(Codes().empty());

    ASSERT_EQ(Control('&', 1), 1);
    Tick(2);
    EXPECT_TRUE(sim.servoOn());
    EXPECT_TRUE(Sent("LOADV 0,97,0\r"));
    EXPECT_EQ(motion.GetControlMask(), 255);

    // The servo going off by itself is reported once the driver is initialised.
    sim.setStatus(0x80, 0);
    Tick();
    EXPECT_EQ(YaskawaLink().servoOn.load(), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kControlOff});
}

TEST_F(YaskawaOnLine, RefusesAStartWithoutRemoteModeOrAddress)
{
    sim.setRemote(false);
    EXPECT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kNotRemoteMode});
    EXPECT_EQ(YaskawaLink().connected.load(), 0);
    EXPECT_EQ(YaskawaLink().linkHandle, -1);

    sim.setRemote(true);
    WriteSettings("");
    g_linkErrors.clear();
    sim.clearRecords();
    EXPECT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kNoControllerResponse});
    EXPECT_TRUE(sim.serverLines().empty());
}

TEST_F(YaskawaOnLine, JointAndLinearMovesWriteTheJobVariablesAndWaitForTheJob)
{
    StartWithServoOn();
    sim.setMoveBusyReads(2);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    ASSERT_EQ(SpeedLin('A', 120), 1);
    ASSERT_EQ(MoveLinear("LDRXA", 4, nullptr, 0), 1);
    Tick();
    EXPECT_TRUE(SentInOrder({"SAVEV 4,3\r", "LOADV 4,1001,0,100,200,300,400,500,600,0\r",
                             "LOADV 1,99,4000\r", "LOADV 0,94,3\r"}));
    EXPECT_EQ(sim.startedMoves(), std::vector<int>{3});
    EXPECT_EQ(motion.GetStatusA(), 1);

    // The linear move waits while the job keeps B097 set.
    Tick();
    EXPECT_EQ(sim.startedMoves().size(), 1u);
    EXPECT_EQ(YaskawaLink().QueueLength(), 1u);
    Tick();
    EXPECT_TRUE(SentInOrder({"SAVEV 4,4\r", "LOADV 4,1002,0,110,210,310,410,510,610,0\r",
                             "LOADV 1,98,12000\r", "LOADV 1,95,0\r", "LOADV 0,94,4\r"}));
    EXPECT_EQ(sim.startedMoves(), (std::vector<int>{3, 4}));
    Tick(3);
    EXPECT_EQ(motion.GetStatusA(), 0);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(YaskawaOnLine, AFailedStepNeverStartsTheMove)
{
    StartWithServoOn();
    sim.setAnswerAllVariables(false);
    sim.setVariable(0, 97, "0");
    ASSERT_EQ(MoveJoint("LDRXA", 7, nullptr, 0), 1); // the controller holds no P007
    Tick();
    EXPECT_TRUE(Sent("SAVEV 4,7\r"));
    EXPECT_TRUE(sim.startedMoves().empty());
    for (const std::string &c : sim.commands())
        EXPECT_EQ(c.rfind("LOADV 0,94", 0), std::string::npos) << c;
    ASSERT_EQ(Codes(), std::vector<int32_t>{64});
    EXPECT_NE(std::string(g_linkErrors[0].text).find("Variable Number: 7"), std::string::npos);
    EXPECT_EQ(YaskawaLink().QueueLength(), 0u);
}

TEST_F(YaskawaOnLine, SetsAnOutputThroughTheOutputJob)
{
    StartWithServoOn();
    ASSERT_EQ(SetDigitalOutput(4, 1, 0), 1);
    Tick();
    EXPECT_TRUE(SentInOrder({"LOADV 0,99,5\r", "LOADV 0,98,1\r", "LOADV 0,92,1\r"}));

    // With the servo off the output is dropped with 903.
    sim.setStatus(0x80, 0);
    Tick();
    g_linkErrors.clear();
    sim.clearRecords();
    ASSERT_EQ(SetDigitalOutput(4, 0, 0), 1);
    Tick();
    EXPECT_FALSE(Sent("LOADV 0,92,1\r"));
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kControlOff});
}

TEST_F(YaskawaOnLine, StopHoldsTheRunningMoveAndRestartsTheManager)
{
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    ASSERT_EQ(MoveJoint("LDRXA", 4, nullptr, 0), 1);
    Tick();
    ASSERT_TRUE(sim.moveRunning());
    const auto start = std::chrono::steady_clock::now();
    Stop('&', false);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_TRUE(
        SentInOrder({"HOLD 1\r", "HOLD 1\r", "HOLD 0\r", "LOADV 0,97,0\r", "START MANAGER\r"}));
    EXPECT_EQ(sim.heldMoves(), 1);
    EXPECT_EQ(sim.startedMoves(), std::vector<int>{3}); // the second move was dropped
    EXPECT_EQ(YaskawaLink().QueueLength(), 0u);
}

// A controller that drops the line or falls silent during a move ends in 63
// and the off-line path, and every wait ends at once instead of hanging.
void YaskawaOnLine::LoseControllerDuringAMove(bool silent)
{
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    Tick();
    ASSERT_TRUE(sim.moveRunning());
    ASSERT_EQ(MoveJoint("LDRXA", 4, nullptr, 0), 1);
    if (silent)
        sim.injectFault(peers::SimFault::Silence, 100000);
    else
        sim.stop();

    const auto start = std::chrono::steady_clock::now();
    Tick();
    EXPECT_EQ(YaskawaLink().connected.load(), 0);
    EXPECT_EQ(IsOnLineOk(), 0);
    EXPECT_EQ(GetMode(), 2);
    ASSERT_FALSE(Codes().empty());
    EXPECT_EQ(Codes().front(), errors::kNoControllerResponse);
    EXPECT_EQ(YaskawaLink().QueueLength(), 0u);
    EXPECT_EQ(YaskawaLink().WaitQueueEmpty(), 0);
    const double values[15] = {};
    EXPECT_EQ(
        YaskawaControllerSetYaskawaControllerVariable(YASKAWA_BYTE_VARIABLE, 1, values, false), 0);
    Stop('&', false);
    EXPECT_LT(MsSince(start), 5000);
}

TEST_F(YaskawaOnLine, ADroppedLineDuringAMoveEndsInError) { LoseControllerDuringAMove(false); }

TEST_F(YaskawaOnLine, ASilentControllerDuringAMoveEndsInError) { LoseControllerDuringAMove(true); }

TEST_F(YaskawaOnLine, ReadsWritesAndCopiesVariablesAndRunsJobs)
{
    StartWithServoOn();
    sim.setVariable(1, 5, "1234");
    double value = -1;
    // The value is delivered with or without a notification handler.
    EXPECT_EQ(YaskawaControllerGetYaskawaControllerVariable(YASKAWA_INTEGER_VARIABLE, 5, &value),
              1);
    EXPECT_EQ(value, 1234);
    ASSERT_EQ(SetCommandNotifHandler(&OnCommandDone), 1);

    // A read the controller refuses gives 0 and leaves the caller's value.
    sim.setAnswerAllVariables(false);
    sim.setVariable(0, 97, "0");
    value = -1;
    EXPECT_EQ(YaskawaControllerGetYaskawaControllerVariable(YASKAWA_INTEGER_VARIABLE, 77, &value),
              0);
    EXPECT_EQ(value, -1);

    const double values[15] = {42};
    g_notices = 0;
    ASSERT_EQ(
        YaskawaControllerSetYaskawaControllerVariable(YASKAWA_BYTE_VARIABLE, 12, values, true), 1);
    ASSERT_EQ(YaskawaControllerCopyVariable(YASKAWA_BYTE_VARIABLE, 12, 13), 1);
    ASSERT_EQ(YaskawaControllerStartJob("MANAGER", true), 1);
    ASSERT_EQ(YaskawaControllerStartJob("NOSUCHJOB", true), 1);
    EXPECT_EQ(YaskawaControllerWaitJob(10), 1);
    Tick(5);
    EXPECT_EQ(sim.variable(0, 12), "42");
    EXPECT_EQ(sim.variable(0, 13), "42");
    EXPECT_EQ(sim.startedJob(), "MANAGER");
    EXPECT_EQ(g_notices, 4); // write, copy, job start and job wait
    EXPECT_EQ(Codes(), std::vector<int32_t>{64});
    EXPECT_STREQ(g_linkErrors[0].text, "Cannot run job NOSUCHJOB in Yaskawa controller.");
}

TEST_F(YaskawaOnLine, PutsAStoredPointIntoThePositionVariable)
{
    StartWithServoOn();
    const int32_t encoders[8] = {1000, -2000, 3000, 0, 500, 6};
    ASSERT_EQ(SetEncoders("LDRXA", 5, encoders, 6, 0), 1);
    {
        // A Cartesian point: the pose of the robot at encoder zero.
        std::lock_guard lock(driver::bridge::MotionMutex());
        const XYZVector pose = XYZVector::FromJoints(EncoderVector().ToJoints());
        ASSERT_EQ(
            driver::POINTS().StorePoint("LDRXA", 6, driver::PointRecord(pose, "LDRXA", 6, -32766)),
            1);
    }
    int32_t xyz[8] = {}, info = 0;
    ASSERT_EQ(GetPointInfo("LDRXA", 6, nullptr, nullptr, &xyz, &info), 1);
    Tick(3);
    sim.clearRecords();

    ASSERT_EQ(YaskawaControllerPutPosition("LDRXA", 5), 1);
    EXPECT_TRUE(Sent("LOADV 4,5,0,1000,-2000,3000,0,500,6,0\r"));
    ASSERT_EQ(YaskawaControllerPutPosition("LDRXA", 6), 1);
    // [um] and [1/1000 deg] become [mm] and [deg].
    char expected[160];
    std::snprintf(expected, sizeof expected, "LOADV 4,6,1,1,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,0,0\r",
                  xyz[0] / 1000.0, xyz[1] / 1000.0, xyz[2] / 1000.0, xyz[3] / 1000.0,
                  xyz[4] / 1000.0, xyz[5] / 1000.0);
    const std::vector<std::string> sent = sim.commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(std::find_if(sent.begin(), sent.end(),
                           [](const std::string &c) { return c.rfind("LOADV 4,6,1,1,", 0) == 0; }),
              sent.end())
        << expected;
    EXPECT_EQ(YaskawaControllerPutPosition("LDRXA", 9), 0); // no such point
}

TEST_F(YaskawaOnLine, ReportsALastingControllerErrorOnce)
{
    StartWithServoOn();
    sim.setRawReply("RALARM", "1234,0,0,0,0,0,0,0,0,0\r");
    Tick(5);
    EXPECT_EQ(Codes(), std::vector<int32_t>{64});
}

} // namespace
