// The project commands of the application object: New, Open, Save, Save As
// and Close, the project reader with its robot-type checks, the project
// waiting for another robot type, the command line's project switches and
// the recent-projects list.
#include "shell/KestraneApp.h"

#include "cell3d/MessagesWindow.h"
#include "platform/sim3d/view/OpenGlWarmUp.h"
#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/FileKind.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FileDialogSettings.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/ModalWatch.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/WriteExpansion.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "services/SmallHelpers.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameProgramHost.h"
#include "shell/MonitorWindows.h"
#include "shell/NeighbourServices.h"
#include "shell/ProjectDriver.h"
#include "shell/ProjectFile.h"
#include "shell/ProjectNeighbours.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"

#include <QAction>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

constexpr int kRecentCount = 4;

bool IsAcceptedType(int32_t type) { return type == 92 || type == 141 || type == 100 || type == 71; }

// The system's reason why path is not a file that can be opened.
std::string NotAFileReason(const std::string &path)
{
    if (std::string kind = files::NotAFile(path); !kind.empty())
        return kind;
    struct stat info = {};
    return std::strerror(::stat(path.c_str(), &info) != 0 ? errno : EINVAL);
}

// A project file that ends inside the entry naming path was cut short there:
// the entry holds only the beginning of a name.
bool CutInEntry(const std::string &projectFile, const std::string &path)
{
    std::ifstream in(projectFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.empty() || text.back() == '\n')
        return false;
    const std::string lastLine = text.substr(text.find_last_of('\n') + 1);
    const std::string name = paths::ToStored(project::FileNameOf(path));
    return lastLine.size() >= name.size()
           && lastLine.compare(lastLine.size() - name.size(), name.size(), name) == 0;
}

// A file the project names that cannot be opened: which, and why.
void CannotOpen(const std::string &path, const std::string &projectFile = {})
{
    std::string text =
        "Cannot open:\n" + paths::ForMessage(path) + ": " + NotAFileReason(path) + ".";
    if (!projectFile.empty() && CutInEntry(projectFile, path)) {
        char cut[1024];
        std::snprintf(cut, sizeof cut,
                      CMainFrame::LanguageText("ProjectFileMessages", "CutEntry").c_str(),
                      paths::ForMessage(projectFile).c_str());
        text += "\n";
        text += cut;
    }
    platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
}

// A project of a robot type this installation cannot run: which file and
// which key said so, and what this robot is.
std::string IncompatibleText(const std::string &path, int16_t current)
{
    constexpr size_t kShownValue = 40;
    std::string text = "The project cannot be opened. Incompatible hardware configuration: "
                       "the project file \""
                       + paths::ForMessage(path) + "\" ";
    const int32_t type = project::ReadSystemType(path);
    const std::string read = std::to_string(type);
    if (ini::HasKey(path, "General", "SystemType")) {
        const std::string value = ini::ReadString(path, "General", "SystemType");
        text += "gives [General] SystemType=" + value.substr(0, kShownValue)
                + (value.size() > kShownValue ? "..." : "");
        if (type == project::kSystemTypeOutOfRange)
            text += ", which no robot type can be (types are from -32768 to 32767)";
        else if (value != read)
            text += ", read as " + read;
    } else {
        text += "has no [General] SystemType, read as " + read;
    }
    return text + "; this robot is type " + std::to_string(current) + ".";
}

// Says what keeps a project file from being read; false when nothing does.
bool ReportProjectFileProblem(const std::string &path)
{
    std::string reason;
    const char *key = nullptr;
    switch (project::CheckProjectFile(path, &reason)) {
    case project::FileProblem::None:
        return false;
    case project::FileProblem::Missing:
        key = "Missing";
        break;
    case project::FileProblem::Folder:
        key = "Folder";
        break;
    case project::FileProblem::Unreadable:
        key = "Unreadable";
        break;
    case project::FileProblem::Empty:
        key = "Empty";
        break;
    case project::FileProblem::NotText:
        key = "NotText";
        break;
    case project::FileProblem::NoSettings:
        key = "NoSettings";
        break;
    case project::FileProblem::TooLarge:
        platform::MessageBox(CMainFrame::GetApplicationName(), reason, platform::BoxIcon::Stop);
        return true;
    }
    char text[1024];
    std::snprintf(text, sizeof text, CMainFrame::LanguageText("ProjectFileMessages", key).c_str(),
                  paths::ForMessage(path).c_str(), reason.c_str());
    platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
    return true;
}

