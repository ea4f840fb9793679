#include "shell/KestraneApp.h"

#include "shell/AppBoxes.h"
#include "shell/INIFileService.h"
#include "shell/SingleInstance.h"

#include <QDir>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <string>

CKestraneApp* theApp = nullptr;

CKestraneApp::CKestraneApp()
{
    theApp = this;
}

CKestraneApp::~CKestraneApp()
{
    ExitInstance();
    if (theApp == this)
        theApp = nullptr;
}

bool CKestraneApp::InitInstance(int argc, char** argv)
{
    ParseCommandLine(m_cmdInfo, argc, argv);

    if (!SetUpDataFolders(m_folders)) {
        m_exitCode = 1;
        return false;
    }

    m_settings = std::make_unique<INIFileService>(m_cmdInfo.m_strFileName.c_str(),
                                                  m_folders.data.c_str());
    if (!m_settings->IsValid()) {
        // A fatal configuration error must not look like success to a launcher.
        AppMessageBox(m_settings->FatalMessage(), kApplicationName, BoxIcon::Stop);
        m_settings.reset();
        m_exitCode = 1;
        return false;
    }
    g_iniService = m_settings.get();

    OpenLog();
    std::string commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine += std::string(i ? " " : "") + argv[i];
    m_log.Printf(1, "Command line: %s", commandLine.c_str());
    m_log.Printf(1, "Current directory: %s", QDir::currentPath().toLocal8Bit().constData());

    if (instance::FindOtherInstance() == 0) {
        if (m_cmdInfo.HasSwitches())
            instance::ForwardToRunningInstance(m_cmdInfo);
        return false;
    }
    m_instanceServer = std::make_unique<instance::InstanceServer>();
    m_instanceServer->setReceiver([this](uint32_t code, const QByteArray& data) {
        return OnInstanceFrame(code, data);
    });
    if (!m_instanceServer->listen())
        LogMessage(0, m_instanceServer->errorString().toLocal8Bit().constData());

    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setWindowTitle(QString::fromStdString(m_settings->GetCaption()));
    m_mainWindow->resize(1280, 800);
    m_mainWindow->show();
    return true;
}

void CKestraneApp::OpenLog()
{
    const MainIniSettings& s = m_settings->Settings();
    const std::string path = m_folders.documents + s.logFile;
    int32_t fileFlags = LogWriter::kFilePath;
    if (s.logShow)
        fileFlags |= LogWriter::kDebuggerOutput;
    int32_t lineFlags = 0;
    if (s.logCounter)
        lineFlags |= LogWriter::kCounter;
    if (s.logTimeStamp)
        lineFlags |= LogWriter::kWallClock;
    m_log.Open(path.c_str(), fileFlags, lineFlags, s.logLevel);
}

int CKestraneApp::ExitInstance()
{
    m_mainWindow.reset();
    if (m_instanceServer)
        m_instanceServer->close();
    m_instanceServer.reset();
    m_log.Close();
    g_iniService = nullptr;
    m_settings.reset();
    return m_exitCode;
}

QByteArray CKestraneApp::OnInstanceFrame(uint32_t code, const QByteArray& data)
{
    // Until the main frame takes these over, the application answers the
    // requests that concern the whole program.
    if (code == instance::ChannelClose) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    } else if (code == instance::ChannelBringForward && m_mainWindow) {
        m_mainWindow->showNormal();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    } else {
        m_log.Printf(1, "Forwarded request %u (%d bytes)", code, static_cast<int>(data.size()));
    }
    return {};
}

int CKestraneApp::LogMessage(int level, const char* text)
{
    m_log.Printf(level, "%s\n", text ? text : "");
    return 1;
}
