/*
 * Gives VBScript's operators and conversions their meaning on ScriptValue operands. binaryOp and
 * unaryOp sort an operator into arithmetic, joining, comparison or bitwise logic; the arithmetic
 * helpers turn operands into numbers with numeric, and the ranks of their types help to choose the
 * type of the result. Null has to be dealt with before numeric is reached, because numeric treats
 * it as a type mismatch: operators mostly pass Null on, while conversions such as toLong raise an
 * invalid use of Null. Nothing here keeps state between calls, and failures leave through raise.
 */
#include "VbsOperators.h"

#include "VbsError.h"

#include "platform/core/Cp1252.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace platform::vbs {

namespace {

// The order matters: arithmetic takes the higher rank of its two operands, and tests such as rank
// <= RInt32 pick out the whole-number types.
enum Rank { RByte = 1, RInt16, RInt32, RSingle, RDouble, RCurrency, RDate };

bool isText(const ScriptValue &v) { return v.type() == ScriptType::String; }

[[noreturn]] void mismatch() { raise(kTypeMismatch); }

// Empty and Boolean count as Integer, a numeric text as Double.
ScriptValue numeric(const ScriptValue &v)
{
    switch (v.type()) {
    case ScriptType::Empty:
        return ScriptValue::fromInt16(0);
    case ScriptType::Boolean:
        // True is -1, with all bits set, so True + 1 is 0.
        return ScriptValue::fromInt16(v.boolean() ? -1 : 0);
    case ScriptType::String: {
        const auto d = parseNumber(v.string());
        if (!d)
            mismatch();
        return ScriptValue::fromDouble(*d);
    }
    case ScriptType::Byte:
    case ScriptType::Int16:
    case ScriptType::Int32:
    case ScriptType::Single:
    case ScriptType::Double:
    case ScriptType::Currency:
    case ScriptType::Date:
        return v;
    // Null ends here as well, so callers have to test for it first.
    default:
        mismatch();
    }
}

// Expects a value that has been through numeric; whatever is not listed counts as Double.
int rank(const ScriptValue &n)
{
    switch (n.type()) {
    case ScriptType::Byte:
        return RByte;
    case ScriptType::Int16:
        return RInt16;
    case ScriptType::Int32:
        return RInt32;
    case ScriptType::Single:
        return RSingle;
    case ScriptType::Currency:
        return RCurrency;
    case ScriptType::Date:
        return RDate;
    default:
        return RDouble;
    }
}

double asDouble(const ScriptValue &n)
{
    switch (n.type()) {
    case ScriptType::Single:
    case ScriptType::Double:
    case ScriptType::Date:
        return n.real();
    case ScriptType::Currency:
        // Currency is held as a whole number of ten-thousandths: 12345 stands for 1.2345.
        return static_cast<double>(n.integer()) / 10000.0;
    default:
        return static_cast<double>(n.integer());
    }
}

// An integer result in the narrowest type at or above the operands' rank:
// Byte overflows into Integer, Integer into Long, Long into Double.
ScriptValue integerResult(int64_t r, int minRank)
{
    // Byte 200 + 100 gives 300, which does not fit a Byte and becomes an Integer; 3 - 5 does the
    // same because a Byte has no sign. A small result of two Longs stays a Long.
    if (minRank <= RByte && r >= 0 && r <= 255)
        return ScriptValue::fromByte(static_cast<uint8_t>(r));
    if (minRank <= RInt16 && r >= INT16_MIN && r <= INT16_MAX)
        return ScriptValue::fromInt16(static_cast<int16_t>(r));
    if (r >= INT32_MIN && r <= INT32_MAX)
        return ScriptValue::fromInt32(static_cast<int32_t>(r));
    return ScriptValue::fromDouble(static_cast<double>(r));
}

ScriptValue checkedDouble(double r)
{
    // Catches both infinity and NaN, so neither gets into a script's variables.
    if (!std::isfinite(r))
        raise(kOverflow);
    return ScriptValue::fromDouble(r);
}

ScriptValue arithmetic(Op op, const ScriptValue &a, const ScriptValue &b)
{
    if (a.isNull() || b.isNull())
        return ScriptValue::null();
    // Plus joins only when both sides are text, or one is text and the other Empty. Text beside a
    // number is added: "2" + 3 is the Double 5.
    if (op == Op::Add
        && ((isText(a) && (isText(b) || b.isEmpty())) || (a.isEmpty() && isText(b)))) {
        checkTextSize(a.string().size() + b.string().size());
        return ScriptValue::fromString(a.string() + b.string());
    }
    const ScriptValue na = numeric(a);
    const ScriptValue nb = numeric(b);
    const int ra = rank(na), rb = rank(nb);
    const int r = std::max(ra, rb);
    if (r <= RInt32) {
        // 64 bits are enough for these operands: the largest product of two Longs is 2^62.
        const int64_t x = na.integer(), y = nb.integer();
        const int64_t v = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        return integerResult(v, r);
    }
    const double x = asDouble(na), y = asDouble(nb);
    const double v = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    // A date plus or minus a number stays a date. The difference of two dates is a plain number of
    // days, and a product is a number too; both go on to the Double result below.
    if (r == RDate && op != Op::Mul && !(op == Op::Sub && ra == RDate && rb == RDate)) {
        if (!std::isfinite(v) || std::fabs(v) > 2958465.0)
            raise(kOverflow);
        return ScriptValue::fromDate(v);
    }
    // Single with Long widens to Double: a Single cannot hold every Long.
    if (r == RSingle && ra != RInt32 && rb != RInt32 && std::fabs(v) <= FLT_MAX)
        return ScriptValue::fromSingle(static_cast<float>(v));
    // A Single result beyond FLT_MAX arrives here too and widens to Double instead of overflowing.
    return checkedDouble(v);
}

// Operands of \ and Mod: rounded to whole numbers, keeping Byte and Integer.
ScriptValue wholeOperand(const ScriptValue &v)
{
    const ScriptValue n = numeric(v);
    if (n.type() == ScriptType::Byte || n.type() == ScriptType::Int16
        || n.type() == ScriptType::Int32)
        return n;
    return ScriptValue::fromInt32(toLong(n));
}

ScriptValue integerDivision(Op op, const ScriptValue &a, const ScriptValue &b)
{
    if (a.isNull() || b.isNull())
        return ScriptValue::null();
    const ScriptValue x = wholeOperand(a), y = wholeOperand(b);
    if (y.integer() == 0)
        raise(kDivisionByZero);
    const int64_t v = op == Op::IntDiv ? x.integer() / y.integer() : x.integer() % y.integer();
    const ScriptValue r = integerResult(v, std::max(rank(x), rank(y)));
    if (r.type() == ScriptType::Double)
        raise(kOverflow);
    return r;
}

ScriptValue division(const ScriptValue &a, const ScriptValue &b)
{
    if (a.isNull() || b.isNull())
        return ScriptValue::null();
    const double x = asDouble(numeric(a)), y = asDouble(numeric(b));
    // 0 / 0 reports an overflow, any other number over zero a division by zero. The result is a
    // Double even when it is whole, as in 4 / 2.
    if (y == 0.0)
        raise(x == 0.0 ? kOverflow : kDivisionByZero);
    return checkedDouble(x / y);
}

ScriptValue powerOp(const ScriptValue &a, const ScriptValue &b)
{
    if (a.isNull() || b.isNull())
        return ScriptValue::null();
    const double x = asDouble(numeric(a)), y = asDouble(numeric(b));
    if (x == 0.0 && y < 0.0)
        raise(kInvalidCall);
    const double v = std::pow(x, y);
    // A negative base with a fractional exponent has no real result, as in (-8) ^ 0.5. An infinite
    // one passes this test and becomes an overflow in checkedDouble.
    if (std::isnan(v))
        raise(kInvalidCall);
    return checkedDouble(v);
}

std::string concatText(const ScriptValue &v) { return v.isNull() ? std::string() : toText(v); }

// -1, 0 or 1; Null handled by the caller.
int compareValues(const ScriptValue &a, const ScriptValue &b)
{
    const bool ta = isText(a), tb = isText(b);
    if (ta || tb) {
        if (ta && tb)
            return compareText(a.string(), b.string(), false);
        if (ta && b.isEmpty())
            return compareText(a.string(), std::string(), false);
        if (tb && a.isEmpty())
            return compareText(std::string(), b.string(), false);
        // A number always sorts before a text.
        if ((ta ? b : a).type() == ScriptType::Array || (ta ? b : a).type() == ScriptType::Object)
            mismatch();
        // The values do not matter here: 5 is less than "3", and "5" is not equal to 5.
        return ta ? 1 : -1;
    }
    const ScriptValue na = numeric(a), nb = numeric(b);
    // Booleans compare as -1 and 0, which makes True less than False.
    if (rank(na) <= RInt32 && rank(nb) <= RInt32)
        return na.integer() < nb.integer() ? -1 : na.integer() > nb.integer() ? 1 : 0;
    const double x = asDouble(na), y = asDouble(nb);
    return x < y ? -1 : x > y ? 1 : 0;
}

ScriptValue comparison(Op op, const ScriptValue &a, const ScriptValue &b)
{
    if (op == Op::Is) {
        if (a.type() != ScriptType::Object || b.type() != ScriptType::Object)
            raise(kObjectRequired);
        return ScriptValue::fromBool(true); // Nothing is the only object there is
    }
    if (a.isNull() || b.isNull())
        return ScriptValue::null();
    const int c = compareValues(a, b);
    bool r = false;
    switch (op) {
    case Op::Eq:
        r = c == 0;
        break;
    case Op::Ne:
        r = c != 0;
        break;
    case Op::Lt:
        r = c < 0;
        break;
    case Op::Gt:
        r = c > 0;
        break;
    case Op::Le:
        r = c <= 0;
        break;
    // Only Ge is left at this point, since Is returned above.
    default:
        r = c >= 0;
        break;
    }
    return ScriptValue::fromBool(r);
}

// A logical operand: its bits and the rank of its type (Boolean keeps its own
// rank 0 so that Boolean op Boolean stays Boolean).
struct Bits
{
    int32_t value;
    int rank;
};

Bits logicOperand(const ScriptValue &v)
{
    switch (v.type()) {
    case ScriptType::Boolean:
        return {v.boolean() ? -1 : 0, 0};
    case ScriptType::Empty:
        return {0, RInt16};
    case ScriptType::Byte:
        return {static_cast<int32_t>(v.integer()), RByte};
    case ScriptType::Int16:
        return {static_cast<int32_t>(v.integer()), RInt16};
    case ScriptType::String: {
        const std::string &s = v.string();
        // The words count in any case and keep the Boolean rank, so "true" And True stays Boolean.
        // Other text has to be a number and becomes a Long.
        if (compareText(s, "True", true) == 0)
            return {-1, 0};
        if (compareText(s, "False", true) == 0)
            return {0, 0};
        return {toLong(v), RInt32};
    }
    default:
        return {toLong(v), RInt32};
    }
}

ScriptValue logicResult(int32_t v, int rankA, int rankB)
{
    if (rankA == 0 && rankB == 0)
        return ScriptValue::fromBool(v != 0);
    // Beside another type a Boolean counts as an Integer: True And 5 is -1 & 5, the Integer 5.
    const int a = rankA == 0 ? RInt16 : rankA;
    const int b = rankB == 0 ? RInt16 : rankB;
    if (a == RByte && b == RByte)
        return ScriptValue::fromByte(static_cast<uint8_t>(v & 0xFF));
    if (std::max(a, b) <= RInt16)
        return ScriptValue::fromInt16(static_cast<int16_t>(v));
    return ScriptValue::fromInt32(v);
}

// Gives a definite answer where the known operand settles it whatever the other might be: 0 And
// Null is 0, and True Or Null is True. 5 Or Null stays Null, because 5 leaves some bits open.
ScriptValue nullLogic(Op op, const ScriptValue &a, const ScriptValue &b)
{
    const ScriptValue &other = a.isNull() ? b : a;
    if (other.isNull())
        return ScriptValue::null();
    const Bits o = logicOperand(other);
    switch (op) {
    case Op::And:
        if (o.value == 0)
            return logicResult(0, o.rank, o.rank);
        return ScriptValue::null();
    case Op::Or:
        if (o.value == -1)
            return logicResult(-1, o.rank, o.rank);
        return ScriptValue::null();
    case Op::Imp:
        // An implication is settled by a false left side or a true right side, so it matters which
        // of the two is Null.
        if ((b.isNull() && o.value == 0) || (a.isNull() && o.value == -1))
            return logicResult(-1, o.rank, o.rank);
        return ScriptValue::null();
    default:
        return ScriptValue::null();
    }
}

ScriptValue logic(Op op, const ScriptValue &a, const ScriptValue &b)
{
    if (a.isNull() || b.isNull())
        return nullLogic(op, a, b);
    const Bits x = logicOperand(a), y = logicOperand(b);
    int32_t v = 0;
    // These work on bits, not on truth values: 1 And 2 is 0 although both count as true.
    switch (op) {
    case Op::And:
        v = x.value & y.value;
        break;
    case Op::Or:
        v = x.value | y.value;
        break;
    case Op::Xor:
        v = x.value ^ y.value;
        break;
    case Op::Eqv:
        v = ~(x.value ^ y.value);
        break;
    // Imp, worked out as "not left, or right".
    default:
        v = ~x.value | y.value;
        break;
    }
    return logicResult(v, x.rank, y.rank);
}

std::string dateText(double d)
{
    const ScriptDateParts p = dateParts(d);
    char buf[64];
    const bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    // A value below one day that has a time prints the time alone, and one at midnight prints the
    // date alone, so the text never comes out empty.
    const bool hasDate = std::fabs(d) >= 1.0 || !hasTime;
    std::string out;
    if (hasDate) {
        std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
        out = buf;
    }
    if (hasTime) {
        // Hours 0 and 12 both show as 12, told apart by AM and PM; hour 13 shows as 1 PM.
        const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        std::snprintf(buf, sizeof buf, "%s%d:%02d:%02d %s", hasDate ? " " : "", h12, p.minute,
                      p.second, p.hour < 12 ? "AM" : "PM");
        out += buf;
    }
    return out;
}

} // namespace

