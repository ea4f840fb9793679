// The teach panel and the Teach Position dialog over the fake driver.
#include "OperationFakes.h"

#include "operation/DlgEditPosition.h"
#include "operation/DlgTeachOnePos.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each test gets a new panel over a fake driver and host. The tests call the panel's handlers
// directly, then check the recorded driver calls, the boxes shown and the reload count.
struct PanelFixture : ::testing::Test
{
    QApplication &app = OperationTestApp(); // before any widget
    FakeOperationDriver driver;
    FakeOperationHost host;
    BoxRecorder boxes;
    QWidget frame;
    // Declared after the driver, host and frame it works with, so it is destroyed before them.
    std::unique_ptr<CDlgEditPosition> panel;
    int documentReloads = 0;

    void SetUp() override
    {
        OperationTestApp();
        host.window = &frame;
        // Peripheral axis 7 has a device: the Peripherals box is available.
        panel = std::make_unique<CDlgEditPosition>(driver, host);
        panel->SetDocumentReload([this] { ++documentReloads; });
    }
    void Type(const char *number) { panel->NumberBox()->setEditText(QString::fromLatin1(number)); }
    void Check(int id, bool on)
    {
        auto *box = static_cast<QCheckBox *>(panel->Control(id));
        box->setChecked(on);
        // setChecked() alone does not emit clicked(), so the matching handler is called by hand.
        // An id other than 1576 goes to the Peripherals handler.
        id == 1576 ? panel->OnRobotClicked() : panel->OnPeripheralsClicked();
    }
};

TEST_F(PanelFixture, ShowsTheValuesOfEachTab)
{
    FakePoint &p = driver.Put("LDRXA", 4, 0, 1);
    // Held in thousandths: 12346 is 12.346, which the two-decimal field shows as 12.35.
    p.xyz[0] = 12346;
    driver.Put("LDRXB", 4, 0, 7);
    panel->ReloadPositions();
    // Number 4 stands in both vectors but is listed once.
    EXPECT_EQ(panel->NumberBox()->count(), 1);
    EXPECT_EQ(panel->FieldText(1), "12.35");
    EXPECT_EQ(panel->FieldText(3), "101.00"); // value 2 in field 3
    EXPECT_EQ(panel->FieldText(2), "103.00"); // value 4 in field 2
    panel->OnTabChanged(1);
    EXPECT_EQ(panel->FieldText(1), "10.00"); // the driver's joints, not mapped
    panel->OnTabChanged(2);
    EXPECT_EQ(panel->FieldText(1), "1000");
    EXPECT_EQ(panel->FieldText(7), "7000");
    EXPECT_TRUE(panel->IncludePeripherals());

    Type("55"); // no such position: empty values, robot only
    EXPECT_EQ(panel->FieldText(1), "");
    EXPECT_TRUE(panel->IncludeRobot());
    EXPECT_FALSE(panel->IncludePeripherals());
}

// Here stores the point of the checked group, and the same number is deleted from the other
// group's vector, so no older half of the position stays behind.
TEST_F(PanelFixture, RecordKeepsExactlyTheIncludedGroups)
{
    driver.Put("LDRXA", 5);
    driver.Put("LDRXB", 5);
    panel->ReloadPositions();
    // Typing a number can set the boxes anew, as 55 does in the test above, so the boxes are set
    // after it.
    Type("5");
    Check(1576, true);
    Check(1577, false);
    panel->OnRecord();
    EXPECT_TRUE(driver.Has("Here LDRXA 5"));
    EXPECT_TRUE(driver.Has("DeletePoint LDRXB 5"));
    EXPECT_EQ(documentReloads, 1);

    driver.Put("LDRXA", 6);
    panel->ReloadPositions();
    Type("6");
    Check(1576, false);
    Check(1577, true);
    driver.calls.clear();
    panel->OnRecord();
    EXPECT_TRUE(driver.Has("Here LDRXB 6"));
    EXPECT_TRUE(driver.Has("DeletePoint LDRXA 6"));
}

// Each refusal must show its own box and send no Here call. The numbers lie beyond both ends of
// the range: 0 and -4 below 1, 101 and 250 above 100.
TEST_F(PanelFixture, RecordRefusals)
{
    struct Case
    {
        const char *number;
        bool robot;
        const char *box;
    };
    const Case cases[] = {
        {"3", false, "RecNothingChecked"},     {"0", true, "UndefPosNum"},
        {"-4", true, "UndefPosNum"},           {"101", true, "Maximal Point Number"},
        {"250", true, "Maximal Point Number"},
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        driver.calls.clear();
        Type(c.number);
        Check(1576, c.robot);
        Check(1577, false);
        panel->OnRecord();
        EXPECT_TRUE(boxes.Shown(c.box)) << c.number;
        EXPECT_EQ(driver.Count("Here"), 0) << c.number;
    }
    // Now the number and the boxes are valid and the driver itself says no, which has a box of its
    // own.
    driver.hereResult = false;
    boxes.boxes.clear();
    Type("9");
    Check(1576, true);
    panel->OnRecord();
    EXPECT_TRUE(boxes.Shown("PosNoWorksp"));
}

