// The hardware set-up record and dialog over the fake driver.
#include "OperationFakes.h"

#include "operation/DlgHardwareSetup.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <QButtonGroup>

#include <algorithm>
#include <cstring>

namespace {

// Follows hardware set-up values from the driver's configuration through the dialog's controls
// into the record that the host receives on OK. The fixture fills a configuration that OK accepts
// unchanged; the dialog tests open the dialog with OnInitDialog, change controls where needed,
// call OnOK and read the recorded boxes and host events. An "initialize" event, with the driver's
// mode in it, shows that the set-up was carried out. The record builder is also tested alone,
// without a dialog.
struct SetupFixture : ::testing::Test
{
    QApplication &app = OperationTestApp(); // before any widget
    FakeOperationDriver driver;
    FakeOperationHost host;
    BoxRecorder boxes;
    QWidget frame;

    void SetUp() override
    {
        OperationTestApp();
        host.window = &frame;
        driver.config.systemType = 141;
        driver.config.noOfAxis = 6;
        driver.config.gripperType = 1;
        driver.config.gripperOutput = 1;
        driver.config.outStateClosedGripper = 1;
        driver.config.gripperDuration = 5;
        // Differs from the gripper's output 1, since a shared output is refused as a conflict.
        driver.config.warningLightOutput = 3;
        std::strcpy(driver.config.outputDrivenDevices[4], "CONVEYOR");
    }
};

// With 8 axes, axes 7 and 8 are peripheral. One name leaves axis 8 to be marked "NOC"; no names
// mark axis 7 alone and leave the second entry empty. Two names, or 6 axes, leave nothing to mark.
TEST(HardwareSetupRecord, BuilderMarksTheFirstUnnamedPeripheral)
{
    struct Case
    {
        int16_t axes;
        std::vector<const char *> names;
        std::vector<std::string> expected; // first three names
    };
    // Type 100 without a servo gripper: the peripheral axes start at 7.
    const Case cases[] = {
        {8, {"ROTTBL"}, {"ROTTBL", "NOC", ""}},
        {8, {}, {"NOC", "", ""}},
        {8, {"ROTTBL", "LINTRK"}, {"ROTTBL", "LINTRK", ""}},
        {6, {}, {"", "", ""}},
    };
    for (const Case &c : cases) {
        // A new configuration for each case, so names from the case before cannot remain.
        ConfigData config;
        config.systemType = 100;
        config.noOfAxis = c.axes;
        config.gripperDuration = 7;
        std::strcpy(config.outputDrivenDevices[16], "LAMP");
        for (size_t i = 0; i < c.names.size(); ++i)
            std::strcpy(config.peripheralNames[i], c.names[i]);
        HardwareSetupData record;
        ASSERT_EQ(ConfigData::GetHardwareSetupData(config, record), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::string(record.peripheralNames[i]), c.expected[size_t(i)]);
        EXPECT_EQ(record.SystemType, 100);
        EXPECT_EQ(record.Duration, 7);
        EXPECT_STREQ(record.outputDrivenDevices[16], "LAMP");
    }
}

TEST_F(SetupFixture, OkHandsOverAWholeRecord)
{
    // Comes back in the "initialize 3" event at the end.
    driver.mode = 3;
    CDlgHardwareSetup dialog(driver, host);
    ASSERT_TRUE(dialog.OnInitDialog());
    // The controls are found by number. Type 141 must appear as its display name, and the warning
    // light's output 3 as "3".
    EXPECT_EQ(dialog.Combo(1225)->currentText(), "LDRXA-LX 16Max");
    EXPECT_EQ(dialog.Combo(1364)->currentText(), "3");
    EXPECT_EQ(dialog.DurationEdit()->text(), "5");
    EXPECT_TRUE(dialog.ClosedOn()->isChecked());
    dialog.OnOK();
    EXPECT_TRUE(boxes.boxes.empty());
    const HardwareSetupData &record = host.lastSetup;
    EXPECT_EQ(record.SystemType, 141);
    EXPECT_EQ(record.GripperType, 1);
    EXPECT_EQ(record.DigOutputNumber, 1);
    EXPECT_EQ(record.WarningLightDigOutputNumber, 3);
    EXPECT_EQ(record.Duration, 5);
    // The names without controls come from the configuration, the rest of
    // the record is zero (no stack leftovers reach the driver).
    EXPECT_STREQ(record.outputDrivenDevices[4], "CONVEYOR");
    // Memory left unset in the record would show up in these entries.
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ(record.peripheralNames[i][0], 0) << i;
    EXPECT_EQ(host.events.back(), "initialize 3");
}

TEST_F(SetupFixture, InvalidChoicesAreListedTogether)
{
    CDlgHardwareSetup dialog(driver, host);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.Combo(1363)->setCurrentIndex(4); // None
    // An exclusive group does not let its checked button be unchecked, so exclusivity goes first
    // to reach the state with no choice.
    dialog.ClosedOn()->group()->setExclusive(false);
    dialog.ClosedOn()->setChecked(false);
    dialog.DurationEdit()->setText(QStringLiteral("0"));
    dialog.OnOK();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string &text = boxes.boxes[0].text;
    // One box has to contain all three keys; a check that ended at the first error would miss the
    // others.
    for (const char *key : {"InvalDigOutNumberPneuGrip", "InvalDigOutState", "InvalidDurat"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    boxes.boxes.clear();
    // The index counts from 0, so 2 selects output 3.
    dialog.Combo(1363)->setCurrentIndex(2); // output 3 = the warning light's
    dialog.ClosedOn()->setChecked(true);
    // 4 in Arabic-Indic digits is 4, as the field shows it, not 0.
    dialog.DurationEdit()->setText(QStringLiteral("\u0664"));
    dialog.OnOK();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The exact text also proves that the duration was accepted: read as 0, it would have been
    // reported as invalid.
    EXPECT_EQ(boxes.boxes[0].text, "PneuGripWarnLightConflict");
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "initialize 2"), 0);
}

TEST_F(SetupFixture, ARobotTypeWithoutEntryNeedsAChoice)
{
    driver.config.systemType = 100;
    CDlgHardwareSetup dialog(driver, host);
    ASSERT_TRUE(dialog.OnInitDialog());
    // Type 100 is not in the list, so nothing is selected, rather than some other robot.
    EXPECT_EQ(dialog.Combo(1225)->currentIndex(), -1);
    dialog.OnOK();
    // One word says why OK does not go on.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.Shown("InvalRobot")) << boxes.boxes[0].text;
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // rfind from position 0 matches at the start alone, so an "initialize" event with any mode
    // number would be found.
    EXPECT_TRUE(std::none_of(host.events.begin(), host.events.end(),
                             [](const std::string &e) { return e.rfind("initialize", 0) == 0; }));
}

TEST_F(SetupFixture, OnLineGripperChangeUnhomesFirst)
{
    driver.mode = 1;
    CDlgHardwareSetup dialog(driver, host);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.Combo(1319)->setCurrentIndex(1); // servo
    // Called directly, so the handler has run for the new choice before OK.
    dialog.OnGripperTypeChange();
    // The settings service is absent: its type is 100, so this is a robot
    // change that the user confirms.
    boxes.answers = {platform::IDYES};
    dialog.OnOK();
    EXPECT_TRUE(driver.Has("SetHomingFlag 0"));
    // Compares the last three events, as earlier ones do not matter here. The homing must be
    // withdrawn after the user's consent and before the controller is initialized.
    const std::vector<std::string> tail(host.events.end() - 3, host.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"confirmed 1", "homed 0", "initialize 1"}));
}

} // namespace
