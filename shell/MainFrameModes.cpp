// Operating modes and the controller's start-up: the mode commands, the
// initialisation wait with its time-out, the end of an initialisation,
// control on and off, homing and the homed state, the emergency and
// teach-pendant notices.
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "operation/ChartsFrame.h"
#include "operation/ChartsView.h"
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/ToolWindows.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QScopeGuard>

#include <utility>

namespace {

const MainIniSettings *Settings() { return CMainFrame::IniSettings(); }
bool KrcSupport() { return Settings() && Settings()->krcSupport; }
bool FanucSupport() { return Settings() && Settings()->fanucSupport; }
int XtraDriveAxes() { return Settings() ? Settings()->xtraDriveNumberOfAxes : 0; }

// The robot types whose controller reports homing flags.
bool ReportsHomingFlags(int16_t type) { return type == 92 || type == 71 || type == 141; }

void ErrorBox(const std::string &text, const std::string &title)
{
    AppMessageBox(text, title, BoxIcon::Stop);
}

// A language text whose one conversion takes the socket error code.
std::string WithCode(const std::string &format, int code)
{
    return FormatLanguageText(format, {int32_t(code)});
}

} // namespace

// --- Initialisation wait ----------------------------------------------------

void CMainFrame::BeginInitWait()
{
    SetBusy(true, BusyOwner::Initialisation);
    m_initInProgress = true;
    m_initErrorReported = false;
    m_initTimedOutMeanwhile = false;
    const int seconds = Settings() ? Settings()->timeInit : 15;
    m_target->setTimer(kTimerInit, std::max(1, seconds) * 1000);
    if (m_wait)
        m_wait->ShowMessage("InitWait");
}

void CMainFrame::EndInitWait(int succeeded)
{
    SetBusy(false);
    m_initInProgress = false;
    m_target->killTimer(kTimerInit);
    m_initTimedOutMeanwhile = false;
    if (m_wait)
        m_wait->ShowMessage("");
    if (std::exchange(m_closeAfterStartUp, false))
        m_target->post(appmsg::WM_CLOSE);
    if (succeeded)
        return;
    // The fallback starts the driver once more, in simulation or off-line:
    // not after a start-up in one of those, nor when the driver cannot read
    // its configuration, for that would fail alike, and again at each
    // time-out. The driver's report has said why.
    ConfigData config;
    if (m_initMode == 1 && m_driver.GetConfig(config))
        InitializeController(Neighbours().isVirtualCellEnabled() ? 2 : 3);
    else
        ShowDriverMode();
}

void CMainFrame::ShowDriverMode()
{
    const int16_t mode = m_driver.GetMode();
    SetStatusText(2, LanguageText("ApplicationStrings", mode == 1   ? "OnLine"
                                                        : mode == 2 ? "Simul"
                                                                    : "OffLine"));
    m_router->refresh();
}

void CMainFrame::InitializeController(int16_t mode)
{
    if (mode == 0)
        mode = m_driver.GetMode();
    else if (mode == m_driver.GetMode())
        return;
    // The driver's start-up pumps messages: a time-out or a command that
    // asks for another start-up meanwhile is carried out after this one.
    if (m_initNesting > 0) {
        m_deferredInitMode = mode;
        return;
    }
    ++m_initNesting;
    m_initMode = mode;
    m_onLineAttempted = m_onLineAttempted || mode == 1;
    // Copied before the start-up rather than after it, so that the driver
    // reads the set the editor shows; and before its time limit runs, which
    // a box about the set would use up.
    Neighbours().applySelectedParameterSet();
    BeginInitWait();
    const int started =
        m_driver.Initialization(mode, GetSystemType(), ProgramCallbacks().initializationEnd,
                                ProgramCallbacks().controllerError);
    Neighbours().driverStartUpAsked(!started && mode != 1);
    RegisterWatchCallbacks();
    // A refused on-line start ends in no start-up at all: without a fallback
    // the program would stay in no mode. The driver's error report is the
    // one message the user gets. (The maker's controller ends its start-up
    // later, by its own notice.)
    if (!started && mode == 1 && !UsingHalvornexRobotController())
        EndInitWait(0);
    --m_initNesting;
    RunDeferredStartUp();
}

