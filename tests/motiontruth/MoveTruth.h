#pragma once
// The shipped arm in the driver's simulation, its moves planned through the
// move exports and run tick by tick (no wall time), and the rules every move
// is held to, judged with the arm's own kinematics of ArmModel.h: an
// accepted move keeps its set-points inside the encoder limits and every
// axis within its top speed and acceleration, follows its line, arc or joint
// line with the tool turning as the path asks, keeps a line or arc inside
// the Cartesian workspace, off the base axis and out of the singular zones,
// takes the time or path speed asked for, and ends on the taught encoders;
// a move stopped on its way stops at once or ramps down, on its path; a
// refused move moves nothing,
// its report names the axis or the limit, and a walk of its path of our own
// finds it infeasible. The peripheral axes 7 and 8, where a device is set up
// on them, are held to the same rules, alone or together with the arm.
#include "ArmModel.h"

#include "../driver/DriverTestSupport.h"

#include "driver/DriverBridges.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/Points.h"
#include "driver/ZR700.h"
#include "motion/Kinematics.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace truth {

using Periph = std::array<int32_t, 2>; // axes 7 and 8 [encoder counts]
using Lock = std::lock_guard<std::recursive_mutex>;

// How far a set-point's tool point may lie off the path asked for: the
// truncation to whole counts of the six axes at the arm's reach (under
// 0.05 mm), once in the set-point and once in the pose the path starts from,
// which a circle through three points can enlarge. [m]
constexpr double kPathTolerance = 0.00015;
// How far a set-point's tool may be turned off the turn the path asks for:
// the truncation to whole counts of the wrist's axes, where the wrist is
// nearly straight. [rad]
constexpr double kTurnTolerance = 0.002;
// How far the end may lie from the taught encoders. [encoder counts]
constexpr int32_t kEndTolerance = 1;
// How far a joint move's set-point may lie off the straight joint line. [encoder counts]
constexpr int32_t kJointLineTolerance = 2;

struct Move
{
    enum Kind { Joint, Line, Circle } kind = Joint;
    Counts target{};
    Counts via{};   // circles only
    int speed = 50; // [%] of Speed, or [mm/s] with linearSpeed, or [ms] with time
    bool linearSpeed = false;
    bool time = false;
    // Which groups move: the arm, the peripheral axes ("LDRXB") or both in
    // one joint move. The arm's target of a peripheral move is where it stands.
    enum Group { Arm, Peripherals, Both } group = Arm;
    Periph periph{};
};

inline std::string Describe(const Counts &c)
{
    std::ostringstream out;
    for (int32_t v : c)
        out << ' ' << v;
    return out.str();
}

inline std::string Describe(const Counts &from, const Move &m)
{
    static const char *const kinds[] = {"joint", "line", "circle"};
    std::ostringstream out;
    out << kinds[m.kind] << " move from" << Describe(from) << " to" << Describe(m.target);
    if (m.group != Move::Arm)
        out << (m.group == Move::Both ? " with" : " of") << " the peripherals to " << m.periph[0]
            << ' ' << m.periph[1];
    if (m.kind == Move::Circle)
        out << " through" << Describe(m.via);
    if (m.time)
        out << " in " << m.speed << " ms";
    else
        out << " at " << m.speed << (m.linearSpeed ? " mm/s" : " %");
    return out.str();
}

inline std::vector<ErrorRecord> &Reports()
{
    static std::vector<ErrorRecord> reports;
    return reports;
}

inline void OnError(void *record) { Reports().push_back(*static_cast<ErrorRecord *>(record)); }

// The arm's start-of-motion notices, which the 3D view and the charts follow.
inline int &Starts()
{
    static int starts = 0;
    return starts;
}

inline void OnStart(void *) { ++Starts(); }
inline void OnInitEnd(void *) {}

inline EncoderVector Encoders(const Counts &c)
{
    EncoderVector e;
    for (int i = 0; i < 6; ++i)
        e.values[i] = c[i];
    return e;
}

inline Counts CountsOf(const EncoderVector &e)
{
    Counts c{};
    for (int i = 0; i < 6; ++i)
        c[i] = e.values[i];
    return c;
}

// The shipped arm as the parameter set the driver starts with describes it.
inline const ArmModel &Arm()
{
    static const ArmModel arm = [] {
        const std::string conf = std::string(DRIVER_TEMPLATE_DIR) + "MHJF_CONF.INI";
        std::string set = ini::ReadString(conf, "General", "ParFolder") + "/"
                          + ini::ReadString(conf, "General", "CurrentParFolder") + "/";
        std::replace(set.begin(), set.end(), '\\', '/');
        return ArmModel(std::string(DRIVER_TEMPLATE_DIR) + set, conf);
    }();
    return arm;
}

// The tool point [m] of encoder counts, by the arm's own kinematics.
inline Vec3 ToolPoint(const Counts &c) { return Arm().Tool(c).p; }

inline double Distance(const Vec3 &a, const Vec3 &b) { return (a - b).norm(); }

using V3 = Vec3;

inline double DistanceToSegment(const V3 &p, const V3 &a, const V3 &b)
{
    const V3 d = b - a;
    const double l2 = d.dot(d);
    const double t = l2 > 0 ? std::clamp((p - a).dot(d) / l2, 0.0, 1.0) : 0.0;
    return (p - (a + d * t)).norm();
}

// Distance from the circle through three points (the circumcircle).
inline double DistanceToCircle(const V3 &p, const V3 &a, const V3 &b, const V3 &c)
{
    const V3 u = b - a, w = c - a, n = u.cross(w);
    const double n2 = n.dot(n);
    const V3 centre = a + (n.cross(u) * w.dot(w) + w.cross(n) * u.dot(u)) * (1 / (2 * n2));
    const double radius = (a - centre).norm();
    const V3 unit = n * (1 / std::sqrt(n2));
    const V3 r = p - centre;
    const double off = r.dot(unit);
    const double inPlane = (r - unit * off).norm();
    return std::sqrt(off * off + (inPlane - radius) * (inPlane - radius));
}

