#pragma once
// The main program's only top-level window: ribbon, status bar, docking
// bars, the MDI area with its background picture, the modeless tool windows,
// the hot keys and the frame's window timers. Every user command starts here.
#include "platform/core/MessageTarget.h"
#include "programs/ProgramCallbacks.h"
#include "services/AppMessages.h"

#include <QByteArray>
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDlgWait;
struct MainIniSettings;
class CWorkspaceSheet;
class ErrorReporterHost;
class CGoTest;
class CMiniFramePropSheet;
class CMotionInfo;
class CProgramFrame;
class CProgramView;
class CDlgProperties;
class FrameDriver;
class MessagesGrid;
class QDockWidget;
class QMenuBar;
class QLabel;
class QTimer;
class QMdiSubWindow;
class QShortcut;
class ScreenSaverInhibitor;
namespace platform::ui {
class CommandRouter;
class Ribbon;
} // namespace platform::ui

// The MDI client: draws the background picture centred on white.
class MdiClient : public QMdiArea
{
    Q_OBJECT
public:
    explicit MdiClient(QWidget *parent = nullptr);
    void SetPicture(const QImage &picture); // a null image: plain white
    // A picture of that size, drawn by the function when it is first seen
    // or asked for: the windows of a screen layout often cover it whole.
    void SetPicture(const QSize &size, std::function<QImage()> draw);
    const QImage &Picture() const;
    // Top-left corner of the picture in a client of that size: negative when
    // the picture is larger, so it stays centred and is cut at every side.
    static QPoint PicturePosition(const QSize &client, const QSize &picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    mutable QImage m_picture;
    QSize m_size;                          // of the picture, drawn or not
    mutable std::function<QImage()> m_draw; // until it is drawn
};

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    // Window timers of the frame.
    static constexpr uint32_t kTimerInit = 100; // initialisation time-out
    static constexpr uint32_t kTimerHideHoming = 101;
    static constexpr uint32_t kTimerIdle = 102; // command states [every 100 ms]
    static constexpr int kIdlePeriodMs = 100;   // [ms]
    static constexpr int kMessagePaceMs = 20;   // [ms] a display frame or so
    // Dialog templates of the frame's own tool windows.
    static constexpr int kMotionInfoWindow = 215;
    static constexpr int kTestGoWindow = 213;
    static constexpr int kWaitWindow = 209;
    // Hot-key ids of F9, F10 and F2.
    enum HotKey { HotKeyStop = 1, HotKeyPause = 2, HotKeyControlOff = 3 };
    // Marks a posted command (its lparam) that a hot key sent.
    static constexpr intptr_t kHotKeyCommand = 2;
    // Marks the posted Run of a run asked for by /R: (the first start's or a
    // second start's): it runs only while that request stands.
    static constexpr intptr_t kAskedRunCommand = 3;
    // Marks the posted Run of a second start's /R: without a project.
    static constexpr intptr_t kHandedOverRunCommand = 4;
    // Posted when an error drops the project the start asked for; shown once
    // the error's box is answered. Payload: the project's path.
    static constexpr uint32_t kMsgStartProjectDropped = appmsg::WM_APP + 60;

