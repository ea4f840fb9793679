// The main frame's share of projects: the project writer, the settings it
// keeps in the project (line numbers, user level, layout, charts, I/O
// names), the save prompt and the commands that change those settings.
#include "shell/MainFrame.h"

#include "cell3d/DataDashboard.h"
#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileKind.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/files/SaveGuard.h"
#include "platform/ui/CommandRouter.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/WriteExpansion.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/MonitorWindows.h"
#include "shell/NeighbourServices.h"
#include "shell/ProjectFile.h"
#include "shell/ProjectNeighbours.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"

#include <QMdiSubWindow>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string AppText(const char *key)
{
    return g_iniService ? g_iniService->GetText("ApplicationStrings", key) : std::string(key);
}

void SaveBox(const std::string &text)
{
    platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Stop);
}

// A save its guard refused: a data folder that cannot keep the journal, or a
// file the other program is saving, is said in words, and that the project's
// files are as they were (the guard undid what it had begun).
std::string GuardFailed(const files::SaveGuard &guard, int reason)
{
    std::string text = "Cannot save: " + guard.FailureText(reason) + ".";
    if (guard.JournalFailed() || reason == EBUSY)
        text += "\nThe project was not touched.";
    return text;
}

// One document of the project as the writer saves it: with save-as under
// the project's own name in the project's folder, else to its own file,
// which must exist. The entry records the name the document was saved
// under, so the project never names a file that was not written.
bool SaveDocument(const std::string &ownPath, const std::function<bool(const std::string &)> &save,
                  bool saveAs, const std::string &asPath, std::string &entry, const char *failure,
                  bool &writeFailed)
{
    // A document without a file of its own (the project named none) goes
    // under the project's name, as with save-as; but a file there that the
    // project did not open is someone else's work and stays as it is.
    if (!saveAs && ownPath.empty() && paths::FileExists(asPath)) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      CMainFrame::LanguageText("ProjectFileMessages", "NotOpened").c_str(),
                      paths::ForMessage(paths::FindExisting(asPath)).c_str());
        SaveBox(text);
        return false;
    }
    if (saveAs || ownPath.empty()) {
        // A document whose save failed has said which file and why.
        if (!save(asPath)) {
            writeFailed = true;
            return false;
        }
        entry = project::StoredName(project::FileNameOf(asPath));
        return true;
    }
    if (!paths::FileExists(ownPath)) {
        SaveBox(std::string(failure) + paths::ForMessage(ownPath));
        return false;
    }
    if (!save(paths::FindExisting(ownPath))) {
        writeFailed = true;
        return false;
    }
    entry = project::StoredName(project::FileNameOf(ownPath));
    return true;
}

using EntryReader = std::string (*)(const std::string &, int, bool);

// A document the open project names but that is not open (its file could
// not be read, or this installation shows no such window): the project goes
// on naming it, so a file unreadable for a moment is not unlinked for good.
// Save-as takes a copy of its file under the project's name.
bool KeepUnopenedDocument(const char *section, const char *keyFormat, EntryReader read,
                          bool saveAs, const std::string &asPath, std::string &entry)
{
    const std::string current = theApp ? theApp->ProjectPath() : std::string();
    if (current.empty() || !paths::FileExists(current))
        return true;
    entry = project::StoredEntry(current, section, keyFormat, 1);
    if (entry.empty())
        return true;
    std::string source = paths::FindExisting(read(current, 1, true));
    if (!paths::FileExists(source)) {
        // The project file changed on disk since it was opened (cut short, or
        // edited) and names a file that is not there: the file under the
        // project's own name, when it is there, is the one the project has.
        const std::string own = paths::FindExisting(
            project::FolderOf(current) + project::ProjectName(current)
            + std::filesystem::path(asPath).extension().string());
        if (paths::FileExists(own)) {
            source = own;
            entry = project::StoredName(project::FileNameOf(own));
        }
    }
    if (!saveAs || !paths::FileExists(source))
        return true;
    const std::string target = paths::FindForWrite(asPath);
    std::error_code error;
    if (!std::filesystem::exists(target) || !std::filesystem::equivalent(source, target, error)) {
        // Through a new file, as every save: the one there stays whole (and a
        // save-as that fails later can put it back) until the copy is done.
        std::ifstream in(source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        errno = 0;
        if (!in || in.bad() || !files::WriteReplacing(target, bytes, 0644)) {
            const int reason = errno != 0 ? errno : EIO;
            SaveBox("Cannot save: " + paths::ForMessage(asPath) + ": " + std::strerror(reason)
                    + ".");
            return false;
        }
    }
    entry = project::StoredName(project::FileNameOf(asPath));
    return true;
}

// True when a names an existing file that a save to b would write over (b
// found as a save finds it: exactly as typed during a Save As).
bool SameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty() || !paths::FileExists(a))
        return false;
    std::error_code error;
    return std::filesystem::equivalent(paths::FindExisting(a), paths::FindForWrite(b), error);
}

