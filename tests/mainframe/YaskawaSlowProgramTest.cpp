// A program run on-line while the controller answers late: the controller
// simulator on loopback delays every line it sends, so the link's waits pump
// the window. The program's steps that come due meanwhile must not start
// inside such a wait, where their own waits for the controller cannot end.
#include "SampleOnLoopback.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../programs/ProgramLineBuilder.h"

#include "link/Tandrix32.h"
#include "operation/DlgMMove.h"
#include "operation/OperationWindows.h"
#include "platform/core/Pump.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using real_driver::PumpUntil;
using testing_programs::Line;

// Generous: a real socket peer that answers late, on a loaded machine. [ms]
constexpr int kDeadlineMs = 120000;
// Each line of the controller comes this late: past the link's quiet wait,
// so the window is pumped inside every exchange. [ms]
constexpr int kReplyDelayMs = 150;

// Its link's time limits far above the delay: a late line is late, not lost.
struct LateControllerOnLoopback : ControllerOnLoopback
{
    LateControllerOnLoopback()
        : ControllerOnLoopback(2000, 2000, 5000)
    {
    }
};

class YaskawaSlowProgramTest : public SampleOnLoopback<LateControllerOnLoopback>
{
protected:
    void TearDown() override
    {
        sim.setReplyDelay(0);
        sim.setAnswerGate(false);
        if (frame && !frame->IsClosing() && frame->IsBusy())
            frame->OnStop();
        Pump(100);
        // The link is left as it is: the next test's start ends it against a
        // simulator that is gone, which refuses at once. Ending it here, as
        // the program's exit does, leaves the driver unable to open the next
        // test's project in this process.
    }

    // The sample open in simulation, then on-line from a second start with
    // control on and the positions sent (both questions answered Yes).
    void OpenSampleOnLine()
    {
        ASSERT_NO_FATAL_FAILURE(OpenSampleInSimulation(kDeadlineMs));
        ASSERT_NO_FATAL_FAILURE(
            GoOnLine([this] { return ::GetMode() == 1 && sim.servoOn(); }, kDeadlineMs));
        boxes.boxes.clear();
    }
};

// The controller answers each request only when the window is inside the
// link's wait for it, one answer per pass of that wait: paced by the
// program's own waits, not by the clock. For each request it records the
// command on the wire and the status bar's message meanwhile, and calls
// onWire once with the command of each answer that waits.
class PacedAnswers
{
public:
    PacedAnswers(peers::YaskawaSimulator &sim, CMainFrame &frame,
                 std::function<void(const std::string &)> onWire = {})
        : m_sim(sim)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &frame, onWire] {
            if (m_sim.answersWaiting() == 0)
                return;
            // An answer waits: the window is inside the link's wait for it.
            const std::vector<std::string> sent = m_sim.commands();
            const std::string wire = sent.empty() ? std::string() : sent.back();
            if (sent.size() != m_seen) {
                m_seen = sent.size();
                waits.emplace_back(wire, frame.StatusText(0));
                if (onWire)
                    onWire(wire);
            }
            m_sim.passAnswer();
        });
        m_sim.setAnswerGate(true);
        m_timer.start(1);
    }
    ~PacedAnswers()
    {
        m_timer.stop();
        m_sim.setAnswerGate(false);
    }
    std::vector<std::pair<std::string, std::string>> waits; // command, status message

private:
    peers::YaskawaSimulator &m_sim;
    QTimer m_timer;
    size_t m_seen = 0;
};

} // namespace