    explicit CMainFrame(FrameDriver &driver, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // Builds everything the frame owns, hidden; false when a part could not
    // be made. The frame itself is not shown here.
    bool OnCreate();
    // The closing rules; false when the window stays open.
    bool OnClose();

    platform::MessageTarget &Target() const { return *m_target; }
    platform::ui::CommandRouter &Router() const { return *m_router; }
    platform::ui::Ribbon *RibbonBar() const { return m_ribbon; }
    QMenuBar *MainMenu() const { return m_mainMenu; }
    MdiClient *Client() const { return m_client; }

    void PostCommand(int id);
    // The run that /R: asked for, posted once: one waits in the queue at most.
    void PostAskedRun();
    bool IsAskedRunPosted() const { return m_askedRunPosted; }
    // A numbered message for this window, as the message loop delivers it.
    virtual intptr_t OnMessage(const platform::Message &message);
    virtual void OnTimer(uint32_t timerId);
    void OnHotKey(int hotKeyId);
    // What waits while a box or modal dialog of the program is open: a
    // hand-over, a close request, the end of a start-up and its time limit.
    static bool WaitsForOpenBoxes(const platform::Message &message);
    static bool TimerWaitsForOpenBoxes(uint32_t timerId) { return timerId == kTimerInit; }

    // A frame of the instance channel: copy-data records are checked and
    // answered at once, the work is posted to the frame.
    QByteArray OnChannelFrame(uint32_t code, const QByteArray &data);
    // Handles a checked copy-data record from the message loop.
    void OnCopyData(const appmsg::CopyDataRequest &request);
    // A Stop overtakes what waits for a loop of the user's or for a call
    // that holds the messages back: a run handed over and held is dropped
    // (its project is still opened, stopped), and so are a homing handed
    // over and a run key pressed meanwhile.
    void DropHeldRuns();
    // The part of a Stop done as it is received (a second start's /B, F9),
    // and again when it is carried out: the run /R: asked for and not
    // started, a homing asked for and the held runs are used up, so that
    // nothing queued ahead of the Stop starts a move after it.
    void UseUpRunsNotStarted();
    // How many Stops the user has given so far: an opening that asked
    // something (its save question, a box) runs nothing after a Stop given
    // meanwhile.
    uint64_t StopsGiven() const { return m_stopsGiven; }
    // The close has begun: what a second start handed over and still waits
    // is dropped; returned in words.
    std::vector<std::string> DropHeldHandOvers();
    // Tells (in the log, and in a box when asked) what will not be carried out.
    void SayHandOversNotCarriedOut(const std::vector<std::string> &dropped, bool box);

    // Status bar: four panes (message line, editing mode, operating mode,
    // control state).
    void SetStatusText(int pane, const std::string &text);
    std::string StatusText(int pane) const;
    void ToggleInsertMode();

    // Busy state and the flags that the command states follow. The owner
    // says who set it: a driver notice ends only the busy state it belongs to.
    void SetBusy(bool busy, BusyOwner owner = BusyOwner::Program);
    BusyOwner BusyHolder() const { return m_busy ? m_busyOwner : BusyOwner::None; }
    bool IsBusy() const { return m_busy; }
    bool IsClosing() const { return m_closing; }
    // The desktop's session ends (a logout, a shutdown): the robot is held,
    // the open boxes and dialogs end as cancelled, and the program closes as
    // Exit does without asking anything; the project is not saved.
    void EndSession();
    bool IsEndingSession() const { return m_endSession; }
    // A close is asking, waits to be carried out or is under way, or the
    // session ends: nothing new is taken on meanwhile.
    bool CloseUnderWay() const
    {
        return m_closeAsking || m_closing || m_closeHandedOver || m_closeAfterStop
               || m_closeAfterStartUp || m_endSession;
    }
    void SetPrinting(bool printing) { m_printing = printing; }
    bool IsInsertMode() const { return m_insertMode; }
    int16_t Level() const { return m_level; }
    bool IsAlwaysOnTop() const { return m_alwaysOnTop; }

    // The tool windows, by their ids; each is created once and hidden.
    QWidget *ToolWindow(int templateId) const;
    bool IsToolWindowVisible(int templateId) const;
    void ShowToolWindow(int templateId, bool show);
    CDlgWait *WaitWindow() const { return m_wait; }
    CMiniFramePropSheet *WorkspaceSheet() const { return m_workspace; }
    CDlgProperties *PropertiesDialog() const { return m_properties; }
    QDockWidget *NoticeBar(int index) const; // 0 homed, 1 emergency, 2 teach pendant
    QDockWidget *StationBar() const { return m_stationBar; }
    // The main program frame (set by the program subsystem); the Messages
    // command needs one.
    void SetProgramFrame(QWidget *frame) { m_programFrame = frame; }
    QWidget *ProgramFrame() const { return m_programFrame; }
    // The program window the editing commands go to: the active MDI child
    // when it is one, else the program window that was active last (a tool
    // window taking the focus does not take the commands away from it).
    CProgramFrame *ActiveProgramFrame() const;
    CProgramView *ActiveProgramView() const;
    // Shows a program window in the MDI client; the main program window is
    // placed at the top left.
    void AddProgramWindow(CProgramFrame *frame, const QString &title);
    void SetProjectModified(int modified) { m_projectModified = modified != 0; }
    bool IsProjectModified() const { return m_projectModified; }
    // The charts window, closed with the main window.
    void SetChartsWindow(QWidget *window) { m_chartsWindow = window; }

    // Places a program child frame at the top left with a third of the
    // client's width and two thirds of its height.
    void PlaceProgramFrame(QWidget *childFrame);

    // Background picture and file-name operations.
    int SetBackgroundPicture(int flag);
    void HidePane(QDockWidget *pane);
    static const char *GetProgramExtension() { return ".KRP"; }
    static const char *GetPositionsExtension() { return ".PNT"; }
    static const char *GetCellExtension() { return ".3DC"; }
    static std::string ReplaceExtension(const std::string &path, const std::string &extension);
    static std::string RelativeFileName(const std::string &path, const std::string &extension);
    // The pictures the background shows (202 the default, 236 the cell's).
    static QImage BackgroundBitmap(int resource);

    // Settings and application accessors.
    static int UsingHalvornexRobotController();
    static int YaskawaControllerSupport();
    static std::string KrcIpAddress();
    static std::string FanucIpAddress();
    static int FanucIpPort();
    static int16_t GetSystemType();
    static std::string GetProjectFolder();
    static std::string GetAppIniPath();
    static std::string GetApplicationName();
    static int32_t GetInstanceMark();
    static std::string GetMainWindowCaption();

    // A language text ([section] key), or the key without a settings service.
    static std::string LanguageText(const char *section, const char *key);
    // The main INI file's settings; null without a settings service.
    static const MainIniSettings *IniSettings();

    // Shows the text of an unfinished handler: "TODO in " + its name.
    static void ShowTodo(const char *handler);

    // Handlers of the later subsystems' Parts. They are virtual so that each
    // arrives in its own place, and tests can watch the dispatch.
    virtual void OnInitEnd();
    virtual void OnEmergency(bool on);
    virtual void OnPendantMode(bool teach);
    virtual void SetHomedState(int homed);
    virtual void OnHomingProgress(uint8_t status);
    virtual void OnSubProgramEnded(int runMode);
    virtual void OnStopAllWait();
    virtual void OnTopMost(int on);
    // WM_APP+15: request is the message's payload (appmsg::RunRequestPayload).
    virtual void OnRunGenerated(int runKind, const QByteArray &request);
    virtual void OnImpact(int axis, const std::string &text);
    virtual void OnWorkspaceResult(const QByteArray &record);
    // The workspace search is over: its wait notice and busy state end.
    void EndWorkspaceWait();
    virtual void OnNotResponding(const std::string &text);
    virtual void OnKrcMessage(const std::string &text);
    virtual void OnKrcState(int connected, int error);
    virtual void OnKrcTimeout();
    virtual void OnFanucMessage(const std::string &text);
    virtual void OnFanucState(int connected, int error);
    virtual void OnFanucTimeout();
    virtual void OnFanucAckTimeout(const std::string &text);
    virtual void OnInitTimeout();
    virtual void StopAll();
    virtual void ImportCellReport(const std::string &text);
    virtual int ChangeRobotType(int16_t systemType);
    virtual void SetLevel(int level, int save);
    // The save prompt; false when the user cancelled.
    virtual bool AskSaveProject();

    // Projects: the project writer, the frame's settings kept in the
    // project, the save prompt's answer, the screen layouts and the
    // workspace sheet (ProjectFrame.cpp, ScreenLayouts.cpp).
    // 1 when every part of the project was written; 0 leaves the old file.
    int WriteProject(const std::string &path, int saveAs);
    // 6 saved, 7 not saved (the modified flag is cleared), 2 cancelled.
    int AskSaveProjectAnswer();
    void SetShowLineNum(int32_t flag);
    int32_t ShowLineNum() const;
    int32_t ReadLevel(const std::string &file, int32_t &level) const;
    bool WriteLevel(const std::string &file) const;
    bool WriteShowLineNum(const std::string &file) const;
    // Empty file: the new project's defaults.
    void ReadChartSelection(const std::string &file);
    bool WriteChartSelection(const std::string &file) const;
    void LoadIONames(const std::string &file);
    void SaveIONames(const std::string &file);
    void ReadScreenPos(const std::string &file, int &layout) const;
    bool WriteScreenPos(const std::string &file) const;
    void HideAllWindows();
    void ApplyDefaultScreen();
    void BasicScreen();
    void SimulAndTeachScreen();
    void TeachAndEditScreen();
    void RunScreen();
    void ProjectScreen();
    void CimScreen();
    void UserScreen();
    void UpdateUserScreen();
    void ApplyScreen(int layout);
    QRect GetMDIClientRect() const;
    int ScreenLayout() const { return m_screenLayout; }
    int LayoutInForce() const { return m_layoutInForce; }
    void SetScreenLayout(int layout, int inForce);
    // A user's move of an arranged child frame ends the layout in force.
    void ArrangedWindowMoved() { m_layoutInForce = 0; }
    // After the Teach Panel changed its size: the arranging layout in force
    // placed anew, the default screen where none is; other layouts stay.
    void RefitScreen();
    // Re-applies the current layout after the frame was resized.
    void ReapplyScreenAfterResize(bool maximized);
    // The frame's maximise system command.
    void OnSysCommandMaximize();
    CWorkspaceSheet *Workspace() const { return m_sheet; }
    QMdiSubWindow *WorkspaceHost() const { return m_workspaceHost; }
    // The host of an MDI child (the window itself for one outside the client).
    QWidget *ArrangedHost(QWidget *window) const;

private:
    void WireProjectCommands();
    void PlaceWindow(QWidget *window, int x, int y, int width = -1, int height = -1,
                     bool show = true);
    void PlaceTool(int templateId, int x, int y, int width = -1, int height = -1);
    QSize ToolSize(int templateId) const;
    // The bottom row (Jog Control, Data Dashboard, Teach Panel) fitted into
    // the client's width; the panel gap and the dashboard's least width are
    // the layout's own. Returns the y of the row.
    int PlaceBottomRow(int gap, int leastDashboard, bool show);
    // A window of the client moved and shrunk to lie inside it.
    void FitIntoClient(QWidget *host);

    CWorkspaceSheet *m_sheet = nullptr;
    int m_screenLayout = 0;
    int m_layoutInForce = 0;
    bool m_placing = false;

public:
    // A peripheral axis of the driver's configuration has a device other
    // than "NOC"; false when the configuration cannot be read.
    bool HasConnectedPeripheral() const;

    // --- Operating modes and the controller's start-up ---------------------
    // 0 re-initialises in the current mode; the current mode does nothing.
    void InitializeController(int16_t mode);
    void InitializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup);
    void RegisterWatchCallbacks();
    void BeginInitWait();
    void EndInitWait(int succeeded);
    // The mode pane after a start-up that ended without the driver's notice
    // of its end: the mode the driver is in, off-line when it is in none.
    void ShowDriverMode();
    bool IsInitInProgress() const { return m_initInProgress; }
    // The driver reported an error: a start-up that then times out says no more.
    void NoteControllerError() { m_initErrorReported = true; }
    void HideHomingDialog();
    bool IsRobotHomed() const { return m_robotHomed; }
    // The Hardware Setup dialog's answers: a robot change already confirmed,
    // and devices of peripheral axes changed (homed after the start-up).
    void SetRobotChangeConfirmed(bool confirmed) { m_hwSetupPending = confirmed; }
    void SetPeripheralsChanged(bool changed) { m_peripheralsNeedHoming = changed; }
    bool IsControlOn() const { return m_controlOn; }
    int16_t HomingKind() const { return m_homingKind; }
    void SetHomedOnController(int32_t homed) { m_homedOnController = homed; }
    void OnOnLine();
    void OnOffLine();
    void OnSimulation();
    void OnControlOn();
    void OnControlOff();
    void OnSearchHomeAll();
    void OnSearchHomeRobot();
    void OnSearchHomePeripherals();
    void OnGoHomeAll();
    void OnGoHomeRobot();
    void OnGoHomePeripherals();
    // Servo On and Off, and the control-state notice to the connected KRC
    // and Fanuc controllers (MainFrameOutside.cpp). closeKrc: the KRC client
    // is closed right after its notice.
    void OnServoOn();
    void OnServoOff();
    void NotifyOutsideControllers(int state, bool closeKrc = false);
    void WireServoCommands();

