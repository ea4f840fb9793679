// Parameter exports: one robot or axis parameter changed in memory, another
// parameter set of the robot read in, the current parameter folder, the tool
// offset, and a hardware set-up written into the INI files before the
// driver starts on them.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"
#include "driver/INIFile.h"
#include "driver/ParameterRanges.h"
#include "driver/Points.h"
#include "driver/TraceLog.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/PathHelper.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <variant>

using namespace driver;

namespace {

template <class Record>
using Member = std::variant<int16_t Record::*, int32_t Record::*, double Record::*>;

template <class Record>
struct Field
{
    const char *name;
    Member<Record> member;
    bool send; // also a value of the USB controller's axis parameters
};

using C = DriverConfig;
using A = AxisParameters;

const Field<C> kRobotFields[] = {
    {"BaseAngle1", &C::BaseAngle1, false},
    {"BaseAngle2", &C::BaseAngle2, false},
    {"ShoulderAngle1", &C::ShoulderAngle1, false},
    {"ShoulderAngle2", &C::ShoulderAngle2, false},
    {"ElbowAngle1", &C::ElbowAngle1, false},
    {"ElbowAngle2", &C::ElbowAngle2, false},
    {"PitchAngle1", &C::PitchAngle1, false},
    {"PitchAngle2", &C::PitchAngle2, false},
    {"RollAngle1", &C::RollAngle1, false},
    {"RollAngle2", &C::RollAngle2, false},
    {"RMin", &C::RMin, false},
    {"RMax", &C::RMax, false},
    {"ZMin", &C::ZMin, false},
    {"ZMax", &C::ZMax, false},
    {"Singularity", &C::Singularity, false},
    {"RangeEnc", &C::RangeEnc, false},
    {"RangeMM", &C::RangeMM, false},
    {"GraspKoef", &C::GraspKoef, false},
    {"Xminus", &C::Xminus, false},
    {"Xplus", &C::Xplus, false},
    {"Yminus", &C::Yminus, false},
    {"Yplus", &C::Yplus, false},
    {"Zminus", &C::Zminus, false},
    {"Zplus", &C::Zplus, false},
    {"Pminus", &C::Pminus, false},
    {"Pplus", &C::Pplus, false},
    {"Rminus", &C::Rminus, false},
    {"Rplus", &C::Rplus, false},
    {"AccelA", &C::AccelA, false},
    {"AccelAccelA", &C::AccelAccelA, false},
    {"AccelB", &C::AccelB, false},
    {"AccelAccelB", &C::AccelAccelB, false},
};

// ZeroOffsetBias is handled apart: it carries the robot's bias of the axis.
const Field<A> kAxisFields[] = {
    {"AxisType", &A::AxisType, false},
    {"ImpactDetect", &A::ImpactDetect, false},
    {"ExactEpsilon", &A::ExactEpsilon, false},
    {"EncLimit_1", &A::EncLimit_1, false},
    {"EncLimit_2", &A::EncLimit_2, false},
    {"MaxSpeed", &A::MaxSpeed, false},
    {"MaxAccel", &A::MaxAccel, false},
    {"Manual_1", &A::Manual_1, false},
    {"Manual_2", &A::Manual_2, false},
    {"NoEnc90", &A::NoEnc90, false},
    {"HorizPos", &A::HorizPos, false},
    {"MaximumTemperature", &A::MaximumTemperature, false},
    {"PropGain", &A::PropGain, true},
    {"DifferGain", &A::DifferGain, true},
    {"IntegralGain", &A::IntegralGain, true},
    {"FeedForward", &A::FeedForward, true},
    {"TorqueLimit", &A::TorqueLimit, true},
    {"Type", &A::Type, false},
    {"Velocity", &A::Velocity, false},
    {"SearchHomeSwitchPrimaryVelocity", &A::SearchHomeSwitchPrimaryVelocity, false},
    {"AccurateSearchHomeSwitchVelocity", &A::AccurateSearchHomeSwitchVelocity, false},
    {"AccurateSearchIndexPulseVelocity", &A::AccurateSearchIndexPulseVelocity, false},
    {"HomeSwitchState", &A::HomeSwitchState, false},
    {"IndexPulseState", &A::IndexPulseState, false},
    {"SwitchMask", &A::SwitchMask, false},
    {"ImpactCondEnc", &A::ImpactCondEnc, false},
    {"ImpactCondTicks", &A::ImpactCondTicks, false},
    {"MaxTime", &A::MaxTime, false},
    {"MaxDistance", &A::MaxDistance, false},
    {"Offset", &A::Offset, false},
};

// The value truncated toward zero; false when it is no finite number that
// an int32 holds (the conversion would be undefined).
bool ToInt32(double value, int32_t &out)
{
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
        return false;
    out = int32_t(whole);
    return true;
}

// 16-bit fields keep the low 16 bits of the truncated value.
bool ToInt16(double value, int16_t &out)
{
    int32_t whole = 0;
    if (!ToInt32(value, whole))
        return false;
    out = int16_t(uint16_t(uint32_t(whole) & 0xFFFFu));
    return true;
}

template <class Record>
bool Assign(Record &record, const Member<Record> &member, double value)
{
    if (auto *m = std::get_if<int16_t Record::*>(&member))
        return ToInt16(value, record.**m);
    if (auto *m = std::get_if<int32_t Record::*>(&member))
        return ToInt32(value, record.**m);
    if (!std::isfinite(value))
        return false;
    record.*std::get<double Record::*>(member) = value;
    return true;
}

template <class Record, size_t N>
const Field<Record> *FindField(const Field<Record> (&table)[N], const char *name)
{
    for (const auto &field : table) {
        if (std::strcmp(field.name, name) == 0)
            return &field;
    }
    return nullptr;
}

// The number after a numbered name's prefix: 1..8, else 0 (no digits, a
// number out of the eight axes, or anything after the digits).
int NumberAfter(const char *name, const char *prefix)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return -1;
    const char *digits = name + length;
    if (digits[0] < '0' || digits[0] > '9' || digits[1] != '\0')
        return 0;
    const int n = digits[0] - '0';
    return n >= 1 && n <= 8 ? n : 0;
}

