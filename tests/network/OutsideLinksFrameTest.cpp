// The main frame's side of the KRC and Fanuc links: the controllers'
// messages and socket states, the wait time-outs, the control-state notice
// of Servo On and Off and of the controller-error reporter's notices, and,
// over loopback, going on-line against the KRC and Fanuc simulators.
#include "FrameTestSupport.h"

#include "FanucSimulator.h"
#include "KrcSimulator.h"
#include "network/FanucLink.h"
#include "network/KrcLink.h"
#include "network/KrcXml.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/OutsideServices.h"

#include <algorithm>

namespace {

// Outside devices that answer as the test says and record what they got.
class ControllerNeighbours : public NeighbourServices
{
public:
    // Both links report as connected unless a test changes these flags;
    // isOutsideControllerConnected answers straight from them, so no socket is involved.
    bool krcConnected = true;
    bool fanucConnected = true;
    // Axes listed here make xtraDriveSetControl return false; an axis not listed accepts control
    // on and off alike.
    std::vector<int> refusingAxes;
    // Calls to both controllers and to the drives share one list, so a test that compares the
    // whole vector also checks the order between devices.
    std::vector<std::string> calls;

    bool isOutsideControllerConnected(OutsideLink link) const override
    {
        return link == OutsideLink::Krc ? krcConnected : fanucConnected;
    }
    // The answer is 0 with an empty error text, the success case, so a box in these tests has
    // another cause.
    int sendOutsideControlState(OutsideLink link, int on, std::string &error) override
    {
        calls.push_back(Name(link) + " control " + std::to_string(on));
        error.clear();
        return 0;
    }
    void disconnectOutsideController(OutsideLink link) override
    {
        calls.push_back(Name(link) + " closed");
    }
    bool xtraDriveSetControl(int axis, int on) override
    {
        // The call is recorded before the answer is worked out, so a refused axis still leaves its
        // entry. With refusingAxes = {0}, "SetControl 0 1" is in the list although the result was
        // false.
        calls.push_back("SetControl " + std::to_string(axis) + " " + std::to_string(on));
        return std::find(refusingAxes.begin(), refusingAxes.end(), axis) == refusingAxes.end();
    }
    void xtraDriveQueryStatus() override { calls.push_back("QueryStatus"); }

private:
    static std::string Name(OutsideLink link) { return link == OutsideLink::Krc ? "KRC" : "Fanuc"; }
};

class OutsideFrameTest : public ::testing::Test
{
protected:
    // The neighbours are installed before the frame is created, so the frame finds them from its
    // first call on. OnCreate is checked with EXPECT because the fatal ASSERT macros cannot be
    // used in a constructor.
    OutsideFrameTest()
    {
        widgetApp();
        g_iniService->Settings().krcSupport = 1;
        g_iniService->Settings().fanucSupport = 1;
        SetNeighbourServices(&neighbours);
        frame = std::make_unique<CMainFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
        // Calls the driver got while the frame was being created are dropped, so Count sees just
        // those the test itself causes.
        driver.calls.clear();
    }
    // The frame goes first, while the neighbours and the links it may still use exist. The
    // neighbours pointer is then cleared before the member it points to is destroyed, and the
    // links are released because Instance() would otherwise share them with the next test.
    ~OutsideFrameTest() override
    {
        frame.reset();
        SetNeighbourServices(nullptr);
        KrcLink::Release();
        FanucLink::Release();
    }
    // Counts entries that equal the whole text, arguments included: "Control & 1" does not match
    // "Control & 0".
    long Count(const std::string &call) const
    {
        return std::count(driver.calls.begin(), driver.calls.end(), call);
    }
    // Expected box texts are looked up by key, so the tests do not depend on the wording.
    std::string Error(const char *key) const
    {
        return g_iniService->GetText("ApplicationErrors", key);
    }