    // --- Runs and stop -----------------------------------------------------
    // The sub-program's view while one runs, else the main program's.
    CProgramView *GetProgramView() const;
    // The same unless it stands stopped.
    CProgramView *GetRunningProgramView() const;
    virtual void OnRun(int16_t runMode);
    // A run cannot start now: the frame is busy, or a line of a stopped run
    // has not returned yet (its script call unwinds under a menu opened
    // during it); a run started on top of that line would have its own
    // script calls refused, and that line's end would stop it. So too while
    // the Stop's ON_STOP subroutines wait for that line.
    bool RunStartWaits() const;
    // The last Stop's ON_STOP subroutines wait for the stopped line's script
    // call to return.
    bool OnStopWaits() const { return m_onStopWaits != nullptr; }
    // The Run that /R: asked for (byRequest: while that request stands) or
    // that a second start's /R: without a project handed over.
    void OnAskedRun(bool byRequest);
    virtual void OnStop();
    void OnPause();
    void ClearStatusMessage() { SetStatusText(0, {}); }
    void ShowCommandText(const std::string &text);
    void EnableDialogControls(QWidget *dialog, bool enable);
    // The program callbacks' view of the frame; made with the frame.
    ProgramCallbackDispatcher *CallbackDispatcher() const { return m_callbacks.get(); }
    // The input image and the outputs' as the callbacks leave them.
    void SetInputMasks(const DigitalIORecord &masks);
    void SetOutputMasks(const DigitalIORecord &masks) { m_outputs = masks; }
    DigitalIORecord OutputMasks() const { return m_outputs; }
    void SetHomeSwitches(const AxisValues &states);
    // A window-started move waited for group: true when no other group is
    // still awaited.
    bool WindowMotionEnded(char group);
    // Busy for a move that a window started in the given groups.
    void SetBusyForWindowMotion(const std::string &groups);