// A project file cut short opens with what it still names; the user learns
// which documents it lost before a save could make that final.
void ReportMissingEntries(const std::string &path, const std::vector<std::string> &missing)
{
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    char text[1024];
    std::snprintf(text, sizeof text,
                  CMainFrame::LanguageText("ProjectFileMessages", "MissingEntries").c_str(),
                  paths::ForMessage(path).c_str(), names.c_str());
    platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Warning);
}

// The controller's first start in station-driver mode: the station begins a
// new session, which its registration with the cell manager follows. The
// operator then sees the station-driver window in the cell-manager screen,
// beside the program when one is open.
void StartStationDriver(CKestraneApp &app)
{
    CMainFrame *frame = app.MainFrame();
    if (!frame || !app.IsStationDriverMode() || !Neighbours().startStationSession())
        return;
    // Beside a program the station window waits for the project's or the
    // menu's cell-manager screen; without one the menu item is disabled, so
    // the station window is shown at once or could never be seen.
    if (!frame->ProgramFrame() || frame->ScreenLayout() == 5)
        frame->CimScreen();
}

void MakeCurrentFolder(const std::string &file)
{
    const std::string folder = project::FolderOf(paths::FindExisting(file));
    if (!folder.empty())
        QDir::setCurrent(paths::ToQt(folder));
}

// A set-up record of the configuration with another robot type.
HardwareSetupData SetupFor(const ConfigData &config, int16_t systemType)
{
    HardwareSetupData setup;
    setup.SystemType = systemType;
    setup.GripperType = config.gripperType;
    setup.DigOutputNumber = config.gripperOutput;
    setup.OutStateClosedGripper = config.outStateClosedGripper;
    setup.Duration = config.gripperDuration;
    setup.WarningLightDigOutputNumber = config.warningLightOutput;
    std::memcpy(setup.peripheralNames, config.peripheralNames, sizeof setup.peripheralNames);
    std::memcpy(setup.outputDrivenDevices, config.outputDrivenDevices,
                sizeof setup.outputDrivenDevices);
    return setup;
}

} // namespace

void CKestraneApp::SetProjectDriver(ProjectDriver *driver) { m_projectDriver = driver; }

ProjectDriver &CKestraneApp::ProjDriver() const
{
    return m_projectDriver ? *m_projectDriver : ProjectDriver::Library();
}

std::string CKestraneApp::AskFile(bool save, const std::string &title, const std::string &filter)
{
    if (m_fileDialog)
        return m_fileDialog(save, title, filter, m_folders.project);
    platform::FileDialogAsk ask;
    ask.parent = m_frame.get();
    ask.caption = platform::FromCp1252(title);
    ask.folder = paths::ToQt(m_folders.project);
    ask.filters = platform::FromCp1252(filter);
    ask.save = save;
    if (save)
        ask.defaultSuffix = QStringLiteral("WS");
    return platform::AskFileName(CMainFrame::GetApplicationName(), ask);
}

