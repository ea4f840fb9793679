#pragma once
// Start-up and message pumping of the driver, shared by its exports.
#include "driver/ZR700.h"

namespace driver {

// The start-up behind both forms of Initialization. wasInitialised is the
// initialised flag as it stood before the public form cleared it.
int Startup(int16_t mode, DriverCallback initEnd, DriverCallback error, bool wasInitialised);

// The pump of blocking homing loops: the pendant's key, then the host's events.
int PumpMessagesDuringMotion();
// Pumps until at least ms [ms] have passed, at least once.
int PumpMessagesFor(int ms);

} // namespace driver
