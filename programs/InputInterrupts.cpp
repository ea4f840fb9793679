// The dispatch of digital-input interrupts to a program view: a call-mode
// interrupt jumps into its subroutine and returns where the program was; a
// task-mode interrupt has the main frame run the subroutine as a task.
#include "programs/InputInterrupts.h"

#include "driver/ZR700.h"
#include "platform/core/Cp1252.h"
#include "programs/LineExecutor.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramView.h"
#include "programs/ProgramWaits.h"
#include "programs/TaskManager.h"

#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <QThread>

#include <algorithm>

namespace {

constexpr int16_t kCodeRecordPosition = 18;
constexpr int16_t kCodeJumpTo = 43;
constexpr int16_t kCodeLabel = 62;
constexpr uint8_t kAllGroups = '&';

bool IsCircle(int16_t code) { return (code >= 10 && code <= 12) || code == 103; }

// Lines that the return from an interrupt runs again. An interrupted move is
// repeated, not only a joint move: a linear, gripper or jaw move that the
// interrupt stopped has not reached its target. A circle is not: it is made
// by where it starts, and from where the arm stopped the circle through the
// same via point and target is another one (past the via point, nearly the
// whole circle round, or none at all). Recording a position moves nothing;
// repeating it would record where the subroutine left the robot.
bool RepeatsAfterInterrupt(int16_t code)
{
    if (code == kCodeJumpTo || code == kCodeLabel)
        return true;
    return lineexec::IsMotionCommand(code) && code != kCodeRecordPosition && !IsCircle(code);
}

} // namespace

void CProgramView::HandleInputInterrupts(const DigitalIORecord &masks)
{
    // The dispatch changes the run state, the grid and the program: it runs
    // on the view's own thread only.
    if (QThread::currentThread() != thread()) {
        const uint32_t states = masks.states;
        const uint32_t changes = masks.changes;
        QMetaObject::invokeMethod(
            this,
            [this, states, changes] {
                DigitalIORecord copy{states, changes};
                HandleInputInterrupts(copy);
            },
            Qt::QueuedConnection);
        return;
    }
    // One dispatch per view at a time: a notice that arrives while a message
    // box of the dispatch is open waits for it.
    // Copies: the record is packed, and no reference may bind to its fields.
    m_queuedInterrupts.emplace_back(uint32_t(masks.states), uint32_t(masks.changes));
    if (m_dispatchingInterrupts)
        return;
    m_dispatchingInterrupts = true;
    while (!m_queuedInterrupts.empty()) {
        const auto [states, changes] = m_queuedInterrupts.front();
        m_queuedInterrupts.erase(m_queuedInterrupts.begin());
        DispatchInputInterrupts(states, changes);
    }
    m_dispatchingInterrupts = false;
}

void CProgramView::DispatchInputInterrupts(uint32_t states, uint32_t changes)
{
    // An interrupt belongs to the run of the program that armed it: once the
    // program stopped or ended, its input stops no move of a window or of
    // another run and starts nothing. A run whose paused Write's window was
    // closed is paused between lines in effect: nothing of its line is under
    // way, and a Return into that line would go on past a text not written.
    if (!IsRunning() || StandsOnClosedWrite())
        return;
    ConfigData config{};
    if (!m_services.Driver().GetConfig(config))
        return;
    if (!m_services.Host().mainWindow())
        return;
    const InputInterruptTables &tables = m_services.InputInterrupts();
    const int inputs = InputInterruptTables::SlotCount(config.digitalInputs);
    for (int i = 0; i < inputs; ++i) {
        if (((changes >> i) & 1u) == 0)
            continue;
        const bool on = ((states >> i) & 1u) != 0;
        // A copy: a message box of the call runs the message loop, and the
        // tables may change meanwhile.
        const InputInterruptSlot slot = on ? tables.on[size_t(i)] : tables.off[size_t(i)];
        if (slot.name.empty() || tables.armed[size_t(i)] != 1)
            continue;
        if (slot.mode != InputInterruptTables::kModeCall) {
            m_services.Host().runSubroutineAsTask(slot.name);
            return;
        }
        if (!CallInterruptSubroutine(i + 1, slot.name))
            return;
    }
}

