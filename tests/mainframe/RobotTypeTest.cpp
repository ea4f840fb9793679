// The robot services of the frame: the robot type change with its question
// and save prompt, Go Home, the gripper, the peripheral-axis test and the
// joints as the MHJF arm shows them.
#include "FrameTestSupport.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/FrameCallbackSink.h"
#include "shell/KestraneApp.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>

namespace {

// The recording driver with moves and the gripper that can be refused.
class RefusingDriver : public RecordingDriver
{
public:
    // Result handed back by the overridden calls, 1 for accepted and 0 for refused. Reset() does
    // not restore it, so a test that goes on after a refusal must set it back itself.
    int moveResult = 1;
    int gripperResult = 1;
    int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t p) override
    {
        // The base class still records the call, so a refused move appears in calls just like an
        // accepted one; only the result differs.
        RecordingDriver::MoveJoint(vector, point, vectorB, p);
        return moveResult;
    }
    int OpenGripper() override
    {
        RecordingDriver::OpenGripper();
        return gripperResult;
    }
    int CloseGripper() override
    {
        RecordingDriver::CloseGripper();
        return gripperResult;
    }
};

class RobotTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        // Installed before InitInstance, so that a box shown during the start is scripted too.
        ScriptBoxes(boxes, answers);
        app.SetProjectDriver(&projectDriver);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        Pump(50);
        boxes.clear();
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(CMainFrame::GetSystemType(), 100);
        ASSERT_FALSE(frame->IsBusy());
        // Calls made by the start are dropped here, as its boxes were above, so that each test
        // compares only what it caused itself.
        driver.calls.clear();
    }
    void TearDown() override
    {
        frame->EndInitWait(1);
        // The box service is shared and outlives the test. boxes and answers are declared after
        // app and so are destroyed before it; without this, a box shown while app closes could
        // still reach them.
        platform::MessageBoxService::instance().setBackend({});
    }

    std::vector<std::string> Initializations() const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the entry. What is kept has the form
        // "Initialization 2 92", the mode first and then the system type.
        for (const std::string &call : driver.calls)
            if (call.rfind("Initialization", 0) == 0)
                out.push_back(call);
        return out;
    }
    // The calls that act; the command states read the configuration on
    // every refresh.
    std::vector<std::string> Actions() const
    {
        std::vector<std::string> out;
        for (const std::string &call : driver.calls)
            if (call != "GetConfig")
                out.push_back(call);
        return out;
    }
    // Back to the start: type 100, an open project, nothing recorded.
    void Reset()
    {
        frame->EndInitWait(1);
        // Set through the service and not through ChangeRobotType, which would ask, close the
        // project and set the driver up.
        g_iniService->SetSystemType(100);
        // Takes no type as argument, so it follows the line that sets it. The folder must belong
        // to type 100 again, because the change test compares the folder before and after.
        g_iniService->SetRobotParameterFolder();
        // A load switch left from the case before would suppress the on-line question in the next
        // one.
        app.MutableCommandLine().m_bLoad = 0;
        // A successful type change closes the project, so the next case needs a new one.
        if (!app.IsProjectOpen())
            app.OnNewProject();
        // A modified project would bring up the save prompt, which uses up a scripted answer and
        // adds a box.
        frame->SetProjectModified(0);
        // The records are emptied last, since the steps above may add to them. The driver's mode
        // and the busy state are not reset here; a test that changes them sets them itself.
        driver.calls.clear();
        boxes.clear();
        answers.clear();
    }

    HermeticHome home;
    // Declared before app, which holds its address, and therefore destroyed after it.
    RefusingDriver driver;
    QuietProjectDriver projectDriver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    std::vector<std::string> boxes;
    std::deque<int> answers;
};

TEST_F(RobotTypeTest, OnlyTheFourArmTypesAreAccepted)
{
    // 36 is refused here although the gripper test uses it as a system type: a storage system is
    // no arm to change to.
    for (int16_t type : {int16_t(91), int16_t(0), int16_t(36), int16_t(21), int16_t(-1)}) {
        Reset();
        EXPECT_EQ(frame->ChangeRobotType(type), 0) << type;
        EXPECT_EQ(boxes, std::vector<std::string>{"Can't change robot!\nInvalid robot type!"})
            << type;
        EXPECT_EQ(CMainFrame::GetSystemType(), 100) << type;
        EXPECT_TRUE(Initializations().empty()) << type;
        EXPECT_TRUE(app.IsProjectOpen()) << type;
    }
    Reset();
    // Choosing the type already set counts as success, but it shows no box, calls no driver action
    // and leaves the project open.
    EXPECT_EQ(frame->ChangeRobotType(100), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Actions().empty());
    EXPECT_TRUE(app.IsProjectOpen());
}

