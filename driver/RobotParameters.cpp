// The robot parameter file and the axis files of the current parameter set.
#include "driver/DriverConfig.h"

#include "driver/DriverBridges.h"
#include "driver/INIFile.h"
#include "driver/TraceLog.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace driver {
namespace {

// value starts as def and def is also passed to the INI call, so a read that stores nothing still
// yields the default. Callers can therefore assign the result straight to a member without testing
// whether the key was there.
int ReadInt(INIFile &ini, const std::string &key, int def)
{
    int value = def;
    ini.GetINIFileInt(key.c_str(), def, &value);
    return value;
}

double ReadDouble(INIFile &ini, const char *key, double def)
{
    double value = def;
    ini.GetINIFileDouble(key, def, &value);
    return value;
}

// Keys in the files count axes from 1 while the arrays count from 0, so callers pass n and store
// at n - 1. Numbered("BiasAxis_", 3) gives "BiasAxis_3", whose value lands in BiasAxis[2].
std::string Numbered(const char *prefix, int n, const char *suffix = "")
{
    return prefix + std::to_string(n) + suffix;
}

// Workspace data covers four axes, three on the type-141 arm.
int WorkspaceAxisCount(int16_t systemType) { return systemType == 141 ? 3 : 4; }

} // namespace

// A missing Servo section ends the read before any member is changed. After that point every
// section is read to the end, with defaults filling the gaps, so a result of 0 can also mean that
// the members were replaced. Limits, HomingSeq, Gearing, ManualSpeedXYZ and Motion decide the
// result; IndexPulsePosition, Gripper and Geometry may be absent without causing a 0. SystemType
// has to be set beforehand, since the tool length and the number of workspace axes depend on it.
int DriverConfig::ReadRobotParameterFile(const INIFile &file)
{
    INIFile servo = file.Section("Servo");
    if (!servo.IsValid())
        return 0;
    // ReadAxisFile adds these biases to each axis's ZeroOffsetBias, so this file has to be read
    // before the axis files. A bias changed later has no effect on an axis until its file is read
    // again.
    for (int n = 1; n <= 8; ++n)
        BiasAxis[n - 1] = ReadInt(servo, Numbered("BiasAxis_", n), 0);

    INIFile limits = file.Section("Limits");
    BaseAngle1 = ReadDouble(limits, "BaseAngle1", 174);
    BaseAngle2 = ReadDouble(limits, "BaseAngle2", -132);
    ShoulderAngle1 = ReadDouble(limits, "ShoulderAngle1", 31);
    ShoulderAngle2 = ReadDouble(limits, "ShoulderAngle2", -132);
    ElbowAngle1 = ReadDouble(limits, "ElbowAngle1", 160);
    ElbowAngle2 = ReadDouble(limits, "ElbowAngle2", -115);
    PitchAngle1 = ReadDouble(limits, "PitchAngle1", 115);
    PitchAngle2 = ReadDouble(limits, "PitchAngle2", -135);
    RollAngle1 = ReadDouble(limits, "RollAngle1", 6000);
    RollAngle2 = ReadDouble(limits, "RollAngle2", 6000);
    ToolFlangeAngle1 = ReadDouble(limits, "ToolFlangeAngle1", -360);
    ToolFlangeAngle2 = ReadDouble(limits, "ToolFlangeAngle2", 360);
    RMin = ReadDouble(limits, "RMin", 50);
    RMax = ReadDouble(limits, "RMax", 545);
    ZMin = ReadDouble(limits, "ZMin", -39);
    ZMax = ReadDouble(limits, "ZMax", 948);
    Singularity = ReadDouble(limits, "Singularity", 5);

    INIFile homing = file.Section("HomingSeq");
    for (int n = 1; n <= 8; ++n)
        HomingAxis[n - 1] = int16_t(ReadInt(homing, Numbered("HomingAxis_", n), 0));

    INIFile index = file.Section("IndexPulsePosition");
    for (int n = 1; n <= 8; ++n)
        PrimaryEncAxis[n - 1] = ReadInt(index, Numbered("PrimaryEncAxis_", n), 0);

    // This section has to come before Geometry: ToolLength is worked out there from GripperType
    // and the two gripper lengths read here.
    INIFile gripper = file.Section("Gripper");
    RangeEnc = ReadInt(gripper, "RangeEnc", 5400);
    RangeMM = int16_t(ReadInt(gripper, "RangeMM", 70));
    GraspKoef = ReadDouble(gripper, "GraspKoef", 1.2);
    GripperType = int16_t(ReadInt(gripper, "GripperType", 0));
    DigOutputNumber = int16_t(ReadInt(gripper, "DigOutputNumber", 1));
    OutStateClosedGripper = int16_t(ReadInt(gripper, "OutStateClosedGripper", 1));
    Duration = int16_t(ReadInt(gripper, "Duration", 12));
    PneuGripperLength = ReadDouble(gripper, "PneuGripperLength", 0.105);
    ServoGripperLength = ReadDouble(gripper, "ServoGripperLength", 0.117);

    INIFile gearing = file.Section("Gearing");
    for (int n = 1; n <= 8; ++n)
        Gearing[n - 1] = int16_t(ReadInt(gearing, Numbered("Gearing_", n), 0));

    INIFile geometry = file.Section("Geometry");
    BaseHeight = ReadDouble(geometry, "BaseHeight", 240);
    Joint1Offset = ReadDouble(geometry, "Joint1Offset", 0);
    ShoulderLength = ReadDouble(geometry, "ShoulderLength", 275);
    Joint2Offset = ReadDouble(geometry, "Joint2Offset", 0);
    ElbowLength = ReadDouble(geometry, "ElbowLength", 80);
    Joint3Offset = ReadDouble(geometry, "Joint3Offset", 0);
    RollLength = ReadDouble(geometry, "RollLength", 190);
    Joint4Offset = ReadDouble(geometry, "Joint4Offset", 0);
    PitchLength = ReadDouble(geometry, "PitchLength", 63);
    // The lengths are added as the installed files give them; their units
    // are the kinematics' concern.
    if (SystemType == 100) {
        // On type 100 the gripper length alone is the tool length and PitchLength is left out. Any
        // GripperType other than 2, including the default 0, takes the pneumatic length: with the
        // default lengths, type 2 gives 0.117 and the rest give 0.105.
        ToolLength = GripperType == 2 ? ServoGripperLength : PneuGripperLength;
    } else {
        // Here the tool starts with PitchLength and the gripper is added on top. A GripperType
        // other than 1 or 2 adds nothing, so with the default geometry ToolLength stays 63.
        ToolLength = PitchLength;
        if (GripperType == 2)
            ToolLength += ServoGripperLength;
        else if (GripperType == 1)
            ToolLength += PneuGripperLength;
    }

    INIFile manual = file.Section("ManualSpeedXYZ");
    Xminus = ReadInt(manual, "Xminus", -30);
    Xplus = ReadInt(manual, "Xplus", 30);
    Yminus = ReadInt(manual, "Yminus", -30);
    Yplus = ReadInt(manual, "Yplus", 30);
    Zminus = ReadInt(manual, "Zminus", -30);
    Zplus = ReadInt(manual, "Zplus", 30);
    Pminus = ReadInt(manual, "Pminus", -10000);
    Pplus = ReadInt(manual, "Pplus", 10000);
    Rminus = ReadInt(manual, "Rminus", -10000);
    Rplus = ReadInt(manual, "Rplus", 10000);
    YAWminus = ReadInt(manual, "YAWminus", -10000);
    YAWplus = ReadInt(manual, "YAWplus", 10000);

    INIFile motion = file.Section("Motion");
    AccelA = ReadDouble(motion, "AccelA", 0.3);
    AccelAccelA = ReadDouble(motion, "AccelAccelA", 0.3);
    AccelB = ReadDouble(motion, "AccelB", 0.3);
    AccelAccelB = ReadDouble(motion, "AccelAccelB", 0.3);
    TotalTimeA = ReadDouble(motion, "TotalTimeA", 2.639);
    MaxLinearSpeed = ReadDouble(motion, "MaxLinearSpeed", 0.2);
    MaxJointSpeed = ReadDouble(motion, "MaxJointSpeed", 1.74533);

    // Both calls return 1 whatever they find, so their results are not part of the return value
    // below.
    ReadDefaultEncoderLimits(file);
    ReadWorkspaceParameters(file);

    return limits.IsValid() && homing.IsValid() && gearing.IsValid() && manual.IsValid()
                   && motion.IsValid()
               ? 1
               : 0;
}

