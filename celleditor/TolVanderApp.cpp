#include "celleditor/TolVanderApp.h"

#include "celleditor/CellEditorState.h"
#include "celleditor/CellDialogs.h"
#include "celleditor/MainFrame.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderDoc.h"

#include "services/AppMessages.h"

#include "platform/ui/FileDialogSettings.h"
#include "platform/core/Cp1252.h"
#include "platform/core/LocalChannel.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/FileKind.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/SaveGuard.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/sim3d/CellFileKeys.h"
#include "platform/sim3d/view/GlDriverHold.h"
#include "platform/sim3d/view/OpenGlWarmUp.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <strings.h>

CTolVanderApp *theApp = nullptr;

namespace {

bool StartsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Leading decimal number of a text; 0 when there is none.
long long Number(const std::string &text) { return std::strtoll(text.c_str(), nullptr, 10); }

// The main program listens for its copy-data records on the user's channel of
// this desktop.
QString MainProgramChannel() { return platform::DesktopChannelName(QStringLiteral("Kestrane")); }

constexpr int kHandBackTimeoutMs = 5000; // [ms]

} // namespace

TolVanderCommandLine ParseTolVanderCommandLine(const std::vector<std::string> &args)
{
    TolVanderCommandLine c;
    if (!args.empty()) {
        const std::string &first = args[0];
        if (strcasecmp(first.c_str(), "NEW") == 0) {
            c.cellRequested = true;
            c.newCell = true;
        } else if (first.size() > kMaxCellPath) {
            // Longer than any path the program can keep: refused, never cut,
            // since a cut path would name some other file.
            c.refusal = TolVanderCommandLine::Refusal::TooLong;
            c.refusedArgument = first;
        } else if (first.size() < 4 || strcasecmp(first.c_str() + first.size() - 4, ".3DC") != 0) {
            c.refusal = TolVanderCommandLine::Refusal::FileType;
            c.refusedArgument = first;
        } else if (!paths::FileExists(first)) {
            c.refusal = TolVanderCommandLine::Refusal::CannotOpen;
            c.refusedArgument = first;
        } else {
            // The path keeps its letter case: on a file system that tells
            // cases apart, an upper-cased path names another file.
            c.cellRequested = true;
            c.cellPath = first;
        }
    }
    if (args.size() > 1 && StartsWith(args[1], "HWND"))
        c.callerWindow = Number(args[1].substr(4));
    if (args.size() > 2 && StartsWith(args[2], "SYSTEMTYPE")) {
        c.systemType = int16_t(Number(args[2].substr(10)));
        c.catalogueSystemType = c.systemType == 92 ? 91 : c.systemType;
    }
    return c;
}

std::string HandBackText(const std::string &cellPath) { return "ONCLOSE " + cellPath; }

CTolVanderApp::CTolVanderApp()
{
    theApp = this;
    openCellDialog = [title = std::string(m_appName)](const std::string &start) {
        platform::FileDialogAsk ask;
        ask.folder = paths::ToQt(start);
        ask.filters = QStringLiteral("3D Model Files (*.3dc)");
        ask.defaultSuffix = QStringLiteral("3dc");
        ask.ignoreCase = true;
        return platform::AskFileName(title, ask);
    };
    saveCellDialog = [title = std::string(m_appName)](const std::string &start,
                                                      const std::string &name) {
        platform::FileDialogAsk ask;
        ask.folder = paths::ToQt(start);
        ask.filters = QStringLiteral("Tavmoren files (*.3DC)");
        ask.defaultSuffix = QStringLiteral("3DC");
        ask.ignoreCase = true;
        ask.save = true;
        if (name != "*.3DC")
            ask.selectFile = paths::ToQt(name);
        return platform::AskFileName(title, ask);
    };
    selectRobotDialog = [this]() -> int16_t {
        CDlgSetupType dialog(m_simulLX5 != 0, m_simulAllRobots != 0);
        if (dialog.DoModal() != QDialog::Accepted)
            return 0;
        return int16_t(dialog.m_systemType);
    };
}

CTolVanderApp::~CTolVanderApp()
{
    m_callerChannel.reset();
    m_frame.reset();
    m_doc.reset();
    if (theApp == this)
        theApp = nullptr;
}

