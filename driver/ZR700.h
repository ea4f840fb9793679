#pragma once
// Public interface of the controller driver library: every export and every
// record that crosses between the driver and its host program.
//
// The exports are plain C++ free functions (some are overloaded). Results are
// 1 for done and 0 for refused or failed; the reason of a 0 reaches the error
// callback given to Initialization as an ErrorRecord.
//
// Records that cross the boundary have fixed-width fields and a fixed layout,
// little-endian, checked below. Callback records are owned by the driver and
// valid only during the call: copy what you keep.
//
// Units of the eight-slot axis value arrays: encoder counts; joints in 1/1000
// degree (1/1000 mm for linear axes, mm in the gripper slot); Cartesian X, Y, Z
// in 1/1000 mm followed by the angles in 1/1000 degree.
#include <cstddef>
#include <cstdint>

// Exported from libZR700.so whatever the default visibility of the build.
#define ZR700_API __attribute__((visibility("default")))

// A callback of the driver: one untyped pointer to a record that depends on
// the callback (see the record types below).
using DriverCallback = void (*)(void *record);

// The kind of a Yaskawa controller variable, passed unchanged to the link.
enum YASKAWA_VARIABLE_TYPES : int32_t {
    YASKAWA_BYTE_VARIABLE = 0,
    YASKAWA_INTEGER_VARIABLE = 1,
    YASKAWA_DOUBLE_INTEGER_VARIABLE = 2,
    YASKAWA_ROBOT_POSITION_VARIABLE = 4,
    YASKAWA_BASE_POSITION_VARIABLE = 5
};

#pragma pack(push, 1)

struct HardwareSetupData;

// Robot configuration summary filled by GetConfig. 512 bytes.
struct ConfigData
{
    int16_t mode;        // driver mode: 0 none, 1 on-line, 2 simulation, 3 off-line
    int16_t axisType[8]; // AxisType of axes 1..8
    char version[24];    // configuration version text, zero-terminated
    int16_t systemType;  // robot type code
    int16_t robotAxes;   // arm axes, plus 1 with a gripper axis
    int16_t groupBAxes;  // peripheral axes
    int16_t groupCAxes;  // independent axes
    int16_t sizeA;       // dimension of the group-A position vectors
    int16_t sizeB;
    int16_t sizeC;
    int16_t noOfAxis;    // all configured axes
    int16_t gripperAxis; // 1-based, 0 none
    int16_t digitalInputs;
    int16_t digitalOutputs;
    int16_t analogInputs;
    int16_t analogOutputs;
    int16_t rangeMM;                  // gripper opening range [mm]
    int16_t gripperType;              // 0 none, 1 pneumatic, 2 servo
    int16_t gripperOutput;            // digital output of a pneumatic gripper, from 1
    int16_t outStateClosedGripper;    // output level of the closed gripper
    int16_t gripperDuration;          // pneumatic gripper motion time [100 ms]
    int16_t warningLightOutput;       // digital output of the warning light, 0 none
    int16_t homingAxis[8];            // homing order, 1-based axis numbers, 0 ends
    char peripheralNames[9][16];      // device of each peripheral axis, in axis order
    char outputDrivenDevices[17][16]; // device driven by digital output n

    // Starts all zero, so that no field ever holds stack garbage.
    ConfigData();

    // Axis layout of a robot type: arm axes, gripper axis (0 none) and the
    // first peripheral axis (1-based). 1 for types 71, 92, 100, 141 with
    // gripper type 0, 1 or 2; otherwise 0 and the outputs are left alone.
    static int GetAxisLayout(int16_t systemType, int16_t gripperType, int16_t *armAxes,
                             int16_t *gripperAxis, int16_t *firstPeriphAxis);

    // Builds a hardware set-up from a configuration. Defined by the host's
    // hardware-setup code, not by the driver library.
    static int GetHardwareSetupData(const ConfigData &config, HardwareSetupData &out);
};

// Hardware set-up handed by value to Initialization. 428 bytes.
struct HardwareSetupData
{
    int16_t SystemType;
    int16_t GripperType;     // 0 none, 1 pneumatic, 2 servo
    int16_t DigOutputNumber; // pneumatic gripper output, 0 none
    int16_t OutStateClosedGripper;
    int16_t Duration;                    // [100 ms]
    int16_t WarningLightDigOutputNumber; // 0 none
    char peripheralNames[9][16];         // the first eight are used; "NOC" = not connected
    char outputDrivenDevices[17][16];

