// Straight, circular and written paths from the shipped sample's taught
// points, as a user runs them: the shipped program with the real driver in
// simulation and the shipped robot configuration, the sample's points file,
// and program lines as the Move and Write dialogs make them. Each path runs
// to its end, the program goes on, and no joint swings on the way: the arm
// keeps the configuration the points were taught in. A circle that would
// leave the workspace is refused before it moves, a joint move to a
// Cartesian position ends in the joints the position list shows, and a jog
// stops where its pose can still be taught.
#include "RealDriverPacing.h"
#include "../programs/ProgramLineBuilder.h"
#include "FrameTestSupport.h"

#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "platform/ui/CommandRouter.h"
#include "shell/KestraneApp.h"

#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "motion/Motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using real_driver::Pass;
using real_driver::Passes;
using real_driver::PumpUntil;
using testing_programs::Line;

using Joints = std::array<int32_t, 6>; // S L U R B T [1/1000 degree]

class SampleCellPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        widgetApp();
        ASSERT_TRUE(app.InitInstance({"kestrane", "/S"}));
        frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(real_driver::StartedInSimulation(*frame)) << "the driver did not start in simulation";
        boxes.boxes.clear();
        app.OnNewProject();
        view = app.Programs()->GetProgramView();
        ASSERT_NE(view, nullptr);
        frame->SetLevel(3, 0);
        app.DefineVectors(nullptr, nullptr);
        driver::SetMonitorManualPacing(true);

        // What opening the sample gives the simulated robot: homed where it
        // stands, and the sample's three taught points, as installed.
        ASSERT_EQ(::SetHome('&'), 1);
        const fs::path points = fs::path(app.Folders().project) / "Sample" / "Sample.PNT";
        ASSERT_TRUE(fs::exists(points)) << points;
        ASSERT_EQ(::AddPoints(points.string().c_str()), 1);
        for (int16_t p = 1; p <= 3; ++p)
            taught[p] = PointJoints(p);
        Passes(2); // the reported position is the robot's from here on

        errors.Start();
    }
    void TearDown() override
    {
        if (frame && frame->IsBusy())
            frame->OnStop();
        Passes(10);
        driver::SetMonitorManualPacing(false);
        errors.Stop();
    }

    static Joints PointJoints(int16_t point)
    {
        int32_t encoders[8], joints[8], xyz[8], info = 0;
        EXPECT_EQ(::GetPointInfo("LDRXA", point, &encoders, &joints, &xyz, &info), 1) << point;
        Joints j{};
        std::copy(joints, joints + 6, j.begin());
        return j;
    }
    // X, Y, Z [um] of a point, or of the robot.
    static std::array<int32_t, 3> PointPosition(int16_t point)
    {
        int32_t encoders[8], joints[8], xyz[8], info = 0;
        EXPECT_EQ(::GetPointInfo("LDRXA", point, &encoders, &joints, &xyz, &info), 1) << point;
        return {xyz[0], xyz[1], xyz[2]};
    }
    static std::array<int32_t, 3> RobotPosition()
    {
        int32_t encoders[8], joints[8], xyz[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
        return {xyz[0], xyz[1], xyz[2]};
    }
    static Joints RobotJoints()
    {
        int32_t encoders[8], joints[8], xyz[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
        Joints j{};
        std::copy(joints, joints + 6, j.begin());
        return j;
    }
    // Runs the program once; the largest change of each joint from one
    // monitoring pass to the next, and whether the run ended.
    bool RunOnce(ProgramLineList lines, Joints &largestStep)
    {
        view->Lines() = std::move(lines);
        view->OnUpdate();
        view->SetCurrentLine(0);
        largestStep = {};
        if (!frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE))
            return false;
        Joints last = RobotJoints();
        for (int i = 0; i < 30000; ++i) {
            if (!frame->IsBusy() && !view->IsRunning())
                return true;
            Pass();
            const Joints now = RobotJoints();
            for (size_t k = 0; k < 6; ++k)
                largestStep[k] = std::max(largestStep[k], std::abs(now[k] - last[k]));
            last = now;
        }
        return false;
    }

    int32_t Variable(const char *name)
    {
        int32_t value = -1;
        int32_t index = 0;
        return app.Programs()->Variables().Find(name, &value, &index) ? value : -1;
    }
    std::vector<int32_t> Errors() const { return errors.Codes(); }
    void ClearErrors() { errors.Clear(); }

    real_driver::ErrorWatch errors;
    HermeticHome home;
    BoxRecorder boxes;
    CKestraneApp app;
    CMainFrame *frame = nullptr;
    CProgramView *view = nullptr;
    Joints taught[4] = {};
};

