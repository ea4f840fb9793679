// The frame's notices from the controller-error reporter, the KRC and Fanuc
// links and the program views' wait timer, the control-state notice to the
// outside controllers, and Servo On and Off.
#include "shell/MainFrame.h"

#include "network/FanucLink.h"
#include "platform/core/Cp1252.h"
#include "network/KrcLink.h"
#include "network/KrcXml.h"
#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/ToolWindows.h"

#include <QThread>

#include <ctime>

namespace {

// While no settings exist, the helpers below report both links as unsupported and zero drive axes,
// so those devices are skipped.
const MainIniSettings *Settings() { return CMainFrame::IniSettings(); }
bool KrcSupport() { return Settings() && Settings()->krcSupport; }
bool FanucSupport() { return Settings() && Settings()->fanucSupport; }
int XtraDriveAxes() { return Settings() ? Settings()->xtraDriveNumberOfAxes : 0; }

// The axis of the impact box that is open; 127: none.
uint8_t g_lastImpactAxis = 127;

// Link errors reach the cell manager under this code.
constexpr int kLinkErrorCode = 20;

std::string ErrorCaption() { return CMainFrame::LanguageText("ApplicationStrings", "TitErrBox"); }

void Log(int level, const std::string &text)
{
    if (theApp)
        theApp->LogMessage(level, text.c_str());
}

// A program line waiting for a controller's report takes a closed client for
// "nothing to wait for" and would go on as if the task were done: when the
// link drops, a run under way stops here, before its wait looks again.
void StopRunOnLostController(CMainFrame &frame)
{
    // Application, program services, sub program frame and view may each be missing; a missing one
    // counts as no sub program running. One running view, the frame's or the sub program's, is
    // enough to stop everything.
    ProgramServices *programs = theApp ? theApp->Programs() : nullptr;
    CProgramFrame *sub = programs ? programs->SubProgramFrame() : nullptr;
    const CProgramView *subView = sub ? sub->View() : nullptr;
    if (frame.GetRunningProgramView() || (subView && subView->IsRunning()))
        frame.StopAll();
}

} // namespace

// Tells each supported and connected link the new control state, 1 for on and 0 for off. A failed
// send is shown in a box and does not keep the other link from being told.
void CMainFrame::NotifyOutsideControllers(int state, bool closeKrc)
{
    const std::string caption = GetMainWindowCaption();
    std::string error;
    if (KrcSupport() && Neighbours().isOutsideControllerConnected(OutsideLink::Krc)) {
        if (Neighbours().sendOutsideControlState(OutsideLink::Krc, state, error) != 0)
            AppMessageBox(error, caption, BoxIcon::Stop);
        // The link closes after the send, because the state has to travel over it; a failed send
        // does not prevent the closing.
        if (closeKrc)
            Neighbours().disconnectOutsideController(OutsideLink::Krc);
    }
    if (FanucSupport() && Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)) {
        const int code = Neighbours().sendOutsideControlState(OutsideLink::Fanuc, state, error);
        // Code 10035 passes without a box, just as 0 does; another code is put into the message
        // text. The error string is not used for this link.
        if (code != 0 && code != 10035)
            AppMessageBox(
                FormatLanguageText(LanguageText("ApplicationErrors", "SocketFailedToSend"),
                                   {int32_t(code)}),
                caption, BoxIcon::Stop);
    }
}

// --- The controller-error reporter's notices --------------------------------------

void CMainFrame::OnImpact(int axis, const std::string &text)
{
    // Just the low byte identifies the axis, so 259 counts as axis 3. A further notice for the
    // axis whose box is open ends here, without a second box or another state notice.
    const uint8_t byte = uint8_t(axis & 0xFF);
    if (byte == g_lastImpactAxis)
        return;
    // The outside controllers hear of the stop before the box opens, not after the operator
    // answers it.
    NotifyOutsideControllers(0);
    // The driver switched the control off; the XtraDrive drives show their own state.
    if (XtraDriveAxes() <= 0)
        SetStatusText(3, "Coff");
    // Must be set before the box opens: notices that arrive while it waits are compared with this
    // mark.
    g_lastImpactAxis = byte;
    const int answer =
        platform::MessageBox(ErrorCaption(), text.substr(0, 511), platform::BoxIcon::Stop,
                             platform::BoxButtons::OkCancel);
    // OK sends the ordinary control-on command, so it takes the same route as the menu. The axis
    // mark is cleared after that, and with another answer too.
    if (answer == platform::IDOK)
        m_target->send(platform::WM_COMMAND, cmd::IDM_CONTROL_ON);
    g_lastImpactAxis = 127;
}