// Fills the first three entries on the type-141 arm and the first four otherwise; entries beyond
// that count keep what they held. A missing key stores 0 rather than keeping the old limit.
int DriverConfig::ReadDefaultEncoderLimits(const INIFile &file)
{
    INIFile limits = file.Section("DefaultEncoderLimits");
    for (int i = 1; i <= WorkspaceAxisCount(SystemType); ++i) {
        DefaultEncLimit1[i - 1] = ReadInt(limits, Numbered("EncLimit_1_Axis_", i), 0);
        DefaultEncLimit2[i - 1] = ReadInt(limits, Numbered("EncLimit_2_Axis_", i), 0);
    }
    return 1;
}

// NeutralPosition is handled differently from the per-axis values: a list that is too short leaves
// its remaining slots as they were, while a missing SpeedAxis or OffsetFromLimitSwitch key stores
// 0.
int DriverConfig::ReadWorkspaceParameters(const INIFile &file)
{
    INIFile params = file.Section("DeterminateWorkspaceParam");
    // An empty value counts as missing.
    std::string neutral = params.GetINIFileString("NeutralPositionLX5MAX", "", 260);
    if (neutral.empty())
        neutral = "0,0,66750,117766,0,0,0,0";
    // Values split at commas, empty ones skipped; missing entries keep theirs.
    int slot = 0;
    size_t start = 0;
    // The slot test stops a list of more than eight values from running past NeutralPosition.
    // Allowing start to equal the size is harmless: after a trailing comma the last piece is
    // empty, nothing is stored, and the next step ends the loop.
    while (slot < 8 && start <= neutral.size()) {
        size_t end = neutral.find(',', start);
        if (end == std::string::npos)
            end = neutral.size();
        // slot advances only when a value is stored, so an empty entry moves the later ones
        // forward: "5,,7" puts 5 in slot 0 and 7 in slot 1. To hold a position at zero the list
        // needs an explicit 0. Text that does not begin with a number becomes 0 through atoi.
        if (end > start)
            NeutralPosition[slot++] = std::atoi(neutral.substr(start, end - start).c_str());
        // Steps over the comma. For the last piece end is the string's size, so start becomes one
        // more than the size and the loop finishes.
        start = end + 1;
    }
    for (int i = 1; i <= WorkspaceAxisCount(SystemType); ++i) {
        SpeedAxis[i - 1] = ReadInt(params, Numbered("SpeedAxis_", i), 0);
        OffsetFromLimitSwitch1[i - 1] =
            ReadInt(params, Numbered("OffsetFromLimitSwitch_1_Axis_", i), 0);
        OffsetFromLimitSwitch2[i - 1] =
            ReadInt(params, Numbered("OffsetFromLimitSwitch_2_Axis_", i), 0);
    }
    return 1;
}

