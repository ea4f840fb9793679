#include "motion/Kinematics.h"

#include "motion/JointVector.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/XYZVector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHalfPi = kPi / 2;
constexpr double kTwoPi = 2 * kPi;

struct Link
{
    double a;     // [mm]
    double alpha; // [rad]
    double d;     // [mm]
};

// The link twists of the chain; the angles come from the caller.
constexpr double kTwist[7] = {0, -kHalfPi, 0, -kHalfPi, kHalfPi, -kHalfPi, 0};

// Cosine and sine of each twist. The twists never change, so these are
// computed once rather than in every link transform.
struct TwistTrig
{
    double c[7];
    double s[7];
};

TwistTrig makeTwistTrig()
{
    TwistTrig t{};
    for (int i = 0; i < 7; ++i) {
        t.c[i] = std::cos(kTwist[i]);
        t.s[i] = std::sin(kTwist[i]);
    }
    return t;
}

const TwistTrig kTwistTrig = makeTwistTrig();

// The fixed part of the chain, lengths from the configured constants.
void chainLinks(Link links[7])
{
    const KinematicConstants &c = Kinematics().constants;
    links[0] = {0, kTwist[0], 0};
    links[1] = {0, kTwist[1], 0};
    links[2] = {c.shoulderLength, kTwist[2], 0};
    links[3] = {0, kTwist[3], c.elbowLength + c.rollLength};
    links[4] = {0, kTwist[4], 0};
    links[5] = {0, kTwist[5], c.link5};
    links[6] = {0, kTwist[6], c.link6}; // the tool
}

void chainAngles(const JointVector &j, double theta[6])
{
    theta[0] = j.values[0];
    theta[1] = j.values[1];
    theta[2] = j.values[2] - kHalfPi;
    theta[3] = -j.values[4];
    theta[4] = j.values[3];
    theta[5] = -j.values[5];
}

double roundSmall(double v) { return std::fabs(v) < 1e-5 ? 0.0 : v; }

double plusPi(double angle) { return IsNearlyEqual(angle, -kPi, 1e-5) ? kPi : angle; }

void linkTransform(double d, double ct, double st, double a, double ca, double sa, DenseMatrix &m)
{
    m(0, 0) = ct;
    m(0, 1) = -st;
    m(0, 2) = 0;
    m(0, 3) = a;
    m(1, 0) = st * ca;
    m(1, 1) = ct * ca;
    m(1, 2) = -sa;
    m(1, 3) = -sa * d;
    m(2, 0) = st * sa;
    m(2, 1) = ct * sa;
    m(2, 2) = ca;
    m(2, 3) = ca * d;
    m(3, 0) = 0;
    m(3, 1) = 0;
    m(3, 2) = 0;
    m(3, 3) = 1;
}

// Cosine and sine of a joint angle. The tool link never turns: cos 0 and
// sin 0 are exact, and the same as the library's.
struct AngleTrig
{
    double c;
    double s;
};

AngleTrig angleTrig(double theta)
{
    if (theta == 0)
        return {1.0, theta};
    return {std::cos(theta), std::sin(theta)};
}

void linkTransform(const Link &link, AngleTrig t, int twist, DenseMatrix &m)
{
    linkTransform(link.d, t.c, t.s, link.a, kTwistTrig.c[twist], kTwistTrig.s[twist], m);
}

// Only the heights are wanted, and row 2 of a product depends on row 2 of
// the left factor alone: the chain is followed as one row. Each sum runs
// over k in the order the full product uses, starting from 0, and takes the
// link matrix's zeros and ones as they stand, so the heights are the same to
// the last bit as those of the full product.
struct HeightRow
{
    double v[4];
};

inline HeightRow firstHeightRow(const Link &link, AngleTrig t)
{
    const double ca = kTwistTrig.c[0], sa = kTwistTrig.s[0];
    return {{t.s * sa, t.c * sa, ca, ca * link.d}};
}

inline HeightRow nextHeightRow(const HeightRow &row, const Link &link, AngleTrig t, int twist)
{
    const double ct = t.c, st = t.s, d = link.d;
    const double ca = kTwistTrig.c[twist], sa = kTwistTrig.s[twist];
    const double m[4][4] = {{ct, -st, 0, link.a},
                            {st * ca, ct * ca, -sa, -sa * d},
                            {st * sa, ct * sa, ca, ca * d},
                            {0, 0, 0, 1}};
    HeightRow out;
    for (int j = 0; j < 4; ++j) {
        double sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += row.v[k] * m[k][j];
        out.v[j] = sum;
    }
    return out;
}