    // Members are destroyed in reverse order, so the driver and the neighbours must stay declared
    // before the frame that uses them.
    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    ControllerNeighbours neighbours;
    std::unique_ptr<CMainFrame> frame;
};

// Builds the message without any white space. A rejected message is quoted unchanged in its box,
// so the same call gives both the input and the expected text.
std::string Notice(const std::string &type, int task, int code)
{
    return "<Kestrane><Operation><type>" + type + "</type><taskID>" + std::to_string(task)
           + "</taskID><krcNotification>" + std::to_string(code)
           + "</krcNotification></Operation></Kestrane>";
}

// A missing task ID and a foreign one each have their own box. With the right ID, the code is
// judged by the type: PickOrPlace takes 2 but not 4, and DEVICE takes 3 but not 0. An unknown type
// is dropped without a box.
TEST_F(OutsideFrameTest, KrcMessagesAreCheckedBeforeTheirNoticeIsKept)
{
    KrcLink &link = KrcLink::Instance();
    // This is the 7 in "Expected Task ID 7"; the case with task 8 is refused against it.
    link.SetTaskID(7);
    struct Case
    {
        std::string message;
        std::string box; // empty: accepted
        // Kept apart from the box because type "Other" gives neither a box nor a notice.
        bool kept;
    };
    const Case cases[] = {
        {"<Kestrane><Operation><type>PickOrPlace</type></Operation></Kestrane>",
         "Invalid XML from KRC: No Task ID", false},
        {Notice("PickOrPlace", 8, 2), "Invalid Task ID from KRC: 8. Expected Task ID 7", false},
        {Notice("PickOrPlace", 7, 4), "Invalid XML from KRC: \r\n" + Notice("PickOrPlace", 7, 4),
         false},
        {Notice("DEVICE", 7, 0), "Invalid XML from KRC: \r\n" + Notice("DEVICE", 7, 0), false},
        {Notice("PickOrPlace", 7, 2), "", true},
        {Notice("DEVICE", 7, 3), "", true},
        {Notice("Other", 7, 3), "", false},
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        // Without this, a notice kept by one case would be counted again in the next, and the
        // count could not be compared with 0 or 1.
        link.ClearNotifications();
        frame->Target().send(appmsg::WM_APP_KRC_MESSAGE, 0, 0,
                             QByteArray::fromStdString(c.message));
        QCoreApplication::processEvents(); // the box comes once the read has returned
        EXPECT_EQ(boxes.texts(),
                  c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box})
            << c.message;
        EXPECT_EQ(link.NotificationCount(), c.kept ? 1u : 0u) << c.message;
    }
}

// The connected flag alone decides the pane; the error alone decides the box. A close with error 0
// just changes the pane to OffLine, while -1 and 10061 both bring the link's no-response text as
// well.
TEST_F(OutsideFrameTest, SocketStatesShowTheModeAndAnErrorIsReported)
{
    struct Case
    {
        uint32_t message;
        int connected, error;
        const char *pane;
        const char *box; // null: none
    };
    const Case cases[] = {
        {appmsg::WM_APP_KRC_STATE, 1, 0, "OnLine", nullptr},
        {appmsg::WM_APP_KRC_STATE, 0, 0, "OffLine", nullptr},
        {appmsg::WM_APP_KRC_STATE, 0, -1, "OffLine", "NoResponseKRC"},
        {appmsg::WM_APP_KRC_STATE, 0, 10061, "OffLine", "NoResponseKRC"},
        {appmsg::WM_APP_FANUC_STATE, 1, 0, "OnLine", nullptr},
        {appmsg::WM_APP_FANUC_STATE, 0, -1, "OffLine", "NoResponseFanuc"},
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        driver.calls.clear();
        frame->Target().send(c.message, c.connected, c.error);
        EXPECT_EQ(frame->StatusText(2), g_iniService->GetText("ApplicationStrings", c.pane));
        EXPECT_EQ(boxes.texts(),
                  c.box ? std::vector<std::string>{Error(c.box)} : std::vector<std::string>{});
        EXPECT_EQ(Count("Initialization 3 100"), 0) << "the maker's controller is not in use";
    }
    // With the maker's controller, a lost connection takes the driver off-line.
    g_iniService->Settings().usingHalvornexRobotController = 1;
    // Mode 1 is on-line. The message sent next is the same as in the third case, which left the
    // driver alone; the setting and this mode make the difference.
    driver.mode = 1;
    frame->Target().send(appmsg::WM_APP_KRC_STATE, 0, -1);
    EXPECT_EQ(Count("Initialization 3 100"), 1);
    g_iniService->Settings().usingHalvornexRobotController = 0;
}

