#include "ScriptControl.h"

#include "JScriptEngine.h"
#include "VbScriptEngine.h"

#include "platform/core/Pump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <strings.h>

namespace platform {

namespace {

// The stops asked for so far: a call compares the count with its own start.
std::atomic<uint64_t> g_interrupts{0};

// [ms] a call that ends within this handles no event while it runs.
constexpr int kQuietMs = 50;
// [ms] each round of the wait pumps this long at most before it looks again.
constexpr int kPumpSliceMs = 100;

// [us] each side of the hand-over to the worker spins this long at most
// before it sleeps. Most calls end within a few microseconds: the caller then
// takes the answer, and the worker the next call, without a thread wake-up
// (two of them cost the call five to ten times its own work). The cost is
// processor time: the caller's spin for a call that ends within its bound,
// and the worker's after each call, when no next call comes.
constexpr auto kCallerSpin = std::chrono::microseconds(50);
constexpr auto kWorkerSpin = std::chrono::microseconds(100);

using SpinClock = std::chrono::steady_clock;

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// True once ready() is, false when bound has passed first.
template <typename Ready>
bool spinFor(std::chrono::microseconds bound, const Ready &ready)
{
    if (ready())
        return true;
    const SpinClock::time_point until = SpinClock::now() + bound;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            relax();
            if (ready())
                return true;
        }
        if (SpinClock::now() >= until)
            return ready();
    }
}

} // namespace

void InterruptRunningScripts() { ++g_interrupts; }

// A script runs on a thread of its own while the calling thread waits for
// it: a script that never ends (the default has no time-out) would otherwise
// hold the GUI thread, and no F9, Stop or close could reach it. The engine
// lives on that thread from its making to its end, as QJSEngine needs.
//
// Either side sleeps only after its spin: it says so first (the asleep flags),
// and the other side, having published its news, wakes it only then. Both
// the flag and the news are sequentially consistent, so at least one of the
// two sees the other's store: no wake-up is lost.
class ScriptControl::Worker
{
public:
    Worker()
        : m_thread([this] { loop(); })
    {}
    ~Worker()
    {
        m_quit = true;
        wake(m_workerAsleep, m_wake);
        m_thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void start(const std::function<bool()> *job)
    {
        m_finished.store(false, std::memory_order_relaxed);
        m_job = job; // publishes the line above too
        wake(m_workerAsleep, m_wake);
    }
    // True once the job has ended, spinning a short while, then waiting
    // timeoutMs [ms] at most.
    bool waitFor(int timeoutMs)
    {
        if (spinFor(kCallerSpin, [this] { return finished(); }))
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callerAsleep = true;
        const bool done = m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return m_finished.load(); });
        m_callerAsleep = false;
        return done;
    }
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Once finished().
    bool result() const { return m_result; }

private:
    void wake(const std::atomic<bool> &asleep, std::condition_variable &cv)
    {
        if (!asleep.load())
            return;
        // Taken, the mutex tells that the sleeper waits in cv by now.
        { std::lock_guard<std::mutex> lock(m_mutex); }
        cv.notify_all();
    }

    void loop()
    {
        for (;;) {
            const std::function<bool()> *job = nullptr;
            const auto ready = [&] {
                job = m_job.load();
                return job || m_quit.load();
            };
            if (!spinFor(kWorkerSpin, ready)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_workerAsleep = true;
                m_wake.wait(lock, ready);
                m_workerAsleep = false;
            }
            if (!job)
                return;
            bool result = false;
            try {
                result = (*job)();
            } catch (...) {
                result = false;
            }
            m_result = result;
            m_job.store(nullptr, std::memory_order_relaxed);
            m_finished = true; // publishes the two lines above
            wake(m_callerAsleep, m_done);
        }
    }

    std::mutex m_mutex; // for the sleeps only
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::atomic<const std::function<bool()> *> m_job{nullptr};
    std::atomic<bool> m_finished{true};
    bool m_result = false; // the worker's until m_finished
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_workerAsleep{false};
    std::atomic<bool> m_callerAsleep{false};
    std::thread m_thread; // last: it starts once the rest is made
};

ScriptControl::ScriptControl() = default;

