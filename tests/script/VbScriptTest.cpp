/*
 * Runs VBScript code through a script control and compares what comes back with short expected
 * texts. An expression goes through Eval and describe(), so the text fixes the subtype as well as
 * the value; a failing one becomes its error number. Statements are judged by success, by error
 * number and line, or by a variable read back afterwards. Code and variables stay in the control
 * between calls, so the order of calls within a test matters; the Scripts and ScriptErrors tables
 * therefore take a new control for each row.
 */
#include "ScriptTestUtil.h"

#include "platform/script/ScriptControl.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::ScriptControl;
using platform::ScriptValue;

namespace {

// GoogleTest builds a new fixture object for each test, so what a test leaves in host lasts to the
// end of that test and does not reach the next one.
struct Vb : ::testing::Test
{
    // EXPECT, because GoogleTest's ASSERT macros cannot be used in a constructor. A failure here
    // is recorded and the test body still runs.
    Vb() { EXPECT_TRUE(host.SetLanguage("VBScript")); }

    // "I4:42" or "error 13"
    std::string eval(const std::string &expression)
    {
        ScriptValue v;
        if (!host.Eval(expression, &v))
            return "error " + std::to_string(host.Error().Number);
        return describe(v);
    }
    std::string exec(const std::string &code)
    {
        if (!host.ExecuteStatement(code))
            return "error " + std::to_string(host.Error().Number) + " line "
                   + std::to_string(host.Error().Line);
        return "ok";
    }

    ScriptControl host;
};

// The input is an expression or statements, depending on the table; expected is in the form that
// the table's own loop builds, with or without a line number.
struct Case
{
    const char *input;
    const char *expected;
};

} // namespace

