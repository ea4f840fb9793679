// Run and stop commands, the busy state and the status panes.
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/script/ScriptHost.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/ToolWindows.h"

#include <QLabel>
#include <QStatusBar>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

const MainIniSettings *Settings() { return CMainFrame::IniSettings(); }
int XtraDriveAxes() { return Settings() ? Settings()->xtraDriveNumberOfAxes : 0; }

ProgramServices *Programs() { return theApp ? theApp->Programs() : nullptr; }

} // namespace

CProgramView *CMainFrame::GetProgramView() const
{
    ProgramServices *programs = Programs();
    return programs ? programs->GetProgramView() : nullptr;
}

CProgramView *CMainFrame::GetRunningProgramView() const
{
    CProgramView *view = GetProgramView();
    return view && view->RunMode() != CProgramView::kStopped ? view : nullptr;
}

void CMainFrame::OnRun(int16_t runMode)
{
    // A run that cannot start uses up a run asked for by the command line or
    // a second start: a project opened later opens stopped. Only a driver
    // start-up under way (the asked-for project's own, for its cell) keeps
    // it: the end of that start-up runs the project.
    const auto refused = [this] {
        if (theApp && !m_initInProgress)
            theApp->MutableCommandLine().m_bRun = 0;
    };
    CProgramView *view = GetProgramView();
    if (!view) {
        refused();
        return;
    }
    // A program that could be read only in part is open for repair: the run
    // asked for with it would run what happened to be read. The box of the
    // failed read said that it was not run.
    if (theApp && theApp->CommandLine().m_bRun && theApp->ProgramReadInPart()) {
        refused();
        return;
    }
    if (!Neighbours().isCellWindowOpen()) {
        refused();
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationErrors", "NeedVirtualCell"));
        return;
    }
    ProgramServices *programs = Programs();
    if ((programs->SubProgramFrame() && ActiveProgramFrame() != &view->Frame()) || m_busy
        || !view->isVisible()) {
        refused();
        return;
    }
    // The run asked for is used up by the run that starts: a later start-up
    // of the driver (another project opened) must not start it again.
    if (theApp)
        theApp->MutableCommandLine().m_bRun = 0;
    view->RunCurrentLine(runMode);
}

void CMainFrame::OnStop()
{
    // A script that a program line runs ends first: the line fails with
    // the box that says why, and the run stops there.
    platform::InterruptRunningScripts();
    const std::string caption = GetMainWindowCaption();
    const MainIniSettings *settings = Settings();
    for (OutsideLink link : {OutsideLink::Krc, OutsideLink::Fanuc}) {
        const bool supported =
            settings && (link == OutsideLink::Krc ? settings->krcSupport : settings->fanucSupport);
        if (!supported || !Neighbours().isOutsideControllerConnected(link))
            continue;
        const int error = Neighbours().sendOutsideStop(link);
        if (error != 0 && error != 10035) {
            AppMessageBox(
                FormatLanguageText(LanguageText("ApplicationErrors", "SocketFailedToSend"),
                                   {int32_t(error)}),
                caption, BoxIcon::Stop);
        }
    }
    // Every drive is asked to stop, whatever another one answered.
    bool xtraRefused = false;
    for (int axis = 0; axis < XtraDriveAxes(); ++axis)
        xtraRefused |= !Neighbours().xtraDriveStopProgram(axis);
    // A Stop during the ON_STOP subroutines stops them and ends the run:
    // started again, they would move the arm after a second Stop.
    const bool duringOnStop =
        std::any_of(m_onStopViews.begin(), m_onStopViews.end(),
                    [](const QPointer<CProgramView> &view) { return view && view->IsRunning(); });
    const std::string stopping = SayStopping();
    {
        const bool outerStop = std::exchange(m_stopping, true);
        const auto stopped = qScopeGuard([this, outerStop] { m_stopping = outerStop; });
        m_driver.Stop('&', false);
    }
    if (!stopping.empty() && StatusText(0) == stopping)
        SetStatusText(0, "");
    ProgramServices *programs = Programs();
    if (programs && programs->MainProgramFrame()) {
        StopAll();
        if (duringOnStop)
            m_onStopViews.clear();
        else
            RunOnStopSubroutines();
    }
    SayWhileControllerFinishes();
    if (xtraRefused)
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationErrors", "XtraDriveOffline"));
    if (!m_stopping && std::exchange(m_closeAfterStop, false))
        m_target->post(appmsg::WM_CLOSE);
}

std::string CMainFrame::SayStopping()
{
    // A controller that answers late takes a while to hold: until then the
    // window must not look as if the run went on.
    if (m_closing || m_driver.GetMode() != 1)
        return {};
    const std::string stopping = LanguageText("ApplicationStrings", "StoppingWaitsForController");
    SetStatusText(0, stopping);
    return stopping;
}

void CMainFrame::SayWhileControllerFinishes()
{
    if (m_closing || m_driver.YaskawaControllerQueued() <= 0)
        return;
    const std::string finishing = LanguageText("ApplicationStrings", "ControllerFinishesStop");
    SetStatusText(0, finishing);
    if (!m_controllerFinishing) {
        m_controllerFinishing = new QTimer(this);
        connect(m_controllerFinishing, &QTimer::timeout, this, [this, finishing] {
            if (!m_closing && m_driver.YaskawaControllerQueued() > 0)
                return;
            m_controllerFinishing->stop();
            // Whatever was said since stays.
            if (!m_closing && StatusText(0) == finishing)
                SetStatusText(0, "");
        });
    }
    m_controllerFinishing->start(100); // [ms]
}

