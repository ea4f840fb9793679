#pragma once
// The script host the application creates once: it keeps the language, the
// time-out and the error object, and hands each call to the engine of the
// current language: a JScript call on a thread of the control's own, a
// VBScript call on the caller's thread.
#include "platform/script/ScriptHost.h"

#include <atomic>
#include <cstdint>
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
    enum class Op { Eval, Execute, Run, AddCode };
    struct Call;
    class Worker;
    // The call's fields set for a new call; null (and the error set) while
    // another call runs.
    Call *prepare(Op op, const std::string &text);
    // Runs the call set in *m_call with the engine of the current language.
    bool call();
    // The call on the worker (or, with drop, the end of its engine), waiting
    // for it.
    bool onWorker(bool drop);
    // The wait of a call that runs long, on a thread with an event loop.
    void waitHandlingEvents(QAbstractEventDispatcher &dispatcher, uint64_t interrupts,
                            uint64_t stopKeys);
    // VBScript, on this thread.
    bool callHere();

    std::string m_language;
    std::atomic<Kind> m_kind{Kind::None};
    int32_t m_timeout = -1; // [ms]
    ScriptError m_error;
    // The VBScript engine; the JScript one is the worker's.
    std::unique_ptr<ScriptEngine> m_engine;
    bool m_resetAsked = false;
    bool m_calling = false; // a call waits for its end
    // The call under way: its kind and its text, the caller's.
    Op m_op = Op::Eval;
    const std::string *m_text = nullptr;
    // What a call asks and answers: the worker's while JScript runs there.
    std::unique_ptr<Call> m_call;
    std::unique_ptr<Worker> m_worker;
};

} // namespace platform
