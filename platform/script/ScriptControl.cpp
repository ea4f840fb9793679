#include "ScriptControl.h"

#include "JScriptEngine.h"
#include "VbScriptEngine.h"

#include "platform/core/Pump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
// [ms] a VBScript call that runs longer pumps the events at most this often.
constexpr int kPumpEveryMs = 10;

} // namespace

void InterruptRunningScripts() { ++g_interrupts; }

// A JScript call runs on a thread of its own while the calling thread waits
// for it: a script that never ends (the default has no time-out) would
// otherwise hold the GUI thread, and no F9, Stop or close could reach it. The
// engine lives on that thread from its making to its end, as QJSEngine needs.
// The hand-over costs two thread wake-ups a call (about five times a short
// evaluation); spinning for them instead was tried and cost several times
// more on a loaded machine, where the two spinning threads take each other's
// cores. VBScript, our own interpreter, runs on the caller's thread and keeps
// it alive itself (see callHere).
class ScriptControl::Worker
{
public:
    Worker()
        : m_thread([this] { loop(); })
    {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void start(const std::function<bool()> *job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = job;
            m_finished = false;
        }
        m_wake.notify_all();
    }
    // True once the job has ended, waiting timeoutMs [ms] at most.
    bool waitFor(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_finished; });
    }
    bool finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }
    bool result()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_result;
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_job; });
            if (!m_job)
                return;
            const std::function<bool()> *job = m_job;
            lock.unlock();
            bool result = false;
            try {
                result = (*job)();
            } catch (...) {
                result = false;
            }
            lock.lock();
            m_result = result;
            m_job = nullptr;
            m_finished = true;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<bool()> *m_job = nullptr;
    bool m_finished = true;
    bool m_result = false;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is made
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
    if (m_kind.load() != Kind::JScript)
        return callHere(job);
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
