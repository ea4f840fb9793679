// Creation, timers, hot keys, view commands and the background of the frame.
#include "FrameTestSupport.h"

#include "platform/core/Pump.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "services/CommandIds.h"
#include "shell/MainFrameScreenSaver.h"
#include "shell/MainRibbon.h"
#include "shell/ToolWindows.h"
#include "shell/VisualStyle.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

class FakeGrid : public MessagesGrid
{
public:
    // Row 0 is the heading, so data starts at row 1 and a selection of 2 to 3 means "b" and "c".
    std::vector<std::string> rows{"header", "a", "b", "c", "d"};
    // -1 stands for no selection, in both fields.
    int first = -1;
    int last = -1;
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void setRowCount(int n) override { rows.resize(static_cast<size_t>(n)); }
    int firstSelectedRow() const override { return first; }
    int lastSelectedRow() const override { return last; }
    // Later rows move up by one, so a caller that removes a range must go from its end or repeat
    // the same index; counting upwards would skip rows.
    void removeRow(int row) override { rows.erase(rows.begin() + row); }
    void clearSelection() override { first = last = -1; }
};

class GridNeighbours : public NeighbourServices
{
public:
    FakeGrid grid;
    bool virtualCell = true;
    int jogUpdates = 0;
    MessagesGrid *messagesGrid(QWidget *) override { return &grid; }
    bool isVirtualCellEnabled() const override { return virtualCell; }
    void updateJogButtons(QWidget *) override { ++jogUpdates; }
};

class FrameTest : public ::testing::Test
{
protected:
    FrameTest()
    {
        // Qt refuses to construct a widget before the application object exists. The object is
        // made once per process and shared by the tests.
        widgetApp();
        // Registered before OnCreate(), so the services are in place for whatever creation and the
        // commands ask of them.
        SetNeighbourServices(&neighbours);
        frame = std::make_unique<RecordingFrame>(driver);
        EXPECT_TRUE(frame->OnCreate());
    }
    ~FrameTest() override
    {
        // The frame goes first, while the neighbours are still registered and the driver, boxes
        // and settings still exist, so its own teardown can reach them.
        frame.reset();
        SetNeighbourServices(nullptr);
    }

    // Works the state out anew, so a check on it does not depend on the idle timer having fired.
    platform::ui::CommandState State(int id) { return frame->Router().refresh(id); }

    // The order of these members matters: they are built from the top, so g_iniService is set
    // before the others exist, and destroyed from the bottom, so the settings go last.
    SettingsFixture settings;
    BoxRecorder boxes;
    RecordingDriver driver;
    GridNeighbours neighbours;
    std::unique_ptr<RecordingFrame> frame;
};