// Sines and cosines of a row of chain angles that the solution already
// has; the rest are computed when wanted.
struct KnownTrig
{
    double angle[6];
    AngleTrig trig[6];
    bool known[6] = {};

    void set(int i, double theta, double c, double s)
    {
        angle[i] = theta;
        trig[i] = {c, s};
        known[i] = true;
    }
    AngleTrig of(int i, double theta) const
    {
        // Only for the very angle it was computed for (not one wrapped since).
        if (known[i] && angle[i] == theta)
            return trig[i];
        return angleTrig(theta);
    }
};

// Heights of frames 1..5 and of the tool, from the row after the first
// `from` links and the angles after them.
// The last joint turns the tool about the very axis the tool lies on, so no
// height depends on its angle: of the terms it changes, the tool link adds
// only products with its zero length and zero twist sine, +0 whatever their
// sign, to a sum that starts from +0. Its sine and cosine are not computed.
void heightsFrom(HeightRow row, int from, const Link links[7], const double theta[6],
                 const KnownTrig *known, double heights[6])
{
    for (int i = from; i < 7; ++i) {
        AngleTrig t{1.0, 0.0};
        if (i < 5)
            t = known ? known->of(i, theta[i]) : angleTrig(theta[i]);
        row = nextHeightRow(row, links[i], t, i);
        if (i < 5)
            heights[i] = row.v[3] / 1000.0;
    }
    heights[5] = row.v[3] / 1000.0;
}

// The same heights as firstHeightRow, nextHeightRow and heightsFrom give,
// for the chain of the inverse solution with finite angles and lengths too
// small for any term to overflow: the sums leave out the products with the
// links' exact zeros (their zero lengths, zero twists and entries, and the
// last joint's and the tool's zero sines), which are +0 or -0 there and add
// nothing. At most a zero sum may change its sign, and a height enters the
// choice only through differences and comparisons, which cannot tell.
// The first link turns about the vertical, so no height depends on the
// first angle, and the fourth and fifth frames share their origin.
struct ShortChain
{
    double a2, d4, d5, d6; // [mm]

    // Whether every term stays finite: the rows' direction terms are at
    // most about 1, so their sums stay far below overflow.
    static bool fits(double length) { return std::fabs(length) <= 1e150; }
    bool usable() const { return fits(a2) && fits(d4) && fits(d5) && fits(d6); }

    // The row after the third link, from the second and third angles.
    HeightRow upper(AngleTrig t1, AngleTrig t2) const
    {
        const double ca = kTwistTrig.c[1], sa = kTwistTrig.s[1];
        const double u0 = t1.s * sa, u1 = t1.c * sa;
        return {{u0 * t2.c + u1 * t2.s, u0 * -t2.s + u1 * t2.c, ca, u0 * a2}};
    }

    // The height of the fourth frame [mm] from the row after the third link:
    // that frame's origin lies on the axis the fourth angle turns about, so
    // the angle has no part in it.
    double elbowHeight(const HeightRow &w) const
    {
        const double ca3 = kTwistTrig.c[3], sa3 = kTwistTrig.s[3];
        return w.v[1] * (-sa3 * d4) + w.v[2] * (ca3 * d4) + w.v[3];
    }

    // The heights of the fourth frame (that of the fifth as well) and of the
    // tool [mm], from the row after the third link and the fourth and fifth
    // angles.
    void lower(const HeightRow &w, AngleTrig t3, AngleTrig t4, double &h3, double &h5) const
    {
        const double ca3 = kTwistTrig.c[3], sa3 = kTwistTrig.s[3];
        const double x0 = w.v[0] * t3.c + w.v[1] * (t3.s * ca3) + w.v[2] * (t3.s * sa3);
        const double x1 = w.v[0] * -t3.s + w.v[1] * (t3.c * ca3) + w.v[2] * (t3.c * sa3);
        const double x2 = w.v[1] * -sa3 + w.v[2] * ca3;
        const double x3 = elbowHeight(w);
        const double ca4 = kTwistTrig.c[4], sa4 = kTwistTrig.s[4];
        const double y1 = x0 * -t4.s + x1 * (t4.c * ca4) + x2 * (t4.c * sa4);
        const double y2 = x1 * -sa4 + x2 * ca4;
        const double ca5 = kTwistTrig.c[5], sa5 = kTwistTrig.s[5];
        const double z2 = y1 * -sa5 + y2 * ca5;
        const double z3 = y1 * (-sa5 * d5) + y2 * (ca5 * d5) + x3;
        h3 = x3;
        h5 = z2 * d6 + z3;
    }
};

