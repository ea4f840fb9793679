// A new user's first run: the application starts as the shipped program
// does (the real driver in simulation, every service of main() installed),
// opens the shipped sample project with its 3D cell and runs Cycle. The
// robot moves in the scene through the whole program and meets nothing in
// the cell: an impact there stops the driver with "Collision! The robot
// stopped.".
#include "RealDriverPacing.h"
#include "../common/KeepGlDriversLoaded.h"
#include "FrameTestSupport.h"

#include "cell3d/CellWindow.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "platform/core/TickClock.h"

#include <QElapsedTimer>
#include <QOpenGLContext>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using real_driver::Pass;
using real_driver::PumpUntil;

namespace fs = std::filesystem;

// The 3D control draws with OpenGL, which the offscreen platform lacks: a
// virtual X server of the test's own gives the application a display, as on
// a user's desktop. Only a process whose application is not made yet can
// use it.
class XServer
{
public:
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool Start()
    {
        for (int n = 200 + ::getpid() % 50; n < 300; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // A socket left without its lock is no server of ours either.
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists(socket))
                continue;
            const std::string display = ":" + std::to_string(n);
            const char *argv[] = {"Xvfb",         display.c_str(), "-screen", "0",
                                  "1600x1200x24", "-nolisten",     "tcp",     nullptr};
            if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char **>(argv), environ)
                != 0) {
                m_pid = 0;
                return false;
            }
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 60000) {
                if (fs::exists(socket)) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = 0;
                    break; // the number was taken meanwhile: the next one
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (m_pid > 0) {
                ::kill(m_pid, SIGTERM);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = 0;
                return false;
            }
        }
        return false;
    }

private:
    pid_t m_pid = 0;
};

// The application on a display with OpenGL; false when none can be had.
bool AppWithOpenGL()
{
    static XServer server;
    if (!QCoreApplication::instance() && server.Start())
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    widgetApp();
    QOpenGLContext context;
    return context.create();
}

// Every error the driver reports, before the frame's own handling.
std::mutex g_errorsMutex;
std::vector<int32_t> g_errors;
DriverCallback g_frameErrorCallback = nullptr;

void RecordError(void *record)
{
    {
        std::lock_guard lock(g_errorsMutex);
        g_errors.push_back(static_cast<const ErrorRecord *>(record)->code);
    }
    if (g_frameErrorCallback)
        g_frameErrorCallback(record);
}

class SampleRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }))
            << "the driver did not start in simulation";

        // The sample as installed, in a folder of the test's own.
        const fs::path installed = app.Folders().project + "Sample";
        ASSERT_TRUE(fs::exists(installed / "Sample.WS")) << installed;
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(installed, copy, fs::copy_options::recursive);
        boxes.boxes.clear();
        ASSERT_EQ(app.OpenProject((copy / "Sample.WS").string()), 1)
            << ::testing::PrintToString(boxes.texts());
        // The cell's hardware goes to the driver once the opening is done.
        Pump(100);
        ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); }))
            << "the project's cell window did not open";
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "opening the sample";
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(view->Lines().empty()) << "the sample program was loaded";

        // From here on the run keeps simulated time: every pass is one
        // monitoring period for the motion, the program's waits and timers.
        driver::SetMonitorManualPacing(true);
        platform::TickClock::global().setManual(true);
        // Watched from here on: the frame's handling stays as it is.
        g_errors.clear();
        g_frameErrorCallback = driver::STATE().GetCallback(driver::CallbackSlot::Error);
        driver::STATE().SetCallback(driver::CallbackSlot::Error, &RecordError);
    }
    void TearDown() override
    {
        if (frame && frame->IsBusy())
            frame->OnStop();
        for (int i = 0; i < 10; ++i)
            Pass();
        platform::TickClock::global().setManual(false);
        driver::SetMonitorManualPacing(false);
        if (driver::STATE().GetCallback(driver::CallbackSlot::Error) == &RecordError)
            driver::STATE().SetCallback(driver::CallbackSlot::Error, g_frameErrorCallback);
        g_frameErrorCallback = nullptr;
    }

    bool Settled() const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
               && ::GetMode() == 2;
    }


    const sim3d::Lx3DSimControl &Scene() const
    {
        return cells.MainCellFrame()->Document().Control();
    }
    std::vector<int32_t> Errors() const
    {
        std::lock_guard lock(g_errorsMutex);
        return g_errors;
    }

    HermeticHome home;
    BoxRecorder boxes;
    // Made before the frame, as main() does.
    OperationServices operations;
    CellServices cells;
    OutsideServices outsideControllers;
    DeviceServices devices;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    CProgramView *view = nullptr;
};

constexpr int kPassLimit = 6000; // [monitoring periods]

TEST_F(SampleRunTest, CycleRunsTheThreeRoundsInTheCellWithoutACollision)
{
    // The scene's robot over the run [degree]: its extremes per joint.
    std::array<double, 6> lowest, highest;
    lowest.fill(1e9);
    highest.fill(-1e9);
    const auto sample = [&] {
        const sim3d::RobotJoints &joints = Scene().Joints();
        for (size_t i = 0; i < joints.size(); ++i) {
            lowest[i] = std::min(lowest[i], joints[i]);
            highest[i] = std::max(highest[i], joints[i]);
        }
    };
    sample();

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(view->IsRunning());
    // The run's limit is simulated time: 10 minutes of passes, however
    // busy the machine is.
    const int64_t start = platform::TickClock::global().nowMs();
    int passes = 0;
    for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes) {
        Pass();
        sample();
    }
    ASSERT_FALSE(view->IsRunning()) << "the run did not end; at line " << view->GetCurrentLine();
    RecordProperty("passes", passes);
    EXPECT_GT(platform::TickClock::global().nowMs() - start, 0) << "the clock went with the run";

    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), std::vector<int32_t>{}) << "errors the driver reported";
    // A stop leaves the line that stopped current; the end of the program
    // leaves none.
    EXPECT_EQ(view->GetCurrentLine(), int(view->Lines().size())) << "the run ended early";
    int32_t count = -1;
    int32_t index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("COUNT", &count, &index));
    EXPECT_EQ(count, 3) << "three rounds";

    // The robot in the scene went along with the driver's.
    double travel = 0;
    for (size_t i = 0; i < lowest.size(); ++i)
        travel = std::max(travel, highest[i] - lowest[i]);
    EXPECT_GT(travel, 10.0) << "the scene's robot hardly moved";
    int32_t encoders[8], joints[8], pose[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Scene().Joints()[size_t(i)] * 1000.0, joints[i], 50.0) << "joint " << i + 1;
}

} // namespace
