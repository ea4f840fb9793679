// A new user's first run: the application starts as the shipped program
// does (the real driver in simulation, every service of main() installed),
// opens the shipped sample project with its 3D cell and runs Cycle. The
// robot moves in the scene through the whole program and meets nothing in
// the cell: an impact there stops the driver with "Collision! The robot
// stopped.".
#include "SampleSession.h"
#include "../programs/ProgramLineBuilder.h"
#include "../common/KeepGlDriversLoaded.h"

#include "cell3d/CellWindow.h"
#include "operation/CalibrationWindow.h"
#include "operation/DlgSetParamEx.h"
#include "platform/ui/CommandRouter.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"

#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "platform/sim3d/view/SceneView.h"
#include "platform/core/TickClock.h"

#include <QElapsedTimer>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QKeyEvent>
#include <QOpenGLWidget>
#include <QSplitter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using real_driver::Pass;
using real_driver::PumpUntil;

class SampleRunTest : public PacedSampleTest
{
protected:
    const sim3d::Lx3DSimControl &Scene() const
    {
        return cells.MainCellFrame()->Document().Control();
    }
    std::vector<int32_t> Errors() const { return errors.Codes(); }
    // The sample names Teach & Edit, which shows no cell window: the user
    // asks for the layout with the cell.
    void ShowTheCell()
    {
        ASSERT_TRUE(frame->Router().execute(cmd::ID_SCREEN_SIMUL_TEACH));
        QWidget *host = frame->ArrangedHost(cells.MainCellFrame());
        ASSERT_TRUE(host && host->isVisible());
    }
};

// The 3D view draws in a native window of its own: the main window's
// picture stays on the raster path, so a repaint of any of its widgets copies
// no window-sized buffer through OpenGL. The view still shows the cell and
// takes the mouse and the keys.
TEST_F(SampleRunTest, TheCellIsDrawnOutsideTheMainWindowsPicture)
{
    ShowTheCell();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(frame->findChildren<QOpenGLWidget *>().empty());
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_EQ(frame->windowHandle()->surfaceType(), QSurface::RasterSurface);

    CCellSimFrame *cell = cells.MainCellFrame();
    ASSERT_NE(cell, nullptr);
    CDLx3DSim &control = cell->Document().Control();
    auto *view = dynamic_cast<sim3d::SceneView *>(cell->Document().Control().Window());
    ASSERT_NE(view, nullptr);
    // A view made while the display's driver loaded gets its window once it is in.
    ASSERT_TRUE(PumpUntil([&] { return view->framesDrawn() > 0; })) << "no frame drawn";
    ASSERT_NE(view->surface(), nullptr);
    EXPECT_EQ(view->surface()->surfaceType(), QSurface::OpenGLSurface);

    // The picture shows the robot (orange) in the cell.
    const QImage picture = view->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    int orange = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb c = picture.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            orange += r > 80 && g > r * 0.3 && g < r * 0.7 && b < r * 0.35;
        }
    EXPECT_GT(orange, 100);

    // The wheel zooms and draws a new frame.
    const double distance = control.Camera(view->pane()).distance;
    const uint64_t frames = view->framesDrawn();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent wheel(at, view->surface()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->surface(), &wheel);
    EXPECT_NE(control.Camera(view->pane()).distance, distance);
    EXPECT_TRUE(PumpUntil([&] { return view->framesDrawn() > frames; })) << "no new frame";

    // Ctrl+Shift+X typed in the view reaches the cell window: labels by index.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(view->surface(), &press);
    EXPECT_EQ(control.GetLabelMode(control.PaneHandleOf(cell->View())), sim3d::LabelIndexes);
}

