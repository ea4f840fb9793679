#include "celleditor/TolVanderDoc.h"

#include "celleditor/CellDialogs.h"
#include "celleditor/Profile.h"
#include "celleditor/TolVanderApp.h"

#include "platform/core/MessageBoxService.h"
#include "platform/files/FileKind.h"
#include "platform/files/FolderUtils.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/files/SaveGuard.h"

#include <QApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr const char *kTitle = "Tolvander V10";

// The document's surfaces against the file's order: backdrop, floor,
// building, ground.
constexpr int kFileOrder[4] = {CTolVanderDoc::Backdrop, CTolVanderDoc::Floor,
                               CTolVanderDoc::Building, CTolVanderDoc::Ground};

} // namespace

CTolVanderDoc::CTolVanderDoc()
{
    m_control.SetHost(this);
    ReadEnvironment(0);
}

CTolVanderDoc::~CTolVanderDoc()
{
    m_control.SetHost(nullptr);
    m_cell.Clear();
}

void CTolVanderDoc::showMessage(const std::string &text, int icon)
{
    platform::MessageBox(kTitle, text, static_cast<platform::BoxIcon>(icon));
}

void CTolVanderDoc::SetModifiedFlag(bool modified)
{
    m_modified = modified;
    emit changed();
}

std::string CTolVanderDoc::GetTitle() const { return m_title.empty() ? "Untitled" : m_title; }

// --- new, open, save ----------------------------------------------------------

bool CTolVanderDoc::OnNewDocument()
{
    if (theApp && theApp->m_startUp) {
        theApp->m_startUp = false;
        return true;
    }
    ++m_busy;
    m_cellPath.clear();
    if (m_control.LoadScene("") == 0) {
        m_state = NoCell;
        --m_busy;
        m_notices.clear();
        emit changed();
        return false;
    }
    m_cell.ResetFromCatalogue();
    ReadEnvironment(0);
    m_control.ShowOrigin(1);
    m_title.clear();
    m_modified = false;
    m_state = CellLoaded;
    --m_busy;
    deliverNotices();
    emit cellStarted(true);
    emit changed();
    return true;
}

