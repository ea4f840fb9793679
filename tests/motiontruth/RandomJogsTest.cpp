// Seeded random jogs of the shipped arm, run tick by tick in the driver's
// simulation, held with the dead-man refresh of a held button (now and then
// late, past the countdown) or pressed briefly, stopped by F9, pressed again
// soon after their release: Cartesian jogs from random poses inside its
// workspace, and every jog kind (each joint, each Cartesian direction and
// turn) at every speed from poses near the limits and the singular
// positions. Every set-point keeps each axis within its limits, top speed
// and acceleration, every stop is at once or a ramp, a jog from inside the
// Cartesian workspace stays inside, and the jog goes the way and at the pace
// asked.
// KESTRANE_TEST_SEED, KESTRANE_TEST_CASES and KESTRANE_TEST_FIRST_CASE choose
// other jogs.
#include "MoveTruth.h"

#include "../common/RandomCases.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace truth {
namespace {

class RandomJogs : public MoveTruth
{
protected:
    // What the random jogs of a test are drawn from, and how long each is held.
    struct JogDraw
    {
        int32_t margin;     // a pose keeps a margin-th of each axis's range from its limits
        bool straightWrist; // every pose with B on count 0
        int lastDirection;  // the Cartesian directions 0 to this
        int slowest;        // [percent] the slowest speed, either way
        int ticks;          // held at most this long, then released
        bool sayResult;     // a failed jog names its last held tick's result
    };

    // What a held jog did: the set-points of every tick, from where it stood.
    struct Jog
    {
        std::vector<Counts> setPoints;
        int started = 0;     // what the first press answered
        uint16_t result = 0; // the last held tick's
        int16_t axis = 0;    // and the axis it names
        // The set-point before each press, and before each stop, which
        // the counts the arm holds after the stop follow.
        std::vector<size_t> presses, stops;
    };

    // cases.count jogs of the draw, each from a random pose inside the
    // Cartesian bounds, held with the window's repeat every 100 ticks, then
    // released and ramped down: judge(bounds, from, direction, percent, jog)
    // gives its faults, a line each, and up to ten jogs with faults fail the
    // test with them and how to replay it.
    template <typename Judge>
    void JogAtRandom(const RandomCases &cases, const JogDraw &draw, Judge judge)
    {
        const AxisBounds bounds = Bounds();
        int failures = 0;
        for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n) {
            std::mt19937 rng = cases.CaseEngine(n);
            Counts from{};
            for (bool inside = false; !inside;) {
                for (int i = 0; i < 6; ++i) {
                    const int32_t margin =
                        (bounds.high.values[i] - bounds.low.values[i]) / draw.margin;
                    from[i] = std::uniform_int_distribution<int32_t>(
                        bounds.low.values[i] + margin, bounds.high.values[i] - margin)(rng);
                }
                if (draw.straightWrist)
                    from[4] = 0;
                inside = Arm().InsideBounds(ToolPoint(from));
            }
            StandAt(from);
            const uint8_t direction =
                uint8_t(std::uniform_int_distribution<int>(0, draw.lastDirection)(rng));
            int percent = std::uniform_int_distribution<int>(draw.slowest, 100)(rng);
            if (std::bernoulli_distribution(0.5)(rng))
                percent = -percent;
            Jog jog;
            ASSERT_NO_FATAL_FAILURE(Hold(direction, percent, draw.ticks, jog));
            const std::string faults = judge(bounds, from, direction, percent, jog);
            if (!faults.empty()) {
                ++failures;
                ADD_FAILURE() << cases.ReplayCase(n) << " jog from" << Describe(from)
                              << " in direction " << int(direction) << " at " << percent
                              << (draw.sayResult ? " %, result " + std::to_string(jog.result)
                                                 : std::string(" %"))
                              << ":\n"
                              << faults;
            }
            Lock lock(driver::bridge::MotionMutex());
            motion.ResetGroupA();
        }
    }

    static void Hold(uint8_t direction, int percent, int ticks, Jog &jog)
    {
        ASSERT_EQ(EnterManual(1), 1);
        jog.started = MoveManual(direction, percent);
        jog.setPoints = {Here()};
        for (int k = 0; k < ticks; ++k) {
            if (k % 100 == 99)
                MoveManual(direction, percent);
            Lock lock(driver::bridge::MotionMutex());
            jog.result = driver::bridge::ProcessMotionTick();
            jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
            jog.axis = motion.m_sImpactAxis;
            if (jog.result != 0 || motion.GetStatusA() == MOVE_IDLE)
                break;
        }
        jog.presses = {0};
        bool moving = false;
        {
            Lock lock(driver::bridge::MotionMutex());
            moving = motion.GetStatusA() != MOVE_IDLE;
        }
        CloseManual();
        {
            // The release stops the arm at once: the counts it holds.
            Lock lock(driver::bridge::MotionMutex());
            if (moving && motion.GetStatusA() == MOVE_IDLE) {
                jog.stops.push_back(jog.setPoints.size() - 1);
                jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
            }
        }
        for (int k = 0; k < 40; ++k) {
            Lock lock(driver::bridge::MotionMutex());
            driver::bridge::ProcessMotionTick();
            jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
        }
    }

