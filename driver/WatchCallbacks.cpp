// Registration of the watch callbacks and the current position query. The
// monitor thread feeds the registered callbacks; registering one with a
// callback also hands it the present state at once, on the caller's thread.
#include "driver/WatchCallbacks.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "driver/ZR700.h"
#include "motion/Motion.h"

#include <mutex>
#include <shared_mutex>
#include <type_traits>

using namespace driver;

namespace driver {

// Takes one snapshot of the motion object's reported encoders, joints, pose and position errors.
// Both locks are released before it returns, so the exports below can run a caller's callback on
// the result without holding either of them. Without extras the gripper and peripheral slots of
// the joints stay exactly as the motion object reports them.
ReportedArrays ReadReportedArrays(bool extras)
{
    // The layout is copied first and apart from the motion lock, so that the
    // two locks are never held together here.
    int gripper = 0, rangeMM = 0, firstB = 0, end = 0;
    {
        DriverConfig &config = CONFIG();
        std::shared_lock lock(config.readLock);
        gripper = config.Gripper;
        rangeMM = config.RangeMM;
        firstB = config.First_B;
        // The slots from First_B - 1 up to, not including, First_C.
        end = config.First_C < 0 ? config.NoOfAxis : config.First_C;
    }
    ReportedArrays out;
    // Held until the return, so the four arrays, the jaw percentage and the peripheral conversions
    // are all read under one hold of the motion lock.
    std::lock_guard lock(bridge::MotionMutex());
    motion.m_encReported.CopyTo(out.encoders);
    motion.m_jntReported.ToLongs(out.joints);
    motion.m_xyzReported.ToLongs(out.pose);
    motion.m_encPosError.CopyTo(out.posErrors);
    if (extras) {
        // Gripper is a 1-based axis number; 0 or anything above 8 leaves the joints alone. The
        // percentage is scaled to the jaw range and rounded by adding 0.5 before the cast cuts off
        // the fraction: 50 % of a 75 mm range gives 37.5 + 0.5, stored as 38.
        if (gripper > 0 && gripper <= 8)
            out.joints[gripper - 1] = int32_t(motion.m_sJawPercent / 100.0 * rangeMM + 0.5);
        // First_B is 1-based and the array 0-based: First_B 6 with no group C and 7 axes converts
        // slots 5 and 6. First_B 0 starts at -1, so the loop ends at once. The bound of 8 protects
        // the arrays if the configuration names more axes.
        for (int axis = firstB - 1; axis >= 0 && axis < end && axis < 8; ++axis)
            out.joints[axis] = motion.EncoderToAxisValue(uint8_t(axis), out.encoders[axis]);
    }
    return out;
}

// Taking a reference to an array of exactly eight lets the compiler reject shorter arrays, so the
// fixed indices stay in bounds.
void TraceJoints(const int32_t (&j)[8])
{
    Trace(3, "Joints: %9d %9d %9d %9d %9d %9d %9d %9d", j[0], j[1], j[2], j[3], j[4], j[5], j[6],
          j[7]);
}

} // namespace driver