// The cell window's two panes start closed: each gets its drawing surface (a
// native window and an OpenGL context) when it opens, not before the cell's
// first picture.
TEST_F(SampleRunTest, AClosedPaneGetsItsViewWhenItOpens)
{
    ShowTheCell();
    if (HasFatalFailure())
        return;
    CCellSimFrame *cell = cells.MainCellFrame();
    ASSERT_NE(cell, nullptr);
    QWidget *main = cell->Document().Control().Window();
    EXPECT_EQ(cell->findChildren<sim3d::SceneView *>(), QList<sim3d::SceneView *>{
                                                           dynamic_cast<sim3d::SceneView *>(main)});
    QSplitter *panes = nullptr;
    for (QSplitter *splitter : cell->findChildren<QSplitter *>())
        if (splitter->orientation() == Qt::Vertical)
            panes = splitter;
    ASSERT_NE(panes, nullptr);
    auto *row = qobject_cast<QSplitter *>(panes->parentWidget());
    ASSERT_NE(row, nullptr);
    // The upper pane opens; the lower one stays closed.
    panes->setSizes({300, 0});
    row->setSizes({300, 400});
    ASSERT_TRUE(PumpUntil([&] { return cell->findChildren<sim3d::SceneView *>().size() == 2; }))
        << "the opened pane has no view";
    sim3d::SceneView *opened = nullptr;
    for (sim3d::SceneView *view : cell->findChildren<sim3d::SceneView *>())
        if (view != main)
            opened = view;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->parentWidget(), panes->widget(0));
    EXPECT_TRUE(PumpUntil([&] { return opened->framesDrawn() > 0; })) << "the pane drew nothing";
}

constexpr int kPassLimit = 6000; // [monitoring periods]

// The hidden tool windows that wait for the cell's first picture are made
// after it without being asked for, once, and open as before.
TEST_F(SampleRunTest, HiddenToolWindowsAreMadeAfterTheCellsFirstPicture)
{
    CCellSimFrame *cell = cells.MainCellFrame();
    ASSERT_NE(cell, nullptr);
    auto *view = dynamic_cast<sim3d::SceneView *>(cell->Document().Control().Window());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return view->framesDrawn() > 0; }));
    // The frame makes them at its next idle tick, on the program's clock,
    // which the driver's passes move on.
    ASSERT_TRUE(real_driver::PassUntil(
        [&] { return !frame->findChildren<DlgCalibCartCoordParam *>().empty(); }, 100))
        << "not made after the first picture";
    const int calibration = static_cast<int>(NeighbourWindow::CartesianCalibration);
    EXPECT_EQ(frame->ToolWindow(calibration), frame->findChildren<DlgCalibCartCoordParam *>()[0]);
    EXPECT_FALSE(frame->IsToolWindowVisible(calibration));
    frame->ShowToolWindow(calibration, true);
    EXPECT_TRUE(frame->IsToolWindowVisible(calibration));
    EXPECT_EQ(frame->findChildren<DlgCalibCartCoordParam *>().size(), 1);
    EXPECT_EQ(frame->findChildren<CDlgSetParamEx *>().size(), 1);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

TEST_F(SampleRunTest, CycleRunsTheThreeRoundsInTheCellWithoutACollision)
{
    // The scene's robot over the run [degree]: its extremes per joint.
    std::array<double, 6> lowest, highest;
    lowest.fill(1e9);
    highest.fill(-1e9);
    const auto sample = [&] {
        const sim3d::RobotJoints &joints = Scene().Joints();
        for (size_t i = 0; i < joints.size(); ++i) {
            lowest[i] = std::min(lowest[i], joints[i]);
            highest[i] = std::max(highest[i], joints[i]);
        }
    };
    sample();

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(view->IsRunning());
    // The run's limit is simulated time: 10 minutes of passes, however
    // busy the machine is.
    const int64_t start = platform::TickClock::global().nowMs();
    int passes = 0;
    for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes) {
        Pass();
        sample();
    }
    ASSERT_FALSE(view->IsRunning()) << "the run did not end; at line " << view->GetCurrentLine();
    RecordProperty("passes", passes);
    EXPECT_GT(platform::TickClock::global().nowMs() - start, 0) << "the clock went with the run";

    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), std::vector<int32_t>{}) << "errors the driver reported";
    // A stop leaves the line that stopped current; the end of the program
    // leaves none.
    EXPECT_EQ(view->GetCurrentLine(), int(view->Lines().size())) << "the run ended early";
    int32_t count = -1;
    int32_t index = 0;
    EXPECT_TRUE(app.Programs()->Variables().Find("COUNT", &count, &index));
    EXPECT_EQ(count, 3) << "three rounds";

    // The robot in the scene went along with the driver's.
    double travel = 0;
    for (size_t i = 0; i < lowest.size(); ++i)
        travel = std::max(travel, highest[i] - lowest[i]);
    EXPECT_GT(travel, 10.0) << "the scene's robot hardly moved";
    int32_t encoders[8], joints[8], pose[8];
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Scene().Joints()[size_t(i)] * 1000.0, joints[i], 50.0) << "joint " << i + 1;
}

