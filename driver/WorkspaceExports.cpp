// Workspace determination: each robot axis is driven slowly into its
// mechanical stop at both ends, the found positions become encoder limits,
// and every table goes to the caller in one record. The caller then stores
// the found limits or the defaults into the axis files. Everything runs on
// the caller's thread, pumping its events, so that a Stop ends it.
//
// On the USB controller each search drives the axis until the controller
// reports an impact; the simulated robot stops at the joint limits of its
// robot parameter file, its mechanical stops.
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

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

using namespace driver;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr double kSearchFraction = 0.3; // acceleration and jerk fractions of a search
constexpr int kWaitMarginMs = 60000;    // [ms] allowed beyond a move's planned time

// The record of the last determination, kept for the save that follows it,
// with the second copy of the group just before it.
struct Kept
{
    uint8_t group = 0;
    WorkspaceRecord record{};
    bool valid = false;
};

Kept &KEPT()
{
    static Kept kept;
    return kept;
}

// What the search reads of the configuration, copied once under its lock.
struct Plan
{
    int16_t systemType = 0;
    int16_t homingOrder[8] = {};
    int16_t axisType[8] = {};
    int32_t impactDetect[8] = {};
    int32_t speed[8] = {};   // [encoder counts / s]
    int32_t offset1[8] = {}; // [encoder counts] kept away from the lower stop
    int32_t offset2[8] = {}; // [encoder counts] kept away from the upper stop
    int32_t neutral[8] = {}; // [encoder counts]
};

// The record is packed: its arrays may sit at any address, so they are read
// and written through aligned copies, never through an int32_t pointer.
using Axes = std::array<int32_t, 8>;

Axes Get(const WorkspaceRecord &r, size_t offset)
{
    Axes a;
    std::memcpy(a.data(), reinterpret_cast<const unsigned char *>(&r) + offset, sizeof a);
    return a;
}

void Put(WorkspaceRecord &r, size_t offset, const Axes &a)
{
    std::memcpy(reinterpret_cast<unsigned char *>(&r) + offset, a.data(), sizeof a);
}

Axes ToJoints(const Axes &encoders)
{
    EncoderVector enc;
    for (int i = 0; i < 8; ++i)
        enc.values[i] = encoders[size_t(i)];
    Axes out;
    Lock lock(bridge::MotionMutex());
    enc.ToJoints().ToLongs(out.data());
    return out;
}

// |a - b| of base, shoulder, elbow and, where wanted, pitch; 0 elsewhere.
Axes JointRange(const Axes &a, const Axes &b, bool withPitch)
{
    Axes out;
    for (size_t i = 0; i < 8; ++i) {
        const bool counted = i < 3 || (i == 3 && withPitch);
        out[i] = counted ? int32_t(std::llabs(int64_t(a[i]) - b[i])) : 0;
    }
    return out;
}

// The joints of two encoder limits and their range, from and into the record.
void LimitJoints(WorkspaceRecord &r, size_t limit2, size_t limit1, size_t joints2,
                 size_t joints1, size_t range, bool withPitch, bool lowFirst)
{
    const Axes j2 = ToJoints(Get(r, limit2));
    const Axes j1 = ToJoints(Get(r, limit1));
    Put(r, joints2, j2);
    Put(r, joints1, j1);
    Put(r, range, lowFirst ? JointRange(j1, j2, withPitch) : JointRange(j2, j1, withPitch));
}

void FillRecord(WorkspaceRecord &r, uint8_t group, Plan &plan)
{
    DriverConfig &config = CONFIG();
    std::shared_lock lock(config.readLock);
    std::memset(&r, 0, sizeof(r));
    r.group = group;
    r.axisCount = config.SystemType == 141 ? 3 : 4;
    for (int i = 0; i < 8; ++i) {
        r.defaultLimit2[i] = config.DefaultEncLimit2[i];
        r.defaultLimit1[i] = config.DefaultEncLimit1[i];
        r.defaultRange[i] = r.defaultLimit2[i] - r.defaultLimit1[i];
        r.limit2[i] = config.axes[i].EncLimit_2;
        r.limit1[i] = config.axes[i].EncLimit_1;
        r.range[i] = r.limit2[i] - r.limit1[i];
        plan.homingOrder[i] = config.HomingAxis[i];
        plan.axisType[i] = config.axes[i].AxisType;
        plan.impactDetect[i] = config.axes[i].ImpactDetect;
        plan.speed[i] = config.SpeedAxis[i];
        plan.offset1[i] = config.OffsetFromLimitSwitch1[i];
        plan.offset2[i] = config.OffsetFromLimitSwitch2[i];
        plan.neutral[i] = config.NeutralPosition[i];
    }
    plan.systemType = config.SystemType;
    const bool pitch = config.SystemType == 92;
    using R = WorkspaceRecord;
    LimitJoints(r, offsetof(R, defaultLimit2), offsetof(R, defaultLimit1),
                offsetof(R, defaultJoints2), offsetof(R, defaultJoints1),
                offsetof(R, defaultJointRange), pitch, false);
    LimitJoints(r, offsetof(R, limit2), offsetof(R, limit1), offsetof(R, joints2),
                offsetof(R, joints1), offsetof(R, jointRange), pitch, false);
}