TEST_F(FrameTest, CreationBuildsHiddenWindowsAndStartsTheIdleTimer)
{
    EXPECT_FALSE(frame->isVisible()) << "the application shows the frame";
    ASSERT_NE(frame->RibbonBar(), nullptr);
    // Passes when the Test category is missing as well as when it is hidden; the first lookup
    // keeps the second from using a null pointer.
    EXPECT_FALSE(frame->RibbonBar()->findCategory("Test")
                 && frame->RibbonBar()->findCategory("Test")->isShownInRibbon());
    // Ids as ToolWindow() takes them. Later tests open 171 with ID_VIEW_MMOVE, 376 with
    // ID_DATA_DASHBOARD and 215 with ID_VIEW_MOTION_INFO.
    const int tools[] = {376, 171, 542, 227, 265, 215, 213, 313, 229, 209, 347, 351, 360};
    for (int id : tools) {
        ASSERT_NE(frame->ToolWindow(id), nullptr) << id;
        EXPECT_FALSE(frame->IsToolWindowVisible(id)) << id;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(frame->NoticeBar(i)->isHidden());
    EXPECT_TRUE(frame->StationBar()->isHidden());
    EXPECT_EQ(frame->Target().timerInterval(CMainFrame::kTimerIdle), 100);
    EXPECT_TRUE(frame->IsInsertMode());
    // Compared with the language file rather than a fixed word, so the check holds in whatever
    // language the settings load.
    EXPECT_EQ(frame->StatusText(1), g_iniService->GetText("ApplicationStrings", "Ins"));
    EXPECT_EQ(frame->StatusText(2), "");
    EXPECT_EQ(frame->property("instanceMark").toInt(), CMainFrame::GetInstanceMark());
}

TEST_F(FrameTest, EveryCommandOfTheRibbonHasAHandler)
{
    const std::vector<int> ids = frame->Router().ids();
    // Without a lower bound the loop below would pass on an empty router.
    ASSERT_GT(ids.size(), 30u);
    // Menu items that no handler serves are left disabled.
    const std::set<int> withoutHandler = {cmd::ID_OPTIONS_LEVEL2, cmd::ID_ABOUT_OTHER,
                                          cmd::ID_VIEW_JOINTS,    cmd::ID_VIEW_XYZ,
                                          cmd::ID_VIEW_DIG_OUT,   cmd::ID_VIEW_DIG_INP,
                                          cmd::ID_VIEW_ANAL_OUT,  cmd::ID_VIEW_ANAL_INP,
                                          cmd::ID_VIEW_ENCODERS};
    // Checks both directions: an id outside the set must have a handler and one inside it must
    // not. Giving a listed command its handler therefore fails here until the id is taken out of
    // the set.
    for (int id : ids)
        EXPECT_EQ(frame->Router().hasHandler(id), !withoutHandler.count(id)) << id;
    // An unfinished one names its handler.
    frame->Router().execute(cmd::ID_OPTIONS_SETUP);
    // Comparing the whole list also shows that exactly one box appeared.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"TODO in CMainFrame::OnOptionsSetup"});
}

TEST_F(FrameTest, TheRibbonDropsDownTheMainMenuWithItsTexts)
{
    auto *button = frame->RibbonBar()->findChild<QToolButton *>(QStringLiteral("ribbonTabRowMenu"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    QStringList popups;
    for (QAction *a : button->menu()->actions())
        if (a->menu())
            popups << a->menu()->objectName();
    EXPECT_TRUE(popups.contains(QStringLiteral("PopupMenuOptions"))) << popups.join(' ').toStdString();
    EXPECT_TRUE(popups.contains(QStringLiteral("PopupMenuWindow")));
    // Commands only the menu carries are reached through it, captioned from the
    // language file.
    auto *maintenance = frame->MainMenu()->findChild<QMenu *>(QStringLiteral("PopupMenuMaintenance"));
    ASSERT_NE(maintenance, nullptr);
    QAction *determine = frame->Router().findAction(cmd::ID_DETERMINE_ROBOT_WORKSPACE);
    ASSERT_NE(determine, nullptr);
    // Compares pointers: the menu holds the router's own action, not a copy, so a state the router
    // sets on it shows in the menu too.
    EXPECT_TRUE(maintenance->actions().contains(determine));
    EXPECT_EQ(determine->text().toStdString(),
              g_iniService->GetText("MainMenu", "DetermineRobotWorkspaceMenu"));
}

TEST_F(FrameTest, IdleTimerRefreshesCommandStates)
{
    QAction *messages = frame->Router().action(cmd::ID_VIEW_MESS);
    frame->Router().refresh();
    EXPECT_FALSE(messages->isEnabled());
    QWidget programFrame;
    frame->SetProgramFrame(&programFrame);
    // Setting the program frame leaves the action as it was; the new state is picked up by the
    // refresh of the next idle tick.
    EXPECT_FALSE(messages->isEnabled());
    // Runs the timer's handler at once instead of waiting for its interval.
    ASSERT_TRUE(frame->Target().fireTimer(CMainFrame::kTimerIdle));
    EXPECT_TRUE(messages->isEnabled());

    QAction *testGo = frame->Router().action(cmd::ID_VIEW_TEST_GO);
    // Unlike the program frame above, a change of the busy state shows in the action straight
    // away, with no tick and no refresh in between.
    frame->SetBusy(true);
    EXPECT_FALSE(testGo->isEnabled());
    frame->SetBusy(false);
    EXPECT_TRUE(testGo->isEnabled());
}

TEST_F(FrameTest, TestGoIsReachedFromTheViewMenu)
{
    // The window had a command but no menu item, ribbon button or key.
    auto *view = frame->MainMenu()->findChild<QMenu *>(QStringLiteral("PopupMenuView"));
    ASSERT_NE(view, nullptr);
    QAction *testGo = frame->Router().findAction(cmd::ID_VIEW_TEST_GO);
    ASSERT_NE(testGo, nullptr);
    const QList<QAction *> items = view->actions();
    const qsizetype at = items.indexOf(testGo);
    // indexOf() gives -1 for an absent action. Asking for at least 1 proves that the item is there
    // and keeps at - 1 a valid index below.
    ASSERT_GE(at, 1);
    EXPECT_EQ(items.at(at - 1), frame->Router().findAction(cmd::ID_VIEW_MOTION_INFO));
    EXPECT_EQ(testGo->text().toStdString(), g_iniService->GetText("MainMenu", "TestGoMenu"));
    EXPECT_EQ(testGo->text(), QStringLiteral("Test &Go"));
    // The tool tip is the plain text, without the ampersand that marks the menu item's access key.
    EXPECT_EQ(GetToolTipText(cmd::ID_VIEW_TEST_GO), "Test Go");

    frame->Router().refresh();
    // A disabled action ignores trigger(), so the toggling below would fail for the wrong reason
    // if this did not hold.
    ASSERT_TRUE(testGo->isEnabled());
    testGo->trigger();
    EXPECT_TRUE(frame->IsToolWindowVisible(CMainFrame::kTestGoWindow));
    frame->Router().refresh();
    EXPECT_TRUE(testGo->isChecked());
    testGo->trigger();
    EXPECT_FALSE(frame->IsToolWindowVisible(CMainFrame::kTestGoWindow));
    frame->SetBusy(true);
    frame->Router().refresh();
    EXPECT_FALSE(testGo->isEnabled());
}

TEST_F(FrameTest, HomingTimerHidesTheDialogAndStops)
{
    frame->ShowToolWindow(229, true);
    ASSERT_TRUE(frame->IsToolWindowVisible(229));
    frame->Target().setTimer(CMainFrame::kTimerHideHoming, 500);
    // Fired by hand, so the 500 set above is not waited for. The handler has to stop the timer
    // itself, or it would go on hiding a homing dialog that is opened later.
    frame->Target().fireTimer(CMainFrame::kTimerHideHoming);
    EXPECT_FALSE(frame->IsToolWindowVisible(229));
    EXPECT_FALSE(frame->Target().isTimerActive(CMainFrame::kTimerHideHoming));
}

TEST_F(FrameTest, HotKeysPostStopPauseAndControlOff)
{
    std::vector<QKeySequence> keys;
    for (QShortcut *s : frame->findChildren<QShortcut *>()) {
        // The search goes through all descendants of the frame, so shortcuts of narrower context
        // are left out. An application shortcut works whichever window of the program has the
        // focus.
        if (s->context() == Qt::ApplicationShortcut)
            keys.push_back(s->key());
    }
    EXPECT_EQ(keys.size(), 3u);
    for (Qt::Key key : {Qt::Key_F9, Qt::Key_F10, Qt::Key_F2})
        EXPECT_NE(std::find(keys.begin(), keys.end(), QKeySequence(key)), keys.end());

    const auto stops = [this] {
        // Counts what RecordingFrame::OnStop() noted; that override does not call the real
        // handler.
        return std::count(frame->handled.begin(), frame->handled.end(), "Stop");
    };
    driver.mode = 1; // Control Off needs a controller
    // Gives Control Off something to end: the busy flag must survive the calls themselves and fall
    // during the pump.
    frame->SetBusy(true);
    frame->OnHotKey(CMainFrame::HotKeyStop);
    frame->OnHotKey(CMainFrame::HotKeyPause);
    frame->OnHotKey(CMainFrame::HotKeyControlOff);
    // No hot key has this number, so it must add nothing to the counts checked after the pump.
    frame->OnHotKey(99);
    EXPECT_EQ(stops(), 0) << "posted, not run at once";
    EXPECT_TRUE(frame->IsBusy());
    Pump();
    EXPECT_EQ(stops(), 1) << "F9 stops";
    EXPECT_FALSE(frame->IsBusy()) << "F2 ends the busy state";
    EXPECT_TRUE(boxes.boxes.empty());

    // Inside a blocking call's pump F9 becomes the same queued Stop.
    boxes.boxes.clear();
    platform::SetPumpKeyDecoder([](const QEvent &e) {
        // The type is tested before the cast, since other kinds of event reach the decoder too;
        // those give 0, meaning no key.
        return e.type() == QEvent::KeyPress ? static_cast<const QKeyEvent &>(e).key() : 0;
    });
    // postEvent() takes ownership of the event, which therefore has to come from the heap and must
    // not be deleted here.
    QCoreApplication::postEvent(frame.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier));
    platform::PumpMessages();
    // The decoder is set for the whole process, not for this frame, and would otherwise still act
    // in later tests.
    platform::SetPumpKeyDecoder({});
    Pump();
    EXPECT_EQ(stops(), 2);
}

TEST_F(FrameTest, ViewCommandsToggleTheirWindows)
{
    auto &router = frame->Router();
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_MMOVE));
    EXPECT_TRUE(frame->IsToolWindowVisible(171));
    EXPECT_TRUE(State(cmd::ID_VIEW_MMOVE).checked);
    EXPECT_EQ(neighbours.jogUpdates, 1);
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_MMOVE));
    EXPECT_FALSE(frame->IsToolWindowVisible(171));
    EXPECT_FALSE(State(cmd::ID_VIEW_MMOVE).checked);

    ASSERT_TRUE(router.execute(cmd::ID_DATA_DASHBOARD));
    EXPECT_TRUE(frame->IsToolWindowVisible(376));

    // Workspace waits for a project; Movement Information and Robot Movement
    // for the maker's own controller.
    EXPECT_FALSE(router.execute(cmd::ID_VIEW_PROJ));
    EXPECT_FALSE(router.execute(cmd::ID_VIEW_MOTION_INFO));
    EXPECT_FALSE(router.execute(cmd::ID_VIEW_ROBOT_MOVE));

    // The commands look at the live settings, so changing the flag is enough and the frame need
    // not be created again.
    g_iniService->Settings().usingHalvornexRobotController = 1;
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_MOTION_INFO));
    EXPECT_TRUE(frame->IsToolWindowVisible(215));
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_MOTION_INFO));
    EXPECT_FALSE(frame->IsToolWindowVisible(215));
    // Opening starts four watches and closing by the command ends them in the same order.
    // ShowTorque counts axes from 0. The recorder is not cleared beforehand, so the match also
    // shows that creating the frame, toggling the windows above and the refused commands left no
    // recorded driver call.
    const std::vector<std::string> watches = {
        "ShowPositErr",  "ShowHomeSwitches",  "ShowIndexPulses",  "ShowTorque 0",
        "ClosePositErr", "CloseHomeSwitches", "CloseIndexPulses", "CloseTorque"};
    EXPECT_EQ(driver.calls, watches);

    g_iniService->SetSystemType(92);
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_ROBOT_MOVE));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"TODO in CMainFrame::OnViewImage"});
}

