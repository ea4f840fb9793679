// The files a hardware set-up changes before the driver starts on them: the
// robot type in KSTR.INI and the controller INI, the axis layout, gripper and
// warning light in the robot configuration file, the gripper of the default
// parameter set and the device file of each peripheral axis.
#include "driver/DriverConfig.h"

#include "driver/INIFile.h"
#include "platform/files/PathHelper.h"

#include <cstring>
#include <string>

namespace driver {
namespace {

std::string Numbered(const char *prefix, int n) { return prefix + std::to_string(n); }

// A 16-byte name field as text, whether or not it is terminated.
std::string NameField(const char *field) { return std::string(field, strnlen(field, 16)); }

// The robot configuration file of a system type in the data folder; empty
// when the type has none.
std::string RobotConfigPath(const std::string &dataFolder, int16_t systemType)
{
    std::string file;
    if (!DriverConfig::GetRobotConfigFileName(systemType, file))
        return {};
    return dataFolder + paths::Native(file);
}

} // namespace

void ApplyHardwareSetup(ConfigData &data, const HardwareSetupData &setup)
{
    data.systemType = setup.SystemType;
    data.gripperType = setup.GripperType;
    data.gripperOutput = setup.DigOutputNumber;
    data.outStateClosedGripper = setup.OutStateClosedGripper;
    data.gripperDuration = setup.Duration;
    data.warningLightOutput = setup.WarningLightDigOutputNumber;
    std::memcpy(data.peripheralNames, setup.peripheralNames, 8 * 16);
    std::memcpy(data.outputDrivenDevices, setup.outputDrivenDevices,
                sizeof(data.outputDrivenDevices));
    const int16_t robotAxes = setup.SystemType == 92 ? 5 : setup.SystemType == 141 ? 4 : 6;
    data.gripperAxis =
        setup.GripperType != 0 && setup.GripperType != 1 ? int16_t(robotAxes + 1) : int16_t(0);
    data.robotAxes = int16_t(robotAxes + (data.gripperAxis > 0 ? 1 : 0));
    data.groupCAxes = 0;
    data.groupBAxes = int16_t(data.noOfAxis - data.robotAxes);
}

int DriverConfig::CanWriteHardwareSetup(const ConfigData &data) const
{
    std::string file;
    return GetRobotConfigFileName(data.systemType, file)
                   && ConfigData::GetAxisLayout(data.systemType, data.gripperType, nullptr, nullptr,
                                                nullptr)
               ? 1
               : 0;
}

int DriverConfig::WriteHardwareSetup(const ConfigData &data)
{
    if (!CanWriteHardwareSetup(data))
        return 0;
    if (!WriteSystemType(data.systemType))
        return 0;
    if (!WriteGripperSetup(data.systemType, data.gripperType, data.gripperOutput,
                           data.outStateClosedGripper, data.gripperDuration,
                           data.warningLightOutput))
        return 0;
    return WritePeripheralAxisFiles(data.systemType, int16_t(data.robotAxes + 1), data.noOfAxis,
                                    data.peripheralNames, 9);
}

int DriverConfig::WriteSystemType(int16_t systemType)
{
    // Every condition is checked before the first write, so a refused type
    // leaves both files as they were.
    const RobotTableEntry *robot = FindRobot(systemType);
    std::string file;
    if (!robot || !GetRobotConfigFileName(systemType, file))
        return 0;
    INIFile general("KSTR.INI", "General", dataFolder.c_str(), nullptr);
    if (!general.IsValid())
        return 0;
    // The controller INI of the new type: the start-up takes the type's
    // configuration file from there, not from the INI of the type before.
    const char *controllerIni = robot->controllerType == 100 ? "ZR700.INI" : "VTLK.INI";
    INIFile controller(controllerIni, "General", dataFolder.c_str(), nullptr);
    if (!controller.IsValid())
        return 0;
    return general.WriteINIFileInt("SystemType", systemType)
                   && controller.WriteINIFileString("ConfigFile", file.c_str())
               ? 1
               : 0;
}

int DriverConfig::WriteGripperSetup(int16_t systemType, int16_t gripperType, int16_t gripperOutput,
                                    int16_t closedState, int16_t duration, int16_t warningLight)
{
    const std::string path = RobotConfigPath(dataFolder, systemType);
    if (path.empty())
        return 0;
    int16_t noDoF = 0, gripper = 0, firstB = 0;
    ConfigData::GetAxisLayout(systemType, gripperType, &noDoF, &gripper, &firstB);
    int16_t servoGripper = 0;
    ConfigData::GetAxisLayout(systemType, 2, nullptr, &servoGripper, nullptr);
    if (noDoF == 0 || servoGripper == 0)
        return 0;

    int written = 1;
    INIFile general(path.c_str(), "General", "", nullptr);
    written &= general.WriteINIFileInt("WarningLightDigOutputNumber", warningLight);
    INIFile axisConfig(path.c_str(), "AxisConfig", "", nullptr);
    written &= axisConfig.WriteINIFileInt("NoDoF", noDoF);
    written &= axisConfig.WriteINIFileInt("Gripper", gripper);
    written &= axisConfig.WriteINIFileInt("First_B", firstB);
    written &= axisConfig.WriteINIFileInt("First_C", -1);
    if (gripperType == 2) {
        INIFile defaults(path.c_str(), "DefaultAxisConfig", "", nullptr);
        const std::string key = Numbered("AxFile_", gripper);
        const std::string axisFile = defaults.GetINIFileString(key.c_str(), "Err", 259);
        written &= axisConfig.WriteINIFileString(key.c_str(), axisFile.c_str());
    }
    if (!written)
        return 0;

    INIFile robot(path.c_str(), "General", "", nullptr);
    const std::string parFolder = robot.GetINIFileString("ParFolder", "", 260);
    const std::string defaultFolder = robot.GetINIFileString("DefaultParFolder", "", 260);
    const std::string robFile = robot.GetINIFileString("RobFile", "", 260);
    const std::string parameters = dataFolder + paths::AddSlash(paths::Native(parFolder))
                                   + paths::AddSlash(paths::Native(defaultFolder))
                                   + paths::Native(robFile);
    INIFile homing(parameters.c_str(), "HomingSeq", "", nullptr);
    if (!homing.IsValid())
        return 0;
    const int16_t homingEntry = gripperType == 2 ? servoGripper : int16_t(0);
    written &= homing.WriteINIFileInt(Numbered("HomingAxis_", servoGripper).c_str(), homingEntry);
    HomingAxis[servoGripper - 1] = homingEntry;

    INIFile gripperSection(parameters.c_str(), "Gripper", "", nullptr);
    if (gripperSection.IsValid()) {
        written &= gripperSection.WriteINIFileInt("GripperType", gripperType);
        if (gripperType == 0 || gripperType == 1) {
            written &= gripperSection.WriteINIFileInt("OutStateClosedGripper", closedState);
            written &= gripperSection.WriteINIFileInt("Duration", duration);
        }
        written &= gripperSection.WriteINIFileInt("DigOutputNumber", gripperOutput);
    }
    return written ? 1 : 0;
}

int DriverConfig::WritePeripheralAxisFiles(int16_t systemType, int16_t firstAxis, int16_t lastAxis,
                                           const char names[][16], int nameCount)
{
    // The axis keys go up to AxFile_8 and the names are counted: a range
    // beyond either is refused, never read past.
    if (firstAxis <= 0 || lastAxis < firstAxis || lastAxis > 8 || lastAxis - firstAxis >= nameCount)
        return 0;
    const std::string path = RobotConfigPath(dataFolder, systemType);
    if (path.empty())
        return 0;
    INIFile axisConfig(path.c_str(), "AxisConfig", "", nullptr);
    if (!axisConfig.IsValid())
        return 1;
    int written = 1;
    for (int i = 0; i <= lastAxis - firstAxis; ++i) {
        const std::string file = NameField(names[i]) + ".INI";
        written &=
            axisConfig.WriteINIFileString(Numbered("AxFile_", firstAxis + i).c_str(), file.c_str());
    }
    return written ? 1 : 0;
}

void DriverConfig::SetOutputDrivenDevices(const ConfigData &data)
{
    std::memcpy(outputDrivenDevices, data.outputDrivenDevices, sizeof(outputDrivenDevices));
    // Each name ends within its field, whatever the caller handed in.
    for (auto &name : outputDrivenDevices)
        name[15] = '\0';
}

} // namespace driver