TEST_F(Vb, Expressions)
{
    const Case cases[] = {
        // the interpreter's own uses: SCRIPT.1+2 and a computed CLng
        {"1+2", "I2:3"},
        {"CLng(1+2)", "I4:3"},
        {"CLng(21*2)", "I4:42"},
        // precedence
        {"1 + 2 * 3", "I2:7"},
        {"(1 + 2) * 3", "I2:9"},
        {"10 - 2 - 3", "I2:5"},
        {"2 ^ 3 ^ 2", "R8:64"},
        {"-2 ^ 2", "R8:-4"},
        {"2 ^ -1", "R8:0.5"},
        {"7 \\ 2 * 2", "I2:1"},
        {"2 * 3 Mod 4", "I2:2"},
        {"5 Mod 3 + 1", "I2:3"},
        {"1 + 2 & 3", "S:33"},
        {"Not 1 = 2", "B:True"},
        {"1 < 2 And 3 > 2", "B:True"},
        {"True Or False And False", "B:True"},
        // arithmetic and its types
        {"1 / 2", "R8:0.5"},
        {"32767 + 1", "I4:32768"},
        {"2147483647 + 1", "R8:2147483648"},
        {"-7 \\ 2", "I2:-3"},
        {"7.5 \\ 2", "I4:4"},
        {"-7 Mod 3", "I2:-1"},
        {"\"3\" + 4", "R8:7"},
        {"\"a\" + \"b\"", "S:ab"},
        {"\"3\" & 4", "S:34"},
        {"Empty + 1", "I2:1"},
        {"Null + 1", "Null"},
        {"Null & \"a\"", "S:a"},
        {"&HFF", "I2:255"},
        {"&HFFFF", "I2:-1"},
        {"1.5E+3", "R8:1500"},
        // logic is bitwise on numbers, Boolean on Booleans
        {"Not 0", "I2:-1"},
        {"5 And 3", "I2:1"},
        {"5 Or 3", "I2:7"},
        {"5 Xor 3", "I2:6"},
        {"True Eqv False", "B:False"},
        {"False Imp True", "B:True"},
        {"True Imp False", "B:False"},
        {"Null And False", "B:False"},
        {"Null Or True", "B:True"},
        // comparisons
        {"\"abc\" < \"abd\"", "B:True"},
        {"\"a\" = \"A\"", "B:False"},
        {"10 < \"9\"", "B:True"},
        {"Empty = 0", "B:True"},
        {"Null = 1", "Null"},
        // conversions: CLng rounds half to even
        {"CLng(2.5)", "I4:2"},
        {"CLng(3.5)", "I4:4"},
        {"CLng(-2.5)", "I4:-2"},
        {"CLng(\"12\")", "I4:12"},
        {"CLng(\"&H10\")", "I4:16"},
        {"CLng(True)", "I4:-1"},
        {"CLng(2147483647.4)", "I4:2147483647"},
        {"CLng(-2147483648.5)", "I4:-2147483648"},
        {"CInt(-32768)", "I2:-32768"},
        {"CDbl(\"1.25\")", "R8:1.25"},
        {"CBool(\"true\")", "B:True"},
        {"CBool(0)", "B:False"},
        {"CStr(0.1 + 0.2)", "S:0.3"},
        {"CStr(1 / 3)", "S:0.333333333333333"},
        {"CStr(1E+20)", "S:1E+20"},
        {"CStr(True)", "S:True"},
        // math
        {"Int(-2.5)", "R8:-3"},
        {"Fix(-2.5)", "R8:-2"},
        {"Int(7)", "I2:7"},
        {"Abs(-3)", "I2:3"},
        {"Abs(-32768)", "I4:32768"},
        {"Sgn(-7.5)", "I2:-1"},
        {"Sqr(16)", "R8:4"},
        {"Round(2.5)", "R8:2"},
        {"Round(3.5)", "R8:4"},
        {"Round(3.14159, 2)", "R8:3.14"},
        {"CLng(Exp(0) + Log(Exp(2)) + Sin(0) + Cos(0) + Tan(0) + Atn(0))", "I4:4"},
        {"Rnd() < 1 And Rnd() >= 0", "B:True"},
        {"Rnd(-1) * 2 - Rnd(-1) * 2", "R4:0"},         // Single with Integer
        {"Rnd(-1) * 32768 - Rnd(-1) * 32768", "R8:0"}, // Single with Long
        // texts
        {"Len(\"hello\")", "I4:5"},
        {"Len(123)", "I4:3"},
        {"Len(Null)", "Null"},
        {"Left(\"hello\", 2)", "S:he"},
        {"Right(\"hello\", 3)", "S:llo"},
        {"Right(\"hi\", 5)", "S:hi"},
        {"Mid(\"hello\", 2, 3)", "S:ell"},
        {"Mid(\"hello\", 4)", "S:lo"},
        {"Mid(\"hello\", 9)", "S:"},
        {"InStr(\"hello\", \"l\")", "I4:3"},
        {"InStr(4, \"hello\", \"l\")", "I4:4"},
        {"InStr(1, \"Hello\", \"h\", 1)", "I4:1"},
        {"InStr(\"Hello\", \"h\")", "I4:0"},
        {"UCase(\"abc\xe9\")", "S:ABC\xc9"},
        {"LCase(\"ABC\")", "S:abc"},
        {"Trim(\"  a b  \")", "S:a b"},
        {"Chr(65)", "S:A"},
        {"Asc(\"A\")", "I2:65"},
        {"Replace(\"a-b-c\", \"-\", \"+\")", "S:a+b+c"},
        {"Replace(\"a-b-c\", \"-\", \"\", 1, 1)", "S:ab-c"},
        {"Replace(\"aXbx\", \"x\", \"_\", 1, -1, vbTextCompare)", "S:a_b_"},
        {"Space(3)", "S:   "},
        {"String(3, \"xy\")", "S:xxx"},
        {"String(2, 65)", "S:AA"},
        {"String(3, 321)", "S:AAA"},
        {"StrComp(\"a\", \"B\", 1)", "I2:-1"},
        {"StrComp(\"b\", \"a\")", "I2:1"},
        {"\"a\" & vbCrLf", "S:a\r\n"},
        // tests and clocks
        {"IsNumeric(\"12.5\")", "B:True"},
        {"IsNumeric(\"abc\")", "B:False"},
        {"IsEmpty(neverSet)", "B:True"},
        {"Now > 40000", "B:True"},
        {"Timer >= 0", "B:True"},
        {"UBound(Array(1, 2, 3))", "I4:2"},
    };
    // The rows share host, and no row assigns a variable, so neverSet is still Empty when its row
    // comes. A failing row does not keep the later ones from running.
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.input), c.expected) << c.input;
}