bool CTolVanderApp::InitInstance(const std::vector<std::string> &args)
{
    sim3d::WarmUpOpenGl(); // the 3D view's driver loads while the frame is built
    sim3d::HoldGlDriversAtExit();
    // Folders and settings.
    m_programFolder = GetProgramFolder();
    CProfile::SetProgramFolder(m_programFolder);
    if (!CProfile::CheckFiles())
        return false;
    m_allUsers = ini::ReadInt("General", "AllUsers", 0, m_programFolder + "Tavmoren.ini");
    if (m_allUsers) {
        if (CheckAllUsersData(m_folderName, true) == 0)
            return false;
    } else if (SetUpUserData(m_folderName, m_programFolder, false) == -1) {
        return false;
    }
    m_documentsFolder = GetDocumentsAppFolder(m_folderName, m_allUsers != 0);
    m_dataFolder = GetDataAppFolder(m_folderName, m_allUsers != 0);
    // Missing texts are logged with the user's own data: the program folder
    // and the all-users folder need not be writable for this user.
    CProfile::SetDataFolder(m_allUsers ? GetDataAppFolder(m_folderName, false) : m_dataFolder);
    // A save that a kill cut short: its cell goes back as it was (or forward,
    // when it was complete), and what it made on its way is removed.
    const files::Recovery recovery = files::RecoverCutSaves(m_dataFolder);
    if (const std::string text = recovery.Text("A save cut short cannot be undone: ");
        !text.empty())
        platform::MessageBox(m_appName, text,
                             recovery.failure.empty() ? platform::BoxIcon::Warning
                                                      : platform::BoxIcon::Stop);

    // Command line.
    m_commandLine = ParseTolVanderCommandLine(args);
    switch (m_commandLine.refusal) {
    case TolVanderCommandLine::Refusal::FileType: {
        // Upper-cased as letters, not as bytes: a path is the file system's
        // UTF-8, and its control characters are shown, not obeyed.
        const std::string upper =
            paths::FromQt(paths::ToQt(m_commandLine.refusedArgument).toUpper());
        platform::MessageBox(m_appName, "Error file type:" + paths::ForMessage(upper));
        break;
    }
    case TolVanderCommandLine::Refusal::CannotOpen: {
        // Something else in the cell's place is named, not left as a mystery.
        const std::string &cell = m_commandLine.refusedArgument;
        const std::string notAFile = files::NotAFile(paths::FindExisting(cell));
        platform::MessageBox(m_appName, "Can't open:" + paths::ForMessage(cell)
                                            + (notAFile.empty() ? "" : ": " + notAFile));
        break;
    }
    case TolVanderCommandLine::Refusal::TooLong: {
        CProfile profile;
        std::string text = profile.Text("ApplicationStrings", "CellPathTooLong");
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, paths::ForMessage(m_commandLine.refusedArgument));
        platform::MessageBox(m_appName, text);
        break;
    }
    case TolVanderCommandLine::Refusal::None:
        break;
    }

    // System type: from the command line, else from the settings.
    CellEditorState &state = AppState();
    state.systemType = m_commandLine.systemType;
    state.catalogueSystemType = m_commandLine.catalogueSystemType;
    if (state.catalogueSystemType == 0) {
        state.systemType = int16_t(ini::ReadInt("General", "SystemType", 100, KstrIni()));
        if (UsesCatalogueGrippers(state.systemType)) {
            state.systemType = 92;
            state.catalogueSystemType = 91;
        } else {
            state.catalogueSystemType = state.systemType;
        }
    }
    if (UsesCatalogueGrippers(state.systemType))
        m_helpFile = m_programFolder + "TavmorenPro.pdf.PDF";
    else if (state.systemType == 100)
        m_helpFile = m_programFolder + "TavmorenForMHJF.pdf";
    else
        m_helpFile = m_programFolder + "TavMorenUserManual.PDF";
    m_windowClass = "TolVander" + std::to_string(state.catalogueSystemType);

    // Document and main window; the framework's first, empty document.
    m_doc = std::make_unique<CTolVanderDoc>();
    m_doc->OnNewDocument();
    m_frame = std::make_unique<CMainFrame>(m_doc.get());
    m_frame->setObjectName(QString::fromStdString(m_windowClass));
    // Without its 3D control the program cannot work: it ends.
    if (!m_frame->Created())
        return false;

    char folder[260];
    ini::ReadString("General", "TolvanderInitialProjectDirectory", m_documentsFolder.c_str(),
                    folder, sizeof folder, KstrIni());
    m_lastCellFolder = folder == m_documentsFolder ? m_documentsFolder : m_documentsFolder + folder;
    m_simulLX5 = ini::ReadInt("General", "SimulLX5", 0, KstrIni());
    m_simulAllRobots = ini::ReadInt("General", "SimulAllRobots", 0, KstrIni());
    ReadRecentFileList();

    if (m_commandLine.cellRequested) {
        if (m_commandLine.newCell)
            m_doc->OnNewDocument();
        else
            m_doc->OnOpenDocument(m_commandLine.cellPath);
    }
    m_frame->showMaximized();
    m_frame->raise();
    listenToCaller();
    return true;
}

