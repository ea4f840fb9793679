// The shipped sample's robot stopped in an object by an impact: the next jog
// or program move that takes it further in meets the object again and stops
// at once, with "Collision! The robot stopped."; it does not pass through the
// table, the feeder or the floor as if the object had gone.
#include "SampleJogControl.h"
#include "../programs/ProgramLineBuilder.h"

#include "operation/DlgMMove.h"
#include "operation/OperationWindows.h"
#include "platform/core/TickClock.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include "driver/MonitorThread.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using real_driver::Pass;

constexpr int kPassLimit = 6000;  // [monitoring periods]
constexpr int32_t kCreep = 1500;  // [thousandths of a degree] what a stop may overrun
constexpr int kPresses = 30;
constexpr int32_t kPressCreep = 150; // [thousandths of a degree] all the presses together
constexpr int32_t kRounding = 10;     // [thousandths of a degree] no move, the joints' rounding

class SampleImpactAgainTest : public PacedJogTest
{
protected:
    void Settle()
    {
        for (int i = 0; i < 50; ++i)
            Pass();
    }

    // Holds a Jog Control button until the robot has collided `count` times
    // in all (or the pass limit); the window repeats the jog as its timer does.
    void HoldUntilCollisions(CDlgMMove *jog, int button, size_t count)
    {
        QPushButton *b = jog->Button(button);
        ASSERT_NE(b, nullptr);
        Mouse(b, true);
        ASSERT_EQ(jog->State().held, 1) << ::testing::PrintToString(boxes.texts());
        Held(jog, kPassLimit, [&] { return Collisions() >= count; });
        Mouse(b, false);
        Settle();
    }

    // One short press of a Jog Control button, as a user clicks it.
    void Click(CDlgMMove *jog, int button)
    {
        QPushButton *b = jog->Button(button);
        ASSERT_NE(b, nullptr);
        Mouse(b, true);
        for (int passes = 0; passes < 3; ++passes)
            Pass();
        Mouse(b, false);
        for (int passes = 0; passes < 10; ++passes)
            Pass();
    }

    // The button held until the arm meets an object, then clicked again and
    // again: the axis stays where the first contact stopped it, within
    // `creep` [thousandths of a degree].
    void ClickOnIntoTheObject(int button, int axis, const char *what, int32_t creep)
    {
        CDlgMMove *jog = nullptr;
        ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
        const int32_t start = Joints()[axis];
        HoldUntilCollisions(jog, button, 1);
        ASSERT_EQ(Collisions(), 1u) << "no impact at " << what;
        const int32_t atContact = Joints()[axis];
        ASSERT_NE(atContact, start) << "the jog did not move the axis";
        for (int press = 1; press <= kPresses; ++press) {
            ASSERT_NO_FATAL_FAILURE(Click(jog, button));
            ASSERT_LE(std::abs(Joints()[axis] - atContact), creep)
                << "press " << press << " took the arm into " << what << ": the axis went from "
                << atContact << " to " << Joints()[axis];
        }
        EXPECT_GT(Collisions(), 1u) << "the presses met nothing";
    }
};

// L- held (button 1136 turns the lower arm down), the arm stops on the table;
// L- held again must not push it on through the table.
TEST_F(SampleImpactAgainTest, JoggingOnIntoTheTableStopsAgainAtOnce)
{
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));

    HoldUntilCollisions(jog, 1136, 1);
    ASSERT_EQ(Collisions(), 1u) << "no impact at the table; L at " << Joints()[1];
    const int32_t atTable = Joints()[1];

    HoldUntilCollisions(jog, 1136, 2);
    EXPECT_EQ(Collisions(), 2u) << "the second jog met nothing; L went from " << atTable
                                << " to " << Joints()[1];
    EXPECT_EQ(CollisionBoxes(), 2u) << ::testing::PrintToString(boxes.texts());
    EXPECT_LE(Joints()[1], atTable + kCreep) << "the arm went on into the table";

    // Backing out is free: L+ (1137) lifts the arm off the table.
    const size_t before = Collisions();
    QPushButton *up = jog->Button(1137);
    ASSERT_NE(up, nullptr);
    Mouse(up, true);
    Held(jog, 200, [] { return false; });
    Mouse(up, false);
    Settle();
    EXPECT_EQ(Collisions(), before) << "lifting the arm off the table collided";
    EXPECT_LT(Joints()[1], atTable - kCreep) << "L+ did not lift the arm";
}

// Press after press into an object after the first contact: each press
// meets it again at once, and the arm goes no deeper than the first contact
// stopped it: the forearm (U) into the feeder, the lower arm (L) into the table.
TEST_F(SampleImpactAgainTest, PressAfterPressTheForearmGoesNoDeeperIntoTheFeeder)
{
    ClickOnIntoTheObject(1138, 2, "FEEDER1", kPressCreep);
}

// Each press meets the table at once: the stop puts the arm back on the
// very count of the first contact, not a count nearer 0 each time.
TEST_F(SampleImpactAgainTest, PressAfterPressTheLowerArmGoesNoDeeperIntoTheTable)
{
    ClickOnIntoTheObject(1136, 1, "the table", 0);
}

