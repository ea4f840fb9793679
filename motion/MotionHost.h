#pragma once
// What the motion object needs of the driver around it. The driver wires
// these to its error reporter, trace log, run state and homing state; the
// defaults let tests run the motion object alone.
#include <cstdint>

struct EncoderVector;

class MotionHost
{
public:
    virtual ~MotionHost() = default;

    // text nullptr: the reporter's built-in text; "" an empty text.
    virtual void ReportError(uint32_t code, uint8_t axis, const char *text,
                             int32_t value = 0, int32_t value2 = 0)
    {}
    virtual void Trace(int level, const char *text) {}

    virtual int32_t Mode() const { return 2; }           // 1 on-line, 2 simulation, 3 off-line
    virtual int32_t Initialised() const { return 0; }
    virtual int32_t ControllerSimulated() const { return 1; }
    virtual bool HomingActive() const { return false; }

    // The driver's last position errors, filled at an impact.
    virtual void SetLastPositionError(const EncoderVector &errors) {}

    // High-resolution counter and millisecond tick count; the driver gives
    // the real clocks, tests a fixed or stepped one.
    virtual int64_t HighResCounter() const { return 0; }
    virtual uint32_t TickCountMs() const { return 0; }
};

// The USB controller link as the motion object drives it. With the Yaskawa
// controller, off-line and in simulation every operation does nothing, which
// the defaults give.
class ControllerLink
{
public:
    virtual ~ControllerLink() = default;

    // group: '&', 'A', 'B', 'C' or an axis number 0..7.
    virtual void ClearOutputQueue() {}
    virtual void SendMode(uint8_t group, int mode) {}
    virtual void SendControl(uint8_t group, int on) {}
    virtual void SendStop(uint8_t group) {}
    virtual void SendPosition(uint8_t axis, int32_t encoder) {}
    virtual void ClearBuffer(uint8_t buffer) {}
    virtual void SetImpactDetect(uint8_t axis, int32_t counts) {}
    virtual void RequestOutputs() {}
    virtual void WaitReplies(int count) {}
    virtual void WaitAcknowledged() {}
    virtual void WaitExecuted() {}
    virtual bool ControllerSwitchedControlOff() { return false; }
    // 0x7FFFFFFE once the controller has confirmed the stop.
    virtual int32_t StopResult() { return 0x7FFFFFFE; }
    // Actual encoders and position errors of the last reply; false when none.
    virtual bool LastReply(EncoderVector &actual, EncoderVector &posError) { return false; }
};
