#include "cell3d/CellWindow.h"

#include "cell3d/CellDriver.h"
#include "cell3d/CellWindowHost.h"

#include "platform/core/Cp1252.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/sim3d/CellFileKeys.h"
#include "platform/ui/Printing.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace sim3d;

namespace {

int g_controlCount = 0;

std::string LanguageText(const char *section, const char *key)
{
    return g_iniService ? g_iniService->GetText(section, key) : std::string(key);
}

// One of the cell file's messages, naming the file as stored and the reason.
std::string CellFileText(const char *key, const std::string &shown, const std::string &reason)
{
    char text[1024];
    std::snprintf(text, sizeof text, LanguageText("CellFileMessages", key).c_str(),
                  shown.c_str(), reason.c_str());
    return text;
}

// Why the control refused a cell, naming the file: missing, too large (read
// unread), or damaged with the reason; else the 3D view itself failed.
std::string CellFailureText(const std::string &path)
{
    const std::string shown = paths::ForMessage(path);
    if (!paths::FileExists(path))
        return CellFileText("Missing", shown, "");
    const std::string tooLarge = ini::SizeProblem(path, "cell", ini::kMaxFileBytes);
    if (!tooLarge.empty())
        return tooLarge;
    const std::string problem = CellFileProblem(paths::FindExisting(path));
    return problem.empty() ? std::string("Fail to init 3D")
                           : CellFileText("Damaged", shown, problem);
}

// Why a cell file is refused though the 3D view would take it: it cannot be
// read (the system's reason, not "damaged"), or it is empty or cut short
// before its robot type, which would show an empty cell without a word.
// Empty when neither.
std::string CellFileRefusal(const std::string &path)
{
    const std::string file = paths::FindExisting(path);
    if (!paths::FileExists(file))
        return {};
    const std::string shown = paths::ForMessage(path);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CellFileText("Unreadable", shown, std::strerror(errno));
    char first = 0;
    const ssize_t n = ::read(fd, &first, 1);
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    if (error != 0)
        return CellFileText("Unreadable", shown, std::strerror(error));
    if (ini::SizeProblem(file, "cell", ini::kMaxFileBytes).empty()
        && CellFileProblem(file).empty()
        && ini::ReadString(file, "General", "SystemType", "").empty())
        return CellFileText("Cut", shown, "");
    return {};
}

// Why the cell file cannot be loaded again (gone, too large, damaged, cut
// short, unreadable); empty when the control would take it.
std::string CellReloadRefusal(const std::string &path)
{
    if (std::string refusal = CellFileRefusal(path); !refusal.empty())
        return refusal;
    const std::string file = paths::FindExisting(path);
    if (!paths::FileExists(file) || !ini::SizeProblem(file, "cell", ini::kMaxFileBytes).empty()
        || !CellFileProblem(file).empty())
        return CellFailureText(path);
    return {};
}

// The object sections the control left out of the cell it loaded last, named
// with the file; empty when it took every one.
std::string LeftOutText(const CDLx3DSim &control, const std::string &path)
{
    std::string sections;
    for (const std::string &s : control.LeftOutSections())
        sections += (sections.empty() ? "[" : ", [") + s + "]";
    return sections.empty() ? std::string()
                            : CellFileText("LeftOut", paths::ForMessage(path), sections);
}

// What the cell loaded last holds other than its file says (a name too long
// for an object, a key written twice), named with the file; empty when
// nothing.
std::string NotAsWrittenText(const CDLx3DSim &control, const std::string &path)
{
    const std::string findings = JoinFindings(control.LoadFindings());
    return findings.empty() ? std::string()
                            : CellFileText("NotAsWritten", paths::ForMessage(path), findings);
}

// The control's own wording of the out-of-reach message, from its language
// text file.
std::string OutOfReachText()
{
    if (!g_iniService || g_iniService->GetCellTextFile().empty())
        return {};
    return ini::ReadString(g_iniService->GetCellTextFile(), "ApplicationStrings",
                           "TargetIsOutOfRobotsReach", "");
}

} // namespace

