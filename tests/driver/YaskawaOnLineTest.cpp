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
#include "SplittingRelay.h"
#include "YaskawaSimulator.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

using driver::YaskawaLink;

namespace {

std::vector<ErrorRecord> g_linkErrors;
int g_notices = 0;

int32_t g_encoders[8] = {};
int g_encoderCalls = 0;
std::vector<DigitalIORecord> g_inputs;

void OnEncoders(void *record)
{
    std::copy_n(static_cast<const int32_t *>(record), 8, g_encoders);
    ++g_encoderCalls;
}
void OnInputs(void *record) { g_inputs.push_back(*static_cast<DigitalIORecord *>(record)); }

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
        // Limits a loaded machine never reaches on loopback: a test that
        // waits one out sets its own.
        Tandrix32SetTestTimeouts(3000, 3000, 6000);
        driver::TandrixWrapper::SetWaitLimitMs(3000);
        sim.setAnswerAllVariables(true);
        sim.setIo(50066, 1);
        sim.setIo(80020, 0x40);
        ASSERT_TRUE(sim.startServer());
        ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
        g_linkErrors.clear();
        g_notices = 0;
        g_encoderCalls = 0;
        std::fill(std::begin(g_encoders), std::end(g_encoders), 0);
        g_inputs.clear();
        for (driver::PointGroup &g : driver::POINTS().groups)
            g.vectors.clear();
    }

    void TearDown() override
    {
        CloseEnco();
        CloseWatchDigitalInp();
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
        // The records are packed: their fields are copied, never bound to references.
        for (const ErrorRecord &e : g_linkErrors)
            codes.push_back(int32_t(e.code));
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

    // What the controller received, for a failing expectation.
    std::string Received() const
    {
        std::string all;
        for (const std::string &c : sim.commands())
            all += c.substr(0, c.find('\r')) + " | ";
        return all;
    }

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

    // Each tick polls the inputs, the outputs and the positions.
    static void PollEverything()
    {
        YaskawaLink().inputPolling = 1;
        YaskawaLink().outputPolling = 1;
        YaskawaLink().SetPositionPolling(1);
    }

    // From here the controller answers each request `lateMs` late on the
    // program's clock (and 150 ms late on the wall's, past the link's quiet
    // wait), until AnswerOnTime().
    void AnswerLate(int64_t lateMs = 2000) // [ms]
    {
        platform::TickClock::global().setManual(true);
        answered = 0;
        folders->host.onPump = [this, lateMs] {
            const size_t sent = sim.commands().size();
            if (sent != answered) {
                answered = sent;
                platform::TickClock::global().advance(lateMs);
            }
        };
        sim.setReplyDelay(150);
    }
    void AnswerOnTime()
    {
        sim.setReplyDelay(0);
        folders->host.onPump = nullptr;
        platform::TickClock::global().setManual(false);
    }
    size_t answered = 0; // the requests seen so far by AnswerLate()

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

// A controller whose answers TCP hands over in small pieces starts as one
// whose answers come whole.
TEST_F(YaskawaOnLine, StartsWhenEveryAnswerArrivesInPieces)
{
    peers::SplittingRelay relay;
    ASSERT_TRUE(relay.start(sim.serverPort()));
    ::setenv("TANDRIX_PORT", std::to_string(relay.port()).c_str(), 1);
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1) << Codes().size();
    EXPECT_EQ(GetMode(), 1);
    EXPECT_EQ(IsOnLineOk(), 1);
    for (const char *job : kJobs)
        EXPECT_EQ(sim.files().count(job), 1u) << job;
    EXPECT_TRUE(Codes().empty());
    ASSERT_EQ(Control('&', 1), 1);
    Tick(2);
    EXPECT_TRUE(sim.servoOn());
    CloseControllerConnection();
}

TEST_F(YaskawaOnLine, AJobFileMissingHereLeavesTheControllersCopy)
{
    sim.addJob("MANAGER");
    std::filesystem::remove(folders->data + "MANAGER.JBI");
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
    EXPECT_TRUE(sim.hasJob("MANAGER"));
    EXPECT_EQ(sim.files().count("MOVE_JOINT.JBI"), 1u);
    EXPECT_EQ(sim.files().count("MANAGER.JBI"), 0u);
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
    // The Stop ends once the controller holds; the end of the hold and the
    // manager job's start go from the queue with the next tick.
    EXPECT_EQ(YaskawaLink().QueueLength(), 2u);
    Tick();
    // The hold twice, one right after the other: the second is the retry
    // of a hold that did not take.
    EXPECT_TRUE(SentInOrder(
        {"HOLD 1\r", "HOLD 1\r", "HOLD 0\r", "LOADV 0,97,0\r", "START MANAGER\r"}));
    const std::vector<std::string> sent = sim.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string("HOLD 1\r")), 2) << Received();
    const auto hold = std::find(sent.begin(), sent.end(), std::string("HOLD 1\r"));
    ASSERT_NE(hold, sent.end());
    ASSERT_NE(hold + 1, sent.end());
    EXPECT_EQ(*(hold + 1), "HOLD 1\r") << Received();
    EXPECT_EQ(sim.heldMoves(), 1);
    EXPECT_EQ(sim.startedMoves(), std::vector<int>{3}); // the second move was dropped
    EXPECT_EQ(YaskawaLink().QueueLength(), 0u);
}

