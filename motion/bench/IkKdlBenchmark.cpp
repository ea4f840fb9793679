// The closed-form inverse kinematics of the six-axis arm against Orocos KDL's
// numeric solvers, on the same chain and the same random reachable poses in
// one process. Prints microseconds per call, the share of poses solved and
// the ratios. The chain lengths are the ones the tests configure.
//   --poses N    fewer (or more) poses, e.g. under a profiler
//   --ours-only  skips KDL's solvers, for profiling ours
//   --dump FILE  writes our solution of every pose, exact to the bit, so that
//                a change to the solver can be compared with the one before
#include "motion/JointVector.h"
#include "motion/Kinematics.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionConfig.h"
#include "motion/XYZVector.h"

#include <kdl/chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolverpos_lma.hpp>
#include <kdl/chainiksolverpos_nr_jl.hpp>
#include <kdl/chainiksolvervel_pinv.hpp>
#include <kdl/frames.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Where the timed results go, so that the calls are not optimised away.
volatile double g_sink = 0;

using Clock = std::chrono::steady_clock;

int kPoses = 10000;
constexpr double kPosTolMm = 0.01;
constexpr double kRotTol = 1e-3;

// The type-100 arm of the kinematics tests: the configuration's defaults,
// with limits wide enough for every pose.
MotionConfig armConfig()
{
    MotionConfig c;
    for (AxisConfig &a : c.axes) {
        a.encLimit1 = -1000000;
        a.encLimit2 = 1000000;
    }
    return c;
}

// Joint values to the angles of the chain, as the solver maps them.
void chainAngles(const JointVector &j, KDL::JntArray &q)
{
    q(0) = j.values[0];
    q(1) = j.values[1];
    q(2) = j.values[2] - kPi / 2;
    q(3) = -j.values[4];
    q(4) = j.values[3];
    q(5) = -j.values[5];
}

// The modified Denavit-Hartenberg chain in metres: each segment turns about
// its z axis, then moves along it by d and on to the next link by its twist
// and length.
KDL::Chain kdlChain()
{
    const KinematicConstants &c = Kinematics().constants;
    const double a[7] = {0, 0, c.shoulderLength, 0, 0, 0, 0};
    const double alpha[7] = {0, -kPi / 2, 0, -kPi / 2, kPi / 2, -kPi / 2, 0};
    const double d[7] = {0, 0, 0, c.elbowLength + c.rollLength, 0, c.link5, c.link6};
    auto next = [&](int i) {
        return KDL::Frame(KDL::Rotation::RotX(alpha[i]), KDL::Vector(a[i] / 1000, 0, 0));
    };
    KDL::Chain chain;
    for (int i = 0; i < 6; ++i) {
        KDL::Frame tip = KDL::Frame(KDL::Vector(0, 0, d[i] / 1000)) * next(i + 1);
        if (i == 5)
            tip = tip * KDL::Frame(KDL::Vector(0, 0, d[6] / 1000));
        chain.addSegment(KDL::Segment(KDL::Joint(KDL::Joint::RotZ), tip));
    }
    return chain;
}

struct Result
{
    double usPerCall = 0;
    int solved = 0;
};

bool sameFrame(const KDL::Frame &a, const KDL::Frame &b)
{
    const KDL::Twist t = KDL::diff(a, b);
    return t.vel.Norm() * 1000 < kPosTolMm && t.rot.Norm() < kRotTol;
}

void print(const char *name, const Result &r, const Result &ours)
{
    std::printf("%-26s %10.3f us per call  %6.2f %% solved", name, r.usPerCall,
                100.0 * r.solved / kPoses);
    if (&r != &ours)
        std::printf("  ours is %.0fx faster", r.usPerCall / ours.usPerCall);
    std::printf("\n");
}