    HardwareSetupData(); // all zero
};

// Argument of the error callback. 397 bytes.
struct ErrorRecord
{
    int32_t code;
    uint8_t axis;  // 0 when the report concerns no axis
    int32_t value; // code 65: the controller's alarm number
    int32_t value2;
    char text[384]; // zero-terminated
};

// Image of 32 digital inputs or outputs. 8 bytes.
struct DigitalIORecord
{
    uint32_t states;  // bit n: input or output n is on
    uint32_t changes; // bit n: changed since the last report
};

// Image of the analog inputs (0..3) or outputs (0..1). 32 bytes.
struct AnalogIORecord
{
    int32_t values[4];
    int32_t changed[4];
};

// Start of a robot-group move. 17 bytes.
struct MotionStartRecord
{
    char group; // 'A'
    double speed;
    double time; // [s]
};

// Homing progress. 5 bytes.
struct HomingProgressRecord
{
    uint8_t marker; // 255 started, 1..8 axis homed next, 64 finished
    int32_t value;
};

// A peripheral device in endless motion. 12 bytes.
struct EndlessMotionRecord
{
    int32_t speed;
    int32_t deviceKind; // 2 belt conveyor, 1 rotary table
    int32_t deviceNumber;
};

// Result of a workspace determination. Encoder values in counts, joint values
// in 1/1000 degree. 581 bytes.
struct WorkspaceRecord
{
    uint8_t group;
    int32_t axisCount;
    int32_t defaultLimit2[8];
    int32_t defaultLimit1[8];
    int32_t defaultRange[8];
    int32_t limit2[8];
    int32_t limit1[8];
    int32_t range[8];
    int32_t foundLimit2[8];
    int32_t foundLimit1[8];
    int32_t foundSum[8];
    int32_t defaultJoints2[8];
    int32_t defaultJoints1[8];
    int32_t defaultJointRange[8];
    int32_t joints2[8];
    int32_t joints1[8];
    int32_t jointRange[8];
    int32_t foundJoints2[8];
    int32_t foundJoints1[8];
    int32_t foundJointRange[8];
};

#pragma pack(pop)

// One character of a Write text. Natural alignment: 2 bytes of padding follow
// templateFile. 504 bytes.
struct WriteStruct
{
    char character;            // ' ' is a word gap and uses no other field
    char templateFile[257];    // points file of the character's templates
    int32_t count;             // points of the character, at most 30
    int32_t templatePoint[30]; // -1 none
    int32_t targetPoint[30];
};

static_assert(sizeof(ConfigData) == 512);
static_assert(offsetof(ConfigData, version) == 18);
static_assert(offsetof(ConfigData, systemType) == 42);
static_assert(offsetof(ConfigData, noOfAxis) == 56);
static_assert(offsetof(ConfigData, rangeMM) == 68);
static_assert(offsetof(ConfigData, warningLightOutput) == 78);
static_assert(offsetof(ConfigData, homingAxis) == 80);
static_assert(offsetof(ConfigData, peripheralNames) == 96);
static_assert(offsetof(ConfigData, outputDrivenDevices) == 240);
static_assert(sizeof(HardwareSetupData) == 428);
static_assert(offsetof(HardwareSetupData, peripheralNames) == 12);
static_assert(offsetof(HardwareSetupData, outputDrivenDevices) == 156);
static_assert(sizeof(ErrorRecord) == 397);
static_assert(offsetof(ErrorRecord, text) == 13);
static_assert(sizeof(DigitalIORecord) == 8);
static_assert(sizeof(AnalogIORecord) == 32);
static_assert(sizeof(MotionStartRecord) == 17);
static_assert(sizeof(HomingProgressRecord) == 5);
static_assert(sizeof(EndlessMotionRecord) == 12);
static_assert(sizeof(WorkspaceRecord) == 581);
static_assert(offsetof(WorkspaceRecord, foundJointRange) == 549);
static_assert(sizeof(WriteStruct) == 504);
static_assert(offsetof(WriteStruct, count) == 260);

