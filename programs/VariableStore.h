#pragma once
// The application's one store of named 32-bit program variables, and the
// evaluator of the one-operator expressions that programs compute with.
// Program views, task windows and the device links all read and write it on
// the GUI thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProgramVariable
{
    int32_t Value = 0;
    std::string Name; // upper case, at most 32 characters
};

// Operator codes of the expression evaluator; 99 and 100 mark a parse that
// found no operator.
enum ExpressionOperator : int32_t {
    kOpNumber = 99, // the text is one number
    kOpName = 100,  // the text is one name, possibly signed
    kOpAdd = 101,
    kOpMultiply = 102,
    kOpSubtract = 103,
    kOpDivide = 104,    // truncated toward zero
    kOpRemainder = 105, // sign of the first operand
    kOpPower = 106,     // truncated toward zero
    kOpEqual = 121,
    kOpLess = 122,
    kOpGreater = 123,
    kOpLessOrEqual = 124,
    kOpGreaterOrEqual = 125,
    kOpNotEqual = 126,
    kOpAnd = 141, // 1 when the bitwise and is not 0
    kOpOr = 142,  // 1 when the bitwise or is not 0
    kOpXor = 143, // 1 when the values differ (not the bitwise value)
};

struct OperatorEntry
{
    const char *text;
    int32_t code;
};
// Tried in this order, exact match.
inline constexpr OperatorEntry kOperatorTable[] = {
    {"+", kOpAdd},
    {"*", kOpMultiply},
    {"-", kOpSubtract},
    {"/", kOpDivide},
    {"%", kOpRemainder},
    {"**", kOpPower},
    {"==", kOpEqual},
    {"<", kOpLess},
    {">", kOpGreater},
    {"<=", kOpLessOrEqual},
    {">=", kOpGreaterOrEqual},
    {"<>", kOpNotEqual},
    {"&", kOpAnd},
    {"|", kOpOr},
    {"^", kOpXor},
};

// Results of VariableStore::ParseExpression.
enum ExpressionParseResult : int {
    kParseSyntaxError = -1,
    kParseOk = 0,
    kParseFirstUndefined = 1,  // the first operand names no variable
    kParseSecondUndefined = 2, // the second operand names no variable
    kParseBothUndefined = 3,
};

class VariableStore
{
public:
    static constexpr size_t kMaxNameLength = 32;
    static constexpr size_t kMaxOperandLength = 33;
    static constexpr size_t kMaxOperatorLength = 2;

    void Clear();
    const std::vector<ProgramVariable> &Variables() const { return m_variables; }

    // Exact, case-sensitive: callers pass upper-case names. 1 found, 0 not.
    int Find(const char *name, int32_t *value, int32_t *index) const;
    int Get(const char *name, int32_t *value) const;
    // Upper-cases the name in the caller's text, then sets or creates the
    // variable. 0 for a name that is not valid (see IsValidName).
    int Set(char *name, int32_t value);
    int Set(std::string &name, int32_t value);

    // Not empty, at most 32 characters, no digit first, and only letters,
    // digits, '$' and '_'.
    static int IsValidName(std::string_view name);

    // Blanks and tabs may stand before the first other character, also after
    // the one optional sign; trailing blanks fail. 1 with a value in the
    // 32-bit range, else 0.
    static int ParseInteger(const char *text, int32_t *value);

    // One number, one signed name, or operand, operator, operand. For a name
    // alone (op kOpName) a and b are not set: the caller looks it up and
    // handles the sign. Gives a kParse... code; the operand texts of the last
    // parse stay for the caller's messages.
    int ParseExpression(const char *text, int32_t *a, int32_t *b, int32_t *op);
    // 1 with the result; 0 on overflow, division by zero, 0 ** 0, an
    // infinite power or an unknown code.
    static int ApplyOperator(int32_t *result, int32_t a, int32_t b, int32_t op);

    const std::string &LastFirstOperand() const { return m_lastFirstOperand; }
    const std::string &LastSecondOperand() const { return m_lastSecondOperand; }

private:
    // Value of a number or variable operand: 1 defined, 0 undefined variable
    // (value 0), -1 neither a number nor a valid name.
    int OperandValue(const std::string &token, int64_t *value) const;

    std::vector<ProgramVariable> m_variables;
    std::string m_lastFirstOperand;
    std::string m_lastSecondOperand;
};

// The n-th token (from 1) of the text: it starts at a character outside the
// delimiter set whose predecessor is a delimiter (the start of the text
// counts as one) and ends before the next delimiter. At most maximum + 1
// characters are copied, so that a caller can tell a token that is too long;
// start and end are the offsets of its first character and just behind its
// last. Returns n when found, else 0.
int ExtractToken(std::string &token, size_t maximum, size_t *start, size_t *end,
                 std::string_view text, int n, const char *delimiters);
