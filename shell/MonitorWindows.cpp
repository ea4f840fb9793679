/*
 * Builds the Data Dashboard and the Messages window for the main frame and lets the rest of the
 * program reach them while they exist. CreateMonitorWindow makes each one hidden and records it in
 * a guarded pointer, which the command handlers, the grid adapter and the lookup functions read at
 * the moment they are used. The dashboard talks to the frame and the driver through a host object
 * it owns, while the Messages window gets two callbacks. Printed lines come in through
 * AddMonitorMessageLine, which needs the window to be made and registered with the frame first; it
 * then decides on showing, raising, trimming and widening.
 */
#include "shell/MonitorWindows.h"

#include "cell3d/DataDashboard.h"
#include "cell3d/MessagesWindow.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "platform/ui/WindowFit.h"
#include "programs/DlgEdit1.h"
#include "programs/ProgramCallbacks.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrame.h"

#include <QDockWidget>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>

#include <algorithm>
#include <memory>

namespace {

// Both pointers turn null by themselves when Qt destroys the window, so every user tests them
// first. Creating a window again makes the pointer follow the newer one.
QPointer<CDlgCtrlData> g_dashboard;
QPointer<CDlgMessages> g_messages;

// Climbs to the top-level window of the widget, so any child of the frame will do as parent. The
// result is null when that window is not a CMainFrame.
CMainFrame *FrameOf(QWidget *widget)
{
    return widget ? qobject_cast<CMainFrame *>(widget->window()) : nullptr;
}

// Answers the dashboard's questions from the frame and the driver library. The frame is held by a
// guarded pointer: once it is gone, commands are dropped and the input and output masks read 0.
class FrameDashboardHost final : public DashboardHost
{
public:
    explicit FrameDashboardHost(CMainFrame &frame)
        : m_frame(&frame)
    {}

