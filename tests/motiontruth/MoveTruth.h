#pragma once
// The shipped arm in the driver's simulation, its moves planned through the
// move exports and run tick by tick (no wall time), and the rules every move
// is held to: an accepted move keeps its set-points inside the encoder
// limits and every axis within its top speed, follows its line, arc or joint
// line, and ends on the taught encoders; a refused move moves nothing and its
// report names the axis or the limit.
#include "../driver/DriverTestSupport.h"

#include "driver/DriverBridges.h"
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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace truth {

using Counts = std::array<int32_t, 6>; // S L U R B T [encoder counts]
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
        Reports().clear();
    }

    void TearDown() override
    {
        driver::SetMonitorManualPacing(false);
        folders.reset();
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

    static bool TeachEncoders(int16_t point, const Counts &c)
    {
        int32_t v[8] = {};
        for (int i = 0; i < 6; ++i)
            v[i] = c[i];
        return SetEncoders("LDRXA", point, v, 8, 0) == 1;
    }

    static bool SetSpeed(const Move &m)
    {
        if (m.time)
            return Time('A', m.speed) == 1;
        if (m.linearSpeed)
            return SpeedLin('A', m.speed) == 1;
        return Speed('A', m.speed) == 1;
    }

    // What a move did: the set-points of every tick, from where it stood.
    struct Run
    {
        bool accepted = false;
        std::vector<Counts> setPoints;
        uint16_t tickResult = 0;
        std::vector<ErrorRecord> reports;
    };

    // Points 1 (target) and 2 (via) are taught; the move runs to its end.
    Run Execute(const Move &m)
    {
        Run run;
        Reports().clear();
        run.setPoints.push_back(Here());
        if (!TeachEncoders(1, m.target) || (m.kind == Move::Circle && !TeachEncoders(2, m.via))) {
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
            limit = int(motion.m_dDurationA / motion.GetTickPeriod()) + 10;
            // A refused move is ticked a few times too: nothing may start.
            if (!run.accepted)
                limit = 3;
        }
        for (int n = 0; n < limit; ++n) {
            Lock lock(driver::bridge::MotionMutex());
            if (run.accepted && motion.GetStatusA() == MOVE_IDLE)
                break;
            run.tickResult = driver::bridge::ProcessMotionTick();
            run.setPoints.push_back(CountsOf(motion.m_encSetPoint));
            if (run.tickResult != 0)
                break;
        }
        run.reports = Reports();
        return run;
    }

    // The rules; each broken one is a line of the returned text.
    static std::string Judge(const Counts &from, const Move &m, const Run &run)
    {
        std::ostringstream faults;
        const Counts start = run.setPoints.front();
        if (!run.accepted) {
            for (const Counts &c : run.setPoints)
                if (c != start) {
                    faults << "a refused move moved to" << Describe(c) << "\n";
                    break;
                }
            if (run.reports.empty())
                faults << "refused without a report\n";
            for (const ErrorRecord &e : run.reports) {
                const int code = e.code;
                const int axis = e.axis;
                switch (code) {
                case errors::kOutsideEncoderWorkspace:
                case errors::kOutsideJointWorkspace:
                case errors::kArmAngleAtAxis3:
                    if (axis < 1 || axis > 6)
                        faults << "refusal " << code << " names no axis\n";
                    break;
                case errors::kExcessiveSpeed:
                    // A path speed above the arm's top linear speed is a
                    // limit of the path, not of one axis.
                    if ((axis < 1 || axis > 6) && !(m.linearSpeed || m.time))
                        faults << "refusal 913 names no axis\n";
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
        double tick = 0;
        EncoderVector high, low, top;
        {
            Lock lock(driver::bridge::MotionMutex());
            tick = motion.GetTickPeriod();
            high = motion.m_encLimitHigh;
            low = motion.m_encLimitLow;
            top = motion.m_encMaxSpeed;
        }
        const XYZVector a = ToolPoint(start), b = ToolPoint(m.target);
        const XYZVector via = ToolPoint(m.via);
        double nearestVia = HUGE_VAL, longestStep = 0;
        for (size_t k = 0; k < run.setPoints.size(); ++k) {
            const Counts &c = run.setPoints[k];
            for (int i = 0; i < 6; ++i)
                if (c[i] > high.values[i] || c[i] < low.values[i]) {
                    faults << "tick " << k << " axis " << i + 1 << " at " << c[i]
                           << " outside its limits\n";
                    break;
                }
            if (k > 0) {
                const Counts &p = run.setPoints[k - 1];
                for (int i = 0; i < 6; ++i) {
                    // The planners' own rounding to whole counts per second.
                    const double perSecond =
                        std::floor(std::fabs(double(c[i]) - p[i]) / tick + 0.5);
                    if (perSecond > top.values[i]) {
                        faults << "tick " << k << " axis " << i + 1 << " at " << perSecond
                               << " counts/s, top speed " << top.values[i] << "\n";
                        break;
                    }
                }
                longestStep = std::max(longestStep, Distance(ToolPoint(c), ToolPoint(p)));
            }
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
                const double span = double(m.target[lead]) - start[lead];
                const double f = span != 0 ? (c[lead] - start[lead]) / span : 0;
                for (int i = 0; i < 6; ++i) {
                    const double expected = start[i] + f * (double(m.target[i]) - start[i]);
                    if (std::fabs(c[i] - expected) > kJointLineTolerance) {
                        faults << "tick " << k << " axis " << i + 1 << " off the joint line by "
                               << c[i] - expected << " counts\n";
                        break;
                    }
                }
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
};

} // namespace truth
