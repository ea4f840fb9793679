// The closing rules of the main window.
#include "FrameTestSupport.h"

#include "platform/files/IniFile.h"

#include <QShortcut>

namespace {

// Closes the main window against a recording driver and checks both sides: what makes close()
// refuse, and what a close that goes through takes down. The fixture keeps one shown frame for the
// refusals, while the second test makes a new frame for each of its cases on the same driver. That
// driver's call list is therefore shared between the frames and has to be emptied before the calls
// of one close are judged.
class ClosingTest : public ::testing::Test
{
protected:
    ClosingTest()
    {
        widgetApp();
        frame = std::make_unique<RecordingFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
        frame->show();
    }

    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    // Declared last, so it is destroyed first, while the driver, boxes and settings still exist.
    std::unique_ptr<RecordingFrame> frame;
};

TEST_F(ClosingTest, RefusedWhileBusyPrintingOrCancelled)
{
    frame->SetBusy(true);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Stop the program first.");
    EXPECT_EQ(boxes.boxes[0].title, g_iniService->GetCaption());

    frame->SetBusy(false);
    frame->SetPrinting(true);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(boxes.boxes.size(), 1u) << "printing refuses silently";

    frame->SetPrinting(false);
    frame->saveAnswer = false;
    EXPECT_FALSE(frame->close());
    // The list is compared whole and was not cleared since the busy and printing attempts, so it
    // also shows that those two refused before the save question.
    EXPECT_EQ(frame->handled, std::vector<std::string>{"AskSave"});

    EXPECT_TRUE(frame->isVisible());
    // rfind with position 0 is a prefix test: "CloseEnco" gives 0 and fails, "GetMode" gives npos
    // and passes.
    for (const std::string &call : driver.calls)
        EXPECT_NE(call.rfind("Close", 0), 0u) << "nothing was closed: " << call;
    EXPECT_TRUE(frame->Target().isTimerActive(CMainFrame::kTimerIdle));
    EXPECT_FALSE(frame->IsClosing());
}

// The first two fields are what a case sets; the rest is what the close must leave: its first and
// last driver call and the InitMode text in the main ini file.
struct CloseCase
{
    int yaskawa;
    int16_t mode;
    const char *first;
    const char *last;
    const char *initMode;
};

TEST_F(ClosingTest, ClosesTheDriverAndUnregistersEveryCallback)
{
    const CloseCase cases[] = {
        // Without Yaskawa support the driver itself ends last.
        {0, 0, "GetMode", "CloseVTLK", "3"},
        {1, 2, "CloseControllerConnection", "CloseWatchEndlessMotionPeriph", "2"},
    };
    for (const CloseCase &c : cases) {
        auto closing = std::make_unique<RecordingFrame>(driver);
        ASSERT_TRUE(closing->OnCreate());
        // Emptied after OnCreate, so that front() below is the first call of the close itself.
        driver.calls.clear();
        driver.recordGetMode = true;
        driver.mode = c.mode;
        g_iniService->Settings().yaskawaControllerSupport = c.yaskawa;
        ASSERT_TRUE(closing->close());

        const std::vector<std::string> callbacks = {"CloseEnco",
                                                    "CloseXYZ",
                                                    "CloseJoint",
                                                    "ClosePositErr",
                                                    "CloseHomeSwitches",
                                                    "CloseTorque",
                                                    "WatchMotion none",
                                                    "CloseWatchControl",
                                                    "CloseWatchJoint",
                                                    "CloseWatchDigitalInp",
                                                    "CloseWatchDigitalOut",
                                                    "CloseWatchAnalogInp",
                                                    "CloseWatchAnalogOut",
                                                    "CloseWatchEndlessMotionPeriph"};
        ASSERT_GE(driver.calls.size(), callbacks.size() + 2);
        EXPECT_EQ(driver.calls.front(), c.first);
        EXPECT_EQ(driver.calls.back(), c.last);
        const auto start = std::find(driver.calls.begin(), driver.calls.end(), "CloseEnco");
        ASSERT_NE(start, driver.calls.end());
        // Order and adjacency both count: another call between two of these 14 fails the test.
        EXPECT_TRUE(std::equal(callbacks.begin(), callbacks.end(), start));
        EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "CloseVTLK"),
                  c.yaskawa ? 0 : 1);
        EXPECT_EQ(ini::ReadString(g_iniService->GetMainIniPath(), "GENERAL", "InitMode", ""),
                  c.initMode);

        EXPECT_TRUE(closing->IsClosing());
        EXPECT_FALSE(closing->Target().isTimerActive(CMainFrame::kTimerIdle));
        // The closed frame still exists here, and a shortcut left application-wide would keep
        // answering in the program's other windows.
        for (QShortcut *s : closing->findChildren<QShortcut *>())
            EXPECT_NE(s->context(), Qt::ApplicationShortcut) << "hot key left";
        EXPECT_EQ(closing->ToolWindow(static_cast<int>(NeighbourWindow::DataDashboard)), nullptr);
    }
}

} // namespace
