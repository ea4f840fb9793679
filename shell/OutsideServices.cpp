/*
 * Connects the program to two outside robot controllers, KRC and Fanuc, over one TCP client each.
 * Frame calls pick the client or link by an OutsideLink value, while program lines send a robot
 * task and then poll for its notifications. The object also registers itself as the host of the
 * links, so their logging, subroutine calls, variable writes and errors come back here and go on
 * to the application, its main frame or the program services. Both directions share the link
 * singletons, whose current task ID ties a sent task to the notifications taken later.
 */
#include "shell/OutsideServices.h"

#include "network/FanucLink.h"
#include "network/KrcLink.h"
#include "network/KrcXml.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppMessages.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"


namespace {

OutsideServices *g_outside = nullptr;

// Null while there is no application object, so callers must test the result before using it.
CMainFrame *Frame() { return theApp ? theApp->MainFrame() : nullptr; }

const MainIniSettings *Settings() { return CMainFrame::IniSettings(); }

// Every value other than Krc selects the Fanuc client, so a third OutsideLink value would need its
// own case here.
OutsideTcpClient &ClientOf(OutsideLink link)
{
    return link == OutsideLink::Krc ? GetKRCSocket() : GetFanucSocket();
}

} // namespace

OutsideServices *TheOutsideServices() { return g_outside; }

OutsideServices::OutsideServices()
{
    // Installs this object in three places: the global accessor, the robot program lines and the
    // link host. A later instance replaces an earlier one in all three.
    g_outside = this;
    SetRobotLinkServices(this);
    outside::SetLinkHost(this);
}

OutsideServices::~OutsideServices()
{
    // The links are released while this object is still their host, so a call made during their
    // teardown still finds it. Unhooking comes afterwards.
    Release();
    outside::SetLinkHost(nullptr);
    SetRobotLinkServices(nullptr);
    // The accessor is cleared only if it still points here, so destroying an older instance leaves
    // a newer one reachable through it.
    if (g_outside == this)
        g_outside = nullptr;
}

// --- The frame's calls ----------------------------------------------------------

int OutsideServices::Connect(OutsideLink link, QWidget *frameWidget)
{
    // A null widget or one that is not a CMainFrame gives a null target, and the connection is
    // still attempted.
    auto *frame = qobject_cast<CMainFrame *>(frameWidget);
    platform::MessageTarget *target = frame ? &frame->Target() : nullptr;
    const MainIniSettings *settings = Settings();
    if (link == OutsideLink::Krc) {
        // The link's messages and the socket's state changes are posted under separate IDs. Both
        // are set before Connect() so that the target is already in place when the attempt reports
        // its state.
        KrcLink::Instance().SetNotifyWindow(target, appmsg::WM_APP_KRC_MESSAGE);
        GetKRCSocket().SetNotify(target, appmsg::WM_APP_KRC_STATE);
        return GetKRCSocket().Connect(settings ? settings->krcIpAddress : std::string(),
                                      settings ? settings->krcIpPort : 0);
    }
    FanucLink &fanuc = FanucLink::Instance();
    fanuc.SetNotifyWindow(target, appmsg::WM_APP_FANUC_MESSAGE);
    GetFanucSocket().SetNotify(target, appmsg::WM_APP_FANUC_STATE);
    // Echoes of commands sent over an earlier connection will not come.
    fanuc.DropExpectedReplies();
    // Text and fault records left from the previous session are dropped as well, so the new
    // connection starts with none of them.
    fanuc.DropPendingText();
    fanuc.ForgetShownFaults();
    return GetFanucSocket().Connect(settings ? settings->fanucIpAddress : std::string(),
                                    settings ? settings->fanucIpPort : 0);
}

bool OutsideServices::IsConnected(OutsideLink link) const { return ClientOf(link).IsConnected(); }

// Closes without asking for the state first, unlike CloseSocket(), which leaves an unconnected
// client alone.
void OutsideServices::Disconnect(OutsideLink link) { ClientOf(link).Close(); }

int OutsideServices::SendControlState(OutsideLink link, int on, std::string &error)
{
    // On the Fanuc path the error text stays empty and only the returned code tells the outcome.
    // Only the KRC path fills in a text.
    error.clear();
    if (link == OutsideLink::Fanuc)
        return FanucLink::Instance().SendCommand(FanucLink::FormatControl(on));
    int code = 0;
    // KRC receives strictly 0 or 1, so an input of 5 is sent as 1, whereas the Fanuc formatter
    // above gets the value unchanged.
    if (KrcLink::Instance().SendControlState(on != 0 ? 1 : 0, code, error))
        return 0;
    // A failed send that left the code at 0 would look like success to the caller, since 0 is the
    // success result. It is therefore turned into kNotConnected with a matching text. A nonzero
    // code passes through with the link's own text.
    if (code == 0) {
        code = outside::kNotConnected;
        error = outside::FormatText(outside::Text("ApplicationErrors", "SocketFailedToSend"),
                                    {std::to_string(code)});
    }
    return code;
}

int OutsideServices::SendStop(OutsideLink link)
{
    if (link == OutsideLink::Fanuc)
        return FanucLink::Instance().SendCommand(FanucLink::FormatStop());
    return KrcLink::Instance().SendRequest(krcxml::FormatOperationType("Stop"));
}

void OutsideServices::CloseSocket(OutsideLink link)
{
    if (ClientOf(link).IsConnected())
        ClientOf(link).Close();
}