// --- Set-up, modes and shut-down -------------------------------------------

// The form the host uses: a systemType other than 0 selects that robot first.
ZR700_API int Initialization(int16_t mode, int16_t systemType, DriverCallback initEnd,
                             DriverCallback error);
// The start-up itself. mode: 0 automatic, 1 on-line, 2 simulation, 3 off-line.
ZR700_API int Initialization(int16_t mode, DriverCallback initEnd, DriverCallback error);
// Writes a hardware set-up into the configuration, then starts up.
ZR700_API int Initialization(int16_t mode, HardwareSetupData setup, DriverCallback initEnd,
                             DriverCallback error);
// Called while an on-line start waits for the controller (through its pumps):
// the start gives up at once and reports nothing, for the program is about
// to close. Does nothing when no such start is under way.
ZR700_API void EndControllerStart();
// Both close operations stop the monitor thread and wait for it to end.
ZR700_API void CloseControllerConnection();
ZR700_API void CloseVTLK();
ZR700_API int GetConfig(ConfigData &out);
ZR700_API int SetConfig(ConfigData data, DriverCallback callback);
ZR700_API int16_t GetMode();
// Copies the index-th (from 1) peripheral device name into name, cut to size
// bytes including the terminator.
ZR700_API int EnumPeriph(int16_t index, int16_t systemType, char *name, uint32_t size);
ZR700_API int IsOnLineOk();
ZR700_API int IsEmergency();
ZR700_API int IsTeachMode();
ZR700_API int GetVersion(uint32_t *out);
ZR700_API int GetUSBDeviceNumber(int32_t *out);
// The USB controller's device link name, cut to size bytes with terminator.
ZR700_API int GetDeviceLinkName(char *out, uint32_t size);
ZR700_API int WaitVTLKCommunication();
ZR700_API int GetMotionStatus(uint8_t group, int32_t *status);
ZR700_API void USBDeviceArrival();
ZR700_API void USBDeviceRemoved();
ZR700_API void USBDeviceQueryRemove();
// Pumps the host's pending events once; F9 becomes a queued Stop command.
ZR700_API int MyPumpMessages();
ZR700_API int SetCommandNotifHandler(DriverCallback callback);
ZR700_API int CloseCommandNotifHandler();

// --- Parameters and hardware set-up ----------------------------------------

ZR700_API int SetParameter(const char *name, uint8_t axis, double value);
ZR700_API int SetParameterFolder(const char *folder);
// out must hold 260 bytes.
ZR700_API int GetParameterFolder(char *out);
// A value typed for key in [section] of the robot file (axisFile 0) or an
// axis file (1): 0 when the key has no range, 1 a whole number, 2 a decimal.
ZR700_API int GetParameterKind(uint8_t axisFile, const char *section, const char *key);
// 1 when text is within the key's range, or it has none; else 0 and the
// range ("low to high") in range, which must hold 96 bytes.
ZR700_API int CheckParameterRange(uint8_t axisFile, const char *section, const char *key,
                                  const char *text, char *range);
ZR700_API int SetToolOffset(int32_t offset1, int32_t offset2, int32_t offset3);

// --- Watches and callbacks -------------------------------------------------

ZR700_API int ShowEnco(DriverCallback callback);
ZR700_API int CloseEnco();
ZR700_API int ShowXYZ(DriverCallback callback);
ZR700_API int CloseXYZ();
ZR700_API int ShowJoint(DriverCallback callback);
ZR700_API int CloseJoint();
ZR700_API int WatchJoint(DriverCallback callback);
ZR700_API int CloseWatchJoint();
ZR700_API int ShowPositErr(DriverCallback callback);
ZR700_API int ClosePositErr();
ZR700_API int ShowHomeSwitches(DriverCallback callback);
ZR700_API int CloseHomeSwitches();
ZR700_API int ShowIndexPulses(DriverCallback callback);
ZR700_API int CloseIndexPulses();
ZR700_API int ShowTorque(uint8_t axis, DriverCallback callback);
ZR700_API int CloseTorque();
ZR700_API int WatchDigitalInp(DriverCallback callback);
ZR700_API int CloseWatchDigitalInp();
ZR700_API int WatchDigitalOut(DriverCallback callback);
ZR700_API int CloseWatchDigitalOut();
ZR700_API int WatchAnalogInp(DriverCallback callback);
ZR700_API int CloseWatchAnalogInp();
ZR700_API int WatchAnalogOut(DriverCallback callback);
ZR700_API int CloseWatchAnalogOut();
ZR700_API int WatchEndlessMotionPeriph(DriverCallback callback);
ZR700_API int CloseWatchEndlessMotionPeriph();
// Returns the end-of-motion callback that was set before.
ZR700_API DriverCallback WatchMotion(DriverCallback motionEnd, DriverCallback motionStart);
ZR700_API int WatchHoming(DriverCallback callback);
ZR700_API int WatchControl(DriverCallback callback);
ZR700_API int CloseWatchControl();
ZR700_API int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8], int32_t (*pose)[8]);

