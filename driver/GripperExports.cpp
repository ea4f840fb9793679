// The gripper exports: a servo gripper (the robot's gripper axis) moves by
// the motion object, a pneumatic one switches its digital output and is timed
// by the monitor thread. Every move ends with the end-of-motion notice 'G'.
#include "driver/ZR700.h"

#include "driver/AxisHoming.h"
#include "driver/DigitalIO.h"
#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "driver/DriverState.h"
#include "driver/MotionWaits.h"
#include "driver/TraceLog.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

using namespace driver;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The gripper's configuration, copied under the configuration's lock.
struct GripperSettings
{
    int16_t systemType = 0;
    int16_t gripper = 0; // 1-based gripper axis, 0 pneumatic or none
    int16_t rangeMM = 0; // [mm]
    int32_t rangeEnc = 0; // [encoder counts]
    int16_t digOutputNumber = 0;
    int16_t outStateClosedGripper = 0;
    int16_t noOfDigOut = 0;
    int32_t searchSpeed = 0; // [encoder counts / s] signed: its sign opens
};

GripperSettings Settings()
{
    DriverConfig &c = CONFIG();
    std::shared_lock lock(c.readLock);
    GripperSettings s;
    s.systemType = c.SystemType;
    s.gripper = c.Gripper;
    s.rangeMM = c.RangeMM;
    s.rangeEnc = c.RangeEnc;
    s.digOutputNumber = c.DigOutputNumber;
    s.outStateClosedGripper = c.OutStateClosedGripper;
    s.noOfDigOut = c.NoOfDigOut;
    if (c.Gripper >= 1 && c.Gripper <= 8)
        s.searchSpeed = c.axes[c.Gripper - 1].SearchHomeSwitchPrimaryVelocity;
    return s;
}

int OpeningSign(const GripperSettings &s) { return s.searchSpeed >= 0 ? 1 : -1; }

// 0 when group A may start a gripper move, else the code to report.
uint32_t GroupABlocked()
{
    Lock lock(bridge::MotionMutex());
    if (motion.GetStatusA() == MOVE_CONTROL_OFF)
        return errors::kControlOff;
    if (motion.GetStatusA() != MOVE_IDLE)
        return errors::kMotionInProgress;
    return 0;
}

void SendGripperEnd()
{
    char notice = 'G';
    STATE().Call(CallbackSlot::MotionEnd, &notice);
}

// The open or close search of a servo gripper: the jaws run until they stall
// and the call notifies 'G' itself before it returns. 0 success, else a code
// (not reported here).
int16_t OpenCloseServoGripper(int open, const GripperSettings &s)
{
    if (!CONFIG().controllerSimulated)
        return homing::OpenCloseServoGripper(open, 0);
    int16_t r = 0;
    {
        Lock lock(bridge::MotionMutex());
        r = motion.StartJawSearch(open, std::abs(s.searchSpeed));
    }
    bridge::NotifyMotionStart();
    if (r == 0) {
        const int32_t travel = std::abs(s.rangeEnc);
        const int32_t speed = std::max(std::abs(s.searchSpeed), 1); // [counts / s]
        const int limitMs = int(std::min<int64_t>(int64_t(travel) * 1000 / speed, 600000)) + 10000;
        if (WaitForMotion([] { return motion.JawSearchDone(); }, limitMs, false)
            != WaitResult::Done)
            r = errors::kHomingTimeout;
    }
    Lock lock(bridge::MotionMutex());
    return motion.FinishJawSearch(r);
}

int SwitchPneumaticGripper(int open, const GripperSettings &s)
{
    DriverState &state = STATE();
    if (s.gripper != 0)
        return 0;
    uint8_t status = 0;
    {
        Lock lock(bridge::MotionMutex());
        status = motion.GetStatusA();
    }
    if ((status != MOVE_IDLE && status != MOVE_CONTROL_OFF) || state.gripperStartTick != 0) {
        state.ReportError(errors::kMotionInProgress, 0);
        return 0;
    }
    if (state.yaskawaControllerSupport == 0) {
        for (int i = 0; i < 2 && bridge::AnythingMoving(); ++i)
            bridge::UsbWaitQueueAcknowledged();
    }
    const bool closed = s.outStateClosedGripper != 0;
    const bool level = open ? !closed : closed;
    uint32_t word = 0;
    {
        std::lock_guard lock(state.imageMutex);
        io::SetBit(state.outputs, s.digOutputNumber - 1, level, true);
        word = state.outputs.states;
    }
    // 0 would read as "no move timed".
    const uint32_t now = std::max<uint32_t>(uint32_t(Host().TickMs()), 1); // [ms]
    if (CONFIG().mode == 1) {
        if (state.yaskawaControllerSupport == 1 && bridge::YaskawaConnected()) {
            bridge::YaskawaSetOutput(s.digOutputNumber, level ? 1 : 0, 0);
        } else {
            bridge::UsbSendOutputWord(word);
            state.gripperStartTick = now;
            return 1;
        }
    }
    state.gripperStartTick = now;
    return 1;
}

