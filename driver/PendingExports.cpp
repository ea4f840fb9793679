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

int SetParameterFolder(const char *folder) { return NotAvailable("SetParameterFolder"); }

int GetParameterFolder(char *out) { return NotAvailable("GetParameterFolder"); }

int SetToolOffset(int32_t offset1, int32_t offset2, int32_t offset3)
{
    return NotAvailable("SetToolOffset");
}

int EnterManual(int16_t type) { return NotAvailable("EnterManual"); }

int MoveManual(uint8_t axis, int32_t velocity) { return NotAvailable("MoveManual"); }

int CloseManual() { return NotAvailable("CloseManual"); }

int Velocity(uint8_t axis, int16_t percent) { return NotAvailable("Velocity"); }

int MoveTorque(const int32_t *pwm, int16_t count) { return NotAvailable("MoveTorque"); }

int MoveTorque(uint8_t axis, int32_t pwm) { return NotAvailable("MoveTorque"); }

int OpenGripper() { return NotAvailable("OpenGripper"); }

int CloseGripper() { return NotAvailable("CloseGripper"); }

int JawMetric(int16_t millimetres) { return NotAvailable("JawMetric"); }

int SetJawMetric(int16_t millimetres) { return NotAvailable("SetJawMetric"); }

int GetJaw(int16_t *percent, int16_t *millimetres) { return NotAvailable("GetJaw"); }

int Home(uint8_t group, DriverCallback progress) { return NotAvailable("Home"); }

int SetHome(uint8_t group) { return NotAvailable("SetHome"); }

int GetHomingFlag(uint8_t &flags) { return NotAvailable("GetHomingFlag"); }

int SetHomingFlag(uint8_t flags) { return NotAvailable("SetHomingFlag"); }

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

int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count, const char *vector,
                       int16_t dimension)
{
    return NotAvailable("BuildPositForWrite");
}

int GetTPInfo(uint8_t &code, char *text) { return NotAvailable("GetTPInfo"); }
