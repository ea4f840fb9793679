// The frame's own commands that the subsystems do not wire: exit, the
// charts and their printing. A command nothing serves stays disabled.
#include "shell/MainFrame.h"

#include "operation/ChartsFrame.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/ProjectFile.h"
#include "shell/ToolWindows.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QAction>

void CMainFrame::WireUnfinishedCommands()
{
    WireRobotCommands(); // RobotType.cpp
    WireScriptingCommands();
    WireCellImportCommands(); // CellImport.cpp
    WireToolCommands();
    WireWorkspaceCommands(); // MainFrameParameters.cpp
    WireServoCommands(); // MainFrameOutside.cpp
    auto &router = *m_router;
    router.setHandler(cmd::ID_APP_EXIT, [this] { close(); });
    // Charts: the window is made on first use, then shown and hidden.
    router.setHandler(cmd::ID_VIEW_SHOW_CHART, [this] {
        if (!m_chartsWindow) {
            ChartsFrameHooks hooks;
            hooks.robotHomed = [this] { return m_robotHomed; };
            hooks.setPrinting = [this](bool printing) { SetPrinting(printing); };
            hooks.lockTorqueAxis = [this](int lock, int axis) {
                m_motionInfo->LockTorqueAxis(lock, axis);
            };
            hooks.motionInfoWatches = [this] { return IsToolWindowVisible(kMotionInfoWindow); };
            // The dashboard's encoder counts go on while the charts record.
            hooks.frameEncoders = ProgramCallbacks().showEnco;
            hooks.framePositionErrors = TheFrameCallbacks().showPositErr;
            hooks.frameTorque = TheFrameCallbacks().showTorque;
            if (theApp)
                hooks.parameterFolder = theApp->GetUserParameterFolder();
            // A recording named without a folder goes beside the open
            // project, else into the documents folder; History opens there.
            hooks.recordingFolder = [] {
                if (!theApp)
                    return std::string();
                if (theApp->IsProjectOpen() && !theApp->ProjectPath().empty())
                    return project::FolderOf(paths::FindExisting(theApp->ProjectPath()));
                return theApp->GetDataFolder();
            };
            SetChartsWindow(CreateChartsWindow(this, std::move(hooks)));
        }
        ToggleChartsWindow(m_chartsWindow, this);
    });
    // The charts follow the maker's controller only, and a homed robot.
    router.setUpdate(cmd::ID_VIEW_SHOW_CHART, [this](platform::ui::CommandState &s) {
        s.enabled = UsingHalvornexRobotController() != 0 && m_robotHomed;
        s.checked = s.enabled && m_chartsWindow && m_chartsWindow->isVisible()
                    && !m_chartsWindow->isMinimized();
    });
    // The charts window's print commands, from the main menu while it is shown.
    for (int id : {cmd::ID_FILE_PRINT_CHARTS, cmd::ID_FILE_PRE_PRINT_CHARTS}) {
        router.setHandler(id, [this, id] {
            if (auto *charts = qobject_cast<CChartsFrame *>(m_chartsWindow))
                if (QAction *action = charts->action(id))
                    action->trigger();
        });
        router.setUpdate(id, [this](platform::ui::CommandState &s) {
            s.enabled = m_chartsWindow && m_chartsWindow->isVisible();
        });
    }
    // A command no subsystem serves keeps no handler: the router shows it
    // disabled.
}