void CMainFrame::OnNotResponding(const std::string &text)
{
    // Controller, outside links and the KRC connection are dealt with before the box, so none of
    // them waits for the operator.
    InitializeController(3);
    NotifyOutsideControllers(0, true);
    AppMessageBox(text, ErrorCaption(), BoxIcon::Stop);
}

// --- The KRC link -----------------------------------------------------------------

namespace {
// The kinds of the KRC's bad messages: one box of each on screen at a time.
constexpr const char *kKrcNoTaskIdBox = "KRC message without task id";
constexpr const char *kKrcTaskIdBox = "KRC message of another task";
constexpr const char *kKrcNotificationBox = "KRC notification out of range";
} // namespace

// Checks the task id before the type, so even a plain text message needs the id of the current
// task. If the link expects 7 and the message carries 5, a box names both numbers and nothing
// reaches the link. A type not handled below is ignored.
void CMainFrame::OnKrcMessage(const std::string &text)
{
    const std::string caption = GetMainWindowCaption();
    KrcLink &link = KrcLink::Instance();
    const int32_t taskId = krcxml::GetTaskID(text);
    if (taskId == 0) {
        platform::PostMessageBox(kKrcNoTaskIdBox, caption, "Invalid XML from KRC: No Task ID");
        return;
    }
    if (taskId != link.GetTaskID()) {
        platform::PostMessageBox(kKrcTaskIdBox, caption,
                                 "Invalid Task ID from KRC: " + std::to_string(taskId)
                                     + ". Expected Task ID " + std::to_string(link.GetTaskID()));
        return;
    }
    const std::string type = krcxml::GetType(text);
    if (type == "PickOrPlace" || type == "DEVICE") {
        // Codes 1 to 3 go to the link; 0 or 4, for example, shows the whole XML in a box and adds
        // no notification.
        const int32_t code = krcxml::GetNotification(text);
        if (code < 1 || code > 3) {
            platform::PostMessageBox(kKrcNotificationBox, caption,
                                     "Invalid XML from KRC: \r\n" + text);
            return;
        }
        link.AddNotification(taskId, code);
        return;
    }
    if (type == "SendMessageToKestrane") {
        const std::string message = krcxml::GetText(text);
        // Logging and printing are separate requests: a message can ask for both, one or neither.
        if (krcxml::IsLogAction(text))
            Log(1, "KRC: " + message + "\n");
        if (krcxml::IsPrintAction(text))
            AddMessageLineNow(message);
    }
}

void CMainFrame::AddMessageLineNow(const std::string &text)
{
    // Stamps the line with local time. Date and time take 8 characters each plus the terminator,
    // so 16 bytes are enough.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    AddMessageLine(date, time, text);
}

void CMainFrame::OnBoxRepeated(const std::string &shown, int repeats, bool boxClosed)
{
    if (QThread::currentThread() != thread())
        return; // widgets and the log belong to the GUI thread
    // The log and the Messages list keep text, not the box's letters.
    const std::string text = platform::PlainMessageText(shown);
    // The summary names just the first line of the box: "Link lost\r\nCode 5" becomes "Link lost".
    // Text without a line break is used whole, since substr accepts npos as its length.
    const std::string line =
        FormatLanguageText(LanguageText("ApplicationStrings", "BoxRepeated"),
                           {text.substr(0, text.find_first_of("\r\n")), int32_t(repeats)});
    // While the box is still open, a repeat goes to the log alone; the Messages list gets one
    // summary line when the box closes.
    if (!boxClosed) {
        // Each repeat whole, details and all: the box showed only the first.
        Log(1, "(" + std::to_string(repeats) + ") " + text + "\n");
        return;
    }
    Log(1, line + "\n");
    AddMessageLineNow(line);
}

