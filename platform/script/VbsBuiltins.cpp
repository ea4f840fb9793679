/*
 * Implements the functions and constants that scripts can call by name. findBuiltin looks a name
 * up in one table, which gives the function and the argument counts it accepts; the functions
 * index their arguments without checking, so those counts must be enforced before the call.
 * Arguments are converted by the shared helpers, and a bad one leaves through raise, which throws.
 * Constants such as VBCRLF are functions without arguments. Rnd is the one that keeps state
 * between calls, and it keeps it in the interpreter.
 */
#include "VbsBuiltins.h"

#include "VbsError.h"
#include "VbsInterpreter.h"
#include "VbsOperators.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace platform::vbs {

namespace {

using Args = std::vector<ScriptValue>;

// Looks at the first count arguments at most, and stops early when fewer were given.
bool anyNull(const Args &a, size_t count)
{
    for (size_t i = 0; i < std::min(count, a.size()); ++i) {
        if (a[i].isNull())
            return true;
    }
    return false;
}

// Turns an infinite or NaN result into a script error: Exp(1000) is infinite as a double and so
// raises Overflow.
ScriptValue checkedReal(double v)
{
    if (!std::isfinite(v))
        raise(kOverflow);
    return ScriptValue::fromDouble(v);
}

// For lengths and repeat counts: callers cast the result to size_t, where a negative number would
// become a huge one.
int32_t nonNegative(const ScriptValue &v)
{
    const int32_t n = toLong(v);
    if (n < 0)
        raise(kInvalidCall);
    return n;
}

// The optional compare mode. Left out, it means an exact comparison; 1 ignores case, a negative
// mode is an error and any other number compares exactly.
bool textCompareArg(const Args &a, size_t index)
{
    if (index >= a.size())
        return false;
    const int32_t mode = toLong(a[index]);
    if (mode < 0)
        raise(kInvalidCall);
    return mode == 1;
}

// ---- conversions
ScriptValue fnCLng(Interpreter &, Args &a) { return ScriptValue::fromInt32(toLong(a[0])); }
ScriptValue fnCInt(Interpreter &, Args &a) { return ScriptValue::fromInt16(toInteger(a[0])); }
ScriptValue fnCDbl(Interpreter &, Args &a) { return ScriptValue::fromDouble(toDouble(a[0])); }
ScriptValue fnCStr(Interpreter &, Args &a) { return ScriptValue::fromString(toText(a[0])); }
ScriptValue fnCBool(Interpreter &, Args &a) { return ScriptValue::fromBool(toBool(a[0])); }

// ---- math
ScriptValue wholePart(const ScriptValue &v, bool floorIt)
{
    if (v.isNull())
        return v;
    const ScriptValue n = toNumber(v);
    // The two ways differ below zero: for -2.5 floor gives -3 (Int) and trunc gives -2 (Fix).
    const auto cut = [&](double d) { return floorIt ? std::floor(d) : std::trunc(d); };
    switch (n.type()) {
    case ScriptType::Single:
        return ScriptValue::fromSingle(static_cast<float>(cut(n.real())));
    case ScriptType::Double:
        return ScriptValue::fromDouble(cut(n.real()));
    case ScriptType::Date:
        return ScriptValue::fromDate(cut(n.real()));
    // The payload is scaled by 10000, so it is unscaled for the cut and scaled again: Int of -2.5
    // goes from -25000 to -2.5, -3 and then -30000.
    case ScriptType::Currency: {
        const double d = cut(static_cast<double>(n.integer()) / 10000.0);
        return ScriptValue::fromCurrency(static_cast<int64_t>(d) * 10000);
    }
    // The integer kinds have no fraction to cut and keep their type.
    default:
        return n;
    }
}
ScriptValue fnInt(Interpreter &, Args &a) { return wholePart(a[0], true); }
ScriptValue fnFix(Interpreter &, Args &a) { return wholePart(a[0], false); }

ScriptValue fnAbs(Interpreter &, Args &a)
{
    if (a[0].isNull())
        return a[0];
    const ScriptValue n = toNumber(a[0]);
    // Negation goes through the operator that scripts use, so the type of the result follows its
    // rules.
    return toDouble(n) < 0 ? unaryOp(Op::Neg, n) : n;
}

ScriptValue fnSgn(Interpreter &, Args &a)
{
    const double d = toDouble(a[0]);
    return ScriptValue::fromInt16(d > 0 ? 1 : d < 0 ? -1 : 0);
}

ScriptValue fnSqr(Interpreter &, Args &a)
{
    const double d = toDouble(a[0]);
    if (d < 0)
        raise(kInvalidCall);
    return ScriptValue::fromDouble(std::sqrt(d));
}
ScriptValue fnSin(Interpreter &, Args &a) { return checkedReal(std::sin(toDouble(a[0]))); }
ScriptValue fnCos(Interpreter &, Args &a) { return checkedReal(std::cos(toDouble(a[0]))); }
ScriptValue fnTan(Interpreter &, Args &a) { return checkedReal(std::tan(toDouble(a[0]))); }
ScriptValue fnAtn(Interpreter &, Args &a) { return checkedReal(std::atan(toDouble(a[0]))); }
ScriptValue fnExp(Interpreter &, Args &a) { return checkedReal(std::exp(toDouble(a[0]))); }
ScriptValue fnLog(Interpreter &, Args &a)
{
    const double d = toDouble(a[0]);
    // Written as a negation so that NaN fails as well, along with zero and negative numbers.
    if (!(d > 0))
        raise(kInvalidCall);
    return ScriptValue::fromDouble(std::log(d));
}

ScriptValue fnRound(Interpreter &, Args &a)
{
    if (a[0].isNull())
        return a[0];
    const int32_t places = a.size() > 1 ? toLong(a[1]) : 0;
    if (places < 0)
        raise(kInvalidCall);
    const ScriptValue n = toNumber(a[0]);
    switch (n.type()) {
    case ScriptType::Byte:
    case ScriptType::Int16:
    case ScriptType::Int32:
        // Whole numbers keep their type, but a negative number of places has already been refused
        // above.
        return n;
    default:
        break;
    }
    const double d = toDouble(n);
    double r;
    if (places == 0) {
        r = roundHalfEven(d);
    } else {
        // Places are capped at 22 because 10^22 is the largest power of ten that a double holds
        // exactly.
        const double scale = std::pow(10.0, std::min(places, 22));
        const double scaled = d * scale;
        // Halves go to the even neighbour: Round(0.125, 2) scales to 12.5, rounds to 12 and gives
        // 0.12. If scaling overflows, the number is too large to have decimals and is returned as
        // it is.
        r = std::isfinite(scaled) ? roundHalfEven(scaled) / scale : d;
    }
    if (n.type() == ScriptType::Single)
        return ScriptValue::fromSingle(static_cast<float>(r));
    return ScriptValue::fromDouble(r);
}

// The classic 24-bit generator: the same seed gives the same sequence.
ScriptValue fnRnd(Interpreter &in, Args &a)
{
    // Zero repeats the last number without moving on, a negative argument reseeds first, and a
    // positive or missing one just takes the next number.
    if (!a.empty()) {
        const float x = static_cast<float>(toDouble(a[0]));
        if (x == 0.0f)
            return ScriptValue::fromSingle(in.lastRnd);
        if (x < 0.0f) {
            uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            // Folds the top byte of the float's bits into the low 24, so that sign and exponent
            // count too: -1 has the bits 0xBF800000 and gives the seed 0x8000BF.
            in.rndSeed = (bits + (bits >> 24)) & 0xFFFFFF;
        }
    }
    // Wrap-around in the multiplication does no harm, as the low 24 bits are all that is kept.
    // Dividing by 2^24 then gives a Single from 0 up to but not including 1, with no rounding.
    in.rndSeed = (in.rndSeed * 1140671485u + 12820163u) & 0xFFFFFF;
    in.lastRnd = static_cast<float>(in.rndSeed) / 16777216.0f;
    return ScriptValue::fromSingle(in.lastRnd);
}

// ---- texts
ScriptValue fnLen(Interpreter &, Args &a)
{
    if (a[0].isNull())
        return a[0];
    // Texts hold one byte per character, so the byte count is the length. A number is measured by
    // its text form.
    return ScriptValue::fromInt32(static_cast<int32_t>(toText(a[0]).size()));
}

ScriptValue fnLeft(Interpreter &, Args &a)
{
    // The count is checked before the Null test, so a negative count is an error even for a Null
    // text. A count past the end takes the whole text.
    const int32_t n = nonNegative(a[1]);
    if (a[0].isNull())
        return a[0];
    return ScriptValue::fromString(toText(a[0]).substr(0, static_cast<size_t>(n)));
}

ScriptValue fnRight(Interpreter &, Args &a)
{
    const int32_t n = nonNegative(a[1]);
    if (a[0].isNull())
        return a[0];
    const std::string s = toText(a[0]);
    // Without this limit the subtraction below would wrap round for a count longer than the text.
    const size_t k = std::min(s.size(), static_cast<size_t>(n));
    return ScriptValue::fromString(s.substr(s.size() - k));
}

ScriptValue fnMid(Interpreter &, Args &a)
{
    const int32_t start = toLong(a[1]);
    if (start < 1)
        raise(kInvalidCall);
    // With no length given, INT32_MAX stands for the rest of the text, since substr stops at the
    // end by itself.
    const int32_t length = a.size() > 2 ? nonNegative(a[2]) : INT32_MAX;
    if (a[0].isNull())
        return a[0];
    const std::string s = toText(a[0]);
    // A start past the end gives an empty text. It has to be caught here because substr throws
    // std::out_of_range for a position beyond the size, and the engine's guarded does not catch
    // that.
    if (static_cast<size_t>(start) > s.size())
        return ScriptValue::fromString({});
    return ScriptValue::fromString(
        s.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length)));
}