// axis counts from 0, and a value above 7 is refused before anything changes. Otherwise all values
// are stored and the type and encoder scale are handed to the bridge, even when a section turns
// out to be missing; the sections are judged only at the end. BiasAxis must already be loaded.
// Nothing is sent to the controller's parameter table here; SendAxisParameters does that from the
// stored values.
int DriverConfig::ReadAxisFile(uint8_t axis, const INIFile &file)
{
    if (axis > 7)
        return 0;
    AxisParameters &a = axes[axis];

    INIFile general = file.Section("General");
    a.AxisType = int16_t(ReadInt(general, "AxisType", 0));
    bridge::SetAxisType(axis, a.AxisType);
    a.ImpactDetect = ReadInt(general, "ImpactDetect", 50);
    a.ExactEpsilon = ReadInt(general, "ExactEpsilon", 5);
    a.EncLimit_1 = ReadInt(general, "EncLimit_1", 1000000);
    a.EncLimit_2 = ReadInt(general, "EncLimit_2", 1000000);

    INIFile speed = file.Section("Speed");
    a.MaxSpeed = ReadInt(speed, "MaxSpeed", 2000);
    // Keeps MaxSpeed from being 0 after a read. Negative values pass through unchanged.
    if (a.MaxSpeed == 0)
        a.MaxSpeed = 1;
    a.MaxAccel = ReadInt(speed, "MaxAccel", 2000);
    a.MaxAccel2Stop = ReadInt(speed, "MaxAccel2Stop", 100);
    a.Manual_1 = ReadInt(speed, "Manual_1", -100);
    a.Manual_2 = ReadInt(speed, "Manual_2", 100);

    INIFile cartesian = file.Section("Cartesian");
    a.NoEnc90 = ReadInt(cartesian, "NoEnc90", 1000);
    a.HorizPos = ReadInt(cartesian, "HorizPos", 0);
    bridge::SetEncoderScale(axis, a.NoEnc90, a.HorizPos);

    INIFile thermic = file.Section("Thermic");
    a.MaxTorqueStall = ReadInt(thermic, "MaxTorqueStall", 0);
    a.CPRMotor = ReadInt(thermic, "CPRMotor", 0);
    a.CPRAxis = ReadInt(thermic, "CPRAxis", 0);
    a.MaximumTemperature = ReadInt(thermic, "MaximumTemperature", 0);
    // Any nonzero setting is stored as 1. A missing key also gives 1, and SendAxisParameters then
    // holds back the three Cntrl thermic values.
    a.ForcePC_ThermicProtection = ReadInt(thermic, "ForcePC_ThermicProtection", 1) != 0 ? 1 : 0;
    a.PC_ThermicCharFreeRun = ReadDouble(thermic, "PC_ThermicCharFreeRun", 0);
    a.PC_ThermicIntegralGain = ReadDouble(thermic, "PC_ThermicIntegralGain", 0);
    a.PC_ThermicMaxIntegral = ReadInt(thermic, "PC_ThermicMaxIntegral", 1000000);
    a.CntrlThermicCharFreeRun = ReadInt(thermic, "CntrlThermicCharFreeRun", 0);
    a.CntrlThermicIntegralGain = ReadInt(thermic, "CntrlThermicIntegralGain", 0);
    a.CntrlThermicMaxIntegral = ReadInt(thermic, "CntrlThermicMaxIntegral", 1000000);

    INIFile servo = file.Section("Servo");
    a.PropGain = ReadInt(servo, "PropGain", 1);
    a.DifferGain = ReadInt(servo, "DifferGain", 1);
    a.IntegralGain = ReadInt(servo, "IntegralGain", 1);
    a.FeedForward = ReadInt(servo, "FeedForward", 1);
    // The sum was checked to fit 32 bits before any value was taken.
    a.ZeroOffsetBias = int32_t(int64_t(ReadInt(servo, "ZeroOffsetBias", 1)) + BiasAxis[axis]);
    // Out-of-range settings are pulled to the nearest bound instead of being refused. The default
    // of 1 lies below the range, so a missing key yields 1300.
    a.TorqueLimit = std::clamp(ReadInt(servo, "TorqueLimit", 1), 1300, 2590);
    a.MaxTorqueIntegral = ReadInt(servo, "MaxTorqueIntegral", 1);
    // A setting of 100 becomes 59 and one of -5 becomes 0.
    a.CurrentRestrict = std::clamp(ReadInt(servo, "CurrentRestrict", 1), 0, 59);

    INIFile homing = file.Section("Homing");
    a.Type = int16_t(ReadInt(homing, "Type", 1));
    a.Velocity = int16_t(ReadInt(homing, "Velocity", 100));
    a.SearchHardHomePrimaryVelocity = ReadInt(homing, "SearchHardHomePrimaryVelocity", 0);
    a.AccurateSearchHardHomeVelocity = ReadInt(homing, "AccurateSearchHardHomeVelocity", 0);
    a.SearchHomeSwitchPrimaryVelocity = ReadInt(homing, "SearchHomeSwitchPrimaryVelocity", 0);
    a.AccurateSearchHomeSwitchVelocity = ReadInt(homing, "AccurateSearchHomeSwitchVelocity", 0);
    a.AccurateSearchIndexPulseVelocity = ReadInt(homing, "AccurateSearchIndexPulseVelocity", 0);
    a.MaxToleranceIndexPulseEncDist = ReadInt(homing, "MaxToleranceIndexPulseEncDist", 100);
    a.EncoderCountPerRoundMotor = ReadInt(homing, "EncoderCountPerRoundMotor", 2048);
    a.HomeSwitchState = int16_t(ReadInt(homing, "HomeSwitchState", 1));
    a.IndexPulseState = int16_t(ReadInt(homing, "IndexPulseState", 1));
    a.SwitchMask = int16_t(ReadInt(homing, "SwitchMask", 1));
    a.ImpactCondEnc = ReadInt(homing, "ImpactCondEnc", 1);
    a.ImpactCondTicks = ReadInt(homing, "ImpactCondTicks", 10);
    a.MaxTime = ReadInt(homing, "MaxTime", 60000);
    a.MaxDistance = ReadInt(homing, "MaxDistance", 100000);
    a.Offset = ReadInt(homing, "Offset", 1);

    if (general.IsValid() && speed.IsValid() && cartesian.IsValid() && thermic.IsValid()
        && servo.IsValid() && homing.IsValid())
        return 1;
    // These marks are set on failure and not cleared on success, so reading a good axis afterwards
    // leaves them standing. failedAxis counts from 1, so axis 2 is recorded as 3, and a later
    // failure replaces an earlier one.
    incomplete = 1;
    failedAxis = uint8_t(axis + 1);
    return 0;
}