// A hold that the controller refuses is tried again at once, and the retry
// holds the move: the Stop stops the robot, and says nothing went wrong.
TEST_F(YaskawaOnLine, AHoldThatDidNotTakeIsTriedAgain)
{
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    Tick();
    ASSERT_TRUE(sim.moveRunning());
    PollEverything();
    sim.clearRecords();
    g_linkErrors.clear();
    // The next request, the Stop's hold, is refused.
    sim.injectFault(peers::SimFault::ErrorNumber, 1, 2010);
    Stop('&', false);
    Tick();
    const std::vector<std::string> sent = sim.commands();
    ASSERT_GE(sent.size(), 2u) << Received();
    EXPECT_EQ(sent[0], "HOLD 1\r") << Received();
    EXPECT_EQ(sent[1], "HOLD 1\r") << Received();
    EXPECT_EQ(sim.heldMoves(), 1) << "the retry did not hold the move: " << Received();
    EXPECT_FALSE(sim.moveRunning());
}

// A Stop that comes in while the controller answers late, in the middle of
// a tick's polls: its hold is the next thing the controller hears, not the
// rest of the tick's requests.
TEST_F(YaskawaOnLine, AStopDuringALateAnswerIsTheNextRequest)
{
    Tandrix32SetTestTimeouts(2000, 2000, 5000);
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    ASSERT_EQ(MoveJoint("LDRXA", 4, nullptr, 0), 1);
    Tick();
    ASSERT_TRUE(sim.moveRunning());
    PollEverything();
    sim.clearRecords();
    // Past the link's quiet wait: every exchange pumps the window, and the
    // Stop is clicked during the first of them.
    sim.setReplyDelay(150);
    size_t atStop = 0;
    folders->host.onPump = [&] {
        if (atStop != 0)
            return;
        atStop = sim.commands().size();
        Stop('&', false);
    };
    Tick();
    sim.setReplyDelay(0);
    folders->host.onPump = nullptr;
    ASSERT_GT(atStop, 0u) << "no exchange pumped";
    const std::vector<std::string> sent = sim.commands();
    ASSERT_GT(sent.size(), atStop) << Received();
    EXPECT_EQ(sent[atStop], "HOLD 1\r") << Received();
    EXPECT_EQ(sim.heldMoves(), 1);
    // The manager job starts again behind the hold, and the queued move is gone.
    Tick(3);
    EXPECT_TRUE(SentInOrder({"HOLD 1\r", "START MANAGER\r"})) << Received();
    EXPECT_EQ(sim.startedMoves(), std::vector<int>{3}) << "the second move was dropped";
}

// A Stop clicked while any one request of a tick is on the wire, with a
// controller that answers only when the test lets it: the hold is the next
// request, and the move the tick was writing never starts after the Stop.
TEST_F(YaskawaOnLine, AStopDuringAnyRequestOfATickIsTheNextRequest)
{
    // Limits far above any pacing: an answer is late because the test holds it.
    Tandrix32SetTestTimeouts(30000, 30000, 60000);
    StartWithServoOn();
    PollEverything();
    // The program's clock stands: every tick has the same shape however long it waits.
    platform::TickClock &clock = platform::TickClock::global();
    clock.setManual(true);
    const auto settle = [&] {
        for (int i = 0; i < 10 && (sim.moveRunning() || YaskawaLink().QueueLength() > 0); ++i)
            Tick();
    };
    // The tick's requests with the controller idle and a move queued.
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    Tick();
    const std::vector<std::string> tick = sim.commands();
    ASSERT_NE(std::find(tick.begin(), tick.end(), "LOADV 0,94,3\r"), tick.end()) << Received();
    settle();
    for (size_t k = 0; k < tick.size(); ++k) {
        const std::string during = tick[k].substr(0, tick[k].find('\r'));
        sim.clearRecords();
        const size_t movesBefore = sim.startedMoves().size();
        ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
        size_t atStop = 0;
        folders->host.onPump = [&] {
            if (atStop == 0 && sim.commands().size() == k + 1) {
                atStop = k + 1;
                Stop('&', false);
            }
            sim.passAnswer();
        };
        sim.setAnswerGate(true);
        Tick();
        sim.setAnswerGate(false);
        folders->host.onPump = nullptr;
        Tick(); // a Stop during the tick's last request holds with the next one
        const std::vector<std::string> sent = sim.commands();
        ASSERT_EQ(atStop, k + 1) << "no wait during " << during << ": " << Received();
        ASSERT_GT(sent.size(), atStop) << during << ": " << Received();
        EXPECT_EQ(sent[atStop], "HOLD 1\r") << "Stop during " << during << ": " << Received();
        for (size_t i = atStop; i < sent.size(); ++i)
            EXPECT_NE(sent[i].rfind("LOADV 0,94,", 0), 0u)
                << "a move started after a Stop during " << during << ": " << Received();
        EXPECT_LE(sim.startedMoves().size(), movesBefore + 1) << during;
        settle();
    }
    clock.setManual(false);
}

