// The cell's gripper, peripheral axes and output devices as they are handed
// to the driver.
#include "CellWindowFakes.h"

#include "cell3d/CellHardware.h"
#include "tests/common/TestDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kSampleCell = std::string(CELL_SAMPLE_PROJECT) + "Sample.3DC";

// Only the outputs vary between tests, and the input count is fixed at 16. The default of 16
// outputs fits every test but the one that fills more than the record's 17 device slots.
ConfigData Config(int16_t type, int16_t axes, int16_t outputs = 16)
{
    ConfigData config;
    config.systemType = type;
    config.noOfAxis = axes;
    config.digitalOutputs = outputs;
    config.digitalInputs = 16;
    return config;
}

// The setup is derived by a throwaway fake host, because ReadCellHardware takes the config and the
// setup as separate arguments. Tests that change the config call this again before each read, so
// that both arguments describe the same controller.
HardwareSetupData SetupOf(const ConfigData &config)
{
    HardwareSetupData setup;
    FakeCellHost().hardwareSetupFrom(config, setup);
    return setup;
}

TEST(CellHardware, TheMhjfCellIsHandedOnInEveryModeWithItsGripperOnOutputOne)
{
    // Type 100 gives Handed in mode 1 too, whereas the type 71 cell of the last test is compared
    // with the controller in that mode and gives Matching or Warned.
    for (int16_t mode : {1, 2, 3}) {
        const ConfigData config = Config(100, 6);
        // A new record for each mode, so that values left by the previous pass cannot satisfy the
        // checks.
        CellHardware hardware;
        ASSERT_EQ(ReadCellHardware(kSampleCell, config, SetupOf(config), mode, true, hardware),
                  CellHardwareResult::Handed)
            << mode;
        EXPECT_EQ(hardware.setup.GripperType, 1);
        EXPECT_EQ(hardware.setup.DigOutputNumber, 1);
        EXPECT_EQ(hardware.setup.OutStateClosedGripper, 0);
        EXPECT_EQ(hardware.setup.Duration, 8);
        // Output 1 drives the gripper, output 2 the conveyor; the driver
        // counts its outputs from 0.
        EXPECT_STREQ(hardware.setup.outputDrivenDevices[0], "GRIPPER 1");
        EXPECT_STREQ(hardware.setup.outputDrivenDevices[1], "BELTCVG1 1");
        EXPECT_STREQ(hardware.setup.outputDrivenDevices[2], "");
    }
}

TEST(CellHardware, OutputDevicesStopAtTheRecordsSeventeenSlots)
{
    TempDir dir("cellhw");
    std::string cell = "[DigitalI/O1]\n";
    // Each name is longer than a slot's 15 characters: DEVICE1WITHALONGNAME has 20 and the names
    // from DEVICE10 on have 21.
    for (int k = 1; k <= 20; ++k)
        cell += "OUT" + std::to_string(k) + "=DEVICE" + std::to_string(k) + "WITHALONGNAME\n";
    WriteFile(dir / "c.3DC", cell);
    // Twenty outputs are configured to match the twenty keys, so it is the record's size and not
    // the controller's output count that ends the list.
    const ConfigData config = Config(100, 6, 20);
    CellHardware hardware;
    ASSERT_EQ(ReadCellHardware(dir / "c.3DC", config, SetupOf(config), 2, true, hardware),
              CellHardwareResult::Handed);
    EXPECT_STREQ(hardware.setup.outputDrivenDevices[0], "DEVICE1WITHALON"); // 15 characters
    // Index 16 is the last slot and belongs to OUT17. Its number has two digits, so one letter
    // less of the rest fits: 8 + 7 characters here against 7 + 8 in slot 0. OUT18 to OUT20 find no
    // slot.
    EXPECT_STREQ(hardware.setup.outputDrivenDevices[16], "DEVICE17WITHALO");
}

