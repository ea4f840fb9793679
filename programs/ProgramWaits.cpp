/*
 * Holds at most one pending wait for a program view and decides on each timer step whether it is
 * over. A start method stores the end condition and raises the waiting flag, or reports that the
 * line failed or may go on at once. OnTimer then branches on the stored kind, tests the time,
 * condition, input or controller link, and hands back a WaitStep for the view to carry out. A wait
 * that ends is cleared before its step is returned, so the next tick finds nothing and no result
 * is delivered twice.
 */
#include "programs/ProgramWaits.h"

#include "services/AppMessages.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Text(const LanguageTextLookup &texts, const char *section, const char *key)
{
    // Without a lookup the key itself becomes the text, so a failure still shows something.
    return texts ? texts(section, key) : std::string(key);
}

void ShowFailure(EvaluationReporter &reporter, const std::string &text)
{
    reporter.Beep();
    reporter.BringMainWindowForward();
    reporter.ShowErrorBox(text);
}

} // namespace

ProgramWaits::ProgramWaits() = default;

// Leaves deadlines, codes and the input bit as they were: they are read only under their own kind,
// and each start method rewrites them.
void ProgramWaits::Clear()
{
    m_waiting = false;
    m_kind = kNoWait;
    m_condition.clear();
}

void ProgramWaits::Set(int32_t kind)
{
    m_kind = kind;
    m_waiting = true;
}

WaitStep ProgramWaits::Ended()
{
    Clear();
    return WaitStep{WaitAction::Continue, 0, {}, {}};
}

// Both limits are tested before any member changes. The end is absolute: 15 tenths started at 1000
// ms gives 1000 + 15 * 100 = 2500, and the first tick at or after 2500 ends the wait.
WaitStart ProgramWaits::StartTimeWait(int32_t tenths, uint64_t nowMs, EvaluationReporter &reporter,
                                      const LanguageTextLookup &texts)
{
    if (tenths < 1) {
        ShowFailure(reporter,
                    FormatLanguageText(Text(texts, "ApplicationStrings", "InvalTime"), {tenths}));
        return WaitStart::Failed;
    }
    if (tenths > kMaxWaitTenths) {
        // The limit is kept in tenths but shown in seconds: 36000 / 10 = 3600.
        ShowFailure(reporter, FormatLanguageText(Text(texts, "ApplicationStrings", "WaitTimeMore"),
                                                 {int32_t(kMaxWaitTenths / 10)}));
        return WaitStart::Failed;
    }
    m_timeStart = nowMs;
    m_timeEnd = nowMs + uint64_t(tenths) * 100;
    Set(kWaitTime);
    return WaitStart::Waiting;
}

// Evaluates once right away, so a condition already true costs no timer tick and a faulty one
// fails the line here. The text is stored, not the result, because OnTimer evaluates it afresh
// each step.
WaitStart ProgramWaits::StartConditionWait(const std::string &condition, const ConditionEval &eval)
{
    Clear();
    int32_t truth = 0;
    if (!eval || !eval(condition, &truth))
        return WaitStart::Failed;
    if (truth)
        return WaitStart::ContinueNow;
    m_condition = condition;
    Set(kWaitCondition);
    return WaitStart::Waiting;
}

WaitStart ProgramWaits::StartInputWait(int32_t input, bool on, int inputCount,
                                       EvaluationReporter &reporter,
                                       const LanguageTextLookup &texts)
{
    // The mask holds 32 inputs: a higher number could never be read.
    if (input < 1 || input > inputCount || input > 32) {
        ShowFailure(reporter,
                    FormatLanguageText(Text(texts, "ApplicationStrings", "InvalInp"), {input}));
        return WaitStart::Failed;
    }
    Clear();
    // Inputs count from 1 and bits from 0: input 1 reads bit 0, input 32 reads bit 31. The range
    // check above keeps the shift below 32.
    m_inputBit = input - 1;
    // The kind must be set before InputAtLevel, which takes the wanted level from it. The waiting
    // flag stays down until the level is known to differ.
    m_kind = on ? kWaitInputOn : kWaitInputOff;
    if (InputAtLevel()) {
        m_kind = kNoWait;
        return WaitStart::ContinueNow;
    }
    Set(m_kind);
    return WaitStart::Waiting;
}