// Sends what axes holds at the moment, without reading the file again. The result is 0 only for an
// axis above 7; what the bridge calls return does not affect it.
int DriverConfig::SendAxisParameters(uint8_t axis)
{
    if (axis > 7)
        return 0;
    const AxisParameters &a = axes[axis];
    // Pairs each controller parameter number with its value. Numbers 8, 14, 15 and 16 are missing
    // from the table because their sending or their value depends on conditions handled below.
    const struct
    {
        uint8_t number;
        int32_t value;
    } values[] = {
        {0, a.PropGain},          {1, a.DifferGain},     {2, a.IntegralGain},
        {3, a.FeedForward},       {4, a.ZeroOffsetBias}, {5, a.TorqueLimit},
        {6, a.MaxTorqueIntegral}, {7, a.ImpactDetect},   {10, a.MaxAccel2Stop},
        {11, a.CPRMotor},         {12, a.CPRAxis},       {13, a.CurrentRestrict},
    };
    for (const auto &v : values)
        bridge::UsbSetParameter(axis, v.number, v.value);
    // Both conditions must hold: firmware 61 or later, and thermic protection not forced onto the
    // PC. Otherwise 8, 15 and 16 are not sent, and whatever the controller holds for them is not
    // touched here.
    if (bridge::UsbFirmwareVersion() >= 61 && a.ForcePC_ThermicProtection == 0) {
        bridge::UsbSetParameter(axis, 8, a.CntrlThermicCharFreeRun);
        bridge::UsbSetParameter(axis, 15, a.CntrlThermicIntegralGain);
        bridge::UsbSetParameter(axis, 16, a.CntrlThermicMaxIntegral);
    }
    // With bit 1 of AxisType set, the value is a mask with just this axis's bit: axis 3 sends 8.
    // Without it the value is 255, the bits of all eight axes. AxisType 2 and 3 both take the
    // first case, 1 takes the second.
    bridge::UsbSetParameter(axis, 14, (a.AxisType & 2) ? (1 << axis) : 255);
    return 1;
}

