#pragma once
// The shipped program with the real driver in simulation, paced by the test:
// one driver pass, then the message loop, so the driver's notices reach the
// frame, the program and the cell, and their continues and timers run.
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/ZR700.h"
#include "tests/common/EventLoopWait.h"

#include <QCoreApplication>

#include <functional>
#include <mutex>
#include <vector>

namespace real_driver {

// The driver is loaded once per test program and keeps what an earlier
// test's program started: a start in simulation would find it in that mode
// already, skip its start-up and read the earlier test's (deleted) home. Back
// to a freshly loaded driver, as far as a start-up looks at it.
inline void ForgetEarlierStarts()
{
    driver::CONFIG().initialised = 0;
    driver::CONFIG().mode = 0;
    driver::CONFIG().configLoaded = 0;
}

inline void Pass()
{
    driver::RunMonitorPass();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline void Passes(int count)
{
    for (int i = 0; i < count; ++i)
        Pass();
}

// Passes until done(), at most limit of them.
inline bool PassUntil(const std::function<bool()> &done, int limit = 20000)
{
    for (int i = 0; i < limit && !done(); ++i)
        Pass();
    return done();
}

// Runs the message loop on wall time until done() or the limit [ms].
inline bool PumpUntil(const std::function<bool()> &done, int limitMs = 20000)
{
    return test_support::PumpUntil(done, limitMs);
}

// Waits until the frame's controller start has ended with the robot homed
// in simulation, as the program starts with "/S".
template <class Frame>
bool StartedInSimulation(const Frame &frame)
{
    // The frame posts its start-mode command when it is shown. A driver left
    // in simulation by an earlier frame of this process looks started before
    // that command has run, and a command the test gives next would be
    // overtaken by it: so it runs first.
    QCoreApplication::sendPostedEvents();
    return PumpUntil([&frame] {
        return !frame.IsInitInProgress() && frame.IsRobotHomed() && ::GetMode() == 2;
    });
}

// Every error code the driver reports while it is watched, passed on to
// the frame's own handling as before. One watch at a time.
class ErrorWatch
{
public:
    void Start()
    {
        Clear();
        Previous() = driver::STATE().GetCallback(driver::CallbackSlot::Error);
        driver::STATE().SetCallback(driver::CallbackSlot::Error, &Record);
    }
    void Stop()
    {
        if (driver::STATE().GetCallback(driver::CallbackSlot::Error) == &Record)
            driver::STATE().SetCallback(driver::CallbackSlot::Error, Previous());
        Previous() = nullptr;
    }
    ~ErrorWatch() { Stop(); }

    static std::vector<int32_t> Codes()
    {
        std::lock_guard lock(Mutex());
        return Recorded();
    }
    static void Clear()
    {
        std::lock_guard lock(Mutex());
        Recorded().clear();
    }

private:
    // The driver reports from its own thread.
    static void Record(void *record)
    {
        {
            std::lock_guard lock(Mutex());
            Recorded().push_back(static_cast<const ErrorRecord *>(record)->code);
        }
        if (DriverCallback previous = Previous())
            previous(record);
    }
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<int32_t> &Recorded()
    {
        static std::vector<int32_t> codes;
        return codes;
    }
    static DriverCallback &Previous()
    {
        static DriverCallback previous = nullptr;
        return previous;
    }
};

} // namespace real_driver
