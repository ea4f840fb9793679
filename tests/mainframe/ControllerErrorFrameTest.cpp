// The driver's errors reaching the main frame: each code's action on the
// frame through the program callbacks' queue, and the frame's own answers to
// an impact and to a controller that does not respond.
#include "FrameTestSupport.h"

#include "platform/core/Pump.h"
#include "platform/ui/CommandRouter.h"
#include "operation/ControllerErrorReporter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Feeds hand-made driver error records to the error reporter and checks what reaches the main
// frame and the message boxes. Recording() builds the chain of frame, host and reporter; Report()
// then hands a record over and pumps, because the frame's actions are queued and run only when the
// GUI thread gets to them. What happened is read from the recording frame's lists and the recorded
// boxes. The impact question and the loss of the controller are tested on a plain CMainFrame
// instead, by calling its handlers directly.
ErrorRecord Record(int code, int axis = 0, const char *text = "")
{
    ErrorRecord r{};
    r.code = code;
    r.axis = static_cast<uint8_t>(axis);
    // One byte is held back, and the record was zeroed above, so a text that is too long is cut
    // but still ends in a null.
    std::strncpy(r.text, text, sizeof r.text - 1);
    return r;
}

class ControllerErrorFrameTest : public ::testing::Test
{
protected:
    ControllerErrorFrameTest()
    {
        widgetApp();
        SetNeighbourServices(&neighbours);
    }
    ~ControllerErrorFrameTest() override
    {
        // Reverse order of Recording(): the reporter was made on the host, and the host by the
        // frame. The neighbour services are withdrawn only after both kinds of frame are gone.
        // Pointers a test never filled are null, and resetting them does nothing.
        reporter.reset();
        host.reset();
        frame.reset();
        plain.reset();
        SetNeighbourServices(nullptr);
    }

    // The frame as the reporter sees it (without an application the frame
    // makes no callback sink of its own).
    void Recording()
    {
        frame = std::make_unique<RecordingFrame>(driver);
        ASSERT_TRUE(frame->OnCreate());
        // Drops whatever creation recorded, so the tests see only what an error causes.
        frame->handled.clear();
        host = frame->MakeErrorReporterHost(driver);
        reporter = std::make_unique<ControllerErrorReporter>(*host);
    }

    // Then what the frame posted runs.
    void Report(const ErrorRecord &error)
    {
        reporter->Report(error);
        Pump();
    }
    static void Pump()
    {
        // Delivers Qt's posted events at once, without an event loop. It has to run on the GUI
        // thread, where the frame lives.
        QCoreApplication::sendPostedEvents();
        platform::PumpMessages();
    }

    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    NeighbourServices neighbours;
    std::unique_ptr<RecordingFrame> frame;
    std::unique_ptr<ErrorReporterHost> host;
    std::unique_ptr<ControllerErrorReporter> reporter;
    std::unique_ptr<CMainFrame> plain;
};

TEST_F(ControllerErrorFrameTest, EachCodeReachesItsFrameAction)
{
    // The handled list is compared whole, so the order counts as well: in these cases everything
    // running is stopped before the code's own action. The mode belongs to the case because code
    // 201 takes another way in mode 1 than in mode 2.
    struct Case
    {
        int code;
        int axis;
        int16_t mode;
        std::vector<std::string> handled;
        size_t boxCount;
    } cases[] = {
        {300, 0, 1, {"StopAllWait", "EmergencyOn"}, 0},
        {301, 0, 1, {"StopAllWait", "EmergencyOff"}, 0},
        {970, 0, 1, {"StopAllWait", "PendantTeach"}, 0},
        {971, 0, 1, {"StopAllWait", "PendantAuto"}, 0},
        // On-line the main window asks about the impact itself.
        {201, 3, 1,
         {"StopAllWait", "Impact 3 (201)  Impact on axis 3.\n\nThe control is off. Switch it on?"},
         0},
        // In simulation a box says it.
        {201, 3, 2, {"StopAllWait"}, 1},
        {605, 0, 1,
         {"StopAllWait",
          "NotResponding (605)  The controller does not respond. The program goes on without it."},
         1},
        {937, 0, 2, {"StopAllWait"}, 1},
    };
    Recording();
    for (const Case &c : cases) {
        // One frame and one reporter serve all the cases, so both records must be emptied before
        // each.
        frame->handled.clear();
        boxes.boxes.clear();
        driver.mode = c.mode;
        Report(Record(c.code, c.axis));
        EXPECT_EQ(frame->handled, c.handled) << "code " << c.code;
        EXPECT_EQ(boxes.boxes.size(), c.boxCount) << "code " << c.code;
    }
}

TEST_F(ControllerErrorFrameTest, StopAndSimulationCodes)
{
    Recording();
    Report(Record(65));
    EXPECT_EQ(frame->handled, std::vector<std::string>{"Stop"}) << "the Stop command, no other";
    EXPECT_TRUE(boxes.boxes.empty()) << "65 shows nothing";
    frame->handled.clear();
    Report(Record(911));
    EXPECT_EQ(frame->handled, std::vector<std::string>{"Stop"});
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "(911)  A motion is already in progress for this group.");
    // 62: what runs stops (Simulation is refused while busy), the Simulation
    // command is posted, the text shown.
    frame->handled.clear();
    frame->commands.clear();
    Report(Record(62));
    EXPECT_EQ(frame->handled, std::vector<std::string>{"StopAllWait"});
    EXPECT_EQ(frame->commands, std::vector<int>{cmd::IDM_SIMULATION});
    // The boxes are not cleared in this test: one from 911 and one from 62 make two.
    EXPECT_EQ(boxes.texts().size(), 2u);
}

