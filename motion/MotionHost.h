#pragma once
// What the motion object needs of the driver around it. The driver wires
// these to its error reporter, trace log, run state and homing state; a test
// gives a fake. Every operation is pure, so that a fake states all it does;
// IdleMotionHost and NoControllerLink are the stand-ins of a motion object
// that has none attached.
#include <cstdint>

struct EncoderVector;

class MotionHost
{
public:
    virtual ~MotionHost() = default;

    // text nullptr: the reporter's built-in text; "" an empty text.
    virtual void ReportError(uint32_t code, uint8_t axis, const char *text, int32_t value = 0,
                             int32_t value2 = 0) = 0;
    virtual void Trace(int level, const char *text) = 0;

    virtual int32_t Mode() const = 0; // 1 on-line, 2 simulation, 3 off-line
    virtual int32_t Initialised() const = 0;
    virtual int32_t ControllerSimulated() const = 0;
    virtual bool HomingActive() const = 0;

    // The driver's last position errors, filled at an impact.
    virtual void SetLastPositionError(const EncoderVector &errors) = 0;

    // Whether the simulated cell lets the robot take these set-points: a
    // robot in contact with an object may not be driven deeper into it.
    virtual bool SetPointAllowed(const EncoderVector &next) = 0;

    // High-resolution counter and millisecond tick count; the driver gives
    // the real clocks, tests a fixed or stepped one.
    virtual int64_t HighResCounter() const = 0;
    virtual uint32_t TickCountMs() const = 0;
};

// No driver around: a simulation that reports and traces nothing, with
// clocks that stand still.
class IdleMotionHost final : public MotionHost
{
public:
    void ReportError(uint32_t, uint8_t, const char *, int32_t, int32_t) override {}
    void Trace(int, const char *) override {}
    int32_t Mode() const override { return 2; }
    int32_t Initialised() const override { return 0; }
    int32_t ControllerSimulated() const override { return 1; }
    bool HomingActive() const override { return false; }
    void SetLastPositionError(const EncoderVector &) override {}
    bool SetPointAllowed(const EncoderVector &) override { return true; }
    int64_t HighResCounter() const override { return 0; }
    uint32_t TickCountMs() const override { return 0; }
};

// The USB controller link as the motion object drives it.
class ControllerLink
{
public:
    virtual ~ControllerLink() = default;

    // group: '&', 'A', 'B', 'C' or an axis number 0..7.
    virtual void ClearOutputQueue() = 0;
    virtual void SendMode(uint8_t group, int mode) = 0;
    virtual void SendControl(uint8_t group, int on) = 0;
    virtual void SendStop(uint8_t group) = 0;
    virtual void SendPosition(uint8_t axis, int32_t encoder) = 0;
    virtual void ClearBuffer(uint8_t buffer) = 0;
    virtual void SetImpactDetect(uint8_t axis, int32_t counts) = 0;
    virtual void RequestOutputs() = 0;
    virtual void WaitReplies(int count) = 0;
    virtual void WaitAcknowledged() = 0;
    virtual void WaitExecuted() = 0;
    virtual bool ControllerSwitchedControlOff() = 0;
    // 0x7FFFFFFE once the controller has confirmed the stop.
    virtual int32_t StopResult() = 0;
    // Actual encoders and position errors of the last reply; false when none.
    virtual bool LastReply(EncoderVector &actual, EncoderVector &posError) = 0;
};

// With the Yaskawa controller, off-line and in simulation there is no USB
// controller: every operation does nothing and a stop counts as confirmed.
class NoControllerLink final : public ControllerLink
{
public:
    void ClearOutputQueue() override {}
    void SendMode(uint8_t, int) override {}
    void SendControl(uint8_t, int) override {}
    void SendStop(uint8_t) override {}
    void SendPosition(uint8_t, int32_t) override {}
    void ClearBuffer(uint8_t) override {}
    void SetImpactDetect(uint8_t, int32_t) override {}
    void RequestOutputs() override {}
    void WaitReplies(int) override {}
    void WaitAcknowledged() override {}
    void WaitExecuted() override {}
    bool ControllerSwitchedControlOff() override { return false; }
    int32_t StopResult() override { return 0x7FFFFFFE; }
    bool LastReply(EncoderVector &, EncoderVector &) override { return false; }
};
