// The KRC and Fanuc controller commands through the run cycle against a fake
// of the links: what each line hands the controller, when it goes on, its
// waits with their deadlines, and its failures.
#include "EditorFixture.h"

#include "platform/core/TickClock.h"
#include "programs/ParameterEvaluation.h"
#include "programs/RobotLinkServices.h"
#include "services/AppMessages.h"

#include <QCoreApplication>

using namespace testing_programs;

namespace {

// Stands in for both controllers: it records the tasks handed over and lets a test set the
// connection, the send result and the arrival of notices. Notices and the acknowledge are taken
// with std::exchange, so each one set by a test answers a single request.
class FakeRobotLinks : public RobotLinkServices
{
public:
    bool krcConnected = true;
    bool fanucConnected = true;
    int sendError = 0;
    std::vector<std::string> sent; // "which task subprogram ..."
    std::vector<RobotTask> tasks;
    bool krcNotice = false;
    bool fanucNotice = false;
    bool acknowledged = false;
    int32_t lastCode = 0;

    bool KrcConnected() const override { return krcConnected; }
    bool TakeKrcNotification(int32_t code) override
    {
        lastCode = code;
        return std::exchange(krcNotice, false);
    }
    // The id of the last task recorded, or 0 before the first. Both controllers share it.
    int32_t KrcTaskId() const override { return tasks.empty() ? 0 : tasks.back().taskId; }
    bool FanucConnected() const override { return fanucConnected; }
    bool TakeFanucAcknowledge() override { return std::exchange(acknowledged, false); }
    bool TakeFanucNotification(int32_t code) override
    {
        lastCode = code;
        return std::exchange(fanucNotice, false);
    }
    int32_t FanucTaskId() const override { return KrcTaskId(); }
    int KrcPickOrPlace(const RobotTask &task) override { return Record("KrcPickOrPlace", task); }
    int KrcRunSubprogram(const RobotTask &task) override
    {
        return Record("KrcRunSubprogram", task);
    }
    int FanucPickOrPlace(const RobotTask &task) override
    {
        return Record("FanucPickOrPlace", task);
    }
    int FanucRunSubprogram(const RobotTask &task) override
    {
        return Record("FanucRunSubprogram", task);
    }

private:
    // The task is recorded before the error is returned, so a failed send still appears in the
    // list.
    int Record(const char *which, const RobotTask &task)
    {
        sent.push_back(which);
        tasks.push_back(task);
        return sendError;
    }
};

ProgramLine Remark() { return testing_programs::Line(44, {"NEXT"}); }

// Runs one controller command as the first line of a program and moves time and messages by hand.
// Start executes the line, Tick advances the clock and calls the wait timer, and WentOn tells
// whether the program has reached the second line.
class RobotLinkCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // This clock is shared by the whole process, so TearDown has to set it back.
        platform::TickClock::global().setManual(true);
        service->Settings().krcSupport = 1;
        service->Settings().fanucSupport = 1;
        service->Settings().fanucAcknowledgeMaxTimeoutMs = 500;
        // Controller support has just been switched on in the settings, so the command list is
        // built again; the loop below makes sure that all six commands are in it.
        services->BuildCommandList();
        for (int code : {300, 301, 302, 310, 311, 312})
            ASSERT_TRUE(services->IsCommandRegistered(code)) << code;
        SetRobotLinkServices(&links);
        std::string name = "TASK";
        // TASK is 7 and WAIT is 2, so tests can pass variable names where a command evaluates its
        // parameters.
        services->Variables().Set(name, 7);
        name = "WAIT";
        services->Variables().Set(name, 2);
    }
    void TearDown() override
    {
        // The links are a member of this fixture, so the registered pointer must be withdrawn
        // before the fixture is destroyed.
        SetRobotLinkServices(nullptr);
        platform::TickClock::global().setManual(false);
        EditorTest::TearDown();
    }

    // Puts two remarks after the tested line, so there is a line to go on to. "started" holds
    // whether the run call accepted the line.
    void Start(ProgramLine line)
    {
        CProgramFrame *frame = Open(kMainProgram, {line, Remark(), Remark()});
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetCurrentLine(0);
        started = view->RunCurrentLine(CProgramView::kSingleCycle) == 1;
    }
    // Delivers the messages posted to this view's target and nothing else; event type 0 stands for
    // all types.
    void Step() { QCoreApplication::sendPostedEvents(&view->Target(), 0); }
    // Delivers pending messages first, so calling it can itself move the program on.
    bool WentOn()
    {
        Step();
        return view->GetCurrentLine() == 1;
    }
    bool Tick(int64_t advanceMs = 0)
    {
        // The clock must move before the timer handler runs, because the handler compares the
        // current time with the deadline.
        platform::TickClock::global().advance(advanceMs);
        view->OnWaitTimer();
        return WentOn();
    }

    FakeRobotLinks links;
    CProgramView *view = nullptr;
    bool started = false;
};