// Without an input source neither level counts as reached, so even a wait for off goes on until it
// is cleared.
bool ProgramWaits::InputAtLevel() const
{
    if (!m_inputs)
        return false;
    const bool high = (m_inputs() >> m_inputBit) & 1u;
    return high == (m_kind == kWaitInputOn);
}

void ProgramWaits::StartKrcNotificationWait(int32_t code, uint64_t nowMs, int32_t maxSeconds)
{
    m_krcCode = code;
    // A negative time counts as 0: the first tick then either takes the notice or times out.
    m_krcDeadline = nowMs + uint64_t(std::max(maxSeconds, 0)) * 1000;
    Set(kWaitKrcNotification);
}

void ProgramWaits::StartFanucNotificationWait(int32_t code, uint64_t nowMs, int32_t maxSeconds)
{
    m_fanucCode = code;
    m_fanucDeadline = nowMs + uint64_t(std::max(maxSeconds, 0)) * 1000;
    Set(kWaitFanucNotification);
}

void ProgramWaits::StartFanucAcknowledgeWait(int32_t kind, uint64_t nowMs, int32_t timeoutMs)
{
    // The raw value is kept for the time-out text, while the deadline uses it clamped to 0.
    m_fanucAckTimeoutMs = timeoutMs;
    m_fanucAckDeadline = nowMs + uint64_t(std::max(timeoutMs, 0));
    Set(kind == kWaitFanucSubprogram ? kWaitFanucSubprogram : kWaitFanucPickOrPlace);
}

// The format must hold two %d, first the code and then the task ID. A line longer than the buffer
// is cut, not overrun.
WaitStep ProgramWaits::DeviceTimeout(uint32_t message, const char *format, int32_t code,
                                     int32_t taskId)
{
    // The view stays in its line, no longer waiting: the frame decides.
    Clear();
    char line[160];
    std::snprintf(line, sizeof line, format, int(code), int(taskId));
    return WaitStep{WaitAction::NotifyFrame, message, line, {}};
}

WaitStep ProgramWaits::OnTimer(uint64_t nowMs, const ConditionEval &eval)
{
    if (!m_waiting)
        return {};
    DeviceWaitLinks &links = m_links ? *m_links : m_disconnected;
    switch (m_kind) {
    case kWaitTime:
        return nowMs >= m_timeEnd ? Ended() : WaitStep{};
    case kWaitCondition: {
        int32_t truth = 0;
        if (!eval || !eval(m_condition, &truth)) {
            // The error was shown once; the timer must not show it again.
            Clear();
            return WaitStep{WaitAction::StopAndEndBusy, 0, {}, {}};
        }
        return truth ? Ended() : WaitStep{};
    }
    case kWaitInputOn:
    case kWaitInputOff:
        return InputAtLevel() ? Ended() : WaitStep{};
    case kWaitKrcNotification:
        // The notice is looked for before the deadline, so one that arrived by a late tick still
        // counts. A lost connection ends the wait as a normal continue, not as a time-out.
        if (!links.KrcConnected() || links.TakeKrcNotification(m_krcCode))
            return Ended();
        if (nowMs >= m_krcDeadline)
            return DeviceTimeout(appmsg::WM_APP_KRC_TIMEOUT,
                                 "KRC notification code: %d was not received for TaskID:%d\n",
                                 m_krcCode, links.KrcTaskId());
        return {};
    case kWaitFanucNotification:
        if (!links.FanucConnected() || links.TakeFanucNotification(m_fanucCode))
            return Ended();
        if (nowMs >= m_fanucDeadline)
            return DeviceTimeout(appmsg::WM_APP_FANUC_TIMEOUT,
                                 "Fanuc notification code: %d was not received for TaskID:%d\n",
                                 m_fanucCode, links.FanucTaskId());
        return {};
    case kWaitFanucPickOrPlace:
    case kWaitFanucSubprogram:
        if (links.TakeFanucAcknowledge())
            return Ended();
        if (nowMs >= m_fanucAckDeadline) {
            Clear();
            char line[160];
            std::snprintf(line, sizeof line,
                          "Acknowledge from Fanuc controller was not received during %d "
                          "milliseconds\n",
                          int(m_fanucAckTimeoutMs));
            return WaitStep{WaitAction::NotifyFrame, appmsg::WM_APP_FANUC_ACK_TIMEOUT, line, line};
        }
        return {};
    default:
        // A kind the timer does not know cannot end: drop it.
        Clear();
        return {};
    }
}
