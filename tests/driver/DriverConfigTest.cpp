/*
 * Checks how DriverConfig turns a folder of INI files into settings, and what it writes back to
 * them. A test builds a DriverFolders set, spoils or changes single entries with SetKey or
 * WriteFile, and then lets the configuration read them. SetUpFolders comes before any reading,
 * because it settles which data folder is used. ReadMainSettings covers the system type and the
 * axis layout, ReadConfiguration goes on to the robot and axis files, and FillConfigData copies
 * the outcome into the ConfigData structure. The later tests cover saving of encoders, limits and
 * the system type, and the trace log that is opened from these settings.
 */
#include "driver/DriverConfig.h"

#include "driver/INIFile.h"
#include "driver/TraceLog.h"
#include "DriverTestSupport.h"
#include "platform/files/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

using driver::DriverConfig;

namespace {

// A null value removes the key and a null key the whole section, which is how the tests make
// entries go missing. ASSERT_TRUE leaves only this helper: the failure is recorded, but the
// calling test runs on.
void SetKey(const std::string &file, const char *section, const char *key, const char *value)
{
    ASSERT_TRUE(ini::WriteString(section, key, value, file)) << file;
}

} // namespace

TEST(RobotTable, EveryTypeSelectsItsControllerAndConfigurationFile)
{
    struct Case
    {
        int type;
        int controller;
        const char *name;
        const char *file;
        int robotAxes;
        int gripperAxis;
        int groupB;
        int groupC;
    };
    // In each row robotAxes and groupB add up to the 8 of noOfAxis, so the group C axis is counted
    // within B and not on top of it: type 70 has 6 + 2, with C as one of the 2. Where there is a
    // gripper axis it is the last robot axis; where it is 0, group C is 0 as well.
    const Case cases[] = {
        {21, 10, "LX-1a", "LX1CONF.INI", 5, 5, 3, 1},
        {36, 10, "ASRS-48", "ASRS48CONF.INI", 4, 4, 4, 1},
        {41, 10, "LX-2a", "LX2CONF.INI", 5, 5, 3, 1},
        {70, 20, "LX-3", "LX3CONF.INI", 6, 6, 2, 1},
        {71, 11, "LX-3kd", "LX3kdCONF.INI", 5, 0, 3, 0},
        {90, 30, "LX-5", "LX5CONF.INI", 6, 6, 2, 1},
        {91, 10, "LX-5a", "LX5CONF.INI", 6, 6, 2, 1},
        {92, 11, "LX-5kd", "LX5kdCONF.INI", 5, 0, 3, 0},
        {100, 100, "MHJF", "MHJF_CONF.INI", 6, 0, 2, 0},
        {140, 30, "LX-16", "LX16CONF.INI", 5, 5, 3, 1},
        {141, 11, "LX-16kd", "LX16kdCONF.INI", 4, 0, 4, 0},
        {236, 10, "ASRS-2*48", "ASRS2_48CONF.INI", 4, 4, 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh set for each row, built before SetUpFolders: that call takes no path, yet has to
        // arrive at this row's data folder.
        DriverFolders folders(c.type);
        std::string file;
        ASSERT_EQ(DriverConfig::GetRobotConfigFileName(int16_t(c.type), file), 1);
        EXPECT_EQ(file, c.file);
        DriverConfig config;
        config.SetUpFolders();
        EXPECT_EQ(config.GetDataFolder(), folders.data);
        // Only controller 100 has its own INI file; the other controllers share VTLK.INI. The
        // robot file is entered there before the main settings are read.
        const std::string controllerIni =
            folders.data + (c.controller == 100 ? "ZR700.INI" : "VTLK.INI");
        SetKey(controllerIni, "General", "ConfigFile", c.file);
        ASSERT_EQ(config.ReadMainSettings(), 1);
        EXPECT_EQ(config.SystemType, c.type);
        EXPECT_EQ(config.controllerType, c.controller);
        EXPECT_EQ(config.robotName, c.name);
        ConfigData data;
        config.FillConfigData(data);
        EXPECT_EQ(data.systemType, c.type);
        EXPECT_EQ(data.robotAxes, c.robotAxes);
        EXPECT_EQ(data.gripperAxis, c.gripperAxis);
        EXPECT_EQ(data.groupBAxes, c.groupB);
        EXPECT_EQ(data.groupCAxes, c.groupC);
        EXPECT_EQ(data.noOfAxis, 8);
    }
}

TEST(RobotTable, CodesWithoutFileOrOutsideTheTable)
{
    struct Case
    {
        const char *kstr;
        int type;
        int controller;
        const char *name;
        bool file;
    };
    // Two different fallbacks: a code outside the table, such as 12, becomes 41, while a [General]
    // section without the key gives 92. Type 55 is in the table and keeps its code, but has no
    // robot file. Section names match in any case, as [GENERAL] is found.
    const Case cases[] = {
        {"[GENERAL]\r\nSystemType=55\r\n", 55, 20, "LX-Qplus", false},
        {"[GENERAL]\r\nSystemType=12\r\n", 41, 10, "LX-2a", true},
        {"[GENERAL]\r\nOther=1\r\n", 92, 11, "LX-5kd", true},
        {"[Other]\r\n", 41, 0, "", true}, // no [General]: the values stay as built
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kstr);
        DriverFolders folders;
        WriteFile(folders.data + "KSTR.INI", c.kstr);
        DriverConfig config;
        config.SetUpFolders();
        // The result is left unchecked on purpose of the table: its rows judge the fields that
        // remain after reading, whether or not the reading succeeded.
        config.ReadMainSettings();
        EXPECT_EQ(config.SystemType, c.type);
        EXPECT_EQ(config.controllerType, c.controller);
        EXPECT_EQ(config.robotName, c.name);
        std::string file;
        EXPECT_EQ(DriverConfig::GetRobotConfigFileName(config.SystemType, file), c.file ? 1 : 0);
    }
}