    // Every axis within its top acceleration, but at a stop: that is judged
    // as a stop (at once, or ramped down), each press from where the stop
    // before left the arm; and once inside the Cartesian workspace, the
    // tool stays inside.
    static void JudgeMotion(const Jog &jog, std::ostringstream &faults)
    {
        const ArmModel &arm = Arm();
        const std::vector<Counts> &p = jog.setPoints;
        size_t from = 0;
        for (size_t n = 0; n <= jog.stops.size(); ++n) {
            const size_t to = n < jog.stops.size() ? jog.stops[n] : p.size() - 1;
            MoveTruth::JudgeAccelerations(std::vector<Counts>(p.begin() + long(from),
                                                              p.begin() + long(to) + 1),
                                          faults);
            if (n == jog.stops.size())
                break;
            // The stop's ramp lasts until the next press, if one comes.
            size_t end = p.size() - 1;
            for (const size_t press : jog.presses)
                if (press > to)
                    end = std::min(end, press);
            if (n + 1 < jog.stops.size())
                end = std::min(end, jog.stops[n + 1]);
            MoveTruth::JudgeStopRamp(p, to, end, faults);
            from = to + 1;
        }
        // A press that starts inside the Cartesian workspace keeps the tool
        // inside. One from outside jogs freely: coming in through a corner
        // of the workspace narrower than its stop, it may leave again.
        bool inside = false;
        for (size_t k = 0; k < p.size() && faults.tellp() < 400; ++k) {
            const double out = arm.OutsideBounds(arm.Tool(p[k]).p);
            if (std::find(jog.presses.begin(), jog.presses.end(), k) != jog.presses.end())
                inside = out == 0;
            else if (inside && out > kPathTolerance * 1000) {
                faults << "tick " << k << " the tool point " << out
                       << " mm outside the Cartesian workspace\n";
                break;
            }
        }
    }

    // Tick k's set-points: each axis within its top speed from the tick
    // before and, with limits, inside its limits.
    static void JudgeJogTick(const AxisBounds &b, const std::vector<Counts> &setPoints, size_t k,
                             bool limits, std::ostringstream &faults)
    {
        for (int i = 0; i < 6; ++i) {
            const double perSecond =
                std::floor(std::fabs(double(setPoints[k][i]) - setPoints[k - 1][i]) / b.tick + 0.5);
            if (perSecond > b.top.values[i])
                faults << "tick " << k << " axis " << i + 1 << " at " << perSecond
                       << " counts/s, top speed " << b.top.values[i] << "\n";
            if (limits && (setPoints[k][i] > b.high.values[i] || setPoints[k][i] < b.low.values[i]))
                faults << "tick " << k << " axis " << i + 1 << " at " << setPoints[k][i]
                       << " outside its limits\n";
        }
    }
};

// One jog of any kind, speed and hold, judged with the arm's own kinematics.
class EveryJog : public RandomJogs
{
protected:
    // A jog reaches its pace in this ramp and cruises at the velocity it
    // asks per ramp: 30 mm/s of the jog speed file is 100 mm/s. [s]
    static constexpr double kRamp = 0.3;

    struct Draw
    {
        bool cartesian = false;
        uint8_t axis = 0; // joint S..T, or X Y Z and the turns about them
        int percent = 0;
        int pressTicks = 0; // released after so long, a repeat every 300 ms
        Counts from{};
        // The window's repeats every so many ticks (0: 300 ms); late ones
        // come after the dead-man countdown ran out, while the jog ramps down.
        int repeat = 0;
        int f9 = -1; // the tick of the hold at which F9 stops the arm; the repeats go on
        // Pressed again so many ticks after the release (-1: not), a jog of
        // its own held so long.
        int again = -1;
        bool cartesian2 = false;
        uint8_t axis2 = 0;
        int percent2 = 0, pressTicks2 = 0;
    };

