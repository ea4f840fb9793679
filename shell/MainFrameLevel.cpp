// The user level, which decides the commands a program may be given.
#include "shell/MainFrame.h"

#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/ProjectNeighbours.h"
#include "shell/WorkspaceSheet.h"

// Lowering the level asks first only when ask is 1 and the program has lines: going from 3 to 1
// then asks, going from 1 to 3 does not. Any answer but Yes keeps the old level.
void CMainFrame::SetLevel(int level, int ask)
{
    if (m_busy)
        return;
    if (level < 1 || level > 3) {
        platform::MessageBox(GetApplicationName(), "Error KESTRANE Level!");
        return;
    }
    // Checked before anything changes, so a missing view leaves the level as it was.
    CProgramView *view = g_programServices ? g_programServices->GetProgramView() : nullptr;
    if (!view)
        return;
    if (ask == 1 && level < m_level && !view->Lines().empty()) {
        const std::string text = g_iniService
                                     ? g_iniService->GetText("ApplicationStrings", "DownLangLevel")
                                     : std::string("DownLangLevel");
        if (platform::MessageBox(GetApplicationName(), text, platform::BoxIcon::Warning,
                                 platform::BoxButtons::YesNo)
            != platform::IDYES)
            return;
    }
    // Stored ahead of the refreshes below, since the command tree is filled from m_level; the
    // range check above keeps the narrowing lossless.
    m_level = static_cast<int16_t>(level);
    if (theApp)
        theApp->BuildCommandList();
    if (m_sheet)
        m_sheet->Commands()->FillCommandTree(m_level);
    ProjectSide().ArrangePositionPanel();
    view->OnUpdate();
    m_router->refresh();
}