// The sample open and on-line; then, with the controller answering late,
// a program reads two controller variables, each after a short wait whose
// end comes due while the link waits for a line. Both values arrive, and
// no box says the controller could not be read.
TEST_F(YaskawaSlowProgramTest, ControllerVariablesAreReadWhileTheControllerAnswersLate)
{
    // A second start with /O; control on and the positions sent (Yes, Yes).
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());

    sim.setVariable(1, 5, "7");
    sim.setVariable(1, 6, "-3");
    // Wait 2; read I005 into FIRST; Wait 2; read I006 into SECOND; End.
    ProgramLineList &lines = view->Lines();
    const ProgramLine added[] = {Line(42, {"2"}), Line(204, {"FIRST", "5", "1"}),
                                 Line(42, {"2"}), Line(204, {"SECOND", "6", "1"}), Line(95)};
    lines.insert(lines.begin(), std::begin(added), std::end(added));
    view->OnUpdate();
    view->SetCurrentLine(0);

    sim.setReplyDelay(kReplyDelayMs);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PumpUntil([&] { return !view->IsRunning(); }, kDeadlineMs))
        << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    int32_t first = 0, second = 0;
    EXPECT_TRUE(app.Programs()->Variables().Get("FIRST", &first));
    EXPECT_TRUE(app.Programs()->Variables().Get("SECOND", &second));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, -3);
    EXPECT_EQ(::GetMode(), 1);
}

// F9 pressed while the link waits for the controller, just as a move is
// being written to it: the hold is the very next request, the move never
// starts, and the run stops.
TEST_F(YaskawaSlowProgramTest, F9DuringTheLinkWaitHoldsWithTheNextRequest)
{
    Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
    platform::SetPumpKeyDecoder(platform::ui::DecodeKeyPress);
    sim.setMoveBusyReads(1000000);
    size_t atF9 = 0;
    std::string during;
    {
        PacedAnswers paced(sim, *frame, [&](const std::string &wire) {
            // The first step of a move: the target point is read.
            if (atF9 != 0 || wire.rfind("SAVEV 4,", 0) != 0)
                return;
            atF9 = sim.commands().size();
            during = wire;
            // As a user's F9: the frame's shortcut takes the key first.
            QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
            QCoreApplication::sendEvent(frame, &f9);
        });
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PumpUntil([&] { return atF9 != 0 && !view->IsRunning(); }, kDeadlineMs))
            << "F9 at " << atF9 << ", running " << view->IsRunning() << ", at line "
            << view->GetCurrentLine();
        ASSERT_TRUE(PumpUntil([&] { return sim.commands().size() > atF9; }, kDeadlineMs));
    }
    platform::SetPumpKeyDecoder({});
    const std::vector<std::string> sent = sim.commands();
    std::string all;
    for (const std::string &c : sent)
        all += c.substr(0, c.find('\r')) + " | ";
    EXPECT_EQ(sent[atF9], "HOLD 1\r") << "F9 during " << during << ": " << all;
    for (size_t i = atF9; i < sent.size(); ++i)
        EXPECT_NE(sent[i].rfind("LOADV 0,94,", 0), 0u) << "a move started after F9: " << all;
    EXPECT_TRUE(sim.startedMoves().empty()) << all;
    EXPECT_FALSE(frame->IsBusy());

    // One F9, one hold: the Stop that the key queues finds the controller
    // held already and goes on with the manager job. A second hold would
    // make the user wait as long again for a controller that answers late.
    const auto after = [&](const std::string &wire) {
        const std::vector<std::string> now = sim.commands();
        return std::count(now.begin() + long(atF9), now.end(), wire);
    };
    ASSERT_TRUE(PumpUntil([&] { return after("START MANAGER\r") > 0; }, kDeadlineMs)) << all;
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsBusy() && frame->Router().refresh(
                                           cmd::IDM_RUN_SINGLE_CYCLE).enabled; },
                          kDeadlineMs));
    all.clear();
    for (const std::string &c : sim.commands())
        all += c.substr(0, c.find('\r')) + " | ";
    EXPECT_EQ(after("HOLD 0\r"), 1) << all;
    EXPECT_EQ(after("START MANAGER\r"), 1) << all;
}