TEST(CellHardware, GripperAndAxesOfOtherRobotTypes)
{
    TempDir dir("cellhw");
    // The gripper text is pasted into the cell file as it stands; the type and axis count go into
    // the config, and the remaining fields are the values expected back.
    struct Case
    {
        const char *gripper;
        int16_t type, axes;
        int16_t gripperType, output, closed, duration;
        int count;
    };
    // For type 71 the peripheral axes start at 6, so 7 axes give 7 - 6 + 1 = 2 and 12 axes would
    // give 7, which is cut to 4. Keys missing from the section read as 0, as the state and delay
    // of the second row show.
    const Case cases[] = {
        // Pneumatic grippers of the catalogue: the cell's output.
        {"GripperCatNum=614\nOutputNumber=5\nOutStateCloseGrip=1\nDelay=7\n", 71, 7, 1, 5, 1, 7, 2},
        {"GripperCatNum=633\nOutputNumber=3\n", 141, 5, 1, 3, 0, 0, 1},
        // Any other gripper is a servo one, without an output.
        {"GripperCatNum=700\nOutputNumber=3\n", 92, 6, 2, 0, 0, 0, 0},
        // More peripheral axes than the document keeps: four, not more.
        {"GripperCatNum=614\nOutputNumber=2\n", 71, 12, 1, 2, 0, 0, 4},
    };
    for (const Case &c : cases) {
        // The gripper text ends in a newline, which puts the [Axes1] header on a line of its own.
        // The axis files are written in lower case and expected back in upper case.
        WriteFile(dir / "c.3DC", std::string("[ROBOT1_Gripper]\n") + c.gripper
                                     + "[Axes1]\nAxFile6=rtable1\nAxFile7=beltcvg1\n");
        const ConfigData config = Config(c.type, c.axes);
        CellHardware hardware;
        ASSERT_EQ(ReadCellHardware(dir / "c.3DC", config, SetupOf(config), 2, true, hardware),
                  CellHardwareResult::Handed)
            << c.gripper;
        EXPECT_EQ(hardware.setup.GripperType, c.gripperType) << c.gripper;
        EXPECT_EQ(hardware.setup.DigOutputNumber, c.output);
        EXPECT_EQ(hardware.setup.OutStateClosedGripper, c.closed);
        EXPECT_EQ(hardware.setup.Duration, c.duration);
        EXPECT_EQ(hardware.axisCount, c.count);
        if (c.type == 71) {
            // Type 71 with a pneumatic gripper: the first peripheral axis is 6.
            EXPECT_STREQ(hardware.setup.peripheralNames[0], "RTABLE1");
            EXPECT_STREQ(hardware.setup.peripheralNames[1], "BELTCVG1");
        }
        // Only the row with 12 axes gets here. Its entries 2 and 3 have no AxFile key in the cell
        // and so read NOC.
        for (int i = 2; i < c.count; ++i)
            EXPECT_STREQ(hardware.setup.peripheralNames[i], "NOC");
    }
}

TEST(CellHardware, OnLineACellThatDiffersFromTheControllerIsOnlyWarnedAbout)
{
    TempDir dir("cellhw");
    WriteFile(dir / "c.3DC", "[ROBOT1_Gripper]\nGripperCatNum=614\nOutputNumber=1\n"
                             "[Axes1]\nAxFile6=RTABLE1\nAxFile7=NOC\n");
    ConfigData config = Config(71, 7);
    config.gripperType = 1;
    // The case differs from the cell's RTABLE1 on purpose: the comparison must still give
    // Matching.
    std::strcpy(config.peripheralNames[0], "rtable1");
    std::strcpy(config.peripheralNames[1], "NOC");
    CellHardware hardware;
    EXPECT_EQ(ReadCellHardware(dir / "c.3DC", config, SetupOf(config), 1, true, hardware),
              CellHardwareResult::Matching);
    config.gripperType = 2;
    EXPECT_EQ(ReadCellHardware(dir / "c.3DC", config, SetupOf(config), 1, true, hardware),
              CellHardwareResult::Warned);
    // The gripper type is put back before the axis name is changed, so that each Warned has
    // exactly one cause.
    config.gripperType = 1;
    std::strcpy(config.peripheralNames[0], "BELTCVG1");
    EXPECT_EQ(ReadCellHardware(dir / "c.3DC", config, SetupOf(config), 1, true, hardware),
              CellHardwareResult::Warned);
    // Without a main window, or for an unknown robot type, nothing goes on.
    EXPECT_EQ(ReadCellHardware(dir / "c.3DC", config, SetupOf(config), 2, false, hardware),
              CellHardwareResult::Stopped);
    const ConfigData unknown = Config(55, 6);
    EXPECT_EQ(ReadCellHardware(dir / "c.3DC", unknown, SetupOf(unknown), 2, true, hardware),
              CellHardwareResult::Stopped);
}

} // namespace
