// Axis homing procedures on the USB controller, by the axis file's [Homing]
// Type. Every wait checks emergency, abort, impacts, an empty set-point
// buffer, control off and the axis's time limit, and pumps the host's events.
#include "driver/AxisHoming.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverLifecycle.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "driver/UsbBridges.h"
#include "driver/UsbLink.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"
#include "motion/Motion.h"
#include "motion/MotionProfile.h"
#include "motion/PeriphVector.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace driver::homing {

// HomeAxisFixedStep holds this at 0 while its procedure runs and puts it back to 1 afterwards,
// whatever the result.
std::atomic<int> fineSearch{1};

namespace {

using usb::USBLINK;
using Lock = std::lock_guard<std::recursive_mutex>;

// These flags decide how the planner reads the value handed to StartMove: a speed with kSpeedMode,
// a duration in seconds with kTimeMode.
constexpr uint8_t kSpeedMode = MoveParameters::kAbsoluteTarget;
constexpr uint8_t kTimeMode = MoveParameters::kAbsoluteTarget | MoveParameters::kTimeGiven;

// Taken from the monotonic clock, so that setting the system time during a homing neither shortens
// nor stretches the axis's time limit.
int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The mask keeps the index within eight entries: 8 would wrap to axis 0, so callers check the
// range themselves where it matters.
const AxisParameters &Axis(uint8_t a) { return CONFIG().axes[a & 7]; }

bool IsRobotAxis(uint8_t a) { return a < Layout().firstPeriphAxis; }

// A configured velocity this close to zero means that its search phase is skipped.
bool Zero(double v) { return std::fabs(v) < 0.00001; }

// Gives 1 for zero too, so the result can be multiplied into a distance as a direction without
// cancelling it.
int Sign(double v) { return v < 0 ? -1 : 1; }

// The actual encoders: on-line the controller's last reply, which the
// motion object sees only at its next tick.
EncoderVector ActualVector()
{
    EncoderVector v;
    // The on-line branch returns before the motion lock is taken; the lock guards the motion
    // object's own copy.
    if (bridge::UsbLinkActive()) {
        for (uint8_t n = 0; n < 8; ++n)
            v.values[n] = USBLINK().GetAxisReplyValue(n);
        return v;
    }
    Lock lock(bridge::MotionMutex());
    return motion.m_encActual;
}

int32_t Actual(uint8_t a) { return ActualVector().values[a & 7]; }

bool SwitchOn(uint8_t a) { return USBLINK().IsHomeSwitchOn(a) != 0; }

// Four different values mean that no position was caught. kNotFoundAtEnd is also tested on its own
// in MoveAndSearch, where it confirms that the move ended without a hit.
bool IsNotFound(int32_t v)
{
    return v == INT_MAX || v == usb::kNotFound || v == usb::kEndOfMovement || v == usb::kNotFoundAtEnd;
}

// The common checks of one round of a wait.
int16_t Checks(uint8_t a, int checkAbort)
{
    // The order of the tests is the priority of the codes: an emergency wins over an abort, an
    // abort over an impact. With checkAbort 0 both the abort test and the time limit are left out,
    // so such a wait lasts until the move ends or another test stops it.
    if (USBLINK().IsEmergency())
        return 300;
    if (checkAbort && STATE().homingActive == 0)
        return 569;
    int16_t error = 0;
    uint16_t mask = 0;
    {
        // The lock covers just these reads, so that the event pump at the end of the round runs
        // without it.
        Lock lock(bridge::MotionMutex());
        error = motion.TakeErrorCode();
        motion.TakeImpactAxis();
        mask = motion.m_wControlMask;
    }
    if (USBLINK().IsAnyImpact() || error == 201)
        return 201;
    if (USBLINK().IsBufferEmpty())
        return 609;
    if (mask == 0)
        return 903;
    if (checkAbort && IsHomingStepTimedOut(a))
        return 561;
    PumpMessagesDuringMotion();
    return 0;
}

// Plans the move of axis a to target: robot axes with the group-A planner,
// the others with the group-B planner.
int16_t StartMove(uint8_t a, const EncoderVector &target, uint8_t flags, double value, double accel,
                  double jerk)
{
    // The plan starts from the measured position, not from the last set-point, and the start of
    // both groups is set whichever of them moves. The target is absolute for all axes: those that
    // should stand still must carry their actual value, as TargetFromActual provides.
    Lock lock(bridge::MotionMutex());
    motion.m_encStartA = motion.m_encActual;
    motion.m_perStartB = motion.m_perActual;
    if (IsRobotAxis(a)) {
        const int16_t r = motion.MoveJointToEncoders(target, flags, value, accel, jerk);
        if (r)
            Trace(4, "Axis: %d Failed MoveJoint. Error code: %d", a + 1, r);
        return r;
    }
    const int16_t r = motion.MoveGroupB(PeriphVector::FromEncoders(target), flags, value, accel, jerk);
    if (r)
        Trace(4, "Axis: %d Failed MoveB", a + 1);
    return r;
}

// The end-of-motion call comes before the status byte is read; its own result is not used. The
// group follows from the axis number in the same way as in StartMove, so the status belongs to the
// move that was planned there.
uint8_t GroupStatus(uint8_t a)
{
    Lock lock(bridge::MotionMutex());
    if (IsRobotAxis(a)) {
        motion.IsEndOfMotionA();
        return motion.m_byStatusA;
    }
    motion.IsEndOfMotionB();
    return motion.m_byStatusB;
}

// Turns a relative move into the absolute vector that StartMove needs. With coupled set, axes
// geared to a get their share as well; without it just axis a is moved and the others keep their
// actual position.
EncoderVector TargetFromActual(uint8_t a, int32_t delta, bool coupled)
{
    EncoderVector target = ActualVector();
    if (coupled)
        ApplyCoupledOffsets(a, delta, target);
    else
        target.values[a & 7] += delta;
    return target;
}

// The idle test comes before Checks, so a move that has ended counts as done even if an error
// arrives in the same round.
int16_t WaitEndOfMove(uint8_t a, int checkAbort)
{
    for (;;) {
        USBLINK().WaitReplies(2);
        if (GroupStatus(a) == MOVE_IDLE)
            return 0;
        if (const int16_t r = Checks(a, checkAbort))
            return r;
    }
}

// Returns after the acknowledgement, so the caller's next command does not overtake the clearing.
void ClearBufferA()
{
    USBLINK().SendClearBuffer('A');
    USBLINK().WaitQueueAcknowledged();
}

// Reads the position that belongs to the watch armed in MoveAndSearch; with both watched it is the
// combined one, not either single one. At least one flag must be set, since neither falls through
// to the index pulse.
int32_t TakeFound(bool sw, bool pu)
{
    usb::UsbLink &l = USBLINK();
    if (sw && pu)
        return l.GetSwitchAndPulseFoundPos();
    if (sw)
        return l.GetHomeSwitchFoundPos();
    return l.GetIndexPulseFoundPos();
}

// Makes the same choice as TakeFound, so the position cleared is the one just read.
void ResetFound(bool sw, bool pu)
{
    usb::UsbLink &l = USBLINK();
    if (sw && pu)
        l.ResetSwitchAndPulseFoundPos();
    else if (sw)
        l.ResetHomeSwitchFoundPos();
    else
        l.ResetIndexPulseFoundPos();
}

} // namespace

