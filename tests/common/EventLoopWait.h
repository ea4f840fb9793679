#pragma once
// Waiting for a condition in the message loop. The limit only ends a test
// that fails: the wait itself ends as soon as the condition holds, however
// busy the machine is.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace test_support {

inline bool PumpUntil(const std::function<bool()> &done, int limitMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace test_support
