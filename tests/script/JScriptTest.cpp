#include "ScriptTestUtil.h"

#include "platform/script/ScriptControl.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

using platform::ScriptControl;
using platform::ScriptValue;

namespace {

// QJSEngine wants an application object, as the program has.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_script";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

struct Js : ::testing::Test
{
    static void SetUpTestSuite() { ensureApplication(); }

    Js() { EXPECT_TRUE(host.SetLanguage("JScript")); }

    std::string eval(const std::string &expression)
    {
        ScriptValue v;
        if (!host.Eval(expression, &v))
            return "error " + std::to_string(host.Error().Number);
        return describe(v);
    }

    ScriptControl host;
};

} // namespace

TEST_F(Js, Expressions)
{
    const struct
    {
        const char *input;
        const char *expected;
    } cases[] = {
        {"1+2", "I4:3"},
        {"1/2", "R8:0.5"},
        {"2147483647 + 1", "R8:2147483648"},
        {"-0", "R8:-0"},
        {"'a' + 1", "S:a1"},
        {"'caf\xe9'.toUpperCase()", "S:CAF\xc9"},
        {"'\\u20ac'", "S:\x80"},
        {"1 < 2", "B:True"},
        {"null", "Null"},
        {"undefined", "Empty"},
        {"({a: 1})", "Object"},
        {"[1, 2]", "Object"},
        {"var x = 4; x * x", "I4:16"},
        {"1 +", "error 1002"},
        {"noSuchName", "error 5009"},
        {"null.x", "error 5007"},
        {"new Array(-1)", "error 5029"},
        {"throw 5", "error 5022"},
        {"Math.nothing()", "error 5002"},
        {"var notCallable = 1; notCallable()", "error 5002"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.input), c.expected) << c.input;
}

TEST_F(Js, DatesComeBackAsDateValues)
{
    ScriptValue v;
    ASSERT_TRUE(host.Eval("new Date(2026, 2, 7, 15, 4, 5)", &v));
    ASSERT_EQ(v.type(), platform::ScriptType::Date);
    const platform::ScriptDateParts p = platform::dateParts(v.real());
    EXPECT_EQ(p.year, 2026);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 7);
    EXPECT_EQ(p.hour, 15);
    EXPECT_EQ(p.minute, 4);
    EXPECT_EQ(p.second, 5);
}

TEST_F(Js, ExceptionsFillTheErrorObject)
{
    EXPECT_FALSE(host.ExecuteStatement("var a = 1;\nvar b = a + missing;\nvar c = 3;"));
    EXPECT_EQ(host.Error().Number, 5009);
    EXPECT_EQ(host.Error().Description, "'missing' is undefined");
    EXPECT_EQ(host.Error().Line, 2);
    EXPECT_EQ(host.Error().Text, "var b = a + missing;");

    EXPECT_FALSE(host.ExecuteStatement("var ok = 1;\nfunction (\n"));
    EXPECT_EQ(host.Error().Number, 1002);
    EXPECT_EQ(host.Error().Line, 2);

    ASSERT_TRUE(host.Eval("1", nullptr));
    EXPECT_EQ(host.Error().Number, 0); // a good call leaves no error behind
}

