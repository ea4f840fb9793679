// The scripting commands and the script paths of the computation and the
// subroutine call: computations are VBScript expressions, calls run a
// procedure of the code that AddScript loaded into the shared script control.
// Every script word is read, called or written in that one control, in the
// language it speaks.
#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"
#include "platform/script/ScriptCodec.h"
#include "platform/script/ScriptConversions.h"
#include "programs/LineExecutor.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/ScriptEvaluation.h"
#include "programs/VariableStore.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"
#include "services/SmallHelpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <strings.h>

namespace {

constexpr int16_t kUsingVBScript = 88;
constexpr int16_t kUsingJScript = 89;
constexpr int16_t kDisableScripting = 90;
constexpr int16_t kAddScript = 91;
constexpr int16_t kResetScript = 92;

constexpr std::string_view kScriptPrefix = "SCRIPT.";
constexpr const char *kStrings = "ApplicationStrings";
constexpr const char *kScript = "Script";
// A script procedure takes at most this many arguments.
constexpr size_t kMaxArguments = 16;
// [bytes] a script file beyond this is refused rather than cut.
constexpr std::streamoff kMaxScriptFileBytes = 16 * 1024 * 1024;

bool HasScriptPrefix(std::string_view word)
{
    return word.substr(0, kScriptPrefix.size()) == kScriptPrefix;
}

// The script name of a prefixed word: the text after its first '.'.
std::string ScriptName(std::string_view word)
{
    return std::string(word.substr(word.find('.') + 1));
}

bool IsOperatorWord(const std::string &word)
{
    static constexpr std::array<const char *, 7> kWords = {"MOD", "NOT", "AND", "OR",
                                                           "XOR", "EQV", "IMP"};
    for (const char *w : kWords)
        if (strcasecmp(word.c_str(), w) == 0)
            return true;
    return false;
}

bool IsDigitsOnly(const std::string &word)
{
    return !word.empty() && IsAllDigits(word.c_str());
}

// The standard text-to-integer conversion: the leading number, 0 when there
// is none; kept inside the 32-bit range.
int32_t TextToInteger(const std::string &text)
{
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// The file's whole lines joined by CR LF, blank lines kept, so the line
// numbers of a compile error are the file's own; its text in UTF-8 or
// Windows-1252. False for a missing, unreadable, oversized or blank file.
bool ReadScriptFile(const std::string &path, std::string &code)
{
    if (!files::NotAFile(paths::FindExisting(path)).empty())
        return false;
    std::ifstream in(paths::FindExisting(path), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxScriptFileBytes)
        return false;
    in.seekg(0, std::ios::beg);
    code.clear();
    std::string line;
    bool blank = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            blank = false;
        code += line;
        code += "\r\n";
    }
    code = platform::scriptTextFromFileBytes(code);
    return !in.bad() && !blank;
}

} // namespace

int16_t CProgramView::InitialScriptLanguage(const ProgramServices &services)
{
    const platform::ScriptHost *script = services.Host().scriptHost();
    if (!script)
        return 0;
    return SpeaksLanguage(*script, "JScript") ? 2 : 1;
}

void CProgramView::ReportScriptError(platform::ScriptHost &host, bool withLine)
{
    platform::ScriptError &error = host.Error();
    // Ended by the session's end: the program closes, and a box would only
    // hold the close up.
    if (error.Quiet) {
        error.Clear();
        return;
    }
    if (error.Number == 0) {
        AppMessageBox(Text(kScript, "UnknownError"), m_services.Settings().GetApplicationName(),
                      BoxIcon::None);
        return;
    }
    const platform::ScriptError copy = error;
    error.Clear();
    const std::string message = FormatScriptError(
        InterpreterText(withLine ? "Script.Error2" : "Script.Error1"), copy, withLine);
    AppMessageBox(message, InterpreterText("Script.ScriptErrorTitle"), BoxIcon::None);
}

int CProgramView::ExecuteScripting(ProgramLine &line)
{
    if (line.code == kAddScript)
        return AddScript(line);
    ShowCommandInStatus(line);
    platform::ScriptHost *script = m_services.Host().scriptHost();
    if (!script)
        return 0;
    switch (line.code) {
    case kUsingVBScript:
        m_scriptLanguage = 1;
        script->SetLanguage("");
        script->SetLanguage("VBScript");
        break;
    case kUsingJScript:
        m_scriptLanguage = 2;
        script->SetLanguage("");
        script->SetLanguage("JScript");
        break;
    case kDisableScripting:
        m_scriptLanguage = 0;
        script->SetLanguage("");
        break;
    case kResetScript:
        m_services.Computations().Reset();
        break;
    default:
        return Todo(line, lineexec::HandlerName(lineexec::Family::Scripting));
    }
    PostContinue();
    return 1;
}

