/*
 * Tests the pump's timed wait, its watch for the stop key, and a clock that can be moved by hand.
 * StopHook installs a key decoder and a stop handler for one test. The tests send keys from inside
 * the wait's condition, so that they arrive while the pump is active.
 */
#include "TestApp.h"

#include "platform/core/Pump.h"
#include "platform/core/TickClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QObject>

namespace {

// Both callbacks are global, so the destructor clears them. The handler writes through the
// pointer, so the counter must outlive the hook.
struct StopHook
{
    StopHook(int *stops)
    {
        platform::SetPumpKeyDecoder(
            [](const QEvent &e) { return static_cast<const QKeyEvent &>(e).key(); });
        platform::SetPumpStopHandler([stops] { ++*stops; });
    }
    ~StopHook()
    {
        platform::SetPumpKeyDecoder({});
        platform::SetPumpStopHandler({});
    }
};

} // namespace

TEST(Pump, DeadlineEndsWaitAndReadyConditionReturnsAtOnce)
{
    testApp();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(platform::PumpUntil(80, [] { return false; }));
    EXPECT_GE(timer.elapsed(), 80);
    EXPECT_LT(timer.elapsed(), 2000);

    // Even a timeout of 0 checks the condition once, and a true result ends the wait without a
    // second check.
    int checks = 0;
    EXPECT_TRUE(platform::PumpUntil(0, [&] { return ++checks > 0; }));
    EXPECT_EQ(checks, 1);
}

TEST(Pump, F9WhilePumpingQueuesStopAfterTheCurrentStep)
{
    testApp();
    int stops = 0;
    StopHook hook(&stops);
    QObject receiver;
    int stopsRightAfterKey = -1;
    int step = 0;
    platform::PumpUntil(2000, [&] {
        // The key goes out on the second check. The count taken right behind it would be 1 if the
        // stop ran inside the key's delivery.
        if (step++ == 1) {
            QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
            QCoreApplication::sendEvent(&receiver, &f9);
            stopsRightAfterKey = stops;
        }
        return stops > 0;
    });
    EXPECT_EQ(stopsRightAfterKey, 0); // not called inline
    EXPECT_EQ(stops, 1);
}

TEST(Pump, OtherKeysAndKeysOutsideAPumpAreNotStops)
{
    testApp();
    int stops = 0;
    StopHook hook(&stops);
    QObject receiver;
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QCoreApplication::sendEvent(&receiver, &f9); // not pumping
    int step = 0;
    platform::PumpUntil(100, [&] {
        if (step++ == 1) {
            QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
            QCoreApplication::sendEvent(&receiver, &f10);
        }
        return false;
    });
    // One more pass hands out what may still be queued, so a late stop would be counted.
    platform::PumpMessages();
    EXPECT_EQ(stops, 0);
}

TEST(TickClock, ManualModeAdvancesOnlyWhenToldAndNeverRunsBackwards)
{
    platform::TickClock clock;
    clock.setManual(true);
    const int64_t start = clock.nowMs();
    clock.advance(16);
    clock.advance(-5); // ignored
    EXPECT_EQ(clock.nowMs(), start + 16);
    clock.advance(100000);
    // The clock is now 100016 ms past its start, far ahead of real time, and leaving manual mode
    // must not take it back.
    const int64_t frozen = clock.nowMs();
    clock.setManual(false);
    EXPECT_GE(clock.nowMs(), frozen);
    clock.advance(50); // no effect on wall time
    EXPECT_LT(clock.nowMs(), frozen + 50);
}
