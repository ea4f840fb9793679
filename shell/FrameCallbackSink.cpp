/*
 * Passes the driver's notices on to whoever shows or acts on them: the main frame, the Data
 * Dashboard, a program view or the cell window. Questions from the callbacks are answered out of
 * the frame, the driver or the settings, and no copy of the answers is kept here. The dashboard,
 * the cell services and the program view are looked up at the time of the call, and a notice that
 * finds none is dropped. Controller errors take a path of their own through the reporter, with the
 * frame told alongside.
 */
#include "shell/FrameCallbackSink.h"

#include "cell3d/DataDashboard.h"
#include "operation/ControllerErrorReporter.h"
#include "programs/ProgramView.h"
#include "services/INIFileService.h"
#include "shell/CellServices.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameDriver.h"
#include "shell/MonitorWindows.h"

// The frame builds the error host while this constructor runs, so it must already be able to do so
// when it makes the sink.
FrameCallbackSink::FrameCallbackSink(CMainFrame &frame, FrameDriver &driver)
    : m_frame(frame)
    , m_driver(driver)
    , m_errorHost(frame.MakeErrorReporterHost(driver))
    , m_reporter(std::make_unique<ControllerErrorReporter>(*m_errorHost))
{}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
FrameCallbackSink::~FrameCallbackSink() = default;

int16_t FrameCallbackSink::SystemType() const { return CMainFrame::GetSystemType(); }

int FrameCallbackSink::XtraDriveAxes() const
{
    // Without a settings service there are no drive axes, so callers need no null check.
    return g_iniService ? g_iniService->Settings().xtraDriveNumberOfAxes : 0;
}

bool FrameCallbackSink::YaskawaControllerSupport() const
{
    return CMainFrame::YaskawaControllerSupport() != 0;
}

int16_t FrameCallbackSink::DriverMode() const { return m_driver.GetMode(); }

bool FrameCallbackSink::RobotHomedOnline() const { return m_frame.IsRobotHomed(); }

int FrameCallbackSink::GetConfig(ConfigData &out) const { return m_driver.GetConfig(out); }

int FrameCallbackSink::GetJaw(int16_t *millimetres) const
{
    int16_t percent = 0;
    // The leading :: picks the driver library's function; a plain GetJaw would find this member.
    // The percentage it also fills in is discarded.
    return ::GetJaw(&percent, millimetres);
}

int32_t FrameCallbackSink::LastGripperOpening() const { return m_frame.GripperState(); }

void FrameCallbackSink::SetInputMasks(const DigitalIORecord &masks)
{
    m_frame.SetInputMasks(masks);
}

void FrameCallbackSink::SetOutputMasks(const DigitalIORecord &masks)
{
    m_frame.SetOutputMasks(masks);
}

DigitalIORecord FrameCallbackSink::OutputMasks() const { return m_frame.OutputMasks(); }

void FrameCallbackSink::ShowEncoders(const AxisValues &counts)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->ShowEncoders(counts);
}

void FrameCallbackSink::ShowCartesianPosition(const AxisValues &position)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->ShowCartesianPosition(position);
}

void FrameCallbackSink::ShowJoints(const AxisValues &joints)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->ShowJointAngles(joints);
}

void FrameCallbackSink::ShowDigitalInputs(const DigitalIORecord &masks)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->ShowDigitalInputs(&masks);
}

void FrameCallbackSink::ShowDigitalOutputs(const DigitalIORecord &masks)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->ShowDigitalOutputs(masks);
}

void FrameCallbackSink::SetHomeSwitches(const AxisValues &states)
{
    m_frame.SetHomeSwitches(states);
}

bool FrameCallbackSink::ProgramRunning() const { return m_frame.GetRunningProgramView(); }

void FrameCallbackSink::DispatchInputInterrupts(const DigitalIORecord &masks)
{
    // The running sub-program's view, else the main program's.
    if (CProgramView *view = m_frame.GetProgramView())
        view->HandleInputInterrupts(masks);
}

BusyOwner FrameCallbackSink::BusyHolder() const { return m_frame.BusyHolder(); }

bool FrameCallbackSink::WindowMotionEnded(char group) { return m_frame.WindowMotionEnded(group); }

// No holder is checked here; a caller that must spare another holder's busy state asks
// BusyHolder() first.
void FrameCallbackSink::EndBusy() { m_frame.SetBusy(false); }

void FrameCallbackSink::SetStatusPane(int pane, const std::string &text)
{
    m_frame.SetStatusText(pane, text);
}

void FrameCallbackSink::InitializationEnded() { m_frame.OnInitEnd(); }

void FrameCallbackSink::ShowControllerError(const ErrorRecord &error)
{
    // Noted before the report, so the frame already knows of the error while the reporter deals
    // with it.
    m_frame.NoteControllerError();
    m_reporter->Report(error);
}

// A repeat does not call NoteControllerError() again. The frame receives the message text with the
// count.
void FrameCallbackSink::ControllerErrorRepeated(const ErrorRecord &error, int repeats)
{
    m_reporter->ReportRepeat(error);
    const std::string text = m_reporter->MessageText(error);
    if (!text.empty()) // the codes that show nothing are not counted either
        m_frame.OnBoxRepeated(text, repeats, true);
}

void FrameCallbackSink::HomingProgress(const HomingProgressRecord &progress)
{
    m_frame.OnHomingProgress(progress.marker);
}

void FrameCallbackSink::WorkspaceDetermined(const WorkspaceRecord &result)
{
    // QByteArray copies the record's bytes, so the frame's data does not depend on the caller's
    // reference. The receiver must read them back with the same WorkspaceRecord layout.
    m_frame.OnWorkspaceResult(QByteArray(reinterpret_cast<const char *>(&result), sizeof result));
}

void FrameCallbackSink::WorkspaceSearchEnded() { m_frame.EndWorkspaceWait(); }

bool FrameCallbackSink::HasVirtualCell() const
{
    // Both the services and an open cell window are needed; SendCellNotice() below checks only for
    // the services.
    const CellServices *cells = TheCellServices();
    return cells && cells->HasCellWindow();
}

void FrameCallbackSink::SendCellNotice(const char *name, intptr_t data)
{
    if (CellServices *cells = TheCellServices())
        cells->SendCellNotice(name, data);
}
