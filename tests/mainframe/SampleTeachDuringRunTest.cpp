// The shipped sample with its Teach Position dialog or the Set Parameters
// window left open while the program runs: the Teach Panel's controls wait
// for the run, and so does the dialog the panel opened, or a position the run
// is about to use would change under it; Apply of the parameter set is
// refused, and the run goes on.
#include "SampleSession.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgSetParamEx.h"
#include "operation/DlgTeachOnePos.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <map>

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

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Set Parameters opened before the run, Apply pressed while the sample runs:
// one box says why not, the parameters the driver works with stay, and the
// run goes on.
TEST_F(SampleTeachDuringRunTest, ApplyOfAParameterSetWaitsForTheRunToEnd)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::SetParameters), true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(
        frame->ToolWindow(static_cast<int>(NeighbourWindow::SetParameters)));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    const std::filesystem::path current = editor->Sets().SetPath("$CURRENT");
    const auto before = Files(current);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    for (int i = 0; i < 30; ++i)
        Pass();
    ASSERT_TRUE(view->IsRunning()) << ::testing::PrintToString(boxes.texts());
    editor->Action(32971)->trigger();
    for (int i = 0; i < 30; ++i)
        Pass();
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{g_iniService->GetText("ApplicationStrings", "MustStop")});
    EXPECT_TRUE(view->IsRunning()) << "the run ended";
    EXPECT_EQ(Files(current), before);
}

} // namespace
