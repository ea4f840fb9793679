// The robot-related services of the frame: switching to another robot type,
// the ribbon's Go Home, the peripheral-axis test and the joints as the MHJF
// arm's display shows them.
#include "shell/MainFrame.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"
#include "shell/FrameCallbackSink.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/NeighbourServices.h"
#include "shell/ToolWindows.h"
#include "shell/WorkspaceSheet.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool IsChangeableType(int16_t type)
{
    return type == 71 || type == 92 || type == 100 || type == 141;
}

// A device name of the configuration; "NOC" in any case means none.
bool NamesDevice(const char (&name)[16])
{
    std::string device(name, strnlen(name, sizeof name));
    for (char &c : device)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return device != "NOC";
}

int32_t Saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

int CMainFrame::ChangeRobotType(int16_t systemType)
{
    if (!IsChangeableType(systemType)) {
        platform::MessageBox(GetApplicationName(), "Can't change robot!\nInvalid robot type!");
        return 0;
    }
    if (systemType == GetSystemType())
        return 1;
    // Closing the project and setting the driver up again would pull the
    // program and the controller away from a run, a move or a start-up, or
    // from a script call that has not returned.
    if (RunStartWaits()) {
        platform::MessageBox(GetApplicationName(),
                             g_iniService ? g_iniService->GetText("ApplicationStrings", "MustStop")
                                          : std::string("MustStop"));
        return 0;
    }
    const bool fromCommandLine = theApp
                                 && (theApp->CommandLine().m_bLoad || theApp->CommandLine().m_bRun
                                     || theApp->CommandLine().m_bFile);
    if (!fromCommandLine && m_driver.GetMode() == 1 && !m_hwSetupPending) {
        const std::string question =
            g_iniService ? g_iniService->GetText("ApplicationStrings", "RobotChange")
                         : std::string("RobotChange");
        if (platform::MessageBox(GetApplicationName(), question, platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo)
            != platform::IDYES)
            return 1;
    }
    if (AskSaveProjectAnswer() == 2)
        return 1;

    if (theApp)
        theApp->ResetProject();
    if (g_iniService) {
        g_iniService->SetVirtualCellFlag(1);
        // The captions are the settings' own texts and need no update here.
        g_iniService->SetSystemType(systemType);
        g_iniService->SetRobotParameterFolder();
    }

    setWindowTitle(platform::FromCp1252(GetMainWindowCaption()));
    SetBackgroundPicture(1);
    update();

    if (theApp)
        theApp->BuildCommandList();
    if (m_sheet)
        m_sheet->Commands()->FillCommandTree(m_level);

    Neighbours().robotTypeChanged();
    if (m_motionInfo)
        m_motionInfo->UpdateHomeSwitchRows();

    const bool onLine = m_driver.GetMode() == 1;
    if (onLine)
        m_homedOnController = 0;
    // Type 141 is set up on-line. Asking for the mode the driver is already
    // in sets nothing up, so an on-line driver is set up again in its mode:
    // it must load the new type's configuration either way.
    InitializeController(systemType == 141 && !onLine ? 1 : 0);
    return 1;
}

bool CMainFrame::IsPeripheralAxisConnected(int16_t axis) const
{
    ConfigData config;
    if (!m_driver.GetConfig(config))
        return false;
    int16_t first = 0;
    if (!ConfigData::GetAxisLayout(config.systemType, config.gripperType, nullptr, nullptr, &first))
        return false;
    if (axis <= config.robotAxes || axis > config.noOfAxis)
        return false;
    const int index = axis - first;
    constexpr int kNames = sizeof config.peripheralNames / sizeof config.peripheralNames[0];
    if (index < 0 || index >= kNames)
        return false;
    return NamesDevice(config.peripheralNames[index]);
}

AxisValues CMainFrame::MapJointsForDisplay(const AxisValues &joints, int16_t systemType)
{
    // Only the MHJF arm counts its joints otherwise than it shows them;
    // the other types show what the driver reports.
    AxisValues shown = joints;
    if (systemType != 100)
        return shown;
    shown[1] = Saturated(-int64_t(joints[1]) - 90000);
    shown[2] = Saturated(90000 - int64_t(joints[2]));
    for (int i = 3; i < 6; ++i)
        shown[size_t(i)] = Saturated(-int64_t(joints[size_t(i)]));
    return shown;
}

AxisValues FrameCallbackSink::MapJointsForDisplay(const AxisValues &joints) const
{
    return CMainFrame::MapJointsForDisplay(joints, CMainFrame::GetSystemType());
}

void CMainFrame::OnGoHome()
{
    // The move's end on group A ends the busy state.
    StartSetBusyMotion({'A'});
    m_driver.Speed('A', 25);
    if (!m_driver.MoveJoint("0", 1, nullptr, 0))
        SetBusy(false);
}

void CMainFrame::WireRobotCommands()
{
    using platform::ui::CommandState;
    m_router->setHandler(cmd::ID_GO_HOME, [this] { OnGoHome(); });
    m_router->setUpdate(cmd::ID_GO_HOME, [this](CommandState &s) {
        s.enabled = m_driver.GetMode() == 1 && !m_busy;
    });
}