TEST_F(FrameTest, MovementInformationStartsTheTorqueWatchOnlyForAnAxisOfItsBox)
{
    g_iniService->Settings().usingHalvornexRobotController = 1;
    auto *info = static_cast<CMotionInfo *>(frame->ToolWindow(CMainFrame::kMotionInfoWindow));
    // The box numbers axes from 1 and the driver from 0, so "3" gives ShowTorque 2 and "8" gives
    // ShowTorque 7. An empty box, 0 and 9 lie outside 1 to 8: the torque watch is left out, while
    // the other three still start.
    const struct
    {
        const char *box;
        std::vector<std::string> torque;
    } cases[] = {
        {"3", {"ShowTorque 2"}}, {"8", {"ShowTorque 7"}}, {"", {}}, {"0", {}}, {"9", {}},
    };
    for (const auto &c : cases) {
        info->AxisBox()->setText(QString::fromLatin1(c.box));
        // Drops the closing calls of the previous case.
        driver.calls.clear();
        ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_MOTION_INFO));
        std::vector<std::string> expected = {"ShowPositErr", "ShowHomeSwitches", "ShowIndexPulses"};
        expected.insert(expected.end(), c.torque.begin(), c.torque.end());
        EXPECT_EQ(driver.calls, expected) << '"' << c.box << '"';
        // The command toggles, so the window must be closed again here; otherwise the next case
        // would close it instead of opening it.
        ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_MOTION_INFO));
    }
}