void CMainFrame::RunDeferredStartUp()
{
    if (m_initNesting == 0 && std::exchange(m_initTimedOutMeanwhile, false) && m_initInProgress)
        OnInitTimeout();
    if (m_deferredInitMode >= 0) {
        const int16_t deferred = m_deferredInitMode;
        m_deferredInitMode = -1;
        InitializeController(deferred);
    }
    if (m_deferredSetup && m_initNesting == 0) {
        const auto deferred = std::move(m_deferredSetup);
        InitializeFromHardwareSetup(deferred->first, deferred->second);
    }
}

void CMainFrame::InitializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup)
{
    if (m_initNesting > 0) {
        // A start-up is under way: this set-up is applied once it has ended
        // (the newest one, when several come meanwhile).
        m_deferredSetup = std::make_unique<std::pair<int16_t, HardwareSetupData>>(mode, setup);
        return;
    }
    ++m_initNesting;
    m_initMode = mode;
    Neighbours().applySelectedParameterSet();
    BeginInitWait();
    const int started =
        m_driver.InitializationFromSetup(mode, setup, ProgramCallbacks().initializationEnd,
                                         ProgramCallbacks().controllerError);
    Neighbours().driverStartUpAsked(!started && mode != 1);
    RegisterWatchCallbacks();
    ConfigData config;
    if (m_driver.GetConfig(config)) {
        for (const auto &device : config.outputDrivenDevices) {
            if (device[0] != '\0') {
                m_driver.WatchEndlessMotionPeriph(ProgramCallbacks().watchEndlessMotionPeriph);
                break;
            }
        }
    }
    --m_initNesting;
    RunDeferredStartUp();
}

void CMainFrame::RegisterWatchCallbacks()
{
    const ProgramCallbackTable &callbacks = ProgramCallbacks();
    m_driver.WatchJoint(callbacks.watchJoint);
    m_driver.WatchMotion(callbacks.motionEnd, callbacks.motionStart);
    m_driver.WatchDigitalInp(callbacks.watchDigitalInp);
    m_driver.WatchDigitalOut(callbacks.watchDigitalOut);
    m_driver.WatchAnalogInp(callbacks.watchAnalogInp);
    m_driver.WatchAnalogOut(callbacks.watchAnalogOut);
}

// --- Mode commands ----------------------------------------------------------

void CMainFrame::OnOnLine()
{
    m_onLineRequested = true;
    m_virtualCellMismatch = 0;
    InitializeController(1);
    const std::string caption = GetMainWindowCaption();
    const auto connect = [&](OutsideLink link, bool &pending, const char *waitKey,
                             const char *failKey) {
        pending = true;
        SetBusy(true, BusyOwner::Initialisation);
        if (m_wait)
            m_wait->ShowMessage(waitKey);
        const int error = Neighbours().connectOutsideController(link, this);
        if (error == 0)
            return true; // connected at once: the wait and busy state stay
        if (m_wait)
            m_wait->ShowMessage("");
        SetBusy(false);
        if (error == 10035)
            return true; // under way: the result arrives as a socket notice
        pending = false;
        if (UsingHalvornexRobotController()) {
            m_makerOnLine = false;
            InitializeController(3);
        }
        ErrorBox(WithCode(LanguageText("ApplicationErrors", failKey), error), caption);
        return false;
    };
    if (KrcSupport()
        && !connect(OutsideLink::Krc, m_krcConnectPending, "InitWait", "NoResponseKRCSocket"))
        return;
    if (FanucSupport()
        && !connect(OutsideLink::Fanuc, m_fanucConnectPending, "ConnectWait",
                    "NoResponseFanucSocket"))
        return;
    if (XtraDriveAxes() > 0)
        Neighbours().xtraDriveGoOnline();
    if (UsingHalvornexRobotController()) {
        m_makerOnLine = true;
        InitializeController(1);
    }
}

