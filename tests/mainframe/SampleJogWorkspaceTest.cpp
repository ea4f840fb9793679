// The shipped sample's arm at its home pose stands 750 mm from the base,
// beyond its Cartesian workspace (RMax 706 mm), and joint jogs take it
// anywhere out there: a Cartesian jog from the Jog Control window that
// brings the tool back toward the workspace runs, as a user jogs it, and one
// that takes it out of the workspace stops at its edge.
#include "SampleJogControl.h"

#include "operation/DlgEditPosition.h"
#include "operation/TextFormat.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QTest>

#include <array>
#include <cmath>
#include <vector>

namespace {

using real_driver::Pass;

constexpr int kPassLimit = 3000; // [monitoring periods]
constexpr double kRMax = 706;    // [mm] the sample robot's workspace radius

class SampleJogWorkspaceTest : public PacedJogTest
{
protected:
    // The tool point's distance from the robot's origin. [mm]
    static double Reach()
    {
        int32_t encoders[8], joints[8], pose[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &pose), 1);
        return std::hypot(pose[0], pose[1], pose[2]) / 1000;
    }

    // A Cartesian button held until done() or the pass limit, then released
    // and the arm left to stand. The error codes reported meanwhile.
    template <typename Done>
    std::vector<int32_t> Hold(CDlgMMove *jog, int button, Done done)
    {
        const size_t before = errors.Codes().size();
        QPushButton *b = jog->Button(button);
        EXPECT_NE(b, nullptr);
        if (!b)
            return {};
        Mouse(b, true);
        EXPECT_EQ(jog->State().held, 1) << ::testing::PrintToString(boxes.texts());
        Held(jog, kPassLimit, done);
        Mouse(b, false);
        for (int i = 0; i < 50; ++i)
            Pass();
        const std::vector<int32_t> codes = errors.Codes();
        return {codes.begin() + std::ptrdiff_t(before), codes.end()};
    }
};

// The forearm raised by U+ from home (the stretched home pose is singular for
// Cartesian jogs), still outside: X- shortens the reach, and the jog runs into
// the workspace and on, where it was refused with 908 before it moved. X+
// from there back out stops at the workspace's edge.
TEST_F(SampleJogWorkspaceTest, ACartesianJogFromOutsideTheWorkspaceMayComeBackIntoIt)
{
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
    EXPECT_EQ(Hold(jog, 1139, [] { return Joints()[2] <= -25000; }), std::vector<int32_t>{});
    const double home = Reach();
    ASSERT_GT(home, kRMax) << "U+ from home brought the tool into the workspace";
    jog->SetXYZMode();
    ASSERT_EQ(jog->JogMode(), 4) << "Cartesian buttons";

    EXPECT_EQ(Hold(jog, 1156, [] { return Reach() < kRMax - 20; }), std::vector<int32_t>{})
        << ::testing::PrintToString(boxes.texts());
    EXPECT_LT(Reach(), kRMax - 20) << "X- went from " << home << " mm only to " << Reach();

    EXPECT_EQ(Hold(jog, 1157, [] { return false; }), std::vector<int32_t>{908});
    EXPECT_LE(Reach(), kRMax) << "X+ left the workspace";
    EXPECT_GT(Reach(), kRMax - 20) << "X+ stopped far from the workspace's edge";
}

// Straight from the home pose, the arm stretched close to the elbow's
// singular position: X- toward the base needs the elbow to turn fast for a
// short path step, and was refused at once with 913 (excessive speed). It
// starts slowly, within every axis's top speed, and runs into the workspace.
TEST_F(SampleJogWorkspaceTest, ACartesianJogFromTheStretchedHomePoseMovesInTowardTheBase)
{
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
    const double home = Reach();
    ASSERT_GT(home, kRMax) << "the home pose lies in the workspace";
    jog->SetXYZMode();
    ASSERT_EQ(jog->JogMode(), 4) << "Cartesian buttons";

    EXPECT_EQ(Hold(jog, 1156, [] { return Reach() < kRMax - 20; }), std::vector<int32_t>{})
        << ::testing::PrintToString(boxes.texts());
    EXPECT_LT(Reach(), kRMax - 20) << "X- went from " << home << " mm only to " << Reach();
}

// At the home pose the tool points straight down. S turned a few degrees by
// a joint jog leaves it so, turned about the vertical: every Cartesian jog
// from there was refused at once with 913 (S would exceed its top speed), the
// pose taken for its start having lost that turn.
TEST_F(SampleJogWorkspaceTest, ACartesianJogRunsAfterSTurnedTheDownwardTool)
{
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
    EXPECT_EQ(Hold(jog, 1135, [] { return std::abs(Joints()[0]) >= 5000; }),
              std::vector<int32_t>{});
    ASSERT_GE(std::abs(Joints()[0]), 5000) << "S did not turn";
    const double home = Reach();
    jog->SetXYZMode();
    ASSERT_EQ(jog->JogMode(), 4) << "Cartesian buttons";

    EXPECT_EQ(Hold(jog, 1156, [] { return Reach() < kRMax - 20; }), std::vector<int32_t>{})
        << ::testing::PrintToString(boxes.texts());
    EXPECT_LT(Reach(), kRMax - 20) << "X- went from " << home << " mm only to " << Reach();
}

// From position 1 (the tool tilted 34 degrees, 645 mm out) Z- was stopped at
// Z 0 with "outside the Cartesian workspace", though the point lies well
// inside RMax and ZMin: what stops it is the elbow, stretched to keep the
// tool's tilt. The jog runs down to there and the refusal names axis 3, on
// the first stop and on a press again.
TEST_F(SampleJogWorkspaceTest, ZDownStopsAtTheStretchedElbowAndSaysSo)
{
    const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
    frame->ShowToolWindow(teach, true);
    auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
    ASSERT_NE(panel, nullptr);
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
    ASSERT_EQ(panel->NumberBox()->itemText(0), "1");
    panel->NumberBox()->setCurrentIndex(0);
    QTest::mouseClick(qobject_cast<QPushButton *>(panel->Control(1541)), Qt::LeftButton);
    ASSERT_TRUE(frame->IsBusy()) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(real_driver::PassUntil([this] { return !frame->IsBusy(); }));
    const auto pose = [] {
        int32_t encoders[8], joints[8], xyz[8];
        EXPECT_EQ(::GetCurrentPosition(&encoders, &joints, &xyz), 1);
        return std::array<int32_t, 3>{xyz[0], xyz[1], xyz[2]};
    };
    const std::array<int32_t, 3> start = pose();
    ASSERT_GT(start[2], 40000) << "position 1 is 42 mm up";
    jog->SetXYZMode();
    ASSERT_EQ(jog->JogMode(), 4) << "Cartesian buttons";
    const std::string elbow =
        "(912)  "
        + charts::FormatText(g_iniService->GetText("ApplicationErrors", "PathSingularAxis"), {3L});

    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        boxes.boxes.clear();
        EXPECT_EQ(Hold(jog, 1160, [] { return false; }), std::vector<int32_t>{912});
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{elbow});
        const std::array<int32_t, 3> end = pose();
        EXPECT_LT(end[2], 12000) << "Z- stopped early";
        EXPECT_NEAR(end[0], start[0], 100) << "Z- moved X";
        EXPECT_NEAR(end[1], start[1], 100) << "Z- moved Y";
    }
}

} // namespace
