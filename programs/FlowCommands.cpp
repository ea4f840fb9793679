// The program flow commands (jumps, labels, subroutines, the end of the
// program, running another program) and the variable commands: computations,
// the program timer, printed messages and parameter sets.
#include "programs/LineExecutor.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/VariableStore.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr int16_t kJumpTo = 43;
constexpr int16_t kRemark = 44;
constexpr int16_t kWrite = 45;
constexpr int16_t kResetTimer = 47;
constexpr int16_t kSetVariableToComputation = 48;
constexpr int16_t kSetVariableToTimer = 49;
constexpr int16_t kIfJump = 50;
constexpr int16_t kSetSubroutine = 51;
constexpr int16_t kReturnSubroutine = 52;
constexpr int16_t kCallSubroutine = 53;
constexpr int16_t kLabel = 62;
constexpr int16_t kRunProgram = 63;
constexpr int16_t kPrintToScreen = 66;
constexpr int16_t kPrintToLog = 67;
constexpr int16_t kPrintToScreenLog = 68;
constexpr int16_t kUseParameterSet = 69;
constexpr int16_t kSetParameterValue = 70;
constexpr int16_t kEndProgram = 95;

constexpr std::string_view kScriptPrefix = "SCRIPT.";

// The first word of a call, up to a blank or an opening parenthesis, names a
// procedure of the script code when it carries the script prefix.
bool NamesScriptProcedure(const std::string &call)
{
    const std::string_view word = std::string_view(call).substr(0, call.find_first_of(" ("));
    return word.substr(0, kScriptPrefix.size()) == kScriptPrefix;
}

} // namespace

int CProgramView::ExecuteProgramFlow(ProgramLine &line)
{
    switch (line.code) {
    case kJumpTo:
        ShowCommandInStatus(line);
        return JumpToLabel(line.Parameter(0));
    case kRemark:
    case kLabel:
        ShowCommandInStatus(line);
        PostContinue();
        return 1;
    case kIfJump:
        return IfJump(line);
    case kSetSubroutine:
        // Reached from above: the main program ends where its subroutines begin.
        SetCurrentLine(int(m_lines.size()) - 1, true);
        PostContinue();
        return 1;
    case kReturnSubroutine:
        return ReturnSubroutine();
    case kCallSubroutine:
        if (m_scriptLanguage != 0 && NamesScriptProcedure(line.Parameter(0)))
            return CallScriptProcedure(line.Parameter(0));
        return CallSubroutine(line.Parameter(0));
    case kEndProgram:
        ResetRunState();
        ShowCommandInStatus(line);
        // The grid stays where it is; the continue finds the end of the program.
        m_currentLine = int(m_lines.size()) - 1;
        PostContinue();
        return 1;
    case kRunProgram:
        return RunProgram(line);
    case kWrite:
        return WriteText(line);
    default:
        break;
    }
    return Todo(line, lineexec::HandlerName(lineexec::Family::ProgramFlow));
}

int CProgramView::ExecuteVariables(ProgramLine &line)
{
    switch (line.code) {
    case kResetTimer:
        ShowCommandInStatus(line);
        ResetProgramTimer();
        PostContinue();
        return 1;
    case kSetVariableToComputation:
        if (m_scriptLanguage != 0)
            return ComputeThroughScript(line);
        return SetVariableToComputation(line);
    case kSetVariableToTimer:
        ShowCommandInStatus(line);
        return AssignVariable(line.Parameter(0), GetProgramTimer());
    case kPrintToScreen:
    case kPrintToLog:
    case kPrintToScreenLog:
        return PrintMessage(line);
    case kUseParameterSet:
        return UseParameterSet(line);
    case kSetParameterValue:
        return SetParameterValue(line);
    default:
        break;
    }
    return Todo(line, lineexec::HandlerName(lineexec::Family::Variables));
}

int CProgramView::RunProgram(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    // Sent, so the request outlives the frame's handling; the frame reports
    // a name it cannot find, and this program goes on at once all the same.
    ProgramRunRequest request;
    request.name = line.Parameter(0);
    constexpr int kRunOneCycle = 5;
    m_services.Host().sendRunRequest(kRunOneCycle, request);
    PostContinue();
    return 1;
}

int CProgramView::JumpToLabel(const std::string &label)
{
    const int target = FindLabel(label);
    if (target < 0)
        return 0;
    SetCurrentLine(target, true);
    PostContinue();
    return 1;
}