// Rounding comes before the range check: CLng(2147483647.5) rounds half to even, to 2147483648,
// and overflows, while 2147483647.4 in the table above still fits. An unknown name is a variable
// without a value, so NoSuchFunction(1) is a type mismatch (13) and not a missing procedure.
TEST_F(Vb, ExpressionErrors)
{
    // Dividing by zero is error 11, but 0 / 0 is an overflow (6). The smallest Long divided by -1
    // would be 2147483648, one more than a Long holds, so it must end as error 6 too. The numbers
    // above 1000 are syntax errors, found before anything is evaluated.
    const Case cases[] = {
        {"CLng(2147483647.5)", "error 6"},
        {"CLng(-2147483649)", "error 6"},
        {"CInt(32767.5)", "error 6"},
        {"CLng(\"abc\")", "error 13"},
        {"CLng(Null)", "error 94"},
        {"\"a\" + 4", "error 13"},
        {"\"a\" * 2", "error 13"},
        {"1 / 0", "error 11"},
        {"0 / 0", "error 6"},
        {"5 Mod 0", "error 11"},
        {"5 \\ 0", "error 11"},
        {"CLng(-2147483648) \\ -1", "error 6"},
        {"10 ^ 400", "error 6"},
        {"Sqr(-1)", "error 5"},
        {"Log(0)", "error 5"},
        {"Exp(1000)", "error 6"},
        {"Mid(\"abc\", 0)", "error 5"},
        {"Left(\"abc\", -1)", "error 5"},
        {"Chr(256)", "error 5"},
        {"Asc(\"\")", "error 5"},
        {"Space(-1)", "error 5"},
        {"Len()", "error 450"},
        {"Left(\"a\")", "error 450"},
        {"UBound(1)", "error 13"},
        {"NoSuchFunction(1)", "error 13"},
        {"1 +", "error 1023"},
        {"(1 + 2", "error 1006"},
        {"1 2", "error 1025"},
        {"\"open", "error 1033"},
        {"1 # 2", "error 1032"},
        {"Then", "error 1023"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.input), c.expected) << c.input;
}

TEST_F(Vb, ErrorObjectCarriesDescriptionLineAndText)
{
    // The value is beyond the Long range, so there is no result to store and null is passed for
    // it. The description names the function that failed.
    EXPECT_FALSE(host.Eval("CLng(99999999999)", nullptr));
    EXPECT_EQ(host.Error().Number, 6);
    EXPECT_EQ(host.Error().Description, "Overflow: 'CLng'");
    EXPECT_EQ(host.Error().Line, 1);
    EXPECT_EQ(host.Error().Text, "CLng(99999999999)");

    // The second line fails because "a" is no number. Text holds that source line without its line
    // break, and z is never assigned.
    EXPECT_FALSE(host.ExecuteStatement("x = 1\r\ny = \"a\" * 2\r\nz = 3"));
    EXPECT_EQ(host.Error().Number, 13);
    EXPECT_EQ(host.Error().Description, "Type mismatch");
    EXPECT_EQ(host.Error().Line, 2);
    EXPECT_EQ(host.Error().Text, "y = \"a\" * 2");
    EXPECT_EQ(eval("z"), "Empty"); // the run stopped at the error

    EXPECT_FALSE(host.ExecuteStatement("a = 1\nIf a Then\n  b = (1 +\nEnd If"));
    EXPECT_EQ(host.Error().Number, 1023);
    EXPECT_EQ(host.Error().Description, "Expected expression");
    EXPECT_EQ(host.Error().Line, 3);
    EXPECT_EQ(host.Error().Text, "  b = (1 +");
    EXPECT_EQ(eval("a"), "Empty"); // a syntax error runs nothing

    host.Error().Clear();
    EXPECT_EQ(host.Error().Number, 0);
    EXPECT_TRUE(host.Error().Description.empty());
    EXPECT_EQ(host.Error().Line, 0);
}