// Save-as writes the project's program, points and cell under the new name.
// A file of that name which is not the one the document came from is another
// project's work: it is replaced only when the user says so. Each entry is
// the file the document came from (empty for a new one) and the file it goes
// to. True when nothing would be lost or the user answered Yes.
bool MayReplaceOthersFiles(const std::vector<std::pair<std::string, std::string>> &writes)
{
    std::string list;
    for (const auto &[source, target] : writes) {
        // The file of exactly the target's name, the one the save writes: a
        // name that differs only in case is another file here.
        const std::string there = paths::FindForWrite(target);
        struct stat info = {};
        if (::stat(there.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        std::error_code error;
        if (!source.empty() && paths::FileExists(source)
            && std::filesystem::equivalent(paths::FindExisting(source), there, error))
            continue;
        list += "\n" + paths::ForMessage(there);
    }
    if (list.empty())
        return true;
    char text[4096];
    std::snprintf(text, sizeof text,
                  CMainFrame::LanguageText("ProjectFileMessages", "ReplaceOthers").c_str(),
                  list.c_str());
    // No is the default: nothing is written then.
    return platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Warning,
                                platform::BoxButtons::YesNo, 1)
           == platform::IDYES;
}

// A program read in part holds less than its file: written over that file,
// it would drop the records that could not be read. That happens only when
// the user says so; No is the default, and nothing is written then. A save
// that keeps the file (nothing changed since the read) and a save-as to
// another name do not ask.
bool MayDropUnreadRecords(CProgramFrame *program, bool saveAs, const std::string &asPath)
{
    const CProgramDoc *doc = program ? program->Document() : nullptr;
    if (!doc || !doc->ReadInPart() || doc->FileName().empty())
        return true;
    const std::string own = doc->Folder() + doc->FileName();
    if (!paths::FileExists(own))
        return true; // the save says that it cannot write it
    if (saveAs ? !SameFile(own, asPath) : doc->KeepsItsFile())
        return true;
    char text[4096];
    std::snprintf(text, sizeof text,
                  CMainFrame::LanguageText("ProjectFileMessages", "ReadInPart").c_str(),
                  paths::ForMessage(paths::FindExisting(own)).c_str());
    return platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Warning,
                                platform::BoxButtons::YesNo, 1)
           == platform::IDYES;
}

// What save-as writes under base (the new project's folder and name): for
// the program, the points and the cell, the file each came from and the one
// it goes to, as the writer below saves them.
std::vector<std::pair<std::string, std::string>> SaveAsWrites(CProgramFrame *program,
                                                              const std::string &base)
{
    std::vector<std::pair<std::string, std::string>> writes;
    const std::string current = theApp ? theApp->ProjectPath() : std::string();
    const auto unopened = [&](const char *section, const char *keyFormat, EntryReader read,
                              const char *extension) {
        if (current.empty() || !paths::FileExists(current)
            || project::StoredEntry(current, section, keyFormat, 1).empty())
            return;
        const std::string source = paths::FindExisting(read(current, 1, true));
        if (paths::FileExists(source))
            writes.emplace_back(source, base + extension);
    };
    if (program && program->Document()) {
        const CProgramDoc *doc = program->Document();
        writes.emplace_back(doc->FileName().empty() ? "" : doc->Folder() + doc->FileName(),
                            base + CMainFrame::GetProgramExtension());
    } else {
        unopened("Programs", "Program%d", project::ReadProgramPath,
                 CMainFrame::GetProgramExtension());
    }
    ProjectNeighbours &side = ProjectSide();
    if (ProjectDocument &positions = side.Positions(); positions.IsOpen())
        writes.emplace_back(positions.Path(), base + CMainFrame::GetPositionsExtension());
    else
        unopened("Positions", "Positions%d", project::ReadPositionsPath,
                 CMainFrame::GetPositionsExtension());
    if (ProjectDocument &cell = side.Cell(); cell.IsOpen())
        writes.emplace_back(cell.Path(), base + CMainFrame::GetCellExtension());
    else
        unopened("Graphic", "Graphic%d", project::ReadGraphicPath, CMainFrame::GetCellExtension());
    return writes;
}

