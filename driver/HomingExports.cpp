// Homing: the robot, the peripheral axes or one axis find their reference
// position, which becomes encoder count 0. Home blocks its caller, pumping
// the host's events so that a Stop can abort it, and reports its progress
// through the homing callback. With the simulated controller an axis is
// homed at once; the roll axis may first turn back by its saved encoder.
#include "driver/ZR700.h"

#include "driver/AxisHoming.h"
#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"
#include "driver/MotionWaits.h"
#include "driver/TraceLog.h"
#include "driver/UsbBridges.h"
#include "driver/UsbLink.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <climits>
#include <mutex>
#include <shared_mutex>

using namespace driver;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kPreMoveLimitMs = 120000; // [ms] the roll's turn before homing

// Announces a progress marker to the homing callback.
void Announce(uint8_t marker)
{
    DriverState &state = STATE();
    HomingProgressRecord record{};
    {
        std::lock_guard lock(state.imageMutex);
        state.homingProgress.marker = marker;
        state.homingProgress.value = 0;
        record = state.homingProgress;
    }
    state.Call(CallbackSlot::Homing, &record);
}

void CopyHomedMask()
{
    STATE().homedMask = bridge::HomedFlags();
}

// The axes from FirstPeriphAxis on that have a device attached.
bool AnyPeripheralConnected() { return CONFIG().HasConnectedPeripheralAxis() != 0; }

void ClearSavedEncoders()
{
    DriverConfig &config = CONFIG();
    std::shared_lock lock(config.readLock);
    config.ClearSavedAxisEncoders();
}

// The USB controller keeps the homed mask in its long word 0, where it
// outlives the driver; it is written before and after each group's homing.
void WriteMaskToController()
{
    if (bridge::UsbLinkActive())
        usb::USBLINK().WriteLong(0, long(bridge::HomedFlags()));
}

// Lets the controller's queue drain before the next axis.
void Settle()
{
    if (!bridge::UsbLinkActive() || usb::USBLINK().IsOutputQueueEmpty())
        return;
    usb::USBLINK().WaitQueueAcknowledged();
    usb::USBLINK().WaitReplies(5);
}

// The torque watch of the diagnostics stays off while homing drives the
// axes, and comes back on whatever way the homing ends.
class TorqueWatchPause
{
public:
    TorqueWatchPause()
        : m_was(STATE().showTorque.exchange(0))
    {
        if (m_was && bridge::UsbLinkActive())
            usb::USBLINK().WaitReplies(2);
    }
    ~TorqueWatchPause()
    {
        if (m_was)
            STATE().showTorque = m_was;
    }
    TorqueWatchPause(const TorqueWatchPause &) = delete;
    TorqueWatchPause &operator=(const TorqueWatchPause &) = delete;

private:
    int32_t m_was;
};

// Drives the robot to the absolute encoder target and waits for the end of
// the move. false: failed, aborted or an emergency, reported with the axis.
bool MoveRobotAndWait(const EncoderVector &target, uint8_t reportAxis)
{
    int16_t r = 0;
    {
        Lock lock(bridge::MotionMutex());
        r = motion.MoveJointToEncoders(target, MoveParameters::kAbsoluteTarget, 0.25, 0.3, 0.3);
    }
    if (r != 0) {
        STATE().homingActive = 0;
        STATE().ReportError(uint32_t(r), reportAxis);
        return false;
    }
    uint32_t code = 0;
    const WaitResult w = WaitForMotion(
        [&code] {
            if (bridge::UsbLinkActive() && usb::USBLINK().IsEmergency()) {
                code = errors::kEmergencyOn;
                return true;
            }
            return motion.GetStatusA() == MOVE_IDLE;
        },
        kPreMoveLimitMs, true);
    {
        Lock lock(bridge::MotionMutex());
        motion.m_iPendingEndA = 0; // a move of the homing, none of the host's
    }
    if (w == WaitResult::Done && code == 0)
        return true;
    if (code == 0)
        code = w == WaitResult::Aborted ? errors::kHomingAborted : errors::kHomingTimeout;
    STATE().homingActive = 0;
    STATE().ReportError(code, reportAxis);
    return false;
}

