// Seeded random scenarios of the station: the real frame started by the cell
// manager's switches, the real driver in simulation paced by the test, the
// cell manager simulator on loopback. The manager sends tasks, bursts,
// duplicate ids, unknown programs, its close, a new session, RUN and SET
// texts, goes away and comes back; a second start changes the project; the
// operator presses Stop, Pause and Continue and sends an error, at any moment
// between passes of the driver.
// After every action the station's rules are checked, and at the end (the
// manager back, the operator's Stop): every task the manager sent gets
// exactly one END or ERROR; after the user's Stop nothing moves until someone
// starts something; one run at a time (no "(911)" box). The operator's Send
// Error goes out as an ERROR whose record names no task: it counts as the
// report of the task the driver ran then, when that task has no other. A
// broken rule prints the seed and the actions, shrunk to the fewest that
// still break it.
#include "../mainframe/RealDriverPacing.h"
#include "../programs/ProgramLineBuilder.h"
#include "FrameTestSupport.h"
#include "ScenarioRules.h"
#include "tests/common/RandomCases.h"

#include "CellStationSimulator.h"
#include "network/CellTexts.h"
#include "network/StationDriver.h"
#include "network/StationWindow.h"
#include "programs/ExportImport.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppMessages.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Sim = CellStationSimulator;
using testing_programs::Line;

constexpr uint16_t kTaskEnd = 2527;
constexpr uint16_t kError = 2530;

enum class Kind {
    Task,        // a task for MOVE (two moves, then its END)
    QuickTask,   // a task for QUICK (no move, its END)
    UnknownTask, // a task for a subroutine the program lacks
    Burst,       // two to five tasks at once
    DuplicateId, // a task under an id sent before
    Cancel,      // the manager's close
    NewSession,
    RunText,     // RUN RMOVE (two moves, no END)
    SetText,
    ProjectChange, // a second start's /L: of another project
    ManagerGone,
    ManagerBack,
    Stop,     // F9
    Pause,    // F10
    Continue, // F7
    SendError,
    Passes,
};
constexpr int kKinds = int(Kind::Passes) + 1;

struct Action
{
    Kind kind;
    int arg;
    uint32_t answers; // kept for the shared report; boxes are answered by default
};

int kPassCounts(int arg)
{
    static const int counts[] = {5, 20, 60, 150, 400};
    return counts[arg % 5];
}

std::string Describe(const Action &a)
{
    switch (a.kind) {
    case Kind::Task: return "task MOVE";
    case Kind::QuickTask: return "task QUICK";
    case Kind::UnknownTask: return "task NOSUCH";
    case Kind::Burst: return "burst of " + std::to_string(2 + a.arg % 4) + " MOVE tasks";
    case Kind::DuplicateId: return "task MOVE under an id sent before (" + std::to_string(a.arg % 8) + ")";
    case Kind::Cancel: return "the manager's close (2124)";
    case Kind::NewSession: return "new session (2324)";
    case Kind::RunText: return "RUN RMOVE";
    case Kind::SetText: return "SET COUNT " + std::to_string(a.arg % 10);
    case Kind::ProjectChange: return "second start /L: of another project";
    case Kind::ManagerGone: return "the manager gone";
    case Kind::ManagerBack: return "the manager back";
    case Kind::Stop: return "F9";
    case Kind::Pause: return "F10";
    case Kind::Continue: return "F7";
    case Kind::SendError: return "Send Error";
    case Kind::Passes: return std::to_string(kPassCounts(a.arg)) + " driver passes";
    }
    return "?";
}

std::vector<Action> RandomActions(std::mt19937 &random, int count)
{
    // Tasks and passes more often than the rest, so that runs go on while
    // the other events come.
    std::vector<Action> actions;
    for (int i = 0; i < count; ++i) {
        const uint32_t draw = random() % (kKinds + 6);
        Kind kind = draw < uint32_t(kKinds) ? Kind(draw)
                                            : (draw % 2 ? Kind::Task : Kind::Passes);
        actions.push_back({kind, int(random() % 1000), uint32_t(random())});
    }
    return actions;
}

