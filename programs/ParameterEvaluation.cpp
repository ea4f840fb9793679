/*
 * Turns the text of a command parameter, a condition or a message with quoted parts into values
 * while a program runs. A parameter goes by its form to the script host, the integer parser or the
 * variable store, and quoted parts take the same path; a condition is parsed and computed by the
 * store. Failures become language texts, filled in by a formatter that checks the kind of each
 * argument, and go to the reporter. The store and the reporter are held by reference and must
 * outlive the evaluator.
 */
#include "programs/ParameterEvaluation.h"

#include "programs/ScriptEvaluation.h"
#include "programs/VariableStore.h"
#include "platform/script/ScriptConversions.h"
#include "platform/script/ScriptHost.h"
#include "services/SmallHelpers.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr const char *kStrings = "ApplicationStrings";
constexpr const char *kScript = "Script";
constexpr const char *kScriptPrefix = "SCRIPT.";

// Compares with the ASCII digits directly, because std::isdigit is undefined for a negative char,
// which a byte above 0x7F is where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Formats in two passes: the first snprintf only measures, the second writes into a buffer with
// one extra byte for the terminating null, which the resize then drops. The directive must hold
// one conversion that matches Value, since nothing here checks it.
template <typename Value>
std::string FormatOne(const std::string &directive, Value value)
{
    const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), directive.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

// Walks the format once and rebuilds each directive from its flags, width and precision, adding a
// length modifier that fits the argument's real type. "%05d" with 42 is kept as "%05", becomes
// "%05lld" and gives "00042".
std::string FormatLanguageText(std::string_view format, const std::vector<TextArgument> &arguments)
{
    std::string out;
    auto next = arguments.begin();
    const size_t size = format.size();
    for (size_t i = 0; i < size; ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < size && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        // strchr also finds the null that ends its set, so without the '\0' test a null byte in
        // the format would pass as a flag.
        while (j < size && format[j] != '\0' && std::strchr("-+ #0", format[j]))
            ++j;
        const size_t widthStart = j;
        while (j < size && IsDigit(format[j]))
            ++j;
        // More than three digits of width or precision are not given to snprintf: "%5000d" shows
        // the plain number instead of thousands of blanks.
        bool tooWide = j - widthStart > 3;
        if (j < size && format[j] == '.') {
            const size_t precisionStart = ++j;
            while (j < size && IsDigit(format[j]))
                ++j;
            tooWide = tooWide || j - precisionStart > 3;
        }
        const std::string directive(format.substr(i, j - i)); // '%', flags, width, precision
        // Length modifiers of the text are skipped and stay out of the directive, so "%d" and
        // "%ld" print alike.
        while (j < size && format[j] != '\0' && std::strchr("hlLqjzt", format[j]))
            ++j;
        // With no argument left, or the format ending inside a directive, the piece is copied as
        // written. "50%" thus stays "50%"; i stops at end - 1 because the loop adds one.
        if (j >= size || next == arguments.end()) {
            const size_t end = std::min(j + 1, size);
            out.append(format.substr(i, end - i));
            i = end - 1;
            continue;
        }
        const char conversion = format[j];
        // The argument is used up even when its kind does not fit, which keeps the later
        // directives in step with theirs.
        const TextArgument &argument = *next++;
        i = j;
        if (!tooWide && !argument.isNumber && conversion == 's') {
            out += FormatOne(directive + 's', argument.text.c_str());
        } else if (!tooWide && argument.isNumber && (conversion == 'd' || conversion == 'i')) {
            out += FormatOne(directive + "lld", static_cast<long long>(argument.number));
        } else if (!tooWide && argument.isNumber && std::strchr("uxXo", conversion)) {
            // A 32-bit value shows as the unsigned 32-bit number the text means.
            const bool fits = argument.number >= std::numeric_limits<int32_t>::min()
                              && argument.number <= std::numeric_limits<int32_t>::max();
            // -1 fits 32 bits and becomes 4294967295, so "%X" shows FFFFFFFF and not sixteen
            // digits. Numbers outside that range keep all 64 bits.
            const auto bits = fits ? static_cast<uint32_t>(argument.number)
                                   : static_cast<unsigned long long>(argument.number);
            out += FormatOne(directive + "ll" + conversion, static_cast<unsigned long long>(bits));
        } else {
            out += argument.isNumber ? std::to_string(argument.number) : argument.text;
        }
    }
    return out;
}

namespace {

// How many values format takes ("%%" takes none).
size_t FormatFields(std::string_view format)
{
    size_t fields = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%')
            ++i;
        else
            ++fields;
    }
    return fields;
}

} // namespace