// Gives each test its own installed file set for type 100 and a configuration already pointed at
// it. The member order matters: folders is built before config and destroyed after it, so the
// files exist for as long as config does.
class Type100Config : public ::testing::Test
{
protected:
    void SetUp() override { config.SetUpFolders(); }
    // The && chain stops at the first reading that fails, so the later ones do not run, and the
    // result is 1 only if all three succeed.
    int ReadAll()
    {
        return config.ReadConfiguration() && config.ReadPeripheralDevices()
               && config.ReadEndlessDeviceSpeeds();
    }
    // The names are appended without a separator, so folders.data and parameterSet() have to end
    // in one.
    std::string ConfigFile() const { return folders.data + "MHJF_CONF.INI"; }
    std::string Axis(const char *name) const { return folders.parameterSet() + name; }

    DriverFolders folders;
    DriverConfig config;
};

TEST_F(Type100Config, InstalledFilesReadCompletely)
{
    ASSERT_EQ(ReadAll(), 1);
    EXPECT_EQ(config.ControllerIniName(), "ZR700.INI");
    EXPECT_EQ(config.Monitoring, 100);
    EXPECT_EQ(config.PCPeriod, 16);
    EXPECT_DOUBLE_EQ(config.VTLKPeriod, 1.024);
    EXPECT_EQ(config.parameterFolder, folders.parameterSet());
    EXPECT_EQ(config.axes[0].TorqueLimit, 2500);
    EXPECT_EQ(config.axes[6].AxisType, 0);
    EXPECT_DOUBLE_EQ(config.ToolLength, 105); // the pneumatic gripper alone for this arm
    EXPECT_EQ(config.HomingAxis[5], 6);
    EXPECT_EQ(config.DefaultEncLimit2[2], 210000);
    EXPECT_EQ(config.SpeedBeltConveyor, -5000);
    EXPECT_EQ(config.peripheralDevices, (std::vector<std::string>{"NOC", "ROTTBL", "LINTRK"}));
    EXPECT_EQ(config.incomplete, 0);
    // The file keeps the short form $DEFAULT, while parameterFolder above holds the full path.
    EXPECT_EQ(ini::ReadString(ConfigFile(), "General", "CurrentParFolder"), "$DEFAULT");

    ConfigData data;
    // FillConfigData copies the fields as they stand at the call, so mode has to be set before it.
    config.mode = 2;
    config.FillConfigData(data);
    EXPECT_EQ(data.mode, 2);
    EXPECT_STREQ(data.version, "MHJF 10.0.3");
    EXPECT_EQ(data.systemType, 100);
    EXPECT_EQ(data.sizeA, 1000);
    EXPECT_EQ(data.sizeC, 10);
    EXPECT_EQ(data.digitalInputs, 16);
    EXPECT_EQ(data.analogOutputs, 2);
    EXPECT_EQ(data.gripperType, 1);
    EXPECT_EQ(data.gripperOutput, 1);
    EXPECT_EQ(data.gripperDuration, 8); // as a cell of this arm sets it up
    EXPECT_EQ(data.rangeMM, 70);
    EXPECT_EQ(data.homingAxis[0], 1);
    // These names come from the axis file entries, starting with AxFile_7, and not from the device
    // list: that list has ROTTBL in second place, while the second name here is NOC.
    EXPECT_STREQ(data.peripheralNames[0], "NOC");
    EXPECT_STREQ(data.peripheralNames[1], "NOC");
    EXPECT_STREQ(data.peripheralNames[2], "");
}