bool CTolVanderDoc::OnOpenDocument(const std::string &path)
{
    // The framework's open: the file must be there and be a cell file at all.
    // A damaged one is refused before anything of the open cell is touched.
    // Something else in its place (a folder, a pipe, a link loop) is named.
    const std::string notAFile = files::NotAFile(paths::FindExisting(path));
    if (!paths::FileExists(path) && notAFile.empty()) {
        showMessage("Can't open:" + paths::ForMessage(path), int(platform::BoxIcon::Stop));
        return false;
    }
    // Each refusal says what is wrong with the file: unreadable, damaged,
    // or cut before its robot type (which would read as a foreign type).
    // A file too large to be a cell is refused unread, and said so.
    if (const std::string tooLarge = ini::SizeProblem(path, "cell", ini::kMaxFileBytes);
        !tooLarge.empty()) {
        showMessage(tooLarge, int(platform::BoxIcon::Stop));
        return false;
    }
    const char *problem = nullptr;
    std::string reason;
    // An unreadable file says the system's reason, not that it is damaged.
    int unreadable = 0;
    if (!notAFile.empty()) {
        unreadable = EINVAL;
        reason = notAFile;
    } else if (const int fd = files::OpenToRead(paths::FindExisting(path), &reason); fd < 0) {
        unreadable = errno;
    } else {
        char first = 0;
        if (::read(fd, &first, 1) < 0)
            unreadable = errno;
        ::close(fd);
    }
    if (unreadable != 0) {
        problem = "CellFileUnreadable";
        if (reason.empty())
            reason = std::strerror(unreadable);
    } else if (reason = sim3d::CellFileProblem(path); !reason.empty())
        problem = "CellFileDamaged";
    else if (ini::ReadString(path, "General", "SystemType", "").empty())
        problem = "CellFileCut";
    if (problem) {
        CProfile profile;
        showMessage(FormatText(profile.Text("ApplicationStrings", problem), paths::ForMessage(path),
                               reason),
                    int(platform::BoxIcon::Stop));
        return false;
    }
    if (theApp && !theApp->CheckSystemType(path))
        return false;
    ++m_busy;
    m_notices.clear();
    const std::string previousPath = m_cellPath;
    m_cellPath = path;
    if (m_control.LoadScene(path) == 0) {
        m_state = NoCell;
        m_cellPath = previousPath;
        --m_busy;
        m_notices.clear();
        emit changed();
        return false;
    }
    m_cell.ResetFromCatalogue();
    ReadEnvironment(0);
    std::string folder, name;
    SplitPath(path, folder, &name);
    m_title = name;
    m_modified = false;
    m_state = CellLoaded;
    if (theApp)
        theApp->AddToRecentFileList(path);
    --m_busy;
    deliverNotices();
    emit cellStarted(false);
    emit changed();
    // Objects the cell cannot tell apart are not in it, and the next save
    // writes the file without them: the user hears which before editing.
    if (const auto &leftOut = m_control.LeftOutSections(); !leftOut.empty()) {
        std::string sections;
        for (const std::string &s : leftOut)
            sections += (sections.empty() ? "[" : ", [") + s + "]";
        CProfile profile;
        showMessage(FormatText(profile.Text("ApplicationStrings", "CellObjectsLeftOut"),
                               paths::ForMessage(path), sections),
                    int(platform::BoxIcon::Warning));
    }
    // What the cell holds other than the file says, and wiring that the
    // cell does not hold: a save writes the cell as it is, so the user
    // hears of it before it is gone.
    std::vector<std::string> findings = m_control.LoadFindings();
    for (std::string &f : m_cell.m_controller.WiringNotKept(path, m_control))
        findings.push_back(std::move(f));
    if (!findings.empty()) {
        CProfile profile;
        showMessage(FormatText(profile.Text("ApplicationStrings", "CellNotAsWritten"),
                               paths::ForMessage(path), sim3d::JoinFindings(findings)),
                    int(platform::BoxIcon::Warning));
    }
    return true;
}

bool CTolVanderDoc::OnSaveDocument(const std::string &path)
{
    if (CheckWeldingCell() == -1)
        return false;
    // The old file stays whole until the new one is complete: scene and
    // system keys go into a new file that replaces it only when every write
    // succeeded. Only then is the cell marked saved, which arms the hand-back.
    sim3d::EnvironmentSurface fileOrder[4];
    for (int i = 0; i < 4; ++i)
        fileOrder[i] = m_environment[kFileOrder[i]];
    errno = 0;
    // The save first finishes one that a kill cut short: what that left is
    // said, and one it cannot finish that names this cell fails this save.
    files::Recovery recovery;
    const int16_t ok = m_control.SaveCell(
        path,
        [&](const std::string &file) {
            return m_cell.WriteCellFile(file, &m_control, fileOrder)
                   != sim3d::CellKeysResult::WriteFailed;
        },
        theApp ? theApp->m_dataFolder : std::string(), &recovery);
    const int error = errno;
    // What the recovery did is said once; a journal it could not finish
    // that names this cell refuses the save, and the box says so.
    if (const std::string text = recovery.Finished(); !text.empty())
        showMessage(text, int(platform::BoxIcon::Warning));
    if (!ok) {
        const std::string holding = recovery.Holding({path});
        // What stands at the name, or the journal in the data folder, is
        // named where the system's reason would blame the cell's own disk.
        const std::string &problem = m_control.SaveProblem();
        std::string reason = !holding.empty()
                                 ? "a save cut short of it cannot be finished: " + holding
                             : !problem.empty() ? problem
                             : error != 0       ? std::string(std::strerror(error))
                                                : std::string("the file could not be written");
        CProfile profile;
        std::string text = FormatText(profile.Text("ApplicationStrings", "CellSaveFailed"),
                                      paths::ForMessage(path), reason);
        if (const std::string left = files::LeftText(recovery.left); !left.empty())
            text += "\n\n" + left;
        showMessage(text, int(platform::BoxIcon::Stop));
        return false;
    }
    m_cellPath = path;
    std::string folder, name;
    SplitPath(path, folder, &name);
    m_title = name;
    m_saved = 1;
    if (theApp)
        theApp->AddToRecentFileList(path);
    SetModifiedFlag(false);
    return true;
}

