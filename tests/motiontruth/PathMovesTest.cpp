// Straight lines and circles of the shipped arm that once broke the rules:
// a line over the base past L's limit, a line through the straight wrist, a
// line that overspeeds near it, a circle refused though it is a turn of S,
// a refused line that silenced the next one, and moves of the rotary table
// and the linear track with the arm. Each runs tick by tick.
#include "MoveTruth.h"

namespace truth {
namespace {

// Encoder counts S L U R B T of the positions the cases use.
const Counts kOverBase = {0, -20000, 0, 0, -48000, 0};           // 16
const Counts kBaseLeft = {-72356, -20000, 0, 0, -48000, 0};      // 14
const Counts kBaseRight = {72356, -20000, 0, 0, -48000, 0};      // 15
const Counts kWristDown = {0, -898, 19996, 0, -42388, 0};        // 2
const Counts kWristUp = {0, -898, 19996, 0, 42388, 0};           // 6
const Counts kWristTurnedA = {0, -898, 19996, 30000, -20000, 0}; // 11
const Counts kWristTurnedB = {0, -898, 19996, -30000, 20000, 0}; // 12
const Counts kBaseLeft2 = {-65000, -20000, 0, 0, -48000, 0};     // 17
const Counts kBaseRight2 = {65000, -20000, 0, 0, -48000, 0};     // 18
const Counts kTurnedLeft = {-16444, -20000, 0, 0, -48000, 0};    // 21
const Counts kTurnedRight = {16444, -20000, 0, 0, -48000, 0};    // 22
// The tool pointing straight down, S turned 5 degrees; and 150 mm out and down.
const Counts kDownTurned = {-4158, 8781, 79609, 0, -57333, 0};
const Counts kDownOut = {0, 29599, 36933, 0, -43156, 0};

Move Line(const Counts &target, int percent)
{
    Move m;
    m.kind = Move::Line;
    m.target = target;
    m.speed = percent;
    return m;
}

Move LineAt(const Counts &target, int mmPerSecond)
{
    Move m = Line(target, mmPerSecond);
    m.linearSpeed = true;
    return m;
}

class PathMoves : public MoveTruth
{};

// Every case is judged by the same rules; the refusals are the ones the
// path asks for, each before anything moves.
TEST_F(PathMoves, LinesAndCirclesOfTheShippedArmKeepTheRules)
{
    struct Case
    {
        const char *what;
        Counts from;
        Move move;
        bool accepted;
        int code; // of a refusal
        int axis; // of a refusal, 0 for a limit that is no axis's
    };
    Move circle;
    circle.kind = Move::Circle;
    circle.target = kTurnedRight;
    circle.via = kOverBase;
    circle.speed = 50;
    const Case cases[] = {
        // It passes 12 mm from the base axis, though 600 mm from the shoulder.
        {"a line over the base", kBaseLeft, LineAt(kBaseRight, 20), false, errors::kPathNearBase,
         0},
        {"a line with the wrist through straight", kWristDown, Line(kWristUp, 50), false,
         errors::kArmAngleAtAxis3, 5},
        // Its wrist centre would pass beyond the stretched arm's reach.
        {"a line that turns R and B about the straight wrist", kWristTurnedA,
         Line(kWristTurnedB, 50), false, errors::kOutsideCartesianWorkspace, 0},
        // Its wrist passes within 3 degrees of straight.
        {"a line past the base in front of it", kBaseLeft2, Line(kBaseRight2, 50), false,
         errors::kArmAngleAtAxis3, 5},
        {"a circle that turns S alone", kTurnedLeft, circle, true, 0, 0},
        // Refused with 913 once: its start pose had lost S's turn, S to jump to it.
        {"a line from the downward tool turned by S", kDownTurned, LineAt(kDownOut, 5), true, 0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandAt(c.from);
        const Run run = Execute(c.move);
        EXPECT_EQ(Judge(c.from, c.move, run), "");
        EXPECT_EQ(run.accepted, c.accepted)
            << (run.reports.empty() ? 0 : int(run.reports[0].code)) << " axis "
            << (run.reports.empty() ? 0 : int(run.reports[0].axis));
        if (!c.accepted && !run.reports.empty()) {
            EXPECT_EQ(int(run.reports[0].code), c.code);
            EXPECT_EQ(int(run.reports[0].axis), c.axis);
        }
    }
}

// A joint move may end where the tool point lies below the workspace; a
// straight line from there that only comes back into it runs, one that
// goes on out of it is refused before anything moves.
TEST_F(PathMoves, ALineFromBelowTheWorkspaceMayComeBackIntoIt)
{
    // The tool point 36 mm below the floor of the workspace, and 40 mm
    // higher and 40 mm further out, inside.
    const Counts below = {24081, 53596, 79825, -2772, -44359, -45388};
    const Counts inside = {25209, 58905, 82904, -2894, -49710, -46198};
    ASSERT_FALSE(Arm().InsideBounds(ToolPoint(below)));
    ASSERT_TRUE(Arm().InsideBounds(ToolPoint(inside)));
    for (const int speed : {5, 50, 100}) {
        SCOPED_TRACE(speed);
        StandAt(below);
        const Run run = Execute(Line(inside, speed));
        EXPECT_TRUE(run.accepted) << (run.reports.empty() ? 0 : int(run.reports[0].code));
        EXPECT_EQ(Judge(below, Line(inside, speed), run), "");
    }
    // Back out of the workspace to where it stood: refused at the target.
    StandAt(inside);
    const Run out = Execute(Line(below, 50));
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(Judge(inside, Line(below, 50), out), "");
}

// The circle about the base ends on the taught encoders with S alone turned.
TEST_F(PathMoves, ACircleAboutTheBaseTurnsSAlone)
{
    StandAt(kTurnedLeft);
    Move m;
    m.kind = Move::Circle;
    m.target = kTurnedRight;
    m.via = kOverBase;
    m.speed = 50;
    const Run run = Execute(m);
    ASSERT_TRUE(run.accepted);
    for (const Counts &c : run.setPoints)
        for (int i = 1; i < 6; ++i)
            EXPECT_NEAR(c[i], kTurnedLeft[i], 2) << "axis " << i + 1;
    EXPECT_EQ(run.setPoints.back(), kTurnedRight);
}

// Moves the randomized runs found breaking a rule, kept as they were found.
TEST_F(PathMoves, MovesTheRandomRunsFound)
{
    auto circle = [](Counts target, Counts via, int speed, bool mmPerSecond, bool time) {
        Move m;
        m.kind = Move::Circle;
        m.target = target;
        m.via = via;
        m.speed = speed;
        m.linearSpeed = mmPerSecond;
        m.time = time;
        return m;
    };
    auto line = [](Counts target) {
        Move m;
        m.kind = Move::Line;
        m.target = target;
        return m;
    };
    auto atPercent = [](Move m, int percent) {
        m.speed = percent;
        return m;
    };
    auto timed = [](Move m, int milliseconds) {
        m.time = true;
        m.speed = milliseconds;
        return m;
    };
    struct Case
    {
        const char *what;
        Counts from;
        Move move;
        bool runs = false; // it must run to its end
    };
    const Case cases[] = {
        // The circle ended in the other elbow than the one it was taught in.
        {"seed 1 move 1043",
         {-116646, 14743, 3488, -28750, 52352, 168263},
         circle({-99962, 3894, 2202, -16281, 57574, 177201},
                {-114597, 8626, 6726, -22537, 58905, 182971}, 52, true, false)},
        // Its last tick turned S 150,000 counts to a target outside R's limits;
        // with the wrist nearly straight at the start, its roll then
        // accelerated at 2.5 times its top acceleration.
        {"seed 1 move 1777",
         {16112, 33913, 165777, -89928, -341, -20550},
         circle({110677, 32127, 174520, -12101, -39210, -4416},
                {65862, 35605, 175871, -45334, -21635, -17906}, 75, false, false)},
        {"seed 1 move 14135",
         {100321, -21377, -58144, -49404, 14817, 132628},
         circle({92066, -22458, -60447, -53617, 16155, 150783},
                {99325, -18073, -55376, -49046, 17821, 135301}, 23, false, false)},
        // From a pose a joint move left outside the workspace, a line and a
        // circle accepted as coming back into it were stopped at their first
        // tick: the tick measured the way back from the set-point's whole
        // counts, whose rounding lies further off the path than the slow
        // start comes in a tick.
        {"seed 20261214 case 452",
         {-3436, 58604, 25507, 88726, 22865, -109943},
         timed(line({-7808, 68586, 5189, 81140, 24269, -118357}), 16844),
         true},
        {"seed 20261214 case 966",
         {-51683, 95378, -50808, -85888, -13381, -197000},
         timed(circle({-66496, 84491, -71753, -82919, -4835, -197000},
                      {-66177, 87087, -68584, -82109, -7233, -191626}, 0, false, false),
               15260),
         true},
        // A line that starts with the wrist half a millimetre off S's axis:
        // S would have to turn faster than any slowing brings within its top
        // speed, so the line is refused naming S.
        {"seed 101 case 388074 move 2",
         {-36691, 13238, 111567, 23175, 48433, -145790},
         atPercent(line({-15356, 2321, 91336, 21416, 48825, -150471}), 90)},
        // Accepted, though U accelerated at 189,990 counts/s2 into its
        // taught counts, 5.5 % past its top: the plan's walk ended on the
        // taught joints' counts, one off.
        {"seed 101 case 403763 move 1",
         {-19586, 21752, -25073, 64426, -28586, -132744},
         circle({-3924, 27831, -47, 62468, -30904, -120512},
                {-7018, 23303, -18520, 61471, -31129, -124154}, 96, false, false),
         true},
        // A circle whose via lies opposite its start was refused as having
        // no circle through its three points.
        {"seed 101 case 698143 move 2",
         {-13936, 110373, 54605, -50955, 44654, 6409},
         timed(circle({-19334, 108443, 42446, -48233, 37842, 29367},
                      {-9490, 104311, 44363, -54217, 39826, 29677}, 0, false, false),
               5619),
         true},
        // A line whose taught end has the elbow folded back, past the inner
        // edge of the wrist centre's reach: refused as out of the workspace
        // where the joints meet that edge, rightly.
        {"seed 101 case 59769 move 1",
         {97329, 45377, 126104, 40849, 56564, 167618},
         timed(line({89170, 32543, 148062, 56595, 56974, 162204}), 9961)},
        // A line that starts with the wrist over S's axis: refused naming S,
        // which at 88 % would need four times its top speed.
        {"seed 101 case 707635 move 0",
         {45919, -17230, 126032, -556, 39546, -83740},
         atPercent(line({49951, -11342, 139237, 14698, 34772, -87161}), 88)},
        // A circle whose elbow came to half a turn, folded back, and its
        // counts' rounding 0.00002 rad past it: the sign of the elbow's
        // angle flips there without passing the stretched elbow.
        {"seed 101 case 705822 move 0",
         {62331, 31201, 125760, -7773, 3981, -156776},
         circle({61188, 21927, 148001, 222, 7010, -162431},
                {60420, 29025, 139446, -2183, 3101, -160160}, 49, false, false),
         true},
        // A line a few counts long, where a stop left the arm just short of
        // the target: its shortest time came to 0 ms, and a percentage of
        // it was refused as a move of no duration (586).
        {"seed 1003 case 92 line 0, run again",
         {-23464, 28275, -66796, -14278, -50713, 36680},
         atPercent(line({-23463, 28274, -66794, -14281, -50713, 36677}), 55),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandAt(c.from);
        const Run run = Execute(c.move);
        EXPECT_EQ(Judge(c.from, c.move, run), "");
        if (c.runs) {
            EXPECT_EQ(run.setPoints.back(), c.move.target);
        }
    }
}

// A straight line of a few counts at a path speed the arm can make runs and
// ends on its target: too short to reach the speed at the arm's top
// acceleration, it takes the shortest time the arm allows it. A path speed
// above the arm's top one is refused on a short line as on a long one.
TEST_F(PathMoves, ShortLinesRunAtAnyPathSpeedTheArmCanMake)
{
    // Steps of S, L and U alone and of all six axes at once, each too short
    // at its speed for the arm's acceleration or the planner's millisecond
    // (the longer ones at 1 and 10 mm/s are not).
    const Counts from = {-23464, 28275, -66796, -14278, -50713, 36680};
    const std::array<int, 6> steps[] = {
        {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {1, -1, 1, -1, 1, -1}};
    struct Row
    {
        int mmPerSecond;
        int longest, longestOfAll; // [counts] of one axis's step, of all six's
    };
    const Row rows[] = {{1, 1, 0}, {10, 100, 30}, {50, 100, 100}, {90, 100, 100}};
    for (const Row &row : rows)
        for (const std::array<int, 6> &step : steps)
            for (const int counts : {1, 3, 10, 30, 100}) {
                const bool all = step[5] != 0;
                if (counts > (all ? row.longestOfAll : row.longest))
                    continue;
                Counts target = from;
                for (int i = 0; i < 6; ++i)
                    target[i] += step[i] * counts;
                const Move m = LineAt(target, row.mmPerSecond);
                SCOPED_TRACE(Describe(from, m));
                StandAt(from);
                const Run run = Execute(m);
                EXPECT_TRUE(run.accepted)
                    << "refused with " << (run.reports.empty() ? 0 : int(run.reports[0].code));
                EXPECT_EQ(Judge(from, m, run), "");
                EXPECT_EQ(run.setPoints.back(), target);
            }
    // 100 mm/s asks more than 0.2 m/s at the profile's top pace; 20,000
    // counts of S are a line of about 190 mm.
    for (const int counts : {10, 100, 20000})
        for (const int mmPerSecond : {100, 1000}) {
            Counts target = from;
            target[0] += counts;
            const Move m = LineAt(target, mmPerSecond);
            SCOPED_TRACE(Describe(from, m));
            StandAt(from);
            const Run run = Execute(m);
            EXPECT_FALSE(run.accepted);
            ASSERT_EQ(run.reports.size(), 1u);
            EXPECT_EQ(int(run.reports[0].code), errors::kExcessiveSpeed);
            EXPECT_EQ(Judge(from, m, run), "");
        }
}

// A line refused for its path speed is refused again, with a word, each time
// it is asked for; the path speed set for it stays until changed.
TEST_F(PathMoves, EveryRefusedLineIsReported)
{
    StandAt(kBaseLeft2);
    const Counts raised = {-65000, -20000, 20000, 0, -48000, 0};
    ASSERT_TRUE(TeachEncoders(1, raised));
    ASSERT_EQ(SpeedLin('A', 5000), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Reports().clear();
        EXPECT_EQ(MoveLinear("LDRXA", 1, nullptr, 0), 0);
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(int(Reports()[0].code), errors::kExcessiveSpeed);
        EXPECT_EQ(motion.GetStatusA(), MOVE_IDLE);
    }
    // The line itself runs at a speed the arm can make.
    EXPECT_EQ(Check(LineAt(raised, 100)), "");
}

// The shipped rotary table and linear track on axes 7 and 8.
class PeripheralMoves : public MoveTruth
{
protected:
    void SetUp() override
    {
        MoveTruth::SetUp();
        SetUpPeripherals();
    }

    static Move Peripherals(Move::Group group, const Counts &arm, const Periph &p, int speed,
                            bool time)
    {
        Move m;
        m.group = group;
        m.target = arm;
        m.periph = p;
        m.speed = speed;
        m.time = time;
        return m;
    }
};

// Cases the randomized runs found: a refusal just after the table and track
// arrived set them back by the last step; a refusal of a peripheral target
// named its axis by its place in the group (1 for axis 7). And a combined
// move too fast for the track started the arm before it was refused.
TEST_F(PeripheralMoves, RefusedMovesLeaveBothGroupsWhereTheyStand)
{
    const Counts arm = {-122903, 48374, 135524, -76158, 42828, -10178};
    const Counts armFar = {-8525, 97754, 90481, 30334, -18983, -134881};
    StandAt(arm);
    StandAt(Periph{0, 600000});
    struct Case
    {
        const char *what;
        Move move;
        bool accepted;
        int code; // of a refusal
        int axis;
    };
    const Case cases[] = {
        {"the table and track alone",
         Peripherals(Move::Peripherals, arm, {34211, 557366}, 60, false), true, 0, 0},
        {"both, in a time too short for the arm",
         Peripherals(Move::Both, armFar, {779081, 725306}, 300, true), false,
         errors::kInvalidTimeDuration, 0},
        {"both, the track beyond its limit",
         Peripherals(Move::Both, armFar, {34211, periphHigh[1] + 1000}, 50, false), false,
         errors::kOutsideEncoderWorkspace, 8},
        {"the track alone beyond its limit",
         Peripherals(Move::Peripherals, arm, {34211, periphHigh[1] + 1000}, 50, false), false,
         errors::kOutsideEncoderWorkspace, 8},
        {"the table alone below its limit",
         Peripherals(Move::Peripherals, arm, {periphLow[0] - 1, 557366}, 50, false), false,
         errors::kOutsideEncoderWorkspace, 7},
        // The arm could make it in the time given; the track could not.
        {"both, in a time too short for the track",
         Peripherals(Move::Both, {-122000, 48374, 135524, -76158, 42828, -10178},
                     {34211, periphHigh[1] - 1000}, 1000, true),
         false, errors::kInvalidTimeDuration, 0},
        {"both, within the limits", Peripherals(Move::Both, armFar, {-98870, 604257}, 50, false),
         true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Counts from = Here();
        const Run run = Execute(c.move);
        EXPECT_EQ(Judge(from, c.move, run), "");
        EXPECT_EQ(run.accepted, c.accepted);
        if (!c.accepted && !run.reports.empty()) {
            EXPECT_EQ(int(run.reports[0].code), c.code);
            EXPECT_EQ(int(run.reports[0].axis), c.axis);
        }
    }
}

// Found by the randomized runs: a combined move at 92 % was refused for a
// time too short, though no time was given. Both groups took the duration of
// the asked speed, which here was shorter than the table and track's at full
// speed, where their acceleration bound holds them.
TEST_F(PeripheralMoves, ACombinedMoveAtASpeedIsNotRefusedForItsTime)
{
    StandAt(Counts{-88462, -24461, 95215, -38059, -22431, -1648});
    StandAt(Periph{11778, 56626});
    const Move m = Peripherals(Move::Both, {-122991, 9598, 155422, -6112, -29136, -68361},
                               {22357, 0}, 92, false);
    EXPECT_EQ(Check(m), "");
}

} // namespace
} // namespace truth