    // What the program commands ask of the frame.
    // 1 opens, 0 closes the gripper; 0 when refused.
    int OperateGripper(int open);
    void SetGripperState(int16_t state) { m_gripperState = state; }
    int16_t GripperState() const { return m_gripperState; }
    void SetHomingKind(int16_t kind) { m_homingKind = kind; }
    bool IsVirtualCellMismatch() const { return m_virtualCellMismatch != 0; }
    void SetVirtualCellMismatch(bool on) { m_virtualCellMismatch = on ? 1 : 0; }
    void CellSetAxisToZero(int axis);
    bool SendOutsideControlState(int on, std::string &error);
    // The input image, index from 0.
    int DigitalInput(int index) const;
    bool IsHomeSwitchWatchRunning() const { return m_homeSwitchWatch; }
    int32_t HomeSwitch(int index) const;
    void ReadHomeSwitchesOnce();
    void ShowVariableInStatus(const std::string &name, int32_t value);
    // Runs a subroutine of the main program in a task window: 1 when it
    // was found and handed to WM_APP+15.
    virtual int RunSubroutine(const std::string &name);

    // Generated runs and robot type (GeneratedRuns.cpp, RobotType.cpp).
    // 1 when the lines were loaded (and started), 0 otherwise.
    int RunSubProgram(int runKind, const std::string &name, const std::string &vectorPrefix,
                      const ProgramLineList &lines);
    // The body of the main program's subroutine name, then every other
    // subroutine whole; 0 with an empty list when it is not found.
    int ExtractSubroutine(const std::string &name, ProgramLineList &lines) const;
    // Sends WM_APP+15 with the request as the message's own payload.
    void SendRunRequest(int runKind, const ProgramRunRequest &request);
    // Axis n (from 1) is a configured peripheral axis with a device.
    bool IsPeripheralAxisConnected(int16_t axis) const;
    // The joints as the MHJF arm's display shows them [millidegrees]; each
    // caller gets its own values (the monitor thread calls it too).
    static AxisValues MapJointsForDisplay(const AxisValues &joints, int16_t systemType);
    // Ribbon Go Home: the robot to the driver's home target at 25 %.
    void OnGoHome();
    void WireRobotCommands();
    // flow2: the Messages window's line (kept by the program services until
    // the window exists), the set-parameters object, the script editor.
    void AddMessageLine(const std::string &date, const std::string &time, const std::string &text);
    // A line of the Messages window dated now.
    void AddMessageLineNow(const std::string &text);
    // A box that repeated one on screen (repeats so far), or the box closed.
    void OnBoxRepeated(const std::string &text, int repeats, bool boxClosed);
    // 1 done, 0 refused, -1 failed after the frame's own message.
    int UseParameterSet(const std::string &name);
    int SetParameterValue(const std::string &axisName, const std::string &key,
                          const std::string &value);
    void EditScriptFile(const std::string &path);
    // "(code)Error to launch <command line>", code the system's cause.
    static void ShowLaunchFailure(int code, const std::string &commandLine);
    // The virtual cell's file commands (CellImport.cpp). ImportCell: false
    // when the cell window did not open the file.
    void OnImport3DModel();
    void OnEdit3DModel();
    bool ImportCell(const std::string &path);
    // A program file in a read-only window with the given title.
    bool ViewProgramFile(const std::string &path, const std::string &title);
    // The cell-setup program (tests give their own) and the file handed to it
    // ("NEW" or a cell path; empty when nothing is pending).
    std::string CellSetupProgram() const;
    void SetCellSetupProgram(const std::string &program) { m_cellSetupProgram = program; }
    const std::string &CellSetupTarget() const { return m_cellSetupTarget; }
    // The channel of the cell-setup program on that target, whoever started it.
    static QString CellSetupChannel(const std::string &target);
    // False when a cell-setup program is still open on the project's cell (or
    // on the new cell it was asked for) and the user, told so, keeps ours open.
    bool CellSetupMayStayOpen();
    // Called by the Properties window when it closes.
    void CloseProperties();
    bool IsPropertiesOpen() const { return m_propertiesOpen; }
    // A file of the program folder opened with the desktop's opener; 0 when
    // it is missing or nothing opens it.
    int OpenAppFolderDocument(const std::string &name);
    // A program error for the cell manager: only when this program runs as
    // its station driver and the run mode is not 1.
    void ForwardErrorToCellManager(const std::string &text, int16_t runMode, int code);