int OpenOrClose(int open)
{
    Trace(3, open ? "Open Gripper" : "Close Gripper");
    if (const uint32_t code = GroupABlocked()) {
        STATE().ReportError(code, 0);
        return 0;
    }
    const GripperSettings s = Settings();
    if (s.gripper != 0) {
        const int16_t t = s.systemType;
        if ((t == 41 || t == 92 || t == 141) && bridge::RobotHomed())
            return JawMetric(open ? s.rangeMM : 0);
        const int16_t r = OpenCloseServoGripper(open, s);
        if (r == 0 && STATE().GetCallback(CallbackSlot::MotionEnd)) {
            Trace(3, open ? "Open Gripper. Notification. End of Gripper movement"
                          : "Close Gripper. Notification. End of Gripper movement");
            SendGripperEnd();
        }
        return r == 0 ? 1 : 0;
    }
    // The output is 1-based; the last one stays reserved as the check has
    // always allowed only outputs below NoOfDigOut.
    if (s.digOutputNumber >= 1 && s.digOutputNumber < s.noOfDigOut)
        return SwitchPneumaticGripper(open, s);
    return 0;
}

} // namespace

int OpenGripper() { return OpenOrClose(1); }

int CloseGripper() { return OpenOrClose(0); }

int JawMetric(int16_t millimetres)
{
    Trace(3, "Jaw Metric(mm): %d", millimetres);
    const GripperSettings s = Settings();
    if (s.systemType == 21)
        return 0;
    if (const uint32_t code = GroupABlocked()) {
        STATE().ReportError(code, 0);
        return 0;
    }
    if (s.gripper == 0 || millimetres < 0 || s.rangeMM <= 0 || s.rangeEnc == 0)
        return 0;
    if (millimetres >= s.rangeMM + 0.0001)
        return 0;
    int16_t r = 0;
    {
        Lock lock(bridge::MotionMutex());
        MoveParameters &p = moveParameters;
        p.flags = uint8_t(p.flags & ~MoveParameters::kTimeGiven);
        p.valueA = p.valueA2 = 1.0;
        p.moveKind = 1;
        const double target = OpeningSign(s) * double(s.rangeEnc) * millimetres / s.rangeMM;
        r = motion.MoveJaw(TruncToInt32(target));
    }
    bridge::NotifyMotionStart();
    if (r != 0) {
        // A jaw move that did not start has no end to wait for.
        STATE().ReportError(uint32_t(r), uint8_t(s.gripper));
        return 0;
    }
    return 1;
}

int SetJawMetric(int16_t millimetres)
{
    Trace(3, "SetJawMetric(mm): %d", millimetres);
    const GripperSettings s = Settings();
    if (CONFIG().mode == 1 || s.gripper == 0)
        return 0;
    {
        Lock lock(bridge::MotionMutex());
        const bool pending = motion.m_iGripperPending != 0;
        if (!pending && motion.GetStatusA() != MOVE_IDLE) {
            // Reported below, without the lock.
        } else {
            if (pending || (motion.m_iTimedGripper && motion.m_sGripperTicks == 0))
                motion.ResetGroupA();
            if (millimetres < 0 || s.rangeMM <= 0 || millimetres >= s.rangeMM + 0.0001)
                return 0;
            const uint8_t g = Layout().gripperAxis;
            const int32_t counts = TruncToInt32(double(s.rangeEnc) * millimetres / s.rangeMM);
            motion.m_encActual.values[g] = counts * OpeningSign(s);
            motion.SyncGroupA();
            return 1;
        }
    }
    STATE().ReportError(errors::kMotionInProgress, 0);
    return 0;
}

int GetJaw(int16_t *percent, int16_t *millimetres)
{
    const GripperSettings s = Settings();
    if (s.gripper == 0)
        return 0;
    int16_t p16 = 0, mm = 0;
    double p = 0;
    if (CONFIG().mode != 3) {
        Lock lock(bridge::MotionMutex());
        p = motion.GetJawPercent();
        p16 = int16_t(TruncToInt32(p));
        mm = int16_t(TruncToInt32(p / 100 * s.rangeMM + 0.5));
    }
    if (percent)
        *percent = p16;
    if (millimetres)
        *millimetres = mm;
    if (CONFIG().mode == 3)
        return 1;
    if (s.systemType == 21)
        return 0;
    Trace(3, "Get Jaw. Percent: %f  Metric(mm): %d", p, mm);
    return 1;
}
