// What the positions windows show after a Cartesian calibration: the shipped
// program on the installed sample (the real driver in simulation), a stored
// position selected in the teach panel, the calibration window's Apply.
#include "tests/common/ShippedProgramTest.h"

#include "operation/CalibrationWindow.h"
#include "operation/DlgSetParamEx.h"
#include "operation/ParameterSet.h"
#include "operation/DlgEditPosition.h"
#include "operation/OperationWindows.h"
#include "operation/PosDoc.h"
#include "operation/PosView.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/GridAdapter.h"
#include "services/CommandIds.h"
#include "services/INIFileService.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using real_driver::PumpUntil;

class CalibrationViewsTest : public ShippedProgramTest
{
protected:
    CalibrationViewsTest() : ShippedProgramTest({.project = ShippedProgram::Project::Sample}) {}

    // The robot's Cartesian values of a stored position, as the panel
    // prints them.
    static std::vector<std::string> Cartesian(int16_t number)
    {
        int32_t e[8], j[8], x[8], kind = 0;
        EXPECT_EQ(::GetPointInfo("LDRXA", number, &e, &j, &x, &kind), 1);
        std::vector<std::string> texts;
        for (int v = 0; v < 6; ++v) {
            char text[32];
            std::snprintf(text, sizeof text, "%0.2f", x[v] / 1000.0);
            texts.push_back(text);
        }
        return texts;
    }
    // The panel's six robot fields in value order (X, Y, Z, Rx, Ry, Rz).
    static std::vector<std::string> Shown(const CDlgEditPosition &panel)
    {
        std::vector<std::string> texts;
        for (int field : {1, 3, 5, 2, 4, 6})
            texts.push_back(panel.FieldText(field).toStdString());
        return texts;
    }
    DlgCalibCartCoordParam *OpenCalibration()
    {
        g_iniService->Settings().usingHalvornexRobotController = 1;
        frame->Router().refresh();
        EXPECT_TRUE(frame->Router().execute(cmd::ID_CALIB_CART_PARAM));
        return qobject_cast<DlgCalibCartCoordParam *>(
            frame->ToolWindow(static_cast<int>(NeighbourWindow::CartesianCalibration)));
    }
};