// F9 while a move waits for a controller that answers late: the run stands
// stopped from the moment the controller has said that it holds. What the
// controller still does after it (the end of the hold, the manager job's
// start) goes out while the program stands stopped, and the status bar says
// so until it is done.
TEST_F(YaskawaSlowProgramTest, F9StopsTheRunOnceTheControllerHolds)
{
    Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
    const std::string finishing =
        g_iniService->GetText("ApplicationStrings", "ControllerFinishesStop");
    ASSERT_FALSE(finishing.empty());
    platform::SetPumpKeyDecoder(platform::ui::DecodeKeyPress);
    sim.setMoveBusyReads(1000000);
    bool pressed = false, managerStarted = false;
    int holds = 0;
    struct Seen
    {
        std::string wire, status;
        bool running;
    };
    // The requests after the controller said it holds: the hold goes twice,
    // and the second's answer tells.
    std::vector<Seen> afterHold;
    {
        PacedAnswers paced(sim, *frame, [&](const std::string &wire) {
            if (holds >= 2 && !managerStarted)
                afterHold.push_back({wire.substr(0, wire.find('\r')), frame->StatusText(0),
                                     view->IsRunning() || frame->IsBusy()});
            managerStarted = managerStarted || (holds >= 2 && wire == "START MANAGER\r");
            if (pressed && wire == "HOLD 1\r")
                ++holds;
            if (pressed || wire.rfind("SAVEV 4,", 0) != 0)
                return;
            pressed = true;
            QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
            QCoreApplication::sendEvent(frame, &f9);
        });
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PumpUntil([&] { return managerStarted && sim.answersWaiting() == 0; },
                              kDeadlineMs))
            << "F9 " << pressed << ", holds " << holds << ", running " << view->IsRunning();
    }
    platform::SetPumpKeyDecoder({});
    ASSERT_GE(afterHold.size(), 2u);
    for (const Seen &seen : afterHold) {
        EXPECT_FALSE(seen.running) << "the run still ran when " << seen.wire << " went out";
        EXPECT_EQ(seen.status, finishing) << "while " << seen.wire << " waited";
    }
    // Done: the status bar no longer says that the controller is at work.
    ASSERT_TRUE(PumpUntil([&] { return frame->StatusText(0) != finishing; }, kDeadlineMs));
    EXPECT_FALSE(sim.holdOn()) << "the hold was never released";
    EXPECT_TRUE(sim.startedMoves().empty());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// F9 during a status read of the tick while a move runs on a controller that
// answers late: what goes to the controller from then on until the manager
// job has started, each with the status bar's message while it waited.
struct SentAfterF9
{
    std::string statusAtF9;
    std::vector<std::pair<std::string, std::string>> sent; // command, status message
    std::string all() const
    {
        std::string text;
        for (const auto &[wire, status] : sent)
            text += wire + " [" + status + "] | ";
        return text;
    }
};

class YaskawaSlowStopTest : public YaskawaSlowProgramTest
{
protected:
    void PressF9DuringAStatusRead(SentAfterF9 &after)
    {
        Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
        ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
        platform::SetPumpKeyDecoder(platform::ui::DecodeKeyPress);
        sim.setMoveBusyReads(1000000);
        bool pressed = false, managerStarted = false;
        {
            PacedAnswers paced(sim, *frame, [&](const std::string &wire) {
                const std::string shown = wire.substr(0, wire.find('\r'));
                if (pressed && !managerStarted)
                    after.sent.emplace_back(shown, frame->StatusText(0));
                managerStarted = managerStarted || (pressed && shown == "START MANAGER");
                if (pressed || shown != "RSTATS" || !sim.moveRunning())
                    return;
                pressed = true;
                QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
                QCoreApplication::sendEvent(frame, &f9);
                after.statusAtF9 = frame->StatusText(0);
            });
            ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
            ASSERT_TRUE(PumpUntil([&] { return managerStarted && sim.answersWaiting() == 0; },
                                  kDeadlineMs))
                << "F9 " << pressed << ": " << after.all();
        }
        platform::SetPumpKeyDecoder({});
    }
};