int CKestraneApp::OpenProject(const std::string &requested)
{
    if (!m_frame)
        return 0;
    CMainFrame &frame = *m_frame;
    const std::string path = paths::FindExisting(paths::Absolute(requested));
    // A file that is not there, or cannot be a project, says so: read as
    // keys it would pass for a project of the default robot type.
    if (ReportProjectFileProblem(path))
        return 0;
    int32_t type = project::ReadSystemType(path);
    const int16_t current = CMainFrame::GetSystemType();
    if (type == 91)
        type = 92;
    // The warning is for types this installation cannot run, not for one
    // that it opens after changing the robot type.
    if (type != 100 && !(IsAcceptedType(type) && current != 100))
        platform::MessageBox(CMainFrame::GetApplicationName(), IncompatibleText(path, current));

    if (IsAcceptedType(type) && type == current) {
        const std::vector<std::string> missing = project::MissingEntries(path);
        // An empty entry names no file: the project opens an empty document.
        const std::string storedProgram = project::StoredEntry(path, "Programs", "Program%d", 1);
        const std::string storedPositions =
            project::StoredEntry(path, "Positions", "Positions%d", 1);
        const std::string program =
            storedProgram.empty() ? "" : project::ReadProgramPath(path, 1, true);
        const std::string positions =
            storedPositions.empty() ? "" : project::ReadPositionsPath(path, 1, true);
        const std::string cell = project::ReadGraphicPath(path, 1, true);
        const bool cellEnabled = Neighbours().isVirtualCellEnabled();
        for (const std::string &file : {program, positions}) {
            if (!file.empty() && !paths::FileExists(file)) {
                CannotOpen(file, path);
                return 0;
            }
        }
        if (cellEnabled && !cell.empty() && !paths::FileExists(cell)) {
            CannotOpen(cell, path);
            return 0;
        }
        // The project about to be replaced may hold unsaved edits, whoever
        // asked for the opening.
        if (!frame.AskSaveProject())
            return 0;

        CDlgWait *wait = frame.WaitWindow();
        if (wait)
            wait->ShowMessage("LoadProjWait");
        ResetProject();
        frame.SetShowLineNum(project::ReadShowLineNum(path));
        ProjectDriver &driver = ProjDriver();
        if (IsSimulationMode()) {
            driver.SimulClearDigIO(1, 1);
            driver.SetHome('&');
        }
        ProjectNeighbours &side = ProjectSide();
        if (cellEnabled && !cell.empty() && side.Cell().Open(paths::FindExisting(cell))
            && side.Cell().Window())
            side.ReadCellHardware();
        // The 3D view's driver may have come in meanwhile: its window is
        // made and the first frame's programs compile while the other
        // documents open.
        sim3d::OpenGlWarmUpCheckpoint();
        if (m_programServices)
            m_programServices->SetNextProgramKind(kMainProgram);
        // A program file read in part opens with what could be read: the
        // project is whole, and its layouts and editing work. It opens for
        // repair only: a run asked for with it does not start (OnRun).
        const bool runAsked = m_openingToRun || m_cmdInfo.m_bRun;
        QWidget *programWindow =
            OpenProgramDocument(program.empty() ? "" : paths::FindExisting(program), true,
                                runAsked ? "The program was not run." : "");
        sim3d::OpenGlWarmUpCheckpoint();
        if (!side.Positions().Open(positions.empty() ? "" : paths::FindExisting(positions))) {
            if (wait)
                wait->ShowMessage("");
            // No project is open: the cell and program opened for it above go
            // too, so no window stays behind that Save cannot reach.
            ResetProject();
            return 0;
        }
        sim3d::OpenGlWarmUpCheckpoint();
        SetProjectOpen(true, path);
        if (frame.Workspace())
            frame.Workspace()->Project()->ShowProject(path);
        if (m_stationDriver)
            QDir::setCurrent(paths::ToQt(m_startFolder));
        int layout = 0;
        frame.ReadScreenPos(path, layout);
        frame.ApplyDefaultScreen();
        frame.SetScreenLayout(layout, layout);
        int32_t level = 1;
        frame.ReadLevel(path, level);
        frame.SetLevel(level, 0);
        frame.LoadIONames(path);
        frame.ReadChartSelection(path);
        side.SetUpCharts();
        frame.SetBackgroundPicture(1);
        if (wait)
            wait->ShowMessage("");
        if (auto *program = qobject_cast<CProgramFrame *>(programWindow)) {
            if (auto *host = frame.ArrangedHost(program))
                host->raise();
            program->FillSubroutineList();
        }
        frame.SetProjectModified(0);
        AddRecentProject(path);
        if (!missing.empty())
            ReportMissingEntries(path, missing);
        return 1;
    }

    if (IsAcceptedType(type) && current != 100) {
        // Another robot type: the driver is set up again for it and the
        // project opens when that ends.
        if (!frame.AskSaveProject())
            return 0;
        if (!m_cmdInfo.m_bLoad && !m_cmdInfo.m_bRun && !m_cmdInfo.m_bFile) {
            m_pendingProject = true;
            m_pendingPath = path;
        }
        ConfigData config;
        if (!ProjDriver().GetConfig(config))
            return 0;
        config.systemType = static_cast<int16_t>(type); // an accepted type
        const HardwareSetupData setup = SetupFor(config, config.systemType);
        ++m_reinitRequests;
        if (m_reinitialize)
            m_reinitialize(ProjDriver().GetMode(), setup);
        return 1;
    }

    m_cmdInfo.m_bHome = 0;
    m_cmdInfo.m_bLoad = 0;
    m_cmdInfo.m_bRun = 0;
    platform::MessageBox(CMainFrame::GetApplicationName(),
                         CMainFrame::LanguageText("ApplicationErrors", "IllegOpenProj"),
                         platform::BoxIcon::Warning);
    return 0;
}

