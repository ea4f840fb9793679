#include "shell/StationServices.h"

#include "network/StationDriver.h"
#include "network/StationHost.h"
#include "network/StationWindow.h"
#include "platform/core/Cp1252.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/script/ScriptHost.h"
#include "programs/CellManagerLink.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/TaskManager.h"
#include "programs/VariableStore.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/AppMessages.h"
#include "services/INIFileService.h"
#include "shell/CimSettings.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <cstdio>

#include <memory>


namespace {

// The folder the program was started in (the cell manager starts the driver
// there; start-up moves the current folder elsewhere later), without the
// separator the application object adds.
std::string LaunchFolder()
{
    std::string folder = theApp->StartFolder();
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

constexpr int16_t kRunSingleLine = 3;
constexpr int16_t kRunOneCycle = 5;
constexpr int16_t kSetSubroutine = 51;

CProgramView *MainView()
{
    ProgramServices *programs = theApp ? theApp->Programs() : nullptr;
    CProgramFrame *main = programs ? programs->MainProgramFrame() : nullptr;
    return main ? main->View() : nullptr;
}

// The task window taken by the generated run of that name, running, held or
// stopped; with running set, only while it runs.
CProgramView *TaskWindow(const std::string &name, bool running = false)
{
    ProgramServices *programs = theApp ? theApp->Programs() : nullptr;
    if (!programs)
        return nullptr;
    const QString title = platform::FromCp1252(name);
    for (const CTaskManager::Task &task : programs->TaskManager().Tasks()) {
        auto *view = dynamic_cast<CProgramView *>(task.view);
        if (view && task.running && (!running || view->IsRunning())
            && view->Frame().windowTitle() == title)
            return view;
    }
    return nullptr;
}
CProgramView *RunningTaskWindow(const std::string &name) { return TaskWindow(name, true); }

class ShellStationHost final : public StationHost, public CellManagerLink
{
public:
    ShellStationHost()
    {
        const CMyCommandLineInfo &cmd = theApp->CommandLine();
        const std::string folder = LaunchFolder();
        m_startFolder = folder;
        AppendBackslash(m_startFolder);
        QDir::setCurrent(QString::fromStdString(folder));
        // The settings file is named relative to the start-up folder (the
        // current one), unless the switch names a folder of its own.
        m_cim.Open(cmd.m_strCimSettings, true);
        m_settingsPath = m_cim.BoundPath();
        m_mapIni = m_startFolder + "..\\SETUP\\MAP.INI";
        m_mode = theApp->StationSubMode();
        for (int i = 0; i < 10; ++i)
            m_table[i] = theApp->StationIds()[i];
    }

    StationDriver *driver = nullptr;

    // StationHost
    bool HasProgramWindow() const override { return MainView() != nullptr; }
    bool HasProgramView() const override { return MainView() != nullptr; }
    bool IsProgramStopped() const override
    {
        const CProgramView *view = MainView();
        return view && view->RunMode() == CProgramView::kStopped;
    }
    bool HasActiveSubroutine(const std::string &name) const override
    {
        const CProgramView *view = MainView();
        if (!view)
            return false;
        for (const ProgramLine &line : view->Lines())
            if (line.active && line.code == kSetSubroutine && line.Parameter(0) == name)
                return true;
        return false;
    }
    bool RunBlockAtTop(const ProgramLineList &block) override
    {
        CProgramView *view = MainView();
        if (!view)
            return false;
        view->RemoveMarkedBlock();
        ProgramLineList &lines = view->Lines();
        lines.insert(lines.begin(), block.begin(), block.end());
        int offending = 0;
        if (!view->CheckSubroutineStructure(&offending)) {
            view->RemoveMarkedBlock();
            return false;
        }
        view->OnUpdate();
        if (CMainFrame *frame = theApp->MainFrame())
            if (QWidget *host = frame->ArrangedHost(&view->Frame()))
                host->activateWindow();
        view->SetCurrentLine(0);
        view->RunCurrentLine(kRunOneCycle);
        WatchRun(view);
        return true;
    }
    bool SendRunRequest(const std::string &name, const ProgramLineList &block) override
    {
        CProgramView *view = MainView();
        CMainFrame *frame = theApp->MainFrame();
        if (!view || !frame)
            return false;
        ProgramRunRequest request;
        request.name = name;
        request.lines = block;
        ProgramLineList program = view->Lines();
        view->RemoveMarkedBlock(&program);
        request.lines.insert(request.lines.end(), program.begin(), program.end());
        int offending = 0;
        if (!view->CheckSubroutineStructure(request.lines, &offending))
            return false;
        frame->SendRunRequest(kRunOneCycle, request);
        // The task window it went to, or none when it did not start.
        CProgramView *task = RunningTaskWindow(name);
        if (!task || !task->IsRunning())
            return false;
        WatchRun(task);
        return true;
    }
    bool IsTaskRunGoing() const override
    {
        // The same view running a later run (the user's Run) is not the task's.
        return m_taskView && m_taskView->IsRunning() && m_taskView->RunToken() == m_taskRunToken;
    }
    bool IsTaskRunHeld() const override
    {
        if (!m_taskView || m_taskView->IsRunning())
            return false;
        const int line = m_taskView->GetCurrentLine();
        return line >= 0 && line < int(m_taskView->Lines().size());
    }
    bool HasTaskRunFailed() const override
    {
        return m_taskView && m_taskView->FailedRunToken() == m_taskRunToken;
    }
    uint32_t ProgramFailedRunToken() const override
    {
        const CProgramView *view = MainView();
        return view ? view->FailedRunToken() : 0;
    }
    bool TakeContinuedTaskRun() override
    {
        if (!m_taskView || !m_taskView->IsRunning())
            return false;
        m_taskRunToken = m_taskView->RunToken();
        return true;
    }
    int TaskRunLine() const override { return m_taskView ? m_taskView->GetCurrentLine() : -1; }
    bool ContinueHeldTaskWindow(bool singleLine) override
    {
        // The main program's view goes on by the frame's own start.
        CProgramView *view = m_taskView;
        if (!view || view == MainView())
            return false;
        // The frame's Continue takes the tasks its Pause stopped on first.
        if (view->IsRunning())
            return true;
        if (!IsTaskRunHeld())
            return false;
        // Its own mode, not the start's: a continuous run would run the
        // task's lines again and again.
        view->RunCurrentLine(singleLine ? kRunSingleLine : kRunOneCycle);
        return view->IsRunning();
    }
    bool ScriptCallUnderWay() const override { return platform::ScriptCallUnderWay(); }
    bool IsStopRunGoing() const override
    {
        // Waiting for the stopped line's script call to return, it is as
        // good as going: nothing of the manager's starts before it.
        const CMainFrame *frame = theApp->MainFrame();
        return RunningTaskWindow("ON_STOP") != nullptr || (frame && frame->OnStopWaits());
    }
    bool IsStopRunHeld() const override
    {
        const CProgramView *view = TaskWindow("ON_STOP");
        if (!view || view->IsRunning())
            return false;
        const int line = view->GetCurrentLine();
        return line >= 0 && line < int(view->Lines().size());
    }
    bool RunSubroutineAsRequest(const std::string &name) override
    {
        CMainFrame *frame = theApp->MainFrame();
        if (!frame || frame->RunSubroutine(name) != 1)
            return false;
        if (CProgramView *task = RunningTaskWindow(name))
            WatchRun(task);
        else
            m_taskView = nullptr; // ended at once
        return true;
    }
    bool IsVariableName(const std::string &name) const override
    {
        return VariableStore::IsValidName(name) == 1;
    }
    void SetVariable(const std::string &name, int32_t value) override
    {
        if (ProgramServices *programs = theApp->Programs()) {
            std::string copy = name;
            programs->Variables().Set(copy, value);
        }
    }
    void Beep() override { QApplication::beep(); }
    void StopPrograms() override
    {
        if (CMainFrame *frame = theApp->MainFrame())
            frame->OnStop();
    }
    bool IsShuttingDown() const override
    {
        // From the session's end on: it stops the runs before its close
        // comes, and the close, not that stop, is why they ended.
        const CMainFrame *frame = theApp->MainFrame();
        return !frame || frame->IsClosing() || frame->IsEndingSession();
    }
    int StationMode() const override { return m_mode; }
    void SetStationMode(int mode) override { m_mode = mode; }
    const int32_t *StationTable() const override { return m_table; }
    std::string StartFolder() const override { return m_startFolder; }
    std::string SettingsPath() const override { return m_settingsPath; }
    std::string MapIniPath() const override { return m_mapIni; }
    std::string ProfilePath() const override { return CMainFrame::GetAppIniPath(); }
    std::string ReadCimSetting(const char *section, const char *key,
                               const char *defaultValue) const override
    {
        char text[260] = {};
        m_cim.ReadString(section, key, defaultValue, text, sizeof text, m_settingsPath);
        return text;
    }

    // CellManagerLink
    bool CanReportToManager() const override { return driver && driver->CanReportToManager(); }
    bool AwaitsEndOf(int32_t task) const override { return driver && driver->AwaitsEndOf(task); }
    void Send(int message, const std::string &text) override
    {
        if (driver)
            driver->OnReport(message, text);
    }

private:
    void WatchRun(CProgramView *view)
    {
        m_taskView = view;
        m_taskRunToken = view->RunToken();
    }

    QPointer<CProgramView> m_taskView;
    uint32_t m_taskRunToken = 0;
    std::string m_startFolder, m_settingsPath, m_mapIni;
    CimIniFile m_cim;
    int m_mode = 0;
    int32_t m_table[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

std::unique_ptr<ShellStationHost> g_host;

// The cell manager's bar of the main frame: the station's folder and address.
void FillCellManagerBar(QWidget *frame, const std::string &startFolder, const CmTie *link)
{
    auto *dock = frame ? frame->findChild<QDockWidget *>(QStringLiteral("342")) : nullptr;
    if (!dock)
        return;
    auto *bar = new QWidget(dock);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    const auto label = [bar, row](int id, const std::string &text, Qt::Alignment align) {
        auto *l = new QLabel(platform::FromCp1252(text), bar);
        l->setObjectName(QString::number(id));
        l->setAlignment(align | Qt::AlignVCenter);
        row->addWidget(l, id == 1434 ? 3 : 1);
    };
    const std::string path = g_iniService ? g_iniService->GetText("DialogBars", "PlexornPath") : "";
    const std::string ip = g_iniService ? g_iniService->GetText("DialogBars", "IPaddress") : "";
    label(1432, path, Qt::AlignLeft);
    // The folder as the user knows it, without the separator kept for joining names.
    std::string folder = startFolder;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    label(1434, folder, Qt::AlignLeft);
    label(1433, ip, Qt::AlignHCenter);
    label(1435, link ? link->OwnAddress() : std::string(), Qt::AlignHCenter);
    dock->setWidget(bar);
}

} // namespace

QWidget *OpenStationDocument(QWidget *frame)
{
    if (!theApp || !theApp->IsStationDriverMode() || g_host)
        return nullptr;
    g_host = std::make_unique<ShellStationHost>();
    auto *driver = new StationDriver(*g_host, frame);
    g_host->driver = driver;
    // Stop and Pause reach the station before they act, so that no waiting
    // task starts when the run stops. A Stop is the operator's (F9, the
    // ribbon) or a program's that failed (a missing subroutine). A start
    // reaches it before it acts too: where it begins tells whether it goes
    // on inside a stopped task's lines.
    if (auto *main = dynamic_cast<CMainFrame *>(frame)) {
        QObject::connect(&main->Router(), &platform::ui::CommandRouter::aboutToExecute, driver,
                         [driver](int id) {
                             if (id == cmd::IDM_STOP)
                                 driver->OnStopRuns("the station was stopped");
                             else if (id == cmd::IDM_CONTROL_OFF)
                                 driver->OnStopRuns("the control was switched off");
                             else if (id == cmd::IDM_PAUSE)
                                 driver->OnOperatorPause();
                             else if (id == cmd::IDM_RUN_SINGLE_LINE
                                      || id == cmd::IDM_RUN_SINGLE_CYCLE
                                      || id == cmd::IDM_RUN_CONTINUOUSLY)
                                 driver->OnOperatorStarting();
                         });
        // The operator's start, once the frame has started what it starts.
        QObject::connect(&main->Router(), &platform::ui::CommandRouter::executed, driver,
                         [driver](int id) {
                             if (id == cmd::IDM_RUN_SINGLE_LINE || id == cmd::IDM_RUN_SINGLE_CYCLE
                                 || id == cmd::IDM_RUN_CONTINUOUSLY)
                                 driver->OnOperatorStart(id == cmd::IDM_RUN_SINGLE_LINE);
                         });
    }
    SetCellManagerLink(g_host.get());
    driver->InitStation();
    FillCellManagerBar(frame, theApp->StartFolder(), driver->Link());
    // A later station driver (a new application object) gets a host of its own.
    QObject::connect(driver, &QObject::destroyed, [] {
        SetCellManagerLink(nullptr);
        g_host.reset();
    });
    const std::string cimDataDir = g_host->ReadCimSetting("General", "CimDataDir", "");
    auto *window = new StationWindow(*driver, cimDataDir);
    if (auto *client = frame ? frame->findChild<QMdiArea *>() : nullptr) {
        QMdiSubWindow *host = client->addSubWindow(window);
        host->resize(640, 420);
    }
    QObject::connect(driver, &StationDriver::closeAllowed, window, [window] {
        // The window goes with its driver; programs no longer find it.
        SetCellManagerLink(nullptr);
        if (QWidget *host = window->parentWidget())
            host->close();
    });
    QObject::connect(window, &QObject::destroyed, [] { SetCellManagerLink(nullptr); });
    return window;
}

void LoadStationSetup()
{
    if (StationDriver *driver = StationDriver::Instance())
        driver->LoadSetup();
}

int CurrentStationMode()
{
    const StationDriver *driver = StationDriver::Instance();
    return driver ? driver->StationMode() : -1;
}

bool StartStationSession()
{
    StationDriver *driver = StationDriver::Instance();
    if (!driver)
        return false;
    driver->OnStartNewSession();
    return true;
}

void StopStationRuns(const std::string &reason)
{
    if (StationDriver *driver = StationDriver::Instance())
        driver->OnStopRuns(reason);
}

bool ForwardErrorToStation(const std::string &text, int code, int line)
{
    StationDriver *driver = StationDriver::Instance();
    if (!driver)
        return false;
    driver->SetPendingError(text);
    char report[64];
    std::snprintf(report, sizeof report, "%ld %d 1 %d", long(driver->RunningTaskId()),
                  code, line);
    driver->OnReport(cell::kError, report);
    return true;
}