namespace {

// The connection is asked for only when the controller support setting is 1. The exports check
// this before switching the controller's polling on or off.
bool YaskawaOnLine() { return STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected(); }

// Spreads a byte into eight flags of 0 or 1, bit 0 first: 0x05 sets flags[0] and flags[2] and
// clears the rest.
int32_t SwitchFlagsFrom(uint8_t byte, int32_t (&flags)[8])
{
    for (int i = 0; i < 8; ++i)
        flags[i] = (byte >> i) & 1;
    return 1;
}

// Stores the callback before raising the flag, so the flag set here never announces a slot that is
// still to be filled. A null callback is stored as well and the flag still goes up; the exports
// then only skip the immediate call.
int Register(CallbackSlot slot, std::atomic<int32_t> &flag, DriverCallback callback,
             const char *trace)
{
    STATE().SetCallback(slot, callback);
    flag = 1;
    Trace(3, "%s", trace);
    return 1;
}

// The reverse order of Register: the flag goes down first, then the slot is emptied.
int Unregister(CallbackSlot slot, std::atomic<int32_t> &flag, const char *trace)
{
    flag = 0;
    STATE().SetCallback(slot, nullptr);
    Trace(3, "%s", trace);
    return 1;
}

// Registers an I/O watcher and hands it the present image at once; the
// controller is asked to poll that image when it has one (pollLetter).
template <typename Record>
int WatchImage(DriverCallback callback, CallbackSlot slot, std::atomic<int32_t> DriverState::*flag,
               Record DriverState::*image, char pollLetter, const char *trace)
{
    DriverState &state = STATE();
    state.SetCallback(slot, callback);
    Trace(3, "%s", trace);
    // A null callback empties the slot and stops here: the flag keeps its value, polling is not
    // started and nothing is delivered.
    if (!callback)
        return 1;
    state.*flag = 1;
    // Polling is requested before the image is copied, but the copy does not wait for an answer,
    // so the first delivery shows the image as it stands now.
    if (pollLetter != 0 && YaskawaOnLine())
        bridge::YaskawaSetPolling(pollLetter, 1);
    Record copy;
    {
        // The lock covers only the copy. The callback runs after the block, so a slow one does not
        // hold up other users of the image, and the pointer it gets is to a local that lives only
        // during the call.
        std::lock_guard lock(state.imageMutex);
        copy = state.*image;
    }
    // Analog watchers take every channel of the first image as changed.
    if constexpr (std::is_same_v<Record, AnalogIORecord>) {
        // Only the local copy is marked; the shared image keeps its own change marks. The branch
        // is compiled for the analog record alone, so other record types need no such member.
        for (int32_t &changed : copy.changed)
            changed = 1;
    }
    callback(&copy);
    return 1;
}

} // namespace

int ShowEnco(DriverCallback callback)
{
    Register(CallbackSlot::Encoders, STATE().showEncoders, callback, "Show Encoders");
    if (callback) {
        // Encoder polling is switched on only for a real callback; CloseEnco switches it off
        // again.
        if (YaskawaOnLine())
            bridge::YaskawaSetPolling('P', 1);
        ReportedArrays a = ReadReportedArrays(false);
        callback(a.encoders);
    }
    return 1;
}

int CloseEnco()
{
    if (YaskawaOnLine())
        bridge::YaskawaSetPolling('P', 0);
    return Unregister(CallbackSlot::Encoders, STATE().showEncoders, "Close Show Encoders");
}

int ShowXYZ(DriverCallback callback)
{
    Register(CallbackSlot::Pose, STATE().showPose, callback, "Show XYZ");
    if (callback) {
        ReportedArrays a = ReadReportedArrays(false);
        callback(a.pose);
    }
    return 1;
}

int CloseXYZ() { return Unregister(CallbackSlot::Pose, STATE().showPose, "Close Show XYZ"); }

int ShowJoint(DriverCallback callback)
{
    Register(CallbackSlot::Joints, STATE().showJoints, callback, "Show Joints");
    if (callback) {
        ReportedArrays a = ReadReportedArrays(false);
        callback(a.joints);
    }
    return 1;
}

int CloseJoint()
{
    return Unregister(CallbackSlot::Joints, STATE().showJoints, "Close Show Joints");
}

int WatchJoint(DriverCallback callback)
{
    DriverState &state = STATE();
    Register(CallbackSlot::JointsOnChange, state.watchJoints, callback, "Watch Joint");
    // The encoders flag is raised too, though no encoder callback is registered here.
    state.showEncoders = 1;
    if (callback) {
        // Read with extras, so this callback sees the jaw opening and converted peripheral values,
        // unlike ShowJoint.
        ReportedArrays a = ReadReportedArrays(true);
        {
            // lastJoints receives the very values that the callback is about to get. The block
            // ends the lock before tracing and calling out.
            std::lock_guard lock(state.imageMutex);
            std::copy(std::begin(a.joints), std::end(a.joints), state.lastJoints);
        }
        TraceJoints(a.joints);
        callback(a.joints);
    }
    return 1;
}

