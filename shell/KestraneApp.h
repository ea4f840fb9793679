#pragma once
// The main program's application object: folders, settings, log, command
// line and the single-instance rule, the first driver calls, the document
// templates, the main frame, and what shut-down releases.
#include "shell/CommandLine.h"
#include "shell/CimSettings.h"
#include "shell/LogWriter.h"
#include "platform/files/FolderUtils.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMainFrame;
class ProjectDriver;
struct HardwareSetupData;
class FrameDriver;
class FrameProgramHost;
class ProgramServices;
struct ProgramLine;
class INIFileService;
class QObject;
class QWidget;
namespace instance {
class InstanceServer;
}
namespace platform {
class ScriptControl;
}
namespace platform::ui {
class CommandRouter;
}

class CKestraneApp
{
public:
    // Station-driver sub-modes.
    enum StationMode {
        CimddOnline = 0,
        CimddSimulAuto = 1,
        CimddSimulManual = 2,
        CimddStandalone = 3,
        CimddStandaloneOnly = 4
    };

    // A registered document template: its resource id and document name.
    struct DocTemplate
    {
        int id = 0;
        std::string documentName;
        // Opens the file (an empty path: a new document) in a new window of
        // the main frame; null when it cannot. Empty until the subsystem of
        // the document is built.
        // keepWhatWasRead: a file read in part still gets its window, with
        // the lines read. afterFailure: what the box of a failed read adds.
        std::function<QWidget *(const std::string &path, bool keepWhatWasRead,
                                const std::string &afterFailure)>
            openDocument;
    };

    explicit CKestraneApp(FrameDriver *driver = nullptr);
    virtual ~CKestraneApp();

    // Start-up; false ends the program with ExitCode() (0 when a running
    // instance took over, else the fatal step's non-zero code).
    bool InitInstance(int argc, char **argv);
    bool InitInstance(const std::vector<std::string> &arguments);
    int ExitInstance();
    int ExitCode() const { return m_exitCode; }

    int LogMessage(int level, const char *text);

    const CMyCommandLineInfo &CommandLine() const { return m_cmdInfo; }
    CMyCommandLineInfo &MutableCommandLine() { return m_cmdInfo; }
    const DataFolders &Folders() const { return m_folders; }
    LogWriter &Log() { return m_log; }
    instance::InstanceServer *InstanceChannel() const { return m_instanceServer.get(); }
    CMainFrame *MainFrame() const { return m_frame.get(); }
    platform::ScriptControl *ScriptControl() const { return m_script.get(); }

    // The documents folder, which holds the Projects folder.
    const std::string &GetDataFolder() const { return m_folders.documents; }
    const std::string &GetUserParameterFolder() const { return m_folders.parameter; }
    const std::string &GetHelpPath() const { return m_helpPath; }

    bool IsStationDriverMode() const { return m_stationDriver; }
    int StationSubMode() const { return m_stationSubMode; }
    const int32_t *StationIds() const { return m_stationIds; }

    // (Re)defines the position vectors; null names give "LDRXA" and "LDRXB".
    int DefineVectors(const char *nameA, const char *nameB);

    const std::vector<DocTemplate> &Templates() const { return m_templates; }
    // A program window of the kind the program services hold next, through
    // the Program template.
    QWidget *OpenProgramDocument(const std::string &path, bool keepWhatWasRead = false,
                                 const std::string &afterFailure = {});
    const DocTemplate *GetProgramTemplate() const { return FindTemplate("Program"); }
    const DocTemplate *GetPosTemplate() const { return FindTemplate("Pos"); }
    const DocTemplate *Get3DTemplate() const { return FindTemplate("3D"); }
    const DocTemplate *GetChartsTemplate() const { return FindTemplate("Charts"); }
    const DocTemplate *GetCIMDDTemplate() const { return FindTemplate("CIMDD"); }

    // Robot programs: the command list and the command-dialog dispatcher.
    ProgramServices *Programs() const { return m_programServices.get(); }
    int BuildCommandList();
    int IsCommandRegistered(int code) const;
    void EditCommand(int16_t code, const ProgramLine *line);

