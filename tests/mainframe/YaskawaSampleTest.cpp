// The shipped program on-line with the Yaskawa controller: the controller
// simulator serves the controller's Ethernet server on loopback, and the
// shipped sample project (with its cell, whose hardware set-up starts the
// driver again) is opened and run as a user does it, from the command line
// and from a second start.
#include "SampleOnLoopback.h"
#include "../common/KeepGlDriversLoaded.h"

#include "cell3d/CellWindow.h"
#include "link/Tandrix32.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using real_driver::PumpUntil;

// Generous: a real socket peer on a machine that may be loaded. [ms]
constexpr int kDeadlineMs = 45000;


class YaskawaSampleTest : public SampleOnLoopback<>
{
protected:
    void SetUp() override
    {
        SampleOnLoopback::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The controller's resident jobs, which every connection downloads.
        for (const char *job :
             {"MOVE_JOINT", "MOVE_LINEAR", "MOVE_CIRCULAR", "SET_DIGITAL_OUTPUT", "MOVE_LSB",
              "MOVE_JOINT_ROBOT", "MOVE_JOINT_ALL", "MOVE_LINEAR_ROBOT", "MOVE_CIRCULAR_ROBOT",
              "MANAGER", "MANAGER1", "RT_TST"}) {
            std::ofstream(folders.data + job + ".JBI", std::ios::binary)
                << "/JOB\r\n//NAME " << job << "\r\nNOP\r\nEND\r\n";
        }
    }

    void TearDown() override
    {
        if (frame && !frame->IsClosing() && frame->IsBusy())
            frame->OnStop();
        Pump(100);
    }

    bool OnLineEverywhere()
    {
        return ::GetMode() == 1 && frame->Router().refresh(cmd::IDM_ONLINE).checked
               && !frame->Router().refresh(cmd::IDM_SIMULATION).checked
               && frame->StatusText(2) == g_iniService->GetText("ApplicationStrings", "OnLine");
    }
    bool SimulationEverywhere()
    {
        return ::GetMode() == 2 && frame->Router().refresh(cmd::IDM_SIMULATION).checked
               && !frame->Router().refresh(cmd::IDM_ONLINE).checked
               && frame->StatusText(2) == g_iniService->GetText("ApplicationStrings", "Simul");
    }

    // The first line that moves the robot to a position.
    static int FirstMotionLine(const CProgramView &program)
    {
        const ProgramLineList &lines = program.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].active && lines[i].code == 5)
                return int(i);
        return -1;
    }
};

// "kestrane /O /L:<sample>" with MOVE_JOINT.JBI cut short and MANAGER.JBI
// empty: neither is sent, one box names both, and the start goes on with the
// project the command line names; the manager job that then cannot run adds
// no second box for the same failure.
TEST_F(YaskawaSampleTest, DamagedJobFilesAtAnOnLineStartKeepTheProjectOfTheStart)
{
    std::ofstream(folders.data + "MOVE_JOINT.JBI", std::ios::binary | std::ios::trunc)
        << "/JOB\r\n//NAME MOVE_JOINT\r\nNOP\r\n";
    std::ofstream(folders.data + "MANAGER.JBI", std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O", "/L:" + sample}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil(
        [this] {
            return !frame->IsInitInProgress() && !frame->IsBusy() && OnLineEverywhere()
                   && app.ProjectPath() == sample && cells.IsCellWindowOpen();
        },
        kDeadlineMs))
        << "project " << app.ProjectPath() << ", mode " << ::GetMode() << ", boxes "
        << ::testing::PrintToString(boxes.texts());
    Pump(500);
    std::vector<std::string> controllerBoxes;
    for (const std::string &text : boxes.texts())
        if (text.rfind("(64)", 0) == 0)
            controllerBoxes.push_back(text);
    ASSERT_EQ(controllerBoxes.size(), 1u) << ::testing::PrintToString(boxes.texts());
    EXPECT_NE(controllerBoxes[0].find("MOVE_JOINT.JBI"), std::string::npos);
    EXPECT_NE(controllerBoxes[0].find("MANAGER.JBI"), std::string::npos);

    // The program closes as it would after a whole start.
    SecondStart({"/C"});
    EXPECT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
}

// "kestrane /O /R:<sample>": the program goes on-line, opens the sample,
// whose cell starts the controller again with its hardware; the end of that
// start-up ends its wait, and the run starts on-line.
TEST_F(YaskawaSampleTest, OnLineWithTheSampleEndsItsStartUpAndRunsTheProject)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O", "/R:" + sample}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil(
        [this] {
            view = app.Programs()->GetProgramView();
            return view && view->IsRunning();
        },
        kDeadlineMs))
        << "the run did not start; init wait: " << frame->IsInitInProgress()
        << ", mode: " << ::GetMode() << ", boxes: " << ::testing::PrintToString(boxes.texts());
    EXPECT_FALSE(frame->IsInitInProgress());
    EXPECT_TRUE(OnLineEverywhere()) << "mode " << ::GetMode() << ", status pane "
                                    << frame->StatusText(2);
    EXPECT_TRUE(cells.IsCellWindowOpen());
    EXPECT_TRUE(PumpUntil([&] { return !sim.startedMoves().empty(); }, kDeadlineMs))
        << "the run moved nothing on the controller; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A peer that answers the on-line start in bytes of no controller's answer
