#include "shell/MainFrame.h"

#include "cell3d/CellWindow.h"
#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/Pump.h"
#include "platform/script/ScriptHost.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/ModalWatch.h"
#include "platform/ui/QtMessageBoxBackend.h"
#include "platform/ui/WindowFit.h"
#include "platform/ui/Ribbon.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/FrameCallbackSink.h"
#include "shell/MainFrameDriver.h"
#include "programs/ProgramServices.h"
#include "shell/MainFrameScreenSaver.h"
#include "shell/MainRibbon.h"
#include "shell/NeighbourServices.h"
#include "shell/SingleInstance.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"
#include "shell/VisualStyle.h"
#include "platform/files/IniFile.h"
#include "platform/sim3d/view/SceneView.h"
#include "shell/CellServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QAbstractButton>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Delivers the frame's numbered messages and timers from the message loop.
class FrameTarget final : public platform::MessageTarget
{
public:
    explicit FrameTarget(CMainFrame &frame)
        : platform::MessageTarget(&frame)
        , m_frame(frame)
    {}

protected:
    intptr_t onMessage(const platform::Message &message) override
    {
        return m_frame.OnMessage(message);
    }
    void onTimer(uint32_t timerId) override { m_frame.OnTimer(timerId); }
    bool waitsForModal(const platform::Message &message) const override
    {
        return CMainFrame::WaitsForOpenBoxes(message);
    }
    bool timerWaitsForModal(uint32_t timerId) const override
    {
        return CMainFrame::TimerWaitsForOpenBoxes(timerId);
    }

private:
    CMainFrame &m_frame;
};

// A tool window whose subsystem is not built yet: an empty, titled window,
// so the frame and its commands work the same either way.
QWidget *Placeholder(const char *title)
{
    auto *widget = new QWidget;
    widget->setWindowTitle(QString::fromLatin1(title));
    auto *layout = new QVBoxLayout(widget);
    auto *label = new QLabel(QString::fromLatin1(title), widget);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #909090;"));
    layout->addWidget(label);
    widget->setMinimumSize(320, 220);
    return widget;
}

// The program's icon: the arm of the background picture on the ribbon's blue.
QIcon ProgramIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 121, 202));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QPen arm(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arm);
    const QPointF points[] = {{10, 26}, {10, 17}, {16, 8}, {24, 12}};
    p.drawPolyline(points, 4);
    return QIcon(pixmap);
}

// A tool window that hides itself (a dialog's Esc, its own Close button)
// takes its sub-window along: the empty frame would stay on the screen, and
// the View menu would call the window closed.
class HostFollowsHide final : public QObject
{
public:
    HostFollowsHide(QWidget *widget, QWidget *host)
        : QObject(widget)
        , m_host(host)
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child hidden with its sub-window is not hidden itself.
        if (event->type() == QEvent::Hide && static_cast<QWidget *>(watched)->isHidden() && m_host
            && !m_host->isHidden())
            m_host->hide();
        return false;
    }

private:
    QPointer<QWidget> m_host;
};

} // namespace

MdiClient::MdiClient(QWidget *parent)
    : QMdiArea(parent)
{
    setBackground(Qt::white);
}

bool MdiClient::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QMdiArea::eventFilter(watched, event);
    // A new window that asks for it (the screen layouts place the others) is
    // fitted into the client once it has been placed: cascaded below the
    // others it could reach past the client's edges, its close box or its
    // lower part out of reach.
    auto *window = qobject_cast<QMdiSubWindow *>(watched);
    if (window && event->type() == QEvent::Show && window->property("fitIntoClient").toBool()) {
        window->setProperty("fitIntoClient", false);
        QPointer<QMdiSubWindow> guard(window);
        QMetaObject::invokeMethod(
            this,
            [this, guard] {
                if (!guard || !viewport()->isVisible() || guard->isMinimized()
                    || guard->isMaximized())
                    return;
                const QRect fitted =
                    platform::ui::FittedInto(guard->geometry(), viewport()->rect());
                if (fitted != guard->geometry())
                    guard->setGeometry(fitted);
            },
            Qt::QueuedConnection);
    }
    return handled;
}

void MdiClient::SetPicture(const QImage &picture)
{
    SetPicture(picture.size(), picture.isNull() ? std::function<QImage()>()
                                                : [picture] { return picture; });
}

void MdiClient::SetPicture(const QSize &size, std::function<QImage()> draw)
{
    m_picture = QImage();
    m_size = draw ? size : QSize();
    m_draw = std::move(draw);
    viewport()->update();
}

const QImage &MdiClient::Picture() const
{
    if (m_draw)
        m_picture = std::exchange(m_draw, nullptr)();
    return m_picture;
}

QPoint MdiClient::PicturePosition(const QSize &client, const QSize &picture)
{
    return {(client.width() - picture.width()) / 2, (client.height() - picture.height()) / 2};
}

