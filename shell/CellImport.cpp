// The virtual cell's file commands: importing a cell file into the project,
// handing the project's cell to the cell-setup program and taking it back
// when that program reports, and the read-only viewers of a program file.
#include "shell/CellServices.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"
#include "shell/NeighbourServices.h"
#include "shell/ProjectNeighbours.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"

#include "cell3d/CellWindow.h"
#include "platform/core/Cp1252.h"
#include "platform/core/LocalChannel.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Process.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramServices.h"
#include "services/AppBoxes.h"
#include "services/AppMessages.h"
#include "services/CommandIds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int16_t kOwnSystemType = 100;
// A cell of the former system type is the same format: it is taken over.
constexpr int16_t kFormerSystemType = 101;
constexpr char kCellSetupTargetNew[] = "NEW";
constexpr char kReportWord[] = "ONCLOSE ";
constexpr int kCellSetupAnswerMs = 3000; // [ms] a running cell-setup program answers at once
// The process id of the cell-setup program this frame started last.
constexpr const char *kCellSetupPid = "cellSetupPid";
// The cells handed to cell-setup programs before the one awaited now, whose
// programs may still be open: what they report belongs to a project closed
// since.
constexpr const char *kCellSetupEarlier = "cellSetupEarlier";
constexpr qsizetype kMaxEarlierTargets = 16;

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameFile(const QString &a, const std::string &b)
{
    return QFileInfo(a) == QFileInfo(paths::ToQt(b));
}

bool SameFile(const std::string &a, const std::string &b)
{
    return SameFile(paths::ToQt(a), b);
}

// The target awaited changes from before to now: before's program, if still
// open, is one of the earlier ones.
void NoteCellSetupTarget(QObject &frame, const std::string &before, const std::string &now)
{
    QStringList earlier = frame.property(kCellSetupEarlier).toStringList();
    earlier.removeIf([&now](const QString &cell) { return SameFile(cell, now); });
    if (!before.empty() && before != kCellSetupTargetNew && !SameFile(before, now)
        && !earlier.contains(paths::ToQt(before)))
        earlier.append(paths::ToQt(before));
    while (earlier.size() > kMaxEarlierTargets)
        earlier.removeFirst();
    frame.setProperty(kCellSetupEarlier, earlier);
}

// Whether path is the cell of an earlier program; that program has closed
// now, and it is forgotten.
bool TakeEarlierTarget(QObject &frame, const std::string &path)
{
    QStringList earlier = frame.property(kCellSetupEarlier).toStringList();
    if (earlier.removeIf([&path](const QString &cell) { return SameFile(cell, path); }) == 0)
        return false;
    frame.setProperty(kCellSetupEarlier, earlier);
    return true;
}

} // namespace

QString CMainFrame::CellSetupChannel(const std::string &target)
{
    return platform::DesktopChannelName(QString::fromStdString(
        target == kCellSetupTargetNew
            ? appmsg::NewCellSetupChannelBase(QCoreApplication::applicationPid())
            : appmsg::CellSetupChannelBase(target)));
}

std::string CMainFrame::CellSetupProgram() const
{
    if (!m_cellSetupProgram.empty())
        return m_cellSetupProgram;
    return paths::AddSlash(GetProgramFolder()) + "tolvander";
}

void CMainFrame::WireCellImportCommands()
{
    using platform::ui::CommandState;
    auto &r = *m_router;
    const auto projectOpen = [] { return theApp && theApp->IsProjectOpen(); };
    r.setHandler(cmd::ID_FILE_IMPORT_3D_MODEL, [this] { OnImport3DModel(); });
    r.setUpdate(cmd::ID_FILE_IMPORT_3D_MODEL, [this, projectOpen](CommandState &s) {
        s.enabled = Neighbours().isVirtualCellEnabled() && !m_busy && projectOpen();
    });
    r.setHandler(cmd::ID_FILE_EDIT_3D_MODEL, [this] { OnEdit3DModel(); });
    r.setUpdate(cmd::ID_FILE_EDIT_3D_MODEL, [this, projectOpen](CommandState &s) {
        s.enabled = !ProjectSide().IsCellReplaced() && Neighbours().isVirtualCellEnabled()
                    && !m_busy && projectOpen();
    });
}