// Teach with Robot unchecked says what is missing, in a text of its own: the
// relative-position text of the move dialogs says nothing about the boxes.
TEST_F(PanelFixture, TeachWithoutRobotNamesTheRobotBox)
{
    Type("3");
    Check(1576, false);
    panel->OnTeach();
    EXPECT_TRUE(boxes.Shown("TeachRobotUnchecked"));
    EXPECT_FALSE(boxes.Shown("InvalOper"));
    EXPECT_EQ(panel->findChild<CDlgTeachOnePos *>(), nullptr);
}

TEST_F(PanelFixture, RemoveShowsTheEntryBefore)
{
    for (int n : {1, 2, 3, 4, 5})
        driver.Put("LDRXA", n);
    panel->ReloadPositions();
    // In the list 1 to 5, index 2 is number 3; once that is gone, the entry before it, 2, is
    // shown.
    panel->NumberBox()->setCurrentIndex(2);
    boxes.answers = {platform::IDOK};
    panel->OnRemove();
    EXPECT_FALSE(driver.vectors["LDRXA"].count(3));
    EXPECT_EQ(panel->NumberBox()->currentText(), "2");
    EXPECT_EQ(host.status, "Done");
    EXPECT_EQ(documentReloads, 1);

    boxes.answers = {platform::IDCANCEL};
    panel->OnRemove();
    EXPECT_TRUE(driver.vectors["LDRXA"].count(2));
}

TEST_F(PanelFixture, MovesAndTheirRefusals)
{
    driver.Put("LDRXA", 2);
    driver.Put("LDRXA", 3);
    driver.Put("LDRXB", 9);
    panel->ReloadPositions();
    // The list merges both vectors as 2, 3, 9, so index 1 is number 3, which has a robot point
    // only.
    panel->NumberBox()->setCurrentIndex(1);
    panel->OnGoToPosition();
    EXPECT_TRUE(driver.Has("Speed A 25"));
    EXPECT_TRUE(driver.Has("MoveJoint LDRXA 3"));
    EXPECT_EQ(host.busyMoves, 1);

    panel->ViaBox()->setCurrentIndex(2); // 9 has no robot point
    panel->OnGoCircular();
    EXPECT_TRUE(boxes.Shown("NoCircularMovementForPeriph"));
    // Index 0 is number 2. The via point comes before the target in the driver call.
    panel->ViaBox()->setCurrentIndex(0);
    panel->OnGoCircular();
    EXPECT_TRUE(driver.Has("MoveCircularVect LDRXA 2 3"));

    // With Robot off nothing is left to move, since 3 has no point in LDRXB.
    Check(1576, false);
    driver.calls.clear();
    panel->OnGoToPosition();
    EXPECT_TRUE(boxes.Shown("InvalPosNum"));
    EXPECT_EQ(driver.Count("Move"), 0);
}

TEST_F(PanelFixture, ARefusedSpeedSendsNoMove)
{
    driver.Put("LDRXA", 2);
    driver.Put("LDRXB", 2);
    panel->ReloadPositions();
    auto *linear = static_cast<QLineEdit *>(panel->Control(1139));
    linear->setText(QStringLiteral("250"));
    panel->OnLinearSpeedEdited();
    // Cleared after the edit, so the Speed call found below must come from OnGoLinear itself.
    driver.calls.clear();
    panel->OnGoLinear();
    EXPECT_TRUE(driver.Has("Speed B 250"));
    EXPECT_EQ(driver.Count("MoveLinear"), 0);
    EXPECT_EQ(host.busyMoves, 0);
}

TEST_F(PanelFixture, JointSpeedStaysWithinOneToHundred)
{
    auto *edit = static_cast<QLineEdit *>(panel->Control(1141));
    // These are the nearest values outside the range. Each must put back 25, and the recorder is
    // emptied so that each needs a box of its own.
    for (const char *text : {"0", "101"}) {
        boxes.boxes.clear();
        edit->setText(QString::fromLatin1(text));
        panel->OnJointSpeedEdited();
        EXPECT_EQ(edit->text(), "25");
        EXPECT_TRUE(boxes.Shown("Invalid Speed"));
    }
    edit->setText(QStringLiteral("80"));
    panel->OnJointSpeedEdited();
    EXPECT_EQ(panel->JointSpeed(), 80);
}

TEST_F(PanelFixture, SimpleLevelHidesTheFullControls)
{
    // isVisible() is false for the children of a hidden window, so without show() the checks for
    // hidden controls would prove nothing.
    panel->show();
    host.level = 1;
    panel->ArrangeLayout();
    EXPECT_EQ(panel->PanelMode(), 1);
    EXPECT_FALSE(panel->Control(1538)->isVisible());
    EXPECT_FALSE(panel->Control(1542)->isVisible());
    EXPECT_TRUE(panel->Control(1539)->isVisible());
    host.level = 2;
    panel->ArrangeLayout();
    EXPECT_TRUE(panel->Control(1538)->isVisible());
}

