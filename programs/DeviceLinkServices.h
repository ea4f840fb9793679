#pragma once
// The outside devices as the program lines reach them: the vision program,
// the XtraDrive drives and the Yaskawa controller's jobs and variables. The
// shell installs the implementation that forwards to the links; until then
// every call answers as a device that is not there.
#include "driver/ZR700.h"

#include <cstdint>
#include <string>

class DeviceLinkServices
{
public:
    virtual ~DeviceLinkServices() = default;

    // --- Vision program ---------------------------------------------------
    // Sends the command of a vision line (code 71 to 77): params are the
    // line's first three parameter texts, values the evaluated numbers,
    // count the line's parameter count. False when the vision program could
    // not take it (the link showed why).
    virtual bool sendVisionCommand(int /*code*/, const std::string * /*params*/,
                                   const int32_t * /*values*/, int /*count*/)
    {
        return false;
    }

    // --- XtraDrive drives -------------------------------------------------
    // The link exists ([XtraDrive] NumberOfAxes above 0).
    virtual bool xtraDriveExists() const { return false; }
    // Each queues one message: false when refused (axis outside the
    // configured ones, link not connected).
    virtual bool xtraDriveRunProgram(int /*axis*/, uint8_t /*label*/) { return false; }
    virtual bool xtraDriveSetVariable(int /*axis*/, int16_t /*number*/, int32_t /*value*/)
    {
        return false;
    }
    virtual bool xtraDriveSetArrayElement(int /*axis*/, uint16_t /*index*/, int32_t /*value*/)
    {
        return false;
    }
    // The value arrives later for the named program variable.
    virtual bool xtraDriveGetVariable(int /*axis*/, int16_t /*number*/,
                                      const std::string & /*variable*/)
    {
        return false;
    }
    virtual bool xtraDriveGetArrayElement(int /*axis*/, uint16_t /*index*/,
                                          const std::string & /*variable*/)
    {
        return false;
    }
    // The wait for a program's end: the axis is one of the link's and the
    // link is connected; whether the axis's program runs.
    virtual bool xtraDriveCanWait(int /*axis*/) const { return false; }
    virtual bool xtraDriveProgramRunning(int /*axis*/) const { return false; }
    virtual int xtraDrivePollingPeriodMs() const { return 200; } // [ms]

    // --- Yaskawa controller (the driver's functions) ------------------------
    virtual int yaskawaStartJob(const char * /*job*/, bool /*notify*/) { return 0; }
    virtual int yaskawaCopyVariable(YASKAWA_VARIABLE_TYPES, int16_t, int16_t) { return 0; }
    virtual int yaskawaSetVariable(YASKAWA_VARIABLE_TYPES, int16_t, const double * /*values*/,
                                   bool /*notify*/)
    {
        return 0;
    }
    virtual int yaskawaGetVariable(YASKAWA_VARIABLE_TYPES, int16_t, double * /*values*/)
    {
        return 0;
    }
};

// The installed services, or a default object.
DeviceLinkServices &DeviceLinks();
// Not owned; null restores the default.
void SetDeviceLinkServices(DeviceLinkServices *services);

// --- Completions the links hand back to the program lines ----------------

// A vision answer (not SENDXYZ or SENDENC) for the line that waits for one:
// kind as the vision link parses it, up to ten numbers.
void HandleVisionAnswer(int kind, const int32_t *values, int count);
// A value read from an XtraDrive drive for the named variable: stores it and
// continues the line that asked for it. False when the name was refused.
bool StoreXtraDriveValue(const std::string &variable, int32_t value);