// A row runs its code and then reads the outcome with an expression. Some results rest on fine
// rules: For from 0 to 1 by 0.25 makes five passes, both ends included; Exit Do inside a While
// leaves the Do loop around it, so n = 1 is never reached; a Null condition counts as false.
TEST_F(Vb, Scripts)
{
    // Arguments go by reference unless ByVal is given: Inc x, y changes x to 2 and leaves y at 1,
    // hence "21". Brackets around a lone argument pass a temporary, so Inc (x) changes nothing and
    // only Call Inc(x) raises x to 2. Assigning an array copies it, so b(0) = 99 leaves a(0) at 1.
    // An error in Bad, which has no handler of its own, leaves Bad at once and resumes after the
    // call, giving "after 11".
    const struct
    {
        const char *code;
        // Evaluated in the same control once the code has run, so it can read the code's variables
        // and call its procedures, as Fact(10) does.
        const char *expression;
        const char *expected;
    } cases[] = {
        {"s = 0\nFor i = 1 To 10\n  s = s + i\nNext", "s", "I2:55"},
        {"s = \"\"\nFor i = 5 To 1 Step -2\n  s = s & i\nNext i", "s", "S:531"},
        {"s = 0\nFor i = 0 To 1 Step 0.25\n  s = s + 1\nNext", "s", "I2:5"},
        {"n = 0\nFor i = 3 To 1\n  n = n + 1\nNext", "n", "I2:0"},
        {"t = 0\nFor Each v In Array(1, 2, 3)\n  t = t + v\nNext", "t", "I2:6"},
        {"n = 0\nDo While n < 5\n  n = n + 1\nLoop", "n", "I2:5"},
        {"n = 0\nDo Until n >= 3\n  n = n + 1\nLoop", "n", "I2:3"},
        {"n = 10\nDo\n  n = n + 1\nLoop While n < 5", "n", "I2:11"},
        {"n = 0\nDo\n  n = n + 1\nLoop Until n = 4", "n", "I2:4"},
        {"n = 0\nWhile n < 7\n  n = n + 2\nWend", "n", "I2:8"},
        {"n = 0\nDo\n  n = n + 1\n  If n = 6 Then Exit Do\nLoop", "n", "I2:6"},
        {"For i = 1 To 10\n  If i = 4 Then Exit For\nNext", "i", "I2:4"},
        {"n = 0\nDo\n  While True\n    Exit Do\n  Wend\n  n = 1\nLoop", "n", "I2:0"},
        {"x = 5\nIf x > 10 Then\n r = 1\nElseIf x > 3 Then\n r = 2\nElse\n r = 3\nEnd If", "r",
         "I2:2"},
        {"x = 1\nIf x = 2 Then r = \"a\" Else r = \"b\": q = 1", "r & q", "S:b1"},
        {"If Null Then r = 1 Else r = 2", "r", "I2:2"},
        {"Select Case 3\nCase 1, 2\n  r = \"low\"\nCase 3\n  r = \"three\"\n"
         "Case Else\n  r = \"other\"\nEnd Select",
         "r", "S:three"},
        {"Select Case \"z\"\nCase \"a\"\n  r = 1\nCase Else\n  r = 2\nEnd Select", "r", "I2:2"},
        {"Function Fact(n)\n  If n <= 1 Then\n    Fact = 1\n  Else\n    Fact = n * Fact(n - 1)\n"
         "  End If\nEnd Function",
         "Fact(10)", "I4:3628800"},
        {"Function First(a)\n  For Each v In a\n    First = v\n    Exit Function\n  Next\n"
         "  First = -1\nEnd Function",
         "First(Array(7, 8))", "I2:7"},
        {"Sub Inc(ByRef a, ByVal b)\n  a = a + 1\n  b = b + 1\nEnd Sub\nx = 1: y = 1\nInc x, y",
         "x & y", "S:21"},
        {"Sub Inc(a)\n  a = a + 1\nEnd Sub\nx = 1\nInc (x)\nCall Inc(x)", "x", "I2:2"},
        {"Sub Twice(a)\n  a = a * 2\nEnd Sub\nDim v(2)\nv(1) = 4\nTwice v(1)", "v(1)", "I2:8"},
        {"Sub Grow(a)\n  a = a + 1\nEnd Sub\nGrow fresh", "fresh", "I2:1"},
        {"Dim a(2, 3)\na(2, 3) = \"x\"\nr = UBound(a, 2) & a(2, 3)", "r", "S:3x"},
        {"Dim a()\nReDim a(2)\na(0) = 5\nReDim Preserve a(4)\nr = a(0) & \"/\" & UBound(a)", "r",
         "S:5/4"},
        {"ReDim a(1)\na(1) = 9\nReDim a(3)", "IsEmpty(a(1))", "B:True"},
        {"a = Array(1, 2)\nb = a\nb(0) = 99", "a(0)", "I2:1"},
        {"Const K = 6, L = \"t\"\nr = K * 7 & L", "r", "S:42t"},
        {"Const M = -5, T = True\nr = M & T", "r", "S:-5True"},
        {"n = 3\nReDim a(n + 1)\nr = UBound(a)", "r", "I4:4"},
        {"On Error Resume Next\nx = 1 / 0\nn = Err.Number\nErr.Clear\nm = Err.Number",
         "n & \"/\" & m", "S:11/0"},
        {"On Error Resume Next\nErr.Raise 1234, \"src\", \"custom\"\nd = Err.Description",
         "d & Err.Number & Err.Source", "S:custom1234src"},
        {"Sub Bad()\n  x = 1 / 0\n  r = \"not here\"\nEnd Sub\nOn Error Resume Next\nBad\n"
         "r = \"after \" & Err",
         "r", "S:after 11"},
        {"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nn = Err.Number", "n", "I4:0"},
        {"x = 1 ' a comment\nRem another\ny = x + _\n  2", "y", "I2:3"},
        {"public p\nprivate q\np = 1: q = 2", "p + q", "I2:3"},
    };
    for (const auto &c : cases) {
        // Rows reuse names such as n, r and a, and the Grow row needs a variable that was never
        // set; a control shared by the rows would carry old values into later ones.
        ScriptControl fresh;
        ASSERT_TRUE(fresh.SetLanguage("VBScript"));
        // ASSERT ends the whole test at the first row whose code fails, as its expression would
        // then have nothing meaningful to read.
        ASSERT_TRUE(fresh.ExecuteStatement(c.code))
            << c.code << "\n-> " << fresh.Error().Number << " " << fresh.Error().Description
            << " line " << fresh.Error().Line;
        ScriptValue v;
        ASSERT_TRUE(fresh.Eval(c.expression, &v)) << c.code << "\n" << fresh.Error().Description;
        EXPECT_EQ(describe(v), c.expected) << c.code;
    }
}