// Largest joint change in one monitoring pass: above what the fastest joint
// moves here make, far below an arm or wrist turned over [1/1000 degree].
constexpr int32_t kSmoothStep = 20000;

void ExpectNear(const Joints &a, const Joints &b, int32_t tolerance, const char *what)
{
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << what << ", joint " << k + 1;
}

// The Move dialog's straight and circular moves at its default 23 mm/s
// between the sample's own points: each neighbour to the next and back, and
// the circle through all three both ways round.
TEST_F(SampleCellPathsTest, LinearAndCircularMovesBetweenTheSamplePointsRunToTheirEnd)
{
    Joints step{};
    const bool ended =
        RunOnce({Line(5, {"1", "50"}), Line(98, {"2", "23"}), Line(48, {"A", "1"}),
                 Line(98, {"3", "23"}), Line(48, {"B", "1"}), Line(98, {"2", "23"}),
                 Line(98, {"1", "23"}), Line(103, {"3", "2", "23"}), Line(48, {"C", "1"}),
                 Line(103, {"1", "2", "23"}), Line(48, {"D", "1"})},
                step);
    ASSERT_TRUE(ended) << "at line " << view->GetCurrentLine();
    EXPECT_EQ(Errors(), std::vector<int32_t>{});
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    for (const char *name : {"A", "B", "C", "D"})
        EXPECT_EQ(Variable(name), 1) << name;
    ExpectNear(RobotJoints(), taught[1], 50, "back at point 1");
    for (size_t k = 0; k < 6; ++k)
        EXPECT_LT(step[k], kSmoothStep) << "joint " << k + 1;
}

using Position = std::array<double, 3>; // [mm]

