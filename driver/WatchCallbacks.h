#pragma once
// The arrays that the watch callbacks and GetCurrentPosition hand out, read
// from the motion object's reported positions in export units.
#include <cstdint>

namespace driver {

struct ReportedArrays
{
    int32_t encoders[8] = {};  // [encoder counts]
    int32_t joints[8] = {};    // [1/1000 deg] or [um]; see FillExtras
    int32_t pose[8] = {};      // [um] and [1/1000 deg]
    int32_t posErrors[8] = {}; // [encoder counts]
};

// Takes the motion lock. With extras, the gripper slot of the joints gets
// the jaw opening [mm] and each peripheral slot its axis value x 1000.
ReportedArrays ReadReportedArrays(bool extras);

// The joints line of the trace log and of the joint watch.
void TraceJoints(const int32_t (&joints)[8]);

} // namespace driver
