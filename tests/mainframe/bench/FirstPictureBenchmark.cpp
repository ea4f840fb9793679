// How soon the sample cell's first picture is on the screen after the
// program starts, against a bare Qt window with an OpenGL widget (the
// anchor, bench_first_picture_anchor beside this program). Both start as new
// processes on one virtual display (1600x1200, Mesa), alternately, each cold
// (a new home and an empty shader cache) and then warm (the same again). The
// program is kestrane itself as it is built, started as a user starts it,
// "kestrane /S /L:Sample.WS" in a copy of the installed sample; the time runs
// until its first OpenGL frame is on the screen (a small library preloaded
// into both programs, libbench_first_swap.so, stamps the first frame). Also
// printed: the processor time of the drawing thread and of the whole process
// until then, which a loaded machine sways less than the wall time (work
// moved off the drawing thread shows there, and what it costs in all), and
// the minor page faults of both until then.
// A loaded machine is better judged by instructions: one start of either
// program under valgrind --tool=callgrind --separate-threads=yes, with the
// library preloaded and the same home and display, counts each thread up to
// the first frame. A warm count needs a start under valgrind before it (the
// driver's cache of generated code is kept apart per processor features, and
// valgrind shows other ones); a start that slow may find the view's wait for
// the first frame's programs (5 s) over before they are compiled.
//   --rounds N   cold and warm starts of each (default 5)
#include "tests/common/VirtualDisplay.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

long long Now()
{
    return static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

// A home as a new user has it, with the shader cache inside: starts in it
// are cold the first time and warm after.
class Home
{
public:
    explicit Home(const fs::path &sample)
    {
        const fs::path h = m_dir.path().toStdString();
        for (const char *sub : {"data", "config", "Documents", "cache", "run", "work"})
            fs::create_directories(h / sub);
        fs::permissions(h / "run", fs::perms::owner_all);
        fs::copy(sample, h / "work" / "Sample", fs::copy_options::recursive);
        m_path = h;
    }
    // Sets the variables of this home for the programs started next.
    void Enter() const
    {
        const std::string h = m_path.string();
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (h + "/Documents").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (h + "/run").c_str(), 1);
        // Mesa's compiled shaders: empty in a new home.
        setenv("MESA_SHADER_CACHE_DIR", (h + "/cache/mesa").c_str(), 1);
        setenv("MESA_GLSL_CACHE_DIR", (h + "/cache/mesa").c_str(), 1);
    }
    fs::path SampleFolder() const { return m_path / "work" / "Sample"; }

private:
    QTemporaryDir m_dir;
    fs::path m_path;
};

// One start: [ms] from the start of the command to its first frame, the
// processor time [ms] of the drawing thread and of the process until then,
// and their minor page faults; wall < 0 when it showed none.
struct Start
{
    double wall = -1, thread = 0, process = 0, threadFaults = 0, processFaults = 0;
};

