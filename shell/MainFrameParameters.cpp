// The robot workspace's maintenance commands: Determine Robot Workspace, Set
// Standard Robot Workspace, and the determination's result reaching the
// workspace window.
#include "shell/MainFrame.h"

#include "operation/WorkspaceWindow.h"
#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramCallbacks.h"
#include "services/CommandIds.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/ToolWindows.h"

#include <cstring>

void CMainFrame::WireWorkspaceCommands()
{
    using platform::ui::CommandState;
    auto &r = *m_router;
    r.setHandler(cmd::ID_DETERMINE_ROBOT_WORKSPACE, [this] { OnDetermineRobotWorkspace(); });
    r.setUpdate(cmd::ID_DETERMINE_ROBOT_WORKSPACE, [this](CommandState &s) {
        // Determining needs driver mode 1, while setting the standard workspace below does not.
        // Both are blocked while the frame is busy.
        s.enabled = UsingHalvornexRobotController() != 0 && m_driver.GetMode() == 1 && !m_busy;
    });
    r.setHandler(cmd::ID_SET_STANDARD_ROBOT_WORKSPACE,
                 [this] { m_driver.SaveWorkspaceLimitsParameters(0); });
    r.setUpdate(cmd::ID_SET_STANDARD_ROBOT_WORKSPACE, [this](CommandState &s) {
        s.enabled = UsingHalvornexRobotController() != 0 && !m_busy;
    });
}

void CMainFrame::OnDetermineRobotWorkspace()
{
    // Wait message and busy state are set before the driver starts, and they stay until
    // EndWorkspaceWait runs on the result.
    m_wait->ShowMessage("WorkspaceWait");
    SetBusy(true);
    if (m_driver.DetermineWorkspace('A', ProgramCallbacks().determineWorkspace))
        return; // the result arrives as a message
    // The start failed, so no result will come to end the wait; it is undone here before the box
    // opens.
    SetBusy(false);
    m_wait->ShowMessage("");
    update();
    activateWindow();
    platform::MessageBox(GetApplicationName(), "Fail to determinate robot workspace",
                         platform::BoxIcon::Stop);
}

void CMainFrame::EndWorkspaceWait()
{
    m_wait->ShowMessage("");
    SetBusy(false);
}

void CMainFrame::OnWorkspaceResult(const QByteArray &record)
{
    // Comes before the size check, so that a record that is too short cannot leave the frame busy.
    EndWorkspaceWait();
    // The message carries a copy of the record; anything shorter is not one.
    if (record.size() < int(sizeof(WorkspaceRecord)))
        return;
    const int id = static_cast<int>(NeighbourWindow::RobotWorkspace);
    // The cast gives null for a missing window or one of another class, and the result is then
    // dropped.
    auto *window = qobject_cast<CDetermineRobotWorkspace *>(ToolWindow(id));
    if (!window)
        return;
    WorkspaceRecord result{};
    // Copied into a local record because the byte array does not promise the alignment the
    // structure needs; surplus bytes are ignored.
    std::memcpy(&result, record.constData(), sizeof result);
    // The values are set before the window is shown and raised.
    window->SetResult(result);
    ShowToolWindow(id, !IsToolWindowVisible(id));
    window->raise();
}