// Each time-out must show one box and clear the busy state. The first two take their text from the
// settings, while the acknowledge time-out shows the text it carries.
TEST_F(OutsideFrameTest, TimeOutsStopTheProgramAndAMissingEchoIsForgotten)
{
    // Gives the link a reply to wait for, so that the count of 0 at the end proves the acknowledge
    // time-out removed it.
    FanucLink::Instance().ExpectReply("GET,1,2,3,0,0,0;");
    struct Case
    {
        uint32_t message;
        std::string payload;
        std::string box;
    };
    const std::string ack =
        "Acknowledge from Fanuc controller was not received during 50 milliseconds\n";
    const Case cases[] = {
        {appmsg::WM_APP_KRC_TIMEOUT, "", Error("KRCNotificationTimeElapsed")},
        {appmsg::WM_APP_FANUC_TIMEOUT, "", Error("FanucNotificationTimeElapsed")},
        {appmsg::WM_APP_FANUC_ACK_TIMEOUT, ack, ack},
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        // Set anew for each case, since the case before has already stopped the program.
        frame->SetBusy(true);
        frame->Target().send(c.message, 0, 0, QByteArray::fromStdString(c.payload));
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
        EXPECT_FALSE(frame->IsBusy()) << "stopped";
    }
    EXPECT_EQ(FanucLink::Instance().ExpectedReplies(), 0u);
}

TEST_F(OutsideFrameTest, ServoOnTellsTheControllersOnAndStopsAtARefusingDrive)
{
    g_iniService->Settings().xtraDriveNumberOfAxes = 2;
    neighbours.refusingAxes = {0};
    frame->OnServoOn();
    // The controllers are told before the drives. Two axes are configured, but axis 0 refuses, so
    // axis 1 is not asked and a single box appears.
    EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"KRC control 1", "Fanuc control 1",
                                                          "QueryStatus", "SetControl 0 1"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{Error("XtraDriveOffline")});

    // Yaskawa on-line: control on and the manager job.
    neighbours.refusingAxes.clear();
    g_iniService->Settings().yaskawaControllerSupport = 1;
    driver.mode = 1;
    driver.onLineOk = 1;
    frame->OnServoOn();
    // driver.calls is not cleared between the two presses, so a total of 1 covers both: the first
    // press, without Yaskawa support, sent no control command.
    EXPECT_EQ(Count("Control & 1"), 1);
    EXPECT_EQ(Count("StartJob MANAGER"), 1);
    g_iniService->Settings().yaskawaControllerSupport = 0;
    g_iniService->Settings().xtraDriveNumberOfAxes = 0;
}

// Unlike Servo On, a refusal here must not cut the sequence short, or devices later in the order
// would stay switched on.
TEST_F(OutsideFrameTest, ServoOffReachesEveryDeviceWhenTheControllerRefuses)
{
    g_iniService->Settings().yaskawaControllerSupport = 1;
    g_iniService->Settings().xtraDriveNumberOfAxes = 2;
    // Makes the driver's control command report a refusal, which brings the ServoOffRefused box.
    driver.controlResult = 0;
    frame->SetBusy(true);
    frame->OnServoOff();
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(Count("Control & 0"), 1);
    // Both axes are switched off even though the driver refused, and no QueryStatus comes before
    // them as it does for Servo On.
    EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"KRC control 0", "Fanuc control 0",
                                                          "SetControl 0 0", "SetControl 1 0"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{Error("ServoOffRefused")});
    g_iniService->Settings().yaskawaControllerSupport = 0;
    g_iniService->Settings().xtraDriveNumberOfAxes = 0;
}