TEST_F(RobotTypeTest, AChangeAsksOnLineClosesTheProjectAndSetsTheDriverUpAgain)
{
    const std::string question = g_iniService->GetText("ApplicationStrings", "RobotChange");
    // Makes sure a real text was found; otherwise the comparison with the first box would be made
    // against the bare key.
    ASSERT_NE(question, "RobotChange");
    const struct
    {
        const char *what;
        int16_t type;
        int16_t mode;          // the driver's mode
        bool loadSwitch;       // started with /L
        std::deque<int> given; // answers to the boxes, in order
        bool asked;
        bool changed;
        // The one set-up call expected, or null if there must be none. Type 141 expects mode 1
        // even when the driver was in simulation, while the other types keep the mode they had.
        const char *initialization;
    } cases[] = {
        {"simulation: no question", 92, 2, false, {}, false, true, "Initialization 2 92"},
        {"off-line", 71, 3, false, {}, false, true, "Initialization 3 71"},
        {"on-line, No", 92, 1, false, {platform::IDNO}, true, false, nullptr},
        {"on-line, Yes", 92, 1, false, {platform::IDYES}, true, true, "Initialization 1 92"},
        {"on-line, started with /L", 92, 1, true, {}, false, true, "Initialization 1 92"},
        {"141 is set up on-line", 141, 2, false, {}, false, true, "Initialization 1 141"},
        // The driver is on-line already: it is set up again all the same.
        {"141 from on-line", 141, 1, false, {platform::IDYES}, true, true, "Initialization 1 141"},
    };
    for (const auto &c : cases) {
        Reset();
        const std::string folderBefore = g_iniService->GetRobotParameterFolder();
        // Cleared first, so that a 1 afterwards proves that the change set it and a 0 proves that
        // a declined change left it alone.
        g_iniService->SetVirtualCellFlag(0);
        driver.mode = c.mode;
        app.MutableCommandLine().m_bLoad = c.loadSwitch ? 1 : 0;
        answers = c.given;
        // Set in every case, so that the command state checked at the end shows whether the change
        // cleared it.
        frame->SetHomedOnController(1);

        // The result is 1 even when the user answers No; 0 is kept for an invalid type or a busy
        // frame. Whether the type changed must be read from GetSystemType().
        EXPECT_EQ(frame->ChangeRobotType(c.type), 1) << c.what;
        EXPECT_EQ(!boxes.empty() && boxes.front() == question, c.asked) << c.what;
        EXPECT_EQ(CMainFrame::GetSystemType(), c.changed ? c.type : 100) << c.what;
        EXPECT_EQ(app.IsProjectOpen(), !c.changed) << c.what;
        EXPECT_EQ(Initializations(), c.initialization ? std::vector<std::string>{c.initialization}
                                                      : std::vector<std::string>{})
            << c.what;
        if (!c.changed) {
            EXPECT_EQ(g_iniService->GetVirtualCellFlag(), 0) << c.what;
            continue;
        }
        EXPECT_EQ(g_iniService->GetVirtualCellFlag(), 1) << c.what;
        EXPECT_NE(g_iniService->GetRobotParameterFolder(), folderBefore) << c.what;
        EXPECT_EQ(frame->windowTitle().toStdString(), CMainFrame::GetMainWindowCaption()) << c.what;
        // On-line the controller's homed state is forgotten.
        frame->EndInitWait(1);
        // The command is compared in the same mode for all cases. What counts is the mode before
        // the change: 141 from simulation keeps the command enabled although it is set up with
        // mode 1.
        driver.mode = 1;
        EXPECT_EQ(frame->Router().refresh(cmd::IDM_SEARCH_HOME_ROBOT).enabled, c.mode != 1)
            << c.what;
    }
}

TEST_F(RobotTypeTest, TheSavePromptCanKeepTheProjectAndItsType)
{
    const struct
    {
        int answer;
        bool changed;
    } cases[] = {{platform::IDCANCEL, false}, {platform::IDNO, true}};
    for (const auto &c : cases) {
        Reset();
        frame->SetProjectModified(1);
        answers = {c.answer};
        // Cancel also returns 1, yet type, project and modified flag all stay and the driver is
        // not set up. No discards the changes and lets the type change go on.
        EXPECT_EQ(frame->ChangeRobotType(92), 1) << c.answer;
        ASSERT_EQ(boxes.size(), 1u) << c.answer;
        EXPECT_NE(boxes[0].find("Save the changes to the project"), std::string::npos);
        EXPECT_EQ(CMainFrame::GetSystemType(), c.changed ? 92 : 100) << c.answer;
        EXPECT_EQ(app.IsProjectOpen(), !c.changed) << c.answer;
        EXPECT_EQ(frame->IsProjectModified(), !c.changed) << c.answer;
        EXPECT_EQ(Initializations().size(), c.changed ? 1u : 0u) << c.answer;
    }
}