    // The driver's errors (MainFrameErrors.cpp): the error reporter's view
    // of this frame, the positions download in progress, and the control
    // state shown as off after an impact or a lost controller.
    std::unique_ptr<ErrorReporterHost> MakeErrorReporterHost(FrameDriver &driver);
    bool IsDownloadingPositions() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Tool
    {
        QWidget *widget = nullptr;     // the dialog itself
        QMdiSubWindow *host = nullptr; // its place in the MDI client, if any
    };

    void CreateStatusBar();
    void CreateBars();
    void CreateToolWindows();
    Tool &AddTool(int templateId, QWidget *widget, bool inClient, const char *title,
                  int slot = -1);
    // A hidden tool window that nothing shows before the cell's first
    // picture: made after it, or at once when something asks for it.
    void AddLaterTool(int templateId, std::function<QWidget *()> make, bool inClient,
                      const char *title);
    void MakeLaterTool(int templateId);
    void MakeLaterTools();
    bool StartUpPictureShown() const;
    QWidget *Shown(const Tool &tool) const;
    void WireCommands();
    void WireUnfinishedCommands();
    void WireScriptingCommands();
    void WireCellImportCommands();
    void WireToolCommands(); // MainFrameTools.cpp
    void WireWorkspaceCommands(); // MainFrameParameters.cpp
    void OnDetermineRobotWorkspace();
    void OnHomingDiag();
    void OnProperties();
    void OnNewScript();
    void OnOpenScript();
    void OnHelpScripting();
    void OnHelpManual();
    void WireEditCommands();
    void ToggleTool(int templateId);
    void OnViewMessages();
    void OnViewMotionInfo();
    // Ends the watches of Movement Information when its close box closed it.
    void ReleaseMotionInfoWatches();
    void OnClearMessages();
    void OnDeleteMessages();
    bool MessagesHaveRows() const;
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void CloseControllerAndLinks();