// After the first contact, presses of 0.6 s each, as a user presses again:
// at no pass of a press does the arm go deeper than the contact stopped it;
// it is not first driven in and then put back (when the cell judged a step
// only after the arm had taken it, the forearm went 541 thousandths of a
// degree into the feeder, the lower arm 75 into the table).
TEST_F(SampleImpactAgainTest, APressIntoTheObjectNeverMovesTheArmDeeper)
{
    struct Case
    {
        int button;
        int axis;
        const char *what;
    };
    const Case cases[] = {{1138, 2, "FEEDER1"}, {1136, 1, "the table"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CDlgMMove *jog = nullptr;
        ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
        const int32_t start = Joints()[c.axis];
        HoldUntilCollisions(jog, c.button, Collisions() + 1);
        const int32_t atContact = Joints()[c.axis];
        for (int press = 1; press <= 3; ++press) {
            QPushButton *b = jog->Button(c.button);
            ASSERT_NE(b, nullptr);
            int32_t farthest = 0; // [thousandths of a degree] from the contact
            const size_t collisions = Collisions();
            const uint32_t from = platform::TickClock::global().nowMs();
            Mouse(b, true);
            Held(jog, kPassLimit, [&] {
                farthest = std::max(farthest, std::abs(Joints()[c.axis] - atContact));
                return platform::TickClock::global().nowMs() - from >= 600;
            });
            Mouse(b, false);
            for (int passes = 0; passes < 20; ++passes) {
                Pass();
                farthest = std::max(farthest, std::abs(Joints()[c.axis] - atContact));
            }
            EXPECT_LE(farthest, kRounding)
                << "press " << press << " drove the arm " << farthest
                << " thousandths of a degree into " << c.what;
            EXPECT_GT(Collisions(), collisions) << "press " << press << " met nothing";
        }
        // Backing out to where the case began meets nothing, and makes room
        // for the next case.
        const size_t collisions = Collisions();
        QPushButton *back = jog->Button(c.button + 1);
        ASSERT_NE(back, nullptr);
        Mouse(back, true);
        Held(jog, kPassLimit,
             [&] { return int64_t(Joints()[c.axis] - start) * (atContact - start) <= 0; });
        Mouse(back, false);
        Settle();
        EXPECT_EQ(Collisions(), collisions) << "backing out of " << c.what << " collided";
    }
}

// U- held from the sample's home until the forearm meets the feeder, then U+
// held: the forearm backs out of the feeder all the way to the home pose it
// came from. That pose lies beyond the sample's workspace (750 mm from the
// base, RMax 706 mm): U+ was refused at the workspace after 4 thousandths of
// a degree, the arm held against the feeder.
TEST_F(SampleImpactAgainTest, UPlusBacksTheForearmOutOfTheFeederToHome)
{
    CDlgMMove *jog = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowJogControl(jog));
    const int32_t home = Joints()[2];
    HoldUntilCollisions(jog, 1138, 1);
    ASSERT_EQ(Collisions(), 1u) << "no impact at FEEDER1";
    const int32_t atContact = Joints()[2];
    ASSERT_GT(std::abs(atContact - home), kCreep) << "U- did not move the forearm";

    const size_t reports = errors.Codes().size();
    QPushButton *back = jog->Button(1139);
    ASSERT_NE(back, nullptr);
    Mouse(back, true);
    const auto atHome = [&] { return int64_t(Joints()[2] - home) * (atContact - home) <= 0; };
    Held(jog, kPassLimit, atHome);
    Mouse(back, false);
    Settle();
    EXPECT_TRUE(atHome()) << "U+ backed the forearm out only from " << atContact << " to "
                          << Joints()[2] << " thousandths of a degree, home at " << home;
    const std::vector<int32_t> codes = errors.Codes();
    EXPECT_EQ(std::vector<int32_t>(codes.begin() + std::ptrdiff_t(reports), codes.end()),
              std::vector<int32_t>{})
        << ::testing::PrintToString(boxes.texts());
}

// A taught position below the table top, gone to twice: the first move stops
// at the table, and so does the second, from where the first one stopped.
TEST_F(SampleImpactAgainTest, AMoveRepeatedIntoTheTableStopsAgainAtIt)
{
    int32_t encoders[8], joints[8], pose[8], info = 0;
    ASSERT_EQ(::GetPointInfo("LDRXA", 2, &encoders, &joints, &pose, &info), 1);
    int32_t down[8];
    std::copy(joints, joints + 8, down);
    down[1] += 45000; // [thousandths of a degree]
    ASSERT_EQ(::SetJoints("LDRXA", 9, down, 6, 0), 1);
    view->Lines() = {testing_programs::Line(5, {"2", "50"}),
                     testing_programs::Line(5, {"9", "20"})};
    view->OnUpdate();

    const auto runFrom = [&](int line) {
        view->SetCurrentLine(line);
        ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE));
        int passes = 0;
        for (; (frame->IsBusy() || view->IsRunning()) && passes < kPassLimit; ++passes)
            Pass();
        ASSERT_FALSE(view->IsRunning()) << "the run did not end";
        Settle();
    };
    runFrom(0);
    ASSERT_EQ(Collisions(), 1u) << ::testing::PrintToString(errors.Codes());
    const int32_t atTable = Joints()[1];
    ASSERT_LT(atTable, down[1] - 1000) << "the first move reached the target";

    // The second move goes no deeper from the first step on: it is refused
    // before it starts, and the cell is told of no start (nor of an end).
    const std::string journal = home.path() + "/cell.journal";
    ASSERT_EQ(::setenv("KESTRANE_CELL_JOURNAL", journal.c_str(), 1), 0);
    runFrom(1);
    ::unsetenv("KESTRANE_CELL_JOURNAL");
    EXPECT_EQ(Collisions(), 2u) << "the second move met nothing; L went from " << atTable
                                << " to " << Joints()[1];
    EXPECT_EQ(CollisionBoxes(), 2u) << ::testing::PrintToString(boxes.texts());
    EXPECT_LE(Joints()[1], atTable + kCreep) << "axis L went on into the table";
    std::vector<std::string> motionLines;
    std::ifstream lines(journal);
    for (std::string line; std::getline(lines, line);)
        if (line.find("MOTIONA") != std::string::npos)
            motionLines.push_back(line);
    EXPECT_EQ(motionLines, std::vector<std::string>{});
}

} // namespace
