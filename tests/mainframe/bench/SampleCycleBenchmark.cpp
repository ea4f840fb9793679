// The shipped frame following a robot: the sample project with its 3D cell
// window open on a 1600x1200 virtual display (Mesa's software rasterizer),
// the real driver in simulation and the program's clock paced pass by pass
// through the sample's Cycle at the program's own pace: one driver pass per
// monitoring period of wall time, the rest of the period left to the message
// loop, where the 3D view draws its frames as the program does. Prints the
// wall time of a working pass (one driver pass and the message loop that
// follows it), the longest one together with the 3D frame it caused, the
// frames drawn, and the cycle's wall time against the controller time it
// stands for: the anchor is real time. After the cycle the cell window's
// frame is timed against one full-screen quad drawn and shown in the same
// window: the frame's share of a period is read against what any picture of
// that size costs on this rasterizer. The start of the run (the Cycle command
// and the message loop after it, which repaints what the start disables and
// the program's lines in the run's colour) has a period of its own before the
// first pass, as in the program, where the loop runs right after the click;
// it is printed apart from the passes.
//   --flat-out   passes back to back, as fast as they go: the view then
//                draws at most one frame per display refresh, so most passes
//                have none
// Under callgrind with --collect-atstart=no, only the start of the run and
// the first three working passes are counted, each in a dump of its own: the
// instruction counts that a busy machine does not sway.
#include "../SampleSession.h"

#include "cell3d/CellWindow.h"
#include "driver/DriverConfig.h"
#include "driver/MonitorThread.h"
#include "driver/ZR700.h"
#include "platform/core/TickClock.h"
#include "platform/sim3d/view/SceneView.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/EventLoopWait.h"
#include "services/CommandIds.h"

#include <QEventLoop>
#include <QMdiSubWindow>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOffscreenSurface>
#include <QOpenGLShaderProgram>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::string Renderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create())
        return "none";
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return "none";
    const std::string name =
        reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    context.doneCurrent();
    return name;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The visible 3D view of the cell window, or none.
const sim3d::SceneView *CellView(QWidget *cell)
{
    if (!cell)
        return nullptr;
    for (const sim3d::SceneView *view : cell->findChildren<sim3d::SceneView *>())
        if (view->isVisible())
            return view;
    return nullptr;
}

// Runs the message loop until the time point, without spinning.
void LoopUntil(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// [ms] per call of draw, over `frames` calls.
template <class Draw>
double PerFrameMs(Draw draw, int frames)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i)
        draw(i);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
}

