// Exports whose work belongs to parts of the driver that are not built yet.
// Each refuses with 0 and leaves a trace line, so a host that calls one sees
// a plain failure instead of a missing symbol. Replace them here as the parts
// arrive.
#include "driver/ZR700.h"
#include "driver/PendingSupport.h"

using driver::NotAvailable;

int Initialization(int16_t mode, HardwareSetupData setup, DriverCallback initEnd,
                   DriverCallback error)
{
    return NotAvailable("Initialization");
}

int SetParameter(const char *name, uint8_t axis, double value)
{
    return NotAvailable("SetParameter");
}

int SetParameterFolder(const char *folder)
{
    return NotAvailable("SetParameterFolder");
}

int GetParameterFolder(char *out)
{
    return NotAvailable("GetParameterFolder");
}

int SetToolOffset(int32_t offset1, int32_t offset2, int32_t offset3)
{
    return NotAvailable("SetToolOffset");
}

int ShowEnco(DriverCallback callback)
{
    return NotAvailable("ShowEnco");
}

int CloseEnco()
{
    return NotAvailable("CloseEnco");
}

int ShowXYZ(DriverCallback callback)
{
    return NotAvailable("ShowXYZ");
}

int CloseXYZ()
{
    return NotAvailable("CloseXYZ");
}

int ShowJoint(DriverCallback callback)
{
    return NotAvailable("ShowJoint");
}

int CloseJoint()
{
    return NotAvailable("CloseJoint");
}

int WatchJoint(DriverCallback callback)
{
    return NotAvailable("WatchJoint");
}

int CloseWatchJoint()
{
    return NotAvailable("CloseWatchJoint");
}

int ShowPositErr(DriverCallback callback)
{
    return NotAvailable("ShowPositErr");
}

int ClosePositErr()
{
    return NotAvailable("ClosePositErr");
}

int ShowHomeSwitches(DriverCallback callback)
{
    return NotAvailable("ShowHomeSwitches");
}

int CloseHomeSwitches()
{
    return NotAvailable("CloseHomeSwitches");
}

int ShowIndexPulses(DriverCallback callback)
{
    return NotAvailable("ShowIndexPulses");
}

int CloseIndexPulses()
{
    return NotAvailable("CloseIndexPulses");
}

int ShowTorque(uint8_t axis, DriverCallback callback)
{
    return NotAvailable("ShowTorque");
}

int CloseTorque()
{
    return NotAvailable("CloseTorque");
}

int WatchDigitalInp(DriverCallback callback)
{
    return NotAvailable("WatchDigitalInp");
}

int CloseWatchDigitalInp()
{
    return NotAvailable("CloseWatchDigitalInp");
}

int WatchDigitalOut(DriverCallback callback)
{
    return NotAvailable("WatchDigitalOut");
}

int CloseWatchDigitalOut()
{
    return NotAvailable("CloseWatchDigitalOut");
}

int WatchAnalogInp(DriverCallback callback)
{
    return NotAvailable("WatchAnalogInp");
}

int CloseWatchAnalogInp()
{
    return NotAvailable("CloseWatchAnalogInp");
}

int WatchAnalogOut(DriverCallback callback)
{
    return NotAvailable("WatchAnalogOut");
}

int CloseWatchAnalogOut()
{
    return NotAvailable("CloseWatchAnalogOut");
}

int WatchEndlessMotionPeriph(DriverCallback callback)
{
    return NotAvailable("WatchEndlessMotionPeriph");
}

int CloseWatchEndlessMotionPeriph()
{
    return NotAvailable("CloseWatchEndlessMotionPeriph");
}

DriverCallback WatchMotion(DriverCallback motionEnd, DriverCallback motionStart)
{
    NotAvailable("WatchMotion");
    return nullptr;
}

int WatchHoming(DriverCallback callback)
{
    return NotAvailable("WatchHoming");
}

int WatchControl(DriverCallback callback)
{
    return NotAvailable("WatchControl");
}

int CloseWatchControl()
{
    return NotAvailable("CloseWatchControl");
}

int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8], int32_t (*pose)[8])
{
    return NotAvailable("GetCurrentPosition");
}

int GetDigitalInputs(uint32_t *mask)
{
    return NotAvailable("GetDigitalInputs");
}

