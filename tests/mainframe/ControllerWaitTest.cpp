// The window while the Yaskawa controller is slow, silent or garbled: the
// program, against the controller simulator on loopback, keeps answering its
// second-start channel throughout, ends a slow on-line start in bounded time
// with one box, and a Stop pressed during a wait reaches the controller.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"
#include "YaskawaSimulator.h"

#include "link/Tandrix32.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/LocalChannel.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/SingleInstance.h"

#include <QAction>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using real_driver::PumpUntil;

constexpr int kDeadlineMs = 60000;   // [ms] generous: a loaded machine
#ifndef ANSWER_LIMIT_SCALE
#define ANSWER_LIMIT_SCALE 1
#endif
constexpr int kAnswerLimitMs = 500 * ANSWER_LIMIT_SCALE; // [ms] what the channel must keep to
constexpr int kSocketWaitMs = 2000;  // [ms] the link's wait, shortened for the test
constexpr int kReplyDelayMs = 400;   // [ms] each line of a slow controller

// Asks the running program to come forward, as a second start does, from a
// thread of its own, again and again; keeps the longest time to the answer.
class ChannelProbe
{
public:
    explicit ChannelProbe(const QString &channel)
        : m_path(QFile::encodeName(channel).toStdString())
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~ChannelProbe() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int LongestMs() const { return m_longest; }
    int Answers() const { return m_answers; }
    int Failures() const { return m_failures; }


private:
    void Run()
    {
        while (!m_stop) {
            const auto start = std::chrono::steady_clock::now();
            const bool answered = AskOnce();
            const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
            m_longest = std::max(m_longest.load(), ms);
            (answered ? m_answers : m_failures)++;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // One request frame, and its whole reply within twice the limit.
    bool AskOnce()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        QByteArray frame;
        platform::PutU32(frame, instance::ChannelBringForward);
        platform::PutU32(frame, 0);
        ok = ok && ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == 8;
        size_t got = 0;
        char reply[8];
        const auto end = std::chrono::steady_clock::now()
                         + std::chrono::milliseconds(2 * kAnswerLimitMs);
        while (ok && got < sizeof reply) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) != 1) {
                ok = false;
                break;
            }
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
            ok = n > 0;
            got += ok ? size_t(n) : 0;
        }
        ::close(fd);
        return ok;
    }

    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_longest{0}, m_answers{0}, m_failures{0};
    std::thread m_thread;
};

class ControllerWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        sim.setAnswerAllVariables(true);
        sim.setIo(50066, 1);    // the home position is aligned
        sim.setIo(80020, 0x40); // no emergency stop
        ASSERT_TRUE(sim.startServer());
        ::setenv("TANDRIX_PORT", std::to_string(sim.serverPort()).c_str(), 1);
        Tandrix32SetTestTimeouts(kSocketWaitMs, kSocketWaitMs, kSocketWaitMs);
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        const std::string settings = folders.data + "KSTR.INI";
        for (const auto &[key, value] :
             {std::pair{"YaskawaControllerSupport", "1"}, std::pair{"ComPortNumber", "0"},
              std::pair{"IPAddress", "127.0.0.1"}})
            ASSERT_TRUE(ini::WriteString(settings, "YaskawaController", key, value));
        // The on-line start must end within it, whatever the controller does.
        ASSERT_TRUE(ini::WriteString(settings, "GENERAL", "TimeInit", "8"));
        for (const char *job : {"MOVE_JOINT", "MOVE_LINEAR", "MOVE_CIRCULAR", "MANAGER"}) {
            std::ofstream(folders.data + job + ".JBI", std::ios::binary)
                << "/JOB\r\n//NAME " << job << "\r\nNOP\r\nEND\r\n";
        }
    }
    void TearDown() override
    {
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        Tandrix32SetTestTimeouts(0, 0, 0);
    }

    int BoxesStartingWith(const std::string &start) const
    {
        const std::vector<std::string> shown = boxes.texts();
        return int(std::count_if(shown.begin(), shown.end(),
                                 [&](const std::string &t) { return t.rfind(start, 0) == 0; }));
    }
    bool SettledIn(int16_t mode) const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && ::GetMode() == mode;
    }
    void Start()
    {
        ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
    }

    peers::YaskawaSimulator sim;
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// Every line of the controller comes late: the start takes longer than the
// program waits for it. It ends by then with one box, and falls back.
TEST_F(ControllerWaitTest, ASlowOnLineStartEndsInTimeAndTheWindowKeepsAnswering)
{
    sim.setReplyDelay(kReplyDelayMs);
    // The start itself comes from the event loop, once the channel listens.
    Start();
    ChannelProbe probe(instance::ChannelName());
    ASSERT_TRUE(PumpUntil([&] { return BoxesStartingWith("(63)") >= 1 && SettledIn(2); },
                          kDeadlineMs))
        << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
    Pump(500);
    probe.Stop();
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_GT(probe.Answers(), 5);
    EXPECT_EQ(probe.Failures(), 0);
    EXPECT_LT(probe.LongestMs(), kAnswerLimitMs);
}

// On-line, the status poll meets a slow, a garbled and a silent controller in
// turn; the window answers throughout, a Stop pressed meanwhile reaches the
// controller as a hold, and the lost link gives one box.
TEST_F(ControllerWaitTest, OnLineThePollWaitsWithoutFreezingTheWindow)
{
    Start();
    ChannelProbe probe(instance::ChannelName());
    ASSERT_TRUE(PumpUntil([&] { return SettledIn(1); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());

    // Slow: the poll goes on, late.
    sim.setReplyDelay(kReplyDelayMs);
    sim.clearRecords();
    // A Stop pressed while the link waits for a late reply (the command has
    // arrived, its answer has not): held, not lost.
    std::atomic<bool> stopPosted{false};
    // The Stop button's action, pressed from the message loop. Posted by its
    // slot's name: a functor made on this thread and run on the window's
    // would pass through Qt's queue, whose locks the race checker cannot see.
    QAction *stop = frame->Router().action(cmd::IDM_STOP);
    std::thread user([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sim.commands().size() < 4 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QMetaObject::invokeMethod(stop, "trigger", Qt::QueuedConnection);
        stopPosted = true;
    });
    const auto holds = [&] {
        const std::vector<std::string> sent = sim.commands();
        return std::count(sent.begin(), sent.end(), "HOLD 1\r");
    };
    const bool held = PumpUntil([&] { return stopPosted && holds() > 0; }, kDeadlineMs);
    user.join();
    ASSERT_TRUE(held) << ::testing::PrintToString(sim.commands());
    EXPECT_EQ(::GetMode(), 1);
    EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());

    // Garbled and then silent: the link is lost, once.
    sim.setReplyDelay(0);
    sim.injectFault(peers::SimFault::Garbage, 3);
    sim.injectFault(peers::SimFault::Silence, 1000);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.texts().empty(); }, kDeadlineMs));
    Pump(3 * kSocketWaitMs);
    probe.Stop();
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_GT(probe.Answers(), 5);
    EXPECT_EQ(probe.Failures(), 0);
    EXPECT_LT(probe.LongestMs(), kAnswerLimitMs);
}
