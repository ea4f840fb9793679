#pragma once
// The evaluation of command parameters and conditions while a program runs:
// a parameter is a number, a program variable or a "SCRIPT." expression for
// the script control; a condition is one operator expression. The program
// view forwards to it; tests give it fakes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class VariableStore;
namespace platform {
class ScriptHost;
struct ScriptError;
}

// Where evaluation errors are shown.
class EvaluationReporter
{
public:
    virtual ~EvaluationReporter() = default;
    virtual void Beep() = 0;
    // The main frame's status message line.
    virtual void ShowStatusMessage(const std::string &text) = 0;
    virtual void BringMainWindowForward() = 0;
    // A message box owned by the main window, with the stop icon.
    virtual void ShowErrorBox(const std::string &text) = 0;
};

// The language text of a key in a section (the key itself when missing).
using LanguageTextLookup = std::function<std::string(const char *section, const char *key)>;

class ParameterEvaluator
{
public:
    // Quoted parts of a message text beyond this many stay unexpanded.
    static constexpr int kMaxQuotedParts = 80;
    // [characters] the longest expanded message text.
    static constexpr size_t kMaxExpandedLength = 255;

    // script may be null: "SCRIPT." parameters then fail as unknown errors.
    ParameterEvaluator(VariableStore &variables, platform::ScriptHost *script,
                       EvaluationReporter &reporter, LanguageTextLookup texts);

    void SetScriptHost(platform::ScriptHost *script) { m_script = script; }

    // 1 with the value; 0 when the text cannot be evaluated. report asks for
    // the message of an undefined variable or a malformed number; script
    // errors are always shown.
    int EvaluateParameter(const std::string &text, int32_t *value, bool report);
    // 1 with the truth (0 or 1) of an "operand operator operand" text; 0
    // after the error has been shown.
    int EvaluateCondition(const std::string &text, int32_t *truth);
    // Replaces each '...' part by the decimal value of its contents; 0 after
    // a part failed to evaluate (its message was shown).
    int ExpandQuotedExpressions(const std::string &text, std::string &out);

    // The n-th (from 1) quoted part's contents and the offsets of its
    // quotes: n when found, 0 when there are fewer parts, -1 for an empty
    // part ('') met on the way or a quote left open at the end.
    static int ExtractQuotedPart(std::string_view text, int n, std::string &part, size_t *open,
                                 size_t *close);

private:
    int EvaluateScript(const std::string &expression, int32_t *value);
    std::string Text(const char *section, const char *key) const;
    // The status line and an error box, without a beep.
    void ReportQuietly(const std::string &message);
    // Beep, status line, main window forward, error box.
    void ReportLoudly(const std::string &message);

    VariableStore &m_variables;
    platform::ScriptHost *m_script;
    EvaluationReporter &m_reporter;
    LanguageTextLookup m_texts;
};

// A language text used as a printf format, made safe: each conversion takes
// the next argument only when its kind fits (%s a text; %d, %i, %u, %x, %X,
// %o, %c a number); any other conversion shows the argument in its plain
// form, and one without an argument left stays as written. A translator's
// slip in a text file then garbles a message instead of the program.
struct TextArgument
{
    TextArgument(std::string t)
        : text(std::move(t))
    {}
    TextArgument(const char *t)
        : text(t ? t : "")
    {}
    TextArgument(int64_t n)
        : isNumber(true)
        , number(n)
    {}
    TextArgument(int32_t n)
        : isNumber(true)
        , number(n)
    {}
    bool isNumber = false;
    int64_t number = 0;
    std::string text;
};
std::string FormatLanguageText(std::string_view format, const std::vector<TextArgument> &arguments);
// The text of a script error box: format is the language's Error1 (number,
// description, source text) or, withLine, its Error2 (number, description,
// line, source text). Where the error does not know its place (no line and
// no source text, as a stopped JScript call has none), the format's last
// line, which would only say "Line 0:" or an empty "Source:", is left out
// when that line holds the place's fields alone.
std::string FormatScriptError(std::string_view format, const platform::ScriptError &error,
                              bool withLine);