// A pick or place line gives task, part, device, subprogram and three positions; a run line gives
// task, subprogram and three parameters. KRC lines go on once the messages are delivered, while
// Fanuc lines wait for the acknowledge.
TEST_F(RobotLinkCommandsTest, TasksCarryTheEvaluatedParametersAndTheKrcGoesOnAtOnce)
{
    struct Case
    {
        ProgramLine line;
        const char *sent;
        RobotTask task;
        bool waits; // for the echo
    };
    RobotTask pick;
    pick.taskId = 7;
    pick.partId = 3;
    pick.deviceId = 12;
    pick.positions[0] = 1;
    pick.positions[1] = 2;
    // The variable TASK is used twice in the line, as the task id and as the last position, so
    // both must come out as 7.
    pick.positions[2] = 7;
    pick.subprogram = "PUT";
    RobotTask run;
    run.taskId = 7;
    run.parameters[0] = 4;
    run.parameters[1] = 5;
    run.parameters[2] = 6;
    run.subprogram = "Weld2";
    const Case cases[] = {
        {Line(300, {"TASK", "3", "12", "PUT", "1", "2", "TASK"}), "KrcPickOrPlace", pick, false},
        {Line(302, {"TASK", "Weld2", "4", "5", "6"}), "KrcRunSubprogram", run, false},
        {Line(310, {"TASK", "3", "12", "PUT", "1", "2", "TASK"}), "FanucPickOrPlace", pick, true},
        {Line(312, {"TASK", "Weld2", "4", "5", "6"}), "FanucRunSubprogram", run, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent);
        links.sent.clear();
        links.tasks.clear();
        Start(c.line);
        ASSERT_TRUE(started);
        ASSERT_EQ(links.sent, std::vector<std::string>{c.sent});
        const RobotTask &t = links.tasks[0];
        EXPECT_EQ(t.taskId, c.task.taskId);
        EXPECT_EQ(t.partId, c.task.partId);
        EXPECT_EQ(t.deviceId, c.task.deviceId);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.positions[i], c.task.positions[i]);
            EXPECT_EQ(t.parameters[i], c.task.parameters[i]);
        }
        EXPECT_EQ(t.subprogram, c.task.subprogram);
        if (!c.waits) {
            EXPECT_TRUE(WentOn());
        } else {
            EXPECT_FALSE(WentOn());
            EXPECT_FALSE(Tick(20));
            links.acknowledged = true;
            EXPECT_TRUE(Tick(20)) << "the echo came";
        }
        // Ends the run, so that the next case starts from a stopped program.
        view->Stop(1);
    }
}

// The limit is the 500 ms set in SetUp. Nothing happens at 499, and one more millisecond brings
// the frame message. The program doesn't go on to the next line.
TEST_F(RobotLinkCommandsTest, AMissingEchoTimesOutWithTheFrameNotice)
{
    Start(Line(310, {"1", "2", "3", "GET", "0", "0", "0"}));
    EXPECT_FALSE(Tick(499));
    EXPECT_FALSE(Tick(1));
    ASSERT_EQ(host.frameMessages.size(), 1u);
    EXPECT_EQ(host.frameMessages[0].first, appmsg::WM_APP_FANUC_ACK_TIMEOUT);
    EXPECT_EQ(host.frameMessages[0].second,
              "Acknowledge from Fanuc controller was not received during 500 milliseconds\n");
}

// Without a connection, no line fails or shows a box. The KRC command still hands its task to the
// link, while the Fanuc commands skip the call.
TEST_F(RobotLinkCommandsTest, WithoutAConnectionNothingWaitsAndFanucSendsNothing)
{
    links.krcConnected = false;
    links.fanucConnected = false;
    struct Case
    {
        ProgramLine line;
        size_t sends;
    };
    const Case cases[] = {
        {Line(300, {"1", "2", "3", "GET", "0", "0", "0"}), 1}, // the link notes the task
        {Line(310, {"1", "2", "3", "GET", "0", "0", "0"}), 0},
        {Line(312, {"1", "NAME", "0", "0", "0"}), 0},
        {Line(311, {"1", "60"}), 0},
    };
    for (const Case &c : cases) {
        links.sent.clear();
        Start(c.line);
        ASSERT_TRUE(started);
        EXPECT_TRUE(WentOn()) << c.line.code;
        EXPECT_EQ(links.sent.size(), c.sends) << c.line.code;
        EXPECT_TRUE(boxes.empty());
        view->Stop(1);
    }
    // The KRC wait goes on at the first tick.
    Start(Line(301, {"1", "60"}));
    EXPECT_FALSE(WentOn());
    EXPECT_TRUE(Tick(20));
}

