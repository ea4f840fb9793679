/*
 * Values from the robot file and the axis files are judged here against two constant tables of
 * permitted ranges. A whole-file check walks a table and looks each of its keys up in the file,
 * while a single-key query starts from the key and searches for its row. Both ways end in the same
 * parsing and comparison, so one value typed in and the same value read from a file are judged
 * alike. A further check adds two values from two files, which no single row can cover. Nothing is
 * corrected or stored: an empty string means no fault, anything else is text for the user.
 */
#include "driver/ParameterRanges.h"

#include "driver/INIFile.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace driver {
namespace {

// Decides which parser reads the text: with Integer "1.5" is read as 1, with Real as 1.5.
enum class Kind { Integer, Real };

// One row of a table. Both limits belong to the range, and a double holds every 32-bit whole
// number exactly, so one pair of fields serves both kinds.
struct Range
{
    const char *section;
    const char *key; // a trailing '_' stands for the numbered keys _1 to _8
    Kind kind;
    double low;
    double high;
};

constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;
constexpr double kInt16Low = -32768.0;
constexpr double kInt16High = 32767.0;
// Used as -kCounts to kCounts, which leaves out -2147483648: a count that passes can change its
// sign and still fit 32 bits.
constexpr double kCounts = 2147483647.0; // [encoder counts]
constexpr double kLength = 100000.0;     // [mm] far beyond any arm
constexpr double kAngle = 100000.0;      // [deg]

// Rows for the robot file. A key without a row is not checked at all, and the order of the rows
// decides which of several faults is reported, because Check stops at the first.
const Range kRobotRanges[] = {
    {"Servo", "BiasAxis_", Kind::Integer, kInt32Low, kInt32High},
    {"Limits", "BaseAngle1", Kind::Real, -kAngle, kAngle},
    {"Limits", "BaseAngle2", Kind::Real, -kAngle, kAngle},
    {"Limits", "ShoulderAngle1", Kind::Real, -kAngle, kAngle},
    {"Limits", "ShoulderAngle2", Kind::Real, -kAngle, kAngle},
    {"Limits", "ElbowAngle1", Kind::Real, -kAngle, kAngle},
    {"Limits", "ElbowAngle2", Kind::Real, -kAngle, kAngle},
    {"Limits", "PitchAngle1", Kind::Real, -kAngle, kAngle},
    {"Limits", "PitchAngle2", Kind::Real, -kAngle, kAngle},
    {"Limits", "RollAngle1", Kind::Real, -kAngle, kAngle},
    {"Limits", "RollAngle2", Kind::Real, -kAngle, kAngle},
    {"Limits", "ToolFlangeAngle1", Kind::Real, -kAngle, kAngle},
    {"Limits", "ToolFlangeAngle2", Kind::Real, -kAngle, kAngle},
    {"Limits", "RMin", Kind::Real, -kLength, kLength},
    {"Limits", "RMax", Kind::Real, -kLength, kLength},
    {"Limits", "ZMin", Kind::Real, -kLength, kLength},
    {"Limits", "ZMax", Kind::Real, -kLength, kLength},
    {"Limits", "Singularity", Kind::Real, -kAngle, kAngle},
    {"HomingSeq", "HomingAxis_", Kind::Integer, 0, 8},
    {"IndexPulsePosition", "PrimaryEncAxis_", Kind::Integer, -kCounts, kCounts},
    {"Gripper", "RangeEnc", Kind::Integer, kInt32Low, kInt32High},
    {"Gripper", "RangeMM", Kind::Integer, kInt16Low, kInt16High},
    {"Gripper", "GraspKoef", Kind::Real, -kLength, kLength},
    {"Gripper", "GripperType", Kind::Integer, 0, 2},
    {"Gripper", "DigOutputNumber", Kind::Integer, 0, 32},
    {"Gripper", "OutStateClosedGripper", Kind::Integer, 0, 1},
    {"Gripper", "Duration", Kind::Integer, 0, kInt16High},
    {"Gripper", "PneuGripperLength", Kind::Real, -kLength, kLength},
    {"Gripper", "ServoGripperLength", Kind::Real, -kLength, kLength},
    {"Gearing", "Gearing_", Kind::Integer, -1, 1},
    {"Geometry", "BaseHeight", Kind::Real, -kLength, kLength},
    {"Geometry", "Joint1Offset", Kind::Real, -kLength, kLength},
    {"Geometry", "ShoulderLength", Kind::Real, -kLength, kLength},
    {"Geometry", "Joint2Offset", Kind::Real, -kLength, kLength},
    {"Geometry", "ElbowLength", Kind::Real, -kLength, kLength},
    {"Geometry", "Joint3Offset", Kind::Real, -kLength, kLength},
    {"Geometry", "RollLength", Kind::Real, -kLength, kLength},
    {"Geometry", "Joint4Offset", Kind::Real, -kLength, kLength},
    {"Geometry", "PitchLength", Kind::Real, -kLength, kLength},
    {"ManualSpeedXYZ", "Xminus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Xplus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Yminus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Yplus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Zminus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Zplus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Pminus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Pplus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Rminus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "Rplus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "YAWminus", Kind::Integer, kInt32Low, kInt32High},
    {"ManualSpeedXYZ", "YAWplus", Kind::Integer, kInt32Low, kInt32High},
    // Fractions, seconds, [m/s] and [rad/s]: a motion needs them above 0.
    {"Motion", "AccelA", Kind::Real, 0, 1000},
    {"Motion", "AccelAccelA", Kind::Real, 0, 1000},
    {"Motion", "AccelB", Kind::Real, 0, 1000},
    {"Motion", "AccelAccelB", Kind::Real, 0, 1000},
    {"Motion", "TotalTimeA", Kind::Real, 0, 100000},
    {"Motion", "MaxLinearSpeed", Kind::Real, 0, 1000},
    {"Motion", "MaxJointSpeed", Kind::Real, 0, 1000},
    {"DefaultEncoderLimits", "EncLimit_1_Axis_", Kind::Integer, -kCounts, kCounts},
    {"DefaultEncoderLimits", "EncLimit_2_Axis_", Kind::Integer, -kCounts, kCounts},
    {"DeterminateWorkspaceParam", "SpeedAxis_", Kind::Integer, 0, kInt32High},
    {"DeterminateWorkspaceParam", "OffsetFromLimitSwitch_1_Axis_", Kind::Integer, kInt32Low,
     kInt32High},
    {"DeterminateWorkspaceParam", "OffsetFromLimitSwitch_2_Axis_", Kind::Integer, kInt32Low,
     kInt32High},
};

// Rows for an axis file; one table serves all axes, so no key is numbered here. Section names such
// as Servo occur in both tables, so a section and key mean something only together with the kind
// of file.
const Range kAxisRanges[] = {
    {"General", "AxisType", Kind::Integer, 0, kInt16High},
    {"General", "ImpactDetect", Kind::Integer, 0, kInt32High},
    {"General", "ExactEpsilon", Kind::Integer, 0, kInt32High},
    {"General", "EncLimit_1", Kind::Integer, -kCounts, kCounts},
    {"General", "EncLimit_2", Kind::Integer, -kCounts, kCounts},
    {"Speed", "MaxSpeed", Kind::Integer, 0, kInt32High},
    {"Speed", "MaxAccel", Kind::Integer, 0, kInt32High},
    {"Speed", "MaxAccel2Stop", Kind::Integer, kInt32Low, kInt32High},
    {"Speed", "Manual_1", Kind::Integer, kInt32Low, kInt32High},
    {"Speed", "Manual_2", Kind::Integer, kInt32Low, kInt32High},
    // Counts per quarter turn: the scale of every conversion, never 0.
    {"Cartesian", "NoEnc90", Kind::Integer, 1, kInt32High},
    {"Cartesian", "HorizPos", Kind::Integer, -kCounts, kCounts},
    {"Thermic", "MaxTorqueStall", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "CPRMotor", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "CPRAxis", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "MaximumTemperature", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "ForcePC_ThermicProtection", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "PC_ThermicCharFreeRun", Kind::Real, -1e12, 1e12},
    {"Thermic", "PC_ThermicIntegralGain", Kind::Real, -1e12, 1e12},
    {"Thermic", "PC_ThermicMaxIntegral", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "CntrlThermicCharFreeRun", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "CntrlThermicIntegralGain", Kind::Integer, kInt32Low, kInt32High},
    {"Thermic", "CntrlThermicMaxIntegral", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "PropGain", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "DifferGain", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "IntegralGain", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "FeedForward", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "ZeroOffsetBias", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "TorqueLimit", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "MaxTorqueIntegral", Kind::Integer, kInt32Low, kInt32High},
    {"Servo", "CurrentRestrict", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "Type", Kind::Integer, kInt16Low, kInt16High},
    {"Homing", "Velocity", Kind::Integer, kInt16Low, kInt16High},
    {"Homing", "SearchHardHomePrimaryVelocity", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "AccurateSearchHardHomeVelocity", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "SearchHomeSwitchPrimaryVelocity", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "AccurateSearchHomeSwitchVelocity", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "AccurateSearchIndexPulseVelocity", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "MaxToleranceIndexPulseEncDist", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "EncoderCountPerRoundMotor", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "HomeSwitchState", Kind::Integer, 0, 1},
    {"Homing", "IndexPulseState", Kind::Integer, 0, 1},
    {"Homing", "SwitchMask", Kind::Integer, kInt16Low, kInt16High},
    {"Homing", "ImpactCondEnc", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "ImpactCondTicks", Kind::Integer, kInt32Low, kInt32High},
    {"Homing", "MaxTime", Kind::Integer, 0, kInt32High},
    {"Homing", "MaxDistance", Kind::Integer, 0, kInt32High},
    {"Homing", "Offset", Kind::Integer, kInt32Low, kInt32High},
};

// The number at the start of the text as the readers take it (blanks, a
// sign, digits; a real also takes a fraction and an exponent). False when
// the text holds none: that reads as 0, as it always did.
bool Number(const std::string &text, Kind kind, double &value)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // The conversions set errno on a range error but do not clear it on success, so an ERANGE left
    // by an earlier call would make a good number look too large.
    errno = 0;
    if (kind == Kind::Integer) {
        const long long v = std::strtoll(begin, &end, 10);
        // A whole number beyond 64 bits becomes plus or minus 1e300, which lies outside every
        // row's limits, so it is refused like any other value that is too large.
        value = errno == ERANGE ? (v < 0 ? -1e300 : 1e300) : double(v);
    } else {
        value = std::strtod(begin, &end);
        // ERANGE is reported for results too small as well as too large. "1e999" gives infinity
        // and becomes 1e300, to be refused; a result too small, as from "1e-999", stays next to 0
        // and is compared as it is.
        if (errno == ERANGE && std::fabs(value) > 1)
            value = value < 0 ? -1e300 : 1e300;
    }
    // Only the start of the text has to be a number: "12abc" gives 12 and true, "abc" leaves end
    // at begin and gives false.
    return end != begin;
}

