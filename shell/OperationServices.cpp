/*
 * Connects the operation windows, the positions document and the parameter sets to the main frame,
 * and stands as the frame's single services object for the neighbouring subsystems. Creating the
 * object registers it; the frame then asks createWindow for its tool windows, and the first such
 * call with a frame present also wires the menu commands. Calls from the windows go back through a
 * host that looks up the frame every time. Cell, station, controller and device requests are
 * passed on to their own services when those exist, with a fixed answer otherwise. Parameter sets
 * are made on first need and shared by the editor, the calibration window and the driver's
 * start-up.
 */
#include "shell/OperationServices.h"

#include "operation/PosDoc.h"

#include "operation/ChartsFrame.h"
#include "operation/DlgEditPosition.h"
#include "operation/DlgMMove.h"
#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"
#include "operation/OperationWindows.h"
#include "operation/PosView.h"
#include "operation/DlgSetParamEx.h"
#include "operation/ParameterSetHost.h"
#include "operation/CalibrationWindow.h"
#include "operation/HomingDiagnostic.h"
#include "operation/HomingProgress.h"
#include "operation/WorkspaceAdvOptions.h"
#include "operation/WorkspaceWindow.h"
#include "platform/ui/FileDialogSettings.h"
#include "platform/files/IniFile.h"
#include "platform/core/MessageBoxService.h"

#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/TickClock.h"
#include "shell/StationServices.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "services/SmallHelpers.h"
#include "shell/CellServices.h"
#include "shell/DeviceServices.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"
#include "shell/MonitorWindows.h"
#include "shell/NeighbourServices.h"
#include "shell/OutsideServices.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiSubWindow>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A window that opens smaller than its contents grows to them, as far as
// the client area allows; a size the user or a layout gave it stays.
void FitToContents(QWidget *host, const QRect &client)
{
    // Each side grows to the size hint and is then cut to the client area. In a client 800 wide, a
    // host of 300 with a hint of 500 becomes 500, one of 600 stays 600, and one of 900 comes down
    // to 800.
    const QSize wanted = host->sizeHint();
    host->resize(std::min(std::max(host->width(), wanted.width()), client.width()),
                 std::min(std::max(host->height(), wanted.height()), client.height()));
}


// Set by the constructor and cleared by the destructor; TheOperationServices hands it out, so it
// is null outside the object's life.
OperationServices *g_services = nullptr;

// Null while there is no application or no frame. Handlers call it at the moment they run instead
// of keeping a pointer, which could outlast the frame.
CMainFrame *Frame() { return theApp ? theApp->MainFrame() : nullptr; }

} // namespace