struct Change
{
    bool applied = false;
    int axis = -1; // the axis concerned, 0-based; -1 none
    bool send = false;
};

// A robot parameter (axis 0). Unknown names and values out of range change
// nothing.
Change ApplyRobotParameter(DriverConfig &config, const char *name, double value)
{
    Change change;
    if (const int n = NumberAfter(name, "BiasAxis_"); n >= 0) {
        int32_t bias = 0;
        if (n == 0 || !ToInt32(value, bias))
            return change;
        // ZeroOffsetBias holds the axis file's value plus the bias: only the
        // difference enters it, so setting the same bias twice adds nothing.
        AxisParameters &a = config.axes[n - 1];
        const int64_t zero = int64_t(a.ZeroOffsetBias) + bias - config.BiasAxis[n - 1];
        int32_t zero32 = 0;
        if (!ToInt32(double(zero), zero32))
            return change;
        config.BiasAxis[n - 1] = bias;
        a.ZeroOffsetBias = zero32;
        return {true, n - 1, true};
    }
    if (const int n = NumberAfter(name, "HomingAxis_"); n >= 0) {
        change.applied = n > 0 && ToInt16(value, config.HomingAxis[n - 1]);
        change.axis = n - 1;
        return change;
    }
    if (const int n = NumberAfter(name, "Gearing_"); n >= 0) {
        change.applied = n > 0 && ToInt16(value, config.Gearing[n - 1]);
        change.axis = n - 1;
        return change;
    }
    if (const Field<C> *field = FindField(kRobotFields, name))
        change.applied = Assign(config, field->member, value);
    return change;
}

