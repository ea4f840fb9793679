/*
 * Turns arm lengths from INI files into a link chain and converts between joint angles and tool
 * poses. The loaders yield one geometry, which both kinematic directions take as an argument, so
 * no state is kept between calls. The forward direction multiplies seven link transforms in
 * millimetres and returns the frames in metres. The inverse direction has no closed formula: it
 * runs the forward chain repeatedly from several starting poses until tool point and tool axis
 * fit. Joint angles are degrees at the interface and radians only inside the chain.
 */
#include "RobotModel.h"

#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sim3d {

namespace {

// Mixed units: alphaDeg is in degrees, theta already in radians, a and d in millimetres. The
// product is a turn by alpha about x, a shift a along x, a turn by theta about z and a shift d
// along z. With alpha -90 and d 80, sa is -1 and ca 0, so the offset lands on y as +80 and z stays
// 0.
Mat4 LinkTransform(double a, double alphaDeg, double d, double theta)
{
    const double al = Radians(alphaDeg);
    const double ct = std::cos(theta), st = std::sin(theta);
    const double ca = std::cos(al), sa = std::sin(al);
    Mat4 m;
    m.at(0, 0) = ct;
    m.at(0, 1) = -st;
    m.at(0, 2) = 0;
    m.at(0, 3) = a;
    m.at(1, 0) = st * ca;
    m.at(1, 1) = ct * ca;
    m.at(1, 2) = -sa;
    m.at(1, 3) = -sa * d;
    m.at(2, 0) = st * sa;
    m.at(2, 1) = ct * sa;
    m.at(2, 2) = ca;
    m.at(2, 3) = ca * d;
    return m;
}

// Trailing text is ignored, so "330 mm" reads as 330. Text that does not start with a number
// leaves end at the beginning and gives def, as an empty value does.
double ReadReal(const std::string &file, const char *section, const char *key, double def)
{
    const std::string text = ini::ReadString(file, section, key, "");
    if (text.empty())
        return def;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? def : v;
}

} // namespace

RobotGeometry DefaultRobotGeometry() { return RobotGeometry{}; }

// `out` is written only at the very end, so a false return leaves the caller's geometry as it was.
bool LoadRobotGeometry(const std::string &folder, RobotGeometry &out)
{
    const std::string dir = paths::AddSlash(paths::Native(folder));
    const std::string config = paths::FindExisting(dir + "MHJF_CONF.INI");
    if (!paths::FileExists(config))
        return false;
    std::string file = config;
    if (!ini::HasSection(file, "Geometry")) {
        // The lengths live in the robot parameter file of the parameter set.
        std::string set = ini::ReadString(config, "General", "CurrentParFolder");
        // The current parameter set wins; the default set is used only when the current one is not
        // named.
        if (set.empty())
            set = ini::ReadString(config, "General", "DefaultParFolder");
        const std::string parFolder = ini::ReadString(config, "General", "ParFolder");
        const std::string robFile = ini::ReadString(config, "General", "RobFile");
        if (robFile.empty())
            return false;
        file = paths::FindExisting(dir + paths::Native(parFolder) + "/" + set + "/" + robFile);
        if (!ini::HasSection(file, "Geometry"))
            return false;
    }
    // Each read passes the field's present value as its default, so a partly filled section
    // changes just the keys it has.
    RobotGeometry g;
    g.baseHeight = ReadReal(file, "Geometry", "BaseHeight", g.baseHeight);
    g.shoulderLength = ReadReal(file, "Geometry", "ShoulderLength", g.shoulderLength);
    g.elbowLength = ReadReal(file, "Geometry", "ElbowLength", g.elbowLength);
    g.rollLength = ReadReal(file, "Geometry", "RollLength", g.rollLength);
    g.pitchLength = ReadReal(file, "Geometry", "PitchLength", g.pitchLength);
    // A gripper length below 5 is taken as metres; the chain takes millimetres.
    const double tool = ReadReal(file, "Gripper", "PneuGripperLength", -1);
    if (tool > 0)
        g.toolLength = tool < 5 ? tool * 1000 : tool;
    out = g;
    return true;
}

// The order of the list is the priority. A folder that fails leaves g untouched, so no lengths are
// mixed between folders.
RobotGeometry FindRobotGeometry(const std::vector<std::string> &folders)
{
    RobotGeometry g;
    for (const std::string &folder : folders)
        if (!folder.empty() && LoadRobotGeometry(folder, g))
            return g;
    return DefaultRobotGeometry();
}

