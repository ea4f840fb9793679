// The main frame with its station driver, in one process: the application
// started by the cell manager's switches against the real driver in
// simulation, the station simulator as the cell manager. The new session at
// the controller's first start, errors going out as ERROR reports, and the
// cell-manager screen.
#include "../mainframe/RealDriverPacing.h"
#include "driver/MonitorThread.h"
#include "../programs/ProgramLineBuilder.h"
#include "FrameTestSupport.h"

#include "CellStationSimulator.h"
#include "network/CellTexts.h"
#include "network/StationDriver.h"
#include "network/StationWindow.h"
#include "platform/core/TickClock.h"
#include "platform/files/IniFile.h"
#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "programs/ExportImport.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/TaskManager.h"
#include "programs/VariableStore.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/SingleInstance.h"
#include "shell/OperationServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using real_driver::PumpUntil;
using testing_programs::Line;

namespace fs = std::filesystem;
using Sim = CellStationSimulator;

constexpr uint16_t kRegistration = 2358;
constexpr uint16_t kUnregistration = 2359;
constexpr uint16_t kError = 2530;

int32_t I32(const std::string &bytes, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}


bool Visible(QWidget *window)
{
    if (!window)
        return false;
    auto *host = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    return window->isVisible() && (!host || host->isVisible());
}

// The driver library's monitor thread ends before the library's statics go.
class CloseDriverAtExit : public ::testing::Environment
{
public:
    void TearDown() override { ::CloseVTLK(); }
};
[[maybe_unused]] ::testing::Environment *const g_closeDriver =
    ::testing::AddGlobalTestEnvironment(new CloseDriverAtExit);

class StationFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(manager.Start());
        // A station number whose port (number + 700) is free; tests run side
        // by side, so each process starts its search elsewhere.
        const int first = 8000 + int(getpid() % 800);
        for (int i = 0; i < 800 && !station; ++i) {
            const int n = 8000 + (first - 8000 + i) % 800;
            QTcpServer probe;
            if (probe.listen(QHostAddress::AnyIPv4, quint16(n + 700)))
                station = n;
        }
        ASSERT_NE(station, 0);
        const fs::path root = home.path();
        fs::create_directories(root / "CELL" / "RUN");
        fs::create_directories(root / "CELL" / "SETUP");
        std::ofstream(root / "CELL" / "SETUP" / "MAP.INI")
            << "[COMMMANAGER]\nRemoteIP=127.0.0.1\nRemotePort=" << manager.Port() << "\n";
        std::ofstream(root / "CELL" / "RUN" / "STATION.INI") << "[Debug]\nProtocol=NO\n";
        // The cell manager starts its drivers in the station's run folder.
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString((root / "CELL" / "RUN").string()));
    }
    void TearDown() override
    {
        if (m_paced) {
            if (frame && frame->IsBusy())
                frame->OnStop();
            real_driver::Passes(10);
            driver::SetMonitorManualPacing(false);
        }
        QDir::setCurrent(m_previousFolder);
    }

    void Start(std::vector<std::string> extra = {}, const char *mode = "/CIMDD_SIMUL_AUTO")
    {
        std::vector<std::string> arguments = {"kestrane", "/S", mode,
                                              "/I:STATION.INI",
                                              "/N:" + std::to_string(station)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The driver library outlives an application object: when an earlier
        // test left it in simulation, the Simulation command starts nothing,
        // and the end of the initialisation is delivered here as the driver
        // would.
        const bool alreadySimulating = ::GetMode() == 2;
        ASSERT_TRUE(app.InitInstance(arguments));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        driver = StationDriver::Instance();
        ASSERT_NE(driver, nullptr);
        if (alreadySimulating) {
            Pump(50);
            frame->OnInitEnd();
        }
        ASSERT_TRUE(PumpUntil([this] {
            return SessionLines() > 0 && !frame->IsInitInProgress() && ::GetMode() == 2;
        })) << "the controller's first start did not end in simulation";
        Pump(50);
    }

    // An on-line start with a new program, once the manager has the
    // station's registration. The program: its main lines, then the
    // subroutine `name` running `body` and ending with its END to the manager.
    void StartOnLineWith(const std::string &name, const ProgramLineList &body,
                         CProgramView *&view)
    {
        ASSERT_NO_FATAL_FAILURE(Start({"/F:NEW"}, "/CIMDD_ONLINE"));
        ASSERT_TRUE(ManagerHas(1)); // the registration
        manager.ClearFrames();
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr);
        view->Lines() = {
            Line(44, {"main"}),
            Line(95),
            Line(51, {name}),
        };
        view->Lines().insert(view->Lines().end(), body.begin(), body.end());
        view->Lines().insert(view->Lines().end(), {
            Line(87, {"End", "Cell Manager", "TASK_ID_" + name + "_12"}),
            Line(52),
        });
        view->OnUpdate();
    }

    // Point 1 where the robot stands and point 2 five degrees round the
    // base, and from here on each real_driver::Pass() one pass of the driver.
    void TwoPointsAndPacedDriver()
    {
        frame->SetLevel(3, 0);
        app.DefineVectors(nullptr, nullptr);
        driver::SetMonitorManualPacing(true);
        m_paced = true;
        ASSERT_EQ(::Here("LDRXA", 1, 0), 1) << ::testing::PrintToString(boxes.texts());
        const int32_t offsets[5] = {5000, 0, 0, 0, 0}; // [1/1000 degree]
        ASSERT_EQ(::SetJoints("LDRXA", 2, offsets, 5, 0x7FFF), 1);
    }

    // A task for the subroutine `program`, as the manager sends it.
    bool SendTask(int32_t id, const char *program)
    {
        return Sim::Send(uint16_t(station + 700),
                         Sim::MakeFrame(2032, Sim::TaskRecord(id, 1, program, "12")));
    }

    // The driver sends from its timer on this thread: the wait pumps, or
    // what it waits for cannot come.
    bool ManagerHas(size_t frames)
    {
        return PumpUntil([&] { return manager.Frames().size() >= frames; }, 60000);
    }

    int SessionLines() const
    {
        int n = 0;
        for (const std::string &line : driver->Messages())
            n += line == "New session started";
        return n;
    }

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
};

TEST_F(StationFrameTest, FirstStartBeginsASessionAndShowsTheStationWindow)
{
    Start();
    EXPECT_EQ(SessionLines(), 1);
    // Without a program the cell-manager screen is shown at once: the
    // station window and bar.
    EXPECT_EQ(frame->ScreenLayout(), 5);
    EXPECT_TRUE(Visible(app.StationWindow()));
    EXPECT_TRUE(frame->StationBar()->isVisible());
    platform::ui::CommandRouter &router = frame->Router();

    // The window's close box hides it whole, frame and all; the cell-manager
    // screen brings it back, program or not.
    auto *stationFrame = qobject_cast<QMdiSubWindow *>(app.StationWindow()->parentWidget());
    ASSERT_NE(stationFrame, nullptr);
    stationFrame->close();
    Pump(50);
    EXPECT_FALSE(stationFrame->isVisible());
    EXPECT_FALSE(Visible(app.StationWindow()));
    ASSERT_TRUE(router.execute(cmd::ID_SCREEN_CIM));
    EXPECT_TRUE(stationFrame->isVisible());
    EXPECT_TRUE(Visible(app.StationWindow()));
    auto *folder = frame->StationBar()->findChild<QLabel *>(QStringLiteral("1434"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->text().endsWith(QStringLiteral("/RUN"))) << folder->text().toStdString();
    EXPECT_EQ(driver->RegistrationCountdown(), -1);

    // A later end of initialisation is no new session.
    frame->OnInitEnd();
    Pump(50);
    EXPECT_EQ(SessionLines(), 1);

    // The cell-manager screen is offered once a program is open: it puts the
    // program beside the station window, and a resize keeps that layout.
    app.OnNewProject();
    Pump(50);
    QWidget *program = app.Programs()->MainProgramFrame();
    ASSERT_NE(program, nullptr) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(router.execute(cmd::ID_SCREEN_TEACH));
    EXPECT_FALSE(Visible(app.StationWindow()));
    ASSERT_TRUE(router.execute(cmd::ID_SCREEN_CIM));
    EXPECT_EQ(frame->ScreenLayout(), 5);
    EXPECT_TRUE(Visible(program));
    EXPECT_TRUE(Visible(app.StationWindow()));
    const QRect left = frame->ArrangedHost(program)->geometry();
    const QRect right = frame->ArrangedHost(app.StationWindow())->geometry();
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_FALSE(left.intersects(right));

    frame->ArrangedHost(app.StationWindow())->hide();
    frame->ReapplyScreenAfterResize(true);
    EXPECT_TRUE(Visible(app.StationWindow())) << "layout 5 is applied again";
}

TEST_F(StationFrameTest, ANewProjectAtStartRegistersTheStation)
{
    Start({"/F:NEW"});
    ASSERT_NE(app.Programs()->MainProgramFrame(), nullptr);
    EXPECT_EQ(SessionLines(), 1);
    ASSERT_TRUE(ManagerHas(1));
    const Sim::Frame f = manager.Frames()[0];
    EXPECT_EQ(f.idwm, kRegistration);
    EXPECT_EQ(f.sname, "DKL" + std::to_string(station));
    EXPECT_EQ(f.dataLength, 33);
    EXPECT_EQ(f.data.substr(0, 16), std::string(16, '\0'));
    EXPECT_EQ(f.data.substr(16, 8), std::string("dde_dkl\0", 8));
    EXPECT_EQ(uint8_t(f.data[32]), uint8_t(station & 0xFF));
    // A new project's screen is not the cell-manager screen: the station
    // window stays hidden until the menu asks for it.
    EXPECT_FALSE(Visible(app.StationWindow()));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_CIM));
    EXPECT_TRUE(Visible(app.StationWindow()));
    EXPECT_TRUE(Visible(app.Programs()->MainProgramFrame()));
}

