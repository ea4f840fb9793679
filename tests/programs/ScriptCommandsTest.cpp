// The script paths of programs, over the application's real script control:
// computations in VBScript from VBScript and JScript views, calls of script
// procedures with arguments, AddScript and its errors, "SCRIPT." parameters.
#include "EditorFixture.h"

#include "platform/core/MessageTarget.h"
#include "platform/script/ScriptControl.h"
#include "platform/script/ScriptConversions.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <regex>

using namespace testing_programs;

namespace {

// Command 48 is a computation: the first parameter is the target, the second the expression whose
// value it receives. The target may also carry the "SCRIPT." prefix, and then a variable of the
// script is written instead.
ProgramLine Compute(const char *name, const char *expression)
{
    return testing_programs::Line(48, {name, expression});
}
// Command 53 calls a subroutine. The whole call travels as one parameter, so splitting
// "SCRIPT.F(3, N)" into name and arguments is left to the view.
ProgramLine Call(const std::string &name) { return testing_programs::Line(53, {name}); }

class ScriptCommandsTest : public EditorTest
{
protected:
    // The base fixture goes first, since its members are used right after it. B = 21 and N = 5
    // stand behind the expected numbers in most tables below. The control starts in VBScript; a
    // test that wants JScript switches it before making its view.
    void SetUp() override
    {
        EditorTest::SetUp();
        host.script = &control;
        control.SetLanguage("VBScript");
        documents = folders.root / "docs";
        std::filesystem::create_directories(documents);
        // The trailing slash matters: the message for an unreadable script file is expected to be
        // this string followed directly by the file name.
        host.documents = documents.string() + "/";
        std::string b = "B";
        services->Variables().Set(b, 21);
        std::string n = "N";
        services->Variables().Set(n, 5);
    }
    // The view's queued messages are dropped while the view still exists, so this has to come
    // before the base class's own teardown.
    void TearDown() override
    {
        if (view)
            view->DiscardQueuedMessages();
        EditorTest::TearDown();
    }

    // A main program view made while the control speaks its language.
    CProgramView *MakeView()
    {
        CProgramFrame *frame = Open(kMainProgram, {Line(44, {"X"})});
        services->SetMainProgramFrame(frame);
        view = frame->View();
        return view;
    }
    // The line is taken by value, so a row of a const table can be passed and the view works on a
    // copy.
    int Execute(ProgramLine line) { return view->ExecuteLine(line); }
    // A lookup that does not return 1 fails the test and prints the name, which tells a missing
    // variable apart from a wrong value.
    int32_t Variable(const char *name)
    {
        int32_t value = 0;
        EXPECT_EQ(services->Variables().Get(name, &value), 1) << name;
        return value;
    }
    // A call that fails with one box, whose text matches the pattern.
    void ExpectTheCallsOneBox(const std::string &call, const char *pattern)
    {
        SCOPED_TRACE(call);
        boxes.clear();
        EXPECT_EQ(Execute(Call(call)), 0);
        // An ASSERT, because the next line reads boxes[0]: without a box the helper returns here
        // instead of indexing an empty list.
        ASSERT_EQ(boxes.size(), 1u);
        // regex_match must cover the whole text, and "." does not match a line break. A pattern
        // without "\n" therefore also proves that the box has no second line.
        EXPECT_TRUE(std::regex_match(boxes[0], std::regex(pattern))) << boxes[0];
        view->DiscardQueuedMessages();
    }
    // Asks the control directly, past the view and the program's variables, to show what the
    // loaded code itself holds.
    int32_t ScriptValue(const std::string &expression)
    {
        platform::ScriptValue value;
        EXPECT_TRUE(control.Eval(expression, &value)) << expression;
        return platform::VariantToInteger(value);
    }