void MdiClient::paintEvent(QPaintEvent *event)
{
    QMdiArea::paintEvent(event);
    if (m_size.isEmpty())
        return;
    const QRect area(PicturePosition(viewport()->size(), m_size), m_size);
    // The start's screen layout covers the client whole: the picture is then
    // neither made nor drawn until a part of it is seen.
    QRegion seen = event->region().intersected(area);
    for (const QMdiSubWindow *window : subWindowList())
        if (window->isVisible() && !window->isMinimized())
            seen -= window->geometry();
    if (seen.isEmpty())
        return;
    QPainter painter(viewport());
    painter.drawImage(area.topLeft(), Picture());
}

CMainFrame::CMainFrame(FrameDriver &driver, QWidget *parent)
    : QMainWindow(parent)
    , m_driver(driver)
    , m_target(new FrameTarget(*this))
    , m_router(new platform::ui::CommandRouter(this))
{
    setObjectName(QStringLiteral("Kestrane"));
    setWindowIcon(ProgramIcon());
    if (g_iniService)
        m_homedOnController = g_iniService->Settings().isHomed;
}

// Every tool window is a child of the frame or of its MDI client.
CMainFrame::~CMainFrame()
{
    UnregisterHotKeys();
    m_callbacks.reset();
    // The sheet's pages are widgets of the workspace frame; the sheet itself
    // only knows them.
    delete m_sheet;
    m_sheet = nullptr;
}

bool CMainFrame::OnCreate()
{
    if (m_created)
        return true;

    // The look before the first widget: a new style or palette later would
    // polish every widget made until then once more.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        CiVisualManager::Install(*application);
    m_ribbon = new CKstrRibbonBar(*m_router, this);
    // Tooltips and status-bar hints come from the language files.
    InstallCommandHints(*m_router);
    BuildMainRibbon(*m_ribbon, *m_router);
    setMenuWidget(m_ribbon);
    // The main menu holds what the ribbon does not carry (options, maintenance,
    // the screens); it is dropped down from the ribbon's tab row.
    m_mainMenu = new QMenuBar(this);
    m_mainMenu->hide();
    BuildMainMenu(*m_mainMenu, *m_router, IsTavmorenVariant());
    ApplyMenuTexts(m_mainMenu);
    auto *dropDown = new QMenu(m_ribbon);
    for (QAction *popup : m_mainMenu->actions())
        dropDown->addAction(popup);
    m_ribbon->addTabRowMenu(QStringLiteral("Menu"), dropDown);

    m_client = new MdiClient(this);
    setCentralWidget(m_client);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    // Keep the display awake while the program runs, for this process only.
    const bool windowing = QGuiApplication::platformName() == QLatin1String("xcb");
    m_screenSaver = std::make_unique<ScreenSaverInhibitor>(windowing ? winId() : 0);

    if (theApp) {
        CMyCommandLineInfo &info = theApp->MutableCommandLine();
        if (info.m_bTopMostOn) {
            m_alwaysOnTop = true;
            info.m_bTopMostOn = 0;
        } else {
            info.m_bTopMostOff = 0;
            m_alwaysOnTop = false;
        }
    }

    CreateStatusBar();
    CreateBars();
    CreateToolWindows();
    WireCommands();
    WireEditCommands();
    WireProjectCommands();
    RegisterHotKeys();

    setProperty("instanceMark", GetInstanceMark());
    SetBackgroundPicture(1);
    m_ribbon->showCategory(QStringLiteral("Test"), false);

    WireUnfinishedCommands();
    m_target->setTimer(kTimerIdle, kIdlePeriodMs);
    if (theApp)
        theApp->SetMainFrameReady(true);
    // Opening a project of another robot type re-initialises the driver.
    if (theApp)
        theApp->SetReinitializeHook([this](int16_t mode, const HardwareSetupData &setup) {
            InitializeFromHardwareSetup(mode, setup);
        });
    // The driver's notices reach the frame and the program views from here.
    if (theApp && theApp->Programs()) {
        m_callbackSink = std::make_unique<FrameCallbackSink>(*this, m_driver);
        m_callbacks = std::make_unique<ProgramCallbackDispatcher>(
            *m_callbackSink, theApp->Programs()->TaskManager());
    }
    m_created = true;
    return true;
}

void CMainFrame::CreateStatusBar()
{
    auto *bar = new CKstrStatusBar(this);
    setStatusBar(bar);
    bar->setObjectName(QString::number(cmd::ID_VIEW_STATUS_BAR));
    m_panes[0] = new QLabel(bar);
    bar->addWidget(m_panes[0], 1);
    const char *initial[] = {nullptr, "INSERT", "SIMULATION", "CONTROL OFF"};
    for (int pane = 1; pane < 4; ++pane) {
        m_panes[pane] = new QLabel(QString::fromLatin1(initial[pane]), bar);
        m_panes[pane]->setMinimumWidth(110);
        m_panes[pane]->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(m_panes[pane]);
    }
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    m_messageTimer->setInterval(kMessagePaceMs);
    connect(m_messageTimer, &QTimer::timeout, this, [this] {
        if (m_messagePending)
            m_panes[0]->setText(m_pendingMessage);
        m_messagePending = false;
    });
    connect(m_router, &platform::ui::CommandRouter::hintChanged, this, [this](const QString &hint) {
        m_messagePending = false;
        m_panes[0]->setText(hint);
        m_panes[0]->setProperty("shownHint", hint);
    });
    // A command's prompt lasts while it is pointed at: once the command is
    // chosen the idle prompt (empty) returns, before any window it opens.
    connect(m_router, &platform::ui::CommandRouter::aboutToExecute, this, [this] {
        if (m_panes[0]->text() == m_panes[0]->property("shownHint").toString())
            m_panes[0]->clear();
        m_panes[0]->setProperty("shownHint", QString());
    });
    // The editor starts in insert mode: the flag starts clear and flips once.
    ToggleInsertMode();
    SetStatusText(2, {});
    SetStatusText(3, {});
}