// A cell manager on a port above 10000: the station sends its task reports
// through a queue that takes no such port, so it does not register there
// either, and the user is told at once which port is past which limit.
// Before, the registration went through and every END vanished.
TEST_F(StationFrameTest, AManagerPastThePortLimitIsToldOfInsteadOfRegistered)
{
    Sim high;
    for (int port = 10001 + int(getpid() % 2000); !high.Start(uint16_t(port)); ++port)
        ASSERT_LT(port, 20000);
    std::ofstream(fs::path(home.path()) / "CELL" / "SETUP" / "MAP.INI")
        << "[COMMMANAGER]\nRemoteIP=127.0.0.1\nRemotePort=" << high.Port() << "\n";
    Start({"/F:NEW"});
    const std::string port = std::to_string(high.Port());
    std::string text;
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string &box : boxes.texts())
            if (box.find(port) != std::string::npos)
                text = box;
        return !text.empty() || !high.Frames().empty();
    })) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(high.Frames().empty()) << "registered with a manager it cannot report to";
    ASSERT_FALSE(text.empty()) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(text.find("10000"), std::string::npos) << text;
    // MAP.INI named as the file system has it, not in its stored form
    // (RUN\..\SETUP\MAP.INI).
    const fs::path map = fs::weakly_canonical(fs::path(home.path()) / "CELL" / "SETUP" / "MAP.INI");
    EXPECT_NE(text.find(" " + map.string() + " "), std::string::npos) << text;
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    // The station window's list says it too.
    const auto lines = driver->Messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end());
}

// Without a program at the start nothing registers: the refused tasks'
// reports are the first to find the port past the limit, and said once.
TEST_F(StationFrameTest, AManagerPastThePortLimitIsToldOfOnceWhenTasksAreRefused)
{
    Sim high;
    for (int port = 10001 + int(getpid() % 2000); !high.Start(uint16_t(port)); ++port)
        ASSERT_LT(port, 20000);
    std::ofstream(fs::path(home.path()) / "CELL" / "SETUP" / "MAP.INI")
        << "[COMMMANAGER]\nRemoteIP=127.0.0.1\nRemotePort=" << high.Port() << "\n";
    Start({}, "/CIMDD_ONLINE");
    boxes.boxes.clear();
    const auto refused = [this](int32_t id) {
        const std::string mark = "Task " + std::to_string(id) + " refused";
        for (const std::string &line : driver->Messages())
            if (line.rfind(mark, 0) == 0)
                return true;
        return false;
    };
    for (int32_t id : {1901, 1902, 1903}) {
        ASSERT_TRUE(SendTask(id, "NOPRG"));
        ASSERT_TRUE(PumpUntil([&] { return refused(id); })) << id;
    }
    Pump(50);
    const std::string port = std::to_string(high.Port());
    std::vector<std::string> told;
    for (const std::string &box : boxes.texts())
        if (box.find(port) != std::string::npos)
            told.push_back(box);
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(told[0].find("MAP.INI"), std::string::npos) << told[0];
    EXPECT_TRUE(high.Frames().empty());
}

TEST_F(StationFrameTest, ErrorsGoToTheCellManagerAsErrorReports)
{
    Start({"/F:NEW"});
    ASSERT_TRUE(ManagerHas(1)); // the registration
    manager.ClearFrames();
    CProgramView *view = app.Programs()->GetProgramView();
    ASSERT_NE(view, nullptr);
    const int line = view->GetCurrentLine();
    driver->CurrentTask().SetTaskId(4711);

    const std::string longText = "(201)  Impact on axis 2. " + std::string(100, 'x');
    struct Case
    {
        const char *what;
        std::string text;
        int code;
        bool fromWorker;
    } cases[] = {
        {"a controller error", "(201)  IMPACT", 201, false},
        {"a text longer than the record", longText, 20, false},
        {"a report from the monitor thread", "(609)  Empty buffer", 609, true},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        if (c.fromWorker) {
            std::thread worker([&] { frame->ForwardErrorToCellManager(c.text, 5, c.code); });
            worker.join();
        } else {
            frame->ForwardErrorToCellManager(c.text, 5, c.code);
        }
        ASSERT_TRUE(PumpUntil([&] { return manager.Frames().size() > n; }, 60000)) << c.what;
        const Sim::Frame f = manager.Frames()[n++];
        EXPECT_EQ(f.idwm, kError) << c.what;
        EXPECT_EQ(f.sname, "DKL" + std::to_string(station)) << c.what;
        ASSERT_EQ(f.dataLength, 124) << c.what;
        EXPECT_EQ(I32(f.data, 0), c.code) << c.what;
        EXPECT_EQ(I32(f.data, 4), 1) << c.what;
        EXPECT_EQ(I32(f.data, 8), line) << c.what;
        const std::string sent = c.text.substr(0, 79);
        EXPECT_EQ(f.data.substr(12, sent.size() + 1), sent + '\0') << c.what;
        EXPECT_EQ(f.data.substr(12 + 80, 32), std::string(32, '\0')) << c.what;
    }
    EXPECT_TRUE(driver->PendingError().empty());

    // No program run (run mode 1): nothing goes out.
    frame->ForwardErrorToCellManager("(201)  IMPACT", 1, 201);
    Pump(300);
    EXPECT_EQ(manager.Frames().size(), n);
}

} // namespace

namespace {

TEST_F(StationFrameTest, TheStationStatusLineIsReadableOnTheCellManagerScreen)
{
    Start();
    // Without a program the station window takes the whole client area.
    frame->resize(1600, 1000);
    frame->show();
    Pump(50);
    // As at the program's start, when the cell-manager bar has not been shown.
    frame->StationBar()->hide();
    Pump(50);
    frame->CimScreen();
    Pump(50);
    auto *station = qobject_cast<StationWindow *>(app.StationWindow());
    ASSERT_NE(station, nullptr);
    ASSERT_TRUE(Visible(station));
    QLabel *status = station->StatusLine();
    if (const QByteArray folder = qgetenv("KESTRANE_SCREENSHOT_DIR"); !folder.isEmpty())
        frame->grab().save(QString::fromLatin1(folder) + "/cell-manager-screen.png");
    const QRect line(status->mapTo(frame, QPoint(0, 0)), status->size());
    QWidget *area = frame->centralWidget();
    const QRect client(area->mapTo(frame, QPoint(0, 0)), area->size());
    EXPECT_GE(line.height(), status->minimumHeight());
    EXPECT_TRUE(client.contains(line)) << "status line " << line.y() << "+" << line.height()
                                       << ", client " << client.y() << "+" << client.height();
    EXPECT_FALSE(line.intersects(frame->StationBar()->geometry()));
}

} // namespace

namespace {

// An ordinary program: main lines first, then the subroutine that the task
// names. The generated block at its top runs, and its END reaches the manager.
TEST_F(StationFrameTest, ATaskRunsAgainstAProgramWithMainLines)
{
    CProgramView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartOnLineWith("DRILL", {Line(42, {"1"})}, view));
    ASSERT_TRUE(SendTask(4712, "DRILL"));
    ASSERT_TRUE(PumpUntil([this] { return !manager.Frames().empty(); }, 20000))
        << "the manager heard nothing of the task";
    const Sim::Frame end = manager.Frames()[0];
    EXPECT_EQ(end.idwm, 2527);
    EXPECT_EQ(I32(end.data, 4), 4712);
    for (const std::string &box : boxes.texts())
        EXPECT_EQ(box.rfind("Illegal program", 0), std::string::npos) << box;

    // A program whose own structure is broken cannot take the task: the
    // manager hears of it instead of waiting for an END.
    ASSERT_TRUE(PumpUntil([view] { return view->RunMode() == CProgramView::kStopped; }));
    manager.ClearFrames();
    view->RemoveMarkedBlock();
    view->Lines().push_back(Line(95));
    view->OnUpdate();
    ASSERT_TRUE(SendTask(4713, "DRILL"));
    ASSERT_TRUE(PumpUntil([this] { return !manager.Frames().empty(); }, 20000));
    const Sim::Frame error = manager.Frames()[0];
    EXPECT_EQ(error.idwm, kError);
    EXPECT_EQ(error.data.substr(12, 19), "Task 4713 refused: ");
}

// A task whose subroutine the program lacks never starts, and the manager
// hears of it at once; a task whose run stops on an error (here a call of a
// subroutine the program lacks) is reported as failed: the manager never
// waits for an END that cannot come.
TEST_F(StationFrameTest, TheManagerHearsOfATaskThatCannotRunOrFails)
{
    CProgramView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartOnLineWith("MILL", {Line(53, {"NOPE"})}, view));
    struct Case
    {
        const char *what;
        int32_t id;
        const char *program;
        std::string text;
    } cases[] = {
        {"no such subroutine", 4721, "DRILL",
         "Task 4721 refused: the program has no subroutine DRILL"},
        {"the run stops on an error", 4722, "MILL",
         "Task 4722 failed: the program stopped before its END"},
    };
    for (const Case &c : cases) {
        manager.ClearFrames();
        boxes.boxes.clear();
        ASSERT_TRUE(SendTask(c.id, c.program));
        ASSERT_TRUE(PumpUntil([this] { return !manager.Frames().empty(); }, 20000))
            << c.what << ": the manager heard nothing; boxes "
            << ::testing::PrintToString(boxes.texts());
        const Sim::Frame error = manager.Frames()[0];
        EXPECT_EQ(error.idwm, kError) << c.what;
        EXPECT_EQ(std::string(error.data.substr(12, 80).c_str()), c.text) << c.what;
        ASSERT_TRUE(PumpUntil([view] { return view->RunMode() == CProgramView::kStopped; }));
        Pump(300);
        EXPECT_EQ(manager.Frames().size(), 1u) << c.what << ": one report";
    }
}

