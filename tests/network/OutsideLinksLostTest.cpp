// A KRC or Fanuc controller that goes away, or asks for what the program
// does not have, while a program waits for its report: the shipped program
// in simulation, the controller simulator on loopback. A lost controller
// stops the run at its wait, never lets it go on as if the controller had
// reported, and the user is told once; what the lost connection cut short
// does not spoil the next one; an unknown subroutine is reported. A Fanuc
// controller that answers late is waited for, up to the program's limits,
// and a Stop or Control Off during that wait ends the run cleanly.
#include "../common/ShippedProgramTest.h"
#include "../programs/ProgramLineBuilder.h"

#include "FanucSimulator.h"
#include "KrcSimulator.h"
#include "network/FanucLink.h"
#include "platform/core/TickClock.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/NeighbourServices.h"
#include "shell/OutsideServices.h"

#include <algorithm>
#include <functional>
#include <cstdint>

namespace {

using real_driver::Pass;
using real_driver::Passes;
using real_driver::PassUntil;
using real_driver::PumpUntil;
using testing_programs::Line;

constexpr int kSetVariable = 48;
constexpr int kEndProgram = 95;

struct LostCase
{
    const char *name;
    OutsideLink link;
    int pickOrPlace;
    int waitNotification;
    const char *lostKey; // the box of a dropped connection
};

class LostControllerTest : public ShippedProgramTest, public ::testing::WithParamInterface<LostCase>
{
protected:
    LostControllerTest()
        : ShippedProgramTest({.project = ShippedProgram::Project::New,
                              .pacedDriver = true,
                              .forgetStartBoxes = true})
    {}

    OutsideServices outside; // as main() makes it
};

TEST_P(LostControllerTest, AControllerLostDuringItsTaskStopsTheRunAtItsWait)
{
    const LostCase &c = GetParam();
    const bool krcCase = c.link == OutsideLink::Krc;
    peers::KrcSimulator krc;
    peers::FanucSimulator fanuc;
    ASSERT_TRUE(krcCase ? krc.start() : fanuc.start());
    peers::ScriptedTcpPeer &peer = krcCase ? static_cast<peers::ScriptedTcpPeer &>(krc)
                                           : static_cast<peers::ScriptedTcpPeer &>(fanuc);
    // The task is taken (the Fanuc echoes it and reports its start), and
    // then the controller is gone before it finished.
    if (krcCase)
        krc.setNoticeCodes({1});
    else
        fanuc.setReports({"START"});
    MainIniSettings &s = g_iniService->Settings();
    (krcCase ? s.krcSupport : s.fanucSupport) = 1;
    (krcCase ? s.krcIpAddress : s.fanucIpAddress) = "127.0.0.1";
    (krcCase ? s.krcIpPort : s.fanucIpPort) = peer.port();
    Neighbours().connectOutsideController(c.link, frame);
    ASSERT_TRUE(PumpUntil(
        [&] { return Neighbours().isOutsideControllerConnected(c.link) && peer.hasConnection(); }));

    frame->SetLevel(3, 0);
    Load({Line(kSetVariable, {"N", "0"}),
          Line(c.pickOrPlace, {"7", "3", "12", "GET", "0", "0", "5"}),
          Line(c.waitNotification, {"2", "30"}), Line(kSetVariable, {"N", "1"}),
          Line(kEndProgram)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([&] { return view->GetCurrentLine() == 2 || RunEnded(); }))
        << "the run did not reach its wait";
    ASSERT_EQ(view->GetCurrentLine(), 2) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(view->IsRunning());

    peer.dropConnection();
    ASSERT_TRUE(PassUntil([&] { return RunEnded(); })) << "the run did not end";
    int32_t n = -1;
    int32_t index = 0;
    ASSERT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 0) << "the run went on past the wait as if the controller had reported";
    EXPECT_EQ(view->GetCurrentLine(), 2);
    const std::string lost = g_iniService->GetText("ApplicationErrors", c.lostKey);
    const std::vector<std::string> texts = boxes.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), lost), 1) << ::testing::PrintToString(texts);
    Neighbours().disconnectOutsideController(c.link);
}

// A Fanuc report cut by the lost connection is no part of what the next
// connection brings: after a reconnect the task runs as it would at first.
TEST_F(LostControllerTest, AFanucReportCutByALostConnectionIsNotPartOfTheNextOne)
{
    peers::FanucSimulator fanuc;
    ASSERT_TRUE(fanuc.start());
    fanuc.setReports({"START"});
    MainIniSettings &s = g_iniService->Settings();
    s.fanucSupport = 1;
    s.fanucIpAddress = "127.0.0.1";
    s.fanucIpPort = fanuc.port();
    const auto connect = [&] {
        Neighbours().connectOutsideController(OutsideLink::Fanuc, frame);
        return PumpUntil([&] {
            return Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)
                   && fanuc.hasConnection();
        });
    };
    ASSERT_TRUE(connect());
    ASSERT_TRUE(fanuc.write("FINI"));
    ASSERT_TRUE(PumpUntil([&] { return !FanucLink::Instance().PendingText().empty(); }));
    fanuc.dropConnection();
    ASSERT_TRUE(
        PumpUntil([&] { return !Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc); }));
    ASSERT_TRUE(connect());
    boxes.boxes.clear();

    frame->SetLevel(3, 0);
    Load({Line(kSetVariable, {"N", "0"}), Line(310, {"7", "3", "12", "GET", "0", "0", "5"}),
          Line(311, {"1", "30"}), Line(kSetVariable, {"N", "1"}), Line(kEndProgram)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([&] { return RunEnded(); })) << "the run did not end";
    int32_t n = -1;
    int32_t index = 0;
    ASSERT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 1) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    Neighbours().disconnectOutsideController(OutsideLink::Fanuc);
}