// From the key on, until the controller has said that it holds, the status
// bar says that the run is stopping, not the command under way.
TEST_F(YaskawaSlowStopTest, F9SaysAtOnceThatTheRunStops)
{
    SentAfterF9 after;
    ASSERT_NO_FATAL_FAILURE(PressF9DuringAStatusRead(after));
    const std::string stopping =
        g_iniService->GetText("ApplicationStrings", "StoppingWaitsForController");
    ASSERT_FALSE(stopping.empty());
    EXPECT_EQ(after.statusAtF9, stopping);
    const auto hold = std::find_if(after.sent.begin(), after.sent.end(),
                                   [](const auto &s) { return s.first == "HOLD 1"; });
    ASSERT_NE(hold, after.sent.end()) << after.all();
    for (auto s = after.sent.begin(); s != hold + 1; ++s)
        EXPECT_EQ(s->second, stopping) << "while " << s->first << " waited: " << after.all();
}

// The hold is the next request after the key (each request before it keeps
// the arm moving for as long as the controller takes to answer), and it goes
// out twice, one right after the other: the second is the retry of a hold
// that did not take.
TEST_F(YaskawaSlowStopTest, F9HoldsWithTheNextRequestAndTwice)
{
    SentAfterF9 after;
    ASSERT_NO_FATAL_FAILURE(PressF9DuringAStatusRead(after));
    ASSERT_GE(after.sent.size(), 2u) << after.all();
    EXPECT_EQ(after.sent[0].first, "HOLD 1") << after.all();
    EXPECT_EQ(after.sent[1].first, "HOLD 1") << after.all();
    EXPECT_EQ(std::count_if(after.sent.begin(), after.sent.end(),
                            [](const auto &s) { return s.first == "HOLD 1"; }),
              2)
        << after.all();
}

// F9 as the user presses it, through the frame's shortcut, while a move runs
// on a controller that answers late and the tick reads the controller's
// state: while the next status read still makes its connection (its command
// not sent yet), or between two ticks, when no link call pumps. The hold is
// the next request; no status read goes out between the key and it.
class YaskawaSlowStopKeyTest : public YaskawaSlowProgramTest,
                               public ::testing::WithParamInterface<const char *>
{
};

TEST_P(YaskawaSlowStopKeyTest, F9HoldsBeforeTheNextStatusRead)
{
    const std::string when = GetParam();
    Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
    sim.setMoveBusyReads(1000000);
    size_t atF9 = 0;
    bool statusAnswered = false; // a status read of the moving arm has just been answered
    const auto sentSoFar = [&] {
        std::string all;
        for (const std::string &c : sim.commands())
            all += c.substr(0, c.find('\r')) + " | ";
        return all;
    };
    const auto started = [&](const std::string &wire) {
        const std::vector<std::string> sent = sim.commands();
        return atF9 != 0 && std::find(sent.begin() + long(atF9), sent.end(), wire) != sent.end();
    };
    sim.setGateConnects(true);
    {
        QTimer pacer;
        QObject::connect(&pacer, &QTimer::timeout, [&] {
            if (sim.answersWaiting() == 0)
                return;
            const std::vector<std::string> lines = sim.serverLines();
            const bool connecting =
                !lines.empty() && lines.back().rfind("CONNECT Robot_access", 0) == 0;
            if (atF9 == 0 && connecting && statusAnswered && when == "connecting") {
                atF9 = sim.commands().size();
                QTest::keyClick(frame, Qt::Key_F9);
            } else if (atF9 == 0 && !connecting) {
                const std::vector<std::string> sent = sim.commands();
                statusAnswered = sim.moveRunning() && !sent.empty() && sent.back() == "RSTATS\r";
            }
            sim.passAnswer();
        });
        sim.setAnswerGate(true);
        pacer.start(1);
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PumpUntil(
            [&] {
                // Looked at between two passes of the event loop: no link
                // call is under way here.
                if (atF9 == 0 && statusAnswered && when == "between calls") {
                    atF9 = sim.commands().size();
                    QTest::keyClick(frame, Qt::Key_F9);
                }
                return started("START MANAGER\r") && sim.answersWaiting() == 0;
            },
            kDeadlineMs))
            << "F9 at " << atF9 << ": " << sentSoFar();
    }
    sim.setGateConnects(false);
    const std::vector<std::string> sent = sim.commands();
    ASSERT_GT(sent.size(), atF9);
    EXPECT_EQ(sent[atF9], "HOLD 1\r") << "F9 " << when << ": " << sentSoFar();
    ASSERT_GT(sent.size(), atF9 + 1) << sentSoFar();
    EXPECT_EQ(sent[atF9 + 1], "HOLD 1\r") << "F9 " << when << ": " << sentSoFar();
    EXPECT_EQ(std::count(sent.begin() + long(atF9), sent.end(), "HOLD 1\r"), 2) << sentSoFar();
    EXPECT_TRUE(sim.startedMoves().size() <= 1) << sentSoFar();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(WhereTheKeyComes, YaskawaSlowStopKeyTest,
                         ::testing::Values("connecting", "between calls"),
                         [](const auto &info) {
                             return std::string(info.param) == "connecting" ? "Connecting"
                                                                            : "BetweenCalls";
                         });

