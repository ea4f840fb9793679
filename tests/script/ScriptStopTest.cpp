// A script that never ends, in both languages, through the script control:
// the calling thread handles its events while the call runs (a VBScript
// call runs on that thread itself), a call made from one of those events is
// refused as busy, a Stop ends the running call with its own error, and the
// control serves the next call as usual.
#include "platform/script/JScriptEngine.h"
#include "platform/core/Pump.h"
#include "platform/script/ScriptControl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

using platform::ScriptControl;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_script";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

struct Case
{
    const char *language;
    const char *code;
    const char *twice; // an expression giving 42
};

const Case kCases[] = {
    {"VBScript", "Function Spin()\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n", "21*2"},
    {"JScript", "function Spin() {\r\n  while (true) {}\r\n}\r\n", "21*2"},
};

TEST(ScriptStop, AStopEndsAScriptThatNeverEndsWhileItsThreadLives)
{
    ensureApplication();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.language);
        ScriptControl host;
        ASSERT_TRUE(host.SetLanguage(c.language));
        ASSERT_TRUE(host.AddCode(c.code));

        int ticks = 0;
        int32_t nestedError = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // Events of the caller's thread arrive during the call.
            if (++ticks == 3) {
                platform::ScriptValue ignored;
                EXPECT_FALSE(host.Eval(c.twice, &ignored));
                nestedError = host.Error().Number;
                platform::InterruptRunningScripts();
            }
        });
        user.start(0);
        platform::ScriptValue result;
        EXPECT_FALSE(host.Run("Spin", {}, &result));
        user.stop();
        EXPECT_GE(ticks, 3);
        EXPECT_EQ(nestedError, platform::kScriptBusy);
        EXPECT_EQ(host.Error().Number, platform::kScriptStopped) << host.Error().Description;

        // The stop was for that call only.
        ASSERT_TRUE(host.Eval(c.twice, &result)) << host.Error().Description;
        EXPECT_EQ(result.integer(), 42);
    }
}

// A stop asked for just as a JScript call begins on its thread, after the
// thread has said that the call runs and before the engine starts it, holds
// for that call: the engine ends it at once, not at its time-out (or never,
// without one), and the call after it runs as usual.
TEST(ScriptStop, AStopAskedAsAJScriptCallBeginsEndsThatCall)
{
    ensureApplication();
    platform::JScriptEngine engine;
    platform::ScriptError error;
    platform::ScriptValue result;
    ASSERT_TRUE(engine.addCode(kCases[1].code, 0, error)) << error.Description;
    engine.interrupt(); // a stop for a call that has ended: not for the next
    engine.clearStop(); // as the script's thread does before the call runs
    engine.interrupt(); // the user's stop, as the call begins
    // The time-out only bounds the test on a fault: it ends the call with
    // another error.
    EXPECT_FALSE(engine.run("Spin", {}, 5000, result, error));
    EXPECT_EQ(error.Number, platform::kScriptStopped) << error.Description;
    ASSERT_TRUE(engine.eval("21*2", 0, result, error)) << error.Description;
    EXPECT_EQ(result.integer(), 42);
}

// [s] of processor time the clock measures.
double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// How often this thread has given up the processor so far: each sleep of
// a wait that looks again now and then counts one.
long Sleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// While a JScript call runs long on the control's own thread, the calling
// thread sleeps in its event loop until something happens: with no event to
// handle it wakes only a few times (the stop, the call's end), and takes next
// to no processor time beside the script's. A stop asked for from another
// thread reaches the call all the same.
TEST(ScriptStop, TheCallerSleepsWhileAJScriptCallRunsLong)
{
    ensureApplication();
    ScriptControl host;
    ASSERT_TRUE(host.SetLanguage("JScript"));
    ASSERT_TRUE(host.AddCode(kCases[1].code));

    // [s] of the process's processor time the call runs before the stop.
    constexpr double kRunSeconds = 0.5;
    const double processAtStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        while (!returned.load()) {
            if (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processAtStart >= kRunSeconds) {
                platform::InterruptRunningScripts();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const double callerAtStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const long sleepsAtStart = Sleeps();
    platform::ScriptValue result;
    EXPECT_FALSE(host.Run("Spin", {}, &result));
    const double caller = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callerAtStart;
    const long sleeps = Sleeps() - sleepsAtStart;
    const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processAtStart;
    returned = true;
    stopper.join();
    EXPECT_EQ(host.Error().Number, platform::kScriptStopped) << host.Error().Description;
    EXPECT_LT(sleeps, 20) << "the caller looked " << sleeps << " times";
    EXPECT_LT(caller, 0.05 * process) << "the caller took " << caller << " s of " << process
                                      << " s of processor time";
}


// How many threads of this process but the calling one run or wait for a
// processor now (state R in /proc): the script's thread while it runs.
int OtherThreadsRunning()
{
    const std::string self = std::to_string(gettid());
    int running = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R')
            ++running;
    }
    return running;
}

// Waits until done() holds, looking again as often as the processor allows;
// the deadline only bounds the test on a fault.
bool WaitUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A stop asked for while the thread that waits for a long JScript call is
// inside a nested loop (the user opened a menu, whose loop runs until it
// closes): F9, /C or a logout end the script at once, not only once the
// menu closes. The script's thread goes idle while the nested loop still
// runs.
TEST(ScriptStop, AStopInsideANestedLoopEndsTheScriptBeforeTheLoopEnds)
{
    ensureApplication();
    struct Way
    {
        const char *name;
        void (*ask)();
    } const ways[] = {
        {"F9", [] { EXPECT_TRUE(platform::TakePumpStopKey()); }},
        {"InterruptRunningScripts", [] { platform::InterruptRunningScripts(); }},
    };
    platform::SetPumpStopHandler([] {});
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ScriptControl host;
        ASSERT_TRUE(host.SetLanguage("JScript"));
        ASSERT_TRUE(host.AddCode(kCases[1].code));
        bool idleInsideTheLoop = false;
        QTimer::singleShot(0, [&] {
            // The menu's own loop, from an event of the waiting thread.
            QEventLoop menu;
            QTimer::singleShot(0, &menu, [&] {
                // The script runs on its thread first.
                EXPECT_TRUE(WaitUntil([] { return OtherThreadsRunning() > 0; }));
                way.ask();
                // The script's thread goes idle while the loop stays open,
                // or it keeps running (the fault) until the deadline.
                idleInsideTheLoop = WaitUntil([] { return OtherThreadsRunning() == 0; });
                menu.quit();
            });
            menu.exec();
        });
        platform::ScriptValue result;
        EXPECT_FALSE(host.Run("Spin", {}, &result));
        EXPECT_EQ(host.Error().Number, platform::kScriptStopped) << host.Error().Description;
        EXPECT_TRUE(idleInsideTheLoop) << "the script ran on until the nested loop ended";
    }
    platform::SetPumpStopHandler({});
}

} // namespace