// The KRC asks the program to run a subroutine it does not have: the user is
// told which one, and the task still ends when the controller reports.
TEST_F(LostControllerTest, AKrcAskingForAnUnknownSubroutineIsReported)
{
    peers::KrcSimulator krc;
    ASSERT_TRUE(krc.start());
    MainIniSettings &s = g_iniService->Settings();
    s.krcSupport = 1;
    s.krcIpAddress = "127.0.0.1";
    s.krcIpPort = krc.port();
    Neighbours().connectOutsideController(OutsideLink::Krc, frame);
    ASSERT_TRUE(PumpUntil([&] {
        return Neighbours().isOutsideControllerConnected(OutsideLink::Krc) && krc.hasConnection();
    }));
    frame->SetLevel(3, 0);
    Load({Line(kSetVariable, {"N", "0"}), Line(300, {"7", "3", "12", "GET", "0", "0", "5"}),
          Line(301, {"2", "30"}), Line(kSetVariable, {"N", "1"}), Line(kEndProgram)});
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(PassUntil([&] { return view->GetCurrentLine() == 2 || RunEnded(); }));
    ASSERT_TRUE(krc.write(peers::KrcSimulator::RunSubroutine(7, "NOSUCH")));
    std::string expected = g_iniService->GetText("ApplicationErrors", "KRCCallUnknownSubroutine");
    expected.replace(expected.find("%s"), 2, "NOSUCH");
    ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }))
        << "the user was not told of the unknown subroutine";
    ASSERT_TRUE(krc.write(peers::KrcSimulator::Notice("PickOrPlace", 7, 2)));
    ASSERT_TRUE(PassUntil([&] { return RunEnded(); })) << "the run did not end";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{expected});
    int32_t n = -1;
    int32_t index = 0;
    ASSERT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 1);
    Neighbours().disconnectOutsideController(OutsideLink::Krc);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, LostControllerTest,
    ::testing::Values(LostCase{"Krc", OutsideLink::Krc, 300, 301, "NoResponseKRC"},
                      LostCase{"Fanuc", OutsideLink::Fanuc, 310, 311, "NoResponseFanuc"}),
    [](const ::testing::TestParamInfo<LostCase> &info) { return std::string(info.param.name); });

// A Fanuc controller that takes its time: the program's clock is the test's.
class LateFanucTest : public LostControllerTest
{
protected:
    void SetUp() override
    {
        LostControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(fanuc.start());
        fanuc.setReports({"START", "FINISH"});
        fanuc.holdAnswers(true);
        MainIniSettings &s = g_iniService->Settings();
        s.fanucSupport = 1;
        s.fanucIpAddress = "127.0.0.1";
        s.fanucIpPort = fanuc.port();
        Neighbours().connectOutsideController(OutsideLink::Fanuc, frame);
        ASSERT_TRUE(PumpUntil([&] {
            return Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)
                   && fanuc.hasConnection();
        }));
        platform::TickClock::global().setManual(true);
        frame->SetLevel(3, 0);
        // A task for the controller, then its FINISH (2) within 30 s.
        Load({Line(kSetVariable, {"N", "0"}), Line(310, {"7", "3", "12", "GET", "0", "0", "5"}),
              Line(311, {"2", "30"}), Line(kSetVariable, {"N", "1"}), Line(kEndProgram)});
    }
    void TearDown() override
    {
        LostControllerTest::TearDown();
        platform::TickClock::global().setManual(false);
        Neighbours().disconnectOutsideController(OutsideLink::Fanuc);
    }
    // Driver passes, each moving the program's clock on by the driver's
    // period, until the clock reads until; false as soon as the run leaves
    // line or a box comes. The peer answers on wall time: what the program
    // waits for is delivered with the clock standing (Deliver).
    bool WaitsAt(int line, int64_t until)
    {
        while (Now() < until) {
            Pass();
            if (!view->IsRunning() || view->GetCurrentLine() != line || !boxes.boxes.empty())
                return false;
        }
        return true;
    }
    static int64_t Now() { return platform::TickClock::global().nowMs(); } // [ms]
    // The run started; its task is with the controller, which holds its answers.
    bool Started()
    {
        return frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE)
               && PumpUntil([&] { return fanuc.heldAnswers() == 3 || RunEnded(); })
               && fanuc.heldAnswers() == 3;
    }
    // Held answers out, taken by the link before the program's clock moves
    // on: the wait sees them at its next look.
    bool Deliver(size_t count, const std::function<bool()> &taken)
    {
        return fanuc.releaseAnswers(count) && PumpUntil(taken);
    }
    FanucLink &Link() { return FanucLink::Instance(); }
    int32_t N()
    {
        int32_t n = -1;
        int32_t index = 0;
        EXPECT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
        return n;
    }
    static constexpr const char *kTask = "GET,7,3,12,0,0,5;";
    peers::FanucSimulator fanuc;
};

