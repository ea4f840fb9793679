// The program's start against the real driver: the driver watches it
// registers, the control state it then shows on-line with the controller
// simulator on loopback, and an on-line start that finds no controller.
#include "FrameTestSupport.h"
#include "RealDriverPacing.h"
#include "YaskawaSimulator.h"

#include "link/Tandrix32.h"
#include "platform/core/TickClock.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "programs/ProgramCallbacks.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"

#include <QIcon>
#include <QImage>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

using real_driver::PumpUntil;

// Generous: a real socket peer on a machine that may be loaded. [ms]
constexpr int kDeadlineMs = 45000;

// The installation as a user sets it up for the controller's Ethernet
// server on this machine, with the resident jobs every connection downloads.
void SetUpControllerSettings()
{
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    const std::string settings = folders.data + "KSTR.INI";
    for (const auto &[key, value] :
         {std::pair{"YaskawaControllerSupport", "1"}, std::pair{"ComPortNumber", "0"},
          std::pair{"IPAddress", "127.0.0.1"}})
        ASSERT_TRUE(ini::WriteString(settings, "YaskawaController", key, value));
    // Only an initialisation whose end is lost may reach it.
    ASSERT_TRUE(ini::WriteString(settings, "GENERAL", "TimeInit", "90"));
    for (const char *job : {"MOVE_JOINT", "MOVE_LINEAR", "MOVE_CIRCULAR", "SET_DIGITAL_OUTPUT",
                            "MOVE_LSB", "MOVE_JOINT_ROBOT", "MOVE_JOINT_ALL", "MOVE_LINEAR_ROBOT",
                            "MOVE_CIRCULAR_ROBOT", "MANAGER", "MANAGER1", "RT_TST"}) {
        std::ofstream(folders.data + job + ".JBI", std::ios::binary)
            << "/JOB\r\n//NAME " << job << "\r\nNOP\r\nEND\r\n";
    }
}

// The controller simulator, or a port where nothing listens; made before
// the program and gone after it.
struct ControllerPort
{
    explicit ControllerPort(bool listening)
    {
        if (listening) {
            sim.setAnswerAllVariables(true);
            sim.setIo(50066, 1);    // the home position is aligned
            sim.setIo(80020, 0x40); // no emergency stop
            ready = sim.startServer();
            port = sim.serverPort();
        } else {
            // A port just freed: connecting to it is refused.
            QTcpServer probe;
            ready = probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
            probe.close();
        }
        ::setenv("TANDRIX_PORT", std::to_string(port).c_str(), 1);
        Tandrix32SetTestTimeouts(300, 300, 1000);
    }
    ~ControllerPort()
    {
        sim.stop();
        ::unsetenv("TANDRIX_PORT");
        Tandrix32SetTestTimeouts(0, 0, 0);
    }
    peers::YaskawaSimulator sim;
    bool ready = false;
    int port = 0;
};

class ControllerStartTest : public ::testing::Test
{
protected:
    void SetUp() override { widgetApp(); }

    std::string Text(const char *key) const
    {
        return g_iniService->GetText("ApplicationStrings", key);
    }
    bool Checked(int id) const { return frame->Router().refresh(id).checked; }
    int BoxesStartingWith(const std::string &start) const
    {
        const std::vector<std::string> shown = boxes.texts();
        return int(std::count_if(shown.begin(), shown.end(),
                                 [&](const std::string &t) { return t.rfind(start, 0) == 0; }));
    }
    bool SettledIn(int16_t mode) const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && ::GetMode() == mode;
    }

    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations; // made before the frame, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

class OnLineStartTest : public ControllerStartTest
{
protected:
    void SetUp() override
    {
        ControllerStartTest::SetUp();
        ASSERT_TRUE(controller.ready);
        SetUpControllerSettings();
    }
    ControllerPort controller{true};
};

class NoControllerTest : public ControllerStartTest
{
protected:
    void SetUp() override
    {
        ControllerStartTest::SetUp();
        ASSERT_TRUE(controller.ready);
        SetUpControllerSettings();
    }
    ControllerPort controller{false};
};

} // namespace

// The start registers the program's control and homing watches with the
// driver; in simulation the control pane stays empty.
TEST_F(ControllerStartTest, TheStartRegistersTheControlAndHomingWatches)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(real_driver::StartedInSimulation(*frame));

    const driver::DriverState &state = driver::STATE();
    EXPECT_EQ(state.GetCallback(driver::CallbackSlot::Control), &WatchControlCallback);
    EXPECT_EQ(state.GetCallback(driver::CallbackSlot::Homing), &HomingCallback);
    EXPECT_EQ(frame->StatusText(3), "");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// On-line, the controller's control state shows in status pane 3 and in the
