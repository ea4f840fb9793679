// The cell-manager commands: SendMessage (87), SendCommand (96) and
// SendQCMessage (97) report a task's progress to the cell-management station
// and send texts to its device drivers, through the station-driver window.
#include "programs/CellManagerLink.h"
#include "programs/DlgCellManager.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr int16_t kSendMessage = 87;
constexpr int16_t kSendCommand = 96;
constexpr int16_t kSendQcMessage = 97;
constexpr int kTaskEnd = 2527;
constexpr int kTaskStart = 2528;
constexpr int kTaskFinish = 2529;
constexpr int kTaskError = 2530;
constexpr int kCncCommand = 2531;
constexpr int kDeviceText = 2532;
constexpr int kQcResult = 2655;

CellManagerLink *g_link = nullptr;

bool EqualNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i])))
            return false;
    return true;
}

// The window exists and reports may go: on-line, or standalone with the
// window's switch on.
bool MaySend(const CellManagerLink *link)
{
    if (!link)
        return false;
    const int mode = link->StationMode();
    return mode == 0 || (mode == 3 && link->CanReportToManager());
}

// The dialog of the three commands is registered with the code that runs them.
const bool g_registered = [] {
    RegisterCellManagerDialog();
    return true;
}();

} // namespace

CellManagerLink *TheCellManagerLink() { return g_link; }
void SetCellManagerLink(CellManagerLink *link) { g_link = link; }

int CProgramView::ExecuteCellManager(ProgramLine &line)
{
    (void)g_registered;
    ShowCommandInStatus(line);
    CellManagerLink *link = TheCellManagerLink();
    const std::string target = line.Parameter(1);

    if (EqualNoCase(target, InterpreterText("CIMManager"))) {
        int32_t task = 0;
        if (!EvaluateParameter(line.Parameter(2), &task))
            return 0;
        const std::string kind = line.Parameter(0);
        int32_t code = 0;
        if (kind == InterpreterText("StartMessage"))
            code = kTaskStart;
        else if (kind == InterpreterText("FinishMessage"))
            code = kTaskFinish;
        else if (kind == InterpreterText("EndMessage"))
            code = kTaskEnd;
        else if (kind == InterpreterText("SetErrorMessage"))
            code = kTaskError;
        else if (kind == InterpreterText("QCResult"))
            code = kQcResult;
        else if (!EvaluateParameter(kind, &code))
            return 0;
        if (!link || code == 0)
            return 0;
        // The END of the task the station runs is its one report, whatever
        // mode the operator chose since it began.
        if (MaySend(link)
            || (line.code == kSendMessage && code == kTaskEnd && link->AwaitsEndOf(task))) {
            char text[96];
            if (line.code == kSendMessage && (code == kTaskStart || code == kTaskFinish)) {
                std::snprintf(text, sizeof text, " %ld", long(task));
                link->Send(code, text);
            } else if (line.code == kSendMessage && code == kTaskEnd) {
                // The END must not overtake what the controller still has to report.
                m_services.Driver().WaitVTLKCommunication();
                std::snprintf(text, sizeof text, " %ld %f", long(task), 0.0);
                link->Send(code, text);
            } else if (line.code == kSendQcMessage && code == kQcResult) {
                int32_t result = 0;
                if (!EvaluateParameter(line.Parameter(3), &result))
                    return 0;
                std::snprintf(text, sizeof text, "%ld %f", long(task), double(result));
                link->Send(code, text);
            }
        }
        PostContinue();
        return 1;
    }

    const bool cnc = EqualNoCase(target, InterpreterText("CNCDeviceDriver"));
    if (cnc || EqualNoCase(target, InterpreterText("DeviceDriver"))
        || EqualNoCase(target, InterpreterText("RobotDeviceDriver"))) {
        if (MaySend(link)) {
            int32_t device = 0;
            if (!EvaluateParameter(line.Parameter(2), &device))
                return 0;
            std::string expanded;
            // A text that cannot be expanded is not sent, and the line fails:
            // the cell would otherwise wait for a command that never went.
            if (!ExpandQuotedExpressions(line.Parameter(0), expanded))
                return 0;
            char number[16];
            std::snprintf(number, sizeof number, "%03d", int(device));
            link->Send(cnc && line.code == kSendCommand ? kCncCommand : kDeviceText,
                       std::string(number) + " " + expanded);
        }
        PostContinue();
        return 1;
    }

    PostContinue();
    return 1;
}