// The main frame as the operation windows see it; every call asks the
// application for the frame, so it answers safely before and after it.
class FrameOperationHost final : public OperationHost
{
public:
    QWidget *mainWindow() const override { return Frame(); }
    // Asks for more than a frame pointer: the application must also report the frame as ready.
    bool isCreated() const override { return theApp && theApp->IsMainFrameReady(); }
    bool isBusy() const override { return Frame() && Frame()->IsBusy(); }
    void setBusyForMotion() override
    {
        if (CMainFrame *frame = Frame())
            frame->SetBusy(true, BusyOwner::WindowMotion);
    }
    void setBusyForGroups(const char *groups) override
    {
        // A null list of groups is passed on as an empty string, so the frame is not handed a null
        // pointer.
        if (CMainFrame *frame = Frame())
            frame->SetBusyForWindowMotion(groups ? groups : "");
    }
    // Without a frame the robot counts as homed and the user level is 1, so the windows can work
    // on their own.
    bool isRobotHomed() const override { return !Frame() || Frame()->IsRobotHomed(); }
    int userLevel() const override { return Frame() ? Frame()->Level() : 1; }
    void setProjectModified() override
    {
        if (CMainFrame *frame = Frame())
            frame->SetProjectModified(1);
    }
    bool isVirtualCellMismatch() const override
    {
        return Frame() && Frame()->IsVirtualCellMismatch();
    }
    int operateGripper(int open) override { return Frame() ? Frame()->OperateGripper(open) : 0; }
    void setStatusText(const std::string &text) override
    {
        if (CMainFrame *frame = Frame())
            frame->SetStatusText(0, text);
    }
    void focusMainWindow() override
    {
        if (CMainFrame *frame = Frame())
            frame->activateWindow();
    }
    uint32_t tickCount() const override
    {
        // The count is cut to 32 bits and starts again at 0 after 4294967296 ms, about 49.7 days.
        // Compare two readings by unsigned subtraction, which stays right across that point; a
        // plain greater-than does not.
        return uint32_t(platform::TickClock::global().nowMs());
    }
    void addChildWindow(QWidget *window) override
    {
        // A window offered before the frame has its client area is not taken in, and the caller
        // gets no sign of it.
        CMainFrame *frame = Frame();
        if (!frame || !frame->Client())
            return;
        QMdiSubWindow *host = frame->Client()->addSubWindow(window);
        // Qt sets delete-on-close on a sub-window it makes around a widget. Copying the window's
        // own choice keeps a window that is meant to survive closing from being destroyed with its
        // host.
        host->setAttribute(Qt::WA_DeleteOnClose, window->testAttribute(Qt::WA_DeleteOnClose));
        host->setWindowIcon(frame->windowIcon());
        if (window->property("windowTag").toString() == QStringLiteral("POS")) {
            // The project's window starts minimised; the layouts place it.
            host->showMinimized();
        } else {
            FitToContents(host, frame->GetMDIClientRect());
            host->setProperty("fitIntoClient", true); // where the client cascades it
        }
    }
    void childWindowMoved() override
    {
        if (CMainFrame *frame = Frame())
            frame->ArrangedWindowMoved();
    }
    void toolWindowResized() override
    {
        if (CMainFrame *frame = Frame())
            frame->RefitScreen();
    }
    void initializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup) override
    {
        if (CMainFrame *frame = Frame())
            frame->InitializeFromHardwareSetup(mode, setup);
    }
    void setHomedState(int homed) override
    {
        if (CMainFrame *frame = Frame())
            frame->SetHomedState(homed);
    }
    void setRobotChangeConfirmed(bool confirmed) override
    {
        if (CMainFrame *frame = Frame())
            frame->SetRobotChangeConfirmed(confirmed);
    }
    void setPeripheralsChanged(bool changed) override
    {
        if (CMainFrame *frame = Frame())
            frame->SetPeripheralsChanged(changed);
    }
    void closeChartsWindow() override
    {
        // The charts window is searched among the frame's children by type; one that is already
        // hidden is not closed again.
        if (CMainFrame *frame = Frame())
            if (auto *charts = frame->findChild<CChartsFrame *>(); charts && charts->isVisible())
                charts->close();
    }
};

// The project's positions document for the project commands.
class PositionsDocument final : public ProjectDocument
{
public:
    // Keeps a reference to the windows object, which must therefore outlive this document.
    explicit PositionsDocument(OperationWindows &windows)
        : m_windows(windows)
    {}

    bool Open(const std::string &path) override
    {
        // Printing is wired after a successful open, when there is a positions window to print.
        // Opening another project wires the same command again to the same effect.
        const bool opened = m_windows.OpenPositions(path);
        if (opened)
            WirePrint();
        return opened;
    }
    void Close() override { m_windows.ClosePositions(); }
    bool IsOpen() const override { return m_windows.IsPositionsOpen(); }
    std::string Path() const override { return m_windows.PositionsPath(); }
    bool Save(const std::string &path) override { return m_windows.SavePositions(path); }
    void SetPathName(const std::string &path) override
    {
        // Changes the path of the open document and writes nothing; with no document open the new
        // name is dropped.
        if (CPosDoc *doc = m_windows.Positions())
            doc->SetPathParts(path);
    }
    QWidget *Window() const override
    {
        CPosFrame *frame = m_windows.PositionsFrame();
        return frame;
    }

private:
    // The print command is wired by the application after the frame's own
    // commands; the positions document takes it over once it exists.
    void WirePrint()
    {
        CMainFrame *frame = Frame();
        if (!frame)
            return;
        platform::ui::CommandRouter &router = frame->Router();
        // Both lambdas hold this document, so it has to exist as long as the router may run them.
        // The positions window is looked up at each run, so the command is disabled once the
        // project is closed.
        router.setHandler(cmd::ID_FILE_PRINT_POSIT, [this] {
            CPosFrame *positions = m_windows.PositionsFrame();
            CMainFrame *main = Frame();
            if (!positions || !main)
                return;
            // The frame is told of the print job before it starts and again after PrintPositions
            // returns, so the pair must stay around the call.
            main->SetPrinting(true);
            positions->PrintPositions();
            main->SetPrinting(false);
        });
        router.setUpdate(cmd::ID_FILE_PRINT_POSIT, [this](platform::ui::CommandState &s) {
            s.enabled = m_windows.PositionsFrame() != nullptr;
        });
    }