// Called before the texts are joined, so that an oversized result fails before memory is taken for
// it. A size equal to the limit still passes.
void checkTextSize(size_t size)
{
    if (size > kMaxTextSize)
        raise(kOutOfMemory);
}

ScriptValue toNumber(const ScriptValue &v)
{
    if (v.isNull())
        raise(kInvalidUseOfNull);
    return numeric(v);
}

// The whole text must be one number, apart from spaces and tabs around it; "12abc" and a blank
// text give nothing. Callers choose whether that is an error.
std::optional<double> parseNumber(const std::string &text)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    if (b == e)
        return std::nullopt;
    if (text[b] == '&' && e - b > 2) {
        const char k = text[b + 1];
        const int base = (k == 'h' || k == 'H') ? 16 : (k == 'o' || k == 'O') ? 8 : 0;
        if (base == 0)
            return std::nullopt;
        uint64_t v = 0;
        const auto r = std::from_chars(text.data() + b + 2, text.data() + e, v, base);
        if (r.ec != std::errc() || r.ptr != text.data() + e || v > 0xFFFFFFFFu)
            return std::nullopt;
        // Hex and octal values wrap into signed types by size: &HFFFF is -1, &H10000 is 65536 and
        // &HFFFFFFFF is -1 again. The value decides, not the count of digits, so &H0000FFFF is
        // also -1.
        if (v <= 0xFFFF)
            return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)));
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    bool negative = false;
    if (text[b] == '+' || text[b] == '-') {
        negative = text[b] == '-';
        ++b;
        while (b < e && (text[b] == ' ' || text[b] == '\t'))
            ++b;
    }
    // from_chars would also take "inf", "nan" and a minus sign of its own. Requiring a digit or a
    // point keeps these out, and with them "--5".
    if (b == e || !((text[b] >= '0' && text[b] <= '9') || text[b] == '.'))
        return std::nullopt;
    double v = 0.0;
    const auto r = std::from_chars(text.data() + b, text.data() + e, v);
    // A number too large for a Double, such as 1e999, fails here as well and counts as no number.
    if (r.ec != std::errc() || r.ptr != text.data() + e)
        return std::nullopt;
    return negative ? -v : v;
}