// HomeAxisProcedure calls this once at its start, so MaxTime spans all its phases together and is
// not granted anew to each search.
void RestartStepTimer()
{
    Lock lock(bridge::MotionMutex());
    motion.m_liHomingStepStart = NowUs();
}

// MaxTime is in milliseconds and itself still allowed: with 5000, an elapsed 5000 ms passes and
// 5001 ms is a time-out.
bool IsHomingStepTimedOut(uint8_t a)
{
    int64_t start = 0;
    {
        Lock lock(bridge::MotionMutex());
        start = motion.m_liHomingStepStart;
    }
    const int64_t elapsedMs = (NowUs() - start) / 1000;
    return elapsedMs > Axis(a).MaxTime;
}

// Widened to 64 bits before the subtraction, because the difference of two 32-bit encoder values
// can overflow 32 bits.
bool IsBeyondMaxDistance(uint8_t a, int32_t start)
{
    return std::llabs(int64_t(Actual(a)) - start) > Axis(a).MaxDistance;
}

// Stalled means moved by fewer than ImpactCondEnc counts since previous, in either direction. One
// such reading proves little, so the caller counts them in a row.
bool IsAxisStalled(uint8_t a, int32_t previous)
{
    return std::llabs(int64_t(Actual(a)) - previous) < Axis(a).ImpactCondEnc;
}

// Adds a move of b counts on axis a to t, together with the moves its geared neighbours need. It
// adds to what t holds, so t must already carry the base positions. Gearing values other than 1
// and -1 couple nothing.
void ApplyCoupledOffsets(uint8_t a, int32_t b, EncoderVector &t)
{
    const int16_t *g = CONFIG().Gearing; // Gearing_1 .. Gearing_5
    // Brings robot and peripheral axes to one numbering for the switch below. With firstPeriphAxis
    // 3, axis 6 gives 6 - 3 - 2 = 1 and is coupled like robot axis 1. Results outside 1 to 4 move
    // the axis alone.
    const int d = IsRobotAxis(a) ? a : a - Layout().firstPeriphAxis - 2;
    // Neighbours are addressed relative to a, so this range test drops a share that would fall
    // outside the eight axes.
    auto add = [&](int axis, int32_t v) {
        if (axis >= 0 && axis < 8)
            t.values[axis] += v;
    };
    // The axis's own share, kept apart because one gearing below reverses it.
    int32_t own = b;
    switch (d) {
    // Example with a = 1, b = 100, Gearing_1 = 1 and Gearing_3 = -1: axis 2 gets -100, axis 3 gets
    // -50, axis 4 gets +50 and axis 1 itself +100. Halves are cut towards zero, so b = 101 also
    // gives 50 and -50.
    case 1:
        if (g[0] == -1)
            add(a + 1, b);
        else if (g[0] == 1)
            add(a + 1, -b);
        if (g[2] == -1) {
            add(a + 2, -b / 2);
            add(a + 3, b / 2);
        } else if (g[2] == 1) {
            add(a + 2, b / 2);
            add(a + 3, b / 2);
        }
        break;
    case 2:
        if (g[2] == -1) {
            add(a + 1, b / 2);
            add(a + 2, -b / 2);
        } else if (g[2] == 1) {
            add(a + 1, -b / 2);
            add(a + 2, -b / 2);
        }
        break;
    case 3:
        if (g[2] == -1)
            add(a + 1, -b);
        else if (g[2] == 1)
            add(a + 1, b);
        break;
    // The coupling here goes to the axis before. Both signs add b to it; with -1 the axis's own
    // direction is reversed as well, so b = 100 becomes +100 on a - 1 and -100 on a.
    case 4:
        if (g[3] == -1) {
            add(a - 1, b);
            own = -b;
        } else if (g[3] == 1) {
            add(a - 1, b);
        }
        break;
    default:
        break;
    }
    add(a, own);
}

// The axes that have to change mode together with a, with a itself first. The sign of the gearing
// does not matter here: with Gearing_1 and Gearing_3 both in use, axis 1 gives 1, 2, 3, 4.
std::vector<uint8_t> CoupledSet(uint8_t a)
{
    const int16_t *g = CONFIG().Gearing;
    const bool g1 = std::abs(g[0]) == 1, g3 = std::abs(g[2]) == 1;
    std::vector<uint8_t> set{a};
    switch (a) {
    case 1:
        if (g1)
            set.push_back(2);
        if (g3) {
            set.push_back(3);
            set.push_back(4);
        }
        break;
    case 2:
        if (g3) {
            set.push_back(3);
            set.push_back(4);
        }
        break;
    case 3:
        if (g3)
            set.push_back(4);
        break;
    case 4:
        if (g3)
            set.push_back(3);
        break;
    default:
        break;
    }
    return set;
}

