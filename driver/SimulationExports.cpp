// The simulated robot's exports: joints set from outside (the 3D cell) and
// impacts found there. The engines are the motion object's.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/TraceLog.h"
#include "motion/Motion.h"

#include <mutex>

using namespace driver;

namespace {

void TraceValues(const char *what, const int32_t (&v)[8])
{
    Trace(3, "%s. %9d %9d %9d %9d %9d %9d %9d %9d", what, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
          v[7]);
}

} // namespace

int SetJoint(int32_t (*joints)[8])
{
    if (!joints)
        return 0;
    TraceValues("SetJoint", *joints);
    std::lock_guard lock(bridge::MotionMutex());
    return motion.SetJoint(ExportedAxisValues(*joints));
}

int Impact(int32_t (*joints)[8])
{
    if (!joints)
        return 0;
    TraceValues("Impact", *joints);
    std::lock_guard lock(bridge::MotionMutex());
    return motion.SimulateImpact(ExportedAxisValues(*joints));
}

void SetSimulatedCellGuard(SetPointGuard guard)
{
    Trace(3, "%s", guard ? "Cell guard on" : "Cell guard off");
    bridge::SetCellGuard(guard);
}
