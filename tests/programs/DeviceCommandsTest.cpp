// The vision, XtraDrive and controller-variable commands of programs, run
// through the run cycle against fake device links and the fake driver: what
// each line sends, when it continues, and that every completion continues
// only the line that caused it.
#include "EditorFixture.h"
#include "FakeProgramDriver.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/TickClock.h"
#include "programs/DeviceLinkServices.h"
#include "programs/ParameterEvaluation.h"
#include "programs/TaskManager.h"
#include "tests/common/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

using namespace testing_programs;

namespace {

// A line to stand after the one under test, so that a run that continues has somewhere to go.
ProgramLine Remark() { return testing_programs::Line(44, {"NEXT"}); }

// Records every call; answers come from the fields.
class FakeDeviceLinks : public DeviceLinkServices
{
public:
    // Copies of what one vision command was given. Strings and numbers are held by value, since
    // the caller's arrays need not outlive the call.
    struct VisionCall
    {
        int code;
        std::string params[3];
        int32_t values[3];
        int count;
    };
    std::vector<VisionCall> vision;
    // The answer to a vision command. The call is recorded first, so a test can see it even when
    // the answer is false.
    bool visionRunning = true;
    bool xtraExists = true;
    // The answer to every XtraDrive request, and also a condition for being able to wait on an
    // axis.
    bool xtraAccepts = true;
    // Whether an axis program is still running. A test clears it to let a waiting line see the
    // end.
    bool running = false;
    std::vector<std::string> calls;
    // The answer of the four controller calls; the refusal tests set it to 0.
    int yaskawaResult = 1;
    double yaskawaValue = 0;
    std::vector<double> yaskawaSent;