void CMainFrame::OnImport3DModel()
{
    if (!theApp)
        return;
    const std::string path =
        theApp->AskFile(false, "Import Virtual Cell", "Virtual Cell (*.3DC *.3dc)");
    if (path.empty())
        return;
    const std::string file = paths::FindExisting(path);
    if (!paths::FileExists(file))
        return;
    int32_t type = ini::ReadInt(file, "General", "SystemType", kOwnSystemType);
    if (type == kFormerSystemType) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", kOwnSystemType);
        errno = 0;
        if (!ini::WriteString(file, "General", "SystemType", text)) {
            // Imported as it stands, the cell would go into the project with
            // the former type: it is not imported until the file can take it.
            const std::string why = std::strerror(errno != 0 ? errno : EIO);
            std::string say = LanguageText("ApplicationErrors", "CellTypeNotWritten");
            for (const std::string &part : {paths::ForMessage(file), why})
                if (const size_t at = say.find("%s"); at != std::string::npos)
                    say.replace(at, 2, part);
            platform::MessageBox(GetApplicationName(), say, platform::BoxIcon::Stop);
            return;
        }
        type = kOwnSystemType;
    }
    if (type != kOwnSystemType) {
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationErrors", "IllegImport3D"),
                             platform::BoxIcon::Warning);
        return;
    }
    ImportCell(file);
}

bool CMainFrame::ImportCell(const std::string &path)
{
    bool opened = false;
    if (CellServices *cells = TheCellServices()) {
        if (m_wait)
            m_wait->ShowMessage("Load3dWait");
        opened = cells->ImportCell(path);
        if (opened) {
            cells->ActivateCellWindow();
            if (m_sheet && m_sheet->Project() && theApp)
                m_sheet->Project()->ShowProject(theApp->ProjectPath());
            RegisterWatchCallbacks();
            cells->ReadCellHardware();
        }
        if (m_wait)
            m_wait->ShowMessage("");
    }
    // A cell that failed to load changed nothing the project file holds.
    if (opened)
        SetProjectModified(1);
    return opened;
}