TEST_F(CalibrationViewsTest, ApplyShowsTheNewCartesianValuesInThePanelAndTheList)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::TeachPanel), true);
    CDlgEditPosition *panel = operations->Windows().TeachPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->isVisible(); }));
    // Position 2 of the sample, its Cartesian values shown.
    const int index = panel->NumberBox()->findText(QStringLiteral("2"));
    ASSERT_GE(index, 0);
    panel->NumberBox()->setCurrentIndex(index);
    ASSERT_EQ(panel->CurrentTab(), 0);
    const std::vector<std::string> before = Cartesian(2);
    ASSERT_EQ(Shown(*panel), before);
    const bool modified = frame->IsProjectModified();

    // The arm's zero counts moved on every axis, then applied.
    DlgCalibCartCoordParam *calibration = OpenCalibration();
    ASSERT_NE(calibration, nullptr);
    QTableWidget *grid = calibration->Grid();
    for (int axis = 1; axis <= 5; ++axis) {
        const long count = grid->item(2, axis)->text().toLong() + 2000; // [encoder counts]
        grid->item(2, axis)->setText(QString::number(count));
    }
    ASSERT_EQ(calibration->OnApply(), 1) << ::testing::PrintToString(boxes.texts());
    Pump(20);
    const std::vector<std::string> after = Cartesian(2);
    ASSERT_NE(after, before) << "the calibration did not change the position's pose";

    // The panel shows the position as the robot now has it, on its own,
    // and the list the user sees agrees.
    EXPECT_EQ(Shown(*panel), after);
    CPosDoc *positions = operations->Windows().Positions();
    ASSERT_NE(positions, nullptr);
    CPosView *view = operations->Windows().PositionsFrame()->UpperView();
    ASSERT_EQ(view->DisplayMode(), 4); // the three rows of each position
    int row = -1;               // the last of them: Cartesian
    for (int r = 1; r < view->Grid()->rowCount(); ++r)
        if (view->Grid()->itemText(r, 0) == "2")
            row = r;
    ASSERT_GE(row, 0);
    char x[32];
    std::snprintf(x, sizeof x, "%7.2f", std::stod(after[0]));
    EXPECT_EQ(view->Grid()->itemText(row, 2), x);
    // The points themselves are as they were: nothing new to save.
    EXPECT_EQ(frame->IsProjectModified(), modified);
    EXPECT_EQ(panel->NumberBox()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// Every file of a parameter set and its content.
using SetContent = std::map<std::string, std::string>;
SetContent SetFiles(const std::string &folder)
{
    SetContent files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

// The names of the files that differ or are in one of the two only.
std::vector<std::string> Changed(const SetContent &a, const SetContent &b)
{
    std::vector<std::string> names;
    for (const auto &[name, text] : a)
        if (!b.count(name) || b.at(name) != text)
            names.push_back(name);
    for (const auto &[name, text] : b)
        if (!a.count(name))
            names.push_back(name);
    return names;
}

// A set of the user's own in the editor; the calibration window shown
// beside it; the editor's Save. The user's set keeps what it holds.
TEST_F(CalibrationViewsTest, ShowingTheCalibrationLeavesTheEditorsSetAsItWas)
{
    const int editorId = static_cast<int>(NeighbourWindow::SetParameters);
    frame->ShowToolWindow(editorId, true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(frame->ToolWindow(editorId));
    ASSERT_NE(editor, nullptr);
    // A value of its own in the first axis's first editable row.
    editor->Tabs()->setCurrentIndex(1);
    QTableWidget *grid = editor->Grid();
    int row = 1;
    while (row < grid->rowCount() && !(grid->item(row, 3)->flags() & Qt::ItemIsEditable))
        ++row;
    ASSERT_LT(row, grid->rowCount()) << "no editable value";
    const QString old = grid->item(row, 3)->text();
    grid->item(row, 3)->setText(old + QStringLiteral("1"));
    // As the cell took it: a number is kept as read ("01" as "1").
    const QString own = grid->item(row, 3)->text();
    ASSERT_NE(own, old);
    editor->SaveAs("MySet");
    ParameterSets *sets = operations->Parameters();
    // Sets are kept under capitals.
    ASSERT_EQ(sets->Selected(), "MYSET") << ::testing::PrintToString(boxes.texts());
    const SetContent saved = SetFiles(sets->SetPath("MYSET"));
    ASSERT_FALSE(Changed(saved, SetFiles(sets->SetPath("$DEFAULT"))).empty());

    DlgCalibCartCoordParam *calibration = OpenCalibration();
    ASSERT_NE(calibration, nullptr);
    ASSERT_TRUE(calibration->isVisible());
    // What the editor shows is still the user's set, under its name.
    editor->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(grid->item(row, 3)->text(), own);
    EXPECT_NE(editor->windowTitle().indexOf(QStringLiteral("MYSET")), -1)
        << editor->windowTitle().toStdString();
    editor->OnSave();
    EXPECT_EQ(Changed(SetFiles(sets->SetPath("MYSET")), saved), std::vector<std::string>{});
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The same zero counts changed in the parameter editor and applied.
TEST_F(CalibrationViewsTest, TheEditorsApplyShowsTheNewCartesianValuesInThePanel)
{
    frame->ShowToolWindow(static_cast<int>(NeighbourWindow::TeachPanel), true);
    CDlgEditPosition *panel = operations->Windows().TeachPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return panel->isVisible(); }));
    panel->NumberBox()->setCurrentIndex(panel->NumberBox()->findText(QStringLiteral("3")));
    const std::vector<std::string> before = Cartesian(3);
    ASSERT_EQ(Shown(*panel), before);

    const int editorId = static_cast<int>(NeighbourWindow::SetParameters);
    frame->ShowToolWindow(editorId, true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(frame->ToolWindow(editorId));
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(1); // the base axis
    QTableWidget *grid = editor->Grid();
    int row = 1;
    while (row < grid->rowCount() && grid->item(row, 1)->text() != QLatin1String("HorizPos"))
        ++row;
    ASSERT_LT(row, grid->rowCount()) << "HorizPos is not listed";
    ASSERT_TRUE(grid->item(row, 3)->flags() & Qt::ItemIsEditable);
    grid->item(row, 3)->setText(QStringLiteral("3000")); // [encoder counts]
    editor->OnApply();
    Pump(20);
    const std::vector<std::string> after = Cartesian(3);
    ASSERT_NE(after, before) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(Shown(*panel), after);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