    bool sendVisionCommand(int code, const std::string *params, const int32_t *values,
                           int count) override
    {
        // Three entries are read from both arrays whatever the count says, so the caller must
        // always pass three.
        vision.push_back({code, {params[0], params[1], params[2]},
                          {values[0], values[1], values[2]}, count});
        return visionRunning;
    }
    bool xtraDriveExists() const override { return xtraExists; }
    bool xtraDriveRunProgram(int axis, uint8_t label) override
    {
        return Record("Run(" + std::to_string(axis) + "," + std::to_string(label) + ")");
    }
    bool xtraDriveSetVariable(int axis, int16_t number, int32_t value) override
    {
        return Record("SetVar(" + std::to_string(axis) + "," + std::to_string(number) + ","
                      + std::to_string(value) + ")");
    }
    bool xtraDriveSetArrayElement(int axis, uint16_t index, int32_t value) override
    {
        return Record("SetArray(" + std::to_string(axis) + "," + std::to_string(index) + ","
                      + std::to_string(value) + ")");
    }
    bool xtraDriveGetVariable(int axis, int16_t number, const std::string &name) override
    {
        return Record("GetVar(" + std::to_string(axis) + "," + std::to_string(number) + ","
                      + name + ")");
    }
    bool xtraDriveGetArrayElement(int axis, uint16_t index, const std::string &name) override
    {
        return Record("GetArray(" + std::to_string(axis) + "," + std::to_string(index) + ","
                      + name + ")");
    }
    // Axes 0 and 1 exist, matching the two axes in the settings. A wait on axis 2 is refused.
    bool xtraDriveCanWait(int axis) const override { return xtraAccepts && axis < 2; }
    bool xtraDriveProgramRunning(int) const override { return running; }
    // A short period keeps the tests quick. The pause after starting a program is two of these
    // periods and half a second, 520 ms.
    int xtraDrivePollingPeriodMs() const override { return 10; }
    int yaskawaStartJob(const char *job, bool notify) override
    {
        calls.push_back(std::string("StartJob(") + job + "," + (notify ? "1" : "0") + ")");
        return yaskawaResult;
    }
    int yaskawaCopyVariable(YASKAWA_VARIABLE_TYPES type, int16_t a, int16_t b) override
    {
        calls.push_back("Copy(" + std::to_string(type) + "," + std::to_string(a) + ","
                        + std::to_string(b) + ")");
        return yaskawaResult;
    }
    int yaskawaSetVariable(YASKAWA_VARIABLE_TYPES type, int16_t n, const double *values,
                           bool notify) override
    {
        calls.push_back("Set(" + std::to_string(type) + "," + std::to_string(n) + ","
                        + (notify ? "1" : "0") + ")");
        // Takes 15 values even for a variable that needs one, so the caller's array must be that
        // long.
        yaskawaSent.assign(values, values + 15);
        return yaskawaResult;
    }
    int yaskawaGetVariable(YASKAWA_VARIABLE_TYPES type, int16_t n, double *values) override
    {
        calls.push_back("Get(" + std::to_string(type) + "," + std::to_string(n) + ")");
        // Only the first value is filled in, which is enough for the single-valued types read
        // here.
        values[0] = yaskawaValue;
        return yaskawaResult;
    }

private:
    // Notes the call before answering, so that a refused call can be told from one that was never
    // made.
    bool Record(const std::string &call)
    {
        calls.push_back(call);
        return xtraAccepts;
    }
};

enum class Outcome { Failed, Completed, Waiting };

// Runs short programs in a real view against the fake links and driver. A test starts a program,
// looks at the outcome, plays the device's answer and looks again. StopRun must come before the
// next program, so that nothing of the old run is left over.
class DeviceCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The program clock stands still until a test advances it, so time limits can be checked
        // to the millisecond.
        platform::TickClock::global().setManual(true);
        services->SetDriver(driver);
        // These settings decide which commands are registered, so they must be in place before
        // BuildCommandList.
        service->Settings().yaskawaControllerSupport = 1;
        service->Settings().xtraDriveNumberOfAxes = 2;
        service->Settings().glinmark = 1;
        services->BuildCommandList();
        SetDeviceLinkServices(&links);
    }
    void TearDown() override
    {
        // The links belong to the fixture; the global pointer is cleared before they are
        // destroyed.
        SetDeviceLinkServices(nullptr);
        // Null when a test ended before it started a program.
        if (view)
            view->DiscardQueuedMessages();
        frames.clear();
        platform::TickClock::global().setManual(false);
        EditorTest::TearDown();
    }

    std::string Text(const char *section, const char *key) const
    {
        return service->GetText(section, key);
    }
    // Fails the test and returns 0 if the variable does not exist.
    int32_t Variable(const char *name)
    {
        int32_t value = 0;
        EXPECT_EQ(services->Variables().Get(name, &value), 1) << name;
        return value;
    }
    void SetVariable(const char *name, int32_t value)
    {
        std::string n = name;
        ASSERT_EQ(services->Variables().Set(n, value), 1);
    }
    void Start(ProgramLineList lines)
    {
        CProgramFrame *frame = Open(kMainProgram, std::move(lines));
        services->SetMainProgramFrame(frame);
        view = frame->View();
        view->SetCurrentLine(0);
        ASSERT_EQ(view->RunCurrentLine(CProgramView::kSingleCycle), 1);
    }
    // Delivers just the messages posted to this view. Timers do not fire, so a line that waits on
    // a timer stays where it is.
    void Step() { QCoreApplication::sendPostedEvents(&view->Target(), 0); }
    Outcome Observe()
    {
        // A line that failed has ended the run already. The check comes before Step, so that a
        // failure is not mixed up with what a queued message might do.
        if (!view->IsRunning())
            return Outcome::Failed;
        Step();
        if (view->GetCurrentLine() == 1)
            return Outcome::Completed;
        return view->IsRunning() && view->GetCurrentLine() == 0 ? Outcome::Waiting
                                                                : Outcome::Failed;
    }
    // Leaves the run standing, for tests that still have an answer to deliver. They must call
    // StopRun themselves.
    Outcome RunAndKeep(ProgramLine line)
    {
        Start({line, Remark(), Remark()});
        return Observe();
    }
    // The line followed by one that waits for the vision program: the view
    // stands in line 1 once the first line continued, whatever pumps it.
    void StartBeforeAWait(ProgramLine line) { Start({line, Line(71, {}), Remark()}); }
    Outcome RunOne(ProgramLine line)
    {
        const Outcome outcome = RunAndKeep(line);
        StopRun();
        return outcome;
    }
    // Throws away the queued messages as well, or a continue posted in this run could move the
    // next one. The busy flag of the host is reset for the same reason.
    void StopRun()
    {
        view->Stop(1);
        view->DiscardQueuedMessages();
        host.busy = false;
    }
    // Lets the view's timers run for ms of wall time: for what must NOT
    // happen meanwhile. What must happen is waited for with PumpUntil.
    void Pump(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    static bool PumpUntil(const std::function<bool()> &done)
    {
        return test_support::PumpUntil(done);
    }

    FakeProgramDriver driver;
    FakeDeviceLinks links;
    CProgramView *view = nullptr;
};