class StationScenario
{
public:
    std::string Play(const std::vector<Action> &actions)
    {
        const std::string setup = SetUp();
        if (!setup.empty())
            return "setup: " + setup;
        for (size_t i = 0; i < actions.size(); ++i) {
            Do(actions[i]);
            const std::string broken = Check(false);
            if (scenario::Verbose())
                std::printf("%zu. %s: waiting %zu, run %d%d, joint 1 %d,%s\n", i + 1,
                            Describe(actions[i]).c_str(), driver->WaitingTasks(), int(driver->IsRunGoing()), int(View() && View()->IsRunning()), Joints()[0],
                            ReportText().c_str());
            if (!broken.empty())
                return "after action " + std::to_string(i + 1) + " (" + Describe(actions[i])
                       + "): " + broken;
        }
        if (scenario::Verbose())
            for (const std::string &box : boxes.texts())
                std::printf("  box: %s\n", box.c_str());
        const std::string end = Settle();
        return end.empty() ? std::string() : "at the end (manager back, F9): " + end;
    }

    ~StationScenario()
    {
        if (m_paced) {
            if (frame && frame->IsBusy())
                frame->OnStop();
            real_driver::Passes(10);
            driver::SetMonitorManualPacing(false);
        }
        manager.Stop();
        QDir::setCurrent(m_previousFolder);
    }

private:
    std::string SetUp()
    {
        widgetApp();
        // The program writes its report late while it opens a project.
        manager.SetIdleLimit(60000);
        if (!manager.Start())
            return "the manager does not listen";
        m_managerPort = manager.Port();
        const int first = 8000 + int(getpid() % 800);
        for (int i = 0; i < 800 && !station; ++i) {
            const int n = 8000 + (first - 8000 + i) % 800;
            QTcpServer probe;
            if (probe.listen(QHostAddress::AnyIPv4, quint16(n + 700)))
                station = n;
        }
        if (!station)
            return "no free station port";
        const fs::path root = home.path();
        fs::create_directories(root / "CELL" / "RUN");
        fs::create_directories(root / "CELL" / "SETUP");
        std::ofstream(root / "CELL" / "SETUP" / "MAP.INI")
            << "[COMMMANAGER]\nRemoteIP=127.0.0.1\nRemotePort=" << manager.Port() << "\n";
        std::ofstream(root / "CELL" / "RUN" / "STATION.INI") << "[Debug]\nProtocol=NO\n";
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString((root / "CELL" / "RUN").string()));

        const bool alreadySimulating = ::GetMode() == 2;
        if (!app.InitInstance({"kestrane", "/S", "/CIMDD_ONLINE", "/I:STATION.INI",
                               "/N:" + std::to_string(station), "/F:NEW"}))
            return "the program did not start";
        frame = app.MainFrame();
        driver = StationDriver::Instance();
        if (!frame || !driver)
            return "no frame or no station driver";
        if (alreadySimulating) {
            Pump(50);
            frame->OnInitEnd();
        }
        if (!real_driver::PumpUntil([this] {
                return !frame->IsInitInProgress() && ::GetMode() == 2;
            }))
            return "the controller's first start did not end in simulation";
        if (!real_driver::PumpUntil([this] { return !manager.Frames().empty(); }, 120000)) {
            std::string log;
            for (const std::string &line : driver->Messages())
                log += " [" + line + "]";
            for (const std::string &box : boxes.texts())
                log += " {" + box + "}";
            return "no registration; log" + log;
        }
        Pump(50);
        manager.ClearFrames();
        CProgramView *view = View();
        if (!view)
            return "no program";
        ProgramLineList lines = {Line(44, {"main"}), Line(95)};
        const auto subroutine = [&lines](const std::string &name, bool moves, bool end) {
            lines.push_back(Line(51, {name}));
            if (moves) {
                lines.push_back(Line(5, {"2", "10"}));
                lines.push_back(Line(5, {"1", "10"}));
            }
            if (end)
                lines.push_back(Line(87, {"End", "Cell Manager", "TASK_ID_" + name + "_12"}));
            lines.push_back(Line(52));
        };
        subroutine("MOVE", true, true);
        subroutine("QUICK", false, true);
        subroutine("RMOVE", true, false);
        view->Lines() = lines;
        view->OnUpdate();

        // The other project: the same program, its own points file.
        const fs::path other = root / "OTHER";
        fs::create_directories(other);
        if (SaveProgramFile((other / "B.KRP").string(), view->Lines()) != 1)
            return "the other project's program was not written";
        std::ofstream(other / "B.WS") << "[General]\r\nSystemType=100\r\nLevel=3\r\n"
                                         "[Programs]\r\nProgram1=.\\B.KRP\r\n";
        m_otherProject = (other / "B.WS").string();