bool CProgramView::CallInterruptSubroutine(int input, const std::string &name)
{
    // A time or device wait under way is abandoned.
    m_waits->Clear();
    const int target = FindSubroutine(name);
    if (target < 0)
        return false;
    // The interrupt halts every axis, as the controller's stop-over at the
    // input's edge does whichever run moved it. A run whose move it cut
    // short cannot go on (its move will never end), nor a Write this run
    // waits for, running or paused in its line (its next stroke would start
    // from wherever the subroutine leaves the arm): each ends, and says so.
    CTaskManager &tasks = m_services.TaskManager();
    std::vector<QPointer<CProgramView>> cutShort;
    const auto add = [this, &cutShort](CProgramView *view) {
        if (view && view != this
            && std::find(cutShort.begin(), cutShort.end(), view) == cutShort.end())
            cutShort.emplace_back(view);
    };
    for (TaskView *waiter : tasks.MotionWaits().Waiters())
        add(dynamic_cast<CProgramView *>(waiter));
    for (const CTaskManager::Task &task : tasks.Tasks()) {
        auto *view = dynamic_cast<CProgramView *>(task.view);
        if (view && view->m_caller.view == this)
            add(view);
    }
    add(PausedWrite());
    m_services.Driver().Stop(kAllGroups, true);
    tasks.ResetMotionWaits();
    // Output and controller-notice waits of this view end with the line.
    tasks.DropWaitsOf(this);

    const int interrupted = m_currentLine;
    int back = m_currentLine;
    if (m_currentLine >= 0 && m_currentLine < int(m_lines.size())
        && RepeatsAfterInterrupt(m_lines[size_t(m_currentLine)].code))
        back = m_currentLine - 1;
    m_returnStack.push_back(back);
    // The continue already queued for the interrupted line belongs to the
    // old run chain: a new token makes it stale, so the view holds one
    // pending continue, the one posted below.
    NewRunToken();
    SetCurrentLine(target, true);
    m_table->viewport()->repaint();
    PostContinue();
    std::string ended;
    for (const QPointer<CProgramView> &view : cutShort)
        if (view && view->EndCutShort(input)) {
            if (!ended.empty())
                ended += ", ";
            ended += platform::ToCp1252(view->Frame().windowTitle());
        }
    // The work of the runs it ended is lost to this run: the subroutine
    // runs, and its Return stops the run where the interrupt came instead
    // of going on as if that work had been done.
    if (!ended.empty())
        m_interruptLosses.push_back(
            {m_returnStack.size() - 1, interrupted,
             FormatLanguageText(Text("ApplicationStrings", "IntrLostRun"),
                                {int32_t(input), ended, int32_t(interrupted + 1)})});
    return true;
}

bool CProgramView::EndCutShort(int input)
{
    // A Write paused in its caller's line runs no more than one that moves.
    const bool paused = !IsRunning() && m_pausedCaller.view;
    if (!IsRunning() && !paused)
        return false;
    const int line = m_currentLine;
    const bool write = m_writeRun;
    Stop(0);
    // Paused, its torch is off already; ended, it stays off whatever the
    // stop found.
    if (write)
        SwitchWeldingOutput(false);
    // A Continue must not take it on again with the runs the Pause stopped.
    m_endedByInterrupt = true;
    const std::string title = platform::ToCp1252(m_frame.windowTitle());
    SayInMessages(FormatLanguageText(
        Text("ApplicationStrings", paused ? "IntrEndedPausedRun" : "IntrEndedRun"),
        {int32_t(input), title, int32_t(line + 1)}));
    return true;
}

void CProgramView::ResetInputInterrupts()
{
    m_services.InputInterrupts().Clear();
    ProgramDriver &driver = m_services.Driver();
    if (!driver.IsOnLineOk())
        return;
    for (int i = 0; i < InputInterruptTables::kInputs; ++i)
        driver.SetDigitalInputInterruptAvailability(int16_t(i), 0);
    driver.WaitVTLKCommunication();
}
