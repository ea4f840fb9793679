// The screen layouts of the shipped program on main windows of common sizes:
// every window a layout shows lies whole inside the client area and none
// covers another, also after the user resizes the main window with windows
// of his own open, and whatever layout the project names.
#include "SampleSession.h"

#include "cell3d/DataDashboard.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "services/CommandIds.h"
#include "shell/ProjectFile.h"
#include "shell/ProjectNeighbours.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <iterator>

namespace {

using real_driver::PumpUntil;
namespace fs = std::filesystem;

constexpr int kJog = static_cast<int>(NeighbourWindow::JogControl);
constexpr int kDashboard = static_cast<int>(NeighbourWindow::DataDashboard);
constexpr int kTeach = static_cast<int>(NeighbourWindow::TeachPanel);

std::string Describe(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width())
           + "x" + std::to_string(r.height());
}

class ScreenLayoutFitTest : public ::testing::Test, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL("1920x1080x24"))
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_EQ(OpenSample(), "");
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "opening the sample";
    }

    // The main window in its normal state at this size, as the user makes it.
    void Resize(int width, int height)
    {
        frame->showNormal();
        frame->setGeometry(0, 0, width, height);
        ASSERT_TRUE(
            PumpUntil([&] { return frame->width() == width && frame->height() == height; }));
        Pump(200);
    }

    std::vector<QMdiSubWindow *> Shown() const
    {
        std::vector<QMdiSubWindow *> shown;
        for (QMdiSubWindow *w : frame->findChildren<QMdiSubWindow *>())
            if (w->isVisible())
                shown.push_back(w);
        return shown;
    }

    // Every shown window whole inside the client; no two share more than
    // the one pixel column the dashboard and the Teach Panel may share.
    void ExpectWholeAndUncovered(const std::string &what)
    {
        const QRect client = frame->GetMDIClientRect();
        const std::vector<QMdiSubWindow *> shown = Shown();
        for (size_t i = 0; i < shown.size(); ++i) {
            const QRect a = shown[i]->geometry();
            const std::string name = shown[i]->windowTitle().toStdString();
            EXPECT_TRUE(client.contains(a))
                << what << ": " << name << " at " << Describe(a) << " leaves the client "
                << Describe(client);
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const QRect common = a.intersected(shown[j]->geometry());
                EXPECT_FALSE(common.width() > 1 && common.height() > 1)
                    << what << ": " << name << " and " << shown[j]->windowTitle().toStdString()
                    << " share " << Describe(common);
            }
        }
    }

    bool Visible(int id) const
    {
        QWidget *window = frame->ToolWindow(id);
        return window && window->isVisible();
    }
};

} // namespace