// The full 4x4 product of two link chains, summed over k in order from 0 as
// the general matrix product does.
DenseMatrix product4(const DenseMatrix &a, const DenseMatrix &b)
{
    DenseMatrix r(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a(i, k) * b(k, j);
            r(i, j) = sum;
        }
    return r;
}

// Whether every angle and length of the chain is finite.
bool finiteChain(const double theta[6], const Link links[7])
{
    for (int i = 0; i < 6; ++i)
        if (!IsFinite(theta[i]))
            return false;
    for (int i = 0; i < 7; ++i)
        if (!IsFinite(links[i].a) || !IsFinite(links[i].d))
            return false;
    return true;
}

// t = t * link for finite chains, where both have the bottom row 0 0 0 1 and
// the link's entry (0, 2) is 0, as linkTransform makes them: only rows 0-2
// are computed, and the products with those zeros are left out, as are those
// with the link's own exact zeros: a link without a twist has its cosine 1
// and its sine 0, one without a length a or d that zero, and the tool turns
// by the angle 0 (cosine 1, sine +0). For finite values such a product is +0
// or -0, and adding either to a sum that starts from +0 (so is never -0)
// changes nothing; the product with a 1 is the factor itself. Every kept
// term is the same product, added in the same order, so each entry is the
// same to the last bit as product4's.
template <bool kTwisted, bool kHasA, bool kHasD, bool kTurns>
inline void productWithChainLink(DenseMatrix &t, AngleTrig tr, const Link &link, int twist)
{
    const double ct = tr.c, st = tr.s;
    const double ca = kTwistTrig.c[twist], sa = kTwistTrig.s[twist];
    for (int i = 0; i < 3; ++i) {
        const double a0 = t(i, 0), a1 = t(i, 1), a2 = t(i, 2), a3 = t(i, 3);
        double r0 = 0, r1 = 0, r2 = 0, r3 = 0;
        if constexpr (kTurns) {
            r0 += a0 * ct;
            r0 += a1 * (kTwisted ? st * ca : st);
            if constexpr (kTwisted)
                r0 += a2 * (st * sa);
            r1 += a0 * -st;
            r1 += a1 * (kTwisted ? ct * ca : ct);
            if constexpr (kTwisted)
                r1 += a2 * (ct * sa);
        } else {
            r0 += a0;
            r1 += a1;
        }
        if constexpr (kTwisted) {
            r2 += a1 * -sa;
            r2 += a2 * ca;
        } else {
            r2 += a2;
        }
        if constexpr (kHasA)
            r3 += a0 * link.a;
        if constexpr (kHasD) {
            if constexpr (kTwisted)
                r3 += a1 * (-sa * link.d);
            r3 += a2 * (kTwisted ? ca * link.d : link.d);
        }
        r3 += a3;
        t(i, 0) = r0;
        t(i, 1) = r1;
        t(i, 2) = r2;
        t(i, 3) = r3;
    }
}

// atan2(+0, x) without the call: +0 for x above 0 or +0, pi below 0 or for
// -0, and NaN for NaN, as the library gives.
inline double atan2OfZero(double x)
{
    if (std::isnan(x))
        return x;
    return x > 0 || (x == 0 && !std::signbit(x)) ? 0.0 : kPi;
}

// One turn is added to or taken from an angle beyond a full turn. False for
// a non-finite angle.
inline bool wrapTurn(double &angle)
{
    if (angle < -kTwoPi)
        angle += kTwoPi;
    else if (angle > kTwoPi)
        angle -= kTwoPi;
    return IsFinite(angle);
}

// The terms of one pose that every candidate row uses, and the two values
// each of the first and third angles with their sines and cosines, computed
// when a row first wants them.
struct RowSolver
{
    double r11, r21, r31, r13, r23, r33;
    double px, py, pz, a2, d4;
    double t1[2], t3[2];
    double k, root, base3;
    double cos1[2], sin1[2], cos3[2], sin3[2];
    bool trig1[2] = {}, trig3[2] = {}, have3b = false;
    double t23[4];
    bool have23[4] = {};
    // The closed form snaps tiny wrist terms; a path must not: near the
    // straight wrist the snap turns the roll off the bend's side.
    bool snapWrist = true;

