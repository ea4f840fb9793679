// On-line starts that cannot reach the controller, as the user meets them:
// the box names the controller's address or serial device and what went
// wrong; a start that so falls back to simulation opens the project it asked
// for there; and a close handed over by a second start while the start waits
// for the controller ends that wait and closes without a box.
#include "FrameTestSupport.h"
#include "../peers/RawPty.h"
#include "RealDriverPacing.h"
#include "YaskawaSimulator.h"

#include "link/Tandrix32.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/CommandLine.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/SingleInstance.h"

#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using real_driver::PumpUntil;

// Generous: a real peer on a machine that may be loaded. [ms]
constexpr int kDeadlineMs = 60000;

// The box of code 63 with a language text whose one %s is `what`.
std::string Box63(const char *key, const std::string &what)
{
    std::string text = g_iniService->GetText("ApplicationErrors", key);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, what);
    return "(63)  " + text;
}

// A serial peer that answers every write with bytes of no protocol.
class GarblingLine
{
public:
    bool start()
    {
        if (!peers::OpenRawPty(m_master, m_slave, m_path))
            return false;
        m_thread = std::thread([this] {
            char buffer[256];
            while (!m_stop) {
                pollfd p{m_master, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::read(m_master, buffer, sizeof buffer) > 0) {
                    const char garbage[] = "\xff\x00garbage";
                    [[maybe_unused]] const ssize_t n = ::write(m_master, garbage, sizeof garbage - 1);
                }
            }
        });
        return true;
    }
    ~GarblingLine()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_master, m_slave})
            if (fd >= 0)
                ::close(fd);
    }
    const std::string &device() const { return m_path; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class ControllerUnreachableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        sim.setAnswerAllVariables(true);
        sim.setIo(50066, 1);
        sim.setIo(80020, 0x40);
        Tandrix32SetTestTimeouts(1000, 1000, 5000);
        ASSERT_TRUE(SetUpDataFolders(folders));
        // Only a start whose end is lost may reach it.
        ASSERT_TRUE(ini::WriteString(Settings(), "GENERAL", "TimeInit", "90"));
        ASSERT_TRUE(ini::WriteString(Settings(), "YaskawaController", "YaskawaControllerSupport",
                                     "1"));
    }
    void TearDown() override
    {
        sim.setAnswerGate(false);
        ::CloseControllerConnection();
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        ::unsetenv("TANDRIX_COM1");
        Tandrix32SetTestTimeouts(0, 0, 0);
    }

    std::string Settings() const { return folders.data + "KSTR.INI"; }

    // The installation set up for the Ethernet server at 127.0.0.1:port, or
    // for serial port 1 on `device`, as a user writes it.
    void UseServer(uint16_t port)
    {
        ASSERT_TRUE(ini::WriteString(Settings(), "YaskawaController", "ComPortNumber", "0"));
        ASSERT_TRUE(ini::WriteString(Settings(), "YaskawaController", "IPAddress", "127.0.0.1"));
        ::setenv("TANDRIX_PORT", std::to_string(port).c_str(), 1);
    }
    void UseSerial(const std::string &device)
    {
        ASSERT_TRUE(ini::WriteString(Settings(), "YaskawaController", "ComPortNumber", "1"));
        ASSERT_TRUE(ini::WriteString(Settings(), "YaskawaController", "IPAddress", ""));
        ::setenv("TANDRIX_COM1", device.c_str(), 1);
    }

    // On-Line from the ribbon; done once the start has failed back to
    // simulation and said so.
    std::vector<std::string> OnLineFails()
    {
        boxes.boxes.clear();
        EXPECT_TRUE(frame->Router().execute(cmd::IDM_ONLINE));
        EXPECT_TRUE(PumpUntil(
            [&] {
                return !boxes.texts().empty() && !frame->IsInitInProgress() && !frame->IsBusy()
                       && ::GetMode() == 2;
            },
            kDeadlineMs))
            << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
        real_driver::PumpUntil([] { return false; }, 200);
        return boxes.texts();
    }

    peers::YaskawaSimulator sim;
    HermeticHome home;
    DataFolders folders;
    BoxRecorder boxes;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// The box said "The controller does not respond" whether nothing listened at