void CTolVanderDoc::rememberFolder(const std::string &path)
{
    if (theApp)
        theApp->RememberCellFolder(path);
}

bool CTolVanderDoc::saveTo(const std::string &path) { return OnSaveDocument(path); }

bool CTolVanderDoc::mayReplace(const std::string &path)
{
    // The save dialog asks only about the name exactly as typed, but the save
    // replaces a file whose name differs from it only in letter case.
    struct stat typed;
    if (path.empty() || !paths::FileExists(path) || ::stat(path.c_str(), &typed) == 0)
        return true;
    const std::string existing = paths::FindExisting(path);
    CProfile profile;
    return platform::MessageBox(kTitle,
                                FormatText(profile.Text("ApplicationStrings", "ReplaceOtherCase"),
                                           paths::ForMessage(existing)),
                                platform::BoxIcon::Warning, platform::BoxButtons::YesNo,
                                1 /* No, for Enter */)
           == platform::IDYES;
}

bool CTolVanderDoc::OnFileSaveCell()
{
    if (theApp)
        theApp->ForgetSettingsFailure();
    std::string path = m_cellPath;
    if (path.empty()) {
        const std::string start = theApp ? theApp->m_lastCellFolder : std::string();
        path = theApp && theApp->saveCellDialog ? theApp->saveCellDialog(start, "*.3DC")
                                                : std::string();
        // A cancelled dialog leaves the remembered folder as it was.
        if (path.empty() || !mayReplace(path))
            return false;
    }
    // A save that failed leaves the remembered folder as it was.
    const bool saved = saveTo(path);
    if (saved)
        rememberFolder(path);
    return saved;
}

bool CTolVanderDoc::OnFileSaveCellAs()
{
    if (theApp)
        theApp->ForgetSettingsFailure();
    std::string start = theApp ? theApp->m_lastCellFolder : std::string();
    std::string name = m_title.empty() ? std::string("*.3DC") : m_title;
    // A cell that has a file is offered where it lies, under its own name: a
    // copy elsewhere is what the user chooses, never what Enter does.
    if (!m_cellPath.empty()) {
        std::string folder, file;
        SplitPath(m_cellPath, folder, &file);
        if (!folder.empty() && !file.empty()) {
            start = folder;
            name = file;
        }
    }
    const std::string path =
        theApp && theApp->saveCellDialog ? theApp->saveCellDialog(start, name) : std::string();
    if (path.empty() || !mayReplace(path) || !saveTo(path))
        return false;
    rememberFolder(path);
    return true;
}

bool CTolVanderDoc::SaveModified(bool withCancel)
{
    if (!m_modified)
        return true;
    CProfile profile;
    const std::string question =
        FormatText(profile.Text("ApplicationStrings", "SaveChange"), GetTitle());
    const int answer = platform::MessageBox(kTitle, question, platform::BoxIcon::Question,
                                            withCancel ? platform::BoxButtons::YesNoCancel
                                                       : platform::BoxButtons::YesNo);
    if (answer == platform::IDCANCEL)
        return false;
    if (answer == platform::IDNO) {
        SetModifiedFlag(false);
        return true;
    }
    // Changes the user wants kept must not go when their save did not happen.
    return OnFileSaveCell();
}

bool CTolVanderDoc::CanCloseFrame()
{
    if (CheckWeldingCell() == -1)
        return false;
    return SaveModified(true);
}

