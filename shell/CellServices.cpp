/*
 * Holds the project's virtual cell for the rest of the shell and sends the 3D commands to the
 * right cell window. CellServices owns a CellProjectDocument, which opens a cell file in a
 * CCellSimFrame, places it in the main frame's MDI client and tracks its path and whether it was
 * imported since the last save. The 3D code reaches back to the main frame through a
 * CellWindowHost, by default FrameCellHost, which looks the frame up at each call and copes
 * without one. A successful open ends in WireCommands, whose handlers choose their window when the
 * command runs, not when they are registered.
 */
#include "shell/CellServices.h"

#include "platform/files/FileKind.h"
#include "platform/core/Pump.h"

#include "cell3d/CellDriver.h"
#include "cell3d/CellObjectDialogs.h"
#include "cell3d/CellWindow.h"
#include "cell3d/CellWindowHost.h"
#include "operation/GridFit.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Ribbon.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"
#include "shell/NeighbourServices.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Not owned. The CellServices constructor sets it, and the destructor clears it only while it
// still points to the object being destroyed.
CellServices *g_cells = nullptr;

// Null while there is no application or no main frame yet, so callers test the result at each use
// instead of keeping it.
CMainFrame *Frame() { return theApp ? theApp->MainFrame() : nullptr; }

// The main frame as the 3D cell window sees it.
class FrameCellHost final : public CellWindowHost
{
public:
    bool hasMainWindow() const override { return Frame() != nullptr; }
    QWidget *mainWindow() const override { return Frame(); }
    bool isBusy() const override { return Frame() && Frame()->IsBusy(); }
    // Input n lands in bit n: with only inputs 0 and 3 on, states is 1 + 8 = 9. The record starts
    // zeroed because the loop only ORs bits in, and it stays zero without a main frame. The cast
    // comes before the shift so that input 31 is shifted as unsigned.
    DigitalIORecord inputMasks() const override
    {
        DigitalIORecord masks{};
        if (const CMainFrame *frame = Frame())
            for (int n = 0; n < 32; ++n)
                masks.states |= uint32_t(frame->DigitalInput(n) != 0) << n;
        return masks;
    }
    bool hardwareSetupFrom(const ConfigData &config, HardwareSetupData &out) const override
    {
        return ConfigData::GetHardwareSetupData(config, out) != 0;
    }
    void initializeFromHardwareSetup(int16_t mode, const HardwareSetupData &setup) override
    {
        if (CMainFrame *frame = Frame())
            frame->InitializeFromHardwareSetup(mode, setup);
    }
    void registerWatchCallbacks() override
    {
        if (CMainFrame *frame = Frame())
            frame->RegisterWatchCallbacks();
    }
    // System type 100 follows the joints in every mode. Another type follows them outside mode 1,
    // and in mode 1 only once the robot is homed. Without a main frame the answer is false.
    bool cellFollowsJoints() const override
    {
        const CMainFrame *frame = Frame();
        return frame
               && (CMainFrame::GetSystemType() == 100 || ::GetMode() != 1
                   || frame->IsRobotHomed());
    }
    void stopJogs() override { Neighbours().stopJogging(); }
    void clearDashboardForced(int) override
    {
        // The data dashboard keeps its own forced marks; it reads the driver's
        // force mask again on its next report.
    }
    void cellWindowMoved() override
    {
        if (CMainFrame *frame = Frame())
            frame->ArrangedWindowMoved();
    }
    void messageBox(const std::string &text, BoxIcon icon) override
    {
        AppMessageBox(text, CMainFrame::GetApplicationName(), icon);
    }
};

// A cell window in the frame's MDI client (a window of its own without one).
void AddToClient(QWidget *window, bool minimised, bool deleteOnClose)
{
    CMainFrame *frame = Frame();
    // Without a client there is no sub-window to carry the close attribute, so the window gets it
    // itself; minimised has no effect then, and the window is not shown here.
    if (!frame || !frame->Client()) {
        window->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        return;
    }
    QMdiSubWindow *host = frame->Client()->addSubWindow(window);
    // Set for both values, because addSubWindow marks a sub-window it creates for deletion on
    // close. The project's cell passes false: closing its window only hides it, and
    // ActivateCellWindow can bring it back.
    host->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    host->setWindowIcon(frame->windowIcon());
    host->resize(640, 480);
    host->setProperty("fitIntoClient", true); // where the client cascades it
    if (minimised)
        host->showMinimized();
    else
        host->show();
}

