// The shipped sample as a new user meets it on a desktop: the application
// starts as the shipped program does (the real driver in simulation, every
// service of main() installed) on a screen of common size, opens the sample
// with its 3D cell and shows its windows. What the windows show must be
// readable and must agree between them, and opening the sample must leave
// the delivered parameter files as they were.
//
// Pictures of the screens: set KESTRANE_SCREENSHOT_DIR.
#include "RealDriverPacing.h"
#include "FrameTestSupport.h"
#include "VirtualDisplay.h"

#include "operation/DlgEditPosition.h"
#include "operation/OperationWindows.h"
#include "operation/PosView.h"
#include "platform/files/FolderUtils.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QTabBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using real_driver::PumpUntil;
using virtual_display::AppWithOpenGL;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file of a folder tree by its path below the folder.
std::map<std::string, std::string> Files(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    return files;
}

void Shoot(QWidget *window, const char *name)
{
    if (const char *dir = std::getenv("KESTRANE_SCREENSHOT_DIR")) {
        Pump(200);
        window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/')
                            + QString::fromLatin1(name) + QStringLiteral(".png"));
    }
}

class SampleScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL("1920x1080x24"))
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }))
            << "the driver did not start in simulation";
        data = GetDataAppFolder(kAppFolderName, false);
        delivered = Files(data / "Par" / "MHJF" / "$DEFAULT");
        robotConfiguration = ReadAll(data / "MHJF_CONF.INI");
        ASSERT_FALSE(delivered.empty());

        const fs::path installed = app.Folders().project + "Sample";
        ASSERT_TRUE(fs::exists(installed / "Sample.WS")) << installed;
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(installed, copy, fs::copy_options::recursive);
        boxes.boxes.clear();
        ASSERT_EQ(app.OpenProject((copy / "Sample.WS").string()), 1)
            << ::testing::PrintToString(boxes.texts());
        Pump(100);
        ASSERT_TRUE(PumpUntil([this] { return Settled() && cells.IsCellWindowOpen(); }))
            << "the project's cell window did not open";
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "opening the sample";
    }

    bool Settled() const
    {
        return !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
               && ::GetMode() == 2;
    }

    // The frame as a maximised window on a screen of this size.
    void ScreenOf(int width, int height)
    {
        frame->showNormal();
        frame->setGeometry(0, 0, width, height);
        Pump(100);
        frame->Router().execute(cmd::ID_SCREEN_COMPOSE);
        Pump(200);
    }

    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CellServices cells;
    OutsideServices outsideControllers;
    DeviceServices devices;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    fs::path data;
    std::map<std::string, std::string> delivered;
    std::string robotConfiguration;
};

TEST_F(SampleScreenTest, OpeningTheSampleLeavesTheDeliveredParametersAsTheyWere)
{
    EXPECT_EQ(Files(data / "Par" / "MHJF" / "$DEFAULT"), delivered);
    EXPECT_EQ(ReadAll(data / "MHJF_CONF.INI"), robotConfiguration);
}

// The bottom row of the default screen: Jog Control, Data Dashboard and
// Teach Panel side by side, each whole and inside the client area.
TEST_F(SampleScreenTest, TheBottomRowFitsACommonScreen)
{
    const int ids[] = {static_cast<int>(NeighbourWindow::JogControl),
                       static_cast<int>(NeighbourWindow::DataDashboard),
                       static_cast<int>(NeighbourWindow::TeachPanel)};
    const auto check = [&](const std::string &what) {
        const QRect client = frame->GetMDIClientRect();
        QRect previous;
        for (int id : ids) {
            QWidget *window = frame->ToolWindow(id);
            ASSERT_NE(window, nullptr);
            QWidget *host = window->parentWidget();
            ASSERT_TRUE(host && host->isVisible()) << what << " window " << id;
            const QRect placed = host->geometry();
            EXPECT_TRUE(client.contains(placed)) << what << " window " << id << " leaves the client";
            EXPECT_GE(window->width(), window->minimumSizeHint().width()) << what << " " << id;
            EXPECT_GE(window->height(), window->minimumSizeHint().height()) << what << " " << id;
            // The panel may share the dashboard's last pixel column, as the
            // layout places it.
            if (!previous.isNull()) {
                EXPECT_FALSE(previous.adjusted(0, 0, -1, 0).intersects(placed))
                    << what << " window " << id << " covers the one before it";
            }
            previous = placed;
        }
        auto *positions = frame->ToolWindow(ids[1])->findChild<QTableWidget *>(QStringLiteral("1210"));
        ASSERT_NE(positions, nullptr);
        int columns = 0;
        for (int c = 0; c < positions->columnCount(); ++c)
            columns += positions->columnWidth(c);
        EXPECT_LE(columns, positions->viewport()->width()) << what << ": the dashboard's columns are cut";
    };
    ScreenOf(1600, 1000);
    Shoot(frame, "sample-1600x1000");
    check("1600x1000, level 2");
    ScreenOf(1920, 1080);
    Shoot(frame, "sample-1920x1080");
    check("1920x1080, level 2");

    // The simple panel at level 1 is narrower, and the row is laid out anew.
    const int full = frame->ToolWindow(ids[2])->parentWidget()->width();
    frame->SetLevel(1, 0);
    Pump(200);
    EXPECT_LT(frame->ToolWindow(ids[2])->parentWidget()->width(), full - 100);
    Shoot(frame, "sample-1920x1080-level1");
    check("1920x1080, level 1");
    ScreenOf(1600, 1000);
    check("1600x1000, level 1");
}