// Waits until the link's last result differs from value, then for three more replies, and gives 1.
// It gives 0 when the replies fail or the tries run out.
int WaitReplyValueChange(int32_t value)
{
    double tickMs = 16;
    {
        Lock lock(bridge::MotionMutex());
        tickMs = motion.GetTickPeriod() * 1000.0;
    }
    // Bounds the wait to about the time the controller's buffers hold, at three replies a try: a
    // 16 ms tick and 10 buffers give 160 / 3 = 53 tries.
    const int tries = int(tickMs * CONFIG().Buffers / 3);
    for (int i = 0; i < tries; ++i) {
        const bool changed = USBLINK().GetLastResult() != value;
        if (!USBLINK().WaitReplies(3))
            return 0;
        if (changed)
            return 1;
    }
    return 0;
}

// Moves axis a by encDelta, geared neighbours included, and watches for a home switch state (sw)
// or index pulse state (pu); -1 leaves that watch out, and with both at -1 it is a plain move. The
// sign of encDelta is the direction, speed is a magnitude. found is written just on a hit. Without
// a hit the result is 563 for the switch, 610 for the pulse alone, or the code of Checks.
int16_t MoveAndSearch(uint8_t a, int32_t encDelta, double speed, double accel, double jerk,
                      int32_t *found, int sw, int pu, int checkAbort)
{
    // Distance over speed in seconds: -20000 counts at 4000 per second take 5 s. Speed 0 leaves 0,
    // which the planner's own time replaces below.
    double duration = speed > 0 ? std::fabs(encDelta / speed) : 0;
    Trace(4, "MoveAndSearch. Axis: %d EncDelta: %d  Speed: %f(enc/sec) HomeSwitchPar %d  IndexPulsePar %d",
          a + 1, encDelta, speed, sw, pu);
    const EncoderVector target = TargetFromActual(a, encDelta, true);
    usb::UsbLink &link = USBLINK();
    // All three are reset and the watch is armed before the move starts. Otherwise a position from
    // an earlier search could be taken for a hit, or an edge right at the start be missed.
    link.ResetHomeSwitchFoundPos();
    link.ResetIndexPulseFoundPos();
    link.ResetSwitchAndPulseFoundPos();
    const bool watchSw = sw != -1, watchPu = pu != -1;
    if (watchSw && watchPu)
        link.MonitorHomeSwitchAndIndexPulse(a, sw == 1);
    else if (watchSw)
        link.MonitorHomeSwitch(a, sw);
    else if (watchPu)
        link.MonitorIndexPulse(a, pu);
    {
        // The planner's time at value 1.0, in milliseconds, is the lower bound of the duration. If
        // it needs 1200 ms, a wish of 0.5 s becomes 1.2 s, while a wish of 5 s stays.
        Lock lock(bridge::MotionMutex());
        const int32_t full = IsRobotAxis(a) ? motion.GroupAMoveTime(target, kSpeedMode, 1.0, accel, jerk)
                                            : motion.GroupBMoveTime(PeriphVector::FromEncoders(target),
                                                                    kSpeedMode, 1.0, accel, jerk);
        duration = std::max(duration, full / 1000.0);
    }
    if (const int16_t r = StartMove(a, target, kTimeMode, duration, accel, jerk))
        return r;
    // Nothing to watch: the end of the move is the result. The buffer is cleared after a failed
    // wait as well.
    if (!watchSw && !watchPu) {
        const int16_t r = WaitEndOfMove(a, checkAbort);
        ClearBufferA();
        Trace(4, "Axis: %d End of MoveAndSearch", a + 1);
        return r;
    }
    int finishId = -1;
    const int buffers = CONFIG().Buffers;
    for (;;) {
        link.WaitReplies(2);
        const uint8_t status = GroupStatus(a);
        // The planner is idle before the controller has worked through the set-points already
        // sent. The id noted here lies ahead of the current one, and the replies must pass it
        // before the end of the move counts.
        if (status == MOVE_IDLE && finishId < 0) {
            finishId = link.GetCurID() + 3;
            if (finishId > 251)
                finishId -= 255;
            Trace(5, "Axis: %d iFinishCameID: %d", a + 1, finishId);
        }
        // Looked at before Checks, so a hit wins over an impact or an error that arrives in the
        // same round.
        const int32_t value = TakeFound(watchSw, watchPu);
        if (!IsNotFound(value)) {
            ResetFound(watchSw, watchPu);
            Trace(4, watchSw && watchPu ? "Axis: %d End of MoveAndSearch home switch and index pulse."
                     : watchSw          ? "Axis: %d End of MoveAndSearch home switch"
                                        : "Axis: %d End of MoveAndSearch index pulse",
                  a + 1);
            // Lets the replies move on from the found value, for a bounded time, before the next
            // search begins; the outcome does not change the result.
            WaitReplyValueChange(value);
            if (found)
                *found = value;
            return 0;
        }
        if (status == MOVE_IDLE && finishId >= 0) {
            // Ids run in a circle of 255, so a negative difference is brought round: finishId 250
            // and a reply id 3 give -247 + 255 = 8. With 10 buffers 8 is within the window, so the
            // reply is past the mark; a larger difference means it is still behind. The controller
            // must also report that its watch ended without a hit.
            int diff = link.GetCameID() - finishId;
            if (diff < 0)
                diff += 255;
            if (diff > 0 && diff < buffers && value == usb::kNotFoundAtEnd) {
                Trace(4, "Axis: %d  bIsAxisMove = FALSE iDiffer: %d", a + 1, diff);
                break;
            }
        }
        if (const int16_t r = Checks(a, checkAbort))
            return r;
    }
    // The loop was left before its Checks, so an impact or an empty buffer in that last round is
    // looked up here and not reported as a missing switch.
    if (watchSw) {
        if (USBLINK().IsAnyImpact())
            return 201;
        if (USBLINK().IsBufferEmpty())
            return 609;
        Trace(4, "Axis: %d End of MoveAndSearch home switch not found", a + 1);
        return 563;
    }
    Trace(4, "Axis: %d End of MoveAndSearch index pulse not found", a + 1);
    return 610;
}