    // Projects (the project commands live in ProjectCommands.cpp).
    enum ProjectState { NoProject = 0, NewProjectOpen = 1, ProjectFromFile = 2 };
    bool IsProjectOpen() const { return m_projectOpen != NoProject; }
    int ProjectOpenState() const { return m_projectOpen; }
    void SetProjectOpen(bool open, const std::string &path = {});
    // The open project's file; empty for none or a new, untitled project.
    const std::string &ProjectPath() const { return m_projectPath; }
    // Where the project dialogs start; the folder of the last chosen file.
    const std::string &ProjectFolder() const { return m_folders.project; }
    // Reload the last project at the next start; written back at close.
    int ReloadAtStart() const { return m_reloadAtStart; }
    void SetReloadAtStart(int reload) { m_reloadAtStart = reload ? 1 : 0; }
    const std::string &LastProject() const { return m_lastProject; }
    // 1 opened (or waiting for the driver's re-initialisation), 0 refused
    // or failed.
    virtual int OpenProject(const std::string &path);
    // OpenProject for a run that a second start asked for (/R:).
    int OpenProjectToRun(const std::string &path);
    // The main program's file could be read only in part: it is open for
    // repair, and a run asked for from the command line does not start it.
    bool ProgramReadInPart() const;
    // False when the user kept the open project (Cancel to the save question).
    virtual bool OnNewProject();
    virtual void ResetProject();
    void OnOpenProject();
    // 1 when the project was written; the modified flag is cleared only then.
    int SaveProject();
    int OnSaveProjectAs();
    void OnCloseProject();
    // The user closes the project's program window: false keeps the window
    // (the save question was cancelled, or the window was only hidden).
    bool OnCloseProgramWindow();
    // Opens the project's program again when its window is gone (it failed
    // to load); the window, or null when there is none to open.
    QWidget *ReopenProjectProgram();
    // Closes every document of the Program, Pos and 3D templates.
    void CloseProjectDocuments(int endSession);
    // A project of another robot type waits for the driver's set-up.
    bool HasPendingProject() const { return m_pendingProject; }
    const std::string &PendingProject() const { return m_pendingPath; }
    // Opens the waiting project; 0 when none waited or it failed.
    int OpenPendingProject();
    // The project part of the end of an initialisation (the command line's
    // load, run and new-project switches, the reload of the last project and
    // a waiting project). mode: the driver's mode. False: the end of the
    // initialisation stops here.
    bool RunStartUpActions(int16_t mode);
    bool IsFirstInitialisation() const { return m_firstInit; }
    // A start-up of the driver has ended (its project opened, its run
    // posted): what a second start handed over during the start follows.
    void StartUpEnded();
    // The recent-projects list, newest first (four entries at most).
    const std::vector<std::string> &RecentProjects() const { return m_recent; }
    void AddRecentProject(const std::string &path);
    void OnOpenRecentProject(int index);

    // The file dialogs of the project commands: save or open, title,
    // filter ("Text (*.WS)"), start folder; the chosen path or empty. Tests
    // give their own.
    using FileDialog = std::function<std::string(
        bool save, const std::string &title, const std::string &filter, const std::string &folder)>;
    void SetFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }
    std::string AskFile(bool save, const std::string &title, const std::string &filter);
    // The folder that was current when the program started, with a separator.
    const std::string &StartFolder() const { return m_startFolder; }
    // Re-initialises the driver with another robot type's set-up: the frame's
    // initialisation installs it; until then the request is only kept.
    using ReinitializeHook = std::function<void(int16_t mode, const HardwareSetupData &setup)>;
    void SetReinitializeHook(ReinitializeHook hook) { m_reinitialize = std::move(hook); }
    int ReinitializeRequests() const { return m_reinitRequests; }
    void SetProjectDriver(ProjectDriver *driver);

    // The frame's share of the application.
    void SetMainFrameReady(bool ready) { m_mainFrameReady = ready; }
    bool IsMainFrameReady() const { return m_mainFrameReady; }
    void WireCommands(platform::ui::CommandRouter &router);
    // Closing: start mode, reload choice, last project and project folder
    // written back (a mode of 0 leaves the start mode as it is).
    void SaveStateOnClose(int initMode);
    QWidget *StationWindow() const { return m_stationWindow; }
    // The first mode command by the command line and [GENERAL] InitMode.
    int FirstModeCommand() const;
    // Posts a key's command to the frame; false for keys the program ignores.
    bool OnKey(int qtKey);
    // The help request (F1): the help command of the variant.
    void WinHelp();

    static constexpr const char *kApplicationName = "Tavmoren V10";

