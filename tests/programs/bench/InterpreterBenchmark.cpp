// The interpreter's own cost per line that does not move the robot: a loop
// of variable lines run continuously in a program view, each continue a
// posted message as in the shipped program.
#include "../EditorFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>

using namespace testing_programs;

namespace {

struct Bench
{
    TempFolders folders{"bench"};
    std::unique_ptr<INIFileService> service;
    FakeHost host;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ProgramServices> services;
    std::unique_ptr<CProgramFrame> frame;

    Bench()
    {
        App();
        // An installation's files have rested: the settings engine keeps
        // their parsed form only then.
        const auto rested = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto &folder : {folders.program, folders.data})
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                std::filesystem::last_write_time(entry.path(), rested);
        service = folders.MakeService();
        g_iniService = service.get();
        window = std::make_unique<QWidget>();
        host.window = window.get();
        services = std::make_unique<ProgramServices>(*service, host);
        services->BuildCommandList();
        frame.reset(services->CreateProgramFrame(kMainProgram));
        services->SetMainProgramFrame(frame.get());
        platform::MessageBoxService::instance().setBackend(
            [](const platform::BoxRequest &) { return int(platform::IDOK); });
    }
    ~Bench()
    {
        frame.reset();
        services.reset();
        g_iniService = nullptr;
        platform::MessageBoxService::instance().setBackend({});
    }
};

// Lines: N = 0 (a computation), LOOP:, N = N+1, I = N*3, IF N<rounds jump LOOP, End.
ProgramLineList Loop(int rounds)
{
    return {Line(48, {"N", "0"}),
            Line(62, {"LOOP"}),
            Line(48, {"N", "N+1"}),
            Line(48, {"I", "N*3"}),
            Line(50, {"N<" + std::to_string(rounds), "LOOP"}),
            Line(95)};
}

void BM_VariableLinesPerLine(benchmark::State &state)
{
    Bench bench;
    const int rounds = 2000;
    CProgramView *view = bench.frame->View();
    view->Lines() = Loop(rounds);
    view->OnUpdate();
    bench.frame->show();
    int64_t lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        view->SetCurrentLine(0);
        bench.host.busy = false;
        const auto start = std::chrono::steady_clock::now();
        view->RunCurrentLine(CProgramView::kSingleCycle);
        while (view->IsRunning())
            QCoreApplication::sendPostedEvents(); // every receiver, as the event loop does
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        lines += 2 + int64_t(rounds) * 4;
    }
    state.SetItemsProcessed(lines);
    state.counters["us_per_line"] = lines ? seconds * 1e6 / double(lines) : 0.0;
}
BENCHMARK(BM_VariableLinesPerLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