// Each refresh works out the state anew from the driver, so changing the driver's fields is enough
// and no event has to be sent between the checks.
TEST_F(OutsideFrameTest, ServoCommandsAreEnabledOnLine)
{
    auto &router = frame->Router();
    driver.mode = 2;
    EXPECT_FALSE(router.refresh(cmd::ID_SERVO_ON).enabled);
    EXPECT_FALSE(router.refresh(cmd::ID_SERVO_OFF).enabled);
    driver.mode = 1;
    EXPECT_TRUE(router.refresh(cmd::ID_SERVO_ON).enabled);
    EXPECT_TRUE(router.refresh(cmd::ID_SERVO_OFF).enabled);
    EXPECT_TRUE(router.refresh(cmd::ID_SERVO_OFF).checked) << "control is off";
    // Still on-line, but an emergency alone disables Servo Off.
    driver.emergency = 1;
    EXPECT_FALSE(router.refresh(cmd::ID_SERVO_OFF).enabled);
    driver.emergency = 0;
    boxes.boxes.clear();
    router.execute(cmd::ID_SERVO_ON);
    EXPECT_EQ(neighbours.calls.front(), "KRC control 1") << "no TODO box, the command ran";
}

TEST_F(OutsideFrameTest, AnImpactTellsTheControllersOffOnceAndOffersControlOn)
{
    frame->Target().send(appmsg::WM_APP_IMPACT, 127, 0, QByteArray("impact"));
    EXPECT_TRUE(boxes.boxes.empty()) << "axis 127 names no axis";
    EXPECT_TRUE(neighbours.calls.empty());

    // The impact itself sends the first pair of notices, control off. The second pair comes from
    // accepting the box, so the list shows one off and one on for each controller.
    frame->Target().send(appmsg::WM_APP_IMPACT, 3, 0, QByteArray("Impact on axis 3"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Impact on axis 3");
    EXPECT_EQ(boxes.boxes[0].buttons, platform::BoxButtons::OkCancel);
    // OK (the default answer) switched control on again.
    EXPECT_EQ(neighbours.calls, (std::vector<std::string>{"KRC control 0", "Fanuc control 0",
                                                          "KRC control 1", "Fanuc control 1"}));
}

TEST_F(OutsideFrameTest, AControllerThatStopsAnsweringTakesTheDriverOffLine)
{
    driver.mode = 1;
    frame->Target().send(appmsg::WM_APP_NOT_RESPONDING, 0, 0, QByteArray("gone"));
    EXPECT_EQ(Count("Initialization 3 100"), 1);
    // The KRC link gets its control-off notice before it is closed, as nothing could be sent
    // afterwards. The Fanuc link gets the notice but is not closed here.
    EXPECT_EQ(neighbours.calls,
              (std::vector<std::string>{"KRC control 0", "KRC closed", "Fanuc control 0"}));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"gone"});
}

// The frame's neighbour services as the program installs them, reaching
// the real links.
class LinkNeighbours : public NeighbourServices
{
public:
    // Public so that a test can also queue tasks and take notices directly, which the overrides
    // below do not offer.
    OutsideServices outside;
    int connectOutsideController(OutsideLink link, QWidget *frame) override
    {
        return outside.Connect(link, frame);
    }
    bool isOutsideControllerConnected(OutsideLink link) const override
    {
        return outside.IsConnected(link);
    }
    void disconnectOutsideController(OutsideLink link) override { outside.Disconnect(link); }
    int sendOutsideControlState(OutsideLink link, int on, std::string &error) override
    {
        return outside.SendControlState(link, on, error);
    }
    int sendOutsideStop(OutsideLink link) override { return outside.SendStop(link); }
};