    OperationWindows &m_windows;
};

namespace {
// The parameter sets are sub-folders of the user's parameter folder.
std::string UserParameterFolder()
{
    return theApp ? theApp->GetUserParameterFolder() : std::string();
}
} // namespace

// A null driver selects the library's own; passing one lets the windows run against another. The
// windows take a reference to the host and the document one to the windows, so the members must
// stay declared in the order host, windows, document. Registration comes last, when the object is
// ready to be called.
OperationServices::OperationServices(OperationDriver *driver)
    : m_host(std::make_unique<FrameOperationHost>())
    , m_windows(std::make_unique<OperationWindows>(driver ? *driver : OperationDriver::Library(),
                                                   *m_host))
    , m_document(std::make_unique<PositionsDocument>(*m_windows))
{
    g_services = this;
    SetNeighbourServices(this);
    SetPositionsSide(this);
}

OperationServices::~OperationServices()
{
    // A destructor's body runs before its members are destroyed, so the object is withdrawn from
    // the registrations while its windows still exist. Calls through Neighbours() reach the
    // default services from then on.
    SetPositionsSide(nullptr);
    SetNeighbourServices(nullptr);
    if (g_services == this)
        g_services = nullptr;
}

OperationServices *TheOperationServices() { return g_services; }

// Makes the window for one dialog template as a child of parent. Templates that are not handled
// here go to the base class, whose null makes the frame use a placeholder.
QWidget *OperationServices::createWindow(NeighbourWindow which, QWidget *parent)
{
    // The frame exists when it asks for its windows, which makes this the place to wire the
    // commands. It runs on every request, and m_wired keeps the work to the first one that finds a
    // frame.
    WireCommands();
    if (CellServices *cells = TheCellServices())
        cells->WireCommands();
    switch (which) {
    case NeighbourWindow::JogControl:
        return m_windows->CreateJogControl(parent);
    case NeighbourWindow::RobotPicture:
        return m_windows->CreateRobotPicture(parent);
    case NeighbourWindow::TeachPanel:
        return m_windows->CreateTeachPanel(parent);
    case NeighbourWindow::HomingProgress: {
        HomingHost host;
        // The driver's GetConfig answers 0 on failure, which becomes false here. The lambda holds
        // this object, so the services must outlive the window.
        host.config = [this](ConfigData &config) { return m_windows->Driver().GetConfig(config) != 0; };
        // Without a frame there is no homing to speak of, and -1 says so.
        host.homingKind = [] { return Frame() ? int(Frame()->HomingKind()) : -1; };
        host.peripheralConnected = [](int axis) {
            return Frame() && Frame()->IsPeripheralAxisConnected(int16_t(axis));
        };
        host.text = [](const char *section, const char *key) {
            // With no language service the key itself is shown, so a caption is still readable.
            return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
        };
        return new CDlgHoming(host, parent);
    }
    case NeighbourWindow::HomingDiagnostic: {
        HomingDiagnosticHost host;
        host.hasMainWindow = [] { return Frame() != nullptr; };
        host.hasConnectedPeripheral = [] { return Frame() && Frame()->HasConnectedPeripheral(); };
        host.text = [](const char *section, const char *key) {
            return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
        };
        host.warn = [](const std::string &text) {
            platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(),
                                 text, platform::BoxIcon::Warning);
        };
        return new DlgHomingDiag(m_windows->Driver(), SetupDriver::Library(), host, parent);
    }
    case NeighbourWindow::RobotWorkspace:
        return new CDetermineRobotWorkspace(
            SetupDriver::Library(),
            [this](ConfigData &config) { return m_windows->Driver().GetConfig(config) != 0; },
            parent);
    case NeighbourWindow::CartesianCalibration: {
        CalibrationHost host;
        // The folder, file name, report and text callbacks are those of the parameter sets, so the
        // calibration window works on the same files as the editor.
        const ParameterSetHost sets = ApplicationParameterSetHost(UserParameterFolder());
        host.folder = sets.folder;
        host.fileName = sets.fileName;
        host.report = sets.report;
        host.text = sets.text;
        host.systemType = [] { return g_iniService ? int(g_iniService->GetSystemType()) : 0; };
        // Applied calibration values change what the position displays show, so the operation
        // windows are told to refresh them.
        host.applied = [this] { m_windows->PositionValuesChanged(); };
        host.busy = [] { return Frame() && Frame()->IsBusy(); };
        host.warn = [](const std::string &text) {
            platform::MessageBox(g_iniService ? g_iniService->GetApplicationName() : std::string(),
                                 text, platform::BoxIcon::Warning);
        };
        // The window gets the shared ParameterSets object by reference, the same one the editor
        // uses, so both see one current set.
        return new DlgCalibCartCoordParam(SetupDriver::Library(), EnsureParameterSets(), host,
                                          parent);
    }
    case NeighbourWindow::SetParameters: {
        m_parameterEditor = new CDlgSetParamEx(EnsureParameterSets(), parent);
        // Both tests are installed before Initialise, so they are in place for whatever it starts.
        // A missing frame counts as closing, since the editor then has no main window to return
        // to.
        m_parameterEditor->SetBusyTest([] { return Frame() && Frame()->IsBusy(); });
        m_parameterEditor->SetClosingTest([] { return !Frame() || Frame()->IsClosing(); });
        m_parameterEditor->Initialise();
        return m_parameterEditor;
    }
    case NeighbourWindow::DataDashboard:
    case NeighbourWindow::Messages:
        return CreateMonitorWindow(which, parent);
    default:
        return NeighbourServices::createWindow(which, parent);
    }
}

