#pragma once
// The script host the application creates once: it keeps the language, the
// time-out and the error object, and hands each call to the engine of the
// current language.
#include "platform/script/ScriptHost.h"

#include <memory>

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
    ScriptEngine *engine();

    std::string m_language;
    Kind m_kind = Kind::None;
    int32_t m_timeout = -1; // [ms]
    std::unique_ptr<ScriptEngine> m_engine;
    ScriptError m_error;
};

} // namespace platform
