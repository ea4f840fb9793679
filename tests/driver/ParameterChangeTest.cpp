// Parameter changes, parameter sets and hardware set-ups against the driver
// started in simulation in a throw-away data folder.
#include "../drivertest_host/SimulatedDriverFixture.h"

#include "motion/KinematicsLayout.h"
#include "platform/files/IniFile.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

namespace {

// Binary mode keeps line ends untouched, so two results compare byte for byte. A path that cannot
// be opened gives an empty string, not an error.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Changes the first match only. The ASSERT is fatal for this helper alone: when the text is not
// found the file stays as it was, the test is marked failed, and the caller still runs on.
// ASSERT_NE also needs the void return type.
void Replace(const std::string &path, const std::string &from, const std::string &to)
{
    std::string text = ReadFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFile(path, text);
}

// Codes come in the order they were recorded, repeats included, so a comparison with a vector
// checks both number and order of the reports. Tests that already caused errors must clear the
// recorder first.
std::vector<uint32_t> ErrorCodes()
{
    std::vector<uint32_t> codes;
    for (const ErrorRecord &e : CallbackRecorder::instance().snapshot().errors)
        codes.push_back(uint32_t(e.code));
    return codes;
}

using Parameters = SimulatedDriver;

// The rows run in order on one shared configuration, so some depend on earlier ones: the refused
// baseangle1 must still find the 160 of the first row, and HomingAxis_ the 2 that HomingAxis_3
// left. Reordering rows can break the test.
TEST_F(Parameters, EachNameChangesItsFieldAndRefusalsChangeNothing)
{
    driver::DriverConfig &c = driver::CONFIG();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        // Axis counts from 1, so axis 1 is checked in axes[0]; rows with 0 address a value outside
        // axes[]. A result of 1 means taken, 0 refused. The lambdas hold a reference to the live
        // configuration and are evaluated after the call, so they see its effect or the lack of
        // it.
        const char *name;
        uint8_t axis;
        double value;
        int result;
        std::function<bool()> holds;
    };
    // Whole-number fields drop the fraction towards zero: 2.9 gives 2, -12.7 gives -12 and -1.9
    // gives -1. RangeMM is taken even beyond 16 bits and keeps the low ones: 70000 - 65536 = 4464.
    // EncLimit_2 refuses 1e12 instead and keeps 140000. The suffix of a name counts from 1, so
    // Gearing_2 is Gearing[1].
    const Case cases[] = {
        {"BaseAngle1", 0, 160.0, 1, [&] { return c.BaseAngle1 == 160.0; }},
        // Names are compared exactly; an unknown one is a failure.
        {"baseangle1", 0, 150.0, 0, [&] { return c.BaseAngle1 == 160.0; }},
        {"ToolFlangeAngle1", 0, 1.0, 0, [&] { return c.ToolFlangeAngle1 == 360.0; }},
        {"HomingAxis_3", 0, 2.9, 1, [&] { return c.HomingAxis[2] == 2; }},
        {"HomingAxis_", 0, 1.0, 0, [&] { return c.HomingAxis[2] == 2; }},
        {"HomingAxis_0", 0, 1.0, 0, [] { return true; }},
        // Beyond the eight axes nothing is written past the arrays.
        {"HomingAxis_9", 0, 1.0, 0, [&] { return c.HomingAxis[7] == 0; }},
        {"Gearing_12", 0, 1.0, 0, [&] { return c.Gearing[0] == 0; }},
        {"Gearing_2", 0, -1.0, 1, [&] { return c.Gearing[1] == -1; }},
        {"RangeMM", 0, 70000.0, 1, [&] { return c.RangeMM == int16_t(70000 & 0xFFFF); }},
        {"Xplus", 0, -12.7, 1, [&] { return c.Xplus == -12; }},
        {"AccelB", 0, 0.45, 1, [&] { return c.AccelB == 0.45; }},
        {"GraspKoef", 0, nan, 0, [&] { return std::isfinite(c.GraspKoef); }},
        {"TorqueLimit", 1, 5000.0, 1, [&] { return c.axes[0].TorqueLimit == 5000; }},
        {"MaxSpeed", 2, 0.0, 1, [&] { return c.axes[1].MaxSpeed == 0; }},
        {"Type", 3, -1.9, 1, [&] { return c.axes[2].Type == -1; }},
        {"EncLimit_2", 1, 1e12, 0, [&] { return c.axes[0].EncLimit_2 == 140000; }},
        {"EncLimit_2", 9, 1000.0, 0, [] { return true; }},
        {"CurrentRestrict", 1, 5.0, 0, [] { return true; }},
    };
    for (const Case &t : cases) {
        // EXPECT instead of ASSERT lets the remaining rows run after a failure; the name and axis
        // in the message tell which row it was.
        EXPECT_EQ(SetParameter(t.name, t.axis, t.value), t.result) << t.name << " " << int(t.axis);
        EXPECT_TRUE(t.holds()) << t.name << " " << int(t.axis);
    }
    EXPECT_TRUE(LogHas("SetParameter. Name TorqueLimit  Axis: 1  Value: 5000.000000"));
}

