#pragma once
// The application's one script control: the interface the robot-program
// interpreter calls, so that tests can put a small fake in its place.
#include "platform/script/ScriptValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What the last failed call left behind. Number is 0 when there is no error.
struct ScriptError
{
    int32_t Number = 0;
    std::string Description;
    std::string Text; // the source line the error was found in
    int32_t Line = 0; // 1-based, in the code handed to that call
    // Stopped for the session's end (kScriptStopped): nobody is left to read
    // why, so the caller says it in no box.
    bool Quiet = false;
    void Clear() { *this = ScriptError(); }
};

// Error numbers the host itself gives, beside the languages' own.
constexpr int32_t kScriptTimedOut = -2147467260;   // the time-out stopped the script
constexpr int32_t kScriptNoLanguage = -2147467259; // no language chosen
constexpr int32_t kScriptStopped = -2147023673;    // a Stop or a close ended the script
constexpr int32_t kScriptBusy = -2147418111;       // the control runs another call

// Ends every script call under way, on any thread, at its next step, with
// kScriptStopped: a Stop or a close of the program asked for it. Calls that
// start afterwards run as usual.
void InterruptRunningScripts();
// The same for the session's end (a logout, a shutdown): the calls it ends
// fail with Quiet set in their error.
void EndRunningScriptsForSessionEnd();
// True while a call of a script control waits for its end on this thread,
// whether it runs on or has been stopped and not yet returned: an event
// handled meanwhile (inside a menu opened during the call, say) is on top of
// it, and a call it makes to the same control is refused as busy.
bool ScriptCallUnderWay();

class ScriptHost
{
public:
    virtual ~ScriptHost() = default;

    // "VBScript" or "JScript" in any letter case, or "" for none; false for
    // any other name. Choosing another language drops the loaded code.
    virtual bool SetLanguage(const std::string &name) = 0;
    virtual std::string Language() const = 0;
    // [ms]; 0 or negative: no time-out.
    virtual void SetTimeout(int32_t ms) = 0;
    virtual int32_t Timeout() const = 0;

    // Each returns false on failure, with Error() filled in.
    virtual bool Eval(const std::string &expression, ScriptValue *result) = 0;
    virtual bool ExecuteStatement(const std::string &statement) = 0;
    virtual bool Run(const std::string &procedure, const std::vector<int32_t> &args,
                     ScriptValue *result) = 0;
    // Procedures and variables stay until Reset or a change of language.
    virtual bool AddCode(const std::string &code) = 0;
    virtual void Reset() = 0;

    virtual ScriptError &Error() = 0;
};

} // namespace platform