// --- Vision -------------------------------------------------------------------

TEST_F(DeviceCommandsTest, VisionLinesCheckEvaluateAndSendWithoutContinuing)
{
    // Three different values, so that a mixed-up parameter shows: C is a camera, R a number and V
    // a height or size.
    SetVariable("C", 2);
    SetVariable("R", 7);
    SetVariable("V", 41);
    struct Case
    {
        ProgramLine line;
        std::vector<std::string> params; // what the link is given
        std::vector<int32_t> values;
    };
    // A camera variable is replaced by its number, so "C" goes out as "2". Other parameters keep
    // their text and have their value sent beside it. For code 74 the height "12.5" is rounded to
    // 13, while code 77 sends 0 for the same text and 41 for the variable V. The fourth parameter
    // of code 75 names the result and is not given to the link.
    const Case cases[] = {
        {Line(71, {}), {"", "", ""}, {0, 0, 0}},
        {Line(71, {"C"}), {"2", "", ""}, {0, 0, 0}},
        {Line(72, {"MODEL", "N"}), {"MODEL", "N", ""}, {0, 0, 0}},
        {Line(73, {"BLOBS", "N"}), {"BLOBS", "N", ""}, {0, 0, 0}},
        {Line(74, {"5", "R", "12.5"}), {"5", "R", "12.5"}, {5, 7, 13}},
        {Line(74, {"5", "R", "V"}), {"5", "R", "V"}, {5, 7, 41}},
        {Line(75, {"S", "F", "P", "RET"}), {"S", "F", "P"}, {0, 0, 0}},
        {Line(76, {"X", "R", "COL"}), {"X", "R", "COL"}, {0, 7, 0}},
        {Line(77, {"R", "COL", "12.5"}), {"R", "COL", "12.5"}, {7, 0, 0}},
        {Line(77, {"R", "COL", "V"}), {"R", "COL", "V"}, {7, 0, 41}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.code << " " << c.line.Parameter(0));
        links.vision.clear();
        // Sending does not finish the line; it stands until the vision program answers.
        EXPECT_EQ(RunOne(c.line), Outcome::Waiting);
        ASSERT_EQ(links.vision.size(), 1u);
        EXPECT_EQ(links.vision[0].code, c.line.code);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(links.vision[0].params[i], c.params[size_t(i)]) << i;
            EXPECT_EQ(links.vision[0].values[i], c.values[size_t(i)]) << i;
        }
    }
    // The text after << is evaluated only if the check fails, so boxes[0] is not touched while the
    // list is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    // The program's own line keeps its camera text.
    RunAndKeep(Line(71, {"C"}));
    // The replaced camera number goes to the link alone; the stored line must still say C for the
    // next run.
    EXPECT_EQ(view->Lines()[0].Parameter(0), "C");
    StopRun();
}

TEST_F(DeviceCommandsTest, VisionLinesRefuseBadCamerasAndNamesBeforeSending)
{
    // Cameras 0 and 3 are out of range. A result name may not be empty, begin with a digit or hold
    // a minus sign.
    const struct
    {
        ProgramLine line;
        const char *key;
    } cases[] = {
        {Line(71, {"3"}), "InvalidCameraNumber"}, {Line(71, {"0"}), "InvalidCameraNumber"},
        {Line(72, {"M", "1N"}), "UndefNameVar"},  {Line(73, {"B", ""}), "UndefNameVar"},
        {Line(75, {"S", "F", "P", "9"}), "UndefNameVar"}, {Line(76, {"A-B", "1", "C"}), "UndefNameVar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.code);
        boxes.clear();
        links.vision.clear();
        EXPECT_EQ(RunOne(c.line), Outcome::Failed);
        // The check has to come first: once the command is out, its answer would have no variable
        // to go to.
        EXPECT_TRUE(links.vision.empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], Text("ApplicationStrings", c.key));
    }
}

