// The shipped sample's 3D cell with a Send Robot mode chosen before a run: a
// click in the view while the program runs leaves the robot where the program
// has it. The Send commands wait for the run, and so does the mode chosen
// before it; once the run is over the same click sends the robot again.
#include "SampleSession.h"

#include "cell3d/CellWindow.h"
#include "platform/sim3d/view/CDLx3DSim.h"
#include "platform/sim3d/view/SceneView.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QMouseEvent>
#include <QWindow>

#include <array>
#include <utility>
#include <optional>
#include <cstdlib>

namespace {

using real_driver::Pass;
using real_driver::PassUntil;

constexpr int kWaitLine = 5;         // [0-based] "Wait 5 (10 ths of seconds)"
constexpr int32_t kStill = 20;       // [thousandths of a degree] a robot that did not move

class CellSendDuringRunTest : public PacedSampleTest
{
protected:
    static bool Near(const std::array<int32_t, 8> &a, const std::array<int32_t, 8> &b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > kStill)
                return false;
        return true;
    }
    // Where the view shows a point of the scene, when a click there picks
    // `shown` (nullptr: no object, the floor).
    static std::optional<QPointF> Seen(const CDLx3DSim &control, const sim3d::SceneView &view,
                                       const sim3d::Vec3 &point, const sim3d::SceneObject *shown)
    {
        const auto [w, h] = control.PaneSize(view.pane());
        const sim3d::OrbitCamera &camera = control.Camera(view.pane());
        const sim3d::Mat4 vp = camera.projection(double(w) / h) * camera.view();
        const sim3d::Vec3 n = vp.transformPoint(point);
        const QPointF at((n.x + 1) / 2 * w, (1 - n.y) / 2 * h);
        if (at.x() < 10 || at.y() < 10 || at.x() > w - 10 || at.y() > h - 10)
            return {};
        sim3d::Vec3 origin, direction;
        control.PixelRay(view.pane(), int(at.x()), int(at.y()), origin, direction);
        if (control.Pick(origin, direction, nullptr) != shown)
            return {};
        return at;
    }
    // Where the user clicks to send the robot to an object: a point of its
    // top that the view shows, not hidden by the arm.
    static std::optional<QPointF> OnTopOf(const CDLx3DSim &control,
                                          const sim3d::SceneView &view, const char *name)
    {
        const sim3d::SceneObject *object = control.ObjectByName(name);
        EXPECT_NE(object, nullptr) << name;
        if (!object)
            return {};
        const sim3d::Vec3 half = object->halfExtents();
        for (double u : {0.0, 0.5, -0.5, 0.8, -0.8})
            for (double v : {0.0, 0.5, -0.5, 0.8, -0.8})
                if (auto at = Seen(control, view,
                                   object->transform().transformPoint(
                                       {u * half.x, half.y * 1.9, v * half.z}),
                                   object))
                    return at;
        return {};
    }
    // A point of the bare floor far beyond the robot's reach, as the view
    // shows it.
    static std::optional<QPointF> FarFloor(const CDLx3DSim &control, const sim3d::SceneView &view)
    {
        const sim3d::SceneObject *robot = control.ObjectByName("ROBOT1");
        EXPECT_NE(robot, nullptr);
        if (!robot)
            return {};
        for (double d : {4.0, 3.0, 5.0})
            for (auto [dx, dz] : {std::pair{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0},
                                  {0.7, 0.7}, {-0.7, 0.7}, {0.7, -0.7}, {-0.7, -0.7}})
                if (auto at = Seen(control, view,
                                   {robot->position.x + d * dx, 0, robot->position.z + d * dz},
                                   nullptr))
                    return at;
        return {};
    }
    // A click in the view, and three monitoring periods for what it sends.
    static void Click(sim3d::SceneView &view, QPointF at)
    {
        QWindow *surface = view.surface();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(surface, &event);
        }
        for (int i = 0; i < 3; ++i)
            Pass();
    }
    // A Cycle of the sample's program, up to its first Wait line, where the
    // robot stands at position 1.
    void RunToTheWait()
    {
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        ASSERT_TRUE(PassUntil([&] { return view->CurrentLine() == kWaitLine; }, 3000))
            << "the run did not reach its wait; boxes " << ::testing::PrintToString(boxes.texts());
    }
    // The sample's 3D cell window once it has drawn its view.
    void ShownCell(CDLx3DSim *&control, sim3d::SceneView *&scene)
    {
        CCellSimFrame *cell = cells.MainCellFrame();
        ASSERT_NE(cell, nullptr);
        control = &cell->Document().Control();
        scene = dynamic_cast<sim3d::SceneView *>(control->Window());
        ASSERT_NE(scene, nullptr);
        ASSERT_TRUE(real_driver::PumpUntil([&] { return scene->framesDrawn() > 0; }));
    }
};

