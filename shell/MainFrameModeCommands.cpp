// The mode, control, homing, run and stop commands and when each is enabled.
#include "shell/MainFrame.h"

#include "platform/ui/CommandRouter.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"

namespace {

// Binds command ids to the frame's handlers and, for most of them, to an update function that
// fills in whether the command is enabled and checked. The update functions keep no state of their
// own: they work it out afresh from the driver, the settings and frame members such as m_busy and
// m_robotHomed. Code that changes one of those inputs therefore has to refresh the router, as
// SetHomedState and ShowDriverMode do, before the ribbon shows it.
const MainIniSettings *Settings() { return CMainFrame::IniSettings(); }

} // namespace

void CMainFrame::WireModeAndRunCommands()
{
    using platform::ui::CommandState;
    // The router must exist by now. The lambdas below outlive this call, so they copy the local
    // helpers by value and hold only the frame by pointer.
    auto &r = *m_router;
    const auto onLine = [this] { return m_driver.GetMode() == 1; };
    const auto yaskawa = [] { return YaskawaControllerSupport() != 0; };
    // Missing settings count as no support, and zero axes below, so the updates can run without
    // them.
    const auto krc = [] { return Settings() && Settings()->krcSupport; };
    const auto fanuc = [] { return Settings() && Settings()->fanucSupport; };
    const auto xtraAxes = [] { return Settings() ? Settings()->xtraDriveNumberOfAxes : 0; };

    r.setCheckable(cmd::IDM_ONLINE);
    r.setHandler(cmd::IDM_ONLINE, [this] { OnOnLine(); });
    r.setUpdate(cmd::IDM_ONLINE, [=, this](CommandState &s) {
        s.enabled = !m_busy;
        // The first controller that applies decides the mark: with both yaskawa and KRC support,
        // only the yaskawa link is looked at.
        if (UsingHalvornexRobotController())
            s.checked = onLine();
        else if (yaskawa())
            s.checked = m_driver.IsOnLineOk() != 0;
        else if (krc())
            s.checked = Neighbours().isOutsideControllerConnected(OutsideLink::Krc);
        else if (fanuc())
            s.checked = Neighbours().isOutsideControllerConnected(OutsideLink::Fanuc);
        else
            s.checked = false;
    });
    r.setHandler(cmd::IDM_OFFLINE, [this] { OnOffLine(); });
    // Grey at every update; the handler itself only posts the simulation command.
    r.setUpdate(cmd::IDM_OFFLINE, [](CommandState &s) { s.enabled = false; });
    r.setCheckable(cmd::IDM_SIMULATION);
    r.setHandler(cmd::IDM_SIMULATION, [this] { OnSimulation(); });
    r.setUpdate(cmd::IDM_SIMULATION, [=, this](CommandState &s) {
        const int16_t type = GetSystemType();
        s.enabled = !m_busy && (type == 92 || type == 71 || type == 100);
        s.checked = yaskawa() && m_driver.IsOnLineOk() == 0;
    });

    // Outside controllers and extra axes bypass the busy, on-line and emergency tests. Otherwise
    // needIdle separates the pair: on-line but busy, control on is grey while control off stays
    // available.
    const auto controlEnabled = [=, this](bool needIdle) {
        return yaskawa() || krc() || fanuc() || xtraAxes() > 0
               || ((!needIdle || !m_busy) && onLine() && !m_driver.IsEmergency());
    };
    for (const auto &[id, needIdle] :
         {std::pair{cmd::IDM_CONTROL_ON, true}, std::pair{cmd::IDM_CONTROL_OFF, false}}) {
        r.setCheckable(id);
        r.setUpdate(id, [=, this, needIdle = needIdle](CommandState &s) {
            s.enabled = controlEnabled(needIdle);
            s.checked = UsingHalvornexRobotController() && onLine() && !m_controlOn;
        });
    }
    r.setHandler(cmd::IDM_CONTROL_ON, [this] { OnControlOn(); });
    r.setHandler(cmd::IDM_CONTROL_OFF, [this] { OnControlOff(); });

    const auto homeReady = [=, this] { return !m_busy && onLine() && !m_driver.IsEmergency(); };
    r.setHandler(cmd::IDM_SEARCH_HOME, [this] { OnSearchHomeAll(); });
    r.setUpdate(cmd::IDM_SEARCH_HOME, [=](CommandState &s) {
        // With extra axes, the drive's own readiness replaces the whole homeReady test.
        s.enabled = xtraAxes() > 0 ? Neighbours().xtraDriveReady() : homeReady();
    });
    r.setHandler(cmd::IDM_SEARCH_HOME_PERIPH, [this] { OnSearchHomePeripherals(); });
    r.setUpdate(cmd::IDM_SEARCH_HOME_PERIPH, [=, this](CommandState &s) {
        // OnHomingProgress sets m_homedOnController when a homing that included the robot ends
        // on-line, so peripherals come after the robot.
        s.enabled = xtraAxes() > 0 ? Neighbours().xtraDriveReady()
                                   : homeReady() && m_homedOnController && HasConnectedPeripheral();
    });
    r.setHandler(cmd::IDM_SEARCH_HOME_ROBOT, [this] { OnSearchHomeRobot(); });
    r.setUpdate(cmd::IDM_SEARCH_HOME_ROBOT,
                [=, this](CommandState &s) { s.enabled = m_homedOnController && homeReady(); });

    // Tests m_robotHomed, which SetHomedState(0) clears, for example when an emergency interrupts
    // a homing.
    const auto goHomeReady = [=, this] { return onLine() && m_robotHomed && !m_busy; };
    r.setHandler(cmd::IDM_GO_HOME_ALL, [this] { OnGoHomeAll(); });
    r.setUpdate(cmd::IDM_GO_HOME_ALL, [=](CommandState &s) { s.enabled = goHomeReady(); });
    r.setHandler(cmd::IDM_GO_HOME_ROBOT, [this] { OnGoHomeRobot(); });
    r.setUpdate(cmd::IDM_GO_HOME_ROBOT, [=](CommandState &s) { s.enabled = goHomeReady(); });
    r.setHandler(cmd::IDM_GO_HOME_PERIPH, [this] { OnGoHomePeripherals(); });
    r.setUpdate(cmd::IDM_GO_HOME_PERIPH, [=, this](CommandState &s) {
        s.enabled = goHomeReady() && HasConnectedPeripheral();
    });

    for (const auto &[id, mode] : {std::pair{cmd::IDM_RUN_SINGLE_LINE, int16_t(3)},
                                   std::pair{cmd::IDM_RUN_SINGLE_CYCLE, int16_t(5)},
                                   std::pair{cmd::IDM_RUN_CONTINUOUSLY, int16_t(7)}}) {
        r.setCheckable(id);
        // The mode is copied because the list it comes from is gone after the loop.
        r.setHandler(id, [this, mode = mode] { OnRun(mode); });
        r.setUpdate(id, [this, mode = mode](CommandState &s) {
            CProgramView *view = GetProgramView();
            // Set first, so that both early returns leave the command grey and unmarked.
            s.enabled = false;
            s.checked = false;
            if (!view)
                return;
            ProgramServices *programs = theApp ? theApp->Programs() : nullptr;
            // While a subprogram frame exists, only the view in the active frame may offer a run.
            if (programs && programs->SubProgramFrame() && ActiveProgramFrame() != &view->Frame())
                return;
            // The mode in progress stays enabled even when starts must wait: at run mode 7,
            // continuous is enabled and marked while 3 and 5 are grey.
            s.enabled = (!RunStartWaits() && view->isVisible()) || view->RunMode() == mode;
            s.checked = view->RunMode() == mode;
        });
    }
    r.setHandler(cmd::IDM_STOP, [this] { OnStop(); });
    r.setHandler(cmd::IDM_PAUSE, [this] { OnPause(); });
    r.setUpdate(cmd::IDM_PAUSE, [this](CommandState &s) {
        const CProgramView *view = GetRunningProgramView();
        // Looks at the running view, not the displayed one. Of the three run modes above, 5 and 7
        // can be paused and 3 cannot.
        s.enabled = view && view->RunMode() != 1 && view->RunMode() != 3;
    });
}