// Camera Positions: the cell window's list of stored camera places.
constexpr int kCameraPositions = cmd::ID_CAMERA_POSITIONS;

// A picked object opens its dialog: a weld segment, a sensor, or the
// welding machine's settings through the frame's command.
void InstallObjectNotice(CCellSimFrame *cell)
{
    // The callback is kept by the window it refers to, so it holds a guarded pointer that turns
    // null when the window is deleted, rather than a plain one.
    QPointer<CCellSimFrame> guard(cell);
    cell->SetObjectNotice([guard](int index) {
        if (!guard)
            return;
        sim3d::Lx3DSimControl &control = guard->Document().Control();
        // Index -1 stands for a weld segment and has no object record to read, so it is dealt with
        // before ReadObject.
        if (index == -1) {
            cellobjects::RunWeldSegment(guard, control);
            return;
        }
        lxObjectData record{};
        if (!control.ReadObject(int16_t(index), &record))
            return;
        // The type field is a fixed array that may be filled to its last byte without a
        // terminator; strnlen stops at the array's end in that case.
        const std::string type(record.type, strnlen(record.type, sizeof record.type));
        if (type == "SENSOR") {
            cellobjects::RunSensorDialog(guard, record);
        } else if (type == "WELDING") {
            // This leads to the ID_IMAGE_WELD_SETTING handler set in WireCommands, which picks its
            // window through CommandTarget and does nothing while the frame is busy.
            if (CMainFrame *frame = Frame())
                frame->PostCommand(cmd::ID_IMAGE_WELD_SETTING);
        }
    });
}

} // namespace

// The project's cell: the file shown in the project's 3D window.
class CellProjectDocument final : public ProjectDocument
{
public:
    // Both references are kept for the document's lifetime, so the driver and the host must
    // outlive it.
    CellProjectDocument(CellDriver &driver, CellWindowHost &host)
        : m_driver(driver)
        , m_host(host)
    {}
    ~CellProjectDocument() override { Close(); }

    // The previous cell is closed before the new file is tried, so a failed open leaves the
    // document empty, not on the old cell. An empty path counts as success with no window.
    bool Open(const std::string &path) override
    {
        Close();
        if (path.empty())
            return true; // a project without a cell shows none
        const std::string found = paths::FindExisting(path);
        auto *frame = new CCellSimFrame(m_driver, m_host, false);
        frame->setWindowTitle(QFileNameOf(found));
        AddToClient(frame, true, false);
        if (!frame->OnOpenDocument(found)) {
            // Deleting the host takes the cell window inside it along. The members have not been
            // set yet, so the document stays closed.
            delete gridfit::HostOf(frame);
            return false;
        }
        InstallObjectNotice(frame);
        // Set only after the load succeeded, so IsOpen, Path and Frame do not report a cell that
        // failed to load.
        m_frame = frame;
        m_path = found;
        // Repeated at each open so that the print commands are taken over again; WireCommands
        // itself guards the parts that must be registered once.
        if (g_cells)
            g_cells->WireCommands();
        return true;
    }
    void Close() override
    {
        // The guarded pointer is already null if the window was destroyed from elsewhere, which
        // avoids a second delete; the path and the flag are reset either way.
        if (m_frame) {
            QWidget *host = gridfit::HostOf(m_frame);
            host->hide();
            delete host;
        }
        m_frame = nullptr;
        m_path.clear();
        m_replaced = false;
    }
    // An imported cell stays the project's until the project is saved.
    void SetReplaced() { m_replaced = m_frame != nullptr; }
    // True from an import until ClearReplaced or the next Close. As Open starts with Close,
    // opening another cell resets it too.
    bool IsReplaced() const { return m_replaced; }
    void ClearReplaced() { m_replaced = false; }
    bool IsOpen() const override { return m_frame != nullptr; }
    std::string Path() const override { return m_path; }
    // The control keeps the cell; saving under another name copies its file,
    // so that the project's entry always names a file that exists.
    bool Save(const std::string &path) override
    {
        if (!m_frame)
            return false;
        const std::string target = paths::FindForWrite(path);
        std::error_code error;
        // Compares the files, not the spelling, so a different path to the same file is recognised
        // and nothing is copied onto itself. If the target does not exist yet, the result is false
        // and the copy below goes ahead.
        if (std::filesystem::equivalent(m_path, target, error))
            return paths::FileExists(m_path);
        std::string bytes;
        // Cleared so that an old error from some earlier call is not reported as the reason; EIO
        // stands in when the failure sets none.
        errno = 0;
        // The source is read completely before the target is written, and a failed read skips the
        // write, so the target is left alone then.
        if (!files::ReadWhole(m_path, &bytes) || !files::WriteReplacing(target, bytes, 0644)) {
            // The one box of this part of the save: the file and the system's reason.
            const int reason = errno != 0 ? errno : EIO;
            platform::MessageBox(CMainFrame::GetApplicationName(),
                                 "Cannot save: " + paths::ForMessage(path) + ": "
                                     + std::strerror(reason) + ".",
                                 platform::BoxIcon::Stop);
            return false;
        }
        // Reached only after the copy succeeded: a failed save leaves the document on its old
        // file.
        SetPathName(target);
        return true;
    }
    // Changes names only, no file. The path is held here and in the window's document, which the
    // main frame reads to start cell setup and to match its reports, so the two have to change
    // together with the title.
    void SetPathName(const std::string &path) override
    {
        if (!m_frame)
            return;
        m_path = path;
        m_frame->Document().SetCellPath(path);
        m_frame->setWindowTitle(QFileNameOf(path));
    }
    QWidget *Window() const override { return m_frame; }
    CCellSimFrame *Frame() const { return m_frame; }

private:
    // Takes the part after the last slash of either kind: "cells/a.3DC" gives "a.3DC", and a path
    // without a slash is used whole.
    static QString QFileNameOf(const std::string &path)
    {
        const size_t slash = path.find_last_of("/\\");
        return platform::FromCp1252(slash == std::string::npos ? path : path.substr(slash + 1));
    }