void CMainFrame::CreateBars()
{
    const auto makeBar = [this](const QString &name, Qt::DockWidgetArea area) {
        auto *bar = new CKstrBar(this);
        bar->setObjectName(name);
        bar->setTitleBarWidget(new QWidget(bar));
        bar->setFeatures(QDockWidget::NoDockWidgetFeatures);
        auto *text = new QLabel(bar);
        text->setObjectName(QStringLiteral("1214"));
        text->setAlignment(Qt::AlignCenter);
        text->setMargin(6);
        bar->setWidget(text);
        addDockWidget(area, bar);
        bar->hide();
        return bar;
    };
    m_stationBar = makeBar(QStringLiteral("342"), Qt::BottomDockWidgetArea);
    for (int i = 0; i < 3; ++i)
        m_noticeBars[i] = makeBar(QStringLiteral("230"), Qt::TopDockWidgetArea);
}

CMainFrame::Tool &CMainFrame::AddTool(int templateId, QWidget *widget, bool inClient,
                                      const char *title, int slot)
{
    if (slot < 0)
        slot = ++m_toolSlots;
    Tool &tool = m_tools[templateId];
    tool.widget = widget;
    if (widget->windowTitle().isEmpty())
        widget->setWindowTitle(QString::fromLatin1(title));
    if (inClient) {
        // A window that chose its own size keeps it: the sub-window's fit to
        // the smallest layout would cut a grid down to a few rows.
        const QSize chosen = widget->testAttribute(Qt::WA_Resized) ? widget->size() : QSize();
        tool.host = m_client->addSubWindow(widget, Qt::Tool);
        tool.host->setAttribute(Qt::WA_DeleteOnClose, false);
        tool.host->setWindowIcon(windowIcon());
        // Until the screen layouts place them, windows open in a cascade.
        const int step = 28 * (slot % 8);
        tool.host->move(step, step);
        tool.host->adjustSize();
        if (chosen.isValid()) {
            const QSize frame = tool.host->size() - widget->size();
            tool.host->resize(tool.host->size().expandedTo(chosen + frame));
        }
        tool.host->hide();
        widget->installEventFilter(new HostFollowsHide(widget, tool.host));
    } else {
        widget->setParent(this, widget->windowFlags() | Qt::Tool);
        widget->hide();
    }
    widget->hide();
    return tool;
}

