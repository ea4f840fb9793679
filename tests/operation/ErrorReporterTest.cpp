// The controller error reporter over a fake main window: the first action
// and the message of each code, what is forwarded and shown, and how reports
// from other threads and reports during an open box are handled.
#include "operation/ControllerErrorReporter.h"

#include "platform/core/MessageBoxService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives a ControllerErrorReporter with hand-built ErrorRecords and checks it through two
// recordings: the calls that reach FakeHost, in order, and the box requests that reach the message
// box backend set by the fixture. A test sets the host's state fields, calls Report and compares
// both recordings with what it expects. Both recordings keep growing until a test clears them, so
// some counts below span several reports. The backend may also run a hook while a box counts as
// open, which is how a report inside a box is produced. Reports from another thread need the test
// thread to deliver posted events before their effects can be seen.
QCoreApplication *App()
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "test_error_reporter";
    static char *argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is reused. The one made
    // here is never deleted and serves all tests.
    static QCoreApplication *app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// The axis passes through a byte: 0xFF is stored as 255, and the message test expects it to come
// back as -1.
ErrorRecord Record(int code, int axis = 0, const char *text = "", int value = 0, int value2 = 0)
{
    // The zeroed record also supplies the terminator for the strncpy below, which copies at most
    // one byte less than the field and adds no terminator to a longer text.
    ErrorRecord r{};
    r.code = code;
    r.axis = static_cast<uint8_t>(axis);
    r.value = value;
    r.value2 = value2;
    std::strncpy(r.text, text, sizeof r.text - 1);
    return r;
}

// Stands in for the main window. The queries answer from public fields that a test may change
// between two reports, and the actions leave one string each in calls, with their arguments in it,
// so one vector comparison checks order, arguments and the absence of further calls.
class FakeHost : public ErrorReporterHost
{
public:
    bool hasMainWindow() const override { return mainWindow; }
    // Written straight to calls and not through Call, so this entry has no partner in threads and
    // the two vectors differ in length.
    void clearStartUpFlags(bool) override { calls.push_back("clearFlags"); }
    int16_t runMode() const override { return mode; }
    int16_t driverMode() const override { return driver; }
    bool isTeachMode() const override { return teach; }
    int16_t homingKind() const override { return homing; }
    bool isDownloadingPositions() const override { return downloading; }
    void stopCommand() override { Call("stop"); }
    void postSimulationCommand() override { Call("simulation"); }
    void stopAll() override { Call("stopAll"); }
    void setNotHomed() override { Call("notHomed"); }
    void emergency(bool on) override { Call(on ? "emergencyOn" : "emergencyOff"); }
    void pendantMode(bool t) override { Call(t ? "pendantTeach" : "pendantAuto"); }
    void clearFullHomingDone() override { Call("clearFullHoming"); }
    void setCellConfigMismatch() override { Call("mismatch"); }
    void controlOn() override { Call("controlOn"); }
    void postImpact(int axis, const std::string &text) override
    {
        Call("impact " + std::to_string(axis) + " " + text);
    }
    void postNotResponding(int axis, const std::string &text) override
    {
        Call("notResponding " + std::to_string(axis) + " " + text);
    }
    void forwardToCellManager(const std::string &text, int16_t runMode, int code) override
    {
        Call("forward " + std::to_string(runMode) + " " + std::to_string(code) + " " + text);
    }
    void bringToTop() override { Call("top"); }
    // Returns the key itself instead of a translated text, so an expected message shows which key
    // was looked up. The keys listed here return formats, because the reporter has to fill in an
    // axis, a position or a string.
    std::string text(const char *section, const char *key) const override
    {
        // A std::string makes the comparisons below compare characters, not pointers.
        const std::string k = key;
        // A few texts are formats, as the language files have them.
        if (k == "ErrAxis")
            return "%s on axis %d";
        if (k == "NoTimeHome" || k == "PosNoEncWorksp" || k == "ThermOver"
            || k == "PathSingularAxis" || k == "PathSpeedAxis")
            return std::string(key) + " axis %d";
        if (k == "PneuGripperAssigned")
            return "gripper output %s";
        if (k == "ErrDelAbsPos")
            return "position %d before %d";
        if (k == "InvalPar2")
            return "Invalid parameter: %s";
        if (k == "TitErrBox")
            return "Error title";
        // The prefix tells the section of the lookup by its twelfth character: E gives "E:",
        // anything else "S:". A section name must therefore have at least twelve characters.
        return std::string(section[11] == 'E' ? "E:" : "S:") + key;
    }

