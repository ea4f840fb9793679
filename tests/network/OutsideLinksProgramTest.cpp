// The outside controllers follow the control state that a program's Control
// On and Control Off lines set: the application as it starts, the real driver
// in simulation, the KRC and Fanuc controller simulators on loopback.
#include "../mainframe/RealDriverPacing.h"
#include "../programs/ProgramLineBuilder.h"
#include "FrameTestSupport.h"

#include "FanucSimulator.h"
#include "KrcSimulator.h"
#include "driver/MonitorThread.h"
#include "network/KrcXml.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/NeighbourServices.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

namespace {

using real_driver::PassUntil;
using real_driver::PumpUntil;
using testing_programs::Line;

constexpr int kControlOn = 24;
constexpr int kControlOff = 25;
constexpr int kEndProgram = 95;

class CloseDriverAtExit : public ::testing::Environment
{
public:
    // Runs once, after the last test of the whole binary has finished, so the driver that the test
    // leaves open is closed before the process ends.
    void TearDown() override { ::CloseVTLK(); }
};
// The registration has to happen during static initialisation, before the tests are run, and the
// variable exists to make that call. googletest takes ownership of the object and deletes it, so
// nothing here may.
[[maybe_unused]] ::testing::Environment *const g_closeDriver =
    ::testing::AddGlobalTestEnvironment(new CloseDriverAtExit);

TEST(OutsideLinksProgram, ControlLinesSendTheControlStateToBothControllers)
{
    widgetApp();
    HermeticHome home;
    BoxRecorder boxes;
    peers::KrcSimulator krc;
    peers::FanucSimulator fanuc;
    // Both simulators must be listening before their port() values are copied into the settings
    // below.
    ASSERT_TRUE(krc.start());
    ASSERT_TRUE(fanuc.start());
    // As the program's main() makes them.
    OperationServices operations;
    OutsideServices outside;
    CKestraneApp app;
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    CMainFrame *frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start in simulation";
    MainIniSettings &s = g_iniService->Settings();
    s.krcSupport = 1;
    s.krcIpAddress = "127.0.0.1";
    s.krcIpPort = krc.port();
    s.fanucSupport = 1;
    s.fanucIpAddress = "127.0.0.1";
    s.fanucIpPort = fanuc.port();
    Neighbours().connectOutsideController(OutsideLink::Krc, frame);
    Neighbours().connectOutsideController(OutsideLink::Fanuc, frame);
    // A connection has two ends, and both are waited for: the link reporting itself connected and
    // the simulator holding the accepted socket.
    ASSERT_TRUE(PumpUntil([&] {
        return Neighbours().isOutsideControllerConnected(OutsideLink::Krc)
               && Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)
               && krc.hasConnection() && fanuc.hasConnection();
    }));
    // Boxes raised during start-up and connecting are forgotten here, so the empty list expected
    // at the end speaks for the run alone.
    boxes.boxes.clear();

    app.OnNewProject();
    CProgramView *view = app.Programs()->GetProgramView();
    ASSERT_NE(view, nullptr);
    frame->SetLevel(3, 0);
    view->Lines() = {Line(kControlOn), Line(kControlOff), Line(kEndProgram)};
    view->OnUpdate();
    view->SetCurrentLine(0);
    // Manual pacing is on before the run starts, and PassUntil then carries the run to its end.
    driver::SetMonitorManualPacing(true);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    const bool ended = PassUntil([&] { return !frame->IsBusy() && !view->IsRunning(); });
    // Socket data may arrive in pieces, so the wait goes by amount: two KRC requests, and for
    // Fanuc 20 characters, since "CONTROL,1;" and "CONTROL,0;" are 10 each.
    const bool arrived = PumpUntil([&] {
        return krc.requests().size() >= 2 && fanuc.received().size() >= 20;
    });
    // The pacing is switched back before the two results are asserted, because a failing
    // ASSERT_TRUE returns from the test at once and would leave it manual.
    driver::SetMonitorManualPacing(false);
    ASSERT_TRUE(ended) << "the run did not end; at line " << view->GetCurrentLine();
    ASSERT_TRUE(arrived) << "KRC: " << krc.received() << "\nFanuc: " << fanuc.received();
    // The whole received text is compared, so a repeated, additional or swapped request fails as
    // well as a missing one.
    EXPECT_EQ(krc.received(),
              krcxml::FormatControl("Control", 1) + krcxml::FormatControl("Control", 0));
    EXPECT_EQ(fanuc.received(), "CONTROL,1;CONTROL,0;");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    Neighbours().disconnectOutsideController(OutsideLink::Krc);
    Neighbours().disconnectOutsideController(OutsideLink::Fanuc);
}

} // namespace