class MoveTruth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver::SetMonitorManualPacing(true);
        folders = std::make_unique<DriverFolders>(100, 0);
        for (driver::PointGroup &g : driver::POINTS().groups)
            g.vectors.clear();
        driver::POINTS().Reset();
        ASSERT_EQ(Initialization(2, 100, &OnInitEnd, &OnError), 1);
        PutRobotAtEncoderZero();
        {
            Lock lock(driver::bridge::MotionMutex());
            motion.m_wHomedMask = 0xFF;
        }
        ASSERT_EQ(DefineVector('A', "LDRXA", 200), 1);
        driver::STATE().SetCallback(driver::CallbackSlot::MotionStart, &OnStart);
        Reports().clear();
    }

    void TearDown() override
    {
        driver::STATE().SetCallback(driver::CallbackSlot::MotionStart, nullptr);
        driver::SetMonitorManualPacing(false);
        folders.reset();
    }

    // The shipped devices of the peripheral axes, set up as the hardware
    // set-up does: the rotary table on axis 7, the linear track on axis 8.
    void SetUpPeripherals()
    {
        HardwareSetupData setup;
        setup.SystemType = 100;
        std::strcpy(setup.peripheralNames[0], "ROTTBL");
        std::strcpy(setup.peripheralNames[1], "LINTRK");
        ASSERT_EQ(Initialization(2, setup, &OnInitEnd, &OnError), 1);
        PutRobotAtEncoderZero();
        Lock lock(driver::bridge::MotionMutex());
        motion.m_wHomedMask = 0xFF;
        ASSERT_EQ(Layout().firstPeriphAxis, 6);
        ASSERT_EQ(Layout().periphAxisCount, 2);
        for (int i = 0; i < 2; ++i) {
            periphHigh[i] = motion.m_encLimitHigh.values[6 + i];
            periphLow[i] = motion.m_encLimitLow.values[6 + i];
        }
        ASSERT_GT(periphHigh[0], periphLow[0]);
        ASSERT_GT(periphHigh[1], periphLow[1]);
        ASSERT_EQ(DefineVector('A', "LDRXA", 200), 1);
        ASSERT_EQ(DefineVector('B', "LDRXB", 200), 1);
        Reports().clear();
    }

    // The robot stands still at the encoders; the next move starts there.
    static void StandAt(const Counts &c)
    {
        Lock lock(driver::bridge::MotionMutex());
        for (int i = 0; i < 6; ++i)
            motion.m_encActual.values[i] = motion.m_encSetPoint.values[i] = c[i];
        motion.ResetGroupA();
    }

    static Counts Here()
    {
        Lock lock(driver::bridge::MotionMutex());
        return CountsOf(motion.m_encActual);
    }

    // The peripheral axes stand still at the encoders.
    static void StandAt(const Periph &p)
    {
        Lock lock(driver::bridge::MotionMutex());
        const int first = Layout().firstPeriphAxis;
        for (int i = 0; i < 2; ++i) {
            motion.m_perActual.values[i] = motion.m_perSetPoint.values[i] = p[i];
            motion.m_encActual.values[first + i] = motion.m_encSetPoint.values[first + i] = p[i];
        }
        motion.ResetGroupB();
    }

    // Where they stand: the actual counts follow the set-points a tick later.
    static Periph PeriphHere()
    {
        Lock lock(driver::bridge::MotionMutex());
        return {motion.m_perSetPoint.values[0], motion.m_perSetPoint.values[1]};
    }

    static Periph PeriphSetPoint()
    {
        return {motion.m_encSetPoint.values[6], motion.m_encSetPoint.values[7]};
    }

    static bool TeachEncoders(int16_t point, const Counts &c)
    {
        int32_t v[8] = {};
        for (int i = 0; i < 6; ++i)
            v[i] = c[i];
        return SetEncoders("LDRXA", point, v, 8, 0) == 1;
    }

    static bool TeachPeripherals(int16_t point, const Periph &p)
    {
        int32_t v[8] = {};
        v[6] = p[0];
        v[7] = p[1];
        return SetEncoders("LDRXB", point, v, 8, 0) == 1;
    }

    // Each moving group gets the pace, as a program line gives it.
    static bool SetSpeed(const Move &m)
    {
        for (const uint8_t group : {uint8_t('A'), uint8_t('B')}) {
            if ((group == 'A' && m.group == Move::Peripherals)
                || (group == 'B' && m.group == Move::Arm))
                continue;
            int r = 0;
            if (m.time)
                r = Time(group, m.speed);
            else if (m.linearSpeed)
                r = SpeedLin(group, m.speed);
            else
                r = Speed(group, m.speed);
            if (r != 1)
                return false;
        }
        return true;
    }

    // What a move did: the set-points of every tick, from where it stood.
    struct Run
    {
        bool accepted = false;
        std::vector<Counts> setPoints;
        std::vector<Periph> periphPoints; // axes 7 and 8, tick by tick
        size_t endA = 0, endB = 0;        // the tick after which each group was idle
        uint16_t tickResult = 0;
        std::vector<ErrorRecord> reports;
        int starts = 0; // start-of-motion notices of the arm
    };

    // Asks for the move: its target taught as `point`, a circle's through
    // point as point + 1. True when it was accepted.
    static bool Ask(const Move &m, int16_t point = 1)
    {
        const int16_t via = int16_t(point + 1);
        if ((m.group != Move::Peripherals && !TeachEncoders(point, m.target))
            || (m.group != Move::Arm && !TeachPeripherals(point, m.periph))
            || (m.kind == Move::Circle && !TeachEncoders(via, m.via))) {
            ADD_FAILURE() << "the points could not be taught";
            return false;
        }
        if (!SetSpeed(m)) {
            ADD_FAILURE() << "the speed was refused";
            return false;
        }
        int r = 0;
        switch (m.kind) {
        case Move::Joint:
            if (m.group == Move::Peripherals)
                r = MoveJoint("LDRXB", point, nullptr, 0);
            else if (m.group == Move::Both)
                r = MoveJoint("LDRXA", point, "LDRXB", point);
            else
                r = MoveJoint("LDRXA", point, nullptr, 0);
            break;
        case Move::Line:
            r = MoveLinear("LDRXA", point, nullptr, 0);
            break;
        case Move::Circle:
            r = MoveCircularVect("LDRXA", via, point, nullptr, 0);
            break;
        }
        return r == 1;
    }

    // Points 1 (target) and 2 (via) are taught; the move runs to its end.
    // `during`, when given, is called after each tick with the tick's number.
    // `ask`, when given, asks for the move in place of Ask (a program line):
    // true when it was accepted.
    Run Execute(const Move &m, const std::function<void(int)> &during = {},
                const std::function<bool()> &ask = {})
    {
        Run run;
        Reports().clear();
        Starts() = 0;
        run.setPoints.push_back(Here());
        run.periphPoints.push_back(PeriphHere());
        run.accepted = ask ? ask() : Ask(m);
        int limit = 0;
        {
            Lock lock(driver::bridge::MotionMutex());
            const double longest =
                std::max(m.group != Move::Peripherals ? motion.m_dDurationA : 0.0,
                         m.group != Move::Arm ? motion.m_dDurationB : 0.0); // [s]
            limit = int(longest / motion.GetTickPeriod()) + 10;
            // A refused move is ticked a few times too: nothing may start.
            if (!run.accepted)
                limit = 3;
        }
        for (int n = 0; n < limit; ++n) {
            {
                Lock lock(driver::bridge::MotionMutex());
                if (run.accepted && motion.GetStatusA() == MOVE_IDLE
                    && motion.GetStatusB() == MOVE_IDLE)
                    break;
                run.tickResult = driver::bridge::ProcessMotionTick();
                run.setPoints.push_back(CountsOf(motion.m_encSetPoint));
                run.periphPoints.push_back(PeriphSetPoint());
                if (run.endA == 0 && motion.GetStatusA() == MOVE_IDLE)
                    run.endA = run.setPoints.size() - 1;
                if (run.endB == 0 && motion.GetStatusB() == MOVE_IDLE)
                    run.endB = run.setPoints.size() - 1;
                if (run.tickResult != 0)
                    break;
            }
            // Between ticks, as the program's own events come: what they
            // call takes the driver's locks in the program's order, not
            // under the motion lock the tick holds.
            if (during)
                during(n);
        }
        run.reports = Reports();
        run.starts = Starts();
        return run;
    }

    // The set-points from `stopAt`, after which the arm was stopped, up to
    // `end` (where the next start may come): at once on a count it reached
    // (the one commanded, or the one before it, which the controller had
    // reached), or a ramp down in which no axis goes faster than the tick
    // before, turns back, or passes its top acceleration; at rest within
    // the ramp its speed asks. Returns where it came to rest.
    static size_t JudgeStopRamp(const std::vector<Counts> &p, size_t stopAt, size_t end,
                                std::ostringstream &faults)
    {
        const ArmModel &arm = Arm();
        size_t rest = end;
        while (rest > stopAt && p[rest - 1] == p[end])
            --rest;
        int ramp = 2; // [ticks] rounding, and the tick the stop falls in
        for (int i = 0; i < 6; ++i) {
            const double v = stopAt > 0 ? std::fabs(double(p[stopAt][i]) - p[stopAt - 1][i]) : 0;
            ramp = std::max(ramp, int(std::ceil(v / (arm.topAccel[i] * arm.tick * arm.tick))) + 2);
        }
        if (rest > stopAt + size_t(ramp))
            faults << "stopped after set-point " << stopAt << ", at rest only at " << rest
                   << ", the ramp at most " << ramp << " ticks\n";
        const bool atOnce = rest == stopAt
                            || (rest == stopAt + 1 && stopAt > 0
                                && (p[rest] == p[stopAt - 1] || p[rest] == p[stopAt]));
        for (size_t k = stopAt + 1; !atOnce && k <= rest && k >= 2; ++k)
            for (int i = 0; i < 6; ++i) {
                const double step = double(p[k][i]) - p[k - 1][i];
                const double before = double(p[k - 1][i]) - p[k - 2][i];
                if (std::fabs(step) > std::fabs(before) + 2 || step * before < -4
                    || std::fabs(step - before) > arm.topAccel[i] * arm.tick * arm.tick + 2) {
                    faults << "tick " << k << " axis " << i + 1 << " stepped " << step
                           << " counts after " << before << " in the stop's ramp\n";
                    return rest;
                }
            }
        return rest;
    }

    // Ticks on after a run, the set-points of each added to it.
    static void TickOn(Run &run, int ticks)
    {
        for (int n = 0; n < ticks; ++n) {
            Lock lock(driver::bridge::MotionMutex());
            driver::bridge::ProcessMotionTick();
            run.setPoints.push_back(CountsOf(motion.m_encSetPoint));
            run.periphPoints.push_back(PeriphSetPoint());
        }
    }

    // The motion's tick and every axis's limits and top speed, as it has them.
    struct AxisBounds
    {
        double tick = 0;
        EncoderVector high, low, top;
    };
    static AxisBounds Bounds()
    {
        AxisBounds b;
        Lock lock(driver::bridge::MotionMutex());
        b.tick = motion.GetTickPeriod();
        b.high = motion.m_encLimitHigh;
        b.low = motion.m_encLimitLow;
        b.top = motion.m_encMaxSpeed;
        return b;
    }

    // One tick's set points of the axes from `first` (0: the arm's, 6: axes
    // 7 and 8): inside their limits, and within their top speed from the
    // tick before (none for the first).
    template <typename Values>
    static void JudgeTick(const AxisBounds &b, size_t k, const Values &now, const Values *before,
                          int first, std::ostringstream &faults)
    {
        const int count = int(now.size());
        for (int i = 0; i < count; ++i)
            if (now[i] > b.high.values[first + i] || now[i] < b.low.values[first + i]) {
                faults << "tick " << k << " axis " << first + i + 1 << " at " << now[i]
                       << " outside its limits\n";
                break;
            }
        if (!before)
            return;
        for (int i = 0; i < count; ++i) {
            // The planners' own rounding to whole counts per second.
            const double perSecond =
                std::floor(std::fabs(double(now[i]) - (*before)[i]) / b.tick + 0.5);
            if (perSecond > b.top.values[first + i]) {
                faults << "tick " << k << " axis " << first + i + 1 << " at " << perSecond
                       << " counts/s, top speed " << b.top.values[first + i] << "\n";
                break;
            }
        }
    }

    // One tick's set points on the joint line from start to target, as far
    // along it as the lead axis has come.
    template <typename Values>
    static void JudgeJointLine(size_t k, const Values &now, const Values &start,
                               const Values &target, int lead, int first,
                               std::ostringstream &faults)
    {
        const double span = double(target[lead]) - start[lead];
        const double f = span != 0 ? (now[lead] - start[lead]) / span : 0;
        for (size_t i = 0; i < now.size(); ++i) {
            const double expected = start[i] + f * (double(target[i]) - start[i]);
            if (std::fabs(now[i] - expected) > kJointLineTolerance) {
                faults << "tick " << k << " axis " << first + int(i) + 1
                       << " off the joint line by " << now[i] - expected << " counts\n";
                break;
            }
        }
    }

    // The tool's pose of each set-point, by the arm's own kinematics: the
    // rules of the path and of the turn read them both. An arm standing still
    // (a move of the peripherals, a slow start) repeats its pose.
    static std::vector<Pose> ToolPoses(const std::vector<Counts> &setPoints)
    {
        std::vector<Pose> poses;
        poses.reserve(setPoints.size());
        for (size_t k = 0; k < setPoints.size(); ++k)
            poses.push_back(k > 0 && setPoints[k] == setPoints[k - 1] ? poses.back()
                                                                      : Arm().Tool(setPoints[k]));
        return poses;
    }

    // The rules; each broken one is a line of the returned text.
    static std::string Judge(const Counts &from, const Move &m, const Run &run)
    {
        std::ostringstream faults;
        const Counts start = run.setPoints.front();
        const Periph periphStart = run.periphPoints.front();
        // The axes a refusal may name: 1 to 6 the arm's, 7 and 8 the peripherals'.
        const int firstAxis = m.group == Move::Peripherals ? 7 : 1;
        const int lastAxis = m.group == Move::Arm ? 6 : 8;
        const auto namesAxis = [&](int axis) { return axis >= firstAxis && axis <= lastAxis; };
        if (!run.accepted) {
            for (const Counts &c : run.setPoints)
                if (c != start) {
                    faults << "a refused move moved to" << Describe(c) << "\n";
                    break;
                }
            for (const Periph &p : run.periphPoints)
                if (p != periphStart) {
                    faults << "a refused move moved the peripherals to " << p[0] << ' ' << p[1]
                           << "\n";
                    break;
                }
            if (run.reports.empty())
                faults << "refused without a report\n";
            if (run.starts != 0)
                faults << "a refused move announced the arm's start\n";
            for (const ErrorRecord &e : run.reports) {
                const int code = e.code;
                const int axis = e.axis;
                switch (code) {
                case errors::kOutsideEncoderWorkspace:
                case errors::kOutsideJointWorkspace:
                case errors::kArmAngleAtAxis3:
                    if (!namesAxis(axis))
                        faults << "refusal " << code << " names no axis (" << axis << ")\n";
                    break;
                case errors::kExcessiveSpeed:
                    // A path speed above the arm's top linear speed is a
                    // limit of the path, not of one axis.
                    if (!namesAxis(axis) && !(m.linearSpeed || m.time))
                        faults << "refusal 913 names no axis (" << axis << ")\n";
                    break;
                case errors::kInvalidVelocity: // a path speed above the arm's top one
                    if (!m.linearSpeed)
                        faults << "refusal 583 without a path speed\n";
                    break;
                case errors::kInvalidTimeDuration: // the time given is too short
                    if (!m.time)
                        faults << "refusal 909 without a time given\n";
                    break;
                case errors::kNoCircularPath:            // three points on one line
                case errors::kOutsideCartesianWorkspace: // the workspace's bounds
                case errors::kPathNearBase:              // the base axis's radius
                    break;
                default:
                    faults << "refusal " << code << " axis " << axis << " is not a path limit\n";
                }
            }
            // A refusal of the planner is checked by a walk of our own.
            if (m.group == Move::Arm && !run.reports.empty())
                if (const std::string feasible = Feasible(start, m); !feasible.empty())
                    faults << "refused with " << run.reports[0].code << " axis "
                           << int(run.reports[0].axis) << ", though " << feasible << "\n";
            return faults.str();
        }

        if (!run.reports.empty() || run.tickResult != 0)
            faults << "an accepted move reported "
                   << (run.reports.empty() ? 0 : run.reports[0].code) << ", tick result "
                   << run.tickResult << "\n";
        if (m.group != Move::Arm)
            JudgePeripherals(m, run, faults);
        else
            for (const Periph &p : run.periphPoints)
                if (p != periphStart) {
                    faults << "an arm move moved the peripherals to " << p[0] << ' ' << p[1]
                           << "\n";
                    break;
                }
        const AxisBounds bounds = Bounds();
        const Vec3 a = ToolPoint(start), b = ToolPoint(m.target);
        const Vec3 via = ToolPoint(m.via);
        // A joint move's tool point follows no path of its own: only lines
        // and circles are judged by it.
        const std::vector<Pose> poses =
            m.kind == Move::Joint ? std::vector<Pose>() : ToolPoses(run.setPoints);
        double nearestVia = HUGE_VAL, longestStep = 0;
        Vec3 lastPoint;
        for (size_t k = 0; k < run.setPoints.size(); ++k) {
            const Counts &c = run.setPoints[k];
            const Counts *before = k > 0 ? &run.setPoints[k - 1] : nullptr;
            JudgeTick(bounds, k, c, before, 0, faults);
            if (m.kind != Move::Joint) {
                const Vec3 &t = poses[k].p;
                if (before)
                    longestStep = std::max(longestStep, Distance(t, lastPoint));
                lastPoint = t;
                const double off = m.kind == Move::Line
                                       ? DistanceToSegment(t, a, b)
                                       : DistanceToCircle(t, a, via, b);
                if (off > kPathTolerance)
                    faults << "tick " << k << " tool point " << off * 1000 << " mm off the path\n";
                if (m.kind == Move::Circle)
                    nearestVia = std::min(nearestVia, Distance(t, via));
            }
            if (m.kind == Move::Joint) {
                int lead = 0;
                for (int i = 1; i < 6; ++i)
                    if (std::abs(m.target[i] - start[i]) > std::abs(m.target[lead] - start[lead]))
                        lead = i;
                JudgeJointLine(k, c, start, m.target, lead, 0, faults);
            }
            if (faults.tellp() > 2000)
                break;
        }
        if (m.kind == Move::Circle && nearestVia > longestStep + kPathTolerance)
            faults << "the arc passed " << nearestVia * 1000 << " mm from the through point\n";
        if (m.group == Move::Arm) {
            JudgeAccelerations(run.setPoints, faults);
            JudgeDuration(start, m, run, faults);
            if (m.kind != Move::Joint) {
                JudgeTurns(start, m, run, poses, faults);
                JudgePathLimits(m, run, poses, faults);
            }
        }
        const Counts &last = run.setPoints.back();
        for (int i = 0; i < 6; ++i)
            if (std::abs(last[i] - m.target[i]) > kEndTolerance) {
                faults << "ended at" << Describe(last) << ", taught" << Describe(m.target) << "\n";
                break;
            }
        (void)from;
        return faults.str();
    }

    // A move stopped on its way after set-point `stopAt` (by F9, an input
    // interrupt's stop, a refused request that stops the arm): up to the
    // stop it keeps every rule of a tick and its path; then it stands on a
    // count it reached or ramps down, no axis faster than the tick before
    // nor past its top acceleration, and it comes to rest on its path
    // within the ramp its speed asks, inside the limits, and stays there.
    // `setPoints` go on for some ticks after the rest.
    static std::string JudgeStopped(const Counts &from, const Move &m, const Run &run,
                                    size_t stopAt)
    {
        std::ostringstream faults;
        const AxisBounds bounds = Bounds();
        const std::vector<Counts> &p = run.setPoints;
        if (p.size() < 2 || stopAt >= p.size()) {
            faults << "no set-points around the stop\n";
            return faults.str();
        }
        for (size_t k = 0; k < p.size() && faults.tellp() < 2000; ++k)
            JudgeTick(bounds, k, p[k], k > 0 ? &p[k - 1] : nullptr, 0, faults);
        JudgeAccelerations(std::vector<Counts>(p.begin(), p.begin() + long(stopAt) + 1), faults);
        const size_t rest = JudgeStopRamp(p, stopAt, p.size() - 1, faults);
        if (p.size() - rest < 20)
            faults << "still moving " << p.size() - 1 - rest << " ticks before the last\n";
        // The rest lies on the move's path.
        const Counts &start = p.front(), &here = p[rest];
        if (m.kind == Move::Joint) {
            int lead = 0;
            for (int i = 1; i < 6; ++i)
                if (std::abs(m.target[i] - start[i]) > std::abs(m.target[lead] - start[lead]))
                    lead = i;
            JudgeJointLine(rest, here, start, m.target, lead, 0, faults);
        } else {
            const Vec3 t = ToolPoint(here), a = ToolPoint(start), b = ToolPoint(m.target);
            const double off = m.kind == Move::Line
                                   ? DistanceToSegment(t, a, b)
                                   : DistanceToCircle(t, a, ToolPoint(m.via), b);
            if (off > kPathTolerance)
                faults << "came to rest " << off * 1000 << " mm off the path\n";
        }
        (void)from;
        Lock lock(driver::bridge::MotionMutex());
        if (motion.GetStatusA() != MOVE_IDLE)
            faults << "the stopped move did not come to rest\n";
        return faults.str();
    }

    // No axis of the arm changes its speed faster than its top acceleration
    // from one tick to the next; the arm stands still before the first.
    static void JudgeAccelerations(const std::vector<Counts> &setPoints, std::ostringstream &faults)
    {
        const ArmModel &arm = Arm();
        const double tick2 = arm.tick * arm.tick;
        for (size_t k = 0; k + 1 < setPoints.size(); ++k) {
            const Counts &before = setPoints[k > 0 ? k - 1 : 0];
            for (int i = 0; i < 6; ++i) {
                // A count of rounding either way in each of the two steps.
                const double change =
                    std::fabs(double(setPoints[k + 1][i]) - 2.0 * setPoints[k][i] + before[i]);
                if (change > arm.topAccel[i] * tick2 + 2) {
                    faults << "tick " << k << " axis " << i + 1 << " accelerates at "
                           << change / tick2 << " counts/s2, top " << arm.topAccel[i] << "\n";
                    return;
                }
            }
        }
    }

    // The shortest time [s] a move at a fraction of full speed can take: the
    // path's length at the arm's top path speed and its turn at the top
    // joint speed (a joint move: each axis's counts at its top speed), all
    // as the profile's mean pace; each axis's counts at its top speed; and
    // each axis's counts at its top acceleration as the profile's peak. The
    // planner's own figure for the acceleration is the end-to-end counts at
    // the lowest top acceleration of the moving axes, 1.5 times over; with
    // `planners` that is taken, which may be longer.
    static double ShortestTime(const Counts &from, const Move &m, const ArmPath *path,
                               double fraction, bool planners = false)
    {
        const ArmModel &arm = Arm();
        const double e = arm.accelFraction, f = arm.jerkFraction;
        const double pace = 1.5 / (1 - e) / fraction;
        const double shape = e * (1 - e) * (1 - f);
        double t = 0, d = 1, w = HUGE_VAL;
        for (int i = 0; i < 6; ++i) {
            const double delta = std::fabs(double(m.target[i]) - from[i]);
            t = std::max(t, delta / arm.topSpeed[i] * (path ? 1.0 : pace));
            t = std::max(t, std::sqrt(delta / (arm.topAccel[i] * shape)));
            d = std::max(d, delta);
            if (delta > 0)
                w = std::min(w, arm.topAccel[i]);
        }
        if (path) {
            t = std::max(t, pace * path->length / arm.maxLinearSpeed);
            t = std::max(t, pace * path->turn / arm.maxJointSpeed);
        }
        if (planners && w < HUGE_VAL)
            t = std::max(t, std::sqrt(1.5 * d / (w * shape)));
        return t;
    }

    // The time the move was asked to take, or 0 where the planner may slow
    // it: a time given, a line's length at the path speed given, an arc's
    // length at 1.2 times it (as the circle's pace is defined).
    static double AskedTime(const Move &m, const ArmPath *path)
    {
        if (m.time)
            return m.speed / 1000.0;
        if (m.linearSpeed && path)
            return path->length * 1000 / (m.speed * (m.kind == Move::Circle ? 1.2 : 1.0));
        if (m.kind == Move::Circle && path)
            return path->length / (m.speed / 100.0 * Arm().maxLinearSpeed * 1.2);
        return 0;
    }

    // The move took the time asked for (within the tick the end falls in),
    // and a move at a speed fraction no less than the fraction asks.
    static void JudgeDuration(const Counts &from, const Move &m, const Run &run,
                              std::ostringstream &faults)
    {
        if (run.endA < 2 || m.target == from)
            return;
        const double tick = Arm().tick;
        std::unique_ptr<ArmPath> path;
        if (m.kind != Move::Joint)
            path = std::make_unique<ArmPath>(Arm(), from, m.target,
                                             m.kind == Move::Circle ? &m.via : nullptr);
        // The profile's last set-point falls in the last tick before its end.
        const double lo = (double(run.endA) - 2) * tick - 0.002,
                     hi = (double(run.endA) - 1) * tick + 0.002;
        const double asked = AskedTime(m, path.get());
        // A line's path speed bounds it: one too short to reach the speed at
        // the arm's top acceleration (or in the planner's millisecond) takes
        // the shortest time the arm allows it, the planner's milliseconds
        // rounded up, and never less than the speed asks.
        if (m.kind == Move::Line && m.linearSpeed && asked > 0) {
            const double least = ShortestTime(from, m, path.get(), 1, true);
            if (asked < least + 0.003) {
                if (hi < asked || lo > std::max(asked, least) + 0.003)
                    faults << "took " << lo + 0.002 << " to " << hi - 0.002 << " s, asked " << asked
                           << " s, the arm's shortest " << least << " s\n";
                return;
            }
        }
        if (asked > 0 && !(m.kind == Move::Circle && !m.linearSpeed && !m.time)
            && (asked < lo || asked > hi))
            faults << "took " << lo + 0.002 << " to " << hi - 0.002 << " s, asked " << asked
                   << " s\n";
        if (m.linearSpeed || m.time)
            return;
        // At a fraction of full speed: no faster than the fraction allows.
        double least = ShortestTime(from, m, path.get(), m.speed / 100.0);
        if (m.kind == Move::Circle)
            least = asked;
        if (hi < least * 0.999)
            faults << "took at most " << hi << " s at " << m.speed << " %, at least " << least
                   << " s\n";
    }

    // Along a line or circle the tool turns as the path asks at the point
    // it has come to: each set-point is the pose of one path fraction, and
    // the fractions never go back.
    static void JudgeTurns(const Counts &from, const Move &m, const Run &run,
                           const std::vector<Pose> &poses, std::ostringstream &faults)
    {
        const ArmPath path(Arm(), from, m.target, m.kind == Move::Circle ? &m.via : nullptr);
        if (!path.valid)
            return;
        const double tick = Arm().tick;
        const double duration = std::max<double>(1, double(run.endA) - 1) * tick;
        // How far the fraction may come in a tick: the profile's top pace,
        // 1.5 times the mean, and some.
        const double reach = 2.5 * tick / duration + 0.01;
        double s = 0;
        for (size_t k = 0; k < run.setPoints.size(); ++k) {
            if (k > 0 && run.setPoints[k] == run.setPoints[k - 1])
                continue; // standing, as the tick before was judged
            double off = 0, turned = 0;
            const double from = std::max(0.0, s - 0.002), to = std::min(1.0, s + reach);
            // Mostly the fraction of the tool point shows the turn kept,
            // without the search.
            const double guess = path.FractionOf(poses[k].p);
            if (guess >= from && guess <= to
                && TurnBetween(poses[k].r, path.At(guess).r) <= kTurnTolerance) {
                s = guess;
                continue;
            }
            s = path.Nearest(poses[k], from, to, off, turned);
            if (turned > kTurnTolerance) {
                faults << "tick " << k << " the tool turned " << turned
                       << " rad off the path's turn at fraction " << s << "\n";
                return;
            }
        }
    }

    // Along an accepted line or circle, by the arm's own kinematics: the
    // tool point stays inside the Cartesian workspace (from outside, where
    // a joint move may leave it, it only comes back); a line passes the
    // base axis no nearer than RMin where its ends lie further out; and
    // neither the elbow nor the wrist passes its singular position, nor
    // comes into the singular zone about it unless an end lies inside.
    static void JudgePathLimits(const Move &m, const Run &run, const std::vector<Pose> &poses,
                                std::ostringstream &faults)
    {
        const ArmModel &arm = Arm();
        const double slack = kPathTolerance * 1000; // [mm] the counts' rounding
        double nearestIn = arm.OutsideBounds(poses.front().p);
        const auto axial = [](const Vec3 &p) { return std::hypot(p.x, p.y) * 1000; }; // [mm]
        const double base =
            std::min({arm.rMin, axial(poses.front().p), axial(ToolPoint(m.target))}) - slack;
        // The singular joints: the elbow's U in every turn, the wrist's B.
        const auto singular = [](const Angles &q) {
            return std::array<double, 2>{std::remainder(q[2], 2 * M_PI), q[4]};
        };
        constexpr double kSide = 1e-3; // [rad] a side of the singular position, past rounding
        const auto first = singular(arm.Joints(run.setPoints.front()));
        const auto last = singular(arm.Joints(m.target));
        std::array<int, 2> side{};
        for (size_t k = 0; k < run.setPoints.size(); ++k) {
            if (k > 0 && run.setPoints[k] == run.setPoints[k - 1])
                continue;
            const double out = arm.OutsideBounds(poses[k].p);
            if (out > nearestIn + slack) {
                faults << "tick " << k << " the tool point " << out
                       << " mm outside the Cartesian workspace\n";
                return;
            }
            nearestIn = std::min(nearestIn, out);
            if (m.kind == Move::Line && axial(poses[k].p) < base) {
                faults << "tick " << k << " the tool point " << axial(poses[k].p)
                       << " mm from the base axis, RMin " << arm.rMin << "\n";
                return;
            }
            const auto v = singular(arm.Joints(run.setPoints[k]));
            for (int j = 0; j < 2; ++j) {
                static const char *const names[2] = {"the elbow", "the wrist"};
                // The elbow's angle also changes its sign at half a turn,
                // folded back: within a count's rounding of either
                // position it is on neither side.
                const bool onIt =
                    std::fabs(v[j]) <= kSide || (j == 0 && std::fabs(v[j]) >= M_PI - kSide);
                const int now = onIt ? 0 : (v[j] > 0 ? 1 : -1);
                if (now != 0 && side[j] != 0 && now != side[j]) {
                    faults << "tick " << k << " " << names[j] << " passed its singular position\n";
                    return;
                }
                if (now != 0)
                    side[j] = now;
                if (std::fabs(v[j]) < arm.singularity - kSide
                    && std::fabs(first[j]) >= arm.singularity
                    && std::fabs(last[j]) >= arm.singularity) {
                    faults << "tick " << k << " " << names[j] << " " << std::fabs(v[j])
                           << " rad from its singular position, the zone " << arm.singularity
                           << " rad\n";
                    return;
                }
            }
        }
    }

    // A walk of our own of a refused move of the arm, far finer than the
    // tick, with the joints followed by ArmModel's Newton steps from the
    // start: empty when a rule refuses it or it comes too near one to tell;
    // else what shows the move feasible.
    static std::string Feasible(const Counts &from, const Move &m)
    {
        const ArmModel &arm = Arm();
        constexpr double kLimitMargin = 0.005;   // of each axis's range
        constexpr double kBoundsMargin = 2;      // [mm]
        constexpr double kSingularMargin = 0.02; // [rad]
        constexpr double kJointJump = 0.05;      // [rad] in one step: another branch
        const auto clear = [&](const Counts &c) {
            for (int i = 0; i < 6; ++i) {
                const double margin = (arm.high[i] - arm.low[i]) * kLimitMargin;
                if (c[i] > arm.high[i] - margin || c[i] < arm.low[i] + margin)
                    return false;
            }
            return true;
        };
        const auto inside = [&](const Vec3 &p) { // [mm] inside the bounds
            const double r = p.norm() * 1000, z = p.z * 1000;
            return std::min({r - arm.rMin, arm.rMax - r, z - arm.zMin, arm.zMax - z});
        };
        const auto wrist = [](const Angles &a) { return std::fabs(a[4]); };
        // Stretched or folded back: either way the wrist's centre is at the
        // edge of its reach, where the joints tell a path's speed no more.
        const auto elbow = [](const Angles &a) {
            return std::min(std::fabs(std::remainder(a[2], 2 * M_PI)),
                            std::fabs(std::remainder(a[2] - M_PI, 2 * M_PI)));
        };
        // The wrist's centre [mm]: over S's axis S may stand anywhere, and
        // near it S turns as fast as the wrist passes, over its distance.
        const auto wristCentre = [&](const Pose &p) {
            return p.p * 1000 - p.r.column(2) * (arm.pitchLength + arm.tool);
        };
        const auto offAxis = [](const Vec3 &w) { return std::hypot(w.x, w.y); };
        const double zone = arm.singularity + kSingularMargin;
        Angles q = arm.Joints(from);
        const Angles goal = arm.Joints(m.target);
        if (!clear(m.target) || !clear(from))
            return "";
        std::ostringstream out;
        if (m.kind == Move::Joint) {
            if (m.time && m.speed / 1000.0 < ShortestTime(from, m, nullptr, 1, true) * 1.05 + 0.002)
                return "";
            out << "its joint line stays inside the limits";
            return out.str();
        }
        // The path's singular positions, the workspace and the time.
        if (wrist(q) < zone || elbow(q) < zone || wrist(goal) < zone || elbow(goal) < zone
            || inside(arm.Tool(q).p) < kBoundsMargin || inside(arm.Tool(goal).p) < kBoundsMargin)
            return "";
        const ArmPath path(arm, from, m.target, m.kind == Move::Circle ? &m.via : nullptr);
        if (!path.valid || (path.circle && path.radius < 0.005))
            return "";
        const double asked = AskedTime(m, &path);
        // The time the line runs in: a path speed bounds it, so a line too
        // short for the speed at the arm's acceleration takes the shortest
        // time the arm allows; only a speed above the arm's top speeds (its
        // top path and joint speeds at the profile's pace, each axis's top
        // speed) refuses it. A time given must be no less than the shortest.
        double T = asked;
        if (m.kind == Move::Line && asked > 0) {
            const double least = ShortestTime(from, m, &path, 1, true);
            if (m.linearSpeed) {
                const double pace = 1.5 / (1 - arm.accelFraction);
                double top = std::max(pace * path.length / arm.maxLinearSpeed,
                                      pace * path.turn / arm.maxJointSpeed);
                for (int i = 0; i < 6; ++i)
                    top = std::max(top, std::fabs(double(m.target[i]) - from[i]) / arm.topSpeed[i]);
                if (asked < top * 1.05)
                    return "";
                T = std::max(asked, least);
            } else if (asked < least * 1.05 + 0.002) {
                return "";
            }
        }
        if (m.kind == Move::Circle
            && ((m.time && path.length / (arm.maxLinearSpeed * 1.2) * 1.05 > asked)
                || (m.linearSpeed && m.speed * 1.2 / 1000 > arm.maxLinearSpeed * 0.95)))
            return "";
        const int steps =
            std::clamp(int(std::ceil(path.length * 1000 / 1.0 + path.turn / 0.01)), 50, 1500);
        std::array<double, 6> rate{}; // [encoder counts per whole path]
        std::array<double, 6> bend{}; // [encoder counts per whole path, squared]
        Angles before = q;            // the step before's joints
        double nearestBounds = HUGE_VAL, nearestSingular = HUGE_VAL;
        Vec3 centre = wristCentre(arm.Tool(q));
        double nearestAxis = offAxis(centre); // [mm] of the wrist's centre from S's axis
        double wristRate = 0;                 // [mm per whole path] of the wrist's centre
        ArmModel::Slopes slopes;              // kept from step to step
        for (int k = 1; k <= steps; ++k) {
            const Pose pose = path.At(double(k) / steps);
            const Vec3 nextCentre = wristCentre(pose);
            wristRate = std::max(wristRate, (nextCentre - centre).norm() * steps);
            nearestAxis = std::min(nearestAxis, offAxis(nextCentre));
            centre = nextCentre;
            const double in = inside(pose.p);
            nearestBounds = std::min(nearestBounds, in);
            if (in < kBoundsMargin)
                return "";
            if (!path.circle && std::hypot(pose.p.x, pose.p.y) * 1000 < arm.rMin + kBoundsMargin)
                return "";
            // From where the last two steps point: a step or two of Newton's.
            Angles next = q;
            if (k > 1)
                for (int i = 0; i < 6; ++i)
                    next[i] = 2 * q[i] - before[i];
            if (!arm.Solve(pose, next, &slopes))
                return "";
            for (int i = 0; i < 6; ++i) {
                const double step = std::fabs(next[i] - q[i]);
                if (step > kJointJump)
                    return "";
                rate[i] = std::max(rate[i], step * arm.perRadian[i] * steps);
                if (k > 1)
                    bend[i] = std::max(bend[i], std::fabs(next[i] - 2 * q[i] + before[i])
                                                    * arm.perRadian[i] * steps * steps);
            }
            before = q;
            if (!clear(arm.CountsOf(next)))
                return "";
            nearestSingular = std::min({nearestSingular, wrist(next), elbow(next)});
            if (wrist(next) < zone || elbow(next) < zone)
                return "";
            q = next;
        }
        for (int i = 0; i < 6; ++i)
            if (std::fabs(q[i] - goal[i]) > 0.005)
                return ""; // it arrives in another configuration than taught
        // The axes' speeds at the profile's top pace: at the time asked, or a
        // speed fraction's (which the planner may stretch, well beyond this).
        const double e = arm.accelFraction;
        if (!(asked > 0))
            T = ShortestTime(from, m, &path, m.speed / 100.0);
        const double allowed = asked > 0 ? 0.9 : 9;
        // The profile's top pace and acceleration [per whole path]; an
        // axis's acceleration is its bend at that pace squared and its rate
        // at that acceleration.
        const double pace = 1 / (T * (1 - e));
        const double speedUp = pace / (T * e * (1 - arm.jerkFraction));
        double worst = 0;
        for (int i = 0; i < 6; ++i) {
            worst = std::max(worst, rate[i] * pace / arm.topSpeed[i]);
            worst = std::max(
                worst, std::sqrt((bend[i] * pace * pace + rate[i] * speedUp) / arm.topAccel[i]));
        }
        if (worst > allowed)
            return "";
        // S's speed where the wrist passes nearest its axis: a walk of the
        // path at any step misses how fast it turns there.
        const double sTop = arm.topSpeed[0] / arm.perRadian[0]; // [rad/s]
        if (nearestAxis < std::max(kBoundsMargin, wristRate * pace / (allowed * sTop)))
            return "";
        out << "a walk of " << steps << " steps keeps " << nearestBounds
            << " mm inside the workspace, " << nearestSingular
            << " rad from the stretched or folded elbow and the straight wrist, the wrist's centre "
            << nearestAxis
            << " mm from S's axis, every axis inside its limits, and ends on the taught "
               "joints; at the pace "
            << (T > asked && asked > 0 ? "of the arm's shortest time"
                : asked > 0            ? "asked"
                                       : "of the speed fraction")
            << " the fastest axis needs "
            << worst << " times its top speed (or the root of its top acceleration), at most "
            << allowed << (asked > 0 ? "" : " as the move may be slowed");
        return out.str();
    }

    // Axes 7 and 8 of an accepted peripheral or combined move: inside their
    // limits, within their top speed, on their joint line, on the taught
    // counts at the end, and arriving with the arm in a combined move.
    static void JudgePeripherals(const Move &m, const Run &run, std::ostringstream &faults)
    {
        const AxisBounds bounds = Bounds();
        const Periph start = run.periphPoints.front();
        const int lead = std::abs(m.periph[1] - start[1]) > std::abs(m.periph[0] - start[0]);
        for (size_t k = 0; k < run.periphPoints.size(); ++k) {
            const Periph &p = run.periphPoints[k];
            JudgeTick(bounds, k, p, k > 0 ? &run.periphPoints[k - 1] : nullptr, 6, faults);
            JudgeJointLine(k, p, start, m.periph, lead, 6, faults);
            if (faults.tellp() > 2000)
                return;
        }
        const Periph &last = run.periphPoints.back();
        for (int i = 0; i < 2; ++i)
            if (std::abs(last[i] - m.periph[i]) > kEndTolerance) {
                faults << "the peripherals ended at " << last[0] << ' ' << last[1] << ", taught "
                       << m.periph[0] << ' ' << m.periph[1] << "\n";
                break;
            }
        const Counts &armStart = run.setPoints.front();
        if (m.group == Move::Both && m.target != armStart && m.periph != start
            && (run.endA > run.endB + 1 || run.endB > run.endA + 1))
            faults << "the arm arrived at tick " << run.endA << ", the peripherals at tick "
                   << run.endB << "\n";
    }

    // Runs the move from where the robot stands and judges it; the text
    // says how to see it again.
    std::string Check(const Move &m, const std::string &replay = "")
    {
        const Counts from = Here();
        const Run run = Execute(m);
        std::string faults = Judge(from, m, run);
        if (!faults.empty())
            faults = replay + " " + Describe(from, m)
                     + (run.accepted ? " (accepted)" : " (refused)") + ":\n" + faults;
        return faults;
    }

    std::unique_ptr<DriverFolders> folders;
    Periph periphHigh{}, periphLow{}; // of axes 7 and 8, once set up
};

} // namespace truth