int DriverConfig::SendAllAxisParameters()
{
    // Keeps the loop within the eight entries of axes. Zero axes is accepted: nothing is sent and
    // the result is 1.
    if (NoOfAxis < 0 || NoOfAxis > 8)
        return 0;
    for (uint8_t axis = 0; axis < NoOfAxis; ++axis)
        SendAxisParameters(axis);
    return 1;
}

// Replaces parameter 6 on the controller with a fraction of the stored limit. axes is not changed,
// so SendAxisParameters, or a call with divisor 1, puts the full value back. The division drops
// the remainder: 1000 with divisor 3 sends 333, and a divisor larger than the stored value sends
// 0.
int DriverConfig::SendTorqueIntegralLimits(int divisor)
{
    if (NoOfAxis < 0 || NoOfAxis > 8 || divisor == 0)
        return 0;
    for (uint8_t axis = 0; axis < NoOfAxis; ++axis)
        bridge::UsbSetParameter(axis, 6, axes[axis].MaxTorqueIntegral / divisor);
    return 1;
}

int DriverConfig::SaveAxisEncoder(uint8_t axis, int value)
{
    // The section lies in the robot parameter file itself, and axis 0 is kept under
    // ActualEncAxis_1, the same key that GetSavedAxisEncoder reads.
    INIFile positions(RobotParameterFilePath().c_str(), "ActualAxisPosition", "", nullptr);
    return positions.WriteINIFileInt(Numbered("ActualEncAxis_", axis + 1).c_str(), value);
}