// Turns the roll axis back by its saved encoder when it reads 0 after a
// power-up of a robot that was not homed. false: aborted or failed (reported).
bool PreMoveRoll(uint8_t a, bool wasHomed)
{
    int32_t saved = 0; // [encoder counts]
    {
        // The configuration's lock always comes before the motion lock.
        std::shared_lock configLock(CONFIG().readLock);
        saved = CONFIG().GetSavedAxisEncoder(a);
    }
    int32_t offset = 0; // [encoder counts]
    {
        Lock lock(bridge::MotionMutex());
        if (!wasHomed && motion.m_encActual.values[a] == 0)
            offset = -saved;
        motion.m_encSetPoint = motion.m_encStartA = motion.m_encActual;
    }
    Trace(3, "Roll axis movement %d encoder counts before homing", offset);
    if (offset == 0)
        return true;
    EncoderVector target;
    {
        Lock lock(bridge::MotionMutex());
        target = motion.m_encActual;
    }
    target.values[a] = offset;
    return MoveRobotAndWait(target, uint8_t(a + 1));
}

// Homes one axis: on the USB controller by its procedure, with the
// simulated controller at once. 0 or the code to report.
int16_t HomeOneAxis(uint8_t a)
{
    int16_t r = 0;
    if (bridge::UsbLinkActive())
        r = homing::HomeAxisOnController(a); // blocks: never under the lock
    Lock lock(bridge::MotionMutex());
    if (!bridge::UsbLinkActive())
        r = motion.HomeAxis(a);
    return r;
}

void FailRobotHoming(int16_t r, uint8_t axis)
{
    DriverState &state = STATE();
    {
        Lock lock(bridge::MotionMutex());
        motion.m_wImpactMask = 0xFFFF;
    }
    state.homingActive = 0;
    state.ReportError(uint32_t(r), axis);
}

// The fixed sequence of system type 41 on its controller: shoulder, elbow
// and roll without their final fine search, then the pitch, which moves by
// its offset + 200 counts.
int16_t HomeRobotType41()
{
    int32_t offset3 = 0; // [encoder counts]
    {
        std::shared_lock lock(CONFIG().readLock);
        offset3 = CONFIG().axes[3].Offset;
    }
    if (const int16_t r = homing::HomeAxisFixedStep(1, 0))
        return r;
    if (const int16_t r = homing::HomeAxisFixedStep(2, 0))
        return r;
    if (const int16_t r = homing::HomeAxisFixedStep(4, 1))
        return r;
    const int16_t r3 = homing::HomeAxisFixedStep(3, 0);
    {
        Lock lock(bridge::MotionMutex());
        motion.m_encSetPoint = motion.m_encStartA = motion.m_encActual;
        motion.m_perSetPoint = motion.m_perStartB = motion.m_perActual;
    }
    usb::USBLINK().SendClearBuffer('A');
    usb::USBLINK().WaitQueueAcknowledged();
    usb::USBLINK().SendMode(2, '&');
    homing::OffsetAx(3, offset3 + 200);
    return usb::USBLINK().IsAnyImpact() ? int16_t(errors::kImpact) : r3;
}

// The storage systems home their axes once, then park the first axis at
// -2500 counts before the ordinary sequence homes them again.
bool HomeStorageSystem(const int16_t order[8])
{
    DriverState &state = STATE();
    for (int n = 0; n < 8 && order[n] != 0; ++n) {
        if (order[n] < 1 || order[n] > 8)
            break; // refused with its report by the ordinary sequence
        const int16_t r = HomeOneAxis(uint8_t(order[n] - 1));
        if (r != 0) {
            usb::USBLINK().SendClearBuffer('A');
            usb::USBLINK().SendMode(2, '&');
            FailRobotHoming(r, uint8_t(order[n]));
            return false;
        }
        if (!state.homingActive)
            return false;
        Settle();
    }
    usb::USBLINK().SendClearBuffer('A');
    usb::USBLINK().SendMode(2, '&');
    EncoderVector target;
    {
        Lock lock(bridge::MotionMutex());
        motion.m_encSetPoint = motion.m_encStartA = motion.m_encActual;
        target = motion.m_encActual;
    }
    target.values[0] = -2500; // [encoder counts]
    Trace(4, "ASRS-48 homing replacement");
    if (!MoveRobotAndWait(target, 0))
        return false;
    usb::USBLINK().WaitQueueAcknowledged();
    usb::USBLINK().WaitReplies(2);
    usb::USBLINK().SendClearBuffer('A');
    return true;
}