void CMainFrame::OnSimulation()
{
    m_makerOnLine = false;
    m_virtualCellMismatch = 0;
    m_driver.SimulClearDigIO(1, 1);
    InitializeController(2);
    if (YaskawaControllerSupport() && !m_driver.IsOnLineOk()) {
        m_onLineRequested = false;
        SetStatusText(2, LanguageText("ApplicationStrings", "Simul"));
        m_router->refresh();
    }
    for (OutsideLink link : {OutsideLink::Krc, OutsideLink::Fanuc}) {
        const bool supported = link == OutsideLink::Krc ? KrcSupport() : FanucSupport();
        if (supported && Neighbours().isOutsideControllerConnected(link)) {
            (link == OutsideLink::Krc ? m_krcConnectPending : m_fanucConnectPending) = false;
            Neighbours().disconnectOutsideController(link);
        }
    }
}

void CMainFrame::OnOffLine() { PostCommand(cmd::IDM_SIMULATION); }

// --- End of initialisation --------------------------------------------------

void CMainFrame::OnInitEnd()
{
    // However it ends, what a second start handed over during the start
    // follows what this start-up opened and posted.
    const auto ended = qScopeGuard([] {
        if (theApp)
            theApp->StartUpEnded();
    });
    ClearStatusMessage();
    EndInitWait(1);
    const int16_t mode = m_driver.GetMode();
    const bool onLineFailed = m_onLineAttempted && mode != 1;
    m_onLineAttempted = false;
    SetStatusText(3, "Coff");

    ConfigData config;
    if (!m_driver.GetConfig(config))
        return;
    if (config.systemType != GetSystemType()) {
        ChangeRobotType(config.systemType);
        return;
    }
    m_hwSetupPending = false;
    m_driver.SetCommandNotifHandler(ProgramCallbacks().commandNotification);

    std::string modeText;
    switch (mode) {
    case 1: {
        modeText = LanguageText("ApplicationStrings", "OnLine");
        bool stop = false;
        OnInitEndModeOnLine(config, stop);
        if (stop)
            return;
        break;
    }
    case 2:
    case 3:
        // An on-line start has fallen back: the start line's /O has had its
        // attempt, and only the user asks for on-line again.
        if (onLineFailed && theApp)
            theApp->MutableCommandLine().m_bOnLine = 0;
        SetHomedState(1);
        if (m_driver.IsTeachMode()) {
            setEnabled(true);
            SetBusy(false);
            HidePane(NoticeBar(2));
        }
        if (m_driver.IsEmergency())
            HidePane(NoticeBar(1));
        modeText = LanguageText("ApplicationStrings", mode == 2 ? "Simul" : "OffLine");
        break;
    default:
        platform::MessageBox(GetApplicationName(), "InitEnd invalid notification");
        return;
    }
    SetStatusText(2, modeText);
    m_router->refresh();
    if (m_driver.IsEmergency())
        return;

    if (theApp && !theApp->RunStartUpActions(mode))
        return;
    Neighbours().resetCellModel();

    CMyCommandLineInfo *line = theApp ? &theApp->MutableCommandLine() : nullptr;
    if (line && line->m_bOnLine && GetSystemType() != 91) {
        InitializeController(1);
        return;
    }
    const bool runAsked = line && line->m_bRun && !line->m_strProject.empty();
    if (mode == 1) {
        if (line && line->m_bHome)
            PostCommand(cmd::IDM_SEARCH_HOME);
        else if (runAsked)
            PostAskedRun();
    } else if (mode == 2 && runAsked) {
        PostAskedRun();
    } else if (mode == 3 && line) {
        // Off-line nothing runs: the request is used up, not kept for the
        // next start-up in another mode.
        line->m_bRun = 0;
    }
    if (theApp && theApp->Programs()) {
        theApp->Programs()->TaskManager().ResetMotionWaits();
        theApp->Programs()->TaskManager().DiscardTaskMessages();
    }
    m_onLineRequested = false;
}

