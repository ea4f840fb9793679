#include "shell/KestraneApp.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/Termination.h"
#include "platform/core/TypedText.h"
#include "platform/script/ScriptControl.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/ModalWatch.h"
#include "platform/ui/PaintPacer.h"
#include "platform/ui/WindowFit.h"
#include "programs/FindDialog.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "services/LanguageFileCheck.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameDriver.h"
#include "shell/MainFrameProgramHost.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"
#include "shell/VisualStyleControls.h"
#include "platform/core/LocalChannel.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/files/SaveGuard.h"
#include "platform/sim3d/view/GlDriverHold.h"
#include "platform/sim3d/view/OpenGlWarmUp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

CKestraneApp *theApp = nullptr;

namespace {

// The files of a project (program, project, positions, cell): never a
// settings file, whatever folder they lie in.
bool IsProjectFileName(const std::string &name)
{
    const QString suffix = QFileInfo(QString::fromStdString(name)).suffix().toUpper();
    return suffix == QLatin1String("KRP") || suffix == QLatin1String("WS")
           || suffix == QLatin1String("PNT") || suffix == QLatin1String("3DC");
}

// The application's keys: each posts its command to the main frame and then
// goes on to the window that has the focus, as every key does.
class AppKeyFilter final : public QObject
{
public:
    explicit AppKeyFilter(CKestraneApp &app)
        : m_app(app)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        platform::TakeOverPostedEvent(event);
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // A key event travels up through the parents: handle it once.
            if (key != m_last || key->timestamp() != m_lastTime || key->key() != m_lastKey) {
                m_last = key;
                m_lastTime = key->timestamp();
                m_lastKey = key->key();
                m_app.OnKey(key->key());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CKestraneApp &m_app;
    const QKeyEvent *m_last = nullptr;
    quint64 m_lastTime = 0;
    int m_lastKey = 0;
};

std::string JoinArguments(const std::vector<std::string> &arguments)
{
    std::string text;
    for (size_t i = 1; i < arguments.size(); ++i)
        text += (i > 1 ? " " : "") + arguments[i];
    return text;
}

} // namespace

CKestraneApp::CKestraneApp(FrameDriver *driver)
    : m_driver(driver ? *driver : FrameDriver::Library())
{
    theApp = this;
}

CKestraneApp::~CKestraneApp()
{
    ExitInstance();
    if (theApp == this)
        theApp = nullptr;
}

bool CKestraneApp::InitInstance(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]); // paths stay in the file system's encoding
    return InitInstance(arguments);
}

bool CKestraneApp::InitInstance(const std::vector<std::string> &arguments)
{
    m_exitCode = 0;
    if (Start(arguments))
        return true;
    // A start that failed carries out nothing a second start handed over
    // meanwhile; the log names it.
    for (const auto &held : std::exchange(m_heldChannelFrames, {}))
        LogMessage(0, ("Not carried out, the start failed: channel frame "
                       + std::to_string(held.first))
                          .c_str());
    // What start-up made must not outlive a refused start.
    m_frame.reset();
    return false;
}

bool CKestraneApp::Fail(int code)
{
    // A failed start-up must not look like success to whoever started us.
    m_exitCode = code;
    return false;
}