MessagesGrid *OperationServices::messagesGrid(QWidget *messagesWindow)
{
    return MonitorMessagesGrid(messagesWindow);
}

void OperationServices::updateJogButtons(QWidget *)
{
    // The widget passed in is not used: the operation windows know their own Jog Control, and
    // before that is made there is nothing to update.
    if (CDlgMMove *jog = m_windows->JogControl())
        jog->UpdateButtons();
}

ProjectDocument &OperationServices::Document() { return *m_document; }

void OperationServices::ReloadPanel() { m_windows->ReloadTeachPanel(); }

void OperationServices::ArrangePanel() { m_windows->ArrangeTeachPanel(); }

void OperationServices::reloadPositions()
{
    // The Teach Panel reloads in every case; the positions document follows only when its window
    // is open.
    m_windows->ReloadTeachPanel();
    if (m_windows->PositionsFrame())
        if (CPosDoc *positions = m_windows->Positions())
            positions->ReloadPositions(1);
}

void OperationServices::WireCommands()
{
    CMainFrame *frame = Frame();
    // Without a frame the flag stays clear, so a later call can still do the wiring.
    if (m_wired || !frame)
        return;
    m_wired = true;
    WireSetupCommands();
    platform::ui::CommandRouter &router = frame->Router();
    using platform::ui::CommandState;

    // Hardware set-up is disabled while the frame is busy or in simulation mode. The handler asks
    // for the frame again because it runs long after the wiring.
    router.setHandler(cmd::ID_OPTIONS_SETUP, [this] {
        if (CMainFrame *main = Frame())
            m_windows->RunHardwareSetup(main);
    });
    router.setUpdate(cmd::ID_OPTIONS_SETUP, [](CommandState &s) {
        s.enabled = Frame() && !Frame()->IsBusy() && !IsSimulationMode();
    });

    // The positions window: shown when hidden or minimised, hidden when shown.
    for (int id : {cmd::ID_VIEW_LIST_POSIT, cmd::ID_POSITION_LIST}) {
        router.setCheckable(id);
        router.setHandler(id, [this] {
            QWidget *window = m_windows->PositionsFrame();
            CMainFrame *main = Frame();
            if (!window || !main)
                return;
            // The frame names the outer window that holds the positions window, and visibility is
            // judged on that one. A minimised host is still visible to Qt, hence the second test:
            // it is brought back instead of hidden.
            QWidget *host = main->ArrangedHost(window);
            if (host->isVisible() && !host->isMinimized()) {
                host->hide();
            } else {
                // The inner window is shown as well as its host, because in Qt a child that was
                // hidden explicitly stays hidden when its parent appears.
                window->show();
                host->showNormal();
                FitToContents(host, main->GetMDIClientRect());
                host->raise();
            }
        });
        router.setUpdate(id, [this](CommandState &s) {
            QWidget *window = m_windows->PositionsFrame();
            s.enabled = window != nullptr;
            s.checked = window && window->isVisible();
        });
    }

    // View File: a points file opens as a view-only positions window.
    router.setHandler(cmd::ID_FILE_VIEW_FILE, [this] {
        CMainFrame *main = Frame();
        if (!main)
            return;
        // One filter over every kind it can show, starting in the projects.
        const bool cells = Neighbours().isVirtualCellEnabled();
        // Cell files are offered only with the virtual cell enabled. The patterns carry both
        // spellings because some file systems tell upper and lower case apart.
        platform::FileDialogAsk ask;
        ask.parent = main;
        ask.caption = QStringLiteral("View Files");
        ask.folder = theApp ? paths::ToQt(theApp->Folders().project) : QString();
        ask.filters = cells ? QStringLiteral("Files (*.3dc *.krp *.pnt *.3DC *.KRP *.PNT)")
                            : QStringLiteral("Files (*.krp *.pnt *.KRP *.PNT)");
        ask.defaultSuffix = QStringLiteral("KRP");
        const std::string path = platform::AskFileName(CMainFrame::GetApplicationName(), ask);
        // An empty path means no file was chosen, and the command ends without a message.
        if (path.empty())
            return;
        // The title is the language text followed by the bare file name without its folder;
        // lacking the language service, the word ViewFile takes the place of the text.
        const QString chosen = paths::ToQt(path);
        const std::string title =
            (g_iniService ? g_iniService->GetText("ApplicationStrings", "ViewFile")
                          : std::string("ViewFile"))
            + paths::ForMessage(paths::FromQt(QFileInfo(chosen).fileName()));
        // The ending decides the viewer, whatever its case: .3dc goes to the cell services, .krp
        // to the frame, .pnt to the positions windows. A .3dc file with no cell services falls
        // through both later tests and is reported as a wrong type, as is a name typed with some
        // other ending.
        if (chosen.endsWith(QStringLiteral(".3dc"), Qt::CaseInsensitive) && TheCellServices()) {
            TheCellServices()->ViewCellFile(path, title);
            return;
        }
        if (chosen.endsWith(QStringLiteral(".krp"), Qt::CaseInsensitive)) {
            main->ViewProgramFile(path, title);
            return;
        }
        if (!chosen.endsWith(QStringLiteral(".pnt"), Qt::CaseInsensitive)) {
            platform::MessageBox(CMainFrame::GetApplicationName(), "Error File Type");
            return;
        }
        m_windows->ViewPointsFile(path, title);
    });

    router.setUpdate(cmd::ID_FILE_VIEW_FILE, [](CommandState &s) {
        s.enabled = Frame() && !Frame()->IsBusy();
    });

    // Stop (F9) ends every jog at once.
    QObject::connect(&router, &platform::ui::CommandRouter::executed, &router, [this](int id) {
        if (id == cmd::IDM_STOP)
            m_windows->StopJogs();
    });
}

