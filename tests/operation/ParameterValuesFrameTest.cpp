// Values typed into the Set Parameters window of the shipped program (the
// real driver in simulation): a number stays a number, and the set the
// driver takes on Apply holds only what the window accepted.
#include "tests/common/ShippedProgramTest.h"

#include "operation/DlgSetParamEx.h"
#include "operation/ParameterSet.h"
#include "platform/files/IniFile.h"

#include <QTabBar>
#include <QTableWidget>

namespace {

class ParameterValuesTest : public ShippedProgramTest
{
protected:
    ParameterValuesTest() : ShippedProgramTest({.forgetStartBoxes = true}) {}
};

TEST_F(ParameterValuesTest, TextThatIsNoNumberIsRefusedAndNeverApplied)
{
    const int editorId = static_cast<int>(NeighbourWindow::SetParameters);
    frame->ShowToolWindow(editorId, true);
    auto *editor = qobject_cast<CDlgSetParamEx *>(frame->ToolWindow(editorId));
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(1); // the base axis
    QTableWidget *grid = editor->Grid();
    const auto rowOf = [&](const char *key) {
        int row = 1;
        while (row < grid->rowCount() && grid->item(row, 1)->text() != QLatin1String(key))
            ++row;
        return row;
    };
    const int speed = rowOf("MaxSpeed");    // a whole number
    const int accel = rowOf("MaxAccel");    // another
    ASSERT_LT(speed, grid->rowCount());
    ASSERT_LT(accel, grid->rowCount());
    const QString shipped = grid->item(speed, 3)->text();
    ParameterSets *sets = operations->Parameters();
    char axisFile[260] = {};
    ASSERT_TRUE(g_iniService->GetRobotIniFileName(1, axisFile, sizeof axisFile));
    const std::string current = sets->SetPath("$CURRENT") + "/" + axisFile;

    for (const char *typed : {"abc", "", "1e3", "5;6", "a=b", "12.5", "-", "7 8"}) {
        SCOPED_TRACE(typed);
        boxes.boxes.clear();
        grid->item(speed, 3)->setText(QString::fromLatin1(typed));
        EXPECT_EQ(grid->item(speed, 3)->text(), shipped);
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find(std::string("MaxSpeed=") + typed), std::string::npos)
            << boxes.texts()[0];
    }
    // Numbers pass, blanks around them too; Apply gives the driver only those.
    boxes.boxes.clear();
    grid->item(speed, 3)->setText(QStringLiteral(" 45000"));
    grid->item(accel, 3)->setText(QStringLiteral("190000"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    editor->OnApply();
    Pump(20);
    EXPECT_EQ(ini::ReadString(current, "Speed", "MaxSpeed", "?"), "45000");
    EXPECT_EQ(ini::ReadString(current, "Speed", "MaxAccel", "?"), "190000");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

} // namespace