    // A pose near a limit of the axis jogged, or near a singular position,
    // or anywhere; a Cartesian jog starts inside the workspace.
    Draw DrawJog(std::mt19937 &rng) const
    {
        const ArmModel &arm = Arm();
        Draw d;
        d.cartesian = std::bernoulli_distribution(0.5)(rng);
        d.axis = uint8_t(std::uniform_int_distribution<int>(0, 5)(rng));
        static const int kLevels[] = {1, 33, 66, 100}; // the jog window's speeds
        d.percent = std::bernoulli_distribution(0.5)(rng)
                        ? kLevels[std::uniform_int_distribution<int>(0, 3)(rng)]
                        : std::uniform_int_distribution<int>(1, 100)(rng);
        if (std::bernoulli_distribution(0.5)(rng))
            d.percent = -d.percent;
        // Held up to six seconds, or a brief press.
        d.pressTicks = std::bernoulli_distribution(0.7)(rng)
                           ? std::uniform_int_distribution<int>(30, 360)(rng)
                           : std::uniform_int_distribution<int>(1, 12)(rng);
        const int near = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            for (int i = 0; i < 6; ++i)
                d.from[i] = std::uniform_int_distribution<int32_t>(arm.low[i], arm.high[i])(rng);
            if (near == 0) { // an axis a little short of the limit it heads for
                const int i = d.cartesian ? std::uniform_int_distribution<int>(0, 5)(rng) : d.axis;
                const int32_t gap =
                    std::uniform_int_distribution<int32_t>(0, (arm.high[i] - arm.low[i]) / 50)(rng);
                d.from[i] = d.percent > 0 ? arm.high[i] - gap : arm.low[i] + gap;
            } else if (near == 1) { // the wrist nearly or exactly straight
                d.from[4] = std::uniform_int_distribution<int32_t>(
                    -int32_t(arm.singularity * 2 * arm.perRadian[4]),
                    int32_t(arm.singularity * 2 * arm.perRadian[4]))(rng);
                if (std::bernoulli_distribution(0.3)(rng))
                    d.from[4] = 0;
            } else if (near == 2) { // the elbow nearly stretched
                d.from[2] = std::uniform_int_distribution<int32_t>(
                    -int32_t(arm.singularity * 2 * arm.perRadian[2]),
                    int32_t(arm.singularity * 2 * arm.perRadian[2]))(rng);
            }
            if (!d.cartesian || arm.InsideBounds(arm.Tool(d.from).p))
                break;
        }
        // Now and then the window's repeats come late, the hold is stopped
        // by F9, or the jog is pressed again soon after its release.
        if (std::bernoulli_distribution(0.3)(rng)) {
            d.repeat = std::uniform_int_distribution<int>(250, 340)(rng);
            d.pressTicks = std::uniform_int_distribution<int>(30, 800)(rng);
        }
        if (std::bernoulli_distribution(0.2)(rng))
            d.f9 = std::uniform_int_distribution<int>(0, std::max(0, d.pressTicks - 1))(rng);
        if (std::bernoulli_distribution(0.3)(rng)) {
            d.again = std::uniform_int_distribution<int>(0, 20)(rng);
            d.cartesian2 = std::bernoulli_distribution(0.5)(rng);
            d.axis2 = std::bernoulli_distribution(0.5)(rng)
                          ? d.axis
                          : uint8_t(std::uniform_int_distribution<int>(0, 5)(rng));
            d.percent2 = std::uniform_int_distribution<int>(1, 100)(rng);
            if (std::bernoulli_distribution(0.5)(rng))
                d.percent2 = -d.percent2;
            d.pressTicks2 = std::uniform_int_distribution<int>(1, 120)(rng);
        }
        return d;
    }

    // One press: held with the window's repeat, F9 at tick `f9` of the
    // hold, then released. A call that stops the arm (F9, the release, a
    // refusal whose action stops it) adds the counts the arm holds right
    // after it, and the index of the set-point before it to jog.stops; one
    // that starts it, that set-point to jog.presses.
    static void Press(bool cartesian, uint8_t axis, int percent, int ticks, int repeat, int f9,
                      Jog &jog)
    {
        // F9 is a stop whatever the arm does after it.
        const auto watched = [&](auto call, bool stop = false) {
            bool moving = false;
            {
                Lock lock(driver::bridge::MotionMutex());
                moving = motion.GetStatusA() != MOVE_IDLE;
            }
            const int r = call();
            Lock lock(driver::bridge::MotionMutex());
            const bool now = motion.GetStatusA() != MOVE_IDLE;
            if (stop || (moving && !now)) {
                jog.stops.push_back(jog.setPoints.size() - 1);
                if (!now)
                    jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
            } else if (!moving && now) {
                jog.presses.push_back(jog.setPoints.size() - 1);
            }
            return r;
        };
        // A press while the arm still ramps down may be refused: the window
        // goes on as it does.
        const bool first = jog.presses.empty();
        jog.presses.push_back(jog.setPoints.size() - 1);
        if (watched([&] { return EnterManual(cartesian ? 1 : 0); }) != 1 && first)
            ADD_FAILURE() << "the first press was refused";
        const int started = watched([&] { return MoveManual(axis, percent); });
        if (first)
            jog.started = started;
        for (int k = 0; k < ticks; ++k) {
            if (k % repeat == repeat - 1)
                watched([&] { return MoveManual(axis, percent); });
            {
                Lock lock(driver::bridge::MotionMutex());
                const uint16_t r = driver::bridge::ProcessMotionTick();
                jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
                if (r != 0 && first)
                    jog.result = r;
            }
            if (k == f9 && watched([] { return Stop('&', false); }, true) != 1)
                ADD_FAILURE() << "F9 was refused";
        }
        // A jog that its own stop already ramps down (at a limit, or its
        // dead-man run out) ramps on: the rules of every tick judge it.
        watched([] { return CloseManual(); });
    }

    // Press, hold with the window's repeat, release; now and then press
    // again; tick on until the arm stands, and some more.
    static void Play(const Draw &d, Jog &jog)
    {
        jog.setPoints = {Here()};
        const int every = int(0.3 / Arm().tick);
        ASSERT_NO_FATAL_FAILURE(Press(d.cartesian, d.axis, d.percent, d.pressTicks,
                                      d.repeat > 0 ? d.repeat : every, d.f9, jog));
        if (d.again >= 0) {
            MoveTruth::Run run;
            TickOn(run, d.again);
            jog.setPoints.insert(jog.setPoints.end(), run.setPoints.begin(), run.setPoints.end());
            ASSERT_NO_FATAL_FAILURE(
                Press(d.cartesian2, d.axis2, d.percent2, d.pressTicks2, every, -1, jog));
        }
        for (int k = 0; k < 200; ++k) {
            Lock lock(driver::bridge::MotionMutex());
            if (motion.GetStatusA() == MOVE_IDLE)
                break;
            driver::bridge::ProcessMotionTick();
            jog.setPoints.push_back(CountsOf(motion.m_encSetPoint));
        }
        MoveTruth::Run after;
        TickOn(after, 30);
        jog.setPoints.insert(jog.setPoints.end(), after.setPoints.begin(), after.setPoints.end());
    }

    // The rules of every tick, and the way and pace of the jog.
    static std::string Judge(const Draw &d, const Jog &jog)
    {
        const ArmModel &arm = Arm();
        std::ostringstream faults;
        const std::vector<Counts> &p = jog.setPoints;
        for (size_t k = 1; k < p.size() && faults.tellp() < 400; ++k)
            for (int i = 0; i < 6; ++i) {
                const bool beyond = p[k][i] > arm.high[i] || p[k][i] < arm.low[i];
                // An axis standing beyond its limit may only come back.
                const bool further = std::abs(p[k][i] - (arm.high[i] + arm.low[i]) / 2)
                                     > std::abs(p[k - 1][i] - (arm.high[i] + arm.low[i]) / 2);
                if (beyond && further)
                    faults << "tick " << k << " axis " << i + 1 << " at " << p[k][i]
                           << " beyond its limit\n";
                if (std::fabs(double(p[k][i]) - p[k - 1][i]) / arm.tick
                    > arm.topSpeed[i] + 0.5 / arm.tick)
                    faults << "tick " << k << " axis " << i + 1 << " above its top speed\n";
            }
        JudgeMotion(jog, faults);
        {
            Lock lock(driver::bridge::MotionMutex());
            if (motion.GetStatusA() != MOVE_IDLE)
                faults << "the arm did not come to rest\n";
        }
        for (size_t k = p.size() - 30; k < p.size(); ++k)
            if (p[k] != p.back()) {
                faults << "still moving at tick " << k << "\n";
                break;
            }
        // The way and pace of the first press, up to its first stop.
        size_t firstEnd = jog.stops.empty() ? p.size() - 1 : jog.stops.front();
        for (const size_t press : jog.presses)
            if (press > 0)
                firstEnd = std::min(firstEnd, press);
        const double pace = std::max(std::abs(d.percent), 5) / 100.0;
        const Pose start = arm.Tool(d.from);
        for (size_t k = 1; k <= firstEnd && faults.tellp() < 400; ++k) {
            if (!d.cartesian) {
                for (int i = 0; i < 6; ++i)
                    if (i != d.axis && p[k][i] != d.from[i])
                        faults << "tick " << k << " a jog of axis " << d.axis + 1 << " moved axis "
                               << i + 1 << "\n";
                const double top =
                    pace * std::abs(d.percent > 0 ? arm.manualUp[d.axis] : arm.manualDown[d.axis])
                    / 1000 * arm.perRadian[d.axis] / kRamp; // [counts/s]
                if (std::abs(p[k][d.axis] - p[k - 1][d.axis]) > top * arm.tick + 1)
                    faults << "tick " << k << " axis " << d.axis + 1 << " jogged at "
                           << std::abs(p[k][d.axis] - p[k - 1][d.axis]) / arm.tick
                           << " counts/s, asked " << top << "\n";
                if ((p[k][d.axis] - p[k - 1][d.axis]) * d.percent < 0)
                    faults << "tick " << k << " the jog went back\n";
                continue;
            }
            const Pose now = arm.Tool(p[k]);
            if (d.axis < 3) {
                // Along the direction, the tool keeping its orientation.
                Vec3 unit;
                (d.axis == 0 ? unit.x : d.axis == 1 ? unit.y : unit.z) = d.percent > 0 ? 1 : -1;
                const Vec3 off = now.p - start.p;
                const double along = off.dot(unit);
                if ((off - unit * along).norm() > kPathTolerance || along < -kPathTolerance)
                    faults << "tick " << k << " the tool point left the jog's way by "
                           << (off - unit * along).norm() * 1000 << " mm, " << along * 1000
                           << " mm along it\n";
                if (TurnBetween(now.r, start.r) > kTurnTolerance)
                    faults << "tick " << k << " the tool turned " << TurnBetween(now.r, start.r)
                           << " rad in a jog along "
                           << "XYZ"[d.axis] << "\n";
                if (k >= 4) {
                    // Over four ticks, the rounding of the counts spread thin.
                    const double speed = (now.p - arm.Tool(p[k - 4]).p).norm() / (4 * arm.tick);
                    const double asked = pace * arm.cartesianJog / 1000 / kRamp;
                    if (speed > asked * 1.02 + 2 * kPathTolerance / (4 * arm.tick))
                        faults << "tick " << k << " the tool went " << speed * 1000
                               << " mm/s, asked " << asked * 1000 << "\n";
                }
            } else {
                // A turn about the world's axis through the tool point.
                if ((now.p - start.p).norm() > kPathTolerance)
                    faults << "tick " << k << " a turn moved the tool point "
                           << (now.p - start.p).norm() * 1000 << " mm\n";
                // The angle turned is free: the orientation of the asked turn
                // nearest the tool's. The angle read back from the pose is no
                // measure of it: toward a quarter turn of roll a hair of the
                // tool's turn shifts pitch and yaw together by many times
                // more. The two orientations' trace is c0 + c1 cos t + c2 sin t
                // in the angle t turned, so three angles give its top.
                const std::array<double, 3> a = ToEuler(start.r), b = ToEuler(now.r);
                const auto turnedBy = [&](double t) {
                    std::array<double, 3> expected = a;
                    expected[d.axis - 3] = t;
                    return FromEuler(expected[0], expected[1], expected[2]);
                };
                const auto trace = [&](double t) {
                    const Rot r = turnedBy(t);
                    double sum = 0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            sum += r.m[i][j] * now.r.m[i][j];
                    return sum;
                };
                const double t0 = trace(0), tQuarter = trace(M_PI / 2), tHalf = trace(M_PI);
                const double nearest = std::atan2(tQuarter - (t0 + tHalf) / 2, (t0 - tHalf) / 2);
                // Where roll nears a quarter turn the three angles lose their
                // meaning: that pose is not judged by them. At the straight
                // wrist a turn about Z becomes a turn of the tool axis T.
                if (std::fabs(std::cos(a[1])) > 0.05 && std::fabs(std::cos(b[1])) > 0.05
                    && !(d.axis == 5 && std::fabs(arm.Joints(d.from)[4]) <= 0.001)) {
                    const double off = TurnBetween(now.r, turnedBy(nearest));
                    if (off > kTurnTolerance)
                        faults << "tick " << k << " the tool turned " << off
                               << " rad off the turn asked\n";
                }
            }
        }
        return faults.str();
    }
};

