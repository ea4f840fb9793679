/*
 * Each callback stores a copy of its driver record in one shared state and then passes the same
 * pointer on to the callback set through SetFeedForwarding. TakeLiveValues merges whatever has
 * arrived into the remembered values, and ClearLiveValues drops both the waiting and the
 * remembered ones. The mailboxes and atomic pointers are shared between threads.
 */
#include "operation/ChartsFeed.h"

#include "platform/core/Mailbox.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace charts {

namespace {

struct Feed
{
    platform::LatestValue<AxisArray> encoders;
    platform::LatestValue<AxisArray> errors;
    platform::LatestValue<int32_t> torque;
    std::atomic<DriverCallback> nextEncoders{nullptr};
    std::atomic<DriverCallback> nextErrors{nullptr};
    std::atomic<DriverCallback> nextTorque{nullptr};
    // GUI thread only.
    LiveValues last;
};

Feed &TheFeed()
{
    // Made at the first call; the language runs this initialisation once even when two threads
    // arrive together.
    static Feed feed;
    return feed;
}

// A null record gives eight zeros; otherwise record must hold at least 32 readable bytes.
AxisArray CopyAxes(const void *record)
{
    AxisArray values{};
    if (record)
        std::memcpy(values.data(), record, sizeof values);
    return values;
}

} // namespace

void FeedEncoders(void *record)
{
    Feed &feed = TheFeed();
    feed.encoders.put(CopyAxes(record));
    // One load serves both the test and the call, so a change of forwarding in between cannot make
    // next null.
    if (DriverCallback next = feed.nextEncoders.load())
        next(record);
}

void FeedPositionErrors(void *record)
{
    Feed &feed = TheFeed();
    feed.errors.put(CopyAxes(record));
    if (DriverCallback next = feed.nextErrors.load())
        next(record);
}

void FeedTorque(void *record)
{
    Feed &feed = TheFeed();
    int32_t value = 0;
    if (record)
        std::memcpy(&value, record, sizeof value);
    feed.torque.put(value);
    if (DriverCallback next = feed.nextTorque.load())
        next(record);
}

void SetFeedForwarding(DriverCallback encoders, DriverCallback errors, DriverCallback torque)
{
    Feed &feed = TheFeed();
    // The feed must never hand a record back to itself.
    feed.nextEncoders = encoders == &FeedEncoders ? nullptr : encoders;
    feed.nextErrors = errors == &FeedPositionErrors ? nullptr : errors;
    feed.nextTorque = torque == &FeedTorque ? nullptr : torque;
}

LiveValues TakeLiveValues()
{
    Feed &feed = TheFeed();
    if (auto v = feed.encoders.take())
        feed.last.encoders = *v;
    if (auto v = feed.errors.take())
        feed.last.errors = *v;
    if (auto v = feed.torque.take())
        feed.last.torque = *v;
    return feed.last;
}

void ClearLiveValues()
{
    Feed &feed = TheFeed();
    // Taking empties the mailbox: a record left waiting would otherwise reappear in the next
    // TakeLiveValues.
    feed.encoders.take();
    feed.errors.take();
    feed.torque.take();
    feed.last = {};
}

} // namespace charts