// The controller's emergency stop, seen by the servo poll while a move runs
// and more waits in the queue: the hold is the next request, nothing queued
// goes out after it, and the emergency is reported once.
TEST_F(YaskawaOnLine, AnEmergencyHoldsFirstAndDropsWhatIsQueued)
{
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    Tick();
    ASSERT_TRUE(sim.moveRunning());
    ASSERT_EQ(MoveJoint("LDRXA", 4, nullptr, 0), 1);
    const double values[15] = {5};
    ASSERT_EQ(YaskawaControllerSetYaskawaControllerVariable(YASKAWA_BYTE_VARIABLE, 40, values,
                                                            false),
              1);
    ASSERT_EQ(SetDigitalOutput(4, 1, 0), 1);
    sim.clearRecords();
    g_linkErrors.clear();
    sim.setStatus(0x80, 0); // servo off,
    sim.setIo(80020, 0);    // by the emergency stop
    Tick(4);
    const std::vector<std::string> sent = sim.commands();
    const auto read = std::find_if(sent.begin(), sent.end(), [](const std::string &c) {
        return c.substr(0, c.find('\r')) == "80020,16"; // the emergency input
    });
    ASSERT_NE(read, sent.end()) << Received();
    ASSERT_NE(read + 1, sent.end()) << Received();
    EXPECT_EQ(*(read + 1), "HOLD 1\r") << Received();
    EXPECT_EQ(sim.heldMoves(), 1);
    for (const std::string &c : sent)
        EXPECT_TRUE(c.rfind("SAVEV 4,4", 0) != 0 && c.rfind("LOADV 0,40", 0) != 0
                    && c.rfind("LOADV 0,99", 0) != 0)
            << "a queued entry went out after the emergency: " << Received();
    EXPECT_EQ(YaskawaLink().QueueLength(), 0u);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kEmergencyOn});
    EXPECT_EQ(YaskawaLink().emergencyOn.load(), 1);
    sim.setIo(80020, 0x40); // released, for the tests that follow
    Tick();
    EXPECT_EQ(YaskawaLink().emergencyOn.load(), 0);
}

// The program's end with a controller that answers each request late (2 s
// on the program's clock): the hold and the servo off go first, and the
// close is over within its limit instead of waiting out every request.
TEST_F(YaskawaOnLine, ClosingWithALateControllerHoldsFirstAndEndsWithinItsLimit)
{
    Tandrix32SetTestTimeouts(2000, 2000, 5000);
    StartWithServoOn();
    AnswerLate();
    CloseControllerConnection();
    AnswerOnTime();
    const std::vector<std::string> sent = sim.commands();
    ASSERT_GE(sent.size(), 2u) << Received();
    EXPECT_EQ(sent[0], "HOLD 1\r") << Received();
    EXPECT_EQ(sent[1], "SVON 0\r") << Received();
    EXPECT_LE(sent.size(), 3u) << Received();
    EXPECT_FALSE(sim.servoOn());
    EXPECT_EQ(YaskawaLink().connected.load(), 0);
}