// --- Inputs and outputs ----------------------------------------------------

ZR700_API int GetDigitalInputs(uint32_t *mask);
ZR700_API int GetDigitalOutputs(uint32_t *mask);
ZR700_API int SetDigitalOutput(int16_t output, int32_t on, int32_t immediate);
ZR700_API int ForceStatusDigitalInput(int16_t input, int32_t forced);
ZR700_API int GetForceStatusDigitalInput(uint32_t *mask);
ZR700_API int ForceDigitalInput(int16_t input, int32_t on);
ZR700_API int SimulClearDigIO(int32_t inputs, int32_t outputs);
ZR700_API int SetDigitalInputInterruptAvailability(int16_t input, int32_t enable);
ZR700_API int DigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus);
ZR700_API int CeaseDigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus);
ZR700_API int GetAnalogInput(int16_t input, uint32_t *value);
ZR700_API int SetAnalogOutput(int16_t output, uint32_t value);
ZR700_API int ForceStatusAnalogInput(int16_t input, int32_t forced);
ZR700_API int GetForceStatusAnalogInput(uint32_t *mask);
ZR700_API int ForceAnalogInput(int16_t input, uint32_t value);

// --- Control and stop ------------------------------------------------------

// group: '&' all, 'A' robot, 'B' peripherals, 'C' independent, 'G' gripper,
// or an axis 0..7.
ZR700_API int Control(uint8_t group, int32_t turn);
ZR700_API int Stop(uint8_t group, bool imageOnly);

// --- Motion ----------------------------------------------------------------

ZR700_API int Speed(uint8_t group, int32_t percent);
ZR700_API int Time(uint8_t group, int32_t milliseconds);
ZR700_API int SpeedLin(uint8_t group, int32_t millimetresPerSecond);
// vectorB may be null (no second group).
ZR700_API int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB);
ZR700_API int MoveLinear(const char *vector, int16_t point, const char *vectorB, int16_t pointB);
ZR700_API int MoveCircularVect(const char *vector, int16_t via, int16_t target, const char *vectorB,
                               int16_t pointB);
ZR700_API int EnterManual(int16_t type);
ZR700_API int MoveManual(uint8_t axis, int32_t velocity);
ZR700_API int CloseManual();
ZR700_API int Velocity(uint8_t axis, int16_t percent);
ZR700_API int MoveTorque(const int32_t *pwm, int16_t count);
ZR700_API int MoveTorque(uint8_t axis, int32_t pwm);

// --- Simulated robot -------------------------------------------------------

ZR700_API int SetJoint(int32_t (*joints)[8]);
ZR700_API int Impact(int32_t (*joints)[8]);
// The simulated cell's say on each next set-point of the robot, before the
// robot takes it: joints as the joint watch gives them; 0 refuses the step,
// and the motion stops where it stands with a collision (302). Called on the
// monitor thread while the driver holds its motion lock: the guard must not
// call the driver. nullptr: no guard.
using SetPointGuard = int (*)(const int32_t (*joints)[8]);
ZR700_API void SetSimulatedCellGuard(SetPointGuard guard);

// --- Gripper ---------------------------------------------------------------

ZR700_API int OpenGripper();
ZR700_API int CloseGripper();
ZR700_API int JawMetric(int16_t millimetres);
ZR700_API int SetJawMetric(int16_t millimetres);
ZR700_API int GetJaw(int16_t *percent, int16_t *millimetres);