int CProgramView::IfJump(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    int32_t truth = 0;
    if (!EvaluateCondition(line.Parameter(0), &truth))
        return 0;
    if (truth == 0) {
        PostContinue();
        return 1;
    }
    return JumpToLabel(line.Parameter(1));
}

int CProgramView::CallSubroutine(const std::string &name)
{
    const int target = FindSubroutine(name);
    if (target < 0)
        return 0;
    m_returnStack.push_back(m_currentLine);
    SetCurrentLine(target, true);
    PostContinue();
    return 1;
}

int CProgramView::ReturnSubroutine()
{
    int offending = 0;
    if (!CheckSubroutineStructure(&offending)) {
        Stop(1);
        ShowErrorBox(Text("ApplicationStrings", "IllegSeq"), true);
        return 0;
    }
    // A sound program whose run started inside a subroutine: nothing called
    // it, which is no fault of the program's structure.
    if (m_returnStack.empty()) {
        Stop(1);
        ShowErrorBox(Text("ApplicationStrings", "RetNoCall"), true);
        return 0;
    }
    const int caller = m_returnStack.back();
    m_returnStack.pop_back();
    // The Return of an interrupt that ended other runs of this one: their
    // work is lost, and the run stops where the interrupt came.
    const size_t depth = m_returnStack.size();
    while (!m_interruptLosses.empty() && m_interruptLosses.back().depth > depth)
        m_interruptLosses.pop_back();
    if (!m_interruptLosses.empty() && m_interruptLosses.back().depth == depth) {
        const InterruptLoss loss = m_interruptLosses.back();
        m_interruptLosses.pop_back();
        if (loss.line >= 0 && loss.line < int(m_lines.size()))
            SetCurrentLine(loss.line, true);
        ShowErrorBox(loss.text, true);
        return 0;
    }
    SetCurrentLine(caller, true);
    PostContinue();
    return 1;
}

void CProgramView::ReportExpressionError(const std::string &text)
{
    Beep();
    m_services.Host().setStatusText(0, text);
    ShowErrorBox(text, false);
}

int CProgramView::SetVariableToComputation(const ProgramLine &line)
{
    ShowCommandInStatus(line);
    const std::string expression = line.Parameter(1);
    VariableStore &variables = m_services.Variables();
    int32_t a = 0;
    int32_t b = 0;
    int32_t op = 0;
    const int parsed = variables.ParseExpression(expression.c_str(), &a, &b, &op);
    const std::string &first = variables.LastFirstOperand();
    const std::string &second = variables.LastSecondOperand();
    switch (parsed) {
    case kParseOk:
        break;
    case kParseFirstUndefined:
        ReportExpressionError(FormatLanguageText(Text("ApplicationStrings", "UndefVar1"), {first}));
        return 0;
    case kParseSecondUndefined:
        ReportExpressionError(
            FormatLanguageText(Text("ApplicationStrings", "UndefVar1"), {second}));
        return 0;
    case kParseBothUndefined:
        ReportExpressionError(
            FormatLanguageText(Text("ApplicationStrings", "UndefVar2"), {first, second}));
        return 0;
    default:
        ReportExpressionError(
            FormatLanguageText(Text("ApplicationStrings", "SyntErr"), {expression}));
        return 0;
    }

    int32_t value = 0;
    if (op == kOpNumber) {
        value = a;
    } else if (op == kOpName) {
        const bool negative = expression[0] == '-';
        const bool signed_ = negative || expression[0] == '+';
        const std::string name = expression.substr(signed_ ? 1 : 0);
        if (!variables.Get(name.c_str(), &value)) {
            ReportExpressionError(
                FormatLanguageText(Text("ApplicationStrings", "UndefVar1"), {name}));
            return 0;
        }
        if (negative) {
            // The smallest value has no 32-bit negation: an overflow like any other.
            if (value == INT32_MIN) {
                Beep();
                ShowErrorBox(Text("ApplicationStrings", "IncalcExpres"), false);
                return 0;
            }
            value = -value;
        }
    } else if (!VariableStore::ApplyOperator(&value, a, b, op)) {
        Beep();
        ShowErrorBox(Text("ApplicationStrings", "IncalcExpres"), false);
        return 0;
    }
    return AssignVariable(line.Parameter(0), value);
}

int CProgramView::AssignVariable(std::string name, int32_t value)
{
    if (!m_services.Variables().Set(name, value)) {
        ShowErrorBox(Text("ApplicationStrings", "UndefNameVar"), true);
        return 0;
    }
    m_services.Host().setStatusText(0, name + "  =  " + std::to_string(value));
    PostContinue();
    return 1;
}
