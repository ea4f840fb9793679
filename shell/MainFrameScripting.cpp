// The scripting and help commands: script files are made and edited in an
// outside text editor, the references open with the desktop's opener. Every
// program starts with an argument list, never through a shell, so a file
// name from a robot program cannot run anything else.
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/files/PathHelper.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Process.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <strings.h>

namespace {

// The text editor that the installation sets up, when the setting names none.
constexpr const char kDefaultEditor[] = "mousepad";
// What opens a document with the desktop's own choice of program.
constexpr const char kDesktopOpener[] = "xdg-open";

std::string MainIni()
{
    return g_iniService ? g_iniService->GetMainIniPath() : std::string();
}

std::string ScriptingSetting(const char *key, const char *fallback)
{
    const std::string ini = MainIni();
    std::string value = ini.empty() ? std::string(fallback)
                                    : ini::ReadString(ini, "Scripting", key, fallback);
    if (value.size() > 260)
        value.resize(260);
    return value;
}

// The Editor setting may carry arguments of its own; the file goes last, as
// one argument.
bool StartEditor(const std::string &file, const std::string &workingFolder)
{
    std::string editor = ScriptingSetting("Editor", kDefaultEditor);
    if (editor.find_first_not_of(" \t") == std::string::npos)
        editor = kDefaultEditor;
    QStringList words = QProcess::splitCommand(platform::FromCp1252(editor));
    if (words.isEmpty())
        words << QString::fromLatin1(kDefaultEditor);
    const QString program = words.takeFirst();
    if (!file.empty())
        words << paths::ToQt(file);
    int error = 0;
    if (platform::StartProcess(program, words, paths::ToQt(workingFolder), nullptr, &error))
        return true;
    CMainFrame::ShowLaunchFailure(error,
                                  editor + (file.empty() ? "" : " " + paths::ForMessage(file)));
    return false;
}

// A new, empty script file of the script language in folder, under the first
// free name: an existing script is never overwritten. Empty when none can be
// made.
std::string MakeNewScriptFile(const std::string &folder)
{
    const std::string language = ini::ReadString(MainIni(), "Scripting", "Language", "VBScript");
    const char *suffix = strcasecmp(language.c_str(), "JScript") == 0 ? "js" : "vbs";
    const QDir dir(paths::ToQt(folder));
    for (int n = 1; n < 10000; ++n) {
        QFile file(dir.filePath(QStringLiteral("Script%1.%2").arg(n).arg(QLatin1String(suffix))));
        if (file.exists())
            continue;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return paths::FromQt(file.fileName());
        if (file.error() != QFileDevice::OpenError || !dir.exists())
            break; // not a name already taken: the folder refuses
    }
    return {};
}

} // namespace

void CMainFrame::ShowLaunchFailure(int code, const std::string &commandLine)
{
    char text[1200];
    std::snprintf(text, sizeof text, "(%d)Error to launch %s", code, commandLine.c_str());
    platform::MessageBox(GetApplicationName(), text);
}

void CMainFrame::EditScriptFile(const std::string &path)
{
    StartEditor(path, std::string());
}

void CMainFrame::OnNewScript()
{
    const std::string workingFolder = theApp ? theApp->GetDataFolder() : std::string();
    // Made beside the open project, whose programs call it; without a saved
    // project where Open Script looks first. The folder an Open dialog
    // browsed last says nothing about the project at hand.
    std::string folder;
    if (theApp && theApp->IsProjectOpen() && !theApp->ProjectPath().empty())
        SplitPath(theApp->ProjectPath(), folder);
    if (folder.empty() && theApp)
        folder = theApp->Folders().project;
    const std::string target = folder.empty() ? workingFolder : folder;
    errno = 0;
    const std::string file = MakeNewScriptFile(target);
    if (file.empty()) {
        // The editor is not started on a file that is not there.
        ShowLaunchFailure(errno ? errno : EIO,
                          ScriptingSetting("Editor", kDefaultEditor) + " " + target);
        return;
    }
    StartEditor(file, workingFolder);
}

void CMainFrame::OnOpenScript()
{
    if (!theApp)
        return;
    const std::string language = ini::ReadString(MainIni(), "Scripting", "Language", "VBScript");
    const std::string files = LanguageText("Script", "ScriptFiles");
    const bool jscript = strcasecmp(language.c_str(), "JScript") == 0;
    const std::string filter = jscript ? files + " (*.js)"
                                       : files + " (*.vbs);;All files (*)";
    const std::string path = theApp->AskFile(false, LanguageText("Script", "OpenScript"), filter);
    if (path.empty())
        return;
    if (theApp->IsStationDriverMode())
        QDir::setCurrent(paths::ToQt(theApp->StartFolder()));
    EditScriptFile(path);
}

