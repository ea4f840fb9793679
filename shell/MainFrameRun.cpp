// Run and stop commands, the busy state and the status panes.
//
// The run's states against every event that can reach them. Each cell is the
// behaviour decided for it; a change to one of them changes this table first.
//
// States:
//   none      no project is open
//   stopped   a project is open, no program runs
//   running   the main program (or a sub-program) runs, by the user's Run or
//             by a run that /R: asked for
//   paused    F10 was given: the line under way ends, then the run waits
//   stopping  on-line, a Stop waits for the controller's hold
//   task      a task window's program runs (Run Program, a cell manager task)
//   interrupt an input interrupt's subroutine runs
//   held      a loop of the user's is open (a box, a dialog such as Teach
//             Position, a right-click menu, a drop-down list, a link's wait):
//             what changes the project or ends the program waits for it
//   closing   the close has begun: its questions answered, a logout, a
//             second start's /C carried out
//
// Run, Cycle, Continuous (the user's, F6 F7 F8; Continue is the same command)
//   none: greyed. stopped: runs from the current line, in that mode.
//   running, stopping, task, interrupt: greyed while busy. A run stopped
//   while its line's script call waits under a loop of the user's (F9 with a
//   menu open): greyed, as busy, until that call has returned; a key
//   pressed meanwhile starts nothing. paused: goes on
//   from the current line in the mode given; a Write paused (the main
//   program's or a task's) goes on where it paused, its torch on again
//   first, and its end takes its caller on; a paused Write whose window was closed
//   is refused with a box on its line (its text is not drawn again), and
//   the run goes on from any other line. Started from another line than
//   the paused Write's, the run goes on from there alone: that Write ends
//   (its window closed, its torch off, said in the Messages window) and
//   does not go on by itself. A task that stands in a Write whose window
//   was closed during the pause ends there, with a box for it, once, and
//   the start starts nothing (no line of the run, no other paused task);
//   the next start goes on without it. held: a box takes no start key;
//   a dialog's own commands decide. closing: nothing is started.
// A run that /R: asks for (the first start's, or a second start's once its
//   project is open; posted once, OnAskedRun)
//   runs only while the request stands: the run it starts, a refusal, a
//   Stop and another project opened each use it up; so does a Stop given
//   while its own opening asks something (the save question, a box about a
//   file): the project opens, stopped. During a driver start-up
//   it waits for the start-up's end. A program read in part refuses it for
//   good, whatever asks again (its box said "The program was not run.").
//   running, task: refused as busy, and used up. closing: refused.
// Stop (the Stop button, a second start's /B) and F9 (from any loop)
//   every state: a run asked for by /R: and not started is used up; a run or
//   homing handed over and still held is dropped (a held /R: still opens its
//   project, stopped), and so is a run key (F6, F7, F8) pressed while a
//   line's script call held the messages back. /B and F9 do this as they
//   are received, so a run already queued ahead of them (the one posted at
//   the end of a start-up) does not start. running, paused, task,
//   interrupt: every program and task stops, the ON_STOP subroutines run
//   once, a script a line runs ends; on-line the hold is the first request,
//   sent twice, and the status bar says so until the controller holds.
//   A Stop inside a loop opened during a line's script call (F9 in a
//   menu): the ON_STOP subroutines wait until that call has returned and
//   its box has been answered, then run in the program they were asked for;
//   the run commands stay greyed and the station's runs wait meanwhile, and
//   a second Stop drops them.
//   stopped: the ON_STOP subroutines run once all the same (the program
//   asks for them on every Stop, and they may move the robot). none:
//   nothing runs. stopping: finds the robot held; a Stop during the ON_STOP
//   subroutines ends them. closing: the close holds.
// Pause (F10)
//   running, task: each run ends its line and waits; Continue takes the
//   main program and the paused tasks on from their next lines, a Stop
//   forgets the paused tasks. A Step (F6) is one line of the paused run:
//   the main program and each paused task run a line and wait again, and
//   the next Continue takes them all on. interrupt: the interrupt's run
//   likewise.
//   Others: greyed, nothing happens.
// A second start's /L:, /R:, /F:NEW (a project handed over)
//   none, stopped: opened (/R: then runs it, as above). running, paused,
//   task, interrupt: the runs stop and the project is opened stopped (/R:
//   runs it once the start-up has ended). stopping: waits for the hold.
//   held: waits for the loop; a Stop meanwhile drops a held run, a close
//   drops them all. While a save or close question is open, or behind a
//   close handed over (/C), a logout or a close under way: refused to the
//   second start, which says why. closing: refused. During a line's script
//   call that runs long: taken, held until the call ends, then carried out
//   as in the state the run is in by then. During the first start, before
//   its own project is open (a box of the start-up is open): every
//   hand-over is told "taken", held, and carried out in its order once the
//   driver's start-up has ended (that project open, its run posted); a /B
//   among them uses up that run and the runs handed over before it as it
//   is received.
// A second start's /O, /S, /H (mode and home commands)
//   as the user's own commands; held: wait for the loop, a Stop drops a held
//   /H; closing: not carried out.
// A second start's /M, /E, /T, /U: minimise, restore, always on top in any
//   state; nothing waits for them and they change no run.
// A second start's /C
//   none, stopped: closes as Exit does, asking nothing of a second start's
//   hand-overs (they are refused from then on). paused, once the line under
//   way has ended: as stopped, since nothing moves then; the save question
//   is asked as ever, and the pause is not carried over. running (a pause whose line is still under way too), task,
//   interrupt: refused ("stop the program first"); the hand-overs are taken
//   again. stopping: the close follows the hold. held: waits for the loop,
//   and hand-overs that come behind it are refused as closing. Until the
//   close is carried out or refused no run starts: a run key the ended
//   script call held back starts nothing.
// The title bar's X, File > Exit
//   as /C; held under a dialog that lets the close through (Teach Position):
//   the close goes on, and what a second start handed over and still waits
//   is dropped and named in one box and in the log.
// SIGTERM (a logout, a shutdown)
//   every state: the robot is held, every run stops, a running script ends,
//   every open loop ends as cancelled, the close asks nothing and saves
//   nothing; a run key the ended call held back starts nothing. Hand-overs
//   that waited for a loop are not carried out; the log names them.
// An input interrupt (of the main program's run: it armed the input)
//   stopped, none: nothing (interrupts belong to a running program); the
//   same for a run that F10 paused between two lines, and for one paused
//   in a Write whose window was closed (nothing of its line is under way;
//   its Continue is refused, as above), and for a task standing in such a
//   Write (the next start ends it, as above).
//   running: the line under way is left (a wait is abandoned; the move is
//   halted, and with it every axis, as a controller's stop-over at the
//   input does) and the subroutine runs; its Return comes back to the line,
//   and a move the interrupt halted runs again (not a circle). A task whose
//   move it halted ends, and so does the run's own Write, drawing or
//   paused: each says so in the Messages window, its torch off, and no
//   Continue takes it on again. Their work is lost to the run: the
//   subroutine's Return then stops the run on the line where the input
//   came, with a box that names them (it does not go on as if that work had
//   been done). A task that was not moving goes on.
//   paused in a Write (the main program stands in its Write line): the
//   Write ends as above; the main program's place moves to the subroutine,
//   paused, and Continue runs it.
//   task: beside a running main program, as running; alone, nothing.
//   interrupt: waits for the one under way. stopping, closing: nothing.
// A task's start and end (Run Program)
//   running: a task window starts beside the run; its end continues its
//   caller. A Stop stops every task, an input interrupt the tasks whose
//   move it halted (above); no task stays "running" with nothing running
//   (one whose paused Write's window was closed ends at the next start).
//   Others: a task starts only from a running program.
// An edit of the program (typing, paste, delete), and the block of lines a
// run at the top of the stopped main program puts above it
//   stopped, none: allowed. running, task, interrupt: refused while the
//   line runs. paused: allowed; the lines a run returns to keep their
//   meaning, the block's lines too. held: as the dialog allows. closing:
//   nothing.
// A script that never ends (a line's Set Variable = SCRIPT.x)
//   Stop, F9, /B, /C, the title bar, Exit and SIGTERM each end it first; the
//   line fails with the box that says why (none at a logout).
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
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