int CloseWatchJoint()
{
    // The encoders flag that WatchJoint set stays on.
    return Unregister(CallbackSlot::JointsOnChange, STATE().watchJoints, "Close Watch Joint");
}

int ShowPositErr(DriverCallback callback)
{
    Register(CallbackSlot::PositionError, STATE().showPositionError, callback,
             "Show Position Error");
    if (callback) {
        ReportedArrays a = ReadReportedArrays(false);
        callback(a.posErrors);
    }
    return 1;
}

int ClosePositErr()
{
    return Unregister(CallbackSlot::PositionError, STATE().showPositionError,
                      "Close Show Position Error");
}

int ShowHomeSwitches(DriverCallback callback)
{
    Register(CallbackSlot::HomeSwitches, STATE().showHomeSwitches, callback, "Show Home Switches");
    if (callback) {
        int32_t flags[8];
        SwitchFlagsFrom(bridge::UsbSwitchByte(), flags);
        callback(flags);
    }
    return 1;
}

int CloseHomeSwitches()
{
    return Unregister(CallbackSlot::HomeSwitches, STATE().showHomeSwitches,
                      "Close Show Home Switches");
}

int ShowIndexPulses(DriverCallback callback)
{
    Register(CallbackSlot::IndexPulses, STATE().showIndexPulses, callback, "Show Index Pulses");
    if (callback) {
        int32_t flags[8];
        SwitchFlagsFrom(bridge::UsbSwitchByte(), flags);
        callback(flags);
    }
    return 1;
}

int CloseIndexPulses()
{
    return Unregister(CallbackSlot::IndexPulses, STATE().showIndexPulses,
                      "Close Show Index Pulses");
}

// Does not go through Register because the axis has to be in place before the flag is raised. The
// callback gets a pointer to a single value, not to an array of eight.
int ShowTorque(uint8_t axis, DriverCallback callback)
{
    DriverState &state = STATE();
    state.SetCallback(CallbackSlot::Torque, callback);
    state.torqueAxis = axis;
    state.showTorque = 1;
    Trace(3, "Show Torque. Axis: %d", axis);
    if (callback) {
        int32_t torque = bridge::UsbPwm(axis);
        callback(&torque);
    }
    return 1;
}

int CloseTorque()
{
    return Unregister(CallbackSlot::Torque, STATE().showTorque, "Close Show Torque");
}

int WatchDigitalInp(DriverCallback callback)
{
    return WatchImage(callback, CallbackSlot::DigitalInputs, &DriverState::watchDigitalInputs,
                      &DriverState::inputs, 'I', "Watch Digital Input");
}

int CloseWatchDigitalInp()
{
    if (YaskawaOnLine())
        bridge::YaskawaSetPolling('I', 0);
    return Unregister(CallbackSlot::DigitalInputs, STATE().watchDigitalInputs,
                      "Close Watch Digital Input");
}

int WatchDigitalOut(DriverCallback callback)
{
    return WatchImage(callback, CallbackSlot::DigitalOutputs, &DriverState::watchDigitalOutputs,
                      &DriverState::outputs, 'O', "Watch Digital Output");
}

int CloseWatchDigitalOut()
{
    if (YaskawaOnLine())
        bridge::YaskawaSetPolling('O', 0);
    return Unregister(CallbackSlot::DigitalOutputs, STATE().watchDigitalOutputs,
                      "Close Watch Digital Output");
}

// The poll letter 0 means that no controller polling is requested, so the matching close has none
// to stop.
int WatchAnalogInp(DriverCallback callback)
{
    return WatchImage(callback, CallbackSlot::AnalogInputs, &DriverState::watchAnalogInputs,
                      &DriverState::analogInputs, 0, "Watch Analog Input");
}

int CloseWatchAnalogInp()
{
    return Unregister(CallbackSlot::AnalogInputs, STATE().watchAnalogInputs,
                      "Close Watch Analog Input");
}