int CMainFrame::OpenAppFolderDocument(const std::string &name)
{
    const std::string folder = g_iniService ? g_iniService->GetProgramFolder() : std::string();
    // The name comes from the settings, Windows-1252 text.
    // Found without letter case, as every file of the program folder.
    const QString path = paths::ToQt(paths::FindExisting(
        paths::FromQt(QDir(paths::ToQt(folder)).filePath(platform::FromCp1252(name)))));
    if (!QFileInfo::exists(path))
        return 0;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? 1 : 0;
}

void CMainFrame::OnHelpScripting()
{
    const std::string helpFile = ScriptingSetting("HelpFile", "");
    if (helpFile.find_first_not_of(" \t") == std::string::npos) {
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationErrors", "ScriptHelpNotSet"));
        return;
    }
    if (OpenAppFolderDocument(helpFile))
        return;
    const std::string folder = g_iniService ? g_iniService->GetProgramFolder() : "";
    const QString path = QDir(paths::ToQt(folder)).filePath(platform::FromCp1252(helpFile));
    const QFileInfo file(path);
    int code = 0;
    std::string commandLine = paths::ForMessage(paths::FromQt(path));
    if (!file.exists())
        code = ENOENT;
    else if (file.isDir() || !file.isReadable())
        code = EACCES;
    else {
        // The file is there: the desktop's opener failed.
        commandLine = std::string(kDesktopOpener) + " " + commandLine;
        code = platform::ProgramStartError(QString::fromLatin1(kDesktopOpener));
        if (code == 0)
            code = EIO;
    }
    ShowLaunchFailure(code, commandLine);
}

void CMainFrame::OnHelpManual()
{
    constexpr const char *kManual = "TavMorenForMHJF.pdf";
    if (OpenAppFolderDocument(kManual))
        return;
    const std::string folder = g_iniService ? g_iniService->GetProgramFolder() : std::string();
    const std::string found = paths::FindExisting(paths::AddSlash(folder) + kManual);
    if (QFileInfo::exists(paths::ToQt(found))) {
        // The manual is there: the desktop could not open it.
        std::string text = LanguageText("ApplicationErrors", "ManualNotOpened");
        const std::string what =
            paths::ForMessage(found) + ": " + LanguageText("ApplicationErrors", "NoOpenerForFile");
        const size_t at = text.find("%s");
        text = at == std::string::npos ? text + " " + what : text.replace(at, 2, what);
        platform::MessageBox(GetApplicationName(), text, platform::BoxIcon::Stop);
        return;
    }
    // No manual is installed: say so rather than leave the command without answer.
    platform::MessageBox(GetApplicationName(),
                         std::string("No manual is installed: ") + kManual + " was not found in "
                             + (folder.empty() ? std::string("the program folder") : folder)
                             + ".",
                         platform::BoxIcon::Information);
}

void CMainFrame::WireScriptingCommands()
{
    auto &router = *m_router;
    router.setHandler(cmd::ID_NEW_SCRIPT, [this] { OnNewScript(); });
    router.setHandler(cmd::ID_OPEN_SCRIPT, [this] { OnOpenScript(); });
    router.setHandler(cmd::ID_HELP_SCRIPTING, [this] { OnHelpScripting(); });
    router.setHandler(cmd::ID_HELP_TAVMOREN, [this] { OnHelpManual(); });
    const auto notBusy = [this](platform::ui::CommandState &s) { s.enabled = !m_busy; };
    router.setUpdate(cmd::ID_NEW_SCRIPT, notBusy);
    router.setUpdate(cmd::ID_OPEN_SCRIPT, notBusy);
    // The main menu's items run the same operations as the ribbon's.
    router.setHandler(cmd::ID_FILE_NEW_SCRIPT_MENU, [this] { OnNewScript(); });
    router.setHandler(cmd::ID_FILE_OPEN_SCRIPT_MENU, [this] { OnOpenScript(); });
    router.setHandler(cmd::ID_HELP_SCRIPTING_MENU, [this] { OnHelpScripting(); });
    router.setUpdate(cmd::ID_FILE_NEW_SCRIPT_MENU, notBusy);
    router.setUpdate(cmd::ID_FILE_OPEN_SCRIPT_MENU, notBusy);
}