int GetDigitalOutputs(uint32_t *mask)
{
    return NotAvailable("GetDigitalOutputs");
}

int SetDigitalOutput(int16_t output, int32_t on, int32_t immediate)
{
    return NotAvailable("SetDigitalOutput");
}

int ForceStatusDigitalInput(int16_t input, int32_t forced)
{
    return NotAvailable("ForceStatusDigitalInput");
}

int GetForceStatusDigitalInput(uint32_t *mask)
{
    return NotAvailable("GetForceStatusDigitalInput");
}

int ForceDigitalInput(int16_t input, int32_t on)
{
    return NotAvailable("ForceDigitalInput");
}

int SimulClearDigIO(int32_t inputs, int32_t outputs)
{
    return NotAvailable("SimulClearDigIO");
}

int SetDigitalInputInterruptAvailability(int16_t input, int32_t enable)
{
    return NotAvailable("SetDigitalInputInterruptAvailability");
}

int DigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus)
{
    return NotAvailable("DigitalInputInterruptMotionStopover");
}

int CeaseDigitalInputInterruptMotionStopover(int16_t input, int32_t changeStatus)
{
    return NotAvailable("CeaseDigitalInputInterruptMotionStopover");
}

int GetAnalogInput(int16_t input, uint32_t *value)
{
    return NotAvailable("GetAnalogInput");
}

int SetAnalogOutput(int16_t output, uint32_t value)
{
    return NotAvailable("SetAnalogOutput");
}

int ForceStatusAnalogInput(int16_t input, int32_t forced)
{
    return NotAvailable("ForceStatusAnalogInput");
}

int GetForceStatusAnalogInput(uint32_t *mask)
{
    return NotAvailable("GetForceStatusAnalogInput");
}

int ForceAnalogInput(int16_t input, uint32_t value)
{
    return NotAvailable("ForceAnalogInput");
}

int Control(uint8_t group, int32_t turn)
{
    return NotAvailable("Control");
}

int Stop(uint8_t group, bool imageOnly)
{
    return NotAvailable("Stop");
}

int Speed(uint8_t group, int32_t percent)
{
    return NotAvailable("Speed");
}

int Time(uint8_t group, int32_t milliseconds)
{
    return NotAvailable("Time");
}

int SpeedLin(uint8_t group, int32_t millimetresPerSecond)
{
    return NotAvailable("SpeedLin");
}

int MoveJoint(const char *vector, int16_t point, const char *vectorB, int16_t pointB)
{
    return NotAvailable("MoveJoint");
}

int MoveLinear(const char *vector, int16_t point, const char *vectorB, int16_t pointB)
{
    return NotAvailable("MoveLinear");
}

int MoveCircularVect(const char *vector, int16_t via, int16_t target, const char *vectorB,
                     int16_t pointB)
{
    return NotAvailable("MoveCircularVect");
}

int EnterManual(int16_t type)
{
    return NotAvailable("EnterManual");
}

int MoveManual(uint8_t axis, int32_t velocity)
{
    return NotAvailable("MoveManual");
}

int CloseManual()
{
    return NotAvailable("CloseManual");
}

int Velocity(uint8_t axis, int16_t percent)
{
    return NotAvailable("Velocity");
}

int MoveTorque(const int32_t *pwm, int16_t count)
{
    return NotAvailable("MoveTorque");
}

int MoveTorque(uint8_t axis, int32_t pwm)
{
    return NotAvailable("MoveTorque");
}

int OpenGripper()
{
    return NotAvailable("OpenGripper");
}

int CloseGripper()
{
    return NotAvailable("CloseGripper");
}

int JawMetric(int16_t millimetres)
{
    return NotAvailable("JawMetric");
}

int SetJawMetric(int16_t millimetres)
{
    return NotAvailable("SetJawMetric");
}

int GetJaw(int16_t *percent, int16_t *millimetres)
{
    return NotAvailable("GetJaw");
}

int Home(uint8_t group, DriverCallback progress)
{
    return NotAvailable("Home");
}

int SetHome(uint8_t group)
{
    return NotAvailable("SetHome");
}

int GetHomingFlag(uint8_t &flags)
{
    return NotAvailable("GetHomingFlag");
}