int CProgramView::ComputeThroughScript(const ProgramLine &line)
{
    const std::string expression = line.Parameter(1);
    const char *kDelimiters = VbComputationHost::kWordDelimiters;
    std::string rebuilt;
    std::vector<size_t> scriptWords; // where each script name begins in rebuilt
    size_t i = 0;
    while (i < expression.size()) {
        if (std::string_view(kDelimiters).find(expression[i]) != std::string_view::npos) {
            rebuilt += expression[i++];
            continue;
        }
        const size_t end = std::min(expression.find_first_of(kDelimiters, i), expression.size());
        const std::string word = expression.substr(i, end - i);
        i = end;
        int32_t value = 0;
        if (HasScriptPrefix(word)) {
            scriptWords.push_back(rebuilt.size());
            rebuilt += ScriptName(word);
        } else if (m_services.Variables().Get(word.c_str(), &value)) {
            rebuilt += std::to_string(value);
        } else if (IsDigitsOnly(word) || IsOperatorWord(word)) {
            rebuilt += word;
        } else {
            const std::string message = FormatLanguageText(Text(kStrings, "UndefVar1"), {word});
            m_services.Host().setStatusText(0, message);
            ShowErrorBox(message, false);
            return 0;
        }
    }

    // VBScript, whatever the control speaks: for a JScript control its
    // script words are read from it and a VBScript control of their own
    // computes, so the loaded code stays.
    VbComputationHost &vb = m_services.Computations();
    platform::ScriptValue result;
    bool done = false;
    try {
        done = vb.Compute(rebuilt, scriptWords, &result);
    } catch (...) {
        done = false;
    }
    if (!done) {
        ReportScriptError(vb, false);
        return 0;
    }
    const std::string text = platform::VariantToText(result);
    const int32_t value = platform::VariantToInteger(result);

    std::string target = line.Parameter(0);
    if (HasScriptPrefix(target)) {
        platform::ScriptHost &script = *vb.Shared();
        if (!script.ExecuteStatement(ScriptName(target) + "=" + text)) {
            ReportScriptError(script, false);
            return 0;
        }
        m_services.Host().showVariableInStatus(target, value);
        PostContinue();
        return 1;
    }
    return AssignVariable(target, value);
}

int CProgramView::CallScriptProcedure(const std::string &call)
{
    platform::ScriptHost *script = m_services.Host().scriptHost();
    const size_t nameEnd = std::min(call.find_first_of(" ("), call.size());
    const std::string procedure = ScriptName(std::string_view(call).substr(0, nameEnd));
    if (!script) {
        AppMessageBox(Text(kScript, "UnknownError"), m_services.Settings().GetApplicationName(),
                      BoxIcon::None);
        return 0;
    }

    static constexpr const char *kSeparators = " (),";
    std::vector<int32_t> arguments;
    size_t i = nameEnd;
    while (i < call.size()) {
        i = call.find_first_not_of(kSeparators, i);
        if (i == std::string::npos)
            break;
        const size_t end = std::min(call.find_first_of(kSeparators, i), call.size());
        const std::string word = call.substr(i, end - i);
        i = end;
        // More arguments than a call carries: refused, not cut short.
        if (arguments.size() == kMaxArguments) {
            const std::string message = FormatLanguageText(Text(kStrings, "SyntErr"), {call});
            m_services.Host().setStatusText(0, message);
            ShowErrorBox(message, false);
            return 0;
        }
        int32_t value = 0;
        if (HasScriptPrefix(word)) {
            platform::ScriptValue result;
            if (!script->Eval(ScriptName(word), &result)) {
                platform::ScriptError &error = script->Error();
                if (error.Quiet) {
                    error.Clear();
                    return 0;
                }
                const std::string message =
                    FormatScriptError(InterpreterText("Script.Error1"), error, false);
                error.Clear();
                BringMainWindowForward();
                AppMessageBox(message, m_services.Settings().GetApplicationName(), BoxIcon::None);
                return 0;
            }
            value = TextToInteger(platform::VariantToText(result));
        } else if (m_services.Variables().Get(word.c_str(), &value)) {
        } else if (IsDigitsOnly(word) && VariableStore::ParseInteger(word.c_str(), &value)) {
        } else {
            const std::string message =
                FormatLanguageText(Text(kStrings, IsDigitsOnly(word) ? "SyntErr" : "UndefVar1"),
                                   {word});
            m_services.Host().setStatusText(0, message);
            ShowErrorBox(message, false);
            return 0;
        }
        arguments.push_back(value);
    }

    // A call without arguments runs the procedure too: as a bare statement
    // its name only calls it in VBScript; in JScript it is an expression that
    // does nothing.
    bool done = false;
    try {
        done = script->Run(procedure, arguments, nullptr);
    } catch (...) {
        done = false;
    }
    if (!done) {
        BringMainWindowForward();
        ReportScriptError(*script, true);
        return 0;
    }
    PostContinue();
    return 1;
}

int CProgramView::AddScript(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    // The program holds Windows-1252 text; the folder is already a path.
    const std::string path =
        m_services.Host().documentsFolder() + paths::FromStored(line.Parameter(0));
    const std::string application = m_services.Settings().GetApplicationName();
    std::string code;
    if (!ReadScriptFile(path, code)) {
        AppMessageBox(FormatLanguageText(Text(kScript, "CannotRead"), {paths::ForMessage(path)}),
                      application, BoxIcon::None);
        return 0;
    }
    platform::ScriptHost *script = m_services.Host().scriptHost();
    if (!script)
        return 0;
    bool done = false;
    try {
        done = script->AddCode(code);
    } catch (...) {
        AppMessageBox(Text(kScript, "UnknownError"), application, BoxIcon::None);
        return 0;
    }
    if (done) {
        PostContinue();
        return 1;
    }
    platform::ScriptError &error = script->Error();
    // A Stop (or the session's end) that ended the file's own code is no
    // fault of the file: it is said as for any stopped call, and editing
    // the file is not offered.
    if (error.Quiet || error.Number == platform::kScriptStopped) {
        ReportScriptError(*script, true);
        return 0;
    }
    if (error.Number == 0) {
        AppMessageBox(Text(kScript, "UnknownError"), application, BoxIcon::None);
        return 0;
    }
    const std::string message = FormatScriptError(InterpreterText("Script.Error2"), error, true)
                                + Text(kScript, "LaunchEditor");
    error.Clear();
    if (AppMessageBox(message, application, BoxIcon::Question, kBoxYesNo) == kAnswerYes)
        m_services.Host().editScriptFile(path);
    return 0;
}