void ClearPendingErrors()
{
    Lock lock(bridge::MotionMutex());
    motion.TakeErrorCode();
    motion.TakeImpactAxis();
}

// Waits for the end of the group-A move just planned. 0 when it ended, else
// the error to report: a Stop (homing flag cleared), an emergency, an impact
// or control switched off.
uint32_t WaitForEndA(int limitMs)
{
    const WaitResult w = WaitForMotion(
        [] { return motion.GetStatusA() == MOVE_IDLE || motion.GetStatusA() == MOVE_CONTROL_OFF; },
        limitMs, true);
    if (w == WaitResult::Aborted)
        return errors::kHomingAborted;
    if (w == WaitResult::TimedOut)
        return errors::kHomingTimeout;
    if (IsEmergency())
        return errors::kEmergencyOn;
    Lock lock(bridge::MotionMutex());
    const int16_t code = motion.TakeErrorCode();
    motion.TakeImpactAxis();
    if (code == errors::kImpact)
        return errors::kImpact;
    if (motion.GetStatusA() == MOVE_CONTROL_OFF || motion.GetControlMask() == 0)
        return errors::kControlOff;
    return 0;
}

// A joint move of group A to a point of the database at a percentage of the
// full speed, waited for. false: reported.
bool MoveToPointAndWait(const char *vector, int16_t point, int32_t percent)
{
    if (!Speed('A', percent) || !MoveJoint(vector, point, nullptr, 0))
        return false;
    const uint32_t code = WaitForEndA(10 * 60 * 1000);
    if (code != 0) {
        STATE().ReportError(code, 0);
        return false;
    }
    bridge::UsbWaitQueueAcknowledged();
    return true;
}

// The home point is where homing ended: Home stores it as point 1 of vector
// "0". A points file loaded since (opening a project) replaces the database
// and takes the point away, and the determination was refused with 939; the
// homed robot's home is known, so the point is put back first.
bool MoveToHomePoint()
{
    if (!GetPointInfo("0", 1, nullptr, nullptr, nullptr, nullptr)) {
        const int16_t type = CONFIG().SystemType;
        bool defined = DefineVector('A', "0", 1) != 0;
        if (type == 90 || type == 91) {
            // Their homing leaves the arm at these joints [1/1000 deg].
            const int32_t joints[8] = {0, -90000, 10000, 70000, 758};
            defined = defined && SetJoints("0", 1, joints, 5, 0);
        } else {
            const int32_t encoders[8] = {};
            defined = defined && SetEncoders("0", 1, encoders, 8, 0);
        }
        if (!defined)
            return false;
    }
    return MoveToPointAndWait("0", 1, 50);
}

// Where the simulated arm's axis r meets its mechanical stop: a joint limit
// of the robot parameter file, at the joints of the current position,
// converted as every other joint value; the lower or the upper one in
// encoder counts, whichever way the axis counts. [encoder counts]
int32_t SimulatedStop(int r, bool upper)
{
    Lock lock(bridge::MotionMutex());
    const JointVector here = motion.m_encActual.ToJoints();
    // The parameter file's order is base, shoulder, elbow, pitch, roll; the
    // joint slot of the fourth and fifth axes follows the arm's layout.
    const int16_t type = Layout().systemType;
    int slot = r;
    if (type == 100 && (r == 3 || r == 4))
        slot = r == 3 ? 4 : 3;
    // As the limit check reads them for the arms that shift them.
    const double shift = Motion::JointLimitsAreEncoderLimits(type)
                             ? 0
                             : slot == 1 ? -kPi / 2 : slot == 2 ? kPi / 2 : 0; // [rad]
    auto encoder = [&](const JointVector &limit) {
        JointVector joints = here;
        joints.values[slot] = limit.values[slot] + shift;
        return joints.ToEncoders().values[r];
    };
    const int32_t a = encoder(motion.m_jntLimitLow), b = encoder(motion.m_jntLimitHigh);
    return upper ? std::max(a, b) : std::min(a, b);
}

