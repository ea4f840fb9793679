// The main window as a user meets it: the recent projects of the File menu,
// the View menu's Toolbar and Status Bar items, the ribbon in a narrow window,
// new sub-windows inside the client area and the Messages window's width.
#include "FrameTestSupport.h"

#include "RealDriverPacing.h"

#include "cell3d/MessagesWindow.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/Ribbon.h"
#include "operation/OperationWindows.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/MonitorWindows.h"
#include "shell/OperationServices.h"

#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class MainWindowMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ScriptBoxes(boxes, answers);
    }
    void TearDown() override { platform::MessageBoxService::instance().setBackend({}); }

    void Start()
    {
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}))
            << "exit code " << app.ExitCode() << "; boxes: " << ::testing::PrintToString(boxes);
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->Router().refresh();
    }
    QMenu *Popup(const char *key) const
    {
        for (QMenu *menu : frame->MainMenu()->findChildren<QMenu *>())
            if (menu->objectName() == QLatin1String(key))
                return menu;
        return nullptr;
    }

    HermeticHome home;
    RecordingDriver driver;
    CKestraneApp app{&driver};
    CMainFrame *frame = nullptr;
    std::vector<std::string> boxes;
    std::deque<int> answers;
};

} // namespace

// Every project of the recent list is an item of the File menu, in the
// list's order, and each one opens its project.
TEST_F(MainWindowMenusTest, TheFileMenuListsEveryRecentProject)
{
    DataFolders folders;
    ASSERT_TRUE(SetUpDataFolders(folders));
    std::vector<std::string> projects;
    for (const char *name : {"First", "Second", "Third"}) {
        // The shipped sample, under a name of its own.
        const std::string folder = home.path() + "/work/" + name + "/";
        fs::create_directories(folder);
        fs::copy(folders.project + "Sample", folder, fs::copy_options::recursive);
        projects.push_back(folder + name + ".WS");
        fs::rename(folder + "Sample.WS", projects.back());
        const std::string key = "FileName" + std::to_string(projects.size());
        ASSERT_TRUE(ini::WriteString(folders.data + "KSTR.INI", "Recent_Projects", key.c_str(),
                                     projects.back().c_str()));
    }
    Start();
    QMenu *file = Popup("PopupMenuFile");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> shown;
    for (QAction *item : file->actions())
        if (item->isVisible() && item->text().contains(QLatin1String(".WS")))
            shown.push_back(item->text().toStdString());
    ASSERT_EQ(shown.size(), projects.size()) << ::testing::PrintToString(shown);
    for (size_t i = 0; i < projects.size(); ++i)
        EXPECT_NE(shown[i].find(projects[i]), std::string::npos) << shown[i];

    // The third one, from its item.
    QAction *third = frame->Router().findAction(cmd::ID_FILE_MRU_FILE3);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->isEnabled());
    third->trigger();
    EXPECT_EQ(app.ProjectPath(), projects[2]);
}