double roundHalfEven(double v)
{
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff > 0.5)
        return f + 1.0;
    if (diff < 0.5)
        return f;
    // For an exact half the even neighbour wins: 2.5 gives 2 and 3.5 gives 4. It holds below zero
    // too: for -2.5 the floor -3 is odd, so the result is -2.
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

double toDouble(const ScriptValue &v)
{
    if (v.isNull())
        raise(kInvalidUseOfNull);
    return asDouble(numeric(v));
}

int32_t toLong(const ScriptValue &v)
{
    if (v.isNull())
        raise(kInvalidUseOfNull);
    const ScriptValue n = numeric(v);
    if (rank(n) <= RInt32)
        return static_cast<int32_t>(n.integer());
    const double r = roundHalfEven(asDouble(n));
    // Written as a negated range test so that NaN fails it too. The limit applies after rounding:
    // 2147483647.5 rounds up to 2147483648 and overflows.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        raise(kOverflow);
    return static_cast<int32_t>(r);
}

int16_t toInteger(const ScriptValue &v)
{
    if (v.isNull())
        raise(kInvalidUseOfNull);
    const ScriptValue n = numeric(v);
    const double r =
        rank(n) <= RInt32 ? static_cast<double>(n.integer()) : roundHalfEven(asDouble(n));
    // A Long can fail here as well: 40000 is whole but does not fit an Integer.
    if (!(r >= -32768.0 && r <= 32767.0))
        raise(kOverflow);
    return static_cast<int16_t>(r);
}