TEST_F(DeviceCommandsTest, AVisionAnswerStoresItsResultAndContinuesOnlyItsLine)
{
    struct Case
    {
        ProgramLine line;
        // The kind of the answer, normally the code of the command it belongs to.
        int kind;
        std::vector<int32_t> values;
        const char *variable; // null: none stored
        int32_t stored;
    };
    // Only the first value of an answer is stored, so {9, 1} leaves 9 in RET. Code 71 has no
    // result to store.
    const Case cases[] = {
        {Line(72, {"M", "COUNT"}), 72, {4}, "COUNT", 4},
        {Line(73, {"B", "BLOBS"}), 73, {-4}, "BLOBS", -4},
        {Line(75, {"S", "F", "P", "RET"}), 75, {9, 1}, "RET", 9},
        {Line(76, {"VAL", "1", "C"}), 76, {12}, "VAL", 12},
        {Line(71, {}), 71, {}, nullptr, 0},
        {Line(77, {"1", "C", "2"}), 0, {}, nullptr, 0}, // an unknown answer only continues
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.code);
        ASSERT_EQ(RunAndKeep(c.line), Outcome::Waiting);
        // Stores the result and posts the continue; Observe then delivers it.
        HandleVisionAnswer(c.kind, c.values.data(), int(c.values.size()));
        EXPECT_EQ(Observe(), Outcome::Completed);
        if (c.variable) {
            EXPECT_EQ(Variable(c.variable), c.stored);
        }
        // A second answer finds no line waiting: nothing is stored.
        const int32_t other[] = {99};
        HandleVisionAnswer(c.kind, other, 1);
        if (c.variable) {
            EXPECT_EQ(Variable(c.variable), c.stored);
        }
        StopRun();
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(DeviceCommandsTest, AVisionAnswerAfterAStopOrForARefusedNameIsHandledSafely)
{
    // Stopped meanwhile: the answer neither stores nor continues.
    ASSERT_EQ(RunAndKeep(Line(72, {"M", "LATE"})), Outcome::Waiting);
    StopRun();
    const int32_t four[] = {4};
    HandleVisionAnswer(72, four, 1);
    Step();
    EXPECT_FALSE(view->IsRunning());
    int32_t value = 0;
    // Get returns 0 because the variable was never created: the late answer must leave no trace.
    EXPECT_EQ(services->Variables().Get("LATE", &value), 0);

    // A line the view has left (an interrupt moved it): not continued.
    ASSERT_EQ(RunAndKeep(Line(72, {"M", "MOVED"})), Outcome::Waiting);
    view->SetCurrentLine(2, true);
    HandleVisionAnswer(72, four, 1);
    Step();
    EXPECT_EQ(view->GetCurrentLine(), 2);
    EXPECT_EQ(services->Variables().Get("MOVED", &value), 0);
    StopRun();
}

TEST_F(DeviceCommandsTest, ASetPositionAnswerTeachesThePointWithTheLinesZ)
{
    SetVariable("P", 12);
    SetVariable("ZV", 30);
    struct Case
    {
        const char *z;
        // The height in thousandths, as the driver takes it: 12.5 becomes 12500, and the variable
        // ZV with 30 becomes 30000. An empty height gives 0.
        int32_t taught;
    };
    for (const Case &c : {Case{"12.5", 12500}, Case{"ZV", 30000}, Case{"", 0}}) {
        SCOPED_TRACE(c.z);
        driver.calls.clear();
        ASSERT_EQ(RunAndKeep(Line(74, {"P", "1", c.z})), Outcome::Waiting);
        // The third number, 999, must be replaced by the line's own height, and the sixth must be
        // dropped. With a height of 12.5 the point is taught as 100, 200, 12500, 400, 500.
        const int32_t answer[] = {100, 200, 999, 400, 500, 600};
        HandleVisionAnswer(74, answer, 6);
        EXPECT_EQ(Observe(), Outcome::Completed);
        ASSERT_EQ(driver.Calls("Teach").size(), 1u);
        EXPECT_EQ(driver.Calls("Teach")[0], "Teach(LDRXA,12,5,-32766)");
        EXPECT_EQ(driver.lastValues, (std::vector<int32_t>{100, 200, c.taught, 400, 500}));
        StopRun();
    }
    // A refused teach leaves the line waiting.
    driver.results["Teach"] = 0;
    ASSERT_EQ(RunAndKeep(Line(74, {"P", "1", "2"})), Outcome::Waiting);
    const int32_t answer[] = {1, 2, 3, 4, 5};
    HandleVisionAnswer(74, answer, 5);
    EXPECT_EQ(Observe(), Outcome::Waiting);
    StopRun();
}

TEST_F(DeviceCommandsTest, AVisionProgramThatIsNotRunningStopsTheRun)
{
    links.visionRunning = false;
    EXPECT_EQ(RunAndKeep(Line(71, {})), Outcome::Waiting);
    EXPECT_EQ(host.stopCommands, 1);
    // A late answer has nothing to continue.
    HandleVisionAnswer(71, nullptr, 0);
    Step();
    EXPECT_EQ(view->GetCurrentLine(), 0);
    StopRun();
}

// --- XtraDrive ----------------------------------------------------------------

TEST_F(DeviceCommandsTest, XtraDriveWritesGoOutWithTheDrivesNumbering)
{
    SetVariable("V", -5);
    struct Case
    {
        ProgramLine line;
        const char *call;
    };
    // The line gives number, axis and value; the call shows the axis first. Variable numbers are
    // shifted by 66, so 0 becomes 66 and 10 becomes 76. Array indexes go out unchanged.
    const Case cases[] = {
        {Line(252, {"0", "1", "V"}), "SetVar(1,66,-5)"},
        {Line(252, {"10", "0", "7"}), "SetVar(0,76,7)"},
        {Line(253, {"3", "1", "V"}), "SetArray(1,3,-5)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        links.calls.clear();
        EXPECT_EQ(RunOne(c.line), Outcome::Completed);
        EXPECT_EQ(links.calls, std::vector<std::string>{c.call});
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(DeviceCommandsTest, XtraDriveRefusalsAndNumbersOutOfRangeFailWithTheirTexts)
{
    struct Case
    {
        ProgramLine line;
        bool accepts;
        const char *text;
        // Whether the link was reached. A number that does not fit must be stopped before the
        // call, a refusal comes from the call itself.
        bool called;
    };
    // Each number out of range would become a valid one if it were merely narrowed: axis 256 cut
    // to a byte is 0, and label 300 is 44. Variable 32702 is itself in range, but with the shift
    // of 66 it gives 32768, one more than an int16_t holds. The wait on axis 2 fails at once, with
    // the same text as one that ran out of time.
    const Case cases[] = {
        {Line(250, {"3", "2"}), false, "Cannot run program into XtraDrive controller", true},
        {Line(250, {"3", "256"}), true, "Cannot run program into XtraDrive controller", false},
        {Line(250, {"300", "0"}), true, "Cannot run program into XtraDrive controller", false},
        {Line(251, {"5", "2"}), true, "Program wait command is expired", false},
        {Line(252, {"1", "0", "1"}), false, "SetVariable command is failed", true},
        {Line(252, {"32702", "0", "1"}), true, "SetVariable command is failed", false},
        {Line(253, {"-1", "0", "1"}), true, "WriteToArray command is failed", false},
        {Line(254, {"X", "1", "0"}), false, "XtraDrive GetVariable command fail", true},
        {Line(255, {"X", "70000", "0"}), true, "XtraDrive GetFromArray command fail", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.code << " " << c.line.Parameter(0));
        links.xtraAccepts = c.accepts;
        links.calls.clear();
        boxes.clear();
        // The host's counter is not reset between rows, so the check looks for one more beep than
        // before.
        const int beeps = host.beeps;
        EXPECT_EQ(RunOne(c.line), Outcome::Failed);
        EXPECT_EQ(boxes, std::vector<std::string>{c.text});
        EXPECT_EQ(host.beeps, beeps + 1);
        EXPECT_EQ(!links.calls.empty(), c.called);
    }
}

TEST_F(DeviceCommandsTest, WithoutTheXtraDriveLinkEveryCommandGoesOnAtOnce)
{
    // A missing link is not an error here: even the two reading commands complete, and their
    // variables are not asked for.
    links.xtraExists = false;
    for (const ProgramLine &line : {Line(250, {"1", "0"}), Line(251, {"1", "0"}),
                                    Line(252, {"1", "0", "2"}), Line(253, {"1", "0", "2"}),
                                    Line(254, {"X", "1", "0"}), Line(255, {"X", "1", "0"})}) {
        SCOPED_TRACE(int(line.code)); // a copy: the line is packed
        EXPECT_EQ(RunOne(line), Outcome::Completed);
    }
    EXPECT_TRUE(links.calls.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DeviceCommandsTest, RunProgramPausesOnTheProgramsClockAndAStopMeanwhileStaysStopped)
{
    StartBeforeAWait(Line(250, {"4", "1"}));
    EXPECT_EQ(links.calls, std::vector<std::string>{"Run(1,4)"});
    // Two polling periods and half a second of the program's clock: wall time
    // passing, however much, ends nothing.
    Pump(700);
    // 519 ms, one short of the end. Pumping afterwards gives the view's timer several chances to
    // end the pause too early.
    platform::TickClock::global().advance(2 * 10 + 500 - 1);
    Pump(60);
    EXPECT_TRUE(view->IsRunning());
    EXPECT_EQ(view->GetCurrentLine(), 0);
    // The 520th millisecond. The timer still runs on wall time, so the test waits until it has
    // noticed.
    platform::TickClock::global().advance(1);
    EXPECT_TRUE(PumpUntil([this] { return view->GetCurrentLine() == 1; }));
    StopRun();

    StartBeforeAWait(Line(250, {"4", "1"}));
    StopRun();
    // Well past the pause, so a timer left over from the stopped run would have continued it by
    // now.
    platform::TickClock::global().advance(700);
    Pump(60);
    EXPECT_FALSE(view->IsRunning());
    EXPECT_EQ(view->GetCurrentLine(), 0);
}

TEST_F(DeviceCommandsTest, ProgramWaitEndsWithTheProgramOrExpires)
{
    // Not running: at once.
    links.running = false;
    // The first parameter is the limit in seconds, the second the axis.
    EXPECT_EQ(RunOne(Line(251, {"5", "1"})), Outcome::Completed);

    // Running: the view's timer sees the end.
    links.running = true;
    StartBeforeAWait(Line(251, {"5", "1"}));
    Pump(60);
    EXPECT_EQ(view->GetCurrentLine(), 0);
    EXPECT_TRUE(view->IsRunning());
    // The program clock has not moved, so it is the end of the axis program that continues the
    // line, not the time limit.
    links.running = false;
    EXPECT_TRUE(PumpUntil([this] { return view->GetCurrentLine() == 1; }));
    StopRun();

    // The seconds pass first: the line fails with its text.
    links.running = true;
    boxes.clear();
    StartBeforeAWait(Line(251, {"2", "0"}));
    // One millisecond short of the two seconds, so the line must still be waiting. The next step
    // brings the clock to 2001 ms and ends it.
    platform::TickClock::global().advance(1999);
    Pump(60);
    EXPECT_TRUE(view->IsRunning());
    platform::TickClock::global().advance(2);
    EXPECT_TRUE(PumpUntil([this] { return !view->IsRunning(); }));
    EXPECT_EQ(view->GetCurrentLine(), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Program wait command is expired"});
    // A failed wait must release the host, or it would go on believing that a program runs.
    EXPECT_FALSE(host.busy);

    // A stop ends the wait: the program's end continues nothing.
    StartBeforeAWait(Line(251, {"5", "1"}));
    // The stop has to remove the wait itself; otherwise the end of the axis program, seen
    // afterwards, would continue a run that is over.
    StopRun();
    links.running = false;
    Pump(60);
    EXPECT_FALSE(view->IsRunning());
}

TEST_F(DeviceCommandsTest, AnXtraDriveValueContinuesOnlyTheLineThatAskedForIt)
{
    EXPECT_EQ(RunAndKeep(Line(254, {"COUNT", "2", "1"})), Outcome::Waiting);
    // The shift of 66 applies to reading as well: variable 2 is asked for as 68. The name travels
    // with the request, so that the answer can be stored under it.
    EXPECT_EQ(links.calls, std::vector<std::string>{"GetVar(1,68,COUNT)"});
    EXPECT_TRUE(StoreXtraDriveValue("COUNT", 17));
    EXPECT_EQ(Variable("COUNT"), 17);
    EXPECT_EQ(host.status, "COUNT  =  17");
    EXPECT_EQ(Observe(), Outcome::Completed);
    StopRun();

    // A refused name: the message, no continue.
    links.calls.clear();
    // The name is not checked before sending, so the bad one does go out and is refused when the
    // value arrives. The line is then left waiting, since the program must not go on without its
    // value.
    EXPECT_EQ(RunAndKeep(Line(255, {"1BAD", "4", "0"})), Outcome::Waiting);
    EXPECT_EQ(links.calls, std::vector<std::string>{"GetArray(0,4,1BAD)"});
    boxes.clear();
    EXPECT_FALSE(StoreXtraDriveValue("1BAD", 1));
    EXPECT_EQ(boxes, std::vector<std::string>{Text("ApplicationStrings", "UndefNameVar")});
    EXPECT_EQ(Observe(), Outcome::Waiting);
    StopRun();

    // A value for a stopped run continues nothing.
    RunAndKeep(Line(254, {"LATE", "1", "0"}));
    StopRun();
    // The value is stored all the same and the call reports success; just the continue is left
    // out.
    EXPECT_TRUE(StoreXtraDriveValue("LATE", 3));
    Step();
    EXPECT_FALSE(view->IsRunning());
}

// --- Yaskawa controller -------------------------------------------------------

TEST_F(DeviceCommandsTest, ControllerCommandsAreSkippedUnlessEnabledAndOnLine)
{
    // Each round has one reason to skip: first the support is off while the controller is on line,
    // then the support is on while it is not.
    for (int support : {0, 1}) {
        service->Settings().yaskawaControllerSupport = support;
        driver.results["IsOnLineOk"] = support == 1 ? 0 : 1;
        for (const ProgramLine &line :
             {Line(202, {"1", "2"}), Line(203, {"1", "0", "5"}),
              Line(204, {"X", "1", "0"})}) {
            SCOPED_TRACE(testing::Message() << support << " " << int(line.code));
            EXPECT_EQ(RunOne(line), Outcome::Completed);
        }
    }
    EXPECT_TRUE(links.calls.empty());
    // The parameters are still evaluated, and may fail.
    boxes.clear();
    // The loop has left the controller off line, so this line would be skipped as well if its
    // unknown variable did not fail it first.
    EXPECT_EQ(RunOne(Line(203, {"NOSUCH", "0", "5"})), Outcome::Failed);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(DeviceCommandsTest, ControllerCommandsWaitForTheirOwnNotice)
{
    driver.results["IsOnLineOk"] = 1;
    CTaskManager &tasks = services->TaskManager();
    struct Case
    {
        ProgramLine line;
        const char *call;
    };
    const Case cases[] = {
        {Line(203, {"12", "1", "300"}), "Set(1,12,1)"},
        {Line(204, {"V", "12", "1"}), "Get(1,12)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        links.calls.clear();
        EXPECT_EQ(RunAndKeep(c.line), Outcome::Waiting);
        EXPECT_EQ(links.calls, std::vector<std::string>{c.call});
        // Returns 1 when a waiting command was found and woken. It wakes one command once, so the
        // repeated call below gives 0.
        EXPECT_EQ(tasks.WakeCommandNotifier(0), 1);
        EXPECT_EQ(Observe(), Outcome::Completed);
        // A second notice finds nobody.
        EXPECT_EQ(tasks.WakeCommandNotifier(0), 0);
        StopRun();
    }
    EXPECT_EQ(links.yaskawaSent.size(), 15u);
    // The single value goes in the first of the 15 places.
    EXPECT_EQ(links.yaskawaSent[0], 300.0);

    // A notice of a stopped run's command continues nothing.
    RunAndKeep(Line(203, {"12", "1", "300"}));
    StopRun();
    // Stopping the run must also withdraw its notifier, or a late notice would reach a line that
    // is no longer being run.
    EXPECT_EQ(tasks.WakeCommandNotifier(0), 0);

    // The copy is queued without a notice: it goes on at once.
    links.calls.clear();
    EXPECT_EQ(RunOne(Line(202, {"3", "4"})), Outcome::Completed);
    EXPECT_EQ(links.calls, std::vector<std::string>{"Copy(4,3,4)"});
}

TEST_F(DeviceCommandsTest, ControllerVariablesAreCheckedAndReadValuesTruncated)
{
    driver.results["IsOnLineOk"] = 1;
    struct Range
    {
        const char *type;
        const char *value;
        const char *key; // null: passes
    };
    // Type 0 takes 0 to 255 and type 1 takes -32768 to 32767, with both ends allowed where they
    // are tried. Type 2 accepts 100000, which would be too large for either.
    for (const Range &r : {Range{"0", "256", "InvByteType"}, Range{"0", "-1", "InvByteType"},
                           Range{"0", "255", nullptr}, Range{"1", "32768", "InvIntegerType"},
                           Range{"1", "-32768", nullptr}, Range{"2", "100000", nullptr}}) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.value);
        boxes.clear();
        const Outcome outcome = RunOne(Line(203, {"1", r.type, r.value}));
        if (r.key) {
            EXPECT_EQ(outcome, Outcome::Failed);
            // The message must quote the refused number, so the expected text is built from the
            // same language entry and value.
            EXPECT_EQ(boxes, std::vector<std::string>{FormatLanguageText(
                                 Text("ApplicationErrors", r.key), {int32_t(std::stoi(r.value))})});
        } else {
            // An accepted value is sent and the line then waits for its notice, which this test
            // does not give.
            EXPECT_EQ(outcome, Outcome::Waiting);
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down
    // would give -3.
    for (double value : {2.9, -2.9}) {
        links.yaskawaValue = value;
        RunAndKeep(Line(204, {"GOT", "7", "2"}));
        // The value is there before any notice has come; the notice merely continues the line.
        EXPECT_EQ(Variable("GOT"), int32_t(value));
        EXPECT_EQ(host.status, "GOT  =  " + std::to_string(int32_t(value)));
        StopRun();
    }
    // Refusals fail with their texts.
    links.yaskawaResult = 0;
    const struct
    {
        ProgramLine line;
        std::string text;
    } refusals[] = {
        {Line(202, {"1", "2"}), Text("ApplicationErrors", "CannotCopyPosit")},
        {Line(203, {"5", "2", "9"}),
         FormatLanguageText(Text("ApplicationErrors", "CannotSetNXC100Var"), {int32_t(5), int32_t(9)})},
        {Line(204, {"X", "6", "2"}),
         FormatLanguageText(Text("ApplicationErrors", "CannotGetNXC100Var"), {int32_t(6)})},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.text);
        boxes.clear();
        EXPECT_EQ(RunOne(r.line), Outcome::Failed);
        EXPECT_EQ(boxes, std::vector<std::string>{r.text});
        // A refused command must not leave a notifier behind, or the next notice would wake a line
        // that has already failed.
        EXPECT_EQ(services->TaskManager().WakeCommandNotifier(0), 0);
    }
    // A read into a refused name fails the line; the driver's notice is stale.
    links.yaskawaResult = 1;
    boxes.clear();
    // The read itself succeeds here and it is the storing that fails, so the user sees the text
    // about the name and not the one about the controller.
    EXPECT_EQ(RunOne(Line(204, {"1X", "6", "2"})), Outcome::Failed);
    EXPECT_EQ(boxes, std::vector<std::string>{Text("ApplicationStrings", "UndefNameVar")});
}

} // namespace