void HomeRobot()
{
    DriverState &state = STATE();
    DriverConfig &config = CONFIG();
    int16_t order[8] = {};
    int16_t noDoF = 0;
    int16_t systemType = 0;
    {
        std::shared_lock lock(config.readLock);
        std::copy(std::begin(config.HomingAxis), std::end(config.HomingAxis), order);
        noDoF = config.NoDoF;
        systemType = config.SystemType;
    }
    Settle();
    bool wasHomed = false;
    {
        Lock lock(bridge::MotionMutex());
        wasHomed = motion.IsRobotHomed() != 0;
        motion.ClearHomedFlags('A');
    }
    WriteMaskToController();
    if (order[0] == 0) {
        // Nothing to search: the robot stands at its home.
        Trace(4, "End of robot homing.");
        {
            Lock lock(bridge::MotionMutex());
            motion.SendSetPosit('A');
        }
        WriteMaskToController();
        return;
    }
    // The special sequences move the axes on the controller; with the
    // simulated controller every axis is homed at once anyway.
    if (bridge::UsbLinkActive() && systemType == 41) {
        if (const int16_t r = HomeRobotType41()) {
            FailRobotHoming(r, 0);
            return;
        }
    }
    if (bridge::UsbLinkActive() && (systemType == 36 || systemType == 236)
        && !HomeStorageSystem(order))
        return;
    for (int n = 0; n < 8 && order[n] != 0 && state.homingActive; ++n) {
        const int number = order[n];
        if (number < 1 || number > 8) {
            state.homingActive = 0;
            state.ReportError(errors::kAxisOutOfRange, uint8_t(number & 0xFF));
            break;
        }
        const uint8_t a = uint8_t(number - 1);
        Announce(uint8_t(number));
        MyPumpMessages();
        Trace(4, "Start homing axis: %d", number);
        if (number == noDoF && !PreMoveRoll(a, wasHomed))
            break;
        if (!state.homingActive)
            break;
        const int16_t r = HomeOneAxis(a);
        if (r != 0) {
            state.homingActive = 0;
            state.ReportError(uint32_t(r), uint8_t(number));
            break;
        }
        {
            Lock lock(bridge::MotionMutex());
            motion.TakeErrorCode();
            motion.TakeImpactAxis();
        }
        if (!state.homingActive)
            break;
        Settle();
    }
    if (state.homingActive) {
        Trace(4, "End of robot homing.");
        {
            Lock lock(bridge::MotionMutex());
            motion.SendSetPosit('A');
        }
        DefineVector('A', "0", 1);
        Here("0", 1, 0);
    } else {
        Lock lock(bridge::MotionMutex());
        motion.ClearHomedFlags('A');
    }
    WriteMaskToController();
}

void HomePeripherals()
{
    DriverState &state = STATE();
    {
        Lock lock(bridge::MotionMutex());
        motion.ClearHomedFlags('B');
    }
    WriteMaskToController();
    const KinematicsLayout &l = Layout();
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i) {
        Announce(uint8_t(i + 1));
        MyPumpMessages();
        Trace(4, "Start homing axis: %d", i + 1);
        const int16_t r = HomeOneAxis(uint8_t(i));
        {
            Lock lock(bridge::MotionMutex());
            motion.TakeErrorCode();
            motion.TakeImpactAxis();
        }
        if (r != 0) {
            state.homingActive = 0;
            state.ReportError(uint32_t(r), uint8_t(i + 1));
            break;
        }
        if (!state.homingActive)
            break;
    }
    Settle();
    if (state.homingActive) {
        {
            Lock lock(bridge::MotionMutex());
            motion.SendSetPosit('B');
        }
        DefineVector('B', "00", 1);
        Here("00", 1, 0);
    } else {
        Lock lock(bridge::MotionMutex());
        motion.ClearHomedFlags('B');
    }
    WriteMaskToController();
}

// Homes group 'A' (the robot) or 'B' (the peripherals) unless `run` is
// false, then takes over the homed flags and resets the group. False if the
// homing failed or was aborted.
bool HomeAndResetGroup(uint8_t group, bool run)
{
    if (run) {
        if (group == 'A')
            HomeRobot();
        else
            HomePeripherals();
        if (!STATE().homingActive)
            return false;
    }
    CopyHomedMask();
    Lock lock(bridge::MotionMutex());
    if (group == 'A') {
        motion.ResetGroupA();
        motion.ReleaseGripperControl();
    } else {
        motion.ResetGroupB();
    }
    return true;
}

} // namespace