// Returns a zero-based position, or npos. An empty search text would match at once, so both
// callers deal with that case before they come here.
size_t findText(const std::string &s, const std::string &what, size_t from, bool textCompare)
{
    if (!textCompare)
        return s.find(what, from);
    // Adding on the left keeps the test right when the search text is longer than s; subtracting
    // the sizes would wrap round.
    for (size_t i = from; i + what.size() <= s.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && upperChar(s[i + k]) == upperChar(what[k]))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::string::npos;
}

ScriptValue fnInStr(Interpreter &, Args &a)
{
    // With three or more arguments the first is the start position and the texts move up by one,
    // so a compare mode can be given only together with a start.
    size_t first = 0;
    int32_t start = 1;
    if (a.size() >= 3) {
        start = toLong(a[0]);
        if (start < 1)
            raise(kInvalidCall);
        first = 1;
    }
    const bool text = textCompareArg(a, first + 2);
    if (a[first].isNull() || a[first + 1].isNull())
        return ScriptValue::null();
    const std::string s = toText(a[first]), what = toText(a[first + 1]);
    // This also covers an empty text, as start is at least 1.
    if (static_cast<size_t>(start) > s.size())
        return ScriptValue::fromInt32(0);
    if (what.empty())
        return ScriptValue::fromInt32(start);
    // Positions are 1-based in scripts: InStr(3, "abcabc", "bc") searches from index 2, finds
    // index 4 and returns 5.
    const size_t at = findText(s, what, static_cast<size_t>(start) - 1, text);
    return ScriptValue::fromInt32(at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1);
}

