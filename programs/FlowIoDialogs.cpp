/*
 * Registers, under each dialog's class name, a factory that builds the dialog on a given program
 * line and hands it to the caller as a unique_ptr. Two templates cover the dialogs with and
 * without an environment, and the two parameter-set dialogs have factories of their own.
 * EnvironmentOf and GetParameterSetEditor are called when a dialog is built, not at registration.
 */
#include "programs/FlowIoDialogs.h"

#include "programs/DlgEdit1.h"
#include "programs/DlgEnableIntr.h"
#include "programs/DlgIf.h"
#include "programs/DlgInput.h"
#include "programs/DlgNoUprEdit1.h"
#include "programs/DlgOutput.h"
#include "programs/DlgPrint.h"
#include "programs/DlgSetParam.h"
#include "programs/DlgSetParamValue.h"
#include "programs/DlgSetVar.h"
#include "programs/DlgWaitDigitalInput.h"
#include "programs/DlgWrite.h"
#include "programs/ParameterSetEditor.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

namespace {

// The dialogs read the level and the system type as they are when they open,
// from the application's program services (the factories outlive any one).
DialogEnvironment EnvironmentOf(const CommandDialogContext &context)
{
    // With program services present, level, system type and host come from them; with the INI
    // service alone only the system type is filled in, and with neither just the range. The other
    // fields keep the defaults of DialogEnvironment.
    DialogEnvironment env;
    env.rangeMM = context.rangeMM;
    if (const ProgramServices *services = g_programServices) {
        env.userLevel = services->Host().userLevel();
        env.systemType = services->Settings().GetSystemType();
        env.host = &services->Host();
    } else if (g_iniService) {
        env.systemType = g_iniService->GetSystemType();
    }
    return env;
}

// The lambda captures nothing: the template argument fixes the class, and name is only the lookup
// key, so the compiler does not notice a name that differs from the class.
template <class Dialog>
void RegisterWithEnvironment(const char *name)
{
    ProgramServices::RegisterDialog(
        name, [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &c) {
            return std::unique_ptr<CommandDialog>(new Dialog(copy, parent, EnvironmentOf(c)));
        });
}

template <class Dialog>
void RegisterPlain(const char *name)
{
    ProgramServices::RegisterDialog(
        name, [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
            return std::unique_ptr<CommandDialog>(new Dialog(copy, parent));
        });
}

} // namespace

void RegisterFlowAndIoDialogs(ProgramServices &)
{
    RegisterWithEnvironment<CDlgEdit1>("CDlgEdit1");
    RegisterWithEnvironment<CDlgIf>("CDlgIf");
    RegisterWithEnvironment<CDlgInput>("CDlgInput");
    RegisterWithEnvironment<CDlgEnableIntr>("CDlgEnableIntr");
    RegisterWithEnvironment<CDlgOutput>("CDlgOutput");
    RegisterWithEnvironment<CDlgWaitDigitalInput>("CDlgWaitDigitalInput");
    RegisterWithEnvironment<CDlgSetVar>("CDlgSetVar");
    RegisterPlain<CDlgNoUprEdit1>("CDlgNoUprEdit1");
    RegisterPlain<CDlgPrint>("CDlgPrint");
    RegisterPlain<CDlgWrite>("CDlgWrite");
    // The editor is asked for at each opening, so the dialog gets what GetParameterSetEditor
    // returns then.
    ProgramServices::RegisterDialog(
        "CDlgSetParam", [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
            return std::unique_ptr<CommandDialog>(
                new CDlgSetParam(copy, parent, GetParameterSetEditor()));
        });
    ProgramServices::RegisterDialog(
        "CDlgSetParamValue", [](ProgramLine *copy, QWidget *parent, const CommandDialogContext &c) {
            return std::unique_ptr<CommandDialog>(
                new CDlgSetParamValue(copy, parent, EnvironmentOf(c), GetParameterSetEditor()));
        });
}
