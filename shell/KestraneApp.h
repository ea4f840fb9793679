#pragma once
// The main program's application object: settings, folders, log, command
// line and the single-instance rule.
#include "shell/CommandLine.h"
#include "shell/LogWriter.h"
#include "shell/common/FolderUtils.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>

class INIFileService;
class QMainWindow;
namespace instance { class InstanceServer; }

class CKestraneApp
{
public:
    CKestraneApp();
    ~CKestraneApp();

    // Start-up; false ends the program with ExitCode().
    bool InitInstance(int argc, char** argv);
    int ExitInstance();
    int ExitCode() const { return m_exitCode; }

    int LogMessage(int level, const char* text);

    const CMyCommandLineInfo& CommandLine() const { return m_cmdInfo; }
    const DataFolders& Folders() const { return m_folders; }
    LogWriter& Log() { return m_log; }
    instance::InstanceServer* InstanceChannel() const { return m_instanceServer.get(); }

    static constexpr const char* kApplicationName = "Tavmoren V10";

private:
    void OpenLog();
    QByteArray OnInstanceFrame(uint32_t code, const QByteArray& data);

    CMyCommandLineInfo m_cmdInfo;
    DataFolders m_folders;
    LogWriter m_log;
    std::unique_ptr<INIFileService> m_settings;
    std::unique_ptr<instance::InstanceServer> m_instanceServer;
    std::unique_ptr<QMainWindow> m_mainWindow;
    int m_exitCode = 0;
};

extern CKestraneApp* theApp;
