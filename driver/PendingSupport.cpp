/*
 * Traces the refused export's name at level 3 and returns 0.
 */
#include "driver/PendingSupport.h"

#include "driver/TraceLog.h"

namespace driver {

int NotAvailable(const char *exportName)
{
    Trace(3, "%s: not available", exportName);
    return 0;
}

} // namespace driver