    double angle3(int b)
    {
        if (b == 1 && !have3b) {
            t3[1] = base3 - std::atan2(k, -root);
            have3b = true;
        }
        return t3[b];
    }

    // The sum of the second and third angles of row i of the four (i >> 1
    // picks the first angle, i & 1 the third), computed once; the sines and
    // cosines of the first and third angles are computed on the way.
    double elbowAngle(int i)
    {
        if (have23[i])
            return t23[i];
        const int b1 = i >> 1, b3 = i & 1;
        const double t1i = t1[b1], t3i = angle3(b3);
        if (!trig1[b1]) {
            sin1[b1] = std::sin(t1i);
            cos1[b1] = std::cos(t1i);
            trig1[b1] = true;
        }
        if (!trig3[b3]) {
            sin3[b3] = std::sin(t3i);
            cos3[b3] = std::cos(t3i);
            trig3[b3] = true;
        }
        const double s1 = sin1[b1], c1 = cos1[b1];
        const double s3 = sin3[b3], c3 = cos3[b3];
        const double w = c1 * px + s1 * py;
        t23[i] = std::atan2(-a2 * c3 * pz - w * (d4 - a2 * s3), (a2 * s3 - d4) * pz + a2 * c3 * w);
        have23[i] = true;
        return t23[i];
    }

    // Row i of the four, its angles not yet wrapped; `known` gets the sines
    // and cosines it computed.
    void solve(int i, double row[6], KnownTrig &known)
    {
        const double t23 = elbowAngle(i);
        const int b1 = i >> 1, b3 = i & 1;
        const double t1i = t1[b1], t3i = t3[b3];
        const double s1 = sin1[b1], c1 = cos1[b1];
        const double s3 = sin3[b3], c3 = cos3[b3];
        row[0] = t1i;
        row[1] = t23 - t3i;
        row[2] = t3i;
        const double s23 = std::sin(t23), c23 = std::cos(t23);
        double y4 = r23 * c1 - r13 * s1;
        double x4 = r33 * s23 - r13 * c1 * c23 - r23 * s1 * c23;
        if (snapWrist && std::fabs(y4) < 0.0001)
            y4 = 0;
        if (snapWrist && std::fabs(x4) < 0.0001)
            x4 = 0;
        row[3] = std::atan2(y4, x4);
        const double s4 = std::sin(row[3]), c4 = std::cos(row[3]);
        known.set(0, t1i, c1, s1);
        known.set(2, t3i, c3, s3);
        known.set(3, row[3], c4, s4);
        const double s5 =
            -(r13 * (c1 * c23 * c4 + s1 * s4) + r23 * (s1 * c23 * c4 - c1 * s4) - r33 * s23 * c4);
        const double c5 = -(r13 * c1 * s23 + r23 * s1 * s23 + r33 * c23);
        row[4] = std::atan2(s5, c5);
        const double ss5 = std::sin(row[4]), cc5 = std::cos(row[4]);
        known.set(4, row[4], cc5, ss5);
        const double s6 =
            -r11 * (c1 * c23 * s4 - s1 * c4) - r21 * (s1 * c23 * s4 + c1 * c4) + r31 * s23 * s4;
        const double c6 = r11 * ((c1 * c23 * c4 + s1 * s4) * cc5 - c1 * s23 * ss5)
                          + r21 * ((s1 * c23 * c4 - c1 * s4) * cc5 - s1 * s23 * ss5)
                          - r31 * (s23 * c4 * cc5 + c23 * ss5);
        row[5] = std::atan2(s6, c6);
    }
};

// Row i of the four and its flipped wrist, row i + 4, made from the angles
// before they are wrapped.
void solveWithFlip(RowSolver &solver, int i, double rows[8][6], KnownTrig &known)
{
    const double *row = rows[i];
    double *flip = rows[i + 4];
    solver.solve(i, rows[i], known);
    for (int a = 0; a < 6; ++a)
        flip[a] = row[a];
    flip[3] = row[3] + kPi;
    flip[4] = -row[4];
    flip[5] = row[5] + kPi;
}