// What a plain save writes: each open document to its own file (one without
// a file of its own, and an imported cell, under the project's name), and
// the project file.
std::vector<std::string> SaveWrites(CProgramFrame *program, const std::string &base,
                                    const std::string &path)
{
    std::vector<std::string> writes;
    const auto add = [&writes](const std::string &own, const std::string &asPath) {
        writes.push_back(own.empty() ? asPath : paths::FindExisting(own));
    };
    if (program && program->Document() && !program->Document()->KeepsItsFile()) {
        const CProgramDoc *doc = program->Document();
        add(doc->FileName().empty() ? "" : doc->Folder() + doc->FileName(),
            base + CMainFrame::GetProgramExtension());
    }
    ProjectNeighbours &side = ProjectSide();
    if (ProjectDocument &positions = side.Positions(); positions.IsOpen())
        add(positions.Path(), base + CMainFrame::GetPositionsExtension());
    if (ProjectDocument &cell = side.Cell(); cell.IsOpen())
        add(side.IsCellReplaced() ? "" : cell.Path(), base + CMainFrame::GetCellExtension());
    writes.push_back(path);
    return writes;
}

} // namespace

int CMainFrame::WriteProject(const std::string &path, int saveAs)
{
    if (path.empty())
        return 0;
    const std::string folder = project::FolderOf(paths::FindForWrite(path));
    const std::string name = project::ProjectName(path);
    const bool as = saveAs != 0;
    ProgramServices *programs = g_programServices;
    CProgramFrame *program = programs ? programs->MainProgramFrame() : nullptr;
    const std::vector<std::string> targets =
        as ? std::vector<std::string>{folder + name + GetProgramExtension(),
                                      folder + name + GetPositionsExtension(),
                                      folder + name + GetCellExtension(), path}
           : SaveWrites(program, folder + name, path);
    // A save that a kill cut short is finished first: this save must find
    // the files it may replace whole. One that cannot be finished holds only
    // the saves of the files it names.
    const std::string journals = theApp ? theApp->Folders().data : std::string();
    const files::Recovery recovery = files::RecoverCutSaves(journals);
    if (const std::string holding = recovery.Holding(targets); !holding.empty()) {
        SaveBox("Cannot save: a save cut short of these files cannot be finished: " + holding
                + ".");
        return 0;
    }
    if (const std::string text = recovery.Finished(); !text.empty())
        platform::MessageBox(CMainFrame::GetApplicationName(), text, platform::BoxIcon::Warning);
    // Save As writes its four files under the name typed, each as spelled:
    // a file whose name differs only in case is another project's, and stays
    // as it is (one name for all four, none of them written into another's).
    const paths::ExactNames typedNames(as ? targets : std::vector<std::string>{});
    // Only files are replaced: a pipe, a device or a folder at one of the
    // names stays as it is, and the save is refused before anything is
    // written (a pipe with a reader would take the file and lose it).
    for (const std::string &target : targets) {
        const std::string there = paths::FindForWrite(target);
        if (std::string kind = files::NotAFile(there); !kind.empty()) {
            SaveBox("Cannot save: " + paths::ForMessage(there) + ": " + kind + ".");
            return 0;
        }
    }
    if (as && !MayReplaceOthersFiles(SaveAsWrites(program, folder + name)))
        return 0;
    if (!MayDropUnreadRecords(program, as, folder + name + GetProgramExtension()))
        return 0;
    // Every save, a plain one too, puts its files in place one after another:
    // the guard's journal comes before any of them, so that a kill leaves
    // nothing that the next start cannot bring back to the old project or
    // on to the new one, and nothing beside it that the journal does not name.
    files::SaveGuard guard(journals);
    // Runs last of the undo: a file another save put in place while this one
    // ran (the cell, by the setup program while a failure box was open) is
    // left, and said.
    guard.OnUndo([&guard] {
        if (const std::string text = files::LeftText(guard.Left()); !text.empty())
            platform::MessageBox(CMainFrame::GetApplicationName(), text,
                                 platform::BoxIcon::Warning);
    });
    if (!guard.Begin(targets)) {
        const int reason = errno != 0 ? errno : EIO;
        SaveBox(GuardFailed(guard, reason));
        return 0;
    }
    project::StagedProjectFile file(path);
    if (!file.IsOpen()) {
        SaveBox("Cannot save Project:\n" + paths::ForMessage(path) + ": " + file.Reason() + ".");
        return 0;
    }
    char type[16];
    std::snprintf(type, sizeof type, "%d", GetSystemType());
    file.Write("General", "SystemType", type);

    // Program.
    if (programs && programs->SubProgramFrame())
        programs->SubProgramFrame()->close();
    std::string entry;
    // A program read in part and not changed since is not saved over the
    // file it came from, which holds more than the window shows. A file that
    // could not be written ends the save: the next would meet the same full
    // disk, and a save-as is all or nothing.
    bool writeFailed = false;
    if (program && program->Document() && (as || !program->Document()->KeepsItsFile())) {
        CProgramDoc *doc = program->Document();
        const std::string own = doc->FileName().empty() ? "" : doc->Folder() + doc->FileName();
        guard.OnUndo([doc, own] { doc->SetPathName(own); });
        if (!SaveDocument(
                own, [doc](const std::string &to) { return doc->OnSaveDocument(to); }, as,
                folder + name + GetProgramExtension(), entry, "Cannot save: ", writeFailed))
            file.Fail();
    } else if (!KeepUnopenedDocument("Programs", "Program%d", project::ReadProgramPath, as,
                                     folder + name + GetProgramExtension(), entry)) {
        file.Fail();
    }
    file.Write("Programs", "Program1", entry);
    if (writeFailed || (as && file.Failed()))
        return 0; // the guard puts back what was written

    // Positions and the virtual cell, in the windows of their subsystems.
    ProjectNeighbours &side = ProjectSide();
    entry.clear();
    if (ProjectDocument &positions = side.Positions(); positions.IsOpen()) {
        // The driver saves every vector it holds: the points a Write built
        // for its text are its own, made anew by every Write, and are never
        // the user's positions. A project is not saved while the frame is
        // busy, so no Write is using them now.
        m_driver.DeletePoint(writetext::kVectorA, -1);
        m_driver.DeletePoint(writetext::kVectorB, -1);
        guard.OnUndo([&positions, own = positions.Path()] { positions.SetPathName(own); });
        if (!SaveDocument(
                positions.Path(),
                [&positions](const std::string &to) { return positions.Save(to); }, as,
                folder + name + GetPositionsExtension(), entry, "Cannot save: ", writeFailed))
            file.Fail();
    } else if (!KeepUnopenedDocument("Positions", "Positions%d", project::ReadPositionsPath, as,
                                     folder + name + GetPositionsExtension(), entry)) {
        file.Fail();
    }
    file.Write("Positions", "Positions1", entry);
    if (writeFailed || (as && file.Failed()))
        return 0;

    entry.clear();
    bool replacedCell = false;
    if (ProjectDocument &cell = side.Cell(); cell.IsOpen()) {
        // An imported cell stays the project's until a save of it completes.
        replacedCell = side.IsCellReplaced();
        guard.OnUndo([&cell, own = cell.Path()] { cell.SetPathName(own); });
        const bool replaced = replacedCell;
        if (!SaveDocument(
                cell.Path(), [&cell](const std::string &to) { return cell.Save(to); },
                as || replaced, folder + name + GetCellExtension(), entry,
                as || replaced ? "Cannot save: " : "Cannot save ", writeFailed))
            file.Fail();
    } else if (!KeepUnopenedDocument("Graphic", "Graphic%d", project::ReadGraphicPath, as,
                                     folder + name + GetCellExtension(), entry)) {
        file.Fail();
    }
    file.Write("Graphic", "Graphic1", entry);

    // A failed document has said so in its box; a failed setting says it below.
    const bool documentsFailed = file.Failed();
    int settingsReason = 0;
    const auto setting = [&file, &settingsReason](bool written) {
        if (written)
            return;
        if (settingsReason == 0)
            settingsReason = errno != 0 ? errno : EIO;
        file.Fail();
    };
    errno = 0;
    setting(WriteShowLineNum(file.Path()) && WriteScreenPos(file.Path()));
    // The level needs a program view to be applied: a project whose program
    // could not be read never got its level, and keeps the one it holds.
    if (program) {
        setting(WriteLevel(file.Path()));
    } else {
        const std::string current = theApp ? theApp->ProjectPath() : std::string();
        const int32_t kept = current.empty() ? 1 : project::ReadLevel(current);
        file.Write("GENERAL", "Level", std::to_string(kept));
    }
    setting(WriteChartSelection(file.Path()));
    SaveIONames(file.Path());

    if (file.Failed()) {
        if (!documentsFailed)
            SaveBox("Cannot save Project:\n" + paths::ForMessage(path) + ": "
                    + std::strerror(settingsReason != 0 ? settingsReason : EIO) + ".");
        return 0; // the old file stays
    }
    if (!file.Commit()) {
        SaveBox("Cannot save Project:\n" + paths::ForMessage(path) + ": " + file.Reason() + ".");
        return 0;
    }
    if (!guard.Commit()) {
        const int reason = errno != 0 ? errno : EIO;
        SaveBox(GuardFailed(guard, reason));
        return 0;
    }
    if (replacedCell)
        side.ClearCellReplaced();
    if (m_sheet)
        m_sheet->Project()->ShowProject(paths::FindExisting(path));
    return 1;
}

