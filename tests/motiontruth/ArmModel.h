#pragma once
// The shipped six-axis arm as the motion checks know it on their own, apart
// from motion/: its chain, scales, limits, top speeds and accelerations read
// from the shipped parameter files; the tool's pose of encoder counts by
// forward kinematics; the joints of a pose by Newton steps from joints near
// it; and a path walked finely against every rule a move must keep, so that
// a refusal can be judged by a second opinion.
#include "platform/files/IniFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace truth {

using Counts = std::array<int32_t, 6>; // S L U R B T [encoder counts]
using Angles = std::array<double, 6>;  // S L U R B T [rad]

struct Vec3
{
    double x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double f) const { return {x * f, y * f, z * f}; }
    double dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double norm() const { return std::sqrt(dot(*this)); }
};

struct Rot
{
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Rot operator*(const Rot &o) const
    {
        Rot r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }
    Vec3 column(int j) const { return {m[0][j], m[1][j], m[2][j]}; }
};

// The angle of the turn from one orientation to the other. [rad]
inline double TurnBetween(const Rot &a, const Rot &b)
{
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += a.m[k][i] * b.m[k][i];
    return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
}

// Orientation of the angles about X (pitch), Y (roll) and Z (yaw): Rz Ry Rx.
inline Rot FromEuler(double pitch, double roll, double yaw)
{
    const double cp = std::cos(pitch), sp = std::sin(pitch), cr = std::cos(roll),
                 sr = std::sin(roll), cy = std::cos(yaw), sy = std::sin(yaw);
    Rot r;
    r.m[0][0] = cy * cr;
    r.m[0][1] = cy * sr * sp - sy * cp;
    r.m[0][2] = cy * sr * cp + sy * sp;
    r.m[1][0] = sy * cr;
    r.m[1][1] = sy * sr * sp + cy * cp;
    r.m[1][2] = sy * sr * cp - cy * sp;
    r.m[2][0] = -sr;
    r.m[2][1] = cr * sp;
    r.m[2][2] = cr * cp;
    return r;
}

// The three angles of an orientation, as the pose reports them: entries
// below 1e-5 count as 0, and -pi is given as pi.
inline std::array<double, 3> ToEuler(const Rot &t)
{
    Rot r = t;
    for (auto &row : r.m)
        for (double &v : row)
            if (std::fabs(v) < 1e-5)
                v = 0;
    const auto fold = [](double a) { return std::fabs(a + M_PI) <= 1e-5 ? M_PI : a; };
    double pitch = std::atan2(r.m[2][1], r.m[2][2]);
    if (r.m[2][1] == 0 && r.m[2][2] == 0 && t.m[2][2] < 0)
        pitch = M_PI;
    const double roll = std::atan2(-r.m[2][0], std::hypot(r.m[2][1], r.m[2][2]));
    double yaw = std::atan2(r.m[1][0], r.m[0][0]);
    if (r.m[1][0] == 0 && r.m[0][0] == 0 && t.m[0][0] < 0)
        yaw = M_PI;
    // Nearly along Z an entry counted as 0 loses the turn about Z: the pitch
    // is then the one that, with that yaw and roll, gives the orientation.
    const auto lost = [&](int i, int k) { return r.m[i][k] == 0 && t.m[i][k] != 0; };
    if (lost(0, 0) || lost(1, 0) || lost(2, 1) || lost(2, 2)) {
        const Rot rest = FromEuler(0, roll, yaw);
        Rot back; // rest transposed times t: a turn about X alone
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                back.m[i][k] = rest.m[0][i] * t.m[0][k] + rest.m[1][i] * t.m[1][k]
                               + rest.m[2][i] * t.m[2][k];
        pitch = std::atan2(back.m[2][1], back.m[1][1]);
    }
    return {fold(pitch), fold(roll), fold(yaw)};
}

struct Pose
{
    Vec3 p; // tool point [m], from the shoulder axis's height
    Rot r;  // tool orientation
};

