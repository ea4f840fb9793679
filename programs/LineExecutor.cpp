// The line executor of a program view: the entry checks every line passes
// and the dispatch to the command families.
#include "programs/LineExecutor.h"

#include "programs/CommandCodes.h"

#include "platform/core/MessageBoxService.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

namespace lineexec {

// Takes a program line through the entry checks and hands it to the handler of its command family.
// FamilyOf finds the family in the command code table: code 0 gives None and a code missing from
// the table gives Unhandled, and both fail the line. The handlers return 0 for a failed line and 1
// for an accepted one, and ExecuteLine passes that result on unchanged. The status line text and
// the position number check serve the families' handlers as well.
Family FamilyOf(int code)
{
    if (code == 0)
        return Family::None;
    const CommandCode *c = FindCommandCode(code);
    return c ? c->family : Family::Unhandled;
}

const char *HandlerName(Family family)
{
    switch (family) {
    case Family::Motion:
        return "CProgramView::ExecuteMotion";
    case Family::Positions:
        return "CProgramView::ExecutePositions";
    case Family::InputsOutputs:
        return "CProgramView::ExecuteInputsOutputs";
    case Family::ProgramFlow:
        return "CProgramView::ExecuteProgramFlow";
    case Family::Variables:
        return "CProgramView::ExecuteVariables";
    case Family::Scripting:
        return "CProgramView::ExecuteScripting";
    case Family::RobotLinks:
        return "CProgramView::ExecuteRobotLinks";
    case Family::XtraDrive:
        return "CProgramView::ExecuteXtraDrive";
    case Family::Yaskawa:
        return "CProgramView::ExecuteYaskawa";
    case Family::Vision:
        return "CProgramView::ExecuteVision";
    case Family::CellManager:
        return "CProgramView::ExecuteCellManager";
    case Family::None:
    case Family::Unhandled:
        break;
    }
    return "";
}

// The homing command, code 1, has to stay out of this set: ExecuteLine refuses these codes until
// the robot is homed, so homing could otherwise never start.
bool IsMotionCommand(int code)
{
    return (code >= 2 && code <= 16) || code == 18 || code == 98 || code == 103;
}

} // namespace lineexec

bool CProgramView::IsMotionCommand(int code) { return lineexec::IsMotionCommand(code); }

// Shows the line with its parameters evaluated through this view. If the settings deliver no text,
// the status field keeps what it had.
void CProgramView::ShowCommandInStatus(const ProgramLine &line)
{
    char text[256];
    const auto evaluate = [this](const char *parameter, int32_t *value) {
        return EvaluateParameter(parameter, value, false);
    };
    if (m_services.Settings().GetCommandLineTextEvaluated(line, text, sizeof text, evaluate))
        m_services.Host().setStatusText(0, Text("ApplicationStrings", "Command") + text);
}

// Fails the line, so that a program does not run on past a command that did nothing.
int CProgramView::Todo(const ProgramLine &line, const char *handler)
{
    ShowCommandInStatus(line);
    platform::MessageBox(m_services.Settings().GetApplicationName(),
                         std::string("TODO") + " in " + handler);
    return 0;
}

// The order of the checks matters. The level check precedes the test for an inactive line, so even
// an inactive line fails if its command is not available. The homing check follows it, so an
// inactive move is skipped on a robot that is not homed.
int CProgramView::ExecuteLine(ProgramLine &line)
{
    ProgramHost &host = m_services.Host();
    if (!host.mainWindow())
        return 0;
    host.setStatusText(0, "");

    char text[256];
    // The text is not used any further; the call serves as the test whether the command is
    // available at the present level.
    if (!m_services.Settings().GetCommandLineText(line, text, sizeof text)) {
        // The line came in by reference, so the cleared code remains in the caller's line.
        line.code = 0;
        ShowCommandInStatus(line);
        BringMainWindowForward();
        AppMessageBox("This Command is not Available in this Level!\n Select advanced Level "
                      "for this.",
                      m_services.Settings().GetApplicationName(), BoxIcon::None);
        return 0;
    }
    if (line.active == 0) {
        PostContinue();
        return 1;
    }
    if (!host.isRobotHomed() && IsMotionCommand(line.code)) {
        ShowErrorBox(Text("ApplicationStrings", "RobNotHomed"), false);
        return 0;
    }

    const lineexec::Family family = lineexec::FamilyOf(line.code);
    switch (family) {
    case lineexec::Family::None:
        ShowCommandInStatus(line);
        return 0;
    case lineexec::Family::Unhandled:
        return 0;
    case lineexec::Family::ProgramFlow:
        return ExecuteProgramFlow(line);
    case lineexec::Family::Variables:
        return ExecuteVariables(line);
    case lineexec::Family::Motion:
        return ExecuteMotion(line);
    case lineexec::Family::Positions:
        return ExecutePositions(line);
    case lineexec::Family::InputsOutputs:
        return ExecuteInputsOutputs(line);
    case lineexec::Family::Scripting:
        return ExecuteScripting(line);
    case lineexec::Family::CellManager:
        return ExecuteCellManager(line);
    case lineexec::Family::RobotLinks:
        return ExecuteRobotLinks(line);
    case lineexec::Family::XtraDrive:
        return ExecuteXtraDrive(line);
    case lineexec::Family::Yaskawa:
        return ExecuteYaskawa(line);
    case lineexec::Family::Vision:
        return ExecuteVision(line);
    default:
        // The families' handlers are still to come.
        return Todo(line, lineexec::HandlerName(family));
    }
}

// After a 1 the number fits 16 bits, which the move commands rely on when they cast it: 32768
// would turn into -32768 and is refused here.
int CProgramView::EvaluatePositionNumber(const std::string &text, int32_t *number)
{
    if (!EvaluateParameter(text, number, true))
        return 0;
    if (lineexec::IsPositionNumberValid(*number))
        return 1;
    ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {*number}), false);
    return 0;
}
