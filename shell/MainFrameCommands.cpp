// Every command of the ribbon and of the frame's keys reaches a handler.
// Those whose behaviour arrives with later subsystems say so in a box.
#include "shell/MainFrame.h"

#include "operation/ChartsFrame.h"
#include "shell/KestraneApp.h"
#include "shell/MainFrameDriver.h"
#include "shell/ProjectFile.h"
#include "shell/ToolWindows.h"
#include "platform/files/PathHelper.h"
#include "platform/script/ScriptHost.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"

#include <QAction>

#include <iterator>
#include <set>

namespace {

struct UnfinishedCommand
{
    int32_t id;
    const char *handler; // class-qualified, as the box names it
};

const UnfinishedCommand kUnfinished[] = {
    {cmd::ID_FILE_PRINT_PREVIEW, "CKestraneApp::OnFilePrintPreview"},
    {cmd::ID_EDIT_COPY, "CProgramView::OnEditCopy"},
    {cmd::ID_EDIT_CUT, "CProgramView::OnEditCut"},
    {cmd::ID_EDIT_FIND, "CProgramView::OnEditFind"},
    {cmd::ID_EDIT_PASTE, "CProgramView::OnEditPaste"},
    {cmd::ID_FILE_PRINT_PROG, "CKestraneApp::OnFilePrintProg"},
    {cmd::ID_FILE_PRINT_POSIT, "CKestraneApp::OnFilePrintPosit"},
    {cmd::ID_FILE_PRINT_IMAGE, "CKestraneApp::OnFilePrintImage"},
    {cmd::ID_FILE_PRE_PRINT_IMAGE, "CMainFrame::OnFilePrePrintImage"},
    {cmd::ID_FILE_VIEW_FILE, "CMainFrame::OnViewFile"},
    {cmd::ID_EDIT_FIND_NEXT, "CProgramView::OnEditFindNext"},
    {cmd::ID_EDIT_COMMENT, "CProgramView::OnEditComment"},
    {cmd::ID_EDIT_GOTO_LINE, "CProgramView::OnEditGotoLine"},
    {cmd::ID_EDIT_LINE, "CProgramView::OnEditLine"},
    {cmd::ID_OPTIONS_SETUP, "CMainFrame::OnOptionsSetup"},
    {cmd::ID_OPTIONS_SET_PARAM, "CMainFrame::OnOptionsSetParam"},
    {cmd::ID_OPTIONS_ADVANCED, "CMainFrame::OnOptionsAdvanced"},
    {cmd::ID_SERVO_ON, "CMainFrame::OnServoOn"},
    {cmd::ID_SERVO_OFF, "CMainFrame::OnServoOff"},
    {cmd::ID_VIEW_PROJ, "CMainFrame::OnViewProj"},
    {cmd::ID_VIEW_MMOVE, "CMainFrame::OnViewMmove"},
    {cmd::ID_VIEW_TEACH_POS, "CMainFrame::OnViewTeachPos"},
    {cmd::ID_VIEW_ROBOT_MOVE, "CMainFrame::OnViewRobotMove"},
    {cmd::ID_VIEW_LIST_POSIT, "CMainFrame::OnViewListPosit"},
    {cmd::ID_VIEW_MOTION_INFO, "CMainFrame::OnViewMotionInfo"},
    {cmd::ID_VIEW_MESS, "CMainFrame::OnViewMess"},
    {cmd::ID_VIEW_TEST_GO, "CMainFrame::OnViewTestGo"},
    {cmd::ID_DATA_DASHBOARD, "CMainFrame::OnDataDashboard"},
    {cmd::ID_POSITION_LIST, "CMainFrame::OnPositionList"},
    {cmd::ID_IMAGE_RESET_MODEL, "CMainFrame::OnImageResetModel"},
    {cmd::ID_IMAGE_TOP_VIEW, "CMainFrame::OnImageTopView"},
    {cmd::ID_IMAGE_DRAG, "CMainFrame::OnImageDrag"},
    {cmd::ID_CAMERA_REDIRECT, "CMainFrame::OnCameraRedirect"},
    {cmd::ID_CAMERA_FOLLOW_ME, "CMainFrame::OnCameraFollowMe"},
    {cmd::ID_CAMERA_SAVE_POSIT, "CMainFrame::OnCameraSavePosit"},
    {cmd::ID_CAMERA_RESTORE_POSIT, "CMainFrame::OnCameraRestorePosit"},
    {cmd::ID_LABELS_OBJECT_NAMES, "CMainFrame::OnLabelsObjectNames"},
    {cmd::ID_LABELS_OBJECT_POSIT, "CMainFrame::OnLabelsObjectPosit"},
    {cmd::ID_LABELS_OBJECT_POSIT_REL_ROB, "CMainFrame::OnLabelsObjectPositRelRob"},
    {cmd::ID_LABELS_PARTS_IN_FEEDER, "CMainFrame::OnLabelsPartsInFeeder"},
    {cmd::ID_SEND_ROB_TO_OBJECT, "CMainFrame::OnSendRobToObject"},
    {cmd::ID_SEND_ROB_TO_POINT, "CMainFrame::OnSendRobToPoint"},
    {cmd::ID_SEND_ROB_ABOVE_POINT, "CMainFrame::OnSendRobAbovePoint"},
    {cmd::ID_SEND_ROB_OPTIONS, "CMainFrame::OnSendRobOptions"},
    {cmd::ID_IMAGE_SHOW_PATH, "CMainFrame::OnImageShowPath"},
    {cmd::ID_IMAGE_CLEAR_PATH, "CMainFrame::OnImageClearPath"},
    {cmd::ID_IMAGE_SCENE_ORIGIN, "CMainFrame::OnImageSceneOrigin"},
    {cmd::ID_IMAGE_ROBOT_WORKSPACE, "CMainFrame::OnImageRobotWorkspace"},
    {cmd::ID_IMAGE_WELD_SETTING, "CMainFrame::OnImageWeldSetting"},
    {cmd::ID_HELP_TAVMOREN, "CMainFrame::OnHelpTavmoren"},
    {cmd::ID_HELP_KESTRANE, "CMainFrame::OnHelpKestrane"},
    {cmd::ID_NEW_SCRIPT, "CMainFrame::OnNewScript"},
    {cmd::ID_OPEN_SCRIPT, "CMainFrame::OnOpenScript"},
    {cmd::ID_HELP_SCRIPTING, "CMainFrame::OnHelpScripting"},
    {cmd::ID_TEST, "CMainFrame::OnTest"},
};

// Menu items that no handler serves: the router shows them disabled.
const int32_t kWithoutHandler[] = {
    cmd::ID_OPTIONS_LEVEL2, cmd::ID_ABOUT_OTHER,   cmd::ID_VIEW_JOINTS,
    cmd::ID_VIEW_XYZ,       cmd::ID_VIEW_DIG_OUT,  cmd::ID_VIEW_DIG_INP,
    cmd::ID_VIEW_ANAL_OUT,  cmd::ID_VIEW_ANAL_INP, cmd::ID_VIEW_ENCODERS,
};

} // namespace