// Runs axis a against its mechanical stop, where the impact is the success and a move that ends
// freely is the failure (561). The axis moves alone, without its geared neighbours. found gets the
// actual position at the impact.
int16_t SearchHardHome(uint8_t a, int32_t encDelta, double speed, double accel, double jerk,
                       int32_t threshold, int32_t *found, int checkAbort)
{
    const double duration = speed > 0 ? std::fabs(encDelta / speed) : 0;
    int32_t saved = 0;
    {
        // The impact threshold is swapped in the motion object and in the controller, because
        // either of them may report the stop.
        Lock lock(bridge::MotionMutex());
        saved = motion.m_encImpactDetect.values[a & 7];
        motion.m_encImpactDetect.values[a & 7] = threshold;
    }
    USBLINK().SetImpactDetect(threshold, a);
    // Every return after the swap has to go through this, or the axis would keep the search's
    // threshold. The motion object gets back its saved value, the controller the configured one.
    auto restore = [&](int16_t r) {
        {
            Lock lock(bridge::MotionMutex());
            motion.m_encImpactDetect.values[a & 7] = saved;
        }
        USBLINK().SetImpactDetect(Axis(a).ImpactDetect, a);
        return r;
    };
    Trace(4, "SearchHardHome. Axis: %d EncDelta: %d  Velocity: %f(enc/sec)", a + 1, encDelta, speed);
    const EncoderVector target = TargetFromActual(a, encDelta, false);
    if (const int16_t r = StartMove(a, target, kTimeMode, duration, accel, jerk))
        return restore(r);
    usb::UsbLink &link = USBLINK();
    int finishId = -1;
    const int buffers = CONFIG().Buffers;
    int16_t result = 0;
    for (;;) {
        link.WaitReplies(2);
        const uint8_t status = GroupStatus(a);
        if (status == MOVE_IDLE && finishId < 0) {
            finishId = link.GetCurID() + 3;
            if (finishId > 251)
                finishId -= 255;
            Trace(5, "Axis: %d iFinishCameID: %d", a + 1, finishId);
        }
        // The tests of Checks are spelled out here because Checks would return an impact as error
        // 201, while this search needs to know which axis was hit.
        if (link.IsEmergency())
            return restore(300);
        if (checkAbort && STATE().homingActive == 0)
            return restore(569);
        int16_t error = 0;
        uint8_t impactAxis = 0;
        uint16_t mask = 0;
        {
            Lock lock(bridge::MotionMutex());
            error = motion.TakeErrorCode();
            impactAxis = motion.TakeImpactAxis();
            mask = motion.m_wControlMask;
        }
        // Bit a of the controller's mask, or the motion object's 1-based axis number: for a = 2
        // that is mask value 4 or impactAxis 3. An impact of another axis does not end the search.
        if ((link.GetImpactMask() >> a) & 1 || (impactAxis == a + 1 && error == 201)) {
            if (found)
                *found = Actual(a);
            // Both plans are stopped at once, so that the set-points do not go on pushing into the
            // stop; the buffered ones are cleared after the loop.
            Lock lock(bridge::MotionMutex());
            motion.StopGroupA();
            motion.StopGroupB();
            break;
        }
        // The end of the move counts only once its replies showed no impact.
        if (status == MOVE_IDLE && finishId >= 0) {
            int diff = link.GetCameID() - finishId;
            if (diff < 0)
                diff += 255;
            if (diff > 0 && diff < buffers) {
                result = 561; // the move ended without meeting the stop
                break;
            }
        }
        if (link.IsBufferEmpty())
            return restore(609);
        if (mask == 0)
            return restore(903);
        if (checkAbort && IsHomingStepTimedOut(a))
            return restore(561);
        PumpMessagesDuringMotion();
    }
    ClearBufferA();
    Trace(4, "Axis: %d End of SearchHardHome", a + 1);
    return restore(result);
}

// Plans a coupled relative move by b counts and returns when it has been carried out. Abort and
// time limit are not checked on the way, since it waits with checkAbort 0.
int16_t OffsetAx(uint8_t a, int32_t b)
{
    Trace(4, "OffsetAx. Axis: %d offset: %d", a + 1, b);
    if (b == 0)
        return 0;
    const EncoderVector target = TargetFromActual(a, b, true);
    if (const int16_t r = StartMove(a, target, kSpeedMode, 0.5, 0.3, 0.3))
        return r;
    if (const int16_t r = WaitEndOfMove(a, 0))
        return r;
    // The last set-points must have reached the controller and been answered before the buffer is
    // cleared; clearing sooner could cut off the end of the move.
    USBLINK().WaitQueueAcknowledged();
    USBLINK().WaitReplies(3);
    ClearBufferA();
    Trace(4, "Axis: %d End of Homing OffsetAx", a + 1);
    return 0;
}