TEST_F(Parameters, ChangesReachTheMotionObject)
{
    ASSERT_EQ(SetParameter("BaseAngle1", 0, 160.0), 1);
    ASSERT_EQ(SetParameter("EncLimit_2", 2, 50000.0), 1);
    ASSERT_EQ(SetParameter("NoEnc90", 1, 37000.0), 1);
    // Taken after the parameter calls and held to the end of the test, since everything below
    // reads the motion object or converts with its scaling.
    std::lock_guard lock(driver::bridge::MotionMutex());
    // The parameter is in degrees and the motion limit in radians: 160 degrees is about 2.7925.
    // The encoder limit below stays in counts, with axis 2 at index 1.
    EXPECT_NEAR(motion.m_jntLimitHigh.values[0], 160.0 * M_PI / 180, 1e-9);
    EXPECT_EQ(motion.m_encLimitHigh.values[1], 50000);
    // Half the counts per quarter turn: 74000 counts are now half a turn.
    EncoderVector enc;
    // With 37000 counts per quarter turn, 74000 / 37000 = 2 quarter turns, which is pi. ToJoints
    // is given no scale here, so the result shows that the new NoEnc90 is already in force.
    enc.values[0] = 74000;
    EXPECT_NEAR(enc.ToJoints().values[0], M_PI, 1e-6);
}

TEST_F(Parameters, BiasEntersTheZeroOffsetOnce)
{
    driver::DriverConfig &c = driver::CONFIG();
    // The stored ZeroOffsetBias includes the bias. With the bias at 5, setting the offset to 100
    // stores 105; changing the bias to 8 then takes the old 5 out and puts 8 in, 105 - 5 + 8 =
    // 108.
    ASSERT_EQ(SetParameter("BiasAxis_2", 0, 5.0), 1);
    ASSERT_EQ(SetParameter("ZeroOffsetBias", 2, 100.0), 1);
    EXPECT_EQ(c.axes[1].ZeroOffsetBias, 105);
    // The same bias again adds nothing; a new one replaces the old.
    ASSERT_EQ(SetParameter("BiasAxis_2", 0, 5.0), 1);
    EXPECT_EQ(c.axes[1].ZeroOffsetBias, 105);
    ASSERT_EQ(SetParameter("BiasAxis_2", 0, 8.0), 1);
    EXPECT_EQ(c.axes[1].ZeroOffsetBias, 108);
    EXPECT_EQ(c.BiasAxis[1], 8);
    EXPECT_EQ(SetParameter("BiasAxis_9", 0, 8.0), 0);
}

TEST_F(Parameters, ChangesAreRefusedWhileTheRobotMoves)
{
    // Each refusal's report stops the robot, as 911 does everywhere.
    PlanJointMove(2.0, 0.2);
    // Drops whatever was recorded so far, so that the two 911 reports expected below come from the
    // two refusals alone.
    CallbackRecorder::instance().clear();
    EXPECT_EQ(SetParameter("BaseAngle1", 0, 100.0), 0);
    // The first refusal stopped the robot, so a second move is needed for the folder change to
    // meet a moving robot too.
    PlanJointMove(2.0, 0.2);
    EXPECT_EQ(SetParameterFolder("$BACKUP"), 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{911, 911}));
    EXPECT_EQ(driver::CONFIG().BaseAngle1, 170.0);
    char folder[260] = {};
    ASSERT_EQ(GetParameterFolder(folder), 1);
    EXPECT_STREQ(folder, "$DEFAULT");
}