bool CMainFrame::RunStartWaits() const
{
    return m_busy || platform::ScriptCallUnderWay() || OnStopWaits();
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
    // A run key the user pressed before a close or a logout, handed out once
    // that had ended the script call that held it back, would start the
    // program again, and its script with it, past the user's last word.
    if (!view || CloseUnderWay()) {
        refused();
        return;
    }
    // A program that could be read only in part is open for repair: a run
    // asked for with it would run what happened to be read. The refusal is
    // the program's own, not the request's: however often the request's Run
    // comes, none starts. The box of the failed read said that it was not
    // run; the user's own Run still runs the lines shown.
    if (m_runAsked && theApp && theApp->ProgramReadInPart()) {
        theApp->MutableCommandLine().m_bRun = 0;
        return;
    }
    if (!Neighbours().isCellWindowOpen()) {
        refused();
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationErrors", "NeedVirtualCell"));
        return;
    }
    ProgramServices *programs = Programs();
    if ((programs->SubProgramFrame() && ActiveProgramFrame() != &view->Frame()) || RunStartWaits()
        || !view->isVisible()) {
        refused();
        return;
    }
    // The run asked for is used up by the run that starts: a later start-up
    // of the driver (another project opened) must not start it again.
    if (theApp)
        theApp->MutableCommandLine().m_bRun = 0;
    // A task paused in a Write whose window was closed cannot go on: its
    // text would be drawn again from its start, or the task would go on
    // past it as if it had been written; left standing, it would stay
    // "running" with nothing running. It ends there, said once, and this
    // start starts nothing, so that nothing moves before the user has read
    // it: the next start goes on without it.
    if (EndTasksOnClosedWrites())
        return;
    view->RunCurrentLine(runMode);
    // The tasks the Pause stopped go on from their next line in their own
    // mode (a task run once is not looped by a continuous start), one line
    // for a single-line start; a paused Write went on with its caller above,
    // and one a task ran goes on with that task, torch first. A task that
    // still stands in its line (its Write, paused or drawing, or a move the
    // Pause let end) goes on in its mode once that line has ended. A run
    // that an input interrupt ended meanwhile stays ended. A single-line
    // start is one line of the same paused run: the next start takes the
    // tasks on again.
    const bool oneLine = runMode == CProgramView::kSingleLine;
    const std::vector<PausedTask> paused =
        oneLine ? m_pausedTasks : std::exchange(m_pausedTasks, {});
    for (const PausedTask &task : paused) {
        CProgramView *taskView = task.view;
        if (!taskView || taskView->EndedByInterrupt() || !taskView->Frame().isVisible()
            || taskView->GetCurrentLine() >= int(taskView->Lines().size()))
            continue;
        if (!taskView->IsRunning())
            taskView->RunCurrentLine(oneLine ? runMode : task.mode);
        else if (!oneLine)
            taskView->SetRunMode(task.mode);
    }
}