// Each layout command at a small and at a common main window: the Jog
// Control and the Teach Panel whole beside each other, the dashboard when
// it has room, and the encoder row with its axis labels whenever shown.
TEST_F(ScreenLayoutFitTest, EveryLayoutKeepsItsWindowsWholeAndUncovered)
{
    const struct
    {
        int width, height;
    } sizes[] = {{900, 600}, {1600, 1000}};
    const struct
    {
        int id;
        const char *name;
        const char *box; // the layouts with no arrangement of their own say so
    } layouts[] = {{cmd::ID_SCREEN_COMPOSE, "Default Screen", nullptr},
                   {cmd::ID_SCREEN_SIMUL_TEACH, "Simulation and Teach", nullptr},
                   {cmd::ID_SCREEN_TEACH, "Teach and Edit", nullptr},
                   {cmd::ID_SCREEN_RUN, "Run Screen", "TODO in CMainFrame::RunScreen"},
                   {cmd::ID_SCREEN_PROJECT, "Project Screen", "TODO in CMainFrame::ProjectScreen"},
                   {cmd::ID_SCREEN_USER, "User Screen", "TODO in CMainFrame::UserScreen"}};
    for (const auto &size : sizes) {
        Resize(size.width, size.height);
        for (const auto &layout : layouts) {
            const std::string what = std::string(layout.name) + " at "
                                     + std::to_string(size.width) + "x"
                                     + std::to_string(size.height);
            boxes.boxes.clear();
            ASSERT_TRUE(frame->Router().execute(layout.id)) << what;
            Pump(200);
            EXPECT_EQ(boxes.texts(), layout.box ? std::vector<std::string>{layout.box}
                                                : std::vector<std::string>{})
                << what;
            ExpectWholeAndUncovered(what);
            EXPECT_TRUE(Visible(kJog)) << what;
            EXPECT_TRUE(Visible(kTeach)) << what;
            if (size.width >= 1600) {
                EXPECT_TRUE(Visible(kDashboard)) << what;
            }
            if (!Visible(kDashboard))
                continue;
            auto *table = frame->ToolWindow(kDashboard)->findChild<QTableWidget *>(
                QString::number(int(CDlgCtrlData::IdEncoders)));
            ASSERT_NE(table, nullptr);
            for (int c = 0; c < table->columnCount(); c += 2) {
                QTableWidgetItem *label = table->item(1, c);
                ASSERT_NE(label, nullptr);
                EXPECT_GE(table->columnWidth(c),
                          table->fontMetrics().horizontalAdvance(label->text()) + 6)
                    << what << ": the label " << label->text().toStdString() << " is cut";
            }
            auto *io = frame->ToolWindow(kDashboard)->findChild<QTableWidget *>(
                QString::number(int(CDlgCtrlData::IdIo)));
            ASSERT_NE(io, nullptr);
            for (int row : {1, 2})
                EXPECT_GE(io->columnWidth(0),
                          io->fontMetrics().horizontalAdvance(io->item(row, 0)->text()) + 6)
                    << what << ": " << io->item(row, 0)->text().toStdString() << " is cut";
        }
    }
}

// A project whose layout is the Run screen: a resize arranges the default
// screen without a word, and the windows the user had open come back
// inside the smaller client.
TEST_F(ScreenLayoutFitTest, AResizeFitsTheLayoutAndTheUsersWindowsIntoTheClient)
{
    const fs::path project = fs::path(home.path()) / "work" / "Sample" / "Sample.WS";
    std::string text;
    {
        std::ifstream in(project, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string from = "ScreenPos=SimulAndTeachPos";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "ScreenPos=RunPos");
    std::ofstream(project, std::ios::binary) << text;
    Resize(1600, 1000);
    ASSERT_EQ(app.OpenProject(project.string()), 1) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(OpensProject(project, 20000));
    ASSERT_EQ(frame->ScreenLayout(), 3);

    // Windows of the user's own, at the right of the large client.
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::Messages), true);
    QWidget *messages = frame->ToolWindow(static_cast<int>(NeighbourWindow::Messages))->parentWidget();
    messages->move(1100, 300);
    QWidget *positions = frame->ArrangedHost(ProjectSide().Positions().Window());
    ASSERT_NE(positions, nullptr);
    positions->show();
    positions->setGeometry(1000, 100, 560, 400);

    boxes.boxes.clear();
    Resize(900, 600);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_TRUE(messages->isVisible());
    EXPECT_TRUE(positions->isVisible());
    const QRect client = frame->GetMDIClientRect();
    for (QWidget *window : {messages, positions})
        EXPECT_TRUE(client.contains(window->geometry()))
            << window->windowTitle().toStdString() << " at " << Describe(window->geometry())
            << " leaves the client " << Describe(client);
    // The layout's own windows, the user's over them.
    messages->hide();
    positions->hide();
    ExpectWholeAndUncovered("after the resize");
}