        frame->SetLevel(3, 0);
        app.DefineVectors(nullptr, nullptr);
        driver::SetMonitorManualPacing(true);
        m_paced = true;
        if (::Here("LDRXA", 1, 0) != 1)
            return "point 1 not taught";
        const int32_t offsets[5] = {5000, 0, 0, 0, 0};
        if (::SetJoints("LDRXA", 2, offsets, 5, 0x7FFF) != 1)
            return "point 2 not taught";
        boxes.boxes.clear();
        return {};
    }

    CProgramView *View() const { return app.Programs() ? app.Programs()->GetProgramView() : nullptr; }

    std::array<int32_t, 6> Joints() const
    {
        int32_t encoders[8], joints[8], xyz[8];
        ::GetCurrentPosition(&encoders, &joints, &xyz);
        return {joints[0], joints[1], joints[2], joints[3], joints[4], joints[5]};
    }

    bool Send(const std::string &frameBytes)
    {
        return Sim::Send(uint16_t(station + 700), frameBytes);
    }

    // A task sent, and the wait until the driver has it.
    void SendTask(int32_t id, const char *program, bool wait = true)
    {
        const std::vector<std::string> before = driver->History();
        if (!Send(Sim::MakeFrame(2032, Sim::TaskRecord(id, 1, program, "12")))) {
            m_failedSends.push_back(id);
            return;
        }
        ++m_sent[id];
        m_lastIds.push_back(id);
        if (!wait)
            return;
        const std::string mark = "ID=" + std::to_string(id) + " ";
        real_driver::PumpUntil([&] {
            return driver->History() != before && !driver->History().empty()
                   && driver->History().back().find(mark) != std::string::npos;
        }, 10000);
    }

    void Started() { m_stopped = false; }

    // After a stop the arm ramps down and stays where it came to rest: no
    // axis speeds up or turns back on its way, and none moves once still.
    void RestAfterStop()
    {
        std::array<int32_t, 6> last = Joints();
        std::array<int32_t, 6> lastStep{};
        int still = 0;
        for (int i = 0; i < 5000 && still < 3; ++i) {
            real_driver::Pass();
            const std::array<int32_t, 6> now = Joints();
            for (size_t axis = 0; axis < now.size() && i >= 2 && m_movedAfterStop.empty(); ++axis) {
                const int32_t step = now[axis] - last[axis];
                if (std::abs(step) > std::abs(lastStep[axis]) + 2
                    || (step != 0 && lastStep[axis] != 0 && (step > 0) != (lastStep[axis] > 0)))
                    m_movedAfterStop = "axis " + std::to_string(axis + 1) + " went "
                                       + std::to_string(lastStep[axis]) + " then "
                                       + std::to_string(step) + " a pass, " + std::to_string(i)
                                       + " passes after the Stop";
            }
            for (size_t axis = 0; axis < now.size(); ++axis)
                lastStep[axis] = now[axis] - last[axis];
            still = now == last ? still + 1 : 0;
            last = now;
        }
        m_rest = Joints();
        m_stopped = true;
        // What would start by itself starts within these.
        for (int i = 0; i < 100 && Joints() == m_rest; ++i)
            real_driver::Pass();
        Pump(50);
    }

    void Do(const Action &a)
    {
        switch (a.kind) {
        case Kind::Task:
            Started();
            SendTask(m_nextId++, "MOVE");
            break;
        case Kind::QuickTask:
            Started();
            SendTask(m_nextId++, "QUICK");
            break;
        case Kind::UnknownTask:
            SendTask(m_nextId++, "NOSUCH");
            break;
        case Kind::Burst: {
            Started();
            const int n = 2 + a.arg % 4;
            for (int i = 0; i < n; ++i)
                SendTask(m_nextId++, "MOVE", i + 1 == n);
            Pump(100);
            break;
        }
        case Kind::DuplicateId: {
            Started();
            const int32_t id = m_lastIds.empty()
                                   ? m_nextId++
                                   : m_lastIds[size_t(a.arg) % m_lastIds.size()];
            SendTask(id, "MOVE");
            break;
        }
        case Kind::Cancel:
            Send(Sim::MakeFrame(2124, std::string()));
            Pump(100);
            break;
        case Kind::NewSession:
            Send(Sim::MakeFrame(2324, std::string()));
            Pump(200);
            break;
        case Kind::RunText:
            Started();
            Send(Sim::MakeFrame(2033, Sim::CommandTextRecord(0, "RUN RMOVE")));
            Pump(200);
            break;
        case Kind::SetText:
            Send(Sim::MakeFrame(2033, Sim::CommandTextRecord(
                                          0, "SET COUNT " + std::to_string(a.arg % 10))));
            Pump(200);
            break;
        case Kind::ProjectChange: {
            Started();
            frame->SetProjectModified(0);
            appmsg::CopyDataRequest request;
            request.code = appmsg::COPYDATA_LOAD_PROJECT;
            request.text = m_otherProject;
            frame->OnCopyData(request);
            real_driver::PumpUntil([&] { return app.ProjectPath() == request.text; }, 20000);
            Pump(100);
            break;
        }
        case Kind::ManagerGone: {
            // The program's loop runs meanwhile: a report it has begun to
            // send is written and read before the manager goes.
            std::atomic<bool> gone{false};
            std::thread leave([&] {
                manager.Leave();
                gone = true;
            });
            real_driver::PumpUntil([&] { return gone.load(); }, 120000);
            leave.join();
            m_managerGone = true;
            break;
        }
        case Kind::ManagerBack:
            ManagerBack();
            break;
        case Kind::Stop:
            frame->OnHotKey(CMainFrame::HotKeyStop);
            Pump(100);
            RestAfterStop();
            break;
        case Kind::Pause:
            frame->OnHotKey(CMainFrame::HotKeyPause);
            Pump(100);
            break;
        case Kind::Continue:
            Started();
            app.OnKey(Qt::Key_F7);
            Pump(100);
            break;
        case Kind::SendError:
            if (auto *window = qobject_cast<StationWindow *>(app.StationWindow())) {
                // Its record names no task: it stands for the task the
                // driver runs, when that task has no other report.
                if (driver->IsRunGoing())
                    m_manualErrorIds.push_back(driver->RunningTaskId());
                window->OnSendError();
                Pump(100);
                RestAfterStop();
            }
            break;
        case Kind::Passes:
            real_driver::Passes(kPassCounts(a.arg));
            Pump(20);
            break;
        }
    }

    // The ENDs and ERRORs per task id; ERRORs that name no task (a box's) are
    // left out, the operator's error counts for the task the driver ran.
    std::map<int32_t, int> Reports() const
    {
        std::map<int32_t, int> out;
        for (const Sim::Frame &f : manager.Frames()) {
            if (f.idwm == kTaskEnd) {
                int32_t id = 0;
                std::memcpy(&id, f.data.data() + 4, 4);
                ++out[id];
            } else if (f.idwm == kError) {
                const std::string text = f.data.substr(12, 80).c_str();
                long id = 0;
                if (std::sscanf(text.c_str(), "Task %ld", &id) == 1)
                    ++out[int32_t(id)];
            }
        }
        return out;
    }

    size_t ManualErrorsRead() const
    {
        const std::string manual = cell::LanguageText("Plexorn", "ManualStop");
        size_t n = 0;
        for (const Sim::Frame &f : manager.Frames())
            n += f.idwm == kError && std::string(f.data.substr(12, 80).c_str()) == manual;
        return n;
    }

    std::string ReportText() const
    {
        std::string text;
        for (const Sim::Frame &f : manager.Frames()) {
            if (f.idwm == kTaskEnd) {
                int32_t id = 0;
                std::memcpy(&id, f.data.data() + 4, 4);
                text += " [END " + std::to_string(id) + "]";
            } else if (f.idwm == kError) {
                text += " [ERROR " + std::string(f.data.substr(12, 80).c_str()) + "]";
            } else {
                text += " [" + std::to_string(f.idwm) + "]";
            }
        }
        return text;
    }

    std::string Check(bool atEnd) const
    {
        for (const std::string &text : boxes.texts())
            if (text.find("(911)") != std::string::npos)
                return "two runs at once: " + text;
        const std::map<int32_t, int> reports = Reports();
        for (const auto &[id, count] : reports) {
            const auto sent = m_sent.find(id);
            const int expected = sent == m_sent.end() ? 0 : sent->second;
            // A send that failed on our side may still have reached the driver.
            const int atMost =
                expected
                + int(std::count(m_failedSends.begin(), m_failedSends.end(), id));
            if (count > atMost || (atEnd && count < expected - ManualErrorsFor(id)))
                return "task " + std::to_string(id) + " sent " + std::to_string(expected)
                       + " times got " + std::to_string(count) + " reports;" + ReportText();
        }
        if (atEnd)
            for (const auto &[id, count] : m_sent)
                if (!reports.count(id) && !ManualErrorStandsFor(id))
                    return "task " + std::to_string(id) + " sent " + std::to_string(count)
                           + " times got no END or ERROR; waiting "
                           + std::to_string(driver->WaitingTasks()) + ";" + ReportText();
        if (!m_movedAfterStop.empty())
            return "the arm moved after the user's Stop with nothing started: "
                   + m_movedAfterStop;
        if (m_stopped && Joints() != m_rest) {
            const std::array<int32_t, 6> now = Joints();
            return "the arm moved after the user's Stop with nothing started: joint 1 "
                   + std::to_string(m_rest[0]) + " -> " + std::to_string(now[0]);
        }
        return {};
    }

    // The operator's error, sent while the task ran, is that task's report.
    int ManualErrorsFor(int32_t id) const
    {
        if (!ManualErrorsRead())
            return 0;
        return int(std::count(m_manualErrorIds.begin(), m_manualErrorIds.end(), id));
    }
    bool ManualErrorStandsFor(int32_t id) const { return ManualErrorsFor(id) > 0; }

    bool AllReported() const
    {
        const std::map<int32_t, int> reports = Reports();
        for (const auto &[id, count] : m_sent) {
            const auto got = reports.find(id);
            if ((got == reports.end() ? 0 : got->second) + ManualErrorsFor(id) < count)
                return false;
        }
        return true;
    }

    // The manager back and the operator's Stop: then every task has its one
    // report, and nothing moves.
    void ManagerBack()
    {
        // The simulator listens once: a second listener would take its socket.
        if (std::exchange(m_managerGone, false) && !manager.Start(m_managerPort))
            m_managerPortLost = true;
        Pump(100);
    }

    std::string Settle()
    {
        ManagerBack();
        // Not the station's fault: the manager it reports to is not there.
        if (m_managerPortLost)
            return "setup: the manager could not listen on its port " + std::to_string(m_managerPort)
                   + " again";
        frame->OnHotKey(CMainFrame::HotKeyStop);
        Pump(100);
        RestAfterStop();
        QElapsedTimer deadline;
        deadline.start();
        while (!AllReported() && deadline.elapsed() < 60000) {
            real_driver::Pass();
            Pump(5);
        }
        real_driver::Passes(400);
        Pump(300);
        std::string broken = Check(true);
        if (scenario::Verbose())
            std::printf("  end: %s\n", ReportText().c_str());
        if (!broken.empty() && scenario::Verbose())
            for (const std::string &line : driver->Messages())
                std::printf("  log: %s\n", line.c_str());
        return broken;
    }

