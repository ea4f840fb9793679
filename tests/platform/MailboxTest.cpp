/*
 * Runs a producer thread against the test's own thread on both mailboxes: LatestValue may skip
 * values but must never go back, while EventFifo must neither lose, repeat nor reorder one.
 */
#include "platform/core/Mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Mailbox, LatestValueKeepsOnlyNewestAcrossThreads)
{
    platform::LatestValue<int> box;
    EXPECT_FALSE(box.take().has_value());
    constexpr int kLast = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= kLast; ++i)
            box.put(i);
        done = true;
    });
    int previous = 0;
    for (;;) {
        // Read before take(): if it is already true, the last put is over, and an empty box means
        // the end. Read afterwards, a final value could be missed.
        const bool finished = done.load();
        if (auto value = box.take()) {
            ASSERT_GT(*value, previous); // never an older record after a newer one
            previous = *value;
        }
        if (finished && !box.peek())
            break;
    }
    producer.join();
    EXPECT_EQ(previous, kLast);
    EXPECT_FALSE(box.take().has_value());
}

TEST(Mailbox, FifoDeliversEveryEventOnceInOrderAcrossThreads)
{
    platform::EventFifo<int> fifo;
    constexpr int kCount = 100000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            fifo.push(i);
    });
    int expected = 0;
    while (expected < kCount) {
        // Odd counts drain with takeAll and even ones with pop, so both ways of reading mix in one
        // run.
        if (expected % 2) {
            for (int v : fifo.takeAll())
                ASSERT_EQ(v, expected++);
        } else if (auto v = fifo.pop()) {
            ASSERT_EQ(*v, expected++);
        }
    }
    producer.join();
    EXPECT_EQ(fifo.size(), 0u);
}
