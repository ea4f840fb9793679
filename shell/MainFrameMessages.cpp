// The frame's numbered messages, the instance channel and copy-data records.
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/script/ScriptHost.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/WindowFit.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/PathHelper.h"

#include <QDir>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <QScreen>
#include <QMetaObject>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the action once the window system has shown the window (at once when
// it is shown, hidden or minimised). A window just restored or brought
// forward asks for its activation only when it is mapped: a minimise sent
// before that would reach the window manager first, and the activation
// would then show the window again.
class WhenExposed final : public QObject
{
public:
    static void Run(QWidget *window, std::function<void()> action)
    {
        QWindow *handle = window->windowHandle();
        if (!handle || !window->isVisible() || window->isMinimized() || handle->isExposed()) {
            action();
            return;
        }
        handle->installEventFilter(new WhenExposed(handle, std::move(action)));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // After the window's own handling of the expose.
            QMetaObject::invokeMethod(watched, std::move(m_action), Qt::QueuedConnection);
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    WhenExposed(QWindow *handle, std::function<void()> action)
        : QObject(handle)
        , m_action(std::move(action))
    {}

    std::function<void()> m_action;
};

// A minimised window goes back to the state it had: a maximised one stays
// maximised. Any other state is kept: a second start hands over both "bring
// forward" and "restore", and the second must not undo the first. A window
// restored as normal is fitted into the screen's work area, caption
// included: its stored size may be the whole screen, as when it started
// maximised. settling tells whether the window manager will pass through
// the normal state on the way: Qt takes a maximised state that it still
// holds for the minimised window off before it puts it back.
void RestoreWindow(QWidget *window, Qt::WindowStates before, bool *settling)
{
    if (!window->isMinimized()) {
        window->show();
        return;
    }
    const Qt::WindowStates kept = before & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QWindow *handle = window->windowHandle();
    *settling = kept && handle && (handle->windowStates() & kept);
    window->setWindowState(kept | Qt::WindowActive);
    window->show();
    if (!kept)
        platform::ui::FitIntoScreen(window);
}

// Marks a command that a second start handed over, as against the user's own.
constexpr intptr_t kHandedOverCommand = 1;

// What a second start handed over in this message, in words, for a user told
// that it is not carried out; empty for any other message.
std::string HandOverInWords(const platform::Message &m)
{
    using namespace appmsg;
    if (m.id == platform::WM_COMMAND && m.lparam == kHandedOverCommand) {
        switch (m.wparam) {
        case cmd::IDM_STOP:
            return {}; // never waits, and stopping is never refused
        case cmd::IDM_ONLINE:
            return "go on-line";
        case cmd::IDM_SIMULATION:
            return "start in simulation";
        case cmd::IDM_SEARCH_HOME:
            return "home all axes";
        default:
            return "carry out command " + std::to_string(m.wparam);
        }
    }
    if (m.id != WM_COPYDATA)
        return {};
    CopyDataRequest request;
    if (!DecodeCopyData(static_cast<uint32_t>(m.wparam), m.payload, &request))
        return {};
    switch (request.code) {
    case COPYDATA_LOAD_PROJECT:
        return "open the project \"" + paths::ForMessage(request.text) + "\"";
    case COPYDATA_RUN_PROJECT:
        return request.text.empty()
                   ? std::string("run the open project")
                   : "open and run the project \"" + paths::ForMessage(request.text) + "\"";
    case COPYDATA_NEW_PROJECT:
        return "make a new project";
    case COPYDATA_FILE:
        return "open the file \"" + paths::ForMessage(request.file) + "\"";
    default:
        return {}; // the cell-setup program's report is no second start's
    }
}

} // namespace