// Both rows of solveWithFlip, wrapped. False if an angle is not finite.
bool solvePair(RowSolver &solver, int i, double rows[8][6], KnownTrig &known)
{
    solveWithFlip(solver, i, rows, known);
    bool finite = true;
    for (int a = 0; a < 6; ++a)
        finite = wrapTurn(rows[i][a]) && finite;
    for (int a = 0; a < 6; ++a)
        finite = wrapTurn(rows[i + 4][a]) && finite;
    return finite;
}

} // namespace

void DHLinkTransform(double d, double theta, double a, double alpha, DenseMatrix &m)
{
    const AngleTrig t = angleTrig(theta);
    linkTransform(d, t.c, t.s, a, std::cos(alpha), std::sin(alpha), m);
}

void TransformPosition(const DenseMatrix &m, double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m(i, 3) / 1000.0;
}

DenseMatrix ChainTransform(const double theta[6])
{
    Link links[7];
    chainLinks(links);
    DenseMatrix t(4, 4);
    linkTransform(links[0], angleTrig(theta[0]), 0, t);
    DenseMatrix link(4, 4);
    if (!finiteChain(theta, links)) {
        // NaN and infinity spread through the products with zeros too.
        for (int i = 1; i < 7; ++i) {
            linkTransform(links[i], angleTrig(i < 6 ? theta[i] : 0.0), i, link);
            t = product4(t, link);
        }
        return t;
    }
    // The twists, lengths and the tool's angle of chainLinks.
    productWithChainLink<true, false, false, true>(t, angleTrig(theta[1]), links[1], 1);
    productWithChainLink<false, true, false, true>(t, angleTrig(theta[2]), links[2], 2);
    productWithChainLink<true, false, true, true>(t, angleTrig(theta[3]), links[3], 3);
    productWithChainLink<true, false, false, true>(t, angleTrig(theta[4]), links[4], 4);
    productWithChainLink<true, false, true, true>(t, angleTrig(theta[5]), links[5], 5);
    productWithChainLink<false, false, true, false>(t, angleTrig(0.0), links[6], 6);
    return t;
}

int JointFrameHeights(const double theta[6], int count, double heights[6])
{
    if (Layout().systemType == 100 && count != 6)
        return 0;
    Link links[7];
    chainLinks(links);
    double angles[6];
    for (int i = 0; i < 6; ++i)
        angles[i] = i < count ? theta[i] : 0.0;
    const HeightRow first = firstHeightRow(links[0], angleTrig(angles[0]));
    heights[0] = first.v[3] / 1000.0;
    heightsFrom(first, 1, links, angles, nullptr, heights);
    return 1;
}

XYZVector XYZVector::FromJoints(const JointVector &j)
{
    double theta[6];
    chainAngles(j, theta);
    const DenseMatrix t = ChainTransform(theta);

    XYZVector p;
    double pos[3];
    TransformPosition(t, pos);
    p.x = pos[0];
    p.y = pos[1];
    p.z = pos[2];

    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r[i][k] = roundSmall(t(i, k));

    p.pitch = std::atan2(r[2][1], r[2][2]);
    if (r[2][1] == 0 && r[2][2] == 0 && t(2, 2) < 0)
        p.pitch = kPi;
    p.pitch = plusPi(p.pitch);
    p.roll = plusPi(std::atan2(-r[2][0], std::sqrt(r[2][1] * r[2][1] + r[2][2] * r[2][2])));
    p.yaw = std::atan2(r[1][0], r[0][0]);
    if (r[1][0] == 0 && r[0][0] == 0 && t(0, 0) < 0)
        p.yaw = kPi;
    p.yaw = plusPi(p.yaw);
    // With the tool pointing nearly along Z the entries yaw and pitch are
    // read from are tiny, and rounding one of them away loses the tool's
    // turn about Z (S turned with the tool pointing down read as no turn):
    // the pitch then takes up what yaw and roll leave of the turn.
    const auto dropped = [&](int i, int k) { return r[i][k] == 0 && t(i, k) != 0; };
    if (dropped(0, 0) || dropped(1, 0) || dropped(2, 1) || dropped(2, 2)) {
        const double cy = std::cos(p.yaw), sy = std::sin(p.yaw);
        const double cb = std::cos(p.roll), sb = std::sin(p.roll);
        // Column 1 of Ry(roll)^T Rz(yaw)^T T, which is that of Rx(pitch).
        const double u0 = cy * t(0, 1) + sy * t(1, 1);
        const double u1 = -sy * t(0, 1) + cy * t(1, 1);
        p.pitch = plusPi(roundSmall(std::atan2(sb * u0 + cb * t(2, 1), u1)));
    }
    p.config.FromJoints(j);
    return p;
}

