#pragma once
// A test fixture of the shipped program as a user starts it ("kestrane /S":
// the real driver in simulation) in a hermetic home, with every message box
// recorded; what the tests of the main window need beyond that start (the
// services made before the application, the window shown or hidden, a
// project, taught points, a driver paced by the test) are its parameters.
#include "tests/mainframe/FrameTestSupport.h"
#include "tests/mainframe/RealDriverPacing.h"

#include "driver/MonitorThread.h"
#include "driver/ZR700.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <filesystem>
#include <optional>
#include <utility>

// What a test needs of the program beyond its start.
struct ShippedProgram
{
    enum class Window {
        AsStarted,
        Shown,  // shown and active, for keys
        Hidden, // a 3D control without a display is made and opened, never painted
    };
    enum class Project {
        None,
        New,    // a new project, its program view at hand
        Sample, // a copy of the installed sample, opened, its 3D cell window open
    };
    // Services that main() makes before the application.
    bool operationWindows = true;
    bool cellWindows = false;
    Window window = Window::AsStarted;
    Project project = Project::None;
    // Every command of a program offered (level 3), the positions defined as
    // a new positions document does, point 1 where the robot stands and point
    // 2 five degrees round the base from it. Needs a new project.
    bool twoPoints = false;
    // From the start on each real_driver::Pass() is one pass of the driver,
    // whatever the machine's load; a run still going at the end is stopped.
    bool pacedDriver = false;
    // `boxes` holds only what comes after the start; else the start's too.
    bool forgetStartBoxes = false;
};

namespace shipped_program_detail {

// Made before the application, in this order, as main() makes them.
struct Services
{
    explicit Services(const ShippedProgram &wanted)
    {
        if (wanted.operationWindows)
            operations.emplace();
        if (wanted.cellWindows)
            cells.emplace();
    }
    HermeticHome home;
    BoxRecorder boxes;
    std::optional<OperationServices> operations;
    std::optional<CellServices> cells;
};

} // namespace shipped_program_detail

class ShippedProgramTest : public ::testing::Test, protected shipped_program_detail::Services
{
protected:
    explicit ShippedProgramTest(ShippedProgram wanted = {})
        : Services(wanted)
        , m_wanted(wanted)
    {
    }

    void SetUp() override
    {
        namespace fs = std::filesystem;
        using real_driver::PumpUntil;
        widgetApp();
        AllowModalLoops(); // a frame closed by an earlier test ended them
        real_driver::ForgetEarlierStarts();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }))
            << "the driver did not start in simulation";
        if (m_wanted.forgetStartBoxes)
            boxes.boxes.clear();
        if (m_wanted.window == ShippedProgram::Window::Shown) {
            frame->show();
            frame->activateWindow();
            Pump(50);
        } else if (m_wanted.window == ShippedProgram::Window::Hidden) {
            frame->hide();
        }
        if (m_wanted.project == ShippedProgram::Project::New) {
            app.OnNewProject();
            view = app.Programs()->GetProgramView();
            ASSERT_NE(view, nullptr);
        } else if (m_wanted.project == ShippedProgram::Project::Sample) {
            const fs::path installed = app.Folders().project + "Sample";
            const fs::path copy = fs::path(home.path()) / "work" / "Sample";
            fs::create_directories(copy.parent_path());
            fs::copy(installed, copy, fs::copy_options::recursive);
            ASSERT_EQ(app.OpenProject((copy / "Sample.WS").string()), 1)
                << ::testing::PrintToString(boxes.texts());
            ASSERT_TRUE(PumpUntil([this] {
                return Settled() && (!cells || cells->IsCellWindowOpen());
            })) << "the project's cell window did not open";
        }
        if (m_wanted.twoPoints) {
            ASSERT_NE(view, nullptr) << "points are taught in a new project";
            frame->SetLevel(3, 0);
            app.DefineVectors(nullptr, nullptr);
        }
        if (m_wanted.pacedDriver)
            driver::SetMonitorManualPacing(true);
        if (m_wanted.twoPoints) {
            ASSERT_EQ(::Here("LDRXA", 1, 0), 1) << ::testing::PrintToString(boxes.texts());
            const int32_t offsets[5] = {5000, 0, 0, 0, 0}; // [1/1000 degree]
            ASSERT_EQ(::SetJoints("LDRXA", 2, offsets, 5, 0x7FFF), 1);
        }
    }

    void TearDown() override
    {
        if (!m_wanted.pacedDriver)
            return;
        if (frame && frame->IsBusy())
            frame->OnStop();
        // A busy state a test set itself, without a run.
        if (frame && frame->IsBusy())
            frame->SetBusy(false);
        real_driver::Passes(10);
        driver::SetMonitorManualPacing(false);
    }

    // Started in simulation, homed, and not busy.
    bool Settled() const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
               && ::GetMode() == 2;
    }

    // The lines in the program view, from its first line.
    void Load(ProgramLineList lines)
    {
        view->Lines() = std::move(lines);
        view->OnUpdate();
        view->SetCurrentLine(0);
    }

    bool RunEnded() const { return !frame->IsBusy() && !view->IsRunning(); }

    CKestraneApp app;
    CMainFrame *frame = nullptr;
    CProgramView *view = nullptr; // with a new project

private:
    ShippedProgram m_wanted;
};
