// The frame's tool-window and maintenance commands: the dialog-bar commands
// put an arranged screen back, the homing diagnostic starts the movement
// watches and shows its window, the Properties window opens once.
#include "FrameTestSupport.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QMdiSubWindow>

#include <algorithm>

namespace {

class ToolCommandsTest : public ::testing::Test
{
protected:
    ToolCommandsTest()
    {
        widgetApp();
        frame = std::make_unique<CMainFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
        frame->resize(1200, 900);
        frame->show();
        Pump(20);
    }
    ~ToolCommandsTest() override { frame.reset(); }

    bool Called(const std::string &call) const
    {
        return std::find(driver.calls.begin(), driver.calls.end(), call) != driver.calls.end();
    }

    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ToolCommandsTest, DialogBarCommandsPutBackOnlyAnArrangedScreen)
{
    struct Case
    {
        int layout;
        int inForce;
        int after; // the layout afterwards: 0 once the default was applied
    };
    const Case cases[] = {
        {3, 1, 0}, // arranged and untouched: the default screen again
        {3, 0, 3}, // the user moved a window: left alone
        {6, 6, 6}, // the user's own screen: left alone
    };
    for (int id : {cmd::ID_VIEW_SHOW_ALL, cmd::ID_VIEW_CLOSE_ALL})
        for (const Case &c : cases) {
            frame->SetScreenLayout(c.layout, c.inForce);
            EXPECT_TRUE(frame->Router().execute(id));
            EXPECT_EQ(frame->ScreenLayout(), c.after) << id << " " << c.layout << " " << c.inForce;
        }
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(ToolCommandsTest, HomingDiagnosticWatchesTheMovementAndShowsItsWindow)
{
    driver.mode = 3;
    EXPECT_FALSE(frame->Router().refresh(cmd::ID_HOMING_DIAG).enabled); // off-line
    driver.mode = 1;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_HOMING_DIAG));
    for (const char *call : {"ShowPositErr", "ShowHomeSwitches", "ShowIndexPulses"})
        EXPECT_TRUE(Called(call)) << call;
    EXPECT_TRUE(frame->IsToolWindowVisible(CMainFrame::kMotionInfoWindow));
    const int diagnostic = static_cast<int>(NeighbourWindow::HomingDiagnostic);
    if (frame->ToolWindow(diagnostic)) {
        EXPECT_TRUE(frame->IsToolWindowVisible(diagnostic));
    }
    // Chosen again with the watches running: nothing is started twice.
    driver.calls.clear();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_HOMING_DIAG));
    EXPECT_FALSE(Called("ShowPositErr"));
    frame->SetBusy(true);
    EXPECT_FALSE(frame->Router().refresh(cmd::ID_HOMING_DIAG).enabled);
    frame->SetBusy(false);
    EXPECT_TRUE(boxes.texts().empty());
}

// Hidden tool windows that nothing needs before the cell's first picture are
// made after it, or when first asked for: such a window opens and closes from
// its command, in the place it had when it was made with the others.
TEST_F(ToolCommandsTest, AWindowMadeWhenFirstAskedForOpensFromItsCommandInItsPlace)
{
    settings.settings->Settings().usingHalvornexRobotController = 1;
    const int calibration = static_cast<int>(NeighbourWindow::CartesianCalibration);
    EXPECT_FALSE(frame->IsToolWindowVisible(calibration));
    ASSERT_TRUE(frame->Router().execute(cmd::ID_CALIB_CART_PARAM));
    EXPECT_TRUE(frame->IsToolWindowVisible(calibration));
    QWidget *window = frame->ToolWindow(calibration);
    ASSERT_NE(window, nullptr);
    auto *host = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->pos(), QPoint(112, 112)); // the fourth step of the opening cascade
    EXPECT_TRUE(frame->Router().refresh(cmd::ID_CALIB_CART_PARAM).checked);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_CALIB_CART_PARAM));
    EXPECT_FALSE(frame->IsToolWindowVisible(calibration));
    EXPECT_EQ(frame->ToolWindow(calibration), window); // made once
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(ToolCommandsTest, PropertiesOpenOnceAndCloseThroughTheFrame)
{
    ASSERT_NE(frame->PropertiesDialog(), nullptr);
    EXPECT_FALSE(frame->IsPropertiesOpen());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_PROPERTIES));
    EXPECT_TRUE(frame->IsPropertiesOpen());
    EXPECT_TRUE(frame->PropertiesDialog()->isVisible());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_PROPERTIES)); // already open: nothing
    EXPECT_TRUE(frame->IsPropertiesOpen());
    frame->PropertiesDialog()->OnCloseButton();
    EXPECT_FALSE(frame->IsPropertiesOpen());
    EXPECT_FALSE(frame->PropertiesDialog()->isVisible());
    ASSERT_TRUE(frame->Router().execute(cmd::ID_PROPERTIES));
    EXPECT_TRUE(frame->IsPropertiesOpen());
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace

namespace {

TEST_F(ToolCommandsTest, SetParametersNeedsAdvancedCommandsAndAUserLevel)
{
    // No program is open here, so the frame has no user level yet.
    for (int16_t advanced : {0, 1}) {
        settings.settings->Settings().advComm = advanced;
        EXPECT_FALSE(frame->Router().refresh(cmd::ID_OPTIONS_SET_PARAM).enabled) << advanced;
    }
    EXPECT_FALSE(frame->Router().execute(cmd::ID_OPTIONS_SET_PARAM));
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace

namespace {

TEST_F(ToolCommandsTest, DetermineRobotWorkspaceWaitsForTheResultAndReportsARefusal)
{
    platform::ui::CommandRouter &router = frame->Router();
    settings.settings->Settings().usingHalvornexRobotController = 0;
    driver.mode = 2;
    EXPECT_FALSE(router.refresh(cmd::ID_DETERMINE_ROBOT_WORKSPACE).enabled);
    EXPECT_FALSE(router.refresh(cmd::ID_SET_STANDARD_ROBOT_WORKSPACE).enabled);
    settings.settings->Settings().usingHalvornexRobotController = 1;
    for (int16_t mode : {3, 2}) { // off-line, simulation
        driver.mode = mode;
        EXPECT_FALSE(router.refresh(cmd::ID_DETERMINE_ROBOT_WORKSPACE).enabled) << mode;
    }
    EXPECT_TRUE(router.refresh(cmd::ID_SET_STANDARD_ROBOT_WORKSPACE).enabled);

    // Accepted: the frame stays busy behind the wait notice until the result.
    driver.mode = 1;
    ASSERT_TRUE(router.execute(cmd::ID_DETERMINE_ROBOT_WORKSPACE));
    EXPECT_TRUE(Called("DetermineWorkspace A"));
    EXPECT_NE(driver.workspaceCallback, nullptr);
    EXPECT_TRUE(frame->IsBusy());
    EXPECT_EQ(frame->WaitWindow()->Text().toStdString(),
              g_iniService->GetText("ApplicationStrings", "WorkspaceWait"));
    EXPECT_FALSE(router.refresh(cmd::ID_DETERMINE_ROBOT_WORKSPACE).enabled);
    EXPECT_FALSE(router.refresh(cmd::ID_SET_STANDARD_ROBOT_WORKSPACE).enabled);
    WorkspaceRecord record{};
    frame->OnWorkspaceResult(QByteArray(reinterpret_cast<const char *>(&record), sizeof record));
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_TRUE(frame->WaitWindow()->Text().isEmpty());
    EXPECT_TRUE(boxes.texts().empty());

    // Refused: the box, and the frame is not left busy.
    driver.determineResult = 0;
    ASSERT_TRUE(router.execute(cmd::ID_DETERMINE_ROBOT_WORKSPACE));
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_TRUE(frame->WaitWindow()->Text().isEmpty());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Fail to determinate robot workspace"});

    ASSERT_TRUE(router.execute(cmd::ID_SET_STANDARD_ROBOT_WORKSPACE));
    EXPECT_TRUE(Called("SaveWorkspaceLimitsParameters 0"));
}

TEST_F(ToolCommandsTest, MenuOnlyCommandsRunTheirRibbonTwinsOrStayDisabled)
{
    platform::ui::CommandRouter &router = frame->Router();
    // Items no handler serves are shown disabled, never as a notice.
    for (int id : {cmd::ID_OPTIONS_LEVEL2, cmd::ID_VIEW_JOINTS, cmd::ID_VIEW_XYZ,
                   cmd::ID_VIEW_DIG_OUT, cmd::ID_VIEW_DIG_INP, cmd::ID_VIEW_ANAL_OUT,
                   cmd::ID_VIEW_ANAL_INP, cmd::ID_VIEW_ENCODERS}) {
        EXPECT_FALSE(router.hasHandler(id)) << id;
        EXPECT_FALSE(router.execute(id)) << id;
    }
    // The charts' print commands need the charts window on the screen.
    for (int id : {cmd::ID_FILE_PRINT_CHARTS, cmd::ID_FILE_PRE_PRINT_CHARTS})
        EXPECT_FALSE(router.refresh(id).enabled) << id;
    // The script menu's items are the ribbon's commands under other ids.
    for (int id : {cmd::ID_FILE_NEW_SCRIPT_MENU, cmd::ID_FILE_OPEN_SCRIPT_MENU,
                   cmd::ID_HELP_SCRIPTING_MENU})
        EXPECT_TRUE(router.hasHandler(id)) << id;
    frame->SetBusy(true);
    EXPECT_FALSE(router.refresh(cmd::ID_FILE_NEW_SCRIPT_MENU).enabled);
    frame->SetBusy(false);
    EXPECT_TRUE(boxes.texts().empty());
}

} // namespace
