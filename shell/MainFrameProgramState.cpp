// The frame's state that program lines read and change: the gripper, the
// input and home-switch images, the status line's variable read-out.
#include "shell/MainFrame.h"

#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "services/INIFileService.h"

#include <cstdio>

int CMainFrame::OperateGripper(int open)
{
    // The storage-system types have no gripper to drive.
    const int16_t type = GetSystemType();
    if (type == 36 || type == 236)
        return 0;
    if (!(open ? ::OpenGripper() : ::CloseGripper()))
        return 0;
    m_gripperState = open ? -1 : 0;
    SetBusy(true);
    return 1;
}

void CMainFrame::CellSetAxisToZero(int)
{
    // The 3D cell window zeroes its own copy of the axis once it exists.
}

bool CMainFrame::SendOutsideControlState(int, std::string &error)
{
    // No KRC link and no XtraDrive axes are driven by this build's frame yet.
    error.clear();
    return true;
}

int CMainFrame::DigitalInput(int index) const
{
    if (index < 0 || index >= 32)
        return 0;
    return int((m_inputValues >> index) & 1u);
}

int32_t CMainFrame::HomeSwitch(int index) const
{
    return index >= 0 && index < 8 ? m_homeSwitches[index] : 0;
}

void CMainFrame::ReadHomeSwitchesOnce()
{
    // The switches arrive through the program callbacks' queue; the frame's
    // callback sink fills the image.
}

void CMainFrame::ShowVariableInStatus(const std::string &name, int32_t value)
{
    char text[132];
    std::snprintf(text, sizeof text, "%s  =  %d", name.c_str(), int(value));
    SetStatusText(0, text);
}

void CMainFrame::RunSubroutine(const std::string &) { ShowTodo("CMainFrame::RunSubroutine"); }

void CMainFrame::ForwardErrorToCellManager(const std::string &text, int16_t runMode, int code)
{
    if (!theApp || !theApp->IsStationDriverMode() || runMode == 1)
        return;
    // The station-driver window that carries the report to the cell manager
    // comes with its link; until then the report is kept in the log.
    theApp->LogMessage(
        0, ("Error " + std::to_string(code) + " for the cell manager: " + text).c_str());
}
