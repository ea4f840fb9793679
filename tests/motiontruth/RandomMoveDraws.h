#pragma once
// The random moves the randomized checks draw for the shipped arm: poses
// anywhere inside the encoder limits or up to them, poses a user could teach
// and reach, joint moves, lines and circles near where the arm stands or
// anywhere, at the paces a move may ask; and the tally of what became of them.
#include "MoveTruth.h"

#include "../common/RandomCases.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

namespace truth {

class RandomMoveDraws : public MoveTruth
{
protected:
    // Within the encoder limits, a margin short of them.
    Counts AnyPose(std::mt19937 &rng) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i) {
            const int32_t margin = (high[i] - low[i]) / 20;
            c[i] = std::uniform_int_distribution<int32_t>(low[i] + margin, high[i] - margin)(rng);
        }
        return c;
    }

    // Anywhere within the encoder limits, now and then an axis on one of them.
    Counts UpToTheLimits(std::mt19937 &rng) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i) {
            c[i] = std::uniform_int_distribution<int32_t>(low[i], high[i])(rng);
            const int edge = std::uniform_int_distribution<int>(0, 19)(rng);
            if (edge == 0)
                c[i] = low[i];
            else if (edge == 1)
                c[i] = high[i];
        }
        return c;
    }

    // Up to `reach` of each axis's range away, inside the limits.
    Counts Near(std::mt19937 &rng, const Counts &from, double reach) const
    {
        Counts c{};
        for (int i = 0; i < 6; ++i) {
            const int32_t r = int32_t((high[i] - low[i]) * reach);
            const int32_t v = from[i] + std::uniform_int_distribution<int32_t>(-r, r)(rng);
            c[i] = std::clamp(v, low[i], high[i]);
        }
        return c;
    }

    // A pose a user could teach and reach, by the arm's own kinematics:
    // its tool point inside the Cartesian workspace, the elbow out of its
    // singular zone.
    static bool Reachable(const Counts &c)
    {
        const ArmModel &arm = Arm();
        const Angles q = arm.Joints(c);
        return arm.InsideBounds(arm.Tool(q).p)
               && std::fabs(std::remainder(q[2], 2 * M_PI)) >= arm.singularity;
    }

    Move Random(std::mt19937 &rng, const Counts &from) const
    {
        Move m;
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        m.kind = kind < 3 ? Move::Joint : (kind < 7 ? Move::Line : Move::Circle);
        // Half the moves stay near where the arm stands, where most paths are
        // feasible; the others go anywhere; a joint move may go up to the
        // limits, and to poses outside the Cartesian workspace.
        const bool local = m.kind != Move::Joint && std::bernoulli_distribution(0.7)(rng);
        if (m.kind == Move::Joint && std::bernoulli_distribution(0.3)(rng)) {
            m.target = UpToTheLimits(rng);
        } else {
            for (int attempt = 0; attempt < 100; ++attempt) {
                m.target = local ? Near(rng, from, 0.08) : AnyPose(rng);
                if (Reachable(m.target))
                    break;
            }
        }
        if (m.kind == Move::Circle) {
            Counts mid{};
            for (int i = 0; i < 6; ++i)
                mid[i] = from[i] + (m.target[i] - from[i]) / 2;
            for (int attempt = 0; attempt < 100; ++attempt) {
                m.via = Near(rng, mid, 0.03);
                if (Reachable(m.via))
                    break;
            }
        }
        // The paces a program line may ask: a fraction of 1 to 100 %, a path
        // speed in mm/s (no bound: up to twice the arm's top path speed),
        // a time in ms.
        const int speedKind = std::uniform_int_distribution<int>(0, 3)(rng);
        if (m.kind != Move::Joint && speedKind == 0) {
            m.linearSpeed = true;
            m.speed = std::uniform_int_distribution<int>(1, 400)(rng); // [mm/s]
        } else if (speedKind == 1) {
            m.time = true;
            m.speed = std::uniform_int_distribution<int>(1, 20000)(rng); // [ms]
        } else {
            m.speed = std::uniform_int_distribution<int>(1, 100)(rng); // [%]
        }
        return m;
    }

    void SetUp() override
    {
        MoveTruth::SetUp();
        high = Arm().high;
        low = Arm().low;
    }

    // Mostly inside the limits, near or far; now and then a little beyond
    // one, which must be refused.
    Periph AnyPeripherals(std::mt19937 &rng, const Periph &from) const
    {
        Periph p{};
        const int kind = std::uniform_int_distribution<int>(0, 19)(rng);
        for (int i = 0; i < 2; ++i) {
            const int32_t range = periphHigh[i] - periphLow[i];
            if (kind < 10) {
                const int32_t r = range / 10;
                p[i] = std::clamp(from[i] + std::uniform_int_distribution<int32_t>(-r, r)(rng),
                                  periphLow[i], periphHigh[i]);
            } else if (kind < 19) {
                p[i] = std::uniform_int_distribution<int32_t>(periphLow[i], periphHigh[i])(rng);
            } else {
                p[i] = std::uniform_int_distribution<int32_t>(periphLow[i] - range / 50,
                                                              periphHigh[i] + range / 50)(rng);
            }
        }
        return p;
    }

    // The arm stood at a random pose it can reach.
    void StandAnywhere(std::mt19937 &rng)
    {
        Counts start{};
        do
            start = AnyPose(rng);
        while (!Reachable(start));
        StandAt(start);
    }

    // How a move ended: 0 it ran, else the code of its refusal (-1 none).
    static int Refusal(const Run &run)
    {
        return run.accepted ? 0 : (run.reports.empty() ? -1 : int(run.reports[0].code));
    }

    // What became of a run's moves, by kind and refusal.
    using Tally = std::map<std::pair<int, int>, int>;
    static void PrintTally(int checked, int ran, const RandomCases &cases, const Tally &tally)
    {
        std::printf("%d moves checked, %d of them ran (%s)\n", checked, ran,
                    cases.Replay().c_str());
        for (const auto &[key, count] : tally)
            std::printf("  kind %d, refusal %d: %d\n", key.first, key.second, count);
    }

    Counts high{}, low{};
};

} // namespace truth