TEST_F(Type100Config, OutOfRangeAxisCountsAndPeriodsAreRefused)
{
    struct Case
    {
        const char *file;
        const char *section;
        const char *key;
        const char *value;
    };
    // Both ends of the ranges are probed, with 8 axes as the upper bound. First_C=5 is refused
    // although 5 is an axis number, one of the arm's own six; First_B=0 is refused too, whereas
    // the next test shows that First_C=-1 is accepted and means no group C.
    const Case cases[] = {
        {"MHJF_CONF.INI", "AxisConfig", "NoOfAxis", "12"},
        {"MHJF_CONF.INI", "AxisConfig", "NoOfAxis", "0"},
        {"MHJF_CONF.INI", "AxisConfig", "NoDoF", "9"},
        {"MHJF_CONF.INI", "AxisConfig", "Gripper", "9"},
        {"MHJF_CONF.INI", "AxisConfig", "First_B", "9"},
        {"MHJF_CONF.INI", "AxisConfig", "First_B", "0"},
        {"MHJF_CONF.INI", "AxisConfig", "First_C", "5"},
        {"MHJF_CONF.INI", "General", "PCPeriod", "0"},
        {"MHJF_CONF.INI", "General", "VTLKPeriod", "0"},
        {"MHJF_CONF.INI", "General", "VTLKPeriod", "0.05"}, // 16 x 0.05 truncates to 0 ms
        {"ZR700.INI", "General", "Monitoring", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Each row spoils its own copy, so one bad value cannot hide behind the one before it.
        DriverFolders local;
        SetKey(local.data + c.file, c.section, c.key, c.value);
        DriverConfig fresh;
        fresh.SetUpFolders();
        EXPECT_EQ(fresh.ReadMainSettings(), 0);
        EXPECT_EQ(fresh.ReadConfiguration(), 0);
        // No axis file is to blame, so the failed axis stays 0. NoOfAxis is 0 even where the bad
        // value is a period, so one bad main setting drops the axis count as well.
        EXPECT_EQ(fresh.GetFailedAxis(), 0);
        EXPECT_EQ(fresh.NoOfAxis, 0); // nothing out of range is kept
    }
}

TEST_F(Type100Config, GroupCountsFromFirstBAndFirstC)
{
    struct Case
    {
        const char *firstB;
        const char *firstC;
        int groupB;
        int groupC;
    };
    // With 8 axes, First_B=7 and no C give 8 - 7 + 1 = 2, and 6 with C at 8 gives 3 and 1. When
    // both start at 7, C takes 2 and B is reported as 1, so B does not follow from First_B alone.
    for (const Case &c : {Case{"7", "-1", 2, 0}, Case{"6", "8", 3, 1}, Case{"7", "7", 1, 2}}) {
        SetKey(ConfigFile(), "AxisConfig", "First_B", c.firstB);
        SetKey(ConfigFile(), "AxisConfig", "First_C", c.firstC);
        ASSERT_EQ(config.ReadMainSettings(), 1);
        ConfigData data;
        config.FillConfigData(data);
        EXPECT_EQ(data.groupBAxes, c.groupB) << c.firstB << "/" << c.firstC;
        EXPECT_EQ(data.groupCAxes, c.groupC) << c.firstB << "/" << c.firstC;
    }
}

TEST_F(Type100Config, AxisFileValuesAreClamped)
{
    struct Case
    {
        const char *section;
        const char *key;
        const char *value;
        int expected;
    };
    // Torque limits are held within 1300 to 2590, and a missing one takes the lower bound.
    // CurrentRestrict is held within 0 to 59 and MaxSpeed is at least 1. The bias is a sum, 10 + 5
    // = 15, of the axis file and the robot file. The rows write to the same file, so earlier
    // values stay in it; each row therefore checks its own key only.
    const Case cases[] = {
        {"Servo", "TorqueLimit", "1", 1300},     {"Servo", "TorqueLimit", "5000", 2590},
        {"Servo", "TorqueLimit", nullptr, 1300}, {"Servo", "CurrentRestrict", "60", 59},
        {"Servo", "CurrentRestrict", "-4", 0},   {"Speed", "MaxSpeed", "0", 1},
        {"Servo", "ZeroOffsetBias", "10", 15}, // plus BiasAxis_2 = 5
    };
    // The key counts axes from 1, so BiasAxis_2 belongs to axes[1], the axis of MHJF_L.INI.
    SetKey(folders.parameterSet() + "MHJF.INI", "Servo", "BiasAxis_2", "5");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(none)"));
        SetKey(Axis("MHJF_L.INI"), c.section, c.key, c.value);
        ASSERT_EQ(config.ReadConfiguration(), 1);
        const auto &axis = config.axes[1];
        // A key without a branch of its own ends up at ZeroOffsetBias, so a new key in the table
        // needs a branch here.
        const int actual = std::string(c.key) == "TorqueLimit"       ? axis.TorqueLimit
                           : std::string(c.key) == "CurrentRestrict" ? axis.CurrentRestrict
                           : std::string(c.key) == "MaxSpeed"        ? axis.MaxSpeed
                                                                     : axis.ZeroOffsetBias;
        EXPECT_EQ(actual, c.expected);
    }
}