// Drives axis r of the simulated arm toward the search limit at speed
// [encoder counts / s] until it stands against its mechanical stop; found
// gets the stop's encoder. 0 or the error code; 561 when the move ended
// without meeting the stop.
uint32_t SearchSimulatedStop(int r, int32_t searchLimit, int32_t stop, int32_t speed,
                             int32_t &found)
{
    if (speed <= 0)
        return errors::kInvalidVelocity;
    int16_t planned = 0;
    double duration = 0; // [s]
    bool down = false;
    {
        Lock lock(bridge::MotionMutex());
        EncoderVector target = motion.m_encActual;
        down = searchLimit < target.values[r];
        duration = std::fabs(double(searchLimit) - target.values[r]) / speed;
        target.values[r] = searchLimit;
        if (duration > 0)
            planned = motion.MoveJointToEncoders(
                target, MoveParameters::kAbsoluteTarget | MoveParameters::kTimeGiven, duration,
                kSearchFraction, kSearchFraction);
    }
    if (planned != 0)
        return uint32_t(planned);
    auto atStop = [&] {
        const int32_t a = motion.m_encActual.values[r];
        return down ? a <= stop : a >= stop;
    };
    const WaitResult w = WaitForMotion(
        [&] {
            return atStop() || motion.GetStatusA() == MOVE_IDLE
                   || motion.GetStatusA() == MOVE_CONTROL_OFF;
        },
        int(duration * 1000) + kWaitMarginMs, true);
    if (w == WaitResult::Aborted)
        return errors::kHomingAborted;
    if (w == WaitResult::TimedOut)
        return errors::kHomingTimeout;
    if (!STATE().homingActive)
        return errors::kHomingAborted; // a Stop ended the move
    {
        Lock lock(bridge::MotionMutex());
        if (atStop()) {
            // The stop holds the axis; the set-points beyond it are dropped.
            motion.m_encActual.values[r] = motion.m_encSetPoint.values[r] = stop;
            motion.ResetGroupA();
            found = stop;
            return 0;
        }
    }
    if (const uint32_t code = WaitForEndA(0))
        return code;
    return errors::kHomingTimeout; // the move ended without meeting the stop
}

// The search of one stop: on the USB controller by impact, in simulation
// against the arm's mechanical stop. 0 or the error code.
uint32_t SearchStop(int r, int32_t searchLimit, bool upper, int32_t speed, int32_t impactDetect,
                    int32_t &found)
{
    if (!bridge::UsbLinkActive())
        return SearchSimulatedStop(r, searchLimit, SimulatedStop(r, upper), speed, found);
    int32_t actual = 0; // [encoder counts]
    {
        Lock lock(bridge::MotionMutex());
        actual = motion.m_encActual.values[r];
    }
    homing::RestartStepTimer(); // the axis's MaxTime counts from here
    return uint32_t(homing::SearchHardHome(uint8_t(r), searchLimit - actual, speed,
                                           kSearchFraction, kSearchFraction, impactDetect,
                                           &found, 1));
}

// The controller's impact threshold of axis r [encoder counts], waited for.
void SetControllerImpactDetect(int r, int32_t value)
{
    if (!bridge::UsbLinkActive())
        return;
    usb::USBLINK().SetImpactDetect(value, uint8_t(r));
    usb::USBLINK().WaitQueueExecuted();
}

