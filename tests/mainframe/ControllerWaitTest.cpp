// The window while the Yaskawa controller is slow, silent or garbled: the
// program, against the controller simulator on loopback, answers its
// second-start channel while it waits for a held answer, ends a slow on-line start in bounded time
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
#include <limits>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using real_driver::PumpUntil;

constexpr int kDeadlineMs = 60000;   // [ms] generous: a loaded machine
constexpr int kSocketWaitMs = 2000;  // [ms] the link's wait, shortened for the test
constexpr int kReplyDelayMs = 400;   // [ms] each line of a slow controller
constexpr int kHeldRounds = 3;       // answers held while the window is asked
constexpr int kForever = std::numeric_limits<int>::max(); // [ms] until Finish

// One request to come forward, as a second start sends it, and its whole
// reply within `limitMs`.
bool AskToComeForward(const std::string &path, int limitMs)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    QByteArray frame;
    platform::PutU32(frame, instance::ChannelBringForward);
    platform::PutU32(frame, 0);
    ok = ok && ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == 8;
    size_t got = 0;
    char reply[8];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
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

// Holds the controller's answers at the simulator's gate, one at a time:
// while one is held the link waits for it, and the window is asked to come
// forward. A window that answers then keeps answering while the link waits;
// one the wait froze could answer only after the held answer went on. Paced
// by the gate, so how busy the machine is does not matter; the link's own
// wait is lengthened meanwhile so that it outlasts any round. A start that
// the program's own limit ends takes no further answers: the rounds end with
// it, however many the machine's pace let in.
class HeldAnswerProbe
{
public:
    HeldAnswerProbe(peers::YaskawaSimulator &sim, const QString &channel, int rounds)
        : m_sim(sim), m_path(QFile::encodeName(channel).toStdString())
    {
        Tandrix32SetTestTimeouts(kDeadlineMs, kDeadlineMs, kDeadlineMs);
        m_sim.setAnswerGate(true);
        m_thread = std::thread([this, rounds] { Run(rounds); });
    }
    ~HeldAnswerProbe() { Finish(); }
    // Lets the answers go on again and gives the link its test wait back.
    void Finish()
    {
        m_stop = true;
        m_sim.wake();
        if (m_thread.joinable())
            m_thread.join();
        m_sim.setAnswerGate(false);
        Tandrix32SetTestTimeouts(kSocketWaitMs, kSocketWaitMs, kSocketWaitMs);
    }
    // The start the answers belonged to has ended.
    void StartEnded()
    {
        m_startEnded = true;
        m_sim.wake();
    }
    bool Done() const { return m_done; }
    int AnsweredWhileHeld() const { return m_whileHeld; }
    int Rounds() const { return m_rounds; }

private:
    void Run(int rounds)
    {
        for (int i = 0; i < rounds && !m_stop; ++i) {
            const int passed = m_sim.answersPassed();
            m_sim.waitUntil(
                [this] { return m_stop || m_startEnded || m_sim.answersWaiting() > 0; },
                kForever);
            if (m_stop || m_sim.answersWaiting() == 0)
                break;
            const bool answered = AskToComeForward(m_path, kDeadlineMs);
            if (answered && m_sim.answersPassed() == passed && m_sim.answersWaiting() > 0)
                ++m_whileHeld;
            ++m_rounds;
            m_sim.passAnswer();
            // The held answer goes on before the next round looks for one.
            m_sim.waitUntil([&] { return m_stop || m_sim.answersPassed() != passed; }, kForever);
        }
        // Opened from here: the window's loop may be inside the link's wait
        // for the next held answer, and would not return to the test.
        m_sim.setAnswerGate(false);
        m_done = true;
    }

    peers::YaskawaSimulator &m_sim;
    std::string m_path;
    std::atomic<bool> m_stop{false}, m_done{false}, m_startEnded{false};
    std::atomic<int> m_whileHeld{0}, m_rounds{0};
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
    // Asks the window to come forward from a thread of its own while the
    // test runs the window's message loop.
    bool WindowAnswers()
    {
        std::atomic<int> answered{-1};
        std::thread asker([&answered] {
            answered = AskToComeForward(
                QFile::encodeName(instance::ChannelName()).toStdString(), kDeadlineMs);
        });
        PumpUntil([&answered] { return answered >= 0; }, 2 * kDeadlineMs);
        asker.join();
        return answered == 1;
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
    // The start itself comes from the event loop, once the channel listens;
    // its first answers are held while the window is asked to come forward.
    // The answer to the first connection's greeting is held too: the start
    // meets the gate before it has waited at all, so that however slow the
    // machine, at least one round comes before the start's own limit.
    sim.setReplyDelay(kReplyDelayMs);
    sim.setGateConnects(true);
    Start();
    {
        HeldAnswerProbe probe(sim, instance::ChannelName(), kHeldRounds);
        ASSERT_TRUE(PumpUntil(
            [&] {
                if (BoxesStartingWith("(63)") >= 1)
                    probe.StartEnded();
                return probe.Done();
            },
            4 * kDeadlineMs));
        probe.Finish();
        EXPECT_GE(probe.Rounds(), 1);
        EXPECT_EQ(probe.AnsweredWhileHeld(), probe.Rounds())
            << "the window did not answer while the start waited for the controller";
    }
    ASSERT_TRUE(PumpUntil([&] { return BoxesStartingWith("(63)") >= 1 && SettledIn(2); },
                          kDeadlineMs))
        << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
    Pump(500);
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(WindowAnswers());
}

// On-line, the status poll meets a slow, a garbled and a silent controller in
// turn; the window answers throughout, a Stop pressed meanwhile reaches the
// controller as a hold, and the lost link gives one box.
TEST_F(ControllerWaitTest, OnLineThePollWaitsWithoutFreezingTheWindow)
{
    Start();
    ASSERT_TRUE(PumpUntil([&] { return SettledIn(1); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());

    // The poll's answers held: the window answers while it waits.
    {
        HeldAnswerProbe probe(sim, instance::ChannelName(), kHeldRounds);
        ASSERT_TRUE(PumpUntil([&] { return probe.Done(); }, 4 * kDeadlineMs));
        probe.Finish();
        EXPECT_EQ(probe.AnsweredWhileHeld(), kHeldRounds)
            << "the window did not answer while the poll waited for the controller";
    }
    EXPECT_EQ(::GetMode(), 1);
    EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());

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
        sim.waitUntil([&] { return sim.commands().size() >= 4; }, 30000);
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
    EXPECT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(WindowAnswers());
}