int CKestraneApp::OpenProjectToRun(const std::string &path)
{
    const bool outer = m_openingToRun;
    m_openingToRun = true;
    const int opened = OpenProject(path);
    m_openingToRun = outer;
    return opened;
}

bool CKestraneApp::ProgramReadInPart() const
{
    CProgramFrame *program = m_programServices ? m_programServices->MainProgramFrame() : nullptr;
    return program && program->Document() && program->Document()->ReadInPart();
}

int CKestraneApp::OpenPendingProject()
{
    if (!m_pendingProject)
        return 0;
    const std::string path = m_pendingPath;
    m_pendingProject = false;
    m_pendingPath.clear();
    MakeCurrentFolder(path);
    return OpenProject(path);
}

void CKestraneApp::CloseProjectDocuments(int)
{
    if (m_programServices) {
        // Sub-programs first: a closing main window would otherwise take
        // their lines with it.
        if (CProgramFrame *sub = m_programServices->SubProgramFrame())
            ArrangedDelete(sub);
        if (CProgramFrame *main = m_programServices->MainProgramFrame())
            ArrangedDelete(main);
    }
    ProjectSide().Positions().Close();
    ProjectSide().Cell().Close();
}

void CKestraneApp::ArrangedDelete(QWidget *window)
{
    if (!window)
        return;
    QWidget *host = m_frame ? m_frame->ArrangedHost(window) : window;
    host->hide();
    // The document and its view go with the window, now: the project that
    // follows must not meet them.
    delete host;
}

void CKestraneApp::ResetProject()
{
    if (!m_frame) {
        SetProjectOpen(false);
        return;
    }
    CMainFrame &frame = *m_frame;
    ProjectDriver &driver = ProjDriver();
    ++m_projectResets;
    // The programs stop before the driver: on-line its Stop waits for the
    // controller, and a program still running would start its next move
    // meanwhile, after the hold, for a project that is being replaced.
    if (m_programServices) {
        m_programServices->TaskManager().StopAll();
        if (CProgramFrame *sub = m_programServices->SubProgramFrame())
            if (CProgramView *view = sub->View())
                view->Stop(1);
    }
    driver.Stop('&', false);
    // The main program's window goes with the project before its run could
    // end its cycle: the frame is freed here, or every start stays greyed.
    if (frame.BusyHolder() == BusyOwner::Program)
        frame.SetBusy(false);
    driver.ClearPointsAttributes();
    // The messages and the I/O names were the old project's: the next one
    // starts with an empty list, shown again at its first line, and with
    // every name its key.
    if (CDlgMessages *messages = TheMessagesWindow()) {
        messages->Grid().setRowCount(1); // the header row stays
        messages->SetShownOnce(false);
    }
    frame.LoadIONames({});
    SetProjectOpen(false);
    if (m_programServices) {
        // Interrupts belong to the program that set them up.
        if (CProgramView *view = m_programServices->GetProgramView())
            view->ResetInputInterrupts();
        else
            m_programServices->InputInterrupts().Clear();
        m_programServices->TaskManager().CloseAll(1);
        m_programServices->Variables().Clear();
    }
    ProjectSide().StopCharts();
    frame.HideAllWindows();
    CloseProjectDocuments(1);
    frame.SetBackgroundPicture(0);
    frame.setWindowTitle(platform::FromCp1252(g_iniService ? g_iniService->GetCaption()
                                                           : CMainFrame::GetApplicationName()));
    frame.update();
    driver.DeletePoint("LDRXA", -1);
    driver.DeletePoint("LDRXB", -1);
    driver.DeletePoint(writetext::kVectorA, -1);
    driver.DeletePoint(writetext::kVectorB, -1);
    ProjectSide().ReloadPositions();
    frame.SetProjectModified(0);
}