TEST_F(Type100Config, MissingSectionsFailWithTheRightAxis)
{
    // The file is replaced as a whole, so only [General] is left. U comes third after S and L, and
    // the failed axis counts from 1, hence 3.
    WriteFile(Axis("MHJF_U.INI"), "[General]\r\nAxisType=0\r\n");
    EXPECT_EQ(config.ReadConfiguration(), 0);
    EXPECT_EQ(config.GetFailedAxis(), 3);
    EXPECT_EQ(config.incomplete, 1);

    // A second, intact set: the axis file spoiled above would make every further reading of the
    // first one fail.
    DriverFolders other;
    DriverConfig second;
    second.SetUpFolders();
    const std::string robotFile = other.parameterSet() + "MHJF.INI";
    SetKey(robotFile, "Gripper", nullptr, nullptr); // optional section
    EXPECT_EQ(second.ReadConfiguration(), 1);
    EXPECT_EQ(second.GripperType, 0);
    EXPECT_EQ(second.DigOutputNumber, 1);
    EXPECT_EQ(second.Duration, 12);
    SetKey(robotFile, "Motion", nullptr, nullptr);
    EXPECT_EQ(second.ReadConfiguration(), 0);
    // A required section missing from the robot file is a failure of no axis, so 0 is reported;
    // only the result tells it from success.
    EXPECT_EQ(second.GetFailedAxis(), 0);
}