TEST_F(FrameTest, ClosingMovementInformationByItsCloseBoxEndsEveryWatch)
{
    g_iniService->Settings().usingHalvornexRobotController = 1;
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_MOTION_INFO));
    QWidget *info = frame->ToolWindow(CMainFrame::kMotionInfoWindow);
    ASSERT_TRUE(frame->IsToolWindowVisible(CMainFrame::kMotionInfoWindow));
    driver.calls.clear();
    info->close();
    EXPECT_FALSE(frame->IsToolWindowVisible(CMainFrame::kMotionInfoWindow));
    // This path ends the home switches watch before the position error one, the reverse of closing
    // by the command, and the comparison is exact about the order.
    const std::vector<std::string> closed = {"CloseHomeSwitches", "ClosePositErr",
                                             "CloseIndexPulses", "CloseTorque"};
    EXPECT_EQ(driver.calls, closed);
    EXPECT_FALSE(State(cmd::ID_VIEW_MOTION_INFO).checked);
    // The command opens it again, with its watches.
    driver.calls.clear();
    // A toggle that had missed the closing by the box would try to close the window here instead
    // of opening it.
    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_MOTION_INFO));
    EXPECT_TRUE(frame->IsToolWindowVisible(CMainFrame::kMotionInfoWindow));
    EXPECT_EQ(driver.calls.front(), "ShowPositErr");
}

