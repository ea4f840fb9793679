#pragma once
// The script host the application creates once: it keeps the language, the
// time-out and the error object, and hands each call to the engine of the
// current language: a JScript call on a thread of the control's own, a
// VBScript call on the caller's thread.
#include "platform/script/ScriptHost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractEventDispatcher;

namespace platform {

class ScriptEngine;

class ScriptControl final : public ScriptHost
{
public:
    ScriptControl();
    ~ScriptControl() override;

    bool SetLanguage(const std::string &name) override;
    std::string Language() const override { return m_language; }
    void SetTimeout(int32_t ms) override { m_timeout = ms; }
    int32_t Timeout() const override { return m_timeout; }

    bool Eval(const std::string &expression, ScriptValue *result) override;
    bool ExecuteStatement(const std::string &statement) override;
    bool Run(const std::string &procedure, const std::vector<int32_t> &args,
             ScriptValue *result) override;
    bool AddCode(const std::string &code) override;
    void Reset() override;

    ScriptError &Error() override { return m_error; }

private:
    enum class Kind { None, VBScript, JScript };
    class Worker;
    // On the worker: the engine of the current language, made on first need.
    ScriptEngine *engine();
    // Runs job with the engine of the current language (see the .cpp).
    bool call(const std::function<bool(ScriptEngine &)> &job);
    // On the worker, waiting for it.
    bool onWorker(const std::function<bool()> &job);
    // The wait of a call that runs long, on a thread with an event loop.
    void waitHandlingEvents(QAbstractEventDispatcher &dispatcher, uint64_t interrupts,
                            uint64_t stopKeys);
    // VBScript, on this thread.
    bool callHere(const std::function<bool(ScriptEngine &)> &job);

    std::string m_language;
    std::atomic<Kind> m_kind{Kind::None};
    int32_t m_timeout = -1; // [ms]
    ScriptError m_error;
    // The engine and the language it speaks: the worker's while it speaks
    // JScript, else the caller's.
    std::unique_ptr<ScriptEngine> m_engine;
    Kind m_engineKind = Kind::None;
    std::atomic<bool> m_resetAsked{false};
    std::atomic<ScriptEngine *> m_running{nullptr}; // during a call
    bool m_calling = false;                        // a call waits for the worker
    std::unique_ptr<Worker> m_worker;
};

} // namespace platform