// A set-up file the station cannot use is said in a box with the program's
// title, naming what is wrong: settings that name none name the setting
// that is missing (not the folder an empty path would lead to), a path that
// names a folder names the folder and why it cannot be used.
TEST_F(StationFrameTest, AnUnusableSetupPathIsReportedWithItsReason)
{
    Start();
    const std::string settings = (fs::path(home.path()) / "CELL" / "RUN" / "STATION.INI").string();
    const struct
    {
        const char *setupPath; // nullptr: not set
        std::string start, reason;
    } cases[] = {
        {nullptr, "The station settings " + settings,
         "name no set-up file: CimSetupPath is not set"},
        {"SETUP", "The station set-up file " + home.path() + "/CELL/",
         "SETUP cannot be used: it is a folder"},
        // No file in the set-up file's place: said what it is, and neither a
        // wait on a pipe nor a read of a device without end.
        {"PIPE.SET", "The station set-up file " + home.path() + "/CELL/",
         "PIPE.SET cannot be used: it is not a file but a named pipe"},
        {"ZERO.SET", "The station set-up file " + home.path() + "/CELL/",
         "ZERO.SET cannot be used: it is not a file but a device"},
    };
    const fs::path cell = fs::path(home.path()) / "CELL";
    ASSERT_EQ(::mkfifo((cell / "PIPE.SET").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", cell / "ZERO.SET");
    for (const auto &c : cases) {
        if (c.setupPath) {
            ASSERT_TRUE(ini::WriteString(settings, "General", "CimSetupPath", c.setupPath));
        }
        boxes.boxes.clear();
        // A reader left waiting on the pipe is let go after a while, so that
        // the test fails instead of hanging.
        std::atomic<bool> done{false};
        std::thread rescue([&done, pipe = (cell / "PIPE.SET").string()] {
            for (int i = 0; i < 200 && !done; ++i) {
                ::poll(nullptr, 0, 100);
            }
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
        driver->OnReport(2532, "003 go home");
        done = true;
        rescue.join();
        Pump(50);
        ASSERT_EQ(boxes.boxes.size(), 1u) << ::testing::PrintToString(boxes.texts());
        const platform::BoxRequest &box = boxes.boxes[0];
        EXPECT_EQ(box.title, g_iniService->GetApplicationName());
        EXPECT_EQ(box.text.rfind(c.start, 0), 0u) << box.text;
        EXPECT_NE(box.text.find(c.reason), std::string::npos) << box.text;
    }
}

} // namespace

namespace {

// Tasks that arrive while a task moves the arm wait for it: each runs once,
// in the order it came, under its own id, with one END each and never two
// moves at once; a task past the waiting places gets its ERROR at once.
TEST_F(StationFrameTest, TasksThatArriveWhileATaskRunsWaitForIt)
{
    CProgramView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        StartOnLineWith("DRILL", {Line(5, {"2", "50"}), Line(5, {"1", "50"})}, view));
    ASSERT_NO_FATAL_FAILURE(TwoPointsAndPacedDriver());
    boxes.boxes.clear();
    const auto arrived = [this](int32_t id) {
        const std::string mark = "ID=" + std::to_string(id) + " ";
        return !driver->History().empty()
               && driver->History().back().find(mark) != std::string::npos;
    };
    // The first task's move cannot end while the driver is not paced: the
    // others arrive, each on a connection of its own, while it runs.
    constexpr int32_t kFirst = 1601;
    const int32_t kTasks = int32_t(StationDriver::kMaxWaitingTasks) + 2;
    for (int32_t id = kFirst; id < kFirst + kTasks; ++id) {
        ASSERT_TRUE(SendTask(id, "DRILL"));
        ASSERT_TRUE(PumpUntil([&] { return arrived(id); })) << id;
    }
    const int32_t refused = kFirst + kTasks - 1;
    ASSERT_TRUE(PumpUntil([&] { return !manager.Frames().empty(); }));
    ASSERT_EQ(manager.Frames().size(), 1u);
    EXPECT_EQ(manager.Frames()[0].idwm, kError);
    EXPECT_EQ(std::string(manager.Frames()[0].data.substr(12, 80).c_str()),
              "Task " + std::to_string(refused) + " refused: 64 tasks wait already");

    QElapsedTimer deadline;
    deadline.start();
    while (manager.Frames().size() < size_t(kTasks) && deadline.elapsed() < 300000)
        real_driver::Pass();
    Pump(300);
    std::vector<int32_t> ends, expected;
    for (const Sim::Frame &f : manager.Frames())
        if (f.idwm == 2527)
            ends.push_back(I32(f.data, 4));
    for (int32_t id = kFirst; id < refused; ++id)
        expected.push_back(id);
    EXPECT_EQ(ends, expected);
    EXPECT_EQ(manager.Frames().size(), size_t(kTasks)) << "one report for each task";
    // Not "(911) A motion is already in progress for this group."
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(driver->WaitingTasks(), 0u);
}

} // namespace

namespace {

// A task that the cell manager sends while the user is inside an inner loop
// of the program (a box, a dialog, a menu, a combo's list) arrives and is
// noted, but its run waits: nothing is put into the program or run under
// the loop's caller. Once the loop has ended the task runs and is reported.
TEST_F(StationFrameTest, ATaskThatArrivesInsideAnInnerLoopRunsOnceItHasEnded)
{
    CProgramView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartOnLineWith("DRILL", {Line(42, {"1"})}, view));
    // The program's lines as the user sees them: a task's lines go in at the top.
    const auto programText = [view] {
        std::string text;
        for (const ProgramLine &line : view->Lines()) {
            text += std::to_string(line.code);
            for (int i = 0; i < line.count; ++i)
                text += " " + line.Parameter(i);
            text += "\n";
        }
        return text;
    };
    // The window that runs the inner loop, closed as its user would close it.
    const auto closeInner = [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        else if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    };
    const auto thenClose = [&](const std::function<void()> &inside) {
        QTimer::singleShot(0, [&, inside] {
            inside();
            closeInner();
        });
    };
    struct Kind
    {
        const char *name;
        std::function<void(const std::function<void()> &)> open;
    };
    const Kind kinds[] = {
        {"box",
         [&](const std::function<void()> &inside) {
             platform::ui::InstallQtMessageBoxBackend();
             thenClose(inside);
             platform::MessageBox("Kestrane", "the user reads this");
             platform::MessageBoxService::instance().setBackend(
                 [&](const platform::BoxRequest &r) {
                     boxes.boxes.push_back(r);
                     return platform::MessageBoxService::defaultAnswer(r.buttons,
                                                                       r.defaultButton);
                 });
         }},
        {"dialog",
         [&](const std::function<void()> &inside) {
             thenClose(inside);
             frame->Router().execute(cmd::ID_APP_ABOUT);
         }},
        {"menu",
         [&](const std::function<void()> &inside) {
             QMenu menu(frame);
             menu.addAction(QStringLiteral("Copy"));
             thenClose(inside);
             menu.exec(frame->mapToGlobal(QPoint(200, 200)));
         }},
        {"combo list",
         [&](const std::function<void()> &inside) {
             QComboBox combo(frame);
             combo.addItems({QStringLiteral("1"), QStringLiteral("2")});
             combo.show();
             combo.showPopup();
             ASSERT_NE(QApplication::activePopupWidget(), nullptr);
             inside();
             closeInner();
         }},
    };
    int32_t id = 4801;
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        manager.ClearFrames();
        bool arrived = false;
        bool ranInside = true;
        const std::string before = programText();
        kind.open([&] {
            ASSERT_TRUE(SendTask(id, "DRILL"));
            const std::string mark = "ID=" + std::to_string(id) + " ";
            arrived = PumpUntil([&] {
                return !driver->History().empty()
                       && driver->History().back().find(mark) != std::string::npos;
            });
            Pump(400);
            ranInside = programText() != before || !manager.Frames().empty()
                        || view->RunMode() != CProgramView::kStopped;
        });
        ASSERT_TRUE(arrived) << "the task never arrived";
        EXPECT_FALSE(ranInside) << "the task ran inside the " << kind.name;
        ASSERT_TRUE(PumpUntil([this] { return !manager.Frames().empty(); }, 30000))
            << "the task waited for ever; boxes " << ::testing::PrintToString(boxes.texts());
        EXPECT_EQ(manager.Frames()[0].idwm, 2527);
        EXPECT_EQ(I32(manager.Frames()[0].data, 4), id);
        ASSERT_TRUE(PumpUntil([view] { return view->RunMode() == CProgramView::kStopped; }));
        ++id;
    }
}

} // namespace

namespace {

// The user's program stands in a line's script call (a JScript that never
// ends); the user opens a menu and presses F9 in it. The run stops, but the
// stopped call returns only once the menu has closed. A new session of the
// manager's (its INITC) and a task that come meanwhile wait for the call:
// started on top of it, their own lines would run under the menu's caller,
// and the stopped line's end would stop them. Once the call has returned,
// INITC runs, then the task, which gets its END.
TEST_F(StationFrameTest, ManagersRunsWaitForAStoppedScriptCallUnderAMenu)
{
    CProgramView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartOnLineWith("DRILL", {}, view));
    // A frame an earlier test of this process closed ended every loop for
    // good: the menu's would return at once.
    AllowModalLoops();
    std::ofstream(app.GetDataFolder() + "Spin.js", std::ios::binary)
        << "function Spin() {\r\n  while (true) {}\r\n}\r\n";
    ASSERT_TRUE(app.ScriptControl()->SetLanguage("JScript"));
    constexpr int kCallLine = 1;
    view->Lines().insert(view->Lines().begin(), {Line(91, {"Spin.js"}), Line(53, {"SCRIPT.Spin"})});
    view->Lines().insert(view->Lines().end(),
                         {Line(51, {"INITC"}), Line(48, {"INITC_RAN", "1"}), Line(52)});
    view->OnUpdate();
    view->SetCurrentLine(0);
    const auto initcRan = [this] {
        int32_t value = 0;
        return app.Programs()->Variables().Get("INITC_RAN", &value) == 1 && value == 1;
    };
    const auto reports = [this] {
        std::vector<std::string> out;
        for (const Sim::Frame &f : manager.Frames())
            if (f.idwm == 2527)
                out.push_back("END " + std::to_string(I32(f.data, 4)));
            else if (f.idwm == kError)
                out.push_back("ERROR " + std::string(f.data.substr(12, 80).c_str()));
        return out;
    };
    constexpr int32_t kTask = 4901;