void OutsideServices::Release()
{
    // Drops the link singletons themselves, not just their connections as CloseSocket() does.
    KrcLink::Release();
    FanucLink::Release();
}

// --- The program lines and their waits ------------------------------------------

bool OutsideServices::KrcConnected() const { return GetKRCSocket().IsConnected(); }

bool OutsideServices::TakeKrcNotification(int32_t code)
{
    KrcLink &link = KrcLink::Instance();
    // The code is looked up under the link's current task ID, the one KrcSend() stores, so
    // starting another task changes what this call matches.
    return link.TakeNotification(link.GetTaskID(), code) != 0;
}

int32_t OutsideServices::KrcTaskId() const { return KrcLink::Instance().GetTaskID(); }

bool OutsideServices::FanucConnected() const { return GetFanucSocket().IsConnected(); }

bool OutsideServices::TakeFanucAcknowledge() { return FanucLink::Instance().TakeAcknowledged(); }

bool OutsideServices::TakeFanucNotification(int32_t code)
{
    FanucLink &link = FanucLink::Instance();
    return link.TakeNotification(link.GetTaskID(), code) != 0;
}

int32_t OutsideServices::FanucTaskId() const { return FanucLink::Instance().GetTaskID(); }

int32_t OutsideServices::FanucAcknowledgeTimeoutMs() const
{
    // Without loaded settings the wait is 60000 ms, one minute.
    return Settings() ? Settings()->fanucAcknowledgeMaxTimeoutMs : 60000;
}

int OutsideServices::KrcSend(const std::string &request, int32_t taskId)
{
    KrcLink &link = KrcLink::Instance();
    // Old notifications are cleared and the new task ID is set before the request goes out. Doing
    // this after the send could wipe a quick answer to this very task.
    link.ClearNotifications();
    link.SetTaskID(taskId);
    // With no connection nothing is sent and the result is 0, yet the notifications are already
    // cleared and the task ID already changed. The result alone does not show that a request went
    // out; KrcConnected() tells the state.
    return link.Client().IsConnected() ? link.SendRequest(request) : 0;
}

int OutsideServices::KrcPickOrPlace(const RobotTask &task)
{
    // The task ID goes in twice, once inside the request and once for the link to match against.
    // The two must stay the same, or the notifications of this task would not be found.
    return KrcSend(krcxml::FormatPickOrPlace("PickOrPlace", task.taskId, task.partId, task.deviceId,
                                             task.positions[0], task.positions[1],
                                             task.positions[2], task.subprogram),
                   task.taskId);
}

int OutsideServices::KrcRunSubprogram(const RobotTask &task)
{
    return KrcSend(krcxml::FormatRunSubprogram("DEVICE", task.taskId, task.subprogram,
                                               task.parameters[0], task.parameters[1],
                                               task.parameters[2]),
                   task.taskId);
}

int OutsideServices::FanucSend(const std::string &command, int32_t taskId)
{
    FanucLink &link = FanucLink::Instance();
    // Here the send comes first, unlike in KrcSend(). A failure returns its nonzero code before
    // any state is touched, so the previous task's ID, notifications and acknowledgement stay as
    // they were.
    if (const int error = link.SendCommandLine(command))
        return error;
    link.ClearNotifications();
    link.SetTaskID(taskId);
    // The sent command is registered as an expected reply because its echo comes back over the
    // connection. Connect() drops such entries, as they belong to the old session.
    link.ExpectReply(command);
    // Clears an acknowledgement left by an earlier command, which TakeFanucAcknowledge() would
    // otherwise report for this one.
    link.ClearAcknowledged();
    return 0;
}

int OutsideServices::FanucPickOrPlace(const RobotTask &task)
{
    return FanucSend(FanucLink::FormatPickOrPlace(task.subprogram, task.taskId, task.partId,
                                                  task.deviceId, task.positions[0],
                                                  task.positions[1], task.positions[2]),
                     task.taskId);
}

int OutsideServices::FanucRunSubprogram(const RobotTask &task)
{
    return FanucSend(FanucLink::FormatRunSubprogram(task.subprogram, task.taskId,
                                                    task.parameters[0], task.parameters[1],
                                                    task.parameters[2]),
                     task.taskId);
}

// --- What the links need of the program ------------------------------------------

void OutsideServices::log(int level, const std::string &text)
{
    if (theApp)
        theApp->LogMessage(level, text.c_str());
}

int OutsideServices::runSubroutine(const std::string &name)
{
    CMainFrame *frame = Frame();
    // Without a main frame no subroutine runs and the result is 0.
    return frame ? frame->RunSubroutine(name) : 0;
}

void OutsideServices::setVariable(const std::string &name, int32_t value)
{
    // The value is silently dropped while the program services do not exist.
    if (!g_programServices)
        return;
    // Set() is given a local copy, so the caller's const name stays out of its reach.
    std::string variable = name;
    g_programServices->Variables().Set(variable, value);
}

void OutsideServices::addMessageLine(const std::string &text)
{
    if (CMainFrame *frame = Frame())
        frame->AddMessageLineNow(text);
}

void OutsideServices::forwardError(const std::string &text, int code)
{
    CMainFrame *frame = Frame();
    if (!frame)
        return;
    const CProgramView *view = frame->GetProgramView();
    // Without a program view the error is still forwarded, with 1 as the run mode. Only a missing
    // frame drops it.
    frame->ForwardErrorToCellManager(text, view ? view->RunMode() : 1, code);
}