void OperationServices::stopJogging()
{
    if (m_windows)
        m_windows->StopJogs();
}

bool OperationServices::isCellWindowOpen() const
{
    const CellServices *cells = TheCellServices();
    // Without cell services the base class answers true, so program runs are not held back by a
    // window that cannot exist.
    return cells ? cells->IsCellWindowOpen() : NeighbourServices::isCellWindowOpen();
}

void OperationServices::resetCellModel()
{
    if (CellServices *cells = TheCellServices())
        cells->ResetCellModel();
}
// The station calls go straight to the station module's free functions, which hold the state; this
// object adds none of its own.
QWidget *OperationServices::openStationDocument(QWidget *frame) { return OpenStationDocument(frame); }

void OperationServices::loadStationSetup() { LoadStationSetup(); }
int OperationServices::stationMode() const { return CurrentStationMode(); }
bool OperationServices::startStationSession() { return StartStationSession(); }
bool OperationServices::forwardErrorToStation(const std::string &text, int code, int line)
{
    return ForwardErrorToStation(text, code, line);
}
void OperationServices::stopStationRuns(const std::string &reason) { StopStationRuns(reason); }
// --- The KRC and Fanuc controllers -------------------------------------------

int OperationServices::connectOutsideController(OutsideLink link, QWidget *frame)
{
    OutsideServices *outside = TheOutsideServices();
    // Without outside services the base class gives 0, so no socket error is reported, while
    // isOutsideControllerConnected still answers false.
    return outside ? outside->Connect(link, frame)
                   : NeighbourServices::connectOutsideController(link, frame);
}