bool toBool(const ScriptValue &v)
{
    switch (v.type()) {
    case ScriptType::Empty:
        return false;
    case ScriptType::Null:
        raise(kInvalidUseOfNull);
    case ScriptType::Boolean:
        return v.boolean();
    case ScriptType::String: {
        // The two words are tried before the number, since parseNumber would reject them. Text
        // that is neither raises a type mismatch.
        if (compareText(v.string(), "True", true) == 0)
            return true;
        if (compareText(v.string(), "False", true) == 0)
            return false;
        const auto d = parseNumber(v.string());
        if (!d)
            mismatch();
        return *d != 0.0;
    }
    default:
        return asDouble(numeric(v)) != 0.0;
    }
}

std::string realText(double v, int digits)
{
    // Catches negative zero as well, which would otherwise print as "-0".
    if (v == 0.0)
        return "0";
    char buf[64];
    // digits counts significant digits and trailing zeros are dropped. With 15 of them 0.1 + 0.2
    // prints as 0.3, and 1e15 comes out as 1E+15.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    std::string s(buf, r.ptr);
    for (char &c : s) {
        if (c == 'e')
            c = 'E';
    }
    return s;
}

std::string toText(const ScriptValue &v)
{
    switch (v.type()) {
    case ScriptType::Empty:
        return {};
    case ScriptType::Null:
        raise(kInvalidUseOfNull);
    case ScriptType::Boolean:
        return v.boolean() ? "True" : "False";
    case ScriptType::Byte:
    case ScriptType::Int16:
    case ScriptType::Int32:
        return std::to_string(v.integer());
    case ScriptType::Single:
        return realText(v.real(), 7);
    case ScriptType::Double:
        return realText(v.real(), 15);
    case ScriptType::Currency:
        return realText(static_cast<double>(v.integer()) / 10000.0, 15);
    case ScriptType::Date:
        return dateText(v.real());
    case ScriptType::String:
        return v.string();
    case ScriptType::Error:
        return "Error " + std::to_string(v.integer());
    default:
        mismatch();
    }
}