TEST_F(Type100Config, PeripheralDeviceListEndsAtTheFirstEmptyKey)
{
    const std::string periph = folders.parameterSet() + "PERIPH.INI";
    ASSERT_EQ(config.ReadMainSettings(), 1);
    // The empty third entry ends the list, so Device_4 is not reached although it has a value.
    SetKey(periph, "Devices", "Device_3", "");
    SetKey(periph, "Devices", "Device_4", "LATE");
    EXPECT_EQ(config.ReadPeripheralDevices(), 1);
    EXPECT_EQ(config.peripheralDevices, (std::vector<std::string>{"NOC", "ROTTBL"}));
    // A device file for another system type is refused, and the list from the reading before is
    // emptied rather than kept.
    SetKey(periph, "General", "SystemType", "92");
    EXPECT_EQ(config.ReadPeripheralDevices(), 0);
    EXPECT_TRUE(config.peripheralDevices.empty());
}

TEST_F(Type100Config, LongTextsAreCutToTheirFields)
{
    SetKey(ConfigFile(), "General", "Version", "MHJF version text longer than the field");
    SetKey(ConfigFile(), "AxisConfig", "AxFile_7", "A_VERY_LONG_DEVICE_NAME.INI");
    ASSERT_EQ(config.ReadMainSettings(), 1);
    ConfigData data;
    config.FillConfigData(data);
    // The texts are cut to 23 and 15 characters and still end in a null, on which the conversion
    // to std::string relies. The neighbouring name stays NOC, so nothing runs over into it.
    EXPECT_EQ(std::string(data.version), "MHJF version text longe");
    EXPECT_EQ(std::string(data.peripheralNames[0]), "A_VERY_LONG_DEV");
    EXPECT_STREQ(data.peripheralNames[1], "NOC");
}

TEST_F(Type100Config, NeutralPositionTakesTheGivenPieces)
{
    // The empty piece is skipped and does not count as a zero, so 2 moves up to the second place.
    // Places without a piece become 0 and do not take the defaults.
    SetKey(folders.parameterSet() + "MHJF.INI", "DeterminateWorkspaceParam",
           "NeutralPositionLX5MAX", "1,,2,3");
    ASSERT_EQ(config.ReadConfiguration(), 1);
    const int32_t expected[8] = {1, 2, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(config.NeutralPosition, expected, sizeof(expected)), 0);
}

TEST_F(Type100Config, SavedEncodersRoundTrip)
{
    ASSERT_EQ(config.ReadConfiguration(), 1);
    EXPECT_EQ(config.SaveAxisEncoder(2, -12345), 1);
    EXPECT_EQ(config.GetSavedAxisEncoder(2), -12345);
    EXPECT_EQ(config.ClearSavedAxisEncoders(), 1);
    // A cleared entry reads as 0, so the value alone does not tell it from a saved position of 0.
    EXPECT_EQ(config.GetSavedAxisEncoder(2), 0);
}

