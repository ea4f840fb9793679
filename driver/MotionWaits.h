#pragma once
// The blocking waits of the homing, gripper and workspace exports: they run
// on the caller's (GUI) thread while the monitor thread ticks the motion
// object, so the motion lock is released around every pump.
#include <functional>

namespace driver {

enum class WaitResult { Done, Aborted, TimedOut };

// Pumps the host's events until done() holds (called under the motion
// lock), homing is cleared (when abortable: a Stop ran meanwhile) or limitMs
// [ms] have passed. The caller must not hold the motion lock.
WaitResult WaitForMotion(const std::function<bool()> &done, int limitMs, bool abortable);

} // namespace driver