class ArmModel
{
public:
    // Reads the robot file and the six axis files of a parameter set, and
    // the set-point period of the robot configuration.
    ArmModel(const std::string &parameterSet, const std::string &configuration)
    {
        const std::string robot = parameterSet + "MHJF.INI";
        const auto real = [](const std::string &file, const char *section, const char *key) {
            return std::stod(ini::ReadString(file, section, key, "0"));
        };
        shoulder = real(robot, "Geometry", "ShoulderLength");
        forearm = real(robot, "Geometry", "ElbowLength") + real(robot, "Geometry", "RollLength");
        pitchLength = real(robot, "Geometry", "PitchLength");
        tool = ini::ReadInt(robot, "Gripper", "GripperType", 0) == 2
                   ? real(robot, "Gripper", "ServoGripperLength")
                   : real(robot, "Gripper", "PneuGripperLength");
        rMin = real(robot, "Limits", "RMin");
        rMax = real(robot, "Limits", "RMax");
        zMin = real(robot, "Limits", "ZMin");
        zMax = real(robot, "Limits", "ZMax");
        singularity = real(robot, "Limits", "Singularity") * M_PI / 180;
        accelFraction = real(robot, "Motion", "AccelA");
        jerkFraction = real(robot, "Motion", "AccelAccelA");
        maxLinearSpeed = real(robot, "Motion", "MaxLinearSpeed");
        maxJointSpeed = real(robot, "Motion", "MaxJointSpeed");
        cartesianJog = real(robot, "ManualSpeedXYZ", "Xplus");
        tick = real(configuration, "General", "PCPeriod")
               * real(configuration, "General", "VTLKPeriod") / 1000;
        static const char *const files[6] = {"MHJF_S.INI", "MHJF_L.INI", "MHJF_U.INI",
                                             "MHJF_R.INI", "MHJF_B.INI", "MHJF_T.INI"};
        for (int i = 0; i < 6; ++i) {
            const std::string axis = parameterSet + files[i];
            low[i] = ini::ReadInt(axis, "General", "EncLimit_1", 0);
            high[i] = ini::ReadInt(axis, "General", "EncLimit_2", 0);
            topSpeed[i] = ini::ReadInt(axis, "Speed", "MaxSpeed", 0);
            topAccel[i] = ini::ReadInt(axis, "Speed", "MaxAccel", 0);
            manualUp[i] = ini::ReadInt(axis, "Speed", "Manual_2", 0);
            manualDown[i] = ini::ReadInt(axis, "Speed", "Manual_1", 0);
            zero[i] = ini::ReadInt(axis, "Cartesian", "HorizPos", 0);
            // Every axis of the arm counts per radian.
            perRadian[i] = real(axis, "Cartesian", "NoEnc90") / (M_PI / 2);
        }
    }

    Angles Joints(const Counts &c) const
    {
        Angles q{};
        for (int i = 0; i < 6; ++i)
            q[i] = (c[i] - zero[i]) / perRadian[i];
        return q;
    }

    // Counts of joints, cut toward zero as the controller's counts are.
    Counts CountsOf(const Angles &q) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i)
            c[i] = int32_t(zero[i] + perRadian[i] * q[i]);
        return c;
    }

    // The chain: base S, shoulder L, elbow U (stretched at 0), roll R about
    // the forearm, bend B (straight at 0), tool flange T. Lengths [mm].
    Pose Tool(const Angles &q) const
    {
        // The twists are quarter turns: their cosine and sine (ca, sa) are given.
        struct Link
        {
            double a, ca, sa, d, theta;
        };
        const Link links[6] = {
            {0, 1, 0, 0, q[0]},         {0, 0, -1, 0, q[1]}, {shoulder, 1, 0, 0, q[2] - M_PI / 2},
            {0, 0, -1, forearm, -q[3]}, {0, 0, 1, 0, q[4]},  {0, 0, -1, pitchLength, -q[5]},
        };
        Rot r;
        Vec3 p;
        for (const Link &l : links) {
            const double ct = std::cos(l.theta), st = std::sin(l.theta);
            const double ca = l.ca, sa = l.sa;
            Rot t;
            t.m[0][0] = ct, t.m[0][1] = -st, t.m[0][2] = 0;
            t.m[1][0] = st * ca, t.m[1][1] = ct * ca, t.m[1][2] = -sa;
            t.m[2][0] = st * sa, t.m[2][1] = ct * sa, t.m[2][2] = ca;
            const Vec3 offset{l.a, -sa * l.d, ca * l.d};
            p = p
                + Vec3{r.m[0][0] * offset.x + r.m[0][1] * offset.y + r.m[0][2] * offset.z,
                       r.m[1][0] * offset.x + r.m[1][1] * offset.y + r.m[1][2] * offset.z,
                       r.m[2][0] * offset.x + r.m[2][1] * offset.y + r.m[2][2] * offset.z};
            r = r * t;
        }
        p = p + r.column(2) * tool;
        return {p * 0.001, r};
    }

    Pose Tool(const Counts &c) const { return Tool(Joints(c)); }

    // The slopes of the chain at a pose, which a walk of near poses keeps
    // from one to the next.
    struct Slopes
    {
        double j[6][6]; // d error / d joint
        double m[6][6]; // the step of an error
        bool known = false;
    };

    // The joints of a pose near `q`, by Newton steps on the chain above;
    // false when they do not meet it (out of reach, or a jump to another
    // branch of the arm).
    bool Solve(const Pose &goal, Angles &q, Slopes *slopes = nullptr) const
    {
        Slopes own;
        if (slopes && slopes->known) {
            // Kept slopes that do not meet the pose are no reason to give up.
            Angles tried = q;
            if (newton(goal, tried, *slopes, true)) {
                q = tried;
                return true;
            }
        }
        return newton(goal, q, slopes ? *slopes : own, false);
    }

    bool InsideBounds(const Vec3 &p) const { return OutsideBounds(p) == 0; }

    // How far a tool point lies outside the Cartesian workspace. [mm]
    double OutsideBounds(const Vec3 &p) const
    {
        const double r = p.norm() * 1000, z = p.z * 1000;
        return std::hypot(std::max({0.0, r - rMax, rMin - r}), std::max({0.0, z - zMax, zMin - z}));
    }

    double shoulder = 0, forearm = 0, pitchLength = 0, tool = 0; // [mm]
    double rMin = 0, rMax = 0, zMin = 0, zMax = 0;               // [mm]
    double singularity = 0;                                      // [rad]
    double accelFraction = 0, jerkFraction = 0;
    double maxLinearSpeed = 0; // [m/s]
    double maxJointSpeed = 0;  // [rad/s]
    double cartesianJog = 0;   // [mm/s] at 100 %
    double tick = 0;           // [s]
    Counts low{}, high{}, zero{};
    std::array<double, 6> perRadian{};              // [encoder counts / rad]
    std::array<double, 6> topSpeed{}, topAccel{};   // [counts/s], [counts/s^2]
    std::array<double, 6> manualUp{}, manualDown{}; // [mrad/s]