private:
    bool Start(const std::vector<std::string> &arguments);
    bool Fail(int code);
    void OpenLog(const std::string &commandLine);
    static bool IsAnotherInstanceListening();
    void SetUpStationMode();
    void RegisterTemplates();
    bool CreateMainFrame();
    void ShowMainFrame();
    bool CreateScriptControl();
    // A frame of the instance channel: handed to the main frame once the
    // start has made it and posted its own first steps; until then held.
    QByteArray ReceiveChannelFrame(uint32_t code, const QByteArray &data);
    // A second start as a station: taken only as the station this program
    // runs as, in its mode; answered at once, held or not.
    QByteArray ReceiveStationStart(const QByteArray &data);
    // The frames held during the start, carried out in their order once
    // the driver's start-up has ended (this start's project open, its run
    // posted).
    void CarryOutHeldChannelFrames();
    // A Stop handed over during the start: what it uses up at once.
    void UseUpRunsHeldAtTheStart();
    void ShowAbout();
    void WireProjectCommands(platform::ui::CommandRouter &router);
    // Opens a project after the save question was answered (answer as
    // CMainFrame::AskSaveProjectAnswer gives it).
    void OpenAnsweredProject(const std::string &path, int answer, bool wasModified);
    void ReadRecentProjects();
    void WriteRecentProjects() const;
    ProjectDriver &ProjDriver() const;
    void ArrangedDelete(QWidget *window);
    const DocTemplate *FindTemplate(const char *name) const;

    FrameDriver &m_driver;
    CMyCommandLineInfo m_cmdInfo;
    DataFolders m_folders;
    LogWriter m_log;
    std::unique_ptr<INIFileService> m_settings;
    std::unique_ptr<FrameProgramHost> m_programHost;
    std::unique_ptr<ProgramServices> m_programServices;
    std::unique_ptr<instance::InstanceServer> m_instanceServer;
    // What second starts handed over while this start was under way (a box
    // of the start-up receives them in its loop), as code and data.
    std::vector<std::pair<uint32_t, QByteArray>> m_heldChannelFrames;
    bool m_startDone = false;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<platform::ScriptControl> m_script;
    std::unique_ptr<QObject> m_keyFilter;
    std::vector<DocTemplate> m_templates;
    std::string m_startFolder;
    std::string m_helpPath;
    bool m_stationDriver = false;
    int m_stationSubMode = CimddOnline;
    CimIniFile m_cim;
    std::string m_cimSettingsPath;
    std::string m_cimMapPath;
    int32_t m_stationIds[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    QWidget *m_stationWindow = nullptr;
    int32_t m_reloadAtStart = 0;
    std::string m_lastProject;
    int m_projectOpen = NoProject;
    std::string m_projectPath;
    bool m_pendingProject = false;
    bool m_openingToRun = false; // inside OpenProjectToRun
    std::string m_pendingPath;
    unsigned m_projectResets = 0; // counts ResetProject: was the project replaced?
    bool m_firstInit = true;
    std::vector<std::string> m_recent;
    FileDialog m_fileDialog;
    ReinitializeHook m_reinitialize;
    int m_reinitRequests = 0;
    ProjectDriver *m_projectDriver = nullptr;
    bool m_mainFrameReady = false;
    bool m_xtraDrive = false;
    int m_exitCode = 0;
    int m_untitledPrograms = 0;
};

extern CKestraneApp *theApp;