    bool stoppedInMenu = false;
    bool sessionInMenu = false;
    bool arrivedInMenu = false;
    bool startedInMenu = true;
    ActInMenu user(
        [view] { return view->GetCurrentLine() == kCallLine && view->IsRunning(); },
        [this] { ActInMenu::OpenAMenuOver(frame); },
        [&] {
            QTest::keyClick(frame, Qt::Key_F9);
            stoppedInMenu = PumpUntil([view] { return !view->IsRunning(); });
            // The new session empties the log.
            driver->AddLogLine("before the new session");
            ASSERT_TRUE(Sim::Send(uint16_t(station + 700), Sim::MakeFrame(2324, std::string())));
            sessionInMenu = PumpUntil([&] {
                return SessionLines() == 1
                       && std::find(driver->Messages().begin(), driver->Messages().end(),
                                    "before the new session")
                              == driver->Messages().end();
            });
            ASSERT_TRUE(SendTask(kTask, "DRILL"));
            const std::string mark = "ID=" + std::to_string(kTask) + " ";
            arrivedInMenu = PumpUntil([&] {
                return !driver->History().empty()
                       && driver->History().back().find(mark) != std::string::npos;
            });
            // What the station does with them it does on their arrival or
            // on its timer's tick.
            driver->OnTimer();
            startedInMenu = view->IsRunning() || initcRan()
                            || view->Lines()[1].Parameter(0) == "INITC";
        });

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PumpUntil([&] { return user.Acted() && !view->IsRunning(); }, 60000));
    EXPECT_TRUE(user.MenuOpened());
    EXPECT_TRUE(stoppedInMenu) << "F9 did not stop the run inside the menu";
    EXPECT_TRUE(sessionInMenu) << "the new session did not come inside the menu";
    EXPECT_TRUE(arrivedInMenu) << "the task did not come inside the menu";
    EXPECT_FALSE(startedInMenu) << "INITC or the task started over the stopped call";
    EXPECT_TRUE(PumpUntil([&] { return !reports().empty(); }, 60000))
        << ::testing::PrintToString(driver->Messages());
    EXPECT_TRUE(PumpUntil([view] { return view->RunMode() == CProgramView::kStopped; }));
    EXPECT_TRUE(initcRan()) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(reports(), std::vector<std::string>{"END " + std::to_string(kTask)});
    // One box of the scripts': the stopped call's. Theirs would say that
    // the control runs another script.
    std::vector<std::string> scriptBoxes;
    for (const std::string &text : boxes.texts())
        if (text.find("cript") != std::string::npos)
            scriptBoxes.push_back(text);
    ASSERT_EQ(scriptBoxes.size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(scriptBoxes[0].find("The script was stopped"), std::string::npos) << scriptBoxes[0];
}

} // namespace

namespace {

// The station's queue against the operator and the manager: after the
// operator's Stop nothing moves until someone starts something, and every
// task the manager sent gets exactly one END or ERROR. The first task moves
// to point 2 and back; the paced driver ends no move unless the test passes
// it, so the tasks behind it wait while the test acts.
class StationQueueTest : public StationFrameTest
{
protected:
    // The subroutine MOVE (two moves, then its END) and the extra
    // subroutines, each a whole block.
    void StartWithMoves(const std::vector<ProgramLineList> &extra = {})
    {
        ASSERT_NO_FATAL_FAILURE(StartOnLineWith("MOVE", Moves(), view));
        for (const ProgramLineList &block : extra)
            view->Lines().insert(view->Lines().end(), block.begin(), block.end());
        view->OnUpdate();
        ASSERT_NO_FATAL_FAILURE(TwoPointsAndPacedDriver());
        boxes.boxes.clear();
    }
    static ProgramLineList Moves() { return {Line(5, {"2", "50"}), Line(5, {"1", "50"})}; }
    // A subroutine that moves and ends without a report.
    static ProgramLineList Subroutine(const std::string &name, bool withEnd = false)
    {
        ProgramLineList lines = {Line(51, {name})};
        const ProgramLineList moves = Moves();
        lines.insert(lines.end(), moves.begin(), moves.end());
        if (withEnd)
            lines.push_back(Line(87, {"End", "Cell Manager", "TASK_ID_" + name + "_12"}));
        lines.push_back(Line(52));
        return lines;
    }

    bool Arrived(int32_t id) const
    {
        const std::string mark = "ID=" + std::to_string(id) + " ";
        for (const std::string &line : driver->History())
            if (line.find(mark) != std::string::npos)
                return true;
        return false;
    }
    // The first task runs, the others wait behind it.
    void RunAndQueue(int32_t first, std::initializer_list<int32_t> waiting)
    {
        ASSERT_TRUE(SendTask(first, "MOVE"));
        ASSERT_TRUE(PumpUntil([&] { return view->IsRunning(); }, 60000))
            << ::testing::PrintToString(driver->Messages())
            << ::testing::PrintToString(boxes.texts());
        size_t n = 0;
        for (int32_t id : waiting) {
            ASSERT_TRUE(SendTask(id, "MOVE"));
            ASSERT_TRUE(PumpUntil([&] { return driver->WaitingTasks() == n + 1; })) << id;
            ++n;
        }
    }

    // The ENDs and ERRORs the manager has, as "END 801" and "ERROR <text>".
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> out;
        for (const Sim::Frame &f : manager.Frames()) {
            if (f.idwm == 2527)
                out.push_back("END " + std::to_string(I32(f.data, 4)));
            else if (f.idwm == kError)
                out.push_back("ERROR " + std::string(f.data.substr(12, 80).c_str()));
        }
        return out;
    }
    // Passes the driver until n reports are in, then some more for any
    // report or move that should not come.
    bool PassUntilReports(size_t n)
    {
        QElapsedTimer deadline;
        deadline.start();
        while (Reports().size() < n && deadline.elapsed() < 120000)
            real_driver::Pass();
        for (int i = 0; i < 400; ++i)
            real_driver::Pass();
        Pump(300);
        return Reports().size() >= n;
    }
    bool AnyBox(const std::string &part) const
    {
        for (const std::string &text : boxes.texts())
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool LogHas(const std::string &text) const
    {
        for (const std::string &line : driver->Messages())
            if (line == text)
                return true;
        return false;
    }
    static std::array<int32_t, 6> Joints()
    {
        int32_t encoders[8], joints[8], pose[8];
        ::GetCurrentPosition(&encoders, &joints, &pose);
        return {joints[0], joints[1], joints[2], joints[3], joints[4], joints[5]};
    }
    // The manager's RUN text, as a command text (2033) or as a text to run
    // (2137).
    bool SendRunText(const std::string &text, uint16_t form = 2033)
    {
        std::string record;
        if (form == 2033) {
            record = Sim::CommandTextRecord(0, text);
        } else {
            record.assign(cell::kDeviceTextRecordSize, '\0');
            record.replace(0, text.size(), text);
        }
        return Sim::Send(uint16_t(station + 700), Sim::MakeFrame(form, record));
    }

    CProgramView *view = nullptr;
};

// Stop (F9), Send Error and a Stop with an ON_STOP subroutine: the running
// task gets one ERROR, each waiting task its ERROR with the reason, and none
// of them starts; the station window's log says so. A task sent afterwards
// is a new start: it waits for the ON_STOP run and then runs alone.
class StationStopTest : public StationQueueTest,
                        public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationStopTest, StartsNoWaitingTask)
{
    const std::string what = GetParam();
    const bool onStop = what == "F9 with ON_STOP";
    const bool sendError = what == "Send Error";
    if (onStop)
        ASSERT_NO_FATAL_FAILURE(StartWithMoves({Subroutine("ON_STOP")}));
    else
        ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(801, {802, 803}));
    const std::string reason =
        sendError ? "the operator sent an error" : "the station was stopped";
    if (sendError)
        qobject_cast<StationWindow *>(app.StationWindow())->OnSendError();
    else
        frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty(); }));
    if (onStop) {
        // The ON_STOP run moves; a task sent now waits for it.
        ASSERT_TRUE(SendTask(804, "MOVE"));
        ASSERT_TRUE(PumpUntil([&] { return Arrived(804); }));
        Pump(300);
        EXPECT_EQ(driver->WaitingTasks(), 1u);
    }
    ASSERT_TRUE(PassUntilReports(onStop ? 4 : 3));
    const std::string first = sendError
                                  ? "ERROR " + cell::LanguageText("Plexorn", "ManualStop")
                                  : "ERROR Task 801 failed: the program stopped before its END";
    std::vector<std::string> expected = {first, "ERROR Task 802 not run: " + reason,
                                         "ERROR Task 803 not run: " + reason};
    if (onStop)
        expected.push_back("END 804");
    EXPECT_EQ(Reports(), expected);
    EXPECT_TRUE(LogHas("Task 802 not run: " + reason));
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(driver->WaitingTasks(), 0u);
    EXPECT_FALSE(view->IsRunning());
    EXPECT_FALSE(driver->IsRunGoing());
}

INSTANTIATE_TEST_SUITE_P(Station, StationStopTest,
                         ::testing::Values("F9", "F9 with ON_STOP", "Send Error"));

// A Pause (F10) is no failure: the task's run holds after its line, and it
// and the task behind it wait; F7 goes on, and each gets its one END.
TEST_F(StationQueueTest, APauseHoldsTheQueueUntilTheOperatorGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(805, {806}));
    frame->OnHotKey(CMainFrame::HotKeyPause);
    QElapsedTimer deadline;
    deadline.start();
    while (view->IsRunning() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_FALSE(view->IsRunning());
    for (int i = 0; i < 400; ++i)
        real_driver::Pass();
    Pump(300);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_EQ(driver->WaitingTasks(), 1u);
    EXPECT_FALSE(view->IsRunning());
    EXPECT_TRUE(driver->IsRunHeld());
    EXPECT_TRUE(LogHas("Task 805 paused: it and the waiting tasks wait for the operator's start"));

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"END 805", "END 806"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A Stop while the run is paused: the paused task fails where it stood, the
// waiting one is not run, and nothing moves.
TEST_F(StationQueueTest, AStopWhilePausedFailsThePausedTaskAndRunsNoOther)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(807, {808}));
    frame->OnHotKey(CMainFrame::HotKeyPause);
    QElapsedTimer deadline;
    deadline.start();
    while (view->IsRunning() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_FALSE(view->IsRunning());
    Pump(300);
    frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty(); }));
    ASSERT_TRUE(PassUntilReports(2));
    const std::string reason = "the station was stopped";
    EXPECT_EQ(Reports(), (std::vector<std::string>{"ERROR Task 807 failed: paused, then " + reason,
                                                    "ERROR Task 808 not run: " + reason}));
    EXPECT_FALSE(view->IsRunning());
    EXPECT_EQ(driver->WaitingTasks(), 0u);
}

// An emergency while a task runs and another waits: whatever becomes of the
// run (in simulation it goes on to its END), the waiting task does not start
// behind the emergency's box; it gets its ERROR.
TEST_F(StationQueueTest, AnEmergencyStartsNoWaitingTask)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(871, {872}));
    frame->OnEmergency(true);
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"END 871",
                                                    "ERROR Task 872 not run: emergency stop"}));
    EXPECT_EQ(driver->WaitingTasks(), 0u);
    EXPECT_FALSE(view->IsRunning());
}

