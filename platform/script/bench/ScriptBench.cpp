// Evaluating one small expression many times, as "SCRIPT." parameters do:
// our VBScript interpreter against QJSEngine on the same expression, through
// the script host (which hands a JScript call to a thread of its own) and
// through each engine called on the benchmark's own thread (what a call costs
// with no hand-over at all).
#include "platform/script/JScriptEngine.h"
#include "platform/script/ScriptControl.h"
#include "platform/script/VbScriptEngine.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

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

// The same, the engine called on this thread: the host's floor.
template <typename Engine>
void engineLoop(benchmark::State &state, const char *expression)
{
    Engine engine;
    platform::ScriptValue v;
    platform::ScriptError error;
    for (auto _ : state) {
        if (!engine.eval(expression, -1, v, error)) {
            state.SkipWithError("the expression failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
}

void BM_VBScriptEval(benchmark::State &state) { evalLoop(state, "VBScript", "CLng(21*2+1)"); }
void BM_VBScriptEngineOnThisThread(benchmark::State &state)
{
    engineLoop<platform::VbScriptEngine>(state, "CLng(21*2+1)");
}
void BM_JScriptEngineOnThisThread(benchmark::State &state)
{
    engineLoop<platform::JScriptEngine>(state, "21*2+1");
}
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

// [s] of processor time of the whole process, every thread counted: the
// host's hand-over may spin on two threads at once.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Both paths timed alternately in one process, so that the ratio printed is
// not skewed by the machine's load changing between two runs; beside the
// wall time, the processor time of all threads per evaluation.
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
    double hostNs = 0, bareNs = 0, hostCpu = 0, bareCpu = 0;
    for (int r = 0; r < kRounds; ++r) {
        const double c0 = processCpuSeconds();
        auto t0 = Clock::now();
        for (int i = 0; i < kPerRound; ++i)
            host.Eval("21*2+1", &v);
        auto t1 = Clock::now();
        const double c1 = processCpuSeconds();
        for (int i = 0; i < kPerRound; ++i)
            benchmark::DoNotOptimize(engine.evaluate(text));
        auto t2 = Clock::now();
        const double c2 = processCpuSeconds();
        hostNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bareNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        hostCpu += c1 - c0;
        bareCpu += c2 - c1;
    }
    const double n = double(kRounds) * kPerRound;
    std::printf("JScript host %.2f us per evaluation, bare QJSEngine %.2f us: ratio %.2f; "
                "processor %.2f us against %.2f us: ratio %.2f\n",
                hostNs / n / 1000, bareNs / n / 1000, hostNs / bareNs, hostCpu / n * 1e6,
                bareCpu / n * 1e6, bareCpu > 0 ? hostCpu / bareCpu : 0.0);
}

// The figures most looked at last, where a short tail of the output shows them.
BENCHMARK(BM_JScriptEval);
BENCHMARK(BM_BareQJSEngineEval);
BENCHMARK(BM_JScriptEvalRounded);
BENCHMARK(BM_JScriptEvalTimeout);
BENCHMARK(BM_JScriptEngineOnThisThread);
BENCHMARK(BM_VBScriptEngineOnThisThread);
BENCHMARK(BM_VBScriptEval);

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