void CMainFrame::DropHeldRuns()
{
    using namespace appmsg;
    m_target->reviseHeld([this](platform::Message &m) {
        if (m.id == platform::WM_COMMAND) {
            // A run key pressed while a line's call held the messages back
            // (a script that runs long): started after the Stop, it would run
            // the program again past the user's last word.
            const intptr_t id = m.wparam;
            if (id == cmd::IDM_RUN_SINGLE_LINE || id == cmd::IDM_RUN_SINGLE_CYCLE
                || id == cmd::IDM_RUN_CONTINUOUSLY) {
                if (m.lparam == kAskedRunCommand)
                    m_askedRunPosted = false;
                return false;
            }
            return !(m.lparam == kHandedOverCommand && m.wparam == cmd::IDM_SEARCH_HOME);
        }
        if (m.id != WM_COPYDATA || static_cast<uint32_t>(m.wparam) != COPYDATA_RUN_PROJECT)
            return true;
        CopyDataRequest request;
        if (!DecodeCopyData(COPYDATA_RUN_PROJECT, m.payload, &request) || request.text.empty())
            return false;
        // The project is still opened as the second start asked, stopped.
        m.wparam = COPYDATA_LOAD_PROJECT;
        return true;
    });
}

std::vector<std::string> CMainFrame::DropHeldHandOvers()
{
    std::vector<std::string> dropped;
    m_target->reviseHeld([&dropped](platform::Message &m) {
        std::string words = HandOverInWords(m);
        if (words.empty())
            return true;
        dropped.push_back(std::move(words));
        return false;
    });
    return dropped;
}

void CMainFrame::SayHandOversNotCarriedOut(const std::vector<std::string> &dropped, bool box)
{
    if (dropped.empty())
        return;
    std::string text = "The program is closing: what a second start handed over is not carried "
                       "out.";
    for (const std::string &words : dropped) {
        text += "\nNot done: " + words + ".";
        if (theApp)
            theApp->Log().Printf(0, "Not carried out, the program is closing: %s\n",
                                 words.c_str());
    }
    if (box)
        platform::MessageBox(GetApplicationName(), text, platform::BoxIcon::Warning);
}

void CMainFrame::RestoreMinimised()
{
    if (isMinimized())
        m_fitOnResize = 0;
    RestoreWindow(this, m_stateBeforeMinimised, &m_restoreSettling);
}

bool CMainFrame::WaitsForOpenBoxes(const platform::Message &m)
{
    using namespace appmsg;
    switch (m.id) {
    case WM_CLOSE:
    case WM_APP_INIT_END:
    case kMsgStartProjectDropped:
        return true;
    case WM_COPYDATA:
        switch (static_cast<uint32_t>(m.wparam)) {
        case COPYDATA_CELL_CLOSED:
        case COPYDATA_LOAD_PROJECT:
        case COPYDATA_RUN_PROJECT:
        case COPYDATA_FILE:
        case COPYDATA_NEW_PROJECT:
            return true;
        default:
            return false; // a peer's reply a running program waits for
        }
    case platform::WM_COMMAND:
        // A Stop handed over stops at once, as F9 does.
        return m.lparam == kHandedOverCommand && m.wparam != cmd::IDM_STOP;
    default:
        return false;
    }
}

void CMainFrame::changeEvent(QEvent *event)
{
    // The state a restore gives back: the last one the window took while
    // shown. A change out of the minimised state does not count: on the way
    // down the window system may report a passing normal state.
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        const auto *change = static_cast<const QWindowStateChangeEvent *>(event);
        if (!(change->oldState() & Qt::WindowMinimized))
            m_stateBeforeMinimised = windowState() & ~Qt::WindowActive;
        // A restore's passing normal state ends when the window manager
        // shows the window maximised again.
        if (m_restoreSettling && !(change->oldState() & Qt::WindowMinimized)
            && !(change->oldState() & Qt::WindowMaximized) && isMaximized())
            m_restoreSettling = false;
        // Un-maximised by the window manager: the normal placement may be the
        // whole screen (the start's), which would put the caption above it.
        // Not the passing normal state of a minimise or of a restore: a
        // placement asked for then would un-maximise the window for good.
        if ((change->oldState() & Qt::WindowMaximized)
            && !(change->oldState() & Qt::WindowMinimized) && !isMaximized()
            && !m_restoreSettling) {
            m_fitOnResize = 3;
            platform::ui::KeepFittingIntoScreen(this);
        }
    }
    QMainWindow::changeEvent(event);
}