void CMainFrame::WireUnfinishedCommands()
{
    // Finished before the list below is consulted (RobotType.cpp).
    WireRobotCommands();
    WireScriptingCommands();
    WireCellImportCommands(); // CellImport.cpp
    WireToolCommands();
    WireWorkspaceCommands(); // MainFrameParameters.cpp
    WireServoCommands(); // MainFrameOutside.cpp
    auto &router = *m_router;
    router.setHandler(cmd::ID_APP_EXIT, [this] { close(); });
    // Greyed while a program's script call has not returned: the close would
    // delete the program it returns into (a run only refuses it, with a box).
    router.setUpdate(cmd::ID_APP_EXIT, [](platform::ui::CommandState &s) {
        s.enabled = !platform::ScriptCallUnderWay();
    });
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
    std::set<int> wired(std::begin(kWithoutHandler), std::end(kWithoutHandler));
    for (const UnfinishedCommand &command : kUnfinished) {
        wired.insert(command.id);
        if (router.hasHandler(command.id))
            continue;
        const char *handler = command.handler;
        router.setHandler(command.id, [handler] { ShowTodo(handler); });
    }
    // A ribbon button of a command not listed above still answers.
    for (int id : router.ids()) {
        if (router.hasHandler(id) || wired.count(id))
            continue;
        router.setHandler(id, [] { ShowTodo("CMainFrame::OnCommand"); });
    }
}