void CMainFrame::OnInitEndModeOnLine(const ConfigData &config, bool &stop)
{
    uint8_t flags = 0;
    const int16_t type = GetSystemType();
    if (m_driver.GetHomingFlag(flags) == 1) {
        if (ReportsHomingFlags(type)) {
            int16_t armAxes = 0, gripperAxis = 0, firstPeriph = 0;
            ConfigData::GetAxisLayout(type, config.gripperType, &armAxes, &gripperAxis,
                                      &firstPeriph);
            const unsigned mask = armAxes > 0 ? (1u << std::min<int>(armAxes, 8)) - 1u : 0u;
            if ((flags & mask) == mask) {
                SetHomedState(1);
                const int32_t zeros[8] = {};
                for (const auto &[group, name] : {std::pair{'A', "0"}, std::pair{'B', "00"}}) {
                    m_driver.DeletePoint(name, -1);
                    m_driver.DefineVector(uint8_t(group), name, 1);
                    m_driver.SetEncoders(name, 1, zeros, 8, 0);
                }
            } else {
                SetHomedState(0);
            }
        }
    } else {
        SetHomedState(m_homedOnController);
    }
    // The mode pane shows "OnLine" before the questions below are asked.
    SetStatusText(2, LanguageText("ApplicationStrings", "OnLine"));
    if (m_driver.IsTeachMode() || m_driver.IsEmergency())
        return;

    CMyCommandLineInfo *line = theApp ? &theApp->MutableCommandLine() : nullptr;
    const bool startUp =
        line
        && (line->m_bOnLine || line->m_bRun || line->m_bHome || line->m_bLoad || line->m_bFile
            || line->m_nNewProjectLevel || (theApp && theApp->IsStationDriverMode()));
    if (startUp) {
        line->m_bOnLine = 0;
        m_target->send(platform::WM_COMMAND, cmd::IDM_CONTROL_ON);
        // The controller carries out the queued moves only while its manager
        // job runs, and the start has just sent that job down afresh.
        if (YaskawaControllerSupport() && m_driver.IsOnLineOk())
            m_driver.YaskawaControllerStartJob(
                IsPeripheralAxisConnected(7) ? "MANAGER1" : "MANAGER", false);
        return;
    }
    m_onLineAsking = true;
    struct Asking
    {
        bool &flag;
        ~Asking() { flag = false; }
    } asking{m_onLineAsking};
    if (AppMessageBox(LanguageText("ApplicationStrings", "CoffWantCon"), GetMainWindowCaption(),
                      BoxIcon::Warning, kBoxOkCancel)
        == kAnswerOk)
        m_target->send(platform::WM_COMMAND, cmd::IDM_CONTROL_ON);
    if (KrcSupport() && !Neighbours().isOutsideControllerConnected(OutsideLink::Krc)) {
        m_makerOnLine = false;
        InitializeController(3);
        stop = true;
        return;
    }
    if (YaskawaControllerSupport() && m_driver.IsOnLineOk()) {
        DownloadPositions();
        m_driver.YaskawaControllerStartJob(IsPeripheralAxisConnected(7) ? "MANAGER1" : "MANAGER",
                                           false);
    } else if (!m_driver.IsEmergency() && m_robotHomed && m_peripheralsNeedHoming) {
        AppMessageBox(LanguageText("ApplicationStrings", "HomingPerip"), GetMainWindowCaption(),
                      BoxIcon::Information);
        OnSearchHomePeripherals();
    }
}

void CMainFrame::DownloadPositions()
{
    int16_t next = 0;
    const bool pointsA = m_driver.GetNextPoint("LDRXA", 0, &next) != 0;
    const bool pointsB = m_driver.GetNextPoint("LDRXB", 0, &next) != 0;
    if (!pointsA && !pointsB)
        return;
    if (AppMessageBox(LanguageText("ApplicationStrings", "DownLoadPosit"), GetMainWindowCaption(),
                      BoxIcon::Warning, kBoxOkCancel)
        != kAnswerOk)
        return;
    SetBusy(true, BusyOwner::Initialisation);
    if (m_wait)
        m_wait->ShowMessage("PositionsDownlWait");
    m_positionsDownload = 1;
    const auto send = [this](const char *vector, bool watchMismatch) {
        int16_t point = 0;
        while (m_driver.GetNextPoint(vector, point, &point)) {
            if (watchMismatch && m_virtualCellMismatch)
                return;
            if (!m_driver.YaskawaControllerPutPosition(vector, point)) {
                AppMessageBox(LanguageText("ApplicationStrings", "CouldNotDownloadPosit"),
                              GetMainWindowCaption(), BoxIcon::None);
                return;
            }
        }
    };
    send("LDRXA", false);
    if (IsPeripheralAxisConnected(7) && pointsB) {
        m_virtualCellMismatch = 0;
        send("LDRXB", true);
    }
    m_positionsDownload = 0;
    if (m_wait)
        m_wait->ShowMessage("");
    SetBusy(false);
}

