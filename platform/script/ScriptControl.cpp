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
#include <list>
#include <mutex>
#include <optional>
#include <string>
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
// The calls of this thread that wait for their end.
thread_local int t_callsUnderWay = 0;

// [ms] a call that ends within this handles no event while it runs.
constexpr int kQuietMs = 50;
// [ms] a VBScript call that runs longer pumps the events at most this often.
constexpr int kPumpEveryMs = 10;

} // namespace

// The waits for a long call on a worker: a stop asked for from anywhere
// reaches the call's engine at once (a wait inside a nested loop, an open
// menu say, would look only once that loop ends) and wakes the waiting
// thread's event loop to look.
struct Waiting
{
    QAbstractEventDispatcher *dispatcher;
    std::function<void()> stopCall; // thread-safe
};
std::mutex g_waitingMutex;
std::list<Waiting> g_waiting;

void InterruptRunningScripts()
{
    ++g_interrupts;
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    for (const Waiting &waiting : g_waiting) {
        waiting.stopCall();
        waiting.dispatcher->wakeUp(); // thread-safe
    }
}

void EndRunningScriptsForSessionEnd()
{
    ++g_sessionEnds;
    InterruptRunningScripts();
}

bool ScriptCallUnderWay() { return t_callsUnderWay > 0; }

// What a call asks and what it answers, with what hands it to the worker
// and back. The worker reads and writes these few cache lines and none of
// the caller's frames: each line that moves between the two processors costs
// a call that ends at once a transfer's time, and these are most of what the
// hand-over costs. So what a call asks, a short text included, sits on one
// line; what it answers on the next, written by the worker at the call's end
// only and only read (copied) by the caller; and what is seldom used apart.
struct alignas(64) ScriptControl::Call
{
    // Written by the caller, read by the worker.
    struct alignas(64) Asked
    {
        std::atomic<uint64_t> posted{0};  // the calls asked of the worker so far
        std::atomic<int64_t> postedAt{0}; // [ns] of the last one
        std::atomic<int> callerCpu{-1};   // the processor the caller ran on then
        int32_t timeout = -1;             // [ms]
        Op op = Op::Eval;
        std::atomic<bool> drop{false}; // the call ends the worker's engine instead
        std::atomic<bool> quit{false}; // the worker ends
        std::string text;              // the expression, statement, code or procedure
    } asked;
    static_assert(sizeof(Asked) == 64, "what a call asks fits one cache line");
    // Written by the worker, read by the caller.
    struct alignas(64) Answer
    {
        std::atomic<uint64_t> done{0};  // the calls ended so far
        std::atomic<int64_t> ranNs{-1}; // the last one's own run
        std::atomic<int> workerCpu{-1}; // the processor the worker ran on then
        bool result = false;
        ScriptValue value;
    } answer;
    std::vector<ScriptValue> args;
    ScriptError error;
};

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
//   call came and only while the last calls were short, and then for up to
//   kMaxSpinNs: the odd call that a garbage collection makes several times
//   longer still ends without a wake-up, which would cost more than that
//   spin. A run of long calls, or a call that needs the worker woken, costs
//   no spin; a long call among short ones costs one spin of kMaxSpinNs;
// - neither spins on the processor the other side last ran on: the other
//   side cannot run there meanwhile (a loaded machine puts both threads on
//   one processor), so the spin would only hold it up.
// Either side says it sleeps (the asleep flags) before it looks for its news
// one last time, and the other side publishes its news before it looks at
// the flag; both are sequentially consistent, so at least one of the two sees
// the other's store and no wake-up is lost.
//
// What each side writes in a call sits on cache lines apart from what the
// other writes (a spinning reader would take a line back between two of its
// writer's stores), and what is written only to sleep or to wake is apart
// from both.
class ScriptControl::Worker
{
public:
    explicit Worker(Call &call)
        : m_call(call)
        , m_thread([this] { loop(); })
    {}
    ~Worker()
    {
        m_call.asked.quit = true;
        wake(m_workerAsleep, m_wake);
        m_thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Runs op on text (or, with drop, ends the engine). What the call asks is
    // written here, in one go just before it is published: written earlier,
    // the spinning worker would take its line back in between.
    void start(bool drop, Op op, const std::string &text, int32_t timeoutMs)
    {
        Call::Asked &a = m_call.asked;
        a.op = op;
        a.timeout = timeoutMs;
        a.text = text;
        a.drop.store(drop, std::memory_order_relaxed);
        a.callerCpu.store(sched_getcpu(), std::memory_order_relaxed);
        a.postedAt.store(nowNs(), std::memory_order_relaxed);
        // Publishes the call and the lines above.
        a.posted.store(a.posted.load(std::memory_order_relaxed) + 1);
        // A worker still spinning takes the call at once, and the answer is
        // likely to come as quickly; one that sleeps has to be woken.
        m_spinForAnswer = !wake(m_workerAsleep, m_wake);
    }
    // True once the call has ended, spinning a short while first (see above),
    // then waiting timeoutMs [ms] at most.
    bool waitFor(int timeoutMs)
    {
        if (m_spinForAnswer) {
            m_spinForAnswer = false;
            if (spinBound(m_runNs) > 0
                && spinFor(kMaxSpinNs, m_call.answer.workerCpu, [this] { return finished(); }))
                return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callerAsleep = true;
        const bool done = m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [this] { return finished(); });
        m_callerAsleep = false;
        return done;
    }
    bool finished() const
    {
        return m_call.answer.done.load(std::memory_order_acquire)
               == m_call.asked.posted.load(std::memory_order_relaxed);
    }
    // The caller's event loop, woken when the call ends; null for none.
    void wakeWhenFinished(QAbstractEventDispatcher *dispatcher)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatcher = dispatcher;
    }
    // Once finished(), once a call: what the call's own run took sets the
    // next spins for an answer.
    bool result()
    {
        m_runNs[1] = m_runNs[0];
        m_runNs[0] = m_call.answer.ranNs.load(std::memory_order_relaxed);
        return m_call.answer.result;
    }
    // The engine in a call, for a stop from the caller's thread; null between calls.
    ScriptEngine *running() const { return m_running.load(std::memory_order_acquire); }
    // Once finished(): the worker has a JScript engine.
    bool hasEngine() const { return m_engine != nullptr; }

private:
    using Clock = std::chrono::steady_clock;
    // [ns] no spin is longer: about ten short evaluations, or a few calls
    // that a garbage collection slows.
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

