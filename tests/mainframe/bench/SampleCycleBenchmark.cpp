// The shipped frame following a robot: the sample project with its 3D cell
// window open on a 1600x1200 virtual display (Mesa's software rasterizer),
// the real driver in simulation and the program's clock paced pass by pass
// through the sample's Cycle. Prints the wall time of a working pass (one driver pass and the
// message loop that follows it) and the cycle's wall time against the
// controller time it stands for: the anchor is real time.
#include "../SampleSession.h"

#include "cell3d/CellWindow.h"
#include "driver/DriverConfig.h"
#include "driver/MonitorThread.h"
#include "driver/ZR700.h"
#include "platform/core/TickClock.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QMdiSubWindow>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOffscreenSurface>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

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

} // namespace

int main()
{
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
                : cell && cell->isVisible()          ? ""
                                                     : " (hidden)");

    // The program's clock goes with the driver: its waits last controller time.
    platform::TickClock &clock = platform::TickClock::global();
    driver::SetMonitorManualPacing(true);
    clock.setManual(true);
    const int period = driver::CONFIG().Monitoring >= 1 ? driver::CONFIG().Monitoring : 100; // [ms]
    if (!frame->Router().execute(cmd::IDM_RUN_SINGLE_CYCLE) || !view->IsRunning()) {
        std::printf("Cycle did not start\n");
        return 1;
    }
    // A working pass moves the robot or the program; the others spin until a
    // wait of the program ends, which it notices on a timer of wall time.
    std::vector<double> working; // [ms] each
    double idle = 0;             // [ms]
    int total = 0;
    double cpu = 0; // [ms] of the GUI thread in working passes
    int32_t encoders[8] = {}, joints[8] = {}, lastJoints[8] = {}, pose[8] = {};
    ::GetCurrentPosition(&encoders, &joints, &pose);
    int lastLine = view->GetCurrentLine();
    const auto start = Clock::now();
    while ((frame->IsBusy() || view->IsRunning()) && total < 50000) {
        std::copy(std::begin(joints), std::end(joints), std::begin(lastJoints));
        const double cpu0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        clock.advance(period);
        real_driver::Pass();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ++total;
        ::GetCurrentPosition(&encoders, &joints, &pose);
        if (!std::equal(std::begin(joints), std::end(joints), std::begin(lastJoints)) || view->GetCurrentLine() != lastLine) {
            working.push_back(ms);
            cpu += ThreadCpuMs() - cpu0;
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
    // Only the working passes count as controller time: the waits' own
    // time is left out, their wall time is not.
    const double controller = n * period; // [ms]
    std::printf("Cycle %s: %zu working passes of %d ms, %d passes in all\n",
                ended ? "ran to its end" : "did NOT end", working.size(), period, total);
    std::printf("working pass: mean %.2f ms, median %.2f ms, 90%% %.2f ms, max %.2f ms "
                "(goal under %.1f ms)\n",
                busy / n, at(0.5), at(0.9), sorted.back(), period / 10.0);
    std::printf("GUI thread: %.2f ms processor time per working pass, %.1f %% of a core at "
                "real time\n",
                cpu / n, 100.0 * cpu / controller);
    std::printf("waits: %.2f s of wall time spinning until the program saw them end\n",
                idle / 1000);
    std::printf("cycle: %.2f s wall for %.1f s of controller time: %.2fx real time "
                "(goal 10x)\n",
                wall / 1000, controller / 1000, controller / wall);
    // The session's windows go before the application.
    session.reset();
    return ended ? 0 : 1;
}