    // Notes the thread as well as the action, so that the thread test can prove where the actions
    // ran.
    void Call(const std::string &what)
    {
        calls.push_back(what);
        threads.push_back(QThread::currentThread());
    }

    bool mainWindow = true;
    // This number reappears in the forwarded entries, as in "forward 7 911 ...".
    int16_t mode = 7;
    // The tests use 2 for simulation and 1 for on-line; a test that needs the on-line path sets 1
    // itself.
    int16_t driver = 2;
    bool teach = false;
    // Neither 0 nor 1, the kinds that a homing error ends, so "notHomed" stays out of the calls
    // unless a test sets a kind.
    int16_t homing = -1;
    bool downloading = false;
    std::vector<std::string> calls;
    std::vector<QThread *> threads;
};

// Connects the reporter to the fake host and takes over the process-wide message box service for
// the length of one test, so no real box waits for a user.
class ErrorReporterTest : public ::testing::Test
{
protected:
    ErrorReporterTest()
    {
        App();
        platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
            // Stored before the hook runs, so a hook already counts the open box: one box open
            // means a size of 1.
            boxes.push_back(r);
            if (onBox)
                onBox(r);
            // An answer of 0 means that the test did not choose one, and the default for the
            // requested buttons is returned.
            return answer ? answer : platform::MessageBoxService::defaultAnswer(r.buttons, 0);
        });
    }
    // The service outlives the fixture and the backend holds this, so the backend must be taken
    // out before the members go.
    ~ErrorReporterTest() override { platform::MessageBoxService::instance().setBackend({}); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        for (const auto &b : boxes)
            out.push_back(b.text);
        return out;
    }

    FakeHost host;
    // Built from host, so host has to stay declared above it: members are constructed in the order
    // of their declaration.
    ControllerErrorReporter reporter{host};
    std::vector<platform::BoxRequest> boxes;
    // Runs inside the backend, before the box is answered. A report made from here is a report
    // during an open box.
    std::function<void(const platform::BoxRequest &)> onBox;
    int answer = 0;
};

