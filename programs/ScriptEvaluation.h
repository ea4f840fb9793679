#pragma once
// Computations of programs are VBScript expressions ("CLng(...)"), whatever
// language the application's script control speaks. Switching the shared
// control to VBScript for each computation would throw away the code that
// AddScript loaded into it, so a control that does not speak VBScript has
// its computations evaluated by a VBScript control of their own; the script
// words of such a computation are still read from the shared control, the
// one that holds the program's script code. Everything but Compute goes to
// the shared control.
#include "platform/script/ScriptHost.h"

#include <functional>
#include <memory>

class VbComputationHost final : public platform::ScriptHost
{
public:
    // Where the words of a computation end.
    static constexpr const char *kWordDelimiters = " +-*/\\()^,";

    // shared: the application's script control, null when there is none.
    explicit VbComputationHost(std::function<platform::ScriptHost *()> shared);
    ~VbComputationHost() override;

    bool SetLanguage(const std::string &name) override;
    std::string Language() const override;
    void SetTimeout(int32_t ms) override;
    int32_t Timeout() const override;
    // An expression of the shared control's own language.
    bool Eval(const std::string &expression, platform::ScriptValue *result) override;
    bool ExecuteStatement(const std::string &statement) override;
    bool Run(const std::string &procedure, const std::vector<int32_t> &args,
             platform::ScriptValue *result) override;
    bool AddCode(const std::string &code) override;
    void Reset() override;
    // The error of the control that the last call used.
    platform::ScriptError &Error() override;

    // A VBScript computation. scriptWords: the offsets in expression where a
    // script name begins; a name followed by '(' is a call with everything
    // up to the matching ')'. The shared control computes when it speaks
    // VBScript; otherwise each script word is read from it first and the
    // own VBScript control computes with the values.
    bool Compute(std::string expression, const std::vector<size_t> &scriptWords,
                 platform::ScriptValue *result);

    // Null without a shared control.
    platform::ScriptHost *Shared() const { return m_shared ? m_shared() : nullptr; }

private:
    platform::ScriptHost &Own();
    bool Fail(int32_t number, const char *description, const std::string &text);

    std::function<platform::ScriptHost *()> m_shared;
    std::unique_ptr<platform::ScriptHost> m_own; // made on first need
    platform::ScriptHost *m_last = nullptr;
    platform::ScriptError m_none;
};

// "VBScript" or "JScript" in any letter case.
bool SpeaksLanguage(const platform::ScriptHost &host, const char *language);

// A script value as a 32-bit integer the way VBScript's CLng makes one:
// rounded half to even, texts read as numbers. False with the error (6
// overflow, 13 type mismatch, 94 a null) filled in.
bool ScriptValueToLong(const platform::ScriptValue &value, int32_t *out,
                       platform::ScriptError *error);