bool CKestraneApp::Start(const std::vector<std::string> &arguments)
{
    m_startFolder = paths::FromQt(QDir::currentPath());

    std::vector<std::string> parameters(arguments.begin() + (arguments.empty() ? 0 : 1),
                                        arguments.end());
    m_cmdInfo = CMyCommandLineInfo();
    ParseCommandLine(m_cmdInfo, parameters);
    m_cmdInfo.MakeProjectPathAbsolute(m_startFolder);
    // The 3D view's driver loads while the data folders are set up and the
    // frame is built; a start that only hands its switches on needs none.
    if (!IsAnotherInstanceListening())
        sim3d::WarmUpOpenGl();
    sim3d::HoldGlDriversAtExit();
    m_stationDriver = instance::StationStartOf(m_cmdInfo);
    // A second start hands its station start over too.
    m_cmdInfo.m_nStationDriver = m_stationDriver ? 1 : 0;

    if (!SetUpDataFolders(m_folders))
        return Fail(1);
    // A first start copies the user's data meanwhile: the driver may be in.
    sim3d::OpenGlWarmUpCheckpoint();

    // A plain argument names the settings file. A project's own file given
    // there (from a file manager, or a forgotten /L:) would be read as
    // settings: say what was meant instead.
    if (const std::string &named = m_cmdInfo.m_strFileName; IsProjectFileName(named)) {
        AppMessageBox("The start-up argument " + paths::ForMessage(named)
                          + " is a project's file, not a settings file.\nTo open a project, "
                            "start the program with /L:<project>.WS; a plain argument names "
                            "the settings file (.INI).",
                      kApplicationName, BoxIcon::Stop);
        return Fail(1);
    }
    m_settings =
        std::make_unique<INIFileService>(m_cmdInfo.m_strFileName.c_str(), m_folders.data.c_str());
    if (!m_settings->IsValid()) {
        AppMessageBox(m_settings->FatalMessage(), kApplicationName, BoxIcon::Stop);
        m_settings.reset();
        return Fail(1);
    }
    g_iniService = m_settings.get();

    OpenLog(JoinArguments(arguments));

    // The running instance came forward; it gets our switches and we end. A
    // hand-over it did not take is said, and this start fails.
    const auto handOver = [this](int timeoutMs) {
        std::string why;
        if (!m_cmdInfo.HasSwitches()
            || instance::ForwardToRunningInstance(m_cmdInfo, instance::ChannelName(), timeoutMs,
                                                  &why))
            return Fail(0);
        LogMessage(0, why.c_str());
        const std::string text = m_settings->GetText("ApplicationErrors", "HandOverFailed");
        AppMessageBox(FormatLanguageText(text, {why}), kApplicationName, BoxIcon::Stop);
        return Fail(1);
    };
    const bool bringForward = instance::BringsForward(m_cmdInfo);
    // However the running instance fails to answer (still building its
    // window, its channel kept full, or hung), this start says so within the
    // retry limit rather than waiting on silently.
    QElapsedTimer waited;
    waited.start();
    const auto timeLeft = [&waited] {
        return int(std::max<qint64>(0, instance::kBusyChannelRetryMs - waited.elapsed()));
    };
    if (instance::FindOtherInstance(instance::ChannelName(), instance::kForwardTimeoutMs,
                                    bringForward)
        == 0)
        return handOver(instance::kForwardTimeoutMs);
    m_instanceServer = std::make_unique<instance::InstanceServer>();
    m_startDone = false;
    m_heldChannelFrames.clear();
    m_instanceServer->setReceiver([this](uint32_t code, const QByteArray &data) {
        return ReceiveChannelFrame(code, data);
    });
    if (!m_instanceServer->listen()) {
        LogMessage(0, m_instanceServer->errorString().toLocal8Bit().constData());
        // Another start took the name after we looked: one still building
        // its window, which answers once that is done. It gets our switches
        // and we end, as when it answers at once; two starts close together
        // (a double click) make one program.
        platform::ChannelError error = platform::ChannelError::None;
        if (instance::FindOtherInstance(instance::ChannelName(), timeLeft(), bringForward, &error)
            == 0)
            return handOver(instance::kStartingTimeoutMs);
        // One that holds the name and cannot be reached (its channel kept
        // full by a sender that renews its connections) still runs: a second
        // program on its project and settings would undo its saves. This
        // start tries again for a while, then says why it could not hand over.
        while (!m_instanceServer->listen()) {
            if (timeLeft() > 0
                && instance::FindOtherInstance(instance::ChannelName(), timeLeft(), bringForward,
                                               &error)
                       == 0)
                return handOver(instance::kStartingTimeoutMs);
            if (timeLeft() == 0) {
                const std::string why =
                    std::string("the running program cannot be reached: ")
                    + platform::ChannelErrorText(error);
                LogMessage(0, why.c_str());
                const std::string text =
                    m_settings->GetText("ApplicationErrors", "HandOverFailed");
                AppMessageBox(FormatLanguageText(text, {why}), kApplicationName, BoxIcon::Stop);
                return Fail(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // A language file cut short still serves the texts it holds: the program
    // that stays (not a start that hands over) says once which file lacks what.
    if (const std::string damage = LanguageFileDamage(m_settings->GetLanguageFile(),
                                                        m_settings->GetSecondLanguageFile());
        !damage.empty()) {
        LogMessage(0, damage.c_str());
        AppMessageBox(damage, kApplicationName, BoxIcon::Warning);
    }
    sim3d::WarmUpOpenGl(); // the 3D view's driver loads while the frame is built

    if (m_stationDriver)
        SetUpStationMode();

    // A save that a kill cut short: its files go back as they were (or
    // forward, when it was complete) before any project is opened.
    const files::Recovery recovery = files::RecoverCutSaves(m_folders.data);
    if (const std::string text = recovery.Text("A save cut short cannot be undone: ");
        !text.empty())
        AppMessageBox(text, kApplicationName,
                      recovery.failure.empty() ? BoxIcon::Warning : BoxIcon::Stop);
    m_reloadAtStart = m_settings->IsStartUpProject();
    m_lastProject = m_settings->GetLastProject();
    if (!m_lastProject.empty() && !paths::FileExists(m_lastProject))
        m_lastProject.clear();
    m_helpPath = m_folders.program + kApplicationName + ".HLP";
    ReadRecentProjects();

    // The command list and the clipboard; the list stays empty until the
    // frame exists to give it a user level.
    m_programHost = std::make_unique<FrameProgramHost>(*this, m_driver);
    m_programServices = std::make_unique<ProgramServices>(*m_settings, *m_programHost);

    DefineVectors(nullptr, nullptr);
    RegisterTemplates();
    sim3d::OpenGlWarmUpCheckpoint();

    if (!CreateMainFrame())
        return Fail(1);
    // The driver is in by now: the 3D view's first programs compile while the
    // rest of the start runs and the project opens.
    sim3d::OpenGlWarmUpCheckpoint();
    ShowMainFrame();

    const FrameCallbacks &callbacks = TheFrameCallbacks();
    if (callbacks.watchControl)
        m_driver.WatchControl(callbacks.watchControl);
    if (callbacks.homing)
        m_driver.WatchHoming(callbacks.homing);

    if (QWidget *charts = Neighbours().openChartsDocument(m_frame.get())) {
        charts->hide();
        m_frame->SetChartsWindow(charts);
    }

    if (m_stationDriver) {
        m_stationWindow = Neighbours().openStationDocument(m_frame.get());
        // Screen layout 5 and the program views arrive with their subsystems;
        // until then the station window stays hidden.
        if (m_stationWindow)
            m_stationWindow->hide();
        Neighbours().loadStationSetup();
    }

    if (!CreateScriptControl())
        return Fail(1);

    if (m_settings->Settings().xtraDriveNumberOfAxes > 0) {
        m_xtraDrive = Neighbours().createXtraDrive();
        if (!m_xtraDrive) {
            AppMessageBox("Cannot initialize XtraDrive class!", kApplicationName, BoxIcon::Stop);
            return Fail(1);
        }
    }
    m_startDone = true;
    return true;
}

QByteArray CKestraneApp::ReceiveChannelFrame(uint32_t code, const QByteArray &data)
{
    if (code == instance::ChannelStation)
        return ReceiveStationStart(data);
    if (m_frame && m_startDone && m_heldChannelFrames.empty())
        return m_frame->OnChannelFrame(code, data);
    // A second start that only looks for this one is answered at once.
    if (code == instance::ChannelFind)
        return {};
    // A second start's hand-over that comes during the start (a box of it
    // runs a loop) waits until this start has opened its own project:
    // without the frame it could be neither carried out nor said. What comes
    // behind it waits too, to keep the order. A record that cannot be read
    // is refused now.
    if (code < instance::ChannelCommand) {
        appmsg::CopyDataRequest request;
        if (!appmsg::DecodeCopyData(code, data, &request)) {
            LogMessage(1, ("Refused copy-data record " + std::to_string(code)
                           + " during the start-up")
                              .c_str());
            return appmsg::CopyDataReply(0);
        }
    }
    uint32_t command = 0;
    if (code == instance::ChannelCommand && instance::DecodeCommand(data, &command)
        && command == cmd::IDM_STOP)
        UseUpRunsHeldAtTheStart();
    m_heldChannelFrames.emplace_back(code, data);
    LogMessage(1, ("Held until the start-up has ended: channel frame " + std::to_string(code))
                      .c_str());
    // The running program opens no file handed over with /F:, held or not.
    if (code == appmsg::COPYDATA_FILE)
        return appmsg::CopyDataReply(0);
    return code < instance::ChannelCommand ? appmsg::CopyDataReply(1) : QByteArray();
}

QByteArray CKestraneApp::ReceiveStationStart(const QByteArray &data)
{
    instance::StationStart asked;
    if (!instance::DecodeStationStart(data, &asked)) {
        LogMessage(1, "Refused a station start handed over: its record cannot be read");
        return appmsg::CopyDataReply(0);
    }
    // The manager that starts a station waits for its registration: a start
    // this program cannot be is said, here and by the start itself.
    instance::StationStart own;
    const bool station = instance::StationStartOf(m_cmdInfo, &own);
    if (station) {
        // As the operator may have set it in the station window since.
        if (const int mode = Neighbours().stationMode(); mode >= 0)
            own.mode = mode;
        if (asked.stations == own.stations && asked.mode == own.mode)
            return appmsg::CopyDataReply(1);
    }
    const std::string why = station ? "it runs as station " + own.stations + " with "
                                          + instance::StationSwitch(own.mode)
                                    : std::string("it runs as no station");
    const std::string stations = platform::typed::Visible(
        QString::fromLatin1(asked.stations.data(), qsizetype(asked.stations.size())));
    LogMessage(0, ("Refused a start as station " + stations + " with "
                   + instance::StationSwitch(asked.mode) + ": " + why)
                      .c_str());
    return appmsg::CopyDataReply(instance::kCopyDataRefusedStation)
           + QByteArray::fromStdString(why);
}

void CKestraneApp::UseUpRunsHeldAtTheStart()
{
    // A Stop is the user's last word as it is received: the run this start
    // asks for, and the runs and homings handed over before it, start no
    // move after it. A project handed over to run is still opened, stopped.
    if (m_frame) {
        m_frame->UseUpRunsNotStarted();
    } else {
        if (m_cmdInfo.m_bRun && !m_cmdInfo.m_strProject.empty())
            m_cmdInfo.m_bLoad = 1;
        m_cmdInfo.m_bRun = 0;
        m_cmdInfo.m_bHome = 0;
    }
    std::vector<std::pair<uint32_t, QByteArray>> kept;
    for (auto &[code, data] : m_heldChannelFrames) {
        uint32_t command = 0;
        if (code == instance::ChannelCommand && instance::DecodeCommand(data, &command)
            && command == cmd::IDM_SEARCH_HOME)
            continue;
        if (code == appmsg::COPYDATA_RUN_PROJECT) {
            if (data.isEmpty())
                continue;
            code = appmsg::COPYDATA_LOAD_PROJECT;
        }
        kept.emplace_back(code, data);
    }
    m_heldChannelFrames = std::move(kept);
}

void CKestraneApp::StartUpEnded()
{
    // What a second start handed over during the start follows this start's
    // own project and its run (posted by the start-up's end), in its order.
    // Any end of a start-up carries them out: none waits for good.
    if (m_frame && m_startDone && !m_heldChannelFrames.empty())
        QMetaObject::invokeMethod(
            m_frame.get(), [this] { CarryOutHeldChannelFrames(); }, Qt::QueuedConnection);
}

void CKestraneApp::CarryOutHeldChannelFrames()
{
    // Behind this start's own project and its run, each as if it had come
    // a moment after them; one that comes meanwhile waits behind them.
    if (!m_frame)
        return;
    while (!m_heldChannelFrames.empty()) {
        const auto [code, data] = m_heldChannelFrames.front();
        m_heldChannelFrames.erase(m_heldChannelFrames.begin());
        m_frame->OnChannelFrame(code, data);
    }
}

bool CKestraneApp::IsAnotherInstanceListening()
{
    QLocalSocket probe;
    probe.connectToServer(instance::ChannelName());
    const bool listening = probe.waitForConnected(200);
    probe.abort();
    return listening;
}

void CKestraneApp::OpenLog(const std::string &commandLine)
{
    const MainIniSettings &s = m_settings->Settings();
    const std::string path = m_folders.documents + s.logFile;
    int32_t fileFlags = LogWriter::kFilePath;
    // A start that will only hand its switches to a running instance must not
    // wipe that instance's log: it appends to it instead.
    if (IsAnotherInstanceListening())
        fileFlags |= LogWriter::kAppend;
    if (s.logShow)
        fileFlags |= LogWriter::kDebuggerOutput;
    int32_t lineFlags = 0;
    if (s.logCounter)
        lineFlags |= LogWriter::kCounter;
    if (s.logTimeStamp)
        lineFlags |= LogWriter::kWallClock;
    m_log.Open(path.c_str(), fileFlags, lineFlags, s.logLevel);
    // The program goes on without its log; the user hears why it stays empty.
    std::string refused;
    if (const std::string why = m_log.Refusal(&refused); !why.empty())
        AppMessageBox("The log cannot be written to " + paths::ForMessage(refused) + ": " + why
                          + ".",
                      kApplicationName, BoxIcon::Warning);
    m_log.Printf(1, "Command line: %s\n", commandLine.c_str());
    m_log.Printf(1, "Current directory: %s\n", m_startFolder.c_str());
}

void CKestraneApp::SetUpStationMode()
{
    AppendBackslash(m_startFolder);
    QDir::setCurrent(paths::ToQt(m_startFolder));
    m_cimSettingsPath = m_cim.Open(m_cmdInfo.m_strCimSettings, true);
    m_cimMapPath = "..\\SETUP\\MAP.INI";
    if (m_cmdInfo.m_bCimOnline)
        m_stationSubMode = CimddOnline;
    else if (m_cmdInfo.m_bCimSimulAuto)
        m_stationSubMode = CimddSimulAuto;
    else if (m_cmdInfo.m_bCimSimulManual)
        m_stationSubMode = CimddSimulManual;
    else if (m_cmdInfo.m_bCimStandalone)
        m_stationSubMode = CimddStandalone;
    else
        m_stationSubMode = CimddStandaloneOnly;
    m_cmdInfo.m_nStationDriver = m_stationSubMode;
    for (int32_t &id : m_stationIds)
        id = -1;
    OrderStationList(m_cmdInfo.m_strStationWindows, m_stationIds, 10,
                     m_cimSettingsPath.substr(0, 2));
}

int CKestraneApp::DefineVectors(const char *nameA, const char *nameB)
{
    const char *a = nameA ? nameA : "LDRXA";
    const char *b = nameB ? nameB : "LDRXB";
    m_driver.DeletePoint(a, -1);
    m_driver.DeletePoint(b, -1);
    int16_t sizeA = 1000;
    int16_t sizeB = 1000;
    ConfigData config;
    if (m_driver.GetConfig(config)) {
        sizeA = config.sizeA;
        sizeB = config.sizeB;
    }
    if (m_driver.DefineVector('A', a, sizeA))
        m_driver.AttachPosit('A', a);
    else
        AppMessageBox("Cannot define vector A", kApplicationName, BoxIcon::Stop);
    if (m_driver.DefineVector('B', b, sizeB))
        m_driver.AttachPosit('B', b);
    else
        AppMessageBox("Cannot define vector B", kApplicationName, BoxIcon::Stop);
    return 1;
}

void CKestraneApp::RegisterTemplates()
{
    m_templates = {{101, "Program", {}}, {102, "Pos", {}}, {103, "3D", {}}, {104, "Charts", {}}};
    m_templates[0].openDocument = [this](const std::string &path, bool keepWhatWasRead,
                                         const std::string &afterFailure) -> QWidget * {
        if (!m_frame || !m_programServices)
            return nullptr;
        ProgramServices &programs = *m_programServices;
        CProgramFrame *program = programs.CreateProgramFrame(programs.NextProgramKind());
        if (!program)
            return nullptr;
        std::string title;
        if (path.empty()) {
            program->Document()->OnNewDocument();
            title = "Program" + std::to_string(++m_untitledPrograms);
        } else {
            // The box of a failed read has a loop of its own: the window may
            // be gone by its end.
            QPointer<CProgramFrame> opening(program);
            const bool read = program->Document()->OnOpenDocument(path, afterFailure);
            if (!opening)
                return nullptr;
            if (!read && !keepWhatWasRead) {
                // A file that cannot be read gets no window; the box said why.
                delete program;
                return nullptr;
            }
            title = program->Document()->FileName();
        }
        m_frame->AddProgramWindow(program, paths::ToQt(title));
        return program;
    };
    if (m_stationDriver)
        m_templates.push_back({105, "CIMDD", {}});
}

QWidget *CKestraneApp::OpenProgramDocument(const std::string &path, bool keepWhatWasRead,
                                           const std::string &afterFailure)
{
    const DocTemplate *program = GetProgramTemplate();
    return program && program->openDocument
               ? program->openDocument(path, keepWhatWasRead, afterFailure)
               : nullptr;
}

int CKestraneApp::BuildCommandList()
{
    return m_programServices ? m_programServices->BuildCommandList() : 0;
}

int CKestraneApp::IsCommandRegistered(int code) const
{
    return m_programServices ? m_programServices->IsCommandRegistered(code) : 0;
}

void CKestraneApp::EditCommand(int16_t code, const ProgramLine *line) { ::EditCommand(code, line); }

const CKestraneApp::DocTemplate *CKestraneApp::FindTemplate(const char *name) const
{
    for (const DocTemplate &t : m_templates) {
        if (t.documentName == name)
            return &t;
    }
    return nullptr;
}

bool CKestraneApp::CreateMainFrame()
{
    m_frame = std::make_unique<CMainFrame>(m_driver);
    if (!m_frame->OnCreate()) {
        m_frame.reset();
        AppMessageBox("Cannot load main window frame!", "Kestrane", BoxIcon::Stop);
        return false;
    }
    m_frame->hide();
    new platform::ui::PaintPacer(m_frame.get());
    m_frame->setAcceptDrops(true);
    m_frame->setWindowTitle(platform::FromCp1252(m_settings->GetCaption()));
    m_keyFilter = std::make_unique<AppKeyFilter>(*this);
    if (qApp)
        qApp->installEventFilter(m_keyFilter.get());
    // Hand-overs, close requests and start-up notices wait for its dialogs.
    platform::ui::InstallModalWatch();
    // A logout or a shutdown closes as Exit does, asking nothing.
    platform::OnTerminationRequest([this] {
        if (m_frame)
            m_frame->EndSession();
    });
    BuildCommandList();
    return true;
}

int CKestraneApp::FirstModeCommand() const
{
    const int16_t current = g_iniService ? g_iniService->GetSystemType() : int16_t(100);
    if (m_cmdInfo.m_bOnLine) {
        const int32_t type =
            m_cmdInfo.m_bRobotType ? RobotTypeToSystemType(m_cmdInfo.m_strRobotType) : current;
        return type == current ? cmd::IDM_ONLINE : cmd::IDM_SIMULATION;
    }
    if (m_cmdInfo.m_bSimulation)
        return cmd::IDM_SIMULATION;
    return g_iniService && g_iniService->GetInitMode() == 1 ? cmd::IDM_ONLINE : cmd::IDM_SIMULATION;
}

namespace {

// The placement asked for, moved only as far as needed for the window's top
// edge, where the title bar goes, to lie on the screen: a window placed off
// the screen could neither be moved nor reached. True when it was moved.
bool PlaceOnScreen(QWidget *window, int left, int top, int width, int height)
{
    // The smallest size the window's layout allows applies before it shows.
    if (window->layout())
        window->layout()->activate();
    // Far beyond any screen, yet small enough that an edge (left + width)
    // stays a number: "/P:99999999999,..." reads as the largest int.
    constexpr int kFar = 1 << 24;
    const auto within = [](int value, int low, int high) { return std::clamp(value, low, high); };
    window->setGeometry(within(left, -kFar, kFar), within(top, -kFar, kFar),
                        within(width, 0, kFar), within(height, 0, kFar));
    const QScreen *screen = window->screen();
    if (!screen)
        return false;
    const QRect area = screen->availableVirtualGeometry();
    // The size the window took, which its smallest size may have widened.
    const QRect placed = window->geometry();
    const int64_t shownWidth = std::min<int64_t>(placed.width(), area.width());
    constexpr int64_t kTitleBar = 40; // [px] of the window's top kept on the screen
    const auto clamp = [](int64_t value, int64_t low, int64_t high) {
        return int(std::clamp(value, low, std::max(low, high)));
    };
    // A placement whose title bar can be reached is kept as asked, even where
    // the window reaches past the screen's edges.
    const bool reachable = top >= area.top()
                           && int64_t(top) <= int64_t(area.bottom()) + 1 - kTitleBar
                           && int64_t(left) + placed.width() >= int64_t(area.left()) + kTitleBar
                           && int64_t(left) <= int64_t(area.right()) + 1 - kTitleBar;
    if (reachable)
        return false;
    const QPoint onScreen(clamp(left, area.left(), int64_t(area.right()) + 1 - shownWidth),
                          clamp(top, area.top(), int64_t(area.bottom()) + 1 - kTitleBar));
    if (onScreen == placed.topLeft())
        return false;
    window->setGeometry(QRect(onScreen, placed.size()));
    return true;
}

} // namespace

void CKestraneApp::ShowMainFrame()
{
    if (m_cmdInfo.m_bPlacement) {
        const bool moved = PlaceOnScreen(m_frame.get(), m_cmdInfo.m_nLeft, m_cmdInfo.m_nTop,
                                         m_cmdInfo.m_nWidth, m_cmdInfo.m_nHeight);
        m_frame->show();
        // The title bar the window system adds above goes on the screen too,
        // once its height is known.
        if (moved)
            platform::ui::KeepFittingIntoScreen(m_frame.get());
    } else {
        // Without a window manager maximising does nothing: start screen-sized.
        if (const QScreen *screen = m_frame->screen())
            m_frame->setGeometry(screen->availableGeometry());
        m_frame->showMaximized();
        m_frame->ApplyDefaultScreen();
        m_frame->raise();
        m_frame->activateWindow();
    }
    // Posted, so the controller starts up from the message loop.
    m_frame->PostCommand(FirstModeCommand());
}

bool CKestraneApp::CreateScriptControl()
{
    const std::string &ini = m_settings->GetMainIniPath();
    int32_t timeout = ini::ReadInt(ini, "Scripting", "Timeout", -1);
    if (timeout < -1)
        timeout = -1;
    const std::string language = ini::ReadString(ini, "Scripting", "Language", "VBScript");
    m_script = std::make_unique<platform::ScriptControl>();
    m_script->SetTimeout(timeout);
    if (language.empty() || !m_script->SetLanguage(language)) {
        AppMessageBox("Invalid Script language definition!", kApplicationName, BoxIcon::Stop);
        m_script.reset();
        return false;
    }
    return true;
}

bool CKestraneApp::OnKey(int qtKey)
{
    if (!m_frame)
        return false;
    // A message box's own loop does not take the keys that start: Control On
    // or a run pressed into a question would start behind it, before the
    // user answered. The stop keys below still reach the robot from a box.
    const bool boxOpen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
    if (boxOpen
        && (qtKey == Qt::Key_F5 || qtKey == Qt::Key_F6 || qtKey == Qt::Key_F7
            || qtKey == Qt::Key_F8))
        return false;
    switch (qtKey) {
    case Qt::Key_Insert:
        m_frame->ToggleInsertMode();
        return true;
    case Qt::Key_F3: {
        // Find next, as the find dialog's own button does, from the loop.
        const CProgramView *view = m_frame->ActiveProgramView();
        if (CDlgFind *find = view ? view->FindDialog() : nullptr)
            QMetaObject::invokeMethod(find, &CDlgFind::OnFindNext, Qt::QueuedConnection);
        return view != nullptr;
    }
    case Qt::Key_F5:
        m_frame->PostCommand(cmd::IDM_CONTROL_ON);
        return true;
    case Qt::Key_F6:
        m_frame->PostCommand(cmd::IDM_RUN_SINGLE_LINE);
        return true;
    case Qt::Key_F7:
        m_frame->PostCommand(cmd::IDM_RUN_SINGLE_CYCLE);
        return true;
    case Qt::Key_F8:
        m_frame->PostCommand(cmd::IDM_RUN_CONTINUOUSLY);
        return true;
    case Qt::Key_F1:
        WinHelp();
        return true;
    // The frame's hot keys take these before this sees them, except while a
    // dialog or box of the program is open: that shadows them, and the robot
    // must still stop from there.
    case Qt::Key_F9:
        m_frame->OnHotKey(CMainFrame::HotKeyStop);
        return true;
    case Qt::Key_F10:
        m_frame->OnHotKey(CMainFrame::HotKeyPause);
        return true;
    case Qt::Key_F2:
        m_frame->OnHotKey(CMainFrame::HotKeyControlOff);
        return true;
    default:
        return false;
    }
}

void CKestraneApp::WinHelp()
{
    if (m_frame)
        m_frame->PostCommand(Neighbours().isVirtualCellEnabled() ? cmd::ID_HELP_TAVMOREN
                                                                 : cmd::ID_HELP_KESTRANE);
}

void CKestraneApp::SetProjectOpen(bool open, const std::string &path)
{
    // A run asked for by /R: or a second start is for its own project: any
    // other project that opens drops it, or the next start-up of the driver
    // would run that project unasked.
    if (open && m_cmdInfo.m_bRun
        && (path.empty() || m_cmdInfo.m_strProject.empty()
            || paths::FindExisting(path) != paths::FindExisting(m_cmdInfo.m_strProject)))
        m_cmdInfo.m_bRun = 0;
    m_projectOpen = !open ? NoProject : path.empty() ? NewProjectOpen : ProjectFromFile;
    m_projectPath = open ? path : std::string();
}

void CKestraneApp::SaveStateOnClose(int initMode)
{
    if (!m_settings)
        return;
    // The main settings file is written once with every key of the exit, so
    // that a disk that fails loses all of them with one box, or none. A file
    // the start could not read as settings (no [GENERAL]: damaged, foreign,
    // in another encoding) was said then and is left as the user has it:
    // keys written into it could spoil what is still in it.
    const std::string mainIni = m_settings->GetMainIniPath();
    const bool readable = ini::HasSection(mainIni, "GENERAL");
    ini::Batch batch(mainIni);
    if (readable) {
        if (initMode != 0)
            m_settings->SetInitMode(initMode);
        m_settings->SetStartUpProject(m_reloadAtStart);
        m_settings->SetLastProject(m_projectOpen ? m_projectPath.c_str() : "");
    }
    errno = 0;
    std::string failed;
    int reason = 0;
    // App.Ini is read at the start without a word, so a pipe or a device in
    // its place (refused with EINVAL) is said here, by what it is.
    std::string what;
    if (!m_folders.appIni.empty()
        && !ini::WriteString(m_folders.appIni, "GENERAL", "ProjectDir",
                             paths::ToSetting(m_folders.project))) {
        failed = m_folders.appIni;
        reason = errno != 0 ? errno : EIO;
        // The settings engine also refuses a file above its size limit.
        if (reason == EINVAL)
            what = files::NotAFile(failed);
        if (reason == EINVAL && what.empty())
            what = ini::SizeReason(failed);
    }
    errno = 0;
    bool saidAtStart = false;
    if (readable && !batch.Commit() && failed.empty()) {
        failed = m_settings->GetMainIniPath();
        reason = errno != 0 ? errno : EIO;
        // The main settings file the start found damaged (refused with
        // EINVAL) was said then; only the disk's refusal is new here.
        saidAtStart = reason == EINVAL;
    }
    // What the next start would miss is said, once, before the program goes.
    if (!failed.empty() && !saidAtStart) {
        std::string text = m_settings->GetText("ApplicationErrors", "SettingsNotSaved");
        const std::string why = what.empty() ? std::string(std::strerror(reason)) : what;
        for (const std::string &part : {paths::ForMessage(failed), why})
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, part);
        platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
    }
}

void CKestraneApp::WireCommands(platform::ui::CommandRouter &router)
{
    using platform::ui::CommandState;
    router.setCheckable(cmd::ID_OPTIONS_STARTUP_PROJ);
    router.setHandler(cmd::ID_OPTIONS_STARTUP_PROJ,
                      [this] { m_reloadAtStart = m_reloadAtStart ? 0 : 1; });
    router.setUpdate(cmd::ID_OPTIONS_STARTUP_PROJ,
                     [this](CommandState &s) { s.checked = m_reloadAtStart != 0; });
    router.setHandler(cmd::ID_APP_ABOUT, [this] { ShowAbout(); });

    WireProjectCommands(router);
    // Printing needs its window; the positions and cell windows arrive with
    // their subsystems.
    const auto needsWindow = [](CommandState &s) { s.enabled = false; };
    router.setHandler(cmd::ID_FILE_PRINT_PROG, [this] {
        if (CProgramFrame *program =
                m_programServices ? m_programServices->MainProgramFrame() : nullptr) {
            // Closing the main window waits while a view prints.
            if (m_frame)
                m_frame->SetPrinting(true);
            program->PrintProgram();
            if (m_frame)
                m_frame->SetPrinting(false);
        }
    });
    router.setUpdate(cmd::ID_FILE_PRINT_PROG, [this](CommandState &s) {
        s.enabled = m_programServices && m_programServices->MainProgramFrame();
    });
    const std::pair<int, const char *> print[] = {
        {cmd::ID_FILE_PRINT_POSIT, "CKestraneApp::OnFilePrintPosit"},
        {cmd::ID_FILE_PRINT_IMAGE, "CKestraneApp::OnFilePrintImage"},
        {cmd::ID_FILE_PRINT_PREVIEW, "CKestraneApp::OnFilePrintPreview"}};
    for (const auto &[id, handler] : print) {
        router.setHandler(id, [handler = handler] { CMainFrame::ShowTodo(handler); });
        router.setUpdate(id, needsWindow);
    }
}

void CKestraneApp::ShowAbout()
{
    QDialog about(m_frame.get());
    about.setWindowTitle(QStringLiteral("About"));
    auto *layout = new QVBoxLayout(&about);
    layout->setSpacing(8);
    layout->setContentsMargins(24, 20, 24, 16);
    const auto line = [&](const QString &text, bool bold = false) {
        auto *label = new QLabel(text, &about);
        label->setAlignment(Qt::AlignCenter);
        if (bold) {
            QFont font = label->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.3);
            label->setFont(font);
        }
        layout->addWidget(label);
        return label;
    };
    auto *icon = new QLabel(&about);
    icon->setPixmap(QPixmap::fromImage(
        CMainFrame::BackgroundBitmap(202).scaledToWidth(160, Qt::SmoothTransformation)));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    line(QString::fromLatin1(kApplicationName), true);
    const std::string version = GetModuleVersionText();
    line(version.empty() ? QStringLiteral("Unknown Version!")
                         : QStringLiteral("Version ") + QString::fromStdString(version));
    line(QStringLiteral("Copyright \u00A9 Halvornex. All rights reserved."));
    line(QStringLiteral("Robot work-cell programming and operation."));
    // The link line's own text is the address it opens.
    auto *link = new CStaticLink({}, false, &about);
    link->setText(QStringLiteral("www.halvornex.example"));
    link->setAlignment(Qt::AlignCenter);
    layout->addWidget(link);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    about.exec();
}

int CKestraneApp::ExitInstance()
{
    platform::OnTerminationRequest({});
    if (m_keyFilter && qApp)
        qApp->removeEventFilter(m_keyFilter.get());
    m_keyFilter.reset();
    m_frame.reset();
    m_script.reset();
    if (m_xtraDrive)
        Neighbours().releaseXtraDrive();
    m_xtraDrive = false;
    // After the frame, whose program windows use them to the end.
    m_programServices.reset();
    m_programHost.reset();
    if (m_instanceServer)
        m_instanceServer->close();
    m_instanceServer.reset();
    m_log.Close();
    if (g_iniService == m_settings.get())
        g_iniService = nullptr;
    m_settings.reset();
    Neighbours().releaseKrcLink();
    sim3d::FinishSceneProgramsWarmUp();
    return m_exitCode;
}

int CKestraneApp::LogMessage(int level, const char *text)
{
    m_log.Printf(level, "%s\n", text ? text : "");
    return 1;
}