void CMainFrame::OnEdit3DModel()
{
    if (ProjectSide().IsCellReplaced()) {
        platform::MessageBox(GetApplicationName(),
                             LanguageText("ApplicationStrings", "SaveBeforeEdit"),
                             platform::BoxIcon::Information);
        return;
    }
    std::string target = kCellSetupTargetNew;
    std::string workingFolder;
    CellServices *cells = TheCellServices();
    if (CCellSimFrame *cell = cells ? cells->MainCellFrame() : nullptr) {
        target = cell->Document().CellPath();
        if (target.empty())
            return;
        workingFolder = FolderOf(target);
    } else {
        workingFolder = theApp ? theApp->ProjectFolder() : std::string();
    }
    // A cell-setup program that runs on this cell comes forward, whichever
    // main window started it: a second one on the same cell would overwrite
    // the first's save. What it saves is then taken as from our own.
    platform::ChannelError error = platform::ChannelError::None;
    if (platform::ChannelSend(CellSetupChannel(target), appmsg::CELL_SETUP_BRING_FORWARD, {},
                              kCellSetupAnswerMs, nullptr, &error)
        || error == platform::ChannelError::Timeout) {
        NoteCellSetupTarget(*this, m_cellSetupTarget, target);
        m_cellSetupTarget = target;
        return;
    }
    // Nobody listens yet while the one started on it starts up (a second
    // click comes that soon); once it has ended without a save, a new one
    // may start.
    if (target == m_cellSetupTarget
        && platform::ProcessRunning(property(kCellSetupPid).toLongLong()))
        return;
    if (target == kCellSetupTargetNew)
        QDir::setCurrent(paths::ToQt(GetProgramFolder()));
    // The path keeps its letter case: upper-cased, it would name another
    // file on this system.
    NoteCellSetupTarget(*this, m_cellSetupTarget, target);
    m_cellSetupTarget = target;

    const std::string program = CellSetupProgram();
    const QStringList arguments = {
        paths::ToQt(target),
        QStringLiteral("HWND%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral("SYSTEMTYPE%1").arg(GetSystemType()),
    };
    if (m_wait)
        m_wait->ShowMessage("LoadSetupWait");
    int startError = 0;
    int64_t pid = 0;
    const bool started = platform::StartProcess(paths::ToQt(program), arguments,
                                                paths::ToQt(workingFolder), &pid, &startError);
    setProperty(kCellSetupPid, qlonglong(pid));
    if (m_wait)
        m_wait->ShowMessage("");
    if (!started) {
        m_cellSetupTarget.clear();
        const std::string commandLine =
            paths::ForMessage(program) + " \"" + paths::ForMessage(target) + "\" "
            + platform::ToCp1252(arguments[1]) + " " + platform::ToCp1252(arguments[2]);
        ShowLaunchFailure(startError, commandLine);
    }
}

void CMainFrame::ImportCellReport(const std::string &text)
{
    // Only the program this frame started or brought forward, and only once,
    // is listened to: any other report would import or reload whatever file
    // it names.
    if (m_cellSetupTarget.empty())
        return;
    const size_t wordLength = sizeof kReportWord - 1;
    const bool wellFormed =
        text.size() > wordLength && text.compare(0, wordLength, kReportWord) == 0;
    const std::string path = wellFormed ? paths::FindExisting(text.substr(wordLength)) : "";
    CellServices *cells = TheCellServices();
    CCellSimFrame *cell = cells ? cells->MainCellFrame() : nullptr;
    const bool exists = paths::FileExists(path);
    const bool shown = cell && SameFile(cell->Document().CellPath(), path);
    // A program still open on the cell of a project closed since reports
    // that cell, or one it saved: it is not the one this project waits for.
    if (m_cellSetupTarget != kCellSetupTargetNew && exists && !shown
        && (!cell || !SameFile(cell->Document().CellPath(), m_cellSetupTarget)
            || TakeEarlierTarget(*this, path)))
        return;
    const std::string target = std::exchange(m_cellSetupTarget, std::string());
    if (!wellFormed || m_busy || !theApp || !theApp->IsProjectOpen())
        return;
    if (!exists)
        return;
    if (target == kCellSetupTargetNew) {
        ImportCell(path);
        return;
    }
    if (!shown) {
        // The program on the project's cell saved it under another name: the
        // project keeps its cell as it was, and the user must not believe
        // the edit is in it.
        AppMessageBox(FormatLanguageText(LanguageText("ApplicationStrings",
                                                      "CellSetupSavedElsewhere"),
                                         {paths::ForMessage(path), paths::ForMessage(target)}),
                      GetMainWindowCaption(), BoxIcon::Warning);
        return;
    }
    if (platform::MessageBox(GetApplicationName(), "Do you want to reset 3D Model",
                             platform::BoxIcon::None, platform::BoxButtons::OkCancel)
        != platform::IDOK)
        return;
    cell->LoadCellFile();
}

bool CMainFrame::CellSetupMayStayOpen()
{
    // The program on the project's cell, or the one started last (on a new
    // cell), whichever main window started it.
    std::vector<std::string> targets;
    CellServices *cells = TheCellServices();
    if (CCellSimFrame *cell = cells ? cells->MainCellFrame() : nullptr)
        if (!cell->Document().CellPath().empty())
            targets.push_back(cell->Document().CellPath());
    if (!m_cellSetupTarget.empty())
        targets.push_back(m_cellSetupTarget);
    for (const std::string &target : targets) {
        QByteArray reply;
        if (!platform::ChannelSend(CellSetupChannel(target), appmsg::CELL_SETUP_IS_OPEN, {},
                                   kCellSetupAnswerMs, &reply)
            || reply != "1")
            continue;
        // What it saves once we are gone reaches no project: the user may
        // go back and save it first.
        const std::string shown = target == kCellSetupTargetNew
                                      ? LanguageText("ApplicationStrings", "CellSetupNewCell")
                                      : paths::ForMessage(target);
        return AppMessageBox(FormatLanguageText(
                                 LanguageText("ApplicationStrings", "CellSetupStillOpen"),
                                 {shown}),
                             GetMainWindowCaption(), BoxIcon::Warning, kBoxOkCancel)
               == kAnswerOk;
    }
    return true;
}

bool CMainFrame::ViewProgramFile(const std::string &path, const std::string &title)
{
    ProgramServices *programs = theApp ? theApp->Programs() : nullptr;
    if (!programs)
        return false;
    const int16_t kindBefore = programs->NextProgramKind();
    programs->SetNextProgramKind(kReadOnlyProgram);
    QWidget *window = theApp->OpenProgramDocument(paths::FindExisting(path));
    // Whoever opens the next program window expects the kind it set.
    programs->SetNextProgramKind(kindBefore);
    if (!window)
        return false;
    window->setWindowTitle(platform::FromMessageText(title));
    if (theApp->IsStationDriverMode())
        QDir::setCurrent(paths::ToQt(theApp->StartFolder()));
    return true;
}

void CMainFrame::OnTopMost(int on)
{
    // The second instance asks for a state; the flag follows it, the
    // window's stacking is left as the user has it.
    if ((on != 0) != m_alwaysOnTop)
        m_alwaysOnTop = !m_alwaysOnTop;
}
