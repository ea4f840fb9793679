// Evaluating one small expression many times, as "SCRIPT." parameters do:
// our VBScript interpreter against QJSEngine on the same expression.
#include "platform/script/ScriptControl.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

void evalLoop(benchmark::State &state, const char *language, const char *expression)
{
    platform::ScriptControl host;
    host.SetLanguage(language);
    platform::ScriptValue v;
    for (auto _ : state) {
        if (!host.Eval(expression, &v)) {
            state.SkipWithError("the expression failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
}

void BM_VBScriptEval(benchmark::State &state) { evalLoop(state, "VBScript", "CLng(21*2+1)"); }
void BM_JScriptEval(benchmark::State &state) { evalLoop(state, "JScript", "21*2+1"); }
// The same arithmetic through QJSEngine with a rounding call, closer in work
// to what CLng does.
void BM_JScriptEvalRounded(benchmark::State &state)
{
    evalLoop(state, "JScript", "Math.round(21*2+1)");
}

// The floor for the host's JScript path: the same text straight into QJSEngine.
void BM_BareQJSEngineEval(benchmark::State &state)
{
    QJSEngine engine;
    const QString text = QStringLiteral("21*2+1");
    for (auto _ : state) {
        QJSValue v = engine.evaluate(text);
        benchmark::DoNotOptimize(v);
    }
}

// The host with a time-out set, so the watchdog is armed on every evaluation.
void BM_JScriptEvalTimeout(benchmark::State &state)
{
    platform::ScriptControl host;
    host.SetLanguage("JScript");
    host.SetTimeout(10000);
    platform::ScriptValue v;
    for (auto _ : state) {
        if (!host.Eval("21*2+1", &v)) {
            state.SkipWithError("the expression failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
}

// Both paths timed alternately in one process, so that the ratio printed is
// not skewed by the machine's load changing between two runs.
void printRatio()
{
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 10;
    constexpr int kPerRound = 20000;
    platform::ScriptControl host;
    host.SetLanguage("JScript");
    platform::ScriptValue v;
    QJSEngine engine;
    const QString text = QStringLiteral("21*2+1");
    double hostNs = 0, bareNs = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = Clock::now();
        for (int i = 0; i < kPerRound; ++i)
            host.Eval("21*2+1", &v);
        auto t1 = Clock::now();
        for (int i = 0; i < kPerRound; ++i)
            benchmark::DoNotOptimize(engine.evaluate(text));
        auto t2 = Clock::now();
        hostNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = double(kRounds) * kPerRound;
    std::printf("JScript host %.2f us per evaluation, bare QJSEngine %.2f us: ratio %.2f\n",
                hostNs / n / 1000, bareNs / n / 1000, hostNs / bareNs);
}

BENCHMARK(BM_VBScriptEval);
BENCHMARK(BM_JScriptEval);
BENCHMARK(BM_JScriptEvalRounded);
BENCHMARK(BM_BareQJSEngineEval);
BENCHMARK(BM_JScriptEvalTimeout);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // QJSEngine wants one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatio();
    benchmark::Shutdown();
    return 0;
}