TEST_F(FrameTest, TestGoMovesGroupBOnlyWithAConnectedPeripheral)
{
    auto *go = static_cast<CGoTest *>(frame->ToolWindow(CMainFrame::kTestGoWindow));
    const auto name = [](ConfigData &c, int index, const char *device) {
        std::strncpy(c.peripheralNames[index], device, sizeof c.peripheralNames[index]);
    };
    // In these rows device 0 belongs to axis 7 and device 1 to axis 8, and a device counts only if
    // its axis is within the axis count. With type 92 and gripper 2, "Conveyor" on axis 7 counts
    // when there are 7 axes but not when there are 6. "NOC", in capitals or not, means nothing is
    // connected. A failed read or an unknown system type gives false whatever the names say.
    const struct
    {
        const char *what;
        int configResult;
        int16_t systemType;
        int16_t gripperType;
        int16_t axes;
        std::vector<const char *> devices; // from the first peripheral axis on
        bool groupB;
    } cases[] = {
        {"conveyor on axis 7", 1, 100, 0, 8, {"Conveyor", "NOC"}, true},
        {"device on axis 8", 1, 100, 0, 8, {"NOC", "Table"}, true},
        {"none connected", 1, 100, 0, 8, {"NOC", "noc"}, false},
        {"no peripheral axes", 1, 100, 0, 6, {"Conveyor"}, false},
        {"servo gripper before them", 1, 92, 2, 7, {"Conveyor"}, true},
        {"servo gripper, axis beyond the count", 1, 92, 2, 6, {"Conveyor"}, false},
        {"configuration unreadable", 0, 100, 0, 8, {"Conveyor"}, false},
        {"unknown system type", 1, 21, 0, 8, {"Conveyor"}, false},
    };
    for (const auto &c : cases) {
        // Starts from an empty configuration, or device names of the case before would remain in
        // the slots this one does not fill.
        driver.config = ConfigData();
        driver.configResult = c.configResult;
        driver.config.systemType = c.systemType;
        driver.config.gripperType = c.gripperType;
        driver.config.noOfAxis = c.axes;
        for (size_t i = 0; i < c.devices.size(); ++i)
            name(driver.config, static_cast<int>(i), c.devices[i]);
        EXPECT_EQ(frame->HasConnectedPeripheral(), c.groupB) << c.what;
        driver.calls.clear();
        // With the jaw field empty and torque mode off, OnGo() takes the joint move that is looked
        // for below.
        go->JawEdit()->clear();
        go->TorqueMode()->setChecked(false);
        go->OnGo();
        // The speed set for group B serves as the sign that the group takes part in the move.
        const bool movedB = std::find(driver.calls.begin(), driver.calls.end(), "Speed B 100")
                            != driver.calls.end();
        EXPECT_EQ(movedB, c.groupB) << c.what;
        // Group A moves in every case. The dash is the recorder's text for a null second vector.
        EXPECT_NE(std::find(driver.calls.begin(), driver.calls.end(), "MoveJoint LDRXA2 1 -"),
                  driver.calls.end())
            << c.what;
    }
}

TEST_F(FrameTest, MessagesCommandsWorkOnTheGrid)
{
    auto &router = frame->Router();
    neighbours.grid.first = 2;
    neighbours.grid.last = 3;
    ASSERT_TRUE(router.execute(cmd::ID_DELETE_MES));
    EXPECT_EQ(neighbours.grid.rows, (std::vector<std::string>{"header", "a", "d"}));
    // Deleting must also clear the selection, as its row numbers no longer name the deleted rows.
    EXPECT_EQ(neighbours.grid.first, -1);
    ASSERT_TRUE(router.execute(cmd::ID_DELETE_ALL_MES));
    // The heading row survives, and with nothing below it both delete commands become disabled.
    EXPECT_EQ(neighbours.grid.rows, std::vector<std::string>{"header"});
    EXPECT_FALSE(State(cmd::ID_DELETE_ALL_MES).enabled);
    EXPECT_FALSE(State(cmd::ID_DELETE_MES).enabled);
}

TEST_F(FrameTest, ProgramFramePlacedTopLeftOnAThirdByTwoThirds)
{
    frame->resize(1200, 900);
    frame->show();
    Pump();
    // Read after showing and pumping, because the layout gives the client its real size only then.
    const QSize client = frame->Client()->viewport()->size();
    QWidget *child = frame->Client()->addSubWindow(new QWidget);
    child->setGeometry(50, 60, 10, 10);
    frame->PlaceProgramFrame(child);
    // Whole-number division rounds down, and the height is multiplied first: 800 gives 1600 / 3 =
    // 533, where dividing first would give 532.
    EXPECT_EQ(child->geometry(), QRect(0, 0, client.width() / 3, client.height() * 2 / 3));
}

