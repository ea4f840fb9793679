// A program run on-line while the controller answers late: the controller
// simulator on loopback delays every line it sends, so the link's waits pump
// the window. The program's steps that come due meanwhile must not start
// inside such a wait, where their own waits for the controller cannot end.
#include "SampleSession.h"
#include "../common/KeepGlDriversLoaded.h"
#include "../programs/ProgramLineBuilder.h"
#include "YaskawaOnLoopback.h"

#include "link/Tandrix32.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

#include <filesystem>
#include <string>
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

class YaskawaSlowProgramTest : public ::testing::Test,
                               protected LateControllerOnLoopback,
                               protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL())
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_TRUE(started);
        DataFolders folders;
        ASSERT_TRUE(SetUpDataFolders(folders));
        ASSERT_TRUE(UseControllerOnLoopback(folders));
        namespace fs = std::filesystem;
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(fs::path(folders.project) / "Sample", copy, fs::copy_options::recursive);
        sample = (copy / "Sample.WS").string();
    }
    void TearDown() override
    {
        sim.setReplyDelay(0);
        if (frame && !frame->IsClosing() && frame->IsBusy())
            frame->OnStop();
        Pump(100);
        // As the program's exit does, while the controller still answers: the
        // next test's start must not begin by ending this link.
        ::CloseControllerConnection();
    }

    std::string sample;
};

} // namespace

// The sample open and on-line; then, with the controller answering late,
// a program reads two controller variables, each after a short wait whose
// end comes due while the link waits for a line. Both values arrive, and
// no box says the controller could not be read.
TEST_F(YaskawaSlowProgramTest, ControllerVariablesAreReadWhileTheControllerAnswersLate)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/L:" + sample}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil(
        [this] {
            view = app.Programs()->GetProgramView();
            return view && !view->Lines().empty() && cells.IsCellWindowOpen() && Settled();
        },
        kDeadlineMs))
        << "the sample did not open: " << ::testing::PrintToString(boxes.texts());

    // A second start with /O; control on and the positions sent (Yes, Yes).
    CMyCommandLineInfo info;
    ParseCommandLine(info, {"/O"});
    for (const instance::Frame &f : instance::ForwardingFrames(info))
        frame->OnChannelFrame(f.code, f.data);
    ASSERT_TRUE(PumpUntil(
        [this] {
            return !frame->IsInitInProgress() && !frame->IsBusy() && ::GetMode() == 1
                   && sim.servoOn();
        },
        kDeadlineMs))
        << "not on-line; mode " << ::GetMode() << ", boxes "
        << ::testing::PrintToString(boxes.texts());
    boxes.boxes.clear();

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
