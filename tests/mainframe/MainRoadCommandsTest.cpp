// Commands of the shipped program that a user meets early: when the Charts,
// Advanced Options and View File commands are offered, and what Advanced
// Options changes at once.
#include "tests/common/ShippedProgramTest.h"

#include "operation/WorkspaceAdvOptions.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/KestraneApp.h"
#include "shell/OperationServices.h"
#include "shell/WorkspaceSheet.h"

#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Works the shipped program's main frame through its command router, as menu and ribbon clicks
// would. One test sets a controller setting, the busy flag and the homed state, then reads back
// whether three commands are enabled. The other runs Advanced Options with a timer standing in for
// the user and checks that the workspace's command tree has gained two groups by the time the
// command returns. Both tests write to the settings object shared through g_iniService and set the
// fields they changed to 0 at the end.
class MainRoadCommandsTest : public ShippedProgramTest
{
protected:
    MainRoadCommandsTest() : ShippedProgramTest({.forgetStartBoxes = true}) {}
    // Refreshes the command on each call, so the answer follows a setting or flag changed just
    // before it.
    bool Enabled(int id) { return frame->Router().refresh(id).enabled; }
};

TEST_F(MainRoadCommandsTest, ChartsAdvancedOptionsAndViewFileAreOfferedByTheirRules)
{
    MainIniSettings &settings = g_iniService->Settings();
    struct Case
    {
        int makerController;
        bool busy;
        // Rows two and three differ only in busy: the charts stay on offer while the other two go
        // grey, so busy alone decides those two.
        bool charts, advanced, viewFile;
    };
    const Case cases[] = {
        {0, false, false, true, true}, // the charts belong to the maker's controller
        {1, false, true, true, true},
        {1, true, true, false, false}, // nothing that opens a dialog while busy
    };
    for (const Case &c : cases) {
        settings.usingHalvornexRobotController = c.makerController;
        frame->SetBusy(c.busy);
        EXPECT_EQ(Enabled(cmd::ID_VIEW_SHOW_CHART), c.charts) << c.makerController << c.busy;
        EXPECT_EQ(Enabled(cmd::ID_OPTIONS_ADVANCED), c.advanced) << c.makerController << c.busy;
        EXPECT_EQ(Enabled(cmd::ID_FILE_VIEW_FILE), c.viewFile) << c.makerController << c.busy;
    }
    frame->SetBusy(false);
    // Nor with a robot that is not homed.
    frame->SetHomedState(0);
    // The controller setting is still 1 from the last case. With 0 the charts would be greyed
    // anyway, and the homed state would prove nothing.
    EXPECT_FALSE(Enabled(cmd::ID_VIEW_SHOW_CHART));
    frame->SetHomedState(1);
    EXPECT_TRUE(Enabled(cmd::ID_VIEW_SHOW_CHART));
    settings.usingHalvornexRobotController = 0;
}

TEST_F(MainRoadCommandsTest, AdvancedOptionsOkOffersTheNewCommandGroupsAtOnce)
{
    app.OnNewProject();
    MainIniSettings &settings = g_iniService->Settings();
    settings.advComm = 0;
    settings.glinmark = 0;
    frame->SetLevel(3, 0);
    ASSERT_NE(frame->Workspace(), nullptr);
    // Reads the tree afresh on each call, because the groups are compared before and after the
    // dialog.
    const auto groups = [this] {
        std::vector<std::string> captions;
        QTreeWidget *tree = frame->Workspace()->Commands();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            captions.push_back(tree->topLevelItem(i)->text(0).toStdString());
        return captions;
    };
    const std::string advanced = g_iniService->GetText("CommandsDialog", "AdvancedCmd");
    const std::string vision = g_iniService->GetText("CommandsDialog", "VisionCmd");
    const auto has = [](const std::vector<std::string> &list, const std::string &caption) {
        return std::find(list.begin(), list.end(), caption) != list.end();
    };
    ASSERT_FALSE(has(groups(), advanced));
    ASSERT_FALSE(has(groups(), vision));
    AllowModalLoops();
    // The user ticks both, confirms the warning and presses OK, once the
    // dialog is on screen.
    bool ticked = false;
    QTimer user;
    // Ticks every 10 ms until the dialog is visible, since execute() below does not return while
    // the dialog is open and nothing after it could press a button.
    QObject::connect(&user, &QTimer::timeout, [&] {
        CDlgAdvOptions *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CDlgAdvOptions *>(w); d && d->isVisible())
                dialog = d;
        // A dialog embedded in the frame as a plain child is not among the top-level widgets, so
        // the frame's children are searched too.
        if (auto *d = frame->findChild<CDlgAdvOptions *>(); d && d->isVisible())
            dialog = d;
        if (!dialog)
            return;
        // Stopped before the dialog is touched: a box opened by the click handler may run its own
        // event loop, and another tick there would act on the dialog a second time.
        user.stop();
        dialog->Advanced()->setChecked(true);
        // setChecked() does not emit clicked(), so the handler that asks for the confirmation is
        // called by hand.
        dialog->OnAdvancedClicked();
        dialog->Vision()->setChecked(true);
        // Read after the handler has run, so it is true only if the dialog was found and the tick
        // outlived the warning.
        ticked = dialog->Advanced()->isChecked();
        dialog->accept();
    });
    user.start(10);
    ASSERT_TRUE(frame->Router().execute(cmd::ID_OPTIONS_ADVANCED));
    // Still running if no dialog ever appeared; ticked is then false and the next check reports
    // the boxes shown instead.
    user.stop();
    ASSERT_TRUE(ticked) << "the dialog was not shown; boxes: "
                        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(settings.advComm, 1);
    EXPECT_EQ(settings.glinmark, 1);
    EXPECT_TRUE(has(groups(), advanced)) << "only after the level was changed";
    EXPECT_TRUE(has(groups(), vision)) << "only after the level was changed";
    EXPECT_EQ(frame->Level(), 2);
    settings.advComm = 0;
    settings.glinmark = 0;
}

} // namespace