// Answers without raising. A Date gives False here although numeric accepts one, and so do Null,
// arrays and objects.
bool isNumeric(const ScriptValue &v)
{
    switch (v.type()) {
    case ScriptType::Empty:
    case ScriptType::Boolean:
    case ScriptType::Byte:
    case ScriptType::Int16:
    case ScriptType::Int32:
    case ScriptType::Single:
    case ScriptType::Double:
    case ScriptType::Currency:
        return true;
    case ScriptType::String:
        return parseNumber(v.string()).has_value();
    default:
        return false;
    }
}

ScriptValue binaryOp(Op op, const ScriptValue &a, const ScriptValue &b)
{
    switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
        return arithmetic(op, a, b);
    case Op::Div:
        return division(a, b);
    case Op::IntDiv:
    case Op::Mod:
        return integerDivision(op, a, b);
    case Op::Pow:
        return powerOp(a, b);
    case Op::Concat: {
        // One Null among the two counts as an empty text; only two of them make the result Null.
        if (a.isNull() && b.isNull())
            return ScriptValue::null();
        std::string x = concatText(a);
        const std::string y = concatText(b);
        checkTextSize(x.size() + y.size());
        return ScriptValue::fromString(x + y);
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge:
    case Op::Is:
        return comparison(op, a, b);
    default:
        return logic(op, a, b);
    }
}

