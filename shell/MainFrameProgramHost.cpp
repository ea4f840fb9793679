/*
 * Carries the requests of program windows and command dialogs to the main frame, the application
 * or the driver. Most calls fetch the frame from the application and pass their arguments on; with
 * no frame, commands do nothing and queries give false, 0 or null. sendOutsideControlState()
 * differs and reports success then. Point and configuration calls go to the driver and need no
 * frame. The object holds just two references, so the application and the driver must outlive it.
 */
#include "shell/MainFrameProgramHost.h"

#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameDriver.h"
#include "shell/MainRibbon.h"
#include "shell/OperationServices.h"
#include "operation/OperationWindows.h"
#include "platform/script/ScriptControl.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"

#include <QApplication>

QWidget *FrameProgramHost::mainWindow() const { return m_app.MainFrame(); }

bool FrameProgramHost::isBusy() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsBusy();
}

int16_t FrameProgramHost::userLevel() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->Level() : int16_t(0);
}

bool FrameProgramHost::isInsertMode() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsInsertMode();
}

void FrameProgramHost::toggleInsertMode()
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->ToggleInsertMode();
}

// The frame ignores panes outside 0 to 3 and cuts the text to 511 characters. Pane 3 also takes
// the keywords "Con", "Coff" and "Emerg", which it shows translated; the first two change the
// frame's control-on state as well, so they are more than display text.
void FrameProgramHost::setStatusText(int pane, const std::string &text)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetStatusText(pane, text);
}

void FrameProgramHost::setProjectModified()
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetProjectModified(1);
}

bool FrameProgramHost::isStationDriverMode() const { return m_app.IsStationDriverMode(); }

std::string FrameProgramHost::commandHint(int id, bool mini) const
{
    return mini ? GetToolTipText(id) : GetMessageString(id);
}

int FrameProgramHost::getConfig(ConfigData &out) const { return m_driver.GetConfig(out); }

int FrameProgramHost::deletePoints(const char *vector) const
{
    return m_driver.DeletePoint(vector, -1);
}

int FrameProgramHost::nextPoint(const char *vector, int16_t point, int16_t *next) const
{
    return m_driver.GetNextPoint(vector, point, next);
}

void FrameProgramHost::beep() const { QApplication::beep(); }

// Passing false also clears the frame's busy owner and its window motion groups, and refreshes the
// commands that are greyed while busy.
void FrameProgramHost::setBusy(bool busy)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetBusy(busy);
}

bool FrameProgramHost::isRobotHomed() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsRobotHomed();
}

void FrameProgramHost::logMessage(int level, const std::string &text)
{
    m_app.LogMessage(level, text.c_str());
}

void FrameProgramHost::subProgramEnded(int runMode)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->Target().send(appmsg::WM_APP_SUBPROGRAM_ENDED, runMode);
}

// This takes the route of the Stop command, whereas stopAllPrograms() calls the frame's StopAll()
// directly.
void FrameProgramHost::sendStopCommand()
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->Target().send(platform::WM_COMMAND, cmd::IDM_STOP);
}

// A run already posted for the request checks this flag when it arrives and starts nothing once it
// is 0.
void FrameProgramHost::clearOpenAndRunRequest() { m_app.MutableCommandLine().m_bRun = 0; }

int FrameProgramHost::setDigitalOutput(int16_t output, bool on)
{
    // The global function differs from this method by its capital S alone. It is called whether or
    // not a frame exists.
    return ::SetDigitalOutput(output, on ? 1 : 0, 1);
}

void FrameProgramHost::postFrameMessage(uint32_t message, const std::string &text)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->Target().post(message, 0, 0, appmsg::TextPayload(text));
}

platform::ScriptHost *FrameProgramHost::scriptHost() const { return m_app.ScriptControl(); }

int FrameProgramHost::operateGripper(int open)
{
    // The result is 1 once the driver has accepted the move, not when the gripper has finished it.
    // It is 0 without a frame, for system types 36 and 236, and when the driver refuses.
    CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->OperateGripper(open) : 0;
}

void FrameProgramHost::setGripperState(int16_t state)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetGripperState(state);
}

void FrameProgramHost::setHomingKind(int16_t kind)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SetHomingKind(kind);
}

bool FrameProgramHost::isVirtualCellMismatch() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsVirtualCellMismatch();
}

bool FrameProgramHost::hasConnectedPeripheral() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->HasConnectedPeripheral();
}

void FrameProgramHost::cellSetAxisToZero(int axis)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->CellSetAxisToZero(axis);
}

