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
        std::function<QWidget *(const std::string &path)> openDocument;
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
    QWidget *OpenProgramDocument(const std::string &path);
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

    // Projects.
    bool IsProjectOpen() const { return m_projectOpen; }
    void SetProjectOpen(bool open, const std::string &path = {});
    const std::string &ProjectPath() const { return m_projectPath; }
    // Reload the last project at the next start; written back at close.
    int ReloadAtStart() const { return m_reloadAtStart; }
    void SetReloadAtStart(int reload) { m_reloadAtStart = reload ? 1 : 0; }
    const std::string &LastProject() const { return m_lastProject; }
    virtual void OpenProject(const std::string &path);
    // The first initialisation of the controller has not ended yet: the
    // command line's start-up actions are still to come.
    bool IsFirstInitialisation() const { return m_firstInitialisation; }
    void SetFirstInitialisation(bool first) { m_firstInitialisation = first; }
    // A project of another robot type waits for the re-initialisation.
    void SetPendingProject(const std::string &path) { m_pendingProject = path; }
    std::string TakePendingProject() { return std::exchange(m_pendingProject, {}); }
    virtual void OnNewProject();
    virtual void ResetProject();

    // The frame's share of the application.
    void SetMainFrameReady(bool ready) { m_mainFrameReady = ready; }
    bool IsMainFrameReady() const { return m_mainFrameReady; }
    void WireCommands(platform::ui::CommandRouter &router);
    // Closing: reload choice, last project and project folder written back.
    void SaveStateOnClose();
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
    void ShowAbout();
    const DocTemplate *FindTemplate(const char *name) const;

    FrameDriver &m_driver;
    CMyCommandLineInfo m_cmdInfo;
    DataFolders m_folders;
    LogWriter m_log;
    std::unique_ptr<INIFileService> m_settings;
    std::unique_ptr<FrameProgramHost> m_programHost;
    std::unique_ptr<ProgramServices> m_programServices;
    std::unique_ptr<instance::InstanceServer> m_instanceServer;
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
    bool m_projectOpen = false;
    std::string m_projectPath;
    bool m_mainFrameReady = false;
    bool m_xtraDrive = false;
    int m_exitCode = 0;
    int m_untitledPrograms = 0;
    bool m_firstInitialisation = true;
    std::string m_pendingProject;
};

extern CKestraneApp *theApp;
