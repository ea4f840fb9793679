#pragma once
// The waits of one program view that its 20 ms timer ends: time, condition,
// digital input level and the KRC and Fanuc notices. The view owns one,
// calls OnTimer from its wait timer and does what the result says; Clear()
// ends any wait (stop, reset, an input interrupt). All times come from the
// 64-bit millisecond clock, so no wait misjudges a wrapped tick.
#include "programs/ParameterEvaluation.h"

#include <cstdint>
#include <functional>
#include <string>

// Command codes of the waiting lines: the wait kinds.
enum WaitKind : int32_t {
    kNoWait = 0,
    kWaitTime = 42,
    kWaitInputOn = 99,
    kWaitInputOff = 100,
    kWaitCondition = 101,
    kWaitKrcNotification = 301,
    kWaitFanucPickOrPlace = 310,
    kWaitFanucNotification = 311,
    kWaitFanucSubprogram = 312,
};

// What the view does after a timer step.
enum class WaitAction {
    Nothing,
    Continue,       // post the view its continue message
    StopAndEndBusy, // stop the view (with its caller) and end the busy state
    NotifyFrame,    // log logText at level 1, post frameMessage to the main frame
};

struct WaitStep
{
    WaitAction action = WaitAction::Nothing;
    uint32_t frameMessage = 0; // NotifyFrame: WM_APP+22, +25 or +26
    std::string logText;       // NotifyFrame: the line for the application log
    std::string frameText;     // NotifyFrame with +26: the payload text

    bool operator==(WaitAction a) const { return action == a; }
};

// 1 with the truth of a condition text; 0 after its error was shown.
using ConditionEval = std::function<int(const std::string &condition, int32_t *truth)>;
// The main frame's digital input states (bit n = input n).
using InputStates = std::function<uint32_t()>;

// The outside controllers as the waits ask them. The default answers are
// those of a link that is not connected.
class DeviceWaitLinks
{
public:
    virtual ~DeviceWaitLinks() = default;
    virtual bool KrcConnected() const { return false; }
    // Takes a received notice of code for the link's expected task.
    virtual bool TakeKrcNotification(int32_t /*code*/) { return false; }
    virtual int32_t KrcTaskId() const { return 0; }
    virtual bool FanucConnected() const { return false; }
    // Reads and clears the acknowledge flag.
    virtual bool TakeFanucAcknowledge() { return false; }
    virtual bool TakeFanucNotification(int32_t /*code*/) { return false; }
    virtual int32_t FanucTaskId() const { return 0; }
    virtual int32_t FanucAcknowledgeTimeoutMs() const { return 0; } // [ms]
};

// How a wait set-up ended.
enum class WaitStart {
    Failed,      // the line fails; its message was shown
    ContinueNow, // nothing to wait for: the line posts its continue
    Waiting,     // the timer ends the wait
};

class ProgramWaits
{
public:
    static constexpr int32_t kMaxWaitTenths = 36000; // [0.1 s] one hour
    static constexpr int kTimerPeriodMs = 20;        // [ms]

    ProgramWaits();

    // Not owned; null stands for links that are not connected.
    void SetDeviceLinks(DeviceWaitLinks *links) { m_links = links; }
    void SetInputStates(InputStates inputs) { m_inputs = std::move(inputs); }

    bool IsWaiting() const { return m_waiting; }
    int32_t Kind() const { return m_kind; }
    const std::string &Condition() const { return m_condition; }
    uint64_t TimeWaitEnd() const { return m_timeEnd; } // [ms]
    void Clear();

    // Wait (42): tenths of seconds, 1 to 36000.
    WaitStart StartTimeWait(int32_t tenths, uint64_t nowMs, EvaluationReporter &reporter,
                            const LanguageTextLookup &texts);
    // WaitForCondition (101).
    WaitStart StartConditionWait(const std::string &condition, const ConditionEval &eval);
    // WaitForDigitalInput (99 on, 100 off): input from 1 to inputCount.
    WaitStart StartInputWait(int32_t input, bool on, int inputCount, EvaluationReporter &reporter,
                             const LanguageTextLookup &texts);
    // The device commands: deadlines from now.
    void StartKrcNotificationWait(int32_t code, uint64_t nowMs, int32_t maxSeconds);
    void StartFanucNotificationWait(int32_t code, uint64_t nowMs, int32_t maxSeconds);
    // kind 310 or 312.
    void StartFanucAcknowledgeWait(int32_t kind, uint64_t nowMs, int32_t timeoutMs);

    // One step of the view's 20 ms wait timer.
    WaitStep OnTimer(uint64_t nowMs, const ConditionEval &eval);

private:
    void Set(int32_t kind);
    WaitStep Ended();
    bool InputAtLevel() const;
    WaitStep DeviceTimeout(uint32_t message, const char *format, int32_t code, int32_t taskId);

    DeviceWaitLinks m_disconnected;
    DeviceWaitLinks *m_links = nullptr;
    InputStates m_inputs;

    bool m_waiting = false;
    int32_t m_kind = kNoWait;
    uint64_t m_timeStart = 0;        // [ms]
    uint64_t m_timeEnd = 0;          // [ms]
    uint64_t m_krcDeadline = 0;      // [ms]
    uint64_t m_fanucAckDeadline = 0; // [ms]
    uint64_t m_fanucDeadline = 0;    // [ms]
    int32_t m_fanucAckTimeoutMs = 0; // [ms] for the time-out text
    int32_t m_krcCode = 0;
    int32_t m_fanucCode = 0;
    int32_t m_inputBit = 0;
    std::string m_condition;
};