// Moves by b counts, neighbours included, for steps of a count or two. No end of motion is
// awaited, since no move is planned; the acknowledgement and three replies stand in for it.
int16_t LittleMove(uint8_t a, int32_t b)
{
    Trace(4, "LittleMove entry. Axis: %d offset: %d", a + 1, b);
    if (b == 0)
        return 0;
    const EncoderVector target = TargetFromActual(a, b, true);
    {
        Lock lock(bridge::MotionMutex());
        motion.m_encStartA = motion.m_encActual;
        motion.m_perStartB = motion.m_perActual;
        // The set-points jump to the target without a profile.
        motion.m_encSetPoint = target;
        // Group-B axes keep a set-point of their own, which has to agree with the encoder
        // set-point.
        if (!IsRobotAxis(a))
            motion.m_perSetPoint = PeriphVector::FromEncoders(target);
    }
    USBLINK().WaitQueueAcknowledged();
    USBLINK().WaitReplies(3);
    USBLINK().SendClearBuffer('A');
    Trace(4, "LittleMove finish  Axis: %d", a + 1);
    return 0;
}

// Gives 0 on an abort too, not just when the switch has the wanted state, so the caller must test
// homingActive afterwards.
int16_t WaitHomeSwitchState(uint8_t a, int wanted)
{
    for (;;) {
        if (int(SwitchOn(a)) == wanted || STATE().homingActive == 0)
            return 0;
        if (USBLINK().IsEmergency())
            return 300;
        if (IsHomingStepTimedOut(a))
            return 561;
        USBLINK().WaitReplies(1);
        PumpMessagesDuringMotion();
    }
}

// Creeps until the switch reads wanted, 1 to reach it and 0 to leave it. If it already does, no
// step is made.
int16_t StepToHomeSwitchEdge(uint8_t a, int wanted, int positive)
{
    // Towards the switch the step is 1 count on axes 3 and 4 and 2 on the others. Away from it, it
    // depends on the axis but is at least 10: NoEnc90 = 9000 gives 20, while 2000 gives 4 and is
    // raised to 10.
    int32_t step = wanted == 1 ? ((a == 3 || a == 4) ? 1 : 2) : std::max(std::abs(Axis(a).NoEnc90 / 450), 10);
    if (!positive)
        step = -step;
    {
        // Set-points and plan starts are put on the measured position, so no old difference moves
        // the axis when the steps begin.
        Lock lock(bridge::MotionMutex());
        motion.m_encSetPoint = motion.m_encStartA = motion.m_encActual;
        motion.m_perSetPoint = motion.m_perStartB = motion.m_perActual;
    }
    USBLINK().WaitQueueAcknowledged();
    ClearBufferA();
    USBLINK().SendMode(2, '&');
    for (int counter = 1; int(SwitchOn(a)) != wanted; ++counter) {
        if (USBLINK().IsEmergency())
            return 300;
        if (STATE().homingActive == 0)
            return 569;
        if (IsHomingStepTimedOut(a))
            return 561;
        if (USBLINK().IsAnyImpact())
            return 201;
        int16_t r = 0;
        if (wanted == 1) {
            Trace(4, "Counter: %d  Axis: %d  Step: %d  ", counter, a + 1, step);
            r = LittleMove(a, step);
        } else if (counter == 1) {
            Trace(4, "Counter1: %d  Axis: %d  Step: %d  ", counter, a + 1, 3 * step);
            r = OffsetAx(a, 3 * step);
        } else {
            Trace(4, "Counter: %d  Axis: %d  Step: %d  ", counter, a + 1, step);
            r = OffsetAx(a, step);
        }
        if (r)
            return r;
    }
    return 0;
}

namespace {

// Types 1 and 2: leave the switch backwards when standing on it, then search
// it forwards (once backwards after an impact).
int16_t SwitchApproach(uint8_t m, int type, int32_t *found)
{
    // The configured velocity carries the search direction in its sign. off is on ^ 1, which needs
    // a HomeSwitchState of 0 or 1. found must not be null, as the traces read it.
    const AxisParameters &ax = Axis(m);
    const double vS = std::fabs(double(ax.SearchHomeSwitchPrimaryVelocity));
    const int sS = Sign(ax.SearchHomeSwitchPrimaryVelocity);
    const int on = ax.HomeSwitchState, off = on ^ 1, pulse = ax.IndexPulseState;
    int retries = 0;
    for (;;) {
        if (int(SwitchOn(m)) == on) {
            // A search ends with 609 on an empty set-point buffer, so the buffer is refilled
            // first.
            USBLINK().WaitBufferRefill();
            Trace(4, "Homing axis: %d. Fast search home switch Off in back direction", m + 1);
            if (const int16_t r = MoveAndSearch(m, -sS * ax.MaxDistance, vS, 0.3, 0.3, found, off, -1, 1)) {
                Trace(4, "Homing axis: %d fail. 1.Home switch not found.", m + 1);
                Trace(4, "End of the homing. Axis: %d  %d", m + 1, *found);
                return r;
            }
            Trace(4, type == 1 ? "Homing axis: %d. Move away from home switch in back direction"
                               : "Homing axis: %d. Move away home switch in back direction",
                  m + 1);
            // A further plain move at a tenth of the speed gives the axis a run-up, so that the
            // forward search meets the switch edge from outside.
            if (const int16_t r = MoveAndSearch(m, -sS * ax.EncoderCountPerRoundMotor, vS / 10, 0.3, 0.3,
                                                nullptr, -1, -1, 1)) {
                Trace(4, "Homing axis: %d fail. 2.Home switch not found.", m + 1);
                Trace(4, "End of the homing. Axis: %d  %d", m + 1, *found);
                return r;
            }
        }
        USBLINK().WaitBufferRefill();
        int16_t r = 0;
        if (type == 1) {
            Trace(4, "Homing axis: %d. Search home switch fast", m + 1);
            r = MoveAndSearch(m, sS * ax.MaxDistance, vS, 0.3, 0.3, found, on, -1, 1);
        } else {
            Trace(4, "Homing axis: %d. Fast search home switch and index pulse", m + 1);
            r = MoveAndSearch(m, sS * ax.MaxDistance, vS, 0.3, 0.3, found, on, pulse, 1);
        }
        if (r == 0)
            return 0;
        // Just the first impact is worth a second try, and not on an axis with the value 4 set in
        // AxisType. Any other code, such as 563 or 300, ends the approach at once.
        if (r != 201 || retries != 0 || (ax.AxisType & 4)) {
            Trace(4, r == 201 && retries ? "Homing axis: %d  fail. 4.Home switch not found."
                                         : "Homing axis: %d fail. 5.Home switch not found.",
                  m + 1);
            return r;
        }
        // An impact on the first forward search: search once the other way.
        USBLINK().SendClearBuffer(77);
        {
            Lock lock(bridge::MotionMutex());
            motion.ResetGroupA();
        }
        USBLINK().WaitQueueAcknowledged();
        {
            // Taken after the acknowledgement: an impact still pending would make the first Checks
            // of the backward search return 201 again.
            Lock lock(bridge::MotionMutex());
            motion.TakeErrorCode();
            motion.TakeImpactAxis();
        }
        retries = 1;
        // A hit here is not the result yet. The loop starts again, leaves the switch backwards and
        // searches it forwards, so the final position comes from the usual direction; retries
        // makes a second impact final.
        r = MoveAndSearch(m, -sS * ax.MaxDistance, vS, 0.3, 0.3, found, on, type == 2 ? pulse : -1, 1);
        if (r) {
            Trace(4, "Homing axis: %d fail. 3.Home switch not found.", m + 1);
            return r;
        }
    }
}

// The last step of most types: moves on by the configured Offset, so home can lie beside the
// reference found. Offset 0 makes no move.
int16_t EndStep(uint8_t m)
{
    const int32_t offset = Axis(m).Offset;
    if (offset != 0) {
        OffsetAx(m, offset);
        if (USBLINK().IsAnyImpact())
            return 201;
    }
    Trace(4, "End of the homing. Axis: %d", m + 1);
    return 0;
}

} // namespace