intptr_t CMainFrame::OnMessage(const platform::Message &m)
{
    using namespace appmsg;
    const std::string text = PayloadText(m.payload);
    // A hand-over that waited for a loop and comes out once the close has
    // begun (the session's end sweeps the loops, a close carried out
    // before it) would open a project on a closing program.
    if ((m_closing || m_endSession) && !HandOverInWords(m).empty()) {
        SayHandOversNotCarriedOut({HandOverInWords(m)}, false);
        return 0;
    }
    switch (m.id) {
    case platform::WM_COMMAND:
        if (m.lparam == kAskedRunCommand || m.lparam == kHandedOverRunCommand) {
            OnAskedRun(m.lparam == kAskedRunCommand);
            break;
        }
        Router().execute(static_cast<int>(m.wparam), m.lparam == kHotKeyCommand);
        break;
    case WM_CLOSE:
        // Handed over while the driver starts up: carried out once the
        // start-up has ended, rather than refused as a running program.
        if (m_initInProgress) {
            m_closeAfterStartUp = true;
            m_driver.EndControllerStart();
            break;
        }
        close();
        // Refused (a run goes on, a question cancelled): no close stands,
        // and hand-overs are taken again.
        if (!m_closing && !m_closeAfterStop && !m_closeAfterStartUp)
            m_closeHandedOver = false;
        break;
    case WM_COPYDATA: {
        CopyDataRequest request;
        if (DecodeCopyData(static_cast<uint32_t>(m.wparam), m.payload, &request))
            OnCopyData(request);
        break;
    }
    case WM_APP_INIT_END:
        OnInitEnd();
        break;
    case kMsgStartProjectDropped:
        // A program that is closing, or was told to, needs no advice on
        // opening the project later.
        if (m_closeHandedOver || m_closing || m_closeAfterStartUp)
            break;
        platform::MessageBox(GetApplicationName(),
                             "The project \"" + paths::ForMessage(text)
                                 + "\" that the start asked for was not opened: the error "
                                   "reported before stopped the start-up. Open it with Load "
                                   "Project once the cause is mended.",
                             platform::BoxIcon::Warning);
        break;
    case WM_APP_EMERGENCY_ON:
        OnEmergency(true);
        break;
    case WM_APP_EMERGENCY_OFF:
        OnEmergency(false);
        break;
    case WM_APP_SET_PANE_TEXT:
        SetStatusText(static_cast<int>(m.wparam), text);
        break;
    case WM_APP_PENDANT_TEACH:
        OnPendantMode(true);
        break;
    case WM_APP_PENDANT_AUTO:
        OnPendantMode(false);
        break;
    case WM_APP_SET_HOMED:
        SetHomedState(static_cast<int>(m.wparam));
        break;
    case WM_APP_HOMING_PROGRESS:
        OnHomingProgress(static_cast<uint8_t>(m.wparam));
        break;
    case WM_APP_SUBPROGRAM_ENDED:
        OnSubProgramEnded(static_cast<int>(m.wparam));
        break;
    case WM_APP_STOP_ALL_WAIT:
        OnStopAllWait();
        break;
    case WM_APP_TOPMOST:
        OnTopMost(static_cast<int>(m.wparam));
        break;
    case WM_APP_RUN_GENERATED:
        OnRunGenerated(static_cast<int>(m.wparam), m.payload);
        break;
    case WM_APP_IMPACT:
        OnImpact(static_cast<int>(m.wparam & 0xFF), text);
        break;
    case WM_APP_WORKSPACE_RESULT:
        OnWorkspaceResult(m.payload);
        break;
    case WM_APP_NOT_RESPONDING:
        OnNotResponding(text);
        break;
    case WM_APP_KRC_MESSAGE:
        OnKrcMessage(text);
        break;
    case WM_APP_KRC_STATE:
        OnKrcState(static_cast<int>(m.wparam), static_cast<int>(m.lparam));
        break;
    case WM_APP_KRC_TIMEOUT:
        OnKrcTimeout();
        break;
    case WM_APP_FANUC_MESSAGE:
        OnFanucMessage(text);
        break;
    case WM_APP_FANUC_STATE:
        OnFanucState(static_cast<int>(m.wparam), static_cast<int>(m.lparam));
        break;
    case WM_APP_FANUC_TIMEOUT:
        OnFanucTimeout();
        break;
    case WM_APP_FANUC_ACK_TIMEOUT:
        OnFanucAckTimeout(text);
        break;
    default:
        break;
    }
    return 0;
}

