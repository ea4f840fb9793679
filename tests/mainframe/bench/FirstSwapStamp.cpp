// Preloaded into a program that bench_first_picture starts: when the program
// puts its first OpenGL frame on the screen, prints the steady clock [ns] as
// "first picture <ns>" and ends the program. This way the real program is
// timed as it is installed, without a line of its own for the benchmark.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

void Stamp()
{
    std::printf(
        "first picture %lld\n",
        static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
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