// was said "not to respond", which sends the user to cables and a controller
// that is not there: it is said to have answered, but not in the controller's
// protocol, naming it, and the program goes on in simulation. A controller
// that gives no answer at all is said to give none, naming it too.
TEST_F(YaskawaSampleTest, APeerAnsweringOutsideTheProtocolIsNamedNotCalledSilent)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleInSimulation(kDeadlineMs));
    const std::string foreign = [&] {
        std::string text = g_iniService->GetText("ApplicationErrors", "ForeignAnswerZR700");
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, "127.0.0.1:" + std::to_string(sim.serverPort()));
        return "(63)  " + text;
    }();
    // How long the silent one was waited for depends on the link's limits.
    const std::string silent = [&] {
        std::string text = g_iniService->GetText("ApplicationErrors", "NoReachZR700");
        text.resize(text.find("%s"));
        return "(63)  " + text + "no answer from 127.0.0.1:" + std::to_string(sim.serverPort())
               + " within ";
    }();
    struct Case
    {
        peers::SimFault fault;
        std::string box; // for the silent peer, how the box begins
    };
    for (const Case &c : {Case{peers::SimFault::Garbage, foreign},
                          Case{peers::SimFault::Silence, silent}}) {
        SCOPED_TRACE(c.box);
        boxes.boxes.clear();
        sim.clearFaults();
        sim.injectFault(c.fault, 1000);
        SecondStart({"/O"});
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !boxes.texts().empty() && !frame->IsInitInProgress() && !frame->IsBusy()
                       && SimulationEverywhere();
            },
            kDeadlineMs))
            << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
        Pump(200);
        const std::vector<std::string> shown = boxes.texts();
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown[0].substr(0, c.box.size()), c.box);
        if (c.fault == peers::SimFault::Garbage) {
            EXPECT_EQ(shown[0], c.box);
        }
    }
}

// "kestrane /L:<sample>" a second time while the on-line start of that very
// project asks "The control is off. Switch it on?": once the questions were
// answered the project was opened again, the controller started again, and
// its questions came a second time. The project asked for is the one open.
TEST_F(YaskawaSampleTest, TheOpenProjectHandedOverDuringItsOnLineQuestionsIsNotOpenedAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleInSimulation(kDeadlineMs));
    const std::string controlOff = g_iniService->GetText("ApplicationStrings", "CoffWantCon");
    std::vector<std::string> asked;
    QByteArray reply;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        asked.push_back(r.text);
        if (r.text == controlOff && reply.isEmpty()) {
            CMyCommandLineInfo info;
            ParseCommandLine(info, {"/L:" + sample});
            for (const instance::Frame &f : instance::ForwardingFrames(info))
                reply = frame->OnChannelFrame(f.code, f.data);
            Pump(200);
        }
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    ASSERT_NO_FATAL_FAILURE(GoOnLine([this] { return OnLineEverywhere(); }, kDeadlineMs));
    // What the hand-over would have started once the questions were answered.
    Pump(2000);
    ASSERT_TRUE(PumpUntil(
        [&] { return !frame->IsInitInProgress() && !frame->IsBusy() && OnLineEverywhere(); },
        kDeadlineMs));
    // The fixture's recorder again, for what the end of the test shows.
    platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    EXPECT_EQ(reply, appmsg::CopyDataReply(1)) << "the second start heard \"refused\"";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), controlOff), 1)
        << ::testing::PrintToString(asked);
    EXPECT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);
    EXPECT_EQ(app.ProjectPath(), paths::FindExisting(sample));
}

// "kestrane /S /L:<sample>", on-line from a second start, Cycle past its
// first move; then a second start opens the sample again while the run goes
// on. The run stops with the old project: once the hand-over is taken, no
// move goes to the controller, during the hold's wait or after it.
TEST_F(YaskawaSampleTest, AProjectOpenedDuringAnOnLineRunStartsNoFurtherMove)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleInSimulation(kDeadlineMs));
    const int firstMove = FirstMotionLine(*view);
    ASSERT_GE(firstMove, 0);
    ASSERT_NO_FATAL_FAILURE(GoOnLine([this] { return OnLineEverywhere(); }, kDeadlineMs));
    boxes.boxes.clear();

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PumpUntil([&] { return view->GetCurrentLine() > firstMove; }, kDeadlineMs))
        << "the run stays at line " << view->GetCurrentLine();
    ASSERT_TRUE(view->IsRunning());

    const size_t handedOver = sim.commands().size();
    SecondStart({"/L:" + sample});
    ASSERT_TRUE(PumpUntil(
        [this] {
            view = app.Programs()->GetProgramView();
            return view && !view->IsRunning() && !frame->IsInitInProgress() && !frame->IsBusy()
                   && OnLineEverywhere() && sim.servoOn();
        },
        kDeadlineMs))
        << "the sample did not open again on-line; boxes "
        << ::testing::PrintToString(boxes.texts());
    const std::vector<std::string> sent = sim.commands();
    const auto move =
        std::find_if(sent.begin() + long(handedOver), sent.end(),
                     [](const std::string &c) { return c.rfind("LOADV 0,94,", 0) == 0; });
    EXPECT_EQ(move, sent.end()) << "a move started, " << (move - sent.begin() - long(handedOver))
                                << " requests after the hand-over";
}

