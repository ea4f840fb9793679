// Operating modes, the controller's start-up and its time-out, control,
// homing, and the stop command's reach, on a frame over a recording driver.
#include "FrameTestSupport.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <algorithm>

namespace {

// Outside devices that answer as the test says.
class DeviceNeighbours : public NeighbourServices
{
public:
    // Decides the fallback after a time-out: true leads to a start in mode 2, false to one in mode
    // 3, as the time-out test expects.
    bool virtualCell = true;
    // Axes listed here answer false to the drive calls. The call is recorded first, so a refused
    // axis still appears in the list and a test can tell a refusal from an axis that was skipped.
    std::vector<int> refusingAxes;
    std::vector<std::string> calls;
    bool isVirtualCellEnabled() const override { return virtualCell; }
    // While this is null, applying the parameter set is not recorded, which keeps it out of the
    // call lists that other tests compare whole. A test that sets it gets the length of the
    // driver's own list at that moment, which puts the two separate logs in order against each
    // other.
    RecordingDriver *driver = nullptr;
    void applySelectedParameterSet() override
    {
        // Where the driver's calls stand when the set is applied.
        if (driver)
            calls.push_back("applySelectedParameterSet after "
                            + std::to_string(driver->calls.size()));
    }
    bool xtraDriveSetControl(int axis, int on) override
    {
        calls.push_back("SetControl " + std::to_string(axis) + " " + std::to_string(on));
        return !Refuses(axis);
    }
    bool xtraDriveStopProgram(int axis) override
    {
        calls.push_back("StopProgram " + std::to_string(axis));
        return !Refuses(axis);
    }
    bool outsideConnected = false;
    bool isOutsideControllerConnected(OutsideLink) const override { return outsideConnected; }
    int sendOutsideControlState(OutsideLink link, int on, std::string &) override
    {
        calls.push_back(std::string(link == OutsideLink::Krc ? "KRC" : "Fanuc") + " control "
                        + std::to_string(on));
        // The text argument stays untouched and the result is 0 for both links, so a test learns
        // of this call through the recorded line.
        return 0;
    }
    void reloadPositions() override { calls.push_back("reloadPositions"); }

private:
    bool Refuses(int axis) const
    {
        return std::find(refusingAxes.begin(), refusingAxes.end(), axis) != refusingAxes.end();
    }
};

// A created frame over a recording driver, with the outside devices replaced by recorders. The
// tests call the frame's handlers directly and then compare what reached the driver, the devices
// and the message boxes.
class ModesTest : public ::testing::Test
{
protected:
    ModesTest()
    {
        // The order matters: the application must exist before any widget, and the neighbours are
        // in place before the frame is built and created. Clearing the driver's calls at the end
        // lets each test count from zero, without the calls of the frame's creation.
        widgetApp();
        SetNeighbourServices(&neighbours);
        frame = std::make_unique<CMainFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
        driver.calls.clear();
    }
    ~ModesTest() override
    {
        // The frame goes first, while the driver and the neighbours it works with still exist;
        // after that the global pointer to the neighbours can be withdrawn.
        frame.reset();
        SetNeighbourServices(nullptr);
        // The settings are reached through a global, so a value set by a test is put back here,
        // which also happens when an ASSERT has ended the test early.
        g_iniService->Settings().xtraDriveNumberOfAxes = 0;
        g_iniService->Settings().yaskawaControllerSupport = 0;
    }