bool CKestraneApp::OnNewProject()
{
    if (!m_frame)
        return false;
    CMainFrame &frame = *m_frame;
    if (!frame.AskSaveProject())
        return false;
    ResetProject();
    frame.SetShowLineNum(1);
    if (m_programServices)
        m_programServices->SetNextProgramKind(kMainProgram);
    QWidget *program = OpenProgramDocument("");
    ProjectSide().Positions().Open("");
    if (frame.Level() == 0)
        frame.SetLevel(1, 0);
    SetProjectOpen(true);
    if (frame.Workspace())
        frame.Workspace()->Project()->ShowProject({});
    frame.ApplyDefaultScreen();
    frame.LoadIONames({});
    frame.ReadChartSelection({});
    ProjectSide().SetUpCharts();
    frame.SetBackgroundPicture(1);
    if (QWidget *host = frame.ArrangedHost(program))
        host->raise();
    if (!ProjDriver().IsOnLineOk())
        ProjDriver().SimulClearDigIO(1, 1);
    frame.SetProjectModified(0);
    return true;
}

void CKestraneApp::OpenAnsweredProject(const std::string &path, int answer, bool wasModified)
{
    const unsigned resets = m_projectResets;
    if (!path.empty()) {
        m_frame->update();
        OpenProject(path);
    }
    // No to the save question gave the edits up for the project that was to
    // replace them; while the old project stays open, they are still unsaved.
    if (answer == 7 && wasModified && resets == m_projectResets && IsProjectOpen() && m_frame)
        m_frame->SetProjectModified(1);
}

void CKestraneApp::OnOpenProject()
{
    if (!m_frame)
        return;
    const bool modified = m_frame->IsProjectModified();
    const int answer = m_frame->AskSaveProjectAnswer();
    if (answer == 2)
        return;
    const std::string path = AskFile(false, "Load Project", "Project (*.WS)");
    OpenAnsweredProject(path, answer, modified);
    if (path.empty())
        return;
    std::string folder;
    SplitPath(path, folder);
    m_folders.project = folder;
}

int CKestraneApp::SaveProject()
{
    if (!m_frame || m_frame->IsBusy() || !IsProjectOpen()) {
        platform::MessageBox(CMainFrame::GetApplicationName(), "Cannot save Project",
                             platform::BoxIcon::Stop);
        return 0;
    }
    if (m_projectPath.empty())
        return OnSaveProjectAs();
    if (!m_frame->WriteProject(m_projectPath, 0))
        return 0;
    // Only now is nothing left unsaved.
    m_frame->SetProjectModified(0);
    return 1;
}