namespace {

// The terms of the pose that every candidate row of type 100 starts from.
RowSolver SolverFor(const XYZVector &pose)
{
    const KinematicConstants &c = Kinematics().constants;
    RowSolver solver;
    const double ca = std::cos(pose.pitch), sa = std::sin(pose.pitch);
    const double cb = std::cos(pose.roll), sb = std::sin(pose.roll);
    const double cg = std::cos(pose.yaw), sg = std::sin(pose.yaw);
    solver.r11 = cg * cb;
    solver.r21 = sg * cb;
    solver.r31 = -sb;
    const double r13 = sg * sa + cg * sb * ca;
    const double r23 = sg * sb * ca - cg * sa;
    const double r33 = cb * ca;
    solver.r13 = r13;
    solver.r23 = r23;
    solver.r33 = r33;

    const double dT = c.link5 + c.link6;
    const double px = 1000 * pose.x - dT * r13;
    const double py = 1000 * pose.y - dT * r23;
    const double pz = 1000 * pose.z - dT * r33;
    const double a2 = c.shoulderLength;
    const double d4 = c.elbowLength + c.rollLength;
    solver.px = px;
    solver.py = py;
    solver.pz = pz;
    solver.a2 = a2;
    solver.d4 = d4;

    // The two first angles are atan2(py, px) less atan2(0, rho) and less
    // atan2(0, -rho), rho = |(px, py)|: those are +0 and pi for every rho
    // that is a number, and where rho is not, neither is atan2(py, px).
    solver.t1[0] = std::atan2(py, px);
    solver.t1[1] = solver.t1[0] - kPi;
    solver.k = (px * px + py * py + pz * pz - a2 * a2 - d4 * d4) / (2 * a2);
    // A pose taught with the elbow stretched lies on the edge of the reach;
    // its own rounding must not put it a nanometre outside.
    const double square = d4 * d4 - solver.k * solver.k; // [mm^2]
    solver.root = std::sqrt(square < 0 && square > -1e-9 * d4 * d4 ? 0.0 : square);
    solver.base3 = atan2OfZero(d4);
    solver.t3[0] = solver.base3 - std::atan2(solver.k, solver.root);
    return solver;
}

} // namespace

