#pragma once
// The main program's one settings and language-text service. It fixes the
// paths of the main INI file and of the language text files, reads the main
// INI file's settings once, and answers every caption and message lookup.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QWidget;
// Command texts
struct CommandDescriptor;
struct ProgramLine;

// Output command modes of [Kestrane_Command_Options].
enum OutputCommandMode : int32_t {
    kOutputImmediate = 0,
    kOutputBuffered = 1,
    kOutputBufferedOnWrite = 2,
};

// A dialog's control identifier and the key of its text; a table ends with id 0.
struct DialogTextEntry
{
    int id;
    const char *key;
};

// Settings of the main INI file, read once at construction.
struct MainIniSettings
{
    std::string ctrlType = "VTLK";
    int16_t advComm = 0;
    int32_t isHomed = 0;
    int32_t glinmark = 0;
    int16_t rEnable = 1;
    int16_t timeInit = 15;
    int16_t msgLines = 1000;
    int16_t historyFileLines = 6000;
    int16_t chartsDrawPeriod = 200;
    int16_t paramAccess = 0;
    int32_t usingHalvornexRobotController = 0;
    int32_t yaskawaControllerSupport = 0;
    int32_t krcSupport = 0;
    std::string krcIpAddress;
    int32_t krcIpPort = 0;
    int32_t fanucSupport = 0;
    std::string fanucIpAddress;
    int32_t fanucIpPort = 0;
    int32_t fanucAcknowledgeMaxTimeoutMs = 60000;
    int16_t xtraDriveNumberOfAxes = 0;
    int16_t xtraDriveComPortNumber = 0;
    int16_t xtraDrivePollingPeriodMs = 200;
    int16_t xtraDriveHomingProgramLabelNumber = 10;
    int16_t xtraDriveHomingMaxDurationSec = 60;
    int16_t xtraDriveNoConnectTimeoutCounter = 5;
    std::string recentProjects[4];
    int32_t logLevel = 0;
    std::string logFile;
    int32_t logCounter = 0;
    int32_t logTimeStamp = 0;
    int32_t logShow = 0;
    int32_t turnOnOutputMode = kOutputBufferedOnWrite;
    int32_t turnOffOutputMode = kOutputBufferedOnWrite;
};

class INIFileService
{
public:
    // Base name of the main INI file (the first plain command-line argument;
    // "KSTR" when empty) and the data folder (null: the program folder).
    // A missing main INI file or main language file leaves the service
    // invalid with FatalMessage() set; start-up reports it and ends.
    INIFileService(const char *baseName, const char *dataFolder);

    bool IsValid() const { return m_fatalMessage.empty(); }
    const std::string &FatalMessage() const { return m_fatalMessage; }

    // Language texts
    int GetText(const char *section, const char *key, char *out, size_t size) const;
    std::string GetText(const char *section, const char *key) const;
    int ReadText(const std::string &file, const char *section, const char *key, char *out,
                 size_t size) const;
    int SetDialogTexts(QWidget *dialog, const char *section, const DialogTextEntry *table) const;

    static int GetListField(const char *text, int n, char *out, size_t size, char separator);
    static int ReplacePlaceholder(char *out, size_t size, int *outPosition, const char *tmpl, int n,
                                  const char *value);

    int GetRobotIniFileName(int axis, char *out, size_t size) const;
    int SetRobotParameterFolder();
    std::string GetCaption() const { return "Tavmoren V10 for MHJF by Halvornex"; }

    int IsStartUpProject() const;
    void SetStartUpProject(int flag) const;
    void GetLastProject(char *out, size_t size) const;
    std::string GetLastProject() const;
    // An empty path records that no project is open.
    void SetLastProject(const char *path) const;
    int GetInitMode() const;
    void SetInitMode(int mode) const;
    int GetWeldingOutputVariable(char *out, size_t size) const;
    int FindCharacterProgram(const char *name, std::string &programPath,
                             std::string &pointsPath) const;

