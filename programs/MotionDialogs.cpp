/*
 * Registers a factory for each of six command dialogs with the shared dispatcher, under a text
 * key. A factory gets the program line to edit and the Qt parent, and hands the new dialog to its
 * caller as a unique_ptr. The context argument is part of the signature but goes unused here.
 */
#include "programs/MotionDialogs.h"

#include "programs/DlgMove.h"
#include "programs/DlgStartConv.h"
#include "programs/DlgTool.h"
#include "programs/ProgramServices.h"
#include "programs/RunProgram.h"
#include "programs/TeachPositCmd.h"
#include "programs/WaitCondition.h"

// The dialogs look up the services when they open, not when they are
// registered: the registry outlives any one instance of the services.
void RegisterMotionDialogs()
{
    using Context = CommandDialogContext;
    // The lambda names the global g_programServices instead of capturing a value, so it reads
    // whatever is set at the moment the dialog opens.
    ProgramServices::RegisterDialog(
        "CDlgMove", [](ProgramLine *copy, QWidget *parent, const Context &) {
            return std::make_unique<CDlgMove>(copy, parent, g_programServices);
        });
    // This dialog works from the line and the parent alone, so its factory does not touch
    // g_programServices.
    ProgramServices::RegisterDialog("CDlgStartConv",
                                    [](ProgramLine *copy, QWidget *parent, const Context &) {
                                        return std::make_unique<CDlgStartConv>(copy, parent);
                                    });
    ProgramServices::RegisterDialog("CDlgTool",
                                    [](ProgramLine *copy, QWidget *parent, const Context &) {
                                        return std::make_unique<CDlgTool>(copy, parent);
                                    });
    ProgramServices::RegisterDialog(
        "CTeachPositCmd", [](ProgramLine *copy, QWidget *parent, const Context &) {
            return std::make_unique<CTeachPositCmd>(copy, parent, g_programServices);
        });
    ProgramServices::RegisterDialog(
        "CRunProgram", [](ProgramLine *copy, QWidget *parent, const Context &) {
            return std::make_unique<CRunProgram>(copy, parent, g_programServices);
        });
    ProgramServices::RegisterDialog("CWaitCondition",
                                    [](ProgramLine *copy, QWidget *parent, const Context &) {
                                        return std::make_unique<CWaitCondition>(copy, parent);
                                    });
}