// One point read in every window: the Position List and the Data Dashboard
// show the robot's angles, the Teach Panel's Joint tab the driver's joints
// as they are, and says so.
TEST_F(SampleScreenTest, OnePointsJointsAgreeOrSayWhichConventionTheyShow)
{
    ScreenOf(1920, 1080);
    auto *teach = qobject_cast<CDlgEditPosition *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::TeachPanel)));
    ASSERT_NE(teach, nullptr);
    teach->NumberBox()->setCurrentIndex(teach->NumberBox()->findText(QStringLiteral("1")));
    ASSERT_EQ(teach->NumberBox()->currentText(), QStringLiteral("1"));
    // The robot goes to the point, so that the dashboard shows it too.
    static_cast<QPushButton *>(teach->Control(1541))->click();
    ASSERT_TRUE(frame->IsBusy()) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return !frame->IsBusy(); }, 60000));
    Pump(500);

    auto *tabs = teach->findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    // Fields in value order S, L, U, R, B, T [deg].
    const int fields[6] = {1, 3, 5, 2, 4, 6};
    double panel[6];
    for (int i = 0; i < 6; ++i)
        panel[i] = teach->FieldText(fields[i]).toDouble();
    const double robot[6] = {panel[0],  -panel[1] - 90, 90 - panel[2],
                             -panel[3], -panel[4],      -panel[5]};
    Shoot(frame, "sample-joint-tab");

    ASSERT_TRUE(frame->Router().execute(cmd::ID_POSITION_LIST));
    Pump(200);
    CPosFrame *list = frame->findChild<CPosFrame *>();
    ASSERT_NE(list, nullptr);
    const platform::ui::GridAdapter *grid = list->ActiveView()->Grid();
    int jointRow = -1;
    for (int r = 0; r < grid->rowCount() && jointRow < 0; ++r)
        if (grid->itemText(r, 0) == "1" && grid->itemText(r, 1) == "Joint")
            jointRow = r;
    ASSERT_GE(jointRow, 0) << "the Position List has no joint row of position 1";
    QTableWidget *dashboard = frame->ToolWindow(static_cast<int>(NeighbourWindow::DataDashboard))
                                  ->findChild<QTableWidget *>(QStringLiteral("1210"));
    ASSERT_NE(dashboard, nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(std::atof(grid->itemText(jointRow, 2 + i).c_str()), robot[i], 0.011)
            << "Position List, joint " << i + 1;
        EXPECT_NEAR(dashboard->item(4, 1 + i)->text().toDouble(), robot[i], 0.011)
            << "Data Dashboard, joint " << i + 1;
    }
    // The panel's values differ from those: it names what it shows.
    bool named = false;
    for (const QLabel *label : teach->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(QStringLiteral("Position List")))
            named = true;
    EXPECT_TRUE(named) << "the Joint tab does not say which joints it shows";
    tabs->setCurrentIndex(0);
    for (const QLabel *label : teach->findChildren<QLabel *>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("Position List")))
            << "the Cartesian tab shows the joints' note";
}