// ribbon's Servo buttons as it changes; back in simulation the pane is empty.
TEST_F(OnLineStartTest, ControlOnAndOffShowInThePaneAndTheRibbon)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    // "/O" switches control on without asking.
    ASSERT_TRUE(PumpUntil([this] { return SettledIn(1) && controller.sim.servoOn(); }, kDeadlineMs))
        << "not on-line with control on; mode " << ::GetMode() << ", boxes "
        << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(PumpUntil([this] { return frame->StatusText(3) == Text("Con"); }, kDeadlineMs))
        << "status pane 3: " << frame->StatusText(3);
    EXPECT_TRUE(Checked(cmd::ID_SERVO_ON));
    EXPECT_FALSE(Checked(cmd::ID_SERVO_OFF));

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_CONTROL_OFF));
    EXPECT_TRUE(PumpUntil([this] { return frame->StatusText(3) == Text("Coff"); }, kDeadlineMs))
        << "status pane 3: " << frame->StatusText(3);
    EXPECT_FALSE(Checked(cmd::ID_SERVO_ON));
    EXPECT_TRUE(Checked(cmd::ID_SERVO_OFF));

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_SIMULATION));
    ASSERT_TRUE(PumpUntil([this] { return SettledIn(2); }, kDeadlineMs));
    EXPECT_EQ(frame->StatusText(3), "");
    EXPECT_FALSE(Checked(cmd::ID_SERVO_ON));
    EXPECT_FALSE(Checked(cmd::ID_SERVO_OFF));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The servo lost by the controller itself, then an emergency stop: the
// ribbon's Servo buttons show the one state in force, never both.
TEST_F(OnLineStartTest, AServoLossOrAnEmergencyShowsServoOffAlone)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(
        PumpUntil([this] { return SettledIn(1) && controller.sim.servoOn(); }, kDeadlineMs))
        << "not on-line with control on; mode " << ::GetMode();
    ASSERT_TRUE(PumpUntil([this] { return frame->StatusText(3) == Text("Con"); }, kDeadlineMs));
    platform::ui::Ribbon *ribbon = frame->RibbonBar();
    ASSERT_NE(ribbon, nullptr);
    QToolButton *on = ribbon->buttonFor(cmd::ID_SERVO_ON);
    QToolButton *off = ribbon->buttonFor(cmd::ID_SERVO_OFF);
    ASSERT_TRUE(on && off);
    // What the ribbon shows, and what the commands say, once settled.
    const auto shows = [&](bool servoOn) {
        return PumpUntil(
            [&] {
                frame->Router().refresh();
                return on->isChecked() == servoOn && off->isChecked() == !servoOn
                       && Checked(cmd::ID_SERVO_ON) == servoOn
                       && Checked(cmd::ID_SERVO_OFF) == !servoOn;
            },
            kDeadlineMs);
    };
    ASSERT_TRUE(shows(true));
    // The picture each button shows in its present state: the filled mark
    // belongs to the state in force, never to both buttons.
    const auto picture = [](QToolButton *b) {
        return b->icon()
            .pixmap(QSize(16, 16), QIcon::Normal, b->isChecked() ? QIcon::On : QIcon::Off)
            .toImage();
    };
    const QImage onWhileOn = picture(on), offWhileOn = picture(off);

    struct Case
    {
        const char *what;
        int emergencyIo; // 80020: 0x40 no emergency stop
    };
    // What the ribbon shows while a box is open (the emergency's).
    std::vector<std::pair<bool, bool>> whileBoxOpen;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        whileBoxOpen.push_back({on->isChecked(), off->isChecked()});
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    for (const Case &c : {Case{"servo lost", 0x40}, Case{"emergency stop", 0}}) {
        SCOPED_TRACE(c.what);
        whileBoxOpen.clear();
        const auto [word1, word2] = controller.sim.status();
        controller.sim.setIo(80020, c.emergencyIo);
        controller.sim.setStatus(word1, word2 & ~0x40);
        EXPECT_TRUE(shows(false)) << "Servo On " << on->isChecked() << ", Servo Off "
                                  << off->isChecked() << ", pane " << frame->StatusText(3);
        EXPECT_NE(picture(on), onWhileOn) << "Servo On still shows itself selected";
        EXPECT_NE(picture(off), offWhileOn) << "Servo Off does not show itself selected";
        ASSERT_FALSE(whileBoxOpen.empty()) << "the loss is told";
        EXPECT_EQ(whileBoxOpen.front(), std::make_pair(false, true))
            << "while its box is open the ribbon shows the servo on";
        // Back on: the emergency released, the servo switched on again.
        controller.sim.setIo(80020, 0x40);
        Pump(200);
        boxes.boxes.clear();
        ASSERT_TRUE(frame->Router().execute(cmd::ID_SERVO_ON));
        ASSERT_TRUE(PumpUntil([this] { return controller.sim.servoOn(); }, kDeadlineMs));
        EXPECT_TRUE(shows(true)) << "Servo On " << on->isChecked() << ", Servo Off "
                                 << off->isChecked() << ", pane " << frame->StatusText(3);
    }
    // Nothing later may reach this test's own record.
    platform::MessageBoxService::instance().setBackend([](const platform::BoxRequest &r) {
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    // Off-line before the controller goes: nothing of it reaches the next test.
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_SIMULATION));
    ASSERT_TRUE(PumpUntil([this] { return SettledIn(2); }, kDeadlineMs));
}