int SetHomingFlag(uint8_t flags)
{
    return NotAvailable("SetHomingFlag");
}

int SearchHomeSwitchAndIndexPulse(int16_t axis, int32_t velocity, int32_t &switchPos,
                                  int32_t &indexPos, int32_t switchState, int32_t indexState,
                                  int32_t united)
{
    return NotAvailable("SearchHomeSwitchAndIndexPulse");
}

int DetermineWorkspace(uint8_t group, DriverCallback callback)
{
    return NotAvailable("DetermineWorkspace");
}

int SaveWorkspaceLimitsParameters(uint8_t which)
{
    return NotAvailable("SaveWorkspaceLimitsParameters");
}

int DefineVector(uint8_t group, const char *vector, int16_t dimension)
{
    return NotAvailable("DefineVector");
}

int AttachPosit(uint8_t group, const char *vector)
{
    return NotAvailable("AttachPosit");
}

int DeletePoint(const char *vector, int16_t point)
{
    return NotAvailable("DeletePoint");
}

int IsPointExist(const char *vector, int16_t point)
{
    return NotAvailable("IsPointExist");
}

int IsTheBasePosition(const char *vector, int16_t point, int32_t &isBase, int16_t &refPoint)
{
    return NotAvailable("IsTheBasePosition");
}

int GetNextPoint(const char *vector, int16_t point, int16_t *next)
{
    return NotAvailable("GetNextPoint");
}

int RenameVector(const char *oldName, const char *newName)
{
    return NotAvailable("RenameVector");
}

int SetEncoders(const char *vector, int16_t point, const int32_t *values, int16_t count,
                int32_t type)
{
    return NotAvailable("SetEncoders");
}

int SetJoints(const char *vector, int16_t point, const int32_t *values, int16_t count,
              int32_t type)
{
    return NotAvailable("SetJoints");
}

int Teach(const char *vector, int16_t point, const int32_t *xyz, int16_t count, int32_t type)
{
    return NotAvailable("Teach");
}

int Here(const char *vector, int16_t point, int32_t type)
{
    return NotAvailable("Here");
}

int GetPointInfo(const char *vector, int16_t point, int32_t (*encoders)[8], int32_t (*joints)[8],
                 int32_t (*xyz)[8], int32_t *info)
{
    return NotAvailable("GetPointInfo");
}

int SavePoints(const char *file)
{
    return NotAvailable("SavePoints");
}

int AddPoints(const char *file)
{
    return NotAvailable("AddPoints");
}

int GetPointsPeriphID(char *name1, char *name2, const char *file)
{
    return NotAvailable("GetPointsPeriphID");
}

int GetPointsPeriphID(char (*names)[16], int32_t &count, const char *file)
{
    return NotAvailable("GetPointsPeriphID");
}

void ClearPointsAttributes()
{
    NotAvailable("ClearPointsAttributes");
}

int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count, const char *vector,
                       int16_t dimension)
{
    return NotAvailable("BuildPositForWrite");
}

int GetTPInfo(uint8_t &code, char *text)
{
    return NotAvailable("GetTPInfo");
}

int YaskawaControllerStartJob(const char *job, bool notify)
{
    return NotAvailable("YaskawaControllerStartJob");
}

int YaskawaControllerWaitJob(int16_t time)
{
    return NotAvailable("YaskawaControllerWaitJob");
}

int YaskawaControllerCopyVariable(YASKAWA_VARIABLE_TYPES type, int16_t source, int16_t destination)
{
    return NotAvailable("YaskawaControllerCopyVariable");
}

int YaskawaControllerSetYaskawaControllerVariable(YASKAWA_VARIABLE_TYPES type, int16_t number,
                                                  const double *values, bool notify)
{
    return NotAvailable("YaskawaControllerSetYaskawaControllerVariable");
}

int YaskawaControllerGetYaskawaControllerVariable(YASKAWA_VARIABLE_TYPES type, int16_t number,
                                                  double *values)
{
    return NotAvailable("YaskawaControllerGetYaskawaControllerVariable");
}

int YaskawaControllerPutPosition(const char *vector, int16_t point)
{
    return NotAvailable("YaskawaControllerPutPosition");
}
