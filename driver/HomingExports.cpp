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
    int16_t r = 0;
    {
        Lock lock(bridge::MotionMutex());
        EncoderVector target = motion.m_encActual;
        target.values[a] = offset;
        r = motion.MoveJointToEncoders(target, MoveParameters::kAbsoluteTarget, 0.25, 0.3, 0.3);
    }
    if (r != 0) {
        STATE().homingActive = 0;
        STATE().ReportError(uint32_t(r), uint8_t(a + 1));
        return false;
    }
    const WaitResult w =
        WaitForMotion([] { return motion.GetStatusA() == MOVE_IDLE; }, kPreMoveLimitMs, true);
    {
        Lock lock(bridge::MotionMutex());
        motion.m_iPendingEndA = 0; // the pre-move is no move of the host's
    }
    if (w == WaitResult::Done)
        return true;
    STATE().homingActive = 0;
    STATE().ReportError(w == WaitResult::Aborted ? errors::kHomingAborted : errors::kHomingTimeout,
                        uint8_t(a + 1));
    return false;
}

void HomeRobot()
{
    DriverState &state = STATE();
    DriverConfig &config = CONFIG();
    int16_t order[8] = {};
    int16_t noDoF = 0;
    {
        std::shared_lock lock(config.readLock);
        std::copy(std::begin(config.HomingAxis), std::end(config.HomingAxis), order);
        noDoF = config.NoDoF;
    }
    bool wasHomed = false;
    {
        Lock lock(bridge::MotionMutex());
        wasHomed = motion.IsRobotHomed() != 0;
        motion.ClearHomedFlags('A');
    }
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
        int16_t r = 0;
        if (bridge::UsbLinkActive())
            r = homing::HomeAxisOnController(a); // blocks: never under the lock
        {
            Lock lock(bridge::MotionMutex());
            if (!bridge::UsbLinkActive())
                r = motion.HomeAxis(a);
            if (r == 0) {
                motion.TakeErrorCode();
                motion.TakeImpactAxis();
            }
        }
        if (r != 0) {
            state.homingActive = 0;
            state.ReportError(uint32_t(r), uint8_t(number));
            break;
        }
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
}

void HomePeripherals()
{
    DriverState &state = STATE();
    {
        Lock lock(bridge::MotionMutex());
        motion.ClearHomedFlags('B');
    }
    const KinematicsLayout &l = Layout();
    for (int i = l.firstPeriphAxis; i < l.firstIndependentAxis && i < 8; ++i) {
        Announce(uint8_t(i + 1));
        MyPumpMessages();
        Trace(4, "Start homing axis: %d", i + 1);
        int16_t r = 0;
        if (bridge::UsbLinkActive())
            r = homing::HomeAxisOnController(uint8_t(i));
        {
            Lock lock(bridge::MotionMutex());
            if (!bridge::UsbLinkActive())
                r = motion.HomeAxis(uint8_t(i));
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
    // On-line the USB controller keeps the mask in its long word 0 and gives
    // back what it stored; that link is not part of this driver yet, so the
    // mask is taken as given in every mode.
    bridge::SetHomedFlags(flags);
    STATE().homedMask = flags;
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
    const bool watchSwitch = switchState != -1;
    const bool watchPulse = indexState != -1;
    if (!watchSwitch && !watchPulse)
        return 0;
    if (bridge::UsbLinkActive()) {
        int32_t found = INT_MAX;
        const int16_t r = homing::SearchHomeSwitchAndIndexPulse(
            uint8_t(axis), velocity, &found, watchSwitch ? switchState : -1, watchPulse ? indexState : -1);
        if (r != 0) {
            state.ReportError(uint32_t(r), uint8_t(axis + 1));
            return 0;
        }
        if (watchSwitch)
            switchPos = found;
        if (watchPulse)
            indexPos = found;
        return 1;
    }
    // The simulated controller has neither home switches nor index pulses;
    // the searches that watch them are the USB controller's.
    (void)velocity;
    (void)switchPos;
    (void)indexPos;
    (void)united;
    const uint32_t code = watchSwitch ? 563u : 610u;
    state.ReportError(code, uint8_t(axis + 1));
    return 0;
}