    // On the worker: the call in m_call, with the engine made on first need.
    bool run(bool drop)
    {
        if (drop) {
            m_engine.reset();
            return true;
        }
        if (!m_engine)
            m_engine = std::make_unique<JScriptEngine>();
        JScriptEngine &e = *m_engine;
        Call &c = m_call;
        // A stop for an earlier call goes before this one is said to run;
        // one asked for from then on reaches it.
        e.clearStop();
        // No full barrier here: at the end it would wait for the answer's
        // stores to reach the caller's processor.
        m_running.store(&e, std::memory_order_release);
        bool done = false;
        switch (c.asked.op) {
        case Op::Eval:
            done = e.eval(c.asked.text, c.asked.timeout, m_value, c.error);
            break;
        case Op::Execute:
            done = e.execute(c.asked.text, c.asked.timeout, c.error);
            break;
        case Op::AddCode:
            done = e.addCode(c.asked.text, c.asked.timeout, c.error);
            break;
        case Op::Run:
            done = e.run(c.asked.text, c.args, c.asked.timeout, m_value, c.error);
            break;
        }
        m_running.store(nullptr, std::memory_order_release);
        // The answer's lines are written at once, just before the call is
        // said to have ended: written while the engine runs, each store
        // would have to take them back from the spinning caller.
        if (done && (c.asked.op == Op::Eval || c.asked.op == Op::Run))
            c.answer.value = std::move(m_value);
        return done;
    }