// "/O" with no controller listening: one box for the failed attempt, then
// the program stays in simulation until the user asks for on-line again,
// which is again one attempt and one box.
TEST_F(NoControllerTest, AFailedOnLineStartFallsBackOnceAndStaysInSimulation)
{
    const std::string noResponse = "(63)";
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ASSERT_TRUE(PumpUntil(
            [&] { return BoxesStartingWith(noResponse) >= attempt && SettledIn(2); }, kDeadlineMs))
            << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
        // Nothing is left that would start another attempt by itself.
        EXPECT_EQ(app.MutableCommandLine().m_bOnLine, 0);
        // An attempt of its own would come within moments.
        EXPECT_FALSE(PumpUntil(
            [&] { return !SettledIn(2) || BoxesStartingWith(noResponse) > attempt; }, 3000))
            << "mode " << ::GetMode();
        EXPECT_EQ(BoxesStartingWith(noResponse), attempt)
            << ::testing::PrintToString(boxes.texts());
        EXPECT_EQ(frame->StatusText(2), Text("Simul"));
        EXPECT_EQ(frame->StatusText(3), "");
        // The user asks again.
        if (attempt == 1) {
            ASSERT_TRUE(frame->Router().execute(cmd::IDM_ONLINE));
        }
    }
}

// The box of a failed on-line start left open past the start-up allowance:
// that box is the only one, and the program ends in simulation, shown.
TEST_F(NoControllerTest, ABoxLeftOpenPastTheStartUpTimeIsTheOnlyBox)
{
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    ASSERT_TRUE(ini::WriteString(folders.data + "KSTR.INI", "GENERAL", "TimeInit", "1"));
    // The program's clock goes only as the test moves it: the allowance runs
    // out while the box is open, however long the driver takes to fail.
    platform::TickClock::global().setManual(true);
    const std::unique_ptr<void, void (*)(void *)> wallClock(
        this, [](void *) { platform::TickClock::global().setManual(false); });
    std::vector<std::string> shown;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        // The user reads the box while the allowance runs out.
        if (r.text.rfind("(63)", 0) == 0) {
            platform::TickClock::global().advance(1000);
            EXPECT_TRUE(PumpUntil(
                [&] { return app.MainFrame() && !app.MainFrame()->IsInitInProgress(); },
                kDeadlineMs));
        }
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !shown.empty() && SettledIn(2); }, kDeadlineMs))
        << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(shown);
    EXPECT_EQ(frame->StatusText(2), Text("Simul"));
    // A second box would come within moments.
    EXPECT_FALSE(PumpUntil([&] { return shown.size() > 1; }, 3000));
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].rfind("(63)", 0), 0u) << shown[0];
}

// The start-up's time limit running out while the driver still tries to
// reach the controller: the driver's own report is the one box, and the
// program ends in simulation.
TEST_F(NoControllerTest, TheTimeLimitRunningOutWhileTheDriverTriesGivesOneBox)
{
    std::vector<std::string> shown;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        shown.push_back(r.text);
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    // The limit runs out at the first turn of the message loop in the
    // start-up, which the driver's connection attempts pump.
    bool ranOut = false;
    QTimer limit;
    limit.setInterval(0);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        CMainFrame *starting = app.MainFrame();
        if (!ranOut && starting && starting->IsInitInProgress()
            && starting->Target().isTimerActive(CMainFrame::kTimerInit))
            ranOut = starting->Target().fireTimer(CMainFrame::kTimerInit);
    });
    limit.start();
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ranOut && !shown.empty() && SettledIn(2); }, kDeadlineMs))
        << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(shown);
    limit.stop();
    EXPECT_EQ(frame->StatusText(2), Text("Simul"));
    // A second box would come within moments.
    EXPECT_FALSE(PumpUntil([&] { return shown.size() > 1; }, 3000));
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].rfind("(63)", 0), 0u) << shown[0];
}

// With the shipped settings (no controller link enabled) "/O" is refused
// with one box, and the program goes on in a mode that the mode pane shows.
TEST_F(ControllerStartTest, ARefusedOnLineStartEndsInAModeTheUserSees)
{
    ASSERT_TRUE(app.InitInstance({"kestrane", "/O"}));
    frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    const std::string refused = g_iniService->GetText("ApplicationErrors", "ContrNotRespondFull");
    ASSERT_TRUE(PumpUntil(
        [&] { return !boxes.boxes.empty() && (SettledIn(2) || SettledIn(3)); }, kDeadlineMs))
        << "mode " << ::GetMode() << ", boxes " << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(frame->StatusText(2), Text(::GetMode() == 2 ? "Simul" : "OffLine"));
    EXPECT_FALSE(PumpUntil([&] { return boxes.boxes.size() > 1; }, 3000));
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "(605)  " + refused);
    EXPECT_EQ(app.MutableCommandLine().m_bOnLine, 0);
}
