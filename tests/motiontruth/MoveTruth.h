#pragma once
// The shipped arm in the driver's simulation, its moves planned through the
// move exports and run tick by tick (no wall time), and the rules every move
// is held to: an accepted move keeps its set-points inside the encoder
// limits and every axis within its top speed, follows its line, arc or joint
// line, and ends on the taught encoders; a refused move moves nothing and its
// report names the axis or the limit. The peripheral axes 7 and 8, where a
// device is set up on them, are held to the same rules, alone or together
// with the arm.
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

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace truth {

using Counts = std::array<int32_t, 6>; // S L U R B T [encoder counts]
using Periph = std::array<int32_t, 2>; // axes 7 and 8 [encoder counts]
using Lock = std::lock_guard<std::recursive_mutex>;

// How far a set-point's tool point may lie off the path asked for: the
// truncation to whole counts of the six axes at the arm's reach (under
// 0.05 mm), once in the set-point and once in the pose the path starts from,
// which a circle through three points can enlarge. [m]
constexpr double kPathTolerance = 0.00015;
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

// The tool point [m] of encoder counts, by the arm's forward kinematics.
inline XYZVector ToolPoint(const Counts &c)
{
    return XYZVector::FromJoints(Encoders(c).ToJoints());
}

inline double Distance(const XYZVector &a, const XYZVector &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)
                     + (a.z - b.z) * (a.z - b.z));
}

struct V3
{
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double x, double y, double z)
        : x(x)
        , y(y)
        , z(z)
    {}
    explicit V3(const XYZVector &p)
        : x(p.x)
        , y(p.y)
        , z(p.z)
    {}
    V3 operator+(const V3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double f) const { return {x * f, y * f, z * f}; }
    double dot(const V3 &o) const { return x * o.x + y * o.y + z * o.z; }
    V3 cross(const V3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double norm() const { return std::sqrt(dot(*this)); }
};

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

    // Points 1 (target) and 2 (via) are taught; the move runs to its end.
    Run Execute(const Move &m)
    {
        Run run;
        Reports().clear();
        Starts() = 0;
        run.setPoints.push_back(Here());
        run.periphPoints.push_back(PeriphHere());
        if ((m.group != Move::Peripherals && !TeachEncoders(1, m.target))
            || (m.group != Move::Arm && !TeachPeripherals(1, m.periph))
            || (m.kind == Move::Circle && !TeachEncoders(2, m.via))) {
            ADD_FAILURE() << "the points could not be taught";
            return run;
        }
        if (!SetSpeed(m)) {
            ADD_FAILURE() << "the speed was refused";
            return run;
        }
        int r = 0;
        switch (m.kind) {
        case Move::Joint:
            if (m.group == Move::Peripherals)
                r = MoveJoint("LDRXB", 1, nullptr, 0);
            else if (m.group == Move::Both)
                r = MoveJoint("LDRXA", 1, "LDRXB", 1);
            else
                r = MoveJoint("LDRXA", 1, nullptr, 0);
            break;
        case Move::Line:
            r = MoveLinear("LDRXA", 1, nullptr, 0);
            break;
        case Move::Circle:
            r = MoveCircularVect("LDRXA", 2, 1, nullptr, 0);
            break;
        }
        run.accepted = r == 1;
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
        run.reports = Reports();
        run.starts = Starts();
        return run;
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
            const double perSecond = std::floor(std::fabs(double(now[i]) - (*before)[i]) / b.tick
                                                + 0.5);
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
        const XYZVector a = ToolPoint(start), b = ToolPoint(m.target);
        const XYZVector via = ToolPoint(m.via);
        double nearestVia = HUGE_VAL, longestStep = 0;
        for (size_t k = 0; k < run.setPoints.size(); ++k) {
            const Counts &c = run.setPoints[k];
            const Counts *before = k > 0 ? &run.setPoints[k - 1] : nullptr;
            JudgeTick(bounds, k, c, before, 0, faults);
            if (before)
                longestStep = std::max(longestStep, Distance(ToolPoint(c), ToolPoint(*before)));
            const XYZVector t = ToolPoint(c);
            double off = 0;
            if (m.kind == Move::Line)
                off = DistanceToSegment(V3(t), V3(a), V3(b));
            else if (m.kind == Move::Circle)
                off = DistanceToCircle(V3(t), V3(a), V3(via), V3(b));
            if (off > kPathTolerance)
                faults << "tick " << k << " tool point " << off * 1000 << " mm off the path\n";
            if (m.kind == Move::Joint) {
                int lead = 0;
                for (int i = 1; i < 6; ++i)
                    if (std::abs(m.target[i] - start[i]) > std::abs(m.target[lead] - start[lead]))
                        lead = i;
                JudgeJointLine(k, c, start, m.target, lead, 0, faults);
            }
            if (m.kind == Move::Circle)
                nearestVia = std::min(nearestVia, Distance(t, via));
            if (faults.tellp() > 2000)
                break;
        }
        if (m.kind == Move::Circle && nearestVia > longestStep + kPathTolerance)
            faults << "the arc passed " << nearestVia * 1000 << " mm from the through point\n";
        const Counts &last = run.setPoints.back();
        for (int i = 0; i < 6; ++i)
            if (std::abs(last[i] - m.target[i]) > kEndTolerance) {
                faults << "ended at" << Describe(last) << ", taught" << Describe(m.target) << "\n";
                break;
            }
        (void)from;
        return faults.str();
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
