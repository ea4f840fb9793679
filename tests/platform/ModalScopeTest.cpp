// The rule of the program's boxes: what a target marks as waiting for the
// user (a hand-over, a close request, the end of a start-up) is kept back
// while a box is open and arrives in its order once the last one has closed;
// a marked timer does not fire meanwhile and starts afresh; everything else
// goes on inside the box as before.
#include "TestApp.h"
#include "tests/common/EventLoopWait.h"

#include "platform/core/MessageBoxService.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/Pump.h"
#include "platform/core/TickClock.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using platform::Message;
using platform::MessageTarget;

namespace {

// Messages with id 2 and timer 2 wait for the boxes; id 1 and timer 1 do not.
class Recorder : public MessageTarget
{
public:
    std::vector<intptr_t> seen;
    std::vector<uint32_t> ticks;

protected:
    intptr_t onMessage(const Message &message) override
    {
        seen.push_back(message.wparam);
        return 0;
    }
    void onTimer(uint32_t timerId) override { ticks.push_back(timerId); }
    bool waitsForModal(const Message &message) const override { return message.id == 2; }
    bool timerWaitsForModal(uint32_t timerId) const override { return timerId == 2; }
};

void PumpAWhile()
{
    for (int i = 0; i < 5; ++i)
        platform::PumpMessages();
}

// A box that stays open while its event loop runs `inside`, as a user's
// box runs the program's messages until it is answered.
class OpenBox
{
public:
    explicit OpenBox(std::function<void()> inside)
    {
        platform::MessageBoxService::instance().setBackend(
            [inside = std::move(inside)](const platform::BoxRequest &) {
                inside();
                return int(platform::IDOK);
            });
    }
    ~OpenBox() { platform::MessageBoxService::instance().setBackend({}); }
    void Show() { platform::MessageBox("Kestrane", "the user reads this"); }
};


} // namespace

// Whatever runs a loop inside a handler of the outermost one (a menu's, a
// dialog's or a drag's exec, a link's wait that pumps by hand), what waits
// for the user is kept back in it and arrives from the outermost loop once
// the handler has returned; the rest runs inside as before.
TEST(ModalScope, AnInnerLoopOfAnyKindHoldsWhatWaitsUntilTheOuterLoopRunsAgain)
{
    testApp();
    struct Kind
    {
        const char *name;
        std::function<void(const std::function<bool()> &over)> run;
    };
    const Kind kinds[] = {
        {"event loop",
         [](const std::function<bool()> &over) {
             QEventLoop loop;
             QTimer poll;
             QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                 if (over())
                     loop.quit();
             });
             poll.start(1);
             loop.exec();
         }},
        {"pump", [](const std::function<bool()> &over) { platform::PumpUntil(30000, over); }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        Recorder target;
        std::vector<intptr_t> seenInside;
        bool handlerDone = false;
        QTimer::singleShot(0, [&] {
            target.post(2, 1);
            target.post(1, 2);
            int passes = 0;
            kind.run([&] { return ++passes > 200 && target.seen.size() >= 1; });
            seenInside = target.seen;
            handlerDone = true;
        });
        ASSERT_TRUE(test_support::PumpUntil([&] { return handlerDone && target.seen.size() == 2; }))
            << ::testing::PrintToString(target.seen);
        EXPECT_EQ(seenInside, std::vector<intptr_t>{2}) << "only the unmarked message ran inside";
        EXPECT_EQ(target.seen, (std::vector<intptr_t>{2, 1}));
        EXPECT_FALSE(platform::ModalOpen());
    }
}

TEST(ModalScope, MarkedMessagesWaitForTheLastBoxAndKeepTheirOrder)
{
    testApp();
    Recorder target;
    std::vector<intptr_t> seenInside;
    bool nestedOpen = false;
    OpenBox box([&] {
        if (nestedOpen)
            return; // the inner box: answered at once
        target.post(2, 1);
        target.post(1, 2);
        PumpAWhile();
        // A box inside the box: its end hands nothing out yet.
        nestedOpen = true;
        target.post(2, 3);
        platform::MessageBox("Kestrane", "a second box");
        PumpAWhile();
        seenInside = target.seen;
    });
    box.Show();
    EXPECT_EQ(seenInside, std::vector<intptr_t>{2}) << "only the unmarked message ran inside";
    // Closed: the next marked message still goes behind those that waited.
    target.post(2, 4);
    PumpAWhile();
    EXPECT_EQ(target.seen, (std::vector<intptr_t>{2, 1, 3, 4}));
    EXPECT_FALSE(platform::ModalOpen());
    target.post(2, 5);
    PumpAWhile();
    EXPECT_EQ(target.seen.back(), 5);
}

