// Exports whose work belongs to parts of the driver that are not built yet.
// Each refuses with 0 and leaves a trace line, so a host that calls one sees
// a plain failure instead of a missing symbol. Replace them here as the parts
// arrive.
#include "driver/ZR700.h"
#include "driver/PendingSupport.h"

using driver::NotAvailable;

int MoveTorque(const int32_t *pwm, int16_t count) { return NotAvailable("MoveTorque"); }

int MoveTorque(uint8_t axis, int32_t pwm) { return NotAvailable("MoveTorque"); }

int GetTPInfo(uint8_t &code, char *text) { return NotAvailable("GetTPInfo"); }
