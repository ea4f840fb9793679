/*
 * Computes VBScript expressions whose script words may live in a control that speaks another
 * language, and converts script values to 32-bit integers. When the shared control speaks VBScript
 * it evaluates the whole expression itself. Otherwise each script term is read from the shared
 * control, put back into the text as a VBScript literal, and the result is computed by a private
 * VBScript control. The remaining calls are passed on to the shared control, and m_last remembers
 * which control's error belongs to the latest call.
 */
#include "programs/ScriptEvaluation.h"

#include "platform/script/ScriptControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <strings.h>

namespace {

// VBScript's numbers for the conversion errors.
constexpr int32_t kOverflow = 6;
constexpr int32_t kTypeMismatch = 13;
constexpr int32_t kInvalidUseOfNull = 94;

// Gives the shortest text that reads back as the same double, with a point as decimal sign in
// every locale, as a VBScript literal needs it.
std::string NumberText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A value read from a script of another language, written as a VBScript
// literal in parentheses, so that it keeps its place in the computation.
// False for what VBScript cannot take as a literal.
bool VbLiteral(const platform::ScriptValue &value, std::string &out)
{
    using platform::ScriptType;
    switch (value.type()) {
    case ScriptType::Empty:
        out = "Empty";
        return true;
    case ScriptType::Null:
        out = "Null";
        return true;
    case ScriptType::Boolean:
        out = value.boolean() ? "True" : "False";
        return true;
    case ScriptType::Int16:
    case ScriptType::Int32:
    case ScriptType::Byte:
        // The parentheses keep a sign apart from the operator before it: with -3 read for a, 5-a
        // becomes 5-(-3).
        out = "(" + std::to_string(value.integer()) + ")";
        return true;
    case ScriptType::Currency:
        // Currency arrives as a whole number of ten-thousandths, so 12345 is written as (1.2345).
        out = "(" + NumberText(double(value.integer()) / 10000.0) + ")";
        return true;
    case ScriptType::Single:
    case ScriptType::Double:
    case ScriptType::Date:
        // Infinity and NaN have no literal form in VBScript.
        if (!std::isfinite(value.real()))
            return false;
        out = "(" + NumberText(value.real()) + ")";
        return true;
    case ScriptType::String: {
        out = "(\"";
        for (char c : value.string()) {
            out += c;
            // A quote inside a VBScript string is written twice, so a"b comes out as ("a""b").
            if (c == '"')
                out += '"';
        }
        out += "\")";
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool SpeaksLanguage(const platform::ScriptHost &host, const char *language)
{
    return strcasecmp(host.Language().c_str(), language) == 0;
}

// Follows the rules of CLng without running a script. On failure *out is left untouched, and the
// error, which may be null, is cleared before it gets its number and description.
bool ScriptValueToLong(const platform::ScriptValue &value, int32_t *out,
                       platform::ScriptError *error)
{
    using platform::ScriptType;
    const auto fail = [error](int32_t number, const char *description) {
        if (error) {
            error->Clear();
            error->Number = number;
            error->Description = description;
        }
        return false;
    };
    double real = 0;
    switch (value.type()) {
    case ScriptType::Empty:
        *out = 0;
        return true;
    case ScriptType::Null:
        return fail(kInvalidUseOfNull, "Invalid use of Null");
    // True is -1 in VBScript, not 1.
    case ScriptType::Boolean:
        *out = value.boolean() ? -1 : 0;
        return true;
    case ScriptType::Int16:
    case ScriptType::Int32:
    case ScriptType::Byte:
        *out = int32_t(value.integer());
        return true;
    case ScriptType::Currency:
        real = double(value.integer()) / 10000.0;
        break;
    case ScriptType::Single:
    case ScriptType::Double:
    case ScriptType::Date:
        real = value.real();
        break;
    case ScriptType::String: {
        std::string_view text = value.string();
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return fail(kTypeMismatch, "Type mismatch");
        text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
        // from_chars does not accept a leading plus sign, so it is stepped over here.
        const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
        const auto r = std::from_chars(begin, text.data() + text.size(), real,
                                       std::chars_format::general);
        // The whole trimmed text has to be a number; 12abc stops at the a and is a type mismatch.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
            return fail(kTypeMismatch, "Type mismatch");
        break;
    }
    default:
        return fail(kTypeMismatch, "Type mismatch");
    }
    // The default rounding mode rounds half to even, as CLng does.
    const double rounded = std::nearbyint(real);
    // The range is tested after rounding and before the cast, which is undefined for values that
    // do not fit. 2147483647.4 rounds down and passes, while 2147483647.5 rounds up to 2147483648
    // and overflows.
    if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0)
        return fail(kOverflow, "Overflow");
    *out = int32_t(rounded);
    return true;
}

VbComputationHost::VbComputationHost(std::function<platform::ScriptHost *()> shared)
    : m_shared(std::move(shared))
{}

VbComputationHost::~VbComputationHost() = default;

bool VbComputationHost::SetLanguage(const std::string &name)
{
    platform::ScriptHost *shared = Shared();
    // Set before the call so that Error() looks in the right place; with no shared control it is
    // null and Error() falls back to m_none.
    m_last = shared;
    return shared && shared->SetLanguage(name);
}

std::string VbComputationHost::Language() const
{
    platform::ScriptHost *shared = Shared();
    return shared ? shared->Language() : std::string();
}

void VbComputationHost::SetTimeout(int32_t ms)
{
    if (platform::ScriptHost *shared = Shared())
        shared->SetTimeout(ms);
}

int32_t VbComputationHost::Timeout() const
{
    platform::ScriptHost *shared = Shared();
    // -1 tells that there is no shared control to ask.
    return shared ? shared->Timeout() : -1;
}

bool VbComputationHost::Eval(const std::string &expression, platform::ScriptValue *result)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->Eval(expression, result);
}

// The private control is made on first use and kept until Reset. Its timeout is copied from the
// shared control each time, so a later change there also holds for the next computation.
platform::ScriptHost &VbComputationHost::Own()
{
    if (!m_own) {
        m_own = std::make_unique<platform::ScriptControl>();
        m_own->SetLanguage("VBScript");
    }
    if (platform::ScriptHost *shared = Shared())
        m_own->SetTimeout(shared->Timeout());
    return *m_own;
}

// Records an error found here rather than by a control. Clearing m_last makes Error() return
// m_none, and the false result lets callers return it directly.
bool VbComputationHost::Fail(int32_t number, const char *description, const std::string &text)
{
    m_none.Clear();
    m_none.Number = number;
    m_none.Description = description;
    m_none.Text = text;
    m_last = nullptr;
    return false;
}

// scriptWords holds the offset in expression where each script name begins. For f(a)+1 with
// offsets 0 and 2, a is read first; if it is 3 the text becomes f((3))+1. Then f((3)) is read; if
// it gives 7, the private control computes CLng((7)+1), which is 8.
bool VbComputationHost::Compute(std::string expression, const std::vector<size_t> &scriptWords,
                                platform::ScriptValue *result)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    if (!shared)
        return false;
    // The names mean the same to this control, so nothing is replaced; CLng does the rounding and
    // raises the range and type errors.
    if (SpeaksLanguage(*shared, "VBScript"))
        return shared->Eval("CLng(" + expression + ")", result);

    // Last word first: the offsets before it stay valid, and a script word
    // among the arguments of a call is read before that call.
    std::vector<size_t> words = scriptWords;
    std::sort(words.rbegin(), words.rend());
    for (size_t at : words) {
        // A script word with an empty name at the very end leaves an offset equal to the length,
        // where there is nothing to read.
        if (at >= expression.size())
            continue;
        size_t end = std::min(expression.find_first_of(kWordDelimiters, at), expression.size());
        // Spaces may stand between the name and its opening parenthesis; the term then runs on to
        // the matching closing one, nested pairs included.
        const size_t open = expression.find_first_not_of(' ', end);
        if (open != std::string::npos && expression[open] == '(') {
            int depth = 0;
            for (size_t i = open; i < expression.size(); ++i) {
                if (expression[i] == '(')
                    ++depth;
                else if (expression[i] == ')' && --depth == 0) {
                    end = i + 1;
                    break;
                }
            }
            // With no matching parenthesis the rest of the text is taken as the term, and the
            // control is left to judge it.
            if (depth != 0)
                end = expression.size();
        }
        const std::string term = expression.substr(at, end - at);
        platform::ScriptValue value;
        // m_last still points to the shared control here, so its own error is the one reported.
        if (!shared->Eval(term, &value))
            return false;
        std::string literal;
        if (!VbLiteral(value, literal))
            return Fail(kTypeMismatch, "Type mismatch", term);
        // The literal may be longer or shorter than the term, which shifts only the text behind
        // it; the offsets still to come lie before it.
        expression.replace(at, end - at, literal);
    }
    platform::ScriptHost &own = Own();
    m_last = &own;
    return own.Eval("CLng(" + expression + ")", result);
}

bool VbComputationHost::ExecuteStatement(const std::string &statement)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->ExecuteStatement(statement);
}

bool VbComputationHost::Run(const std::string &procedure, const std::vector<int32_t> &args,
                            platform::ScriptValue *result)
{
    // Procedures run in the shared control because AddCode loads them there, never into the
    // private one.
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->Run(procedure, args, result);
}

bool VbComputationHost::AddCode(const std::string &code)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->AddCode(code);
}

void VbComputationHost::Reset()
{
    if (platform::ScriptHost *shared = Shared())
        shared->Reset();
    // m_last may point to the private control, so it has to be cleared along with it. The next
    // computation that needs a private control makes a new one.
    m_own.reset();
    m_last = nullptr;
    m_none.Clear();
}

// The reference is to the live error, so callers can clear it in place. Another call on this host
// may switch it to a different control, so read it first.
platform::ScriptError &VbComputationHost::Error()
{
    if (m_last)
        return m_last->Error();
    return m_none;
}