void JointVector::FromXYZ(const XYZVector &pose)
{
    if (Layout().systemType != 100)
        return;
    const KinematicConstants &c = Kinematics().constants;
    // A code stored earlier and not yet reported is kept: this solution
    // only stores a code of its own.
    int16_t error = 0;
    for (int i = 0; i < 6; ++i)
        values[i] = 0;

    RowSolver solver = SolverFor(pose);
    const double r33 = solver.r33;
    const double dT = c.link5 + c.link6;

    // Four rows from the two values each of the first and third angles, and
    // each with the wrist flipped, are the candidates; row 0 is the answer
    // unless the choice by frame heights below ends on another.
    double rows[8][6];
    KnownTrig known[4];
    double theta[6] = {};
    // Row 0 is finite only if the wrist centre lies within reach (the root
    // is a number), and then every term of every row is bounded: the other
    // rows are finite as well and are solved only when the choice wants them.
    solveWithFlip(solver, 0, rows, known[0]);
    for (int a = 0; a < 6; ++a) {
        double &angle = rows[0][a];
        // A non-finite angle never reaches the result: it and the rest of
        // row 0 stay 0, so no NaN is later converted to counts.
        if (!wrapTurn(angle)) {
            error = errors::kNoInverseSolution;
            break;
        }
        theta[a] = angle;
    }
    for (int a = 0; a < 6 && error == 0; ++a)
        wrapTurn(rows[4][a]);

    // The choice ends only at a row whose tool lies more than 0.0001 m below
    // its wrist. Every row points the tool along the pose's approach to
    // within the snap of x4 and y4 in RowSolver::solve (a direction error
    // below 1.5e-4 rad), so its drop is -dT r33 within 1 % of dT. Where even
    // that margin keeps the drop below 0.0001 m, no row can end the choice
    // and row 0 stands: the frames are not followed at all.
    const double toolDrop = -dT * r33 / 1000;
    const double margin = 0.01 * std::fabs(dT) / 1000 + 1e-9;
    const bool choiceCanEnd = toolDrop + margin > 0.0001;

    if (error == 0 && choiceCanEnd) {
        // Row r + 4 differs from row r only from the fourth angle on: the
        // chain up to the third frame is followed once for both.
        Link links[7];
        chainLinks(links);
        const ShortChain chain{links[2].a, links[3].d, links[5].d, links[6].d};
        const bool shortSums = chain.usable();
        HeightRow upper[4];
        double upperHeight[4]; // of the third frame [m]
        bool haveUpper[4] = {};
        // The row after the third link of row b of the four in the short
        // sums, from the solver's angles alone: the second and third angles
        // as solvePair wraps them, their sines and cosines as `known` gives.
        auto shortUpper = [&](int b) {
            const int b3 = b & 1;
            const double t23 = solver.elbowAngle(b);
            double angle1 = t23 - solver.t3[b3];
            double angle2 = solver.t3[b3];
            wrapTurn(angle1);
            wrapTurn(angle2);
            const AngleTrig trig2 = angle2 == solver.t3[b3]
                                        ? AngleTrig{solver.cos3[b3], solver.sin3[b3]}
                                        : angleTrig(angle2);
            upper[b] = chain.upper(angleTrig(angle1), trig2);
            upperHeight[b] = upper[b].v[3] / 1000.0;
            haveUpper[b] = true;
        };
        // The choice ends only once some row's third frame has lain more than
        // 0.0001 m above its fourth. That drop is the same for a row and its
        // flipped wrist, and needs no wrist angle: where none of the four
        // rows has it, the choice cannot end and row 0 stands, so the other
        // rows' wrists are not solved at all.
        bool choiceEnds = true;
        if (shortSums) {
            choiceEnds = false;
            for (int b = 0; b < 4 && !choiceEnds; ++b) {
                shortUpper(b);
                choiceEnds = upperHeight[b] - chain.elbowHeight(upper[b]) / 1000.0 > 0.0001;
            }
        }
        double m2 = 0, m4 = 0;
        int rowOfM4 = 0;
        for (int r = 0; r < 8 && choiceEnds; ++r) {
            double h[6];
            const int base = r & 3;
            if (r < 4) {
                if (r > 0 && !solvePair(solver, r, rows, known[r])) {
                    // Not reached (see above); were it, the answer would be
                    // row 0 with the error, as for any non-finite row.
                    error = errors::kNoInverseSolution;
                    break;
                }
                if (shortSums) {
                    if (!haveUpper[base])
                        shortUpper(base);
                } else {
                    HeightRow row = firstHeightRow(links[0], known[r].of(0, rows[r][0]));
                    for (int i = 1; i < 3; ++i)
                        row = nextHeightRow(row, links[i], known[r].of(i, rows[r][i]), i);
                    upper[base] = row;
                    upperHeight[base] = row.v[3] / 1000.0;
                }
            }
            h[2] = upperHeight[base];
            if (shortSums) {
                const double *row = rows[r];
                const AngleTrig t3 = r < 4 ? known[r].of(3, row[3]) : angleTrig(row[3]);
                const AngleTrig t4 = r < 4 ? known[r].of(4, row[4]) : angleTrig(row[4]);
                double h3 = 0, h5 = 0;
                chain.lower(upper[base], t3, t4, h3, h5);
                h[3] = h[4] = h3 / 1000.0;
                h[5] = h5 / 1000.0;
            } else {
                heightsFrom(upper[base], 3, links, rows[r], r < 4 ? &known[r] : nullptr, h);
            }
            const double d2 = h[2] - h[3];
            const double d4drop = h[4] - h[5];
            if (d2 > m2)
                m2 = d2;
            if (d4drop > m4) {
                m4 = d4drop;
                rowOfM4 = r;
            }
            if (m4 > 0.0001 && m2 > 0.0001) {
                for (int a = 0; a < 6; ++a)
                    theta[a] = rows[rowOfM4][a];
                break;
            }
        }
    }

    if (IsNearlyEqual(theta[4], 0, 0.001) && IsNearlyEqual(theta[3] + theta[5], 0, 0.001)) {
        theta[3] = 0;
        theta[5] = 0;
    }

    values[0] = theta[0];
    values[1] = theta[1];
    values[2] = theta[2] + kHalfPi;
    values[3] = theta[4];
    values[4] = -theta[3];
    values[5] = -theta[5];
    if (error != 0)
        SetDeferredError(error);
}

