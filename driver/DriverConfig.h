#pragma once
// The driver's configuration: its folders, every configuration file read
// into memory, the robot table, the robot and axis parameters, the run state
// shared with the monitor thread, and the ConfigData summary for the host.
#include "driver/ZR700.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace driver {

class INIFile;

// One axis file. Positions and limits in encoder counts.
struct AxisParameters
{
    // [General]
    int16_t AxisType = 0; // bit 0: NoEnc90 counts per 90 units; bit 1: own axis mask
    int32_t ImpactDetect = 0;
    int32_t ExactEpsilon = 0;
    int32_t EncLimit_1 = 0;
    int32_t EncLimit_2 = 0;
    // [Speed]
    int32_t MaxSpeed = 0;
    int32_t MaxAccel = 0;
    int32_t MaxAccel2Stop = 0;
    int32_t Manual_1 = 0;
    int32_t Manual_2 = 0;
    // [Cartesian]
    int32_t NoEnc90 = 0;
    int32_t HorizPos = 0;
    // [Thermic]
    int32_t MaxTorqueStall = 0;
    int32_t CPRMotor = 0;
    int32_t CPRAxis = 0;
    int32_t MaximumTemperature = 0;
    int32_t ForcePC_ThermicProtection = 0;
    double PC_ThermicCharFreeRun = 0;
    double PC_ThermicIntegralGain = 0;
    int32_t PC_ThermicMaxIntegral = 0;
    int32_t CntrlThermicCharFreeRun = 0;
    int32_t CntrlThermicIntegralGain = 0;
    int32_t CntrlThermicMaxIntegral = 0;
    // [Servo]
    int32_t PropGain = 0;
    int32_t DifferGain = 0;
    int32_t IntegralGain = 0;
    int32_t FeedForward = 0;
    int32_t TorqueLimit = 0;    // PWM, 1300..2590
    int32_t ZeroOffsetBias = 0; // includes the robot file's BiasAxis
    int32_t MaxTorqueIntegral = 0;
    int32_t CurrentRestrict = 0; // 0..59
    // [Homing]
    int16_t Type = 0;
    int16_t Velocity = 0;
    int32_t SearchHardHomePrimaryVelocity = 0;
    int32_t AccurateSearchHardHomeVelocity = 0;
    int32_t SearchHomeSwitchPrimaryVelocity = 0;
    int32_t AccurateSearchHomeSwitchVelocity = 0;
    int32_t AccurateSearchIndexPulseVelocity = 0;
    int32_t MaxToleranceIndexPulseEncDist = 0;
    int32_t EncoderCountPerRoundMotor = 0;
    int16_t HomeSwitchState = 0;
    int16_t IndexPulseState = 0;
    int16_t SwitchMask = 0;
    int32_t ImpactCondEnc = 0;
    int32_t ImpactCondTicks = 0;
    int32_t MaxTime = 0;
    int32_t MaxDistance = 0;
    int32_t Offset = 0;
};

// One row of the robot table.
struct RobotTableEntry
{
    int16_t systemType;
    int16_t controllerType; // 100 the Yaskawa controller, others the USB controller
    const char *robotName;
    const char *configFile; // nullptr: the type has none
};

// The row of a system type; nullptr for a code that is not in the table.
const RobotTableEntry *FindRobot(int16_t systemType);

class DriverConfig
{
public:
    DriverConfig();
    ~DriverConfig();
    DriverConfig(const DriverConfig &) = delete;
    DriverConfig &operator=(const DriverConfig &) = delete;

    // --- Configuration files. Callers hold readLock exclusively while reading.
    int SetUpFolders();
    int OpenTraceLog();
    int ReadMainSettings();
    int ReadConfiguration();
    int ReadPeripheralDevices();
    int ReadEndlessDeviceSpeeds();
    static int GetRobotConfigFileName(int16_t systemType, std::string &out);
    int WriteCurrentSystemType();
    int FillConfigData(ConfigData &out);
    int FillPeripheralNames(char names[][16]);
    int16_t GetGroupBAxisCount() const;
    int HasConnectedPeripheralAxis() const;
    int IsAxisConnected(uint8_t axis) const;
    std::string GetModuleFolder() const { return moduleFolder; }
    std::string GetDataFolder() const { return dataFolder; }
    uint8_t GetFailedAxis() const { return failedAxis; }
    // ZR700.INI for the Yaskawa controller, VTLK.INI for every other.
    std::string ControllerIniName() const;