// Runs the phases of the configured type and returns 0 or the first failing phase's code. It
// leaves the axis at its home position but does not set that to zero; HomeAxisOnController does so
// afterwards.
int16_t HomeAxisProcedure(uint8_t m)
{
    if (m > 7)
        return 0;
    const AxisParameters &ax = Axis(m);
    int32_t found = INT_MAX;
    int type = ax.Type;
    // With both velocities at zero the axis counts as not to be homed, whatever its Type, and the
    // procedure succeeds without a move.
    if (ax.Velocity == 0 && Zero(ax.SearchHomeSwitchPrimaryVelocity))
        type = 0;
    RestartStepTimer();
    const double vS = std::fabs(double(ax.SearchHomeSwitchPrimaryVelocity));
    const double vAS = std::fabs(double(ax.AccurateSearchHomeSwitchVelocity));
    // Each velocity is split into magnitude and direction, because MoveAndSearch takes the
    // direction from the sign of the distance.
    const int sAS = Sign(ax.AccurateSearchHomeSwitchVelocity);
    const double vIP = std::fabs(double(ax.AccurateSearchIndexPulseVelocity));
    const int sIP = Sign(ax.AccurateSearchIndexPulseVelocity);
    const double vH = std::fabs(double(ax.SearchHardHomePrimaryVelocity));
    const int sH = Sign(ax.SearchHardHomePrimaryVelocity);
    const double vAH = std::fabs(double(ax.AccurateSearchHardHomeVelocity));
    const int sAH = Sign(ax.AccurateSearchHardHomeVelocity);
    const int on = ax.HomeSwitchState, off = on ^ 1;
    {
        // An error or impact still pending from before the homing (the last
        // run, a jog, the start of the link) is not this axis's: the first
        // search would take it for an impact on its way and turn round.
        Lock lock(bridge::MotionMutex());
        motion.TakeErrorCode();
        motion.TakeImpactAxis();
    }

    switch (type) {
    case 0:
        Trace(4, "End of the homing. Axis: %d", m + 1);
        return 0;
    case 1: {
        if (const int16_t r = SwitchApproach(m, 1, &found))
            return r;
        Trace(4, "Homing axis: %d. Search home switch fast finished. Home switch found. Encoder: %d", m + 1,
              found);
        // The slow pass goes back over the switch edge and replaces found with a finer position.
        // Without its velocity the position of the fast search stands.
        if (!Zero(vAS)) {
            USBLINK().WaitBufferRefill();
            Trace(4, "Homing axis: %d. Search home switch is off slow in back direction", m + 1);
            if (const int16_t r = MoveAndSearch(m, -sAS * ax.MaxDistance, vAS, 0.1, 0.1, &found, off, -1, 1)) {
                Trace(4, "Homing axis: %d  fail. 2.Home switch not found.", m + 1);
                Trace(4, "End of the homing. Axis: %d  %d", m + 1, found);
                return r;
            }
            Trace(4, "Homing axis: %d. Search home switch is off slow in back direction is finished. Encoder: %d",
                  m + 1, found);
        }
        Trace(4, "Homing axis: %d. Go to home switch", m + 1);
        // found is absolute and the axis has run on past it, so the way back is the difference:
        // found 12000 and actual 12150 give a plain move of -150.
        if (const int16_t r = MoveAndSearch(m, found - Actual(m), vS / 10, 0.3, 0.3, nullptr, -1, -1, 1)) {
            Trace(4, "Homing axis: %d  fail. Movement to home switch fault", m + 1);
            Trace(4, "End of the homing. Axis: %d  %d", m + 1, found);
            return r;
        }
        Trace(4, "Homing axis: %d. Finally found home switch", m + 1);
        // Without an index pulse velocity the switch itself is the reference, and just the Offset
        // is left to do.
        if (Zero(vIP))
            return EndStep(m);
        USBLINK().WaitBufferRefill();
        Trace(4, "Homing axis: %d. Slow search index pulse", m + 1);
        // The search is limited to EncoderCountPerRoundMotor counts, and its hit replaces the
        // switch position as the reference.
        if (const int16_t r = MoveAndSearch(m, sIP * ax.EncoderCountPerRoundMotor, vIP, 0.1, 0.1, &found, -1,
                                            ax.IndexPulseState, 1)) {
            Trace(4, "Homing axis: %d fail. Index pulse not found.", m + 1);
            Trace(4, "End of the homing. Axis: %d  %d", m + 1, found);
            return r;
        }
        Trace(4, "Homing axis: %d. Slow search index pulse is finished. Encoder: %d", m + 1, found);
        Trace(4, "Homing axis: %d. Go to home position", m + 1);
        if (const int16_t r = MoveAndSearch(m, found - Actual(m), vS / 10, 0.3, 0.3, nullptr, -1, -1, 1)) {
            Trace(4, "Homing axis: %d  fail. Movement to home position", m + 1);
            Trace(4, "End of the homing. Axis: %d  %d", m + 1, found);
            return r;
        }
        Trace(4, "Successfuly finished homing. Axis: %d  %d", m + 1, found);
        return EndStep(m);
    }
    case 2: {
        if (const int16_t r = SwitchApproach(m, 2, &found))
            return r;
        Trace(4, "Homing axis: %d. Home switch and index pulse found after fast search. Encoder: %d", m + 1,
              found);
        Trace(4, "Homing axis: %d. Go to home position", m + 1);
        // Offset is part of this one move, so EndStep is not called and would add it twice. Found
        // 5000, Offset 200 and actual 5120 give a move of 80.
        const int16_t r = OffsetAx(m, found + ax.Offset - Actual(m));
        if (r)
            Trace(4, "Homing fail. Axis: %d", m + 1);
        return r;
    }
    // Meets the stop twice, first over the full distance and then over a short one with
    // ImpactCondEnc as threshold. With ImpactDetect = 500 the axis backs off 1000 counts and the
    // second search may run 2000, enough to reach the stop again when both searches point the same
    // way.
    case 10: {
        int16_t r = SearchHardHome(m, sH * ax.MaxDistance, vH, 0.3, 0.3, ax.ImpactDetect, &found, 1);
        Trace(4, "Hard home axis: %d  Return code: %d Found encoder: %d", m + 1, r, found);
        if (r)
            return r;
        Trace(4, "Hard home axis: %d. Go away from home position", m + 1);
        {
            // The first contact may still be pending, and OffsetAx would return it as an impact of
            // its own.
            Lock lock(bridge::MotionMutex());
            motion.TakeErrorCode();
            motion.TakeImpactAxis();
        }
        if ((r = OffsetAx(m, -sH * std::abs(2 * ax.ImpactDetect)))) {
            Trace(4, "1 Hard homing fail. Axis: %d", m + 1);
            return r;
        }
        r = SearchHardHome(m, sAH * std::abs(4 * ax.ImpactDetect), vAH, 0.3, 0.3, ax.ImpactCondEnc, &found, 1);
        if (r) {
            Trace(4, "2 Hard homing fail. Axis: %d", m + 1);
            return r;
        }
        return EndStep(m);
    }
    case 14:
    case 15:
    case 16:
    case 18:
    case 19: {
        // The velocity command of this link sends nothing: the axis stands
        // still, so the search can only end in a stall or a time-out.
        for (uint8_t c : CoupledSet(m))
            USBLINK().SendMode(1, c);
        USBLINK().WaitQueueAcknowledged();
        USBLINK().WaitReplies(5);
        // The number of stalled readings in a row that end the search: 2 for type 15, 10 for types
        // 18 and 19, 5 for types 14 and 16.
        const int stallLimit = type == 15 ? 2 : type >= 18 ? 10 : 5;
        const int32_t start = Actual(m);
        int stalled = 0;
        // Going beyond MaxDistance ends the loop as well, without a code of its own; the switch
        // test below then decides.
        while (stalled < stallLimit && !IsBeyondMaxDistance(m, start)) {
            if (STATE().homingActive == 0)
                return 569;
            if (USBLINK().IsEmergency())
                return 300;
            if (IsHomingStepTimedOut(m))
                return 561;
            const int32_t previous = Actual(m);
            // At least one reply is awaited, so that the two positions compared are not from the
            // same reply when ImpactCondTicks is 0. A single reading with enough movement sets the
            // count back to 0.
            USBLINK().WaitReplies(std::max(1, int(ax.ImpactCondTicks)));
            stalled = IsAxisStalled(m, previous) ? stalled + 1 : 0;
            PumpMessagesDuringMotion();
        }
        ClearBufferA();
        if (const int16_t r = WaitHomeSwitchState(m, on))
            return r;
        // Needed because WaitHomeSwitchState also returns 0 when the homing was aborted.
        if (STATE().homingActive == 0)
            return 569;
        return EndStep(m);
    }
    case 17: {
        // The servo gripper homes by running to both of its stops.
        int16_t r = OpenCloseServoGripper(1, 1);
        {
            Lock lock(bridge::MotionMutex());
            motion.TakeErrorCode();
            motion.TakeImpactAxis();
        }
        USBLINK().WaitQueueAcknowledged();
        // Closing follows just when opening succeeded. Pending impacts are taken after either run,
        // since meeting a stop is its normal end.
        if (r == 0) {
            r = OpenCloseServoGripper(0, 1);
            Lock lock(bridge::MotionMutex());
            motion.TakeErrorCode();
            motion.TakeImpactAxis();
        }
        return r;
    }
    default:
        return EndStep(m);
    }
}

