// A Fanuc controller on loopback that sends what is no report: bytes which
// are no text are shown escaped as \xNN, and a controller that floods the
// link with garbage gets one box, its repeats counted, not a box after box.
#include "RealDriverPacing.h"
#include "FrameTestSupport.h"

#include "FanucSimulator.h"
#include "network/FanucLink.h"
#include "programs/ProgramServices.h"
#include "shell/KestraneApp.h"
#include "shell/OutsideServices.h"

#include <atomic>
#include <thread>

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

    void ConnectTo(OutsideServices &outsideControllers, peers::FanucSimulator &fanuc)
    {
        const int code = outsideControllers.Connect(OutsideLink::Fanuc, frame);
        ASSERT_TRUE(code == 0 || code == 10035) << code;
        ASSERT_TRUE(PumpUntil([&] {
            return outsideControllers.IsConnected(OutsideLink::Fanuc) && fanuc.hasConnection();
        })) << ::testing::PrintToString(boxes.texts());
        FanucLink::Instance().SetTaskID(7);
    }
    std::vector<std::string> MessageLines()
    {
        std::vector<std::string> lines;
        for (const auto &line : app.Programs()->MessageLines())
            lines.push_back(line.text);
        return lines;
    }
    bool HasMessageLine(const std::string &part)
    {
        for (const std::string &line : MessageLines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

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

// The controller writes "AAAA..." with no ";" without end: each 64 KiB is an
// improper message. The user gets one box; once it is answered the flood
// goes on without a new one, and the Messages window says it is counted.
// A new connection boxes the fault again.
TEST_F(FanucBinaryReportTest, AFloodOfGarbageGivesOneBoxPerConnection)
{
    OutsideServices outsideControllers; // as the program's main makes them
    peers::FanucSimulator fanuc;
    ASSERT_TRUE(fanuc.start());
    UseOutsideControllersOnLoopback(g_iniService->Settings(), 1, fanuc.port());
    ASSERT_NO_FATAL_FAILURE(ConnectTo(outsideControllers, fanuc));
    boxes.boxes.clear();

    constexpr size_t kFlood = 64 * FanucLink::kMaxPending; // some 64 faults
    std::atomic<size_t> written{0};
    std::atomic<bool> done{false};
    std::thread flood([&] {
        const std::string garbage(16 * 1024, 'A');
        while (written < kFlood && fanuc.write(garbage))
            written += garbage.size();
        done = true;
    });
    const bool flooded = PumpUntil([&] { return done.load(); }, 60000);
    if (!flooded)
        fanuc.dropConnection(); // ends a write that waits for the reader
    flood.join();
    ASSERT_TRUE(flooded);
    ASSERT_GE(written.load(), kFlood);
    // The end of the flood, then a report that says all before it was read
    // (a read stopped at a fault keeps its rest for the next read).
    ASSERT_TRUE(fanuc.write(";SendMessageToKestrane,7,flood over,Print;"));
    ASSERT_TRUE(PumpUntil([&] {
        return FanucLink::Instance().PendingText().find("flood over") != std::string::npos
               || HasMessageLine("flood over");
    }));
    ASSERT_TRUE(fanuc.write(" "));
    ASSERT_TRUE(PumpUntil([&] { return HasMessageLine("flood over"); }))
        << ::testing::PrintToString(MessageLines());

    const std::string improper = g_iniService->GetText("ApplicationErrors", "FanucImproperMessage");
    const std::string head = improper.substr(0, improper.find("%s"));
    ASSERT_EQ(boxes.boxes.size(), 1u) << "a box after box while the flood went on";
    EXPECT_EQ(boxes.boxes.front().text.rfind(head, 0), 0u) << boxes.boxes.front().text;
    EXPECT_TRUE(HasMessageLine("times on this connection"))
        << ::testing::PrintToString(MessageLines());

    // Connected again, the controller's next fault is boxed again.
    outsideControllers.Disconnect(OutsideLink::Fanuc);
    ASSERT_TRUE(PumpUntil([&] { return !fanuc.hasConnection(); }));
    ASSERT_NO_FATAL_FAILURE(ConnectTo(outsideControllers, fanuc));
    ASSERT_TRUE(fanuc.write("GARBAGE;"));
    ASSERT_TRUE(PumpUntil([&] { return boxes.boxes.size() == 2; }));
    EXPECT_EQ(boxes.boxes.back().text, head + "GARBAGE;");
    outsideControllers.Disconnect(OutsideLink::Fanuc);
}

} // namespace