// A serial line that stays silent through the on-line start: the start
// gives up when its time is up (TimeInit less a second) and says it got no
// answer, naming the device. The wait under way went on to the link's own
// byte limit instead, seconds past the time the user was promised.
TEST_F(YaskawaOnLine, ASilentSerialStartEndsWhenItsTimeIsUp)
{
    // The link's own limit far above the start's.
    Tandrix32SetTestTimeouts(60000, 60000, 60000);
    sim.stop();
    ASSERT_TRUE(sim.startSerial());
    sim.injectFault(peers::SimFault::Silence, 1000);
    ::setenv("TANDRIX_COM1", sim.serialDevice().c_str(), 1);
    WriteFile(folders->data + "KSTR.INI",
              "[GENERAL]\r\nSystemType=100\r\nTimeInit=2\r\n\r\n[YaskawaController]\r\n"
              "YaskawaControllerSupport=1\r\nComPortNumber=1\r\nIPAddress=\r\n");
    // The program's clock passes the start's limit while the link waits.
    platform::TickClock &clock = platform::TickClock::global();
    clock.setManual(true);
    folders->host.onPump = [&] { clock.advance(500); };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 0);
    const int64_t took = MsSince(start);
    folders->host.onPump = nullptr;
    clock.setManual(false);
    ::unsetenv("TANDRIX_COM1");
    EXPECT_LT(took, 30000) << "the start waited for the link's own limit";
    ASSERT_EQ(Codes(), std::vector<int32_t>{errors::kNoControllerResponse});
    const std::string said = g_linkErrors[0].text;
    EXPECT_EQ(said.rfind("no answer from " + sim.serialDevice() + " within ", 0), 0u) << said;
    EXPECT_EQ(YaskawaLink().linkHandle, -1);
}

// With a controller that answers late, a tick that has taken long already
// makes one poll only, each in turn: the program's own steps (a Stop, a
// close) run between ticks instead of after every poll.
TEST_F(YaskawaOnLine, ASlowTickMakesOnePollInTurn)
{
    Tandrix32SetTestTimeouts(2000, 2000, 5000);
    StartWithServoOn();
    PollEverything();
    AnswerLate();
    const std::vector<std::string> polls = {"20030,16", "30030,16", "RPOSJ"};
    std::vector<std::string> made;
    for (int tick = 0; tick < 4; ++tick) {
        sim.clearRecords();
        Tick();
        int inTick = 0;
        for (const std::string &c : sim.commands())
            if (std::find(polls.begin(), polls.end(), c.substr(0, c.find('\r'))) != polls.end()) {
                ++inTick;
                made.push_back(c.substr(0, c.find('\r')));
            }
        EXPECT_LE(inTick, 1) << "tick " << tick << ": " << Received();
    }
    AnswerOnTime();
    // Servo, inputs, outputs, positions: each of the last three once in four ticks.
    EXPECT_EQ(made, polls);
}

// A resident job file that cannot be read, or is no whole job, is not sent:
// the controller keeps its own copy, and one report names the file and why.
TEST_F(YaskawaOnLine, AJobFileThatIsNoWholeJobIsNotSentAndNamedOnce)
{
    const std::string shipped = ReadFile(std::string(DRIVER_TEMPLATE_DIR) + "MANAGER.JBI");
    ASSERT_GT(shipped.size(), 100u);
    std::string random(shipped.size(), '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // What stands in the file's place when it is not a file; a pipe nobody
    // writes into would hold a blocking read for ever.
    enum class Entry { File, Folder, Pipe, LinkLoop, DeviceLink };
    struct Case
    {
        const char *what;
        std::string content;
        Entry entry;
        const char *reason;
    } cases[] = {
        {"empty", "", Entry::File, "it is empty"},
        {"random bytes", random, Entry::File, "it is no job"},
        {"cut", shipped.substr(0, shipped.size() / 2), Entry::File, "it ends before its END line"},
        {"a folder", "", Entry::Folder, "it is not a file but a folder"},
        {"a named pipe", "", Entry::Pipe, "it is not a file but a named pipe"},
        {"a link loop", "", Entry::LinkLoop, "it is not a file but a symbolic link loop"},
        {"a link to /dev/zero", "", Entry::DeviceLink, "it is not a file but a device"},
    };
    const std::string path = folders->data + "MANAGER.JBI";
    for (const Case &c : cases) {
        std::filesystem::remove_all(path);
        switch (c.entry) {
        case Entry::File:
            WriteFile(path, c.content);
            break;
        case Entry::Folder:
            std::filesystem::create_directory(path);
            break;
        case Entry::Pipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Entry::LinkLoop:
            std::filesystem::create_symlink("MANAGER.JBI", path);
            break;
        case Entry::DeviceLink:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
        }
        sim.addJob("MANAGER");
        sim.clearRecords();
        g_linkErrors.clear();
        ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1) << c.what;
        EXPECT_TRUE(sim.hasJob("MANAGER")) << c.what;
        EXPECT_EQ(sim.files().count("MANAGER.JBI"), 0u) << c.what;
        EXPECT_EQ(sim.files().count("MOVE_JOINT.JBI"), 1u) << c.what;
        int reports = 0;
        for (const ErrorRecord &e : g_linkErrors) {
            const std::string text = e.text;
            if (text.find("MANAGER.JBI") == std::string::npos)
                continue;
            ++reports;
            EXPECT_NE(text.find(path + ": " + c.reason), std::string::npos) << text;
        }
        EXPECT_EQ(reports, 1) << c.what;
        CloseControllerConnection();
    }
    std::filesystem::remove_all(path);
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
    // Short limits, so that the silence is found well within the bound below.
    Tandrix32SetTestTimeouts(300, 300, 1000);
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
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::string(expected)), sent.end()) << expected;
    EXPECT_EQ(YaskawaControllerPutPosition("LDRXA", 9), 0); // no such point
}