TEST_F(Vb, ScriptErrors)
{
    // Several rows check limits: endless recursion ends as error 28, and a text that doubles on
    // each pass, or a huge ReDim, as error 7. ReDim of an array while one of its elements is
    // passed by reference is refused with 10, as the parameter still refers to that element. Dim
    // takes only literal bounds, so even Dim a(2 + 1) is a syntax error, while ReDim accepts an
    // expression.
    const Case cases[] = {
        {"Const K = 5\nK = 6", "error 501 line 2"},
        {"Option Explicit\nDim a\na = 1\nb = 2", "error 500 line 4"},
        {"Option Explicit\nx = y", "error 500 line 2"},
        {"Dim a(2)\na(3) = 1", "error 9 line 2"},
        {"Dim a(2)\nx = a(1, 1)", "error 9 line 2"},
        {"x = 5\nx(1) = 2", "error 13 line 2"},
        {"Sub Bad()\n  x = 1 / 0\nEnd Sub\nBad", "error 11 line 2"},
        {"Sub S(a, b)\nEnd Sub\nS 1", "error 450 line 3"},
        {"Function R(n)\n  R = R(n + 1)\nEnd Function\nx = R(1)", "error 28 line 2"},
        {"Dim a(3)\nSub S(v)\n  ReDim a(5)\nEnd Sub\nS a(1)", "error 10 line 3"},
        {"For Each v In 5\nNext", "error 451 line 1"},
        {"x = Err.Bogus", "error 438 line 1"},
        {"Err.Raise 6", "error 6 line 1"},
        {"ReDim a(100000000)", "error 7 line 1"},
        {"s = \"xxxxxxxx\"\nDo\n  s = s & s\nLoop", "error 7 line 3"},
        {"If x Then\n y = 1\n", "error 1014 line 3"},
        {"For i = 1 To 3\n x = 1", "error 1020 line 2"},
        {"Do\n x = 1", "error 1019 line 2"},
        {"While x\n x = 1", "error 1018 line 2"},
        {"If x\n y = 1\nEnd If", "error 1017 line 1"},
        {"For i = 1 3\nNext", "error 1013 line 1"},
        {"Select x\nEnd Select", "error 1021 line 1"},
        {"Next", "error 1055 line 1"},
        {"Loop", "error 1038 line 1"},
        {"x = 1\nExit For", "error 1039 line 2"},
        {"Sub A(x)\nEnd Sub\nSub A(y)\nEnd Sub", "error 1041 line 3"},
        {"Sub F(a, b)\nEnd Sub\nF(1, 2)", "error 1044 line 3"},
        {"Sub F\n  x = 1\nEnd Function", "error 1016 line 3"},
        {"Dim 5", "error 1010 line 1"},
        {"If x Then\nElse\nElse\nEnd If", "error 1014 line 3"},
        {"x = 1\nOption Explicit", "error 1042 line 2"},
        {"On Error GoTo Handler", "error 1002 line 1"},
        {"Const K = 1\nConst K = 2", "error 1041 line 2"},
        {"Const K = 2 * 3", "error 1025 line 1"},
        {"x = 1\nConst K = x", "error 1045 line 2"},
        {"n = 3\nDim a(n)", "error 1026 line 2"},
        {"Dim a(2 + 1)", "error 1026 line 1"},
        {"Dim a, b\nDim b", "error 1041 line 2"},
        {"Sub S(a)\n  Dim a\nEnd Sub", "error 1041 line 2"},
        {"x = 1\nMisspelt 1, 2", "error 13 line 2"},
        {"Misspelt", "error 13 line 1"},
        {"Option Explicit\nMisspelt", "error 500 line 2"},
    };
    for (const Case &c : cases) {
        // A new control for each row: constants and procedures left by one row could otherwise
        // turn the next row's error into another.
        ScriptControl fresh;
        ASSERT_TRUE(fresh.SetLanguage("VBScript"));
        // Stays "ok" if the code succeeds, so a row whose error fails to appear shows up as a
        // plain mismatch.
        std::string got = "ok";
        if (!fresh.ExecuteStatement(c.input))
            got = "error " + std::to_string(fresh.Error().Number) + " line "
                  + std::to_string(fresh.Error().Line);
        EXPECT_EQ(got, c.expected) << c.input << "\n" << fresh.Error().Description;
    }
}

