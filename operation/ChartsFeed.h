#pragma once
// The driver's encoder, position-error and torque watches for the charts.
// The callbacks run on the driver's monitor thread (and sometimes the GUI
// thread): each copies its record into a mailbox and hands it on to the
// callback that was watching before, so the main frame still gets its values.
// The charts' timer takes the newest values on the GUI thread.
#include "driver/ZR700.h"

#include <array>
#include <cstdint>

namespace charts {

using AxisArray = std::array<int32_t, 8>;

struct LiveValues
{
    AxisArray encoders{};
    AxisArray errors{};
    int32_t torque = 0;
};

void FeedEncoders(void *record);       // record: int32_t[8]
void FeedPositionErrors(void *record); // record: int32_t[8]
void FeedTorque(void *record);         // record: int32_t

// The callbacks the feed passes every record on to (null: none).
void SetFeedForwarding(DriverCallback encoders, DriverCallback errors, DriverCallback torque);

// GUI thread: the newest values, each kept from earlier takes when no new
// record came.
LiveValues TakeLiveValues();
// Forgets every value (a new recording starts from zero).
void ClearLiveValues();

} // namespace charts