int Home(uint8_t group, DriverCallback progress)
{
    DriverState &state = STATE();
    if (group > 7)
        Trace(3, "Start homing. Group: %c", group);
    else
        Trace(3, "Start homing. Axis: %d", group);
    // An unknown group is refused before anything is switched on.
    if (group > 7 && group != '&' && group != 'A' && group != 'B') {
        state.homingActive = 0;
        return 0;
    }
    const TorqueWatchPause pause;
    state.SetCallback(CallbackSlot::Homing, progress);
    {
        std::lock_guard lock(state.imageMutex);
        state.homingProgress = {};
    }
    {
        Lock lock(bridge::MotionMutex());
        motion.ClearHomedFlags(group);
    }
    Control('&', 1);
    state.homingActive = 1;
    bridge::UsbWaitExecuted();

    // A failed or aborted homing leaves control as the failure left it: an
    // emergency or an impact must not see its servos switched on again.
    switch (group) {
    case '&':
    case 'A':
    case 'B':
        Announce(255);
        if (group != 'B' && !HomeAndResetGroup('A', true))
            return 0;
        // '&' resets group B even when no peripheral is connected.
        if (group != 'A' && !HomeAndResetGroup('B', group == 'B' || AnyPeripheralConnected()))
            return 0;
        Announce(64);
        if (group != 'B')
            ClearSavedEncoders();
        break;
    default: {
        Announce(255);
        int16_t r = 0;
        if (bridge::UsbLinkActive() && group < Layout().noOfAxis) {
            r = homing::HomeAxisOnController(group);
        } else {
            Lock lock(bridge::MotionMutex());
            r = group < Layout().noOfAxis ? motion.HomeAxis(group) : int16_t(errors::kAxisOutOfRange);
        }
        if (r != 0) {
            state.homingActive = 0;
            state.ReportError(uint32_t(r), uint8_t(group + 1));
        }
        if (!state.homingActive)
            return 0;
        CopyHomedMask();
        Announce(64);
        break;
    }
    }
    state.homingActive = 0;
    return 1;
}

int SetHome(uint8_t group)
{
    DriverState &state = STATE();
    if (group == '&' || group == 'A' || group == 'B') {
        if (bridge::AnythingMoving()) {
            state.ReportError(errors::kMotionInProgress, 0);
            return 0;
        }
        Trace(3, "SetHome. Group: %c", group);
    } else {
        if (group < Layout().firstPeriphAxis || group > 7)
            return 0;
        Trace(3, "SetHome. Axis: %d", group);
    }
    {
        Lock lock(bridge::MotionMutex());
        motion.SendSetPosit(group);
    }
    CopyHomedMask();
    return 1;
}

int GetHomingFlag(uint8_t &flags)
{
    DriverState &state = STATE();
    if (state.yaskawaControllerSupport == 1) {
        bridge::SetHomedFlags(255);
        state.homedMask = 255;
    }
    flags = uint8_t(bridge::HomedFlags() & 0xFF);
    return 1;
}

int SetHomingFlag(uint8_t flags)
{
    uint16_t mask = flags;
    if (bridge::UsbLinkActive()) {
        // The controller keeps the mask in its long word 0; what it gives
        // back is what it holds, and that becomes the driver's mask.
        usb::UsbLink &link = usb::USBLINK();
        link.WriteLong(0, long(flags));
        link.WaitQueueExecuted();
        link.ReadLong(0);
        link.WaitQueueExecuted();
        mask = uint16_t(link.GetReadLongValue(0) & 0xFFFF);
    }
    bridge::SetHomedFlags(mask);
    STATE().homedMask = mask;
    return 1;
}

int SearchHomeSwitchAndIndexPulse(int16_t axis, int32_t velocity, int32_t &switchPos,
                                  int32_t &indexPos, int32_t switchState, int32_t indexState,
                                  int32_t united)
{
    DriverState &state = STATE();
    if (axis < 0 || axis > 7) {
        state.SetCallback(CallbackSlot::Search, nullptr);
        return 0;
    }
    const TorqueWatchPause pause;
    const bool watchSwitch = switchState != -1;
    const bool watchPulse = indexState != -1;
    if (!watchSwitch && !watchPulse)
        return 0;
    if (!bridge::UsbLinkActive()) {
        // The simulated controller has neither home switches nor index
        // pulses; the searches that watch them are the USB controller's.
        state.ReportError(watchSwitch ? 563u : 610u, uint8_t(axis + 1));
        return 0;
    }
    const uint8_t a = uint8_t(axis);
    // One search: 0 and its count into out, else the code, reported.
    auto search = [&](int sw, int pu, int32_t &out) {
        int32_t found = INT_MAX;
        const int16_t r = homing::SearchHomeSwitchAndIndexPulse(a, velocity, &found, sw, pu);
        if (r != 0) {
            state.ReportError(uint32_t(r), uint8_t(axis + 1));
            return false;
        }
        out = found;
        return true;
    };
    if (watchSwitch && watchPulse) {
        if (united == 0)
            return search(switchState, -1, switchPos) && search(-1, indexState, indexPos) ? 1 : 0;
        // A combined search finds the pulse while the switch is on.
        return search(switchState, indexState, united == 1 ? indexPos : switchPos) ? 1 : 0;
    }
    if (watchSwitch)
        return search(switchState, -1, switchPos) ? 1 : 0;
    return search(-1, indexState, indexPos) ? 1 : 0;
}