TEST_F(Parameters, AnotherParameterSetIsReadWhole)
{
    const std::string backup = folders->data + "Par/MHJF/$BACKUP/";
    // The two sets must differ in a value, or reading the new one could not be told from keeping
    // the old.
    Replace(backup + "MHJF.INI", "BaseAngle1=170", "BaseAngle1=120");
    ASSERT_EQ(SetParameterFolder("$BACKUP"), 1);
    char folder[260] = {};
    ASSERT_EQ(GetParameterFolder(folder), 1);
    EXPECT_STREQ(folder, "$BACKUP");
    EXPECT_EQ(driver::CONFIG().BaseAngle1, 120.0);
    // The choice is also written to the configuration file, not just held in memory.
    EXPECT_EQ(ini::ReadString(folders->data + "MHJF_CONF.INI", "General", "CurrentParFolder"),
              "$BACKUP");
    EXPECT_TRUE(LogHas("SetParameterFolder $BACKUP  Mode: 2"));
    {
        // The inner block releases the motion lock before the driver is called again.
        std::lock_guard lock(driver::bridge::MotionMutex());
        EXPECT_NEAR(motion.m_jntLimitHigh.values[0], 120.0 * M_PI / 180, 1e-9);
    }
    EXPECT_EQ(GetMode(), 2);

    // A set without its axis files: 533 with the axis, and the driver must
    // be started again.
    fs::create_directories(folders->data + "Par/MHJF/$BROKEN");
    // Only the main file is copied, so the first axis is the first whose file is missing; the
    // report below names it as axis 1.
    fs::copy_file(backup + "MHJF.INI", folders->data + "Par/MHJF/$BROKEN/MHJF.INI");
    CallbackRecorder::instance().clear();
    EXPECT_EQ(SetParameterFolder("$BROKEN"), 0);
    ASSERT_EQ(ErrorCodes(), std::vector<uint32_t>{533});
    EXPECT_EQ(CallbackRecorder::instance().snapshot().errors[0].axis, 1);
    EXPECT_EQ(driver::CONFIG().mode.load(), 0);
}

// The servo's offset is the axis file's ZeroOffsetBias plus the robot's
// BiasAxis: each within 32 bits, their sum past them wrapped and the driver
// took a wrong offset without a word. Such a set is refused with 533 naming
// both keys, and the driver keeps the offset it had.
TEST_F(Parameters, ABiasSumPast32BitsIsRefusedNamingBothKeys)
{
    const std::string backup = folders->data + "Par/MHJF/$BACKUP/";
    // AxFile[1], BiasAxis_2 and axes[1] all belong to axis 2: the arrays count from 0, the keys
    // and the reported axis from 1.
    const std::string axisFile = backup + driver::CONFIG().AxFile[1];
    const int32_t before = driver::CONFIG().axes[1].ZeroOffsetBias;
    struct Case
    {
        // Kept as text because the sums do not fit in 32 bits, and because the same strings are
        // written into the files and looked for in the message.
        const char *zero, *bias, *sum;
    };
    // One case for each end of the range: 2147483647 + 1 is one past the largest value, and
    // -2147483648 - 2 is two below the smallest.
    for (const Case &c : {Case{"2147483647", "1", "2147483648"},
                          Case{"-2147483648", "-2", "-2147483650"}}) {
        SCOPED_TRACE(c.sum);
        Replace(axisFile, "ZeroOffsetBias=0", std::string("ZeroOffsetBias=") + c.zero);
        Replace(backup + "MHJF.INI", "BiasAxis_2=0", std::string("BiasAxis_2=") + c.bias);
        CallbackRecorder::instance().clear();
        EXPECT_EQ(SetParameterFolder("$BACKUP"), 0);
        ASSERT_EQ(ErrorCodes(), std::vector<uint32_t>{533});
        const ErrorRecord e = CallbackRecorder::instance().snapshot().errors[0];
        EXPECT_EQ(e.axis, 2);
        const std::string text = e.text;
        for (const std::string &part : {std::string("ZeroOffsetBias=") + c.zero,
                                       std::string("BiasAxis_2=") + c.bias, std::string(c.sum)})
            EXPECT_NE(text.find(part), std::string::npos) << text;
        EXPECT_EQ(driver::CONFIG().axes[1].ZeroOffsetBias, before);
        // Both keys go back to 0, because the next round and the edge case after the loop search
        // for exactly that text.
        Replace(axisFile, std::string("ZeroOffsetBias=") + c.zero, "ZeroOffsetBias=0");
        Replace(backup + "MHJF.INI", std::string("BiasAxis_2=") + c.bias, "BiasAxis_2=0");
    }
    // At the edge the sum is taken.
    Replace(axisFile, "ZeroOffsetBias=0", "ZeroOffsetBias=2147483646");
    // 2147483646 + 1 = 2147483647, the largest 32-bit value, so the limit itself is still
    // accepted.
    Replace(backup + "MHJF.INI", "BiasAxis_2=0", "BiasAxis_2=1");
    ASSERT_EQ(SetParameterFolder("$BACKUP"), 1);
    EXPECT_EQ(driver::CONFIG().axes[1].ZeroOffsetBias, 2147483647);
}

