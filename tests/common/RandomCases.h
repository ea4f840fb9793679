#pragma once
// Seed and case count for randomised tests. Both have fixed defaults so a run
// is repeatable; KESTRANE_TEST_SEED and KESTRANE_TEST_CASES override them to
// search wider or to replay a failure. The seed is printed with every failure.
// Tests whose cases each draw from an engine of their own (CaseEngine) also
// take KESTRANE_TEST_FIRST_CASE, the index of their first case: one seed's
// cases can then be split into shards that run side by side and draw exactly
// the cases one long run would, and a failing case replays alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

struct RandomCases
{
    uint32_t seed;
    int count;
    int first = 0; // index of the first case

    // defaultSeed and defaultCount are the test's own repeatable choice.
    RandomCases(uint32_t defaultSeed, int defaultCount)
        : seed(FromEnv("KESTRANE_TEST_SEED", defaultSeed))
        , count(
              static_cast<int>(FromEnv("KESTRANE_TEST_CASES", static_cast<uint32_t>(defaultCount))))
        , first(static_cast<int>(FromEnv("KESTRANE_TEST_FIRST_CASE", 0)))
    {}

    std::mt19937 Engine() const { return std::mt19937(seed); }

    // The engine of case n: the seed and the case's index, nothing drawn before.
    std::mt19937 CaseEngine(int n) const
    {
        std::seed_seq s{seed, static_cast<uint32_t>(n)};
        return std::mt19937(s);
    }

    // Text for a failure of case n: how to replay that case alone.
    std::string ReplayCase(int n) const
    {
        return "KESTRANE_TEST_SEED=" + std::to_string(seed)
               + " KESTRANE_TEST_FIRST_CASE=" + std::to_string(n) + " KESTRANE_TEST_CASES=1";
    }

    // Text for SCOPED_TRACE or a failure message: how to replay this run.
    std::string Replay() const
    {
        return "KESTRANE_TEST_SEED=" + std::to_string(seed)
               + (first != 0 ? " KESTRANE_TEST_FIRST_CASE=" + std::to_string(first) : std::string())
               + " KESTRANE_TEST_CASES=" + std::to_string(count);
    }

private:
    static uint32_t FromEnv(const char *name, uint32_t fallback)
    {
        const char *text = std::getenv(name);
        if (!text || !*text)
            return fallback;
        char *end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        return (end && *end == '\0') ? static_cast<uint32_t>(value) : fallback;
    }
};
