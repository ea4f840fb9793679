// How soon the sample cell's first picture is on the screen after the
// program starts, against a bare Qt window with an OpenGL widget (the
// anchor, bench_first_picture_anchor beside this program). Both start as new
// processes on one virtual display (1600x1200, Mesa), alternately; the
// program starts as main() does, in simulation with "/L:" and the sample
// project of a prepared per-user folder, and the time runs until the cell
// window's 3D view has drawn its first frame.
//   --rounds N   starts of each (default 5)
#include "tests/common/VirtualDisplay.h"

#include "cell3d/CellWindow.h"
#include "platform/core/MessageBoxService.h"
#include "platform/sim3d/view/SceneView.h"
#include "shell/CellServices.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/OutsideServices.h"

#include <QApplication>
#include <QOpenGLWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

long long Now()
{
    return static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count());
}

void PrintPictureAndEnd()
{
    std::printf("first picture %lld\n", Now());
    std::fflush(stdout);
    // Nothing after the picture is timed: no need to wait for the driver's
    // start to end before closing.
    std::_Exit(0);
}

// Hooks the first frame of the project's 3D view as it reaches the screen:
// its window is known once it is asked to draw for the first time.
class FirstFrameWatch final : public QObject
{
public:
    explicit FirstFrameWatch(CellServices &cells)
        : m_cells(cells)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_hooked
            || (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest))
            return false;
        CCellSimFrame *cell = m_cells.MainCellFrame();
        auto *view =
            cell ? dynamic_cast<sim3d::SceneView *>(cell->Document().Control().Window()) : nullptr;
        auto *surface = view ? qobject_cast<QOpenGLWindow *>(view->surface()) : nullptr;
        if (surface && watched == surface) {
            m_hooked = true;
            connect(surface, &QOpenGLWindow::frameSwapped, &PrintPictureAndEnd);
        }
        return false;
    }

private:
    CellServices &m_cells;
    bool m_hooked = false;
};

// The program as main() makes it; with a project, prints the steady clock
// [ns] when the project's cell has its first frame on the screen, else the
// sample's path once the per-user folders are filled.
int RunProgram(int argc, char **argv, const char *project)
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(CKestraneApp::kApplicationName);
    platform::MessageBoxService::instance().setBackend([](const platform::BoxRequest &r) {
        std::fprintf(stderr, "box: %s\n", r.text.c_str());
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    OperationServices operations;
    CellServices cells;
    OutsideServices outsideControllers;
    DeviceServices devices;
    CKestraneApp app;
    FirstFrameWatch watch(cells);
    application.installEventFilter(&watch);
    std::vector<std::string> arguments{"kestrane", "/S"};
    if (project)
        arguments.push_back(std::string("/L:") + project);
    if (!app.InitInstance(arguments))
        return 1;
    if (!project) {
        std::printf("sample %s\n", (app.Folders().project + "Sample/Sample.WS").c_str());
        app.ExitInstance();
        return 0;
    }
    QTimer::singleShot(60000, [] { QApplication::exit(2); });
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}

// Runs a program and returns the line of its output that starts with
// `prefix`, without the prefix; empty when none.
std::string RunAndRead(const std::string &command, const char *prefix)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string found;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        if (found.empty() && std::strncmp(line, prefix, std::strlen(prefix)) == 0) {
            found = line + std::strlen(prefix);
            while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
                found.pop_back();
        }
    }
    pclose(pipe);
    return found;
}

// [ms] from the start of the command to its first picture; < 0 on failure.
double TimeToPicture(const std::string &command)
{
    const long long start = Now();
    const std::string stamp = RunAndRead(command, "first picture ");
    if (stamp.empty())
        return -1;
    return double(std::stoll(stamp) - start) / 1e6;
}

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--program") == 0) {
        int childArgc = 1;
        return RunProgram(childArgc, argv, argc >= 3 ? argv[2] : nullptr);
    }
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));

    VirtualDisplay display;
    if (!display.Start("1600x1200x24")) {
        std::printf("no virtual display (needs Xvfb)\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QTemporaryDir home;
    const std::string h = home.path().toStdString();
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (h + "/Documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (h + "/run").c_str(), 1);
    std::filesystem::create_directories(h + "/run");
    std::filesystem::permissions(h + "/run", std::filesystem::perms::owner_all);

    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string anchor =
        (std::filesystem::path(self).parent_path() / "bench_first_picture_anchor").string();
    // The first start fills the per-user folders; the timed ones find them.
    const std::string sample = RunAndRead(Quoted(self) + " --program", "sample ");
    if (sample.empty()) {
        std::printf("the program did not prepare its folders\n");
        return 1;
    }
    const std::string program = Quoted(self) + " --program " + Quoted(sample);
    // One untimed start of each: the files are in the page cache then.
    TimeToPicture(Quoted(anchor));
    TimeToPicture(program);
    std::vector<double> anchors, programs;
    for (int r = 0; r < rounds; ++r) {
        const double a = TimeToPicture(Quoted(anchor));
        const double p = TimeToPicture(program);
        if (a < 0 || p < 0) {
            std::printf("a start showed no picture (anchor %.1f, program %.1f)\n", a, p);
            return 1;
        }
        anchors.push_back(a);
        programs.push_back(p);
        std::printf("round %d: bare OpenGL window %.1f ms, sample cell %.1f ms\n", r + 1, a, p);
    }
    const double a = Median(anchors), p = Median(programs);
    std::printf("median: bare OpenGL window %.1f ms, sample cell %.1f ms: ratio %.2f "
                "(goal 1.5)\n",
                a, p, p / a);
    return 0;
}
