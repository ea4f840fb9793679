#pragma once
// JScript behind the script control, on QJSEngine.
#include "platform/script/ScriptEngine.h"

#include <QJSValue>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QJSEngine;

namespace platform {

class JScriptEngine final : public ScriptEngine
{
public:
    JScriptEngine();
    ~JScriptEngine() override;
    JScriptEngine(const JScriptEngine &) = delete;
    JScriptEngine &operator=(const JScriptEngine &) = delete;

    bool eval(const std::string &expression, int32_t timeoutMs, ScriptValue &out,
              ScriptError &err) override;
    bool execute(const std::string &code, int32_t timeoutMs, ScriptError &err) override;
    bool addCode(const std::string &code, int32_t timeoutMs, ScriptError &err) override;
    bool run(const std::string &procedure, const std::vector<ScriptValue> &args, int32_t timeoutMs,
             ScriptValue &out, ScriptError &err) override;
    void interrupt() override;
    // Forgets a stop that came after the last call had ended: it is not for
    // the next one. Called before a call is said to run, so that a stop
    // asked for from then on holds.
    void clearStop();

private:
    using Clock = std::chrono::steady_clock;
    bool evaluate(const std::string &code, int32_t timeoutMs, ScriptValue &out, ScriptError &err);
    // The text of the line at the place (file and function as the engine's
    // stack names them), or nothing when the place lies in none of the
    // script's own code: a function compiled from text at run time, say.
    std::optional<std::string> sourceLine(const QString &file, const QString &function,
                                          const std::string &code, int32_t line) const;
    // Returns false when the value is an exception; err then holds it.
    bool finish(const QJSValue &result, bool thrown, const std::string &code, ScriptValue &out,
                ScriptError &err);
    void arm(int32_t timeoutMs);
    void disarm();
    void watch();

    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_caller;
    // Each evaluation that may make a function is named by a serial number,
    // so that an error inside a function shows the line of the code that
    // defined it.
    uint32_t m_serial = 0;
    std::map<uint32_t, std::string> m_added; // AddCode texts by serial
    std::string m_lastCode; // the last code evaluated, and its text for the engine
    QString m_lastText;

    // The engine runs on the caller's thread and only another thread can
    // interrupt it, so the time-out has a watchdog thread of its own.
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Clock::time_point> m_deadline;
    // What the watchdog sleeps for: max while it waits for a deadline.
    Clock::time_point m_sleepsUntil = Clock::time_point::max();
    bool m_quit = false;
    bool m_armed = false; // a deadline is set (caller's thread only)
    std::atomic<bool> m_fired{false};
    std::atomic<bool> m_stopAsked{false}; // interrupt() during the call
};

} // namespace platform