int CMainFrame::AskSaveProjectAnswer()
{
    if (!m_projectModified)
        return 7;
    const std::string name = m_sheet ? m_sheet->Project()->ProjectName() : std::string();
    char text[512];
    std::snprintf(text, sizeof text, AppText("SaveProj").c_str(), name.c_str());
    const bool outerAsking = std::exchange(m_saveAsking, true);
    const int answer = platform::MessageBox(GetApplicationName(), text, platform::BoxIcon::None,
                                            platform::BoxButtons::YesNoCancel);
    m_saveAsking = outerAsking;
    if (answer == platform::IDYES) {
        // Only a save that completed lets the caller discard the project.
        return theApp && theApp->SaveProject() ? 6 : 2;
    }
    if (answer == platform::IDNO) {
        SetProjectModified(0);
        return 7;
    }
    return 2;
}

bool CMainFrame::AskSaveProject() { return AskSaveProjectAnswer() != 2; }

void CMainFrame::SetShowLineNum(int32_t flag)
{
    const int32_t value = flag ? 1 : 0;
    if (!g_programServices)
        return;
    g_programServices->SetLineNumberChoice(value);
    CProgramFrame *program = g_programServices->MainProgramFrame();
    if (program && program->LineNumberFlag() != value)
        program->ToggleLineNumbers();
}