void CMainFrame::RunOnStopSubroutines()
{
    ProgramServices *programs = Programs();
    CProgramView *view =
        programs && programs->MainProgramFrame() ? programs->MainProgramFrame()->View() : nullptr;
    if (!view)
        return;
    // Names first: running one may change the lines.
    std::vector<std::string> names;
    for (const ProgramLine &line : view->Lines()) {
        if (line.code == 51 && line.active != 0 && line.Parameter(0) == "ON_STOP")
            names.push_back(line.Parameter(0));
    }
    m_onStopViews.clear();
    for (const std::string &name : names) {
        m_lastGeneratedView = nullptr;
        RunSubroutine(name);
        if (m_lastGeneratedView)
            m_onStopViews.push_back(m_lastGeneratedView);
    }
}

void CMainFrame::StopAll()
{
    if (theApp) {
        theApp->MutableCommandLine().m_bRun = 0;
        theApp->MutableCommandLine().m_bHome = 0;
    }
    ProgramServices *programs = Programs();
    if (programs) {
        programs->TaskManager().StopAll();
        if (CProgramFrame *sub = programs->SubProgramFrame())
            if (CProgramView *view = sub->View())
                view->Stop(1);
    }
    Neighbours().stopJogging();
    HideHomingDialog();
    if (!m_driver.IsTeachMode())
        SetBusy(false);
}

void CMainFrame::OnStopAllWait()
{
    ClearStatusMessage();
    if (m_initInProgress) {
        m_initInProgress = false;
        m_target->killTimer(kTimerInit);
        if (m_wait)
            m_wait->ShowMessage("");
    }
    StopAll();
}

void CMainFrame::OnPause()
{
    if (theApp)
        theApp->MutableCommandLine().m_bRun = 0;
    if (ProgramServices *programs = Programs())
        programs->TaskManager().PauseAll();
}

void CMainFrame::OnSubProgramEnded(int runMode)
{
    ProgramServices *programs = Programs();
    if (programs)
        programs->SetSubProgramFrame(nullptr);
    CProgramView *view = GetProgramView();
    if (!view) {
        SetBusy(false);
        return;
    }
    const int count = int(view->Lines().size());
    if (view->GetCurrentLine() < count - 1 && runMode == 5) {
        view->SetCurrentLine(view->GetCurrentLine() + 1, true);
        view->RunCurrentLine(5);
        return;
    }
    view->SetCurrentLine(count, false);
    SetBusy(false);
}

void CMainFrame::SetBusy(bool busy, BusyOwner owner)
{
    m_busy = busy;
    m_busyOwner = busy ? owner : BusyOwner::None;
    if (!busy)
        m_windowMotionGroups.clear();
    const bool enable = !busy;
    QWidget *teach = ToolWindow(static_cast<int>(NeighbourWindow::TeachPanel));
    if (m_robotHomed)
        EnableDialogControls(teach, enable);
    EnableDialogControls(ToolWindow(static_cast<int>(NeighbourWindow::JogControl)), enable);
    QWidget *picture = ToolWindow(static_cast<int>(NeighbourWindow::RobotPicture));
    EnableDialogControls(picture, enable);
    if (picture && picture->isVisible())
        picture->raise();
    // The workspace sheet's Commands page follows with the sheet.
    if (m_router)
        m_router->refresh();
}

void CMainFrame::EnableDialogControls(QWidget *dialog, bool enable)
{
    if (!dialog)
        return;
    for (QObject *child : dialog->children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            widget->setEnabled(enable);
}

void CMainFrame::SetStatusText(int pane, const std::string &text)
{
    if (pane < 0 || pane > 3 || !m_panes[pane])
        return;
    std::string shown = text.substr(0, 511);
    if (pane == 3) {
        const bool xtraConnected = XtraDriveAxes() > 0 && Neighbours().xtraDriveConnected();
        if (m_driver.GetMode() != 1 && !xtraConnected) {
            shown.clear();
        } else if (text == "Emerg") {
            shown = LanguageText("ApplicationStrings", "Emerg");
        } else if (text == "Con") {
            shown = LanguageText("ApplicationStrings", "Con");
            m_controlOn = true;
        } else if (text == "Coff") {
            shown = LanguageText("ApplicationStrings", "Coff");
            m_controlOn = false;
        }
    }
    if (pane == 0) {
        // No command depends on the message: it is drawn at the display's
        // pace, however often a running program changes it.
        m_pendingMessage = platform::FromCp1252(shown);
        m_messagePending = true;
        if (m_messageTimer && !m_messageTimer->isActive())
            m_messageTimer->start();
        return;
    }
    m_panes[pane]->setText(platform::FromCp1252(shown));
    if (m_router)
        m_router->refresh();
}

void CMainFrame::ShowCommandText(const std::string &text)
{
    const std::string line = LanguageText("ApplicationStrings", "Command").substr(0, 341) + text;
    SetStatusText(0, line.substr(0, 347));
}

void CMainFrame::SetInputMasks(const DigitalIORecord &masks)
{
    m_inputValues = masks.states;
    m_inputChanged = masks.changes;
}

void CMainFrame::SetHomeSwitches(const AxisValues &states)
{
    for (size_t i = 0; i < 8; ++i)
        m_homeSwitches[i] = states[i];
}
