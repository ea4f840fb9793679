// Handlers whose behaviour arrives with the operating modes, run commands,
// projects, screens, notices and tool-window commands. Until then each one
// tells the user that it is not there yet.
#include "shell/MainFrame.h"

#include "platform/core/MessageBoxService.h"

void CMainFrame::ShowTodo(const char *handler)
{
    platform::MessageBox(GetApplicationName(), std::string("TODO") + " in " + handler);
}