Position Millimetres(const std::array<int32_t, 3> &um)
{
    return {um[0] / 1000.0, um[1] / 1000.0, um[2] / 1000.0};
}
Position Minus(const Position &a, const Position &b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double Dot(const Position &a, const Position &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Position CrossOf(const Position &a, const Position &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The circle through three points by the closed form of a triangle's
// circumcentre, and each position's angle round it from the start, in the
// turning sense that meets the via point first.
struct ThreePointCircle
{
    ThreePointCircle(const Position &start, const Position &via, const Position &target)
    {
        const Position a = Minus(via, start), b = Minus(target, start);
        normal = CrossOf(a, b);
        const double n2 = Dot(normal, normal);
        Position m;
        for (size_t k = 0; k < 3; ++k)
            m[k] = Dot(a, a) * b[k] - Dot(b, b) * a[k];
        const Position offset = CrossOf(m, normal);
        for (size_t k = 0; k < 3; ++k)
            centre[k] = start[k] + offset[k] / (2 * n2);
        radius = std::sqrt(Dot(Minus(start, centre), Minus(start, centre)));
        const double n = std::sqrt(n2);
        for (double &v : normal)
            v /= n;
        u = Minus(start, centre);
        for (double &v : u)
            v /= radius;
        w = CrossOf(normal, u);
    }
    double Angle(const Position &p) const // [0, 2 pi)
    {
        const Position d = Minus(p, centre);
        const double angle = std::atan2(Dot(d, w), Dot(d, u));
        return angle < -1e-4 ? angle + 2 * M_PI : std::max(angle, 0.0);
    }
    double OffCircle(const Position &p) const // [mm]
    {
        const Position d = Minus(p, centre);
        const double along = Dot(d, normal);
        const double inPlane = std::sqrt(std::max(0.0, Dot(d, d) - along * along));
        return std::hypot(along, inPlane - radius);
    }
    Position centre{}, normal{}, u{}, w{};
    double radius = 0;
};

// The circle through the sample's three points, from point 1 to point 3 and
// back: every position the robot passes lies on the circle through the three
// taught positions, the angle round it only grows, and the path meets the via
// point before it ends at the target.
TEST_F(SampleCellPathsTest, ACircleThroughTheSamplePointsPassesItsViaPointEitherWay)
{
    const struct
    {
        int16_t start, target;
    } runs[] = {{1, 3}, {3, 1}};
    const Position via = Millimetres(PointPosition(2));
    for (const auto &run : runs) {
        SCOPED_TRACE("from point " + std::to_string(run.start) + " to point "
                     + std::to_string(run.target) + " through point 2");
        ClearErrors();
        const Position start = Millimetres(PointPosition(run.start));
        const Position target = Millimetres(PointPosition(run.target));
        const ThreePointCircle circle(start, via, target);
        Joints step{};
        ASSERT_TRUE(
            RunOnce({Line(5, {std::to_string(run.start), "50"}), Line(48, {"E", "0"})}, step));

        view->Lines() = {Line(103, {std::to_string(run.target), "2", "23"}), Line(48, {"E", "1"})};
        view->OnUpdate();
        view->SetCurrentLine(0);
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        double angle = 0, nearestVia = 1e9, angleAtVia = -1, worstOff = 0;
        bool backwards = false;
        for (int i = 0; i < 30000 && (frame->IsBusy() || view->IsRunning()); ++i) {
            Pass();
            const Position p = Millimetres(RobotPosition());
            worstOff = std::max(worstOff, circle.OffCircle(p));
            const double a = circle.Angle(p);
            backwards = backwards || a < angle - 1e-4;
            angle = std::max(angle, a);
            const double toVia = std::sqrt(Dot(Minus(p, via), Minus(p, via)));
            if (toVia < nearestVia) {
                nearestVia = toVia;
                angleAtVia = a;
            }
        }
        ASSERT_FALSE(view->IsRunning()) << "at line " << view->GetCurrentLine();
        EXPECT_EQ(Errors(), std::vector<int32_t>{});
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        EXPECT_EQ(Variable("E"), 1);
        EXPECT_LT(worstOff, 0.5) << "mm off the circle";
        EXPECT_FALSE(backwards) << "turned back along the circle";
        EXPECT_LT(nearestVia, 1.0) << "mm from the via point at best";
        EXPECT_GT(angleAtVia, 0.0);
        EXPECT_LT(angleAtVia, circle.Angle(target)) << "the via point after the target";
        const Position end = Millimetres(RobotPosition());
        EXPECT_LT(std::sqrt(Dot(Minus(end, target), Minus(end, target))), 0.2)
            << "mm from the target";
        ExpectNear(RobotJoints(), taught[run.target], 50, "at the target");
    }
}

// A circle from point 1 or point 3 through a taught via point whose arc
// bulges past the reach of the arm between the points: the move is refused
// before the robot moves (908), whichever way it is run.
TEST_F(SampleCellPathsTest, ACircleThatLeavesTheWorkspaceIsRefusedBeforeItMovesEitherWay)
{
    // Inside the reach itself, close to point 1 and outward from it.
    const Joints via{-12162, 26757, -31622, 0, -37500, 0};
    ASSERT_EQ(::SetJoints("LDRXA", 12, via.data(), 6, 0), 1);
    const struct
    {
        int16_t start, target;
    } runs[] = {{1, 3}, {3, 1}};
    for (const auto &run : runs) {
        SCOPED_TRACE("from point " + std::to_string(run.start) + " to point "
                     + std::to_string(run.target));
        Joints step{};
        ASSERT_TRUE(
            RunOnce({Line(5, {std::to_string(run.start), "50"}), Line(48, {"F", "0"})}, step));
        ASSERT_TRUE(real_driver::PassUntil([] { return motion.IsMoving() == 0; }));
        ExpectNear(RobotJoints(), taught[run.start], 50, "at the start");
        ClearErrors();
        ASSERT_TRUE(RunOnce(
            {Line(103, {std::to_string(run.target), "12", "23"}), Line(48, {"F", "1"})}, step));
        EXPECT_EQ(Errors(), std::vector<int32_t>{908});
        EXPECT_NE(Variable("F"), 1) << "the program went on";
        ExpectNear(RobotJoints(), taught[run.start], 2, "where the robot stood");
    }
}

// Position 5 taught in Cartesian values as the Teach Position dialog sends
// them: a joint move to it ends at the joints the position list shows for it.
TEST_F(SampleCellPathsTest, AJointMoveToACartesianPositionEndsAtTheJointsTheListShows)
{
    const int32_t xyz[6] = {600000, -162230, 42610, 0, -33750, 165410};
    ASSERT_EQ(::Teach("LDRXA", 5, xyz, 6, 0), 1);
    const Joints listed = PointJoints(5);
    const auto listedPosition = PointPosition(5);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(listedPosition[k], xyz[k], 10) << "coordinate " << k + 1;

    Joints step{};
    ASSERT_TRUE(RunOnce({Line(5, {"1", "50"}), Line(5, {"5", "50"}), Line(48, {"G", "1"})}, step));
    EXPECT_EQ(Errors(), std::vector<int32_t>{});
    EXPECT_EQ(Variable("G"), 1);
    ExpectNear(RobotJoints(), listed, 50, "at position 5");
    const auto reached = RobotPosition();
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(reached[k], xyz[k], 100) << "coordinate " << k + 1;
}

// A jog stretching the elbow of an arm taught elbow down beside point 1,
// held until it stops: it stops at the Cartesian workspace (908) and never
// stands outside it, so that where it stands can be taught as Cartesian values.
TEST_F(SampleCellPathsTest, AJointJogStopsAtTheWorkspaceWhereItsPoseCanBeTaught)
{
    const int32_t elbowDown[6] = {-12000, 20000, -20000, 0, -30000, 0};
    ASSERT_EQ(::SetEncoders("LDRXA", 14, elbowDown, 6, 0), 1);
    Joints step{};
    ASSERT_TRUE(RunOnce({Line(5, {"14", "50"})}, step));
    ASSERT_TRUE(real_driver::PassUntil([] { return motion.IsMoving() == 0; }));
    ClearErrors();
    int32_t encoders[8], joints[8], xyz[8];
    ASSERT_EQ(::EnterManual(0), 1);
    double farthest = 0; // [mm]
    const auto radius = [] {
        const Position p = Millimetres(RobotPosition());
        return std::sqrt(Dot(p, p));
    };
    // The jog window repeats the jog while its button is held.
    for (int i = 0; i < 6000 && Errors().empty(); ++i) {
        ::MoveManual(2, 50);
        Pass();
        farthest = std::max(farthest, radius());
    }
    ::CloseManual();
    ASSERT_TRUE(real_driver::PassUntil(
        [&] {
            farthest = std::max(farthest, radius());
            return motion.IsMoving() == 0;
        },
        3000));
    EXPECT_EQ(Errors(), std::vector<int32_t>{908});
    EXPECT_LE(farthest, 706.0) << "mm from the base axis at most (RMax)";
    EXPECT_GT(farthest, 690.0) << "the jog stopped far from the workspace's edge";

    ASSERT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
    ClearErrors();
    EXPECT_EQ(::Teach("LDRXA", 9, xyz, 6, 0), 1);
    EXPECT_EQ(Errors(), std::vector<int32_t>{});
}

// Write from the sample's points: "A" at scale 1 and "AB" at scale 5, each
// written to its end, and the program goes on at the next line.
TEST_F(SampleCellPathsTest, WriteRunsFromTheSamplePointsAndTheProgramGoesOn)
{
    // The text runs toward -X and ends one character gap after its last
    // character: 4 grid units of 1.5 mm and a 10 mm gap per letter at scale
    // 5, 0.6 times both at scale 1.
    const struct
    {
        int16_t point;
        const char *text;
        const char *scale;
        int32_t width; // [um]
    } cases[] = {{1, "A", "1", 9600}, {2, "AB", "5", 32000}, {3, "A", "1", 9600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("from point ") + std::to_string(c.point) + ", \"" + c.text
                     + "\" at scale " + c.scale);
        ClearErrors();
        boxes.boxes.clear();
        Joints step{};
        const bool ended = RunOnce({Line(48, {"WELDOUT", "3"}), Line(48, {"DONE", "0"}),
                                    Line(5, {std::to_string(c.point), "50"}),
                                    Line(45, {c.text, c.scale}),
                                    Line(48, {"DONE", "1"})},
                                   step);
        ASSERT_TRUE(ended) << "at line " << view->GetCurrentLine();
        EXPECT_EQ(Errors(), std::vector<int32_t>{});
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        EXPECT_EQ(Variable("DONE"), 1);
        const auto start = PointPosition(c.point), end = RobotPosition();
        EXPECT_NEAR(end[0], start[0] - c.width, 100);
        EXPECT_NEAR(end[1], start[1], 100);
        EXPECT_NEAR(end[2], start[2], 100);
        for (size_t k = 0; k < 6; ++k)
            EXPECT_LT(step[k], kSmoothStep) << "joint " << k + 1;
    }
}

} // namespace