void CMainFrame::OnInitTimeout()
{
    const bool simulation = Neighbours().isVirtualCellEnabled(); // else off-line
    const bool reported = m_initErrorReported; // the fallback's own wait clears it
    EndInitWait(0);
    if (m_makerOnLine) {
        m_makerOnLine = false;
        // The outside controllers must not go on as if the robot obeyed.
        NotifyOutsideControllers(0, false);
        ErrorBox(LanguageText("ApplicationErrors", "ContrNotRespondFull"), GetMainWindowCaption());
        return;
    }
    // A fallback nobody hears of leaves the user believing the robot is on-line;
    // when the driver has reported why, its box has said so: one failure, one box.
    if (reported)
        return;
    // Without a fallback the program goes on in the mode the driver is in.
    const bool fellBack = m_initInProgress || m_deferredInitMode >= 0;
    const int16_t mode = m_driver.GetMode();
    const char *goesOnIn = fellBack ? (simulation ? "Simul" : "OffLine")
                           : mode == 1 ? "OnLine"
                           : mode == 2 ? "Simul"
                                       : "OffLine";
    const int seconds = Settings() ? Settings()->timeInit : 15;
    ErrorBox(FormatLanguageText(LanguageText("ApplicationErrors", "InitTimedOut"),
                                {int32_t(seconds), LanguageText("ApplicationStrings", goesOnIn)}),
             GetMainWindowCaption());
}

// --- Control ----------------------------------------------------------------

void CMainFrame::OnControlOn()
{
    const std::string caption = GetMainWindowCaption();
    std::string error;
    if (KrcSupport() && Neighbours().isOutsideControllerConnected(OutsideLink::Krc)
        && Neighbours().sendOutsideControlState(OutsideLink::Krc, 1, error) != 0)
        ErrorBox(error, caption);
    if (FanucSupport() && Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)) {
        const int code = Neighbours().sendOutsideControlState(OutsideLink::Fanuc, 1, error);
        if (code != 0 && code != 10035)
            ErrorBox(WithCode(LanguageText("ApplicationErrors", "SocketFailedToSend"), code),
                     caption);
    }
    if (XtraDriveAxes() > 0) {
        Neighbours().xtraDriveQueryStatus();
        for (int axis = 0; axis < XtraDriveAxes(); ++axis) {
            if (!Neighbours().xtraDriveSetControl(axis, 1)) {
                platform::MessageBox(GetApplicationName(),
                                     LanguageText("ApplicationErrors", "XtraDriveOffline"));
                return;
            }
        }
    }
    if (YaskawaControllerSupport() && !m_busy && m_driver.GetMode() == 1 && !m_driver.IsEmergency())
        m_driver.Control('&', 1);
}

void CMainFrame::OnControlOff()
{
    if (theApp && theApp->Programs())
        theApp->Programs()->TaskManager().StopAll();
    SetBusy(false);
    if (theApp) {
        theApp->MutableCommandLine().m_bRun = 0;
        theApp->MutableCommandLine().m_bHome = 0;
    }
    // A safety command: every device is switched off, whatever another one
    // answered, and each refusal is reported.
    std::vector<std::string> failures;
    if (YaskawaControllerSupport()) {
        if (!m_driver.Control('&', 0))
            failures.push_back(LanguageText("ApplicationErrors", "CoffRefused"));
        if (UsingHalvornexRobotController())
            HideHomingDialog();
    }
    std::string error;
    if (KrcSupport() && Neighbours().isOutsideControllerConnected(OutsideLink::Krc)
        && Neighbours().sendOutsideControlState(OutsideLink::Krc, 0, error) != 0)
        failures.push_back(error);
    if (FanucSupport() && Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc)) {
        const int code = Neighbours().sendOutsideControlState(OutsideLink::Fanuc, 0, error);
        if (code != 0 && code != 10035)
            failures.push_back(
                WithCode(LanguageText("ApplicationErrors", "SocketFailedToSend"), code));
    }
    bool xtraRefused = false;
    for (int axis = 0; axis < XtraDriveAxes(); ++axis)
        xtraRefused |= !Neighbours().xtraDriveSetControl(axis, 0);
    if (xtraRefused)
        failures.push_back(LanguageText("ApplicationErrors", "XtraDriveOffline"));
    for (const std::string &failure : failures)
        ErrorBox(failure, GetMainWindowCaption());
}