int CKestraneApp::OnSaveProjectAs()
{
    if (!m_frame || !IsProjectOpen())
        return 0;
    char caption[128] = "Save Project";
    char filter[128] = "Project";
    if (g_iniService) {
        g_iniService->GetText("SaveProjectDialog", "Caption", caption, sizeof caption);
        g_iniService->GetText("SaveProjectDialog", "Filter", filter, sizeof filter);
    }
    // A name typed without its folder is kept with the folder it was saved
    // in: the recent list and the next Save must find this file again.
    std::string path = paths::Absolute(AskFile(true, caption, std::string(filter) + "  (*.WS)"));
    if (path.empty())
        return 0;
    if (project::FileNameOf(path).find('.') == std::string::npos)
        path += project::kExtension;
    // A name of blanks alone (or none before the extension) would make files
    // that look nameless and a project with no name in the title and tree.
    const std::string name = project::FileNameOf(path);
    if (name.substr(0, name.rfind('.')).find_first_not_of(" \t") == std::string::npos) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      CMainFrame::LanguageText("ProjectFileMessages", "NameBlank").c_str(),
                      paths::ForMessage(name).c_str());
        platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
        return 0;
    }
    // The project file names its program, points and cell by the project's
    // name in Windows-1252 text: a name it cannot hold would be stored as
    // '?', and the saved project would not find its own files again.
    if (paths::FromStored(paths::ToStored(name)) != name) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      CMainFrame::LanguageText("ProjectFileMessages", "NameNotStorable").c_str(),
                      // The letters the file cannot hold, by their numbers, as the text says.
                      platform::PlainMessageText(paths::ForMessage(name)).c_str());
        platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
        return 0;
    }
    if (!m_frame->WriteProject(path, 1))
        return 0;
    std::string folder;
    SplitPath(path, folder);
    m_folders.project = folder;
    SetProjectOpen(true, paths::FindExisting(path));
    m_frame->SetProjectModified(0);
    AddRecentProject(m_projectPath);
    return 1;
}

void CKestraneApp::OnCloseProject()
{
    if (!m_frame || !m_frame->AskSaveProject())
        return;
    m_cmdInfo.m_bRun = 0; // nothing is left for it to run
    ResetProject();
}

bool FrameProgramHost::mainProgramWindowClosing()
{
    return !theApp || theApp->OnCloseProgramWindow();
}

bool CKestraneApp::OnCloseProgramWindow()
{
    CProgramFrame *program = m_programServices ? m_programServices->MainProgramFrame() : nullptr;
    // A program window outside a project is an ordinary window.
    if (!m_frame || !program || !IsProjectOpen())
        return true;
    // The project keeps its program: the window is only hidden, and the
    // project tree or a screen layout shows it again. Unsaved edits are
    // asked for first, as for every document.
    const bool modified = m_frame->IsProjectModified();
    const int answer = m_frame->AskSaveProjectAnswer();
    if (answer == 2)
        return false;
    if (answer == 7 && modified) {
        // No: the program goes back to what its file holds.
        CProgramView *view = program->View();
        CProgramDoc *doc = program->Document();
        if (view && doc) {
            const std::string own = doc->FileName().empty() ? "" : doc->Folder() + doc->FileName();
            view->SetCurrentLine(0);
            view->Lines().clear();
            if (!own.empty() && paths::FileExists(own))
                doc->OnOpenDocument(paths::FindExisting(own));
            view->OnUpdate();
            view->SetCurrentLine(0);
            program->FillSubroutineList();
        }
        // The answer was for the program alone: the project's other edits
        // (positions, layout, I/O names) are still unsaved.
        m_frame->SetProjectModified(1);
    }
    m_frame->ArrangedHost(program)->hide();
    return false;
}

QWidget *CKestraneApp::ReopenProjectProgram()
{
    if (!m_frame || !m_programServices || !IsProjectOpen()
        || m_programServices->MainProgramFrame())
        return nullptr;
    std::string path;
    if (!m_projectPath.empty()
        && !project::StoredEntry(m_projectPath, "Programs", "Program%d", 1).empty())
        path = paths::FindExisting(project::ReadProgramPath(m_projectPath, 1, true));
    if (!path.empty() && !paths::FileExists(path)) {
        CannotOpen(path);
        return nullptr;
    }
    m_programServices->SetNextProgramKind(kMainProgram);
    auto *program = qobject_cast<CProgramFrame *>(OpenProgramDocument(path));
    if (!program)
        return nullptr;
    program->setWindowTitle(QStringLiteral("Program"));
    program->FillSubroutineList();
    return program;
}