public:
    HermeticHome home;
    BoxRecorder boxes;
    Sim manager;
    int station = 0;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    StationDriver *driver = nullptr;

private:
    QString m_previousFolder;
    bool m_paced = false;
    uint16_t m_managerPort = 0;
    std::string m_otherProject;
    int32_t m_nextId = 901;
    std::map<int32_t, int> m_sent;
    std::vector<int32_t> m_lastIds;
    std::vector<int32_t> m_failedSends;
    std::vector<int32_t> m_manualErrorIds;
    bool m_stopped = false;
    std::string m_movedAfterStop;
    bool m_managerGone = false;
    bool m_managerPortLost = false;
    std::array<int32_t, 6> m_rest{};
};

std::string PlayOnce(const std::vector<Action> &actions)
{
    StationScenario scenario;
    return scenario.Play(actions);
}

// The driver library's monitor thread ends before the library's statics go.
class CloseDriverAtExit : public ::testing::Environment
{
public:
    void TearDown() override { ::CloseVTLK(); }
};
[[maybe_unused]] ::testing::Environment *const g_closeDriver =
    ::testing::AddGlobalTestEnvironment(new CloseDriverAtExit);

// The fixed seeds CI runs; KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and
// KESTRANE_SCENARIO_ACTIONS search wider.
TEST(StationScenario, EveryTaskGetsOneReportAndNothingMovesAfterStop)
{
    const char *length = std::getenv("KESTRANE_SCENARIO_ACTIONS");
    const int count = length ? std::atoi(length) : 20;
    const RandomCases cases(7401, 4);
    for (int c = 0; c < cases.count; ++c) {
        std::mt19937 random(cases.seed + uint32_t(c));
        const std::vector<Action> actions = RandomActions(random, count);
        const std::string broken = PlayOnce(actions);
        if (broken.empty())
            continue;
        ASSERT_NE(broken.rfind("setup: ", 0), 0u) << broken;
        scenario::ReportBroken(cases.seed + uint32_t(c), actions, broken, PlayOnce);
    }
}