    QWidget *mainWindow() const override { return m_frame; }
    void postCommand(int id) override
    {
        if (m_frame)
            m_frame->PostCommand(id);
    }
    uint32_t inputStates() const override
    {
        // Bit i stands for input i. With inputs 0 and 3 on, the mask is 1 | 8 = 9. Any nonzero
        // reading counts as on, and the frame is tested in the loop condition, so without one the
        // loop does not run.
        uint32_t mask = 0;
        for (int i = 0; m_frame && i < 32; ++i)
            mask |= uint32_t(m_frame->DigitalInput(i) != 0) << i;
        return mask;
    }
    uint32_t outputStates() const override { return m_frame ? m_frame->OutputMasks().states : 0; }
    void registerWatches() override
    {
        const ProgramCallbackTable &callbacks = ProgramCallbacks();
        ::ShowEnco(callbacks.showEnco);
        ::ShowXYZ(callbacks.showXYZ);
    }
    int getConfig(ConfigData &out) const override { return ::GetConfig(out); }
    bool promptName(const std::string &section, std::string &text, int maxLength) override
    {
        // The section and the length limit are set before the text, and all three before the
        // dialog runs. The caller's text is overwritten on acceptance alone, so a cancelled prompt
        // leaves the old name in place.
        CDlgEdit1 prompt(m_frame);
        prompt.SetSection(section);
        prompt.SetNameLength(maxLength);
        prompt.SetText(text);
        if (prompt.exec() != QDialog::Accepted)
            return false;
        text = prompt.Text();
        return true;
    }
    int setDigitalOutput(int16_t output, int on) override
    {
        // Any nonzero request is brought down to 1 before it reaches the driver.
        return ::SetDigitalOutput(output, on ? 1 : 0, 1);
    }
    int forceStatusDigitalInput(int16_t input, int forced) override
    {
        return ::ForceStatusDigitalInput(input, forced);
    }
    int forceDigitalInput(int16_t input, int on) override { return ::ForceDigitalInput(input, on); }
    std::string text(const char *section, const char *key) const override
    {
        return CMainFrame::LanguageText(section, key);
    }
    void markProjectModified() override
    {
        // Without a project the names have nowhere to go.
        if (m_frame && theApp && theApp->IsProjectOpen())
            m_frame->SetProjectModified(1);
    }

private:
    QPointer<CMainFrame> m_frame;
};

// The dashboard keeps its host for its life.
class HostedDashboard final : public CDlgCtrlData
{
public:
    // The base class is initialised first, from the object the pointer still holds. The move that
    // follows changes the owner but not the object's address, so the reference the base received
    // stays valid.
    HostedDashboard(std::unique_ptr<DashboardHost> host, QWidget *parent)
        : CDlgCtrlData(*host, parent)
        , m_ownedHost(std::move(host))
    {}

private:
    std::unique_ptr<DashboardHost> m_ownedHost;
};

// Holds no window of its own: each call looks up g_messages again, so one shared instance serves
// whichever Messages window exists. Without a window it reports 0 rows and no selection, and
// changes do nothing.
class WindowMessagesGrid final : public MessagesGrid
{
public:
    int rowCount() const override { return Grid() ? Grid()->rowCount() : 0; }
    void setRowCount(int rows) override
    {
        // At least one row is kept, because row 0 is the header: a request for 0 rows clears the
        // lines and leaves the headings.
        if (Grid())
            Grid()->setRowCount(std::max(rows, 1));
    }
    int firstSelectedRow() const override
    {
        const std::vector<int> rows = Selected();
        return rows.empty() ? -1 : rows.front();
    }
    int lastSelectedRow() const override
    {
        const std::vector<int> rows = Selected();
        return rows.empty() ? -1 : rows.back();
    }
    void removeRow(int row) override
    {
        // Row 0 is refused to protect the header, and so is the -1 that the selection queries give
        // when nothing is selected.
        if (Grid() && row >= 1)
            Grid()->deleteRow(row);
    }
    void clearSelection() override
    {
        if (g_messages)
            g_messages->Table()->clearSelection();
    }

private:
    static platform::ui::GridAdapter *Grid() { return g_messages ? &g_messages->Grid() : nullptr; }
    static std::vector<int> Selected()
    {
        // Sorted because the first and last selected rows are read from the two ends: a selection
        // of 7, 3, 5 must give 3 and 7.
        std::vector<int> rows = Grid() ? Grid()->selectedRows() : std::vector<int>{};
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

WindowMessagesGrid g_messagesGrid;

void WireDashboardCommands(CMainFrame &frame)
{
    platform::ui::CommandRouter &router = frame.Router();
    // Walks the whole range, both ends included, so the dashboard's command ids must stay
    // consecutive from ID_INPUT_RENAME to ID_OUTPUT_OFF. The handlers look at g_dashboard when
    // they run; after the window is destroyed the commands are merely disabled and unchecked.
    for (int id = cmd::ID_INPUT_RENAME; id <= cmd::ID_OUTPUT_OFF; ++id) {
        router.setHandler(id, [id] {
            if (g_dashboard)
                g_dashboard->OnCommand(id);
        });
        router.setUpdate(id, [id](platform::ui::CommandState &s) {
            s.enabled = g_dashboard && g_dashboard->IsCommandEnabled(id);
            s.checked = g_dashboard && g_dashboard->IsCommandChecked(id);
        });
    }
}

} // namespace

QWidget *CreateMonitorWindow(NeighbourWindow which, QWidget *parent)
{
    // The windows depend on the frame for commands and texts, so a parent outside a CMainFrame
    // gets null and no window is made.
    CMainFrame *frame = FrameOf(parent);
    if (!frame)
        return nullptr;
    switch (which) {
    case NeighbourWindow::DataDashboard: {
        auto *dashboard =
            new HostedDashboard(std::make_unique<FrameDashboardHost>(*frame), parent);
        dashboard->hide();
        g_dashboard = dashboard;
        WireDashboardCommands(*frame);
        // The frame's banner bars are made before its tool windows.
        for (int i = 0; i < 3; ++i)
            StyleHomedStateBar(frame->NoticeBar(i));
        return dashboard;
    }
    case NeighbourWindow::Messages: {
        // The callback may be called after the frame is gone, so it holds a guarded pointer
        // instead of the reference.
        QPointer<CMainFrame> owner(frame);
        auto *messages = new CDlgMessages(
            [](const char *section, const char *key) {
                return CMainFrame::LanguageText(section, key);
            },
            [owner](int id) {
                if (owner)
                    owner->PostCommand(id);
            },
            parent);
        messages->hide();
        g_messages = messages;
        return messages;
    }
    default:
        return nullptr;
    }
}

MessagesGrid *MonitorMessagesGrid(QWidget *messagesWindow)
{
    // The grid is handed out for the recorded window alone. Any other widget, such as a
    // placeholder in its stead, gets null.
    return g_messages && messagesWindow == g_messages.data() ? &g_messagesGrid : nullptr;
}

CDlgCtrlData *TheDataDashboard() { return g_dashboard.data(); }
CDlgMessages *TheMessagesWindow() { return g_messages.data(); }

namespace {

// Raises its window again whenever another sub-window of the client has
// been raised over it, without activating it.
class StaysAbove : public QObject
{
public:
    // Being a child of the window it guards, the filter is deleted along with it, and Qt then
    // drops it from the watched objects.
    explicit StaysAbove(QMdiSubWindow *window)
        : QObject(window)
        , m_window(window)
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new sub-window (a task window, a viewed file) is watched from its first show.
        if (event->type() == QEvent::ChildPolished)
            if (auto *child = qobject_cast<QMdiSubWindow *>(
                    static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        // The window's own raise is left out by the watched test, otherwise each raise would ask
        // for the next one. The call is queued so that it runs after the stacking change now being
        // reported is complete.
        if (event->type() == QEvent::ZOrderChange && watched != m_window && m_window
            && m_window->isVisible() && !m_window->isMinimized())
            QMetaObject::invokeMethod(m_window, &QWidget::raise, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QMdiSubWindow> m_window;
};

} // namespace

bool AddMonitorMessageLine(CMainFrame &frame, const std::string &date, const std::string &time,
                           const std::string &text)
{
    // The line is refused unless the recorded window is also the one the frame has registered
    // under this id.
    CDlgMessages *messages = g_messages.data();
    const int id = static_cast<int>(NeighbourWindow::Messages);
    if (!messages || frame.ToolWindow(id) != messages)
        return false;
    auto *host = qobject_cast<QMdiSubWindow *>(messages->parentWidget());
    QMdiArea *area = host ? host->mdiArea() : nullptr;
    if (area && !host->property("staysAbove").toBool()) {
        // Like a tool window of its own, it stays above the document windows:
        // the running program's window is raised as its lines run and would
        // hide the lines it prints.
        host->setProperty("staysAbove", true);
        // Three ways lead to a watched sub-window: those already open get the filter now, later
        // ones through the viewport's child events, and activation catches the rest. Installing
        // the same filter twice is harmless, as Qt keeps it once per object.
        auto *above = new StaysAbove(host);
        for (QMdiSubWindow *window : area->subWindowList())
            window->installEventFilter(above);
        area->viewport()->installEventFilter(above);
        QObject::connect(area, &QMdiArea::subWindowActivated, above, [above](QMdiSubWindow *now) {
            if (now)
                now->installEventFilter(above);
        });
    }
    const bool firstShow = !messages->ShownOnce();
    if (firstShow) {
        // Only the first line shows the window: one the operator closed
        // stays closed.
        messages->SetShownOnce();
        // The running program's window stays the active one, with the new
        // window above it: were this one activated, the program's next line
        // would take the focus back and its window would be raised over it.
        QMdiSubWindow *active = area ? area->activeSubWindow() : nullptr;
        frame.ShowToolWindow(id, true);
        if (active && active != host && area->activeSubWindow() != active)
            area->setActiveSubWindow(active);
    }
    // Every line is seen: raised, never activated (the focus stays with the
    // program), unless the operator has closed or minimised the window.
    if (host && host->isVisible() && !host->isMinimized())
        host->raise();
    platform::ui::GridAdapter &grid = messages->Grid();
    const MainIniSettings *settings = CMainFrame::IniSettings();
    // Without settings the limit is 1000, and a configured value below 1 counts as 1. The header
    // is among the rows counted: with a limit of 3, a grid of header and three lines has 4 rows,
    // so row 1, the oldest line, goes before the new one is added. One row goes per call, so a
    // lowered limit does not shorten a long list at once.
    const int limit = settings ? std::max<int>(settings->msgLines, 1) : 1000;
    if (grid.rowCount() > limit)
        grid.deleteRow(1);
    messages->AddMessage(date, time, text);
    // Read after the line is added, so that the focus cell lands on the newest row and the grid
    // follows the output.
    const int last = grid.rowCount() - 1;
    grid.setFocusCell(last, 0);
    if (firstShow && host && area) {
        // Opened by a line, the window is wide enough to read it, as far as
        // the client allows.
        int columns = 0;
        for (int c = 0; c < grid.columnCount(); ++c)
            columns += grid.columnWidth(c);
        const QRect client = area->viewport()->rect();
        // The difference of the two widths is what the sub-window's border takes. With columns of
        // 400, a host of 320 and a window of 310, the result is 400 + 24 + 10 = 434, cut to the
        // client's width if that is less. A host already that wide is left alone.
        const int wanted = std::min(columns + 24 + host->width() - messages->width(),
                                    client.width());
        if (host->width() < wanted) {
            host->resize(wanted, host->height());
            host->setGeometry(platform::ui::FittedInto(host->geometry(), client));
        }
    }
    return true;
}
