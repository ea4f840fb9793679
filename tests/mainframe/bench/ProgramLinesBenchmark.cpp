// What one program line costs in the shipped program: the application starts
// as kestrane does (the real driver in simulation), opens the sample project
// with its windows and runs a loop of computation lines from the Run
// command. Reported as microseconds per line. Offscreen the 3D cell window's
// view stays a stand-in; with --cell-window the program runs on a virtual
// display of its own (Xvfb, 1600x1200, Mesa's software rasterizer) with the
// sample's 3D cell window open and drawn. The anchor is one event posted to
// an object and delivered by the same message loop, in the same frame: each
// line is printed as a number of such events.
#include "../FrameTestSupport.h"
#include "../RealDriverPacing.h"
#include "../SampleSession.h"

#include "platform/sim3d/view/SceneView.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// [s] of the GUI thread's processor time: steadier than the wall time on a
// loaded machine.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Takes the anchor's events.
class EventSink final : public QObject
{
public:
    int64_t seen = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++seen;
        return true;
    }
};

// [us] per event posted and delivered, one at a time, as the loop that runs
// the program pumps them.
double PostedEventUs(int64_t count)
{
    EventSink sink;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < count; ++i) {
        QCoreApplication::postEvent(&sink, new QEvent(QEvent::User));
        while (sink.seen <= i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / double(count);
}

ProgramLine MakeLine(int16_t code, std::vector<std::string> parameters)
{
    ProgramLine line;
    line.code = code;
    for (size_t i = 0; i < parameters.size(); ++i)
        line.SetParameter(int(i), parameters[i]);
    line.count = uint8_t(parameters.size());
    return line;
}

// The sample project open in the shipped frame, once for every benchmark.
struct Shipped
{
    HermeticHome home;
    BoxRecorder boxes;
    OperationServices operations;
    CellServices cells;
    OutsideServices outsideControllers;
    CKestraneApp app;
    CProgramView *view = nullptr;

    bool Open()
    {
        if (!app.InitInstance({"kestrane", "/S"}))
            return false;
        CMainFrame *frame = app.MainFrame();
        const auto settled = [frame] {
            return frame && !frame->IsInitInProgress() && !frame->IsBusy() && frame->IsRobotHomed()
                   && ::GetMode() == 2;
        };
        if (!real_driver::PumpUntil(settled, 60000))
            return false;
        const fs::path installed = app.Folders().project + "Sample";
        const fs::path copy = fs::path(home.path()) / "work" / "Sample";
        fs::create_directories(copy.parent_path());
        fs::copy(installed, copy, fs::copy_options::recursive);
        if (app.OpenProject((copy / "Sample.WS").string()) != 1)
            return false;
        Pump(200);
        if (!real_driver::PumpUntil(settled, 60000))
            return false;
        view = app.Programs()->GetProgramView();
        return view != nullptr;
    }
};

bool g_cellWindow = false;

// The frame and its program view, in one of the two settings.
struct Opened
{
    CMainFrame *frame = nullptr;
    CProgramView *view = nullptr;
};

Opened Project()
{
    static const Opened opened = [] {
        if (g_cellWindow) {
            auto *session = new SampleSession;
            const std::string failure = session->OpenSample();
            if (!failure.empty()) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                return Opened{};
            }
            return Opened{session->frame, session->view};
        }
        auto *s = new Shipped;
        if (!s->Open())
            return Opened{};
        return Opened{s->app.MainFrame(), s->view};
    }();
    return opened;
}

// N = 0; L: N = N + 1; IF N < count JUMP L: two lines a pass.
void BM_ComputationLoop(benchmark::State &state)
{
    const Opened shipped = Project();
    if (!shipped.view) {
        state.SkipWithError("the sample project did not open");
        return;
    }
    const int64_t passes = state.range(0);
    CProgramView &view = *shipped.view;
    CMainFrame &frame = *shipped.frame;
    const ProgramLineList program = view.Lines();
    // The 3D views' frames drawn meanwhile: a computation line changes no scene.
    int shown3d = 0;
    const auto frames = [&frame, &shown3d] {
        uint64_t n = 0;
        shown3d = 0;
        for (const sim3d::SceneView *scene : frame.findChildren<sim3d::SceneView *>()) {
            if (scene->isVisible() && scene->framesDrawn() > 0) {
                ++shown3d;
                n += scene->framesDrawn();
            }
        }
        return n;
    };
    const uint64_t framesBefore = frames();
    int64_t lines = 0;
    double seconds = 0;
    double cpuSeconds = 0; // of the GUI thread
    for (auto _ : state) {
        view.Lines() = {MakeLine(48, {"N", "0"}), MakeLine(62, {"L"}), MakeLine(48, {"N", "N + 1"}),
                        MakeLine(50, {"N < " + std::to_string(passes), "L"})};
        view.OnUpdate();
        view.SetCurrentLine(0);
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        frame.Router().execute(cmd::IDM_RUN_SINGLE_CYCLE);
        while (view.IsRunning() || frame.IsBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
        cpuSeconds += ThreadCpuSeconds() - cpuStart;
        lines += 1 + 2 * passes;
    }
    view.Lines() = program;
    view.OnUpdate();
    const double perLine = lines ? seconds * 1e6 / double(lines) : 0;
    const double perEvent = PostedEventUs(lines);
    state.counters["us_per_line"] = perLine;
    state.counters["us_per_posted_event"] = perEvent;
    state.counters["line_in_posted_events"] = perEvent > 0 ? perLine / perEvent : 0;
    state.counters["gui_cpu_us_per_line"] = lines ? cpuSeconds * 1e6 / double(lines) : 0;
    state.counters["frames_3d"] = double(frames() - framesBefore);
    state.counters["views_3d"] = shown3d;
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ComputationLoop)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cell-window") == 0) {
            g_cellWindow = true;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    if (g_cellWindow) {
        if (!AppWithOpenGL("1600x1200x24")) {
            std::printf("no display with OpenGL (needs Xvfb and Mesa)\n");
            return 1;
        }
        benchmark::AddCustomContext("display", "Xvfb 1600x1200, 3D cell window open");
    } else {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        widgetApp();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
