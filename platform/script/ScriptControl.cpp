#include "ScriptControl.h"

#include "JScriptEngine.h"
#include "VbScriptEngine.h"

#include "platform/core/Pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sched.h>
#include <strings.h>

namespace platform {

namespace {

// The stops asked for so far: a call compares the count with its own start.
std::atomic<uint64_t> g_interrupts{0};
// Those of them asked for by the session's end.
std::atomic<uint64_t> g_sessionEnds{0};

// [ms] a call that ends within this handles no event while it runs.
constexpr int kQuietMs = 50;
// [ms] a VBScript call that runs longer pumps the events at most this often.
constexpr int kPumpEveryMs = 10;

} // namespace

// The event loops of the threads that wait for a long call on a worker:
// a stop asked for from another thread wakes them to look.
std::mutex g_waitingMutex;
std::vector<QAbstractEventDispatcher *> g_waiting;

void InterruptRunningScripts()
{
    ++g_interrupts;
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    for (QAbstractEventDispatcher *dispatcher : g_waiting)
        dispatcher->wakeUp(); // thread-safe
}

void EndRunningScriptsForSessionEnd()
{
    ++g_sessionEnds;
    InterruptRunningScripts();
}

// A JScript call runs on a thread of its own while the calling thread waits
// for it: a script that never ends (the default has no time-out) would
// otherwise hold the GUI thread, and no F9, Stop or close could reach it. The
// engine lives on that thread from its making to its end, as QJSEngine needs.
// VBScript, our own interpreter, runs on the caller's thread and keeps it
// alive itself (see callHere).
//
// Two thread wake-ups a call would cost several times a short evaluation, so
// in a run of calls each side spins a short, bounded while before it sleeps:
// the caller for the answer, the worker for the next call. A spin is made
// only where it is likely to pay, and each bound follows what was seen (the
// shorter of the last two, so that one slow call, a garbage collection say,
// does not end the spins of a run):
// - the worker spins after a call only when the time from its answer to the
//   caller's next call was short lately, and at most about twice that (a
//   caller woken for its answer takes a wake-up's time, which the spin then
//   covers): a lone call leaves it asleep;
// - the caller spins only for a worker that was awake (spinning) when the
//   call came, and at most about twice what the last calls ran: a call that
//   runs long, or one that needs the worker woken, costs no spin;
// - neither spins on the processor the other side last ran on: the other
//   side cannot run there meanwhile (a loaded machine puts both threads on
//   one processor), so the spin would only hold it up.
// Either side says it sleeps (the asleep flags) before it looks for its news
// one last time, and the other side publishes its news before it looks at
// the flag; both are sequentially consistent, so at least one of the two sees
// the other's store and no wake-up is lost.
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
        m_callerCpu.store(sched_getcpu(), std::memory_order_relaxed);
        m_postedAt.store(nowNs(), std::memory_order_relaxed);
        m_finished.store(false, std::memory_order_relaxed);
        m_job = job; // publishes the lines above too
        // A worker still spinning takes the call at once, and the answer is
        // likely to come as quickly; one that sleeps has to be woken.
        m_spinForAnswer = !wake(m_workerAsleep, m_wake);
    }
    // True once the job has ended, spinning a short while first (see above),
    // then waiting timeoutMs [ms] at most.
    bool waitFor(int timeoutMs)
    {
        if (m_spinForAnswer) {
            m_spinForAnswer = false;
            const int64_t bound = spinBound(m_runNs);
            if (bound > 0 && spinFor(bound, m_workerCpu, [this] { return finished(); }))
                return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callerAsleep = true;
        const bool done = m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return m_finished.load(); });
        m_callerAsleep = false;
        return done;
    }
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // The caller's event loop, woken when the job ends; null for none.
    void wakeWhenFinished(QAbstractEventDispatcher *dispatcher)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatcher = dispatcher;
    }
    // Once finished(), once a call: what the job's own run took sets the
    // next spins for an answer.
    bool result()
    {
        m_runNs[1] = m_runNs[0];
        m_runNs[0] = m_ranNs.load(std::memory_order_relaxed);
        return m_result;
    }