ScriptValue unaryOp(Op op, const ScriptValue &a)
{
    if (a.isNull())
        return a;
    // Plus hands its operand back as it is, so a text stays a text.
    if (op == Op::Plus)
        return a;
    if (op == Op::Not) {
        const Bits x = logicOperand(a);
        // Flips the bits within the operand's own type: Not True is False, Not 5 is -6, and a Byte
        // 5 gives 250.
        return logicResult(~x.value, x.rank, x.rank);
    }
    const ScriptValue n = numeric(a);
    switch (n.type()) {
    case ScriptType::Byte:
    case ScriptType::Int16:
        // A Byte is raised to Integer because it cannot hold a negative number. Negating -32768
        // gives 32768, which becomes a Long.
        return integerResult(-n.integer(), RInt16);
    case ScriptType::Int32:
        return integerResult(-n.integer(), RInt32);
    case ScriptType::Single:
        return ScriptValue::fromSingle(-static_cast<float>(n.real()));
    case ScriptType::Date:
        return ScriptValue::fromDate(-n.real());
    case ScriptType::Currency:
        return ScriptValue::fromCurrency(-n.integer());
    default:
        return ScriptValue::fromDouble(-n.real());
    }
}

char upperChar(char c)
{
    // The cast to unsigned keeps bytes above 127 from turning into negative numbers.
    return static_cast<char>(platform::UpperCase1252(static_cast<unsigned char>(c)));
}

char lowerChar(char c)
{
    return static_cast<char>(platform::FoldCase1252(static_cast<unsigned char>(c)));
}

// Returns -1, 0 or 1 by comparing unsigned bytes, so accented letters sort after plain ASCII ones.
// With textCompare both sides are put in upper case first, which makes "Ab" equal to "aB". If one
// text begins with the other, the shorter sorts first.
int compareText(const std::string &a, const std::string &b, bool textCompare)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(textCompare ? upperChar(a[i]) : a[i]);
        auto y = static_cast<unsigned char>(textCompare ? upperChar(b[i]) : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace platform::vbs
