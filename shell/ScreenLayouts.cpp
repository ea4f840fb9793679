// Screen layouts: the main frame arranges its MDI children, the workspace
// sheet and its tool windows in the MDI client by named layouts computed
// from the client's size and the fixed sizes of the tool windows.
#include "shell/MainFrame.h"

#include "cell3d/DataDashboard.h"
#include "platform/ui/WindowFit.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "shell/KestraneApp.h"
#include "shell/NeighbourServices.h"
#include "shell/ProjectNeighbours.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"

#include <QLayout>
#include <QDockWidget>
#include <QMdiSubWindow>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDashboard = static_cast<int>(NeighbourWindow::DataDashboard);
constexpr int kManualMove = static_cast<int>(NeighbourWindow::JogControl);
constexpr int kPicture = static_cast<int>(NeighbourWindow::RobotPicture);
constexpr int kEditPanel = static_cast<int>(NeighbourWindow::TeachPanel);
constexpr int kMessages = static_cast<int>(NeighbourWindow::Messages);
constexpr int kParameters = static_cast<int>(NeighbourWindow::SetParameters);
constexpr int kWorkspaceWidth = 300; // [px] the sheet's column beside the program
// Set on a window the layout in force placed and showed: a resize places it
// anew, it is not one the user opened over the layout.
constexpr const char *kArranged = "arrangedByLayout";

QWidget *MainProgram()
{
    return g_programServices ? g_programServices->MainProgramFrame() : nullptr;
}

} // namespace

QRect CMainFrame::GetMDIClientRect() const
{
    return m_client ? m_client->viewport()->rect() : QRect();
}

QSize CMainFrame::ToolSize(int templateId) const
{
    const auto it = m_tools.find(templateId);
    if (it == m_tools.end())
        return {};
    return Shown(it->second)->frameGeometry().size();
}

void CMainFrame::PlaceWindow(QWidget *window, int x, int y, int width, int height, bool show)
{
    if (!window)
        return;
    QWidget *host = ArrangedHost(window);
    m_placing = true;
    QPoint at(x, y);
    // A tool window outside the client is placed over the same point.
    if (host->isWindow() && m_client)
        at = m_client->viewport()->mapToGlobal(at);
    if (width >= 0 && height >= 0)
        host->setGeometry(at.x(), at.y(), width, height);
    else
        host->move(at);
    if (show) {
        window->show();
        host->showNormal();
        host->setProperty(kArranged, true);
    }
    host->raise();
    m_placing = false;
}

void CMainFrame::PlaceTool(int templateId, int x, int y, int width, int height)
{
    const auto it = m_tools.find(templateId);
    if (it != m_tools.end())
        PlaceWindow(it->second.widget, x, y, width, height);
}

void CMainFrame::HideAllWindows()
{
    ProjectNeighbours &side = ProjectSide();
    QWidget *station = theApp ? theApp->StationWindow() : nullptr;
    QWidget *children[] = {MainProgram(), side.Positions().Window(), side.Cell().Window(),
                           m_chartsWindow, station};
    for (QWidget *child : children) {
        if (QWidget *host = ArrangedHost(child)) {
            host->setProperty(kArranged, false);
            host->showNormal();
            host->hide();
        }
    }
    if (m_workspaceHost)
        m_workspaceHost->hide();
    const int tools[] = {kDashboard, kManualMove,   kPicture,    kEditPanel,
                         kMessages,  kTestGoWindow, kParameters, kMotionInfoWindow};
    for (int id : tools) {
        const auto it = m_tools.find(id);
        if (it != m_tools.end())
            Shown(it->second)->hide();
    }
}

void CMainFrame::ApplyDefaultScreen()
{
    m_screenLayout = 0;
    if (MainProgram() && ProjectSide().Cell().Window())
        SimulAndTeachScreen();
    else if (MainProgram())
        TeachAndEditScreen();
    else
        BasicScreen();
}