bool OperationServices::isOutsideControllerConnected(OutsideLink link) const
{
    OutsideServices *outside = TheOutsideServices();
    return outside && outside->IsConnected(link);
}

void OperationServices::disconnectOutsideController(OutsideLink link)
{
    if (OutsideServices *outside = TheOutsideServices())
        outside->Disconnect(link);
}

int OperationServices::sendOutsideControlState(OutsideLink link, int on, std::string &error)
{
    OutsideServices *outside = TheOutsideServices();
    // With no outside services nothing is sent, the result is 0 and the error text is left as the
    // caller passed it.
    return outside ? outside->SendControlState(link, on, error) : 0;
}

int OperationServices::sendOutsideStop(OutsideLink link)
{
    OutsideServices *outside = TheOutsideServices();
    return outside ? outside->SendStop(link) : 0;
}

void OperationServices::closeKrcSocket()
{
    // Closes one link and leaves the other alone; releaseKrcLink, by contrast, calls Release on
    // the outside services as a whole.
    if (OutsideServices *outside = TheOutsideServices())
        outside->CloseSocket(OutsideLink::Krc);
}

void OperationServices::closeFanucSocket()
{
    if (OutsideServices *outside = TheOutsideServices())
        outside->CloseSocket(OutsideLink::Fanuc);
}

void OperationServices::releaseKrcLink()
{
    if (OutsideServices *outside = TheOutsideServices())
        outside->Release();
}

// --- Outside devices, forwarded ---------------------------------------------

void OperationServices::handleVisionReply(const std::string &reply)
{
    // The calls of this group without a result do nothing when there are no device services, so
    // the frame may make them at any time.
    if (DeviceServices *devices = TheDeviceServices())
        devices->handleVisionReply(reply);
}

void OperationServices::closeXtraDrive()
{
    if (DeviceServices *devices = TheDeviceServices())
        devices->closeXtraDrive();
}

bool OperationServices::createXtraDrive()
{
    DeviceServices *devices = TheDeviceServices();
    // False without device services, where the base class would say true: the start-up then treats
    // the XtraDrive link as one that cannot be initialised.
    return devices && devices->createXtraDrive();
}

void OperationServices::releaseXtraDrive()
{
    if (DeviceServices *devices = TheDeviceServices())
        devices->releaseXtraDrive();
}

void OperationServices::xtraDriveGoOnline()
{
    if (DeviceServices *devices = TheDeviceServices())
        devices->xtraDriveGoOnline();
}

void OperationServices::xtraDriveQueryStatus()
{
    if (DeviceServices *devices = TheDeviceServices())
        devices->xtraDriveQueryStatus();
}

bool OperationServices::xtraDriveSetControl(int axis, int on)
{
    DeviceServices *devices = TheDeviceServices();
    // A missing device service counts as a refusal by the drive, again the opposite of the base
    // class. The stop and homing calls below follow the same rule.
    return devices && devices->xtraDriveSetControl(axis, on);
}

bool OperationServices::xtraDriveStopProgram(int axis)
{
    DeviceServices *devices = TheDeviceServices();
    return devices && devices->xtraDriveStopProgram(axis);
}