// A new session (a restarting manager's 2324, or the operator's choice of
// the On-line mode) keeps the task whose run goes on: its END follows and
// nothing runs beside it. Each waiting task it drops gets its ERROR, and the
// log that the session restarts keeps the line.
class StationSessionTest : public StationQueueTest,
                           public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationSessionTest, KeepsTheRunningTaskAndReportsTheDroppedOnes)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(811, {812}));
    if (std::string(GetParam()) == "2324") {
        ASSERT_TRUE(Sim::Send(uint16_t(station + 700), Sim::MakeFrame(2324, std::string())));
    } else {
        auto *window = qobject_cast<StationWindow *>(app.StationWindow());
        ASSERT_NE(window, nullptr);
        window->ModeCombo()->setCurrentIndex(0); // On-line, as the user picks it
        window->OnModeChanged();
    }
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty(); }));
    // Another task after the session waits for the kept one.
    ASSERT_TRUE(SendTask(813, "MOVE"));
    ASSERT_TRUE(PumpUntil([&] { return Arrived(813); }));
    EXPECT_EQ(driver->WaitingTasks(), 1u);
    ASSERT_TRUE(PassUntilReports(3));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"ERROR Task 812 dropped by the new session",
                                                    "END 811", "END 813"}));
    EXPECT_TRUE(LogHas("Task 812 dropped by the new session"));
    EXPECT_TRUE(LogHas("Task 811 goes on in the new session: its END or ERROR follows"));
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

INSTANTIATE_TEST_SUITE_P(Station, StationSessionTest,
                         ::testing::Values("2324", "the operator's On-line choice"));

// A task that arrives while the run of the manager's RUN text goes on waits
// for it, and then runs alone.
TEST_F(StationQueueTest, ATaskWaitsForTheRunOfARunText)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves({Subroutine("RMOVE")}));
    ASSERT_TRUE(Sim::Send(uint16_t(station + 700),
                          Sim::MakeFrame(2033, Sim::CommandTextRecord(0, "RUN RMOVE"))));
    ASSERT_TRUE(PumpUntil([this] { return view->IsRunning(); }));
    EXPECT_TRUE(driver->IsRunGoing()) << "the RUN text's run is watched";
    ASSERT_TRUE(SendTask(821, "MOVE"));
    ASSERT_TRUE(PumpUntil([&] { return Arrived(821); }));
    Pump(300);
    EXPECT_EQ(driver->WaitingTasks(), 1u);
    ASSERT_TRUE(PassUntilReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"END 821"});
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A run of the manager's that an error box stops (its RUN text's, or a
// task's whose END went before the error) starts no waiting task once the
// operator has answered the box: each waiting task gets its ERROR, and the
// arm stays where the box stopped it. So too for a task that came while the
// box of the operator's own run was open.
class StationErrorBoxTest : public StationQueueTest,
                            public ::testing::WithParamInterface<const char *>
{
protected:
    std::optional<std::array<int32_t, 6>> m_atBox;
    bool m_sendInBox = false;
    bool m_arrivedInBox = false;
};

TEST_P(StationErrorBoxTest, StartsNoWaitingTaskOnceTheBoxIsAnswered)
{
    const std::string what = GetParam();
    const bool runText = what == "RUN text";
    const bool operatorRun = what == "the operator's run";
    // To point 2, then to a position that does not exist: its box stops the run.
    ProgramLineList bad = {Line(51, {"BAD"}), Line(5, {"2", "50"})};
    if (what == "task after its END")
        bad.push_back(Line(87, {"End", "Cell Manager", "TASK_ID_BAD_12"}));
    bad.push_back(Line(5, {"99", "50"}));
    bad.push_back(Line(52));
    ASSERT_NO_FATAL_FAILURE(StartWithMoves({bad}));
    platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        if (!m_atBox) {
            m_atBox = Joints();
            // The task comes while the operator reads the box.
            if (m_sendInBox)
                m_arrivedInBox = SendTask(952, "MOVE") && PumpUntil([this] { return Arrived(952); });
        }
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    std::string reason;
    if (operatorRun) {
        // The main lines: the same two moves, started by the operator.
        view->Lines().insert(view->Lines().begin() + 1, {Line(5, {"2", "50"}), Line(5, {"99", "50"})});
        view->OnUpdate();
        m_sendInBox = true;
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntilReports(1));
        EXPECT_TRUE(m_arrivedInBox);
        EXPECT_TRUE(LogHas("Task 952 waits for the open box, dialog or menu"));
        reason = "the program stopped on an error";
    } else {
        if (runText)
            ASSERT_TRUE(SendRunText("RUN BAD"));
        else
            ASSERT_TRUE(SendTask(951, "BAD"));
        ASSERT_TRUE(PumpUntil([this] { return view->IsRunning(); }));
        ASSERT_TRUE(SendTask(952, "MOVE"));
        ASSERT_TRUE(PumpUntil([this] { return driver->WaitingTasks() == 1u; }));
        EXPECT_TRUE(LogHas(runText ? "Task 952 waits for the manager's RUN BAD"
                                   : "Task 952 waits for task 951"));
        ASSERT_TRUE(PassUntilReports(runText ? 1 : 2));
        reason = runText ? "the manager's RUN BAD failed" : "task 951 failed";
    }
    std::vector<std::string> expected = {"ERROR Task 952 not run: " + reason};
    if (what == "task after its END")
        expected.insert(expected.begin(), "END 951");
    EXPECT_EQ(Reports(), expected);
    EXPECT_TRUE(AnyBox("99")) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(m_atBox.has_value());
    EXPECT_EQ(Joints(), *m_atBox) << "the arm moved after the box";
    EXPECT_FALSE(view->IsRunning());
    EXPECT_FALSE(driver->IsRunGoing());
    EXPECT_EQ(driver->WaitingTasks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Station, StationErrorBoxTest,
                         ::testing::Values("RUN text", "task after its END",
                                           "the operator's run"));

// A RUN text that waits behind the running task belongs to the manager's old
// session: a new session drops it with a log line, as the waiting tasks, and
// once the kept task has ended nothing moves that the manager did not send
// anew.
class StationSessionRunTextTest : public StationQueueTest,
                                  public ::testing::WithParamInterface<uint16_t>
{
};

TEST_P(StationSessionRunTextTest, ANewSessionDropsAWaitingRunText)
{
    // RMOVE ends at point 2, away from where the tasks leave the arm.
    ASSERT_NO_FATAL_FAILURE(
        StartWithMoves({{Line(51, {"RMOVE"}), Line(5, {"2", "50"}), Line(52)}}));
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(831, {}));
    ASSERT_TRUE(SendRunText("RUN RMOVE", GetParam()));
    ASSERT_TRUE(PumpUntil([this] { return LogHas("\"RUN RMOVE\" waits for the run going on"); }));
    ASSERT_TRUE(SendTask(832, "MOVE"));
    ASSERT_TRUE(PumpUntil([this] { return driver->WaitingTasks() == 1u; }));
    ASSERT_TRUE(Sim::Send(uint16_t(station + 700), Sim::MakeFrame(2324, std::string())));
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty(); }));
    EXPECT_TRUE(LogHas("\"RUN RMOVE\" dropped by the new session"))
        << ::testing::PrintToString(driver->Messages());
    // The task's END line follows its moves: the arm stands still there.
    const auto ended = [this] {
        for (const std::string &line : driver->Messages())
            if (line.rfind("DKL->ID=831 ", 0) == 0)
                return true;
        return false;
    };
    QElapsedTimer deadline;
    deadline.start();
    while (!ended() && deadline.elapsed() < 120000)
        real_driver::Pass();
    ASSERT_TRUE(ended());
    const std::array<int32_t, 6> rest = Joints();
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"ERROR Task 832 dropped by the new session",
                                                    "END 831"}));
    EXPECT_EQ(Joints(), rest) << "the old session's RUN moved the arm";
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_FALSE(view->IsRunning());
    EXPECT_FALSE(driver->IsRunGoing());
}

INSTANTIATE_TEST_SUITE_P(Station, StationSessionRunTextTest,
                         ::testing::Values(uint16_t(2033), uint16_t(2137)));

// A first parameter that makes no variable name, whatever the count: the
// manager hears of the task at once, and no box holds the station.
TEST_F(StationQueueTest, ParametersThatMakeNoVariableNameAreRefusedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartOnLineWith("MOVE", {Line(42, {"1"})}, view));
    boxes.boxes.clear();
    const struct
    {
        int32_t id, count;
        const char *parameters, *name;
    } cases[] = {
        {831, 0, "a b", "TASK_ID_MOVE_a b"},
        {832, 0, "1+1", "TASK_ID_MOVE_1+1"},
        {833, 0, "X=5", "TASK_ID_MOVE_X=5"},
        {834, 2, "7,X=5", "TASK_ID_MOVE_7"}, // the second is refused as no number
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        ASSERT_TRUE(Sim::Send(uint16_t(station + 700),
                              Sim::MakeFrame(2032, Sim::TaskRecord(c.id, c.count, "MOVE",
                                                                   c.parameters))));
        ASSERT_TRUE(PumpUntil([&] { return Reports().size() == expected.size() + 1; }))
            << c.parameters << ": " << ::testing::PrintToString(boxes.texts());
        expected.push_back("ERROR Task " + std::to_string(c.id) + " refused: "
                           + (c.count ? std::string("its parameters must be numbers")
                                      : std::string(c.name) + " is no variable name"));
    }
    Pump(300);
    EXPECT_EQ(Reports(), expected);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_FALSE(view->IsRunning());
}