// --- Homing -----------------------------------------------------------------

void CMainFrame::OnSearchHomeAll()
{
    m_hwSetupPending = false;
    m_homingKind = 0;
    if (UsingHalvornexRobotController())
        m_driver.Home('&', ProgramCallbacks().homing);
    for (int axis = 0; axis < XtraDriveAxes(); ++axis) {
        if (!Neighbours().xtraDriveRunHomingProgram(axis)) {
            platform::MessageBox(GetApplicationName(),
                                 LanguageText("ApplicationErrors", "XtraDriveOffline"));
            return;
        }
    }
}

void CMainFrame::OnSearchHomeRobot()
{
    m_homingKind = 1;
    m_driver.Home('A', ProgramCallbacks().homing);
}

void CMainFrame::OnSearchHomePeripherals()
{
    m_hwSetupPending = false;
    m_homingKind = 2;
    if (XtraDriveAxes() <= 0) {
        m_driver.Home('B', ProgramCallbacks().homing);
        return;
    }
    for (int axis = 0; axis < XtraDriveAxes(); ++axis)
        Neighbours().xtraDriveRunHomingProgram(axis);
}

void CMainFrame::StartSetBusyMotion(std::initializer_list<char> groups)
{
    SetBusy(true, BusyOwner::WindowMotion);
    m_windowMotionGroups.assign(groups.begin(), groups.end());
}

bool CMainFrame::WindowMotionEnded(char group)
{
    const size_t at = m_windowMotionGroups.find(group);
    if (at != std::string::npos)
        m_windowMotionGroups.erase(at, 1);
    return m_windowMotionGroups.empty();
}

void CMainFrame::OnGoHomeAll()
{
    const bool peripheral = HasConnectedPeripheral();
    if (peripheral)
        StartSetBusyMotion({'A', 'B'});
    else
        StartSetBusyMotion({'A'});
    m_driver.Speed('A', 40);
    if (peripheral) {
        m_driver.Speed('B', 40);
        if (!m_driver.MoveJoint("0", 1, "00", 1))
            SetBusy(false);
    } else if (!m_driver.MoveJoint("0", 1, nullptr, 0)) {
        SetBusy(false);
    }
}

void CMainFrame::OnGoHomeRobot()
{
    StartSetBusyMotion({'A'});
    m_driver.Speed('A', 40);
    if (!m_driver.MoveJoint("0", 1, nullptr, 0))
        SetBusy(false);
}

void CMainFrame::OnGoHomePeripherals()
{
    if (!HasConnectedPeripheral())
        return;
    StartSetBusyMotion({'B'});
    m_driver.Speed('B', 40);
    if (!m_driver.MoveJoint("00", 1, nullptr, 0))
        SetBusy(false);
}

void CMainFrame::OnHomingProgress(uint8_t status)
{
    if (YaskawaControllerSupport())
        return;
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return; // nothing to tell the homing window's rows from
    CellServices *cells = TheCellServices();
    const bool cell = cells && cells->HasCellWindow();
    if (status == 255) {
        // The gripper opens while the axes look for their home.
        if (cell)
            cells->SendCellNotice("GRIPPER", 1);
        if (auto *charts = qobject_cast<CChartsFrame *>(m_chartsWindow))
            if (CChartsView *view = charts->GetChartsView())
                view->StopCharts();
        SetBusy(true, BusyOwner::Homing);
    }
    Neighbours().homingProgress(status);
    const int homing = static_cast<int>(NeighbourWindow::HomingProgress);
    ShowToolWindow(homing, true);
    if (status != 64)
        return;
    if (isMinimized())
        showNormal();
    m_target->setTimer(kTimerHideHoming, 1000);
    if (BusyHolder() == BusyOwner::Homing)
        SetBusy(false);
    // A homing of the peripherals alone says nothing about the robot.
    if (m_homingKind != 2) {
        if (m_driver.GetMode() == 1)
            m_homedOnController = 1;
        if (cell)
            cells->SendCellNotice("GRIPPER", 0);
        m_target->send(appmsg::WM_APP_SET_HOMED, 1);
    }
    m_homingKind = -1;
    if (theApp) {
        CMyCommandLineInfo &line = theApp->MutableCommandLine();
        line.m_bHome = 0;
        if (line.m_bRun && !line.m_strProject.empty())
            PostAskedRun();
    }
}