int CMainFrame::PlaceBottomRow(int gap, int leastDashboard, bool show)
{
    const QRect client = GetMDIClientRect();
    const int W = client.width();
    const int H = client.height();
    const QSize mm = ToolSize(kManualMove);
    const int epW = ToolSize(kEditPanel).width();
    const int top = H - mm.height();
    const auto place = [this](int id, int x, int y, int w, int h, bool shown) {
        const auto it = m_tools.find(id);
        if (it != m_tools.end())
            PlaceWindow(it->second.widget, x, y, w, h, shown);
    };
    // The dashboard needs room for its tables whole. Its host's frame comes
    // from the host's own margins: the dashboard inside may not yet have
    // followed the host's last resize.
    const auto dashboard = m_tools.find(kDashboard);
    int wholeDashboard = leastDashboard;
    if (dashboard != m_tools.end())
        if (const auto *data = qobject_cast<const CDlgCtrlData *>(dashboard->second.widget)) {
            const QWidget *host = Shown(dashboard->second);
            const int frame = host == data ? 0 : host->width() - host->contentsRect().width();
            leastDashboard = std::max(leastDashboard, data->LeastWidth() + frame);
            wholeDashboard = std::max(leastDashboard, data->WholeWidth() + frame);
        }
    // The Jog Control at its own width, the Teach Panel against the right
    // edge and the dashboard between them.
    const int jogW = m_jogWidth > 0 ? m_jogWidth : mm.width();
    const int dashW = W - jogW - epW - gap;
    if (dashW >= leastDashboard) {
        place(kManualMove, 1, top, jogW, mm.height(), show);
        place(kDashboard, jogW + 1, top, dashW, mm.height(), show);
        place(kEditPanel, jogW + dashW + gap, top, -1, -1, show);
        return top;
    }
    // Too narrow for all three: none may cover another's controls. The
    // dashboard stays closed, then the Jog Control gives up width down to
    // its least, then it stays closed too; View opens either over the row.
    const auto jog = m_tools.find(kManualMove);
    const int jogLeast = jog != m_tools.end() ? Shown(jog->second)->minimumSizeHint().width() : 0;
    const int panelX = std::max(W - epW, 0);
    const int narrowJog = std::min(jogW, panelX - 1);
    const bool jogFits = narrowJog >= jogLeast;
    // Opened over the row, the dashboard shows its tables whole where the
    // client is wide enough.
    const int overW = std::min(wholeDashboard, std::max(W, leastDashboard));
    place(kDashboard, std::max(std::min(jogW + 1, W - overW), 0), top, overW, mm.height(), false);
    place(kManualMove, 1, top, jogFits ? narrowJog : jogW, mm.height(), show && jogFits);
    place(kEditPanel, panelX, top, -1, -1, show);
    return top;
}

void CMainFrame::BasicScreen()
{
    HideAllWindows();
    // The bottom row is placed for later but stays hidden.
    PlaceBottomRow(2, 460, false);
}

void CMainFrame::SimulAndTeachScreen()
{
    QWidget *program = MainProgram();
    QWidget *cell = ProjectSide().Cell().Window();
    if (!program || !cell) {
        TeachAndEditScreen();
        return;
    }
    m_screenLayout = 1;
    HideAllWindows();
    const QRect client = GetMDIClientRect();
    const int W = client.width();
    const int top = PlaceBottomRow(0, 460, true);
    int progW = std::max(((W - 300) / 5) * 2, 300);
    int cellW = std::max(((W - 300) / 5) * 3, 300);
    // Where both do not fit beside the sheet, they share what is left.
    const int beside = std::max(W - kWorkspaceWidth, 2);
    if (progW + cellW > beside) {
        progW = beside * 2 / 5;
        cellW = beside - progW;
    }
    if (m_workspace && m_workspaceHost) {
        PlaceWindow(m_workspace, 0, 0, kWorkspaceWidth, top);
        if (m_sheet)
            m_sheet->SelectProjectPage();
    }
    PlaceWindow(program, 300, 0, progW, top);
    PlaceWindow(cell, progW + 300, 0, cellW, top);
    m_layoutInForce = 2;
}

void CMainFrame::TeachAndEditScreen()
{
    QWidget *program = MainProgram();
    if (!program)
        return;
    m_screenLayout = 2;
    HideAllWindows();
    const QRect client = GetMDIClientRect();
    const int W = client.width();
    const int top = PlaceBottomRow(2, 460, true);
    // The rest beside the sheet, also where that is less than 300.
    const int progW = std::max(W - kWorkspaceWidth, 1);
    if (m_workspace && m_workspaceHost) {
        PlaceWindow(m_workspace, 0, 0, kWorkspaceWidth, top);
        if (m_sheet)
            m_sheet->SelectProjectPage();
    }
    PlaceWindow(program, 300, 0, progW, top);
    m_layoutInForce = 2;
}

// No arrangement of their own yet: the default screen, and the box that says so.
void CMainFrame::RunScreen()
{
    ApplyDefaultScreen();
    ShowTodo("CMainFrame::RunScreen");
}

void CMainFrame::ProjectScreen()
{
    ApplyDefaultScreen();
    ShowTodo("CMainFrame::ProjectScreen");
}

