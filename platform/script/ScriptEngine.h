#pragma once
// One language behind the script control.
#include "platform/script/ScriptHost.h"

namespace platform {

class ScriptEngine
{
public:
    virtual ~ScriptEngine() = default;
    // timeoutMs [ms]: 0 or negative for none. On failure err is filled in.
    virtual bool eval(const std::string &expression, int32_t timeoutMs, ScriptValue &out,
                      ScriptError &err) = 0;
    virtual bool execute(const std::string &code, int32_t timeoutMs, ScriptError &err) = 0;
    // Code that stays: an engine may keep its text for the source lines of
    // errors raised later inside it.
    virtual bool addCode(const std::string &code, int32_t timeoutMs, ScriptError &err)
    {
        return execute(code, timeoutMs, err);
    }
    virtual bool run(const std::string &procedure, const std::vector<ScriptValue> &args,
                     int32_t timeoutMs, ScriptValue &out, ScriptError &err) = 0;
    // From any thread: the call under way ends soon with kScriptStopped.
    virtual void interrupt() = 0;
};

} // namespace platform