TEST_F(PanelFixture, TeachDialogTeachesTheTypedValues)
{
    driver.Put("LDRXA", 7);
    panel->ReloadPositions();
    panel->OnTeach();
    CDlgTeachOnePos *dialog = panel->TeachDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Teach Position #7");
    EXPECT_EQ(dialog->Edit(0)->text(), "100.00");
    panel->OnTeach(); // already open: nothing
    EXPECT_EQ(panel->TeachDialog(), dialog);

    // Edits: digits, one leading '-', one '.'.
    struct Case
    {
        const char *typed;
        const char *kept;
        // The number held after the edit. A lone '-' stays in the field as the start of a number
        // but leaves the value at 12.3456.
        double value;
    };
    const Case cases[] = {{"12.3456", "12.3456", 12.3456},
                          {"12.3.4", "12.3456", 12.3456},
                          {"-", "-", 12.3456},
                          {"-0.0009", "-0.0009", -0.0009},
                          {"1a", "-0.0009", -0.0009}};
    // The cases share one field, and a refused text falls back on what the earlier cases left:
    // "12.3.4" returns to 12.3456 and "1a" to -0.0009. Their order therefore matters.
    for (const Case &c : cases) {
        dialog->Edit(1)->setText(QString::fromLatin1(c.typed));
        dialog->OnCoordinateChange(1);
        EXPECT_EQ(dialog->Edit(1)->text(), c.kept) << c.typed;
        EXPECT_DOUBLE_EQ(dialog->Value(1), c.value) << c.typed;
    }
    dialog->Edit(0)->setText(QStringLiteral("12.3456"));
    dialog->OnCoordinateChange(0);

    // A value whose thousandths leave 32 bits is refused before Teach.
    dialog->Edit(2)->setText(QStringLiteral("9999999"));
    // 9999999 times 1000 is 9999999000, above the 32-bit limit of 2147483647. The dialog must stay
    // open after the refusal.
    dialog->OnCoordinateChange(2);
    dialog->OnSave();
    EXPECT_TRUE(boxes.Shown("TeachValueRange"));
    EXPECT_EQ(driver.Count("Teach"), 0);
    EXPECT_EQ(panel->TeachDialog(), dialog);

    // The largest whole number that fits: 2147483000 is within the limit, 2147484000 is not.
    dialog->Edit(2)->setText(QStringLiteral("2147483"));
    dialog->OnCoordinateChange(2);
    dialog->OnSave();
    // Thousandths are cut toward zero, not rounded: 12.3456 gives 12345 and -0.0009 gives 0. The
    // three fields left alone keep the point's own values.
    EXPECT_EQ(driver.taught, (std::vector<int32_t>{12345, 0, 2147483000, 103000, 104000, 105000}));
    EXPECT_EQ(panel->TeachDialog(), nullptr);
    EXPECT_EQ(documentReloads, 1);
}

TEST_F(PanelFixture, TeachDialogNumberAndClear)
{
    panel->ReloadPositions();
    Type("12");
    panel->OnTeach();
    CDlgTeachOnePos *dialog = panel->TeachDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Edit(3)->text(), "0.00"); // no robot point
    dialog->NumberEdit()->setText(QString());
    dialog->OnNumberChange();
    EXPECT_EQ(dialog->NumberEdit()->text(), "12");
    // The last number of the vectors is taught; the next one names the range.
    dialog->NumberEdit()->setText(QStringLiteral("100"));
    dialog->OnNumberChange();
    EXPECT_EQ(dialog->windowTitle(), "Teach Point #100");
    EXPECT_FALSE(boxes.Shown("Maximal Point Number Is 100"));
    // Back to 12, so that the refusal of 101 has to restore 12 and not the 100 accepted before.
    dialog->NumberEdit()->setText(QStringLiteral("12"));
    dialog->OnNumberChange();
    dialog->NumberEdit()->setText(QStringLiteral("101"));
    dialog->OnNumberChange();
    EXPECT_TRUE(boxes.Shown("Maximal Point Number Is 101"));
    EXPECT_EQ(dialog->NumberEdit()->text(), "12");
    dialog->NumberEdit()->setText(QStringLiteral("14"));
    dialog->OnNumberChange();
    EXPECT_EQ(dialog->windowTitle(), "Teach Point #14");
    dialog->OnClear();
    EXPECT_EQ(dialog->Edit(5)->text(), "0.00");
    // A failed Teach must leave the dialog open and the document as it is: no reload is counted,
    // and Cancel does the closing.
    driver.teachResult = false;
    dialog->OnSave();
    EXPECT_EQ(panel->TeachDialog(), dialog); // stays open
    dialog->OnCancelButton();
    EXPECT_EQ(panel->TeachDialog(), nullptr);
    EXPECT_EQ(documentReloads, 0);
}

} // namespace