void CTolVanderApp::listenToCaller()
{
    if (m_commandLine.callerWindow == 0)
        return;
    m_callerChannel = std::make_unique<platform::ChannelServer>();
    m_callerChannel->setHandler([this](uint32_t code, const QByteArray &) {
        if (code == appmsg::CELL_SETUP_IS_OPEN)
            return QByteArray("1");
        if (code != appmsg::CELL_SETUP_BRING_FORWARD)
            return QByteArray();
        // After the reply: the caller waits for it, not for the window.
        QMetaObject::invokeMethod(
            m_frame.get(), [this] { bringForward(); }, Qt::QueuedConnection);
        return QByteArray("1");
    });
    followOpenCell();
    QObject::connect(m_doc.get(), &CTolVanderDoc::changed, m_callerChannel.get(),
                     [this] { followOpenCell(); });
}

void CTolVanderApp::followOpenCell()
{
    // Named after the cell, so that any main window editing it finds this
    // program. Without the channel the program works all the same; the
    // caller then starts another one when asked again.
    const std::string &path = m_doc ? m_doc->CellPath() : m_commandLine.cellPath;
    const std::string name = path.empty()
                                 ? appmsg::NewCellSetupChannelBase(m_commandLine.callerWindow)
                                 : appmsg::CellSetupChannelBase(path);
    // The same name is not tried again: another program holds it.
    if (name == m_callerChannelName)
        return;
    m_callerChannel->close();
    m_callerChannelName = name;
    m_callerChannel->listen(platform::DesktopChannelName(QString::fromStdString(name)));
}

void CTolVanderApp::bringForward()
{
    if (!m_frame || !m_frame->isVisible())
        return;
    if (m_frame->isMinimized())
        m_frame->setWindowState((m_frame->windowState() & ~Qt::WindowMinimized)
                                | Qt::WindowActive);
    m_frame->raise();
    m_frame->activateWindow();
}

int CTolVanderApp::CheckSystemType(const std::string &path)
{
    CellEditorState &state = AppState();
    if (!path.empty()) {
        state.catalogueSystemType = int16_t(sim3d::ReadCellSystemType(path));
    } else {
        const int16_t chosen = selectRobotDialog ? selectRobotDialog() : int16_t(0);
        if (chosen == 0)
            return 0;
        state.catalogueSystemType = chosen;
    }
    if (state.catalogueSystemType == 100)
        return 1;
    platform::MessageBox(m_appName, "Invalid robot type!");
    state.catalogueSystemType = 100;
    return 0;
}

void CTolVanderApp::OnFileNewCell()
{
    if (!m_startUp && AppState().systemType != 92 && AppState().systemType != 100
        && !CheckSystemType(""))
        return;
    if (m_doc && !m_doc->SaveModified(false))
        return;
    if (m_doc)
        m_doc->OnNewDocument();
}

void CTolVanderApp::OnFileOpenCell()
{
    const std::string path = openCellDialog ? openCellDialog(m_lastCellFolder) : std::string();
    if (path.empty())
        return;
    if (m_doc && !m_doc->SaveModified(false))
        return;
    if (m_doc)
        m_doc->OnOpenDocument(path);
    RememberCellFolder(path);
}

void CTolVanderApp::RememberCellFolder(const std::string &path)
{
    std::string folder;
    SplitPath(path, folder);
    m_lastCellFolder = folder;
    settingsWritten(ini::WriteString(KstrIni(), "General", "TolvanderProjectDirectory",
                                     paths::ToSetting(folder)));
}

