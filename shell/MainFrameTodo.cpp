// Handlers whose behaviour arrives with the operating modes, run commands,
// projects, screens, notices and tool-window commands. Until then each one
// tells the user that it is not there yet.
#include "shell/MainFrame.h"

#include "platform/core/MessageBoxService.h"

void CMainFrame::ShowTodo(const char *handler)
{
    platform::MessageBox(GetApplicationName(), std::string("TODO") + " in " + handler);
}

void CMainFrame::OnTopMost(int) { ShowTodo("CMainFrame::OnTopMost"); }
void CMainFrame::OnWorkspaceResult(const QByteArray &)
{
    ShowTodo("CMainFrame::OnWorkspaceResult");
}
void CMainFrame::OnKrcMessage(const std::string &) { ShowTodo("CMainFrame::OnKRCMessage"); }
void CMainFrame::OnKrcState(int, int) { ShowTodo("CMainFrame::OnKRCSocketState"); }
void CMainFrame::OnKrcTimeout() { ShowTodo("CMainFrame::OnKRCTimeout"); }
void CMainFrame::OnFanucMessage(const std::string &) { ShowTodo("CMainFrame::OnFanucMessage"); }
void CMainFrame::OnFanucState(int, int) { ShowTodo("CMainFrame::OnFanucSocketState"); }
void CMainFrame::OnFanucTimeout() { ShowTodo("CMainFrame::OnFanucTimeout"); }
void CMainFrame::OnFanucAckTimeout(const std::string &)
{
    ShowTodo("CMainFrame::OnFanucAckTimeout");
}
void CMainFrame::ImportCellReport(const std::string &) { ShowTodo("CMainFrame::ImportCell"); }