int WatchAnalogOut(DriverCallback callback)
{
    return WatchImage(callback, CallbackSlot::AnalogOutputs, &DriverState::watchAnalogOutputs,
                      &DriverState::analogOutputs, 0, "Watch Analog Output");
}

int CloseWatchAnalogOut()
{
    return Unregister(CallbackSlot::AnalogOutputs, STATE().watchAnalogOutputs,
                      "Close Watch Analog Output");
}

// Has no flag and no immediate call: the slot alone is set, and the first data comes with a later
// event.
int WatchEndlessMotionPeriph(DriverCallback callback)
{
    STATE().SetCallback(CallbackSlot::EndlessMotion, callback);
    Trace(3, "Watch Endless Motion Peripherals");
    return 1;
}

int CloseWatchEndlessMotionPeriph()
{
    STATE().SetCallback(CallbackSlot::EndlessMotion, nullptr);
    Trace(3, "Close Watch Endless Motion Peripherals");
    return 1;
}

DriverCallback WatchMotion(DriverCallback motionEnd, DriverCallback motionStart)
{
    DriverState &state = STATE();
    // What the end slot held at the first call; only this export sets it.
    static std::once_flag once;
    static DriverCallback first = nullptr;
    // Must run before the slot is overwritten below, or the first call would return its own
    // motionEnd. Later calls skip it and return the same first value, not the callback they
    // replace.
    std::call_once(once, [&state] { first = state.GetCallback(CallbackSlot::MotionEnd); });
    state.SetCallback(CallbackSlot::MotionEnd, motionEnd);
    state.SetCallback(CallbackSlot::MotionStart, motionStart);
    Trace(3, "Watch Motion");
    return first;
}

// A null callback clears the slot; there is no separate close for it here.
int WatchHoming(DriverCallback callback)
{
    STATE().SetCallback(CallbackSlot::Homing, callback);
    return 1;
}

// Returns 0 and leaves the caller's arrays untouched until the driver is initialised. Otherwise it
// fills whichever arrays were passed, traces all three and returns 1.
int GetCurrentPosition(int32_t (*encoders)[8], int32_t (*joints)[8], int32_t (*pose)[8])
{
    if (CONFIG().initialised == 0)
        return 0;
    ReportedArrays a = ReadReportedArrays(true);
    // The gripper and peripheral slots of the pose carry the same values.
    int32_t poseOut[8];
    std::copy(std::begin(a.pose), std::end(a.pose), poseOut);
    {
        // The configuration lock is taken only after ReadReportedArrays has released the motion
        // lock, which keeps the two apart here as well.
        DriverConfig &config = CONFIG();
        std::shared_lock lock(config.readLock);
        if (config.Gripper > 0 && config.Gripper <= 8)
            poseOut[config.Gripper - 1] = a.joints[config.Gripper - 1];
        const int end = config.First_C < 0 ? config.NoOfAxis : config.First_C;
        // The same slot range as in ReadReportedArrays, so the pose takes over the values already
        // converted there.
        for (int axis = config.First_B - 1; axis >= 0 && axis < end && axis < 8; ++axis)
            poseOut[axis] = a.joints[axis];
    }
    // Each pointer may be null when the caller does not want that array.
    if (encoders)
        std::copy(std::begin(a.encoders), std::end(a.encoders), *encoders);
    if (joints)
        std::copy(std::begin(a.joints), std::end(a.joints), *joints);
    if (pose)
        std::copy(std::begin(poseOut), std::end(poseOut), *pose);
    Trace(3, "Get Current Position");
    const int32_t(&e)[8] = a.encoders;
    Trace(3, "Encoders: %9d %9d %9d %9d %9d %9d %9d %9d", e[0], e[1], e[2], e[3], e[4], e[5], e[6],
          e[7]);
    TraceJoints(a.joints);
    const int32_t(&p)[8] = poseOut;
    Trace(3, "XYZ: %9d %9d %9d %9d %9d %9d %9d %9d\n", p[0], p[1], p[2], p[3], p[4], p[5], p[6],
          p[7]);
    return 1;
}
