/*
 * Runs script text on one interpreter that the engine holds. Each eval, execute or run arms it
 * first, and a script error comes back as false with err filled in.
 */
#pragma once
// VBScript behind the script control, on our own interpreter.
#include "platform/script/ScriptEngine.h"
#include "platform/script/VbsInterpreter.h"

namespace platform {

class VbScriptEngine final : public ScriptEngine
{
public:
    bool eval(const std::string &expression, int32_t timeoutMs, ScriptValue &out,
              ScriptError &err) override;
    bool execute(const std::string &code, int32_t timeoutMs, ScriptError &err) override;
    bool run(const std::string &procedure, const std::vector<ScriptValue> &args, int32_t timeoutMs,
             ScriptValue &out, ScriptError &err) override;
    void interrupt() override { m_interpreter.interrupt(); }
    // See vbs::Interpreter::setStepHook.
    void setStepHook(std::function<void()> hook) { m_interpreter.setStepHook(std::move(hook)); }

private:
    // Must come before each run: it clears an old interrupt and replaces the previous call's
    // deadline.
    void arm(int32_t timeoutMs);
    vbs::Interpreter m_interpreter;
};

} // namespace platform
