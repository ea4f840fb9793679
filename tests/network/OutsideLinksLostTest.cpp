// A KRC or Fanuc controller that goes away, or asks for what the program
// does not have, while a program waits for its report: the shipped program
// in simulation, the controller simulator on loopback. A lost controller
// stops the run at its wait, never lets it go on as if the controller had
// reported, and the user is told once; what the lost connection cut short
// does not spoil the next one; an unknown subroutine is reported.
#include "../common/ShippedProgramTest.h"
#include "../programs/ProgramLineBuilder.h"

#include "FanucSimulator.h"
#include "KrcSimulator.h"
#include "network/FanucLink.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/NeighbourServices.h"
#include "shell/OutsideServices.h"

#include <algorithm>

namespace {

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

class LostControllerTest : public ShippedProgramTest,
                           public ::testing::WithParamInterface<LostCase>
{
protected:
    LostControllerTest()
        : ShippedProgramTest({.project = ShippedProgram::Project::New, .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }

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
    ASSERT_TRUE(PumpUntil([&] {
        return Neighbours().isOutsideControllerConnected(c.link) && peer.hasConnection();
    }));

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
    ASSERT_TRUE(PumpUntil(
        [&] { return !Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc); }));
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

} // namespace
