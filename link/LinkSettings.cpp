/*
 * Holds the process-wide time-outs and the pump hook in atomics, so one thread may change them
 * while others wait, and works out the server port and serial device path from the environment at
 * each call. Waits are built on nowMs and pump: waitPumping calls the hook again and again until
 * its time is up.
 */
#include "link/LinkSettings.h"
#include "link/Tandrix32.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tandrix {
namespace {

std::atomic<int> g_byteMs{0};
std::atomic<int> g_socketMs{0};
std::atomic<int> g_drainMs{0};
std::atomic<TandrixPumpHook> g_hook{nullptr};
std::atomic<void *> g_hookContext{nullptr};

int overrideOr(const std::atomic<int> &value, int fallback)
{
    // Zero or a negative override counts as unset, so passing 0 for a test time-out brings its
    // default back.
    const int v = value.load();
    return v > 0 ? v : fallback;
}

} // namespace

int byteTimeoutMs() { return overrideOr(g_byteMs, kDefaultByteTimeoutMs); }
int socketWaitMs() { return overrideOr(g_socketMs, kDefaultSocketWaitMs); }
int drainTimeoutMs() { return overrideOr(g_drainMs, kDefaultDrainTimeoutMs); }

void setTestTimeouts(int byteMs, int socketMs, int drainMs)
{
    g_byteMs = byteMs;
    g_socketMs = socketMs;
    g_drainMs = drainMs;
}

uint16_t serverPort()
{
    const char *text = std::getenv("TANDRIX_PORT");
    if (text && *text) {
        char *end = nullptr;
        const long port = std::strtol(text, &end, 10);
        // The whole text must be a number from 1 to 65535: "8080" is taken, while "80x", "0" and
        // "65536" leave the default port.
        if (end && *end == '\0' && port > 0 && port < 65536)
            return static_cast<uint16_t>(port);
    }
    return kDefaultServerPort;
}

std::string serialDevicePath(int port)
{
    const std::string key = "TANDRIX_COM" + std::to_string(port);
    // A variable that is set but empty counts as unset, so port 1 then gives /dev/ttyS0.
    if (const char *path = std::getenv(key.c_str()); path && *path)
        return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string errorClause(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void pump()
{
    if (TandrixPumpHook hook = g_hook.load())
        hook(g_hookContext.load());
}

void waitPumping(int ms)
{
    if (ms <= 0) {
        pump();
        return;
    }
    const int64_t end = nowMs() + ms;
    while (nowMs() < end) {
        // The hook runs on the waiting thread, so a slow hook stretches the wait past `ms`.
        pump();
        // A short sleep instead of a bare yield keeps the wait from burning a core.
        if (nowMs() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace tandrix

extern "C" void Tandrix32SetPumpHook(TandrixPumpHook hook, void *context)
{
    // The context goes in first: a thread that already sees the new hook then finds its context in
    // place too.
    tandrix::g_hookContext = context;
    tandrix::g_hook = hook;
}

extern "C" void Tandrix32SetTestTimeouts(int32_t byteTimeoutMs, int32_t socketWaitMs,
                                         int32_t drainTimeoutMs)
{
    tandrix::setTestTimeouts(byteTimeoutMs, socketWaitMs, drainTimeoutMs);
}