TEST_F(CellSendDuringRunTest, AClickInASendModeWaitsForTheRun)
{
    CDLx3DSim *shown = nullptr;
    sim3d::SceneView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShownCell(shown, view));
    CDLx3DSim &control = *shown;

    // Send Robot to Object, chosen while nothing runs.
    platform::ui::CommandRouter &router = frame->Router();
    ASSERT_TRUE(router.execute(cmd::ID_SEND_ROB_TO_OBJECT));
    EXPECT_TRUE(router.refresh(cmd::ID_SEND_ROB_TO_OBJECT).checked);

    // The program waits on its first Wait line with the robot at position 1.
    ASSERT_NO_FATAL_FAILURE(RunToTheWait());
    ASSERT_TRUE(frame->IsBusy());
    EXPECT_FALSE(router.refresh(cmd::ID_SEND_ROB_TO_OBJECT).enabled);
    const std::array<int32_t, 8> atPosition1 = Joints();
    const std::optional<QPointF> box = OnTopOf(control, *view, "BOX1");
    ASSERT_TRUE(box) << "the arm hides the box";
    Click(*view, *box);
    EXPECT_TRUE(Near(Joints(), atPosition1))
        << "the robot left the program's position by a click in the view";
    EXPECT_EQ(this->view->CurrentLine(), kWaitLine);

    // The run goes on to its end as it would without the click.
    ASSERT_TRUE(PassUntil([&] { return !frame->IsBusy(); }, 6000)) << "the run did not end";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(errors.Codes(), std::vector<int32_t>{});

    // With the run over, the mode still chosen sends the robot to the box.
    const std::array<int32_t, 8> atEnd = Joints();
    EXPECT_TRUE(router.refresh(cmd::ID_SEND_ROB_TO_OBJECT).enabled);
    const std::optional<QPointF> again = OnTopOf(control, *view, "BOX1");
    ASSERT_TRUE(again) << "the arm hides the box";
    Click(*view, *again);
    EXPECT_FALSE(Near(Joints(), atEnd)) << "the click sent nothing once the run was over";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace

namespace {

// A Send Robot to Point click beyond the robot's reach during the run: no box
// asks about a target the frame would not send the robot to; after the run
// the same click is answered once.
TEST_F(CellSendDuringRunTest, ATargetOutOfReachIsNotAskedAboutDuringTheRun)
{
    CDLx3DSim *shown = nullptr;
    sim3d::SceneView *view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShownCell(shown, view));
    CDLx3DSim &control = *shown;
    platform::ui::CommandRouter &router = frame->Router();
    ASSERT_TRUE(router.execute(cmd::ID_SEND_ROB_TO_POINT));

    ASSERT_NO_FATAL_FAILURE(RunToTheWait());
    const std::array<int32_t, 8> atPosition1 = Joints();
    const std::optional<QPointF> far = FarFloor(control, *view);
    ASSERT_TRUE(far) << "no bare floor out of reach in the view";
    Click(*view, *far);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_TRUE(Near(Joints(), atPosition1));
    ASSERT_TRUE(PassUntil([&] { return !frame->IsBusy(); }, 6000)) << "the run did not end";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    Click(*view, *far);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Target is out of robot's reach"});
}

} // namespace
