// Tool-window, maintenance and system commands of the frame: the dialog-bar
// commands, the homing diagnostic, the Cartesian calibration parameters and
// the Properties window.
#include "shell/FrameCallbackSink.h"
#include "shell/MainFrameDriver.h"
#include "shell/MainFrame.h"
#include "shell/NeighbourServices.h"
#include "shell/ToolWindows.h"

#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QAction>
#include <QKeySequence>

namespace {

// Value of m_screenLayout at which Show All and Close All leave the arrangement alone.
constexpr int kUserScreen = 6;

} // namespace

// Runs after m_router exists. The handlers capture this, so the router must not call them once the
// frame is gone.
void CMainFrame::WireToolCommands()
{
    using platform::ui::CommandState;
    auto &r = *m_router;

    // The dialog bars themselves are gone; an arranged screen is put back.
    for (int id : {cmd::ID_VIEW_SHOW_ALL, cmd::ID_VIEW_CLOSE_ALL})
        r.setHandler(id, [this] {
            // Both conditions must hold: a layout is in force (nonzero) and it is not the one
            // numbered 6. Otherwise the command does nothing.
            if (m_layoutInForce != 0 && m_screenLayout != kUserScreen)
                ApplyDefaultScreen();
        });

    r.setHandler(cmd::ID_HOMING_DIAG, [this] { OnHomingDiag(); });
    r.setUpdate(cmd::ID_HOMING_DIAG,
                [this](CommandState &s) { s.enabled = m_driver.GetMode() == 1 && !m_busy; });

    const int calibration = static_cast<int>(NeighbourWindow::CartesianCalibration);
    r.setCheckable(cmd::ID_CALIB_CART_PARAM);
    r.setHandler(cmd::ID_CALIB_CART_PARAM, [this, calibration] {
        // Toggles the window. The pointer is fetched afterwards and tested, since ToolWindow may
        // return null.
        ShowToolWindow(calibration, !IsToolWindowVisible(calibration));
        if (QWidget *window = ToolWindow(calibration))
            window->raise();
    });
    r.setUpdate(cmd::ID_CALIB_CART_PARAM, [this, calibration](CommandState &s) {
        s.enabled = UsingHalvornexRobotController() != 0 && !m_busy;
        s.checked = IsToolWindowVisible(calibration);
    });
    // The command has no menu item or button to carry its accelerator: the
    // frame holds the action so that Ctrl+Alt+C reaches it.
    r.setShortcut(cmd::ID_CALIB_CART_PARAM, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    addAction(r.action(cmd::ID_CALIB_CART_PARAM));

    r.setHandler(cmd::ID_PROPERTIES, [this] { OnProperties(); });
    // Routes a close from inside the window through CloseProperties, which clears
    // m_propertiesOpen. Without it OnProperties would keep returning early and the window could
    // not be opened again.
    if (m_properties)
        m_properties->SetOnClose([this] { CloseProperties(); });
}

// With the motion window hidden, the driver callbacks are started before it is shown; with it
// visible they are not started again. The diagnostic window is placed and shown either way.
void CMainFrame::OnHomingDiag()
{
    if (IsToolWindowVisible(kMotionInfoWindow)) {
        if (QWidget *window = ToolWindow(kMotionInfoWindow))
            window->raise();
    } else {
        const FrameCallbacks &callbacks = TheFrameCallbacks();
        m_driver.ShowPositErr(callbacks.showPositErr);
        m_driver.ShowHomeSwitches(callbacks.showHomeSwitches);
        m_driver.ShowIndexPulses(callbacks.showIndexPulses);
        // The cast to an unsigned byte lets one comparison reject both ends: an axis of -1 becomes
        // 255 and fails the test below, so no torque is requested.
        const auto axis = static_cast<uint8_t>(m_motionInfo->GetTorqueAxis());
        if (axis < 8)
            m_driver.ShowTorque(axis, callbacks.showTorque);
        ShowToolWindow(kMotionInfoWindow, true);
    }
    // Set in both branches, even when no torque axis was valid.
    m_watchPositionErrors = m_watchTorque = true;
    const int diagnostic = static_cast<int>(NeighbourWindow::HomingDiagnostic);
    PlaceTool(diagnostic, 0, 0);
    ShowToolWindow(diagnostic, true);
    if (QWidget *window = ToolWindow(diagnostic))
        window->raise();
}

void CMainFrame::OnProperties()
{
    // A second call while open leaves the contents as they are, because InitContents is not
    // reached.
    if (m_propertiesOpen || !m_properties)
        return;
    m_properties->setWindowFlag(Qt::Window, true);
    m_properties->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_properties->InitContents();
    m_properties->show();
    m_properties->raise();
    m_propertiesOpen = true;
}

void CMainFrame::CloseProperties()
{
    if (m_properties)
        m_properties->hide();
    m_propertiesOpen = false;
}