private:
    // Newton steps from q; with `reuse` the kept slopes serve the first.
    bool newton(const Pose &goal, Angles &q, Slopes &kept, bool reuse) const
    {
        double(&j)[6][6] = kept.j;
        for (int iteration = 0; iteration < 30; ++iteration) {
            const Pose now = Tool(q);
            double e[6];
            errorOf(goal, now, e);
            double size = 0;
            for (double v : e)
                size = std::max(size, std::fabs(v));
            if (size < 1e-10)
                return true;
            // The slopes of the first step serve the next few: the joints
            // change little on the way.
            if (iteration % 4 == 0 && (iteration > 0 || !reuse)) {
                kept.known = false;
                for (int k = 0; k < 6; ++k) {
                    Angles moved = q;
                    moved[k] += 1e-7;
                    double ek[6];
                    errorOf(goal, Tool(moved), ek);
                    for (int i = 0; i < 6; ++i)
                        j[i][k] = (e[i] - ek[i]) / 1e-7;
                }
                if (!dampedInverse(j, kept.m))
                    return false;
                kept.known = true;
            }
            double dq[6];
            for (int r = 0; r < 6; ++r) {
                dq[r] = 0;
                for (int c = 0; c < 6; ++c)
                    dq[r] += kept.m[r][c] * e[c];
            }
            for (int k = 0; k < 6; ++k) {
                if (!std::isfinite(dq[k]) || std::fabs(dq[k]) > 0.5)
                    return false;
                q[k] += dq[k];
            }
        }
        return false;
    }

    // Position error [mm / 300] and turn error [rad] from `now` to `goal`.
    static void errorOf(const Pose &goal, const Pose &now, double e[6])
    {
        const Vec3 d = (goal.p - now.p) * (1000.0 / 300);
        Vec3 w;
        for (int k = 0; k < 3; ++k)
            w = w + now.r.column(k).cross(goal.r.column(k)) * 0.5;
        e[0] = d.x, e[1] = d.y, e[2] = d.z, e[3] = w.x, e[4] = w.y, e[5] = w.z;
    }

    // The step's matrix of the slopes: dq = m e solves (J'J + l I) dq = J'e,
    // a little damped so that a singular pose gives a large step (and the
    // caller's refusal) instead of a division by 0. Made once for slopes
    // that serve several steps.
    static bool dampedInverse(const double j[6][6], double m[6][6])
    {
        double a[6][12];
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                double s = 0;
                for (int k = 0; k < 6; ++k)
                    s += j[k][r] * j[k][c];
                a[r][c] = s + (r == c ? 1e-12 : 0);
                a[r][6 + c] = j[c][r];
            }
        for (int c = 0; c < 6; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 6; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                    pivot = r;
            if (std::fabs(a[pivot][c]) < 1e-300)
                return false;
            for (int k = 0; k < 12; ++k)
                std::swap(a[c][k], a[pivot][k]);
            for (int r = 0; r < 6; ++r) {
                if (r == c)
                    continue;
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 12; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                m[r][c] = a[r][6 + c] / a[r][r];
        return true;
    }
};