QByteArray CMainFrame::OnChannelFrame(uint32_t code, const QByteArray &data)
{
    switch (code) {
    case instance::ChannelCommand: {
        uint32_t id = 0;
        if (instance::DecodeCommand(data, &id)) {
            // The Stop itself waits for a script under way, which it ends;
            // and behind whatever is queued ahead of it, such as the run
            // posted at the end of a start-up: that run is used up now.
            if (id == cmd::IDM_STOP) {
                UseUpRunsNotStarted();
                platform::InterruptRunningScripts();
            }
            m_target->post(platform::WM_COMMAND, static_cast<intptr_t>(id), kHandedOverCommand);
        }
        return {};
    }
    case instance::ChannelMessage: {
        uint32_t id = 0;
        int32_t wparam = 0;
        int32_t lparam = 0;
        // Only the frame's own message numbers: a number is never an address.
        if (instance::DecodeMessage(data, &id, &wparam, &lparam) && id == appmsg::WM_APP_TOPMOST)
            m_target->post(id, wparam, lparam);
        return {};
    }
    case instance::ChannelMinimize:
        QMetaObject::invokeMethod(
            this,
            [this] {
                WhenExposed::Run(this, [this] {
                    // Its passing normal state is no un-maximise to fit either.
                    m_fitOnResize = 0;
                    m_restoreSettling = false;
                    showMinimized();
                });
            },
            Qt::QueuedConnection);
        return {};
    case instance::ChannelRestore:
        QMetaObject::invokeMethod(this, [this] { RestoreMinimised(); }, Qt::QueuedConnection);
        return {};
    case instance::ChannelClose:
        // A close handed over before and not yet carried out or refused is
        // this one too: a second would ask the same question again.
        if (m_closeHandedOver)
            return {};
        m_closeHandedOver = true;
        // A script under way ends first: the close waits for its call.
        platform::InterruptRunningScripts();
        // So does a start-up's wait for the controller: a box about it would
        // only hold the close up.
        if (m_initInProgress)
            m_driver.EndControllerStart();
        // Queued, so the sender gets its reply before the window goes.
        m_target->post(appmsg::WM_CLOSE);
        return {};
    case instance::ChannelFind:
        return {};
    case instance::ChannelBringForward:
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized())
                    RestoreMinimised();
                raise();
                activateWindow();
            },
            Qt::QueuedConnection);
        return {};
    default:
        break;
    }

    appmsg::CopyDataRequest request;
    if (!appmsg::DecodeCopyData(code, data, &request)) {
        if (theApp)
            theApp->Log().Printf(1, "Refused copy-data record %u of %d bytes\n", code,
                                 static_cast<int>(data.size()));
        return appmsg::CopyDataReply(0);
    }
    // The program opens no file handed over with /F: (its unfinished-feature
    // box comes from the loop); the second start hears it was refused and
    // says so, naming the file.
    if (code == appmsg::COPYDATA_FILE) {
        if (theApp)
            theApp->Log().Printf(1, "Refused to open the file handed over: %s\n",
                                 paths::ForMessage(request.file).c_str());
        m_target->post(appmsg::WM_COPYDATA, static_cast<intptr_t>(code), 0, data);
        return appmsg::CopyDataReply(0);
    }
    // A project handed over while the close asks its questions, or after it,
    // would never be opened: the second start hears so and says it. So does
    // one handed over behind a close that waits (for a loop of the user's,
    // for the controller's hold) or while the session ends.
    const platform::Message asMessage{appmsg::WM_COPYDATA, static_cast<intptr_t>(code), 0, {}};
    if (CloseUnderWay() && code != appmsg::COPYDATA_CELL_CLOSED && WaitsForOpenBoxes(asMessage)) {
        if (theApp)
            theApp->Log().Printf(1, "Refused copy-data record %u: the program is closing\n", code);
        return appmsg::CopyDataReply(instance::kCopyDataRefusedClosing);
    }
    // A project handed over while the save question is open: held until the
    // answer, it would ask the same question again (after a Cancel, every
    // held one once more). The second start hears why it was refused.
    if (m_saveAsking
        && (code == appmsg::COPYDATA_LOAD_PROJECT || code == appmsg::COPYDATA_RUN_PROJECT
            || code == appmsg::COPYDATA_NEW_PROJECT)) {
        if (theApp)
            theApp->Log().Printf(1, "Refused copy-data record %u: the save question is open\n",
                                 code);
        return appmsg::CopyDataReply(instance::kCopyDataRefusedAsking);
    }
    // The project that the on-line start now asks its questions for is the
    // one asked for: it is open, and opening it again once they are answered
    // would start the controller again and ask them a second time.
    if (m_onLineAsking && code == appmsg::COPYDATA_LOAD_PROJECT && theApp
        && !theApp->ProjectPath().empty()) {
        std::error_code error;
        if (std::filesystem::equivalent(paths::FindExisting(request.text),
                                        paths::FindExisting(theApp->ProjectPath()), error)) {
            theApp->Log().Printf(1, "Project handed over is open and starting: %s\n",
                                 paths::ForMessage(request.text).c_str());
            return appmsg::CopyDataReply(1);
        }
    }
    // The sender is released at once; the work runs from the message loop.
    m_target->post(appmsg::WM_COPYDATA, static_cast<intptr_t>(code), 0, data);
    return appmsg::CopyDataReply(1);
}