void CMainFrame::CreateToolWindows()
{
    NeighbourServices &neighbours = Neighbours();
    const auto neighbour = [&](NeighbourWindow which, const char *title) {
        QWidget *widget = neighbours.createWindow(which, m_client);
        return widget ? widget : Placeholder(title);
    };
    const auto id = [](NeighbourWindow which) { return static_cast<int>(which); };

    AddTool(id(NeighbourWindow::DataDashboard),
            neighbour(NeighbourWindow::DataDashboard, "Data Dashboard"), true, "Data Dashboard");

    // The sheet's caption text is looked up, yet the window keeps the title
    // that screen layouts and outside tools know it by.
    LanguageText("WorkspaceDialog", "Caption");
    m_workspace = new CMiniFramePropSheet;
    m_workspace->setWindowTitle(QStringLiteral("KESTRANE Commands"));
    m_workspace->resize(200, 300);
    m_workspaceHost = m_client->addSubWindow(m_workspace, Qt::Tool);
    m_workspaceHost->setWindowIcon(windowIcon());
    m_workspaceHost->setGeometry(0, 0, 200, 300);
    m_workspaceHost->hide();

    Tool &jog = AddTool(id(NeighbourWindow::JogControl),
                        neighbour(NeighbourWindow::JogControl, "Jog Control"), true,
                        "Jog Control");
    // No wider than its buttons' texts need: the bottom row of the screen
    // also holds the Data Dashboard and the Teach Panel.
    if (jog.host) {
        int widest = 0;
        for (const QPushButton *button : jog.widget->findChildren<QPushButton *>())
            widest = std::max(widest, button->fontMetrics().horizontalAdvance(button->text()));
        const int columns = 3;
        const int needed = jog.host->sizeHint().width() - jog.widget->sizeHint().width()
                           + columns * (widest + 16) + 2 * 12;
        jog.host->resize(std::clamp(needed, jog.host->minimumSizeHint().width(),
                                    jog.host->width()),
                         jog.host->height());
        m_jogWidth = jog.host->width();
    }
    Tool &teach = AddTool(id(NeighbourWindow::TeachPanel),
                          neighbour(NeighbourWindow::TeachPanel, "Teach Panel"), true,
                          "Teach Panel");
    // The panel shares the bottom row with the Jog Control and takes its height.
    if (teach.host)
        teach.host->resize(teach.host->width(),
                           std::max(teach.host->height(),
                                    Shown(m_tools[id(NeighbourWindow::JogControl)])->height()));
    m_teachMinusJogWidth = ToolWindow(id(NeighbourWindow::TeachPanel))->width()
                           - ToolWindow(id(NeighbourWindow::JogControl))->width();
    Tool &messages = AddTool(id(NeighbourWindow::Messages),
                             neighbour(NeighbourWindow::Messages, "Messages"), true, "Messages");
    messages.host->raise();
    AddTool(id(NeighbourWindow::RobotPicture),
            neighbour(NeighbourWindow::RobotPicture, "Robot Movement"), true, "Robot Movement");
    // Windows that start hidden and that nothing needs before the cell's
    // first picture are made after it (or when first asked for). Robot
    // Movement follows the busy state from the driver's start on: it stays
    // here. The parameter sets that the start reads are prepared now; their
    // editor's window waits.
    const auto later = [&](NeighbourWindow which, const char *title, bool inClient) {
        AddLaterTool(
            id(which),
            [this, which, title] {
                QWidget *widget = Neighbours().createWindow(which, m_client);
                return widget ? widget : Placeholder(title);
            },
            inClient, title);
    };
    m_motionInfo = new CMotionInfo(nullptr, m_driver);
    AddTool(kMotionInfoWindow, m_motionInfo, false, "Movement Information");
    m_motionInfo->SetTorqueCallback(TheFrameCallbacks().showTorque);
    m_motionInfo->SetOnClosed([this] { ReleaseMotionInfoWatches(); });
    m_testGo = new CGoTest(nullptr, m_driver);
    AddTool(kTestGoWindow, m_testGo, true, "Test Go");
    m_testGo->SetPeripheralCheck([this] { return HasConnectedPeripheral(); });
    neighbours.prepareParameterSets();
    later(NeighbourWindow::SetParameters, "Set Parameters", true);
    later(NeighbourWindow::HomingProgress, "Homing", false);
    m_wait = new CDlgWait;
    AddTool(kWaitWindow, m_wait, false, "Please wait");
    later(NeighbourWindow::HomingDiagnostic, "Homing Diagnostic", true);
    later(NeighbourWindow::CartesianCalibration, "Cartesian Calibration", true);
    later(NeighbourWindow::RobotWorkspace, "Determine Robot Workspace", true);
    // Made now, shown by its command. The load-last-project choice belongs
    // to the application, which writes it when the frame closes.
    m_properties = new CDlgProperties(this);
    m_properties->SetStartUpChoice([] { return theApp ? theApp->ReloadAtStart() : 0; },
                                   [](int reload) {
                                       if (theApp)
                                           theApp->SetReloadAtStart(reload);
                                   });
    m_propertiesOpen = false;
}

void CMainFrame::AddLaterTool(int templateId, std::function<QWidget *()> make, bool inClient,
                              const char *title)
{
    m_laterTools.push_back({templateId, ++m_toolSlots, std::move(make), inClient, title});
}

void CMainFrame::MakeLaterTool(int templateId)
{
    const auto it = std::find_if(m_laterTools.begin(), m_laterTools.end(),
                                 [templateId](const LaterTool &t) {
                                     return t.templateId == templateId;
                                 });
    if (it == m_laterTools.end())
        return;
    const LaterTool tool = std::move(*it);
    m_laterTools.erase(it);
    AddTool(tool.templateId, tool.make(), tool.inClient, tool.title, tool.slot);
}

void CMainFrame::MakeLaterTools()
{
    while (!m_laterTools.empty())
        MakeLaterTool(m_laterTools.front().templateId);
}

// The start-up is over once its project (if any) is open and the cell's 3D
// view, when it shows, has drawn its first frame; a view that draws nothing
// for two seconds is not waited for.
bool CMainFrame::StartUpPictureShown() const
{
    if (!theApp || theApp->IsFirstInitialisation())
        return false;
    const CellServices *cells = TheCellServices();
    CCellSimFrame *cell = cells ? cells->MainCellFrame() : nullptr;
    const auto *view =
        cell ? dynamic_cast<const sim3d::SceneView *>(cell->Document().Control().Window())
             : nullptr;
    if (!view || !view->isVisible() || view->framesDrawn() > 0)
        return true;
    return m_laterToolTicks >= 2000 / kIdlePeriodMs;
}

QWidget *CMainFrame::ToolWindow(int templateId) const
{
    // Asked for before it was made: made now.
    const_cast<CMainFrame *>(this)->MakeLaterTool(templateId);
    const auto it = m_tools.find(templateId);
    return it == m_tools.end() ? nullptr : it->second.widget;
}