// Each piece of code keeps its own Option Explicit, as the statements that
// the program sends later are written without one.
TEST_F(Vb, OptionExplicitBindsOnlyItsOwnCode)
{
    ASSERT_TRUE(host.AddCode("Option Explicit\nDim total\ntotal = 1\n"
                             "Function Add(n)\n  Add = total + n + missing\nEnd Function"));
    // The name later is not declared anywhere, yet the assignment works, and total from the added
    // code is visible here.
    EXPECT_EQ(exec("later = total + 1"), "ok");
    EXPECT_EQ(eval("later"), "I2:2");
    EXPECT_EQ(eval("Add(1)"), "error 500");
    EXPECT_EQ(host.Error().Line, 5);
    EXPECT_EQ(exec("Dim n\nn = 1"), "ok"); // a Dim in other code is no redefinition
}

// Arguments given to Run arrive as Long, so F(3, 5) = 3 * 10 + 5 comes back as I4:35, where the
// same sum on small literals in a script would be an Integer.
TEST_F(Vb, RunCallsAProcedureWithIntegerArguments)
{
    ASSERT_TRUE(host.AddCode("Function F(a, b)\r\n  F = a * 10 + b\r\nEnd Function\r\n"
                             "Sub G()\r\n  called = called + 1\r\nEnd Sub\r\n"
                             "Sub Change(a)\r\n  a = 0\r\nEnd Sub\r\n"
                             "Function Inverse(n)\r\n  Inverse = 1 / n\r\nEnd Function\r\n"
                             "Dim called")); // else G's would be a local of G
    ScriptValue v;
    ASSERT_TRUE(host.Run("F", {3, 5}, &v)) << host.Error().Description;
    EXPECT_EQ(describe(v), "I4:35");
    // Procedure names ignore case. The result is -1 * 10 + 2 = -8.
    ASSERT_TRUE(host.Run("f", {-1, 2}, &v));
    EXPECT_EQ(describe(v), "I4:-8");
    ASSERT_TRUE(host.Run("Change", {4}, &v)); // ByRef to a temporary is harmless
    EXPECT_EQ(describe(v), "Empty");

    ASSERT_TRUE(host.ExecuteStatement("G"));
    ASSERT_TRUE(host.ExecuteStatement("G"));
    EXPECT_EQ(eval("called"), "I2:2");

    // One argument where F takes two gives 450. A procedure that does not exist gives 35 through
    // Run, unlike the 13 that a script gets for calling an unknown name.
    EXPECT_FALSE(host.Run("F", {1}, &v));
    EXPECT_EQ(host.Error().Number, 450);
    EXPECT_FALSE(host.Run("Missing", {1}, &v));
    EXPECT_EQ(host.Error().Number, 35);
    // An error inside the procedure names its line in the added code.
    EXPECT_FALSE(host.Run("Inverse", {0}, &v));
    EXPECT_EQ(host.Error().Number, 11);
    EXPECT_EQ(host.Error().Line, 11);
    EXPECT_EQ(host.Error().Text, "  Inverse = 1 / n");
}

