/*
 * Checks the path from a typed text to a number or a message: integers and expressions are parsed
 * against a variable store, operators are applied with 32-bit limits, and an evaluator on top
 * turns failures into reported texts. The evaluator tests share a fixture whose script host and
 * reporter are fakes that record what they are asked, so both results and the order of messages
 * can be compared. The last tests cover how language texts take their arguments, how script errors
 * are worded, and whether the installed texts have the placeholders the evaluator fills. Nearly
 * all tests are tables of cases, and output variables often start with a marker value to show
 * whether they were written.
 */
#include "ProgramsFixture.h"

#include "programs/ParameterEvaluation.h"
#include "programs/VariableStore.h"
#include "platform/script/ScriptControl.h"
#include "platform/script/ScriptHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The store and its expression evaluator

TEST(VariableStore, ParseIntegerRangeAndGrammar)
{
    struct Case
    {
        const char *text;
        int ok;
        int32_t value;
    };
    // Both limits are paired with the number one step beyond, which has to fail rather than wrap
    // round. Blanks and tabs may stand before the sign and before the digits, but after the last
    // digit nothing is accepted, not even a blank.
    const Case cases[] = {
        {"2147483647", 1, INT32_MAX},
        {"-2147483648", 1, INT32_MIN},
        {"2147483648", 0, 0},
        {"-2147483649", 0, 0},
        {"99999999999999999999999", 0, 0},
        {"007", 1, 7},
        {"+7", 1, 7},
        {"  12", 1, 12},
        {"\t-\t3", 1, -3},
        // Blanks after the sign are allowed, so they must not change the value.
        {"- 5", 1, -5},
        {"12 ", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+-1", 0, 0},
        {"1.5", 0, 0},
        {"1e3", 0, 0},
    };
    for (const Case &c : cases) {
        // The marker is not among the expected values, so a success that leaves the output
        // unwritten is noticed. What the output holds after a failure is left open.
        int32_t value = 12345;
        EXPECT_EQ(VariableStore::ParseInteger(c.text, &value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(VariableStore, ApplyOperatorResultsAndFailures)
{
    struct Case
    {
        int32_t a;
        int32_t op;
        int32_t b;
        int ok;
        int32_t result;
    };
    // Division truncates toward zero and the remainder takes the sign of the dividend: -7 / 2 is
    // -3, -7 rem 3 is -1. A power with a negative exponent is truncated as well, so 2 to the -1
    // gives 0, while a base of 0 fails with exponent 0 or -1. And, or and xor work on the bits and
    // then reduce the result to 0 or 1: 2 and 1 share no bit and give 0, 0 or 4 gives 1. 46340 is
    // the largest number whose square fits. 65536 squared would wrap to exactly 0.
    const Case cases[] = {
        {10, kOpDivide, 3, 1, 3},
        {-7, kOpDivide, 2, 1, -3},
        {-7, kOpRemainder, 3, 1, -1},
        {7, kOpRemainder, -3, 1, 1},
        {5, kOpPower, 2, 1, 25},
        {-2, kOpPower, 31, 1, INT32_MIN},
        {2, kOpPower, 31, 0, 0},
        {2, kOpPower, -1, 1, 0},
        {0, kOpPower, 0, 0, 0},
        {0, kOpPower, -1, 0, 0},
        {INT32_MAX, kOpAdd, 1, 0, 0},
        {INT32_MIN, kOpSubtract, 1, 0, 0},
        {46340, kOpMultiply, 46340, 1, 2147395600},
        {65536, kOpMultiply, 65536, 0, 0},
        {1, kOpDivide, 0, 0, 0},
        {1, kOpRemainder, 0, 0, 0},
        // No 32-bit quotient; the remainder is 0 and well defined.
        {INT32_MIN, kOpDivide, -1, 0, 0},
        {INT32_MIN, kOpRemainder, -1, 1, 0},
        {-1, kOpLess, 0, 1, 1},
        {3, kOpLessOrEqual, 3, 1, 1},
        {3, kOpGreaterOrEqual, 4, 1, 0},
        {3, kOpEqual, 3, 1, 1},
        {3, kOpNotEqual, 3, 1, 0},
        {INT32_MIN, kOpGreater, INT32_MAX, 1, 0},
        {2, kOpAnd, 1, 1, 0},
        {3, kOpAnd, 1, 1, 1},
        {0, kOpOr, 0, 1, 0},
        {0, kOpOr, 4, 1, 1},
        {2, kOpXor, 1, 1, 1},
        {5, kOpXor, 5, 1, 0},
        {1, 107, 1, 0, 0},
        {1, kOpNumber, 1, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t result = 777;
        // The operator is the last argument, after both operands, unlike the order of the fields
        // in Case.
        EXPECT_EQ(VariableStore::ApplyOperator(&result, c.a, c.b, c.op), c.ok)
            << c.a << " op " << c.op << " " << c.b;
        if (c.ok) {
            EXPECT_EQ(result, c.result) << c.a << " op " << c.op << " " << c.b;
        }
    }
}

TEST(VariableStore, ParseExpressionTable)
{
    VariableStore store;
    std::string name;
    for (auto [n, v] : {std::pair<const char *, int32_t>{"A", 2}, {"B", 1}, {"M", INT32_MIN}}) {
        name = n;
        ASSERT_EQ(store.Set(name, v), 1);
    }
    // Two characters more than the 32 that Set accepts for a name. It is tried on both sides of an
    // operator.
    const std::string tooLong(34, 'C');
    struct Case
    {
        std::string text;
        int result;
        int32_t op;
        int32_t a;
        int32_t b;
    };
    // A lone name is accepted without being looked up: X is not in the store and still gives
    // kParseOk with kOpName. With an operator both names are looked up, and the result tells which
    // of them is undefined. A sign in front of a name negates its value, so -A * 3 has -2 as first
    // operand. After an operator the sign needs a blank before it: "A+ -5" parses and "A+-5" does
    // not. -2147483648 / -1 parses too, because the missing quotient is a matter for
    // ApplyOperator.
    const Case cases[] = {
        {"2147483647", kParseOk, kOpNumber, INT32_MAX, 0},
        {" -12", kParseOk, kOpNumber, -12, 0},
        {"2147483648", kParseSyntaxError, 0, 0, 0},
        {"X", kParseOk, kOpName, 0, 0},
        {"-X", kParseOk, kOpName, 0, 0},
        {"A & B", kParseOk, kOpAnd, 2, 1},
        {"A>3", kParseOk, kOpGreater, 2, 3},
        {"A**2", kParseOk, kOpPower, 2, 2},
        {"A<=B", kParseOk, kOpLessOrEqual, 2, 1},
        {"A+ -5", kParseOk, kOpAdd, 2, -5},
        {"-A * 3", kParseOk, kOpMultiply, -2, 3},
        {"-2147483648 / -1", kParseOk, kOpDivide, INT32_MIN, -1},
        {"A > 3   ", kParseOk, kOpGreater, 2, 3},
        {"Q > 3", kParseFirstUndefined, kOpGreater, 0, 3},
        {"-Q > 3", kParseFirstUndefined, kOpGreater, 0, 3},
        {"3 > Q", kParseSecondUndefined, kOpGreater, 3, 0},
        {"P <> Q", kParseBothUndefined, kOpNotEqual, 0, 0},
        {"A+B+C", kParseSyntaxError, 0, 0, 0},
        {"A+-5", kParseSyntaxError, 0, 0, 0},
        {"A === 3", kParseSyntaxError, 0, 0, 0},
        {"A.B > 3", kParseSyntaxError, 0, 0, 0},
        {"A > 3.5", kParseSyntaxError, 0, 0, 0},
        {"A >", kParseSyntaxError, 0, 0, 0},
        {"A ", kParseSyntaxError, 0, 0, 0},
        {"", kParseSyntaxError, 0, 0, 0},
        {tooLong + " > 1", kParseSyntaxError, 0, 0, 0},
        {"1 > " + tooLong, kParseSyntaxError, 0, 0, 0},
        // Only one operator: the rest must not be dropped silently.
        {"A > 3 AND B < 2", kParseSyntaxError, 0, 0, 0},
        {"A > 3 B", kParseSyntaxError, 0, 0, 0},
        // -M of M = -2147483648 has no 32-bit value.
        {"-M + 1", kParseSyntaxError, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t a = 0, b = 0, op = 0;
        EXPECT_EQ(store.ParseExpression(c.text.c_str(), &a, &b, &op), c.result)
            << '"' << c.text << '"';
        // After a negative result the operands and the operator are not looked at.
        if (c.result < 0)
            continue;
        EXPECT_EQ(op, c.op) << c.text;
        // For a lone name the operand values are not part of what is checked; the caller has to
        // look the name up. For a lone number only the first operand counts.
        if (c.op == kOpName)
            continue;
        EXPECT_EQ(a, c.a) << c.text;
        if (c.op != kOpNumber) {
            EXPECT_EQ(b, c.b) << c.text;
        }
    }
}

TEST(VariableStore, ParseExpressionKeepsTheOperandTexts)
{
    VariableStore store;
    int32_t a = 0, b = 0, op = 0;
    // The sign is not part of the kept text, so a message about an undefined operand can give the
    // bare name. The operator here has no influence on the texts.
    EXPECT_EQ(store.ParseExpression("-FIRST >= SECOND", &a, &b, &op), kParseBothUndefined);
    EXPECT_EQ(store.LastFirstOperand(), "FIRST");
    EXPECT_EQ(store.LastSecondOperand(), "SECOND");
}

TEST(VariableStore, SetFindGetAndClear)
{
    VariableStore store;
    struct Case
    {
        std::string name;
        int ok;
        std::string stored;
    };
    // A name has at most 32 characters, may start with a letter or $, and may not start with a
    // digit or contain a blank or a minus. In the last case the t ends the hexadecimal escape
    // before it, since it is not a hexadecimal digit.
    const Case cases[] = {
        {"9A", 0, ""},
        {"", 0, ""},
        {"A-B", 0, ""},
        {"A B", 0, ""},
        {std::string(33, 'N'), 0, ""},
        {std::string(32, 'n'), 1, std::string(32, 'N')},
        {"a_b", 1, "A_B"},
        {"$x1", 1, "$X1"},
        {"\xE9t\xE9", 1, "\xC9T\xC9"}, // Windows-1252 letters take their capitals
    };
    int32_t value = 10;
    for (const Case &c : cases) {
        // Set changes the text it is given and the table is const, so a copy is passed.
        std::string name = c.name;
        // The value rises for refused names too, so every stored variable has a number of its own:
        // the first accepted name gets 16, the last 19. A lookup that hits a neighbour would show.
        EXPECT_EQ(store.Set(name, ++value), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(name, c.stored) << "the caller's text is upper-cased";
        int32_t got = 0;
        int32_t index = -1;
        EXPECT_EQ(store.Find(c.stored.c_str(), &got, &index), 1);
        EXPECT_EQ(got, value);
        // The index from Find is a position in Variables().
        EXPECT_EQ(store.Variables()[static_cast<size_t>(index)].Name, c.stored);
    }
    EXPECT_EQ(store.Variables().size(), 4u);
    int32_t got = 0;
    // Only Set changes the case of a name. Get compares the text as it stands, so the caller has
    // to pass capitals.
    EXPECT_EQ(store.Get("a_b", &got), 0) << "lookups compare exactly";

    // Another spelling of an existing name reaches the same variable.
    char lower[] = "a_b";
    // The array is writable because Set puts the capitals into it. The count stays 4, so the old
    // value is overwritten and no second entry appears.
    EXPECT_EQ(store.Set(lower, 99), 1);
    EXPECT_EQ(store.Variables().size(), 4u);
    EXPECT_EQ(store.Get("A_B", &got), 1);
    EXPECT_EQ(got, 99);

    store.Clear();
    EXPECT_TRUE(store.Variables().empty());
    EXPECT_EQ(store.Get("A_B", &got), 0);
}

TEST(VariableStore, ExtractToken)
{
    struct Case
    {
        const char *text;
        int n;
        size_t max;
        int found;
        const char *token;
        size_t start;
        size_t end;
    };
    // Tokens are counted from 1, and a found token's number is the return value; 0 or a number
    // past the last token finds nothing. start and end are offsets into the text, end being one
    // past the token: in "  ab cd" the second token covers 5 to 7. A long token is cut to max + 1
    // characters, yet end still marks its full length, 6 for abcdef.
    const Case cases[] = {
        {"  ab cd", 1, 10, 1, "ab", 2, 4}, {"  ab cd", 2, 10, 2, "cd", 5, 7},
        {"  ab cd", 3, 10, 0, "", 0, 0},   {"  ab cd", 0, 10, 0, "", 0, 0},
        {"abcdef", 1, 2, 1, "abc", 0, 6}, // one more than the maximum, to tell it too long
        {"", 1, 10, 0, "", 0, 0},
    };
    for (const Case &c : cases) {
        // The old content has to go even when no token is found, where an empty string is
        // expected.
        std::string token = "old";
        size_t start = 0, end = 0;
        EXPECT_EQ(ExtractToken(token, c.max, &start, &end, c.text, c.n, " "), c.found)
            << c.text << " #" << c.n;
        EXPECT_EQ(token, c.token);
        if (c.found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
}

// ---------------------------------------------------------------------------
// Parameter and condition evaluation

struct FakeReporter final : EvaluationReporter
{
    void Beep() override { events.push_back("beep"); }
    void ShowStatusMessage(const std::string &text) override { events.push_back("status:" + text); }
    void BringMainWindowForward() override { events.push_back("forward"); }
    void ShowErrorBox(const std::string &text) override { events.push_back("box:" + text); }
    std::vector<std::string> events;
};

// A script host whose Eval answers with what the test has put into value, failure and fail. The
// other calls return fixed answers, since the evaluator tests look only at evaluated expressions
// and at the error object.
struct FakeScript final : platform::ScriptHost
{
    bool SetLanguage(const std::string &) override { return true; }
    std::string Language() const override { return "VBScript"; }
    void SetTimeout(int32_t) override {}
    int32_t Timeout() const override { return -1; }
    bool Eval(const std::string &expression, platform::ScriptValue *result) override
    {
        // Recorded before the outcome is decided, so failed expressions are listed as well.
        evaluated.push_back(expression);
        // fail covers a host that refuses an expression without giving an error number.
        if (failure.Number != 0 || fail) {
            // The error is a copy, so that the evaluator can clear it while failure stays set for
            // the next call.
            error = failure;
            return false;
        }
        *result = value;
        return true;
    }
    bool ExecuteStatement(const std::string &) override { return false; }
    bool Run(const std::string &, const std::vector<int32_t> &, platform::ScriptValue *) override
    {
        return false;
    }
    bool AddCode(const std::string &) override { return false; }
    void Reset() override {}
    platform::ScriptError &Error() override { return error; }

    platform::ScriptValue value;
    platform::ScriptError failure;
    bool fail = false;
    platform::ScriptError error;
    std::vector<std::string> evaluated;
};

// Short texts of the tests' own, so the expected messages do not depend on the wording in the
// language files. The placeholders have to agree in number and order with the arguments the
// evaluator supplies.
const std::map<std::string, std::string> &FakeTexts()
{
    static const std::map<std::string, std::string> texts = {
        {"SyntErr", "syntax %s"},
        {"UndefVar1", "undefined %s"},
        {"UndefVar2", "undefined %s and %s"},
        {"IncalcExpres", "incalculable"},
        {"Error1", "script %d: %s in %s"},
        {"UnknownError", "unknown script error"},
    };
    return texts;
}

class EvaluatorTest : public ::testing::Test
{
protected:
    // The lookup notes each section asked for. An unknown key comes back as its own text, which
    // makes a misspelt key visible in the reported message.
    EvaluatorTest()
        : evaluator(store, &script, reporter, [this](const char *section, const char *key) {
            sections.push_back(section);
            const auto it = FakeTexts().find(key);
            return it == FakeTexts().end() ? std::string(key) : it->second;
        })
    {
        for (auto [n, v] : {std::pair<const char *, int32_t>{"SPEED", 40},
                            {"A", 2},
                            {"B", 1},
                            {"N", 7},
                            {"K", 1000},
                            {"M", INT32_MIN}}) {
            std::string name = n;
            store.Set(name, v);
        }
    }
    // The events of a failed parameter: status line and box, without a beep and without bringing
    // the window forward.
    std::vector<std::string> Quiet(const std::string &message)
    {
        return {"status:" + message, "box:" + message};
    }
    // The events of a condition that is malformed or names an undefined variable. The window comes
    // forward before the box is shown.
    std::vector<std::string> Loud(const std::string &message)
    {
        return {"beep", "status:" + message, "forward", "box:" + message};
    }

    VariableStore store;
    FakeScript script;
    FakeReporter reporter;
    std::vector<std::string> sections;
    // Declared last, because members are constructed in the order of declaration and the evaluator
    // is given the store, the script host and the reporter. It works on this store itself: the
    // variables are set after the evaluator exists and are found all the same.
    ParameterEvaluator evaluator;
};

TEST_F(EvaluatorTest, EvaluateParameterNumbersAndNames)
{
    struct Case
    {
        const char *text;
        int ok;
        int32_t value;
        const char *message;
    };
    // An empty text counts as 0 and succeeds. On failure the value is set to 0, not left alone.
    // Names are looked up exactly, so speed does not find SPEED, and an undefined name is reported
    // without its sign. -M fails as incalculable because 2147483648 does not fit in 32 bits.
    const Case cases[] = {
        {"", 1, 0, nullptr},
        {"123", 1, 123, nullptr},
        {"-5", 1, -5, nullptr},
        {"-2147483648", 1, INT32_MIN, nullptr},
        {"SPEED", 1, 40, nullptr},
        // A signed name is the negated variable, not 0.
        {"-SPEED", 1, -40, nullptr},
        {"-NOPE", 0, 0, "undefined NOPE"},
        {"NOPE", 0, 0, "undefined NOPE"},
        {"speed", 0, 0, "undefined speed"},
        // Digits beyond 32 bits are no number at all.
        {"99999999999", 0, 0, "syntax 99999999999"},
        {"-", 0, 0, "syntax -"},
        {"-5.5", 0, 0, "syntax -5.5"},
        {"-9A", 0, 0, "syntax -9A"},
        {"-M", 0, 0, "incalculable"},
    };
    // Without reporting, the results and values have to be the same and only the events disappear.
    for (const bool report : {true, false}) {
        for (const Case &c : cases) {
            reporter.events.clear();
            int32_t value = 555;
            EXPECT_EQ(evaluator.EvaluateParameter(c.text, &value, report), c.ok) << c.text;
            EXPECT_EQ(value, c.value) << c.text;
            const std::vector<std::string> expected =
                report && c.message ? Quiet(c.message) : std::vector<std::string>{};
            EXPECT_EQ(reporter.events, expected) << c.text << " report " << report;
        }
    }
}

TEST_F(EvaluatorTest, EvaluateParameterHandsScriptExpressionsToTheHost)
{
    script.value = platform::ScriptValue::fromInt32(3);
    int32_t value = 0;
    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.1+2", &value, false), 1);
    EXPECT_EQ(value, 3);
    // The prefix up to the first point is removed and the rest is wrapped in CLng, so the script
    // hands back a whole number.
    EXPECT_EQ(script.evaluated, std::vector<std::string>{"CLng(1+2)"});

    // A script error is always shown, with its number, description and source.
    script.failure = {13, "Type mismatch", "CLng(X)", 1};
    // Reporting is off in this call, yet the box appears. There is no status line with it.
    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.X", &value, false), 0);
    EXPECT_EQ(reporter.events, std::vector<std::string>{"box:script 13: Type mismatch in CLng(X)"});
    EXPECT_EQ(script.error.Number, 0) << "the error object is cleared";
    EXPECT_EQ(sections.back(), "Script");

    reporter.events.clear();
    script.failure = {};
    // A failure with number 0 has nothing to put into the numbered message, so the general text is
    // shown instead.
    script.fail = true;
    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.X", &value, true), 0);
    EXPECT_EQ(reporter.events, std::vector<std::string>{"box:unknown script error"});

    reporter.events.clear();
    // Having no script host at all leads to the same general message rather than to a call through
    // a null pointer.
    evaluator.SetScriptHost(nullptr);
    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.1+2", &value, true), 0);
    EXPECT_EQ(reporter.events, std::vector<std::string>{"box:unknown script error"});
}

TEST_F(EvaluatorTest, EvaluateParameterWithTheVBScriptHost)
{
    platform::ScriptControl control;
    ASSERT_TRUE(control.SetLanguage("VBScript"));
    evaluator.SetScriptHost(&control);
    int32_t value = 0;
    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.1+2", &value, true), 1);
    EXPECT_EQ(value, 3);
    // Only the first point belongs to the prefix, so the expression is 7.6.
    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.7.6", &value, true), 1);
    EXPECT_EQ(value, 8) << "CLng rounds";
    EXPECT_TRUE(reporter.events.empty());

    EXPECT_EQ(evaluator.EvaluateParameter("SCRIPT.1/0", &value, true), 0);
    ASSERT_EQ(reporter.events.size(), 1u);
    // rfind with position 0 tests whether the text starts with the prefix. The number and the
    // description come from the script engine and are left open.
    EXPECT_EQ(reporter.events[0].rfind("box:script ", 0), 0u) << reporter.events[0];
    EXPECT_EQ(control.Error().Number, 0);
}

TEST_F(EvaluatorTest, EvaluateCondition)
{
    struct Case
    {
        const char *text;
        int ok;
        int32_t truth;
        std::vector<std::string> events;
    };
    // A condition needs an operator: X and 5 are valid parameters but a syntax error here. The
    // result of any operator serves as truth, so A & B with 2 and 1 is false. An incalculable
    // result is reported by beep and box only, without status line or window.
    const Case cases[] = {
        {"A > B", 1, 1, {}},
        {"A & B", 1, 0, {}},
        {"A ^ B", 1, 1, {}},
        {"-A < B", 1, 1, {}},
        {"A == 2", 1, 1, {}},
        {"A > 3 AND B < 2", 0, 0, Loud("syntax A > 3 AND B < 2")},
        {"X", 0, 0, Loud("syntax X")},
        {"5", 0, 0, Loud("syntax 5")},
        {"Q > 1", 0, 0, Loud("undefined Q")},
        {"1 > Q", 0, 0, Loud("undefined Q")},
        {"P > Q", 0, 0, Loud("undefined P and Q")},
        {"A / 0", 0, 0, {"beep", "box:incalculable"}},
        {"-2147483648 / -1", 0, 0, {"beep", "box:incalculable"}},
    };
    for (const Case &c : cases) {
        reporter.events.clear();
        // 9 is neither true nor false, so a success that does not write the answer would fail the
        // comparison.
        int32_t truth = 9;
        EXPECT_EQ(evaluator.EvaluateCondition(c.text, &truth), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(truth, c.truth) << c.text;
        }
        EXPECT_EQ(reporter.events, c.events) << c.text;
    }
}

TEST(ParameterEvaluator, ExtractQuotedPart)
{
    struct Case
    {
        const char *text;
        int n;
        int result;
        const char *part;
        size_t open;
        size_t close;
    };
    // The result is n for a part that was found, 0 when no quote is left, and -1 when the part is
    // empty or not closed. open and close are the offsets of the quotes themselves: in "'A' x 'B'"
    // the second pair stands at 6 and 8.
    const Case cases[] = {
        {"Part 'N' done", 1, 1, "N", 5, 7}, {"Part 'N' done", 2, 0, "", 0, 0},
        {"'N' '' end", 1, 1, "N", 0, 2},    {"'N' '' end", 2, -1, "", 0, 0},
        {"'N' 'M", 2, -1, "", 0, 0},        {"''", 1, -1, "", 0, 0},
        {"no quotes", 1, 0, "", 0, 0},      {"'A' x 'B'", 2, 2, "B", 6, 8},
    };
    for (const Case &c : cases) {
        std::string part;
        size_t open = 99, close = 99;
        EXPECT_EQ(ParameterEvaluator::ExtractQuotedPart(c.text, c.n, part, &open, &close), c.result)
            << c.text << " #" << c.n;
        if (c.result > 0) {
            EXPECT_EQ(part, c.part);
            EXPECT_EQ(open, c.open);
            EXPECT_EQ(close, c.close);
        }
    }
}

TEST_F(EvaluatorTest, ExpandQuotedExpressions)
{
    // One more quoted name than the 80 that are replaced. Each 'B' gives 1, so 80 ones are
    // expected, and the last name is dropped together with the text after it.
    std::string many;
    for (int i = 0; i < 81; ++i)
        many += "'B'";
    struct Case
    {
        std::string text;
        std::string expanded;
    };
    // When an empty or unclosed part follows a replaced value, the output ends with that value: "a
    // 'N' b 'open" becomes "a 7". If nothing was replaced before it, the text is kept as it is.
    // Plain text is cut at 255 characters.
    const Case cases[] = {
        {"Part 'N' done", "Part 7 done"},
        {"a 'N' b", "a 7 b"},
        {"no quotes", "no quotes"},
        {"'N' '' end", "7"},
        {"a 'N' b 'open", "a 7"},
        {"'' rest", "'' rest"},
        {"'SPEED'", "40"},
        {"'-A' and 'SPEED'", "-2 and 40"},
        // Values longer than their names must not cut what came before.
        {"'K' x 'K' y", "1000 x 1000 y"},
        {"x 'K' y 'N' z", "x 1000 y 7 z"},
        {many + " rest", std::string(80, '1')},
        {std::string(300, 'x'), std::string(255, 'x')},
    };
    for (const Case &c : cases) {
        std::string out = "old";
        EXPECT_EQ(evaluator.ExpandQuotedExpressions(c.text, out), 1) << c.text;
        EXPECT_EQ(out, c.expanded) << c.text;
    }
    EXPECT_TRUE(reporter.events.empty());

    std::string out = "old";
    // An undefined name makes the whole expansion fail, and it is reported in the same way as a
    // failed parameter.
    EXPECT_EQ(evaluator.ExpandQuotedExpressions("a 'NOPE' b", out), 0);
    EXPECT_EQ(reporter.events, Quiet("undefined NOPE"));
}

// ---------------------------------------------------------------------------
// Language texts

TEST(FormatLanguageText, TakesOnlyArgumentsThatFit)
{
    struct Case
    {
        const char *format;
        std::vector<TextArgument> args;
        const char *out;
    };
    // The type of the argument decides how it is printed, not the letter after the percent sign,
    // so %s with 5 gives 5 and %n prints its number. Arguments are used in order: in "%d %s" the
    // only one goes to %d, and %s stays in the text. Small widths are kept, while a huge one is
    // ignored.
    const Case cases[] = {
        {"Undefined: %s", {"X"}, "Undefined: X"},
        {"%s and %s", {"P", "Q"}, "P and Q"},
        {"Error %d: %s", {13, "Bad"}, "Error 13: Bad"},
        {"%-4s|%3d", {"A", 5}, "A   |  5"},
        {"%ld %x", {7, -1}, "7 ffffffff"},
        {"100%% %s", {"A"}, "100% A"},
        // A slip in a text file must not read a missing or mistyped argument.
        {"%d %s", {"X"}, "X %s"},
        {"%s", {5}, "5"},
        {"%n %p", {1, 2}, "1 2"},
        {"%s", {}, "%s"},
        {"tail %", {"A"}, "tail %"},
        {"%99999s", {"A"}, "A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatLanguageText(c.format, c.args), c.out) << c.format;
}

// A script error box names the error's place when the error knows it; an
// error that knows none (a stopped JScript call) leaves out the last line of
// the text rather than show "Line 0:" or an empty "Source:". A text whose
// last line holds more than the place is shown whole.
TEST(FormatScriptError, LeavesOutAPlaceTheErrorDoesNotKnow)
{
    const char *kError1 = "Script error %d: %s\nSource: %s";
    const char *kError2 = "Script error %d: %s\nLine %d: %s";
    platform::ScriptError placed;
    placed.Number = 11;
    placed.Description = "Division by zero";
    placed.Line = 3;
    placed.Text = "R = a / 0";
    platform::ScriptError lineOnly = placed;
    lineOnly.Text.clear();
    platform::ScriptError nowhere;
    nowhere.Number = platform::kScriptStopped;
    nowhere.Description = "The script was stopped";
    struct Case
    {
        const char *format;
        platform::ScriptError error;
        // Tells whether the line number is passed as an argument before the text. It has to match
        // the format, since a format without a place for the line would otherwise print the number
        // as its source.
        bool withLine;
        const char *out;
    };
    // In the last two cases the line number stands outside a separate last line of the form "Line
    // %d: %s", so nothing is removed even though the error knows no place.
    const Case cases[] = {
        {kError2, placed, true, "Script error 11: Division by zero\nLine 3: R = a / 0"},
        {kError1, placed, false, "Script error 11: Division by zero\nSource: R = a / 0"},
        {kError2, lineOnly, true, "Script error 11: Division by zero\nLine 3: "},
        {kError1, lineOnly, false, "Script error 11: Division by zero"},
        {kError2, nowhere, true, "Script error -2147023673: The script was stopped"},
        {kError1, nowhere, false, "Script error -2147023673: The script was stopped"},
        // Texts of another shape are kept whole.
        {"Error %d: %s at line %d: %s", nowhere, true,
         "Error -2147023673: The script was stopped at line 0: "},
        {"Error %d\n%s (line %d)\n%s", nowhere, true,
         "Error -2147023673\nThe script was stopped (line 0)\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatScriptError(c.format, c.error, c.withLine), c.out) << c.format;
}

TEST(LanguageTexts, EvaluationMessagesExistWithTheirPlaceholders)
{
    // Declared before the service, so the folders are destroyed after it.
    testing_programs::TempFolders folders("vars");
    const auto service = folders.MakeService();
    ASSERT_TRUE(service->IsValid()) << service->FatalMessage();
    struct Case
    {
        const char *section;
        const char *key;
        const char *conversions;
    };
    // The conversions are listed in the order in which the evaluator's arguments arrive: Error1
    // takes the number, then the description and the source. The fake texts above cannot show a
    // key that is absent from the language files or has other placeholders.
    const Case cases[] = {
        {"ApplicationStrings", "SyntErr", "s"},
        {"ApplicationStrings", "UndefVar1", "s"},
        {"ApplicationStrings", "UndefVar2", "ss"},
        {"ApplicationStrings", "IncalcExpres", ""},
        {"Script", "Error1", "dss"},
        {"Script", "UnknownError", ""},
    };
    for (const Case &c : cases) {
        char text[512] = {};
        ASSERT_EQ(service->GetText(c.section, c.key, text, sizeof text), 1) << c.key;
        std::string conversions;
        for (const char *p = text; *p; ++p) {
            // Takes the one character after each percent sign and steps over it; a percent sign at
            // the very end is ignored. A width or a doubled percent sign would add its own
            // character and fail the comparison, so only plain placeholders pass.
            if (*p == '%' && p[1])
                conversions += *++p;
        }
        EXPECT_EQ(conversions, c.conversions) << c.key << ": " << text;
    }
}

} // namespace