// The arguments follow the field order of the format, so withLine must agree with the text passed:
// the line number comes before the source text.
std::string FormatScriptError(std::string_view format, const platform::ScriptError &error,
                              bool withLine)
{
    // A line number counts as a known place only with withLine, as the other format has no field
    // for it.
    const bool placeKnown = !error.Text.empty() || (withLine && error.Line != 0);
    // For "Error %d: %s\nSource: %s" and an empty source text, two fields stand before the last
    // break, so the source line is dropped. If the last line also held the description, the count
    // would be 1 and the whole format would be used.
    const size_t lastBreak = format.rfind('\n');
    // The number and the description come first, the place after them.
    if (!placeKnown && lastBreak != std::string_view::npos
        && FormatFields(format.substr(0, lastBreak)) == 2)
        return FormatLanguageText(format.substr(0, lastBreak), {error.Number, error.Description});
    if (withLine)
        return FormatLanguageText(format,
                                  {error.Number, error.Description, error.Line, error.Text});
    return FormatLanguageText(format, {error.Number, error.Description, error.Text});
}

ParameterEvaluator::ParameterEvaluator(VariableStore &variables, platform::ScriptHost *script,
                                       EvaluationReporter &reporter, LanguageTextLookup texts)
    : m_variables(variables)
    , m_script(script)
    , m_reporter(reporter)
    , m_texts(std::move(texts))
{}

// Without a lookup the key itself serves as the message, so an error is still shown.
std::string ParameterEvaluator::Text(const char *section, const char *key) const
{
    return m_texts ? m_texts(section, key) : std::string(key);
}

void ParameterEvaluator::ReportQuietly(const std::string &message)
{
    m_reporter.ShowStatusMessage(message);
    m_reporter.ShowErrorBox(message);
}

void ParameterEvaluator::ReportLoudly(const std::string &message)
{
    m_reporter.Beep();
    m_reporter.ShowStatusMessage(message);
    m_reporter.BringMainWindowForward();
    m_reporter.ShowErrorBox(message);
}

// Writes *value only on success. A JScript host evaluates the expression as it stands and the
// result is converted afterwards; for other languages "a+1" is sent as "CLng(a+1)", so the script
// makes the integer itself.
int ParameterEvaluator::EvaluateScript(const std::string &expression, int32_t *value)
{
    bool done = false;
    platform::ScriptValue result;
    try {
        if (m_script && SpeaksLanguage(*m_script, "JScript")) {
            // The expression is the script's own; its value is made an
            // integer as CLng makes one.
            platform::ScriptValue raw;
            done = m_script->Eval(expression, &raw);
            int32_t converted = 0;
            // A value that cannot become an integer is handled as a script error. The expression
            // is stored as its source text, and clearing done leads to the reporting below.
            if (done && !ScriptValueToLong(raw, &converted, &m_script->Error())) {
                m_script->Error().Text = expression;
                done = false;
            }
            result = platform::ScriptValue::fromInt32(converted);
        } else {
            // A null host leaves done false, passes both error checks below and ends at the
            // unknown error message.
            done = m_script && m_script->Eval("CLng(" + expression + ")", &result);
        }
    } catch (...) {
        // A host that throws is a failure of the call like any other; the
        // program must not end over one parameter.
        m_reporter.ShowErrorBox(Text(kScript, "UnknownError"));
        return 0;
    }
    if (done) {
        *value = platform::VariantToInteger(result);
        return 1;
    }
    // Tested before the error number, so a quiet error shows no box even if it carries one.
    // Clearing it keeps it from being reported after a later call.
    if (m_script && m_script->Error().Quiet) {
        // Ended by the session's end: no box holds the close up.
        m_script->Error().Clear();
        return 0;
    }
    // error refers to the host's own record, so the message has to be built before Clear.
    if (m_script && m_script->Error().Number != 0) {
        platform::ScriptError &error = m_script->Error();
        const std::string message = FormatScriptError(Text(kScript, "Error1"), error, false);
        error.Clear();
        m_reporter.ShowErrorBox(message);
        return 0;
    }
    m_reporter.ShowErrorBox(Text(kScript, "UnknownError"));
    return 0;
}

// The form of the text decides: the exact prefix "SCRIPT." leads to the script, a leading '-' or
// digits alone to a number, and the rest to a variable. "SCRIPT.a+1" passes on "a+1", cut at the
// first dot.
int ParameterEvaluator::EvaluateParameter(const std::string &text, int32_t *value, bool report)
{
    // value may be null when the caller only wants to know whether the text evaluates; the result
    // then lands in scratch.
    int32_t scratch = 0;
    if (!value)
        value = &scratch;
    *value = 0;
    if (text.rfind(kScriptPrefix, 0) == 0)
        return EvaluateScript(text.substr(text.find('.') + 1), value);

    const bool negative = !text.empty() && text[0] == '-';
    if (negative || IsAllDigits(text.c_str())) {
        // An empty text that IsAllDigits accepts succeeds with the 0 stored above.
        if (text.empty())
            return 1;
        if (VariableStore::ParseInteger(text.c_str(), value))
            return 1;
        // "-SPEED" is the negated variable, not the 0 that a plain number
        // conversion would make of it.
        const std::string name = negative ? text.substr(1) : std::string();
        // With SPEED at 250, "-SPEED" gives -250.
        if (negative && VariableStore::IsValidName(name)) {
            int32_t v = 0;
            if (!m_variables.Get(name.c_str(), &v)) {
                if (report)
                    ReportQuietly(FormatLanguageText(Text(kStrings, "UndefVar1"), {name}));
                return 0;
            }
            // The negative of -2147483648 does not fit in int32_t, and computing it would be
            // signed overflow.
            if (v == std::numeric_limits<int32_t>::min()) {
                if (report)
                    ReportQuietly(Text(kStrings, "IncalcExpres"));
                return 0;
            }
            *value = -v;
            return 1;
        }
        // Digits beyond the 32-bit range, or a sign before something that is
        // neither a number nor a name.
        if (report)
            ReportQuietly(FormatLanguageText(Text(kStrings, "SyntErr"), {text}));
        return 0;
    }

    // After a failed lookup 0 is stored again, so the result does not depend on what Get left
    // there.
    if (m_variables.Get(text.c_str(), value))
        return 1;
    *value = 0;
    if (report)
        ReportQuietly(FormatLanguageText(Text(kStrings, "UndefVar1"), {text}));
    return 0;
}