private:
    using Clock = std::chrono::steady_clock;
    // [ns] no spin is longer: about ten short evaluations.
    static constexpr int64_t kMaxSpinNs = 50'000;
    // [ns] added to twice the time seen, for the clock's and the cache's jitter.
    static constexpr int64_t kSpinSlackNs = 10'000;

    static int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    }
    // [ns] how long to spin for what took seen[] (the last two times, -1
    // where not known) lately: none when that was longer than a spin may
    // be, or is not known yet.
    static int64_t spinBound(const int64_t (&seen)[2])
    {
        const int64_t seenNs = seen[0] < 0   ? seen[1]
                               : seen[1] < 0 ? seen[0]
                                             : std::min(seen[0], seen[1]);
        if (seenNs < 0 || seenNs > kMaxSpinNs)
            return 0;
        return std::min(kMaxSpinNs, 2 * seenNs + kSpinSlackNs);
    }
    static void relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    // True once ready() is; false when boundNs has passed first, or when this
    // thread runs on the processor the other side ran on last.
    template <typename Ready>
    static bool spinFor(int64_t boundNs, const std::atomic<int> &otherCpu, const Ready &ready)
    {
        if (ready())
            return true;
        const int64_t until = nowNs() + boundNs;
        for (;;) {
            if (sched_getcpu() == otherCpu.load(std::memory_order_relaxed))
                return ready();
            for (int i = 0; i < 32; ++i) {
                relax();
                if (ready())
                    return true;
            }
            if (nowNs() >= until)
                return ready();
        }
    }

    // True when the sleeper had to be woken.
    bool wake(const std::atomic<bool> &asleep, std::condition_variable &cv)
    {
        if (!asleep.load())
            return false;
        // Taken, the mutex tells that the sleeper waits in cv by now.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        cv.notify_all();
        return true;
    }

    void loop()
    {
        int64_t gapNs[2] = {-1, -1}; // from the last answers to the calls after them
        int64_t finishedAt = -1;     // [ns] of the last answer
        for (;;) {
            const std::function<bool()> *job = nullptr;
            const auto ready = [&] {
                job = m_job.load();
                return job || m_quit.load();
            };
            const int64_t bound = spinBound(gapNs);
            if (bound == 0 || !spinFor(bound, m_callerCpu, ready)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_workerAsleep = true;
                m_wake.wait(lock, ready);
                m_workerAsleep = false;
            }
            if (!job)
                return;
            const int64_t pickedAt = nowNs();
            m_workerCpu.store(sched_getcpu(), std::memory_order_relaxed);
            gapNs[1] = gapNs[0];
            gapNs[0] =
                finishedAt < 0 ? -1 : m_postedAt.load(std::memory_order_relaxed) - finishedAt;
            bool result = false;
            try {
                result = (*job)();
            } catch (...) {
                result = false;
            }
            finishedAt = nowNs();
            m_ranNs.store(finishedAt - pickedAt, std::memory_order_relaxed);
            m_workerCpu.store(sched_getcpu(), std::memory_order_relaxed);
            m_result = result;
            m_job.store(nullptr, std::memory_order_relaxed);
            m_finished = true; // publishes the lines above
            wake(m_callerAsleep, m_done);
            // A caller that handles its events meanwhile sleeps in its loop.
            if (m_dispatcher.load()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (QAbstractEventDispatcher *dispatcher = m_dispatcher.load())
                    dispatcher->wakeUp();
            }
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
    std::atomic<QAbstractEventDispatcher *> m_dispatcher{nullptr}; // set under m_mutex
    // The processor each side ran on at its last hand-over, and the times
    // that set the spins' bounds [ns].
    std::atomic<int> m_workerCpu{-1};
    std::atomic<int> m_callerCpu{-1};
    std::atomic<int64_t> m_postedAt{0}; // [ns] of the last call
    std::atomic<int64_t> m_ranNs{-1};   // the last job's own run
    int64_t m_runNs[2] = {-1, -1};      // the caller's: the last two runs
    bool m_spinForAnswer = false;       // the caller's
    std::thread m_thread;               // last: it starts once the rest is made
};

ScriptControl::ScriptControl() = default;

ScriptControl::~ScriptControl()
{
    // A JScript engine ends on the thread it was made on.
    if (m_worker && m_engineKind == Kind::JScript)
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
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) {
            // A thread without events: only another thread can stop the call.
            while (!m_worker->waitFor(kQuietMs)) {
                if (g_interrupts.load() != interrupts)
                    if (ScriptEngine *e = m_running.load())
                        e->interrupt();
            }
        } else {
            waitHandlingEvents(*dispatcher, interrupts, stopKeys);
        }
    }
    m_calling = false;
    return m_worker->result();
}