    // --- Robot and axis parameters, each file read from its content as
    // loaded once for the reading (INIFile::Loaded).
    int ReadRobotParameterFile(const INIFile &file);
    int ReadAxisFile(uint8_t axis, const INIFile &file);
    int ReadDefaultEncoderLimits(const INIFile &file);
    int ReadWorkspaceParameters(const INIFile &file);
    int SendAxisParameters(uint8_t axis);
    int SendAllAxisParameters();
    int SendTorqueIntegralLimits(int divisor);
    int SaveAxisEncoder(uint8_t axis, int value);
    int SaveAllAxisEncoders();
    int ClearSavedAxisEncoders();
    int GetSavedAxisEncoder(uint8_t axis);
    int SaveWorkspaceLimits(const int *limit1, const int *limit2);

    // --- Hardware set-up: the INI files a set-up changes. Each gives 1 when
    // every value was written, else 0.
    int WriteHardwareSetup(const ConfigData &data);
    // 0 for a robot type without configuration file or axis layout, or a
    // gripper type that is none of 0, 1, 2: nothing of such a set-up is written.
    int CanWriteHardwareSetup(const ConfigData &data) const;
    int WriteSystemType(int16_t systemType);
    int WriteGripperSetup(int16_t systemType, int16_t gripperType, int16_t gripperOutput,
                          int16_t closedState, int16_t duration, int16_t warningLight);
    int WritePeripheralAxisFiles(int16_t systemType, int16_t firstAxis, int16_t lastAxis,
                                 const char names[][16], int nameCount);
    void SetOutputDrivenDevices(const ConfigData &data);
    std::string RobotParameterFilePath() const { return parameterFolder + RobFile; }

    // --- Monitor thread: started once, stopped and joined by the close operations.
    int StartMonitorThread();
    void StopMonitorThread();
    bool MonitorThreadStarted() const { return monitorStarted.load(); }
    bool MonitorThreadRunning() const { return monitorThread.joinable(); }

    // Held exclusively while the configuration is read again, shared by the
    // monitor thread for its periodic pass, so a pass never sees half a reading.
    // Lock order: readLock first, then bridge::MotionMutex(). A reading of the
    // configuration hands axis parameters to the motion object under both; so
    // nothing that holds the motion lock may take readLock (release it first).
    std::shared_mutex readLock;

    // Folders, each ending with '/'.
    std::string moduleFolder;
    std::string dataFolder;
    int32_t allUsers = 0;
    int32_t incomplete = 1;
    uint8_t failedAxis = 0;
    // Why the last reading refused the files (a value outside its range),
    // naming the file and the key; empty when it did not.
    std::string parameterFault;
    std::string parameterFolder;
    std::string ApplicationLanguage;
    // Atomic: a start-up reads the settings again while the monitor thread of
    // the running driver asks it whether the pendant is in the loop.
    std::atomic<int16_t> controllerType{0};
    int16_t SystemType = 41;
    std::string robotName;
    int32_t ScaleOfSources = 0;
    char WriteAlongCartCoor[2] = {};
    int32_t CharBlank = 0;
    int32_t WordBlank = 0;
    std::string ConfigFile;
    int16_t Monitoring = 0; // [ms] monitor period
    std::string DriverLink;
    int32_t applyHomingOffset = 0;
    std::string Version;
    std::string ParFolder;
    std::string DefaultParFolder;
    std::string CurrentParFolder;
    std::string RobFile;
    int16_t PCPeriod = 0; // [ms]
    double VTLKPeriod = 0;
    int32_t Buffers = 0;
    int32_t ManualBuffers = 0;
    int32_t HomingBuffers = 0;
    int32_t TPBuffers = 0;
    int32_t WarningLightDigOutputNumber = 0;
    std::atomic<int32_t> controllerSimulated{0};
    int16_t NoOfAxis = 0;
    int16_t Gripper = 0;
    int16_t First_B = 0;
    int16_t First_C = 0;
    int16_t NoDoF = 0;
    std::string AxFile[8];
    int32_t Size_A = 0;
    int32_t Size_B = 0;
    int32_t Size_C = 0;
    int32_t AdditIOBox = 0;
    int16_t NoOfDigInp = 0;
    int16_t NoOfDigOut = 0;
    int16_t NoOfAnInp = 0;
    int16_t NoOfAnOut = 0;
    AxisParameters axes[8];
    // Trace-log settings.
    std::string File;
    int16_t Level = 0;
    int32_t Counter = 0;
    int32_t TimeStamp = 0;
    int32_t Show = 0;
    std::atomic<int32_t> monitorStop{0};