TEST_F(FrameTest, BackgroundPictureNeedsTheVirtualCellAndType100)
{
    frame->SetBackgroundPicture(1);
    EXPECT_EQ(frame->Client()->Picture().size(), QSize(722, 650));
    frame->SetBackgroundPicture(0);
    EXPECT_EQ(frame->Client()->Picture().size(), QSize(594, 338));
    g_iniService->SetSystemType(92);
    frame->SetBackgroundPicture(1);
    EXPECT_TRUE(frame->Client()->Picture().isNull());
    // The type is put back before the virtual cell is switched off, so each condition is shown to
    // remove the picture by itself.
    g_iniService->SetSystemType(100);
    neighbours.virtualCell = false;
    frame->SetBackgroundPicture(1);
    EXPECT_TRUE(frame->Client()->Picture().isNull());
}

// The ribbon's pictures, drawn when first shown: each button shows its own,
// in its colour at both sizes, and greyed while disabled.
TEST_F(FrameTest, RibbonButtonsShowTheirPictures)
{
    struct Case
    {
        int id;
        QColor colour; // invalid: a picture of the desktop's icon theme
    };
    const Case cases[] = {{cmd::IDM_RUN_SINGLE_CYCLE, QColor(46, 139, 87)},
                          {cmd::IDM_STOP, QColor(200, 40, 40)},
                          {cmd::ID_EDIT_PASTE, QColor()}};
    for (const Case &c : cases) {
        QToolButton *button = frame->RibbonBar()->buttonFor(c.id);
        ASSERT_NE(button, nullptr) << c.id;
        ASSERT_FALSE(button->icon().isNull()) << c.id;
        for (int size : {16, 32}) {
            const QImage normal = button->icon().pixmap(size, QIcon::Normal).toImage();
            const QImage greyed = button->icon().pixmap(size, QIcon::Disabled).toImage();
            // QIcon may hand out a smaller pixmap than asked for, so the exact size shows that the
            // picture really serves both sizes.
            ASSERT_EQ(normal.size(), QSize(size, size)) << c.id;
            int drawn = 0, coloured = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QColor p = normal.pixelColor(x, y);
                    // Counts pixels more than half opaque, which leaves out the faint edges of
                    // smoothed lines.
                    drawn += p.alpha() > 128;
                    // Each channel may be off by less than 40, so for a red of 46 the values 7 to
                    // 85 pass. This allows for shading without accepting another colour.
                    coloured += c.colour.isValid() && p.alpha() > 128
                                && std::abs(p.red() - c.colour.red()) < 40
                                && std::abs(p.green() - c.colour.green()) < 40
                                && std::abs(p.blue() - c.colour.blue()) < 40;
                }
            // A low bar, more than 8 pixels at size 16 and 16 at size 32: it catches an empty
            // picture without fixing how it is drawn.
            EXPECT_GT(drawn, size / 2) << c.id << " at " << size;
            if (c.colour.isValid()) {
                EXPECT_GT(coloured, size / 2) << c.id << " at " << size;
            }
            EXPECT_NE(normal, greyed) << c.id << " at " << size;
        }
    }
}

// The start, every project opened and every project closed set the picture
// again: each size is drawn once and then shown as it is.
TEST_F(FrameTest, BackgroundPictureIsDrawnOncePerSize)
{
    frame->SetBackgroundPicture(1);
    // Copies of a picture share this key and a newly drawn one gets another, so equal keys below
    // mean the stored picture was used again, not one that merely looks the same.
    const qint64 large = frame->Client()->Picture().cacheKey();
    frame->SetBackgroundPicture(0);
    const qint64 small = frame->Client()->Picture().cacheKey();
    EXPECT_NE(small, large);
    frame->SetBackgroundPicture(1);
    EXPECT_EQ(frame->Client()->Picture().cacheKey(), large);
    frame->SetBackgroundPicture(0);
    EXPECT_EQ(frame->Client()->Picture().cacheKey(), small);
}

