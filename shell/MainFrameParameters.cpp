// The workspace determination's result reaches the workspace window.
#include "shell/MainFrame.h"

#include "operation/WorkspaceWindow.h"
#include "shell/NeighbourServices.h"

#include <cstring>

void CMainFrame::OnWorkspaceResult(const QByteArray &record)
{
    // The message carries a copy of the record; anything shorter is not one.
    if (record.size() < int(sizeof(WorkspaceRecord)))
        return;
    const int id = static_cast<int>(NeighbourWindow::RobotWorkspace);
    auto *window = qobject_cast<CDetermineRobotWorkspace *>(ToolWindow(id));
    if (!window)
        return;
    WorkspaceRecord result{};
    std::memcpy(&result, record.constData(), sizeof result);
    window->SetResult(result);
    ShowToolWindow(id, !IsToolWindowVisible(id));
}