    CellDriver &m_driver;
    CellWindowHost &m_host;
    // A guarded pointer, because the MDI client may delete the window along with its own children.
    QPointer<CCellSimFrame> m_frame;
    std::string m_path;
    bool m_replaced = false;
};

// A null driver or host selects the library driver or an own FrameCellHost; ones passed in are not
// owned and must outlive this object. Members are initialised in the order the class declares
// them, so m_ownHost must stand before m_host, and m_driver and m_host before m_document.
CellServices::CellServices(CellDriver *driver, CellWindowHost *host)
    : m_ownHost(host ? nullptr : std::make_unique<FrameCellHost>())
    , m_driver(driver ? *driver : CellDriver::Library())
    , m_host(host ? *host : *m_ownHost)
    , m_document(std::make_unique<CellProjectDocument>(m_driver, m_host))
{
    g_cells = this;
    SetProjectNeighbours(this);
}

CellServices::~CellServices()
{
    // Unregistered first, so that nobody asks this object about the cell while its window is being
    // closed. The document goes next, while the driver and host it refers to still exist.
    SetProjectNeighbours(nullptr);
    m_document.reset();
    if (g_cells == this)
        g_cells = nullptr;
}

CellServices *TheCellServices() { return g_cells; }

CCellSimFrame *CellServices::MainCellFrame() const { return m_document->Frame(); }

// A window alone is not enough: it must also have its control, and its document a non-zero text
// line window.
bool CellServices::IsCellWindowOpen() const
{
    CCellSimFrame *frame = MainCellFrame();
    return frame && frame->HasControl() && frame->Document().TextLineWindow() != 0;
}

void CellServices::ResetCellModel()
{
    if (CCellSimFrame *frame = MainCellFrame())
        frame->ResetModel();
}

// Without a project cell the notice is dropped silently; read-only viewers do not receive it.
void CellServices::SendCellNotice(const char *word, intptr_t data)
{
    if (CCellSimFrame *frame = MainCellFrame())
        frame->OnSendCellCommand(word, data);
}

void CellServices::ActivateCellWindow()
{
    CCellSimFrame *frame = MainCellFrame();
    if (!frame)
        return;
    QWidget *host = gridfit::HostOf(frame);
    // Only a hidden or minimised window is restored, since showNormal would also shrink a
    // maximised one. The project's cell is opened minimised, so its first activation passes
    // through here.
    if (host->isHidden() || host->isMinimized())
        host->showNormal();
    host->raise();
    // CommandTarget reads the client's active sub-window, so this step also turns the 3D commands
    // to the project's cell.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(host); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    frame->activateWindow();
}

ProjectDocument &CellServices::Cell() { return *m_document; }

bool CellServices::IsCellReplaced() const { return m_document->IsReplaced(); }

void CellServices::ClearCellReplaced() { m_document->ClearReplaced(); }

