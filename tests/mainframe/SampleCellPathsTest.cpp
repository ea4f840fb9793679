// Straight, circular and written paths from the shipped sample's taught
// points, as a user runs them: the shipped program with the real driver in
// simulation and the shipped robot configuration, the sample's points file,
// and program lines as the Move and Write dialogs make them. Each path runs
// to its end, the program goes on, and no joint swings on the way: the arm
// keeps the configuration the points were taught in.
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
    // A taught point with its base turned further [1/1000 degree].
    static void TeachTurned(int16_t point, const Joints &from, int32_t baseTurn)
    {
        Joints j = from;
        j[0] += baseTurn;
        ASSERT_EQ(::SetJoints("LDRXA", point, j.data(), 6, 0), 1);
        const Joints stored = PointJoints(point); // whole encoder counts
        for (size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(stored[k], j[k], 2) << "joint " << k + 1;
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

// The Move dialog's linear move at its default 23 mm/s: the base two degrees
// further from points 1 and 2 (about 23 and 20 mm), and a circle at the same
// speed from point 1 through points two and four degrees further round.
TEST_F(SampleCellPathsTest, LinearAndCircularMovesFromTheSamplePointsRunToTheirEnd)
{
    TeachTurned(11, taught[1], 2000);
    TeachTurned(12, taught[2], 2000);
    TeachTurned(13, taught[1], 4000);
    Joints step{};
    const bool ended = RunOnce({Line(5, {"1", "50"}), Line(98, {"11", "23"}), Line(48, {"A", "1"}),
                                Line(5, {"2", "50"}), Line(98, {"12", "23"}), Line(48, {"B", "1"}),
                                Line(5, {"1", "50"}), Line(103, {"13", "11", "23"}),
                                Line(48, {"C", "1"})},
                               step);
    ASSERT_TRUE(ended) << "at line " << view->GetCurrentLine();
    EXPECT_EQ(Errors(), std::vector<int32_t>{});
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(Variable("A"), 1);
    EXPECT_EQ(Variable("B"), 1);
    EXPECT_EQ(Variable("C"), 1);
    Joints end = taught[1];
    end[0] += 4000;
    ExpectNear(RobotJoints(), end, 50, "at the circle's end");
    for (size_t k = 0; k < 6; ++k)
        EXPECT_LT(step[k], kSmoothStep) << "joint " << k + 1;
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
