// Control and stop: servo control on or off and the immediate stop of a
// group, on the motion object, the USB controller and, when connected, the
// Yaskawa controller. Both run on the GUI thread and on the monitor thread
// (emergencies, impacts, error reports); the Yaskawa link belongs to the GUI
// thread, so from the monitor thread its part is handed over instead.
#include "driver/DigitalIO.h"
#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/MonitorThread.h"
#include "driver/TraceLog.h"
#include "driver/ZR700.h"
#include "motion/Motion.h"

#include <mutex>

using namespace driver;

namespace {

bool YaskawaOnLine() { return STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected(); }

// Switches the device outputs 1..16 off; with imageOnly only in the image,
// reported to the output callback at once.
void DeviceOutputsOff(bool imageOnly)
{
    DriverState &state = STATE();
    for (int output = 1; output <= 16; ++output) {
        if (!io::DrivesDevice(output))
            continue;
        bool on = false;
        {
            std::lock_guard lock(state.imageMutex);
            on = io::Bit(state.outputs.states, output);
        }
        if (!on)
            continue;
        if (!imageOnly) {
            SetDigitalOutput(int16_t(output), 0, 0);
            continue;
        }
        DigitalIORecord copy;
        {
            std::lock_guard lock(state.imageMutex);
            io::SetBit(state.outputs, output, false, true);
            copy = state.outputs;
        }
        state.Call(CallbackSlot::DigitalOutputs, &copy);
        std::lock_guard lock(state.imageMutex);
        state.outputs.changes &= ~(1u << output);
    }
}

} // namespace

int Control(uint8_t group, int32_t turn)
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    Trace(3, "Control. Group: %c   Turn: %d", group, turn);
    state.pendingEndChecks = 0;
    state.speedRejected = 0;
    if (YaskawaOnLine()) {
        if (OnMonitorThread()) {
            bridge::YaskawaPostControl(turn);
        } else {
            bridge::YaskawaResetAndCancel();
            bridge::YaskawaEmptyQueue();
            bridge::YaskawaServoAtFront(turn == 1 ? 1 : 0);
        }
    }
    if (turn == 0)
        state.homingActive = 0;
    {
        std::lock_guard lock(bridge::MotionMutex());
        motion.m_iBuffers = config.Buffers;
    }

    switch (group) {
    case '&': {
        bridge::UsbCancelAll();
        bridge::UsbWaitExecuted();
        if (turn == 0)
            state.controlOn = 0;
        uint16_t mask = 0;
        {
            std::lock_guard lock(bridge::MotionMutex());
            motion.ControlAll(turn);
            mask = motion.GetControlMask();
        }
        if (bridge::PendantActive())
            bridge::PendantShowControl(mask);
        int32_t record = mask;
        state.Call(CallbackSlot::Control, &record);
        if (turn == 1)
            state.controlOn = 1;
        uint32_t word = 0;
        {
            std::lock_guard lock(state.imageMutex);
            const int light = config.WarningLightDigOutputNumber;
            if (light > 0 && light <= 32 && !io::Bit(state.outputs.states, light - 1))
                io::SetBit(state.outputs, light - 1, true, true);
            word = state.outputs.states;
        }
        bridge::UsbSendOutputWord(word);
        break;
    }
    case 'A': {
        std::lock_guard lock(bridge::MotionMutex());
        motion.ControlGroupA(turn);
        bridge::UsbQueueControl('A', turn);
        break;
    }
    case 'B':
    case 'C': {
        std::lock_guard lock(bridge::MotionMutex());
        if (group == 'B')
            motion.ControlGroupB(turn);
        else
            motion.ControlGroupC(turn);
        bridge::UsbQueueControl(char(group), turn);
        break;
    }
    case 'G': {
        if (config.Gripper < 1 || config.Gripper > 8)
            break;
        const uint8_t axis = uint8_t(config.Gripper - 1);
        std::lock_guard lock(bridge::MotionMutex());
        motion.ControlAxis(axis, turn);
        bridge::UsbQueueControl(char(axis), turn);
        break;
    }
    default:
        if (group > 7)
            return 0;
        {
            std::lock_guard lock(bridge::MotionMutex());
            motion.ControlAxis(group, turn);
        }
        bridge::UsbQueueControl(char(group), turn);
        break;
    }
    return 1;
}

int WatchControl(DriverCallback callback)
{
    Trace(3, "Watch Control");
    STATE().SetCallback(CallbackSlot::Control, callback);
    if (callback) {
        int32_t mask = 0;
        {
            std::lock_guard lock(bridge::MotionMutex());
            mask = motion.GetControlMask();
        }
        callback(&mask);
    }
    return 1;
}

int CloseWatchControl()
{
    Trace(3, "Close Watch Control");
    STATE().SetCallback(CallbackSlot::Control, nullptr);
    return 1;
}

int Stop(uint8_t group, bool imageOnly)
{
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    if (YaskawaOnLine()) {
        if (OnMonitorThread()) {
            {
                std::lock_guard lock(bridge::MotionMutex());
                motion.StopAll();
            }
            state.gripperStartTick = 0;
            bridge::YaskawaPostStop();
        } else {
            bridge::YaskawaEmptyQueue();
            {
                std::lock_guard lock(bridge::MotionMutex());
                motion.StopAll();
            }
            state.gripperStartTick = 0;
            bridge::YaskawaStopAtFront();
            bridge::YaskawaWaitHeld();
            // The program stops once the controller holds: the end of the
            // hold and the manager job's start follow from the queue, and
            // what comes next waits behind them there.
            if (state.controlOn == 1)
                bridge::YaskawaStartJob(config.HasConnectedPeripheralAxis() ? "MANAGER1.JBI"
                                                                            : "MANAGER.JBI");
        }
        if (imageOnly) {
            DeviceOutputsOff(true);
            return 1;
        }
    }

    DeviceOutputsOff(false);

    // Test-and-set: a stop of the other thread may be inside already.
    int32_t idle = 0;
    if (!state.stopInProgress.compare_exchange_strong(idle, 1))
        return 0;
    state.pendingEndChecks = 0;
    if (group < 8)
        Trace(3, "Stop. Axis: %d", group);
    else
        Trace(3, "Stop. Group: %c", group);

    if (state.homingActive) {
        // The homing loop ends at its next check; the axes stop now.
        state.homingActive = 0;
        {
            std::lock_guard lock(bridge::MotionMutex());
            motion.StopAll();
        }
        state.stopInProgress = 0;
        return 0;
    }

    {
        std::lock_guard lock(bridge::MotionMutex());
        motion.m_iBuffers = config.Buffers;
    }
    if (group == '&') {
        // The wait for the USB controller runs without the motion lock: its
        // link thread ticks the motion object meanwhile.
        state.gripperStartTick = 0;
        bridge::UsbCancelAll();
        bridge::UsbWaitExecuted();
    }
    int result = 1;
    {
        std::lock_guard lock(bridge::MotionMutex());
        switch (group) {
        case '&':
            motion.StopAll();
            break;
        case 'A':
            motion.StopGroupA();
            state.gripperStartTick = 0;
            break;
        case 'B':
            motion.StopGroupB();
            break;
        case 'C':
            motion.StopGroupC();
            break;
        default:
            result = 0;
            break;
        }
    }
    state.stopInProgress = 0;
    return result;
}