// The cell window's frame as the program draws and shows it, against one
// full-screen quad drawn and shown in the same window and context, in
// alternating rounds so that a change of the machine's load meets both.
// Each is timed to its swap; both are drawn at once, not at the display's
// pace. False when the quad's shaders do not build.
bool FrameAgainstQuad(sim3d::SceneWindow &window, double &frameMs, double &quadMs)
{
    window.makeCurrent();
    QOpenGLFunctions &gl = *window.context()->functions();
    QOpenGLShaderProgram quad;
    if (!quad.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                      "attribute vec2 corner;\n"
                                      "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n")
        || !quad.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         "uniform vec4 color;\n"
                                         "void main() { gl_FragColor = color; }\n")
        || !quad.link()) {
        window.doneCurrent();
        return false;
    }
    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const qreal dpr = window.devicePixelRatio();
    const int w = int(window.width() * dpr), h = int(window.height() * dpr);
    const auto quadFrame = [&](int i) {
        window.makeCurrent(); // binds the window's own framebuffer
        gl.glViewport(0, 0, w, h);
        gl.glClearColor(0.4f, 0.5f, 0.6f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        quad.bind();
        quad.setUniformValue("color", float(i % 2), 0.5f, 0.5f, 1.0f);
        quad.enableAttributeArray("corner");
        quad.setAttributeArray("corner", corners, 2);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        quad.disableAttributeArray("corner");
        quad.release();
        window.context()->swapBuffers(&window);
    };
    // What the window does on an update once the display is ready for it:
    // the scene, its labels and the swap.
    const auto sceneFrame = [&](int) {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &request);
    };
    constexpr int kFrames = 20, kRounds = 5;
    for (int i = 0; i < 3; ++i) {
        sceneFrame(i);
        quadFrame(i);
    }
    std::vector<double> frames, quads;
    for (int r = 0; r < kRounds; ++r) {
        frames.push_back(PerFrameMs(sceneFrame, kFrames));
        quads.push_back(PerFrameMs(quadFrame, kFrames));
    }
    std::sort(frames.begin(), frames.end());
    std::sort(quads.begin(), quads.end());
    frameMs = frames[frames.size() / 2];
    quadMs = quads[quads.size() / 2];
    window.makeCurrent();
    quad.removeAllShaders();
    window.doneCurrent();
    // The scene again, as the window showed it.
    sceneFrame(0);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool flatOut = false;
    for (int i = 1; i < argc; ++i)
        flatOut = flatOut || std::strcmp(argv[i], "--flat-out") == 0;
    if (!AppWithOpenGL()) {
        std::printf("no display with OpenGL (needs Xvfb and Mesa)\n");
        return 1;
    }
    auto session = std::make_unique<SampleSession>();
    const std::string failure = session->OpenSample();
    if (!failure.empty()) {
        std::printf("%s\n", failure.c_str());
        return 1;
    }
    CMainFrame *frame = session->frame;
    CProgramView *view = session->view;
    CCellSimFrame *cell = session->cells.MainCellFrame();
    QWidget *cellHost = cell ? cell->parentWidget() : nullptr;
    std::printf("OpenGL: %s\n", Renderer().c_str());
    std::printf("main window %dx%d, 3D cell window %dx%d%s\n", frame->width(), frame->height(),
                cell ? cell->width() : 0, cell ? cell->height() : 0,
                cellHost && cellHost->isMinimized() ? " (minimised)"
                : cell && cell->isVisible()         ? ""
                                                    : " (hidden)");

    // The frames that reach the screen, and when the first after a pass did.
    const sim3d::SceneView *view3d = CellView(cell);
    // A view made while the display's driver loaded gets its window once it is in.
    if (view3d)
        test_support::PumpUntil([&] { return view3d->surface() != nullptr; });
    auto *surface = view3d ? qobject_cast<sim3d::SceneWindow *>(view3d->surface()) : nullptr;
    if (!surface) {
        std::printf("the 3D cell window shows no view\n");
        return 1;
    }
    uint64_t frames = 0;
    Clock::time_point firstFrame{};
    bool framed = false; // since the pass began
    QObject::connect(surface, &sim3d::SceneWindow::frameSwapped, [&] {
        ++frames;
        if (!framed)
            firstFrame = Clock::now();
        framed = true;
    });

    // The program's clock goes with the driver: its waits last controller time.
    platform::TickClock &clock = platform::TickClock::global();
    driver::SetMonitorManualPacing(true);
    clock.setManual(true);
    const int period = driver::CONFIG().Monitoring >= 1 ? driver::CONFIG().Monitoring : 100; // [ms]
    // The start of the run: the command, then the message loop once, as for
    // a pass, and for the rest of its period.
    const auto started = Clock::now();
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    const bool cycle = frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("start of the run");
    const double startMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!cycle || !view->IsRunning()) {
        std::printf("Cycle did not start\n");
        return 1;
    }
    if (!flatOut)
        LoopUntil(started + std::chrono::milliseconds(period));
    // A working pass moves the robot or the program; the others spin until a
    // wait of the program ends, which it notices on a timer of wall time.
    std::vector<double> working;   // [ms] each
    std::vector<long> faults, switches; // page faults and context switches of each
    std::vector<double> workingCpu; // [ms] of the GUI thread's processor time, each
    std::vector<double> withFrame; // [ms] each working pass with its frame
    double idle = 0;               // [ms]
    int total = 0;
    double cpu = 0; // [ms] of the GUI thread in working passes
    // The longest working pass [ms] with the frame it caused (none: the pass
    // alone), and how many working passes got a frame within their period.
    double longest = 0, longestPass = 0;
    bool longestFramed = false;
    int longestAt = 0, workingFramed = 0;
    int32_t encoders[8] = {}, joints[8] = {}, lastJoints[8] = {}, pose[8] = {};
    ::GetCurrentPosition(&encoders, &joints, &pose);
    int lastLine = view->GetCurrentLine();
    const uint64_t framesBefore = frames;
    const auto start = Clock::now();
    while ((frame->IsBusy() || view->IsRunning()) && total < 50000) {
        std::copy(std::begin(joints), std::end(joints), std::begin(lastJoints));
        const double cpu0 = ThreadCpuMs();
        rusage ru0{};
        getrusage(RUSAGE_THREAD, &ru0);
        const auto t0 = Clock::now();
        framed = false;
        CALLGRIND_TOGGLE_COLLECT;
        clock.advance(period);
        real_driver::Pass();
        CALLGRIND_TOGGLE_COLLECT;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ++total;
        ::GetCurrentPosition(&encoders, &joints, &pose);
        const bool works = !std::equal(std::begin(joints), std::end(joints), std::begin(lastJoints))
                           || view->GetCurrentLine() != lastLine;
        const double passCpu = ThreadCpuMs() - cpu0;
        rusage ru1{};
        getrusage(RUSAGE_THREAD, &ru1);
        if (works)
            cpu += passCpu;
        if (works && working.size() < 3) {
            const std::string dump = "working pass " + std::to_string(working.size() + 1);
            CALLGRIND_DUMP_STATS_AT(dump.c_str());
        }
        CALLGRIND_ZERO_STATS;
        // The rest of the period is the message loop's, as in the program.
        if (!flatOut)
            LoopUntil(t0 + std::chrono::milliseconds(period));
        if (works) {
            working.push_back(ms);
            workingCpu.push_back(passCpu);
            faults.push_back(ru1.ru_minflt - ru0.ru_minflt + ru1.ru_majflt - ru0.ru_majflt);
            switches.push_back(ru1.ru_nivcsw - ru0.ru_nivcsw + ru1.ru_nvcsw - ru0.ru_nvcsw);
            workingFramed += framed ? 1 : 0;
            const double both = std::max(
                ms,
                framed ? std::chrono::duration<double, std::milli>(firstFrame - t0).count() : ms);
            withFrame.push_back(both);
            if (both > longest) {
                longest = both;
                longestPass = ms;
                longestFramed = framed;
                longestAt = total;
            }
        } else {
            idle += ms;
        }
        lastLine = view->GetCurrentLine();
    }
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const bool ended = !view->IsRunning() && view->GetCurrentLine() == int(view->Lines().size());
    for (int i = 0; i < 10; ++i)
        real_driver::Pass();
    clock.setManual(false);
    driver::SetMonitorManualPacing(false);

    if (working.empty()) {
        std::printf("no working pass\n");
        return 1;
    }
    std::vector<double> sorted = working;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[size_t(q * double(sorted.size() - 1))]; };
    double busy = 0; // [ms]
    for (double ms : working)
        busy += ms;
    const double n = double(working.size());
    // At the program's pace every pass is a period of controller time. Flat
    // out only the working passes count: the program notices the end of a
    // wait on a timer of wall time, so the passes in a wait spin until then.
    const double controller = (flatOut ? n : double(total)) * period; // [ms]
    std::printf("Cycle %s: %zu working passes of %d ms, %d passes in all\n",
                ended ? "ran to its end" : "did NOT end", working.size(), period, total);
    std::printf("working pass: mean %.2f ms, median %.2f ms, 90%% %.2f ms, max %.2f ms\n", busy / n,
                at(0.5), at(0.9), sorted.back());
    std::sort(withFrame.begin(), withFrame.end());
    std::printf("working pass with its frame: median %.2f ms, 90%% %.2f ms, max %.2f ms\n",
                withFrame[withFrame.size() / 2],
                withFrame[size_t(0.9 * double(withFrame.size() - 1))], withFrame.back());
    const size_t longestAlone =
        size_t(std::max_element(working.begin(), working.end()) - working.begin());
    // Its processor time tells work in the pass from time the thread waited
    // or was not running.
    std::printf("longest working pass alone: %.2f ms, working pass %zu of %zu, %.2f ms of it "
                "processor time, %ld page faults, %ld switches (goal under 5 ms)\n",
                sorted.back(), longestAlone + 1, working.size(), workingCpu[longestAlone],
                faults[longestAlone], switches[longestAlone]);
    std::printf("start of the run (the command and the repaint it causes): %.2f ms\n", startMs);
    if (longestFramed)
        std::printf("longest working pass with its frame: %.2f ms (pass %d: %.2f ms, then its "
                    "frame on the screen)\n",
                    longest, longestAt, longestPass);
    else
        std::printf("longest working pass: %.2f ms (pass %d), no frame within its period\n",
                    longest, longestAt);
    std::printf("3D frames: %llu drawn, %d of %zu working passes got their frame within the "
                "period%s\n",
                static_cast<unsigned long long>(frames - framesBefore), workingFramed,
                working.size(),
                flatOut ? " (flat out: at most one frame per display refresh)" : " (goal: all)");
    // The frame against the rasterizer's floor, in the window it is shown in.
    double frameMs = 0, quadMs = 0;
    if (FrameAgainstQuad(*surface, frameMs, quadMs))
        std::printf("cell window frame at %dx%d: %.2f ms drawn and shown, one full-screen quad in "
                    "the same window %.2f ms: the frame %.2fx that; the longest working pass "
                    "with its frame %.1f quad frames\n",
                    surface->width(), surface->height(), frameMs, quadMs, frameMs / quadMs,
                    longest / quadMs);
    else
        std::printf("anchor: the quad's shaders did not build\n");
    std::printf("GUI thread: %.2f ms processor time per working pass, %.1f %% of a core at "
                "real time\n",
                cpu / n, 100.0 * cpu / controller);
    std::printf("waits: %d passes in which nothing moved, %.2f s of their own time\n",
                total - int(working.size()), idle / 1000);
    std::printf("cycle: %.2f s wall for %.1f s of controller time: %.2fx real time%s\n",
                wall / 1000, controller / 1000, controller / wall,
                flatOut ? " (flat out)" : " (at the program's pace)");
    // The session's windows go before the application.
    session.reset();
    return ended ? 0 : 1;
}