bool OperationServices::xtraDriveRunHomingProgram(int axis)
{
    DeviceServices *devices = TheDeviceServices();
    return devices && devices->xtraDriveRunHomingProgram(axis);
}

bool OperationServices::xtraDriveConnected() const
{
    DeviceServices *devices = TheDeviceServices();
    return devices && devices->xtraDriveConnected();
}

bool OperationServices::xtraDriveReady() const
{
    DeviceServices *devices = TheDeviceServices();
    return devices && devices->xtraDriveReady();
}

// --- Parameter sets -----------------------------------------------------------

ParameterSets *OperationServices::Parameters() const { return m_parameterSets.get(); }

// Makes the parameter sets on the first call and returns the same object afterwards, so references
// held by the open windows stay valid. Parameters() looks without creating and may give null.
ParameterSets &OperationServices::EnsureParameterSets()
{
    if (!m_parameterSets) {
        // The user's folder is read at this moment; a folder that changes later does not reach an
        // object already made.
        m_parameterSets =
            std::make_unique<ParameterSets>(SetupDriver::Library(),
                                             ApplicationParameterSetHost(UserParameterFolder()));
        // Applying a set can alter the displayed position values, so the windows refresh just as
        // they do after a calibration.
        m_parameterSets->applied = [this] { m_windows->PositionValuesChanged(); };
    }
    return *m_parameterSets;
}

void OperationServices::homingProgress(uint8_t status)
{
    CMainFrame *frame = Frame();
    if (!frame)
        return;
    // The frame may hold a placeholder or nothing under this id. The cast gives null in both cases
    // and the progress byte is dropped.
    if (auto *homing = qobject_cast<CDlgHoming *>(
            frame->ToolWindow(static_cast<int>(NeighbourWindow::HomingProgress))))
        homing->OnHomingStatus(status);
}