// Asks for the text alone, without reporting. For 974 with the values 12 and 15, the format
// "position %d before %d" gives "position 12 before 15", and the code goes in front as "(974)  ".
// Code 302, and code 64 with value 4406, have no number in front.
TEST_F(ErrorReporterTest, MessagesOfTheCodes)
{
    struct Case
    {
        ErrorRecord record;
        std::string message;
    } cases[] = {
        {Record(5), "(5)  E:NoMoveSpecPath"},
        {Record(911), "(911)  E:MotProgress"},
        {Record(561, 3), "(561)  NoTimeHome axis 3"},
        {Record(906, 2), "(906)  PosNoEncWorksp axis 2"},
        {Record(935), "(935)  E:PathNearBase"},
        {Record(961), "(961)  E:PosNoCartWorksp"},
        {Record(612, 0, "4"), "(612)  gripper output 4"},
        {Record(974, 0, "", 12, 15), "(974)  position 12 before 15"},
        {Record(64, 0, "cell differs", 1), "(64)  cell differs"},
        {Record(64, 0, "cell differs", 4406), "E:VirtualCellConfigMismatch"},
        {Record(302), "E:CollisiontMes"},
        // A refused parameter file is named with what is wrong with it.
        {Record(533), "(533)  E:InvalPar"},
        {Record(533, 3, "The parameter file /p/U.INI is too large"),
         "(533)  Invalid parameter: The parameter file /p/U.INI is too large"},
        {Record(609), "(609)  S:EmptyMotBufferS:CoffWantCon"},
        {Record(202, 4), "(202)  ThermOver axis 4"},
        // A path refused for one axis names it.
        {Record(912), "(912)  E:UnableExecMove"},
        {Record(912, 5), "(912)  PathSingularAxis axis 5"},
        {Record(913), "(913)  E:ExcesSpeed"},
        {Record(913, 4), "(913)  PathSpeedAxis axis 4"},
        // Codes without a row of their own show the driver's text.
        {Record(4711, 2, "servo fault"), "(4711)  Axis No 2   servo fault"},
        {Record(4711, 0, "servo fault"), "(4711)  servo fault"},
        // A negative axis byte stays negative.
        {Record(4711, 0xFF, "x"), "(4711)  Axis No -1   x"},
        // The driver's text is data: a conversion in it is shown as written.
        {Record(612, 0, "%s%n%d"), "(612)  gripper output %s%n%d"},
        {Record(4711, 0, "100%d"), "(4711)  100%d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reporter.MessageText(c.record), c.message) << "code " << c.record.code;
}

// Runs with the default host: simulation, no teach mode, no homing under way. Stopping,
// forwarding, raising the window and showing a box are independent of each other: 202 raises the
// window without forwarding, and 302 shows a box without raising it.
TEST_F(ErrorReporterTest, FirstActionAndDisplayByCode)
{
    struct Case
    {
        int code;
        std::vector<std::string> calls; // after clearFlags
        int boxesShown;
    } cases[] = {
        // Stop at once, then the text.
        {911, {"stop", "forward 7 911 (911)  E:MotProgress", "top"}, 1},
        // Stop and nothing more.
        {65, {"stop"}, 0},
        // Simulation posted, the text shown.
        {62, {"simulation", "forward 7 62 (62)  E:NotRemoteMode", "top"}, 1},
        {300, {"stopAll", "emergencyOn"}, 0},
        {301, {"stopAll", "emergencyOff"}, 0},
        {970, {"stopAll", "pendantTeach"}, 0},
        {971, {"stopAll", "pendantAuto"}, 0},
        // An error box, not forwarded.
        {302, {"stopAll"}, 1},
        {202, {"stopAll", "top"}, 1},
        {937, {"stopAll", "forward 7 937 (937)  E:RobNotHomed", "top"}, 1},
    };
    for (const Case &c : cases) {
        // The same host and reporter serve all rows, so what the previous row left has to go
        // first.
        host.calls.clear();
        boxes.clear();
        reporter.Report(Record(c.code));
        // The start-up flags are cleared ahead of the first action for every code, so the table
        // leaves that entry out.
        std::vector<std::string> expected{"clearFlags"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(host.calls, expected) << "code " << c.code;
        EXPECT_EQ(int(boxes.size()), c.boxesShown) << "code " << c.code;
    }
}

TEST_F(ErrorReporterTest, BoxesCarryTheErrorTitleAndTheirIcons)
{
    reporter.Report(Record(911));
    reporter.Report(Record(302));
    // Stops the test here if a box is missing, since the lines below index both.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Error title");
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Warning);
    EXPECT_EQ(boxes[1].icon, platform::BoxIcon::Stop);
}

TEST_F(ErrorReporterTest, TeachModeOnLineForwardsButShowsNothing)
{
    // Both settings are needed to suppress the box: on-line and teach mode.
    host.driver = 1;
    host.teach = true;
    reporter.Report(Record(937));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clearFlags", "stopAll",
                                                    "forward 7 937 (937)  E:RobNotHomed"}));
    EXPECT_TRUE(boxes.empty());
    // In simulation the pendant does not count.
    host.driver = 2;
    reporter.Report(Record(937));
    EXPECT_EQ(boxes.size(), 1u);
}

// The calls are not cleared between the reports, so the expected counts add up: 0, then 1, then 2.
TEST_F(ErrorReporterTest, MismatchFlagOnlyForTheCellOrADownload)
{
    reporter.Report(Record(64, 0, "x", 1));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "mismatch"), 0);
    reporter.Report(Record(64, 0, "x", 4406));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "mismatch"), 1);
    // The third record equals the first, which set no flag. The running download alone makes the
    // difference, for the flag and for the text.
    host.downloading = true;
    reporter.Report(Record(64, 0, "x", 1));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "mismatch"), 2);
    EXPECT_EQ(BoxTexts().back(), "E:VirtualCellConfigMismatch");
}

// Kinds 0 and 1 lead to exactly one "notHomed"; 2 and -1 lead to none.
TEST_F(ErrorReporterTest, HomingErrorsEndARobotHomingOnly)
{
    for (int16_t kind : {int16_t(0), int16_t(1), int16_t(2), int16_t(-1)}) {
        host.calls.clear();
        host.homing = kind;
        reporter.Report(Record(563, 2));
        const bool ended =
            std::count(host.calls.begin(), host.calls.end(), "notHomed") == 1;
        EXPECT_EQ(ended, kind == 0 || kind == 1) << "homing kind " << kind;
    }
}