int DriverConfig::SaveAllAxisEncoders()
{
    // Cleared first, so an entry the bridge does not fill is saved as 0 rather than as a stray
    // value.
    int32_t encoders[8] = {};
    bridge::ActualEncoders(encoders);
    int result = 1;
    // The loop does not stop at a failed write: a 0 from one axis makes the final result 0, but
    // the axes after it are still saved.
    for (uint8_t axis = 0; axis < 8; ++axis)
        result &= SaveAxisEncoder(axis, encoders[axis]);
    return result;
}

// Overwrites the keys with 0 instead of removing them. GetSavedAxisEncoder then returns 0, just as
// it does for a key that was never written, so callers cannot tell the two apart.
int DriverConfig::ClearSavedAxisEncoders()
{
    int result = 1;
    for (uint8_t axis = 0; axis < 8; ++axis)
        result &= SaveAxisEncoder(axis, 0);
    return result;
}

int DriverConfig::GetSavedAxisEncoder(uint8_t axis)
{
    INIFile positions(RobotParameterFilePath().c_str(), "ActualAxisPosition", "", nullptr);
    return ReadInt(positions, Numbered("ActualEncAxis_", axis + 1), 0);
}

// Both arrays need an entry for each workspace axis, three on type 141 and four otherwise. A 0
// means "keep the present limit", so 0 itself cannot be stored through this call. The work runs in
// four steps: collect the file paths, check them all, write the files along with axes, then have
// the bridge reload.
int DriverConfig::SaveWorkspaceLimits(const int *limit1, const int *limit2)
{
    const int count = WorkspaceAxisCount(SystemType);
    const std::string parRoot = dataFolder + paths::AddSlash(paths::Native(ParFolder));
    std::vector<std::vector<std::string>> files(count);
    for (int i = 0; i < count; ++i) {
        const std::string axisFile = paths::Native(AxFile[i]);
        files[i].push_back(parRoot + paths::AddSlash(paths::Native(DefaultParFolder)) + axisFile);
        // Each axis goes to its file in the default folder plus the copies for its system type.
        // Type 92 has three files per axis, twelve in all; type 141 has two, six in all; other
        // types have two, the second directly in the data folder.
        if (SystemType == 92)
            files[i].push_back(parRoot + "lx5kd/$3kg/" + axisFile);
        else if (SystemType == 141)
            files[i].push_back(parRoot + "lx16kd/$3kg/" + axisFile);
        else
            files[i].push_back(dataFolder + axisFile);
        if (SystemType == 92)
            files[i].push_back(parRoot + "lx5kd/$4kg/" + axisFile);
    }
    // Every file is checked before the first write, so a refusal never
    // leaves a parameter set half written.
    for (const auto &axisFiles : files) {
        for (const auto &file : axisFiles) {
            // Being able to open the General section is the test. Returning here leaves the files
            // and axes as they were.
            if (!INIFile(file.c_str(), "General", "", nullptr).IsValid())
                return 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        for (const auto &file : files[i]) {
            INIFile general(file.c_str(), "General", "", nullptr);
            if (limit1[i] != 0)
                general.WriteINIFileInt("EncLimit_1", limit1[i]);
            if (limit2[i] != 0)
                general.WriteINIFileInt("EncLimit_2", limit2[i]);
        }
        // Follows the same zero rule as the files, so the limits in memory change exactly where a
        // write was asked for.
        if (limit1[i] != 0)
            axes[i].EncLimit_1 = limit1[i];
        if (limit2[i] != 0)
            axes[i].EncLimit_2 = limit2[i];
    }
    // Called once after the loop, when the new limits for all the axes have been through both the
    // files and memory. Inside the loop it would run with some axes still on their old limits.
    bridge::LoadAxisParameters();
    return 1;
}

} // namespace driver