    void loop()
    {
        int64_t gapNs[2] = {-1, -1}; // from the last answers to the calls after them
        int64_t finishedAt = -1;     // [ns] of the last answer
        uint64_t taken = 0;          // the last call taken
        for (;;) {
            const auto ready = [&] {
                return m_call.asked.posted.load() != taken || m_call.asked.quit.load();
            };
            const int64_t bound = spinBound(gapNs);
            if (bound == 0 || !spinFor(bound, m_call.asked.callerCpu, ready)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_workerAsleep = true;
                m_wake.wait(lock, ready);
                m_workerAsleep = false;
            }
            if (m_call.asked.posted.load() == taken) {
                m_engine.reset(); // it ends on the thread it was made on
                return;
            }
            ++taken;
            const int64_t pickedAt = nowNs();
            gapNs[1] = gapNs[0];
            gapNs[0] = finishedAt < 0
                           ? -1
                           : m_call.asked.postedAt.load(std::memory_order_relaxed) - finishedAt;
            bool result = false;
            try {
                result = run(m_call.asked.drop.load(std::memory_order_relaxed));
            } catch (...) {
                result = false;
            }
            finishedAt = nowNs();
            m_call.answer.ranNs.store(finishedAt - pickedAt, std::memory_order_relaxed);
            m_call.answer.workerCpu.store(sched_getcpu(), std::memory_order_relaxed);
            m_call.answer.result = result;
            m_call.answer.done.store(taken); // publishes the lines above
            wake(m_callerAsleep, m_done);
            // A caller that handles its events meanwhile sleeps in its loop.
            if (m_dispatcher.load()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (QAbstractEventDispatcher *dispatcher = m_dispatcher.load())
                    dispatcher->wakeUp();
            }
        }
    }

    Call &m_call;
    // Written only to sleep or to wake.
    alignas(64) std::atomic<bool> m_workerAsleep{false};
    std::atomic<bool> m_callerAsleep{false};
    std::atomic<QAbstractEventDispatcher *> m_dispatcher{nullptr}; // set under m_mutex
    std::mutex m_mutex;                                            // for the sleeps only
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // The caller's own.
    alignas(64) int64_t m_runNs[2] = {-1, -1}; // the last two runs
    bool m_spinForAnswer = false;
    // The worker's own.
    alignas(64) std::unique_ptr<JScriptEngine> m_engine;
    ScriptValue m_value;                                // the value of the call under way
    std::atomic<ScriptEngine *> m_running{nullptr};     // during a call
    std::thread m_thread;                               // last: it starts once the rest is made
};

ScriptControl::ScriptControl() = default;

// The worker goes first (it is the last member) and ends its engine on its
// own thread.
ScriptControl::~ScriptControl() = default;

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

ScriptControl::Call *ScriptControl::prepare(Op op, const std::string &text)
{
    m_error.Clear();
    // A call from an event handled while another one waits: the engine is
    // in the middle of that one, and the worker may be reading m_call.
    if (m_calling) {
        m_error.Number = kScriptBusy;
        m_error.Description = "The script control is running another script";
        return nullptr;
    }
    if (!m_call)
        m_call = std::make_unique<Call>();
    Call &c = *m_call;
    m_op = op;
    m_text = &text;
    c.args.clear();
    return &c;
}