int32_t CMainFrame::ShowLineNum() const
{
    return g_programServices ? g_programServices->LineNumberChoice() : 1;
}

bool CMainFrame::WriteShowLineNum(const std::string &file) const
{
    return ini::WriteString("GENERAL", "ShowLineNum", ShowLineNum() == 1 ? "1" : "0", file);
}

int32_t CMainFrame::ReadLevel(const std::string &file, int32_t &level) const
{
    level = project::ReadLevel(file);
    return level;
}

bool CMainFrame::WriteLevel(const std::string &file) const
{
    return ini::WriteString("GENERAL", "Level", std::to_string(m_level).c_str(), file);
}

void CMainFrame::ReadChartSelection(const std::string &file)
{
    ProjectNeighbours &side = ProjectSide();
    for (int axis = 1; axis <= 8; ++axis) {
        if (!side.ChartExists(axis))
            continue;
        if (file.empty()) {
            side.SetChartSelection(axis, axis <= 6 ? 1 : 0);
        } else {
            char key[8];
            std::snprintf(key, sizeof key, "AX%d", axis);
            side.SetChartSelection(axis, ini::ReadInt("CHARTS", key, 0, file) & 7);
        }
    }
}

bool CMainFrame::WriteChartSelection(const std::string &file) const
{
    ProjectNeighbours &side = ProjectSide();
    bool ok = true;
    for (int axis = 1; axis <= 8; ++axis) {
        if (!side.ChartExists(axis))
            continue;
        char key[8];
        std::snprintf(key, sizeof key, "AX%d", axis);
        ok =
            ini::WriteString("CHARTS", key, std::to_string(side.ChartSelection(axis)).c_str(), file)
            && ok;
    }
    return ok;
}

void CMainFrame::LoadIONames(const std::string &file)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->LoadIONames(file);
    ProjectSide().LoadIONames(file);
}
void CMainFrame::SaveIONames(const std::string &file)
{
    if (CDlgCtrlData *dashboard = TheDataDashboard())
        dashboard->SaveIONames(file);
    ProjectSide().SaveIONames(file);
}