// A close asked for by a second start (/C) while the controller answers
// late: while the program waits for the controller's hold and servo off,
// the status bar says so.
TEST_F(YaskawaSlowProgramTest, AClosingThatWaitsForTheControllerSaysSo)
{
    Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
    const std::string waiting = g_iniService->GetText("ApplicationStrings", "WaitControllerStop");
    ASSERT_FALSE(waiting.empty());
    std::vector<std::pair<std::string, std::string>> waits;
    {
        PacedAnswers paced(sim, *frame);
        SecondStart({"/C"});
        ASSERT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
            << ::testing::PrintToString(boxes.texts());
        waits = paced.waits;
    }
    const auto hold = std::find_if(waits.begin(), waits.end(),
                                   [](const auto &w) { return w.first == "HOLD 1\r"; });
    ASSERT_NE(hold, waits.end()) << "the close sent no hold";
    for (auto w = hold; w != waits.end(); ++w)
        EXPECT_EQ(w->second, waiting) << "while " << w->first.substr(0, w->first.find('\r'))
                                      << " waited";
    EXPECT_FALSE(sim.servoOn());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}


// F9 while a move runs on a controller that answers late, and a second
// start's close (/C) before the stop is through: while the hold is on its
// way, or once the program stands stopped while the end of the hold and the
// manager job's start are still queued. The user has stopped: the close is
// never refused with "Stop the program first.", the status bar says that it
// waits for the controller, and the program closes.
class YaskawaSlowCloseTest : public YaskawaSlowProgramTest,
                             public ::testing::WithParamInterface<const char *>
{
};

TEST_P(YaskawaSlowCloseTest, ACloseAfterF9WaitsForTheControllerAndCloses)
{
    const std::string closeAt = GetParam();
    Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
    const std::string waiting = g_iniService->GetText("ApplicationStrings", "WaitControllerStop");
    platform::SetPumpKeyDecoder(platform::ui::DecodeKeyPress);
    sim.setMoveBusyReads(1000000);
    bool pressed = false, closed = false;
    std::vector<std::string> statusAfterClose;
    {
        PacedAnswers paced(sim, *frame, [&](const std::string &wire) {
            const std::string shown = wire.substr(0, wire.find('\r'));
            if (closed)
                statusAfterClose.push_back(shown + ": " + frame->StatusText(0));
            if (pressed && !closed && shown == closeAt) {
                closed = true;
                SecondStart({"/C"});
            }
        });
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        // F9 while the move runs, between two exchanges with the controller.
        ASSERT_TRUE(PumpUntil([&] { return sim.moveRunning(); }, kDeadlineMs));
        pressed = true;
        QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &f9);
        if (closeAt == "F9") {
            closed = true;
            SecondStart({"/C"});
        }
        ASSERT_TRUE(PumpUntil([&] { return frame->IsClosing() || !boxes.boxes.empty(); },
                              kDeadlineMs))
            << "closed " << closed;
    }
    platform::SetPumpKeyDecoder({});
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    // From the moment the close is taken up to the end, the status bar
    // says what it waits for.
    const auto said = std::find_if(statusAfterClose.begin(), statusAfterClose.end(),
                                   [&](const std::string &s) { return s.find(waiting) != s.npos; });
    ASSERT_NE(said, statusAfterClose.end()) << ::testing::PrintToString(statusAfterClose);
    for (auto status = said; status != statusAfterClose.end(); ++status)
        EXPECT_NE(status->find(waiting), std::string::npos) << *status;
    EXPECT_FALSE(sim.servoOn());
}