// A value of the axis record (axis 1..8 as 0..7).
Change ApplyAxisParameter(DriverConfig &config, int axis, const char *name, double value)
{
    Change change;
    change.axis = axis;
    AxisParameters &a = config.axes[axis];
    if (std::strcmp(name, "ZeroOffsetBias") == 0) {
        int32_t zero = 0;
        int32_t total = 0;
        if (ToInt32(value, zero) && ToInt32(double(int64_t(zero) + config.BiasAxis[axis]), total)) {
            a.ZeroOffsetBias = total;
            change.applied = change.send = true;
        }
        return change;
    }
    if (const Field<A> *field = FindField(kAxisFields, name)) {
        change.applied = Assign(a, field->member, value);
        change.send = field->send;
    }
    return change;
}

// The motion object and the kinematics take the configuration as it now is;
// the set-points start again from the actual positions.
void RefreshMotion(int axis)
{
    DriverConfig &config = CONFIG();
    std::shared_lock lock(config.readLock);
    if (axis >= 0 && axis < 8) {
        bridge::SetAxisType(uint8_t(axis), config.axes[axis].AxisType);
        bridge::SetEncoderScale(uint8_t(axis), config.axes[axis].NoEnc90,
                                config.axes[axis].HorizPos);
    }
    bridge::ApplyConfiguration(config);
    std::lock_guard motionLock(bridge::MotionMutex());
    motion.SyncGroupA();
    motion.SyncGroupB();
}

// A parameter set that could not be read whole leaves the driver to be
// initialised again.
int FailedReading()
{
    DriverConfig &config = CONFIG();
    config.mode = 0;
    STATE().ReportError(errors::kInvalidParameter, config.GetFailedAxis(),
                        config.parameterFault.c_str());
    return 0;
}

} // namespace

int SetParameter(const char *name, uint8_t axis, double value)
{
    Trace(3, "SetParameter. Name %s  Axis: %d  Value: %f", name ? name : "", axis, value);
    if (!name || axis > 8)
        return 0;
    // A change re-synchronises the set-points with the actual positions,
    // which would cut a running move short and lose its end notice.
    if (bridge::AnythingMoving()) {
        STATE().ReportError(errors::kMotionInProgress, 0);
        return 0;
    }
    DriverConfig &config = CONFIG();
    Change change;
    {
        std::unique_lock lock(config.readLock);
        change = axis == 0 ? ApplyRobotParameter(config, name, value)
                           : ApplyAxisParameter(config, axis - 1, name, value);
    }
    if (!change.applied)
        return 0;
    if (change.send && IsOnLineOk()) {
        std::shared_lock lock(config.readLock);
        config.SendAxisParameters(uint8_t(change.axis));
    }
    RefreshMotion(change.axis);
    bridge::UsbWaitQueueAcknowledged();
    // Control stays as the operator left it: a change of parameter never
    // switches the servos on again after an impact.
    return 1;
}

int SetParameterFolder(const char *folder)
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    if (!folder)
        return 0;
    if (bridge::AnythingMoving()) {
        state.ReportError(errors::kMotionInProgress, 0);
        return 0;
    }
    // The folder is the driver's for this run whether or not the file can
    // record it; a record that fails is said once, after the reading below
    // has had its own go at it.
    std::string path;
    int recordError = 0;
    {
        std::unique_lock lock(config.readLock);
        path = config.dataFolder + paths::Native(config.ConfigFile);
        INIFile robot(path.c_str(), "General", "", nullptr);
        errno = 0;
        if (!robot.WriteINIFileString("CurrentParFolder", folder))
            recordError = errno != 0 ? errno : EIO;
        const std::string &current = config.CurrentParFolder;
        const auto slash = current.find_last_of('\\');
        config.CurrentParFolder = slash == std::string::npos
                                      ? std::string(folder)
                                      : current.substr(0, slash + 1) + folder;
    }
    Trace(3, "SetParameterFolder %s  Mode: %d", folder, int(config.mode));
    {
        std::unique_lock lock(config.readLock);
        if (!config.ReadConfiguration()) {
            config.configLoaded = 0;
            return FailedReading();
        }
        if (!config.ReadPeripheralDevices())
            return FailedReading();
    }
    config.configLoaded = 1;
    if (config.mode == 1 && config.controllerType != 100) {
        std::shared_lock lock(config.readLock);
        config.SendAllAxisParameters();
    }
    {
        std::shared_lock lock(config.readLock);
        bridge::ApplyConfiguration(config);
    }
    bridge::UsbWaitQueueAcknowledged();
    if (recordError != 0) {
        std::string recorded, kept;
        {
            std::shared_lock lock(config.readLock);
            INIFile robot(path.c_str(), "General", "", nullptr);
            recorded = robot.GetINIFileString("CurrentParFolder", "", 260);
            kept = config.CurrentParFolder;
        }
        if (recorded != kept) {
            const std::string text = "the parameter folder " + kept + " is in use, but "
                                     + paths::ForMessage(path)
                                     + " cannot record it: " + std::strerror(recordError) + ".";
            state.ReportError(errors::kInvalidParameter, 0, text.c_str());
        }
    }
    return 1;
}

