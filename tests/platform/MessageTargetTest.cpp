/*
 * Checks how messages and timers reach a target object. Posted messages can come from other
 * threads and are handled when the target's thread pumps, whereas a send runs the handler at once
 * and is refused from a foreign thread. Timers tick while pumping, by hand through fireTimer, or
 * from the shared clock when that is manual. Recorder logs what arrives, and the posting tests
 * pump until its log has the expected size before they compare it.
 */
#include "TestApp.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/Pump.h"
#include "platform/core/TickClock.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using platform::Message;
using platform::MessageTarget;

namespace {

// The logs have no lock, so they are for the target's thread alone; other threads may only call
// post or send. handledOn keeps just the thread of the latest message.
class Recorder : public MessageTarget
{
public:
    std::vector<Message> messages;
    std::vector<uint32_t> ticks;
    QThread *handledOn = nullptr;

protected:
    intptr_t onMessage(const Message &message) override
    {
        handledOn = QThread::currentThread();
        messages.push_back(message);
        // The sum shows that a value returned by send came from this handler: 40 and 2 give 42.
        return message.wparam + message.lparam;
    }
    void onTimer(uint32_t timerId) override { ticks.push_back(timerId); }
};

} // namespace

TEST(MessageTarget, PostedMessagesKeepPerThreadOrderAndArriveOnTargetThread)
{
    testApp();
    Recorder target;
    constexpr int kPerThread = 500;
    auto producer = [&target](intptr_t source) {
        for (int i = 0; i < kPerThread; ++i)
            target.post(platform::WM_APP + 1, source, i);
    };
    std::thread a(producer, 1);
    std::thread b(producer, 2);
    // Both producers have ended before the pump starts, so all 1000 messages are posted by then.
    // The order is checked within each source, not between the two.
    a.join();
    b.join();
    ASSERT_TRUE(
        platform::PumpUntil(5000, [&] { return target.messages.size() == 2 * kPerThread; }));
    EXPECT_EQ(target.handledOn, QThread::currentThread());
    // Slots 1 and 2 hold the number due next from each source, and slot 0 is only padding. A lost,
    // doubled or swapped message breaks the sequence.
    intptr_t next[3] = {0, 0, 0};
    for (const Message &m : target.messages) {
        ASSERT_TRUE(m.wparam == 1 || m.wparam == 2);
        EXPECT_EQ(m.lparam, next[m.wparam]++) << "source " << m.wparam;
    }
}

TEST(MessageTarget, PostedPayloadIsAnOwnedCopy)
{
    testApp();
    Recorder target;
    char buffer[] = "first";
    // fromRawData wraps the buffer without copying it, so the first payload stays intact only if
    // the post makes a copy of the bytes.
    target.post(7, 0, 0, QByteArray::fromRawData(buffer, 5));
    QByteArray shared("second");
    target.post(8, 0, 0, shared);
    // The sender reuses its buffers before the messages are handled.
    std::memcpy(buffer, "XXXXX", 5);
    shared[0] = 'Z';
    ASSERT_TRUE(platform::PumpUntil(2000, [&] { return target.messages.size() == 2; }));
    EXPECT_EQ(target.messages[0].payload, QByteArray("first"));
    EXPECT_EQ(target.messages[1].payload, QByteArray("second"));
}

TEST(MessageTarget, SendIsDirectOnOwnThreadAndRefusedFromOthers)
{
    testApp();
    Recorder target;
    EXPECT_EQ(target.send(3, 40, 2), 42);
    ASSERT_EQ(target.messages.size(), 1u); // handled before send returned

    // Starting at -1 tells a refusal, which gives 0, from a send that never ran; a handled message
    // would have given 2.
    intptr_t foreignResult = -1;
    std::thread other([&] { foreignResult = target.send(3, 1, 1); });
    other.join();
    EXPECT_EQ(foreignResult, 0);
    EXPECT_EQ(target.messages.size(), 1u);
}

TEST(MessageTarget, TimersAreNumberedPerTargetAndDrivable)
{
    testApp();
    Recorder target;
    EXPECT_FALSE(target.fireTimer(100));
    EXPECT_FALSE(target.killTimer(100));

    // A minute is too long for the real timers to fire here, so the ticks come from fireTimer
    // alone, in the order of the calls.
    target.setTimer(100, 60000);
    target.setTimer(102, 60000);
    EXPECT_TRUE(target.fireTimer(102));
    EXPECT_TRUE(target.fireTimer(100));
    EXPECT_EQ(target.ticks, (std::vector<uint32_t>{102, 100}));

    target.setTimer(100, 250); // setting again restarts with the new interval
    EXPECT_EQ(target.timerInterval(100), 250);
    EXPECT_TRUE(target.killTimer(100));
    EXPECT_FALSE(target.isTimerActive(100));
    EXPECT_FALSE(target.fireTimer(100));
    EXPECT_TRUE(target.isTimerActive(102));
}

TEST(MessageTarget, RealTimerTicksWhilePumping)
{
    testApp();
    Recorder target;
    target.setTimer(5, 10);
    ASSERT_TRUE(platform::PumpUntil(2000, [&] { return target.ticks.size() >= 3; }));
    target.killTimer(5);
    const size_t seen = target.ticks.size();
    // Fifty milliseconds leave room for about five more ticks of a 10 ms timer, so one that
    // outlived the kill would show.
    platform::PumpUntil(50, [] { return false; });
    EXPECT_EQ(target.ticks.size(), seen);
}

// A simulated run keeps one clock: while it is manual, the timers tick only as
// a test advances it, one tick per advance that reaches them, and a killed or
// destroyed timer's queued run does nothing.
TEST(MessageTarget, TimersFollowAManualClockOnly)
{
    testApp();
    platform::TickClock &clock = platform::TickClock::global();
    // The clock is shared by the whole process, so the test has to switch manual mode off again at
    // its end.
    clock.setManual(true);
    auto target = std::make_unique<Recorder>();
    target->setTimer(100, 50);
    target->setTimer(101, 1000);
    const auto deliver = [] { QCoreApplication::sendPostedEvents(); };

    // Wall time passes, the clock stands: the real timers would have ticked.
    platform::PumpUntil(120, [] { return false; });
    EXPECT_TRUE(target->ticks.empty());

    clock.advance(49);
    deliver();
    EXPECT_TRUE(target->ticks.empty());
    clock.advance(1);
    deliver();
    EXPECT_EQ(target->ticks, (std::vector<uint32_t>{100}));
    // A long step is one tick, not a burst of them.
    clock.advance(700);
    deliver();
    EXPECT_EQ(target->ticks, (std::vector<uint32_t>{100, 100}));
    // The clock now stands 1000 ms past the start (49 + 1 + 700 + 250): timer 101 is due for the
    // first time, and timer 100 once more.
    clock.advance(250);
    deliver();
    EXPECT_EQ(target->ticks, (std::vector<uint32_t>{100, 100, 100, 101}));

    target->killTimer(100);
    clock.advance(1000);
    // Timer 101 is still active, so the advance queued a run for it. The target dies before the
    // delivery, which must then not touch it.
    target.reset(); // with its run queued
    deliver();
    clock.setManual(false);
}