    platform::ScriptControl control;
    std::filesystem::path documents;
    // Not owned here: the view comes from its frame. After frames.clear() a test has to call
    // MakeView again before it uses this pointer.
    CProgramView *view = nullptr;
};

TEST_F(ScriptCommandsTest, VBScriptComputationsReplaceNamesAndAssign)
{
    // K exists only in the script, so "SCRIPT.K + 1" giving 8 proves that the prefixed name is
    // read from the control.
    ASSERT_TRUE(control.AddCode("Dim K\r\nK = 7\r\n"));
    MakeView();
    ASSERT_EQ(view->ScriptLanguage(), 1);
    struct Case
    {
        const char *expression;
        int32_t value;
    };
    // Halves go to the even neighbour: 7 / 2 = 3.5 becomes 4, but 5/2 = 2.5 becomes 2. The power
    // binds before the minus, so N - 2 ^ 3 is 5 - 8 = -3. NOT works on bits, which turns 0 into
    // -1.
    const Case cases[] = {
        {"B*2", 42},           {"SCRIPT.K + 1", 8}, {"B MOD 4", 1},   {"B mod 4", 1},
        {"(B + 1) \\ 2", 11},  {"7 / 2", 4},        {"5/2", 2},       {"N - 2 ^ 3", -3},
        {"-N", -5},            {"NOT 0", -1},       {"N*B", 105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Execute(Compute("A", c.expression)), 1);
        EXPECT_EQ(Variable("A"), c.value);
        // The variable is shown, not the line.
        EXPECT_EQ(host.status, "A  =  " + std::to_string(c.value));
    }
    // A script variable as the target.
    EXPECT_EQ(Execute(Compute("SCRIPT.K", "B + 1")), 1);
    // B is replaced by 21 before the assignment, so the script's own K changes from 7 to 22.
    EXPECT_EQ(ScriptValue("K"), 22);
    EXPECT_EQ(host.status, "SCRIPT.K  =  22");
    // The text after << is evaluated only when the check fails, so boxes[0] is not touched while
    // the list is empty. The same form is used throughout.
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

TEST_F(ScriptCommandsTest, AJScriptViewComputesInVBScriptAndKeepsTheLoadedCode)
{
    // The language is set before MakeView because the view is expected to report the one the
    // control speaks at that time, here 2 for JScript.
    control.SetLanguage("JScript");
    ASSERT_TRUE(control.AddCode("function twice(x) { return 2 * x; }\r\nvar K = 3;\r\n"));
    MakeView();
    ASSERT_EQ(view->ScriptLanguage(), 2);
    EXPECT_EQ(Execute(Compute("A", "B*2")), 1);
    EXPECT_EQ(Variable("A"), 42);
    EXPECT_EQ(Execute(Compute("A", "B \\ 2 MOD 4")), 1); // VBScript operators
    EXPECT_EQ(Variable("A"), 2);
    // The control speaks JScript still, with its code.
    EXPECT_EQ(control.Language(), "JScript");
    // The function still answers, so the VBScript computations above did not cost the control its
    // JScript code.
    EXPECT_EQ(ScriptValue("twice(4)"), 8);
    // "SCRIPT." parameters are the control's own expressions, rounded as
    // CLng rounds.
    int32_t value = 0;
    // twice(3) + 1.6 = 7.6 rounds to 8. The next parameter, 5 / 2 = 2.5, rounds to the even 2.
    EXPECT_EQ(view->EvaluateParameter("SCRIPT.twice(K) + 1.6", &value), 1);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(view->EvaluateParameter("SCRIPT.5 / 2", &value), 1);
    EXPECT_EQ(value, 2);
    // A script target is assigned in the control's own language.
    EXPECT_EQ(Execute(Compute("SCRIPT.K", "N + 1")), 1);
    EXPECT_EQ(ScriptValue("K"), 6);
    // twice(K) gives 12 only if the assignment reached the same K that the loaded code uses, not a
    // copy beside it.
    EXPECT_EQ(ScriptValue("twice(K)"), 12);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// Script words read, call and write the one control that holds the loaded
// code, in its own language: the same lines give the same values in both.
TEST_F(ScriptCommandsTest, ScriptWordsReachTheLoadedCodeInEitherLanguage)
{
    struct Language
    {
        const char *name;
        const char *file;
        const char *code;
    };
    // Both scripts define the same names with the same behaviour, so a single table of lines can
    // serve both. The names are upper case in the JScript text too, as that language tells letter
    // cases apart.
    const Language languages[] = {
        {"VBScript", "LIB.VBS",
         "Dim COUNTER, V, R\r\nCOUNTER = 107\r\nFunction TWICE(x)\r\n  TWICE = 2 * x\r\n"
         "End Function\r\nSub STORE(a, b)\r\n  R = a * 10 + b\r\nEnd Sub\r\n"
         "Sub HELLO()\r\n  COUNTER = COUNTER + 1\r\nEnd Sub\r\n"},
        {"JScript", "LIB.JS",
         "var COUNTER = 107, V = 0, R = 0;\r\nfunction TWICE(x) { return 2 * x; }\r\n"
         "function STORE(a, b) { R = a * 10 + b; }\r\n"
         "function HELLO() { COUNTER = COUNTER + 1; }\r\n"},
    };
    // The rows form one sequence and cannot be reordered. The assignment sets V to 21 + 1 = 22,
    // STORE(22, 5) then leaves R = 22 * 10 + 5 = 225, and the two HELLO calls raise COUNTER from
    // 107 to 109.
    struct Case
    {
        ProgramLine line;
        const char *variable; // null: a line that only has to complete
        int32_t value;
    };
    // B = 21, N = 5.
    const Case cases[] = {
        {Compute("C", "SCRIPT.COUNTER"), "C", 107},
        {Compute("C", "SCRIPT.TWICE(21)"), "C", 42},
        {Compute("C", "SCRIPT.TWICE(B) + SCRIPT.COUNTER"), "C", 149},
        {Compute("C", "SCRIPT.TWICE(SCRIPT.TWICE(N)) - 1"), "C", 19},
        {Compute("SCRIPT.V", "B + 1"), nullptr, 0},
        {Compute("C", "SCRIPT.V * 2"), "C", 44},
        {Call("SCRIPT.STORE(SCRIPT.V, N)"), nullptr, 0},
        {Compute("C", "SCRIPT.R"), "C", 225},
        // Calls without arguments, with and without their parentheses.
        {Call("SCRIPT.HELLO"), nullptr, 0},
        {Call("SCRIPT.HELLO()"), nullptr, 0},
        {Compute("C", "SCRIPT.COUNTER"), "C", 109},
    };
    for (const Language &language : languages) {
        SCOPED_TRACE(language.name);
        // The order counts: first the language, then the old frames go, then a new view is made
        // under the new language. Only after that can the file be loaded through the view.
        control.SetLanguage(language.name);
        frames.clear();
        MakeView();
        TempFolders::Write(documents / language.file, language.code);
        ASSERT_EQ(Execute(Line(91, {language.file})), 1);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line.Parameter(0) + " = " + c.line.Parameter(1));
            std::string name = "C";
            // C starts at -1 in each row, so a line that completes without assigning cannot pass
            // on the value of the row before.
            services->Variables().Set(name, -1);
            EXPECT_EQ(Execute(c.line), 1);
            if (c.variable) {
                EXPECT_EQ(Variable(c.variable), c.value);
            }
        }
        // Parameters: a print line's quoted parts and a wait time.
        host.log.clear();
        // Only the parts in single quotes are evaluated; the text around them stays. V is still 22
        // from the table, and TWICE(4) is 8. The pattern is searched for, not matched, since other
        // text stands before MESSAGE.
        EXPECT_EQ(Execute(Line(67, {"V 'SCRIPT.V', twice 'SCRIPT.TWICE(4)'"})), 1);
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_TRUE(std::regex_search(host.log[0], std::regex("MESSAGE: V 22, twice 8$")))
            << host.log[0];
        EXPECT_EQ(Execute(Line(42, {"SCRIPT.V"})), 1) << "the line waits 2.2 s";
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        // The wait line above belongs to this view, so the view is stopped and its queue emptied
        // before the next round drops the frames.
        view->Stop(0);
        view->DiscardQueuedMessages();
    }
}

TEST_F(ScriptCommandsTest, FailingComputationsStopWithTheirMessage)
{
    // The test sets its own backend because it needs the title of a box as well as its text. The
    // backend answers OK to each box.
    std::vector<platform::BoxRequest> requests;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        requests.push_back(r);
        return int(platform::IDOK);
    });
    struct Case
    {
        const char *language;
        ProgramLine line;
        const char *pattern; // the box text
        const char *title;
    };
    // B / 0 fails in the JScript row too. JScript itself would give Infinity, so the error shows
    // that the computation ran as VBScript. 2147483647 + 1 is one more than an int32_t can hold.
    // For SCRIPT.1K the Source text shows the statement as the script got it: prefix gone, B
    // replaced by 21.
    const Case cases[] = {
        {"VBScript", Compute("A", "X1 + 1"), "Undefined variable: X1", "Kestrane"},
        {"JScript", Compute("A", "B + X1"), "Undefined variable: X1", "Kestrane"},
        {"VBScript", Compute("A", "B / 0"), "Script error \\d+: .+\nSource: .*", "Script Error"},
        {"JScript", Compute("A", "B / 0"), "Script error \\d+: .+\nSource: .*", "Script Error"},
        {"VBScript", Compute("A", "2147483647 + 1"), "Script error \\d+: .+\nSource: .*",
         "Script Error"},
        {"VBScript", Compute("1A", "B"), "Invalid variable name.*", "Kestrane"},
        {"VBScript", Compute("SCRIPT.1K", "B"), "Script error \\d+: .+\nSource: 1K=21",
         "Script Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        control.SetLanguage(c.language);
        frames.clear();
        MakeView();
        requests.clear();
        std::string a = "A";
        services->Variables().Set(a, -1);
        EXPECT_EQ(Execute(c.line), 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(std::regex_match(requests[0].text, std::regex(c.pattern))) << requests[0].text;
        // The title is compared for script errors only; for the other rows the text alone decides.
        if (std::string(c.title) == "Script Error") {
            EXPECT_EQ(requests[0].title, c.title);
        }
        // A still holds the -1 set before the line ran: a computation that fails assigns nothing.
        EXPECT_EQ(Variable("A"), -1);
        view->DiscardQueuedMessages();
    }
}

TEST_F(ScriptCommandsTest, CallsRunScriptProceduresWithTheirArguments)
{
    ASSERT_TRUE(
        control.AddCode("Dim R, K\r\nK = 4\r\nSub F(a, b)\r\n  R = a * 10 + b\r\nEnd Sub\r\n"
                        "Sub G()\r\n  R = 99\r\nEnd Sub\r\n"
                        "Sub Sum16(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, "
                        "a13, a14, a15, a16)\r\n"
                        "  R = a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + "
                        "a12 + a13 + a14 + a15 + a16\r\nEnd Sub\r\n"
                        "Sub Bad(a)\r\n  R = a / 0\r\nEnd Sub\r\n"));
    MakeView();
    struct Case
    {
        std::string call;
        int32_t r;
    };
    // F puts its first argument in the tens: F(3, N) gives 3 * 10 + 5 = 35, and F(SCRIPT.K,1)
    // gives 41 with K = 4. Sum16 takes sixteen arguments, fifteen ones and B: 15 + 21 = 36.
    const Case cases[] = {
        {"SCRIPT.F(3, N)", 35},
        {"SCRIPT.G", 99},
        {"SCRIPT.F (SCRIPT.K,1)", 41},
        {"SCRIPT.Sum16(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,B)", 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // R is cleared first, so a call that never reached its procedure cannot pass with the
        // result of an earlier row.
        ASSERT_TRUE(control.ExecuteStatement("R = 0"));
        EXPECT_EQ(Execute(Call(c.call)), 1);
        EXPECT_EQ(ScriptValue("R"), c.r);
        // A script procedure returns by itself. A return position left here would send a later
        // return line to the wrong place.
        EXPECT_TRUE(view->ReturnStack().empty());
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0];

    struct Failure
    {
        std::string call;
        const char *pattern;
    };
    // Arguments are checked before the call. -3 is not taken as a number but looked up as a name,
    // 99999999999 does not fit 32 bits, and a seventeenth argument is refused where sixteen
    // passed. Inside Bad, error 11 is VBScript's division by zero.
    const Failure failures[] = {
        {"SCRIPT.F(3, X1)", "Undefined variable: X1"},
        {"SCRIPT.F(-3, 1)", "Undefined variable: -3"},
        {"SCRIPT.F(99999999999, 1)", "Syntax error in expression: 99999999999"},
        {"SCRIPT.Sum16(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)",
         "Syntax error in expression: SCRIPT.Sum16.*"},
        {"SCRIPT.F(SCRIPT.1/0, 1)", "Script error \\d+: .+\nSource: .*"},
        // The call itself failed, at no place in the code: no empty
        // "Line 0:" follows.
        {"SCRIPT.NOSUCH(1)", "Script error \\d+: .+"},
        {"SCRIPT.F(1)", "Script error \\d+: .+"},
        {"SCRIPT.Bad(1)", "Script error 11: .+\nLine 13: \\s*R = a / 0"},
    };
    for (const Failure &f : failures)
        ExpectTheCallsOneBox(f.call, f.pattern);
}

// A JScript error's box names the line of the file the error lies in, or no
// place where it lies in no line of the file: an endless recursion names
// the call that filled the stack (not the file's first line), and a
// function compiled from text at run time names none (no "Line 4: " that
// counts its own text's lines).
TEST_F(ScriptCommandsTest, JScriptErrorsNameALineOfTheFileOrNoPlace)
{
    control.SetLanguage("JScript");
    MakeView();
    TempFolders::Write(documents / "lib.js",
                       "var n = 0;\r\n\r\nfunction R(n) {\r\n  return R(n + 1) + 1;\r\n}\r\n"
                       "function E() {\r\n  var f = new Function(\"a\", \"\\n\\nreturn zz + a;\");\r\n"
                       "  return f(1);\r\n}\r\n");
    // The file is written as lib.js but named in upper case here, so the load has to find it
    // whatever the letter case.
    ASSERT_EQ(Execute(Line(91, {"LIB.JS"})), 1);
    ExpectTheCallsOneBox("SCRIPT.R(1)",
                         "Script error 5029: .+\nLine 4:   return R\\(n \\+ 1\\) \\+ 1;");
    ExpectTheCallsOneBox("SCRIPT.E", "Script error 5009: 'zz' is undefined");
}

TEST_F(ScriptCommandsTest, WithoutAScriptControlScriptWordsAreOrdinaryNames)
{
    // The control is taken away before the view is made, so the view starts with language 0. Plain
    // computations still work, while the script call is looked up whole, arguments included, as a
    // subroutine of the program.
    host.script = nullptr;
    MakeView();
    EXPECT_EQ(view->ScriptLanguage(), 0);
    EXPECT_EQ(Execute(Compute("A", "B + 1")), 1); // the variables engine
    EXPECT_EQ(Variable("A"), 22);
    EXPECT_EQ(Execute(Call("SCRIPT.DOIT(1)")), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Undefined subroutine: SCRIPT.DOIT(1)"});
}

TEST_F(ScriptCommandsTest, AddScriptLoadsWholeFilesAndReportsErrorsWithTheFilesLineNumbers)
{
    MakeView();
    // Blank lines and a line far beyond 511 characters stay.
    const std::string longComment = "' " + std::string(700, 'x');
    // The text mixes both kinds of line end and has none after its last line. M = 5 * 2 = 10 comes
    // out only if that last line is read as well.
    TempFolders::Write(documents / "lib.vbs", "Dim L\r\n\r\n" + longComment + "\r\nL = 5\nDim M\r\nM = L * 2");
    EXPECT_EQ(Execute(Line(91, {"LIB.VBS"})), 1);
    EXPECT_EQ(ScriptValue("M"), 10);
    EXPECT_TRUE(boxes.empty()) << boxes[0];

    // A missing or blank file.
    TempFolders::Write(documents / "blank.vbs", "\r\n  \r\n");
    // A file with nothing but white space is reported just like a missing one. The message carries
    // the name as the line gives it, not as it is on disk.
    for (const char *name : {"NOPE.VBS", "BLANK.VBS"}) {
        boxes.clear();
        EXPECT_EQ(Execute(Line(91, {name})), 0);
        EXPECT_EQ(boxes, std::vector<std::string>{"Cannot read the script file " + host.documents
                                                  + name});
    }

    // A compile error on the file's third line, after a blank one.
    TempFolders::Write(documents / "bad.vbs", "Dim P\r\n\r\nP = = 3\r\n");
    // The line fails whatever the user answers; the answer only decides whether the file goes to
    // the editor. IDYES has to come last, because the check after the loop reads the list left by
    // the final round.
    for (int answer : {int(platform::IDNO), int(platform::IDYES)}) {
        std::vector<platform::BoxRequest> requests;
        // The backend refers to this round's requests and answer, so it is set anew in each round.
        platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
            requests.push_back(r);
            return answer;
        });
        host.editedScripts.clear();
        EXPECT_EQ(Execute(Line(91, {"BAD.VBS"})), 0);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(std::regex_match(requests[0].text,
                                     std::regex("Script error \\d+: .+\nLine 3: .*\n\nOpen the "
                                                "file in the editor\\?")))
            << requests[0].text;
        EXPECT_EQ(requests[0].buttons, platform::BoxButtons::YesNo);
        EXPECT_EQ(host.editedScripts.size(), answer == platform::IDYES ? 1u : 0u);
    }
    EXPECT_EQ(host.editedScripts, std::vector<std::string>{host.documents + "BAD.VBS"});
}

// A script file's letters are the ones its editor wrote: UTF-8 (with or
// without its mark) or Windows-1252; either way the script sees two letters
// and each equals the program's own (Windows-1252) letter.
TEST_F(ScriptCommandsTest, AddScriptReadsUtf8AndWindows1252Files)
{
    struct Case
    {
        const char *language, *file, *bytes;
    };
    // L counts letters, not bytes: the first file's string is four bytes long but has to give 2. E
    // compares the first letter with code 233.
    const Case cases[] = {
        {"VBScript", "u8.vbs",
         "L = Len(\"\xC3\xA9\xC3\xBC\")\r\nE = (Left(\"\xC3\xA9\", 1) = Chr(233))"},
        {"VBScript", "mark.vbs",
         "\xEF\xBB\xBFL = Len(\"\xC3\xA9\xC3\xBC\")\r\nE = (Left(\"\xC3\xA9\", 1) = Chr(233))"},
        {"VBScript", "ansi.vbs", "L = Len(\"\xE9\xFC\")\r\nE = (Left(\"\xE9\", 1) = Chr(233))"},
        {"JScript", "u8.js",
         "var L = \"\xC3\xA9\xE2\x82\xAC\".length;\r\nvar E = \"\xC3\xA9\".charCodeAt(0) == 233;"},
        {"JScript", "mark.js",
         "\xEF\xBB\xBFvar L = \"\xC3\xA9\xE2\x82\xAC\".length;\r\nvar E = "
         "\"\xC3\xA9\".charCodeAt(0) == 233;"},
        {"JScript", "ansi.js",
         "var L = \"\xE9\x80\".length;\r\nvar E = \"\xE9\".charCodeAt(0) == 233;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        control.SetLanguage(c.language);
        // Clears the script before each file, so L and E cannot be left over from the file before.
        control.Reset();
        boxes.clear();
        MakeView();
        TempFolders::Write(documents / c.file, c.bytes);
        std::string name = c.file;
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        EXPECT_EQ(Execute(Line(91, {name.c_str()})), 1);
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        EXPECT_EQ(ScriptValue("L"), 2);
        // Only non-zero is asked for, since a true value need not convert to 1: VBScript's True is
        // -1.
        EXPECT_NE(ScriptValue("E"), 0);
    }
}

// Each pass calls S, which raises N and prints, so N is 1, 2 and 3 when printed. At N = 3 the jump
// is not taken and the run meets the SUB line, which ends the program instead of entering S a
// fourth time.
TEST_F(ScriptCommandsTest, AProgramLoopsCallsComputesAndPrintsToTheLog)
{
    // 0 N = 0, 1 label, 2 call S, 3 if N < 3 jump, 4 SUB S, 5 N = N + 1,
    // 6 print, 7 RET
    CProgramFrame *frame = Open(
        kMainProgram,
        {Compute("N", "0"), Line(62, {"L"}), Call("S"), Line(50, {"N < 3", "L"}),
         Line(51, {"S"}), Compute("N", "N + 1"), Line(67, {"N is 'N', B is 'B'"}), Line(52)});
    services->SetMainProgramFrame(frame);
    view = frame->View();
    view->SetCurrentLine(0);
    ASSERT_EQ(view->RunCurrentLine(CProgramView::kSingleCycle), 1);
    // The program advances through messages posted to the view, so they are delivered by hand. The
    // limit of 100 makes a program that never ends fail the next check rather than hang the test.
    for (int i = 0; i < 100 && view->IsRunning(); ++i)
        QCoreApplication::sendPostedEvents(&view->Target(), 0);
    EXPECT_FALSE(view->IsRunning());
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    // One entry for the start of the program and three prints. The count is asserted because the
    // entries are indexed below.
    ASSERT_EQ(host.log.size(), 4u);
    EXPECT_TRUE(std::regex_match(host.log[0], std::regex("1 \\*{4} BEGIN OF PROGRAM: .* \\*{4}")))
        << host.log[0];
    for (int i = 1; i <= 3; ++i) {
        const std::regex line("1 DATE: \\d\\d/\\d\\d/\\d\\d   TIME: \\d\\d:\\d\\d:\\d\\d    "
                              "MESSAGE: N is "
                              + std::to_string(i) + ", B is 21");
        EXPECT_TRUE(std::regex_match(host.log[size_t(i)], line)) << host.log[size_t(i)];
    }
}

} // namespace
