/*
 * Polls a condition under the motion lock, pumping host messages and sleeping between polls.
 */
#include "driver/MotionWaits.h"

#include "driver/DriverBridges.h"
#include "driver/DriverHost.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"

#include <mutex>

namespace driver {

WaitResult WaitForMotion(const std::function<bool()> &done, int limitMs, bool abortable)
{
    const int64_t start = Host().TickMs();
    for (;;) {
        {
            std::lock_guard lock(bridge::MotionMutex());
            if (done())
                return WaitResult::Done;
        }
        // Tested after done(), so a finished motion reports Done even if homing was already
        // cleared.
        if (abortable && !STATE().homingActive)
            return WaitResult::Aborted;
        // Strict comparison: with limitMs 100, 100 ms elapsed polls again and 101 times out.
        if (Host().TickMs() - start > limitMs)
            return WaitResult::TimedOut;
        PumpMessagesDuringMotion();
        Host().SleepMs(5);
    }
}

} // namespace driver