// --- Hardware set-up ---------------------------------------------------------

HardwareSetupData MakeSetup(int16_t systemType, int16_t gripperType,
                            std::initializer_list<const char *> peripherals)
{
    HardwareSetupData setup;
    setup.SystemType = systemType;
    setup.GripperType = gripperType;
    setup.DigOutputNumber = 3;
    setup.OutStateClosedGripper = 0;
    setup.Duration = 7;
    setup.WarningLightDigOutputNumber = 4;
    // Names fill the slots from 0 in list order, at most 15 characters each, with shorter ones
    // padded with zeros. Nothing checks the count, so the list must not be longer than
    // peripheralNames.
    int i = 0;
    for (const char *name : peripherals)
        std::strncpy(setup.peripheralNames[i++], name, 15);
    std::strcpy(setup.outputDrivenDevices[2], "Belt");
    return setup;
}

// The helpers build the path and read the file anew on each call, so the tests see what is on disk
// at that moment and not what the driver holds in memory. conf() lies in the data folder, robot()
// in the parameter set.
class HardwareSetup : public SimulatedDriver
{
protected:
    std::string conf() const { return folders->data + "MHJF_CONF.INI"; }
    std::string robot() const { return folders->parameterSet() + "MHJF.INI"; }
    std::string Conf(const char *section, const char *key) const
    {
        return ini::ReadString(conf(), section, key);
    }
    std::string Robot(const char *section, const char *key) const
    {
        return ini::ReadString(robot(), section, key);
    }
    // Starts in mode 2 with the recorder's callbacks, so errors and ends of initialization can be
    // read from CallbackRecorder afterwards.
    int Init(const HardwareSetupData &setup)
    {
        return Initialization(2, setup, &CallbackRecorder::OnInitEnd, &CallbackRecorder::OnError);
    }
};

TEST_F(HardwareSetup, ServoAndPneumaticGrippersChangeTheAxisLayout)
{
    // Gripper type 2 takes an axis of its own: six robot axes, the gripper as axis 7, and the
    // peripheral moves on to axis 8. That is why robotAxes reads 7 below while NoDoF stays 6.
    ASSERT_EQ(Init(MakeSetup(100, 2, {"NOC"})), 1);
    EXPECT_EQ(Conf("AxisConfig", "NoDoF"), "6");
    EXPECT_EQ(Conf("AxisConfig", "Gripper"), "7");
    EXPECT_EQ(Conf("AxisConfig", "First_B"), "8");
    EXPECT_EQ(Conf("AxisConfig", "First_C"), "-1");
    EXPECT_EQ(Conf("AxisConfig", "AxFile_7"), "MHJF_G.INI");
    EXPECT_EQ(Conf("AxisConfig", "AxFile_8"), "NOC.INI");
    EXPECT_EQ(Conf("General", "WarningLightDigOutputNumber"), "4");
    EXPECT_EQ(Robot("HomingSeq", "HomingAxis_7"), "7");
    EXPECT_EQ(Robot("Gripper", "GripperType"), "2");
    EXPECT_EQ(Robot("Gripper", "DigOutputNumber"), "3");
    EXPECT_TRUE(LogHas("Initialization from Hardware Setup. Mode: 2  System type: 100"));
    ConfigData config;
    ASSERT_EQ(GetConfig(config), 1);
    EXPECT_EQ(config.gripperAxis, 7);
    EXPECT_EQ(config.gripperType, 2);
    EXPECT_EQ(config.robotAxes, 7);
    EXPECT_STREQ(config.outputDrivenDevices[2], "Belt");
    EXPECT_EQ(GetMode(), 2);

    // A second set-up on the running driver must undo the first. Type 1 uses no axis, so Gripper
    // and HomingAxis_7 return to 0 and the two peripherals take axes 7 and 8.
    ASSERT_EQ(Init(MakeSetup(100, 1, {"ROTTBL", "NOC"})), 1);
    EXPECT_EQ(Conf("AxisConfig", "Gripper"), "0");
    EXPECT_EQ(Conf("AxisConfig", "First_B"), "7");
    EXPECT_EQ(Conf("AxisConfig", "AxFile_7"), "ROTTBL.INI");
    EXPECT_EQ(Robot("HomingSeq", "HomingAxis_7"), "0");
    EXPECT_EQ(Robot("Gripper", "Duration"), "7");
    EXPECT_EQ(Robot("Gripper", "OutStateClosedGripper"), "0");
    ASSERT_EQ(GetConfig(config), 1);
    EXPECT_EQ(config.gripperAxis, 0);
    EXPECT_EQ(config.groupBAxes, 2);
    EXPECT_STREQ(config.peripheralNames[0], "ROTTBL");
}