TEST_F(RobotTypeTest, ATypeChangeWaitsUntilNothingRuns)
{
    // A second instance's new project of another type arrives during a run.
    for (BusyOwner owner : {BusyOwner::Program, BusyOwner::WindowMotion, BusyOwner::Homing,
                            BusyOwner::Initialisation}) {
        Reset();
        frame->SetBusy(true, owner);
        EXPECT_EQ(frame->ChangeRobotType(92), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{
                             g_iniService->GetText("ApplicationStrings", "MustStop")});
        EXPECT_EQ(CMainFrame::GetSystemType(), 100);
        EXPECT_TRUE(app.IsProjectOpen());
        EXPECT_TRUE(Initializations().empty());
        // The refused change must not take or release the busy state of whoever is running.
        EXPECT_EQ(frame->BusyHolder(), owner);
        frame->SetBusy(false);
    }
}

TEST_F(RobotTypeTest, GoHomeMovesTheRobotHomeAtAQuarterSpeed)
{
    const struct
    {
        int16_t mode;
        bool busy;
        bool enabled;
    } states[] = {{1, false, true}, {1, true, false}, {2, false, false}, {3, false, false}};
    // Go Home is offered only on-line, mode 1, and only while nothing runs.
    for (const auto &s : states) {
        driver.mode = s.mode;
        frame->SetBusy(s.busy);
        EXPECT_EQ(frame->Router().refresh(cmd::ID_GO_HOME).enabled, s.enabled)
            << s.mode << " " << s.busy;
        frame->SetBusy(false);
    }

    driver.mode = 1;
    driver.calls.clear();
    frame->Router().execute(cmd::ID_GO_HOME);
    // The order matters: the speed is set to 25 before the move is given, so the move does not
    // start at an earlier speed.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"Speed A 25", "MoveJoint 0 1 -"}));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(frame->BusyHolder(), BusyOwner::WindowMotion);
    EXPECT_FALSE(frame->Router().refresh(cmd::ID_GO_HOME).enabled);
    // The end of the robot's move ends the busy state.
    EXPECT_TRUE(frame->WindowMotionEnded('A'));
    frame->SetBusy(false);

    // No end notice follows a move that was refused, so the frame must drop the busy state itself
    // or it would stay locked.
    driver.moveResult = 0;
    frame->OnGoHome();
    EXPECT_FALSE(frame->IsBusy());
}

