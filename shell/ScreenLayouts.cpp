// Screen layouts: the main frame arranges its MDI children, the workspace
// sheet and its tool windows in the MDI client by named layouts computed
// from the client's size and the fixed sizes of the tool windows.
#include "shell/MainFrame.h"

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

void CMainFrame::BasicScreen()
{
    HideAllWindows();
    const QRect client = GetMDIClientRect();
    const int W = client.width();
    const int H = client.height();
    const QSize mm = ToolSize(kManualMove);
    const int epW = ToolSize(kEditPanel).width();
    const int dashW = std::max(W - mm.width() - epW, 460);
    // The bottom row is placed for later but stays hidden.
    const auto place = [this](int id, int x, int y, int w = -1, int h = -1) {
        const auto it = m_tools.find(id);
        if (it != m_tools.end())
            PlaceWindow(it->second.widget, x, y, w, h, false);
    };
    place(kManualMove, 1, H - mm.height());
    place(kDashboard, mm.width() + 1, H - mm.height(), dashW, mm.height());
    place(kEditPanel, mm.width() + dashW + 2, H - mm.height());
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
    const int H = client.height();
    const QSize mm = ToolSize(kManualMove);
    const int epW = ToolSize(kEditPanel).width();
    int dashW = W - mm.width() - epW;
    const bool narrow = dashW < 655;
    if (narrow)
        dashW = 655;
    const int progW = std::max(((W - 300) / 5) * 2, 300);
    const int cellW = std::max(((W - 300) / 5) * 3, 300);
    const int top = H - mm.height();
    PlaceTool(kManualMove, 1, top);
    PlaceTool(kDashboard, mm.width() + 1, top, dashW, mm.height());
    PlaceTool(kEditPanel, narrow ? W - epW - 2 : mm.width() + dashW, top);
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
    const int H = client.height();
    const QSize mm = ToolSize(kManualMove);
    const int epW = ToolSize(kEditPanel).width();
    const int dashW = std::max(W - mm.width() - epW, 460);
    const int progW = std::max(W - 300, 300);
    const int top = H - mm.height();
    PlaceTool(kManualMove, 1, top);
    PlaceTool(kDashboard, mm.width() + 1, top, dashW, mm.height());
    PlaceTool(kEditPanel, mm.width() + dashW + 2, top);
    if (m_workspace && m_workspaceHost) {
        PlaceWindow(m_workspace, 0, 0, kWorkspaceWidth, top);
        if (m_sheet)
            m_sheet->SelectProjectPage();
    }
    PlaceWindow(program, 300, 0, progW, top);
    m_layoutInForce = 2;
}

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
    const QSize mm = ToolSize(kManualMove);
    const int epW = ToolSize(kEditPanel).width();
    const int top = std::max(H - mm.height(), 200);
    QWidget *program = MainProgram();
    if (program) {
        const int dashW = std::max(W - mm.width() - epW, 460);
        PlaceTool(kManualMove, 1, top);
        PlaceTool(kDashboard, mm.width() + 1, top, dashW, mm.height());
        PlaceTool(kEditPanel, mm.width() + dashW + 2, top);
        const int progW = std::max((W / 5) * 2, 300);
        PlaceWindow(program, 0, 0, progW, top);
        PlaceWindow(station, progW, 0, std::max(W - progW, 300), top);
    } else {
        // Nothing else to arrange: the station window takes the client.
        PlaceWindow(station, 0, 0, std::max(W, 300), std::max(H, 200));
    }
    m_layoutInForce = 5;
}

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

void CMainFrame::ReapplyScreenAfterResize(bool maximized)
{
    if (!m_created || m_placing)
        return;
    if (!maximized && theApp && theApp->IsFirstInitialisation())
        return;
    // The layout hides every window first; those the user had open come
    // back over it, where they were.
    ProjectNeighbours &side = ProjectSide();
    std::vector<QWidget *> visible;
    const auto note = [&visible](QWidget *window) {
        if (window && !window->isHidden())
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
    case 3:
        RunScreen();
        break;
    case 4:
        ProjectScreen();
        break;
    case 5:
        CimScreen();
        break;
    default:
        break;
    }
    for (QWidget *window : visible) {
        window->raise();
        window->show();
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