QWidget *CMainFrame::Shown(const Tool &tool) const
{
    return tool.host ? static_cast<QWidget *>(tool.host) : tool.widget;
}

bool CMainFrame::IsToolWindowVisible(int templateId) const
{
    const auto it = m_tools.find(templateId);
    if (it == m_tools.end())
        return false;
    const QWidget *shown = Shown(it->second);
    return !shown->isHidden() && !it->second.widget->isHidden();
}

void CMainFrame::ShowToolWindow(int templateId, bool show)
{
    if (show)
        MakeLaterTool(templateId);
    const auto it = m_tools.find(templateId);
    if (it == m_tools.end())
        return;
    QWidget *shown = Shown(it->second);
    if (show) {
        it->second.widget->show();
        shown->showNormal();
        // Placed for a larger client, it would open partly out of reach.
        FitIntoClient(shown);
        shown->raise();
    } else {
        shown->hide();
    }
}

QDockWidget *CMainFrame::NoticeBar(int index) const
{
    return index >= 0 && index < 3 ? m_noticeBars[index] : nullptr;
}

void CMainFrame::ToggleTool(int templateId)
{
    ShowToolWindow(templateId, !IsToolWindowVisible(templateId));
}

void CMainFrame::OnViewMessages()
{
    const auto it = m_tools.find(static_cast<int>(NeighbourWindow::Messages));
    if (it == m_tools.end())
        return;
    QWidget *shown = Shown(it->second);
    if (shown->isMinimized()) {
        shown->showNormal();
    } else if (IsToolWindowVisible(it->first)) {
        shown->showNormal();
        shown->hide();
    } else {
        it->second.widget->show();
        shown->raise();
        shown->show();
        FitIntoClient(shown);
    }
}

void CMainFrame::OnViewMotionInfo()
{
    if (!IsToolWindowVisible(kMotionInfoWindow)) {
        const FrameCallbacks &callbacks = TheFrameCallbacks();
        m_driver.ShowPositErr(callbacks.showPositErr);
        m_driver.ShowHomeSwitches(callbacks.showHomeSwitches);
        m_driver.ShowIndexPulses(callbacks.showIndexPulses);
        // The axis box's own rule: 1-8 watch that axis, anything else none.
        const auto axis = static_cast<uint8_t>(m_motionInfo->GetTorqueAxis());
        if (axis < 8)
            m_driver.ShowTorque(axis, callbacks.showTorque);
        ShowToolWindow(kMotionInfoWindow, true);
        m_watchPositionErrors = m_watchTorque = true;
    } else {
        ShowToolWindow(kMotionInfoWindow, false);
        m_driver.ClosePositErr();
        m_driver.CloseHomeSwitches();
        // Opened with the window, so it ends with it: nothing else reads it.
        m_driver.CloseIndexPulses();
        m_driver.CloseTorque();
        m_watchPositionErrors = m_watchTorque = false;
    }
}

void CMainFrame::ReleaseMotionInfoWatches()
{
    // The window has ended its home-switch watch itself.
    m_driver.ClosePositErr();
    m_driver.CloseIndexPulses();
    m_driver.CloseTorque();
    m_watchPositionErrors = m_watchTorque = false;
}

bool CMainFrame::MessagesHaveRows() const
{
    QWidget *window = ToolWindow(static_cast<int>(NeighbourWindow::Messages));
    MessagesGrid *grid = window ? Neighbours().messagesGrid(window) : nullptr;
    return grid && grid->rowCount() > 1;
}

void CMainFrame::OnClearMessages()
{
    QWidget *window = ToolWindow(static_cast<int>(NeighbourWindow::Messages));
    if (MessagesGrid *grid = window ? Neighbours().messagesGrid(window) : nullptr)
        grid->setRowCount(1);
}

void CMainFrame::OnDeleteMessages()
{
    QWidget *window = ToolWindow(static_cast<int>(NeighbourWindow::Messages));
    MessagesGrid *grid = window ? Neighbours().messagesGrid(window) : nullptr;
    if (!grid)
        return;
    const int first = grid->firstSelectedRow();
    const int last = grid->lastSelectedRow();
    // Removing from the last row down keeps the indexes of the others.
    if (first >= 1 && last >= first) {
        for (int row = last; row >= first; --row)
            grid->removeRow(row);
    }
    grid->clearSelection();
}