    long Count(const std::string &call) const
    {
        // Compares whole strings: "Initialization 2 100" does not count "Initialization 3 100",
        // nor a call that merely begins alike.
        return std::count(driver.calls.begin(), driver.calls.end(), call);
    }
    bool InitTimer() const { return frame->Target().isTimerActive(CMainFrame::kTimerInit); }

    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    DeviceNeighbours neighbours;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ModesTest, InitializingStartsTheWaitAndTheSameModeDoesNothing)
{
    // The driver already stands in mode 2, so asking for 2 by number must change nothing. Asking
    // for 0 below means the current mode and does start the driver again, recorded as
    // "Initialization 2 100".
    driver.mode = 2;
    frame->InitializeController(2);
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_FALSE(InitTimer());
    EXPECT_FALSE(frame->IsBusy());

    frame->InitializeController(0); // again in the current mode
    EXPECT_EQ(Count("Initialization 2 100"), 1);
    EXPECT_TRUE(InitTimer());
    EXPECT_TRUE(frame->IsBusy());
    EXPECT_TRUE(frame->IsInitInProgress());
    EXPECT_EQ(frame->WaitWindow()->Text().toStdString(),
              g_iniService->GetText("ApplicationStrings", "InitWait"));
    // The watches follow the start-up, in their order.
    const std::vector<std::string> watches = {"WatchJoint",      "WatchMotion set",
                                              "WatchDigitalInp", "WatchDigitalOut",
                                              "WatchAnalogInp",  "WatchAnalogOut"};
    const auto first = std::find(driver.calls.begin(), driver.calls.end(), "WatchJoint");
    ASSERT_NE(first, driver.calls.end());
    // Comparing six entries in a row also shows that no other driver call came between the
    // watches.
    EXPECT_EQ(std::vector<std::string>(first, first + 6), watches);
}

TEST_F(ModesTest, EveryStartUpOfTheDriverReadsTheSelectedParameterSet)
{
    neighbours.driver = &driver;
    driver.mode = 2;
    frame->InitializeController(3);
    // These seven entries give the numbers expected below: the first set is applied at length 0,
    // the second at length 7, just before the set-up start is recorded as entry 7.
    ASSERT_EQ(driver.calls.size(), 1u + 6u); // the start-up and its six watches
    HardwareSetupData setup{};
    frame->InitializeFromHardwareSetup(2, setup);
    // The set is in place before each start-up reads it.
    const std::vector<std::string> expected = {"applySelectedParameterSet after 0",
                                               "applySelectedParameterSet after 7"};
    EXPECT_EQ(neighbours.calls, expected);
    EXPECT_EQ(driver.calls[0], "Initialization 3 100");
    EXPECT_EQ(driver.calls[7], "InitializationFromSetup 2");
}

TEST_F(ModesTest, TimeOutFallsBackBySettingAndEndsTheWait)
{
    struct Case
    {
        bool virtualCell;
        const char *fallback;
    };
    for (const Case c : {Case{true, "Initialization 2 100"}, Case{false, "Initialization 3 100"}}) {
        neighbours.virtualCell = c.virtualCell;
        // Mode 1 differs from both fallbacks, so the start-up that InitializeController(0) makes,
        // "Initialization 1 100", cannot be mistaken for the fallback that is counted after the
        // time-out.
        driver.mode = 1;
        driver.calls.clear();
        frame->InitializeController(0);
        boxes.boxes.clear();
        // Runs the time-out directly, so the test does not have to sit through the 15 s.
        ASSERT_TRUE(frame->Target().fireTimer(CMainFrame::kTimerInit));
        EXPECT_EQ(Count(c.fallback), 1) << c.fallback;
        // Never silently: the mode pane would still say on-line.
        const std::string fallbackName =
            g_iniService->GetText("ApplicationStrings", c.virtualCell ? "Simul" : "OffLine");
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"The controller did not end its start-up within 15 s. "
                                           "The program goes on in "
                                           + fallbackName + "."});
        // The fallback's own wait runs; its end notice would end it.
        EXPECT_TRUE(frame->IsInitInProgress());
        // Ends the fallback's wait too, so that the next round begins with an idle frame.
        frame->EndInitWait(1);
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_FALSE(InitTimer());
    }
}