TEST_F(ControllerErrorFrameTest, HomingErrorOfTheRobotMarksItNotHomed)
{
    Recording();
    frame->SetHomingKind(1);
    Report(Record(563, 2));
    // The stop comes before the robot is marked as not homed, and the comparison holds that order.
    EXPECT_EQ(frame->handled, (std::vector<std::string>{"StopAllWait", "Homed 0"}));
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], "(563)  The home switch of axis 2 was not found.");
}

TEST_F(ControllerErrorFrameTest, CellMismatchSetsTheFramesFlag)
{
    Recording();
    ErrorRecord error = Record(64, 0, "driver text");
    error.value = 4406;
    Report(error);
    EXPECT_TRUE(frame->IsVirtualCellMismatch());
    ASSERT_EQ(boxes.texts().size(), 1u);
    // An exact match: neither the record's own text nor its value 4406 shows up in the box.
    EXPECT_EQ(boxes.texts()[0],
              "The peripheral axes of the cell do not match the controller's configuration.");
}

TEST_F(ControllerErrorFrameTest, ImpactQuestionOncePerAxisAndControlOnAfterOk)
{
    plain = std::make_unique<CMainFrame>(driver);
    ASSERT_TRUE(plain->OnCreate());
    std::vector<platform::BoxRequest> asked;
    int answer = platform::IDCANCEL;
    // Takes the place of the box recorder's backend for this test. It refers to local variables,
    // so it must be removed before the test returns.
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        asked.push_back(r);
        // Raises the second impact from inside the first question, before that is answered. The
        // size check ends the nesting: if the frame did ask again, the count would be 2 and the
        // backend would simply answer.
        if (asked.size() == 1)
            plain->OnImpact(3, "the same axis again"); // while the question is open
        return answer;
    });
    int controlOn = 0;
    // Counts the command instead of running it. The update handler keeps it enabled, so that its
    // state cannot hold the command back.
    plain->Router().setHandler(cmd::IDM_CONTROL_ON, [&] { ++controlOn; });
    plain->Router().setUpdate(cmd::IDM_CONTROL_ON,
                              [](platform::ui::CommandState &s) { s.enabled = true; });
    driver.mode = 1; // the control state shows on-line only
    plain->SetStatusText(3, "Con");
    ASSERT_TRUE(plain->IsControlOn());
    plain->OnImpact(3, std::string(600, 'i'));
    ASSERT_EQ(asked.size(), 1u) << "one question for the axis";
    // The 600 characters passed in arrive as 511, so the question's text is cut to a fixed length.
    EXPECT_EQ(asked[0].text.size(), 511u);
    EXPECT_EQ(asked[0].icon, platform::BoxIcon::Stop);
    EXPECT_EQ(asked[0].buttons, platform::BoxButtons::OkCancel);
    EXPECT_EQ(asked[0].title, "Tavmoren V10 - Error");
    EXPECT_FALSE(plain->IsControlOn());
    EXPECT_EQ(controlOn, 0) << "Cancel leaves the control off";

    // Answered, the axis can ask again; OK switches the control on.
    answer = platform::IDOK;
    // The same axis 3 as before: the block on a repeated question lasts only while one is open.
    plain->OnImpact(3, "again");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(controlOn, 1);
    platform::MessageBoxService::instance().setBackend({});
}

TEST_F(ControllerErrorFrameTest, ControllerNotRespondingGoesOffLine)
{
    plain = std::make_unique<CMainFrame>(driver);
    ASSERT_TRUE(plain->OnCreate());
    driver.mode = 1;
    // Plays a driver that changes from mode 1 to mode 3 while it is being initialized.
    driver.duringInitialization = [this] { driver.mode = 3; };
    // Emptied after OnCreate, so that an initialization found below comes from OnNotResponding.
    driver.calls.clear();
    boxes.boxes.clear();
    plain->OnNotResponding("(20)  gone");
    EXPECT_NE(std::find(driver.calls.begin(), driver.calls.end(), "Initialization 3 100"),
              driver.calls.end());
    ASSERT_FALSE(boxes.boxes.empty());
    // Only the last box is checked, so others may come before it.
    EXPECT_EQ(boxes.boxes.back().text, "(20)  gone");
    EXPECT_EQ(boxes.boxes.back().icon, platform::BoxIcon::Stop);
}

TEST_F(ControllerErrorFrameTest, ReportsFromTheMonitorThreadWaitForTheGuiThread)
{
    Recording();
    driver.mode = 2;
    std::thread monitor([this] {
        ErrorRecord error = Record(4711, 2, "servo fault");
        reporter->Report(error);
        // The record belongs to the thread and is gone after the join. That "servo fault" still
        // appears below shows the text was copied during the call.
        std::strcpy(error.text, "overwritten after the call");
    });
    // The join blocks the GUI thread, so a Report that waited for that thread would hang here. It
    // also makes the reads below free of a race with the monitor thread.
    monitor.join();
    EXPECT_TRUE(boxes.boxes.empty()) << "nothing shown from the monitor thread";
    EXPECT_TRUE(frame->handled.empty());
    Pump();
    Report(Record(4712, 0, "second"));
    // The boxes come in the order of the reports. Axis 2 is named in the first text, while the
    // record with axis 0 gets no axis part.
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"(4711)  Axis No 2   servo fault",
                                                       "(4712)  second"}));
    EXPECT_EQ(frame->handled, (std::vector<std::string>{"StopAllWait", "StopAllWait"}));
}

} // namespace