TEST_F(YaskawaOnLine, ReportsALastingControllerErrorOnce)
{
    StartWithServoOn();
    sim.setRawReply("RALARM", "1234,0,0,0,0,0,0,0,0,0\r");
    Tick(5);
    EXPECT_EQ(Codes(), std::vector<int32_t>{64});
}

// The controller's pulses reach the encoder watch, GetCurrentPosition and
// the peripheral slots within one poll: on-line no simulation tick runs.
TEST_F(YaskawaOnLine, TheEncoderWatchAndTheCurrentPositionFollowThePositionPoll)
{
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
    ASSERT_EQ(ShowEnco(&OnEncoders), 1);
    const std::vector<long> pulses = {21000, -15000, 40000, 1000, -2000, 3000, 0, 0, 0, 0, 0, 0};
    sim.setPulses(pulses);
    Tick();
    EXPECT_TRUE(Sent("RPOSJ\r"));
    g_encoderCalls = 0;
    driver::RunMonitorPass();
    ASSERT_EQ(g_encoderCalls, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_encoders[i], pulses[size_t(i)]) << i;

    int32_t encoders[8] = {}, joints[8] = {}, pose[8] = {};
    ASSERT_EQ(GetCurrentPosition(&encoders, &joints, &pose), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(encoders[i], pulses[size_t(i)]) << i;
    // Axis S: 74000 counts per quarter turn, joint zero at count 0 [1/1000 deg].
    EXPECT_NEAR(joints[0], 21000.0 / 74000 * 90000, 1.0);

    // A new position reaches the watch after the next poll, not later.
    sim.setPulses({-5000, 7000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Tick();
    driver::RunMonitorPass();
    EXPECT_EQ(g_encoders[0], -5000);
    EXPECT_EQ(g_encoders[1], 7000);
    EXPECT_EQ(Codes(), std::vector<int32_t>{});
}

// Input poll: a change of input bit 3 calls the watcher once, with that bit
// marked changed; an unchanged image calls nobody.
TEST_F(YaskawaOnLine, TheInputPollReportsEachChangeOnce)
{
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
    ASSERT_EQ(WatchDigitalInp(&OnInputs), 1);
    g_inputs.clear();
    sim.setIo(20030, 0x08);
    Tick();
    ASSERT_EQ(g_inputs.size(), 1u);
    EXPECT_EQ(g_inputs[0].states, 0x08u);
    EXPECT_EQ(g_inputs[0].changes, 0x08u);
    Tick(2);
    EXPECT_EQ(g_inputs.size(), 1u);
    sim.setIo(20031, 0x01); // the second value holds inputs 8 to 15
    Tick();
    ASSERT_EQ(g_inputs.size(), 2u);
    EXPECT_EQ(g_inputs[1].states, 0x108u);
    EXPECT_EQ(g_inputs[1].changes, 0x100u);
}

// Alarms: 4107 is reported with its text and code; one the user chose not to
// reset stays quiet for 35 ticks, then is asked again.
TEST_F(YaskawaOnLine, AlarmsAreReportedWithTheirTextAndQuietedWhenKept)
{
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
    g_linkErrors.clear();
    sim.setRawReply("RALARM", "0,0,0,0,0,0,0,0,0,0\r"); // no error number beside the alarms
    sim.setAlarms({{4107, 0, "OVERLOAD"}});
    sim.setStatus(0x80, 0x10);
    Tick();
    ASSERT_EQ(Codes(), std::vector<int32_t>{64});
    EXPECT_STREQ(g_linkErrors[0].text, "ZR700 controller ALARM 4107. OVERLOAD.\nPlease work with "
                                       "programing pendant to fix the problem.");
    EXPECT_EQ(int32_t(g_linkErrors[0].value), 4107);

    g_linkErrors.clear();
    sim.setAlarms({{1234, 0, "SOMETHING"}});
    Tick(); // the test host answers No: the alarm is kept
    ASSERT_EQ(Codes(), std::vector<int32_t>{errors::kControllerAlarm});
    EXPECT_EQ(int32_t(g_linkErrors[0].value), 1234);
    Tick(34);
    EXPECT_EQ(Codes().size(), 1u);
    Tick();
    EXPECT_EQ(Codes().size(), 2u);
}

// The emergency input is followed while the servo is off: 300 when it
// appears, 301 when it goes, each once.
TEST_F(YaskawaOnLine, TheEmergencyInputIsReportedOnItsChanges)
{
    ASSERT_EQ(Initialization(1, 100, &OnLinkInitEnd, &OnLinkError), 1);
    g_linkErrors.clear();
    sim.setIo(80020, 0x00);
    Tick(3);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kEmergencyOn});
    EXPECT_EQ(YaskawaLink().emergencyOn.load(), 1);
    sim.setIo(80020, 0x40);
    Tick(3);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{errors::kEmergencyOn, errors::kEmergencyOff}));
    EXPECT_EQ(YaskawaLink().emergencyOn.load(), 0);
}