void CMainFrame::WireCommands()
{
    using platform::ui::CommandState;
    auto &r = *m_router;
    const auto toggle = [this, &r](int id, int templateId, std::function<bool()> enabled) {
        r.setCheckable(id);
        r.setHandler(id, [this, templateId, id] {
            ToggleTool(templateId);
            if (id == cmd::ID_VIEW_MMOVE && IsToolWindowVisible(templateId))
                Neighbours().updateJogButtons(ToolWindow(templateId));
        });
        r.setUpdate(id, [this, templateId, enabled](CommandState &s) {
            s.enabled = !enabled || enabled();
            s.checked = IsToolWindowVisible(templateId);
        });
    };
    const int dashboard = static_cast<int>(NeighbourWindow::DataDashboard);
    const int jog = static_cast<int>(NeighbourWindow::JogControl);
    const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
    const int messages = static_cast<int>(NeighbourWindow::Messages);
    const int picture = static_cast<int>(NeighbourWindow::RobotPicture);

    r.setCheckable(cmd::ID_VIEW_PROJ);
    r.setHandler(cmd::ID_VIEW_PROJ, [this] {
        if (m_workspaceHost->isVisible()) {
            m_workspaceHost->hide();
        } else {
            m_workspace->show();
            m_workspaceHost->showNormal();
        }
    });
    r.setUpdate(cmd::ID_VIEW_PROJ, [this](CommandState &s) {
        s.enabled = theApp && theApp->IsProjectOpen();
        s.checked = m_workspaceHost->isVisible();
    });
    toggle(cmd::ID_DATA_DASHBOARD, dashboard, {});
    // The parameter-set editor is for advanced users and not while the robot works.
    toggle(cmd::ID_OPTIONS_SET_PARAM, static_cast<int>(NeighbourWindow::SetParameters), [this] {
        const MainIniSettings *settings = IniSettings();
        return settings && settings->advComm == 1 && (m_level == 2 || m_level == 3) && !m_busy;
    });
    toggle(cmd::ID_VIEW_MMOVE, jog, {});
    toggle(cmd::ID_VIEW_TEACH_POS, teach, {});
    toggle(cmd::ID_VIEW_TEST_GO, kTestGoWindow, [this] { return !m_busy; });

    r.setCheckable(cmd::ID_VIEW_MOTION_INFO);
    r.setHandler(cmd::ID_VIEW_MOTION_INFO, [this] { OnViewMotionInfo(); });
    r.setUpdate(cmd::ID_VIEW_MOTION_INFO, [this](CommandState &s) {
        s.enabled = UsingHalvornexRobotController() != 0;
        s.checked = IsToolWindowVisible(kMotionInfoWindow);
    });

    r.setCheckable(cmd::ID_VIEW_ROBOT_MOVE);
    r.setHandler(cmd::ID_VIEW_ROBOT_MOVE, [] { ShowTodo("CMainFrame::OnViewImage"); });
    r.setUpdate(cmd::ID_VIEW_ROBOT_MOVE, [this, picture](CommandState &s) {
        s.enabled = UsingHalvornexRobotController() != 0 && GetSystemType() == 92;
        s.checked = IsToolWindowVisible(picture);
    });

    r.setCheckable(cmd::ID_VIEW_MESS);
    r.setHandler(cmd::ID_VIEW_MESS, [this] { OnViewMessages(); });
    r.setUpdate(cmd::ID_VIEW_MESS, [this, messages](CommandState &s) {
        s.enabled = m_programFrame != nullptr;
        s.checked = IsToolWindowVisible(messages);
    });
    // The frame has a ribbon and no toolbar: the item stays greyed.
    r.setHandler(cmd::ID_VIEW_TOOLBAR, [] {});
    r.setUpdate(cmd::ID_VIEW_TOOLBAR, [](CommandState &s) { s.enabled = false; });
    r.setCheckable(cmd::ID_VIEW_STATUS_BAR);
    r.setHandler(cmd::ID_VIEW_STATUS_BAR,
                 [this] { statusBar()->setVisible(statusBar()->isHidden()); });
    r.setUpdate(cmd::ID_VIEW_STATUS_BAR,
                [this](CommandState &s) { s.checked = !statusBar()->isHidden(); });
    r.setHandler(cmd::ID_DELETE_ALL_MES, [this] { OnClearMessages(); });
    r.setUpdate(cmd::ID_DELETE_ALL_MES,
                [this](CommandState &s) { s.enabled = MessagesHaveRows(); });
    r.setHandler(cmd::ID_DELETE_MES, [this] { OnDeleteMessages(); });
    r.setUpdate(cmd::ID_DELETE_MES, [this](CommandState &s) { s.enabled = MessagesHaveRows(); });

    WireModeAndRunCommands();
    if (theApp)
        theApp->WireCommands(r);
}

void CMainFrame::RegisterHotKeys()
{
    // System-wide keys become application-wide ones: they work in every
    // window of the program, whichever has the focus.
    const std::pair<int, Qt::Key> keys[] = {
        {HotKeyStop, Qt::Key_F9}, {HotKeyPause, Qt::Key_F10}, {HotKeyControlOff, Qt::Key_F2}};
    for (const auto &[id, key] : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id = id] {
            // The shortcut takes F9 before a blocking call's pump can see it:
            // handed over there, the controller link holds right after the
            // exchange under way instead of after the rest of its work.
            if (id == HotKeyStop && platform::TakePumpStopKey())
                return;
            OnHotKey(id);
        });
        m_hotKeys[id] = shortcut;
    }
    // While a blocking call pumps, F9 reaches no shortcut: the pump hands it
    // over as the same queued Stop. The pump knows the key only through the
    // decoder, set here with the keys and not only with the boxes: a key
    // pressed into a call that holds the posted Stop must still end the call.
    platform::SetPumpKeyDecoder(platform::ui::DecodeKeyPress);
    platform::SetPumpStopHandler([this] { PostCommand(cmd::IDM_STOP); },
                                 [this] {
                                     UseUpRunsNotStarted();
                                     SayStopping();
                                 });
    // A box that repeats one on screen is not stacked on it: the repeats go
    // to the log as they come, and their count to the Messages window.
    platform::MessageBoxService::instance().setRepeatListener(
        [this](const platform::BoxRequest &box, int repeats, bool closed) {
            OnBoxRepeated(box.text, repeats, closed);
        });
}