// the address, the device was no serial port or the line stayed silent; and a
// peer whose status reply held no status words was said to be "not in remote
// mode". Each box now names the peer and what went wrong.
TEST_F(ControllerUnreachableTest, TheBoxNamesThePeerAndWhatWentWrong)
{
    ASSERT_TRUE(sim.startServer());
    const std::string server = "127.0.0.1:" + std::to_string(sim.serverPort());
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(real_driver::StartedInSimulation(*frame));

    // A peer that answers each line with the greeting, never with a status.
    UseServer(sim.serverPort());
    sim.setRawReply("RSTATS", "OK: Robot_access\r\n");
    EXPECT_EQ(OnLineFails(), std::vector<std::string>{Box63("ForeignAnswerZR700", server)});

    // Nothing listens at the address any more.
    sim.stop();
    EXPECT_EQ(OnLineFails(),
              std::vector<std::string>{Box63(
                  "NoReachZR700", "no connection to " + server + " (connection refused)")});

    // A device that is no serial port.
    UseSerial("/dev/zero");
    EXPECT_EQ(OnLineFails(),
              std::vector<std::string>{Box63("NoReachZR700", "/dev/zero is not a serial port")});

    // A serial line whose far end answers with bytes of no protocol.
    {
        GarblingLine line;
        ASSERT_TRUE(line.start());
        UseSerial(line.device());
        EXPECT_EQ(OnLineFails(),
                  std::vector<std::string>{Box63("ForeignAnswerZR700", line.device())});
    }

    // A serial line that stays silent: how long it waited depends on the link's limits.
    peers::YaskawaSimulator silent;
    ASSERT_TRUE(silent.startSerial());
    silent.injectFault(peers::SimFault::Silence, 1000);
    UseSerial(silent.serialDevice());
    const std::vector<std::string> shown = OnLineFails();
    const std::string box = Box63("NoReachZR700", "no answer from " + silent.serialDevice()
                                                      + " within %d s");
    const size_t seconds = box.find("%d");
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].substr(0, seconds), box.substr(0, seconds)) << shown[0];
    EXPECT_EQ(shown[0].substr(shown[0].size() - (box.size() - seconds - 2)),
              box.substr(seconds + 2))
        << shown[0];
    silent.stop();
}

// "kestrane /O" and, while the start waits for a controller that has not
// answered yet, "kestrane /C": the start went on to its own limit, showed
// "switches to simulation", and closed only once that box was answered. The
// close ends the wait, and the program closes with no box.
TEST_F(ControllerUnreachableTest, ACloseDuringTheOnLineStartEndsItWithoutABox)
{
    // Far above the time the test takes: only the close may end the wait.
    Tandrix32SetTestTimeouts(120000, 120000, 120000);
    ASSERT_TRUE(sim.startServer());
    UseServer(sim.serverPort());
    sim.setAnswerGate(true);
    // The second start comes while an answer waits at the gate, that is
    // while the start waits for it inside its link call.
    bool handedOver = false;
    QTimer secondStart;
    QObject::connect(&secondStart, &QTimer::timeout, [&] {
        CMainFrame *running = app.MainFrame();
        if (handedOver || sim.answersWaiting() == 0 || !running || !running->IsInitInProgress())
            return;
        handedOver = true;
        CMyCommandLineInfo info;
        ParseCommandLine(info, {"/C"});
        for (const instance::Frame &f : instance::ForwardingFrames(info))
            running->OnChannelFrame(f.code, f.data);
    });
    secondStart.start(10);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
        << "handed over " << handedOver << ", init " << frame->IsInitInProgress() << ", mode "
        << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
    secondStart.stop();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// "kestrane /O /L:<project>" (or /R:) against a controller that answers later
// than the link waits: the box said the program switches to simulation, then
// a second box said the project was not opened, and the window stood in
// simulation with no project. The start goes on in simulation as the box
// says: the project asked for is open there, nothing runs on its own, and
// the controller's box is the only one.
class SlowControllerStartTest : public ControllerUnreachableTest,
                                public ::testing::WithParamInterface<const char *>
{};

TEST_P(SlowControllerStartTest, OpensTheProjectAskedForInSimulation)
{
    const std::string sample = folders.project + "Sample/Sample.WS";
    ASSERT_TRUE(sim.startServer());
    UseServer(sim.serverPort());
    // Each answer is held until the link has given up on it.
    sim.setAnswerGate(true);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O", GetParam() + sample}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return boxes.boxes.size() > 1
                   || (app.ProjectPath() == sample && ::GetMode() == 2
                       && !frame->IsInitInProgress() && !frame->IsBusy());
        },
        kDeadlineMs))
        << "mode " << ::GetMode() << ", project \"" << app.ProjectPath() << "\", boxes "
        << ::testing::PrintToString(boxes.texts());
    // What the error posted has been handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const std::vector<std::string> shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    const std::string server = "127.0.0.1:" + std::to_string(sim.serverPort());
    // The seconds waited are the link's limit's.
    const std::string what = "no answer from " + server + " within ";
    std::string box = Box63("NoReachZR700", what);
    box.resize(box.find(what) + what.size());
    EXPECT_EQ(shown[0].substr(0, box.size()), box) << shown[0];
    EXPECT_EQ(app.ProjectPath(), sample);
    EXPECT_EQ(::GetMode(), 2);
    EXPECT_FALSE(frame->IsBusy()) << "the start ran the project after the error";
}

INSTANTIATE_TEST_SUITE_P(LoadOrRun, SlowControllerStartTest, ::testing::Values("/L:", "/R:"));