bool FrameProgramHost::sendOutsideControlState(int on, std::string &error)
{
    CMainFrame *frame = m_app.MainFrame();
    // With no frame there is nothing to switch, so this counts as success and error keeps its old
    // content. With a frame, error is emptied first and false means that a device refused.
    return !frame || frame->SendOutsideControlState(on, error);
}

int FrameProgramHost::digitalInput(int index) const
{
    // Reads one bit of the frame's stored input image, not the hardware: with an image of 5,
    // indexes 0 and 2 give 1 and index 1 gives 0. Indexes outside 0 to 31 give 0.
    const CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->DigitalInput(index) : 0;
}

bool FrameProgramHost::isHomeSwitchWatchRunning() const
{
    const CMainFrame *frame = m_app.MainFrame();
    return frame && frame->IsHomeSwitchWatchRunning();
}

int32_t FrameProgramHost::homeSwitch(int index) const
{
    // Valid indexes are 0 to 7. A 0 can also mean a bad index or no frame, so it does not prove
    // that a switch was read.
    const CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->HomeSwitch(index) : 0;
}

void FrameProgramHost::readHomeSwitchesOnce()
{
    // The frame dispatches the pending driver callbacks before this returns, so homeSwitch() is to
    // be called after it, not before.
    if (CMainFrame *frame = m_app.MainFrame())
        frame->ReadHomeSwitchesOnce();
}

void FrameProgramHost::showVariableInStatus(const std::string &name, int32_t value)
{
    // Goes to pane 0 in the form "COUNT  =  12", cut to 131 characters. That pane is drawn by a
    // timer, so of several quick changes just the last may be seen.
    if (CMainFrame *frame = m_app.MainFrame())
        frame->ShowVariableInStatus(name, value);
}

void FrameProgramHost::bringToForeground()
{
    if (CMainFrame *frame = m_app.MainFrame()) {
        // Both calls are needed: raise() changes the stacking order alone, and activateWindow()
        // asks for the keyboard focus.
        frame->raise();
        frame->activateWindow();
    }
}

void FrameProgramHost::tone(int, int) const
{
    // The desktop has one bell sound, whatever the pitch and length.
    QApplication::beep();
}

void FrameProgramHost::runSubroutineAsTask(const std::string &name)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->RunSubroutine(name);
}

// --- flow2 --------------------------------------------------------------------

void FrameProgramHost::addMessageLine(const std::string &date, const std::string &time,
                                      const std::string &text)
{
    // Without a frame the line is dropped, because the fallback to the program services is inside
    // the frame's method.
    if (CMainFrame *frame = m_app.MainFrame())
        frame->AddMessageLine(date, time, text);
}

int FrameProgramHost::useParameterSet(const std::string &name)
{
    CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->UseParameterSet(name) : 0;
}

int FrameProgramHost::setParameterValue(const std::string &axisName, const std::string &key,
                                        const std::string &value)
{
    CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->SetParameterValue(axisName, key, value) : 0;
}

void FrameProgramHost::sendRunRequest(int runKind, const ProgramRunRequest &request)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->SendRunRequest(runKind, request);
}

void FrameProgramHost::editScriptFile(const std::string &path)
{
    if (CMainFrame *frame = m_app.MainFrame())
        frame->EditScriptFile(path);
}

std::string FrameProgramHost::documentsFolder() const { return m_app.GetDataFolder(); }
void FrameProgramHost::stopAllPrograms()
{
    // StopAll() also drops pending run and home requests, stops jogging and hides the homing
    // dialog. The ON_STOP subroutines are started by the frame's OnStop(), not by this call.
    if (CMainFrame *frame = m_app.MainFrame())
        frame->StopAll();
}

void FrameProgramHost::forwardErrorToCellManager(const std::string &text, int16_t runMode, int code)
{
    // The frame passes the error on only in station driver mode and when runMode is not 1. A call
    // from another thread is queued to the frame's own, so it can return before the error is
    // forwarded.
    if (CMainFrame *frame = m_app.MainFrame())
        frame->ForwardErrorToCellManager(text, runMode, code);
}

int FrameProgramHost::defineVectors(const char *vectorA, const char *vectorB)
{
    return m_app.DefineVectors(vectorA, vectorB);
}

int FrameProgramHost::runSubProgram(int runKind, const std::string &name,
                                    const std::string &vectorPrefix, const ProgramLineList &lines)
{
    CMainFrame *frame = m_app.MainFrame();
    return frame ? frame->RunSubProgram(runKind, name, vectorPrefix, lines) : 0;
}

bool FrameProgramHost::reloadVisiblePositions()
{
    OperationServices *operations = TheOperationServices();
    return operations && operations->Windows().ReloadVisiblePositions();
}