void CMainFrame::HideHomingDialog()
{
    const int homing = static_cast<int>(NeighbourWindow::HomingProgress);
    if (IsToolWindowVisible(homing))
        ShowToolWindow(homing, false);
}

void CMainFrame::SetHomedState(int homed)
{
    m_robotHomed = homed != 0;
    if (!homed) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        m_target->setTimer(kTimerHideHoming, 1000);
    }
    if (QDockWidget *bar = NoticeBar(0)) {
        if (auto *label = bar->findChild<QLabel *>())
            label->setText(platform::FromCp1252(
                LanguageText("ApplicationStrings", homed ? "RobHomed" : "RobNotHomed")));
        bar->setVisible(!homed);
    }
    EnableDialogControls(ToolWindow(static_cast<int>(NeighbourWindow::TeachPanel)), homed != 0);
    m_router->refresh();
}

// --- Emergency and the teach pendant ----------------------------------------

namespace {
void Alarm()
{
    // The desktop has one bell sound: the four tones become four rings.
    for (int i = 0; i < 4; ++i)
        QApplication::beep();
}
} // namespace

void CMainFrame::OnEmergency(bool on)
{
    if (on) {
        if (theApp) {
            theApp->MutableCommandLine().m_bHome = 0;
            theApp->MutableCommandLine().m_bRun = 0;
        }
        // The controller has stopped the arm: no task the cell manager sent
        // starts behind the box.
        Neighbours().stopStationRuns("emergency stop");
        Alarm();
        const std::string text = LanguageText("ApplicationStrings", "EmergRec");
        SetStatusText(0, text);
        SetStatusText(3, "Emerg");
        // An emergency stop takes the servo off: the ribbon says so while the
        // box below is open, not only once the driver's notice follows it.
        m_controlOn = false;
        if (m_router)
            m_router->refresh();
        raise();
        AppMessageBox(text, LanguageText("ApplicationStrings", "TitErrBox"), BoxIcon::Stop);
        if (GetSystemType() != 100 && (m_homingKind == 0 || m_homingKind == 1))
            SetHomedState(0);
        activateWindow();
        return;
    }
    SetStatusText(0, LanguageText("ApplicationStrings", "NoEmerg"));
    SetStatusText(3, "Coff");
    if (m_driver.GetMode() == 1 && !m_driver.IsTeachMode()) {
        activateWindow();
        if (AppMessageBox(LanguageText("ApplicationStrings", "CoffWantCon"), GetMainWindowCaption(),
                          BoxIcon::None, kBoxOkCancel)
            == kAnswerOk)
            m_target->send(platform::WM_COMMAND, cmd::IDM_CONTROL_ON);
    }
}

void CMainFrame::OnPendantMode(bool teach)
{
    QDockWidget *bar = NoticeBar(2);
    QLabel *label = bar ? bar->findChild<QLabel *>() : nullptr;
    if (teach) {
        if (theApp) {
            theApp->MutableCommandLine().m_bHome = 0;
            theApp->MutableCommandLine().m_bRun = 0;
        }
        Alarm();
        SetBusy(true, BusyOwner::Initialisation);
        setEnabled(false);
        const std::string text = LanguageText("ApplicationStrings", "TPTeachM");
        SetStatusText(0, text);
        if (label)
            label->setText(platform::FromCp1252(text));
        if (bar)
            bar->setVisible(true);
    } else {
        setEnabled(true);
        SetBusy(false);
        const std::string text = LanguageText("ApplicationStrings", "TPAutoM");
        SetStatusText(0, text);
        if (label)
            label->setText(platform::FromCp1252(text));
        if (bar)
            bar->setVisible(false);
        // Positions taught on the pendant are the driver's now.
        Neighbours().reloadPositions();
    }
    activateWindow();
}
