#pragma once
// The driver's state shared by its exports and its monitor thread: the
// callback table, the flags of the periodic reports, the I/O images and the
// error reporter. Flags and callback slots are atomics, the images sit under
// a small lock, and error reports are serialised.
#include "driver/ZR700.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace driver {

// One slot per kind of callback. A null slot is never called.
enum class CallbackSlot : int {
    InitEnd,
    Error,
    Encoders,
    Joints,
    Pose,
    JointsOnChange,
    Control,
    MotionEnd,
    MotionStart,
    Homing,
    PositionError,
    HomeSwitches,
    IndexPulses,
    Torque,
    DigitalInputs,
    DigitalOutputs,
    AnalogInputs,
    AnalogOutputs,
    Search,
    Workspace,
    CommandDone,
    EndlessMotion,
    Count
};

class DriverState
{
public:
    DriverState();

    void SetCallback(CallbackSlot slot, DriverCallback callback);
    DriverCallback GetCallback(CallbackSlot slot) const;
    // Calls the slot's callback with the record when one is registered.
    void Call(CallbackSlot slot, void *record) const;

    // Fills the error record (a built-in text and action when text is empty),
    // writes the trace line and hands the error callback its own copy.
    void ReportError(uint32_t code, uint8_t axis, const char *text = "", int32_t value = 0,
                     int32_t value2 = 0);
    // The record of the latest report.
    ErrorRecord LastError() const;

    // The teach pendant's home command: choice 0 homes all groups when a
    // peripheral axis is connected, else the robot; 1 while homing runs.
    int HomeFromPendant(int choice);

    std::atomic<int32_t> yaskawaControllerSupport{0};
    std::atomic<int32_t> speedRejected{0};
    std::atomic<int32_t> pendingEndChecks{0};
    std::atomic<int32_t> controlOn{0};
    std::atomic<int32_t> closing{0};
    // Enable flags of the periodic callbacks.
    std::atomic<int32_t> showEncoders{0};
    std::atomic<int32_t> showJoints{0};
    std::atomic<int32_t> showPose{0};
    std::atomic<int32_t> showPositionError{0};
    std::atomic<int32_t> showHomeSwitches{0};
    std::atomic<int32_t> showIndexPulses{0};
    std::atomic<int32_t> showTorque{0};
    std::atomic<uint8_t> torqueAxis{0};
    std::atomic<int32_t> watchJoints{0};
    std::atomic<int32_t> watchDigitalInputs{0};
    std::atomic<int32_t> watchDigitalOutputs{0};
    std::atomic<int32_t> watchAnalogInputs{0};
    std::atomic<int32_t> watchAnalogOutputs{0};

    // The I/O images; lock imageMutex around every read-modify-write.
    std::mutex imageMutex;
    int32_t lastJoints[8] = {};
    DigitalIORecord inputs{};
    DigitalIORecord forcedInputs{};
    DigitalIORecord interruptInputs{};
    DigitalIORecord stopOverInputs{};
    DigitalIORecord outputs{};
    AnalogIORecord analogInputs{};
    DigitalIORecord forcedAnalogInputs{};
    AnalogIORecord analogOutputs{};

    std::atomic<int32_t> usbReopen{1};
    std::atomic<int32_t> notRespondingLatched{0};
    std::atomic<uint8_t> lastPendantKey{0};
    std::atomic<int32_t> pendantAutoMode{1};
    std::atomic<int32_t> manualCode{0};
    std::atomic<int32_t> manualCodeSaved{0};
    std::atomic<uint16_t> homedMask{0};
    std::atomic<int32_t> stopInProgress{0};
    std::atomic<int32_t> homingActive{0};
    HomingProgressRecord homingProgress{};     // under imageMutex
    std::atomic<uint32_t> gripperStartTick{0}; // [ms]
    std::string mainIniPath;

private:
    std::atomic<DriverCallback> m_callbacks[int(CallbackSlot::Count)];
    mutable std::mutex m_errorMutex;
    ErrorRecord m_error{};
};

// The driver's one state object.
DriverState &STATE();

// The built-in text of an error code; nullptr for a code without one.
const char *BuiltInErrorText(uint32_t code);

} // namespace driver