bool CKestraneApp::RunStartUpActions(int16_t mode)
{
    const bool first = m_firstInit;
    if ((m_cmdInfo.m_bLoad || m_cmdInfo.m_bRun) && m_firstInit) {
        const std::string path = paths::FindExisting(m_cmdInfo.m_strProject);
        bool typeDiffers = false;
        if (paths::FileExists(path)) {
            typeDiffers = project::ReadSystemType(path) != CMainFrame::GetSystemType();
            MakeCurrentFolder(path);
            OpenProject(path);
        } else {
            m_cmdInfo.m_bLoad = m_cmdInfo.m_bRun = 0;
            platform::MessageBox(CMainFrame::GetApplicationName(),
                                 "Cannot open file:\n" + paths::ForMessage(m_cmdInfo.m_strProject)
                                     + ": " + NotAFileReason(path) + ".");
            m_cmdInfo.m_strProject.clear();
        }
        if (!typeDiffers)
            m_cmdInfo.m_bLoad = 0;
        m_firstInit = false;
    } else if (m_cmdInfo.m_nNewProjectLevel != 0) {
        const int32_t type =
            m_cmdInfo.m_bRobotType ? RobotTypeToSystemType(m_cmdInfo.m_strRobotType) : 0;
        if (m_cmdInfo.m_bRobotType && type != 0 && type != CMainFrame::GetSystemType()) {
            if (m_frame)
                m_frame->ChangeRobotType(static_cast<int16_t>(type));
            return false;
        }
        m_cmdInfo.m_bRobotType = 0;
        m_cmdInfo.m_strRobotType.clear();
        OnNewProject();
        if (m_frame)
            m_frame->SetLevel(m_cmdInfo.m_nNewProjectLevel, 1);
        m_cmdInfo.m_nNewProjectLevel = 0;
        m_firstInit = false;
        if (first)
            StartStationDriver(*this);
        if (mode != 1 && m_cmdInfo.m_bOnLine && CMainFrame::GetSystemType() != 91 && m_frame)
            m_frame->PostCommand(cmd::IDM_ONLINE);
        return false;
    } else if (m_cmdInfo.m_bFile && !m_cmdInfo.m_strFile.empty()) {
        CMainFrame::ShowTodo("CMainFrame::OnInitEnd");
        return false;
    } else if (m_firstInit) {
        m_firstInit = false;
        if (m_settings && m_settings->IsStartUpProject()) {
            // Taken from the start's folder before the project's becomes
            // the current one.
            const std::string last = paths::Absolute(m_settings->GetLastProject());
            if (!last.empty()) {
                MakeCurrentFolder(last);
                OpenProject(last);
            }
        }
    }
    if (m_pendingProject)
        OpenPendingProject();
    if (first && !m_firstInit)
        StartStationDriver(*this);
    return true;
}

void CKestraneApp::ReadRecentProjects()
{
    m_recent.clear();
    if (!m_settings)
        return;
    for (const std::string &path : m_settings->Settings().recentProjects)
        if (!path.empty())
            m_recent.push_back(paths::FromSetting(path));
}

void CKestraneApp::WriteRecentProjects() const
{
    if (!m_settings)
        return;
    const std::string ini = m_settings->GetMainIniPath();
    // Not into a settings file the start could not read (see the close).
    if (!ini::HasSection(ini, "GENERAL"))
        return;
    ini::Batch batch(ini);
    for (int i = 0; i < kRecentCount; ++i) {
        const std::string key = "FileName" + std::to_string(i + 1);
        const std::string value = i < int(m_recent.size()) ? m_recent[size_t(i)] : std::string();
        batch.WriteString("Recent_Projects", key, paths::ToSetting(value));
    }
    // One write for the list; a settings file that cannot take it is said.
    if (!batch.Commit()) {
        const std::string reason = std::strerror(errno != 0 ? errno : EIO);
        std::string text = m_settings->GetText("ApplicationErrors", "SettingsNotSaved");
        for (const std::string &part : {paths::ForMessage(ini), reason})
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, part);
        platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
    }
}

