#pragma once
// The shipped program with a copy of the shipped sample against the
// controller simulator on loopback: the installation pointed at it as a user
// sets it up, the sample opened in simulation from the command line and
// taken on-line by a second start. Needs a display with OpenGL for the
// sample's 3D cell window.
#include "SampleSession.h"
#include "YaskawaOnLoopback.h"

#include <filesystem>
#include <functional>
#include <string>

// Controller: the simulator with the link's time limits of the test, made
// before the program and gone after it.
template <typename Controller = ControllerOnLoopback>
class SampleOnLoopback : public ::testing::Test, protected Controller, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_TRUE(this->started);
        ASSERT_TRUE(SetUpDataFolders(folders));
        ASSERT_TRUE(UseControllerOnLoopback(folders));
        namespace fs = std::filesystem;
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(fs::path(folders.project) / "Sample", copy, fs::copy_options::recursive);
        sample = (copy / "Sample.WS").string();
    }

    // "kestrane /S /L:<sample>": the sample open in simulation, its cell shown.
    void OpenSampleInSimulation(int deadlineMs)
    {
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/L:" + sample}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::PumpUntil(
            [this] {
                view = app.Programs()->GetProgramView();
                return view && !view->Lines().empty() && cells.IsCellWindowOpen() && Settled();
            },
            deadlineMs))
            << "the sample did not open in simulation: " << ::testing::PrintToString(boxes.texts())
            << ", view " << (view != nullptr) << ", cell " << cells.IsCellWindowOpen()
            << ", init " << frame->IsInitInProgress() << ", busy " << frame->IsBusy()
            << ", homed " << frame->IsRobotHomed() << ", mode " << ::GetMode();
    }

    // Then a second start with /O, its questions answered with their
    // default; done once the start has ended and `onLine` holds.
    void GoOnLine(const std::function<bool()> &onLine, int deadlineMs)
    {
        SecondStart({"/O"});
        ASSERT_TRUE(real_driver::PumpUntil(
            [&] { return !frame->IsInitInProgress() && !frame->IsBusy() && onLine(); },
            deadlineMs))
            << "not on-line; mode " << ::GetMode() << ", boxes "
            << ::testing::PrintToString(boxes.texts());
    }

    DataFolders folders;
    std::string sample;
};