// Toolbar is greyed (the frame has a ribbon instead); Status Bar hides and
// shows the status bar with its check mark. Neither shows an unfinished box.
TEST_F(MainWindowMenusTest, ViewToolbarIsGreyedAndViewStatusBarTogglesTheBar)
{
    Start();
    frame->show();
    auto &router = frame->Router();
    EXPECT_FALSE(router.refresh(cmd::ID_VIEW_TOOLBAR).enabled);
    router.execute(cmd::ID_VIEW_TOOLBAR);

    ASSERT_TRUE(router.refresh(cmd::ID_VIEW_STATUS_BAR).enabled);
    EXPECT_TRUE(router.refresh(cmd::ID_VIEW_STATUS_BAR).checked);
    EXPECT_TRUE(frame->statusBar()->isVisible());
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_FALSE(router.refresh(cmd::ID_VIEW_STATUS_BAR).checked);
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_TRUE(router.refresh(cmd::ID_VIEW_STATUS_BAR).checked);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

namespace {

// The shipped program with the real driver in simulation, in a window of
// 900 x 600 as "/P:100,50,900,600" gives it.
class NarrowWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetApp();
        ScriptBoxes(boxes, answers);
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S", "/P:100,50,900,600"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame));
        frame->show();
        ASSERT_TRUE(test_support::PumpUntil([this] { return frame->width() == 900; }))
            << "the frame is " << frame->width() << " px wide";
        QCoreApplication::processEvents();
    }
    void TearDown() override { platform::MessageBoxService::instance().setBackend({}); }

    std::vector<QMdiSubWindow *> SubWindows() const
    {
        std::vector<QMdiSubWindow *> out;
        for (QMdiSubWindow *w : frame->Client()->subWindowList())
            out.push_back(w);
        return out;
    }

    HermeticHome home;
    std::vector<std::string> boxes;
    std::deque<int> answers;
    OperationServices operations; // made before the application, as main() does
    CKestraneApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// Every command of a ribbon category is within reach at 900 px: its panel
// lies inside the window, or the panel's drop-down button does.
TEST_F(NarrowWindowTest, EveryRibbonCommandStaysReachable)
{
    platform::ui::Ribbon *ribbon = frame->RibbonBar();
    ASSERT_NE(ribbon, nullptr);
    for (int c = 0; c < ribbon->categoryCount(); ++c) {
        platform::ui::RibbonCategory *category = ribbon->category(c);
        if (!category->isShownInRibbon())
            continue;
        ribbon->setActiveCategory(category);
        QCoreApplication::processEvents();
        const auto inside = [&](const QWidget *w) {
            const QRect r(w->mapTo(ribbon, QPoint(0, 0)), w->size());
            return w->isVisible() && r.left() >= 0 && r.right() < ribbon->width();
        };
        for (platform::ui::RibbonPanel *panel : category->panels()) {
            if (panel->isHidden() || panel->commandIds().empty())
                continue;
            SCOPED_TRACE(category->name().toStdString() + " / " + panel->name().toStdString());
            // Whole and inside the window, its buttons show; collapsed, its
            // drop-down shows, with an item for each of its commands.
            if (!panel->isCollapsed()) {
                EXPECT_TRUE(inside(panel)) << "the panel is cut at the window's edge";
                continue;
            }
            // Only what does not fit: the first panel keeps its buttons.
            EXPECT_NE(panel, category->panels().front());
            EXPECT_TRUE(inside(panel->dropDownButton()));
            EXPECT_EQ(panel->dropDownButton()->menu()->actions().size(),
                      qsizetype(panel->commandIds().size()));
        }
    }
}

// Wide enough again, every panel shows its buttons.
TEST_F(NarrowWindowTest, AWideWindowCollapsesNoPanel)
{
    frame->resize(1600, 1000);
    ASSERT_TRUE(test_support::PumpUntil([this] { return frame->width() == 1600; }));
    QCoreApplication::processEvents();
    platform::ui::Ribbon *ribbon = frame->RibbonBar();
    ribbon->setActiveCategory(ribbon->category(0));
    // The ribbon lays its panels out again from the loop, which may take
    // more than one pass on a busy machine: wait for the outcome.
    const auto noneCollapsed = [ribbon] {
        for (platform::ui::RibbonPanel *panel : ribbon->category(0)->panels())
            if (panel->isCollapsed())
                return false;
        return true;
    };
    test_support::PumpUntil(noneCollapsed);
    for (platform::ui::RibbonPanel *panel : ribbon->category(0)->panels())
        EXPECT_FALSE(panel->isCollapsed()) << panel->name().toStdString();
}

// A drop-down of a collapsed panel runs its command and follows its state.
TEST_F(NarrowWindowTest, ACollapsedPanelsItemRunsItsCommand)
{
    platform::ui::Ribbon *ribbon = frame->RibbonBar();
    ribbon->setActiveCategory(ribbon->category(0));
    QCoreApplication::processEvents();
    platform::ui::RibbonPanel *collapsed = nullptr;
    for (platform::ui::RibbonPanel *panel : ribbon->category(0)->panels())
        if (panel->isCollapsed())
            collapsed = panel;
    ASSERT_NE(collapsed, nullptr) << "no panel is collapsed at 900 px";
    const std::vector<int> ids = collapsed->commandIds();
    const QList<QAction *> items = collapsed->dropDownButton()->menu()->actions();
    ASSERT_EQ(size_t(items.size()), ids.size());
    int executed = 0;
    QObject::connect(&frame->Router(), &platform::ui::CommandRouter::executed, frame,
                     [&](int id) { executed = id; });
    for (size_t i = 0; i < ids.size(); ++i) {
        frame->Router().refresh();
        EXPECT_EQ(items[qsizetype(i)]->isEnabled(), frame->Router().refresh(ids[i]).enabled)
            << ids[i];
    }
    // The last item: in the Home category at 900 px, a Level or a Control command.
    QAction *last = items.back();
    if (last->isEnabled()) {
        last->trigger();
        EXPECT_EQ(executed, ids.back());
    }
}

// View File's windows open inside the client area, close box and all.
TEST_F(NarrowWindowTest, ViewedFilesOpenInsideTheClientArea)
{
    const std::string sample = app.Folders().project + "Sample/";
    for (const QSize size : {QSize(1600, 1000), QSize(900, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        frame->resize(size);
        ASSERT_TRUE(test_support::PumpUntil([&] { return frame->size() == size; }))
            << "the frame is " << frame->width() << "x" << frame->height();
        QCoreApplication::processEvents();
        const std::vector<QMdiSubWindow *> before = SubWindows();
        ASSERT_NE(operations.Windows().ViewPointsFile(sample + "Sample.PNT", "View Sample.PNT"),
                  nullptr);
        if (CellServices *cells = TheCellServices())
            cells->ViewCellFile(sample + "Sample.3DC", "View Sample.3DC");
        std::vector<QMdiSubWindow *> added;
        for (QMdiSubWindow *w : SubWindows())
            if (std::find(before.begin(), before.end(), w) == before.end())
                added.push_back(w);
        ASSERT_FALSE(added.empty());
        const QRect client = frame->Client()->viewport()->rect();
        // The limit only ends a test that fails: a slow build places them late.
        test_support::PumpUntil([&] {
            for (QMdiSubWindow *w : added)
                if (w->isVisible() && !w->isMinimized() && !client.contains(w->geometry()))
                    return false;
            return true;
        });
        for (QMdiSubWindow *w : added) {
            const QRect r = w->geometry();
            EXPECT_TRUE(w->isVisible()) << w->windowTitle().toStdString();
            EXPECT_TRUE(client.contains(r))
                << w->windowTitle().toStdString() << " at " << r.x() << "," << r.y() << " "
                << r.width() << "x" << r.height() << " in a client of " << client.width() << "x"
                << client.height();
        }
    }
}

// Repeated link errors open the Messages window: its row can be read whole.
TEST_F(NarrowWindowTest, TheMessagesWindowOpenedByALineShowsItWhole)
{
    frame->OnBoxRepeated("No response from the KRC controller at 127.0.0.1:54600.", 3, true);
    CDlgMessages *messages = TheMessagesWindow();
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(test_support::PumpUntil([&] { return messages->isVisible(); }));
    QCoreApplication::processEvents();
    platform::ui::GridAdapter &grid = messages->Grid();
    ASSERT_GE(grid.rowCount(), 2);
    int columns = 0;
    for (int c = 0; c < grid.columnCount(); ++c)
        columns += grid.columnWidth(c);
    EXPECT_LE(columns, grid.widget()->viewport()->width())
        << "the row needs " << columns << " px, the window shows "
        << grid.widget()->viewport()->width();
}

// The ribbon's Find drop-down has a tooltip and a hint, those of Find.
TEST_F(MainWindowMenusTest, TheFindDropDownHasATooltipAndAHint)
{
    Start();
    QToolButton *find = nullptr;
    for (QToolButton *button : frame->RibbonBar()->findChildren<QToolButton *>())
        if (button->menu() && button->text() == QLatin1String("Find"))
            find = button;
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->toolTip().isEmpty());
    QString hint;
    QObject::connect(&frame->Router(), &platform::ui::CommandRouter::hintChanged, frame,
                     [&](const QString &text) { hint = text; });
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(find, &enter);
    EXPECT_FALSE(hint.isEmpty());
    frame->Router().hover(cmd::ID_EDIT_FIND);
    const QString findHint = hint;
    QCoreApplication::sendEvent(find, &enter);
    EXPECT_EQ(hint, findHint);
}