void CTolVanderApp::settingsWritten(bool written)
{
    // One box for the settings file, whichever of the command's writes failed.
    if (written || m_settingsFailureShown)
        return;
    const int error = errno;
    m_settingsFailureShown = true;
    // A pipe, a device or a folder in the file's place is said as what it
    // is: the system's reason for it ("Invalid argument") tells the user
    // nothing.
    std::string why = files::NotAFile(KstrIni());
    if (why.empty())
        why = error != 0 ? std::strerror(error) : "unknown error";
    CProfile profile;
    platform::MessageBox(m_appName,
                         FormatText(profile.Text("ApplicationStrings", "SettingsSaveFailed"),
                                    paths::ForMessage(KstrIni()), why.c_str()),
                         platform::BoxIcon::Stop);
}

void CTolVanderApp::ReadRecentFileList()
{
    m_recentFiles.clear();
    // Read whole: a cut path would name another file.
    for (int i = 1; i <= kRecentFiles; ++i) {
        const std::string path =
            ini::ReadString(KstrIni(), "Recent File List", "File" + std::to_string(i), "");
        if (!path.empty())
            m_recentFiles.emplace_back(paths::FromSetting(path));
    }
}

void CTolVanderApp::writeRecentFileList()
{
    ini::Batch batch(KstrIni());
    for (int i = 0; i < kRecentFiles; ++i)
        ini::WriteString(KstrIni(), "Recent File List", "File" + std::to_string(i + 1),
                         i < int(m_recentFiles.size()) ? paths::ToSetting(m_recentFiles[size_t(i)])
                                                       : std::string());
    settingsWritten(batch.Commit());
}

void CTolVanderApp::AddToRecentFileList(const std::string &path)
{
    if (path.empty() || path.size() > kMaxCellPath)
        return;
    // Cell paths name the same file whatever their letter case, as the cell
    // files come from a file system that ignores it.
    auto same = [&](const std::string &p) {
        return paths::ToQt(p).compare(paths::ToQt(path), Qt::CaseInsensitive) == 0;
    };
    m_recentFiles.erase(std::remove_if(m_recentFiles.begin(), m_recentFiles.end(), same),
                        m_recentFiles.end());
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > size_t(kRecentFiles))
        m_recentFiles.resize(kRecentFiles);
    writeRecentFileList();
}

void CTolVanderApp::OpenRecentFile(int i, CTolVanderDoc &doc)
{
    if (i < 0 || i >= int(m_recentFiles.size()))
        return;
    const std::string path = m_recentFiles[size_t(i)];
    if (!doc.SaveModified(false))
        return;
    if (!doc.OnOpenDocument(path)) {
        m_recentFiles.erase(std::remove(m_recentFiles.begin(), m_recentFiles.end(), path),
                            m_recentFiles.end());
        writeRecentFileList();
        return;
    }
    RememberCellFolder(path);
}

void CTolVanderApp::OnAppAbout()
{
    QDialog box(m_frame.get());
    box.setObjectName(QStringLiteral("AboutBox"));
    const QString caption = QStringLiteral("About Tolvander");
    box.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&box);
    layout->setSpacing(8);
    layout->setContentsMargins(24, 20, 24, 16);
    const std::string version = GetModuleVersionText();
    for (const QString &text :
         {QString::fromLatin1(m_appName),
          QString::fromLatin1(version.empty() ? "Unknown Version!"
                                              : ("Version " + version).c_str())}) {
        auto *label = new QLabel(text, &box);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto *hidden = new QLabel(&box);
    hidden->hide();
    layout->addWidget(hidden);
    // The link's own text is the address it opens.
    const QString site = QStringLiteral("www.halvornex.example");
    auto *link = new QLabel(QStringLiteral("<a href=\"http://%1\">%1</a>").arg(site), &box);
    link->setObjectName(QStringLiteral("AboutLink"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setOpenExternalLinks(true);
    link->setAlignment(Qt::AlignCenter);
    layout->addWidget(link);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    // Wide enough for its caption beside the title bar's buttons.
    box.setMinimumWidth(
        std::max(320, QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 160));
    celldlg::RunModal(box);
}

bool CTolVanderApp::HandBack(const std::string &cellPath)
{
    if (m_commandLine.callerWindow == 0)
        return false;
    if (m_frame)
        m_frame->hide();
    const std::string text = HandBackText(cellPath);
    QByteArray reply;
    // A caller that has gone away simply does not answer: nothing is sent.
    return platform::ChannelSend(MainProgramChannel(), appmsg::COPYDATA_CELL_CLOSED,
                                 QByteArray(text.data(), qsizetype(text.size())),
                                 kHandBackTimeoutMs, &reply);
}