// The moves the Move dialog offers between the sample's neighbouring points,
// run in the cell: straight lines each way and the circle through all three
// points both ways round meet nothing in the cell and end where they should.
TEST_F(SampleRunTest, StraightAndCircularMovesBetweenTheSamplePointsMeetNothingInTheCell)
{
    view->Lines() = {testing_programs::Line(5, {"1", "50"}),
                     testing_programs::Line(98, {"2", "23"}),
                     testing_programs::Line(98, {"3", "23"}),
                     testing_programs::Line(103, {"1", "2", "23"}),
                     testing_programs::Line(103, {"3", "2", "23"}),
                     testing_programs::Line(98, {"2", "23"}),
                     testing_programs::Line(98, {"1", "23"})};
    view->OnUpdate();
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    int passes = 0;
    for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
        Pass();
    ASSERT_FALSE(view->IsRunning()) << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), std::vector<int32_t>{}) << "errors the driver reported";
    EXPECT_EQ(view->GetCurrentLine(), int(view->Lines().size())) << "the run ended early";
    int32_t encoders[8], joints[8], pose[8], point[8], info = 0;
    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
    ASSERT_EQ(::GetPointInfo("LDRXA", 1, &encoders, &point, &pose, &info), 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(joints[i], point[i], 50) << "joint " << i + 1 << " at point 1";
        EXPECT_NEAR(Scene().Joints()[size_t(i)] * 1000.0, joints[i], 50.0) << "joint " << i + 1;
    }
}

// A second start with /R: hands the project to this one: opening its cell
// starts the driver again, and the run starts once that start-up has ended.
TEST_F(SampleRunTest, ASecondStartWithRunRunsTheSampleToItsEnd)
{
    const std::filesystem::path sample =
        std::filesystem::path(home.path()) / "work" / "Sample" / "Sample.WS";
    QByteArray path = QByteArray::fromStdString(sample.string());
    path.append('\0');
    frame->OnChannelFrame(appmsg::COPYDATA_RUN_PROJECT, path);
    int passes = 0;
    CProgramView *running = nullptr;
    for (; !running && passes < kPassLimit; ++passes) {
        Pass();
        CProgramView *current = app.Programs()->GetProgramView();
        if (current && current->IsRunning())
            running = current;
    }
    ASSERT_NE(running, nullptr) << "the project was not run";
    for (; (frame->IsBusy() || running->IsRunning()) && passes < 2 * kPassLimit; ++passes)
        Pass();
    ASSERT_FALSE(running->IsRunning())
        << "the run did not end; at line " << running->GetCurrentLine();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(running->GetCurrentLine(), int(running->Lines().size())) << "the run ended early";
}

