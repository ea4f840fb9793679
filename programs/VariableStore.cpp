/*
 * Keeps named 32-bit values in one vector and computes expressions with a single operator. A
 * caller works in two steps: ParseExpression turns the text into operand values and an operator
 * code, looking names up through OperandValue, and ApplyOperator then computes from those alone.
 * An undefined name does not stop the parse; it counts as 0 and shows in the return value. Set
 * upper-cases names while Find compares exactly, so lookups rely on upper-case input.
 */
#include "programs/VariableStore.h"

#include "platform/core/Cp1252.h"
#include "services/SmallHelpers.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool InInt32Range(int64_t v) { return v >= kInt32Min && v <= kInt32Max; }

// The command dialogs store parameters upper-cased the same way, so names
// typed there match.
char UpperCase1252(char ch)
{
    return static_cast<char>(platform::UpperCase1252(static_cast<unsigned char>(ch)));
}

// The integer grammar of ParseInteger without its range: blanks and tabs,
// one optional sign, blanks and tabs, then digits only. The value saturates
// far outside the 32-bit range, so callers can still range-check it.
bool ParseSignedDigits(std::string_view text, int64_t *value)
{
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
        skipBlanks();
    }
    if (i == text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        // Beyond 8589934588 further digits are still checked but no longer added, so v stays below
        // 10^11 and cannot overflow however long the text is.
        if (v <= kInt32Max * 4)
            v = v * 10 + (text[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

bool IsDelimiter(char c, const char *delimiters)
{
    // strchr also finds the terminator of the set, so without the first test a NUL in the text
    // would count as a delimiter.
    return c != '\0' && std::strchr(delimiters, c) != nullptr;
}

} // namespace

int ExtractToken(std::string &token, size_t maximum, size_t *start, size_t *end,
                 std::string_view text, int n, const char *delimiters)
{
    token.clear();
    if (n < 1 || !delimiters)
        return 0;
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDelimiter(text[i], delimiters) || (i > 0 && !IsDelimiter(text[i - 1], delimiters)))
            continue;
        if (++count != n)
            continue;
        size_t j = i;
        while (j < text.size() && !IsDelimiter(text[j], delimiters))
            ++j;
        // The extra character makes an overlong token fail later: with maximum 2, "<=>" is copied
        // whole and matches no operator, where a cut to "<=" would pass. The end offset is the
        // true one even when the copy is cut.
        token.assign(text.substr(i, std::min(j - i, maximum + 1)));
        if (start)
            *start = i;
        if (end)
            *end = j;
        return n;
    }
    return 0;
}

void VariableStore::Clear() { m_variables.clear(); }

int VariableStore::Find(const char *name, int32_t *value, int32_t *index) const
{
    if (!name)
        return 0;
    for (size_t i = 0; i < m_variables.size(); ++i) {
        if (m_variables[i].Name == name) {
            if (value)
                *value = m_variables[i].Value;
            if (index)
                *index = static_cast<int32_t>(i);
            return 1;
        }
    }
    return 0;
}

int VariableStore::Get(const char *name, int32_t *value) const
{
    return Find(name, value, nullptr);
}

int VariableStore::IsValidName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || (name[0] >= '0' && name[0] <= '9'))
        return 0;
    // IsIdentifier stops at a NUL; one inside the view must not pass unseen.
    if (name.find('\0') != std::string_view::npos)
        return 0;
    return IsIdentifier(std::string(name).c_str());
}

int VariableStore::Set(char *name, int32_t value)
{
    if (!name || !IsValidName(name))
        return 0;
    // Upper-case first: a lower-case spelling must reach the same variable,
    // never append a second one.
    for (char *p = name; *p; ++p)
        *p = UpperCase1252(*p);
    int32_t index = 0;
    if (Find(name, nullptr, &index))
        m_variables[static_cast<size_t>(index)].Value = value;
    else
        m_variables.push_back({value, name});
    return 1;
}

int VariableStore::Set(std::string &name, int32_t value)
{
    // Checked over the full length here, because the char pointer overload sees the text only up
    // to an embedded NUL.
    if (!IsValidName(name))
        return 0;
    return Set(name.data(), value);
}

int VariableStore::ParseInteger(const char *text, int32_t *value)
{
    int64_t v = 0;
    if (!text || !ParseSignedDigits(text, &v) || !InInt32Range(v))
        return 0;
    if (value)
        *value = static_cast<int32_t>(v);
    return 1;
}

int VariableStore::OperandValue(const std::string &token, int64_t *value) const
{
    int32_t v = 0;
    if (ParseInteger(token.c_str(), &v)) {
        *value = v;
        return 1;
    }
    if (token.size() > kMaxOperandLength || !IsValidName(token))
        return -1;
    // The lookup does not change case: "abc" stays undefined here even when ABC is stored.
    const int found = Get(token.c_str(), &v);
    *value = found ? v : 0;
    return found;
}