// One line per pose: the six joint values in hexadecimal floating point and
// the error code the solution stored. Besides the benchmark's poses, the same
// poses moved out of reach, and poses from joint angles on multiples of a
// quarter turn (wrist and arm singularities), where the special cases of the
// solution decide.
bool dumpSolutions(const char *path, const std::vector<XYZVector> &poses)
{
    FILE *f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    std::vector<XYZVector> all = poses;
    for (XYZVector p : poses) {
        p.x *= 1.5;
        p.y *= 1.5;
        p.z *= 1.5;
        all.push_back(p);
    }
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> quarter(-4, 4);
    for (std::size_t n = 0; n < poses.size(); ++n) {
        JointVector j;
        for (int a = 0; a < 6; ++a)
            j.values[a] = quarter(rng) * (kPi / 2);
        all.push_back(XYZVector::FromJoints(j));
    }
    for (const XYZVector &p : all) {
        DeferredError = 0;
        JointVector j;
        j.FromXYZ(p);
        for (int a = 0; a < 6; ++a)
            std::fprintf(f, "%a ", j.values[a]);
        std::fprintf(f, "%d\n", int(DeferredError.load()));
    }
    DeferredError = 0;
    const bool ok = std::fclose(f) == 0;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const char *dumpPath = nullptr;
    bool oursOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--poses") == 0 && i + 1 < argc) {
            kPoses = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ours-only") == 0) {
            oursOnly = true;
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dumpPath = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--poses N] [--ours-only] [--dump FILE]\n", argv[0]);
            return 2;
        }
    }
    if (kPoses < 1) {
        std::fprintf(stderr, "--poses wants a positive count\n");
        return 2;
    }
    Kinematics() = KinematicsState();
    ComputeKinematicsConstants(armConfig());

    const KDL::Chain chain = kdlChain();
    KDL::ChainFkSolverPos_recursive fk(chain);

    std::mt19937_64 rng(20261213);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    std::vector<XYZVector> poses;
    std::vector<KDL::Frame> frames;
    double fkGapMm = 0;
    for (int n = 0; n < kPoses; ++n) {
        JointVector j;
        for (int a = 0; a < 6; ++a)
            j.values[a] = angle(rng);
        const XYZVector p = XYZVector::FromJoints(j);
        KDL::JntArray q(6);
        chainAngles(j, q);
        KDL::Frame f;
        fk.JntToCart(q, f);
        fkGapMm = std::max({fkGapMm, std::fabs(f.p.x() - p.x) * 1000,
                            std::fabs(f.p.y() - p.y) * 1000, std::fabs(f.p.z() - p.z) * 1000});
        poses.push_back(p);
        frames.push_back(f);
    }
    std::printf("%d random reachable poses; forward kinematics of both agree to %.3g mm\n", kPoses,
                fkGapMm);

    // Forward kinematics of both over the same joints, alternately, so that
    // the ratio printed is as little swayed by the machine's load as can be.
    {
        constexpr int kRepeats = 20;
        std::vector<JointVector> joints(kPoses);
        std::vector<KDL::JntArray> arrays(kPoses, KDL::JntArray(6));
        std::uniform_real_distribution<double> turn(-kPi, kPi);
        for (int n = 0; n < kPoses; ++n) {
            for (int a = 0; a < 6; ++a)
                joints[n].values[a] = turn(rng);
            chainAngles(joints[n], arrays[n]);
        }
        double oursUs = 0, kdlUs = 0, sink = 0;
        KDL::Frame f;
        for (int r = 0; r < kRepeats; ++r) {
            const auto t0 = Clock::now();
            for (int n = 0; n < kPoses; ++n)
                sink += XYZVector::FromJoints(joints[n]).x;
            const auto t1 = Clock::now();
            for (int n = 0; n < kPoses; ++n) {
                fk.JntToCart(arrays[n], f);
                sink += f.p.x();
            }
            const auto t2 = Clock::now();
            oursUs += std::chrono::duration<double, std::micro>(t1 - t0).count();
            kdlUs += std::chrono::duration<double, std::micro>(t2 - t1).count();
        }
        const double calls = double(kRepeats) * kPoses;
        std::printf("forward kinematics: ours %.3f us, KDL ChainFkSolverPos_recursive %.3f us "
                    "per call: ratio %.2f of KDL's time\n",
                    oursUs / calls, kdlUs / calls, oursUs / kdlUs);
        g_sink = sink;
    }
    if (dumpPath && !dumpSolutions(dumpPath, poses))
        return 1;

    // Ours: repeated for a steadier time, checked once through KDL's forward
    // kinematics.
    Result ours;
    {
        constexpr int kRepeats = 20;
        std::vector<JointVector> solutions(kPoses);
        const auto t0 = Clock::now();
        for (int r = 0; r < kRepeats; ++r)
            for (int n = 0; n < kPoses; ++n)
                solutions[n].FromXYZ(poses[n]);
        const auto t1 = Clock::now();
        DeferredError = 0;
        ours.usPerCall =
            std::chrono::duration<double, std::micro>(t1 - t0).count() / (kRepeats * kPoses);
        KDL::JntArray q(6);
        for (int n = 0; n < kPoses; ++n) {
            chainAngles(solutions[n], q);
            KDL::Frame f;
            fk.JntToCart(q, f);
            ours.solved += sameFrame(f, frames[n]);
        }
    }

    std::printf("solved: within %.3g mm and %.3g rad of the pose\n", kPosTolMm, kRotTol);
    if (oursOnly) {
        print("closed form (ours)", ours, ours);
        return 0;
    }

    auto runKdl = [&](KDL::ChainIkSolverPos &solver) {
        Result r;
        KDL::JntArray seed(6), q(6);
        double us = 0;
        for (int n = 0; n < kPoses; ++n) {
            SetToZero(seed);
            const auto t0 = Clock::now();
            const int rc = solver.CartToJnt(seed, frames[n], q);
            us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            KDL::Frame f;
            fk.JntToCart(q, f);
            r.solved += rc >= 0 && sameFrame(f, frames[n]);
        }
        r.usPerCall = us / kPoses;
        return r;
    };

    KDL::JntArray qMin(6), qMax(6);
    for (int i = 0; i < 6; ++i) {
        qMin(i) = -kPi;
        qMax(i) = kPi;
    }
    KDL::ChainIkSolverVel_pinv vel(chain);
    KDL::ChainIkSolverPos_NR_JL nrjl(chain, qMin, qMax, fk, vel);
    const Result nr = runKdl(nrjl);
    KDL::ChainIkSolverPos_LMA lmaSolver(chain);
    const Result lma = runKdl(lmaSolver);

    print("closed form (ours)", ours, ours);
    print("KDL ChainIkSolverPos_NR_JL", nr, ours);
    print("KDL ChainIkSolverPos_LMA", lma, ours);
    return 0;
}
