// The monitor thread: started once by the first successful start-up, paced
// by the monitoring period, and stopped and joined by either close operation
// so that no pass can run into a host that has already torn down.
//
// Each due pass advances the simulation by whole ticks, then feeds the
// registered callbacks. The motion lock is held only while the motion object
// is read or ticked; every callback and every error report runs without it.
#include "driver/MonitorThread.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "driver/WatchCallbacks.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"
#include "platform/core/TickClock.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>

namespace driver {
namespace {

std::atomic<bool> g_manualPacing{false};
// Held by the thread through each of its own passes, so that switching to
// manual pacing can wait until no pass of the thread's is still running.
std::mutex g_ownPassMutex;
std::atomic<std::thread::id> g_monitorThreadId{};
thread_local bool t_inPass = false;

struct PassScope
{
    PassScope() { t_inPass = true; }
    ~PassScope() { t_inPass = false; }
};

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int MonitoringPeriod(const DriverConfig &config)
{
    return config.Monitoring >= 1 ? config.Monitoring : 100; // [ms]
}

// The report of the pendant's switch to its current mode.
uint32_t PendantModeError(const DriverState &state)
{
    return state.pendantAutoMode == 1 ? errors::kPendantAutoMode : errors::kPendantTeachMode;
}

// Whole ticks in a pass of the period [ms].
int TicksForPeriod(int period)
{
    double tickPeriod = 0; // [s]
    {
        std::lock_guard lock(bridge::MotionMutex());
        tickPeriod = motion.GetTickPeriod();
    }
    const int tickMs = int(tickPeriod * 1000);
    return tickMs >= 1 ? period / tickMs : 0;
}

// The configuration values of one pass, copied while no reading of the
// configuration is in progress. The pass then runs without the lock: a
// callback that asks for the configuration must not wait on its own thread.
struct PassSettings
{
    int period = 100; // [ms]
    int16_t systemType = 0;
    int16_t noOfDigInp = 0;
    int16_t digOutputNumber = 0; // the pneumatic gripper's output, from 1
    int16_t duration = 0;        // [100 ms]
    int32_t speedBeltConveyor = 0;
    int32_t speedRotaryTable = 0;
    char devices[17][16] = {};
};

// false while the configuration is being read.
bool TakeSettings(DriverConfig &config, PassSettings &s, bool wait)
{
    std::shared_lock lock(config.readLock, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return false;
    s.period = MonitoringPeriod(config);
    s.systemType = config.SystemType;
    s.noOfDigInp = config.NoOfDigInp;
    s.digOutputNumber = config.DigOutputNumber;
    s.duration = config.Duration;
    s.speedBeltConveyor = config.SpeedBeltConveyor;
    s.speedRotaryTable = config.SpeedRotaryTable;
    std::memcpy(s.devices, config.outputDrivenDevices, sizeof(s.devices));
    return true;
}

void SendEnd(char notice)
{
    char record = notice;
    STATE().Call(CallbackSlot::MotionEnd, &record);
}

// Simulation ticks, under the motion lock.
void RunTicks(const DriverConfig &config, const PassSettings &s, int ticks)
{
    std::lock_guard lock(bridge::MotionMutex());
    if (s.systemType == 100) {
        motion.m_jntActual = motion.m_encActual.ToJoints();
        motion.m_jntReported = motion.m_jntActual;
        motion.m_xyzActual = XYZVector::FromJoints(motion.m_jntActual);
        motion.m_xyzReported = motion.m_xyzActual;
    }
    if (config.mode == 1)
        return;
    for (int i = 0; i < ticks; ++i) {
        if (const uint16_t result = bridge::ProcessMotionTick())
            motion.m_sMotionError = int16_t(result);
    }
}

void ReportInputs(const DriverConfig &config, const PassSettings &s, DriverState &state)
{
    // The report runs in simulation without the Yaskawa link too: forced
    // inputs must reach the host whether or not that link is enabled.
    const bool yaskawaEnabled = state.yaskawaControllerSupport == 1;
    if (!state.watchDigitalInputs || (yaskawaEnabled && bridge::YaskawaConnected()))
        return;
    DigitalIORecord copy;
    bool changed = false;
    const DriverCallback callback = state.GetCallback(CallbackSlot::DigitalInputs);
    {
        std::lock_guard lock(state.imageMutex);
        copy = state.inputs;
        changed = copy.changes != 0;
        if (config.mode == 1 && config.initialised == 1) {
            const uint32_t word = bridge::UsbInputWord();
            for (int i = 0; i < s.noOfDigInp && i < 32; ++i) {
                const uint32_t bit = 1u << i;
                if ((state.forcedInputs.states & bit) || ((state.inputs.states ^ word) & bit) == 0
                    || bridge::UsbStopOverLatched(i))
                    continue;
                state.inputs.states = (state.inputs.states & ~bit) | (word & bit);
                state.inputs.changes |= bit;
                changed = true;
                if (!yaskawaEnabled)
                    bridge::UsbAcknowledgeInput(i);
            }
            copy = state.inputs;
        }
        if (!callback || !changed)
            return;
        state.inputs.changes = 0;
    }
    Trace(3, "Notification. Digital Inps: 0x%04x  Changes: 0x%04x", copy.states, copy.changes);
    callback(&copy);
}

void ReportOutputs(const PassSettings &s, DriverState &state)
{
    if (!state.watchDigitalOutputs)
        return;
    const DriverCallback callback = state.GetCallback(CallbackSlot::DigitalOutputs);
    bool changed = false;
    bool gripperEnd = false;
    bool clearReported = false;
    DigitalIORecord report;
    {
        std::lock_guard lock(state.imageMutex);
        DigitalIORecord copy = state.outputs;
        if (state.yaskawaControllerSupport == 1 && bridge::YaskawaConnected()) {
            if (bridge::YaskawaOutputPolling()) {
                const uint32_t current = bridge::YaskawaOutputStates();
                if (callback) {
                    Trace(3, "Notification. Digital Outs: 0x%04x  Changes: 0x%04x", copy.states,
                          copy.changes);
                    state.outputs.changes = 0;
                    for (int i = 0; i < 16; ++i) {
                        const uint32_t bit = 1u << i;
                        if ((state.outputs.states ^ current) & bit) {
                            state.outputs.states ^= bit;
                            state.outputs.changes |= bit;
                            changed = true;
                        }
                    }
                }
            }
        } else if (callback && copy.changes != 0) {
            Trace(3, "Notification. Digital Outs: 0x%04x  Changes: 0x%04x", copy.states,
                  copy.changes);
            changed = true;
            clearReported = true;
        }
        if (s.digOutputNumber >= 1 && s.digOutputNumber <= 32) {
            const uint32_t bit = 1u << (s.digOutputNumber - 1);
            if (copy.changes & bit) {
                const int64_t due = int64_t(s.duration) * 100 + state.gripperStartTick;
                if (due < Host().TickMs()) {
                    state.gripperStartTick = 0;
                    copy.changes &= ~bit;
                    state.outputs.changes &= ~bit;
                    gripperEnd = true;
                } else {
                    changed = true;
                    state.outputs.changes |= bit;
                }
            }
        }
        report = state.outputs;
        if (clearReported) {
            // Reported once: a change bit left set would be reported again
            // every period. The gripper's bit times its move and stays.
            uint32_t keep = 0;
            if (s.digOutputNumber >= 1 && s.digOutputNumber <= 32)
                keep = 1u << (s.digOutputNumber - 1);
            state.outputs.changes &= keep;
        }
    }
    if (gripperEnd) {
        Trace(3, "Notification. End of Gripper movement");
        SendEnd('G');
    }
    if (callback && changed)
        callback(&report);
}

void ReportEndlessDevices(const PassSettings &s, DriverState &state)
{
    const DriverCallback callback = state.GetCallback(CallbackSlot::EndlessMotion);
    if (!callback)
        return;
    uint32_t outputs = 0;
    {
        std::lock_guard lock(state.imageMutex);
        outputs = state.outputs.states;
    }
    for (int n = 0; n < 17; ++n) {
        const char *name = s.devices[n];
        const size_t length = strnlen(name, sizeof(s.devices[n]));
        if (length == 0 || !((outputs >> n) & 1))
            continue;
        EndlessMotionRecord record{};
        if (length > 7 && std::strncmp(name, "BELTCVG", 7) == 0)
            record = {s.speedBeltConveyor, 2, name[7] - '0'};
        else if (length > 6 && std::strncmp(name, "RTABLE", 6) == 0)
            record = {s.speedRotaryTable, 1, name[6] - '0'};
        else
            continue;
        callback(&record);
    }
}

void ReportAnalog(const DriverConfig &config, DriverState &state, bool inputs)
{
    if (!(inputs ? state.watchAnalogInputs : state.watchAnalogOutputs))
        return;
    const DriverCallback callback =
        state.GetCallback(inputs ? CallbackSlot::AnalogInputs : CallbackSlot::AnalogOutputs);
    AnalogIORecord copy;
    {
        std::lock_guard lock(state.imageMutex);
        AnalogIORecord &image = inputs ? state.analogInputs : state.analogOutputs;
        if (config.mode == 1 && config.initialised == 1) {
            for (int i = 0; i < (inputs ? 4 : 2); ++i) {
                if (inputs && ((state.forcedAnalogInputs.states >> i) & 1))
                    continue;
                const int32_t value =
                    inputs ? bridge::UsbAnalogInput(i) : bridge::UsbAnalogOutput(i);
                if (image.values[i] != value) {
                    image.values[i] = value;
                    image.changed[i] = 1;
                }
            }
        }
        copy = image;
        const bool any = std::any_of(std::begin(copy.changed), std::end(copy.changed),
                                     [](int32_t c) { return c != 0; });
        if (!callback || !any)
            return;
        std::fill(std::begin(image.changed), std::end(image.changed), 0);
    }
    if (inputs)
        Trace(3, "Notification. Analog Inps: %d %d %d %d", copy.values[0], copy.values[1],
              copy.values[2], copy.values[3]);
    else
        Trace(3, "Notification. Analog Outs: %d %d", copy.values[0], copy.values[1]);
    callback(&copy);
}

void PeriodicWork(DriverConfig &config, const PassSettings &s, DriverState &state)
{
    RunTicks(config, s, TicksForPeriod(s.period));

    const bool encoders = state.showEncoders && state.GetCallback(CallbackSlot::Encoders);
    ReportedArrays a = ReadReportedArrays(true);
    ReportedArrays plain = ReadReportedArrays(false);
    if (encoders)
        state.Call(CallbackSlot::Encoders, a.encoders);
    if (state.showPose)
        state.Call(CallbackSlot::Pose, plain.pose);
    if (state.showJoints)
        state.Call(CallbackSlot::Joints, plain.joints);
    if (state.showPositionError)
        state.Call(CallbackSlot::PositionError, plain.posErrors);
    if (state.showHomeSwitches || state.showIndexPulses) {
        int32_t flags[8];
        const uint8_t byte = bridge::UsbSwitchByte();
        for (int i = 0; i < 8; ++i)
            flags[i] = (byte >> i) & 1;
        if (state.showHomeSwitches)
            state.Call(CallbackSlot::HomeSwitches, flags);
        if (state.showIndexPulses)
            state.Call(CallbackSlot::IndexPulses, flags);
    }
    if (state.showTorque) {
        int32_t torque = bridge::UsbPwm(state.torqueAxis);
        state.Call(CallbackSlot::Torque, &torque);
    }
    ReportInputs(config, s, state);
    ReportOutputs(s, state);
    ReportEndlessDevices(s, state);
    ReportAnalog(config, state, false);
    ReportAnalog(config, state, true);

    const DriverCallback onChange = state.GetCallback(CallbackSlot::JointsOnChange);
    if (state.watchJoints && onChange) {
        bool differs = false;
        {
            std::lock_guard lock(state.imageMutex);
            differs = !std::equal(std::begin(a.joints), std::end(a.joints), state.lastJoints);
            if (differs)
                std::copy(std::begin(a.joints), std::end(a.joints), state.lastJoints);
        }
        if (differs) {
            onChange(a.joints);
            TraceJoints(a.joints);
        }
    }
    // Every due pass, whatever the watches: a host without the joint watch
    // must still hear the end of each move.
    if (config.initialised == 1 && config.mode != 1)
        NotifyEndOfMotion();
}

void GripperImpact(uint8_t axis)
{
    Trace(3, "Impact. Gripper axis %d", axis);
    {
        std::lock_guard lock(bridge::MotionMutex());
        const int g = axis >= 1 ? axis - 1 : 0;
        motion.SetStatusA(0);
        motion.SetStatusA(0);
        motion.m_encSetPoint.values[g] = motion.m_encActual.values[g];
    }
    bridge::UsbWaitQueueAcknowledged();
    {
        std::lock_guard lock(bridge::MotionMutex());
        motion.EngageGripperControlQueued();
        motion.ReleaseGripperControlQueued();
        motion.TakeErrorCode();
        motion.TakeImpactAxis();
        motion.m_iPendingEndA = 0;
        motion.m_iGripperPending = 0;
    }
    bridge::UsbWaitExecuted();
    {
        std::lock_guard lock(bridge::MotionMutex());
        const int end = Layout().firstIndependentAxis;
        motion.m_wControlMask = uint16_t((1u << std::min(end, 8)) - 1);
    }
    if (STATE().GetCallback(CallbackSlot::MotionEnd)) {
        Trace(3, "Impact. Notification. End of Gripper movement");
        SendEnd('G');
    }
}

void ReportPendingError(DriverState &state)
{
    int16_t code = 0;
    uint8_t axis = 0;
    int16_t axisType = 0;
    {
        std::lock_guard lock(bridge::MotionMutex());
        code = motion.TakeErrorCode();
        axis = motion.TakeImpactAxis();
        axisType = axis >= 1 ? motion.GetAxisType(uint8_t(axis - 1)) : 0;
    }
    if (code == 0)
        return;
    if (code != errors::kImpact) {
        state.ReportError(uint32_t(code), axis);
        return;
    }
    if (state.homingActive)
        return;
    if (axisType & 2) {
        GripperImpact(axis);
        return;
    }
    Control('&', 0);
    state.ReportError(errors::kImpact, axis);
}

void UsbEmergencyAndStart(DriverConfig &config, DriverState &state)
{
    if (config.mode != 1)
        return;
    const int emergency = bridge::UsbEmergency();
    if (emergency && config.emergencyLatched == 0) {
        config.emergencyLatched = 1;
        Control('&', 0);
        bridge::PendantEmergencyDisplay(1);
        state.ReportError(errors::kEmergencyOn, 0);
    } else if (!emergency && config.emergencyLatched == 1) {
        config.emergencyLatched = 0;
        bridge::PendantEmergencyDisplay(0);
        state.ReportError(errors::kEmergencyOff, 0);
    }
    if (config.initialised == 0 && config.linkUp == 1
        && bridge::UsbLastCommandId() > config.initCommandId) {
        bridge::PendantHandleKey(bridge::UsbPendantKey());
        if (bridge::PendantTeachMode() == state.pendantAutoMode) {
            state.pendantAutoMode = bridge::PendantTeachMode() ? 0 : 1;
            state.ReportError(PendantModeError(state), 0);
        }
        uint16_t mask = 0;
        {
            std::lock_guard lock(bridge::MotionMutex());
            mask = motion.GetControlMask();
        }
        bridge::PendantShowControl(mask);
        int32_t record = mask;
        state.Call(CallbackSlot::Control, &record);
        config.controllerSimulated = 0;
        Kinematics().constants.controllerSimulated = 0;
        config.initialised = 1;
        if (const DriverCallback initEnd = state.GetCallback(CallbackSlot::InitEnd)) {
            Trace(3, "Notification.  End of initialization");
            ConfigData data;
            {
                std::shared_lock lock(config.readLock);
                config.FillConfigData(data);
            }
            initEnd(&data);
        }
    }
}

void AfterWork(DriverConfig &config, DriverState &state)
{
    if (config.mode == 1) {
        int timedGripper = 0;
        int16_t pending = 0;
        {
            std::lock_guard lock(bridge::MotionMutex());
            timedGripper = motion.m_iTimedGripper;
            pending = motion.m_sMotionError;
        }
        if (config.linkUp == 1 && timedGripper)
            bridge::UsbWaitQueueAcknowledged();
        if (config.initialised == 1 && !state.homingActive && pending == 0) {
            NotifyEndOfMotion();
        } else if (!state.homingActive) {
            std::lock_guard lock(bridge::MotionMutex());
            motion.m_iTimedGripper = 0;
        }
    } else if (state.pendingEndChecks > 0) {
        --state.pendingEndChecks;
        NotifyEndOfMotion();
    }

    ReportPendingError(state);

    if (config.mode == 1 && config.initialised == 1 && config.linkUp == 0
        && state.notRespondingLatched == 0 && state.yaskawaControllerSupport != 1) {
        state.homingActive = 0;
        state.notRespondingLatched = 1;
        bridge::UsbEmptyQueues();
        {
            std::shared_lock lock(config.readLock);
            config.SaveAllAxisEncoders();
        }
        {
            std::lock_guard lock(bridge::MotionMutex());
            motion.ClearHomedFlags('&');
        }
        state.ReportError(errors::kControllerNotResponding, 0);
        return;
    }
    if (!IsOnLineOk())
        return;
    state.notRespondingLatched = 0;
    uint16_t mask = 0;
    {
        std::lock_guard lock(bridge::MotionMutex());
        mask = motion.GetControlMask();
    }
    bridge::PendantShowControl(mask);
    if (const DriverCallback control = state.GetCallback(CallbackSlot::Control)) {
        if (mask == 255)
            Trace(5, "Control is On");
        else
            Trace(5, "Control is Off: 0x%x", mask);
        int32_t record = mask;
        control(&record);
        if (state.controlOn == 1 && mask == 0 && config.initialised == 1)
            state.controlOn = 0;
    }
    // The pendant and its modes belong to the maker's controller: on-line
    // with the Yaskawa controller a pendant state left by an earlier USB run
    // would otherwise be reported as a mode change.
    if (state.yaskawaControllerSupport == 1) {
        if (bridge::UsbTakeMotionBufferEmpty())
            state.ReportError(errors::kMotionBufferEmpty, 0);
        return;
    }
    const uint8_t key = bridge::UsbPendantKey();
    bridge::PendantHandleKey(key);
    if (key != state.lastPendantKey) {
        state.lastPendantKey = key;
        if (TraceLog::global().GetLevelLimit() == 4) {
            uint8_t code = key;
            char text[96] = {};
            GetTPInfo(code, text, sizeof text);
            Trace(4, "TP key %s", text);
        }
    }
    if (bridge::PendantTeachMode() == state.pendantAutoMode && bridge::UsbOutputQueueEmpty()) {
        bridge::UsbWaitQueueAcknowledged();
        state.pendantAutoMode = bridge::PendantTeachMode() ? 0 : 1;
        state.ReportError(PendantModeError(state), 0);
    }
    if (bridge::UsbTakeMotionBufferEmpty())
        state.ReportError(errors::kMotionBufferEmpty, 0);
}

// Stamps of the last due pass; first == true until one exists.
struct PassClock
{
    bool first = true;
    int64_t stampMs = 0;
};

// One pass of the thread; returns how long to sleep [ms].
int MonitorPass(DriverConfig &config, const PassSettings &s, PassClock &clock)
{
    PassScope scope;
    DriverState &state = STATE();
    const int period = s.period;
    UsbEmergencyAndStart(config, state);

    const int64_t now = NowMs();
    int64_t elapsed = 0;
    bool due = false;
    if (clock.first) {
        clock.first = false;
        clock.stampMs = now;
    } else {
        elapsed = now - clock.stampMs;
        due = elapsed >= period;
    }
    if (due) {
        clock.stampMs = now;
        PeriodicWork(config, s, state);
    }
    AfterWork(config, state);

    if (config.mode == 1)
        return period / 2;
    const int64_t rest = period - elapsed - 3;
    if (rest > 0)
        return int(rest);
    // Within the last milliseconds of a period: wait for it in short steps.
    return due ? 0 : 1;
}

} // namespace

bool OnMonitorThread()
{
    return t_inPass || g_monitorThreadId.load() == std::this_thread::get_id();
}

void SetMonitorManualPacing(bool on)
{
    g_manualPacing = on;
    // From here on only the caller's passes run: a pass the thread began
    // before must not deliver its callbacks afterwards.
    if (on && std::this_thread::get_id() != g_monitorThreadId.load())
        std::lock_guard wait(g_ownPassMutex);
}

void RunMonitorPass()
{
    DriverConfig &config = CONFIG();
    PassSettings s;
    TakeSettings(config, s, true);
    // A paced pass is one monitoring period. A manual clock moves with it, so
    // that the program's waits and timers keep the time of the simulated motion.
    platform::TickClock::global().advance(s.period);
    PassScope scope;
    DriverState &state = STATE();
    UsbEmergencyAndStart(config, state);
    PeriodicWork(config, s, state);
    AfterWork(config, state);
}

int TicksPerPass()
{
    int period = 0; // [ms]
    {
        DriverConfig &config = CONFIG();
        std::shared_lock lock(config.readLock);
        period = MonitoringPeriod(config);
    }
    return TicksForPeriod(period);
}

int64_t HighResCounter()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t CounterToMilliseconds(int64_t counts)
{
    return counts / 1000; // the counter counts microseconds
}

void PreciseSleep(unsigned ms)
{
    const int64_t start = HighResCounter();
    if (ms >= 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
        std::this_thread::yield();
    while (CounterToMilliseconds(HighResCounter() - start) < int64_t(ms))
        std::this_thread::yield();
}

void NotifyEndOfMotion()
{
    bool endA = false, endB = false, gripper = false;
    int axis = -1;
    {
        std::lock_guard lock(bridge::MotionMutex());
        endA = motion.IsEndOfMotionA() != 0;
        endB = motion.IsEndOfMotionB() != 0;
        axis = motion.FindEndOfMotionAxis();
        gripper = motion.IsEndOfGripperMotion() != 0;
        const int g = Layout().gripperAxis;
        if (gripper && g != 0) // slot 0 is no gripper
            motion.m_encSetPoint.values[g] = motion.m_encActual.values[g];
    }
    const bool pendant = bridge::PendantActive();
    if (endA) {
        Trace(3, "Notification. End of Robot movement");
        if (pendant)
            bridge::PendantMotionEnd('A');
        else
            SendEnd('A');
    }
    if (endB) {
        Trace(3, "Notification. End of Peripherals movement");
        if (pendant)
            bridge::PendantMotionEnd('B');
        else
            SendEnd('B');
    }
    if (axis >= 0 && axis < 8) {
        Trace(3, "Notification. End of single axis %d movement", axis + 1);
        SendEnd(char(axis));
    }
    if (gripper) {
        Trace(3, "Notification. End of Gripper movement");
        SendEnd('G');
    }
}

void DriverConfig::MonitorLoop()
{
    g_monitorThreadId = std::this_thread::get_id();
    PassClock clock;
    // The period as the last pass read it under the lock: a reading of the
    // configuration may rewrite it at any time.
    int period = 100; // [ms]
    while (!monitorStop) {
        int sleepMs = period;
        if (!g_manualPacing) {
            std::lock_guard own(g_ownPassMutex);
            PassSettings s;
            // A reading of the configuration in progress pauses the pass.
            if (!g_manualPacing && TakeSettings(*this, s, false)) {
                period = s.period;
                sleepMs = MonitorPass(*this, s, clock);
            }
        } else {
            clock.first = true;
        }
        std::unique_lock lock(wakeMutex);
        wake.wait_for(lock, std::chrono::milliseconds(sleepMs),
                      [this] { return monitorStop.load() != 0; });
    }
    g_monitorThreadId = std::thread::id();
}

int DriverConfig::StartMonitorThread()
{
    if (monitorThread.joinable()) {
        if (monitorThread.get_id() == std::this_thread::get_id()) {
            // Started again from one of its own callbacks: the loop that runs
            // this call simply goes on.
            monitorStop = 0;
            monitorStarted = true;
            return 1;
        }
        if (monitorStarted && monitorStop == 0)
            return 1;
        // Stopped from its own thread, which could not join itself.
        monitorThread.join();
    }
    monitorStop = 0;
    try {
        // The default stack: the callbacks run host code on this thread.
        monitorThread = std::thread(&DriverConfig::MonitorLoop, this);
    } catch (const std::system_error &) {
        Trace(0, "Failed _beginthreadex(... %s (%d)", __FILE__, __LINE__);
        return 0;
    }
    monitorStarted = true;
    // A host that ends without closing the driver must not leave the thread
    // running into the static objects that the exit destroys: they were all
    // made before this point, so this handler runs before their destructors.
    static const bool stopAtExit = [] {
        std::atexit([] { CONFIG().StopMonitorThread(); });
        return true;
    }();
    (void)stopAtExit;
    return 1;
}

void DriverConfig::StopMonitorThread()
{
    {
        std::lock_guard lock(wakeMutex);
        monitorStop = 1;
    }
    wake.notify_all();
    // A later start-up (a new Initialization, a change of robot type) starts
    // the thread again.
    monitorStarted = false;
    if (monitorThread.joinable() && monitorThread.get_id() != std::this_thread::get_id())
        monitorThread.join();
}

} // namespace driver