// The turn from one pose angle to another, the short way round. [rad]
inline double ShortTurn(double to, double from) { return std::remainder(to - from, 2 * M_PI); }

// The poses a straight line or a circle through `via` asks for from the
// start's counts to the target's: the tool point on the segment or the arc,
// each of the three pose angles turned evenly the short way.
class ArmPath
{
public:
    ArmPath(const ArmModel &arm, const Counts &from, const Counts &to, const Counts *via)
    {
        const Pose a = arm.Tool(from), b = arm.Tool(to);
        start = a.p;
        end = b.p;
        angles = ToEuler(a.r);
        const std::array<double, 3> last = ToEuler(b.r);
        for (int i = 0; i < 3; ++i)
            turns[i] = ShortTurn(last[i], angles[i]);
        turn = std::sqrt(turns[0] * turns[0] + turns[1] * turns[1] + turns[2] * turns[2]);
        length = (end - start).norm();
        if (!via)
            return;
        circle = true;
        const Vec3 v = arm.Tool(*via).p;
        const Vec3 u = v - start, w = end - start, n = u.cross(w);
        const double n2 = n.dot(n);
        // Three points on one line, or two of them on one spot, make no circle.
        valid = n2 > 1e-14 && u.norm() > 1e-4 && w.norm() > 1e-4 && (end - v).norm() > 1e-4;
        if (!valid)
            return;
        centre = start + (n.cross(u) * w.dot(w) + w.cross(n) * u.dot(u)) * (1 / (2 * n2));
        radial = start - centre;
        radius = radial.norm();
        across = (n * (1 / std::sqrt(n2))).cross(radial);
        // Counterclockwise about n the arc meets the through point first.
        const Vec3 t = end - centre;
        sweep = std::atan2(t.dot(across), t.dot(radial));
        if (sweep <= 0)
            sweep += 2 * M_PI;
        length = radius * sweep;
    }

    Pose At(double s) const
    {
        Pose p;
        p.p = circle ? centre + radial * std::cos(s * sweep) + across * std::sin(s * sweep)
                     : start + (end - start) * s;
        p.r =
            FromEuler(angles[0] + s * turns[0], angles[1] + s * turns[1], angles[2] + s * turns[2]);
        return p;
    }

    // The fraction whose tool point lies nearest `p`, by the point alone;
    // -1 where the path is too short for its point to tell.
    double FractionOf(const Vec3 &p) const
    {
        if (length < 1e-3)
            return -1;
        if (!circle) {
            const Vec3 d = end - start;
            return std::clamp((p - start).dot(d) / d.dot(d), 0.0, 1.0);
        }
        const Vec3 t = p - centre;
        double a = std::atan2(t.dot(across), t.dot(radial));
        if (a < 0)
            a += 2 * M_PI;
        // Off the arc, the nearer of its ends: past the middle of the gap
        // the start.
        if (a > sweep + (2 * M_PI - sweep) / 2)
            a -= 2 * M_PI;
        return std::clamp(a / sweep, 0.0, 1.0);
    }

    // The fraction in [lo, hi] whose pose lies nearest `q`, with q's distance
    // [m] and turn [rad] from it.
    double Nearest(const Pose &q, double lo, double hi, double &off, double &turned) const
    {
        const auto cost = [&](double s) {
            const Pose p = At(s);
            return (q.p - p.p).norm() / 0.0001 + TurnBetween(q.r, p.r) / 0.001;
        };
        constexpr double g = 0.6180339887498949;
        double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
        double f1 = cost(x1), f2 = cost(x2);
        for (int i = 0; i < 24 && hi - lo > 1e-6; ++i) {
            if (f1 < f2) {
                hi = x2, x2 = x1, f2 = f1;
                x1 = hi - g * (hi - lo), f1 = cost(x1);
            } else {
                lo = x1, x1 = x2, f1 = f2;
                x2 = lo + g * (hi - lo), f2 = cost(x2);
            }
        }
        double best = (lo + hi) / 2, least = cost(best);
        for (const double edge : {lo, hi})
            if (const double c = cost(edge); c < least)
                best = edge, least = c;
        const Pose p = At(best);
        off = (q.p - p.p).norm();
        turned = TurnBetween(q.r, p.r);
        return best;
    }

    bool circle = false, valid = true;
    Vec3 start, end, centre, radial, across;
    std::array<double, 3> angles{}, turns{};
    double radius = 0, sweep = 0;
    double length = 0; // [m] of the segment or the arc
    double turn = 0;   // [rad] the three angles' turns together
};

} // namespace truth
