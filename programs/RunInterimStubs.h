#pragma once
// Interim stand-ins for the task manager and the wait fields of a view, so the
// run cycle builds before they land. Only what the run cycle calls is here,
// with the signatures of programs/TaskManager.h and programs/ProgramWaits.h,
// which replace this file.
#include "programs/ParameterEvaluation.h"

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

enum class WaitAction { Nothing, Continue, StopAndEndBusy, NotifyFrame };

struct WaitStep
{
    WaitAction action = WaitAction::Nothing;
    uint32_t frameMessage = 0;
    std::string logText;
    std::string frameText;
};

using ConditionEval = std::function<int(const std::string& condition, int32_t* truth)>;

enum class WaitStart { Failed, ContinueNow, Waiting };

class ProgramWaits
{
public:
    bool IsWaiting() const { return m_waiting; }
    void Clear()
    {
        m_waiting = false;
        m_end = 0;
    }
    WaitStart StartTimeWait(int32_t tenths, uint64_t nowMs, EvaluationReporter&,
                            const LanguageTextLookup&)
    {
        m_end = nowMs + uint64_t(tenths) * 100;
        m_waiting = true;
        return WaitStart::Waiting;
    }
    WaitStep OnTimer(uint64_t nowMs, const ConditionEval&)
    {
        WaitStep step;
        if (m_waiting && nowMs >= m_end) {
            Clear();
            step.action = WaitAction::Continue;
        }
        return step;
    }

private:
    bool m_waiting = false;
    uint64_t m_end = 0;
};