// The client shows the picture wherever no window covers it.
TEST_F(FrameTest, TheClientShowsThePictureWhereNoWindowCoversIt)
{
    frame->resize(1200, 900);
    frame->show();
    frame->SetBackgroundPicture(1);
    Pump();
    QWidget *viewport = frame->Client()->viewport();
    const QImage shown = viewport->grab().toImage();
    const QImage picture = CMainFrame::BackgroundBitmap(236);
    const QPoint at = MdiClient::PicturePosition(viewport->size(), picture.size());
    int differ = 0;
    // A sample at every seventh pixel in both directions is enough to notice a shifted, scaled or
    // missing picture.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            if (viewport->rect().contains(at + QPoint(x, y)))
                differ += shown.pixel(at + QPoint(x, y)) != picture.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::white));
}

// A picture the windows cover whole is neither made nor drawn (the start's
// screen layout covers it, the windows' corners meeting over it); it is made
// once a part of it is seen.
TEST_F(FrameTest, ThePictureIsMadeOnlyWhenAPartOfItIsSeen)
{
    frame->resize(1200, 900);
    frame->show();
    MdiClient *client = frame->Client();
    int made = 0;
    // The size is given apart from the function that makes the picture, so the client can work out
    // where it would lie, and whether it is covered, without making it.
    client->SetPicture(QSize(300, 200), [&made] {
        ++made;
        QImage red(300, 200, QImage::Format_RGB32);
        red.fill(Qt::red);
        return red;
    });
    QWidget *viewport = client->viewport();
    // Four windows, their corners meeting in the picture's centre.
    const int w = viewport->width(), h = viewport->height();
    // The right and lower windows take the rest of an odd size: a width of 801 is split into 400
    // and 401. A gap of one pixel would let the picture be seen and made. No single window covers
    // it, so the client has to consider them together.
    const QRect quarters[] = {{0, 0, w / 2, h / 2},
                              {w / 2, 0, w - w / 2, h / 2},
                              {0, h / 2, w / 2, h - h / 2},
                              {w / 2, h / 2, w - w / 2, h - h / 2}};
    std::vector<QMdiSubWindow *> windows;
    for (const QRect &quarter : quarters) {
        windows.push_back(client->addSubWindow(new QWidget));
        windows.back()->setGeometry(quarter);
        windows.back()->show();
    }
    Pump();
    // Forces a paint, so that the count of 0 is not just due to nothing having been drawn yet.
    viewport->grab();
    EXPECT_EQ(made, 0);

    windows[1]->close(); // the picture's top right quarter is seen
    Pump();
    const QImage shown = viewport->grab().toImage();
    EXPECT_EQ(made, 1);
    const QPoint centre = viewport->rect().center();
    // The picture reaches 150 pixels to the right of the centre and 100 above it, so this point
    // lies in the uncovered quarter.
    EXPECT_EQ(QColor(shown.pixel(centre + QPoint(100, -50))), QColor(Qt::red));
    for (QMdiSubWindow *window : {windows[0], windows[2], windows[3]})
        window->close();
}

// The program's sheet gives menus, the status bar and the bars their look,
// and leaves the widgets it does not style to the plain style: the windows of
// a start are many, and each under the sheet's style costs the start time.
TEST_F(FrameTest, TheSheetStylesMenusAndBarsAndLeavesTheRest)
{
    // The style a sheet installs is a private class of Qt, so it can be recognised only by name.
    const auto bySheet = [](const QWidget *w) { return w->style()->inherits("QStyleSheetStyle"); };
    frame->resize(1200, 900);
    frame->show();
    Pump();
    for (QWidget *plain : {static_cast<QWidget *>(frame->Client()), frame->ToolWindow(171),
                           frame->ToolWindow(376), frame->centralWidget()})
        EXPECT_FALSE(bySheet(plain)) << plain->metaObject()->className();

    // Its colours: the most common one of the status bar, and a menu's
    // border and background. The ribbon's own menu keeps the ribbon's.
    QStatusBar *status = frame->statusBar();
    ASSERT_TRUE(bySheet(status));
    std::map<QRgb, int> colours;
    const QImage bar = status->grab().toImage();
    // The top byte is masked off so that the keys compare with plain RGB constants. The most
    // frequent colour is taken because text and borders add others.
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x)
            ++colours[bar.pixel(x, y) & 0xFFFFFF];
    const auto common = std::max_element(colours.begin(), colours.end(),
                                         [](auto &a, auto &b) { return a.second < b.second; });
    EXPECT_EQ(common->first, CiVisualManager::kTabRow);
    EXPECT_EQ(QColor(bar.pixel(bar.width() / 2, 0)), QColor(0xc8, 0xc8, 0xc8));

    auto *menuButton =
        frame->RibbonBar()->findChild<QToolButton *>(QStringLiteral("ribbonTabRowMenu"));
    ASSERT_NE(menuButton, nullptr);
    struct Case
    {
        QMenu *menu;
        QColor border, background;
    };
    const Case cases[] = {
        {menuButton->menu(), QColor(0xc8, 0xc8, 0xc8), QColor(CiVisualManager::kBackground)},
        {frame->RibbonBar()->applicationMenu(), CiVisualManager::RibbonColors().line,
         QColor(CiVisualManager::kMainPanelButton)}};
    for (const Case &c : cases) {
        ASSERT_NE(c.menu, nullptr);
        // popup() returns at once, where exec() would wait inside the menu's own loop and the grab
        // would not be reached.
        c.menu->popup(frame->mapToGlobal(QPoint(100, 100)));
        Pump();
        const QImage shown = c.menu->grab().toImage();
        // Hidden before the checks, so the menu is not left open over the next one.
        c.menu->hide();
        const QString name = c.menu->objectName();
        EXPECT_TRUE(bySheet(c.menu)) << name.toStdString();
        EXPECT_EQ(QColor(shown.pixel(0, shown.height() / 2)), c.border) << name.toStdString();
        // Just inside the border at the top right corner, where the background shows; the line
        // above reads the border itself.
        EXPECT_EQ(QColor(shown.pixel(shown.width() - 3, 2)), c.background) << name.toStdString();
    }
}