void CMainFrame::UnregisterHotKeys()
{
    platform::SetPumpStopHandler({});
    platform::MessageBoxService::instance().setRepeatListener({});
    for (auto &[id, shortcut] : m_hotKeys)
        delete shortcut;
    m_hotKeys.clear();
}

void CMainFrame::OnHotKey(int hotKeyId)
{
    switch (hotKeyId) {
    case HotKeyStop:
        // Queued behind what waits already: what waits to start a run
        // does not start one.
        UseUpRunsNotStarted();
        PostCommand(cmd::IDM_STOP);
        break;
    case HotKeyPause:
        PostCommand(cmd::IDM_PAUSE);
        break;
    case HotKeyControlOff:
        // F2 stops the program tasks whatever the menu item shows: in
        // simulation or during an emergency Control Off is greyed, the key
        // must still stop the run.
        m_target->post(platform::WM_COMMAND, cmd::IDM_CONTROL_OFF, kHotKeyCommand);
        break;
    default:
        break;
    }
}

void CMainFrame::PostCommand(int id) { m_target->post(platform::WM_COMMAND, id); }

void CMainFrame::OnTimer(uint32_t timerId)
{
    switch (timerId) {
    case kTimerInit:
        // The driver's start-up call pumps messages and reports its own
        // failure before it returns: the time-out is judged after it, so that
        // one failure gives one box.
        if (m_initNesting > 0) {
            m_initTimedOutMeanwhile = true;
            m_target->killTimer(kTimerInit);
            break;
        }
        OnInitTimeout();
        break;
    case kTimerHideHoming: {
        const int homing = static_cast<int>(NeighbourWindow::HomingProgress);
        ShowToolWindow(homing, false);
        if (!IsToolWindowVisible(homing))
            m_target->killTimer(kTimerHideHoming);
        break;
    }
    case kTimerIdle:
        m_router->refresh();
        if (!m_laterTools.empty()) {
            if (StartUpPictureShown())
                MakeLaterTools();
            else if (theApp && !theApp->IsFirstInitialisation())
                ++m_laterToolTicks;
        }
        break;
    default:
        break;
    }
}

std::string CMainFrame::StatusText(int pane) const
{
    if (pane < 0 || pane > 3 || !m_panes[pane])
        return {};
    if (pane == 0 && m_messagePending)
        return platform::ToCp1252(m_pendingMessage);
    return platform::ToCp1252(m_panes[pane]->text());
}

void CMainFrame::ToggleInsertMode()
{
    m_insertMode = !m_insertMode;
    const std::string text = LanguageText("ApplicationStrings", m_insertMode ? "Ins" : "OverWr");
    SetStatusText(1, text.substr(0, 42));
}

void CMainFrame::PlaceProgramFrame(QWidget *childFrame)
{
    if (!childFrame || !m_client)
        return;
    const QSize client = m_client->viewport()->size();
    childFrame->setGeometry(0, 0, client.width() / 3, client.height() * 2 / 3);
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // After an un-maximise, until the window lies on the screen: the window
    // manager's own placement comes first, then the fit, then its answer.
    // A window system that will not have it ends the attempts.
    if (m_fitOnResize > 0 && !isMaximized() && !isMinimized())
        m_fitOnResize = platform::ui::FitIntoScreen(this) ? m_fitOnResize - 1 : 0;
    ReapplyScreenAfterResize(isMaximized());
    // The client is repainted with all its windows in every case.
    if (m_client)
        m_client->viewport()->update();
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (!m_closing && !OnClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The main window's end is the program's end: every message loop ends,
    // also that of a box still open over the window.
    QCoreApplication::exit(0);
}

void CMainFrame::EndSession()
{
    if (m_closing || m_endSession)
        return;
    m_endSession = true;
    // A script under way ends first, saying nothing: the close waits for
    // its call, and one that never ends would keep the program open past the
    // session.
    platform::EndRunningScriptsForSessionEnd();
    m_driver.Stop('&', false);
    StopAll();
    // Each loop the user left open (a box, a dialog, a menu, a window that
    // keeps the project) ends as if cancelled, and so does each that comes
    // before the close: the close waits for the outermost loop.
    const auto endLoops = [] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            // A box without Cancel takes a close for its default, often yes:
            // nobody said yes, so a question is answered no.
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QAbstractButton *no =
                box && !box->button(QMessageBox::Cancel) ? box->button(QMessageBox::No) : nullptr;
            if (no)
                no->click();
            else
                dialog->reject();
            return;
        }
        for (QWidget *window : QApplication::topLevelWidgets())
            if (!window->isHidden() && window->property(platform::ui::kCountsAsModal).toBool())
                window->close();
    };
    auto *sweep = new QTimer(this);
    connect(sweep, &QTimer::timeout, this, endLoops);
    sweep->start(50); // [ms]
    endLoops();
    m_target->post(appmsg::WM_CLOSE);
}