TEST_F(LateFanucTest, ALateControllerIsWaitedForUpToTheLimits)
{
    struct Delay
    {
        int acknowledge; // [ms] behind the task
        int report;      // [ms] behind the echo
    };
    // Two seconds late, and just short of each limit (60 s for the echo,
    // the line's 30 s for the report).
    for (const Delay &late : {Delay{2000, 2000}, Delay{59900, 29900}}) {
        SCOPED_TRACE(std::to_string(late.acknowledge) + " ms, " + std::to_string(late.report)
                     + " ms late");
        fanuc.clearReceived();
        Load(view->Lines());
        const int64_t start = Now();
        ASSERT_TRUE(Started()) << ::testing::PrintToString(boxes.texts());
        EXPECT_TRUE(WaitsAt(1, start + late.acknowledge))
            << "left the task's line after " << Now() - start << " ms at " << view->GetCurrentLine()
            << ", boxes " << ::testing::PrintToString(boxes.texts());
        ASSERT_TRUE(Deliver(1, [&] { return Link().ExpectedReplies() == 0; })); // the echo
        const int64_t echoed = Now();
        ASSERT_TRUE(PassUntil([&] { return view->GetCurrentLine() == 2 || RunEnded(); }));
        EXPECT_TRUE(WaitsAt(2, echoed + late.report))
            << "left the wait after " << Now() - echoed << " ms at " << view->GetCurrentLine()
            << ", boxes " << ::testing::PrintToString(boxes.texts());
        ASSERT_TRUE(Deliver(2, [&] { return Link().NotificationCount() == 2; }));
        ASSERT_TRUE(PassUntil([&] { return RunEnded(); })) << "the run did not end";
        EXPECT_EQ(N(), 1) << "a reply was lost";
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        EXPECT_EQ(fanuc.received(), std::string(kTask) + "\r\n") << "sent more than once";
    }
}

TEST_F(LateFanucTest, AStopDuringTheWaitEndsTheRunAndTheLateRepliesSpoilNothing)
{
    struct StopCase
    {
        const char *name;
        int command;
        int line; // the line waiting when it comes
    };
    for (const StopCase &c : {StopCase{"Stop at the echo", cmd::IDM_STOP, 1},
                              StopCase{"Stop at the report", cmd::IDM_STOP, 2},
                              StopCase{"Control Off at the echo", cmd::IDM_CONTROL_OFF, 1},
                              StopCase{"Control Off at the report", cmd::IDM_CONTROL_OFF, 2}}) {
        SCOPED_TRACE(c.name);
        fanuc.holdAnswers(true);
        const size_t sentBefore = fanuc.commands().size();
        boxes.boxes.clear();
        Load(view->Lines());
        ASSERT_TRUE(Started()) << ::testing::PrintToString(boxes.texts());
        if (c.line == 2) {
            ASSERT_TRUE(Deliver(1, [&] { return Link().ExpectedReplies() == 0; }));
            ASSERT_TRUE(PassUntil([&] { return view->GetCurrentLine() == 2 || RunEnded(); }));
        }
        ASSERT_TRUE(WaitsAt(c.line, Now() + 2000)) << ::testing::PrintToString(boxes.texts());
        ASSERT_TRUE(frame->Router().execute(c.command));
        ASSERT_TRUE(PassUntil([&] { return RunEnded(); })) << "the run did not end";
        EXPECT_EQ(N(), 0) << "the run went on past its wait";
        // The late replies of the stopped task come in now: no box, no run.
        const size_t late = fanuc.heldAnswers();
        ASSERT_TRUE(Deliver(
            late, [&] { return Link().ExpectedReplies() == 0 && Link().NotificationCount() == 2; }))
            << Link().ExpectedReplies() << " echoes awaited, " << Link().NotificationCount()
            << " reports";
        Passes(50);
        EXPECT_TRUE(RunEnded());
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        // A new run whose controller answers is not thrown off by them.
        Load(view->Lines());
        ASSERT_TRUE(Started());
        ASSERT_TRUE(Deliver(
            3, [&] { return Link().ExpectedReplies() == 0 && Link().NotificationCount() == 2; }));
        ASSERT_TRUE(PassUntil([&] { return RunEnded(); })) << "the next run did not end";
        EXPECT_EQ(N(), 1);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        // The stopped task and the new one, each sent once.
        const std::vector<std::string> all = fanuc.commands();
        const std::vector<std::string> sent(all.begin() + std::ptrdiff_t(sentBefore), all.end());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::string(kTask)), 2)
            << ::testing::PrintToString(sent);
    }
}

} // namespace