// Found by the random runs (seed 7404, shrunk to five actions): a new
// session while the manager was away emptied the link's queue, and with it
// the END of a task that had ended meanwhile; the manager never heard of it.
TEST(StationScenario, ANewSessionKeepsTheReportsThatWaitForTheManager)
{
    const std::vector<Action> actions = {{Kind::ManagerGone, 0, 0},
                                         {Kind::QuickTask, 0, 0},
                                         {Kind::Passes, 4, 0},
                                         {Kind::NewSession, 0, 0},
                                         {Kind::ManagerBack, 0, 0}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 40006, shrunk by hand to four actions): a
// new session dropped the waiting task of the running task's id, and its
// ERROR counted as the running task's report; the run then ended without its
// END and the manager never heard of that task.
TEST(StationScenario, AWaitingTaskOfTheRunningTasksIdLeavesItsReportToIt)
{
    const std::vector<Action> actions = {{Kind::Task, 0, 0},
                                         {Kind::DuplicateId, 0, 0},
                                         {Kind::NewSession, 0, 0},
                                         {Kind::Stop, 0, 0}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 20002, shrunk to four actions, then to
// three by hand): the operator's Continue after a Stop ran the stopped task's
// lines again from the top of the program, and their END went to the
// manager after the task's ERROR: two reports, the second saying it was done.
TEST(StationScenario, AContinueAfterAStopSendsNoSecondReportOfTheStoppedTask)
{
    const std::vector<Action> actions = {{Kind::Task, 0, 0},
                                         {Kind::Stop, 0, 0},
                                         {Kind::Continue, 0, 0},
                                         {Kind::Passes, 4, 0}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 20002, shrunk to four actions): the
// operator's Continue after a Stop goes on with the stopped task's lines, a
// task that came meanwhile ran beside them as a run request, and the two
// moves met: "(911) A motion is already in progress", the cell stopped. The
// continued lines are the station's run: the task waits for them.
TEST(StationScenario, ATaskDuringTheContinueAfterAStopWaitsForIt)
{
    const std::vector<Action> actions = {{Kind::Task, 0, 0},
                                         {Kind::Stop, 0, 0},
                                         {Kind::Continue, 0, 0},
                                         {Kind::Task, 0, 0}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 120215, shrunk to four actions): the same
// with the run of the manager's RUN text, stopped by the operator's Send
// Error: the Continue went on with its lines, and a task ran beside them.
TEST(StationScenario, ATaskDuringTheContinueOfAStoppedRunTextWaitsForIt)
{
    const std::vector<Action> actions = {{Kind::RunText, 0, 0},
                                         {Kind::SendError, 0, 0},
                                         {Kind::Continue, 0, 0},
                                         {Kind::Task, 0, 0}};
    EXPECT_EQ(PlayOnce(actions), "");
}

// Found by the random runs (seed 152219918, shrunk to two actions): a task
// sent again under the id of the running one, with the same program, gives a
// record alike to the byte; the running task's report took the waiting one
// out of the queue as though it had been reported too, and the manager never
// heard of it.
TEST(StationScenario, ATaskSentAgainUnderTheRunningTasksIdGetsItsOwnReport)
{
    const std::vector<Action> actions = {{Kind::DuplicateId, 0, 0}, {Kind::DuplicateId, 0, 0}};
    EXPECT_EQ(PlayOnce(actions), "");
}

} // namespace

namespace {
// Actions from KESTRANE_STATION_ACTIONS ("kind:arg kind:arg ...", kinds by
// number), to replay a case by hand.
TEST(StationScenario, GivenActions)
{
    const char *given = std::getenv("KESTRANE_STATION_ACTIONS");
    if (!given)
        GTEST_SKIP() << "no KESTRANE_STATION_ACTIONS";
    std::vector<Action> actions;
    std::istringstream in(given);
    std::string word;
    while (in >> word) {
        const size_t colon = word.find(':');
        actions.push_back({Kind(std::stoi(word.substr(0, colon))),
                           colon == std::string::npos ? 0 : std::stoi(word.substr(colon + 1)), 0});
    }
    EXPECT_EQ(PlayOnce(actions), "");
}
} // namespace