void CKestraneApp::AddRecentProject(const std::string &path)
{
    if (path.empty())
        return;
    const auto same = [&path](const std::string &entry) {
        return QString::fromStdString(entry).compare(QString::fromStdString(path),
                                                     Qt::CaseInsensitive)
               == 0;
    };
    m_recent.erase(std::remove_if(m_recent.begin(), m_recent.end(), same), m_recent.end());
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > size_t(kRecentCount))
        m_recent.resize(kRecentCount);
    WriteRecentProjects();
}

void CKestraneApp::OnOpenRecentProject(int index)
{
    if (index < 0 || index >= int(m_recent.size()) || !m_frame || m_frame->RunStartWaits())
        return;
    const std::string path = m_recent[size_t(index)];
    if (!paths::FileExists(path)) {
        CannotOpen(path);
        m_recent.erase(m_recent.begin() + index);
        WriteRecentProjects();
        return;
    }
    const bool modified = m_frame->IsProjectModified();
    const int answer = m_frame->AskSaveProjectAnswer();
    if (answer == 2)
        return;
    MakeCurrentFolder(path);
    OpenAnsweredProject(path, answer, modified);
}

void CKestraneApp::WireProjectCommands(platform::ui::CommandRouter &router)
{
    using platform::ui::CommandState;
    const auto openAndNotBusy = [this](CommandState &s) {
        s.enabled = IsProjectOpen() && (!m_frame || !m_frame->IsBusy());
    };
    // A window that works on the open project's points (Teach Position) keeps
    // the project: as a hand-over waits for it, the user's own New, Open and
    // Close wait until it is closed, or its Save would go to another project.
    const auto projectKept = [] { return !platform::ui::CountsAsModalShown(); };
    // A script call of a program that was stopped inside a menu opened over
    // it returns into its program only once that menu has closed: New, Open
    // and Close wait for it, as a run does, or the call would come back into
    // a program they deleted.
    const auto mayGo = [this] { return !m_frame || !m_frame->RunStartWaits(); };
    const auto swapsProject = [mayGo, projectKept](CommandState &s) {
        s.enabled = mayGo() && projectKept();
    };
    router.setHandler(cmd::ID_FILE_NEW, [this] { OnNewProject(); });
    router.setUpdate(cmd::ID_FILE_NEW, swapsProject);
    router.setHandler(cmd::ID_FILE_OPEN, [this] { OnOpenProject(); });
    router.setUpdate(cmd::ID_FILE_OPEN, swapsProject);
    router.setHandler(cmd::ID_FILE_SAVE_PROJ, [this] { SaveProject(); });
    router.setUpdate(cmd::ID_FILE_SAVE_PROJ, openAndNotBusy);
    router.setHandler(cmd::ID_FILE_SAVE_AS_PROJ, [this] { OnSaveProjectAs(); });
    router.setUpdate(cmd::ID_FILE_SAVE_AS_PROJ, openAndNotBusy);
    router.setHandler(cmd::ID_FILE_CLOSE_PROJ, [this] { OnCloseProject(); });
    router.setUpdate(cmd::ID_FILE_CLOSE_PROJ, [this, swapsProject](CommandState &s) {
        swapsProject(s);
        s.enabled = s.enabled && IsProjectOpen();
    });

    const int recent[] = {cmd::ID_FILE_MRU_FILE1, cmd::ID_FILE_MRU_FILE2, cmd::ID_FILE_MRU_FILE3,
                          cmd::ID_FILE_MRU_FILE4, cmd::ID_FILE_MRU_FILE5};
    for (int i = 0; i < int(std::size(recent)); ++i) {
        const int id = recent[i];
        router.setHandler(id, [this, i] { OnOpenRecentProject(i); });
        router.setUpdate(id, [this, i, id, &router, swapsProject](CommandState &s) {
            const bool has = i < int(m_recent.size());
            swapsProject(s);
            s.enabled = s.enabled && has;
            if (QAction *action = router.findAction(id)) {
                const QString text = has ? QStringLiteral("&%1 %2").arg(i + 1).arg(
                                         paths::ForMenu(m_recent[size_t(i)]))
                                         : QString();
                if (has && action->text() != text)
                    action->setText(text);
                if (action->isVisible() != (has || i == 0))
                    action->setVisible(has || i == 0);
            }
        });
    }
}