void CMainFrame::CimScreen()
{
    // The cell manager's run: the program beside the station-driver window,
    // the bottom row of Teach & Edit under them, the station bar shown.
    QWidget *station = theApp ? theApp->StationWindow() : nullptr;
    if (!station) {
        ApplyDefaultScreen();
        return;
    }
    m_screenLayout = 5;
    HideAllWindows();
    // The station bar first: it takes its height from the client area, and
    // windows placed before it came would reach under it.
    if (m_stationBar) {
        m_stationBar->show();
        if (layout())
            layout()->activate();
    }
    const QRect client = GetMDIClientRect();
    const int W = client.width();
    const int H = client.height();
    QWidget *program = MainProgram();
    if (program) {
        const int top = std::max(PlaceBottomRow(2, 460, true), 200);
        const int progW = std::max((W / 5) * 2, 300);
        PlaceWindow(program, 0, 0, progW, top);
        PlaceWindow(station, progW, 0, std::max(W - progW, 300), top);
    } else {
        // Nothing else to arrange: the station window takes the client.
        PlaceWindow(station, 0, 0, std::max(W, 300), std::max(H, 200));
    }
    m_layoutInForce = 5;
}

// No user screen is stored: this is the default screen.
void CMainFrame::UserScreen()
{
    ApplyDefaultScreen();
    ShowTodo("CMainFrame::UserScreen");
}

void CMainFrame::UpdateUserScreen() { ShowTodo("CMainFrame::UpdateUserScreen"); }

void CMainFrame::ApplyScreen(int) { ApplyDefaultScreen(); }

void CMainFrame::SetScreenLayout(int layout, int inForce)
{
    m_screenLayout = layout;
    m_layoutInForce = inForce;
}

void CMainFrame::RefitScreen()
{
    // The layout the project named stays the one shown and saved: the
    // default screen would turn Teach & Edit into Simulation & Teach
    // wherever a cell is open. Nothing named yet: the default screen.
    switch (m_screenLayout) {
    case 0:
        ApplyDefaultScreen();
        break;
    case 1:
        SimulAndTeachScreen();
        break;
    case 2:
        TeachAndEditScreen();
        break;
    default:
        break;
    }
}

void CMainFrame::ReapplyScreenAfterResize(bool maximized)
{
    if (!m_created || m_placing)
        return;
    if (!maximized && theApp && theApp->IsFirstInitialisation())
        return;
    // The layout hides every window first; those the user had open come
    // back over it, where they were. The layout's own windows it places
    // itself, also the cell window that an earlier layout showed: raised
    // at its old size it would cover the new layout.
    ProjectNeighbours &side = ProjectSide();
    std::vector<QWidget *> visible;
    const auto note = [&visible](QWidget *window) {
        if (window && !window->isHidden() && !window->property(kArranged).toBool())
            visible.push_back(window);
    };
    note(ArrangedHost(side.Positions().Window()));
    note(ArrangedHost(side.Cell().Window()));
    note(ArrangedHost(m_chartsWindow));
    for (int id : {kMessages, kMotionInfoWindow, kPicture}) {
        const auto it = m_tools.find(id);
        if (it != m_tools.end())
            note(Shown(it->second));
    }
    switch (m_screenLayout) {
    case 1:
        SimulAndTeachScreen();
        break;
    case 2:
        TeachAndEditScreen();
        break;
    // A maximise asks for the layout again; any other resize only fits the
    // default screen into the new size, without the to-do box of these two.
    case 3:
        maximized ? RunScreen() : ApplyDefaultScreen();
        break;
    case 4:
        maximized ? ProjectScreen() : ApplyDefaultScreen();
        break;
    case 5:
        CimScreen();
        break;
    default:
        break;
    }
    // Where they were, yet inside the client: after a shrink they could
    // lie past its edges, out of reach.
    for (QWidget *window : visible) {
        FitIntoClient(window);
        window->raise();
        window->show();
    }
}

void CMainFrame::FitIntoClient(QWidget *host)
{
    if (!host || !m_client || host->isWindow() || host->isMaximized() || host->isMinimized())
        return;
    const QRect fitted = platform::ui::FittedInto(host->geometry(), GetMDIClientRect());
    if (fitted != host->geometry()) {
        m_placing = true;
        host->setGeometry(fitted);
        m_placing = false;
    }
}

void CMainFrame::OnSysCommandMaximize()
{
    switch (m_screenLayout) {
    case 1:
        SimulAndTeachScreen();
        break;
    case 2:
        TeachAndEditScreen();
        break;
    case 3:
        RunScreen();
        break;
    case 4:
        ProjectScreen();
        break;
    default:
        break;
    }
}
