// The command-dialog dispatcher: every program line is made and changed here.
#include "programs/CommandDialog.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

#include <map>

namespace {

struct DispatchRow
{
    std::initializer_list<int> codes;
    CommandDispatch dispatch;
};

// A null class name means the line is inserted without a dialog. The last number is the parameter
// count forced on the line after OK, and -1 keeps the count the dialog has set: code 102 always
// ends with 3, code 45 with what CDlgWrite wrote.
const DispatchRow kDispatchRows[] = {
    {{1, 2, 3, 24, 25, 46, 47, 52, 95, 88, 89, 90, 92}, {nullptr, 0, -1}},
    {{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 98, 103}, {"CDlgMove", 137, -1}},
    {{16, 18, 19, 27, 42, 51, 53, 62, 71, 91, 200, 201}, {"CDlgEdit1", 138, 1}},
    {{17, 43, 50, 202, 250, 251}, {"CDlgIf", 145, -1}},
    {{26}, {"CDlgStartConv", 263, -1}},
    {{28, 48, 49, 65, 85, 86}, {"CDlgSetVar", 139, -1}},
    {{30, 31, 32, 33, 34, 35, 36, 37, 93, 94}, {"CDlgInput", 142, -1}},
    {{38, 39}, {"CDlgEnableIntr", 144, -1}},
    {{40, 41, 64}, {"CDlgOutput", 143, -1}},
    {{44}, {"CDlgNoUprEdit1", 606, 1}},
    {{45}, {"CDlgWrite", 306, -1}},
    {{63}, {"CRunProgram", 344, -1}},
    {{66, 67, 68}, {"CDlgPrint", 146, -1}},
    {{69}, {"CDlgSetParam", 310, -1}},
    {{70}, {"CDlgSetParamValue", 323, -1}},
    {{72}, {"CDlgFindObject", 101, 2}},
    {{73}, {"CDlgFindBlobs", 607, 2}},
    {{74}, {"CDlgSetPosition", 608, 3}},
    {{75}, {"CDlgRunProgram", 609, 4}},
    {{76}, {"CDlgGetValue", 610, 3}},
    {{77}, {"CDlgChangeTable", 611, 3}},
    {{81, 82, 83, 84}, {"CTeachPositCmd", 336, -1}},
    {{87, 96, 97}, {"DlgSendMessage", 339, -1}},
    {{99, 100}, {"CDlgWaitDigitalInput", 355, 1}},
    {{101}, {"CWaitCondition", 356, 1}},
    {{102}, {"CDlgTool", 358, 3}},
    {{203, 204}, {"CDlgVarInterchage", 362, -1}},
    {{252, 253, 254, 255}, {"DlgXtraDriveKSTRVarInterchange", 345, -1}},
    {{300, 310}, {"DlgPickOrPlace", 363, -1}},
    {{301, 311}, {"CDlgWaitKRCNotificationCondition", 365, -1}},
    {{302, 312}, {"CDlgKRCRunSubProgram", 369, -1}},
};

// The map is created on first use, so a registration works however early it comes.
std::map<std::string, CommandDialogFactory> &Factories()
{
    static std::map<std::string, CommandDialogFactory> factories;
    return factories;
}

} // namespace

const CommandDispatch *ProgramServices::Dispatch(int code)
{
    for (const DispatchRow &row : kDispatchRows)
        for (int c : row.codes)
            if (c == code)
                return &row.dispatch;
    return nullptr;
}

void ProgramServices::RegisterDialog(const std::string &dialogClass, CommandDialogFactory factory)
{
    // Registering a class name again replaces the earlier factory.
    Factories()[dialogClass] = std::move(factory);
}

void ProgramServices::EditCommand(int16_t code, const ProgramLine *line)
{
    // A line put in while a program runs moves the line the run stands on
    // (the Commands page asks for one whatever runs).
    if (m_host.isBusy())
        return;
    // The dialog works on this local copy, so cancelling leaves the caller's line as it was.
    ProgramLine copy;
    copy.count = 0;
    ConfigData config{};
    if (!m_host.getConfig(config))
        return;
    if (line)
        copy = *line;
    else
        copy.code = code;
    const CommandDispatch *dispatch = Dispatch(code);
    if (!dispatch)
        return;

    // Presets go only to a line without parameters, so stored values are not overwritten. A new
    // code 5 gets "50" in parameter 1 and a new code 11 gets it in parameter 2; 98 and 103 get
    // "23" only for system type 100.
    if (copy.count == 0) {
        const bool yaskawaArm = m_settings.GetSystemType() == 100;
        if (code == 5 || code == 8)
            copy.SetParameter(1, "50");
        else if (code == 11)
            copy.SetParameter(2, "50");
        else if (code == 98 && yaskawaArm)
            copy.SetParameter(1, "23");
        else if (code == 103 && yaskawaArm)
            copy.SetParameter(2, "23");
    }
    CommandDialogContext context;
    context.code = code;
    context.templateId = dispatch->templateId;
    context.rangeMM = code == 16 ? config.rangeMM : 0;

    if (!dispatch->dialogClass) {
        InsertEditedLine(copy);
        return;
    }
    // Without a registered factory no dialog is made, and the command ends without inserting a
    // line.
    const auto factory = Factories().find(dispatch->dialogClass);
    std::unique_ptr<CommandDialog> dialog;
    if (factory != Factories().end() && factory->second)
        dialog = factory->second(&copy, m_host.mainWindow(), context);
    // The dialog was given the address of copy and is declared after it, so it is destroyed first.
    if (dialog && dialog->exec() == QDialog::Accepted) {
        // The count is forced only after OK, because the dialogs use the original count to tell a
        // new line from a filled one.
        if (dispatch->imposedCount >= 0)
            copy.count = uint8_t(dispatch->imposedCount);
        InsertEditedLine(copy);
    }
    // The list follows the program even when the dialog was cancelled.
    if (code == 51 && m_mainFrame)
        m_mainFrame->FillSubroutineList();
}

void EditCommand(int16_t code, const ProgramLine *line)
{
    // Before the services exist, or after they are gone, the request is dropped.
    if (g_programServices)
        g_programServices->EditCommand(code, line);
}
