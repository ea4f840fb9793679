// Messages posted to targets while a pump in the middle of a transaction
// holds them: kept back at that loop level, delivered in order afterwards,
// delivered as usual inside a modal loop, and dropped with a discard.
#include "TestApp.h"

#include "platform/core/MessageTarget.h"
#include "platform/core/Pump.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <vector>

using platform::HoldPostedMessages;
using platform::Message;
using platform::MessageTarget;

namespace {

class Recorder : public MessageTarget
{
public:
    std::vector<intptr_t> seen;

protected:
    intptr_t onMessage(const Message &message) override
    {
        seen.push_back(message.wparam);
        return 0;
    }
};

void PumpAWhile()
{
    for (int i = 0; i < 5; ++i)
        platform::PumpMessages();
}

} // namespace

TEST(HoldPostedMessages, KeptBackWhileHeldThenDeliveredInOrder)
{
    testApp();
    Recorder target;
    target.post(1, 1);
    {
        HoldPostedMessages hold;
        target.post(1, 2);
        PumpAWhile();
        // What was queued before the hold is held as well: it would run inside it.
        EXPECT_EQ(target.seen, std::vector<intptr_t>{});
        {
            // Holds nest, as pumps inside a transaction's wait do.
            HoldPostedMessages inner;
            target.post(1, 3);
            PumpAWhile();
        }
        target.post(1, 4);
        PumpAWhile();
        EXPECT_EQ(target.seen, std::vector<intptr_t>{});
    }
    target.post(1, 5);
    PumpAWhile();
    EXPECT_EQ(target.seen, (std::vector<intptr_t>{1, 2, 3, 4, 5}));
    // Nothing is held any more: a message goes straight through.
    target.post(1, 6);
    PumpAWhile();
    EXPECT_EQ(target.seen.back(), 6);
}

TEST(HoldPostedMessages, AModalLoopOpenedInsideTheHoldGetsItsMessages)
{
    testApp();
    Recorder target;
    HoldPostedMessages hold;
    target.post(1, 7);
    QEventLoop modal;
    QTimer::singleShot(50, &modal, [&] { modal.quit(); });
    modal.exec();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{7});
}

TEST(HoldPostedMessages, ADiscardDropsWhatWasHeld)
{
    testApp();
    Recorder target;
    {
        HoldPostedMessages hold;
        target.post(1, 8);
        PumpAWhile();
        platform::DiscardPostedMessages(target);
    }
    target.post(1, 9);
    PumpAWhile();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{9});
}
