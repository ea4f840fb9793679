#include "VbScriptEngine.h"

#include "VbsParser.h"

namespace platform {

namespace {

void report(const vbs::VbsError &e, ScriptError &err)
{
    err.Number = e.number;
    err.Description = e.description;
    err.Line = e.line;
    err.Text = e.text;
}

} // namespace

void VbScriptEngine::arm(int32_t timeoutMs)
{
    if (timeoutMs > 0)
        m_interpreter.setDeadline(vbs::Interpreter::Clock::now()
                                  + std::chrono::milliseconds(timeoutMs));
    else
        m_interpreter.setDeadline(std::nullopt);
}

bool VbScriptEngine::eval(const std::string &expression, int32_t timeoutMs, ScriptValue &out,
                          ScriptError &err)
{
    arm(timeoutMs);
    try {
        const vbs::ExprPtr e = vbs::parseExpression(expression);
        out = m_interpreter.evaluate(*e);
        return true;
    } catch (vbs::VbsError &e) {
        if (e.line == 0) {
            e.line = 1;
            e.text = expression;
        }
        report(e, err);
    } catch (const std::bad_alloc &) {
        err.Number = vbs::kOutOfMemory;
        err.Description = vbs::errorText(vbs::kOutOfMemory);
    }
    return false;
}

bool VbScriptEngine::execute(const std::string &code, int32_t timeoutMs, ScriptError &err)
{
    arm(timeoutMs);
    try {
        m_interpreter.execute(vbs::parseProgram(code));
        return true;
    } catch (const vbs::VbsError &e) {
        report(e, err);
    } catch (const std::bad_alloc &) {
        err.Number = vbs::kOutOfMemory;
        err.Description = vbs::errorText(vbs::kOutOfMemory);
    }
    return false;
}

bool VbScriptEngine::run(const std::string &procedure, const std::vector<ScriptValue> &args,
                         int32_t timeoutMs, ScriptValue &out, ScriptError &err)
{
    arm(timeoutMs);
    try {
        out = m_interpreter.run(procedure, args);
        return true;
    } catch (const vbs::VbsError &e) {
        report(e, err);
    } catch (const std::bad_alloc &) {
        err.Number = vbs::kOutOfMemory;
        err.Description = vbs::errorText(vbs::kOutOfMemory);
    }
    return false;
}

} // namespace platform