std::string RangeText(const Range &r);

// The key passed in is the full name found in the file, not the row's prefix, so the message can
// say "[Gearing] Gearing_3=2 is outside -1 to 1."
std::string Fault(const std::string &path, const Range &r, const std::string &key,
                  const std::string &text)
{
    return "Invalid parameter in " + path + ": [" + r.section + "] " + key + "=" + text
           + " is outside " + RangeText(r) + ".";
}

// The text holds a number of its kind outside the range.
bool Outside(const Range &r, const std::string &text)
{
    double value = 0;
    // Text that is empty or holds no number counts as within the range. Check relies on this,
    // since it gets an empty string for a key that is absent.
    if (text.empty() || !Number(text, r.kind, value))
        return false;
    // strtod also accepts "nan" and "inf". NaN compares false with both limits and would pass
    // without the test for a finite number.
    return !std::isfinite(value) || value < r.low || value > r.high;
}

std::string RangeText(const Range &r)
{
    char range[96];
    // Ten significant digits are what 2147483647 needs to appear in full; the default six would
    // print it as 2.14748e+09.
    std::snprintf(range, sizeof range, "%.10g to %.10g", r.low, r.high);
    return range;
}

// The result points into one of the constant tables, so it stays valid; null means that the key
// has no row. Section and key must match exactly, including upper and lower case.
const Range *Find(bool axisFile, const std::string &section, const std::string &key)
{
    const Range *ranges = axisFile ? kAxisRanges : kRobotRanges;
    // Must follow the same choice as the line above, because the pointer no longer knows the
    // length of its table.
    const size_t count = axisFile ? std::size(kAxisRanges) : std::size(kRobotRanges);
    for (size_t i = 0; i < count; ++i) {
        const Range &r = ranges[i];
        if (section != r.section)
            continue;
        const std::string name = r.key;
        if (!name.empty() && name.back() == '_') {
            // Exactly one digit from 1 to 8 may follow the prefix: BiasAxis_3 matches, while
            // BiasAxis_, BiasAxis_9 and BiasAxis_12 do not.
            if (key.size() == name.size() + 1 && key.compare(0, name.size(), name) == 0
                && key.back() >= '1' && key.back() <= '8')
                return &r;
        } else if (key == name) {
            return &r;
        }
    }
    return nullptr;
}

