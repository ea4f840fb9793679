#pragma once
// Refusal of an export whose part of the driver is not built yet.

namespace driver {

// Leaves "<name>: not available" in the trace log and returns 0.
int NotAvailable(const char *exportName);

} // namespace driver