void CTolVanderDoc::OnCloseDocument()
{
    if (theApp && m_saved)
        theApp->HandBack(m_cellPath);
}

// --- scene commands -------------------------------------------------------------

void CTolVanderDoc::OnMouseMode(int16_t mode) { m_control.SetMouseMode(mode); }

void CTolVanderDoc::OnLabelMode(int16_t mode)
{
    m_control.SetLabelMode(0, m_control.GetLabelMode(0) == mode ? int16_t(0) : mode);
}

void CTolVanderDoc::OnCameraTop() { m_control.TopView(0); }

void CTolVanderDoc::OnSceneOrigin() { m_control.ShowOrigin(OriginShown() ? 0 : 1); }

void CTolVanderDoc::EditEnvironment(int page)
{
    char folder[260] = {};
    m_control.BaseFolder(folder, sizeof folder);
    CDlgSetupCell dialog(QApplication::activeWindow());
    dialog.m_folder = folder;
    for (int i = 0; i < 5; ++i)
        dialog.m_entries[i] = m_environment[i];
    dialog.m_tab = page;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    for (int i = 0; i < 5; ++i)
        m_environment[i] = dialog.m_entries[i];
    ReadEnvironment(1);
    SetModifiedFlag();
}

void CTolVanderDoc::OnFloorSize()
{
    CProfile profile;
    CDlgEdit2 dialog(QApplication::activeWindow());
    dialog.m_caption = profile.Text("FloorSizeDialog", "Caption");
    dialog.m_label1 = profile.Text("FloorSizeDialog", "TextX");
    dialog.m_label2 = profile.Text("FloorSizeDialog", "TextY");
    float x = 0, y = 0;
    m_control.GetFloorSize(&x, &y);
    dialog.m_value1 = x;
    dialog.m_value2 = y;
    dialog.m_max1 = dialog.m_max2 = 100;
    dialog.m_min1 = dialog.m_min2 = -100;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    m_control.SetFloorSize(float(dialog.m_value1), float(dialog.m_value2));
    SetModifiedFlag();
}

void CTolVanderDoc::OnControllerSetup(int page)
{
    CProfile profile;
    m_cell.EditControllerConnections(page, profile.Text("HintText", "MiniCntrSetup"));
}

// --- objects --------------------------------------------------------------------

int CTolVanderDoc::CheckWeldingCell()
{
    lxObjectData record = sim3d::EmptyObjectRecord();
    const bool welding = m_control.FindObject("WELDING1", &record) != 0;
    const bool gun = m_control.FindObject("GUN1", &record) != 0;
    if (welding && gun)
        return 1;
    if (!welding && !gun)
        return 0;
    showMessage("Invalid Welding Cell!", int(platform::BoxIcon::None));
    return -1;
}

int16_t CTolVanderDoc::AddCatalogueObject(const std::string &catalogueLabel)
{
    if (m_state != CellLoaded)
        return 0;
    CObjectData &object = m_cell.m_current;
    object.ResetRecord();
    object.m_catalogueLabel = catalogueLabel;
    if (!PrepareNewObject(object))
        return 0;
    lxObjectData record = sim3d::EmptyObjectRecord();
    m_cell.GetObjectRecord(record);
    const std::string name = sim3d::RecordName(record);
    m_state = Adding;
    int16_t result = 0;
    ++m_busy;
    if (name.compare(0, 5, "ROBOT") == 0) {
        result = m_control.PlaceRobot(record, 0.0f, 0.8f, 0.0f, 1);
    } else {
        emit placingStarted();
        result = m_control.StartPlacing(record) ? 1 : 0;
    }
    --m_busy;
    if (!result) {
        // Refused by the control: nothing is in the scene, so nothing of the
        // object may stay in the model, and the cell is editable again.
        m_cell.RemoveObject(name);
        m_state = CellLoaded;
    }
    deliverNotices();
    emit changed();
    return result;
}