bool CellServices::ImportCell(const std::string &path)
{
    // The empty path is refused here because Open would close the current cell and return true for
    // it.
    if (path.empty() || !m_document->Open(path))
        return false;
    // Must follow Open, which resets the flag through Close; SetReplaced also needs the new window
    // to be there.
    m_document->SetReplaced();
    return true;
}

void CellServices::ReadCellHardware()
{
    // The project is still being opened: its level, command list and
    // windows are set up after this returns, and a driver start-up would hold
    // the frame busy through all of them. The hardware goes to the driver as
    // soon as the opening is done, and not from inside a box the opening
    // shows meanwhile.
    QPointer<CCellSimFrame> frame = MainCellFrame();
    if (!frame)
        return;
    // The window may be deleted before the posted call runs, for instance by another Open, so the
    // lambda tests its own guarded pointer again.
    platform::PostAfterModals(frame, [frame] {
        if (frame)
            frame->Document().ReadCellHardware();
    });
}

// Opens a cell beside the project's: m_document does not learn of it, so the project's path and
// replaced flag stay as they are. The window is deleted when closed, and takes the 3D commands
// while it is active.
bool CellServices::ViewCellFile(const std::string &path, const std::string &title)
{
    auto *frame = new CCellSimFrame(m_driver, m_host, true);
    frame->setWindowTitle(platform::FromMessageText(title));
    AddToClient(frame, false, true);
    if (!frame->OnOpenDocument(paths::FindExisting(path))) {
        delete gridfit::HostOf(frame);
        return false;
    }
    InstallObjectNotice(frame);
    WireCommands();
    return true;
}

// Null when neither an active 3D window nor a project cell exists, so callers must test it. An
// active sub-window of another kind fails the cast and falls through to the project's cell.
CCellSimFrame *CellServices::CommandTarget() const
{
    // The active 3D window takes the commands; otherwise the project's one.
    if (CMainFrame *frame = Frame(); frame && frame->Client())
        if (QMdiSubWindow *active = frame->Client()->activeSubWindow())
            if (auto *cell = dynamic_cast<CCellSimFrame *>(active->widget()))
                return cell;
    return MainCellFrame();
}

