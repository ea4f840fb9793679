// The controller's resident jobs as a new user's installation ships them: the
// on-line start sends every one of them to the controller (simulator on
// loopback, over the Ethernet server and over the serial line), and the
// manager job that carries out the queued moves then starts without a box,
// also when the start came with "/O" and asked nothing.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"
#include "YaskawaSimulator.h"

#include "link/Tandrix32.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <cstdlib>
#include <string>

namespace {

using real_driver::PumpUntil;

// Generous: a real peer on a machine that may be loaded. [ms]
constexpr int kDeadlineMs = 60000;

const char *const kResidentJobs[] = {
    "MOVE_JOINT",          "MOVE_LINEAR",      "MOVE_CIRCULAR",     "SET_DIGITAL_OUTPUT",
    "MOVE_LSB",            "MOVE_JOINT_ROBOT", "MOVE_JOINT_ALL",    "MOVE_LINEAR_ROBOT",
    "MOVE_CIRCULAR_ROBOT", "MANAGER",          "MANAGER1",          "RT_TST",
};

// Which road to the controller the installation is set up for.
enum class Road { EthernetServer, SerialLine };

class ResidentJobsTest : public ::testing::TestWithParam<Road>
{
protected:
    void SetUp() override
    {
        widgetApp();
        sim.setAnswerAllVariables(true);
        sim.setIo(50066, 1);    // the home position is aligned
        sim.setIo(80020, 0x40); // no emergency stop
        const bool serial = GetParam() == Road::SerialLine;
        ASSERT_TRUE(serial ? sim.startSerial() : sim.startServer());
        if (serial)
            ::setenv("TANDRIX_COM1", sim.serialDevice().c_str(), 1);
        else
            ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
        Tandrix32SetTestTimeouts(1000, 1000, 5000);
        // Only the settings a user changes: the shipped files stay as shipped.
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        const std::string settings = folders.data + "KSTR.INI";
        for (const auto &[key, value] :
             {std::pair{"YaskawaControllerSupport", "1"},
              std::pair{"ComPortNumber", serial ? "1" : "0"},
              std::pair{"IPAddress", serial ? "" : "127.0.0.1"}})
            ASSERT_TRUE(ini::WriteString(settings, "YaskawaController", key, value));
        // Only a start whose end is lost may reach it.
        ASSERT_TRUE(ini::WriteString(settings, "GENERAL", "TimeInit", "90"));
    }
    void TearDown() override
    {
        // As the program's exit does, while the controller still answers: the
        // next test's start must not begin by ending this link.
        ::CloseControllerConnection();
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        ::unsetenv("TANDRIX_COM1");
        Tandrix32SetTestTimeouts(0, 0, 0);
    }

    peers::YaskawaSimulator sim;
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
};

} // namespace

// On-Line from the ribbon on a fresh installation, the control switched on
// when asked: the controller holds every resident job afterwards, the
// manager runs, and no box says otherwise.
TEST_P(ResidentJobsTest, TheShippedJobsGoDownAndTheManagerStarts)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(real_driver::StartedInSimulation(*frame));
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_ONLINE));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !frame->IsInitInProgress() && !frame->IsBusy() && ::GetMode() == 1
                   && sim.servoOn() && !sim.startedJob().empty();
        },
        kDeadlineMs))
        << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
    for (const char *job : kResidentJobs) {
        EXPECT_TRUE(sim.hasJob(job)) << job << " was not sent to the controller";
    }
    EXPECT_EQ(sim.startedJob(), "MANAGER");
    // Only the question whether to switch the control on.
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
}

// "/O": the start asks nothing and switches the control on; the manager job,
// without which the controller carries out no queued move, runs as well.
TEST_P(ResidentJobsTest, AStartWithOnLineStartsTheManagerToo)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !frame->IsInitInProgress() && !frame->IsBusy() && ::GetMode() == 1
                   && sim.servoOn() && sim.startedJob() == "MANAGER";
        },
        kDeadlineMs))
        << "mode " << ::GetMode() << ", servo " << sim.servoOn() << ", started job '"
        << sim.startedJob() << "', boxes " << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Roads, ResidentJobsTest,
                         ::testing::Values(Road::EthernetServer, Road::SerialLine),
                         [](const ::testing::TestParamInfo<Road> &info) {
                             return info.param == Road::SerialLine ? "SerialLine"
                                                                   : "EthernetServer";
                         });