RobotFrames ForwardKinematics(const RobotGeometry &g, const RobotJoints &j)
{
    // Chain angles: S, L, U - 90, -R, B, -T.
    const double th[6] = {Radians(j[0]),  Radians(j[1]), Radians(j[2] - 90),
                          -Radians(j[3]), Radians(j[4]), -Radians(j[5])};
    // Elbow and roll lengths lie on one line along the roll axis and act as a single offset, 85 +
    // 210 = 295 by default. With all joints at 0 the default arm is stretched out along X: the
    // tool point is at x = 270 + 295 + 80 + 105 = 750 mm and at height 330 mm, returned as (0.75,
    // 0, 0.33).
    const double d4 = g.elbowLength + g.rollLength;
    const Mat4 links[7] = {
        LinkTransform(0, 0, 0, th[0]),
        LinkTransform(0, -90, 0, th[1]),
        LinkTransform(g.shoulderLength, 0, 0, th[2]),
        LinkTransform(0, -90, d4, th[3]),
        LinkTransform(0, 90, 0, th[4]),
        LinkTransform(0, -90, g.pitchLength, th[5]),
        LinkTransform(0, 0, g.toolLength, 0),
    };
    RobotFrames out;
    // Millimetres to metres, and the chain starts at shoulder height.
    Mat4 acc = Mat4::translate({0, 0, g.baseHeight});
    out.frames[0] = Mat4::translate({0, 0, g.baseHeight * 0.001});
    for (int i = 0; i < 7; ++i) {
        acc = acc * links[i];
        // Only the copy is scaled. Scaling acc itself would mix metres with the millimetre offsets
        // of the following links.
        Mat4 f = acc;
        f.at(0, 3) *= 0.001;
        f.at(1, 3) *= 0.001;
        f.at(2, 3) *= 0.001;
        out.frames[i + 1] = f;
    }
    return out;
}

namespace {

constexpr double kOrientWeight = 0.2; // [m] per unit of approach-axis error

// Both errors are target minus actual. The weight brings the unitless axis error to the scale of
// metres: an axis difference of 0.05 counts like 0.01 m.
void Residual(const RobotGeometry &g, const Vec3 &target, const Vec3 &a, const RobotJoints &q,
              double r[6])
{
    const RobotFrames f = ForwardKinematics(g, q);
    const Vec3 dp = target - f.toolPoint();
    const Vec3 da = (a - f.toolAxis()) * kOrientWeight;
    r[0] = dp.x;
    r[1] = dp.y;
    r[2] = dp.z;
    r[3] = da.x;
    r[4] = da.y;
    r[5] = da.z;
}

double Cost(const double r[6])
{
    double s = 0;
    for (int i = 0; i < 6; ++i)
        s += r[i] * r[i];
    return s;
}

// Levenberg-Marquardt over S, L, U, R, B with a numeric Jacobian; the five
// joints are what a point and an approach axis fix.
bool Solve(const RobotGeometry &g, const Vec3 &target, const Vec3 &a, RobotJoints q,
           RobotJoints &out)
{
    // T is left out because it turns about the tool axis, along which the tool offset also lies,
    // so neither point nor axis depends on it. `out` is written only on success.
    constexpr int kN = 5;
    double r[6];
    Residual(g, target, a, q, r);
    double cost = Cost(r);
    double lambda = 1e-5;
    for (int iter = 0; iter < 400; ++iter) {
        const double posErr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const double dirErr = std::sqrt(r[3] * r[3] + r[4] * r[4] + r[5] * r[5]) / kOrientWeight;
        // Limits are 0.5 mm and an axis difference of 0.015, about 0.86 degrees. Throughout the
        // loop r and cost belong to the current q.
        if (posErr < 0.0005 && dirErr < 0.015) {
            out = q;
            return true;
        }
        // Forward differences with a step of 0.01 degree. The subtraction is r - rd because the
        // residual falls as the pose nears the target; J is then the slope of the pose itself, and
        // the solved step is added to q.
        double J[6][kN];
        for (int c = 0; c < kN; ++c) {
            RobotJoints qd = q;
            qd[c] += 0.01;
            double rd[6];
            Residual(g, target, a, qd, rd);
            for (int row = 0; row < 6; ++row)
                J[row][c] = (r[row] - rd[row]) / 0.01;
        }
        double JtJ[kN][kN], Jtr[kN];
        for (int i = 0; i < kN; ++i) {
            for (int k = 0; k < kN; ++k) {
                double s = 0;
                for (int row = 0; row < 6; ++row)
                    s += J[row][i] * J[row][k];
                JtJ[i][k] = s;
            }
            double s = 0;
            for (int row = 0; row < 6; ++row)
                s += J[row][i] * r[row];
            Jtr[i] = s;
        }
        bool improved = false;
        // Retries reuse the same Jacobian, since q has not moved; only the damping grows fourfold
        // after a singular or worse step. An accepted step leaves by break, so its reduced lambda
        // is not multiplied again.
        for (int attempt = 0; attempt < 12 && !improved; ++attempt) {
            double A[kN][kN + 1];
            for (int i = 0; i < kN; ++i) {
                // The 1 in the damping keeps the diagonal above zero even for a joint that
                // currently moves nothing, such as S with the tool on the base axis.
                for (int k = 0; k < kN; ++k)
                    A[i][k] = JtJ[i][k] + (i == k ? lambda * (1 + JtJ[i][i]) : 0);
                A[i][kN] = Jtr[i];
            }
            bool singular = false;
            for (int c = 0; c < kN && !singular; ++c) {
                // Row swaps bring the largest remaining entry to the diagonal. Elimination runs
                // above and below it, so each unknown is later a single division.
                int p = c;
                for (int i = c + 1; i < kN; ++i)
                    if (std::abs(A[i][c]) > std::abs(A[p][c]))
                        p = i;
                for (int k = 0; k <= kN; ++k)
                    std::swap(A[c][k], A[p][k]);
                if (std::abs(A[c][c]) < 1e-18) {
                    singular = true;
                    break;
                }
                for (int i = 0; i < kN; ++i) {
                    if (i == c)
                        continue;
                    const double f = A[i][c] / A[c][c];
                    for (int k = c; k <= kN; ++k)
                        A[i][k] -= f * A[c][k];
                }
            }
            if (!singular) {
                RobotJoints qn = q;
                double maxStep = 0;
                double dq[kN];
                for (int i = 0; i < kN; ++i) {
                    dq[i] = A[i][kN] / A[i][i];
                    maxStep = std::max(maxStep, std::abs(dq[i]));
                }
                // All five joints shrink by the same factor, which keeps the direction of the
                // step: a largest change of 50 degrees gives a scale of 0.4.
                const double scale = maxStep > 20 ? 20 / maxStep : 1.0; // [deg] per step
                for (int i = 0; i < kN; ++i)
                    qn[i] += dq[i] * scale;
                double rn[6];
                Residual(g, target, a, qn, rn);
                const double cn = Cost(rn);
                if (cn < cost) {
                    q = qn;
                    std::copy(rn, rn + 6, r);
                    cost = cn;
                    lambda = std::max(1e-9, lambda / 3);
                    improved = true;
                    break;
                }
            }
            lambda *= 4;
        }
        // No damping lowered the cost, so this start is stuck short of the target and the caller
        // goes on to its next seed.
        if (!improved)
            return false;
    }
    return false;
}

// Brings an angle into -180 to 180, both ends included: 270 becomes -90, and -200 becomes 160.
double Wrap(double v)
{
    v = std::fmod(v, 360.0);
    if (v > 180)
        v -= 360;
    if (v < -180)
        v += 360;
    return v;
}

} // namespace