void CMainFrame::OnKrcState(int connected, int error)
{
    // Whatever the outcome, the connection attempt is over, so the wait message and the pending
    // flag go first.
    if (m_wait)
        m_wait->ShowMessage("");
    m_krcConnectPending = false;
    const std::string caption = ErrorCaption();
    if (connected) {
        SetStatusText(2, LanguageText("ApplicationStrings", "OnLine"));
        return;
    }
    SetStatusText(2, LanguageText("ApplicationStrings", "OffLine"));
    // A disconnection without an error changes the status text but stops no run and reports
    // nothing.
    if (error == 0)
        return;
    // The run is stopped before the error box opens, so it does not go on while the box waits for
    // an answer.
    StopRunOnLostController(*this);
    if (UsingHalvornexRobotController()) {
        m_makerOnLine = false;
        InitializeController(3);
    }
    const std::string text = LanguageText("ApplicationErrors", "NoResponseKRC");
    const CProgramView *view = GetProgramView();
    // Without an open program view, run mode 1 is reported. The cell manager is told before the
    // box, so it need not wait for the operator.
    ForwardErrorToCellManager(text, view ? view->RunMode() : 1, kLinkErrorCode);
    AppMessageBox(text, caption, BoxIcon::Stop);
}

// A missing notification does not count as a lost link: the status text and the controller's state
// stay as they are, and the run ends through StopAll.
void CMainFrame::OnKrcTimeout()
{
    const std::string text = LanguageText("ApplicationErrors", "KRCNotificationTimeElapsed");
    AppMessageBox(text, ErrorCaption(), BoxIcon::Stop);
    const CProgramView *view = GetProgramView();
    ForwardErrorToCellManager(text, view ? view->RunMode() : 1, kLinkErrorCode);
    StopAll();
}

// --- The Fanuc link ---------------------------------------------------------------

void CMainFrame::OnFanucMessage(const std::string &) {}

void CMainFrame::OnFanucState(int connected, int error)
{
    // Unlike the KRC handler, this keeps the wait message when the link is neither connected nor
    // in error; the pending flag is cleared all the same.
    if (m_wait && (connected || error != 0))
        m_wait->ShowMessage("");
    m_fanucConnectPending = false;
    if (connected) {
        SetStatusText(2, LanguageText("ApplicationStrings", "OnLine"));
        return;
    }
    SetStatusText(2, LanguageText("ApplicationStrings", "OffLine"));
    if (error == 0)
        return;
    // From here the steps match OnKrcState: stop the run, reset the controller if it is ours, tell
    // the cell manager, then show the box. Keep the two in step.
    StopRunOnLostController(*this);
    if (UsingHalvornexRobotController()) {
        m_makerOnLine = false;
        InitializeController(3);
    }
    const std::string text = LanguageText("ApplicationErrors", "NoResponseFanuc");
    const CProgramView *view = GetProgramView();
    ForwardErrorToCellManager(text, view ? view->RunMode() : 1, kLinkErrorCode);
    AppMessageBox(text, ErrorCaption(), BoxIcon::Stop);
}

void CMainFrame::OnFanucTimeout()
{
    const std::string text = LanguageText("ApplicationErrors", "FanucNotificationTimeElapsed");
    AppMessageBox(text, ErrorCaption(), BoxIcon::Stop);
    const CProgramView *view = GetProgramView();
    ForwardErrorToCellManager(text, view ? view->RunMode() : 1, kLinkErrorCode);
    StopAll();
}

void CMainFrame::OnFanucAckTimeout(const std::string &text)
{
    // The echo will not come now: a later one must not be compared with it.
    FanucLink::Instance().DropExpectedReplies();
    // The caller supplies this text, whereas the other timeouts look theirs up in the language
    // file.
    AppMessageBox(text, ErrorCaption(), BoxIcon::Stop);
    const CProgramView *view = GetProgramView();
    ForwardErrorToCellManager(text, view ? view->RunMode() : 1, kLinkErrorCode);
    StopAll();
}