// Runs the event loop until the condition holds, since socket events are handled only while events
// are processed. The condition is tested before the clock, so one that becomes true in the last
// pass still counts after the limit has gone by.
bool PumpUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(OutsideFrameLoopback, OnLineConnectsBothControllersAndTheFrameDrivesThem)
{
    widgetApp();
    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    LinkNeighbours neighbours;
    SetNeighbourServices(&neighbours);
    peers::KrcSimulator krc;
    peers::FanucSimulator fanuc;
    ASSERT_TRUE(krc.start());
    ASSERT_TRUE(fanuc.start());
    // The ports are known once the simulators have started, and the settings must hold them before
    // OnOnLine connects.
    UseOutsideControllersOnLoopback(g_iniService->Settings(), krc.port(), fanuc.port());
    {
        // The inner scope destroys the frame while the neighbours and simulators are still alive.
        CMainFrame frame(driver);
        ASSERT_TRUE(frame.OnCreate());
        frame.OnOnLine();
        // Both ends are awaited: a link can report its connection before the simulator has taken
        // it up.
        ASSERT_TRUE(PumpUntil([&] {
            return neighbours.outside.IsConnected(OutsideLink::Krc)
                   && neighbours.outside.IsConnected(OutsideLink::Fanuc) && krc.hasConnection()
                   && fanuc.hasConnection();
        }));
        EXPECT_EQ(frame.StatusText(2), g_iniService->GetText("ApplicationStrings", "OnLine"));
        EXPECT_TRUE(boxes.boxes.empty());

        frame.OnServoOn();
        frame.OnStop();
        ASSERT_TRUE(
            PumpUntil([&] { return krc.requests().size() == 2 && fanuc.commands().size() == 2; }));
        // received() is compared as a whole, so an extra or reordered message would fail here, not
        // just a missing one.
        EXPECT_EQ(krc.received(),
                  krcxml::FormatControl("Control", 1) + krcxml::FormatOperationType("Stop"));
        EXPECT_EQ(fanuc.received(), "CONTROL,1;STOP;");

        // The program lines' tasks, and the notices they wait for.
        krc.setNoticeCodes({1, 2});
        fanuc.setReports({"START"});
        RobotTask task;
        task.taskId = 7;
        task.partId = 3;
        task.deviceId = 12;
        // The index counts from 0, so this is position3 in the KRC message and the last field of
        // "GET,7,3,12,0,0,5;". The other two positions go out as 0.
        task.positions[2] = 5;
        // KRC gets this name in its own element, whereas Fanuc gets it as the first word of the
        // command.
        task.subprogram = "GET";
        OutsideServices &links = neighbours.outside;
        EXPECT_EQ(links.KrcPickOrPlace(task), 0);
        EXPECT_EQ(links.FanucPickOrPlace(task), 0);
        ASSERT_TRUE(PumpUntil([&] {
            // The Fanuc count is 1 although an acknowledge arrives too; that is kept separately
            // and taken with TakeFanucAcknowledge.
            return KrcLink::Instance().NotificationCount() == 2
                   && FanucLink::Instance().NotificationCount() == 1;
        }));
        EXPECT_EQ(krc.requests().back(),
                  "<Kestrane>\r\n\t<Operation>\r\n\t\t<type>PickOrPlace</type>\r\n\t\t"
                  "<taskID>7</taskID>\r\n\t\t<partID>3</partID>\r\n\t\t<deviceID>12</deviceID>"
                  "\r\n\t\t<position1>0</position1>\r\n\t\t<position2>0</position2>\r\n\t\t"
                  "<position3>5</position3>\r\n\t\t<subprogram>GET</subprogram>\r\n\t"
                  "</Operation>\r\n </Kestrane>");
        EXPECT_EQ(fanuc.commands().back(), "GET,7,3,12,0,0,5;");
        // Notices are taken by code, not by arrival: 2 goes before 1. Taking one uses it up, so
        // the second request for 1 fails.
        EXPECT_TRUE(links.TakeKrcNotification(2));
        EXPECT_TRUE(links.TakeKrcNotification(1));
        EXPECT_FALSE(links.TakeKrcNotification(1));
        EXPECT_TRUE(links.TakeFanucAcknowledge());
        EXPECT_TRUE(links.TakeFanucNotification(1));
        // No box has appeared so far, so the one awaited below can only come from the dropped
        // connection.
        EXPECT_TRUE(boxes.boxes.empty());

        // The controller goes away: the user is told.
        krc.dropConnection();
        ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }));
        EXPECT_EQ(boxes.boxes[0].text, g_iniService->GetText("ApplicationErrors", "NoResponseKRC"));
        // Changing to simulation must also close the Fanuc link, which was still connected after
        // the KRC side went away.
        frame.OnSimulation();
        EXPECT_FALSE(neighbours.outside.IsConnected(OutsideLink::Fanuc));
    }
    // The neighbours are local to this test, so the global pointer has to be cleared before they
    // go out of scope.
    SetNeighbourServices(nullptr);
}

} // namespace