Start TimeToPicture(const std::string &command)
{
    Start s;
    const long long start = Now();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return s;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        long long stamp = 0, thread = 0, process = 0, threadFaults = 0, processFaults = 0;
        if (s.wall < 0
            && std::sscanf(line, "first picture %lld %lld %lld %lld %lld", &stamp, &thread,
                           &process, &threadFaults, &processFaults)
                   == 5) {
            s.wall = double(stamp - start) / 1e6;
            s.thread = double(thread) / 1e6;
            s.process = double(process) / 1e6;
            s.threadFaults = double(threadFaults);
            s.processFaults = double(processFaults);
        }
    }
    pclose(pipe);
    return s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));

    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path kestrane = bin / "kestrane", anchor = bin / "bench_first_picture_anchor";
    const fs::path stamp = bin / "libbench_first_swap.so";
    const fs::path sample =
        bin / "CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample";
    for (const fs::path &needed : {kestrane, anchor, stamp, sample / "Sample.WS"}) {
        if (!fs::exists(needed)) {
            std::printf("missing %s\n", needed.c_str());
            return 1;
        }
    }
    VirtualDisplay display;
    if (!display.Start("1600x1200x24")) {
        std::printf("no virtual display (needs Xvfb)\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("LD_PRELOAD", stamp.c_str(), 1);

    // The program as a user starts it, in the sample's folder; a start that
    // hangs ends after a minute.
    const auto program = [&](const Home &home) {
        return "cd " + Quoted(home.SampleFolder().string()) + " && timeout 60 "
               + Quoted(kestrane.string()) + " /S /L:Sample.WS 2>/dev/null";
    };
    const std::string bare = "timeout 60 " + Quoted(anchor.string()) + " 2>/dev/null";
    // One untimed start of each: the files are in the page cache then.
    {
        Home home(sample);
        home.Enter();
        TimeToPicture(bare);
        TimeToPicture(program(home));
    }
    // Cold, warm: wall time, then processor time of the drawing thread and of
    // the process [ms].
    std::vector<double> anchors[2], programs[2], anchorCpu[2][2], programCpu[2][2];
    std::vector<double> anchorFaults[2][2], programFaults[2][2];
    for (int r = 0; r < rounds; ++r) {
        Home bareHome(sample), programHome(sample);
        Start a[2], p[2];
        for (int warm = 0; warm < 2; ++warm) {
            bareHome.Enter();
            a[warm] = TimeToPicture(bare);
            programHome.Enter();
            p[warm] = TimeToPicture(program(programHome));
            if (a[warm].wall < 0 || p[warm].wall < 0) {
                std::printf("a start showed no picture (anchor %.1f, program %.1f)\n", a[warm].wall,
                            p[warm].wall);
                return 1;
            }
            anchors[warm].push_back(a[warm].wall);
            programs[warm].push_back(p[warm].wall);
            anchorCpu[warm][0].push_back(a[warm].thread);
            anchorCpu[warm][1].push_back(a[warm].process);
            programCpu[warm][0].push_back(p[warm].thread);
            programCpu[warm][1].push_back(p[warm].process);
            anchorFaults[warm][0].push_back(a[warm].threadFaults);
            anchorFaults[warm][1].push_back(a[warm].processFaults);
            programFaults[warm][0].push_back(p[warm].threadFaults);
            programFaults[warm][1].push_back(p[warm].processFaults);
        }
        std::printf("round %d: cold: bare OpenGL window %.1f ms, sample cell %.1f ms (%.2fx); "
                    "warm: %.1f ms, %.1f ms (%.2fx)\n",
                    r + 1, a[0].wall, p[0].wall, p[0].wall / a[0].wall, a[1].wall, p[1].wall,
                    p[1].wall / a[1].wall);
        std::fflush(stdout);
    }
    for (int warm = 0; warm < 2; ++warm) {
        const double a = Median(anchors[warm]), p = Median(programs[warm]);
        std::printf("median %s: bare OpenGL window %.1f ms, sample cell %.1f ms: ratio %.2f "
                    "(goal 1.5)\n",
                    warm ? "warm" : "cold", a, p, p / a);
        const double at = Median(anchorCpu[warm][0]), pt = Median(programCpu[warm][0]);
        const double ap = Median(anchorCpu[warm][1]), pp = Median(programCpu[warm][1]);
        std::printf("  processor time to the picture: drawing thread %.1f ms against %.1f ms "
                    "(%.2fx), whole process %.1f ms against %.1f ms (%.2fx)\n",
                    pt, at, pt / at, pp, ap, pp / ap);
        std::printf("  minor page faults to the picture: drawing thread %.0f against %.0f, "
                    "whole process %.0f against %.0f\n",
                    Median(programFaults[warm][0]), Median(anchorFaults[warm][0]),
                    Median(programFaults[warm][1]), Median(anchorFaults[warm][1]));
    }
    return 0;
}