ScriptControl::~ScriptControl()
{
    // The engine ends on the thread it was made on.
    if (m_worker)
        onWorker([this] {
            m_engine.reset();
            return true;
        });
}

bool ScriptControl::SetLanguage(const std::string &name)
{
    Kind kind;
    if (name.empty())
        kind = Kind::None;
    else if (strcasecmp(name.c_str(), "VBScript") == 0)
        kind = Kind::VBScript;
    else if (strcasecmp(name.c_str(), "JScript") == 0)
        kind = Kind::JScript;
    else
        return false;
    m_language = name;
    // The engine of the old language goes with the next call, on its thread.
    m_kind = kind;
    return true;
}

ScriptEngine *ScriptControl::engine()
{
    const Kind kind = m_kind.load();
    if (m_resetAsked.exchange(false) || kind != m_engineKind) {
        m_engine.reset();
        m_engineKind = kind;
    }
    if (!m_engine) {
        if (kind == Kind::VBScript)
            m_engine = std::make_unique<VbScriptEngine>();
        else if (kind == Kind::JScript)
            m_engine = std::make_unique<JScriptEngine>();
    }
    if (!m_engine) {
        m_error.Number = kScriptNoLanguage;
        m_error.Description = "No script language is set";
    }
    return m_engine.get();
}

bool ScriptControl::onWorker(const std::function<bool()> &job)
{
    if (!m_worker)
        m_worker = std::make_unique<Worker>();
    m_calling = true;
    const uint64_t interrupts = g_interrupts.load();
    const uint64_t stopKeys = PumpStopRequests();
    m_worker->start(&job);
    // Most calls end at once and handle no event meanwhile. A longer one
    // keeps the GUI alive, and a Stop, F9 or a close ends it; the messages
    // posted meanwhile wait for its end, as for any call that pumps.
    if (!m_worker->waitFor(kQuietMs)) {
        HoldPostedMessages hold;
        const auto asked = [&] {
            return g_interrupts.load() != interrupts || PumpStopRequests() != stopKeys;
        };
        bool stopped = false;
        while (!m_worker->finished()) {
            PumpUntil(kPumpSliceMs, [&] { return m_worker->finished() || (!stopped && asked()); });
            if (!stopped && asked()) {
                stopped = true;
                if (ScriptEngine *e = m_running.load())
                    e->interrupt();
            }
        }
    }
    m_calling = false;
    return m_worker->result();
}

bool ScriptControl::call(const std::function<bool(ScriptEngine &)> &job)
{
    m_error.Clear();
    // A call from an event handled while another one waits: the engine is
    // in the middle of that one.
    if (m_calling) {
        m_error.Number = kScriptBusy;
        m_error.Description = "The script control is running another script";
        return false;
    }
    return onWorker([this, &job] {
        ScriptEngine *e = engine();
        if (!e)
            return false;
        m_running = e;
        const bool done = job(*e);
        m_running = nullptr;
        return done;
    });
}

bool ScriptControl::Eval(const std::string &expression, ScriptValue *result)
{
    ScriptValue value;
    if (!call([&](ScriptEngine &e) { return e.eval(expression, m_timeout, value, m_error); }))
        return false;
    if (result)
        *result = std::move(value);
    return true;
}

bool ScriptControl::ExecuteStatement(const std::string &statement)
{
    return call([&](ScriptEngine &e) { return e.execute(statement, m_timeout, m_error); });
}

bool ScriptControl::Run(const std::string &procedure, const std::vector<int32_t> &args,
                        ScriptValue *result)
{
    std::vector<ScriptValue> values;
    values.reserve(args.size());
    for (int32_t a : args)
        values.push_back(ScriptValue::fromInt32(a));
    ScriptValue value;
    if (!call([&](ScriptEngine &e) { return e.run(procedure, values, m_timeout, value, m_error); }))
        return false;
    if (result)
        *result = std::move(value);
    return true;
}

bool ScriptControl::AddCode(const std::string &code)
{
    return call([&](ScriptEngine &e) { return e.addCode(code, m_timeout, m_error); });
}

void ScriptControl::Reset()
{
    // Procedures and variables go with the next call, on the engine's thread.
    m_resetAsked = true;
    m_error.Clear();
}

} // namespace platform