TEST_F(Js, RunAddCodeAndReset)
{
    ASSERT_TRUE(host.AddCode("function F(a, b) { return a * 10 + b; }\n"
                             "var calls = 0;\nfunction G() { calls++; }"));
    ScriptValue v;
    ASSERT_TRUE(host.Run("F", {3, 5}, &v)) << host.Error().Description;
    EXPECT_EQ(describe(v), "I4:35");
    ASSERT_TRUE(host.ExecuteStatement("G()"));
    ASSERT_TRUE(host.Run("G", {}, &v));
    EXPECT_EQ(describe(v), "Empty");
    EXPECT_EQ(eval("calls"), "I4:2");
    ASSERT_TRUE(host.ExecuteStatement("function Boom() { throw new TypeError('bad'); }"));
    EXPECT_FALSE(host.Run("Boom", {}, &v));
    EXPECT_EQ(host.Error().Number, 5007);
    EXPECT_EQ(host.Error().Description, "bad");

    // The line of an error inside a procedure is that of the code that added it.
    ASSERT_TRUE(host.AddCode("function H(n) {\n  var k = 1;\n  return n.x.y;\n}"));
    ASSERT_TRUE(host.ExecuteStatement("var other = 2;"));
    EXPECT_FALSE(host.Run("H", {1}, &v));
    EXPECT_EQ(host.Error().Number, 5007);
    EXPECT_EQ(host.Error().Line, 3);
    EXPECT_EQ(host.Error().Text, "  return n.x.y;");

    // A function made without braces is named by its own code too: its error
    // shows no line of the code that called it.
    const char *const kBraceless[] = {"var Arrow = () =>\n  null.x;",
                                      "var Made = Function('return null.x;');",
                                      "var Evaled = eval('(0, function () { return null.x; })');"};
    for (const char *code : kBraceless) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(host.ExecuteStatement(code)) << host.Error().Description;
        const std::string name = std::string(code).substr(4, std::string(code).find(' ', 4) - 4);
        EXPECT_FALSE(host.Eval("0 +\n" + name + "()", nullptr));
        EXPECT_EQ(host.Error().Number, 5007);
        EXPECT_NE(host.Error().Text, name + "()");
    }
    EXPECT_FALSE(host.Eval("1 +\n  missing", nullptr));
    EXPECT_EQ(host.Error().Line, 2);
    EXPECT_EQ(host.Error().Text, "  missing");

    ASSERT_TRUE(host.ExecuteStatement("function Pitch() { throw 7; }"));
    EXPECT_FALSE(host.Run("Pitch", {}, &v));
    EXPECT_EQ(host.Error().Number, 5022);

    ASSERT_TRUE(host.SetLanguage("JSCRIPT")); // same language: code kept
    EXPECT_EQ(eval("F(1, 2)"), "I4:12");

    host.Reset();
    EXPECT_FALSE(host.Run("F", {3, 5}, &v));
    EXPECT_EQ(host.Error().Number, 5009);
    EXPECT_EQ(eval("typeof calls"), "S:undefined");
}

// An error names the place in the script's own code where the engine finds
// it, or no place where that lies in no line of the script's: the engine's
// "line 1" for a stack found full is no line of the script's either, and
// the place is the call that filled it.
TEST_F(Js, AnErrorNamesItsPlaceInTheScriptsOwnCodeOrNone)
{
    ASSERT_TRUE(host.AddCode("var n = 0;\r\n"
                             "function R(n) {\r\n"
                             "  return R(n + 1) + 1;\r\n"
                             "}\r\n"
                             "function Made() {\r\n"
                             "  var f = new Function('a', '\\n\\nreturn zz + a;');\r\n"
                             "  return f(1);\r\n"
                             "}\r\n"
                             "function Evaled() {\r\n"
                             "  return eval('0 +\\n\\n zz');\r\n"
                             "}\r\n"
                             "var MadeR = new Function('n', 'return MadeR(n + 1) + 1;');\r\n"));
    const struct
    {
        const char *procedure;
        int32_t number;
        int32_t line;
        const char *text;
    } cases[] = {
        {"R", 5029, 3, "  return R(n + 1) + 1;"},
        {"Made", 5009, 0, ""},
        {"Evaled", 5009, 0, ""},
        {"MadeR", 5029, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.procedure);
        ScriptValue v;
        EXPECT_FALSE(host.Run(c.procedure, {1}, &v));
        EXPECT_EQ(host.Error().Number, c.number) << host.Error().Description;
        EXPECT_EQ(host.Error().Line, c.line);
        EXPECT_EQ(host.Error().Text, c.text);
    }
    // So too in code run by itself.
    EXPECT_FALSE(host.ExecuteStatement("var m = 1;\nfunction S(n) {\n  return S(n) + m;\n}\nS(m);"));
    EXPECT_EQ(host.Error().Number, 5029);
    EXPECT_EQ(host.Error().Line, 3);
    EXPECT_EQ(host.Error().Text, "  return S(n) + m;");
    EXPECT_FALSE(host.ExecuteStatement("var m = 1;\nMadeR(m);"));
    EXPECT_EQ(host.Error().Number, 5029);
    EXPECT_EQ(host.Error().Line, 0);
}