void CMainFrame::OnCopyData(const appmsg::CopyDataRequest &request)
{
    using namespace appmsg;
    switch (request.code) {
    case COPYDATA_CELL_CLOSED:
        ImportCellReport(request.text);
        break;
    case COPYDATA_VISION_REPLY:
        if (request.text == "ERROR") {
            platform::MessageBox(GetApplicationName(), "Error executing Vision command!",
                                 platform::BoxIcon::Stop);
            StopAll();
        } else {
            Neighbours().handleVisionReply(request.text);
        }
        break;
    case COPYDATA_LOAD_PROJECT:
    case COPYDATA_RUN_PROJECT:
        if (!request.text.empty()) {
            // The names on disk may differ in case from the path given.
            std::string folder;
            SplitPath(request.text, folder);
            if (!folder.empty()) {
                if (!paths::IsDirectory(folder)) {
                    // Neither opened nor run: a run would start whatever
                    // project happens to be open.
                    platform::MessageBox(GetApplicationName(),
                                         "The project folder \"" + paths::ForMessage(folder)
                                             + "\" does not exist.",
                                         platform::BoxIcon::Warning);
                    break;
                }
                QDir::setCurrent(paths::ToQt(paths::FindExisting(folder)));
            }
            // A project that was not opened (refused, failed or its save
            // question cancelled) is not run either.
            const std::string path = paths::FindExisting(request.text);
            const uint64_t stopsBefore = m_stopsGiven;
            if (!theApp
                || !(request.code == COPYDATA_RUN_PROJECT ? theApp->OpenProjectToRun(path)
                                                          : theApp->OpenProject(path)))
                break;
            // A Stop given while the opening asked something (its save
            // question, a box about a file) was the user's last word: the
            // project stays open, stopped.
            if (request.code == COPYDATA_RUN_PROJECT && m_stopsGiven == stopsBefore) {
                // Opening a project with a cell starts the driver again, and a
                // Run that comes while it starts is refused: the end of that
                // start-up runs the project, as after a first start with /R:.
                // The Run is posted once: a start-up that ends while it
                // waits in the queue posts no second one.
                CMyCommandLineInfo &line = theApp->MutableCommandLine();
                line.m_bRun = 1;
                line.m_strProject = paths::FindExisting(request.text);
                PostAskedRun();
            }
        } else if (request.code == COPYDATA_RUN_PROJECT) {
            m_target->post(platform::WM_COMMAND, cmd::IDM_RUN_SINGLE_CYCLE,
                           kHandedOverRunCommand);
        }
        break;
    case COPYDATA_FILE:
        ShowTodo("CMainFrame::OnCopyData");
        break;
    case COPYDATA_NEW_PROJECT:
        if (request.level == 0)
            break;
        if (request.systemType != 0 && request.systemType != GetSystemType())
            ChangeRobotType(static_cast<int16_t>(request.systemType));
        // The level is the new project's: a New the user cancelled keeps the
        // open project as it was.
        if (theApp && theApp->OnNewProject())
            SetLevel(request.level, 1);
        break;
    default:
        break;
    }
}