TEST(ModalScope, AMarkedTimerDoesNotRunWhileABoxWaitsAndStartsAfresh)
{
    testApp();
    platform::TickClock &clock = platform::TickClock::global();
    clock.setManual(true);
    Recorder target;
    target.setTimer(1, 1000); // [ms]
    target.setTimer(2, 1000); // [ms], the time limit
    OpenBox box([&] {
        clock.advance(1500);
        PumpAWhile();
        clock.advance(1000);
        PumpAWhile();
    });
    box.Show();
    EXPECT_EQ(target.ticks, (std::vector<uint32_t>{1, 1})) << "the time limit ran in the box";
    PumpAWhile();
    target.ticks.clear();
    // A whole interval from the box's end, not from the time limit's start.
    const auto limitTicks = [&] {
        return std::count(target.ticks.begin(), target.ticks.end(), 2u);
    };
    clock.advance(999);
    PumpAWhile();
    EXPECT_EQ(limitTicks(), 0);
    clock.advance(1);
    PumpAWhile();
    EXPECT_EQ(limitTicks(), 1);
    clock.setManual(false);
}

TEST(ModalScope, WhatWaitedGoesToALinkHoldAtTheLevelItArrivesAt)
{
    testApp();
    Recorder target;
    OpenBox box([&] {
        target.post(2, 1);
        PumpAWhile();
    });
    {
        // A link call pumps when the box closes: the hold keeps the message.
        box.Show();
        platform::HoldPostedMessages hold;
        PumpAWhile();
        EXPECT_EQ(target.seen, std::vector<intptr_t>{});
    }
    PumpAWhile();
    EXPECT_EQ(target.seen, std::vector<intptr_t>{1});
}

namespace {

// Writes the wparam of each message it handles into a log it shares with
// other targets; with waits, messages with id 2 wait for the boxes.
class Logged : public MessageTarget
{
public:
    Logged(std::vector<intptr_t> &log, bool waits)
        : m_log(log), m_waits(waits)
    {}

protected:
    intptr_t onMessage(const Message &message) override
    {
        m_log.push_back(message.wparam);
        return 0;
    }
    bool waitsForModal(const Message &message) const override
    {
        return m_waits && message.id == 2;
    }

private:
    std::vector<intptr_t> &m_log;
    bool m_waits;
};

} // namespace

// A loop opened inside a hold (a menu over a long script call) keeps a
// hand-over for the user; the loop closes, the hold ends, and its caller
// posts its next step (the run's next line) to another target: the
// hand-over goes first, although the thread's return to its outermost loop
// is otherwise only looked for now and then.
TEST(ModalScope, WhatALoopInsideAHoldKeptGoesAheadOfTheHoldersNextStep)
{
    testApp();
    std::vector<intptr_t> log;
    Logged frame(log, true);
    Logged run(log, false);
    bool keptInLoop = false;
    bool handlerDone = false;
    QTimer::singleShot(0, [&] {
        {
            platform::HoldPostedMessages hold;
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (platform::HeldForModals())
                    loop.quit();
            });
            frame.post(2, 1);
            poll.start(1);
            loop.exec();
            keptInLoop = platform::HeldForModals() && log.empty();
            // The call goes on a while after the loop has closed.
            PumpAWhile();
        }
        run.post(1, 7);
        handlerDone = true;
    });
    ASSERT_TRUE(test_support::PumpUntil([&] { return handlerDone && log.size() == 2; }))
        << ::testing::PrintToString(log);
    EXPECT_TRUE(keptInLoop);
    EXPECT_EQ(log, (std::vector<intptr_t>{1, 7}));
    EXPECT_FALSE(platform::HeldForModals());
}

// What waits for the boxes can be revised while it waits: a message changed
// arrives changed, one dropped never arrives, the rest in their order; a
// message that does not wait is never among them.
TEST(ModalScope, WhatWaitsCanBeChangedOrDroppedBeforeItArrives)
{
    testApp();
    Recorder target;
    std::vector<intptr_t> looked;
    OpenBox box([&] {
        for (intptr_t n : {10, 11, 12, 13})
            target.post(2, n);
        target.post(1, 99);
        PumpAWhile();
        target.reviseHeld([&looked](Message &m) {
            looked.push_back(m.wparam);
            if (m.wparam == 11)
                return false;
            if (m.wparam == 12)
                m.wparam = 42;
            return true;
        });
    });
    box.Show();
    EXPECT_EQ(looked, (std::vector<intptr_t>{10, 11, 12, 13}));
    ASSERT_TRUE(test_support::PumpUntil([&] { return target.seen.size() >= 4; }, 5000))
        << ::testing::PrintToString(target.seen);
    PumpAWhile();
    EXPECT_EQ(target.seen, (std::vector<intptr_t>{99, 10, 42, 13}));
}