// Changes the text byte by byte, so its length stays the same; Null passes through.
ScriptValue mapText(const ScriptValue &v, char (*f)(char))
{
    if (v.isNull())
        return v;
    std::string s = toText(v);
    for (char &c : s)
        c = f(c);
    return ScriptValue::fromString(std::move(s));
}
ScriptValue fnUCase(Interpreter &, Args &a) { return mapText(a[0], upperChar); }
ScriptValue fnLCase(Interpreter &, Args &a) { return mapText(a[0], lowerChar); }

ScriptValue fnTrim(Interpreter &, Args &a)
{
    if (a[0].isNull())
        return a[0];
    const std::string s = toText(a[0]);
    // Only spaces are trimmed; tabs and line ends stay. A text of nothing but spaces has no first
    // character to keep and must return before substr gets npos.
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return ScriptValue::fromString({});
    return ScriptValue::fromString(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

ScriptValue fnChr(Interpreter &, Args &a)
{
    const int32_t c = toLong(a[0]);
    // A character is one byte here, so 255 is the highest code.
    if (c < 0 || c > 255)
        raise(kInvalidCall);
    return ScriptValue::fromString(std::string(1, static_cast<char>(c)));
}

ScriptValue fnAsc(Interpreter &, Args &a)
{
    if (a[0].isNull())
        raise(kInvalidUseOfNull);
    const std::string s = toText(a[0]);
    if (s.empty())
        raise(kInvalidCall);
    // The cast keeps characters from 128 up positive where char is signed.
    return ScriptValue::fromInt16(static_cast<unsigned char>(s[0]));
}

ScriptValue fnReplace(Interpreter &, Args &a)
{
    // Null is an error here, whereas Left, Mid and InStr hand it back.
    if (anyNull(a, 3))
        raise(kInvalidUseOfNull);
    const std::string s = toText(a[0]), what = toText(a[1]), with = toText(a[2]);
    const int32_t start = a.size() > 3 ? toLong(a[3]) : 1;
    const int32_t count = a.size() > 4 ? toLong(a[4]) : -1;
    if (start < 1 || count < -1)
        raise(kInvalidCall);
    const bool text = textCompareArg(a, 5);
    if (static_cast<size_t>(start) > s.size())
        return ScriptValue::fromString({});
    // The text before start is left out of the result: Replace("abcabc", "b", "x", 3) works on
    // "cabc" and returns "caxc".
    const std::string rest = s.substr(static_cast<size_t>(start) - 1);
    if (what.empty() || count == 0)
        return ScriptValue::fromString(rest);
    std::string out;
    size_t pos = 0;
    int32_t done = 0;
    // The search goes on behind each match in rest, not in out, so inserted text is not replaced
    // again and the loop ends even when with contains what. A count of -1 replaces every match.
    for (;;) {
        const size_t at =
            (count < 0 || done < count) ? findText(rest, what, pos, text) : std::string::npos;
        if (at == std::string::npos)
            break;
        out.append(rest, pos, at - pos);
        out += with;
        // Checked at each replacement, so that a growing result is stopped on the way and not
        // after it is complete.
        checkTextSize(out.size());
        pos = at + what.size();
        ++done;
    }
    out.append(rest, pos, std::string::npos);
    return ScriptValue::fromString(std::move(out));
}

ScriptValue fnSpace(Interpreter &, Args &a)
{
    const int32_t n = nonNegative(a[0]);
    // The size is checked before the text is allocated.
    checkTextSize(static_cast<size_t>(n));
    return ScriptValue::fromString(std::string(static_cast<size_t>(n), ' '));
}

ScriptValue fnString(Interpreter &, Args &a)
{
    const int32_t n = nonNegative(a[0]);
    if (a[1].isNull())
        return a[1];
    char c;
    // A text gives its first character, even when it looks like a number: String(3, "65") is
    // "666", while String(3, 65) is "AAA".
    if (a[1].type() == ScriptType::String) {
        if (a[1].string().empty())
            raise(kInvalidCall);
        c = a[1].string()[0];
    } else {
        const int32_t code = toLong(a[1]);
        if (code < 0)
            raise(kInvalidCall);
        c = static_cast<char>(code % 256); // codes above 255 wrap, as VBScript's do
    }
    checkTextSize(static_cast<size_t>(n));
    return ScriptValue::fromString(std::string(static_cast<size_t>(n), c));
}

ScriptValue fnStrComp(Interpreter &, Args &a)
{
    // Read before the Null test, so a negative mode is an error even when a text is Null.
    const bool text = textCompareArg(a, 2);
    if (anyNull(a, 2))
        return ScriptValue::null();
    return ScriptValue::fromInt16(
        static_cast<int16_t>(compareText(toText(a[0]), toText(a[1]), text)));
}

// ---- tests and time
ScriptValue fnIsNumeric(Interpreter &, Args &a) { return ScriptValue::fromBool(isNumeric(a[0])); }
ScriptValue fnIsEmpty(Interpreter &, Args &a) { return ScriptValue::fromBool(a[0].isEmpty()); }

ScriptValue fnNow(Interpreter &, Args &)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    ScriptDateParts p;
    // tm counts years from 1900 and months from 0.
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    return ScriptValue::fromDate(dateFromParts(p));
}

// [s] since local midnight
ScriptValue fnTimer(Interpreter &, Args &)
{
    timespec ts{};
    // One clock reading supplies both the seconds and their fraction, so the two belong together.
    clock_gettime(CLOCK_REALTIME, &ts);
    const std::time_t t = ts.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    const double s = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
    // A Single has 24 significant bits, so from 65536 s (about 18:12) on the result moves in steps
    // of 1/128 s.
    return ScriptValue::fromSingle(static_cast<float>(s));
}

// ---- arrays
ScriptValue bound(Args &a, bool upper)
{
    if (a[0].type() != ScriptType::Array)
        raise(kTypeMismatch);
    const auto &bounds = a[0].array()->upperBounds;
    const int32_t dim = a.size() > 1 ? toLong(a[1]) : 1;
    // Dimensions count from 1 in scripts. LBound checks the number too, although its answer is 0
    // for every valid dimension.
    if (dim < 1 || static_cast<size_t>(dim) > bounds.size())
        raise(kSubscriptOutOfRange);
    return ScriptValue::fromInt32(upper ? bounds[static_cast<size_t>(dim) - 1] : 0);
}
ScriptValue fnUBound(Interpreter &, Args &a) { return bound(a, true); }
ScriptValue fnLBound(Interpreter &, Args &a) { return bound(a, false); }

ScriptValue fnArray(Interpreter &, Args &a)
{
    auto arr = std::make_shared<ScriptArray>();
    // Array() without arguments gets the upper bound -1, which is how an empty array shows in
    // UBound.
    arr->upperBounds.push_back(static_cast<int32_t>(a.size()) - 1);
    for (ScriptValue &v : a)
        arr->items.push_back(ownedCopy(v));
    return ScriptValue::fromArray(std::move(arr));
}

// ---- constants
ScriptValue fnCrLf(Interpreter &, Args &) { return ScriptValue::fromString("\r\n"); }
ScriptValue fnCr(Interpreter &, Args &) { return ScriptValue::fromString("\r"); }
ScriptValue fnLf(Interpreter &, Args &) { return ScriptValue::fromString("\n"); }
ScriptValue fnTab(Interpreter &, Args &) { return ScriptValue::fromString("\t"); }
// An empty text, not the Null value, so IsEmpty is false for it and Len gives 0.
ScriptValue fnNullString(Interpreter &, Args &) { return ScriptValue::fromString({}); }
ScriptValue fnBinary(Interpreter &, Args &) { return ScriptValue::fromInt32(0); }
ScriptValue fnText(Interpreter &, Args &) { return ScriptValue::fromInt32(1); }

// Built on the first call and not changed afterwards, so the pointers that findBuiltin gives out
// stay valid. Keys must be upper case, because the look-up compares them exactly.
const std::unordered_map<std::string, Builtin> &table()
{
    static const std::unordered_map<std::string, Builtin> t = {
        {"CLNG", {fnCLng, 1, 1}},
        {"CINT", {fnCInt, 1, 1}},
        {"CDBL", {fnCDbl, 1, 1}},
        {"CSTR", {fnCStr, 1, 1}},
        {"CBOOL", {fnCBool, 1, 1}},
        {"INT", {fnInt, 1, 1}},
        {"FIX", {fnFix, 1, 1}},
        {"ABS", {fnAbs, 1, 1}},
        {"SGN", {fnSgn, 1, 1}},
        {"SQR", {fnSqr, 1, 1}},
        {"SIN", {fnSin, 1, 1}},
        {"COS", {fnCos, 1, 1}},
        {"TAN", {fnTan, 1, 1}},
        {"ATN", {fnAtn, 1, 1}},
        {"EXP", {fnExp, 1, 1}},
        {"LOG", {fnLog, 1, 1}},
        {"ROUND", {fnRound, 1, 2}},
        {"RND", {fnRnd, 0, 1}},
        {"LEN", {fnLen, 1, 1}},
        {"LEFT", {fnLeft, 2, 2}},
        {"RIGHT", {fnRight, 2, 2}},
        {"MID", {fnMid, 2, 3}},
        {"INSTR", {fnInStr, 2, 4}},
        {"UCASE", {fnUCase, 1, 1}},
        {"LCASE", {fnLCase, 1, 1}},
        {"TRIM", {fnTrim, 1, 1}},
        {"CHR", {fnChr, 1, 1}},
        {"ASC", {fnAsc, 1, 1}},
        {"REPLACE", {fnReplace, 3, 6}},
        {"SPACE", {fnSpace, 1, 1}},
        {"STRING", {fnString, 2, 2}},
        {"STRCOMP", {fnStrComp, 2, 3}},
        {"ISNUMERIC", {fnIsNumeric, 1, 1}},
        {"ISEMPTY", {fnIsEmpty, 1, 1}},
        {"NOW", {fnNow, 0, 0}},
        {"TIMER", {fnTimer, 0, 0}},
        {"UBOUND", {fnUBound, 1, 2}},
        {"LBOUND", {fnLBound, 1, 2}},
        {"ARRAY", {fnArray, 0, -1}},
        {"VBCRLF", {fnCrLf, 0, 0}},
        {"VBCR", {fnCr, 0, 0}},
        {"VBLF", {fnLf, 0, 0}},
        {"VBTAB", {fnTab, 0, 0}},
        {"VBNULLSTRING", {fnNullString, 0, 0}},
        {"VBBINARYCOMPARE", {fnBinary, 0, 0}},
        {"VBTEXTCOMPARE", {fnText, 0, 0}},
    };
    return t;
}

} // namespace

const Builtin *findBuiltin(const std::string &name)
{
    const auto &t = table();
    const auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

} // namespace platform::vbs