// The set-up windows' commands: Cartesian calibration toggles its window.
void OperationServices::WireSetupCommands()
{
    CMainFrame *frame = Frame();
    if (!frame)
        return;
    platform::ui::CommandRouter &router = frame->Router();
    router.setCheckable(cmd::ID_CALIB_CART_PARAM);
    router.setHandler(cmd::ID_CALIB_CART_PARAM, [] {
        CMainFrame *main = Frame();
        if (!main)
            return;
        const int id = static_cast<int>(NeighbourWindow::CartesianCalibration);
        // The state is read once before the change, since it both picks the new state and decides
        // whether to raise. Hidden becomes shown and raised; shown becomes hidden and is not
        // raised.
        const bool shown = main->IsToolWindowVisible(id);
        main->ShowToolWindow(id, !shown);
        if (!shown)
            if (QWidget *window = main->ToolWindow(id))
                window->raise();
    });
    // Advanced Options: the two command sets of the main settings.
    router.setHandler(cmd::ID_OPTIONS_ADVANCED, [] {
        CMainFrame *main = Frame();
        if (!main || !g_iniService)
            return;
        CDlgAdvOptions dialog(
            [](const char *section, const char *key) { return g_iniService->GetText(section, key); },
            [](const std::string &warning) {
                return platform::MessageBox(g_iniService->GetApplicationName(), warning,
                                            platform::BoxIcon::Warning,
                                            platform::BoxButtons::OkCancel)
                       == platform::IDOK;
            },
            main);
        MainIniSettings &settings = g_iniService->Settings();
        // The dialog starts from the settings in memory, and they are written back on acceptance
        // alone, so cancelling changes nothing.
        dialog.m_advancedCommands = settings.advComm;
        dialog.m_visionCommands = settings.glinmark;
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The settings in memory change before the file is written, so the choice holds for this
        // session even if the write below fails.
        settings.advComm = int16_t(dialog.m_advancedCommands);
        settings.glinmark = dialog.m_visionCommands;
        // Both in one write; a disk that refuses it is said, or the choice
        // would be gone at the next start without a word.
        const std::string &file = g_iniService->GetMainIniPath();
        ini::Batch batch(file);
        batch.WriteString("GENERAL", "AdvComm", std::to_string(settings.advComm));
        batch.WriteString("GENERAL", "Glinmark", std::to_string(settings.glinmark));
        // Cleared first so that an older error is not taken for the reason. If Commit fails and
        // leaves errno at 0, the message falls back to EIO, a general input/output error.
        errno = 0;
        if (!batch.Commit()) {
            // Taken right after the failed write, because the calls that build the message could
            // change errno.
            const std::string why = std::strerror(errno != 0 ? errno : EIO);
            std::string text = g_iniService->GetText("ApplicationErrors", "SettingsNotSaved");
            // Each pass fills the first %s still in the text, so the file name must come before
            // the reason: "%s: %s" turns into "main.ini: %s" and then gets the reason. The npos
            // test is needed because a text with fewer placeholders would make replace throw.
            for (const std::string &part : {paths::ForMessage(file), why})
                if (const size_t at = text.find("%s"); at != std::string::npos)
                    text.replace(at, 2, part);
            platform::MessageBox(g_iniService->GetApplicationName(), text,
                                 platform::BoxIcon::Stop);
        }
        // The command list is built per level: rebuilt, it holds the new sets.
        if (main->Level() == 2 || main->Level() == 3)
            main->SetLevel(2, 0);
    });
    router.setUpdate(cmd::ID_OPTIONS_ADVANCED, [](platform::ui::CommandState &s) {
        s.enabled = Frame() && !Frame()->IsBusy();
    });

    // Homing Diagnostic: the window with the data dashboard's monitors.
    router.setHandler(cmd::ID_HOMING_DIAG, [] {
        CMainFrame *main = Frame();
        if (!main)
            return;
        // Two windows open together here, and the command only shows them: a second use does not
        // hide them again.
        main->ShowToolWindow(static_cast<int>(NeighbourWindow::HomingDiagnostic), true);
        main->ShowToolWindow(static_cast<int>(NeighbourWindow::DataDashboard), true);
    });
    router.setUpdate(cmd::ID_HOMING_DIAG, [this](platform::ui::CommandState &s) {
        // The tests run from left to right, so the driver is asked for its mode only when a frame
        // exists and is not busy.
        s.enabled = Frame() && !Frame()->IsBusy() && m_windows->Driver().GetMode() == 1;
    });
    router.setUpdate(cmd::ID_CALIB_CART_PARAM, [](platform::ui::CommandState &s) {
        s.enabled = Frame() && !Frame()->IsBusy() && CMainFrame::UsingHalvornexRobotController() == 1;
        // The tick follows the window's real visibility instead of a stored flag, so it is also
        // right after the window is closed by other means.
        s.checked = Frame()
                    && Frame()->IsToolWindowVisible(static_cast<int>(NeighbourWindow::CartesianCalibration));
    });
}

void OperationServices::robotTypeChanged()
{
    // A change of robot brings back the default set, but does not create the sets just for that.
    if (m_parameterSets)
        m_parameterSets->RestoreDefaultSet();
}

// The one place that starts the sets. It belongs before the driver's start-up, because the two
// calls below do nothing while no sets exist.
void OperationServices::prepareParameterSets() { EnsureParameterSets().Start(); }

void OperationServices::applySelectedParameterSet()
{
    // A driver that cannot read its configuration cannot name the set's
    // files either: its start-up, which comes next, says what is wrong, once.
    ConfigData config;
    // GetConfig is called purely as a test here, and its data is not used. A result of 0 means the
    // configuration could not be read, and the selected set is then left unapplied.
    if (!m_parameterSets || (m_windows && m_windows->Driver().GetConfig(config) == 0))
        return;
    m_parameterSets->ApplySelectedSet();
}

void OperationServices::driverStartUpAsked(bool refused)
{
    // There is something to finish only when the sets are holding back a refusal from their own
    // start; otherwise the driver's outcome has no bearing on them.
    if (!m_parameterSets || !m_parameterSets->HoldsStartRefusal())
        return;
    // The driver reads the delivered set at its start-up too: a set it could
    // not read is named by its own report, which is the one box then; so is
    // a device file of the set that it refused after its configuration.
    ConfigData config;
    // True is passed only when the driver accepted its start-up and its configuration can still be
    // read. With refused set, the test stops at once and passes false without asking the driver.
    m_parameterSets->EndStartRefusal(!refused && m_windows
                                     && m_windows->Driver().GetConfig(config) != 0);
}