// --- document --------------------------------------------------------------

CCellSimDoc::CCellSimDoc(CellDriver &driver, CellWindowHost &host, bool viewOnly)
    : m_driver(driver)
    , m_host(host)
    , m_relay(m_control, driver, host)
    , m_viewOnly(viewOnly)
{
    m_relay.SetViewOnly(viewOnly);
    m_relay.SetOutOfReachText(OutOfReachText());
    ClearCellPath();
}

CCellSimDoc::~CCellSimDoc() { m_control.SetHost(nullptr); }

void CCellSimDoc::ClearCellPath()
{
    m_folder.clear();
    m_file.clear();
}

void CCellSimDoc::SetCellPath(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    m_folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    m_file = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CCellSimDoc::OnOpenDocument(const std::string &path)
{
    if (path.empty())
        return false;
    if (const std::string refusal = CellFileRefusal(path); !refusal.empty()) {
        m_host.messageBox(refusal, BoxIcon::Stop);
        return false;
    }
    // A save of the cell killed half way left its temporary copy beside it;
    // a viewer only reads.
    if (!m_viewOnly)
        files::RemoveStaleTemporaries(files::FileToReplace(path));
    SetCellPath(path);
    return OpenCell();
}

int16_t CCellSimDoc::InitMode() const
{
    const int16_t mode = m_driver.GetMode();
    return mode == 1 ? 1 : mode == 2 ? 2 : 0;
}

bool CCellSimDoc::OpenCell()
{
    m_textLineWindow = m_control.OpenCell(4, CellPath(), 0);
    m_relay.SetTextLineWindow(m_textLineWindow);
    if (m_textLineWindow == 0) {
        m_host.messageBox(CellFailureText(CellPath()), BoxIcon::Stop);
        return false;
    }
    // The control keeps the panes by handle; the list is only lent for the call.
    const std::vector<PaneHandle> panes = m_panes;
    m_control.BindPanes(panes.data(), int16_t(panes.size()));
    m_camera.reserved = 0;
    m_control.ReadCamera(&m_camera);
    if (!m_viewOnly) {
        m_relay.SendLine("INIT 1 " + std::to_string(InitMode()));
        ShowDriverJoints();
        m_relay.GuardSteps();
    }
    ReportLeftOutObjects();
    return true;
}

void CCellSimDoc::ReportLeftOutObjects()
{
    // A robot or a table missing from the picture without a word would look
    // like a fault of the motion, not of the file.
    if (const std::string text = LeftOutText(m_control, CellPath()); !text.empty())
        m_host.messageBox(text, BoxIcon::Warning);
    if (const std::string text = NotAsWrittenText(m_control, CellPath()); !text.empty())
        m_host.messageBox(text, BoxIcon::Warning);
}

void CCellSimDoc::ShowDriverJoints()
{
    // The driver reports joints only when they change: a robot that stands
    // still while the cell opens would be shown at home until its next move.
    // Off-line the cell follows nothing.
    if (m_viewOnly || m_driver.GetMode() == 3 || !m_host.cellFollowsJoints())
        return;
    std::array<int32_t, 8> joints{};
    if (m_driver.GetJoints(joints) != 1)
        return;
    m_control.PlaceRobot(joints);
    // The journal of the cell's lines shows where the model stands.
    JournalCellLine(true, FormatCellCommand("JOINT", reinterpret_cast<intptr_t>(joints.data())));
}

CellHardwareResult CCellSimDoc::ReadCellHardware()
{
    if (m_viewOnly)
        return CellHardwareResult::Stopped;
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return CellHardwareResult::Stopped;
    HardwareSetupData fromConfig;
    if (!m_host.hardwareSetupFrom(config, fromConfig))
        return CellHardwareResult::Stopped;
    const int16_t mode = m_driver.GetMode();
    CellHardware hardware;
    const CellHardwareResult result =
        ::ReadCellHardware(CellPath(), config, fromConfig, mode, m_host.hasMainWindow(), hardware);
    m_axisFiles = hardware.axisFiles;
    if (result == CellHardwareResult::Warned)
        m_host.messageBox(LanguageText("ApplicationStrings", "HardConfWarn"), BoxIcon::None);
    else if (result == CellHardwareResult::Handed)
        m_host.initializeFromHardwareSetup(mode, hardware.setup);
    return result;
}

// --- panes and host view ---------------------------------------------------

CCellSimSubView::CCellSimSubView(CCellSimDoc &doc, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CellSimPane"));
    setMinimumSize(0, 0);
    doc.AddPane(doc.Control().PaneHandleOf(this));
}

CCellSimView::CCellSimView(CCellSimDoc &doc, CCellSimFrame &frame, QWidget *parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("CellSimView"));
    setFocusPolicy(Qt::StrongFocus);
}