// Goes by the table, not by the file, so extra keys in the file are passed over. The path serves
// only for the message.
std::string Check(const std::string &path, const INIFile &file, const Range *ranges,
                  size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Range &r = ranges[i];
        INIFile section = file.Section(r.section);
        if (!section.IsValid())
            continue;
        const std::string key = r.key;
        const bool numbered = !key.empty() && key.back() == '_';
        // A plain key makes one pass with n = 0; a numbered one makes eight, n = 1 to 8.
        for (int n = numbered ? 1 : 0; n <= (numbered ? 8 : 0); ++n) {
            const std::string name = numbered ? key + std::to_string(n) : key;
            const std::string text = section.GetINIFileString(name.c_str(), "", 256);
            if (Outside(r, text))
                return Fault(path, r, name, text);
        }
    }
    return {};
}

} // namespace

std::string RobotParameterRangeFault(const std::string &path, const INIFile &file)
{
    return Check(path, file, kRobotRanges, std::size(kRobotRanges));
}

std::string AxisParameterRangeFault(const std::string &path, const INIFile &file)
{
    return Check(path, file, kAxisRanges, std::size(kAxisRanges));
}

// The range tables judge each value alone, so two values that both pass can still add up to too
// much: 2147483647 plus a bias of 1 is 2147483648 and is refused. ApplyRobotParameter and
// ApplyAxisParameter hold the sum to the same 32 bits when a value is changed in memory.
std::string BiasSumFault(const std::string &axisPath, const INIFile &axisFile,
                         const std::string &robotPath, const INIFile &robotFile, int axis)
{
    // The defaults are the axis reader's.
    int zero = 1;
    int bias = 0;
    // The axis counts from 0 but the keys from 1: axis 0 reads BiasAxis_1.
    const std::string biasKey = "BiasAxis_" + std::to_string(axis + 1);
    axisFile.Section("Servo").GetINIFileInt("ZeroOffsetBias", 1, &zero);
    robotFile.Section("Servo").GetINIFileInt(biasKey.c_str(), 0, &bias);
    // One operand is widened before the addition; adding two ints would overflow, which is
    // undefined, before the sum could be tested.
    const int64_t sum = int64_t(zero) + bias;
    if (sum >= INT32_MIN && sum <= INT32_MAX)
        return {};
    return "Invalid parameter in " + axisPath + ": [Servo] ZeroOffsetBias=" + std::to_string(zero)
           + " plus [Servo] " + biasKey + "=" + std::to_string(bias) + " of " + robotPath
           + " is " + std::to_string(sum) + ", outside -2147483648 to 2147483647.";
}

int ParameterValueKind(bool axisFile, const std::string &section, const std::string &key)
{
    const Range *r = Find(axisFile, section, key);
    // The numbers go out unchanged through GetParameterKind, so they are spelled out here. The
    // enum's own values would not do: Integer is 0, which here means no range.
    return !r ? 0 : r->kind == Kind::Integer ? 1 : 2;
}

std::string ParameterValueRangeFault(bool axisFile, const std::string &section,
                                     const std::string &key, const std::string &text)
{
    const Range *r = Find(axisFile, section, key);
    // A key without a row gives the same empty string as a good value; ParameterValueKind tells
    // the two apart. For HomeSwitchState in [Homing] of an axis file, the text "2" returns "0 to
    // 1".
    return r && Outside(*r, text) ? RangeText(*r) : std::string();
}

} // namespace driver