bool InverseKinematics(const RobotGeometry &g, const Vec3 &target, const Vec3 &approach,
                       const RobotJoints &start, RobotJoints &out)
{
    // A zero approach stays zero here. Its difference from the unit tool axis is then 1, so every
    // seed fails and the result is false.
    const Vec3 a = approach.normalized();
    // The current joints first, so that the arm keeps its configuration;
    // then a few seeds facing the target.
    std::vector<RobotJoints> seeds{start};
    // S is turned to the target's bearing around the base. The loops add 3 x 3 x 2 = 18 seeds to
    // the start pose, all with R at 0 and T as given.
    const double s = Degrees(std::atan2(target.y, target.x));
    for (double l : {20.0, -20.0, 50.0})
        for (double u : {-30.0, 30.0, -70.0})
            for (double b : {60.0, -60.0})
                seeds.push_back({s, l, u, 0, b, start[5]});
    bool found = false;
    double bestDistance = 1e30;
    for (const RobotJoints &seed : seeds) {
        RobotJoints q;
        if (!Solve(g, target, a, seed, q))
            continue;
        // T is skipped and passes through unwrapped, exactly as in `start`.
        for (int i = 0; i < 5; ++i)
            q[i] = Wrap(q[i]);
        // Total joint travel from `start`, wrapped so that going from 179 to -179 counts as 2
        // degrees and not 358.
        double d = 0;
        for (int i = 0; i < 6; ++i)
            d += std::abs(Wrap(q[i] - start[i]));
        if (d < bestDistance) {
            bestDistance = d;
            out = q;
            found = true;
        }
        // Reached only when the first seed was solved. Otherwise the other seeds are all tried and
        // the one with the least travel wins.
        if (&seed == &seeds.front())
            break; // the current configuration reaches it: keep it
    }
    return found;
}

} // namespace sim3d