    FrameDriver &m_driver;
    int m_closingMode = 0; // the driver's mode as the close found it, for the next start
    platform::MessageTarget *m_target = nullptr;
    platform::ui::CommandRouter *m_router = nullptr;
    platform::ui::Ribbon *m_ribbon = nullptr;
    // The main menu's popups; the ribbon's Menu button drops them down.
    QMenuBar *m_mainMenu = nullptr;
    MdiClient *m_client = nullptr;
    QLabel *m_panes[4] = {};
    // The message pane may change on every program line: its newest text is
    // shown once per display pace.
    QString m_pendingMessage;
    bool m_messagePending = false;
    QTimer *m_messageTimer = nullptr;
    QDockWidget *m_noticeBars[3] = {};
    QDockWidget *m_stationBar = nullptr;
    std::map<int, Tool> m_tools;
    struct LaterTool
    {
        int templateId;
        int slot; // its place in the opening cascade, as if made with the others
        std::function<QWidget *()> make;
        bool inClient;
        const char *title;
    };
    std::vector<LaterTool> m_laterTools;
    int m_toolSlots = 0;
    int m_laterToolTicks = 0; // [idle periods] waited for the first picture
    CMiniFramePropSheet *m_workspace = nullptr;
    QMdiSubWindow *m_workspaceHost = nullptr;
    CMotionInfo *m_motionInfo = nullptr;
    CGoTest *m_testGo = nullptr;
    CDlgWait *m_wait = nullptr;
    CDlgProperties *m_properties = nullptr;
    bool m_propertiesOpen = false;
    // Program windows are closed and deleted by the user at any time.
    QPointer<QWidget> m_programFrame;
    QPointer<CProgramFrame> m_lastProgramFrame;
    QWidget *m_chartsWindow = nullptr;
    std::map<int, QShortcut *> m_hotKeys;
    std::unique_ptr<ScreenSaverInhibitor> m_screenSaver;
    int m_teachMinusJogWidth = 0;
    int m_jogWidth = 0; // [px] the Jog Control's own, the layouts may narrow it

