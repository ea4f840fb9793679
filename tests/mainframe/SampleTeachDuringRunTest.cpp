// The shipped sample with its Teach Position dialog left open while the
// program runs: the Teach Panel's controls wait for the run, and so does the
// dialog the panel opened, or a position the run is about to use would change
// under it.
#include "SampleSession.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using real_driver::Pass;

class SampleTeachDuringRunTest : public PacedSampleTest
{};

TEST_F(SampleTeachDuringRunTest, TheTeachDialogWaitsWhileTheProgramRuns)
{
    const int teach = static_cast<int>(NeighbourWindow::TeachPanel);
    frame->ShowToolWindow(teach, true);
    auto *panel = qobject_cast<CDlgEditPosition *>(frame->ToolWindow(teach));
    ASSERT_NE(panel, nullptr);
    panel->NumberBox()->setEditText(QStringLiteral("7"));
    static_cast<QPushButton *>(panel->Control(1538))->click();
    CDlgTeachOnePos *dialog = panel->TeachDialog();
    ASSERT_NE(dialog, nullptr);
    QPushButton *save = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Save"))
            save = button;
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    for (int i = 0; i < 20; ++i)
        Pass();
    ASSERT_TRUE(view->IsRunning()) << ::testing::PrintToString(boxes.texts());
    ASSERT_TRUE(frame->IsBusy());
    EXPECT_FALSE(save->isEnabled());
    save->click();
    for (int i = 0; i < 20; ++i)
        Pass();
    EXPECT_EQ(::IsPointExist("LDRXA", 7), 0) << "taught while the program ran";
    EXPECT_TRUE(view->IsRunning());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});

    // Stopped, the dialog teaches again.
    frame->OnStop();
    for (int i = 0; i < 50 && frame->IsBusy(); ++i)
        Pass();
    ASSERT_FALSE(frame->IsBusy());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(panel->TeachDialog(), dialog);
}

} // namespace