TEST(FrameAccessorTest, PictureIsCentredAndCutWhenLarger)
{
    // Half of the free space on each side: (800 - 594) / 2 = 103 and (600 - 338) / 2 = 131.
    EXPECT_EQ(MdiClient::PicturePosition({800, 600}, {594, 338}), QPoint(103, 131));
    // A picture larger than the view gets a negative position, (500 - 722) / 2 = -111 and (300 -
    // 650) / 2 = -175, so it is cut evenly on both sides.
    EXPECT_EQ(MdiClient::PicturePosition({500, 300}, {722, 650}), QPoint(-111, -175));
    // A single spare pixel is halved to 0 and stays on the right and at the bottom.
    EXPECT_EQ(MdiClient::PicturePosition({595, 339}, {594, 338}), QPoint(0, 0));
}

TEST(FrameAccessorTest, FileNameOperations)
{
    struct Case
    {
        const char *path;
        const char *replaced;
        const char *relative;
    };
    // Only the last extension is replaced, and a dot in a folder name is not taken for one:
    // "A.B\\robot" has none, so ".KRP" is appended. Both kinds of slash end the folder part, and
    // the relative name starts with ".\\" even for a path with forward slashes.
    const Case cases[] = {
        {"/home/u/cells/robot.old", "/home/u/cells/robot.KRP", ".\\robot.KRP"},
        {"C:\\P\\A.B\\robot", "C:\\P\\A.B\\robot.KRP", ".\\robot.KRP"},
        {"robot.tar.gz", "robot.tar.KRP", ".\\robot.tar.KRP"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CMainFrame::ReplaceExtension(c.path, CMainFrame::GetProgramExtension()),
                  c.replaced);
        EXPECT_EQ(CMainFrame::RelativeFileName(c.path, CMainFrame::GetProgramExtension()),
                  c.relative);
    }
    EXPECT_STREQ(CMainFrame::GetPositionsExtension(), ".PNT");
    EXPECT_STREQ(CMainFrame::GetCellExtension(), ".3DC");
}

TEST(ScreenSaverTest, InhibitedOnlyWhileTheFrameLives)
{
    std::vector<std::string> runs;
    // Notes the command line instead of starting a program, and reports success.
    const auto runner = [&](const QString &program, const QStringList &arguments) {
        runs.push_back((program + " " + arguments.join(' ')).toStdString());
        return true;
    };
    {
        // The window id is written in decimal on the command line: 0x2a00007 is 44040199. The
        // inner block ends the guard's life, so its destructor has sent the resume command before
        // the check that follows.
        ScreenSaverInhibitor inhibitor(0x2a00007, runner);
        EXPECT_TRUE(inhibitor.IsActive());
        EXPECT_EQ(runs, std::vector<std::string>{"xdg-screensaver suspend 44040199"});
    }
    EXPECT_EQ(runs.back(), "xdg-screensaver resume 44040199");
    runs.clear();
    {
        // An id of 0 means there is no window to name. The list is checked after the block, so
        // neither the constructor nor the destructor may have run anything.
        ScreenSaverInhibitor headless(0, runner);
        EXPECT_FALSE(headless.IsActive());
    }
    EXPECT_TRUE(runs.empty());
}

} // namespace