    void WireModeAndRunCommands();
    void OnInitEndModeOnLine(const ConfigData &config, bool &stop);
    void DownloadPositions();
    void StartSetBusyMotion(std::initializer_list<char> groups);
    void RunOnStopSubroutines();
    // After a Stop on-line: while the controller still works off what the
    // stop left queued, the status bar says so.
    void SayWhileControllerFinishes();
    // On-line, until the controller holds: the status bar says that the run
    // is stopping. The text said, empty off-line.
    std::string SayStopping();
    // The task views that the last Stop's ON_STOP subroutines run in: a Stop
    // while one of them still runs ends the run there.
    std::vector<QPointer<CProgramView>> m_onStopViews;
    // Looks, while the Stop's ON_STOP subroutines wait, whether the stopped
    // line's call has returned; null when none wait.
    QTimer *m_onStopWaits = nullptr;
    void RunOnStopSubroutinesAfterTheCall();
    // The view the last generated run started in.
    QPointer<CProgramView> m_lastGeneratedView;
    // Tasks that a Pause stopped after their line, with the mode they ran
    // in: the Continue takes them on with the main program; a Stop forgets
    // them.
    struct PausedTask
    {
        QPointer<CProgramView> view;
        int16_t mode;
    };
    std::vector<PausedTask> m_pausedTasks;
    // Ends each task that stands in a Write whose window was closed during
    // the pause, with a box for each; true when there was one.
    bool EndTasksOnClosedWrites();