// Joint jog on-line: the target goes into P1007 and a joint job move takes
// the axis there; repeats while the controller moves send nothing, and the
// release holds the controller where the axis is.
TEST_F(YaskawaOnLine, AJointJogMovesTheControllerAxisAndStopsOnRelease)
{
    StartWithServoOn();
    sim.setMoveBusyReads(40);
    ASSERT_EQ(EnterManual(0), 1);
    ASSERT_EQ(MoveManual(0, 50), 1);
    Tick(2);
    // Axis S heads for its upper limit 140000 less 100 counts, at
    // trunc(0.5 x 5) = 2 % (I099 in 1/100 %).
    EXPECT_TRUE(SentInOrder({"LOADV 4,1007,0,139900,0,0,0,0,0,0\r", "SAVEV 4,1007\r",
                             "LOADV 4,1001,0,139900,0,0,0,0,0,0\r", "LOADV 1,99,200\r",
                             "LOADV 0,94,3\r"}))
        << Received();
    ASSERT_EQ(sim.startedMoves(), std::vector<int>{3});
    Tick(5);
    const long moving = sim.pulses()[0];
    EXPECT_GT(moving, 0);
    sim.clearRecords();
    ASSERT_EQ(MoveManual(0, 50), 1); // the dead-man repeat
    Tick();
    EXPECT_FALSE(Sent("LOADV 0,94,3\r"));
    EXPECT_GT(sim.pulses()[0], moving);

    ASSERT_EQ(CloseManual(), 1);
    EXPECT_EQ(sim.heldMoves(), 1);
    const long stopped = sim.pulses()[0];
    Tick(5);
    EXPECT_EQ(sim.pulses()[0], stopped);
    EXPECT_LT(stopped, 139900);
    EXPECT_TRUE(Codes().empty());
    // The watch shows where the controller stopped.
    int32_t encoders[8] = {};
    ASSERT_EQ(GetCurrentPosition(&encoders, nullptr, nullptr), 1);
    EXPECT_EQ(encoders[0], stopped);
}

// A controller that answers every request late: the jog button is pressed
// while the tick waits for an answer (its pump runs the press). The press
// was refused as "(63) does not respond", and the program dropped the link;
// the controller answers, so the jog is taken and goes with the next ticks.
TEST_F(YaskawaOnLine, AJogPressedWhileALateAnswerIsAwaitedIsTaken)
{
    Tandrix32SetTestTimeouts(5000, 5000, 10000);
    StartWithServoOn();
    sim.setMoveBusyReads(40);
    int entered = -1, moved = -1;
    folders->host.onPump = [&] {
        if (entered != -1)
            return;
        entered = EnterManual(0);
        moved = MoveManual(0, 50);
    };
    sim.setReplyDelay(150);
    Tick();
    sim.setReplyDelay(0);
    folders->host.onPump = nullptr;
    ASSERT_NE(entered, -1) << "no exchange pumped";
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(Codes(), std::vector<int32_t>{});
    EXPECT_EQ(YaskawaLink().connected.load(), 1);
    // The dead-man repeat while the button stays pressed, as the window sends it.
    for (int i = 0; i < 5 && sim.startedMoves().empty(); ++i) {
        ASSERT_EQ(MoveManual(0, 50), 1);
        Tick();
    }
    EXPECT_EQ(sim.startedMoves(), std::vector<int>{3}) << Received();
    ASSERT_EQ(CloseManual(), 1);
    EXPECT_EQ(Codes(), std::vector<int32_t>{});
}