// The driver has said why the start-up failed (its box may still be open):
// the time-out falls back without a second box. A refused on-line start,
// which ends no wait by itself, falls back at once.
TEST_F(ModesTest, AStartUpTheDriverRefusedFallsBackWithoutASecondBox)
{
    neighbours.virtualCell = true;
    driver.mode = 3;
    frame->InitializeController(1);
    // This note makes the difference from the test above: the time-out still falls back to mode 2,
    // but shows no box of its own.
    frame->NoteControllerError();
    boxes.boxes.clear();
    driver.calls.clear();
    ASSERT_TRUE(frame->Target().fireTimer(CMainFrame::kTimerInit));
    EXPECT_EQ(Count("Initialization 2 100"), 1);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    // Closes the wait of the first half, so that the refused start below does not arrive during a
    // start-up.
    frame->EndInitWait(1);

    driver.mode = 3;
    // From here the driver refuses. No timer is fired in this half, so the fallback counted below
    // must come from within InitializeController itself.
    driver.initResult = 0;
    driver.calls.clear();
    frame->InitializeController(1);
    EXPECT_EQ(Count("Initialization 1 100"), 1);
    EXPECT_EQ(Count("Initialization 2 100"), 1) << "no fallback after the refusal";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

TEST_F(ModesTest, AStartUpAskedForDuringAStartUpWaitsForItsEnd)
{
    driver.mode = 1;
    // The time-out fires while the driver pumps messages inside its start-up.
    driver.duringInitialization = [this] { frame->InitializeController(3); };
    // The start-up in mode 1 runs the hook, which asks for mode 3 in the middle of it. Nothing is
    // pumped afterwards, so the postponed start must have been made by the time this call returns.
    frame->InitializeController(0);
    const std::vector<std::string> starts = {"Initialization 1 100", "Initialization 3 100"};
    std::vector<std::string> seen;
    std::copy_if(driver.calls.begin(), driver.calls.end(), std::back_inserter(seen),
                 [](const std::string &c) { return c.rfind("Initialization", 0) == 0; });
    EXPECT_EQ(seen, starts);
    // Not nested: the first start-up's watches were registered before the second began.
    const auto second = std::find(driver.calls.begin(), driver.calls.end(), starts[1]);
    // The search stops at the second start-up, and getting that position back would mean the last
    // watch was not found before it.
    EXPECT_NE(std::find(driver.calls.begin(), second, "WatchAnalogOut"), second);
}

TEST_F(ModesTest, AHardwareSetUpHandedOverDuringAStartUpIsAppliedAfterIt)
{
    driver.mode = 1;
    HardwareSetupData setup{};
    // A cell opened while the driver pumps messages inside its start-up.
    driver.duringInitialization = [&] { frame->InitializeFromHardwareSetup(2, setup); };
    frame->InitializeController(0);
    std::vector<std::string> seen;
    // The prefix test also matches "InitializationFromSetup", so both kinds of start-up are kept,
    // in the order they were made, while the watches drop out.
    std::copy_if(driver.calls.begin(), driver.calls.end(), std::back_inserter(seen),
                 [](const std::string &c) { return c.rfind("Initialization", 0) == 0; });
    EXPECT_EQ(seen, (std::vector<std::string>{"Initialization 1 100", "InitializationFromSetup 2"}));
}

TEST_F(ModesTest, TimeOutOfTheMakersControllerTellsTheOutsideControllersControlIsOff)
{
    MainIniSettings &s = g_iniService->Settings();
    s.usingHalvornexRobotController = 1;
    s.krcSupport = 1;
    s.fanucSupport = 1;
    neighbours.outsideConnected = true;
    driver.mode = 2;
    frame->OnOnLine();
    // Forgets what going on-line sent to the devices, so the list below holds just what the
    // time-out sends: control off, 0, to both links.
    neighbours.calls.clear();
    boxes.boxes.clear();
    ASSERT_TRUE(frame->Target().fireTimer(CMainFrame::kTimerInit));
    EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"KRC control 0", "Fanuc control 0"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{g_iniService->GetText(
                                 "ApplicationErrors", "ContrNotRespondFull")});
    // The fixture's destructor does not reset these three, so the test puts them back itself.
    s.usingHalvornexRobotController = 0;
    s.krcSupport = 0;
    s.fanucSupport = 0;
}

TEST_F(ModesTest, ThePendantsAutoModeReloadsThePositions)
{
    frame->OnPendantMode(true);
    EXPECT_TRUE(neighbours.calls.empty());
    // Of the two values, false is the one that reloads the positions; true must leave the
    // neighbours alone.
    frame->OnPendantMode(false);
    EXPECT_EQ(neighbours.calls, std::vector<std::string>{"reloadPositions"});
}

TEST_F(ModesTest, HomingProgressHoldsTheFrameBusyAndMarksTheRobotHomed)
{
    driver.mode = 1;
    // Asks the router afresh at each call, so the answer follows the homed state at that moment.
    const auto searchRobot = [this] {
        return frame->Router().refresh(cmd::IDM_SEARCH_HOME_ROBOT).enabled;
    };
    struct Case
    {
        void (CMainFrame::*search)();
        bool homed; // the robot afterwards
    };
    for (const Case &c : {Case{&CMainFrame::OnSearchHomePeripherals, false},
                          Case{&CMainFrame::OnSearchHomeRobot, true}}) {
        // Each round starts unhomed. Both then receive the same progress values, 255, 1 and 64, so
        // the different outcome can come only from which search was started.
        frame->SetHomedState(0);
        (frame.get()->*c.search)();
        frame->OnHomingProgress(255);
        EXPECT_EQ(frame->BusyHolder(), BusyOwner::Homing);
        frame->OnHomingProgress(1);
        EXPECT_TRUE(frame->IsBusy());
        // This value ends the homing and frees the frame, whereas 255 and 1 before it left the
        // frame busy.
        frame->OnHomingProgress(64);
        EXPECT_FALSE(frame->IsBusy());
        EXPECT_EQ(frame->IsRobotHomed(), c.homed);
        // Homed on the controller: its robot homing is offered from now on.
        EXPECT_EQ(searchRobot(), c.homed);
    }
}

