// The busy state of a move that a window started: it lasts until every
// group of the move has reported its end.
#include "shell/MainFrame.h"

void CMainFrame::SetBusyForWindowMotion(const std::string &groups)
{
    SetBusy(true, BusyOwner::WindowMotion);
    m_windowMotionGroups = groups;
}
