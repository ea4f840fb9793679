// A Fanuc controller on loopback that sends bytes which are no text: the
// main program's box names the report with those bytes escaped as \xNN, so
// the user sees what came, not stray characters.
#include "RealDriverPacing.h"
#include "FrameTestSupport.h"

#include "FanucSimulator.h"
#include "network/FanucLink.h"
#include "shell/KestraneApp.h"
#include "shell/OutsideServices.h"

namespace {

using real_driver::PumpUntil;

class FanucBinaryReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame))
            << "the driver did not start in simulation";
    }
    void TearDown() override { Pump(50); }

    HermeticHome home;
    BoxRecorder boxes;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

TEST_F(FanucBinaryReportTest, RawBytesAreShownEscaped)
{
    OutsideServices outsideControllers; // as the program's main makes them
    peers::FanucSimulator fanuc;
    ASSERT_TRUE(fanuc.start());
    UseOutsideControllersOnLoopback(g_iniService->Settings(), 1, fanuc.port());
    const int code = outsideControllers.Connect(OutsideLink::Fanuc, frame);
    ASSERT_TRUE(code == 0 || code == 10035) << code;
    ASSERT_TRUE(PumpUntil([&] {
        return outsideControllers.IsConnected(OutsideLink::Fanuc) && fanuc.hasConnection();
    })) << ::testing::PrintToString(boxes.texts());
    FanucLink::Instance().SetTaskID(7);
    boxes.boxes.clear();

    ASSERT_TRUE(fanuc.write(std::string("\x01\xFF"
                                        "BIN\x7F\x00Z;",
                                        9)));
    ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }));
    const std::string improper = g_iniService->GetText("ApplicationErrors", "FanucImproperMessage");
    const std::string expected =
        improper.substr(0, improper.find("%s")) + "\\x01\\xFFBIN\\x7F\\x00Z;";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{expected});
    outsideControllers.Disconnect(OutsideLink::Fanuc);
}

} // namespace
