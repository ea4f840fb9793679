#pragma once
// Records what the motion object reports and sends, and plays the driver's
// run state.
#include "motion/EncoderVector.h"
#include "motion/MotionHost.h"

#include <string>
#include <vector>

struct ReportedError
{
    uint32_t code;
    // Tells a null text from an empty one, since both are stored as "" in the string below.
    uint8_t axis;
    bool ownText;
    std::string text;
};

class FakeMotionHost : public MotionHost
{
public:
    // The two trailing numbers are dropped, so a test cannot check them.
    void ReportError(uint32_t code, uint8_t axis, const char *text, int32_t, int32_t) override
    {
        errors.push_back({code, axis, text != nullptr, text ? text : ""});
    }
    void Trace(int level, const char *text) override
    {
        traces.push_back(std::to_string(level) + " " + text);
    }
    int32_t Mode() const override { return mode; }
    int32_t Initialised() const override { return initialised; }
    int32_t ControllerSimulated() const override { return simulated; }
    bool HomingActive() const override { return homing; }
    void SetLastPositionError(const EncoderVector &e) override { lastPositionError = e; }
    bool SetPointAllowed(const EncoderVector &) override { return true; }
    // Both clocks stand still, so a time difference taken from them is 0.
    int64_t HighResCounter() const override { return 0; } // [us]
    uint32_t TickCountMs() const override { return 0; }

    int32_t mode = 2;
    int32_t initialised = 1;
    int32_t simulated = 1;
    bool homing = false;
    std::vector<ReportedError> errors;
    std::vector<std::string> traces;
    EncoderVector lastPositionError;
};

class FakeControllerLink : public ControllerLink
{
public:
    void ClearOutputQueue() override { calls.push_back("clear"); }
    void SendMode(uint8_t group, int mode) override { add("mode", group, mode); }
    void SendControl(uint8_t group, int on) override { add("control", group, on); }
    void SendStop(uint8_t group) override { add("stop", group, 0); }
    void SendPosition(uint8_t axis, int32_t encoder) override { add("position", axis, encoder); }
    void ClearBuffer(uint8_t buffer) override { add("buffer", buffer, 0); }
    void SetImpactDetect(uint8_t axis, int32_t counts) override { add("impact", axis, counts); }
    void RequestOutputs() override { calls.push_back("outputs"); }
    void WaitReplies(int count) override { add("replies", '-', count); }
    void WaitAcknowledged() override { calls.push_back("acknowledged"); }
    void WaitExecuted() override { calls.push_back("executed"); }
    bool ControllerSwitchedControlOff() override { return switchedOff; }
    // The first two polls return 0, the third and later ones 0x7FFFFFFE. The count is not reset by
    // SendStop; a test with a second stop must zero stopPolls to get the wait again.
    int32_t StopResult() override { return ++stopPolls >= 3 ? 0x7FFFFFFE : 0; }
    bool LastReply(EncoderVector &actual, EncoderVector &posError) override
    {
        actual = replyActual;
        posError = replyError;
        return true;
    }

    std::vector<std::string> calls;
    int stopPolls = 0;
    bool switchedOff = false;
    EncoderVector replyActual;
    EncoderVector replyError;

private:
    void add(const char *what, uint8_t group, int32_t value)
    {
        // Values 0 to 7 become digits, larger ones the character itself: group 1 with mode 2 gives
        // "mode 1 2", group 'A' gives "mode A 2", and WaitReplies(3) gives "replies - 3".
        const std::string g = group < 8 ? std::to_string(group) : std::string(1, char(group));
        calls.push_back(std::string(what) + " " + g + " " + std::to_string(value));
    }
};