void CMainFrame::ReadScreenPos(const std::string &file, int &layout) const
{
    layout = project::ReadScreenPos(file);
}

bool CMainFrame::WriteScreenPos(const std::string &file) const
{
    return ini::WriteString("GENERAL", "ScreenPos", project::ScreenPosName(m_screenLayout), file);
}

QWidget *CMainFrame::ArrangedHost(QWidget *window) const
{
    if (!window)
        return nullptr;
    if (auto *host = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return host;
    return window;
}

void CMainFrame::WireProjectCommands()
{
    using platform::ui::CommandState;
    auto &r = *m_router;

    m_sheet = new CWorkspaceSheet(*this, *m_workspace);
    m_sheet->Project()->ShowProject({});
    m_sheet->SelectProjectPage();
    // The tree is filled for the level once a project gives one.
    m_sheet->Commands()->FillCommandTree(m_level);

    r.setCheckable(cmd::ID_OPTIONS_LINE_NUM);
    r.setHandler(cmd::ID_OPTIONS_LINE_NUM, [this] {
        if (CProgramFrame *program = ActiveProgramFrame()) {
            program->ToggleLineNumbers();
            SetProjectModified(1);
        }
    });
    r.setUpdate(cmd::ID_OPTIONS_LINE_NUM, [this](CommandState &s) {
        const CProgramFrame *program = ActiveProgramFrame();
        s.enabled = program != nullptr;
        s.checked = program && program->LineNumberFlag() == 1;
    });

    // Levels: the menu's Level 1 and Pro, the ribbon's Level1 and Level2.
    const auto levelCommand = [this, &r](int id, int level) {
        r.setCheckable(id);
        r.setHandler(id, [this, level] {
            if (m_level != level)
                SetLevel(level, 1);
        });
        r.setUpdate(id, [this, level](CommandState &s) {
            s.enabled = !m_busy && theApp && theApp->IsProjectOpen();
            s.checked = level == 1 ? m_level == 1 : m_level >= 2;
        });
    };
    levelCommand(cmd::ID_OPTIONS_LEVEL1, 1);
    levelCommand(cmd::ID_LEVEL1, 1);
    levelCommand(cmd::ID_OPTIONS_PRO, 2);
    levelCommand(cmd::ID_LEVEL2, 2);

    // Screen layouts; each marks the project modified.
    const auto hasProgram = [this] {
        return g_programServices && g_programServices->MainProgramFrame();
    };
    const auto screen = [this, &r](int id, std::function<void()> apply,
                                   std::function<bool()> enabled) {
        r.setHandler(id, [this, apply] {
            apply();
            SetProjectModified(1);
        });
        r.setUpdate(id, [enabled](CommandState &s) { s.enabled = enabled(); });
    };
    screen(
        cmd::ID_SCREEN_COMPOSE, [this] { ApplyDefaultScreen(); }, hasProgram);
    screen(
        cmd::ID_SCREEN_SIMUL_TEACH, [this] { SimulAndTeachScreen(); },
        [hasProgram] { return hasProgram() && ProjectSide().Cell().Window(); });
    screen(
        cmd::ID_SCREEN_TEACH, [this] { TeachAndEditScreen(); }, hasProgram);
    screen(
        cmd::ID_SCREEN_RUN, [this] { RunScreen(); }, hasProgram);
    screen(
        cmd::ID_SCREEN_PROJECT, [this] { ProjectScreen(); },
        [hasProgram] { return hasProgram() && ProjectSide().Positions().Window(); });
    // Also without a program: it brings back a station window that was
    // closed. Without a project there is no layout to keep.
    r.setHandler(cmd::ID_SCREEN_CIM, [this, hasProgram] {
        CimScreen();
        if (hasProgram())
            SetProjectModified(1);
    });
    r.setUpdate(cmd::ID_SCREEN_CIM, [](CommandState &s) {
        s.enabled = theApp && theApp->IsStationDriverMode();
    });
    screen(
        cmd::ID_SCREEN_USER, [this] { UserScreen(); }, hasProgram);
    screen(
        cmd::ID_SCREEN_SAVE_USER,
        [this] {
            UpdateUserScreen();
            SetScreenLayout(6, 6);
        },
        hasProgram);
}