// Homes one axis and makes the place where it ends its zero, in the controller as well as in the
// motion object. On failure the position and the homed mask stay as they were.
int16_t HomeAxisOnController(uint8_t a)
{
    if (a > 7 || a >= Layout().noOfAxis)
        return errors::kAxisOutOfRange;
    USBLINK().SendMode(2, a);
    // The largest possible limit keeps ordinary impact detection out of the homing; a hard-home
    // search sets its own threshold.
    USBLINK().SetImpactDetect(INT_MAX, a);
    USBLINK().WaitQueueExecuted();
    const int16_t r = HomeAxisProcedure(a);
    // The configured limit and the cancel are sent before the result is looked at, so they follow
    // a failed procedure too.
    USBLINK().SetImpactDetect(Axis(a).ImpactDetect, a);
    USBLINK().SendCancelHomingAndStop(a);
    USBLINK().WaitQueueExecuted();
    if (r != 0)
        return r;
    // The controller gets its zero first. Actual value and set-point then follow together, since a
    // set-point left at the old count would send the axis back there.
    USBLINK().SendSetPosition(a, 0);
    USBLINK().WaitQueueAcknowledged();
    Lock lock(bridge::MotionMutex());
    motion.m_encActual.values[a] = motion.m_encSetPoint.values[a] = 0;
    // One bit for each axis, added to those already homed: axis 3 adds 0x0008.
    motion.m_wHomedMask = uint16_t(motion.m_wHomedMask | (1u << a));
    if (a < Layout().firstPeriphAxis)
        motion.SyncGroupA();
    else
        motion.SyncGroupB();
    return 0;
}