TEST_F(Vb, CodeStaysUntilReset)
{
    // AddCode also runs the statements outside procedures, so counter is 7 at once and Twice gives
    // 14; after the next statement it is 8, and Twice gives 16.
    ASSERT_TRUE(host.AddCode("Function Twice(n)\n  Twice = n * 2\nEnd Function\ncounter = 7"));
    EXPECT_EQ(eval("Twice(counter)"), "I2:14");
    ASSERT_TRUE(host.ExecuteStatement("counter = counter + 1"));
    EXPECT_EQ(eval("Twice(counter)"), "I2:16");
    // Choosing the same language again keeps the code; a later AddCode
    // replaces a procedure of the same name.
    ASSERT_TRUE(host.SetLanguage("vbscript"));
    // The new body gives 1 + 1 + 1 = 3 where the old one would give 2, so the result tells which
    // one ran.
    ASSERT_TRUE(host.AddCode("Function Twice(n)\n  Twice = n + n + 1\nEnd Function"));
    EXPECT_EQ(eval("Twice(1)"), "I2:3");
    // A procedure added later takes its name over from a variable.
    ASSERT_TRUE(host.ExecuteStatement("Bump = 5"));
    ASSERT_TRUE(host.AddCode("Sub Bump()\n  counter = 100\nEnd Sub"));
    ASSERT_TRUE(host.ExecuteStatement("Bump"));
    EXPECT_EQ(eval("counter"), "I2:100");

    // Reset drops procedures and variables but keeps the language: the expressions after it are
    // evaluated as VBScript without another SetLanguage. Twice is then an unknown name, hence
    // error 13.
    host.Reset();
    EXPECT_EQ(host.Error().Number, 0);
    EXPECT_EQ(eval("Twice(1)"), "error 13");
    EXPECT_EQ(eval("IsEmpty(counter)"), "B:True");
}