// A project handed over by a second start after another was open: a resize
// places the layout's own windows anew, the cell window among them, rather
// than raising it where the earlier size had it, over the others.
TEST_F(ScreenLayoutFitTest, AResizeAfterAHandOverPlacesTheLayoutsOwnWindows)
{
    const fs::path second = fs::path(home.path()) / "work" / "Second";
    fs::copy(app.Folders().project + "Sample", second, fs::copy_options::recursive);
    SecondStart({"/L:" + (second / "Sample.WS").string()});
    ASSERT_TRUE(OpensProject(second / "Sample.WS", 60000))
        << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 60000));
    Pump(200);
    ExpectWholeAndUncovered("after the hand-over");

    // Smaller, then the screen's size again.
    for (const QSize size : {QSize(900, 600), QSize(1920, 1040)}) {
        Resize(size.width(), size.height());
        const std::string what = "at " + Describe(QRect(QPoint(), size));
        ExpectWholeAndUncovered(what);
        EXPECT_TRUE(Visible(kTeach)) << what;
        QWidget *program = frame->ArrangedHost(app.Programs()->MainProgramFrame());
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isVisible()) << what;
    }
}

// A tool window opened from the View menu after the client shrank opens
// whole inside it, not where a larger client had it.
TEST_F(ScreenLayoutFitTest, AToolWindowOpensInsideTheClient)
{
    Resize(1600, 1000);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_TEACH));
    Pump(200);
    for (int command : {cmd::ID_VIEW_MMOVE, cmd::ID_DATA_DASHBOARD})
        ASSERT_TRUE(frame->Router().execute(command));
    // Placed for this client, then closed; the client loses height.
    frame->SetScreenLayout(0, 0);
    Resize(1600, 700);
    for (int command : {cmd::ID_VIEW_MMOVE, cmd::ID_DATA_DASHBOARD}) {
        ASSERT_TRUE(frame->Router().execute(command));
        Pump(50);
    }
    ASSERT_TRUE(Visible(kJog));
    ASSERT_TRUE(Visible(kDashboard));
    const QRect client = frame->GetMDIClientRect();
    for (int id : {kJog, kDashboard}) {
        const QRect placed = frame->ToolWindow(id)->parentWidget()->geometry();
        EXPECT_TRUE(client.contains(placed))
            << id << " at " << Describe(placed) << " leaves the client " << Describe(client);
    }
}

// Esc in Test Go closes the whole window, as the View menu then says; the
// next View > Test Go brings it back with its fields.
TEST_F(ScreenLayoutFitTest, EscInTestGoClosesTheWholeWindow)
{
    platform::ui::CommandRouter &router = frame->Router();
    ASSERT_TRUE(router.execute(cmd::ID_VIEW_TEST_GO));
    Pump(50);
    QWidget *testGo = frame->ToolWindow(CMainFrame::kTestGoWindow);
    ASSERT_NE(testGo, nullptr);
    QWidget *host = testGo->parentWidget();
    ASSERT_TRUE(host && host->isVisible());
    QLineEdit *axis1 = nullptr;
    for (QLineEdit *edit : testGo->findChildren<QLineEdit *>())
        if (edit->property("controlId").toInt() == 1139)
            axis1 = edit;
    ASSERT_NE(axis1, nullptr);
    axis1->setFocus();
    QTest::keyClick(axis1, Qt::Key_Escape);
    Pump(50);
    EXPECT_FALSE(host->isVisible()) << "an empty frame is left";
    router.refresh();
    EXPECT_FALSE(router.action(cmd::ID_VIEW_TEST_GO)->isChecked());

    ASSERT_TRUE(router.execute(cmd::ID_VIEW_TEST_GO));
    Pump(50);
    EXPECT_TRUE(host->isVisible());
    EXPECT_TRUE(axis1->isVisible());
    router.refresh();
    EXPECT_TRUE(router.action(cmd::ID_VIEW_TEST_GO)->isChecked());
}

namespace {

// A start without a project, as the user finds it on a fresh desk.
class FirstOpeningTest : public ::testing::TestWithParam<int>, protected SampleSession
{
protected:
    void SetUp() override
    {
        if (!AppWithOpenGL("1920x1080x24"))
            GTEST_SKIP() << "no OpenGL for the 3D cell window here (no Xvfb with Mesa)";
        ASSERT_TRUE(Start({"kestrane", "/S"}));
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 60000));
    }
};

} // namespace

