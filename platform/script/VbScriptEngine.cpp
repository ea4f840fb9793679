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

// Script errors and running out of memory end a call with a report in err;
// nothing is thrown past the engine.
template <typename Body>
bool guarded(ScriptError &err, const std::string *oneLine, Body body)
{
    try {
        body();
        return true;
    } catch (vbs::VbsError &e) {
        if (oneLine && e.line == 0) {
            e.line = 1;
            e.text = *oneLine;
        }
        report(e, err);
    } catch (const std::bad_alloc &) {
        err.Number = vbs::kOutOfMemory;
        err.Description = vbs::errorText(vbs::kOutOfMemory);
    }
    return false;
}

} // namespace

void VbScriptEngine::arm(int32_t timeoutMs)
{
    // A stop that came after the last call had ended is not for this one.
    m_interpreter.clearInterrupt();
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
    // An expression is one line: an error that nothing placed is placed there.
    return guarded(err, &expression, [&] {
        const vbs::ExprPtr e = vbs::parseExpression(expression);
        out = m_interpreter.evaluate(*e);
    });
}

bool VbScriptEngine::execute(const std::string &code, int32_t timeoutMs, ScriptError &err)
{
    arm(timeoutMs);
    return guarded(err, nullptr, [&] { m_interpreter.execute(vbs::parseProgram(code)); });
}

bool VbScriptEngine::run(const std::string &procedure, const std::vector<ScriptValue> &args,
                         int32_t timeoutMs, ScriptValue &out, ScriptError &err)
{
    arm(timeoutMs);
    return guarded(err, nullptr, [&] { out = m_interpreter.run(procedure, args); });
}

} // namespace platform