int VariableStore::ParseExpression(const char *text, int32_t *a, int32_t *b, int32_t *op)
{
    // Cleared before the first return, so a failed parse cannot leave operand texts of an earlier
    // one for the caller's message.
    m_lastFirstOperand.clear();
    m_lastSecondOperand.clear();
    if (!text)
        return kParseSyntaxError;
    int32_t number = 0;
    if (ParseInteger(text, &number)) {
        if (a)
            *a = number;
        if (op)
            *op = kOpNumber;
        return kParseOk;
    }

    const bool negative = text[0] == '-';
    const std::string_view rest = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
    if (IsValidName(rest)) {
        if (op)
            *op = kOpName;
        return kParseOk;
    }

    size_t start = 0;
    size_t firstEnd = 0;
    std::string token;
    // The operator characters are delimiters too, so "A+1" splits without blanks. For "-5 + 3" the
    // rest is "5 + 3": the token is "5", then " + 3" gives the operator and " 3" the second
    // operand, so a = -5 and b = 3.
    if (!ExtractToken(token, kMaxOperandLength, &start, &firstEnd, rest, 1, " +*-/%=<>&|^"))
        return kParseSyntaxError;
    m_lastFirstOperand = token;
    int64_t first = 0;
    int firstDefined = OperandValue(token, &first);
    if (firstDefined < 0) {
        // The digits of a negative first operand may be 2147483648 itself.
        if (!negative || !ParseSignedDigits(token, &first))
            return kParseSyntaxError;
        firstDefined = 1;
    }
    // Negated in 64 bits: 2147483648 becomes a valid -2147483648, while 2147483649 also gets this
    // far and fails the range check below.
    if (negative)
        first = -first;
    // -A of A = -2147483648 has no 32-bit value.
    if (!InInt32Range(first))
        return kParseSyntaxError;

    const std::string_view afterFirst = rest.substr(firstEnd);
    size_t operatorEnd = 0;
    // Blanks, letters, digits, '_' and '$' end the operator, but a sign does not: "A<=-3" yields
    // "<=-" and fails, while "A<= -3" parses with b = -3.
    if (!ExtractToken(token, kMaxOperatorLength, &start, &operatorEnd, afterFirst, 1,
                      " 1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$"))
        return kParseSyntaxError;
    int32_t code = 0;
    for (const OperatorEntry &entry : kOperatorTable) {
        if (token == entry.text) {
            code = entry.code;
            break;
        }
    }
    if (code == 0)
        return kParseSyntaxError;

    const std::string_view afterOperator = afterFirst.substr(operatorEnd);
    size_t secondEnd = 0;
    // Only a blank ends the second operand, so a number keeps its sign. In "A + 3+4" the token is
    // "3+4", neither a number nor a name, and the parse fails.
    if (!ExtractToken(token, kMaxOperandLength, &start, &secondEnd, afterOperator, 1, " "))
        return kParseSyntaxError;
    m_lastSecondOperand = token;
    int64_t second = 0;
    const int secondDefined = OperandValue(token, &second);
    if (secondDefined < 0)
        return kParseSyntaxError;
    // One operator only: "A > 3 AND B < 2" must not pass as "A > 3".
    if (afterOperator.find_first_not_of(' ', secondEnd) != std::string_view::npos)
        return kParseSyntaxError;

    if (a)
        *a = static_cast<int32_t>(first);
    if (b)
        *b = static_cast<int32_t>(second);
    if (op)
        *op = code;
    // The two flags add up to kParseBothUndefined; a and b are already filled, with 0 for an
    // undefined name.
    return (firstDefined == 0 ? kParseFirstUndefined : 0)
           + (secondDefined == 0 ? kParseSecondUndefined : 0);
}

int VariableStore::ApplyOperator(int32_t *result, int32_t a, int32_t b, int32_t op)
{
    // 64-bit throughout: -2147483648 / -1 and every sum or product of two
    // 32-bit values stay exact, so the range check below sees the true value.
    const int64_t x = a;
    const int64_t y = b;
    int64_t r = 0;
    switch (op) {
    case kOpAdd:
        r = x + y;
        break;
    case kOpMultiply:
        r = x * y;
        break;
    case kOpSubtract:
        r = x - y;
        break;
    case kOpDivide:
        if (y == 0)
            return 0;
        r = x / y;
        break;
    case kOpRemainder:
        if (y == 0)
            return 0;
        r = x % y;
        break;
    case kOpPower: {
        // pow gives 1 for 0 ** 0, so the finite test below would let it through.
        if (x == 0 && y == 0)
            return 0;
        const double p = std::pow(static_cast<double>(x), static_cast<double>(y));
        // Tested before the cast, since converting a double that does not fit is undefined. The
        // limits lie one outside the range because truncation follows: 2147483647.5 would still
        // fit, 2 ** 31 does not. 2 ** -1 is 0.5 and becomes 0; 0 ** -1 is infinite and fails.
        if (!std::isfinite(p) || p <= static_cast<double>(kInt32Min) - 1.0
            || p >= static_cast<double>(kInt32Max) + 1.0)
            return 0;
        r = static_cast<int64_t>(std::trunc(p));
        break;
    }
    case kOpEqual:
        r = x == y;
        break;
    case kOpLess:
        r = x < y;
        break;
    case kOpGreater:
        r = x > y;
        break;
    case kOpLessOrEqual:
        r = x <= y;
        break;
    case kOpGreaterOrEqual:
        r = x >= y;
        break;
    case kOpNotEqual:
        r = x != y;
        break;
    case kOpAnd:
        // Bitwise, not logical: 1 & 2 gives 0 although both are nonzero, and 6 & 3 gives 1.
        r = (a & b) != 0;
        break;
    case kOpOr:
        r = (a | b) != 0;
        break;
    case kOpXor:
        r = a != b;
        break;
    default:
        return 0;
    }
    if (!InInt32Range(r))
        return 0;
    if (result)
        *result = static_cast<int32_t>(r);
    return 1;
}
