#pragma once
// The shipped program as main() makes it (the real driver in simulation,
// every service installed) on a virtual display with OpenGL, with a copy of
// the installed sample project open and its 3D cell window shown. Shared by
// the sample's end-to-end test and the benchmarks that time it.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"
#include "VirtualDisplay.h"

#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "shell/CellServices.h"
#include "shell/CommandLine.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"
#include "shell/SingleInstance.h"

#include "driver/DriverConfig.h"
#include "driver/MonitorThread.h"
#include "driver/ZR700.h"
#include "platform/core/TickClock.h"

#include <QOpenGLContext>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

using virtual_display::AppWithOpenGL;

class SampleSession
{
public:
    SampleSession() = default;
    // In the home an earlier process of the test used.
    explicit SampleSession(const std::string &homePath)
        : home(homePath)
    {}

    // Starts the program and opens the sample: empty when done, else what
    // went wrong. Needs AppWithOpenGL() first.
    std::string OpenSample()
    {
        namespace fs = std::filesystem;
        using real_driver::PumpUntil;
        if (!app.InitInstance({"kestrane", "/S"}))
            return "the program did not start";
        frame = app.MainFrame();
        if (!frame)
            return "no main frame";
        if (!PumpUntil([this] { return Settled(); }))
            return "the driver did not start in simulation";

        // The sample as installed, in a folder of the session's own.
        const fs::path installed = app.Folders().project + "Sample";
        if (!fs::exists(installed / "Sample.WS"))
            return "no sample project in " + installed.string();
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(installed, copy, fs::copy_options::recursive);
        boxes.boxes.clear();
        if (app.OpenProject((copy / "Sample.WS").string()) != 1)
            return "the sample did not open: " + ::testing::PrintToString(boxes.texts());
        // The cell's hardware goes to the driver once the opening is done.
        Pump(100);
        if (!PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); }))
            return "the project's cell window did not open";
        view = app.Programs()->GetProgramView();
        if (!view || view->Lines().empty())
            return "the sample program was not loaded";
        return {};
    }

    // Starts the program as in a process of its own: no earlier test's
    // start-up counts.
    bool Start(const std::vector<std::string> &arguments)
    {
        driver::CONFIG().initialised = 0;
        driver::CONFIG().mode = 0;
        if (!app.InitInstance(arguments))
            return false;
        frame = app.MainFrame();
        return frame != nullptr;
    }

    // Waits until the project at path is open with its cell window and the
    // start-up the opening brings is over.
    bool OpensProject(const std::filesystem::path &path, int deadlineMs)
    {
        return real_driver::PumpUntil(
            [this, &path] {
                return app.ProjectPath() == path.string() && cells.IsCellWindowOpen()
                       && !frame->IsInitInProgress();
            },
            deadlineMs);
    }

    bool Settled() const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
               && ::GetMode() == 2;
    }

    // A second start of the program with these switches hands them over.
    void SecondStart(const std::vector<std::string> &switches)
    {
        CMyCommandLineInfo info;
        ParseCommandLine(info, switches);
        for (const instance::Frame &f : instance::ForwardingFrames(info))
            frame->OnChannelFrame(f.code, f.data);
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

// The sample open and its runs paced by the test: every pass is one
// monitoring period for the motion, the program's waits and timers. The
// driver's errors are watched from here on.
class PacedSampleTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_EQ(OpenSample(), "");
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "opening the sample";
        driver::SetMonitorManualPacing(true);
        platform::TickClock::global().setManual(true);
        errors.Start();
    }
    void TearDown() override
    {
        if (frame && frame->IsBusy())
            frame->OnStop();
        for (int i = 0; i < 10; ++i)
            real_driver::Pass();
        platform::TickClock::global().setManual(false);
        driver::SetMonitorManualPacing(false);
        errors.Stop();
    }

    // Where the robot's joints stand, as the driver has them.
    static std::array<int32_t, 8> Joints()
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        std::array<int32_t, 8> out{};
        std::copy(joints, joints + 8, out.begin());
        return out;
    }

    // The driver's impact reports so far, and the boxes that said
    // "Collision! The robot stopped.".
    size_t Collisions() const
    {
        constexpr int32_t kCollision = 302;
        const std::vector<int32_t> codes = errors.Codes();
        return size_t(std::count(codes.begin(), codes.end(), kCollision));
    }
    size_t CollisionBoxes() const
    {
        const std::string text = g_iniService->GetText("ApplicationErrors", "CollisiontMes");
        const std::vector<std::string> shown = boxes.texts();
        return size_t(std::count(shown.begin(), shown.end(), text));
    }

    real_driver::ErrorWatch errors;
};