// --- Servo On and Off -------------------------------------------------------------

void CMainFrame::OnServoOn()
{
    NotifyOutsideControllers(1);
    if (XtraDriveAxes() > 0) {
        Neighbours().xtraDriveQueryStatus();
        for (int axis = 0; axis < XtraDriveAxes(); ++axis) {
            // The first axis that refuses ends the whole command. With three axes and axis 1
            // refusing, axis 0 has been switched, axis 2 is not asked and the Yaskawa controller
            // is not reached.
            if (!Neighbours().xtraDriveSetControl(axis, 1)) {
                platform::MessageBox(GetApplicationName(),
                                     LanguageText("ApplicationErrors", "XtraDriveOffline"));
                return;
            }
        }
    }
    if (!YaskawaControllerSupport() || m_busy || m_driver.GetMode() != 1)
        return;
    if (m_driver.IsEmergency())
        return;
    // The job starts only after the controller has accepted control on and still reports itself on
    // line. The connection of peripheral axis 7 decides which of the two jobs runs.
    if (m_driver.Control('&', 1) && m_driver.IsOnLineOk())
        m_driver.YaskawaControllerStartJob(IsPeripheralAxisConnected(7) ? "MANAGER1" : "MANAGER",
                                           false);
}

void CMainFrame::OnServoOff()
{
    // Tasks are stopped before the devices are switched off, and the busy state and the command
    // line's run and home flags are cleared with them.
    if (theApp && theApp->Programs())
        theApp->Programs()->TaskManager().StopAll();
    SetBusy(false);
    if (theApp) {
        theApp->MutableCommandLine().m_bRun = 0;
        theApp->MutableCommandLine().m_bHome = 0;
    }
    // A safety command: a refusing controller does not keep the other
    // devices on; each refusal is reported.
    bool yaskawaRefused = false;
    if (YaskawaControllerSupport()) {
        // A refusal is only remembered here; a box at this point would hold back the remaining
        // devices until someone answered it.
        yaskawaRefused = !m_driver.Control('&', 0);
        if (!yaskawaRefused)
            HideHomingDialog();
    }
    NotifyOutsideControllers(0);
    bool xtraRefused = false;
    // The compound assignment always evaluates its right side, so each axis gets its off command
    // even after a refusal. If axis 0 of three refuses, 1 and 2 are still switched, and one box
    // reports it at the end.
    for (int axis = 0; axis < XtraDriveAxes(); ++axis)
        xtraRefused |= !Neighbours().xtraDriveSetControl(axis, 0);
    if (yaskawaRefused)
        AppMessageBox(LanguageText("ApplicationErrors", "ServoOffRefused"), GetMainWindowCaption(),
                      BoxIcon::Stop);
    if (xtraRefused)
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationErrors", "XtraDriveOffline"));
}

void CMainFrame::WireServoCommands()
{
    using platform::ui::CommandState;
    auto &r = *m_router;
    r.setCheckable(cmd::ID_SERVO_ON);
    r.setHandler(cmd::ID_SERVO_ON, [this] { OnServoOn(); });
    r.setUpdate(cmd::ID_SERVO_ON, [this](CommandState &s) {
        // With Yaskawa support the on-line check decides; without it, driver mode 1 is enough. A
        // disabled Servo On is never shown as checked.
        s.enabled =
            YaskawaControllerSupport() ? m_driver.IsOnLineOk() != 0 : m_driver.GetMode() == 1;
        s.checked = s.enabled && m_controlOn;
    });
    r.setCheckable(cmd::ID_SERVO_OFF);
    r.setHandler(cmd::ID_SERVO_OFF, [this] { OnServoOff(); });
    r.setUpdate(cmd::ID_SERVO_OFF, [this](CommandState &s) {
        const bool onLine = m_driver.GetMode() == 1;
        s.enabled = onLine && !m_driver.IsEmergency();
        // Checked does not depend on enabled here: in an emergency with control off, the command
        // is greyed but still shows the off state.
        s.checked = onLine && !m_controlOn;
    });
}