void CellServices::WireCommands()
{
    CMainFrame *frame = Frame();
    // Leaves before m_wired is set, so a later call can still do the full wiring once a main frame
    // exists.
    if (!frame)
        return;
    platform::ui::CommandRouter &router = frame->Router();
    using platform::ui::CommandState;
    // Printing is the application's command until a cell is open; it is
    // taken over every time, as the application may have set it since.
    const auto print = [this] {
        // Printing works on the project's cell, not on CommandTarget: a viewer in front does not
        // change what is printed.
        CCellSimFrame *cell = MainCellFrame();
        CMainFrame *main = Frame();
        if (!cell || !main)
            return;
        main->SetPrinting(true);
        cell->PrintView();
        main->SetPrinting(false);
    };
    const auto preview = [this] {
        if (CCellSimFrame *cell = MainCellFrame())
            cell->PrintPreviewView();
    };
    const auto printable = [this](CommandState &s) { s.enabled = MainCellFrame() != nullptr; };
    router.setHandler(cmd::ID_FILE_PRINT_IMAGE, print);
    router.setUpdate(cmd::ID_FILE_PRINT_IMAGE, printable);
    for (int id : {cmd::ID_FILE_PRE_PRINT_IMAGE, cmd::ID_FILE_PRINT_PREVIEW}) {
        router.setHandler(id, preview);
        router.setUpdate(id, printable);
    }
    // Choosing the Virtual Cell tab brings the project's 3D window forward.
    platform::ui::Ribbon *ribbon = frame->RibbonBar();
    // Connected once per ribbon, since a second connection would run the slot twice for each tab
    // change. A new ribbon object is connected afresh.
    if (ribbon && ribbon != m_ribbon) {
        m_ribbon = ribbon;
        QObject::connect(ribbon, &platform::ui::Ribbon::activeCategoryChanged, ribbon,
                         [this](const QString &name) {
                             // Compared with the literal tab name, so renaming the tab needs the
                             // same change here.
                             if (name == QLatin1String("Virtual Cell"))
                                 ActivateCellWindow();
                         });
    }
    // What follows is registered a single time. That is enough because the handlers look up their
    // target window when they run.
    if (m_wired)
        return;
    m_wired = true;
    const int commands[] = {
        cmd::ID_IMAGE_RESET_MODEL,
        cmd::ID_IMAGE_TOP_VIEW,
        cmd::ID_IMAGE_DRAG,
        cmd::ID_CAMERA_REDIRECT,
        cmd::ID_CAMERA_FOLLOW_ME,
        cmd::ID_CAMERA_SAVE_POSIT,
        cmd::ID_CAMERA_RESTORE_POSIT,
        cmd::ID_LABELS_OBJECT_NAMES,
        cmd::ID_LABELS_OBJECT_POSIT,
        cmd::ID_LABELS_OBJECT_POSIT_REL_ROB,
        cmd::ID_LABELS_PARTS_IN_FEEDER,
        cmd::ID_SEND_ROB_TO_OBJECT,
        cmd::ID_SEND_ROB_TO_POINT,
        cmd::ID_SEND_ROB_ABOVE_POINT,
        cmd::ID_IMAGE_SHOW_PATH,
        cmd::ID_IMAGE_CLEAR_PATH,
        cmd::ID_IMAGE_SCENE_ORIGIN,
        cmd::ID_IMAGE_ROBOT_WORKSPACE,
    };
    const int checkable[] = {cmd::ID_IMAGE_SHOW_PATH, cmd::ID_IMAGE_SCENE_ORIGIN,
                             cmd::ID_IMAGE_ROBOT_WORKSPACE};
    for (int id : checkable)
        router.setCheckable(id);
    // The object dialogs: each works on the window that takes the commands.
    router.setHandler(cmd::ID_SEND_ROB_OPTIONS, [this] {
        CCellSimFrame *cell = CommandTarget();
        if (!cell)
            return;
        // A reference into the window's own options. The dialog works on a copy of the 4
        // selections and 4 x 4 values, which is written back only on Accepted, so a cancel leaves
        // the kept ones unchanged.
        CCellSimFrame::SendOptions &kept = cell->SendRobotOptions();
        cellobjects::SendRobotOptions options;
        for (int i = 0; i < 4; ++i) {
            options.selection[i] = kept.selection[i];
            for (int j = 0; j < 4; ++j)
                options.values[i][j] = kept.values[i][j];
        }
        if (cellobjects::RunSendRobotOptions(cell, cell->Document().Control(), options)
            != QDialog::Accepted)
            return;
        for (int i = 0; i < 4; ++i) {
            kept.selection[i] = options.selection[i];
            for (int j = 0; j < 4; ++j)
                kept.values[i][j] = options.values[i][j];
        }
    });
    router.setHandler(cmd::ID_IMAGE_WELD_SETTING, [this] {
        CMainFrame *main = Frame();
        CCellSimFrame *cell = CommandTarget();
        // Tested here as well as in the update handler, because picking a welding object sends
        // this command without going through a button.
        if (!cell || (main && main->IsBusy()))
            return;
        cellobjects::RunWeldSetting(cell, cell->Document().Control());
    });
    router.setHandler(kCameraPositions, [this] {
        CCellSimFrame *cell = CommandTarget();
        if (!cell)
            return;
        // A view-only window passes false for the flag after the camera, and the data folder is
        // empty without an application.
        cellobjects::RunCameraPositions(cell, cell->Document().Control(),
                                        cell->Document().CellPath(), cell->Document().Camera(),
                                        !cell->IsViewOnly(),
                                        theApp ? theApp->Folders().data : std::string());
    });
    router.setUpdate(kCameraPositions,
                     [this](CommandState &s) { s.enabled = CommandTarget() != nullptr; });
    // These two have handlers of their own above and share only the enabling rule; the checked
    // result is asked for but not used.
    for (int id : {int(cmd::ID_SEND_ROB_OPTIONS), int(cmd::ID_IMAGE_WELD_SETTING)})
        router.setUpdate(id, [this, id](CommandState &s) {
            bool enabled = false, checked = false;
            if (CCellSimFrame *cell = CommandTarget())
                cell->UpdateCommand(id, enabled, checked);
            s.enabled = enabled;
        });
    // Each lambda captures its own copy of id, so one pair of handlers serves the whole list.
    for (int id : commands) {
        router.setHandler(id, [this, id] {
            if (CCellSimFrame *cell = CommandTarget())
                cell->OnCommand(id);
        });
        router.setUpdate(id, [this, id](CommandState &s) {
            // Both start false, so without a target window the command shows disabled and
            // unchecked.
            bool enabled = false, checked = false;
            if (CCellSimFrame *cell = CommandTarget())
                cell->UpdateCommand(id, enabled, checked);
            s.enabled = enabled;
            s.checked = checked;
        });
    }
}