// A controller that answers every request 1.5 s late (on the program's
// clock): a jog button pressed while the tick waits for an answer and held
// for 15 s, the window repeating the jog meanwhile. The jog was still
// queued behind the tick's reads when the button came up, and the release
// dropped it unseen; it starts while the button is held, and the release
// holds it.
TEST_F(YaskawaOnLine, AJogHeldOnALateControllerStartsWhileItIsHeld)
{
    Tandrix32SetTestTimeouts(5000, 5000, 10000);
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    AnswerLate(1500);
    platform::TickClock &clock = platform::TickClock::global();
    const std::function<void()> late = folders->host.onPump;
    int64_t pressedAt = -1; // [ms]
    bool released = false;
    std::vector<int> startedWhileHeld;
    folders->host.onPump = [&] {
        late();
        if (released)
            return;
        if (pressedAt < 0) {
            pressedAt = clock.nowMs();
            EXPECT_EQ(EnterManual(0), 1);
            EXPECT_EQ(MoveManual(0, 50), 1);
        } else if (clock.nowMs() - pressedAt < 15000) {
            EXPECT_EQ(MoveManual(0, 50), 1); // the window's repeat
        } else {
            startedWhileHeld = sim.startedMoves();
            released = true;
            EXPECT_EQ(CloseManual(), 1);
        }
    };
    for (int i = 0; i < 20 && !released; ++i)
        Tick();
    ASSERT_TRUE(released) << Received();
    AnswerOnTime();
    for (int i = 0; i < 10 && YaskawaLink().QueueLength() != 0; ++i)
        Tick();
    EXPECT_EQ(startedWhileHeld, std::vector<int>{3}) << Received();
    EXPECT_EQ(sim.heldMoves(), 1);
    EXPECT_FALSE(sim.holdOn());
    EXPECT_EQ(Codes(), std::vector<int32_t>{});
    EXPECT_EQ(YaskawaLink().connected.load(), 1);
}

// The same controller, the button released before the controller has
// started the jog: during the tick's busy read ahead of it, while its target
// is written, while the move's first step goes out. The jog never starts,
// and one message that only warns says why; the link stays up.
class YaskawaLateJogRelease : public YaskawaOnLine,
                              public ::testing::WithParamInterface<const char *>
{
};

