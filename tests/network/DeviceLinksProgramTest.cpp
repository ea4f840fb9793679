// The XtraDrive read lines of a program in the shipped application, against
// the drive simulator on a pseudo-terminal: a drive that goes away, or
// answers garbage, while a read waits for its value must stop the run with
// one message naming the drive, never leave the program waiting for ever.
#include "../common/ShippedProgramTest.h"
#include "../programs/ProgramLineBuilder.h"

#include "XtraDriveSimulator.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/DeviceServices.h"
#include "shell/NeighbourServices.h"
#include "shell/OutsideServices.h"

#include <chrono>
#include <cstdlib>

namespace {

using real_driver::PumpUntil;
using testing_programs::Line;

constexpr int kSetVariable = 48;
constexpr int kGetVariable = 254;
constexpr int kEndProgram = 95;

class CloseDriverAtExit : public ::testing::Environment
{
public:
    void TearDown() override { ::CloseVTLK(); }
};
[[maybe_unused]] ::testing::Environment *const g_closeDriver =
    ::testing::AddGlobalTestEnvironment(new CloseDriverAtExit);

struct LostRead
{
    const char *name;
    peers::DriveFault fault; // met by the read
    const char *key;         // the message the user gets
};

class XtraDriveReadTest : public ShippedProgramTest, public ::testing::WithParamInterface<LostRead>
{
protected:
    XtraDriveReadTest()
        : ShippedProgramTest({.project = ShippedProgram::Project::New, .pacedDriver = true,
                              .forgetStartBoxes = true})
    {
    }
    ~XtraDriveReadTest() override
    {
        Neighbours().releaseXtraDrive();
        unsetenv("KESTRANE_COM7");
    }

    // As main() makes them.
    OutsideServices outside;
    DeviceServices devices;
};

TEST_P(XtraDriveReadTest, AReadWhoseReplyIsLostStopsTheRunNamingTheDrive)
{
    const LostRead &c = GetParam();
    peers::XtraDriveSimulator drive;
    ASSERT_TRUE(drive.start());
    drive.setVariable(0, 2 + 66, 41);
    setenv("KESTRANE_COM7", drive.device().c_str(), 1);
    MainIniSettings &s = g_iniService->Settings();
    s.xtraDriveNumberOfAxes = 1;
    s.xtraDriveComPortNumber = 7;
    s.xtraDrivePollingPeriodMs = 20;
    s.xtraDriveNoConnectTimeoutCounter = 5;
    ASSERT_TRUE(Neighbours().createXtraDrive());
    Neighbours().xtraDriveGoOnline();
    ASSERT_TRUE(PumpUntil([&] { return Neighbours().xtraDriveReady(); }))
        << ::testing::PrintToString(boxes.texts());

    frame->SetLevel(3, 0);
    Load({Line(kSetVariable, {"N", "0"}), Line(kGetVariable, {"V", "2", "0"}),
          Line(kSetVariable, {"N", "1"}), Line(kEndProgram)});
    drive.faultAt('H', c.fault);
    boxes.boxes.clear();
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    // The drive is polled on the link's own timer: passes for as long as
    // the machine needs to bring its ticks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!RunEnded() && std::chrono::steady_clock::now() < deadline)
        real_driver::Passes(10);
    ASSERT_TRUE(RunEnded()) << "the run still waits for the drive at line "
                            << view->GetCurrentLine() << "; "
                            << ::testing::PrintToString(boxes.texts()) << "; the drive got "
                            << ::testing::PrintToString(drive.requests());
    int32_t n = -1;
    int32_t index = 0;
    ASSERT_TRUE(app.Programs()->Variables().Find("N", &n, &index));
    EXPECT_EQ(n, 0) << "the run went on without the value";
    std::string expected = g_iniService->GetText("ApplicationErrors", c.key);
    expected.replace(expected.find("%d"), 2, "0");
    expected.replace(expected.find("%s"), 2, "V");
    const std::vector<std::string> texts = boxes.texts();
    EXPECT_EQ(texts, std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, XtraDriveReadTest,
    ::testing::Values(LostRead{"Silent", peers::DriveFault::Silence, "XtraDriveReadNoReply"},
                      LostRead{"Garbled", peers::DriveFault::Garbled, "XtraDriveReadGarbled"}),
    [](const ::testing::TestParamInfo<LostRead> &info) { return std::string(info.param.name); });

} // namespace