TEST_F(EveryJog, KeepsTheRules)
{
    const RandomCases cases(85, 300);
    int failures = 0, moved = 0, ran = 0;
    for (int n = cases.first; n < cases.first + cases.count && failures < 10; ++n, ++ran) {
        std::mt19937 rng = cases.CaseEngine(n);
        const Draw d = DrawJog(rng);
        StandAt(d.from);
        Jog jog;
        ASSERT_NO_FATAL_FAILURE(Play(d, jog));
        moved += jog.setPoints.back() != d.from;
        const std::string faults = Judge(d, jog);
        if (!faults.empty()) {
            ++failures;
            ADD_FAILURE() << cases.ReplayCase(n) << ": " << (d.cartesian ? "Cartesian" : "joint")
                          << " jog of axis " << int(d.axis) << " at " << d.percent << " % for "
                          << d.pressTicks << " ticks from" << Describe(d.from) << ", result "
                          << jog.result << ":\n"
                          << faults;
        }
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
    std::printf("%d jogs, %d of them moved (%s)\n", ran, moved, cases.Replay().c_str());
    // A run whose jogs were all refused would check nothing.
    if (ran >= 40) {
        EXPECT_GT(moved, ran / 3);
    }
}

// Jogs the runs above found breaking a rule, kept as they were found: along X
// from the exactly straight wrist the tool turned 0.15 degrees while it waited
// for the roll.
TEST_F(EveryJog, JogsTheRunsFound)
{
    struct Case
    {
        const char *what;
        Draw draw;
    };
    const Case cases[] = {
        {"seed 31337 case 13832", {true, 0, 62, 192, {-56037, 4379, 123051, 32238, 0, -114055}}},
        {"seed 31337 case 16670", {true, 0, -100, 58, {-21724, 42879, 151457, 27918, 0, -190347}}},
        // A turn about X near a quarter turn of roll, through the straight
        // wrist: the roll swung over with the tool standing still to a few
        // counts, which the angles read back from the pose magnified twelve
        // times into 0.0024 rad of pitch and yaw.
        {"seed 202 case 315388",
         {true, 3, -100, 128, {109087, 110048, -106029, -47582, -228, -160488}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StandAt(c.draw.from);
        Jog jog;
        ASSERT_NO_FATAL_FAILURE(Play(c.draw, jog));
        EXPECT_EQ(Judge(c.draw, jog), "");
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
}

// Cartesian jogs the runs above found playing their even pace whatever the
// joints needed: near the straight wrist or the stretched elbow an axis
// accelerated up to fifteen times beyond its top acceleration, and a jog
// stopped at a limit or a top speed stopped within a tick. Each keeps every
// axis within its top acceleration up to rest.
TEST_F(EveryJog, CartesianJogsKeepEveryAxisWithinItsTopAcceleration)
{
    struct Case
    {
        uint8_t axis;
        int percent;
        int pressTicks;
        Counts from;
    };
    const Case cases[] = {
        {0, 66, 188, {-52440, 23703, 102972, -61473, 117, 184776}},     // seed 85 case 3
        {3, -1, 247, {-34064, 9782, 116069, 78320, -67400, 133430}},    // seed 85 case 182
        {0, 31, 263, {139030, 11120, 109690, -75147, -52717, -146931}}, // seed 85 case 418
    };
    for (const Case &c : cases) {
        Draw d;
        d.cartesian = true;
        d.axis = c.axis;
        d.percent = c.percent;
        d.pressTicks = c.pressTicks;
        d.from = c.from;
        SCOPED_TRACE("jog from" + Describe(c.from));
        StandAt(d.from);
        Jog jog;
        ASSERT_NO_FATAL_FAILURE(Play(d, jog));
        std::ostringstream faults;
        MoveTruth::JudgeAccelerations(jog.setPoints, faults);
        EXPECT_EQ(faults.str(), "");
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
}

// Cartesian jogs the runs above found coming to the straight wrist in motion:
// they slowed within every axis's acceleration, then turned the roll over at
// its top speed from rest, and back, as its target flipped between the two
// sides the wrist may bend to. The roll turns to one side, ramped within its
// acceleration, and the jog goes on.
TEST_F(EveryJog, CartesianJogsReachingTheStraightWristKeepEveryAxisWithinItsTopAcceleration)
{
    struct Case
    {
        uint8_t axis;
        int percent;
        int pressTicks;
        Counts from;
        double travel; // [mm] at least; a turn stays where it is
    };
    const Case cases[] = {
        {0, 85, 338, {-126349, -22695, 119888, 15328, 2050, -178167}, 30}, // seed 85 case 3839
        {3, -66, 87, {4403, -5030, 202735, -4697, 75, -108079}, 0},        // seed 31337 case 424
        // The long runs, from a wrist a little off straight: R jumps to its top
        // speed within a tick.
        {3, 71, 140, {49000, 5353, -95676, 76885, 253, -41212}, 0},        // seed 101 case 1935
        {3, -33, 340, {4735, 25065, 102738, -39382, 1285, -85357}, 0},     // seed 101 case 8767
        {0, -66, 218, {40648, -28049, 35687, 79760, -947, -38783}, 0},     // seed 202 case 18803
        {0, 100, 182, {108842, 54147, 80950, -54701, -322, -23675}, 0},    // seed 202 case 20081
        {5, -33, 175, {96664, -19151, 175342, -48152, -1038, -156124}, 0}, // seed 303 case 19401
        {1, 33, 95, {-38488, -10624, 45413, -10822, 308, -49909}, 0},      // seed 101 case 80957
        {4, 35, 310, {80009, 82713, 135540, 69123, 850, 124706}, 0},       // seed 101 case 92223
        {4, -71, 289, {4607, -19426, -110430, -26614, 2373, 76713}, 0},    // seed 202 case 40121
        {5, -100, 288, {82393, 86841, 61731, 47783, 2915, 114508}, 0},     // seed 202 case 50215
        {3, 100, 66, {126423, 95427, 84512, -50953, 163, 95983}, 0},       // seed 202 case 56386
        {3, 100, 193, {122145, 119120, 65083, -78469, 609, -30031}, 0},    // seed 202 case 65693
        {5, -67, 219, {22283, 67290, -60721, 48110, -1383, -178233}, 0},   // seed 303 case 60000
        {1, -48, 275, {-129804, -19606, 48782, -70149, 582, 167277}, 0},   // seed 303 case 70158
        {4, -13, 334, {82402, 106005, -105811, 4420, 72, 127230}, 0},      // seed 404 case 44819
        {3, -33, 325, {17269, 31555, -72449, -52155, -1100, 96486}, 0},    // seed 404 case 45052
        {3, -33, 214, {70148, 55082, 159216, -91095, -1518, -154398}, 0},  // seed 404 case 73963
        {0, 68, 276, {41622, 116273, 132416, -28905, 38, -192422}, 0},     // seed 505 case 32306
        {1, -84, 87, {114804, -34187, 177640, 37613, -749, 28565}, 0},     // seed 505 case 47524
        {1, 33, 191, {31248, 49121, 103769, 40683, -1958, 34117}, 0},      // seed 505 case 58165
        {0, 6, 79, {138004, -1834, 128303, -41050, 182, -122606}, 0},      // seed 202 case 75955
        {3, -92, 70, {52001, 102174, 118529, 10546, 933, -92488}, 0},      // seed 202 case 89971
        {5, -98, 196, {-31563, 68391, 202640, 47524, -1300, 93617}, 0},    // seed 303 case 81165
        {2, 44, 105, {-74501, -46866, -74200, -96034, -1026, 105232}, 0},  // seed 404 case 83907
        {1, -100, 234, {-93151, -5939, 48710, 5570, -61, 155925}, 0},      // seed 101 case 114825
        {3, -100, 150, {41493, -24858, -72900, -93956, -2348, 108154}, 0}, // seed 101 case 117036
        {2, 17, 151, {-132681, 42761, 150816, 96025, 274, -103770}, 0},    // seed 505 case 94900
        // There S or U past its top acceleration, 1.2 to 14 times.
        {4, -66, 59, {-50760, 72706, 205272, -36803, -108, -153}, 0},     // seed 505 case 2250
        {4, 73, 213, {38615, 61191, -89277, 72923, -8927, 193530}, 0},    // seed 202 case 56916
        {1, 33, 119, {125805, 56922, -100743, 38171, 172, -85465}, 0},    // seed 303 case 47560
        {3, -45, 97, {32044, 38134, 182343, -100732, -1016, -162053}, 0}, // seed 404 case 46421
        {4, -91, 95, {13996, -14907, -89665, -83459, 147, 163096}, 0},    // seed 505 case 72963
        {4, 66, 135, {34895, 55002, -111245, 102424, -92, 192847}, 0},    // seed 202 case 90626
        // From a wrist exactly straight: the roll turned to the bend, chosen
        // just inside R's limit, ran past it and stopped there at once.
        {0, -1, 279, {-25387, -33703, 92587, 64370, 0, -120799}, 0},     // seed 202 case 166628
        {1, 100, 104, {-28366, 107650, 118609, -73790, 0, 50689}, 0},    // seed 202 case 203303
        // Come to the straight wrist in motion: the path goes on through it
        // rather than halting there for a turn of the roll.
        {2, 1, 90, {-127267, 65756, 148135, -3, -262, 106886}, 3}, // seed 404 case 193514
        // From a wrist exactly straight with the tool point 3 mm off the base
        // axis: the path after the roll's turn took up the turn's rounding by
        // a step of S past its top acceleration, then stopped with 913.
        {2, 40, 300, {79100, 72726, 148288, 48838, 0, -32552}, 10}, // seed 808 case 652679
    };
    for (const Case &c : cases) {
        Draw d;
        d.cartesian = true;
        d.axis = c.axis;
        d.percent = c.percent;
        d.pressTicks = c.pressTicks;
        d.from = c.from;
        SCOPED_TRACE("jog from" + Describe(c.from));
        StandAt(d.from);
        Jog jog;
        ASSERT_NO_FATAL_FAILURE(Play(d, jog));
        EXPECT_EQ(Judge(d, jog), "");
        // Past the straight wrist the jog goes on, not standing there.
        const double travel = (Arm().Tool(jog.setPoints.back()).p - Arm().Tool(d.from).p).norm();
        EXPECT_GE(travel * 1000, c.travel) << "mm the tool point went";
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
}

// From the home pose, the arm stretched close to the elbow's singular
// position and outside the workspace, X- toward the base was stopped at once
// with 913 at every speed: the elbow turns fast for a short path step there.
// The jog starts slowly and goes its way, every axis within its top speed and
// acceleration, at each of the window's speeds, held and pressed.
TEST_F(EveryJog, CartesianJogsInFromTheStretchedHomePose)
{
    for (const int percent : {-1, -33, -66, -100})
        for (const int pressTicks : {12, 360}) {
            Draw d;
            d.cartesian = true;
            d.axis = 0;
            d.percent = percent;
            d.pressTicks = pressTicks;
            SCOPED_TRACE("X at " + std::to_string(percent) + " % for "
                         + std::to_string(pressTicks) + " ticks");
            StandAt(d.from);
            Jog jog;
            ASSERT_NO_FATAL_FAILURE(Play(d, jog));
            // Held long, a fast jog may go on to a limit and stop there.
            EXPECT_NE(jog.result, errors::kExcessiveSpeed);
            EXPECT_EQ(Judge(d, jog), "");
            const double travel =
                (Arm().Tool(jog.setPoints.back()).p - Arm().Tool(d.from).p).norm(); // [m]
            EXPECT_GT(travel * 1000, pressTicks > 100 ? 10 : 0.01) << "mm the tool point went";
            Lock lock(driver::bridge::MotionMutex());
            motion.ResetGroupA();
        }
}

// The tool pointing straight down with S turned a few degrees: the pose a
// Cartesian jog starts from had lost that turn, and every jog was stopped at
// once with 913 (S to jump to the pose's turn). Each direction goes its way.
TEST_F(EveryJog, CartesianJogsFromTheDownwardToolTurnedByS)
{
    for (const uint8_t axis : {0, 1, 2})
        for (const int percent : {-66, 66}) {
            Draw d;
            d.cartesian = true;
            d.axis = axis;
            d.percent = percent;
            d.pressTicks = 60;
            d.from = {-4158, 8781, 79609, 0, -57333, 0};
            SCOPED_TRACE("XYZ"[axis] + std::string(" at ") + std::to_string(percent) + " %");
            StandAt(d.from);
            Jog jog;
            ASSERT_NO_FATAL_FAILURE(Play(d, jog));
            EXPECT_EQ(jog.result, 0);
            EXPECT_EQ(Judge(d, jog), "");
            const double travel =
                (Arm().Tool(jog.setPoints.back()).p - Arm().Tool(d.from).p).norm(); // [m]
            EXPECT_GT(travel * 1000, 10) << "mm the tool point went";
            Lock lock(driver::bridge::MotionMutex());
            motion.ResetGroupA();
        }
}

TEST_F(RandomJogs, CartesianJogsKeepEveryAxisWithinItsTopSpeed)
{
    const RandomCases cases(5, 200);
    int started = 0;
    // Held for about six seconds.
    JogAtRandom(cases, {20, false, 5, 5, 400, false},
                [&](const AxisBounds &bounds, const Counts &, uint8_t, int, const Jog &jog) {
                    started += jog.started;
                    std::ostringstream faults;
                    for (size_t k = 1; k < jog.setPoints.size() && faults.tellp() < 400; ++k)
                        JudgeJogTick(bounds, jog.setPoints, k, true, faults);
                    JudgeMotion(jog, faults);
                    return faults.str();
                });
    if (HasFatalFailure())
        return;
    // A run whose jogs were all refused would check nothing.
    if (cases.count >= 40) {
        EXPECT_GT(started, cases.count / 2);
    }
}

// Jogs that random runs found driving an axis past its encoder limits while
// the path's reach and joint angles still looked fine: each stops inside
// every axis's limits, slowing within every axis's top acceleration, and says
// which axis stopped it.
TEST_F(RandomJogs, CartesianJogsStopAtEveryAxisLimit)
{
    struct Case
    {
        Counts from;
        uint8_t direction;
        int percent;
        int axis; // the axis that stops it
    };
    const Case cases[] = {
        {{78280, 111520, 146045, -77611, -20496, 66470}, 1, 34, 2},
        {{-67765, 90873, 124684, -76556, -8, -170204}, 2, 87, 4},
    };
    const AxisBounds bounds = Bounds();
    for (const Case &c : cases) {
        SCOPED_TRACE("jog from" + Describe(c.from) + " in direction " + std::to_string(c.direction)
                     + " at " + std::to_string(c.percent) + " %");
        StandAt(c.from);
        Reports().clear();
        Jog jog;
        ASSERT_NO_FATAL_FAILURE(Hold(c.direction, c.percent, 400, jog));
        std::ostringstream faults;
        for (size_t k = 1; k < jog.setPoints.size(); ++k)
            JudgeJogTick(bounds, jog.setPoints, k, true, faults);
        JudgeMotion(jog, faults);
        EXPECT_EQ(faults.str(), "");
        EXPECT_EQ(jog.result, errors::kOutsideEncoderWorkspace);
        EXPECT_EQ(jog.axis, c.axis);
        Lock lock(driver::bridge::MotionMutex());
        motion.ResetGroupA();
    }
}

// X, Y and Z jogs from poses with the wrist exactly straight (B on count 0),
// where roll and tool line up and the first bend decides on which side the
// roll must stand: no axis turns above its top speed, and the tool point
// keeps to the jog's line, waiting there while the roll turns, then moves on.
TEST_F(RandomJogs, JogsLeavingTheStraightWristKeepEveryAxisWithinItsTopSpeed)
{
    const RandomCases cases(11, 120);
    int moved = 0;
    JogAtRandom(
        cases, {8, true, 2, 20, 300, true},
        [&](const AxisBounds &bounds, const Counts &from, uint8_t direction, int percent,
            const Jog &jog) {
            const std::vector<Counts> &setPoints = jog.setPoints;
            const V3 start(ToolPoint(from));
            V3 unit;
            (direction == 0 ? unit.x : direction == 1 ? unit.y : unit.z) = percent > 0 ? 1 : -1;
            std::ostringstream faults;
            for (size_t k = 1; k < setPoints.size() && faults.tellp() < 400; ++k) {
                JudgeJogTick(bounds, setPoints, k, false, faults);
                const double off =
                    DistanceToSegment(V3(ToolPoint(setPoints[k])), start - unit, start + unit);
                if (off > kPathTolerance)
                    faults << "tick " << k << " the tool point " << off * 1000
                           << " mm off the jog's line\n";
            }
            JudgeMotion(jog, faults);
            const double along = (V3(ToolPoint(setPoints.back())) - start).dot(unit); // [m]
            moved += along > 0.001 ? 1 : 0;
            return faults.str();
        });
    if (HasFatalFailure())
        return;
    // Most jogs go on past the straight wrist: one refused there would keep
    // every rule above and move nothing.
    if (cases.count >= 40) {
        EXPECT_GT(moved, cases.count * 3 / 4) << cases.Replay();
    }
}

} // namespace
} // namespace truth