TEST_F(ModesTest, EndOfASimulationStartUpShowsTheModeAndTheRobotHomed)
{
    driver.mode = 2;
    driver.config.systemType = 100;
    frame->BeginInitWait();
    // Cleared first, so that the homed state found below must have been set by OnInitEnd.
    frame->SetHomedState(0);
    frame->OnInitEnd();
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_FALSE(InitTimer());
    EXPECT_TRUE(frame->IsRobotHomed());
    EXPECT_EQ(frame->StatusText(2), g_iniService->GetText("ApplicationStrings", "Simul"));
    EXPECT_EQ(frame->StatusText(3), "") << "no controller: the control pane stays empty";
    EXPECT_EQ(Count("SetCommandNotifHandler"), 1);

    // Another robot type in the configuration hands over to the type change.
    driver.config.systemType = 92;
    driver.calls.clear();
    frame->OnInitEnd();
    EXPECT_EQ(CMainFrame::GetSystemType(), 92);
    EXPECT_EQ(Count("SetCommandNotifHandler"), 0) << "the rest waits for the new start-up";
    // The system type lives in the global settings and was changed to 92 by the hand-over, so it
    // is set back for the tests that follow.
    g_iniService->SetSystemType(100);
}

TEST_F(ModesTest, OffLineIsDisabledAndBehavesLikeSimulation)
{
    EXPECT_FALSE(frame->Router().refresh(cmd::IDM_OFFLINE).enabled);
    driver.mode = 1;
    frame->OnOffLine();
    // Lets waiting events run before the driver's calls are counted.
    Pump();
    EXPECT_EQ(Count("SimulClearDigIO 1 1"), 1);
    // Off-line ends in mode 2, the simulation's, and not in mode 3.
    EXPECT_EQ(Count("Initialization 2 100"), 1);
}

TEST_F(ModesTest, StopReachesEveryDriveAndLeavesBusyWithoutAProgram)
{
    g_iniService->Settings().xtraDriveNumberOfAxes = 3;
    // The first of the three axes refuses, so a loop that gave up at a refusal would never reach
    // axes 1 and 2. The refusal shows as a single box.
    neighbours.refusingAxes = {0};
    frame->SetBusy(true);
    frame->OnStop();
    EXPECT_EQ(neighbours.calls,
              (std::vector<std::string>{"StopProgram 0", "StopProgram 1", "StopProgram 2"}));
    EXPECT_EQ(Count("Stop &"), 1);
    EXPECT_TRUE(frame->IsBusy()) << "no program open: the busy state is not touched";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                                 g_iniService->GetText("ApplicationErrors", "XtraDriveOffline")});
}

TEST_F(ModesTest, ControlOffSwitchesEveryDeviceOffAndReportsEachRefusal)
{
    g_iniService->Settings().yaskawaControllerSupport = 1;
    g_iniService->Settings().xtraDriveNumberOfAxes = 3;
    driver.controlResult = 0;
    // The middle axis refuses: axis 2 must still be switched off after it. Together with the
    // controller's refusal this makes two boxes, the controller's first.
    neighbours.refusingAxes = {1};
    frame->SetBusy(true);
    frame->OnControlOff();
    // Unlike the stop command, switching control off clears the busy state with no program open.
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(Count("Control & 0"), 1);
    EXPECT_EQ(neighbours.calls,
              (std::vector<std::string>{"SetControl 0 0", "SetControl 1 0", "SetControl 2 0"}));
    ASSERT_EQ(boxes.boxes.size(), 2u) << "the controller's and the drive's refusals";
    // Not the word of the status pane, which reads as success.
    EXPECT_EQ(boxes.boxes[0].text, "The robot controller refused to switch control off.");
}

TEST_F(ModesTest, GoHomeHoldsBusyUntilEveryGroupEnded)
{
    driver.mode = 1;
    frame->SetHomedState(1);
    frame->OnGoHomeRobot();
    EXPECT_EQ(Count("Speed A 40"), 1);
    EXPECT_EQ(Count("MoveJoint 0 1 -"), 1);
    // The motion keeps the frame busy under its own owner after the command has returned. The end
    // of group B is turned down, and the end of A, the group that was moved, is accepted.
    EXPECT_EQ(frame->BusyHolder(), BusyOwner::WindowMotion);
    EXPECT_FALSE(frame->WindowMotionEnded('B')) << "not the group it waits for";
    EXPECT_TRUE(frame->WindowMotionEnded('A'));
}

} // namespace
