// The jog exports and the endless axes. A jog runs while the host repeats
// MoveManual with the same axis (the dead-man refresh) and stops by itself
// when the repeats end; CloseManual stops it at once.
#include "driver/ZR700.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

using namespace driver;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr double kRampTime = 0.3;     // [s]
constexpr double kJerkFraction = 0.05;

bool YaskawaLinkUp() { return STATE().yaskawaControllerSupport == 1 && bridge::YaskawaConnected(); }

// The speed of a Cartesian direction at 100 % [1/1000 unit / s]: X, Y, Z,
// pitch, roll, yaw, each minus then plus.
int32_t CartesianSpeed(const DriverConfig &c, int index, bool positive)
{
    const int32_t table[6][2] = {{c.Xminus, c.Xplus}, {c.Yminus, c.Yplus},
                                 {c.Zminus, c.Zplus}, {c.Pminus, c.Pplus},
                                 {c.Rminus, c.Rplus}, {c.YAWminus, c.YAWplus}};
    return table[index][positive ? 1 : 0];
}

} // namespace

int EnterManual(int16_t type)
{
    Trace(3, "Enter Manual. Type: %d", type);
    DriverState &state = STATE();
    uint32_t code = 0;
    {
        Lock lock(bridge::MotionMutex());
        motion.m_iManualState = 0;
        if (motion.AnyIndependentAxisMoving()) {
            motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
            code = errors::kMotionInProgress;
        } else if (motion.IsMoving()) {
            code = errors::kMotionInProgress;
        }
    }
    if (code != 0) {
        state.ReportError(code, 0);
        return 0;
    }
    if (YaskawaLinkUp()) {
        // The controller's jog runs through its job moves, which that link
        // does not offer yet.
        Trace(3, "EnterManual: not available");
        return 0;
    }
    if (type != 0 && type != 1)
        return 0;
    {
        Lock lock(bridge::MotionMutex());
        motion.m_iManualMode0 = type == 0 ? 1 : 0;
        motion.m_iManualMode1 = type == 1 ? 1 : 0;
    }
    state.manualCode = type == 0 ? 40 : 1;
    const int16_t controller = CONFIG().controllerType;
    if (controller == 10 || controller == 11) {
        bridge::UsbWaitExecuted();
        std::shared_lock lock(CONFIG().readLock);
        CONFIG().SendTorqueIntegralLimits(10);
    }
    return 1;
}

int MoveManual(uint8_t axis, int32_t velocity)
{
    DriverState &state = STATE();
    DriverConfig &config = CONFIG();
    if (std::abs(int64_t(velocity)) > 100 || velocity == 0) {
        state.ReportError(errors::kExcessiveSpeed, 0);
        return 0;
    }
    const double speed = std::max(std::abs(velocity) / 100.0, 0.05);
    {
        Lock lock(bridge::MotionMutex());
        if (motion.m_iManualMode0 && motion.m_iManualState == 1) {
            motion.m_iManualMode0 = 0;
            motion.m_iManualMode1 = 1;
            state.manualCode = state.manualCodeSaved.load();
        }
    }
    Trace(3, "Move Manual. Axis: %d  Velocity: %ld", axis + 1, long(velocity));

    uint32_t code = 0;
    uint8_t reportAxis = 0;
    int32_t value = 0; // [1/1000 unit / s]
    uint8_t jogCode = 0;
    bool engineRefused = false;
    {
        Lock lock(bridge::MotionMutex());
        const bool mode0 = motion.m_iManualMode0 != 0;
        const bool mode1 = motion.m_iManualMode1 != 0;
        if (!mode0 && !mode1)
            return 0;
        jogCode = uint8_t(axis + state.manualCode);
        // A jog of another code is ignored while one runs; a repeat of the
        // running code reaches the dead-man refresh below.
        if (motion.m_sManualStopTicks != 0 && motion.RunningManualCode(jogCode) != jogCode)
            return 0;
    }

    std::shared_lock configLock(config.readLock);
    const KinematicsLayout &l = Layout();
    {
        Lock lock(bridge::MotionMutex());
        if (motion.AnyIndependentAxisMoving()) {
            motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
            code = errors::kMotionInProgress;
        } else if (motion.m_iManualMode0 && axis < l.firstPeriphAxis
                   && motion.GetStatusA() == MOVE_CONTROL_OFF) {
            code = errors::kControlOff;
        } else if (motion.m_iManualMode0 && axis >= l.firstPeriphAxis
                   && motion.GetStatusB() == MOVE_CONTROL_OFF) {
            code = errors::kControlOff;
        } else if (motion.m_iManualMode0 && (axis >= 8 || !config.IsAxisConnected(axis))) {
            code = errors::kInvalidAxisType;
            reportAxis = uint8_t(axis + 1);
        }
        if (code == 0 && motion.m_iManualMode0) {
            const AxisParameters &a = config.axes[axis];
            const bool gripper = (a.AxisType & 2) != 0;
            if (gripper && config.SystemType == 21) {
                motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
                return 0;
            }
            if (YaskawaLinkUp()) {
                Trace(3, "MoveManual: not available");
                return 0;
            }
            value = TruncToInt32(speed * (velocity > 0 ? a.Manual_2 : a.Manual_1));
            if (gripper)
                motion.EngageGripperControl();
        } else if (code == 0) {
            const int index = jogCode - 1;
            if (index > 11)
                return 0;
            if (YaskawaLinkUp()) {
                Trace(3, "MoveManual: not available");
                return 0;
            }
            if (index < 6) {
                const double unit = index >= 3 ? kPi / 180 : 1.0;
                value = TruncToInt32(speed * CartesianSpeed(config, index, velocity > 0) * unit);
            } else {
                const AxisParameters &a = config.axes[std::min(index, 7)];
                value = TruncToInt32(speed * (velocity > 0 ? a.Manual_2 : a.Manual_1));
            }
        }
        if (code == 0) {
            const int16_t r = motion.MoveManual(jogCode, value, kRampTime, kJerkFraction);
            if (r != 0) {
                code = uint32_t(r);
                reportAxis = motion.TakeImpactAxis();
                engineRefused = true;
            }
        }
    }
    configLock.unlock();
    if (code != 0) {
        if (engineRefused)
            CloseManual();
        state.ReportError(code, reportAxis);
        return 0;
    }
    return 1;
}

int CloseManual()
{
    Trace(3, "Close Manual");
    bool wasManual = false;
    {
        Lock lock(bridge::MotionMutex());
        wasManual = motion.m_iManualMode0 || motion.m_iManualMode1;
        motion.m_iManualMode0 = motion.m_iManualMode1 = 0;
    }
    if (wasManual)
        Stop('&', false);
    Lock lock(bridge::MotionMutex());
    motion.CloseManual();
    return 1;
}

int Velocity(uint8_t axis, int16_t percent)
{
    Trace(3, "Velocity. Axis: %d  Percent: %d", axis + 1, percent);
    const int connected = axis < 8 && CONFIG().IsAxisConnected(axis) ? 1 : 0;
    int16_t r = 0;
    {
        Lock lock(bridge::MotionMutex());
        r = motion.SetConveyorVelocity(axis, percent, connected, CONFIG().mode == 1 ? 1 : 0);
    }
    if (r != 0) {
        STATE().ReportError(uint32_t(r), uint8_t(axis + 1));
        return 0;
    }
    return 1;
}