// Right after F9; while the hold is on its way; while its release is (the
// manager job's start queued behind it).
INSTANTIATE_TEST_SUITE_P(WhileTheStopGoesOn, YaskawaSlowCloseTest,
                         ::testing::Values("F9", "HOLD 1", "HOLD 0"));

// Jog Control's S+ pressed while the tick reads the controller's alarms, on
// a controller whose every answer is late (at 1.5 s an answer, ten requests
// are 15 s), and released some requests later.
struct LateJog
{
    const char *name;
    int heldFor;          // the requests from the press to the release
    bool startsWhileHeld; // else one box says why it did not
};

void PrintTo(const LateJog &jog, std::ostream *out) { *out << jog.name; }

class YaskawaSlowJogTest : public YaskawaSlowProgramTest,
                           public ::testing::WithParamInterface<LateJog>
{
};

TEST_P(YaskawaSlowJogTest, AJogStartsWhileHeldOrABoxSaysWhyItDidNot)
{
    const LateJog jog = GetParam();
    Tandrix32SetTestTimeouts(30000, 30000, 60000); // an answer is late because it is held
    ASSERT_NO_FATAL_FAILURE(OpenSampleOnLine());
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::JogControl), true);
    CDlgMMove *window = operations.Windows().JogControl();
    ASSERT_NE(window, nullptr);
    QPushButton *plus = window->Button(1135); // S+
    ASSERT_NE(plus, nullptr);
    sim.setMoveBusyReads(1000000);
    int requests = 0, pressedAt = -1;
    bool released = false;
    std::vector<int> startedWhileHeld;
    size_t atRelease = 0;
    const auto managerStarts = [&] {
        const std::vector<std::string> sent = sim.commands();
        return atRelease != 0
               && std::count(sent.begin() + long(atRelease), sent.end(), "START MANAGER\r") > 0;
    };
    {
        PacedAnswers paced(sim, *frame, [&](const std::string &wire) {
            ++requests;
            // Once the stored positions are all sent: till then a jog is
            // refused as a motion in progress.
            if (pressedAt < 0 && wire == "RALARM\r" && ::YaskawaControllerQueued() == 0) {
                pressedAt = requests;
                QTest::mousePress(plus, Qt::LeftButton);
            } else if (pressedAt >= 0 && !released && requests - pressedAt >= jog.heldFor) {
                startedWhileHeld = sim.startedMoves();
                released = true;
                atRelease = sim.commands().size();
                QTest::mouseRelease(plus, Qt::LeftButton);
            }
        });
        ASSERT_TRUE(PumpUntil(
            [&] {
                return managerStarts() && sim.answersWaiting() == 0
                       && (jog.startsWhileHeld || !boxes.boxes.empty());
            },
            kDeadlineMs))
            << "pressed " << pressedAt << ", released " << released << ", boxes "
            << ::testing::PrintToString(boxes.texts());
    }
    std::string all;
    for (const std::string &c : sim.commands())
        all += c.substr(0, c.find('\r')) + " | ";
    EXPECT_EQ(startedWhileHeld.size(), jog.startsWhileHeld ? 1u : 0u) << all;
    EXPECT_EQ(sim.startedMoves(), startedWhileHeld) << "a jog started after its release";
    EXPECT_FALSE(sim.holdOn());
    EXPECT_EQ(::GetMode(), 1);
    if (jog.startsWhileHeld) {
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    } else {
        ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
        EXPECT_NE(boxes.texts()[0].find("too slowly"), std::string::npos) << boxes.texts()[0];
    }
}

// Released while the jog's target is written; held for 15 s.
INSTANTIATE_TEST_SUITE_P(HeldOrReleased, YaskawaSlowJogTest,
                         ::testing::Values(LateJog{"ReleasedEarly", 2, false},
                                           LateJog{"HeldFifteenSeconds", 10, true}),
                         [](const auto &info) { return std::string(info.param.name); });