    // Robot parameter file.
    int32_t BiasAxis[8] = {};
    double BaseAngle1 = 0, BaseAngle2 = 0, ShoulderAngle1 = 0, ShoulderAngle2 = 0;
    double ElbowAngle1 = 0, ElbowAngle2 = 0, PitchAngle1 = 0, PitchAngle2 = 0;
    double RollAngle1 = 0, RollAngle2 = 0, ToolFlangeAngle1 = 0, ToolFlangeAngle2 = 0;
    double RMin = 0, RMax = 0, ZMin = 0, ZMax = 0, Singularity = 0;
    int16_t HomingAxis[8] = {};
    int32_t PrimaryEncAxis[8] = {};
    int32_t CurrentEncAxis[8] = {};
    int16_t Gearing[8] = {};
    int32_t DefaultEncLimit1[8] = {};
    int32_t DefaultEncLimit2[8] = {};
    int32_t NeutralPosition[8] = {};
    int32_t SpeedAxis[8] = {};
    int32_t OffsetFromLimitSwitch1[8] = {};
    int32_t OffsetFromLimitSwitch2[8] = {};
    int16_t GripperType = 0; // 0 none, 1 pneumatic, 2 servo
    int16_t RangeMM = 0;     // [mm]
    int32_t RangeEnc = 0;    // [encoder counts]
    double GraspKoef = 0;
    int16_t DigOutputNumber = 0;
    int16_t OutStateClosedGripper = 0;
    int16_t Duration = 0; // [100 ms]
    double PneuGripperLength = 0;
    double ServoGripperLength = 0;
    double BaseHeight = 0, Joint1Offset = 0, ShoulderLength = 0, Joint2Offset = 0;
    double ElbowLength = 0, Joint3Offset = 0, RollLength = 0, Joint4Offset = 0;
    double PitchLength = 0;
    double ToolLength = 0;
    int32_t Xminus = 0, Xplus = 0, Yminus = 0, Yplus = 0, Zminus = 0, Zplus = 0;
    int32_t Pminus = 0, Pplus = 0, Rminus = 0, Rplus = 0, YAWminus = 0, YAWplus = 0;
    double AccelA = 0, AccelAccelA = 0, AccelB = 0, AccelAccelB = 0;
    double TotalTimeA = 0, MaxLinearSpeed = 0, MaxJointSpeed = 0;
    int32_t toolOffset[3] = {};

    // Run state, shared with the monitor thread.
    std::atomic<uint8_t> initCommandId{0};
    std::atomic<int16_t> mode{0};
    std::atomic<int32_t> initialised{0};
    std::atomic<int32_t> linkUp{0};
    std::atomic<int32_t> emergencyLatched{0};
    std::vector<std::string> peripheralDevices;
    std::atomic<int32_t> configLoaded{0};
    int32_t SpeedBeltConveyor = 0;
    int32_t SpeedRotaryTable = 0;
    char outputDrivenDevices[17][16] = {};

private:
    std::string ConfigFilePath() const;

    void MonitorLoop();

    std::thread monitorThread;
    std::atomic<bool> monitorStarted{false};
    std::mutex wakeMutex; // wakes the monitor at once when it must stop
    std::condition_variable wake;
};

// The driver's one configuration object.
DriverConfig &CONFIG();

// A configuration record, filled from CONFIG, takes a hardware set-up: the
// robot type, gripper, warning light, device names and the axis counts that
// follow from them.
void ApplyHardwareSetup(ConfigData &data, const HardwareSetupData &setup);

} // namespace driver