TEST_F(RobotTypeTest, TheGripperIsDrivenUnlessTheSystemHasNone)
{
    const struct
    {
        const char *what;
        int16_t type;
        int open;
        int driverResult;
        int result;
        const char *call; // null: the driver is not called
        // The state expected afterwards. It is set to 5 before every case, a value neither opening
        // (-1) nor closing (0) gives, so a 5 means that the state was not touched.
        int16_t state;
    } cases[] = {
        {"open", 100, 1, 1, 1, "OpenGripper", -1},
        {"close", 100, 0, 1, 1, "CloseGripper", 0},
        {"refused", 92, 1, 0, 0, "OpenGripper", 5},
        {"storage system 36", 36, 1, 1, 0, nullptr, 5},
        {"storage system 236", 236, 0, 1, 0, nullptr, 5},
    };
    for (const auto &c : cases) {
        g_iniService->SetSystemType(c.type);
        driver.calls.clear();
        driver.gripperResult = c.driverResult;
        frame->SetGripperState(5);
        frame->SetBusy(false);
        EXPECT_EQ(frame->OperateGripper(c.open), c.result) << c.what;
        EXPECT_EQ(Actions(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(frame->GripperState(), c.state) << c.what;
        EXPECT_EQ(frame->IsBusy(), c.result == 1) << c.what;
        if (c.result == 1) {
            // 'G' reports the end of a gripper motion, as 'A' does for the arm in the Go Home
            // test. Only an accepted call has a busy state to end.
            EXPECT_TRUE(frame->WindowMotionEnded('G')) << c.what;
        }
    }
    // A program's gripper line leaves the busy state to the program.
    g_iniService->SetSystemType(100);
    driver.gripperResult = 1;
    frame->SetBusy(true, BusyOwner::Program);
    EXPECT_EQ(frame->OperateGripper(1), 1);
    EXPECT_EQ(frame->BusyHolder(), BusyOwner::Program);
    frame->SetBusy(false);
}

TEST_F(RobotTypeTest, PeripheralAxesCountFromTheFirstAfterTheArmToTheLast)
{
    const auto name = [](ConfigData &c, int index, const char *device) {
        std::strncpy(c.peripheralNames[index], device, sizeof c.peripheralNames[index]);
    };
    const struct
    {
        const char *what;
        int configResult;
        int16_t systemType;
        int16_t gripperType;
        int16_t robotAxes;
        int16_t axes;
        // Entry 0 belongs to axis robotAxes + 1: with 6 robot axes, axis 7 is "Conveyor" and axis
        // 8 is "noc". The axis count limits the list, so "Belt" as axis 9 of 8 is not connected.
        std::vector<const char *> devices; // from the first peripheral axis on
        int16_t axis;
        bool connected;
    } cases[] = {
        {"first peripheral axis", 1, 100, 0, 6, 8, {"Conveyor", "noc"}, 7, true},
        {"an arm axis", 1, 100, 0, 6, 8, {"Conveyor", "noc"}, 6, false},
        {"\"noc\" is no device", 1, 100, 0, 6, 8, {"Conveyor", "noc"}, 8, false},
        {"the last axis counts", 1, 100, 0, 6, 8, {"NOC", "Table"}, 8, true},
        {"beyond the last axis", 1, 100, 0, 6, 8, {"NOC", "Table", "Belt"}, 9, false},
        {"servo gripper before them", 1, 92, 2, 6, 7, {"Conveyor"}, 7, true},
        {"the gripper axis itself", 1, 92, 2, 6, 7, {"Conveyor"}, 6, false},
        {"configuration unreadable", 0, 100, 0, 6, 8, {"Conveyor"}, 7, false},
        {"unknown system type", 1, 21, 0, 6, 8, {"Conveyor"}, 7, false},
        {"axis 0", 1, 100, 0, 0, 8, {"Conveyor"}, 0, false},
    };
    for (const auto &c : cases) {
        // Starts from an empty configuration, so that no device name of the case before remains in
        // an entry this case leaves out.
        driver.config = ConfigData();
        driver.configResult = c.configResult;
        driver.config.systemType = c.systemType;
        driver.config.gripperType = c.gripperType;
        driver.config.robotAxes = c.robotAxes;
        driver.config.noOfAxis = c.axes;
        for (size_t i = 0; i < c.devices.size(); ++i)
            name(driver.config, static_cast<int>(i), c.devices[i]);
        EXPECT_EQ(frame->IsPeripheralAxisConnected(c.axis), c.connected) << c.what;
    }
    driver.configResult = 1;
}

TEST_F(RobotTypeTest, TheMhjfArmShowsItsJointsTurned)
{
    const AxisValues joints = {10000, 20000, 30000, 40000, 50000, 60000, 7, 8};
    // For type 100 the second joint becomes -20000 - 90000 = -110000 and the third 90000 - 30000 =
    // 60000. Joints four to six change sign; the first and the last two pass unchanged.
    EXPECT_EQ(CMainFrame::MapJointsForDisplay(joints, 100),
              (AxisValues{10000, -110000, 60000, -40000, -50000, -60000, 7, 8}));
    EXPECT_EQ(CMainFrame::MapJointsForDisplay({0, -90000, 90000, 0, 0, 0, 0, 0}, 100),
              (AxisValues{0, 0, 0, 0, 0, 0, 0, 0}));
    for (int16_t type : {int16_t(71), int16_t(92), int16_t(141)})
        EXPECT_EQ(CMainFrame::MapJointsForDisplay(joints, type), joints) << type;
    // A wild value from the driver stays a value, not an overflow.
    const AxisValues wild = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MAX, INT_MIN, 0, 0};
    // The limit applies to the final result, not to each step. The second joint gives 2147483648 -
    // 90000 = 2147393648, which fits and must be exact, while the third, 90000 + 2147483648, is
    // held at INT_MAX.
    EXPECT_EQ(
        CMainFrame::MapJointsForDisplay(wild, 100),
        (AxisValues{INT_MIN, INT_MAX - 90000 + 1, INT_MAX, INT_MAX, -INT_MAX, INT_MAX, 0, 0}));

    // The joint watch shows the display form of the current type.
    FrameCallbackSink sink(*frame, driver);
    g_iniService->SetSystemType(100);
    // The same sink is used before and after the type is switched, so it must look up the type on
    // each call and not keep the one it was made with.
    EXPECT_EQ(sink.MapJointsForDisplay(joints)[1], -110000);
    g_iniService->SetSystemType(92);
    EXPECT_EQ(sink.MapJointsForDisplay(joints), joints);
    g_iniService->SetSystemType(100);
}

} // namespace