TEST_F(HardwareSetup, AFailedStartUpWritesThePreviousSetUpBack)
{
    const std::string confBefore = ReadFile(conf());
    // Axis 8's device file does not exist: the start-up cannot read it.
    EXPECT_EQ(Init(MakeSetup(100, 2, {"MISSING"})), 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{533});
    // The attempted layout would have had the gripper on 7 and First_B on 8, as in the test above,
    // so these values show that the earlier ones are in the file again.
    EXPECT_EQ(Conf("AxisConfig", "Gripper"), "0");
    EXPECT_EQ(Conf("AxisConfig", "First_B"), "7");
    EXPECT_EQ(Conf("AxisConfig", "AxFile_7"), "NOC.INI");
    EXPECT_EQ(Conf("AxisConfig", "AxFile_8"), "NOC.INI");
    EXPECT_EQ(Conf("General", "WarningLightDigOutputNumber"), "0");
    EXPECT_EQ(Robot("HomingSeq", "HomingAxis_7"), "0");
    EXPECT_EQ(Robot("Gripper", "GripperType"), "1");
    EXPECT_EQ(ini::ReadString(folders->data + "KSTR.INI", "General", "SystemType"), "100");
}

TEST_F(HardwareSetup, ASetUpThatCannotBeWrittenIsRefusedAndChangesNothing)
{
    // Whole files are compared, so even a rewrite with the same values but another layout would
    // fail. The snapshots in before follow the order of this array.
    const std::string files[] = {conf(), robot(), folders->data + "KSTR.INI",
                                 folders->data + "VTLK.INI", folders->data + "ZR700.INI"};
    std::vector<std::string> before;
    for (const auto &f : files)
        before.push_back(ReadFile(f));
    struct Case
    {
        int16_t systemType;
        int16_t gripperType;
    };
    // 55 has no configuration file, 21 no axis layout, gripper type 3 is none.
    for (const Case &t : {Case{55, 1}, Case{21, 1}, Case{100, 3}, Case{999, 0}}) {
        CallbackRecorder::instance().clear();
        EXPECT_EQ(Init(MakeSetup(t.systemType, t.gripperType, {"NOC", "NOC"})), 0) << t.systemType;
        EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{533}) << t.systemType;
        // A refused set-up gives the error report alone; the callback for the end of
        // initialization is not called.
        EXPECT_EQ(CallbackRecorder::instance().snapshot().initEnds, 0);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(ReadFile(files[i]), before[i]) << t.systemType << " " << files[i];
    }
    // The driver runs on as it was.
    EXPECT_EQ(GetMode(), 2);
}

TEST_F(HardwareSetup, AnotherRobotTypeTakesItsOwnControllerFile)
{
    // The type-92 robot's files, with a parameter set of its own.
    const std::string par = folders->data + "Par/lx5kd/$DEFAULT/";
    // Made first because the recursive copy creates just the last folder of its target path, not
    // the parents.
    fs::create_directories(par);
    fs::copy(folders->parameterSet(), par, fs::copy_options::recursive);
    fs::rename(par + "MHJF.INI", par + "LX5kd.INI");
    // Pointing the entry at another file first makes the write visible: the LX5kdCONF.INI expected
    // below can then only come from Init.
    Replace(folders->data + "VTLK.INI", "ConfigFile=LX5kdCONF.INI", "ConfigFile=LX2CONF.INI");
    EXPECT_EQ(Init(MakeSetup(92, 0, {"NOC", "NOC", "NOC"})), 0); // its axis files are not there
    // Written where the start-up looked, then the type before written back.
    EXPECT_EQ(ini::ReadString(folders->data + "VTLK.INI", "General", "ConfigFile"),
              "LX5kdCONF.INI");
    EXPECT_EQ(ini::ReadString(folders->data + "ZR700.INI", "General", "ConfigFile"),
              "MHJF_CONF.INI");
    // The attempt was for type 92, so 100 here shows the earlier type restored, although VTLK.INI
    // keeps its new entry.
    EXPECT_EQ(ini::ReadString(folders->data + "KSTR.INI", "General", "SystemType"), "100");
    EXPECT_TRUE(LogHas("Initialization. Mode: 2"));
}

} // namespace
