// Preloaded into a program that bench_first_picture starts: when the program
// puts its first OpenGL frame on the screen, prints "first picture <ns>
// <thread ns> <process ns> <thread faults> <process faults>" (the steady
// clock, the processor time of the drawing thread and of the process, then
// their minor page faults) and ends the program. This way the
// real program is timed as it is installed, without a line of its own for
// the benchmark.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Minor page faults so far from a /proc stat file (field 10, minflt); the
// name in parentheses may hold blanks, so fields are counted after its end.
long long MinorFaults(const char *statPath)
{
    FILE *file = std::fopen(statPath, "r");
    if (!file)
        return -1;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = 0;
    const char *end = std::strrchr(text, ')');
    long long faults = -1;
    if (!end || std::sscanf(end + 1, " %*c %*d %*d %*d %*d %*d %*u %lld", &faults) != 1)
        return -1;
    return faults;
}

void Stamp()
{
    // The steady clock, then the processor time of this thread (the one
    // that draws) and of the whole process [ns]: these two are less swayed
    // by other work on the machine than the wall time.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    timespec thread{}, process{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    // A third of the drawing thread's time before the picture went to the
    // kernel's page faults: they are counted too.
    char threadStat[64];
    std::snprintf(threadStat, sizeof threadStat, "/proc/self/task/%ld/stat",
                  static_cast<long>(::gettid()));
    std::printf("first picture %lld %lld %lld %lld %lld\n", static_cast<long long>(now),
                thread.tv_sec * 1000000000LL + thread.tv_nsec,
                process.tv_sec * 1000000000LL + process.tv_nsec, MinorFaults(threadStat),
                MinorFaults("/proc/self/stat"));
    std::fflush(stdout);
    // Nothing after the picture is timed.
    ::_exit(0);
}

template <class Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// The X11 and the EGL way to the screen; Qt takes one of them.
__attribute__((visibility("default"))) void glXSwapBuffers(void *display, unsigned long drawable)
{
    using Swap = void (*)(void *, unsigned long);
    static const Swap next = Next<Swap>("glXSwapBuffers");
    if (next)
        next(display, drawable);
    Stamp();
}

__attribute__((visibility("default"))) unsigned eglSwapBuffers(void *display, void *surface)
{
    using Swap = unsigned (*)(void *, void *);
    static const Swap next = Next<Swap>("eglSwapBuffers");
    const unsigned done = next ? next(display, surface) : 0;
    Stamp();
    return done;
}
}