    bool m_busy = false;
    BusyOwner m_busyOwner = BusyOwner::None;
    std::string m_windowMotionGroups; // the groups a window-started move waits for
    bool m_initInProgress = false;
    bool m_closeAfterStartUp = false; // a second start's close waits for it
    bool m_closeHandedOver = false;   // a second start asked for a close
    bool m_initErrorReported = false; // by the driver, since the wait began
    int m_fitOnResize = 0; // fits left after an un-maximise, until the window is on the screen
    int m_initNesting = 0;           // Initialization is running (it pumps messages)
    int16_t m_deferredInitMode = -1; // asked for meanwhile; -1 none
    bool m_initTimedOutMeanwhile = false; // the time limit ran out during Initialization
    int16_t m_initMode = 0;          // of the start-up that began last
    // A hardware set-up handed over meanwhile, applied once the start-up ends.
    std::unique_ptr<std::pair<int16_t, HardwareSetupData>> m_deferredSetup;
    void RunDeferredStartUp();
    bool m_onLineRequested = false;
    // An on-line start-up ran since the last end of initialisation.
    bool m_onLineAttempted = false;
    bool m_makerOnLine = false;
    bool m_krcConnectPending = false;
    bool m_fanucConnectPending = false;
    bool m_controlOn = false;
    bool m_hwSetupPending = false;
    bool m_peripheralsNeedHoming = false;
    uint8_t m_positionsDownload = 0;
    DigitalIORecord m_outputs{};
    std::unique_ptr<class FrameCallbackSink> m_callbackSink;
    std::unique_ptr<ProgramCallbackDispatcher> m_callbacks;
    bool m_insertMode = false;
    int16_t m_level = 0;
    bool m_printing = false;
    bool m_projectModified = false;
    bool m_closing = false;
    // While the close asks the user (the cell-setup program, the save
    // question): a project handed over meanwhile could not be opened.
    bool m_closeAsking = false;
    // While the save question of the open project is shown: a project handed
    // over meanwhile would replace it and ask the same question again.
    bool m_saveAsking = false;
    // While the on-line start asks its questions (control on, the positions):
    // the project it starts for is open, and opening it again would start
    // the controller again and ask them a second time.
    bool m_onLineAsking = false;
    bool m_endSession = false;
    // A Stop waits for the controller's hold; a close asked for meanwhile
    // follows it instead of being refused.
    bool m_stopping = false;
    bool m_closeAfterStop = false;
    // The asked-for run is in the queue.
    bool m_askedRunPosted = false;
    // The Run under way was asked for by /R:, not by the user's own command.
    bool m_runAsked = false;
    uint64_t m_stopsGiven = 0;
    QTimer *m_controllerFinishing = nullptr;
    bool m_alwaysOnTop = false;
    // What a restore gives back: minimising forgets that it was maximised.
    Qt::WindowStates m_stateBeforeMinimised = Qt::WindowNoState;
    // A restore from minimised to maximised that Qt carries out by taking the
    // state off and putting it back: the window manager's passing normal
    // state is no un-maximise of the user's, and is not fitted.
    bool m_restoreSettling = false;
    void RestoreMinimised();
    bool m_robotHomed = true;
    int32_t m_homedOnController = 0;
    int16_t m_homingKind = -1;
    int16_t m_gripperState = 0; // -1 open, 0 closed, else the jaw opening [mm]
    uint8_t m_virtualCellMismatch = 0;
    uint32_t m_inputValues = 0;  // the input image: bit n is input n (from 0)
    uint32_t m_inputChanged = 0; // the inputs the last notice changed
    int32_t m_homeSwitches[8] = {};
    bool m_homeSwitchWatch = false;
    bool m_watchPositionErrors = false;
    bool m_watchTorque = false;
    bool m_created = false;
    std::string m_cellSetupTarget;
    std::string m_cellSetupProgram;
};