namespace {

// Below kStraightWrist the wrist terms tell the roll only by their noise; a
// path keeps the roll it has there. Above it they are not snapped, so that
// the roll follows the bend's side from the first bend on.

// The angle of the same turn nearest `near` [rad].
double NearestTurn(double angle, double near)
{
    return angle + kTwoPi * std::round((near - angle) / kTwoPi);
}

} // namespace

void JointVector::FromXYZNearest(const XYZVector &pose, const JointVector &near)
{
    if (Layout().systemType != 100)
        return;
    const JointVector from = near; // near may be this very vector
    RowSolver solver = SolverFor(pose);
    solver.snapWrist = false;
    double rows[8][6];
    KnownTrig known[4];
    for (int r = 0; r < 4; ++r) {
        if (!solvePair(solver, r, rows, known[r])) {
            // Out of reach: the documented solution reports it.
            FromXYZ(pose);
            return;
        }
    }

    // Every row reaches the pose; the one that moves the joints least from
    // where they stand is the one a path through the pose can follow.
    double best[6] = {};
    double bestCost = HUGE_VAL;
    for (const double *row : rows) {
        double j[6] = {row[0], row[1], row[2] + kHalfPi, row[4], -row[3], -row[5]};
        if (std::fabs(j[3]) <= kStraightWrist) {
            const double sum = j[4] + j[5];
            j[4] = from.values[4];
            j[5] = sum - j[4];
        }
        double cost = 0;
        for (int i = 0; i < 6; ++i) {
            j[i] = NearestTurn(j[i], from.values[i]);
            cost += (j[i] - from.values[i]) * (j[i] - from.values[i]);
        }
        if (cost < bestCost) {
            bestCost = cost;
            std::copy(j, j + 6, best);
        }
    }
    std::copy(best, best + 6, values);
}

JointVector InverseKinematicsOf(const XYZVector &pose)
{
    if (Layout().systemType == 141)
        return JointVector::FromXYZScara(pose, pose.config.Side());
    JointVector joints;
    joints.FromXYZ(pose);
    if (Layout().systemType != 100 || DeferredError.load() != 0)
        return joints;
    // The solver's arm, with the wrist of its two twins that turns roll and
    // tool the least: the height choice cannot tell the twins apart, and a
    // tool pointing straight down would otherwise come out with roll and
    // tool both turned half a turn, a needless swing for every move there.
    const double roll = joints.values[4], tool = joints.values[5];
    const double twinRoll = std::remainder(roll - kPi, kTwoPi);
    const double twinTool = std::remainder(tool - kPi, kTwoPi);
    constexpr double kClearlyLess = 0.001; // [rad]
    if (std::fabs(twinRoll) + std::fabs(twinTool) + kClearlyLess
        < std::fabs(roll) + std::fabs(tool)) {
        joints.values[3] = -joints.values[3];
        joints.values[4] = twinRoll;
        joints.values[5] = twinTool;
    }
    return joints;
}

JointVector InverseKinematicsFrom(const XYZVector &pose, const JointVector &from)
{
    if (Layout().systemType == 141)
        return JointVector::FromXYZScara(pose, pose.config.Side());
    JointVector joints;
    joints.FromXYZNearest(pose, from);
    return joints;
}

JointVector JointVector::FromXYZScara(const XYZVector &pose, int elbow)
{
    JointVector j;
    if (Layout().systemType != 141)
        return j;
    const KinematicConstants &k = Kinematics().constants;
    const double l1 = k.shoulderLength, l2 = k.elbowLength;
    j.values[6] = pose.yaw;
    const double r = std::sqrt(pose.x * pose.x + pose.y * pose.y);
    const double phi = std::atan2(pose.y, pose.x);
    const double c = (l1 * l1 - l2 * l2 + r * r) / (2 * l1 * r);
    // A pose on the vertical axis divides by zero; that too is out of reach.
    if (!(std::fabs(c) <= 1)) {
        SetDeferredError(errors::kPoseOutOfReach);
        return j;
    }
    double beta = std::acos(c);
    if (elbow == 1)
        beta = -beta;
    j.values[0] = phi + beta;
    j.values[1] = std::atan2(-r * std::sin(beta), r * std::cos(beta) - l1);
    j.values[2] = (k.rollLength + pose.z - k.baseHeight) * 1000;
    j.values[3] = 0;
    j.values[4] = pose.roll - j.values[0] - j.values[1];
    return j;
}
