#pragma once
// The motion tick: advances every motion of the motion object by exactly one
// tick period (m_dTickPeriod [s]), whatever the wall time. The caller holds
// the driver's motion lock; the tick reports nothing itself and returns one
// result code, which the caller keeps as the pending motion error.
#include <cstdint>

class Motion;
class MotionHost;
struct EncoderVector;

// What the tick needs beyond the motion object's host: the USB controller's
// set-point queue and the few driver values the tick reads. NoTickPeers is
// the behaviour without a USB controller (simulation and the Yaskawa
// controller): nothing is queued and no packet is pending.
class TickPeers
{
public:
    virtual ~TickPeers() = default;

    // Replaces the set-points of the packet queued first; 0 when none is queued.
    virtual int SetQueuedSetPoints(const EncoderVector &setPoints) = 0;
    virtual void SendSetPoints(const EncoderVector &setPoints) = 0;
    virtual void ClearOutputQueue() = 0;
    virtual void SendClearBuffer(uint8_t group) = 0;
    virtual void SendClearIntegral(uint8_t group) = 0;
    virtual void SendSetPosition(uint8_t axis, int32_t encoder) = 0;
    // Command letters of the last queued packet and of the last reply.
    virtual char LastQueuedCommand() const = 0;
    virtual char LastReplyCommand() const = 0;
    virtual void SendTorqueIntegralLimits(int divisor) = 0;
    virtual int LinkUp() const = 0;
    // The gripper axis's ImpactCondTicks and ImpactCondEnc [encoder counts].
    virtual int32_t GripperImpactTicks() const = 0;
    virtual int32_t GripperImpactEncoders() const = 0;
    // Whole [ms] from a difference of the host's high-resolution counter,
    // which counts microseconds.
    virtual double CounterToMilliseconds(int64_t counts) const = 0;
};

class NoTickPeers final : public TickPeers
{
public:
    int SetQueuedSetPoints(const EncoderVector &) override { return 0; }
    void SendSetPoints(const EncoderVector &) override {}
    void ClearOutputQueue() override {}
    void SendClearBuffer(uint8_t) override {}
    void SendClearIntegral(uint8_t) override {}
    void SendSetPosition(uint8_t, int32_t) override {}
    char LastQueuedCommand() const override { return 0; }
    char LastReplyCommand() const override { return 0; }
    void SendTorqueIntegralLimits(int) override {}
    int LinkUp() const override { return 0; }
    int32_t GripperImpactTicks() const override { return 0; }
    int32_t GripperImpactEncoders() const override { return 0; }
    double CounterToMilliseconds(int64_t counts) const override { return double(counts / 1000); }
};

// One tick; 0 or the code of the fault that brought every group to a standstill.
uint16_t ProcessTick(Motion &motion, MotionHost &host, TickPeers &peers);

// The positions that the watch callbacks and position queries read.
void UpdateReportedPositions(Motion &motion);

// 1 when the impact check of the axis (0-based) is on.
int IsImpactCheckOn(const Motion &motion, int axis);
