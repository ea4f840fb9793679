#pragma once
// Computations of programs are VBScript expressions ("CLng(...)"), whatever
// language the application's script control speaks. Switching the shared
// control to VBScript for each computation would throw away the code that
// AddScript loaded into it, so a control that does not speak VBScript has
// its computations evaluated by a VBScript control of their own. Everything
// but Eval goes to the shared control.
#include "platform/script/ScriptHost.h"

#include <functional>
#include <memory>

class VbComputationHost final : public platform::ScriptHost
{
public:
    // shared: the application's script control, null when there is none.
    explicit VbComputationHost(std::function<platform::ScriptHost *()> shared);
    ~VbComputationHost() override;

    bool SetLanguage(const std::string &name) override;
    std::string Language() const override;
    void SetTimeout(int32_t ms) override;
    int32_t Timeout() const override;
    // VBScript: the shared control when it speaks VBScript, else the own one.
    bool Eval(const std::string &expression, platform::ScriptValue *result) override;
    bool ExecuteStatement(const std::string &statement) override;
    bool Run(const std::string &procedure, const std::vector<int32_t> &args,
             platform::ScriptValue *result) override;
    bool AddCode(const std::string &code) override;
    void Reset() override;
    // The error of the control that the last call used.
    platform::ScriptError &Error() override;

    // Null without a shared control.
    platform::ScriptHost *Shared() const { return m_shared ? m_shared() : nullptr; }

private:
    std::function<platform::ScriptHost *()> m_shared;
    std::unique_ptr<platform::ScriptHost> m_own; // made on first need
    platform::ScriptHost *m_last = nullptr;
    platform::ScriptError m_none;
};

// "VBScript" or "JScript" in any letter case.
bool SpeaksLanguage(const platform::ScriptHost &host, const char *language);
