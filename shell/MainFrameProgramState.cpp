// The frame's state that program lines read and change: the gripper, the
// input and home-switch images, the status line's variable read-out.
#include "shell/MainFrame.h"
#include "shell/MonitorWindows.h"

#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/OperationServices.h"
#include "operation/ParameterSet.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/INIFileService.h"

#include <QThread>

#include <cstdio>

int CMainFrame::OperateGripper(int open)
{
    // The storage-system types have no gripper to drive.
    const int16_t type = GetSystemType();
    if (type == 36 || type == 236)
        return 0;
    if (!(open ? m_driver.OpenGripper() : m_driver.CloseGripper()))
        return 0;
    m_gripperState = open ? -1 : 0;
    // A program's line keeps its own busy state; a window's move owns one.
    // The gripper's end notice ('G') ends the window's.
    if (!m_busy)
        StartSetBusyMotion({'G'});
    return 1;
}

void CMainFrame::CellSetAxisToZero(int axis)
{
    if (CellServices *cells = TheCellServices())
        cells->SendCellNotice("SETAXISTOZERO", axis);
}

bool CMainFrame::SendOutsideControlState(int on, std::string &error)
{
    // The outside controllers follow the robot's control state, as they do
    // for the Control On and Off commands. A refusal is the line's error:
    // switching on stops at the KRC link's refusal; switching off, a safety
    // command, still reaches every other device.
    error.clear();
    const MainIniSettings *settings = IniSettings();
    const bool krc = settings && settings->krcSupport;
    const bool fanuc = settings && settings->fanucSupport;
    const int xtraDriveAxes = settings ? settings->xtraDriveNumberOfAxes : 0;
    const int state = on ? 1 : 0;
    bool ok = true;
    if (krc && Neighbours().isOutsideControllerConnected(OutsideLink::Krc)
        && Neighbours().sendOutsideControlState(OutsideLink::Krc, state, error) != 0) {
        if (state)
            return false;
        ok = false;
    }
    if (fanuc && Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)) {
        std::string fanucError;
        const int code = Neighbours().sendOutsideControlState(OutsideLink::Fanuc, state, fanucError);
        if (code != 0 && code != 10035 && ok) {
            error = FormatLanguageText(LanguageText("ApplicationErrors", "SocketFailedToSend"),
                                       {int32_t(code)});
            ok = false;
        }
    }
    if (xtraDriveAxes > 0) {
        if (state)
            Neighbours().xtraDriveQueryStatus();
        for (int axis = 0; axis < xtraDriveAxes; ++axis)
            Neighbours().xtraDriveSetControl(axis, state);
    }
    return ok;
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
    // The driver reports the switches through the callbacks' queue: read
    // them once and let the queue fill the image now.
    m_driver.ShowHomeSwitches(ProgramCallbacks().showHomeSwitches);
    m_driver.CloseHomeSwitches();
    if (m_callbacks)
        m_callbacks->DispatchPending();
}

void CMainFrame::ShowVariableInStatus(const std::string &name, int32_t value)
{
    char text[132];
    std::snprintf(text, sizeof text, "%s  =  %d", name.c_str(), int(value));
    SetStatusText(0, text);
}

// --- flow2 --------------------------------------------------------------------

void CMainFrame::AddMessageLine(const std::string &date, const std::string &time,
                                const std::string &text)
{
    // The Messages window keeps the lines once it exists; until then the
    // program services do.
    if (AddMonitorMessageLine(*this, date, time, text))
        return;
    if (ProgramServices *programs = theApp ? theApp->Programs() : nullptr)
        programs->AddMessageLine(date, time, text);
}

int CMainFrame::UseParameterSet(const std::string &name)
{
    ParameterSets *sets = TheOperationServices() ? TheOperationServices()->Parameters() : nullptr;
    return sets ? sets->UseParameterSet(name) : 0;
}

int CMainFrame::SetParameterValue(const std::string &axisName, const std::string &key,
                                  const std::string &value)
{
    ParameterSets *sets = TheOperationServices() ? TheOperationServices()->Parameters() : nullptr;
    return sets ? sets->SetParameterValue(axisName, key, value) : 0;
}

void CMainFrame::ForwardErrorToCellManager(const std::string &text, int16_t runMode, int code)
{
    if (!theApp || !theApp->IsStationDriverMode() || runMode == 1)
        return;
    if (QThread::currentThread() != thread()) {
        // The driver's monitor thread reports too; the station driver lives
        // on the GUI thread, and no thread may wait for that one.
        QMetaObject::invokeMethod(
            this, [this, text, runMode, code] { ForwardErrorToCellManager(text, runMode, code); },
            Qt::QueuedConnection);
        return;
    }
    const CProgramView *view = GetProgramView();
    Neighbours().forwardErrorToStation(text, code, view ? view->GetCurrentLine() : 0);
}
