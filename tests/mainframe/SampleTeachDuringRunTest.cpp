// The shipped sample with its Teach Position dialog or the Set Parameters
// window left open while the program runs: the Teach Panel's controls wait
// for the run, and so does the dialog the panel opened, or a position the run
// is about to use would change under it; Apply of the parameter set is
// refused, and the run goes on.
#include "SampleSession.h"

#include "operation/CalibrationWindow.h"
#include "operation/DlgEditPosition.h"
#include "operation/DlgSetParamEx.h"
#include "operation/DlgTeachOnePos.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/ToolWindows.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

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

// The Cartesian calibration window opened before the run, Apply pressed
// while the sample runs: one box says why not, the sets and the driver keep
// their zero counts, and the run goes on.
TEST_F(SampleTeachDuringRunTest, ApplyOfTheCalibrationWaitsForTheRunToEnd)
{
    const int which = static_cast<int>(NeighbourWindow::CartesianCalibration);
    frame->ShowToolWindow(which, true);
    auto *calibration = qobject_cast<DlgCalibCartCoordParam *>(frame->ToolWindow(which));
    ASSERT_NE(calibration, nullptr);
    ASSERT_TRUE(calibration->isVisible());
    QPushButton *apply = nullptr;
    for (QPushButton *button : calibration->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("A&pply"))
            apply = button;
    ASSERT_NE(apply, nullptr);
    // A count other than the one in use, so that an Apply would change it.
    QTableWidgetItem *cell = calibration->Grid()->item(2, 1);
    ASSERT_NE(cell, nullptr);
    cell->setText(QString::number(cell->text().toInt() + 1000));
    const std::string parameters = app.GetUserParameterFolder();
    std::map<std::string, std::map<std::string, std::string>> before;
    for (const char *set : {"$CURRENT", "$DEFAULT", "$3kg"})
        if (std::filesystem::is_directory(std::filesystem::path(parameters) / set))
            before[set] = Files(std::filesystem::path(parameters) / set);
    ASSERT_FALSE(before["$CURRENT"].empty()) << parameters;

    ASSERT_TRUE(frame->Router().execute(cmd::IDM_RUN_CONTINUOUSLY));
    for (int i = 0; i < 30; ++i)
        Pass();
    ASSERT_TRUE(view->IsRunning()) << ::testing::PrintToString(boxes.texts());
    apply->click();
    for (int i = 0; i < 30; ++i)
        Pass();
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{g_iniService->GetText("ApplicationStrings", "MustStop")});
    EXPECT_TRUE(view->IsRunning()) << "the run ended";
    for (const auto &[set, files] : before)
        EXPECT_TRUE(Files(std::filesystem::path(parameters) / set) == files) << set << " changed";
}

} // namespace