// The sample handed over by a second start is the first project after the
// start: the Teach Panel takes its size for the project's level, and the
// windows then shown are the layout the project names (the sample's own,
// Simulation & Teach, and Teach & Edit written into a copy); File > Save
// writes that layout back unchanged.
TEST_P(FirstOpeningTest, ShowsAndSavesTheLayoutTheProjectNames)
{
    const fs::path project = fs::path(home.path()) / "work" / "Sample" / "Sample.WS";
    fs::create_directories(project.parent_path().parent_path());
    fs::copy(app.Folders().project + "Sample", project.parent_path(), fs::copy_options::recursive);
    ASSERT_EQ(project::ReadScreenPos(project.string()), 1) << "the sample names Simulation & Teach";
    const int layout = GetParam();
    if (layout == 2) {
        std::string text;
        {
            std::ifstream in(project, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::string from = "ScreenPos=SimulAndTeachPos";
        ASSERT_NE(text.find(from), std::string::npos);
        text.replace(text.find(from), from.size(), "ScreenPos=TeachAndEditPos");
        std::ofstream(project, std::ios::binary) << text;
    }
    SecondStart({"/L:" + project.string()});
    ASSERT_TRUE(OpensProject(project, 60000)) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 60000));
    Pump(200);

    EXPECT_EQ(frame->ScreenLayout(), layout);
    QWidget *program = frame->ArrangedHost(app.Programs()->MainProgramFrame());
    QWidget *cell = frame->ArrangedHost(ProjectSide().Cell().Window());
    ASSERT_TRUE(program && cell);
    EXPECT_TRUE(program->isVisible());
    if (layout == 2) {
        EXPECT_EQ(program->geometry().left(), 300);
        EXPECT_EQ(program->geometry().right(), frame->GetMDIClientRect().right())
            << "the program beside the sheet, the whole width";
        EXPECT_FALSE(cell->isVisible()) << "Teach & Edit shows no cell window";
    } else {
        EXPECT_TRUE(cell->isVisible()) << "Simulation & Teach shows the cell window";
    }

    boxes.boxes.clear();
    ASSERT_TRUE(frame->Router().execute(cmd::ID_FILE_SAVE_PROJ));
    Pump(50);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(project::ReadScreenPos(project.string()), layout);
}

INSTANTIATE_TEST_SUITE_P(SimulationAndTeachOrTeachAndEdit, FirstOpeningTest, ::testing::Values(1, 2));

// A small main window (900x600): the Data Dashboard opened from the View
// menu over the bottom row shows its tables whole, "Inputs" and "Outputs"
// uncut and no column of positions behind a scroll bar.
TEST_F(ScreenLayoutFitTest, TheDashboardOpenedInASmallWindowShowsItsTablesWhole)
{
    Resize(900, 600);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_COMPOSE));
    Pump(200);
    if (!Visible(kDashboard)) {
        ASSERT_TRUE(frame->Router().execute(cmd::ID_DATA_DASHBOARD));
    }
    Pump(200);
    ASSERT_TRUE(Visible(kDashboard));
    QWidget *dashboard = frame->ToolWindow(kDashboard);
    const QRect placed = dashboard->parentWidget()->geometry();
    const QRect client = frame->GetMDIClientRect();
    EXPECT_TRUE(client.contains(placed))
        << "at " << Describe(placed) << " leaves the client " << Describe(client);
    auto *io = dashboard->findChild<QTableWidget *>(QString::number(int(CDlgCtrlData::IdIo)));
    ASSERT_NE(io, nullptr);
    for (int row : {1, 2})
        EXPECT_GE(io->columnWidth(0),
                  io->fontMetrics().horizontalAdvance(io->item(row, 0)->text()) + 6)
            << io->item(row, 0)->text().toStdString() << " is cut";
    auto *positions =
        dashboard->findChild<QTableWidget *>(QString::number(int(CDlgCtrlData::IdPositions)));
    ASSERT_NE(positions, nullptr);
    EXPECT_FALSE(positions->horizontalScrollBar()->isVisible())
        << "the positions scroll: " << Describe(placed);
}
