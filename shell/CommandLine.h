#pragma once
// The main program's command line: "kestrane [INI base name] [switches]".
// A switch starts with "/" or "-"; its first letter selects it, the letters
// after that are ignored, and its value follows the separator after them
// ("/L:C:\P\A.WS", "/L=a.WS", "/Simulation"). An unknown letter is ignored.
// An argument that names an existing file or folder, or a path such as
// "/home/u/KSTR2.INI", is a plain argument.
#include <cstdint>
#include <string>
#include <vector>

// Keeps what every command line has: the first plain argument.
class CommandLineInfo
{
public:
    virtual ~CommandLineInfo() = default;

    // One argument; flags arrive without their "/" or "-".
    virtual void ParseParam(const char *param, bool isFlag, bool isLast);

    std::string m_strFileName; // base name of the main INI file
};

class CMyCommandLineInfo : public CommandLineInfo
{
public:
    void ParseParam(const char *param, bool isFlag, bool isLast) override;

    // True when anything was asked of the program beyond starting it.
    bool HasSwitches() const;
    // A relative project path means the caller's folder: the program makes
    // its own folder current, and a running instance has another.
    void MakeProjectPathAbsolute(const std::string &callerFolder);

    int32_t m_nStationDriver = 0;   // set by start-up, never by a switch
    int32_t m_nNewProjectLevel = 0; // 0 none, 1 NEW1, 2 NEW2, 3 NEW or NEWP

    int32_t m_bOnLine = 0;     // O
    int32_t m_bSimulation = 0; // S
    int32_t m_bLoad = 0;       // L
    int32_t m_bHome = 0;       // H
    int32_t m_bRun = 0;        // R
    int32_t m_bStop = 0;       // B
    int32_t m_bTopMostOn = 0;  // T
    int32_t m_bTopMostOff = 0; // U
    int32_t m_bMinimize = 0;   // M
    int32_t m_bRestore = 0;    // E
    int32_t m_bClose = 0;      // C alone
    int32_t m_bRobotType = 0;  // A
    int32_t m_bFile = 0;       // F with a file
    int32_t m_bProjectDir = 0; // D

    std::string m_strRobotType;      // A
    std::string m_strProjectDir;     // D
    std::string m_strFile;           // F
    std::string m_strProject;        // L or R
    std::string m_strCimSettings;    // I: cell manager settings file
    std::string m_strStationWindows; // N: comma-separated window identifiers

    int32_t m_bCimOnline = 0;
    int32_t m_bCimSimulAuto = 0;
    int32_t m_bCimSimulManual = 0;
    int32_t m_bCimStandalone = 0;
    int32_t m_bCimStandaloneOnly = 0;

    int32_t m_bPlacement = 0; // P with all four numbers
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;

private:
    void ParseFlag(std::string text);
};

// The system type that the A switch's robot type stands for; an unknown
// type gives 4, which matches no configured system.
int32_t RobotTypeToSystemType(const std::string &robotType);

// True when the argument starts with "/" or "-" and is no path.
bool IsSwitchArgument(const std::string &argument);

// Hands every argument after the program name to info.ParseParam. The texts
// are Windows-1252, like every text inside the system.
void ParseCommandLine(CommandLineInfo &info, const std::vector<std::string> &arguments);
// The same for main()'s arguments, which arrive in the locale's encoding.
void ParseCommandLine(CommandLineInfo &info, int argc, char **argv);