bool ScriptControl::onWorker(bool drop)
{
    if (!m_worker)
        m_worker = std::make_unique<Worker>(*m_call);
    const uint64_t interrupts = g_interrupts.load();
    const uint64_t stopKeys = PumpStopRequests();
    m_worker->start(drop, m_op, *m_text, m_timeout);
    // Most calls end at once and handle no event meanwhile. A longer one
    // keeps the GUI alive, and a Stop, F9 or a close ends it; the messages
    // posted meanwhile wait for its end, as for any call that pumps.
    if (!m_worker->waitFor(kQuietMs)) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) {
            // A thread without events: only another thread can stop the call.
            while (!m_worker->waitFor(kQuietMs)) {
                if (g_interrupts.load() != interrupts)
                    if (ScriptEngine *e = m_worker->running())
                        e->interrupt();
            }
        } else {
            waitHandlingEvents(*dispatcher, interrupts, stopKeys);
        }
    }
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
    const auto stopCall = [worker = m_worker.get()] {
        if (ScriptEngine *e = worker->running())
            e->interrupt();
    };
    PumpStopListener keyStops(stopCall);
    std::list<Waiting>::iterator listed;
    {
        std::lock_guard<std::mutex> lock(g_waitingMutex);
        listed = g_waiting.insert(g_waiting.end(), Waiting{&dispatcher, stopCall});
    }
    m_worker->wakeWhenFinished(&dispatcher);
    const auto asked = [&] {
        return g_interrupts.load() != interrupts || PumpStopRequests() != stopKeys;
    };
    bool stopped = false;
    while (!m_worker->finished()) {
        if (!stopped && asked()) {
            if (ScriptEngine *e = m_worker->running()) {
                e->interrupt();
                stopped = true;
            } else {
                // The call has not begun on its thread yet: a stop handed
                // to no engine would be lost, and the call would run on.
                // Rare and short, so looked at again shortly.
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    m_worker->wakeWhenFinished(nullptr);
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    g_waiting.erase(listed);
}

bool ScriptControl::callHere()
{
    // A JScript engine of an earlier language ends on its own thread.
    if (m_worker && m_worker->hasEngine())
        onWorker(true);
    if (!m_engine) {
        if (m_kind.load() != Kind::VBScript) {
            m_call->error.Number = kScriptNoLanguage;
            m_call->error.Description = "No script language is set";
            return false;
        }
        m_engine = std::make_unique<VbScriptEngine>();
    }
    auto &vb = static_cast<VbScriptEngine &>(*m_engine);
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
    Call &c = *m_call;
    bool done = false;
    try {
        switch (m_op) {
        case Op::Eval:
            done = vb.eval(*m_text, m_timeout, c.answer.value, c.error);
            break;
        case Op::Execute:
            done = vb.execute(*m_text, m_timeout, c.error);
            break;
        case Op::AddCode:
            done = vb.addCode(*m_text, m_timeout, c.error);
            break;
        case Op::Run:
            done = vb.run(*m_text, c.args, m_timeout, c.answer.value, c.error);
            break;
        }
    } catch (...) {
        done = false;
    }
    vb.setStepHook({});
    return done;
}

bool ScriptControl::call()
{
    const uint64_t sessionEnds = g_sessionEnds.load();
    // Procedures and variables asked to go, or an engine of another
    // language, go now.
    const bool js = m_kind.load() == Kind::JScript;
    if (m_resetAsked || js)
        m_engine.reset();
    m_calling = true;
    ++t_callsUnderWay;
    if (m_resetAsked && js && m_worker && m_worker->hasEngine())
        onWorker(true);
    m_resetAsked = false;
    const bool done = js ? onWorker(false) : callHere();
    --t_callsUnderWay;
    m_calling = false;
    Call &c = *m_call;
    if (!done) {
        m_error = std::move(c.error);
        c.error = ScriptError();
        if (m_error.Number == kScriptStopped && g_sessionEnds.load() != sessionEnds)
            m_error.Quiet = true;
    }
    return done;
}

bool ScriptControl::Eval(const std::string &expression, ScriptValue *result)
{
    if (!prepare(Op::Eval, expression))
        return false;
    const bool done = call();
    if (done && result)
        *result = m_call->answer.value; // a copy leaves the worker's lines to it
    return done;
}

bool ScriptControl::ExecuteStatement(const std::string &statement)
{
    return prepare(Op::Execute, statement) && call();
}

bool ScriptControl::Run(const std::string &procedure, const std::vector<int32_t> &args,
                        ScriptValue *result)
{
    Call *c = prepare(Op::Run, procedure);
    if (!c)
        return false;
    c->args.reserve(args.size());
    for (int32_t a : args)
        c->args.push_back(ScriptValue::fromInt32(a));
    const bool done = call();
    if (done && result)
        *result = m_call->answer.value; // a copy leaves the worker's lines to it
    return done;
}

bool ScriptControl::AddCode(const std::string &code)
{
    return prepare(Op::AddCode, code) && call();
}

void ScriptControl::Reset()
{
    // Procedures and variables go with the next call, on the engine's thread.
    m_resetAsked = true;
    m_error.Clear();
}

} // namespace platform