    // Paths
    const std::string &GetMainIniPath() const { return m_mainIni; }
    const std::string &GetLanguageFile() const { return m_languageFile; }
    const std::string &GetSecondLanguageFile() const { return m_secondLanguageFile; }
    const std::string &GetCellTextFile() const { return m_cellTextFile; }
    const std::string &GetParameterTextFile() const { return m_parameterTextFile; }
    const std::string &GetProgramFolder() const { return m_programFolder; }
    const std::string &GetRobotParameterFolder() const { return m_robotParameterFolder; }
    const std::string &GetCharacterProgramFolder() const { return m_charProgramFolder; }
    const std::string &GetLanguage() const { return m_language; }

    // Section names under which the service reads its keys.
    enum Section {
        kGeneral,
        kDigitalIoNames,
        kAnalogIoNames,
        kWriteCommand,
        kYaskawa,
        kKrc,
        kFanuc,
        kLog,
        kXtraDrive,
        kRecentProjects,
        kSectionCount
    };
    const char *SectionName(Section s) const { return m_sections[s].c_str(); }

    int16_t GetSystemType() const { return m_systemType; }
    void SetSystemType(int16_t type) { m_systemType = type; }
    int16_t GetVirtualCellFlag() const { return m_virtualCell; }
    void SetVirtualCellFlag(int16_t flag) { m_virtualCell = flag; }
    const std::string &GetApplicationName() const { return m_applicationName; }
    const std::string &GetErrorBoxTitle() const { return m_errorBoxTitle; }
    const std::string &GetRemarkBeginAutoCode() const { return m_remarkBeginAutoCode; }
    const std::string &GetRemarkEndAutoCode() const { return m_remarkEndAutoCode; }

    const MainIniSettings &Settings() const { return m_settings; }
    MainIniSettings &Settings() { return m_settings; }
    int IsYaskawaControllerSupported() const { return m_settings.yaskawaControllerSupport; }
    int IsKRCSupported() const { return m_settings.krcSupport; }
    int IsFanucSupported() const { return m_settings.fanucSupport; }
    int32_t GetTurnOnOutputMode() const { return m_settings.turnOnOutputMode; }
    int32_t GetTurnOffOutputMode() const { return m_settings.turnOffOutputMode; }

    static int32_t ParseOutputMode(const std::string &value);

    // Command texts
    // The registered command list that line texts are made from; owned by the
    // program side, which sets it once and clears it before freeing it.
    void SetCommandList(const std::vector<CommandDescriptor> *list) { m_commandList = list; }
    int IsCommandAllowed(char level, int32_t code, int32_t *allowed) const;
    int GetCommandTemplate(uint32_t stringId, const char *suffix, char *out, size_t size) const;
    int GetCommandLineText(const ProgramLine &line, char *out, size_t size) const;
    // evaluate: the running program's parameter evaluation; an empty function
    // (no program runs, no variables) gives no text.
    using ParameterEvaluator = std::function<int(const char *text, int32_t *value)>;
    int GetCommandLineTextEvaluated(const ProgramLine &line, char *out, size_t size,
                                    const ParameterEvaluator &evaluate) const;

private:
    void ReadSettings();

    std::string m_fatalMessage;
    std::string m_sections[kSectionCount];
    std::string m_mainIni;
    std::string m_languageFile;
    std::string m_secondLanguageFile;
    std::string m_cellTextFile;
    std::string m_parameterTextFile;
    std::string m_programFolder;
    std::string m_robotParameterFolder;
    std::string m_charProgramFolder;
    std::string m_language = "ENG";
    int16_t m_systemType = 100;
    int16_t m_virtualCell = 1;
    std::string m_applicationName = "Tavmoren V10";
    std::string m_errorBoxTitle;
    std::string m_remarkBeginAutoCode;
    std::string m_remarkEndAutoCode;
    MainIniSettings m_settings;
    // Command texts
    const std::vector<CommandDescriptor> *m_commandList = nullptr;
    // Command templates by string id and suffix: the interpreter looks one up
    // for every line it runs, and the language file does not change while
    // the program runs.
    mutable std::unordered_map<std::string, std::pair<int, std::string>> m_templates;
};

// The one instance, owned by the application object.
extern INIFileService *g_iniService;