bool CMainFrame::EndTasksOnClosedWrites()
{
    ProgramServices *programs = Programs();
    if (!programs)
        return false;
    std::vector<QPointer<CProgramView>> closed;
    for (const CTaskManager::Task &task : programs->TaskManager().Tasks())
        if (auto *view = dynamic_cast<CProgramView *>(task.view);
            view && view != GetProgramView() && view->StandsOnClosedWrite())
            closed.emplace_back(view);
    for (const QPointer<CProgramView> &view : closed) {
        if (!view)
            continue;
        const int line = view->GetCurrentLine();
        const std::string title = platform::ToCp1252(view->Frame().windowTitle());
        view->Stop(0);
        std::erase_if(m_pausedTasks, [&view](const PausedTask &task) { return task.view == view; });
        AppMessageBox(FormatLanguageText(LanguageText("ApplicationStrings", "TaskWriteClosed"),
                                         {int32_t(line + 1), title}),
                      GetApplicationName(), BoxIcon::Stop);
    }
    return !closed.empty();
}

void CMainFrame::PostAskedRun()
{
    if (std::exchange(m_askedRunPosted, true))
        return;
    m_target->post(platform::WM_COMMAND, cmd::IDM_RUN_SINGLE_CYCLE, kAskedRunCommand);
}

