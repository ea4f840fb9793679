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