// The time-out must reach loops of different kinds: one with an empty body, one inside a
// procedure, and a For whose step of 0 never brings i nearer to 10. On Error Resume Next skips the
// division error on each pass but must not swallow the time-out, or the second loop would never
// end.
TEST_F(Vb, ARunawayLoopStopsAtTheTimeout)
{
    const char *const loops[] = {
        "Do\nLoop",
        "On Error Resume Next\nDo\n  x = 1 / 0\nLoop",
        "Sub Spin()\n  While True\n  Wend\nEnd Sub\nSpin",
        "For i = 1 To 10 Step 0\nNext",
    };
    // Set once, it holds for each of the runs below; the time is counted anew for each, or the
    // last evaluation would fail too.
    host.SetTimeout(100);
    for (const char *code : loops) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(host.ExecuteStatement(code)) << code;
        EXPECT_EQ(host.Error().Number, platform::kScriptTimedOut) << code;
        // A wide bound: it only tells a loop that was stopped from one that ran on far too long,
        // and leaves room for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(eval("1 + 1"), "I2:2"); // and the host is usable afterwards
}

// The interpreter writes a computed value back into script code as its text.
TEST_F(Vb, ValueTextsReadBackAsCode)
{
    // The exponent form has to read back as a Double of the same value. In the last row the minus
    // sign is applied to 2147483648, which is already too large for a Long, so the result is a
    // Double although -2147483648 itself would fit.
    const Case cases[] = {
        {"X=4.200000e+00", "R8:4.2"},
        {"X=-2.750000e+00", "R8:-2.75"},
        {"X=42", "I2:42"},
        {"X=-2147483648", "R8:-2147483648"}, // as VBScript: a Double
    };
    for (const Case &c : cases) {
        // As a statement, X=42 assigns; given to Eval, the same text would be a comparison. Each
        // row overwrites the X of the row before.
        ASSERT_TRUE(host.ExecuteStatement(c.input)) << c.input;
        EXPECT_EQ(eval("X"), c.expected) << c.input;
    }
}

// Code from a file may be anything: it fails with an error, never a crash.
TEST_F(Vb, OversizedCodeFailsCleanly)
{
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i)
        chain += "+1";
    EXPECT_EQ(eval(chain), "error 28");
    EXPECT_EQ(eval(std::string(1000, '(') + "1" + std::string(1000, ')')), "error 28");
    std::string calls = "1";
    for (int i = 0; i < 300; ++i)
        calls = "Abs(" + calls + ")";
    EXPECT_EQ(eval(calls), "error 28");
    // The blocks are never closed, so a parser without a depth limit would reach the end of the
    // text and report the missing End If (1014) instead of 28.
    std::string ifs;
    for (int i = 0; i < 300; ++i)
        ifs += "If True Then\n";
    EXPECT_FALSE(host.ExecuteStatement(ifs));
    EXPECT_EQ(host.Error().Number, 28);
    EXPECT_EQ(eval(std::string(500, '-') + "1"), "error 28");
}
