// Evaluating one small expression many times, as "SCRIPT." parameters do:
// our VBScript interpreter against QJSEngine on the same expression.
#include "platform/script/ScriptControl.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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

BENCHMARK(BM_VBScriptEval);
BENCHMARK(BM_JScriptEval);
BENCHMARK(BM_JScriptEvalRounded);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // QJSEngine wants one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
