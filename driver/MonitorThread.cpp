// The monitor thread: started once by the first successful start-up, paced
// by the monitoring period, and stopped and joined by either close operation
// so that no pass can run into a host that has already torn down.
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"

#include <chrono>
#include <shared_mutex>
#include <system_error>

namespace driver {
namespace {

// One pass. The periodic reports, the simulation ticks and the controller
// checks hang here as their parts arrive; for now a pass keeps the mode in
// step with the controller link.
void MonitorPass(DriverConfig &config)
{
    DriverState &state = STATE();
    const bool usbNotAnswering = config.mode == 1 && config.initialised == 1
                                 && config.linkUp == 0 && state.notRespondingLatched == 0
                                 && state.yaskawaControllerSupport != 1;
    if (!usbNotAnswering)
        IsOnLineOk();
}

} // namespace

void DriverConfig::MonitorLoop()
{
    int periodMs = 100; // [ms]
    while (!monitorStop) {
        {
            // A reading of the configuration in progress pauses the pass.
            std::shared_lock lock(readLock, std::try_to_lock);
            if (lock.owns_lock()) {
                MonitorPass(*this);
                if (Monitoring >= 1)
                    periodMs = Monitoring;
            }
        }
        std::unique_lock lock(wakeMutex);
        wake.wait_for(lock, std::chrono::milliseconds(periodMs),
                      [this] { return monitorStop.load() != 0; });
    }
}

int DriverConfig::StartMonitorThread()
{
    if (monitorStarted)
        return 1;
    try {
        monitorThread = std::thread(&DriverConfig::MonitorLoop, this);
    } catch (const std::system_error &) {
        Trace(0, "Failed _beginthreadex(... %s (%d)", __FILE__, __LINE__);
        return 0;
    }
    monitorStarted = true;
    return 1;
}

void DriverConfig::StopMonitorThread()
{
    {
        std::lock_guard lock(wakeMutex);
        monitorStop = 1;
    }
    wake.notify_all();
    if (monitorThread.joinable() && monitorThread.get_id() != std::this_thread::get_id())
        monitorThread.join();
}

} // namespace driver