// Runs the procedure without setting the zero. Unless keepOffset is set, the shared
// configuration's Offset is 0 meanwhile, which turns EndStep into no move and drops the term from
// type 2. It is put back after a failure too, so no return may be added in between.
int16_t HomeAxisFixedStep(uint8_t a, int keepOffset)
{
    fineSearch = 0;
    AxisParameters &ax = CONFIG().axes[a & 7];
    const int32_t offset = ax.Offset;
    if (!keepOffset)
        ax.Offset = 0;
    const int16_t r = HomeAxisProcedure(a);
    ax.Offset = offset;
    fineSearch = 1;
    return r;
}

// Runs the jaws in one direction until they meet something or have gone MaxDistance.
// searchArgument becomes checkAbort of the move, so 0 runs it without abort test and time limit.
int16_t OpenCloseServoGripper(int open, int searchArgument)
{
    int16_t gripper = 0; // 1-based
    {
        std::shared_lock lock(CONFIG().readLock);
        gripper = CONFIG().Gripper;
    }
    // The configured number counts from 1; 0 or less, or more than 8, means there is no gripper
    // axis to move.
    if (gripper < 1 || gripper > 8)
        return errors::kInvalidAxisType;
    const uint8_t g = uint8_t(gripper - 1);
    const AxisParameters &ax = Axis(g);
    // The sign of the search velocity opens the jaws.
    const int opening = ax.SearchHomeSwitchPrimaryVelocity >= 0 ? 1 : -1;
    // With a negative search velocity opening is -1, so open runs towards negative counts and
    // close towards positive ones.
    const int d = open ? opening : -opening;
    {
        Lock lock(bridge::MotionMutex());
        // An impact left from an earlier move is not this search's end.
        motion.TakeErrorCode();
        motion.TakeImpactAxis();
        // The gripper state is set before the move starts, under the same lock that took the old
        // error, so no tick sees one without the other.
        motion.EngageGripperControl();
        motion.m_iGripperMoveA = 1;
        motion.m_iGripperPending = 1;
        motion.m_iJawSearch = 1; // its end is notified by the caller
    }
    int32_t found = INT_MAX;
    const int16_t r = MoveAndSearch(g, d * ax.MaxDistance,
                                    std::fabs(double(ax.SearchHomeSwitchPrimaryVelocity)), 0.3,
                                    0.3, &found, -1, -1, searchArgument);
    const int32_t at = Actual(g); // the controller's, before the next tick
    // An impact is the jaws meeting the object or their end: success, and
    // they stop pushing where they stand. The tick may have ended the move
    // for that impact before the search saw it: the same end.
    const bool ended = r == 0 || r == errors::kImpact;
    int16_t result = 0;
    {
        Lock lock(bridge::MotionMutex());
        if (ended) {
            // The rest of the planned move is dropped with it.
            motion.m_encActual.values[g] = at;
            // The plan is reset after the actual value was refreshed, so that it does not rest on
            // the position of the last tick.
            motion.ResetGroupA();
        }
        result = motion.FinishJawSearch(r);
    }
    if (ended) {
        // The error the stop left in the replies until the controller took
        // the new set-point is the search's end, no impact to report later.
        USBLINK().WaitQueueAcknowledged();
        // Waits until the position error is back within ImpactDetect, for at most 20 replies, so
        // jaws that stay under load cannot hold it up for ever.
        for (int i = 0; i < 20 && std::abs(USBLINK().GetPositionError(g)) > ax.ImpactDetect; ++i)
            USBLINK().WaitReplies(1);
        USBLINK().WaitReplies(2); // a tick with that reply
        Lock lock(bridge::MotionMutex());
        motion.TakeErrorCode();
        motion.TakeImpactAxis();
    }
    return result;
}

// The sign of velocity is the direction and its magnitude the speed. With a switch the way is
// MaxDistance, for the pulse alone four times EncoderCountPerRoundMotor: velocity -2000 and 4000
// counts give -16000. The pulse search also accelerates more gently. Abort and time limit are not
// checked, and found is left untouched on failure.
int16_t SearchHomeSwitchAndIndexPulse(uint8_t a, int32_t velocity, int32_t *found, int sw, int pu)
{
    const AxisParameters &ax = Axis(a);
    const int32_t delta = (velocity < 0 ? -1 : 1) * (sw != -1 ? ax.MaxDistance : 4 * ax.EncoderCountPerRoundMotor);
    const double f = sw == -1 ? 0.1 : 0.3;
    int32_t result = INT_MAX;
    const int16_t r = MoveAndSearch(a, delta, std::fabs(double(velocity)), f, f, &result, sw, pu, 0);
    if (r == 0 && found)
        *found = result;
    return r;
}

} // namespace driver::homing