TEST_F(Type100Config, WorkspaceLimitsAreWrittenAllOrNothing)
{
    ASSERT_EQ(config.ReadConfiguration(), 1);
    // Entry i belongs to axes[i], in the order S, L, U, R. The zeros sit at limit1[1] and
    // limit2[2], which is why L keeps -53000 and U keeps 210000 below; a limit of 0 cannot be set
    // this way.
    const int limit1[4] = {-1000, 0, -3000, -4000};
    const int limit2[4] = {1000, 2000, 0, 4000};
    // This arm's second copy lies in the data folder, where none exists yet.
    EXPECT_EQ(config.SaveWorkspaceLimits(limit1, limit2), 0);
    // The copy in the parameter folder could have been written, yet both it and the value in
    // memory must be unchanged after the failure.
    EXPECT_EQ(ini::ReadString(Axis("MHJF_S.INI"), "General", "EncLimit_1"), "-140000");
    EXPECT_EQ(config.axes[0].EncLimit_1, -140000);

    // A bare section is enough: the save adds the keys itself.
    for (const char *name : {"MHJF_S.INI", "MHJF_L.INI", "MHJF_U.INI", "MHJF_R.INI"})
        WriteFile(folders.data + name, "[General]\r\n");
    EXPECT_EQ(config.SaveWorkspaceLimits(limit1, limit2), 1);
    EXPECT_EQ(ini::ReadString(Axis("MHJF_S.INI"), "General", "EncLimit_1"), "-1000");
    EXPECT_EQ(ini::ReadString(folders.data + "MHJF_R.INI", "General", "EncLimit_2"), "4000");
    // A zero leaves the value as it was.
    EXPECT_EQ(ini::ReadString(Axis("MHJF_L.INI"), "General", "EncLimit_1"), "-53000");
    EXPECT_EQ(config.axes[2].EncLimit_2, 210000);
    EXPECT_EQ(config.axes[3].EncLimit_1, -4000);
}

TEST_F(Type100Config, EmptyValuesTakeTheirDefaults)
{
    // A key that is present but empty is treated like a missing one, for texts, numbers and lists
    // alike.
    SetKey(folders.data + "LANGUAGE.INI", "General", "ApplicationLanguage", "");
    SetKey(folders.data + "KSTR.INI", "WRITE_COMMAND", "WriteAlongCartCoor", "");
    SetKey(folders.data + "KSTR.INI", "WRITE_COMMAND", "CharBlank", "");
    SetKey(folders.data + "ZR700.INI", "Log", "File", "");
    SetKey(folders.parameterSet() + "MHJF.INI", "DeterminateWorkspaceParam",
           "NeutralPositionLX5MAX", "");
    ASSERT_EQ(config.ReadConfiguration(), 1);
    EXPECT_EQ(config.ApplicationLanguage, "ENG");
    EXPECT_STREQ(config.WriteAlongCartCoor, "X");
    EXPECT_EQ(config.CharBlank, 10);
    const int32_t neutral[8] = {0, 0, 66750, 117766, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(config.NeutralPosition, neutral, sizeof(neutral)), 0);

    auto &log = driver::TraceLog::global();
    // The trace log is one object for the whole process, so close whatever an earlier test left
    // open before opening it with these settings.
    log.Close();
    config.OpenTraceLog();
    EXPECT_EQ(log.GetPath(), folders.data + "ZR700.LOG");
    log.Close();
}