// F2 is Control Off's key: pressed during a run in simulation, where the
// menu item is greyed, it still stops the program and ends the busy state;
// the move under way ends and no further one starts.
TEST_F(SampleRunTest, F2DuringACycleInSimulationStopsTheRunAndStartsNoFurtherMove)
{
    app.MutableCommandLine().m_bRun = 1;
    app.MutableCommandLine().m_bHome = 1;
    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    constexpr int kMotionLine = 4;
    ASSERT_TRUE(real_driver::PassUntil([&] { return view->GetCurrentLine() == kMotionLine; },
                                       kPassLimit));
    ASSERT_FALSE(frame->Router().refresh(cmd::IDM_CONTROL_OFF).enabled)
        << "the menu item is greyed in simulation";

    QTest::keyClick(frame, Qt::Key_F2);
    EXPECT_TRUE(real_driver::PassUntil([&] { return !view->IsRunning() && !frame->IsBusy(); },
                                       200))
        << "the run goes on at line " << view->GetCurrentLine();
    EXPECT_EQ(app.CommandLine().m_bRun, 0);
    EXPECT_EQ(app.CommandLine().m_bHome, 0);

    // The move under way comes to rest; then nothing moves.
    std::array<int32_t, 8> before = Joints();
    for (int settled = 0, passes = 0; settled < 50 && passes < kPassLimit; ++passes) {
        Pass();
        const std::array<int32_t, 8> now = Joints();
        settled = now == before ? settled + 1 : 0;
        before = now;
    }
    for (int i = 0; i < 500; ++i)
        Pass();
    EXPECT_EQ(Joints(), before) << "a move started after F2";
    EXPECT_FALSE(view->IsRunning());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A click in the program while it runs leaves the run where it stands: the
// grid takes no press while the program is busy, and a double click is a
// press too. A cursor moved under the run sent it on from the clicked line,
// or left it waiting for ever on a continue it took for a stale one.
TEST_F(SampleRunTest, ADoubleClickInTheProgramDuringTheRunLeavesTheRunOnItsLine)
{
    struct Moment
    {
        const char *name;
        int line; // [index] the line the run stands on at the click
    };
    // A motion and a wait of the first round; the click is on line 10.
    for (const Moment moment : {Moment{"a motion", 4}, Moment{"a wait", 5}}) {
        SCOPED_TRACE(moment.name);
        view->SetCurrentLine(0);
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(real_driver::PassUntil([&] { return view->GetCurrentLine() == moment.line; },
                                           kPassLimit));
        QTableWidget *grid = view->Grid();
        const QRect row = grid->visualRect(grid->model()->index(9, 1));
        ASSERT_TRUE(grid->viewport()->rect().contains(row.center()));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(view->GetCurrentLine(), moment.line) << "the click moved the run";

        int passes = 0;
        for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
            Pass();
        ASSERT_FALSE(view->IsRunning())
            << "the run did not end; at line " << view->GetCurrentLine();
        EXPECT_EQ(view->GetCurrentLine(), int(view->Lines().size())) << "the run ended early";
        int32_t count = -1;
        int32_t index = 0;
        EXPECT_TRUE(app.Programs()->Variables().Find("COUNT", &count, &index));
        EXPECT_EQ(count, 3) << "three rounds";
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    }
}

// The Commands page's double click asks for a new line; while the program
// runs it puts none in, as the editor's own keys do not: a line put in at
// the run's line left the run waiting for ever.
TEST_F(SampleRunTest, ACommandDoubleClickedOnTheCommandsPageDuringTheRunPutsNoLineIn)
{
    QTreeWidget *tree = frame->Workspace()->Commands();
    QTreeWidgetItem *resetTimer = nullptr; // a command without a dialog
    for (QTreeWidgetItemIterator it(tree); *it && !resetTimer; ++it)
        if ((*it)->childCount() == 0 && (*it)->text(0).contains("Reset Timer"))
            resetTimer = *it;
    ASSERT_NE(resetTimer, nullptr);
    // The page in front, as the user brings it.
    for (QWidget *parent = tree->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
            tabs->setCurrentIndex(tabs->indexOf(tree));
            break;
        }
    Pump(50);
    ASSERT_TRUE(tree->isVisible());
    const size_t lines = view->Lines().size();

    view->SetCurrentLine(0);
    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
    ASSERT_TRUE(real_driver::PassUntil([&] { return view->GetCurrentLine() == 5; }, kPassLimit));
    // The tree's own signal of a double click on the item.
    emit tree->itemDoubleClicked(resetTimer, 0);
    EXPECT_EQ(view->Lines().size(), lines) << "a line was put in";

    int passes = 0;
    for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
        Pass();
    ASSERT_FALSE(view->IsRunning()) << "the run did not end; at line " << view->GetCurrentLine();
    EXPECT_EQ(view->GetCurrentLine(), int(view->Lines().size())) << "the run ended early";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