// "kestrane /S /L:<sample>", then a second start with /O: both questions
// answered Yes, Cycle goes past its first move once the controller's move
// has ended. The controller then dies: the run stops, the user is told, the
// program is in simulation everywhere, and a second start with /C closes it.
TEST_F(YaskawaSampleTest, ALostControllerStopsTheOnLineCycleAndTheProgramCloses)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleInSimulation(kDeadlineMs));
    const int firstMove = FirstMotionLine(*view);
    ASSERT_GE(firstMove, 0);

    ASSERT_NO_FATAL_FAILURE(GoOnLine([this] { return OnLineEverywhere(); }, kDeadlineMs));
    // Control on, and the stored positions sent: both questions were asked
    // and answered with their default, Yes.
    EXPECT_EQ(boxes.boxes.size(), 2u) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(sim.servoOn());
    boxes.boxes.clear();

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(view->IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !sim.startedMoves().empty(); }, kDeadlineMs))
        << "no move reached the controller; at line " << view->GetCurrentLine();
    ASSERT_TRUE(PumpUntil([&] { return view->GetCurrentLine() > firstMove; }, kDeadlineMs))
        << "the run stays at line " << view->GetCurrentLine() << " after the controller's move";
    EXPECT_TRUE(view->IsRunning());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    sim.stop();
    const std::string lost =
        "(63)  " + g_iniService->GetText("ApplicationErrors", "NoResponseZR700");
    EXPECT_TRUE(PumpUntil(
        [&] {
            const auto shown = boxes.texts();
            return !view->IsRunning() && !frame->IsBusy() && SimulationEverywhere()
                   && std::find(shown.begin(), shown.end(), lost) != shown.end();
        },
        kDeadlineMs))
        << "running " << view->IsRunning() << ", busy " << frame->IsBusy() << ", mode "
        << ::GetMode() << ", status pane " << frame->StatusText(2) << ", boxes "
        << ::testing::PrintToString(boxes.texts());
    const std::vector<std::string> shown = boxes.texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), lost), 1) << ::testing::PrintToString(shown);

    boxes.boxes.clear();
    SecondStart({"/C"});
    EXPECT_TRUE(PumpUntil([&] { return frame->IsClosing(); }, kDeadlineMs))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The controller holds the robot at the sample's position 3 when the program
// starts on-line with the sample: the cell opens (and is reset when the
// cell's hardware has started the driver again) after the driver reported
// those joints, which do not change again. The 3D model stands where the
// robot is, not at home.
TEST_F(YaskawaSampleTest, AfterAnOnLineStartTheCellShowsTheRobotWhereTheControllerHasIt)
{
    const std::vector<long> position3 = {0, -898, 19996, 0, -42388, 0}; // [encoder counts]
    sim.setPulses(position3);
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O", "/L:" + sample}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    const auto driverJoints = [] {
        int32_t encoders[8] = {}, joints[8] = {}, pose[8] = {};
        ::GetCurrentPosition(&encoders, &joints, &pose);
        return std::vector<int32_t>(joints, joints + 6);
    };
    const auto atPosition3 = [&] {
        int32_t encoders[8] = {}, joints[8] = {}, pose[8] = {};
        return ::GetCurrentPosition(&encoders, &joints, &pose) == 1
               && std::equal(position3.begin(), position3.end(), encoders);
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !frame->IsInitInProgress() && !frame->IsBusy() && OnLineEverywhere()
                   && cells.IsCellWindowOpen() && atPosition3();
        },
        kDeadlineMs))
        << "not on-line at position 3; mode " << ::GetMode() << ", boxes "
        << ::testing::PrintToString(boxes.texts());
    const std::vector<int32_t> joints = driverJoints();
    ASSERT_NE(joints, std::vector<int32_t>(6, 0)) << "position 3 is not the home pose";
    const auto modelJoints = [this] {
        const auto &j = cells.MainCellFrame()->Document().Control().Joints();
        std::vector<int32_t> out;
        for (double value : j)
            out.push_back(int32_t(std::lround(value * 1000))); // [1/1000 degree]
        return out;
    };
    EXPECT_TRUE(PumpUntil([&] { return modelJoints() == joints; }, 5000))
        << "the cell shows " << ::testing::PrintToString(modelJoints()) << ", the driver has "
        << ::testing::PrintToString(joints);
}

} // namespace