TEST_P(YaskawaLateJogRelease, AJogReleasedBeforeItStartedIsSaidOnce)
{
    const std::string releaseDuring = GetParam(); // the request under way
    Tandrix32SetTestTimeouts(5000, 5000, 10000);
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    AnswerLate(1500);
    const std::function<void()> late = folders->host.onPump;
    bool pressed = false, released = false;
    folders->host.onPump = [&] {
        late();
        const std::vector<std::string> sent = sim.commands();
        const std::string wire = sent.empty() ? std::string() : sent.back();
        if (!pressed) {
            pressed = true;
            EXPECT_EQ(EnterManual(0), 1);
            EXPECT_EQ(MoveManual(0, 50), 1);
        } else if (!released && wire.rfind(releaseDuring, 0) == 0) {
            released = true;
            EXPECT_EQ(CloseManual(), 1);
        } else if (!released) {
            EXPECT_EQ(MoveManual(0, 50), 1);
        }
    };
    for (int i = 0; i < 20 && !released; ++i)
        Tick();
    ASSERT_TRUE(released) << Received();
    AnswerOnTime();
    for (int i = 0; i < 10 && YaskawaLink().QueueLength() != 0; ++i)
        Tick();
    Tick(2);
    EXPECT_TRUE(sim.startedMoves().empty()) << Received();
    EXPECT_FALSE(sim.holdOn());
    ASSERT_EQ(Codes(), std::vector<int32_t>{errors::kControllerError}) << Received();
    EXPECT_EQ(int32_t(g_linkErrors[0].value2), 1); // it only warns: nothing else stops
    EXPECT_NE(std::string(g_linkErrors[0].text).find("too slow"), std::string::npos)
        << g_linkErrors[0].text;
    EXPECT_EQ(YaskawaLink().connected.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(WhereTheReleaseComes, YaskawaLateJogRelease,
                         ::testing::Values("SAVEV 0,97", "LOADV 4,1007", "SAVEV 4,1007"),
                         [](const auto &info) {
                             const std::string at = info.param;
                             return at == "SAVEV 0,97"     ? std::string("BusyRead")
                                    : at == "LOADV 4,1007" ? std::string("TargetWrite")
                                                           : std::string("MoveStep");
                         });

// A negative jog heads for the lower limit; a jog of 1 % moves one count.
TEST_F(YaskawaOnLine, AJointJogHeadsForTheLimitOfItsDirection)
{
    StartWithServoOn();
    sim.setMoveBusyReads(0);
    sim.setPulses({0, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Tick();
    ASSERT_EQ(EnterManual(0), 1);
    ASSERT_EQ(MoveManual(2, -100), 1);
    Tick(2);
    EXPECT_TRUE(Sent("LOADV 4,1007,0,0,0,-111900,0,0,0,0\r")) << Received(); // U: EncLimit_1
    EXPECT_TRUE(Sent("LOADV 1,99,500\r"));
    ASSERT_EQ(CloseManual(), 1);
    sim.setPulses({0, 0, 5000, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Tick();
    ASSERT_EQ(EnterManual(0), 1);
    sim.clearRecords();
    ASSERT_EQ(MoveManual(2, 1), 1);
    Tick(2);
    EXPECT_TRUE(Sent("LOADV 4,1007,0,0,0,5001,0,0,0,0\r"));
    EXPECT_TRUE(Sent("LOADV 1,99,100\r")); // at least 1 %
}

// Cartesian jog on-line: one linear job move to the farthest reachable pose
// along the direction; the orientation and the other coordinates stay.
TEST_F(YaskawaOnLine, ACartesianJogIsOneLinearMoveAlongItsDirection)
{
    StartWithServoOn();
    sim.setMoveBusyReads(0);
    // U at 90 deg (away from the elbow singularity), B at -45 deg.
    sim.setPulses({0, 0, 74000, 0, -24000, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(EnterManual(1), 1);
    int32_t before[8] = {};
    ASSERT_EQ(GetCurrentPosition(nullptr, nullptr, &before), 1);
    ASSERT_EQ(MoveManual(2, 100), 1) << (Codes().empty() ? 0 : Codes()[0]); // Z+
    Tick(2);
    ASSERT_EQ(sim.startedMoves(), std::vector<int>{4});
    EXPECT_TRUE(Sent("LOADV 1,98,3000\r")) << Received(); // Zplus 30 mm/s at 100 %
    Tick(2);
    int32_t after[8] = {};
    ASSERT_EQ(GetCurrentPosition(nullptr, nullptr, &after), 1);
    EXPECT_GT(after[2], before[2] + 5000); // [um]
    for (int i : {0, 1})
        EXPECT_NEAR(after[i], before[i], 50) << i;
    for (int i : {3, 4, 5})
        EXPECT_NEAR(after[i], before[i], 100) << i; // [1/1000 deg]
    ASSERT_EQ(CloseManual(), 1);
}

// Type 100 with the wrist bend at 0: a pitch jog is refused with 614 and
// leaves manual mode; a yaw jog turns the tool axis T, reversed.
TEST_F(YaskawaOnLine, AWristTurnAtTheSingularWristIsRefusedOrMadeByTheToolAxis)
{
    StartWithServoOn();
    sim.setMoveBusyReads(0);
    ASSERT_EQ(EnterManual(1), 1);
    EXPECT_EQ(MoveManual(3, 50), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kInvalidTargetPosition});
    EXPECT_EQ(MoveManual(3, 50), 0); // manual mode was left
    g_linkErrors.clear();
    ASSERT_EQ(EnterManual(1), 1);
    sim.clearRecords();
    ASSERT_EQ(MoveManual(5, 50), 1);
    Tick(2);
    // Yaw + becomes T - : EncLimit_1 -197000 + 100.
    EXPECT_TRUE(Sent("LOADV 4,1007,0,0,0,0,0,0,-196900,0\r")) << Received();
    EXPECT_EQ(sim.startedMoves(), std::vector<int>{3});
    EXPECT_TRUE(Codes().empty());
    ASSERT_EQ(CloseManual(), 1);
}

// On-line refusals carry their reason: a jog entered while the controller
// still moves, and an unknown manual type.
TEST_F(YaskawaOnLine, ManualRefusalsReportTheirReason)
{
    StartWithServoOn();
    sim.setMoveBusyReads(1000);
    ASSERT_EQ(MoveJoint("LDRXA", 3, nullptr, 0), 1);
    Tick();
    ASSERT_TRUE(sim.moveRunning());
    EXPECT_EQ(EnterManual(0), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kMotionInProgress});
    Stop('&', false);
    Tick(); // the manager job's start
    g_linkErrors.clear();
    EXPECT_EQ(EnterManual(3), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{errors::kInvalidParameter});
}

} // namespace