// --- Homing and workspace --------------------------------------------------

ZR700_API int Home(uint8_t group, DriverCallback progress);
ZR700_API int SetHome(uint8_t group);
ZR700_API int GetHomingFlag(uint8_t &flags);
ZR700_API int SetHomingFlag(uint8_t flags);
ZR700_API int SearchHomeSwitchAndIndexPulse(int16_t axis, int32_t velocity, int32_t &switchPos,
                                            int32_t &indexPos, int32_t switchState,
                                            int32_t indexState, int32_t united);
ZR700_API int DetermineWorkspace(uint8_t group, DriverCallback callback);
ZR700_API int SaveWorkspaceLimitsParameters(uint8_t which);

// --- Points and vectors ----------------------------------------------------

ZR700_API int DefineVector(uint8_t group, const char *vector, int16_t dimension);
ZR700_API int AttachPosit(uint8_t group, const char *vector);
ZR700_API int DeletePoint(const char *vector, int16_t point);
ZR700_API int IsPointExist(const char *vector, int16_t point);
ZR700_API int IsTheBasePosition(const char *vector, int16_t point, int32_t &isBase,
                                int16_t &refPoint);
ZR700_API int GetNextPoint(const char *vector, int16_t point, int16_t *next);
ZR700_API int RenameVector(const char *oldName, const char *newName);
ZR700_API int SetEncoders(const char *vector, int16_t point, const int32_t *values, int16_t count,
                          int32_t type);
ZR700_API int SetJoints(const char *vector, int16_t point, const int32_t *values, int16_t count,
                        int32_t type);
ZR700_API int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count,
                    int32_t type);
ZR700_API int Here(const char *vector, int16_t point, int32_t type);
ZR700_API int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8],
                           int32_t (*joints)[8], int32_t (*xyz)[8], int32_t *info);
ZR700_API int SavePoints(const char *file);
ZR700_API int AddPoints(const char *file);
// The points that the last AddPoints read but had no place for (past the
// dimension of their vector, or outside any vector): their line numbers in
// the file, from 1. Copies at most size of them and gives how many there are.
ZR700_API int32_t GetPointsNotLoaded(int32_t *lines, int32_t size);
// Why the last AddPoints refused its file: the reason in words (empty when
// it read the file, or found no file to read), cut to size bytes with the
// terminator; gives the line (from 1) it stopped at, 0 when the reason is
// not one line's.
ZR700_API int32_t GetPointsRefusal(char *reason, uint32_t size);
// Peripheral-device names of a points file, or of the loaded points when file
// is null. Each name buffer holds 16 bytes; names holds nine of them.
ZR700_API int GetPointsPeriphID(char *name1, char *name2, const char *file);
ZR700_API int GetPointsPeriphID(char (*names)[16], int32_t &count, const char *file);
ZR700_API void ClearPointsAttributes();
// Builds the points of a Write text (count characters) into a group-A vector.
ZR700_API int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count,
                                 const char *vector, int16_t dimension);

// --- Teach pendant ---------------------------------------------------------

// The pendant's key byte and its description, cut to size bytes with the
// terminator (a description has at most 80 characters).
ZR700_API int GetTPInfo(uint8_t &code, char *text, uint32_t size);

// --- Yaskawa controller ----------------------------------------------------

ZR700_API int YaskawaControllerStartJob(const char *job, bool notify);
// Requests still queued for the controller: after a Stop, the end of its
// hold and the manager job's start. 0 off-line.
ZR700_API int YaskawaControllerQueued();
ZR700_API int YaskawaControllerWaitJob(int16_t time);
ZR700_API int YaskawaControllerCopyVariable(YASKAWA_VARIABLE_TYPES type, int16_t source,
                                            int16_t destination);
// values: 15 doubles are copied.
ZR700_API int YaskawaControllerSetYaskawaControllerVariable(YASKAWA_VARIABLE_TYPES type,
                                                            int16_t number, const double *values,
                                                            bool notify);
ZR700_API int YaskawaControllerGetYaskawaControllerVariable(YASKAWA_VARIABLE_TYPES type,
                                                            int16_t number, double *values);
ZR700_API int YaskawaControllerPutPosition(const char *vector, int16_t point);