// Errors are shown in every case, as there is no report flag here. truth may be null and is
// written only on success, when a nonzero result counts as 1.
int ParameterEvaluator::EvaluateCondition(const std::string &text, int32_t *truth)
{
    int32_t a = 0;
    int32_t b = 0;
    int32_t op = 0;
    const int parsed = m_variables.ParseExpression(text.c_str(), &a, &b, &op);
    // The operand names are read after the parse, so that the messages can name the undefined
    // ones.
    const std::string &first = m_variables.LastFirstOperand();
    const std::string &second = m_variables.LastSecondOperand();
    switch (parsed) {
    case kParseOk:
        break;
    case kParseFirstUndefined:
        ReportLoudly(FormatLanguageText(Text(kStrings, "UndefVar1"), {first}));
        return 0;
    case kParseSecondUndefined:
        ReportLoudly(FormatLanguageText(Text(kStrings, "UndefVar1"), {second}));
        return 0;
    case kParseBothUndefined:
        ReportLoudly(FormatLanguageText(Text(kStrings, "UndefVar2"), {first, second}));
        return 0;
    default:
        ReportLoudly(FormatLanguageText(Text(kStrings, "SyntErr"), {text}));
        return 0;
    }
    // A condition needs an operator: a bare value or name is no comparison.
    if (op == kOpNumber || op == kOpName) {
        ReportLoudly(FormatLanguageText(Text(kStrings, "SyntErr"), {text}));
        return 0;
    }
    int32_t result = 0;
    if (!VariableStore::ApplyOperator(&result, a, b, op)) {
        m_reporter.Beep();
        m_reporter.ShowErrorBox(Text(kStrings, "IncalcExpres"));
        return 0;
    }
    if (truth)
        *truth = result != 0 ? 1 : 0;
    return 1;
}

// Counts from the start of the text on each call. In "a'X'b'Y'" with n = 2 it gives "Y", open 5
// and close 7. The outputs are written only when the part is found.
int ParameterEvaluator::ExtractQuotedPart(std::string_view text, int n, std::string &part,
                                          size_t *open, size_t *close)
{
    if (n < 1)
        return 0;
    int count = 0;
    size_t from = 0;
    for (;;) {
        const size_t o = text.find('\'', from);
        if (o == std::string_view::npos)
            return 0;
        const size_t c = text.find('\'', o + 1);
        if (c == std::string_view::npos || c == o + 1)
            return -1;
        if (++count == n) {
            part.assign(text.substr(o + 1, c - o - 1));
            if (open)
                *open = o;
            if (close)
                *close = c;
            return n;
        }
        from = c + 1;
    }
}

// Copies the text between quoted parts and puts values in their place: with V at 250, "Speed 'V'
// now" becomes "Speed 250 now". out is assigned at the very end, so a failed part leaves it
// unchanged.
int ParameterEvaluator::ExpandQuotedExpressions(const std::string &text, std::string &out)
{
    std::string result;
    size_t cursor = 0; // source offset just behind the last closing quote
    for (int n = 1; n <= kMaxQuotedParts; ++n) {
        std::string part;
        size_t open = 0;
        size_t close = 0;
        const int found = ExtractQuotedPart(text, n, part, &open, &close);
        if (found == n) {
            // The source cursor, never a source offset into the result: a
            // value longer or shorter than its name must not cut earlier text.
            result.append(text, cursor, open - cursor);
            int32_t value = 0;
            if (!EvaluateParameter(part, &value, true))
                return 0;
            result += std::to_string(value);
            cursor = close + 1;
            continue;
        }
        if (n == 1)
            result = text; // no usable part at all: the text stays as it is
        else if (found == 0)
            result.append(text, cursor, std::string::npos);
        break;
    }
    // The cut is silent and also applies to a text without quoted parts.
    if (result.size() > kMaxExpandedLength)
        result.resize(kMaxExpandedLength);
    out = result;
    return 1;
}