// Windows opened from the ribbon show their contents whole.
TEST_F(SampleScreenTest, PositionListAndMessagesOpenReadable)
{
    ScreenOf(1600, 1000);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_POSITION_LIST));
    Pump(200);
    CPosFrame *list = frame->findChild<CPosFrame *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    QTableWidget *table = list->ActiveView()->Table();
    ASSERT_NE(table, nullptr);
    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c)
        columns += table->columnWidth(c);
    EXPECT_GE(table->viewport()->width(), columns) << "the Position List cuts its columns";
    EXPECT_GE(table->viewport()->height(), 4 * table->rowHeight(0));
    Shoot(frame, "sample-position-list");
    // Its rotations are named as the Teach Panel and the Data Dashboard name them.
    const platform::ui::GridAdapter *header = list->ActiveView()->Grid();
    EXPECT_EQ(header->itemText(1, 2), "X");
    EXPECT_EQ(header->itemText(1, 5), "Rx");
    EXPECT_EQ(header->itemText(1, 6), "Ry");
    EXPECT_EQ(header->itemText(1, 7), "Rz");

    ASSERT_TRUE(frame->Router().execute(cmd::ID_VIEW_MESS));
    Pump(200);
    QWidget *messages = frame->ToolWindow(static_cast<int>(NeighbourWindow::Messages));
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(messages->isVisible());
    auto *grid = messages->findChild<QTableWidget *>();
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->viewport()->height(), 4 * grid->rowHeight(0)) << "Messages is collapsed";
    EXPECT_GE(grid->viewport()->width(), grid->columnWidth(0) + grid->columnWidth(1)
                                             + grid->columnWidth(2));
    Shoot(frame, "sample-messages");
}

// A points or cell file opened for viewing shows itself whole.
TEST_F(SampleScreenTest, ViewOnlyFilesOpenWhole)
{
    ScreenOf(1600, 1000);
    const fs::path sample = fs::path(home.path()) / "work" / "Sample";
    CPosFrame *points =
        operations.Windows().ViewPointsFile((sample / "Sample.PNT").string(), "View Sample.PNT");
    ASSERT_NE(points, nullptr);
    Pump(200);
    QTableWidget *table = points->ActiveView()->Table();
    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c)
        columns += table->columnWidth(c);
    EXPECT_GE(table->viewport()->width(), columns) << "the points file's columns are cut";
    EXPECT_GE(table->viewport()->height(), table->rowCount() * table->rowHeight(0));
    Shoot(frame, "sample-view-pnt");

    ASSERT_TRUE(cells.ViewCellFile((sample / "Sample.3DC").string(), "View Sample.3DC"));
    Pump(200);
    QMdiSubWindow *cell = frame->Client()->activeSubWindow();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(frame->GetMDIClientRect().contains(cell->geometry()));
    EXPECT_GE(cell->widget()->width(), 400);
    EXPECT_GE(cell->widget()->height(), 300);
    Shoot(frame, "sample-view-3dc");
}

// The user level reads the same in the ribbon and in the Options menu.
TEST_F(SampleScreenTest, TheLevelReadsTheSameInTheRibbonAndTheMenu)
{
    frame->Router().refresh();
    QAction *menu = frame->Router().findAction(cmd::ID_OPTIONS_PRO);
    QAction *ribbon = frame->Router().findAction(cmd::ID_LEVEL2);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(ribbon, nullptr);
    ASSERT_TRUE(menu->isChecked()) << "the sample opens at level 2";
    ASSERT_TRUE(ribbon->isChecked());
    const auto plain = [](QString text) {
        return text.remove(QLatin1Char('&')).remove(QLatin1Char(' '));
    };
    // The ribbon's caption "Level2" starts the menu's text of the same level.
    QString caption;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            if (plain(button->text()) == QStringLiteral("Level2") && frame->isAncestorOf(button))
                caption = button->text();
    ASSERT_EQ(caption, QStringLiteral("Level2"));
    EXPECT_TRUE(plain(menu->text()).startsWith(caption)) << menu->text().toStdString();
    QAction *first = frame->Router().findAction(cmd::ID_OPTIONS_LEVEL1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(plain(first->text()).startsWith(QStringLiteral("Level1")))
        << first->text().toStdString();
}

} // namespace