// Searches both stops of every robot axis in homing order. false: reported.
bool SearchWorkspace(WorkspaceRecord &r, const Plan &plan)
{
    if (r.group != 'A')
        return false;
    for (int n = 0; n < 8 && plan.homingOrder[n] != 0; ++n) {
        const int entry = plan.homingOrder[n];
        if (entry < 1 || entry > 8) {
            STATE().ReportError(errors::kAxisOutOfRange, uint8_t(entry & 0xFF));
            return false;
        }
        const int a = entry - 1;
        // Only the axes that the record and the parameter file cover are
        // searched: the type-92 wrist roll and the type-141 fourth axis lie
        // beyond them, and so does the gripper.
        if (a >= r.axisCount || (plan.axisType[a] & 2))
            continue;
        {
            Lock lock(bridge::MotionMutex());
            motion.m_encLimitLow.values[a] = 2 * r.defaultLimit1[a];
            motion.m_encLimitHigh.values[a] = 2 * r.defaultLimit2[a];
        }
        SetControllerImpactDetect(a, INT32_MAX);
        if (!MoveToHomePoint())
            return false;

        int32_t v = plan.speed[a];
        if (plan.systemType == 141 && a == 2)
            v /= 3;
        int32_t e1 = 0;
        uint32_t code = SearchStop(a, 2 * r.defaultLimit1[a], false, v, plan.impactDetect[a], e1);
        Trace(4, "1. Determine Workspace. Axis: %d  Return code: %d  Found encoder: %d", a,
              int(code), e1);
        if (code != 0) {
            STATE().ReportError(code, uint8_t(a + 1));
            return false;
        }
        r.foundLimit1[a] = e1 + plan.impactDetect[a] + plan.offset1[a];

        bridge::UsbWaitQueueAcknowledged();
        ClearPendingErrors();
        if (!MoveToHomePoint())
            return false;

        if (plan.systemType == 92 && a == 1) {
            // The elbow must be out of the way before the shoulder turns up.
            bool moved = DefineVector('A', "MYWORKSPACE", 2)
                         && SetEncoders("MYWORKSPACE", 1, plan.neutral, 8, 0)
                         && MoveToPointAndWait("MYWORKSPACE", 1, 30);
            DeletePoint("MYWORKSPACE", -1); // the whole vector
            if (!moved)
                return false;
        }

        int32_t e2 = 0;
        code = SearchStop(a, 2 * r.defaultLimit2[a], true, plan.speed[a], plan.impactDetect[a], e2);
        Trace(4, "2. Determine Workspace. Axis: %d  Return code: %d  Found encoder: %d", a,
              int(code), e2);
        if (code != 0) {
            STATE().ReportError(code, uint8_t(a + 1));
            return false;
        }
        bridge::UsbWaitQueueAcknowledged();
        ClearPendingErrors();
        r.foundLimit2[a] = e2 - plan.impactDetect[a] - plan.offset2[a];
        r.foundSum[a] = r.foundLimit2[a] + r.foundLimit1[a];
        SetControllerImpactDetect(a, plan.impactDetect[a]);
        ClearPendingErrors();
    }
    if (!MoveToHomePoint())
        return false;
    using R = WorkspaceRecord;
    LimitJoints(r, offsetof(R, foundLimit2), offsetof(R, foundLimit1), offsetof(R, foundJoints2),
                offsetof(R, foundJoints1), offsetof(R, foundJointRange), true, true);
    return true;
}

} // namespace

int DetermineWorkspace(uint8_t group, DriverCallback callback)
{
    Trace(3, "Determine Workspace. Group: %c", group);
    DriverConfig &config = CONFIG();
    DriverState &state = STATE();
    // On-line with the USB controller, and on the simulated robot, which
    // meets the mechanical stops of its joints.
    const bool simulated = config.initialised == 1 && config.mode == 2;
    if (!simulated && !bridge::UsbLinkActive())
        return 0;
    Kept &kept = KEPT();
    Plan plan;
    kept.group = group;
    kept.valid = false;
    FillRecord(kept.record, group, plan);
    if (!bridge::RobotHomed()) {
        state.ReportError(errors::kRobotNotHomed, 0);
        return 0;
    }
    if (bridge::AnythingMoving()) {
        state.ReportError(errors::kMotionInProgress, 0);
        return 0;
    }
    state.homingActive = 1;
    const bool done = SearchWorkspace(kept.record, plan);
    state.homingActive = 0;
    // The widened search limits go, whatever the outcome.
    bridge::LoadAxisParameters();
    if (!done)
        return 0;
    kept.valid = true;
    if (callback) {
        WorkspaceRecord copy = kept.record; // valid only during the call
        callback(&copy);
    }
    return 1;
}

int SaveWorkspaceLimitsParameters(uint8_t which)
{
    DriverConfig &config = CONFIG();
    int limit1[8] = {};
    int limit2[8] = {};
    {
        std::shared_lock lock(config.readLock);
        for (int i = 0; i < 8; ++i) {
            if (which == 0) {
                limit1[i] = config.DefaultEncLimit1[i];
                limit2[i] = config.DefaultEncLimit2[i];
            } else if (which == 1) {
                limit1[i] = KEPT().record.foundLimit1[i];
                limit2[i] = KEPT().record.foundLimit2[i];
            }
        }
    }
    if (which > 1)
        return 0;
    // Found limits exist only after a determination that ran to its end.
    if (which == 1 && !KEPT().valid)
        return 0;
    std::unique_lock lock(config.readLock);
    return config.SaveWorkspaceLimits(limit1, limit2);
}