int GetParameterFolder(char *out)
{
    DriverConfig &config = CONFIG();
    if (config.initialised == 0 || !out)
        return 0;
    std::shared_lock lock(config.readLock);
    bounded::Copy(out, 260, config.CurrentParFolder); // the caller's buffer holds 260
    return 1;
}

int GetParameterKind(uint8_t axisFile, const char *section, const char *key)
{
    if (!section || !key)
        return 0;
    return driver::ParameterValueKind(axisFile != 0, section, key);
}

int CheckParameterRange(uint8_t axisFile, const char *section, const char *key,
                        const char *text, char *range)
{
    if (!section || !key || !text)
        return 1;
    const std::string fault = driver::ParameterValueRangeFault(axisFile != 0, section, key, text);
    if (fault.empty())
        return 1;
    if (range)
        bounded::Copy(range, 96, fault);
    return 0;
}

int SetToolOffset(int32_t offset1, int32_t offset2, int32_t offset3)
{
    // [1/100000 m]; nothing in the kinematics reads them.
    DriverConfig &config = CONFIG();
    std::unique_lock lock(config.readLock);
    config.toolOffset[0] = offset1;
    config.toolOffset[1] = offset2;
    config.toolOffset[2] = offset3;
    return 1;
}

int Initialization(int16_t mode, HardwareSetupData setup, DriverCallback initEnd,
                   DriverCallback error)
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    ConfigData oldData;
    ConfigData newData;
    {
        std::unique_lock lock(config.readLock);
        config.SetUpFolders();
        if (config.initialised == 0 && config.NoOfAxis <= 0)
            config.ReadMainSettings();
        config.OpenTraceLog();
    }
    Trace(3, "Initialization from Hardware Setup. Mode: %d  System type: %d", mode,
          setup.SystemType);
    state.pendingEndChecks = 0;
    Control('&', 0);

    int16_t dimension = 100;
    {
        std::lock_guard lock(bridge::MotionMutex());
        if (!POINTS().GetVectorDimension('B', "LDRXB", dimension))
            dimension = 100;
    }
    int written = 0;
    {
        std::unique_lock lock(config.readLock);
        config.FillConfigData(oldData);
        config.FillConfigData(newData);
        ApplyHardwareSetup(newData, setup);
        // A set-up that was not stored whole is taken back: the driver must
        // not start on a mixture of the old and the new hardware.
        if (config.CanWriteHardwareSetup(newData)) {
            written = config.WriteHardwareSetup(newData);
            if (!written)
                config.WriteHardwareSetup(oldData);
        }
    }
    {
        std::lock_guard lock(bridge::MotionMutex());
        POINTS().SetVectorDimension('B', "LDRXB", dimension);
    }
    if (!written) {
        Trace(3, "Hardware setup not written. System type: %d", setup.SystemType);
        state.ReportError(errors::kInvalidParameter, 0);
        return 0;
    }

    if (!initEnd)
        initEnd = state.GetCallback(CallbackSlot::InitEnd);
    if (!error)
        error = state.GetCallback(CallbackSlot::Error);
    const int result = Startup(mode, initEnd, error, config.initialised == 1);
    std::unique_lock lock(config.readLock);
    if (result == 0)
        config.WriteHardwareSetup(oldData);
    else
        config.SetOutputDrivenDevices(newData);
    return result;
}