void ScriptControl::waitHandlingEvents(QAbstractEventDispatcher &dispatcher, uint64_t interrupts,
                                       uint64_t stopKeys)
{
    // The thread sleeps in its event loop between events: the worker wakes
    // it at the call's end, a stop from another thread wakes it too, and
    // what the events themselves ask (F9, a Stop, a close) is looked at after
    // each of them. Nothing is done while nothing happens.
    HoldPostedMessages hold;
    PumpStopKeyScope keys;
    {
        std::lock_guard<std::mutex> lock(g_waitingMutex);
        g_waiting.push_back(&dispatcher);
    }
    m_worker->wakeWhenFinished(&dispatcher);
    const auto asked = [&] {
        return g_interrupts.load() != interrupts || PumpStopRequests() != stopKeys;
    };
    bool stopped = false;
    while (!m_worker->finished()) {
        if (!stopped && asked()) {
            stopped = true;
            if (ScriptEngine *e = m_running.load())
                e->interrupt();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    m_worker->wakeWhenFinished(nullptr);
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    g_waiting.erase(std::find(g_waiting.begin(), g_waiting.end(), &dispatcher));
}

bool ScriptControl::callHere(const std::function<bool(ScriptEngine &)> &job)
{
    // A JScript engine of an earlier language ends on its own thread.
    if (m_engineKind == Kind::JScript && m_engine && m_worker)
        onWorker([this] {
            m_engine.reset();
            return true;
        });
    ScriptEngine *e = engine();
    if (!e)
        return false;
    auto &vb = static_cast<VbScriptEngine &>(*e);
    // Most calls end at once, with nothing but a few looks at two counters
    // on the way. A call that runs longer than kQuietMs keeps the GUI alive
    // from the interpreter's own steps, as a call on the worker does from its
    // wait: the events are pumped every kPumpEveryMs, a Stop, F9 or close
    // ends the call, and the messages posted meanwhile wait for its end.
    const uint64_t interrupts = g_interrupts.load();
    const uint64_t stopKeys = PumpStopRequests();
    const auto started = std::chrono::steady_clock::now();
    auto nextPump = started + std::chrono::milliseconds(kQuietMs);
    std::optional<HoldPostedMessages> hold;
    bool stopped = false;
    const auto asked = [&] {
        return g_interrupts.load() != interrupts || PumpStopRequests() != stopKeys;
    };
    vb.setStepHook([&] {
        if (stopped)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextPump) {
            if (!hold)
                hold.emplace();
            PumpMessages();
            nextPump = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPumpEveryMs);
        }
        if (asked()) {
            stopped = true;
            vb.interrupt();
        }
    });
    m_calling = true;
    bool done = false;
    try {
        done = job(vb);
    } catch (...) {
        done = false;
    }
    m_calling = false;
    vb.setStepHook({});
    return done;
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
    const uint64_t sessionEnds = g_sessionEnds.load();
    const bool done = m_kind.load() != Kind::JScript ? callHere(job) : onWorker([this, &job] {
        ScriptEngine *e = engine();
        if (!e)
            return false;
        m_running = e;
        const bool done = job(*e);
        m_running = nullptr;
        return done;
    });
    if (!done && m_error.Number == kScriptStopped && g_sessionEnds.load() != sessionEnds)
        m_error.Quiet = true;
    return done;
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
