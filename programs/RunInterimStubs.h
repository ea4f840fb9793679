#pragma once
// Interim stand-ins for the task manager and the wait fields of a view, so the
// run cycle builds before they land. Only what the run cycle calls is here.
// Replaced by programs/TaskManager.h and programs/ProgramWaits.h.
#include <cstdint>
#include <functional>
#include <string>

class TaskView;

class CTaskManager
{
public:
    void PumpTaskMessages() {}
    int StopAll() { return 0; }
    void ResetMotionWaits() {}
    int BookMotionWait(TaskView*, char, int) { return 1; }
};

// What the view does after one step of its wait timer.
enum class WaitStep { None, Continue, StopEndBusy, NotifyFrame };
// Evaluates a condition text: 1 with the truth, 0 after the error was shown.
using ConditionEval = std::function<int(const std::string& condition, int32_t* truth)>;

class ProgramWaits
{
public:
    bool IsWaiting() const { return m_waiting; }
    void Clear()
    {
        m_waiting = false;
        m_kind = 0;
    }
    // A time wait from nowMs for tenths of seconds.
    void StartTimeWait(uint64_t nowMs, int tenths)
    {
        m_end = nowMs + uint64_t(tenths) * 100;
        m_kind = 42;
        m_waiting = true;
    }
    WaitStep OnTimer(uint64_t nowMs, const ConditionEval&)
    {
        if (!m_waiting || m_kind != 42 || nowMs < m_end)
            return WaitStep::None;
        Clear();
        return WaitStep::Continue;
    }
    // The frame notice of a NotifyFrame step.
    uint32_t NoticeMessage() const { return 0; }
    const std::string& NoticeText() const { return m_notice; }

private:
    bool m_waiting = false;
    int m_kind = 0;
    uint64_t m_end = 0;
    std::string m_notice;
};