// A program name that fills its six bytes has lost its end on the way: the
// manager named DRILLS, and DRILL, which the program holds, must not run
// and report its END for it. The task gets its one ERROR; DRILL named
// whole runs.
TEST_F(StationQueueTest, ASixLetterProgramNameIsRefusedNotRunAsItsFirstFive)
{
    ASSERT_NO_FATAL_FAILURE(StartOnLineWith("DRILL", {Line(42, {"1"})}, view));
    boxes.boxes.clear();
    ASSERT_TRUE(SendTask(4731, "DRILLS"));
    ASSERT_TRUE(PumpUntil([&] { return !Reports().empty(); }, 20000));
    Pump(300);
    ASSERT_TRUE(PumpUntil([&] { return view->RunMode() == CProgramView::kStopped; }));
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "ERROR Task 4731 refused: its program name fills its field with no end"}));
    ASSERT_TRUE(SendTask(4732, "DRILL"));
    ASSERT_TRUE(PumpUntil([&] { return Reports().size() >= 2; }, 20000));
    Pump(300);
    EXPECT_EQ(Reports().back(), "END 4732");
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A task id that comes again while the first task of that id runs: each END
// carries its own task's record (reserved word and program).
TEST_F(StationQueueTest, EachEndOfAReusedIdCarriesItsOwnRecord)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves({Subroutine("DRILL", true)}));
    ASSERT_TRUE(Sim::Send(uint16_t(station + 700),
                          Sim::MakeFrame(2032, Sim::TaskRecord(851, 1, "MOVE", "12", 1))));
    ASSERT_TRUE(PumpUntil([this] { return view->IsRunning(); }));
    ASSERT_TRUE(Sim::Send(uint16_t(station + 700),
                          Sim::MakeFrame(2032, Sim::TaskRecord(851, 1, "DRILL", "12", 2))));
    ASSERT_TRUE(PumpUntil([this] { return driver->WaitingTasks() == 1; }));
    ASSERT_TRUE(PassUntilReports(2));
    ASSERT_EQ(Reports(), (std::vector<std::string>{"END 851", "END 851"}));
    const auto frames = manager.Frames();
    std::vector<std::pair<int32_t, std::string>> ends;
    for (const Sim::Frame &f : frames)
        if (f.idwm == 2527)
            ends.push_back({I32(f.data, 0), std::string(f.data.substr(12, 6).c_str())});
    EXPECT_EQ(ends, (std::vector<std::pair<int32_t, std::string>>{{1, "MOVE"}, {2, "DRILL"}}));
}

// A second start's /L: opens another project whose program has the task's
// subroutine too, while a task runs and another waits: the running task's run
// goes with the old program (its ERROR), and the waiting task is not run in
// the other project's program (its ERROR), never reported done.
TEST_F(StationQueueTest, AProjectChangeRunsNoWaitingTaskInTheOtherProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    const fs::path other = fs::path(home.path()) / "OTHER";
    fs::create_directories(other);
    ASSERT_EQ(SaveProgramFile((other / "B.KRP").string(), view->Lines()), 1);
    std::ofstream(other / "B.WS") << "[General]\r\nSystemType=100\r\nLevel=3\r\n"
                                     "[Programs]\r\nProgram1=.\\B.KRP\r\n";
    frame->SetProjectModified(0);
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(861, {862}));
    appmsg::CopyDataRequest request;
    request.code = appmsg::COPYDATA_LOAD_PROJECT;
    request.text = (other / "B.WS").string();
    frame->OnCopyData(request);
    ASSERT_TRUE(PumpUntil([&] { return app.ProjectPath() == request.text; }))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(),
              (std::vector<std::string>{"ERROR Task 861 failed: the program stopped before its END",
                                        "ERROR Task 862 not run: task 861 failed"}));
    EXPECT_EQ(driver->WaitingTasks(), 0u);
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

} // namespace

namespace {

// The task window that runs the subroutine of that name, or null.
CProgramView *TaskWindow(CKestraneApp &app, const char *name)
{
    for (const CTaskManager::Task &task : app.Programs()->TaskManager().Tasks()) {
        auto *view = dynamic_cast<CProgramView *>(task.view);
        if (view && task.running && view->Frame().windowTitle() == QLatin1String(name))
            return view;
    }
    return nullptr;
}

// F10 while the ON_STOP run of a Stop moves, with a task waiting for it.
// The frame's Pause holds the main program's run only: F10 leaves the ON_STOP
// run going, and the waiting task runs after it. A Pause that does reach the
// ON_STOP run holds the waiting task with it: nothing starts beside the held
// run, and a Stop then leaves the task not run. Either way each task gets one
// report.
class StationStopPauseTest : public StationQueueTest,
                             public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationStopPauseTest, StartsNothingBesideTheStopsRun)
{
    const bool reaches = std::string(GetParam()) == "a Pause that reaches the ON_STOP run";
    ASSERT_NO_FATAL_FAILURE(StartWithMoves({Subroutine("ON_STOP")}));
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(891, {}));
    frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty(); }));
    CProgramView *onStop = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        onStop = TaskWindow(app, "ON_STOP");
        return onStop && onStop->IsRunning();
    }));
    ASSERT_TRUE(SendTask(892, "MOVE"));
    ASSERT_TRUE(PumpUntil([&] { return Arrived(892); }));
    Pump(300);
    ASSERT_EQ(driver->WaitingTasks(), 1u);
    if (reaches)
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_PAUSE, true));
    else
        frame->OnHotKey(CMainFrame::HotKeyPause);
    const std::string failed = "ERROR Task 891 failed: the program stopped before its END";
    if (reaches) {
        QElapsedTimer deadline;
        deadline.start();
        while (onStop->IsRunning() && deadline.elapsed() < 60000)
            real_driver::Pass();
        ASSERT_FALSE(onStop->IsRunning());
        ASSERT_FALSE(onStop->Lines().empty()) << "the ON_STOP run ended instead of holding";
        for (int i = 0; i < 400; ++i)
            real_driver::Pass();
        Pump(300);
        EXPECT_EQ(Reports(), std::vector<std::string>{failed});
        EXPECT_EQ(driver->WaitingTasks(), 1u);
        EXPECT_FALSE(view->IsRunning()) << "a task started beside the held ON_STOP run";
        EXPECT_TRUE(LogHas("The ON_STOP run paused: the waiting tasks wait for the operator's start"));
        frame->OnHotKey(CMainFrame::HotKeyStop);
    }
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             failed, reaches ? "ERROR Task 892 not run: the station was stopped"
                                             : "END 892"}));
    EXPECT_EQ(driver->WaitingTasks(), 0u);
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

INSTANTIATE_TEST_SUITE_P(Station, StationStopPauseTest,
                         ::testing::Values("F10", "a Pause that reaches the ON_STOP run"));

} // namespace

namespace {

// The program's clock stands still while it lives: a Wait line waits until
// the test moves the clock on.
struct StillClock
{
    StillClock() { platform::TickClock::global().setManual(true); }
    ~StillClock() { platform::TickClock::global().setManual(false); }
};

// A task that the manager sends while the user's program runs goes to a task
// window beside it. F10 holds both; F7 goes on with both, and the task gets
// its END (before, the task window stayed held until a Stop failed it).
TEST_F(StationQueueTest, TheOperatorsStartContinuesAPausedTaskBesideTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    StillClock clock;
    // The user's program waits a second on its first lines, and moves nothing.
    view->Lines().insert(view->Lines().begin() + 1, Line(42, {"10"}));
    view->OnUpdate();
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PumpUntil([this] { return view->IsRunning() && view->GetCurrentLine() == 1; }));
    ASSERT_TRUE(SendTask(895, "MOVE"));
    CProgramView *task = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        task = TaskWindow(app, "$MOVE_12");
        return task && task->IsRunning();
    })) << ::testing::PrintToString(boxes.texts());
    frame->OnHotKey(CMainFrame::HotKeyPause);
    Pump(300);
    QElapsedTimer deadline;
    deadline.start();
    while (task->IsRunning() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_FALSE(task->IsRunning());
    // The program's own line ends, and it holds too.
    platform::TickClock::global().advance(2000);
    ASSERT_TRUE(PumpUntil([this] { return !view->IsRunning(); }));
    for (int i = 0; i < 400; ++i)
        real_driver::Pass();
    Pump(300);
    ASSERT_TRUE(driver->IsRunHeld());
    EXPECT_EQ(Reports(), std::vector<std::string>{});

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(PumpUntil([&] { return task->IsRunning() || !Reports().empty(); }))
        << "the task window stays held";
    EXPECT_TRUE(LogHas("Task 895 goes on"));
    deadline.restart();
    while (Reports().empty() && deadline.elapsed() < 60000) {
        real_driver::Pass();
        platform::TickClock::global().advance(100);
    }
    ASSERT_TRUE(PassUntilReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"END 895"});
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace

namespace {

// The command texts keep the manager's order: a SET sent behind a RUN that
// waits for a task waits with it (the RUN's subroutine may read the value
// set before it, not the one after it); a SET the manager puts at the front
// passes the waiting RUN at once.
TEST_F(StationQueueTest, TextsBehindAWaitingRunKeepTheirOrderAndTheFrontPasses)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves({Subroutine("RMOVE")}));
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(841, {}));
    const auto text = [this](int32_t front, const char *words) {
        return Sim::Send(uint16_t(station + 700),
                         Sim::MakeFrame(2033, Sim::CommandTextRecord(front, words)));
    };
    const auto value = [this](const char *name) {
        int32_t v = -1;
        return app.Programs()->Variables().Get(name, &v) ? v : -1;
    };
    ASSERT_TRUE(text(0, "SET BEFORE=3"));
    ASSERT_TRUE(PumpUntil([&] { return value("BEFORE") == 3; })) << "a SET goes while a task runs";
    ASSERT_TRUE(text(0, "RUN RMOVE"));
    ASSERT_TRUE(text(0, "SET BEHIND=5"));
    ASSERT_TRUE(PumpUntil([&] { return driver->QueuedCommandTexts() == 2; }));
    ASSERT_TRUE(text(1, "SET FRONT=7"));
    ASSERT_TRUE(PumpUntil([&] { return value("FRONT") == 7; })) << "the front text waited";
    Pump(300);
    EXPECT_EQ(value("BEHIND"), -1) << "a SET went before the RUN sent ahead of it";
    EXPECT_EQ(driver->QueuedCommandTexts(), 2u);

    // The task ends; the RUN runs, and the SET behind it follows.
    QElapsedTimer deadline;
    deadline.start();
    while (value("BEHIND") != 5 && deadline.elapsed() < 120000)
        real_driver::Pass();
    EXPECT_EQ(value("BEHIND"), 5);
    ASSERT_TRUE(PassUntilReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"END 841"});
    EXPECT_TRUE(LogHas("\"RUN RMOVE\" waits for the run going on"));
    EXPECT_EQ(driver->QueuedCommandTexts(), 0u);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace

namespace {

// No session yet: a task that comes while the program starts, before the
// controller's first start has begun the session, gets its one report, and
// the session that begins then reports it no second time. The station window
// keeps what it showed: the refused task stays in its history and log
// (before, the first session emptied both, and the refusal was left in the
// protocol file alone).
TEST_F(StationFrameTest, ATaskBeforeTheFirstSessionGetsOneReport)
{
    // The controller's start ends when the test says, as a slow controller's
    // does: the driver is in simulation already, as an earlier program of
    // this process leaves it, and its start-up ends with the test's notice.
    if (::GetMode() != 2) {
        const QString folder = QDir::currentPath();
        {
            CKestraneApp earlier;
            ASSERT_TRUE(earlier.InitInstance({"kestrane", "/S"}));
            ASSERT_TRUE(real_driver::StartedInSimulation(*earlier.MainFrame()));
        }
        theApp = &app;
        QDir::setCurrent(folder); // the cell manager's start folder
    }
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/CIMDD_ONLINE", "/I:STATION.INI",
                                  "/N:" + std::to_string(station)}));
    frame = app.MainFrame();
    driver = StationDriver::Instance();
    ASSERT_NE(driver, nullptr);
    auto *window = qobject_cast<StationWindow *>(app.StationWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(SessionLines(), 0);
    ASSERT_TRUE(SendTask(1951, "MOVE"));
    const std::string refused = "Task 1951 refused: no program is open";
    const auto shows = [](QListWidget *list, const std::string &part) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdString().find(part) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return shows(window->MessageList(), refused); }))
        << ::testing::PrintToString(driver->Messages());
    ASSERT_EQ(SessionLines(), 0);
    ASSERT_TRUE(shows(window->HistoryList(), "ID=1951 "));
    frame->OnInitEnd();
    ASSERT_TRUE(PumpUntil([this] {
        return SessionLines() > 0 && !frame->IsInitInProgress() && ::GetMode() == 2;
    }));
    ASSERT_TRUE(ManagerHas(1)) << ::testing::PrintToString(boxes.texts())
                               << ::testing::PrintToString(driver->Messages());
    Pump(1000);
    const auto frames = manager.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].idwm, kError);
    EXPECT_EQ(std::string(frames[0].data.substr(12, 80).c_str()), refused);
    EXPECT_EQ(driver->WaitingTasks(), 0u);
    EXPECT_TRUE(shows(window->MessageList(), refused));
    EXPECT_TRUE(shows(window->MessageList(), "New session started"));
    EXPECT_TRUE(shows(window->HistoryList(), "ID=1951 "));
}

// The manager gone while a task runs and another waits, then back on its
// port: the tasks run as before, and each END reaches it once.
TEST_F(StationQueueTest, ReportsWaitForTheManagerGoneAndBack)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    const uint16_t port = manager.Port();
    manager.Stop();
    // The port stays this test's while nobody listens on it: a listener of
    // another process there would take the reports for the manager's.
    const int hold = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(hold, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(881, {882}));
    QElapsedTimer deadline;
    deadline.start();
    while ((driver->IsRunGoing() || driver->WaitingTasks() > 0) && deadline.elapsed() < 120000)
        real_driver::Pass();
    ASSERT_FALSE(driver->IsRunGoing());
    ASSERT_EQ(driver->WaitingTasks(), 0u);
    const auto kept = [this] {
        for (const std::string &line : driver->Messages())
            if (line.rfind("END of task 881 could not be sent to MANAGER", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(kept, 60000)) << ::testing::PrintToString(driver->Messages());
    ::close(hold);
    ASSERT_TRUE(manager.Start(port));
    ASSERT_TRUE(PumpUntil([this] { return Reports().size() >= 2; }, 60000));
    Pump(4000); // past the link's next try: nothing comes twice
    EXPECT_EQ(Reports(), (std::vector<std::string>{"END 881", "END 882"}));
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

// A second start's /R: (another project, run) or /C (close) while a task runs
// and another waits.
class StationSecondStartTest : public StationQueueTest,
                               public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationSecondStartTest, KeepsOneReportPerTaskAndRunsNoneInTheOtherProgram)
{
    const std::string what = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    const fs::path other = fs::path(home.path()) / "OTHER";
    fs::create_directories(other);
    ASSERT_EQ(SaveProgramFile((other / "B.KRP").string(), view->Lines()), 1);
    std::ofstream(other / "B.WS") << "[General]\r\nSystemType=100\r\nLevel=3\r\n"
                                     "[Programs]\r\nProgram1=.\\B.KRP\r\n";
    frame->SetProjectModified(0);
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(865, {866}));
    std::vector<std::string> expected;
    if (what == "/R:") {
        appmsg::CopyDataRequest request;
        request.code = appmsg::COPYDATA_RUN_PROJECT;
        request.text = (other / "B.WS").string();
        frame->OnCopyData(request);
        ASSERT_TRUE(PumpUntil([&] { return app.ProjectPath() == request.text; }))
            << ::testing::PrintToString(boxes.texts());
        expected = {"ERROR Task 865 failed: the program stopped before its END",
                    "ERROR Task 866 not run: task 865 failed"};
    } else {
        // Refused while the program runs: the tasks go on.
        frame->OnChannelFrame(instance::ChannelClose, {});
        Pump(300);
        expected = {"END 865", "END 866"};
    }
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), expected) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(driver->WaitingTasks(), 0u);
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

INSTANTIATE_TEST_SUITE_P(Station, StationSecondStartTest, ::testing::Values("/R:", "/C"));

} // namespace

namespace {

// After the Stop failed a task, the operator's start goes on with the
// program where it stood, inside the task's lines: the task had its ERROR,
// and its END line sends it no second report.
TEST_F(StationQueueTest, AStartAfterTheStopSendsTheFailedTaskNoEnd)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(897, {}));
    // Stopped in the task's first move, which the paced driver holds.
    ASSERT_TRUE(PumpUntil([this] {
        const int line = view->GetCurrentLine();
        return line >= 0 && line < int(view->Lines().size()) && view->Lines()[size_t(line)].code == 5;
    }));
    frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty() && !view->IsRunning(); }));
    const std::string failed = "ERROR Task 897 failed: the program stopped before its END";
    ASSERT_EQ(Reports(), std::vector<std::string>{failed});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
        << ::testing::PrintToString(boxes.texts());
    QElapsedTimer deadline;
    deadline.start();
    while (view->IsRunning() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_TRUE(PassUntilReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{failed});
    EXPECT_TRUE(LogHas("END of task 897 not sent: the task was reported already"));
}

} // namespace

namespace {

// The operator's start after the Stop goes on with the stopped task's lines:
// they are the station's run again. A task that comes meanwhile waits for
// them and then runs alone (before, it ran beside them and the two moves met:
// "(911)", the cell stopped); the stopped task keeps its one ERROR. So too
// when the task was paused before the Stop.
class StationContinueTest : public StationQueueTest,
                            public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationContinueTest, ATaskDuringTheContinueAfterTheStopWaitsForIt)
{
    const bool paused = std::string(GetParam()) == "F10, then F9";
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(898, {}));
    ASSERT_TRUE(PumpUntil([this] {
        const int line = view->GetCurrentLine();
        return line >= 0 && line < int(view->Lines().size()) && view->Lines()[size_t(line)].code == 5;
    }));
    if (paused) {
        frame->OnHotKey(CMainFrame::HotKeyPause);
        QElapsedTimer deadline;
        deadline.start();
        while (!driver->IsRunHeld() && deadline.elapsed() < 60000)
            real_driver::Pass();
        ASSERT_TRUE(driver->IsRunHeld());
    }
    frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty() && !view->IsRunning(); }));
    const std::string failed = paused
                                   ? "ERROR Task 898 failed: paused, then the station was stopped"
                                   : "ERROR Task 898 failed: the program stopped before its END";
    ASSERT_EQ(Reports(), std::vector<std::string>{failed});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(view->IsRunning());
    ASSERT_TRUE(SendTask(899, "MOVE"));
    ASSERT_TRUE(PumpUntil([&] { return Arrived(899); }));
    Pump(300);
    EXPECT_EQ(driver->WaitingTasks(), 1u);
    EXPECT_TRUE(LogHas("Task 899 waits for the operator's run of task 898"))
        << ::testing::PrintToString(driver->Messages());
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), (std::vector<std::string>{failed, "END 899"}));
    EXPECT_TRUE(LogHas("END of task 898 not sent: the task was reported already"));
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(driver->WaitingTasks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Station, StationContinueTest, ::testing::Values("F9", "F10, then F9"));

// A start from another line after the Stop is the operator's own run, not
// the stopped task's: a task that comes runs beside it, as the program's main
// run may wait for it.
TEST_F(StationQueueTest, AStartElsewhereAfterTheStopLetsATaskRunBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    StillClock clock;
    // The user's program waits on its first line, and moves nothing.
    view->Lines().insert(view->Lines().begin() + 1, Line(42, {"10"}));
    view->OnUpdate();
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(896, {}));
    ASSERT_TRUE(PumpUntil([this] {
        const int line = view->GetCurrentLine();
        return line >= 0 && line < int(view->Lines().size()) && view->Lines()[size_t(line)].code == 5;
    }));
    frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty() && !view->IsRunning(); }));
    const auto wait = std::find_if(view->Lines().begin(), view->Lines().end(),
                                   [](const ProgramLine &line) { return line.code == 42; });
    ASSERT_NE(wait, view->Lines().end());
    view->SetCurrentLine(int(wait - view->Lines().begin()));
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PumpUntil([this] { return view->IsRunning(); }));
    ASSERT_TRUE(SendTask(897, "MOVE"));
    CProgramView *task = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        task = TaskWindow(app, "$MOVE_12");
        return task && task->IsRunning();
    })) << ::testing::PrintToString(driver->Messages());
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(),
              (std::vector<std::string>{
                  "ERROR Task 896 failed: the program stopped before its END", "END 897"}));
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

} // namespace

namespace {

// The task had its ERROR (the operator's Stop, or the station window's Send
// Error); the operator then starts the program from its top, where the
// task's block still stands: its lines run again, and their END sends the
// manager no second report (before, after Send Error the END went out).
class StationReportedOnceTest : public StationQueueTest,
                                public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationReportedOnceTest, AStartFromTheTopSendsTheReportedTaskNoEnd)
{
    const bool sendError = std::string(GetParam()) == "Send Error";
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(901, {902}));
    ASSERT_TRUE(PumpUntil([this] {
        const int line = view->GetCurrentLine();
        return line >= 0 && line < int(view->Lines().size()) && view->Lines()[size_t(line)].code == 5;
    }));
    if (sendError)
        qobject_cast<StationWindow *>(app.StationWindow())->OnSendError();
    else
        frame->OnHotKey(CMainFrame::HotKeyStop);
    ASSERT_TRUE(PumpUntil([this] { return Reports().size() >= 2 && !view->IsRunning(); }));
    const std::string reason =
        sendError ? "the operator sent an error" : "the station was stopped";
    const std::vector<std::string> expected = {
        sendError ? "ERROR " + cell::LanguageText("Plexorn", "ManualStop")
                  : "ERROR Task 901 failed: the program stopped before its END",
        "ERROR Task 902 not run: " + reason};
    ASSERT_EQ(Reports(), expected);

    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return view->IsRunning(); }));
    QElapsedTimer deadline;
    deadline.start();
    while (!LogHas("END of task 901 not sent: the task was reported already")
           && Reports().size() == expected.size() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_TRUE(PassUntilReports(expected.size()));
    EXPECT_EQ(Reports(), expected);
    EXPECT_TRUE(LogHas("END of task 901 not sent: the task was reported already"))
        << ::testing::PrintToString(driver->Messages());
}