void CMainFrame::OnAskedRun(bool byRequest)
{
    if (byRequest) {
        m_askedRunPosted = false;
        // Used up meanwhile: by the run it started, a refusal, a Stop, or
        // another project opened.
        if (!theApp || !theApp->CommandLine().m_bRun)
            return;
    }
    const bool outer = std::exchange(m_runAsked, true);
    const auto asked = qScopeGuard([this, outer] { m_runAsked = outer; });
    Router().execute(cmd::IDM_RUN_SINGLE_CYCLE);
}

void CMainFrame::UseUpRunsNotStarted()
{
    // The Stop is the user's last word: a run asked for and not yet started
    // (by /R:, still waiting for a start-up, in the queue, or held for a
    // loop of the user's) does not start after it.
    ++m_stopsGiven;
    if (theApp) {
        CMyCommandLineInfo &line = theApp->MutableCommandLine();
        // The first start's project not opened yet is still opened, stopped,
        // as a held /R: is.
        if (line.m_bRun && !line.m_strProject.empty() && theApp->IsFirstInitialisation())
            line.m_bLoad = 1;
        line.m_bRun = 0;
        line.m_bHome = 0;
    }
    DropHeldRuns();
}

void CMainFrame::OnStop()
{
    UseUpRunsNotStarted();
    m_pausedTasks.clear();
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
    // So does one while they wait for the stopped line's call to return.
    const bool duringOnStop =
        std::any_of(m_onStopViews.begin(), m_onStopViews.end(),
                    [](const QPointer<CProgramView> &view) { return view && view->IsRunning(); })
        || OnStopWaits();
    delete std::exchange(m_onStopWaits, nullptr);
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
        else if (platform::ScriptCallUnderWay())
            RunOnStopSubroutinesAfterTheCall();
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

void CMainFrame::RunOnStopSubroutinesAfterTheCall()
{
    // The Stop came inside a loop opened during a line's script call (F9 in
    // a menu): the call returns only once that loop has ended. Run now, the
    // subroutines' own script calls would be refused, and the stopped line's
    // end would stop them: they run once the call has returned and its box
    // has been answered, as after a Stop that came while no call was under
    // way, in the program they were asked for.
    m_onStopViews.clear();
    ProgramServices *programs = Programs();
    QPointer<CProgramFrame> program = programs ? programs->MainProgramFrame() : nullptr;
    m_onStopWaits = new QTimer(this);
    connect(m_onStopWaits, &QTimer::timeout, this, [this, program] {
        // Its box is a loop nested in the main one; a window that keeps
        // the project open for a while (a scope of its own) holds nothing.
        if (!m_closing && (platform::ScriptCallUnderWay() || platform::InNestedLoop()))
            return;
        m_onStopWaits->deleteLater();
        m_onStopWaits = nullptr;
        ProgramServices *programs = Programs();
        if (!m_closing && program && programs && programs->MainProgramFrame() == program)
            RunOnStopSubroutines();
        if (m_router)
            m_router->refresh();
    });
    m_onStopWaits->start(10); // [ms]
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
    if (ProgramServices *programs = Programs()) {
        for (const CTaskManager::Task &task : programs->TaskManager().Tasks())
            if (auto *view = dynamic_cast<CProgramView *>(task.view); view && view->IsRunning())
                m_pausedTasks.push_back({view, view->RunMode()});
        programs->TaskManager().PauseAll();
    }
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
