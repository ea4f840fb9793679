// The line executor of a program view: the entry checks every line passes
// and the dispatch to the command families.
#include "programs/LineExecutor.h"

#include "platform/core/MessageBoxService.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

namespace lineexec {

Family FamilyOf(int code)
{
    switch (code) {
    case 0:
        return Family::None;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 98:
    case 10:
    case 11:
    case 12:
    case 103:
    case 16:
    case 19:
    case 24:
    case 25:
    case 26:
    case 27:
    case 102:
        return Family::Motion;
    case 18:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
        return Family::Positions;
    case 17:
    case 28:
    case 30:
    case 31:
    case 32:
    case 33:
    case 36:
    case 37:
    case 93:
    case 94:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 46:
    case 64:
    case 65:
    case 99:
    case 100:
    case 101:
        return Family::InputsOutputs;
    case 43:
    case 44:
    case 45:
    case 50:
    case 51:
    case 52:
    case 53:
    case 62:
    case 63:
    case 95:
        return Family::ProgramFlow;
    case 47:
    case 48:
    case 49:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
        return Family::Variables;
    case 88:
    case 89:
    case 90:
    case 91:
    case 92:
        return Family::Scripting;
    case 300:
    case 301:
    case 302:
    case 310:
    case 311:
    case 312:
        return Family::RobotLinks;
    case 250:
    case 251:
    case 252:
    case 253:
    case 254:
    case 255:
        return Family::XtraDrive;
    case 200:
    case 201:
    case 202:
    case 203:
    case 204:
        return Family::Yaskawa;
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
        return Family::Vision;
    case 87:
    case 96:
    case 97:
        return Family::CellManager;
    default:
        return Family::Unhandled;
    }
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

bool IsMotionCommand(int code)
{
    return (code >= 2 && code <= 16) || code == 18 || code == 98 || code == 103;
}

} // namespace lineexec

bool CProgramView::IsMotionCommand(int code) { return lineexec::IsMotionCommand(code); }

void CProgramView::ShowCommandInStatus(const ProgramLine &line)
{
    char text[256];
    const auto evaluate = [this](const char *parameter, int32_t *value) {
        return EvaluateParameter(parameter, value, false);
    };
    if (m_services.Settings().GetCommandLineTextEvaluated(line, text, sizeof text, evaluate))
        m_services.Host().setStatusText(0, Text("ApplicationStrings", "Command") + text);
}

int CProgramView::Todo(const ProgramLine &line, const char *handler)
{
    ShowCommandInStatus(line);
    platform::MessageBox(m_services.Settings().GetApplicationName(),
                         std::string("TODO") + " in " + handler);
    return 0;
}

int CProgramView::ExecuteLine(ProgramLine &line)
{
    ProgramHost &host = m_services.Host();
    if (!host.mainWindow())
        return 0;
    host.setStatusText(0, "");

    char text[256];
    if (!m_services.Settings().GetCommandLineText(line, text, sizeof text)) {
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

int CProgramView::EvaluatePositionNumber(const std::string &text, int32_t *number)
{
    if (!EvaluateParameter(text, number, true))
        return 0;
    if (lineexec::IsPositionNumberValid(*number))
        return 1;
    ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "InvalPosNum1"), {*number}), false);
    return 0;
}