CCellSimView::~CCellSimView() { m_doc.Control().SetHost(nullptr); }

bool CCellSimView::CreateControl()
{
    const int id = CCellSimFrame::NextControlId();
    if (!m_doc.Control().Create(this, id))
        return false;
    m_doc.Control().SetHost(this);
    if (QWidget *surface = m_doc.Control().Window())
        surface->installEventFilter(this);
    return true;
}

void CCellSimView::ControlTextLine(const std::string &line) { m_doc.Relay().HandleLine(line); }

int32_t CCellSimView::ControlNotice(uint32_t message, int32_t lParam, const std::string &)
{
    if (message != kNoticeObjectClicked)
        return 0;
    m_frame.ObjectNotice(int16_t(lParam & 0xFFFF));
    return 1;
}

bool CCellSimView::PrintScene(QPainter &painter)
{
    if (!m_doc.Control().Window() || m_doc.TextLineWindow() == 0)
        return false;
    return m_doc.Control().Print(&painter) != 0;
}

bool CCellSimView::PrintScene(QPrinter &printer, std::string &problem)
{
    problem.clear();
    if (!m_doc.Control().Window() || m_doc.TextLineWindow() == 0)
        return false;
    return m_doc.Control().PrintTo(printer, problem);
}

bool CCellSimView::eventFilter(QObject *watched, QEvent *event)
{
    // The control's surface has the focus: Ctrl+Shift+X there is the view's.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
        if (key->key() == Qt::Key_X && (key->modifiers() & both) == both) {
            const PaneHandle pane = m_doc.Control().PaneHandleOf(this);
            m_doc.Control().SetLabelMode(pane, LabelIndexes);
            m_doc.Control().Repaint(0);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            m_frame.OnCommand(-1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- frame -----------------------------------------------------------------

int CCellSimFrame::NextControlId() { return ++g_controlCount; }

void CCellSimFrame::ResetControlCount() { g_controlCount = 0; }

CCellSimFrame::CCellSimFrame(CellDriver &driver, CellWindowHost &host, bool viewOnly,
                             QWidget *parent)
    : QWidget(parent)
    , m_driver(driver)
    , m_host(host)
    , m_viewOnly(viewOnly)
    , m_doc(std::make_unique<CCellSimDoc>(driver, host, viewOnly))
{
    setObjectName(QStringLiteral("CellSimFrame"));
    setWindowTitle(QStringLiteral("3D"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (viewOnly) {
        m_view = new CCellSimView(*m_doc, *this, this);
        layout->addWidget(m_view, 1);
    } else {
        // One row of two columns: two stacked panes, then the host view; the
        // panes start closed and open by their splitter handles.
        m_split = new QSplitter(Qt::Horizontal, this);
        auto *panes = new QSplitter(Qt::Vertical, m_split);
        new CCellSimSubView(*m_doc, panes);
        new CCellSimSubView(*m_doc, panes);
        panes->setSizes({0, 0});
        m_view = new CCellSimView(*m_doc, *this, m_split);
        m_split->addWidget(panes);
        m_split->addWidget(m_view);
        m_split->setCollapsible(0, true);
        m_split->setSizes({0, 1});
        layout->addWidget(m_split, 1);
        setProperty("windowTag", QStringLiteral("3D"));
    }
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("CellSimStatus"));
    m_statusBar->hide();
    layout->addWidget(m_statusBar);
    m_doc->Relay().SetStatusSink([this](const std::string &text) {
        m_statusBar->showMessage(QString::fromLatin1(text.c_str()));
    });
    m_controlReady = m_view->CreateControl();
    if (!m_controlReady) {
        // Without a control the window can show nothing; the program and
        // the project go on without it.
        m_host.messageBox("Fail to create 3D", BoxIcon::Stop);
    }
    m_view->setFocus();
}

CCellSimFrame::~CCellSimFrame()
{
    // The views go before the document whose control they host.
    m_doc->Control().SetHost(nullptr);
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

bool CCellSimFrame::OnOpenDocument(const std::string &path)
{
    return m_controlReady && m_doc->OnOpenDocument(path);
}

QString CCellSimFrame::StatusText() const { return m_statusBar->currentMessage(); }

void CCellSimFrame::ObjectNotice(int index)
{
    if (m_objectNotice)
        m_objectNotice(index);
}

int CCellSimFrame::OnSendCellCommand(const char *word, intptr_t data)
{
    if (m_viewOnly)
        return 0;
    m_doc->Relay().Send(word, data);
    return 0;
}

void CCellSimFrame::ResetModel()
{
    if (m_viewOnly || !m_controlReady)
        return;
    m_doc->Control().ResetModel();
    m_doc->Control().Repaint(0);
    OnSendCellCommand("INIT", m_doc->InitMode());
    m_doc->ShowDriverJoints();
}

void CCellSimFrame::LoadCellFile()
{
    if (m_viewOnly || !m_controlReady)
        return;
    const std::string path = m_doc->CellPath();
    // A file gone or damaged since the cell opened is said: the control would
    // keep the cell it shows while the robot went home and the driver took
    // the hardware of a file that holds none.
    if (const std::string refusal = CellReloadRefusal(path); !refusal.empty()) {
        m_host.messageBox(refusal, BoxIcon::Stop);
        return;
    }
    if (m_driver.GetMode() == 2) {
        m_driver.SimulClearDigIO(1, 1);
        m_driver.SetHome('&');
    }
    OnSendCellCommand("LOADFILE", reinterpret_cast<intptr_t>(path.c_str()));
    m_doc->ReportLeftOutObjects();
    m_doc->ShowDriverJoints();
    m_doc->ReadCellHardware();
    m_host.registerWatchCallbacks();
}

void CCellSimFrame::PrintView(const QString &pdfPath)
{
    auto printer = platform::ui::ChoosePrinter(this, QStringLiteral("Print 3D Image"), pdfPath);
    if (!printer)
        return;
    std::string problem;
    if (m_view->PrintScene(*printer, problem))
        return;
    const QString file = printer->outputFileName();
    SayNotPrinted(file.isEmpty() ? printer->printerName() : file, problem);
}

// A print that makes no picture, or a file the disk refuses, is said.
void CCellSimFrame::SayNotPrinted(const QString &where, std::string problem)
{
    const std::string target = paths::ForMessage(paths::FromQt(where));
    if (problem.empty())
        problem = LanguageText("ApplicationStrings", "Print3DNotDrawn");
    char text[1024];
    std::snprintf(text, sizeof text, LanguageText("ApplicationStrings", "Print3DFailed").c_str(),
                  target.c_str(), problem.c_str());
    m_host.messageBox(text, BoxIcon::Stop);
}

void CCellSimFrame::PrintPreviewView()
{
    QString where;
    std::string problem;
    const bool printed = platform::ui::PreviewPrint(
        this, QStringLiteral("Print Preview 3D Image"),
        platform::ui::OnePage([this](QPainter &painter) { return m_view->PrintScene(painter); }),
        where, problem);
    if (!printed)
        SayNotPrinted(where, problem);
}

PaneHandle CCellSimFrame::ActivePane() { return m_doc->Control().PaneHandleOf(m_view); }

bool CCellSimFrame::HasObject(const char *name)
{
    lxObjectData record{};
    return m_doc->Control().FindObject(name, &record) != 0;
}

void CCellSimFrame::ToggleMouseMode(int16_t mode)
{
    CDLx3DSim &control = m_doc->Control();
    const PaneHandle pane = ActivePane();
    if (control.GetMouseMode(pane) == mode)
        control.ClearMouseMode(pane);
    else
        control.SetMouseModeOfPane(pane, mode);
}

void CCellSimFrame::ToggleLabelMode(int16_t mode)
{
    CDLx3DSim &control = m_doc->Control();
    const PaneHandle pane = ActivePane();
    control.SetLabelMode(pane, control.GetLabelMode(pane) == mode ? int16_t(LabelNone) : mode);
    control.Repaint(0);
}

namespace {

struct ModeCommand
{
    int id;
    int16_t mode;
};

constexpr ModeCommand kMouseModes[] = {
    {cmd::ID_CAMERA_REDIRECT, MouseRedirectCamera},
    {cmd::ID_CAMERA_FOLLOW_ME, MouseFollowMe},
    {cmd::ID_SEND_ROB_TO_POINT, MouseSendToPoint},
    {cmd::ID_SEND_ROB_TO_OBJECT, MouseSendToObject},
    {cmd::ID_SEND_ROB_ABOVE_POINT, MouseSendAbovePoint},
    {cmd::ID_IMAGE_DRAG, MouseDragImage},
};

constexpr ModeCommand kLabelModes[] = {
    {cmd::ID_LABELS_OBJECT_NAMES, LabelNames},
    {cmd::ID_LABELS_OBJECT_POSIT, LabelPositions},
    {cmd::ID_LABELS_OBJECT_POSIT_REL_ROB, LabelRobotPositions},
    {cmd::ID_LABELS_PARTS_IN_FEEDER, LabelFeederParts},
};

} // namespace

bool CCellSimFrame::OnCommand(int id)
{
    if (!m_controlReady)
        return false;
    CDLx3DSim &control = m_doc->Control();
    bool enabled = false, checked = false;
    if (id == -1) {
        // Escape: the model starts again, without telling the mode.
        control.ResetModel();
        control.Repaint(0);
        return true;
    }
    if (!UpdateCommand(id, enabled, checked) || !enabled)
        return false;
    for (const ModeCommand &m : kMouseModes)
        if (m.id == id) {
            ToggleMouseMode(m.mode);
            return true;
        }
    for (const ModeCommand &m : kLabelModes)
        if (m.id == id) {
            ToggleLabelMode(m.mode);
            return true;
        }
    switch (id) {
    case cmd::ID_IMAGE_RESET_MODEL:
        LoadCellFile();
        return true;
    case cmd::ID_IMAGE_TOP_VIEW:
        control.TopView(ActivePane());
        return true;
    case cmd::ID_CAMERA_SAVE_POSIT:
        control.PrepareCameraSave();
        m_doc->Camera().reserved = 0;
        control.ReadCamera(&m_doc->Camera());
        return true;
    case cmd::ID_CAMERA_RESTORE_POSIT:
        control.MoveCamera(&m_doc->Camera());
        return true;
    case cmd::ID_IMAGE_SHOW_PATH:
        control.ShowPath(1, control.IsPathShown(1) ? 0 : 1);
        return true;
    case cmd::ID_IMAGE_CLEAR_PATH:
        control.ClearPath(1);
        return true;
    case cmd::ID_IMAGE_SCENE_ORIGIN:
        control.ShowOrigin(control.IsOriginShown() == 1 ? 0 : 1);
        return true;
    case cmd::ID_IMAGE_ROBOT_WORKSPACE: {
        lxObjectData robot{};
        if (!control.FindObject("ROBOT1", &robot))
            return true;
        const auto index = int16_t(robot.index);
        control.ShowEnvelope(index, control.IsEnvelopeShown(index) == 1 ? 0 : 1);
        return true;
    }
    default:
        return false;
    }
}

bool CCellSimFrame::UpdateCommand(int id, bool &enabled, bool &checked)
{
    enabled = false;
    checked = false;
    if (!m_controlReady)
        return false;
    CDLx3DSim &control = m_doc->Control();
    const bool busy = m_host.isBusy();
    const int16_t mode = m_driver.GetMode();
    const bool sendRobot = !busy && mode == 2 && !m_viewOnly;
    const PaneHandle pane = ActivePane();
    for (const ModeCommand &m : kMouseModes)
        if (m.id == id) {
            if (id == cmd::ID_SEND_ROB_TO_POINT || id == cmd::ID_SEND_ROB_TO_OBJECT
                || id == cmd::ID_SEND_ROB_ABOVE_POINT)
                enabled = sendRobot;
            else if (id == cmd::ID_CAMERA_FOLLOW_ME)
                enabled = !m_viewOnly;
            else
                enabled = true;
            checked = control.GetMouseMode(pane) == m.mode;
            return true;
        }
    for (const ModeCommand &m : kLabelModes)
        if (m.id == id) {
            enabled = true;
            checked = control.GetLabelMode(pane) == m.mode;
            return true;
        }
    switch (id) {
    case cmd::ID_IMAGE_RESET_MODEL:
        enabled = !busy && !m_viewOnly;
        return true;
    case cmd::ID_IMAGE_TOP_VIEW:
    case cmd::ID_CAMERA_RESTORE_POSIT:
        enabled = true;
        return true;
    case cmd::ID_CAMERA_SAVE_POSIT:
    case cmd::ID_IMAGE_CLEAR_PATH:
        enabled = !m_viewOnly;
        return true;
    case cmd::ID_IMAGE_SHOW_PATH:
        enabled = !m_viewOnly;
        checked = control.IsPathShown(1) == 1;
        return true;
    case cmd::ID_IMAGE_SCENE_ORIGIN:
        enabled = true;
        checked = control.IsOriginShown() == 1;
        return true;
    case cmd::ID_IMAGE_ROBOT_WORKSPACE: {
        enabled = true;
        lxObjectData robot{};
        if (control.FindObject("ROBOT1", &robot))
            checked = control.IsEnvelopeShown(int16_t(robot.index)) == 1;
        return true;
    }
    case cmd::ID_SEND_ROB_OPTIONS:
        enabled = sendRobot;
        return true;
    case cmd::ID_IMAGE_WELD_SETTING:
        enabled = !busy && mode != 3 && !m_viewOnly && HasObject("WELDING1") && HasObject("GUN1");
        return true;
    default:
        return false;
    }
}

void CCellSimFrame::closeEvent(QCloseEvent *event)
{
    if (m_viewOnly) {
        event->accept();
        return;
    }
    // The project's window stays with the project: closing only hides it.
    event->ignore();
    QWidget *host = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!host)
        host = this;
    host->showNormal();
    host->hide();
}

void CCellSimFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        OnCommand(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CCellSimFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_watchingHost && !m_viewOnly) {
        if (auto *host = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            host->installEventFilter(this);
            m_watchingHost = true;
        }
    }
}

bool CCellSimFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Only the user's moves count; the layouts place windows with no button held.
    if (event->type() == QEvent::Move && QApplication::mouseButtons() != Qt::NoButton)
        m_host.cellWindowMoved();
    return QWidget::eventFilter(watched, event);
}