// The trace at the shipped settings, written to as a long run does: the file
// stays within its limit and keeps the newest lines, whole.
TEST_F(Type100Config, TheTraceLogKeepsItsNewestLinesWithinItsLimit)
{
    ASSERT_EQ(config.ReadConfiguration(), 1);
    auto &log = driver::TraceLog::global();
    log.Close();
    config.OpenTraceLog();
    const std::string path = log.GetPath();
    ASSERT_EQ(path, folders.data + "ZR700.LOG");
    const std::string padding(80, '.');
    size_t written = 0, largest = 0;
    int line = 0;
    while (written < 3 * driver::TraceLog::kDefaultSizeLimit) {
        driver::Trace(3, "Move Joint. Group: A  Point: %d %s", ++line, padding.c_str());
        // An estimate of the line length, not a measurement: the text and padding come to a little
        // over 110 characters before the prefix is added. It only has to carry the loop well past
        // the limit.
        written += 130;
        // Sampled along the way, because the final size alone would not show a file that had grown
        // too large in between.
        if (line % 1000 == 0)
            largest = std::max<size_t>(largest, size_t(fs::file_size(path)));
    }
    log.Close();
    const std::string text = ReadFile(path);
    // One line of slack, as the file may pass the limit by the line being written.
    EXPECT_LE(largest, driver::TraceLog::kDefaultSizeLimit + driver::TraceLog::kLineSize);
    EXPECT_LE(text.size(), driver::TraceLog::kDefaultSizeLimit + driver::TraceLog::kLineSize);
    // Trimming must leave a good part of the log, not start again from an empty file.
    EXPECT_GE(text.size(), driver::TraceLog::kDefaultSizeLimit / 4);
    // The space at the end keeps a number from matching as the beginning of a longer one, as
    // "Point: 1" would in "Point: 10".
    const std::string last = "Point: " + std::to_string(line) + " ";
    EXPECT_NE(text.find(last), std::string::npos);
    EXPECT_EQ(text.find("Point: 1 "), std::string::npos);
    // Whole lines: the first one begins with its counter.
    ASSERT_FALSE(text.empty());
    // The cast matters: std::isdigit is undefined for a negative char.
    EXPECT_TRUE(std::isdigit(uint8_t(text[0]))) << text.substr(0, 60);
    EXPECT_NE(text.substr(0, text.find('\n')).find(" - Move Joint"), std::string::npos)
        << text.substr(0, 120);
}

// Every reading writes the current parameter folder back, and every start
// the system type and the robot configuration file: a file that holds them
// already is left as it is, and one that holds them otherwise is rewritten.
TEST_F(Type100Config, ReadingAgainRewritesOnlyWhatChanges)
{
    // A rewrite shows as a new inode, since the writer puts a new file in place of the old one;
    // comparing the text could not tell an untouched file from one written again with the same
    // content.
    const auto inode = [](const std::string &path) {
        struct stat st = {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct Case
    {
        const char *line;     // CurrentParFolder in the robot configuration file
        const char *expected; // after the reading
        bool rewritten;
    };
    // The second row holds the right value and differs only in the spaces around the equals sign,
    // yet is rewritten: the whole line is compared, not the value. In the third, the folder in use
    // replaces the one named in the file.
    const Case cases[] = {
        {"CurrentParFolder=$DEFAULT", "CurrentParFolder=$DEFAULT", false},
        {"CurrentParFolder = $DEFAULT", "CurrentParFolder=$DEFAULT", true},
        {"CurrentParFolder=$BACKUP", "CurrentParFolder=$DEFAULT", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = ReadFile(ConfigFile());
        const size_t at = text.find("CurrentParFolder");
        ASSERT_NE(at, std::string::npos);
        // Replaces up to the carriage return but not including it, so the line ending stays as it
        // was.
        text.replace(at, text.find('\r', at) - at, c.line);
        WriteFile(ConfigFile(), text);
        // Taken after the test's own WriteFile, so that only a rewrite by ReadConfiguration
        // counts.
        const ino_t before = inode(ConfigFile());
        ASSERT_EQ(config.ReadConfiguration(), 1);
        EXPECT_EQ(inode(ConfigFile()) != before, c.rewritten);
        EXPECT_NE(ReadFile(ConfigFile()).find(std::string(c.expected) + "\r\n"), std::string::npos);
    }
    const std::string kstr = folders.data + "KSTR.INI";
    const std::string controller = folders.data + "ZR700.INI";
    const ino_t kstrBefore = inode(kstr), controllerBefore = inode(controller);
    ASSERT_EQ(config.WriteCurrentSystemType(), 1);
    EXPECT_EQ(inode(kstr), kstrBefore);
    EXPECT_EQ(inode(controller), controllerBefore);
    // Changing the type in memory makes the stored one differ, so the same call now has to write.
    config.SystemType = 92;
    ASSERT_EQ(config.WriteCurrentSystemType(), 1);
    EXPECT_NE(inode(kstr), kstrBefore);
    EXPECT_EQ(ini::ReadString(kstr, "General", "SystemType"), "92");
}
