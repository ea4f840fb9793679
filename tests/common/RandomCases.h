#pragma once
// Seed and case count for randomised tests. Both have fixed defaults so a run
// is repeatable; KESTRANE_TEST_SEED and KESTRANE_TEST_CASES override them to
// search wider or to replay a failure. The seed is printed with every failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

struct RandomCases
{
    uint32_t seed;
    int count;

    // defaultSeed and defaultCount are the test's own repeatable choice.
    RandomCases(uint32_t defaultSeed, int defaultCount)
        : seed(FromEnv("KESTRANE_TEST_SEED", defaultSeed))
        , count(
              static_cast<int>(FromEnv("KESTRANE_TEST_CASES", static_cast<uint32_t>(defaultCount))))
    {}

    std::mt19937 Engine() const { return std::mt19937(seed); }

    // Text for SCOPED_TRACE or a failure message: how to replay this run.
    std::string Replay() const
    {
        return "KESTRANE_TEST_SEED=" + std::to_string(seed)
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