int CTolVanderDoc::PrepareNewObject(CObjectData &object)
{
    CProfile profile;
    if (!profile.FillObjectFromCatalogue(object))
        return 0;
    const std::string type = sim3d::RecordType(object.m_record);
    std::string base = sim3d::RecordName(object.m_record);
    if (type == "WELDING")
        base = "WELDING";
    else if (type == "WELDGUN")
        base = "GUN";
    const std::string name = m_control.UniqueName(base);
    if (name.empty())
        return 0;
    sim3d::SetRecordName(object.m_record, name);
    const int16_t index = m_control.NewObjectIndex();
    object.m_record.index = object.m_record.index2 = index;
    if (index == 0)
        return 0;
    const char *refusal = name == "ROBOT2"     ? "OnlyOneRobotAllowed"
                          : name == "WELDING2" ? "OnlyOneWeldingMachineAllowed"
                          : name == "GUN2"     ? "OnlyOneWeldingGunAllowed"
                                               : nullptr;
    if (refusal) {
        showMessage(profile.Text("ApplicationStrings", refusal), int(platform::BoxIcon::Stop));
        return 0;
    }
    m_cell.AddObjectConnections(object, "");
    if (m_cell.EditObjectProperties(type))
        return 1;
    m_cell.RemoveObject(name);
    return 0;
}

int16_t CTolVanderDoc::CancelAdding()
{
    if (m_state == Adding) {
        m_state = CellLoaded;
        m_cell.RemoveObject(sim3d::RecordName(m_cell.m_current.m_record));
        emit changed();
    }
    return m_control.ResetModel();
}

void CTolVanderDoc::ReadEnvironment(int flag)
{
    if (flag == 0) {
        sim3d::EnvironmentSurface fileOrder[4];
        sim3d::ReadCellEnvironment(m_cellPath, fileOrder);
        for (int i = 0; i < 4; ++i)
            m_environment[kFileOrder[i]] = fileOrder[i];
        return;
    }
    sim3d::EnvironmentSurface fileOrder[4];
    for (int i = 0; i < 4; ++i)
        fileOrder[i] = m_environment[kFileOrder[i]];
    m_control.SetEnvironment(fileOrder);
}

// --- the control's notices ------------------------------------------------------

int32_t CTolVanderDoc::ControlNotice(uint32_t message, int32_t lParam, const std::string &text)
{
    m_notices.push_back({message, lParam, text});
    if (m_busy == 0)
        deliverNotices();
    return 1;
}

void CTolVanderDoc::deliverNotices()
{
    std::vector<Notice> notices;
    notices.swap(m_notices);
    for (const Notice &n : notices)
        handleNotice(n);
    if (!notices.empty())
        emit changed();
}

void CTolVanderDoc::handleNotice(const Notice &n)
{
    switch (n.message) {
    case sim3d::kNoticeObjectPlaced:
        if (m_state == Adding) {
            m_modified = true;
            m_state = CellLoaded;
        } else {
            lxObjectData record = sim3d::EmptyObjectRecord();
            if (m_control.ReadObject(int16_t(n.lParam & 0xFFFF), &record)) {
                m_cell.SetObjectRecord(record);
                m_cell.AddObjectConnections(
                    m_cell.m_current, m_cellPath,
                    m_control.NameInFile(sim3d::RecordName(m_cell.m_current.m_record)));
            }
        }
        break;
    case sim3d::kNoticeObjectRemoved:
        m_modified = true;
        m_cell.RemoveObject(n.text);
        break;
    case sim3d::kNoticeObjectClicked:
        // The menu waits until the control has finished its own handling.
        if (int16_t(n.lParam & 0xFFFF) > 0)
            emit objectClicked(int16_t(n.lParam & 0xFFFF));
        break;
    case sim3d::kNoticeSceneChanged:
        m_modified = true;
        break;
    default:
        break;
    }
}