TEST_F(Js, ARunawayLoopStopsAtTheTimeout)
{
    host.SetTimeout(100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.ExecuteStatement("while (true) {}"));
    EXPECT_EQ(host.Error().Number, platform::kScriptTimedOut);
    ASSERT_TRUE(host.AddCode("function spin() { for (;;) {} }"));
    ScriptValue v;
    EXPECT_FALSE(host.Run("spin", {}, &v));
    EXPECT_EQ(host.Error().Number, platform::kScriptTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(eval("1 + 1"), "I4:2");
}

// Calls in quick succession cross to the script thread and back while each
// side spins for the other; a long call between them, and an error, must not
// leave an answer or a wake-up behind for the wrong call.
TEST_F(Js, ARunOfCallsGetsEachItsOwnAnswer)
{
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 500; ++i) {
            ScriptValue v;
            ASSERT_TRUE(host.Eval(std::to_string(i) + " * 2", &v)) << i;
            ASSERT_EQ(v.integer(), i * 2);
        }
        EXPECT_EQ(eval("missing"), "error 5009");
        EXPECT_EQ(eval("var t = Date.now(); while (Date.now() - t < 80) {} 5"), "I4:5");
    }
}

// The watchdog only starts with the first time-out and is off again when the
// time-out is 0: a deadline left from an earlier evaluation stops nothing.
TEST_F(Js, TheTimeoutCanBeSwitchedOnAndOff)
{
    EXPECT_EQ(eval("2 * 3"), "I4:6"); // no time-out yet
    // Generous: a loaded machine under a sanitizer is slow to start a thread.
    host.SetTimeout(1000);
    EXPECT_EQ(eval("1 + 1"), "I4:2");
    host.SetTimeout(0);
    // Longer than the old time-out, and allowed to finish.
    EXPECT_EQ(eval("var t0 = Date.now(); while (Date.now() - t0 < 1200) {} 7"), "I4:7");
    host.SetTimeout(100);
    EXPECT_FALSE(host.ExecuteStatement("while (true) {}"));
    EXPECT_EQ(host.Error().Number, platform::kScriptTimedOut);
    host.SetTimeout(0);
    EXPECT_EQ(eval("var t1 = Date.now(); while (Date.now() - t1 < 200) {} 8"), "I4:8");
}

// A run of calls with a time-out, each in time, sets no timer of its own:
// the watchdog sleeps for the earliest deadline. A call with a shorter
// time-out than the one it sleeps for, or one that runs past its own, is
// stopped at its own deadline all the same.
TEST_F(Js, EachCallIsStoppedAtItsOwnDeadline)
{
    host.SetTimeout(600000);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(eval(std::to_string(i) + " + 1"), "I4:" + std::to_string(i + 1));
    const auto start = std::chrono::steady_clock::now();
    host.SetTimeout(100);
    EXPECT_FALSE(host.ExecuteStatement("while (true) {}"));
    EXPECT_EQ(host.Error().Number, platform::kScriptTimedOut);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(eval(std::to_string(i) + " * 3"), "I4:" + std::to_string(i * 3));
    EXPECT_FALSE(host.ExecuteStatement("for (;;) {}"));
    EXPECT_EQ(host.Error().Number, platform::kScriptTimedOut);
    // Far below the first time-out: the watchdog did not sleep through.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(eval("1 + 1"), "I4:2");
}

TEST(ScriptHost, LanguageChoice)
{
    ensureApplication();
    ScriptControl host;
    ScriptValue v;
    EXPECT_EQ(host.Language(), "");
    EXPECT_FALSE(host.Eval("1", &v));
    EXPECT_EQ(host.Error().Number, platform::kScriptNoLanguage);

    EXPECT_FALSE(host.SetLanguage("Python"));
    EXPECT_TRUE(host.SetLanguage("jscript"));
    EXPECT_EQ(host.Language(), "jscript");
    ASSERT_TRUE(host.ExecuteStatement("var kept = 1;"));

    // A script computation in VBScript while JScript is chosen: the switch
    // there and back drops what the JScript code had defined.
    ASSERT_TRUE(host.SetLanguage("VBScript"));
    ASSERT_TRUE(host.Eval("CLng(21*2)", &v));
    EXPECT_EQ(describe(v), "I4:42");
    ASSERT_TRUE(host.SetLanguage("JScript"));
    EXPECT_EQ(host.Language(), "JScript");
    ASSERT_TRUE(host.Eval("typeof kept", &v));
    EXPECT_EQ(describe(v), "S:undefined");

    EXPECT_TRUE(host.SetLanguage(""));
    EXPECT_FALSE(host.ExecuteStatement("x = 1"));
    EXPECT_EQ(host.Error().Number, platform::kScriptNoLanguage);
}