TEST_F(ErrorReporterTest, ImpactByMode)
{
    // Off-line or in simulation: a box only.
    reporter.Report(Record(201, 3));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"E:ImpactMes"});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clearFlags", "stopAll"}));
    // On-line: the main window asks; no box here.
    boxes.clear();
    host.calls.clear();
    host.driver = 1;
    // A homing of kind 0 is under way, which is why "notHomed" comes before the forwarding.
    host.homing = 0;
    reporter.Report(Record(201, 3));
    EXPECT_TRUE(boxes.empty());
    // The ErrAxis format "%s on axis %d" takes the impact text and axis 3; a full stop, an empty
    // line and the question follow. The same string is forwarded and posted.
    const std::string message = "(201)  E:ImpactMes on axis 3.\n\nS:CoffWantCon";
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clearFlags", "stopAll", "notHomed",
                                                    "forward 7 201 " + message,
                                                    "impact 3 " + message}));
    // On-line at the pendant in teach mode: nothing.
    host.calls.clear();
    // The homing kind is still 0 here, yet "notHomed" does not appear either: past the stop,
    // nothing is done.
    host.teach = true;
    reporter.Report(Record(201, 3));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clearFlags", "stopAll"}));
}

TEST_F(ErrorReporterTest, ControllerNotRespondingOnLineTellsTheMainWindow)
{
    reporter.Report(Record(605, 0));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clearFlags", "stopAll", "clearFullHoming"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Stop);
    host.calls.clear();
    // On-line, the text is forwarded and posted to the main window with the axis, where simulation
    // made neither call.
    host.driver = 1;
    reporter.Report(Record(20, 0));
    const std::string message = "(20)  E:ContrNotRespondFull";
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"clearFlags", "stopAll", "clearFullHoming",
                                        "forward 7 20 " + message, "notResponding 0 " + message}));
}

TEST_F(ErrorReporterTest, EmptyMotionBufferPromptsOnceAndOkSwitchesControlOn)
{
    // A second report while the prompt is open does not open another one.
    onBox = [this](const platform::BoxRequest &) {
        // The prompt must count as open before the box is shown, or the nested report could not be
        // recognised as a second one.
        EXPECT_TRUE(reporter.IsPromptOpen());
        reporter.Report(Record(609));
    };
    answer = platform::IDOK;
    reporter.Report(Record(609));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::OkCancel);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "controlOn"), 1);
    EXPECT_FALSE(reporter.IsPromptOpen());
    // Cancel leaves the control off; the prompt can open again.
    onBox = nullptr;
    answer = platform::IDCANCEL;
    reporter.Report(Record(609));
    EXPECT_EQ(boxes.size(), 2u);
    // Still 1 from the OK above, as the calls were not cleared: Cancel added none.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "controlOn"), 1);
}

TEST_F(ErrorReporterTest, AReportDuringABoxStopsAtOnceAndShowsItsOwnTextAfter)
{
    // Each report keeps its own text: the second one neither replaces the
    // first one's text nor opens a box inside the first box.
    bool nested = false;
    onBox = [&](const platform::BoxRequest &) {
        if (nested)
            return;
        // The box of the deferred 912 runs this hook too. Without the flag, set before the report,
        // each box would file another 912.
        nested = true;
        // Drops the entries of 937, so the comparison below sees the nested report alone.
        host.calls.clear();
        reporter.Report(Record(912));
        EXPECT_EQ(host.calls, (std::vector<std::string>{"clearFlags", "stopAll"}))
            << "the stop runs at once";
        EXPECT_EQ(reporter.PendingReports(), 1u);
        EXPECT_EQ(boxes.size(), 1u) << "no box inside a box";
    };
    reporter.Report(Record(937));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"(937)  E:RobNotHomed", "(912)  E:UnableExecMove"}));
    // Both boxes were shown before the outer Report returned; no event loop had to run.
    EXPECT_EQ(reporter.PendingReports(), 0u);
}

TEST_F(ErrorReporterTest, ReportsFromAnotherThreadAreHandledOnTheGuiThread)
{
    std::thread monitor([this] {
        for (int code : {937, 938})
            reporter.Report(Record(code, 0, "from the monitor"));
    });
    // Joining first means that no other thread touches the recordings while they are read, and
    // that both reports have been filed.
    monitor.join();
    EXPECT_TRUE(host.calls.empty()) << "nothing runs on the monitor thread";
    // The test thread owns the application object, so it counts as the GUI thread, and the waiting
    // reports are handled when it delivers its events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The boxes keep the order of filing. The text in the records is not shown, as both codes have
    // messages of their own.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"(937)  E:RobNotHomed", "(938)  E:PerNotHomed"}));
    for (QThread *thread : host.threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

// With a main window, 937 would stop, forward and show a box, so its short list here shows that
// all of this depends on the window.
TEST_F(ErrorReporterTest, NoMainWindowOnlyClearsTheStartUpFlags)
{
    host.mainWindow = false;
    reporter.Report(Record(937));
    EXPECT_EQ(host.calls, std::vector<std::string>{"clearFlags"});
    EXPECT_TRUE(boxes.empty());
}

} // namespace