// The parameters are the notification code and the waiting time in seconds. No task has been sent
// in this test, so the log texts name task 0.
TEST_F(RobotLinkCommandsTest, NotificationWaitsEndOnTheNoticeOrReportAtTheirDeadline)
{
    struct Case
    {
        int code;
        uint32_t message;
        const char *log;
    };
    const Case cases[] = {
        {301, appmsg::WM_APP_KRC_TIMEOUT,
         "1 KRC notification code: 2 was not received for TaskID:0\n"},
        {311, appmsg::WM_APP_FANUC_TIMEOUT,
         "1 Fanuc notification code: 2 was not received for TaskID:0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        host.frameMessages.clear();
        host.log.clear();
        // The notice arrives.
        Start(Line(c.code, {"2", "60"}));
        EXPECT_FALSE(WentOn());
        EXPECT_FALSE(Tick(20));
        EXPECT_EQ(links.lastCode, 2);
        if (c.code == 301)
            links.krcNotice = true;
        else
            links.fanucNotice = true;
        // The fake hands out the notice once, so the next start in this case has to wait until its
        // deadline.
        EXPECT_TRUE(Tick(20));
        view->Stop(1);

        // A variable gives the waiting time: 2 s.
        Start(Line(c.code, {"2", "WAIT"}));
        // WAIT is 2, so the deadline is at 2000 ms: 1999 is too early and one more millisecond
        // reaches it. Time running out doesn't move the program on.
        EXPECT_FALSE(Tick(1999));
        EXPECT_TRUE(host.frameMessages.empty());
        EXPECT_FALSE(Tick(1));
        ASSERT_EQ(host.frameMessages.size(), 1u);
        EXPECT_EQ(host.frameMessages[0].first, c.message);
        EXPECT_NE(std::find(host.log.begin(), host.log.end(), c.log), host.log.end());
        view->Stop(1);
    }
}

TEST_F(RobotLinkCommandsTest, ASendErrorOrABadParameterFailsTheLine)
{
    links.sendError = 10054;
    for (int code : {300, 302, 310, 312}) {
        boxes.clear();
        // 300 and 310 take seven parameters, 302 and 312 take five, so each pair gets its own
        // line.
        Start(code == 300 || code == 310 ? Line(code, {"1", "2", "3", "GET", "0", "0", "0"})
                                         : Line(code, {"1", "NAME", "0", "0", "0"}));
        // Either outcome counts as a failure: the line was refused at the start, or it started and
        // the program is no longer running.
        EXPECT_FALSE(started && view->IsRunning()) << code;
        ASSERT_EQ(boxes.size(), 1u) << code;
        EXPECT_EQ(boxes[0],
                  FormatLanguageText(service->GetText("ApplicationErrors", "SocketFailedToSend"),
                                     {int32_t(10054)}));
    }
    // A send that would block has gone out.
    links.sendError = 10035;
    boxes.clear();
    Start(Line(300, {"1", "2", "3", "GET", "0", "0", "0"}));
    EXPECT_TRUE(WentOn());
    EXPECT_TRUE(boxes.empty());
    view->Stop(1);

    // Sending works again, so the box in each case below can only come from the unknown name
    // NOSUCH.
    links.sendError = 0;
    links.sent.clear();
    for (ProgramLine line :
         {Line(300, {"NOSUCH", "2", "3", "GET", "0", "0", "0"}), Line(301, {"1", "NOSUCH"}),
          Line(312, {"1", "N", "0", "NOSUCH", "0"})}) {
        boxes.clear();
        Start(line);
        EXPECT_FALSE(started && view->IsRunning()) << line.code;
        EXPECT_EQ(boxes.size(), 1u) << line.code;
    }
    // Parameters are evaluated before the link is called, so a bad one keeps the whole task from
    // being sent, even when it comes near the end as in the 312 line.
    EXPECT_TRUE(links.sent.empty());
}

} // namespace
