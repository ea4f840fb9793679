#pragma once
// The shipped program with the real driver in simulation, paced by the test:
// one driver pass, then the message loop, so the driver's notices reach the
// frame, the program and the cell, and their continues and timers run.
#include "driver/MonitorThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace real_driver {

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
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace real_driver