INSTANTIATE_TEST_SUITE_P(Station, StationReportedOnceTest, ::testing::Values("F9", "Send Error"));

// A double-click on a task's history line while the task waits or runs. A
// waiting task's END goes out and the task leaves the queue: it never runs
// and never has a second END. The running task's END comes from its lines
// alone (before, each had two ENDs, and the waiting one ran after its END).
class StationHistoryLineTest : public StationQueueTest,
                               public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationHistoryLineTest, ADoubleClickGivesTheTaskNoSecondEnd)
{
    const bool waiting = std::string(GetParam()) == "the waiting task's line";
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(881, {882}));
    const int32_t clicked = waiting ? 882 : 881;
    auto *window = qobject_cast<StationWindow *>(app.StationWindow());
    ASSERT_NE(window, nullptr);
    QListWidget *history = window->HistoryList();
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < history->count() && !item; ++i)
        if (history->item(i)->text().contains(QStringLiteral("ID=%1 ").arg(clicked)))
            item = history->item(i);
    ASSERT_NE(item, nullptr) << ::testing::PrintToString(driver->History());
    history->setCurrentItem(item);
    emit history->itemDoubleClicked(item);
    Pump(300);
    if (waiting) {
        EXPECT_EQ(Reports(), std::vector<std::string>{"END 882"});
        EXPECT_EQ(driver->WaitingTasks(), 0u);
        EXPECT_TRUE(LogHas("Task 882 leaves the queue: it was reported without its run"))
            << ::testing::PrintToString(driver->Messages());
    } else {
        EXPECT_EQ(Reports(), std::vector<std::string>{});
        EXPECT_TRUE(LogHas("END of task 881 not sent: the task runs, and its lines send it"))
            << ::testing::PrintToString(driver->Messages());
    }
    QElapsedTimer deadline;
    deadline.start();
    while ((driver->IsRunGoing() || driver->WaitingTasks() > 0) && deadline.elapsed() < 120000)
        real_driver::Pass();
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), waiting ? (std::vector<std::string>{"END 882", "END 881"})
                                 : (std::vector<std::string>{"END 881", "END 882"}));
    EXPECT_FALSE(AnyBox("(911)")) << ::testing::PrintToString(boxes.texts());
}

INSTANTIATE_TEST_SUITE_P(Station, StationHistoryLineTest,
                         ::testing::Values("the waiting task's line", "the running task's line"));

} // namespace

namespace {

// Run Single Line (F6) after a Pause goes on with the paused task for that
// one line; the run then holds again: no failure, and the task behind it
// waits on. Cycle (F7) then takes both to their ENDs, one each (before, the
// paused task had an ERROR once its line ended and the waiting one was
// dropped with another).
TEST_F(StationQueueTest, OneLineAfterAPauseHoldsThePausedTaskAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(931, {932}));
    // The Pause is pressed in the first move, which the paced driver holds
    // until it passes: the task's own lines before it run on events, and
    // the second task may arrive before they have.
    ASSERT_TRUE(PumpUntil([this] {
        const int line = view->GetCurrentLine();
        return line >= 0 && view->Lines()[size_t(line)].code == 5;
    })) << view->GetCurrentLine();
    frame->OnHotKey(CMainFrame::HotKeyPause);
    QElapsedTimer deadline;
    deadline.start();
    while (!driver->IsRunHeld() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_TRUE(driver->IsRunHeld());
    const int heldAt = view->GetCurrentLine();
    // The line it holds at is the second move: one line drives the arm.
    ASSERT_EQ(int(view->Lines()[size_t(heldAt)].code), 5);

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_LINE))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return !driver->IsRunHeld(); }))
        << ::testing::PrintToString(driver->Messages());
    deadline.restart();
    while (view->IsRunning() && deadline.elapsed() < 60000)
        real_driver::Pass();
    ASSERT_FALSE(view->IsRunning());
    for (int i = 0; i < 400; ++i)
        real_driver::Pass();
    Pump(300);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    EXPECT_EQ(driver->WaitingTasks(), 1u);
    EXPECT_TRUE(driver->IsRunHeld());
    EXPECT_EQ(view->GetCurrentLine(), heldAt + 1);
    EXPECT_TRUE(LogHas("Task 931 goes on for one line"))
        << ::testing::PrintToString(driver->Messages());
    EXPECT_TRUE(LogHas("Task 931 holds after one line: it and the waiting tasks wait for the "
                       "operator's start"))
        << ::testing::PrintToString(driver->Messages());

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PassUntilReports(2));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"END 931", "END 932"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A task whose END comes before its last lines: an error of those lines
// (here the controller's, forwarded as the error reporter does) is no second
// report of the task, nor the failure of another; the station window's log
// keeps it (before, an ERROR went out after the END, under no task id).
TEST_F(StationQueueTest, AnErrorAfterTheTasksEndSendsNoSecondReport)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves({{Line(51, {"ENDF"}),
                                             Line(87, {"End", "Cell Manager",
                                                       "TASK_ID_ENDF_12"}),
                                             Line(5, {"2", "50"}), Line(5, {"1", "50"}),
                                             Line(52)}}));
    ASSERT_TRUE(SendTask(951, "ENDF"));
    ASSERT_TRUE(PumpUntil([this] { return !Reports().empty() && view->IsRunning(); }))
        << ::testing::PrintToString(driver->Messages());
    ASSERT_EQ(Reports(), std::vector<std::string>{"END 951"});
    frame->ForwardErrorToCellManager("(201)  IMPACT", view->RunMode(), 201);
    const std::string kept =
        "ERROR of task 951 not sent: the task was reported already: (201)  IMPACT";
    ASSERT_TRUE(PumpUntil([&] { return LogHas(kept) || Reports().size() > 1; }));
    ASSERT_TRUE(PassUntilReports(1));
    EXPECT_EQ(Reports(), std::vector<std::string>{"END 951"});
    EXPECT_TRUE(LogHas(kept)) << ::testing::PrintToString(driver->Messages());
    EXPECT_FALSE(driver->IsRunGoing());
}

// The operator chooses Simulation in the station window while a task runs
// on-line. Its lines go on, and their END line is the task's one report:
// the manager took the task on-line and waits for it, though the program's
// END lines send nothing in simulation (before, the task was reported failed
// and the waiting one dropped as "task N failed"). The waiting task is not
// run in simulation: refused. A double-click on the ended task's history
// line sends it no second END.
class StationSimulationTest : public StationQueueTest,
                              public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationSimulationTest, ATaskThatEndsAfterTheChoiceGetsItsEnd)
{
    const bool manual = std::string(GetParam()) == "Manual";
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(941, {942}));
    auto *window = qobject_cast<StationWindow *>(app.StationWindow());
    ASSERT_NE(window, nullptr);
    window->ModeCombo()->setCurrentIndex(1); // Simulation, as the user picks it
    (manual ? window->Manual() : window->Automatic())->setChecked(true);
    window->OnModeChanged();
    ASSERT_EQ(driver->StationMode(), manual ? 2 : 1);
    ASSERT_TRUE(PassUntilReports(2));
    const std::vector<std::string> expected = {
        "END 941", "ERROR Task 942 refused: the station runs no tasks in this mode"};
    EXPECT_EQ(Reports(), expected) << ::testing::PrintToString(driver->Messages());

    QListWidget *history = window->HistoryList();
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < history->count() && !item; ++i)
        if (history->item(i)->text().contains(QStringLiteral("ID=941 ")))
            item = history->item(i);
    ASSERT_NE(item, nullptr) << ::testing::PrintToString(driver->History());
    history->setCurrentItem(item);
    emit history->itemDoubleClicked(item);
    Pump(1500);
    EXPECT_EQ(Reports(), expected);
    EXPECT_FALSE(driver->IsRunGoing());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Station, StationSimulationTest, ::testing::Values("Automatic", "Manual"));

} // namespace

namespace {

// A logout or a shutdown (SIGTERM) while a task runs and another waits: the
// close tells the manager of both, then unregisters the station, before the
// main window goes: the program ends with it, and what is only queued then
// is lost (before, neither task was ever reported, nor the station
// unregistered).
// The signal's close holds the driver library, which lives as long as the
// process: its suite comes last, after every test that moves the robot (the
// suites of a value come after the others, in the order of this file).
class StationLogoutTest : public StationQueueTest,
                          public ::testing::WithParamInterface<const char *>
{
};

TEST_P(StationLogoutTest, ASigtermReportsTheRunningAndTheWaitingTask)
{
    ASSERT_NO_FATAL_FAILURE(StartWithMoves());
    ASSERT_NO_FATAL_FAILURE(RunAndQueue(8301, {8302}));
    if (std::string(GetParam()) == "SIGTERM") {
        ASSERT_EQ(::raise(SIGTERM), 0);
    } else {
        // What the signal does, then the station's timer before the close
        // the session's end posted: the run the end stopped is still the
        // close's to report.
        frame->EndSession();
        driver->OnTimer();
    }
    ASSERT_TRUE(PumpUntil([this] { return frame->IsClosing(); }));
    // The program's thread runs no more from here: what the manager gets
    // now was sent by the close. Last, the station's unregistration.
    manager.WaitForFrames(3, 10000);
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "ERROR Task 8301 failed: the station was closed",
                             "ERROR Task 8302 not run: the station was closed"}))
        << ::testing::PrintToString(driver->Messages());
    const auto frames = manager.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().idwm, kUnregistration);
    EXPECT_EQ(driver->WaitingTasks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Station, StationLogoutTest,
                         ::testing::Values("SIGTERM", "the station's timer before the close"));

} // namespace