void CMainFrame::CloseControllerAndLinks()
{
    const MainIniSettings *settings = g_iniService ? &g_iniService->Settings() : nullptr;
    const bool yaskawa = YaskawaControllerSupport() != 0;
    if (yaskawa) {
        // A controller on-line is held and switched off first: one that
        // answers late keeps the window open a while, and the status bar
        // says why.
        SetStatusText(0, LanguageText("ApplicationStrings", "WaitControllerStop"));
        m_driver.CloseControllerConnection();
    }
    if (settings && settings->krcSupport)
        Neighbours().closeKrcSocket();
    if (settings && settings->fanucSupport)
        Neighbours().closeFanucSocket();
    if (settings && settings->xtraDriveNumberOfAxes > 0)
        Neighbours().closeXtraDrive();
    // Written with the other settings of the close, in one go.
    const int16_t mode = m_driver.GetMode();
    m_closingMode = mode == 0 ? 3 : mode;
    m_driver.CloseEnco();
    m_driver.CloseXYZ();
    m_driver.CloseJoint();
    m_driver.ClosePositErr();
    m_driver.CloseHomeSwitches();
    m_driver.CloseTorque();
    m_driver.WatchMotion(nullptr, nullptr);
    m_driver.CloseWatchControl();
    m_driver.CloseWatchJoint();
    m_driver.CloseWatchDigitalInp();
    m_driver.CloseWatchDigitalOut();
    m_driver.CloseWatchAnalogInp();
    m_driver.CloseWatchAnalogOut();
    m_driver.CloseWatchEndlessMotionPeriph();
}

bool CMainFrame::OnClose()
{
    if (m_closing)
        return true;
    // A program's script call that has not returned (its run stopped inside
    // a menu opened over it) comes back into the program: nothing closes
    // under it. A close nobody is asked about waits for it, as the message
    // is handed out only once the call has returned.
    const bool callUnderWay = platform::ScriptCallUnderWay();
    if (callUnderWay && (m_endSession || m_closeHandedOver)) {
        m_target->post(appmsg::WM_CLOSE);
        return false;
    }
    if (m_endSession) {
        // Nobody is there to answer: the robot was held, nothing is asked.
        m_driver.Stop('&', false);
        StopAll();
        SetBusy(false);
    } else if (m_busy && m_stopping) {
        // The user has stopped: the close follows once the controller holds.
        m_closeAfterStop = true;
        SetStatusText(0, LanguageText("ApplicationStrings", "WaitControllerStop"));
        return false;
    } else if (m_busy || callUnderWay) {
        // Stopped already, the program waits for the script its line called.
        platform::MessageBox(GetMainWindowCaption(),
                             LanguageText("ApplicationStrings",
                                          m_busy ? "MustStop" : "WaitScriptCall"));
        return false;
    }
    if (m_printing && !m_endSession)
        return false;
    {
        const bool outerAsking = std::exchange(m_closeAsking, true);
        const auto asked = qScopeGuard([this, outerAsking] { m_closeAsking = outerAsking; });
        if (!m_endSession && (!CellSetupMayStayOpen() || !AskSaveProject()))
            return false;
        // The close is decided: what a second start handed over and still
        // waits for a loop of the user's would otherwise be lost unsaid, or
        // opened on the closing window. The user who closes is told; a close
        // nobody watches (a logout, a second start's) says it in the log.
        SayHandOversNotCarriedOut(DropHeldHandOvers(), !m_endSession && !m_closeHandedOver);
    }

    m_target->killTimer(kTimerIdle);
    CloseControllerAndLinks();

    if (theApp)
        theApp->SaveStateOnClose(m_closingMode);
    else if (g_iniService) // a frame without its application still keeps its mode
        g_iniService->SetInitMode(m_closingMode);

    if (m_chartsWindow)
        m_chartsWindow->close();
    UnregisterHotKeys();
    m_closing = true;
    if (theApp) {
        if (QWidget *station = theApp->StationWindow())
            station->close();
        theApp->ResetProject();
    }
    if (YaskawaControllerSupport() == 0)
        m_driver.CloseVTLK();

    const int dashboard = static_cast<int>(NeighbourWindow::DataDashboard);
    const auto dashboardTool = m_tools.find(dashboard);
    if (dashboardTool != m_tools.end()) {
        QWidget *shown = Shown(dashboardTool->second);
        m_tools.erase(dashboardTool);
        delete shown;
    }
    m_screenSaver.reset();
    return true;
}
