// The motion object is wired in here. The USB controller's functions are in
// UsbBridges.cpp, the teach pendant's in TeachPendant.cpp and the Yaskawa
// link's in YaskawaLink.cpp.
#include "driver/DriverBridges.h"

#include "driver/DriverConfig.h"
#include "driver/DriverHost.h"
#include "driver/DriverState.h"
#include "driver/TraceLog.h"
#include "driver/UsbBridges.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionHost.h"
#include "motion/MotionTick.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace driver::bridge {
namespace {

// Atomic because it may be replaced while set points are being checked. Null means that no guard
// is asked.
std::atomic<SetPointGuard> g_cellGuard{nullptr};

// What the motion object asks of the driver around it.
class DriverMotionHost final : public MotionHost
{
public:
    void ReportError(uint32_t code, uint8_t axis, const char *text, int32_t value,
                     int32_t value2) override
    {
        STATE().ReportError(code, axis, text ? text : "", value, value2);
    }
    void Trace(int level, const char *text) override { TraceLog::global().Write(text, level); }
    int32_t Mode() const override { return CONFIG().mode; }
    int32_t Initialised() const override { return CONFIG().initialised; }
    int32_t ControllerSimulated() const override { return CONFIG().controllerSimulated; }
    bool HomingActive() const override { return STATE().homingActive != 0; }
    // Nothing in the driver reads them: the position-error watch shows the
    // motion object's own errors, which the next tick fills.
    void SetLastPositionError(const EncoderVector &) override {}
    // The joints go to the guard as the joint watch hands them to the cell.
    bool SetPointAllowed(const EncoderVector &next) override
    {
        // Loaded once into a local, so a guard removed between the test and the call cannot lead
        // to a call through null.
        const SetPointGuard guard = g_cellGuard.load();
        if (!guard || CONFIG().mode != 2)
            return true;
        // The order matters: ToLongs fills the array first, then the gripper and the peripheral
        // axes replace their slots with values in their own units.
        int32_t joints[8];
        next.ToJoints().ToLongs(joints);
        const KinematicsLayout &layout = Layout();
        const int gripper = CONFIG().Gripper;
        // Gripper is 1-based and 0 means none. The jaw opening goes from percent to a share of
        // RangeMM, and the 0.5 rounds it: 25 percent of 70 is 17.5, which becomes 18.
        if (gripper > 0 && gripper <= 8)
            joints[gripper - 1] = int32_t(motion.m_sJawPercent / 100.0 * CONFIG().RangeMM + 0.5);
        for (int axis = layout.firstPeriphAxis; axis < layout.noOfAxis && axis < 8; ++axis)
            joints[axis] = motion.EncoderToAxisValue(uint8_t(axis), next.values[axis]);
        // The guard sees a local array, so nothing it is given leads back to the set point. Any
        // nonzero answer allows the move.
        return guard(&joints) != 0;
    }
    int64_t HighResCounter() const override
    {
        using namespace std::chrono;
        // The steady clock does not jump when the system time is set, so differences between two
        // readings stay valid. The unit is microseconds.
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    // The cut to 32 bits wraps after about 49.7 days, so times must be compared by unsigned
    // difference, not by size.
    uint32_t TickCountMs() const override { return uint32_t(Host().TickMs()); }
};

// The object is built on first use and lives until the program ends, which the motion object needs
// because it is handed its address.
DriverMotionHost &MotionHostInstance()
{
    static DriverMotionHost host;
    return host;
}

// Copies field by field and takes no lock; callers fill a local MotionConfig before they lock the
// motion object. A new setting reaches the motion object only when it is added here too.
void FillMotionConfig(const DriverConfig &c, MotionConfig &m)
{
    m.systemType = c.SystemType;
    m.controllerType = c.controllerType;
    m.noOfAxis = c.NoOfAxis;
    m.noDoF = c.NoDoF;
    m.gripper = c.Gripper;
    m.firstB = c.First_B;
    m.firstC = c.First_C;
    for (int i = 0; i < 5; ++i)
        m.gearing[i] = c.Gearing[i];
    m.baseHeight = c.BaseHeight;
    m.shoulderLength = c.ShoulderLength;
    m.elbowLength = c.ElbowLength;
    m.rollLength = c.RollLength;
    m.pitchLength = c.PitchLength;
    m.toolLength = c.ToolLength;
    m.jointOffset[0] = c.Joint1Offset;
    m.jointOffset[1] = c.Joint2Offset;
    m.jointOffset[2] = c.Joint3Offset;
    m.jointOffset[3] = c.Joint4Offset;
    m.gripperType = c.GripperType;
    m.rangeEnc = c.RangeEnc;
    m.graspKoef = c.GraspKoef;
    m.controllerSimulated = c.controllerSimulated;
    // All eight axes are copied, whatever NoOfAxis says.
    for (int i = 0; i < 8; ++i) {
        const AxisParameters &a = c.axes[i];
        AxisConfig &axis = m.axes[i];
        axis.axisType = a.AxisType;
        axis.impactDetect = a.ImpactDetect;
        axis.exactEpsilon = a.ExactEpsilon;
        axis.encLimit1 = a.EncLimit_1;
        axis.encLimit2 = a.EncLimit_2;
        axis.maxSpeed = a.MaxSpeed;
        axis.maxAccel = a.MaxAccel;
        axis.searchHomeSwitchPrimaryVelocity = a.SearchHomeSwitchPrimaryVelocity;
    }
    m.buffers = c.Buffers;
    m.accelA = c.AccelA;
    m.accelAccelA = c.AccelAccelA;
    m.accelB = c.AccelB;
    m.accelAccelB = c.AccelAccelB;
    m.totalTimeA = c.TotalTimeA;
    m.maxLinearSpeed = c.MaxLinearSpeed;
    m.maxJointSpeed = c.MaxJointSpeed;
    m.singularity = c.Singularity;
    // Both arrays must keep the same joint order, pitch before roll, since a limit is found by its
    // index alone. The angles ending in 1 are the upper limits, those ending in 2 the lower.
    const double high[6] = {c.BaseAngle1,  c.ShoulderAngle1, c.ElbowAngle1,
                            c.PitchAngle1, c.RollAngle1,     c.ToolFlangeAngle1};
    const double low[6] = {c.BaseAngle2,  c.ShoulderAngle2, c.ElbowAngle2,
                           c.PitchAngle2, c.RollAngle2,     c.ToolFlangeAngle2};
    std::copy(std::begin(high), std::end(high), m.jointLimitHigh);
    std::copy(std::begin(low), std::end(low), m.jointLimitLow);
    m.rMin = c.RMin;
    m.rMax = c.RMax;
    m.zMin = c.ZMin;
    m.zMax = c.ZMax;
}

} // namespace

// Null switches the check off. The change takes effect at the next set point that is checked.
void SetCellGuard(int (*guard)(const int32_t (*joints)[8])) { g_cellGuard.store(guard); }

// Recursive, so a thread that already holds the lock may call the functions below, which take it
// again.
std::recursive_mutex &MotionMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

bool AnythingMoving()
{
    // Both questions are asked under one lock, so a move cannot pass from one kind to the other
    // between them.
    std::lock_guard lock(MotionMutex());
    return motion.IsMoving() || motion.AnyIndependentAxisMoving();
}

bool RobotHomed()
{
    std::lock_guard lock(MotionMutex());
    return motion.IsRobotHomed() != 0;
}

void ClearPendingState()
{
    std::lock_guard lock(MotionMutex());
    motion.m_sLastResult = 0;
    // Both Take calls are made for their effect on the motion object; what they return is dropped.
    motion.TakeErrorCode();
    motion.TakeImpactAxis();
}

// The whole set-up of the motion object happens under one lock, so no other holder of the lock
// finds new lengths with old periods. The configuration is set before the axis parameters are
// loaded.
void ApplyConfiguration(const DriverConfig &config)
{
    MotionConfig motionConfig;
    FillMotionConfig(config, motionConfig);
    std::lock_guard lock(MotionMutex());
    motion.SetHost(&MotionHostInstance(), &UsbControllerLink());
    motion.SetConfiguration(motionConfig);
    uint16_t connected = 0;
    // First_B is 1-based: with First_B 7 and NoOfAxis 8 the loop visits axes 6 and 7, and both
    // connected give mask 0xC0. A First_B of 0 starts at -1 and ends the loop at once.
    for (int axis = config.First_B - 1; axis >= 0 && axis < config.NoOfAxis && axis < 8; ++axis)
        if (config.IsAxisConnected(uint8_t(axis)))
            connected = uint16_t(connected | (1u << axis));
    motion.m_wConnectedPeriphMask = connected;
    motion.SetPCPeriod(config.PCPeriod);
    // The product is in milliseconds: a PCPeriod of 10 and a VTLKPeriod of 4 give 0.04 s. Dividing
    // by 1000.0 keeps the fraction.
    motion.SetTickPeriod(config.PCPeriod * config.VTLKPeriod / 1000.0); // [s]
    motion.LoadAxisParameters();
    ComputeKinematicsConstants(motionConfig);
}

// A lighter reload than ApplyConfiguration: host, periods, connected mask and kinematics constants
// stay as they are, so changed link lengths need the full call.
void LoadAxisParameters()
{
    MotionConfig motionConfig;
    FillMotionConfig(CONFIG(), motionConfig);
    std::lock_guard lock(MotionMutex());
    motion.SetConfiguration(motionConfig);
    motion.LoadAxisParameters();
}

void SetAxisType(uint8_t axis, int16_t type)
{
    std::lock_guard lock(MotionMutex());
    motion.SetAxisType(axis, type);
}

void SetEncoderScale(uint8_t axis, int32_t noEnc90, int32_t horizPos)
{
    std::lock_guard lock(MotionMutex());
    motion.SetEncoderScale(axis, noEnc90, horizPos);
}

void ControlAll(int on)
{
    std::lock_guard lock(MotionMutex());
    motion.ControlAll(on);
}

// The homing part sends the set positions; until it lands the simulated
// controller takes the actual encoders as they are.
void SendSetPositAll() {}

// Replaces the whole mask. To change one axis, hold MotionMutex around HomedFlags and this call,
// or a flag set in between is lost.
void SetHomedFlags(uint16_t mask)
{
    std::lock_guard lock(MotionMutex());
    motion.m_wHomedMask = mask;
}

uint16_t HomedFlags()
{
    std::lock_guard lock(MotionMutex());
    return motion.m_wHomedMask;
}

// The caller provides room for eight values; the size in the parameter is not checked. One lock
// covers the loop, so the counts belong to the same moment.
void ActualEncoders(int32_t out[8])
{
    std::lock_guard lock(MotionMutex());
    for (int i = 0; i < 8; ++i)
        out[i] = motion.m_encActual.values[i];
}

uint16_t ProcessMotionTick()
{
    // On-line with the USB controller the tick feeds the link's queue; else
    // it runs as with the simulated controller.
    return ProcessTick(motion, MotionHostInstance(), UsbTickPeers());
}

void NotifyMotionStart()
{
    Motion::StartNotice notice;
    {
        std::lock_guard lock(MotionMutex());
        // Copying the notice and clearing pending under one lock makes each start count once, and
        // leaves the lock free for the callback.
        notice = motion.m_startNotice;
        motion.m_startNotice.pending = 0;
    }
    if (!notice.pending)
        return;
    DriverState &state = STATE();
    // Without a callback the notice is used up by a trace line, gripper moves included, and is not
    // kept for a callback set later.
    if (!state.GetCallback(CallbackSlot::MotionStart)) {
        Trace(4, "Start movement group A");
        return;
    }
    // A gripper move is dropped silently, its notice already cleared above.
    if (notice.gripperMove)
        return;
    Trace(3, "Start movement group A.  Time: %f  Speed: %f", notice.time, notice.speed);
    // The record lives on the stack, so a callback must copy what it wants to keep.
    MotionStartRecord record{'A', notice.speed, notice.time};
    state.Call(CallbackSlot::MotionStart, &record);
}

} // namespace driver::bridge
