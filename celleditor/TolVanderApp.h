#pragma once
// The cell-setup program's application object: start-up, the command line
// that the main program starts it with, its folders and settings, the system
// type it works for, File New and File Open, and the message with which it
// hands a saved cell back to the main program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CTolVanderDoc;
namespace platform {
class ChannelServer;
}

// What the command line asks for: "NEW" or a ".3DC" file, "HWND<n>" and
// "SYSTEMTYPE<n>", in this order, each optional.
struct TolVanderCommandLine
{
    enum class Refusal { None, FileType, CannotOpen, TooLong };

    bool cellRequested = false;
    bool newCell = false;
    std::string cellPath; // as given, in its own letter case
    int64_t callerWindow = 0;
    int16_t systemType = 0;
    int16_t catalogueSystemType = 0;
    Refusal refusal = Refusal::None;
    std::string refusedArgument;
};

// The requested cell path must fit the program's path buffers.
constexpr size_t kMaxCellPath = 259; // [bytes]

// args without the program name.
TolVanderCommandLine ParseTolVanderCommandLine(const std::vector<std::string> &args);

// The copy-data record of the hand-back: "ONCLOSE " and the cell path.
std::string HandBackText(const std::string &cellPath);

class CTolVanderApp
{
public:
    CTolVanderApp();
    ~CTolVanderApp();

    // Start-up; false ends the program.
    bool InitInstance(const std::vector<std::string> &args);

    int CheckSystemType(const std::string &path);
    void OnFileNewCell();
    void OnFileOpenCell();
    void OnAppAbout();
    // Sends "ONCLOSE <path>" to the caller; false when there is no caller or
    // it is gone.
    bool HandBack(const std::string &cellPath);

    // The folder of a chosen or saved cell becomes the one offered next, also
    // in later runs.
    void RememberCellFolder(const std::string &path);

    // The four cells opened or saved last, newest first; kept in KSTR.INI
    // [Recent File List] File1 to File4 for later runs.
    static constexpr int kRecentFiles = 4;
    void ReadRecentFileList();
    void AddToRecentFileList(const std::string &path);
    // A settings file that cannot be written is told once per command of the
    // user's: each command starts here.
    void ForgetSettingsFailure() { m_settingsFailureShown = false; }
    const std::vector<std::string> &RecentFiles() const { return m_recentFiles; }
    // Opens entry i (0 the newest) after the save prompt; an entry that
    // cannot be opened leaves the list.
    void OpenRecentFile(int i, CTolVanderDoc &doc);

    CTolVanderDoc *Document() const { return m_doc.get(); }
    CMainFrame *MainFrame() const { return m_frame.get(); }
    std::string KstrIni() const { return m_dataFolder + "KSTR.INI"; }

    // Dialogs that tests answer in place of a user: the chosen path (empty =
    // cancelled), and the robot's system type (0 = cancelled).
    std::function<std::string(const std::string &startFolder)> openCellDialog;
    std::function<std::string(const std::string &startFolder, const std::string &name)>
        saveCellDialog;
    std::function<int16_t()> selectRobotDialog;

    const char *m_appName = "Tolvander V10";
    std::string m_folderName = "Tavmoren V10";
    int32_t m_allUsers = 0;
    std::string m_programFolder;
    std::string m_documentsFolder;
    std::string m_dataFolder;
    bool m_startUp = true;
    TolVanderCommandLine m_commandLine;
    int32_t m_simulLX5 = 0;
    int32_t m_simulAllRobots = 0;
    std::string m_windowClass;
    std::string m_helpFile;
    std::string m_lastCellFolder;

private:
    void writeRecentFileList();
    void settingsWritten(bool written);
    bool m_settingsFailureShown = false;
    std::vector<std::string> m_recentFiles;
    std::unique_ptr<CTolVanderDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    // Where the main program that started us asks us to come forward.
    std::unique_ptr<platform::ChannelServer> m_callerChannel;
    std::string m_callerChannelName; // the base it listens under
    void listenToCaller();
    // The channel is named after the cell open now: a Save As, Open or New
    // moves it, so that a main window finds the program by the file it edits.
    void followOpenCell();
    void bringForward();
};

// The one application object of the process, or null.
extern CTolVanderApp *theApp;
