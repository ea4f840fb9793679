// The run cycle of a program view: one line per continue message, the run
// modes, stopping, the block structure of subroutines and the program timer.
#include "programs/ProgramView.h"

#include "platform/core/Cp1252.h"
#include "platform/core/MessageTarget.h"
#include "platform/core/Pump.h"
#include "platform/core/TickClock.h"
#include "platform/ui/PaintPacer.h"
#include "programs/ParameterEvaluation.h"
#include "programs/ProgramDoc.h"
#include "programs/ProgramDriver.h"
#include "programs/ProgramFrame.h"
#include "programs/ProgramHost.h"
#include "programs/ProgramServices.h"
#include "programs/ProgramWaits.h"
#include "programs/TaskManager.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTableWidget>

#include <utility>
#include <vector>

namespace {

constexpr int16_t kCodeSetSubroutine = 51;
constexpr int16_t kCodeReturnSubroutine = 52;
constexpr int16_t kCodeRemark = 44;
constexpr int16_t kCodeLabel = 62;
constexpr int16_t kCodePrintToLog = 67;
constexpr int16_t kCodePrintToScreenLog = 68;

CTaskManager &Tasks(ProgramServices &services) { return services.TaskManager(); }

int64_t NowMs() { return platform::TickClock::global().nowMs(); }

} // namespace

std::string CProgramView::Text(const char *section, const char *key) const
{
    return m_services.Settings().GetText(section, key);
}

void CProgramView::BringMainWindowForward() const
{
    if (QWidget *window = m_services.Host().mainWindow()) {
        window->raise();
        window->activateWindow();
    }
}

void CProgramView::ShowErrorBox(const std::string &text, bool beep) const
{
    if (beep)
        Beep();
    BringMainWindowForward();
    AppMessageBox(text, m_services.Settings().GetApplicationName(), BoxIcon::Stop);
}

void CProgramView::NewRunToken()
{
    if (++m_runToken == 0)
        m_runToken = 1;
}

int CProgramView::SetCurrentLine(int line, bool running)
{
    if (!m_normalHighlightKept) {
        m_normalHighlight = m_table->palette().color(QPalette::Highlight).rgb();
        m_normalHighlightKept = true;
    }
    QPalette palette = m_table->palette();
    const QColor highlight =
        running ? QColor(int(kRunHighlight & 0xFF), int((kRunHighlight >> 8) & 0xFF),
                         int((kRunHighlight >> 16) & 0xFF))
                : QColor::fromRgb(m_normalHighlight);
    if (palette.color(QPalette::Highlight) != highlight) {
        palette.setColor(QPalette::Highlight, highlight);
        m_table->setPalette(palette);
        // A new palette repaints only the cells that change otherwise: the
        // line number of the row that stays current kept the old colour.
        m_table->viewport()->update();
    }
    const int before = GridLine();
    int shown = before;
    if (line >= 0 && line < m_table->rowCount()) {
        if (running) {
            // A running program may pass many lines between two frames of
            // the display: the grid's cursor shows the newest at its pace.
            m_shownLine = line;
            m_gridCursor->request();
            shown = line;
        } else {
            m_gridCursor->cancel();
            ShowLineInGrid(line, false);
            shown = m_table->currentRow();
        }
    } else {
        // Past the end: the cursor stays, at the last line that ran.
        m_gridCursor->flush();
        shown = m_table->currentRow();
    }
    if (running && shown == 0 && HasLogPrintLines()) {
        const CProgramDoc *document = m_frame.Document();
        m_services.Host().logMessage(1, "**** BEGIN OF PROGRAM:  "
                                            + (document ? document->FileName() : std::string())
                                            + " ****");
    }
    m_currentLine = line;
    return before == line && shown == line ? 1 : 0;
}

void CProgramView::ShowLineInGrid(int line, bool running)
{
    if (line < 0 || line >= m_table->rowCount())
        return;
    m_table->setCurrentCell(line, 1);
    m_table->scrollTo(m_table->model()->index(line, running ? 0 : 1));
}

int CProgramView::GridLine() const
{
    return m_gridCursor->pending() ? m_shownLine : m_table->currentRow();
}

int CProgramView::RunCurrentLine(int16_t mode)
{
    if (m_lines.empty() || m_currentLine < 0 || m_currentLine >= int(m_lines.size()))
        return 0;
    // A Write paused in its caller's line goes on with that caller, never
    // alone: started alone, its end would not move the caller on (a task
    // that ran the Write would stand in that line for good), and the torch
    // would not come on again first.
    if (m_runMode == kStopped && m_pausedCaller.view) {
        if (m_pausedCaller.view->PausedWrite() == this)
            return m_pausedCaller.view->RunCurrentLine(m_pausedCaller.view->m_runMode);
        return 0;
    }
    // Continue from another line than the paused Write's: that Write ends,
    // its torch off, and is said; left paused, the run would take it on
    // again mid-text when it comes back to that line.
    if (m_runMode != kStopped) {
        std::vector<QPointer<CProgramView>> left;
        for (const CTaskManager::Task &task : Tasks(m_services).Tasks()) {
            auto *view = dynamic_cast<CProgramView *>(task.view);
            if (view && !view->IsRunning() && view->m_pausedCaller.view == this
                && view->m_pausedCaller.runToken == m_runToken
                && view->m_pausedCaller.line != m_currentLine)
                left.emplace_back(view);
        }
        for (const QPointer<CProgramView> &view : left) {
            if (!view)
                continue;
            const int writeLine = view->m_pausedCaller.line;
            view->m_pausedCaller = {};
            view->m_weldingToResume = false;
            if (view->m_writeRun)
                view->SwitchWeldingOutput(false);
            const std::string title = platform::ToCp1252(view->Frame().windowTitle());
            SayInMessages(FormatLanguageText(
                Text("ApplicationStrings", "WriteLeft"),
                {title, int32_t(view->m_currentLine + 1), int32_t(m_currentLine + 1),
                 int32_t(writeLine + 1)}));
            // Closed now, not queued: the Continue under way must not find
            // it among the paused tasks.
            view->Frame().close();
        }
    }
    // Continue after a Pause in a Write: the text goes on where it paused,
    // and this view follows it in the mode of the Continue. Run again, the
    // line would write the whole text once more.
    if (CProgramView *write = PausedWrite()) {
        m_runMode = mode;
        SetCurrentLine(m_currentLine, true);
        ProgramHost &host = m_services.Host();
        if (!host.isBusy())
            host.setBusy(true);
        return write->ContinueWrite();
    }
    // The paused Write's window was closed: its text cannot go on where it
    // paused, and written again from its start it would repeat the strokes
    // already drawn. The run stays paused, the torch off.
    if (StandsOnClosedWrite()) {
        ShowErrorBox(FormatLanguageText(Text("ApplicationStrings", "WriteClosed"),
                                        {int32_t(m_currentLine + 1)}),
                     true);
        return 0;
    }
    // A start from the stopped state is a new run: continues of an earlier
    // one are recognised as stale.
    if (m_runMode == kStopped) {
        NewRunToken();
        m_endedByInterrupt = false;
        if (m_frame.Kind() == kTaskWindow) {
            CProgramView *caller = m_services.TakeTaskCaller();
            m_caller = caller ? Caller{caller, caller->m_runToken, caller->m_currentLine}
                              : Caller{};
            m_writeRun = caller != nullptr;
        } else {
            m_writeRun = false;
        }
    }
    m_runMode = mode;
    ProgramLine line = m_lines[size_t(m_currentLine)];
    SetCurrentLine(m_currentLine, true);
    ProgramHost &host = m_services.Host();
    if (!host.isBusy())
        host.setBusy(true);
    // The line may stop the run itself before it says it failed.
    const uint32_t run = m_runToken;
    if (ExecuteLine(line) == 0) {
        m_failedRunToken = run;
        Stop(1);
        host.setBusy(false);
    }
    return 1;
}

void CProgramView::Stop(int withCaller)
{
    m_waits->Clear();
    Tasks(m_services).DropWaitsOf(this);
    const int16_t oldMode = m_runMode;
    m_runMode = kStopped;
    m_caller = {};
    m_pausedCaller = {};
    m_weldingToResume = false;
    m_closedWrite = {};
    NewRunToken();
    SetCurrentLine(GridLine() >= 0 ? GridLine() : m_currentLine, false);
    // A torch left on over a standing robot: a Write that stops, whatever
    // stopped it, switches its welding output off.
    const bool weldingOff = m_writeRun && oldMode != kStopped;
    if (weldingOff)
        SwitchWeldingOutput(false);
    const int16_t kind = m_frame.Kind();
    if (withCaller != 1 || (kind != kSubProgram && kind != kTaskWindow) || oldMode == kSingleLine)
        return;
    CProgramFrame *main = m_services.MainProgramFrame();
    CProgramView *mainView = main ? main->View() : nullptr;
    if (!mainView || mainView == this)
        return;
    mainView->Stop(1);
    if (!weldingOff)
        SwitchWeldingOutput(false);
}

int CProgramView::WeldingOutput()
{
    const std::string setting = Text("WRITE_COMMAND", "WeldingOutputVariable");
    int32_t output = 0;
    // Outputs are numbered from 1 in programs.
    if (setting.empty() || !EvaluateParameter(setting, &output, false) || output < 1
        || output > 32)
        return 0;
    return int(output);
}

void CProgramView::SwitchWeldingOutput(bool on)
{
    if (const int output = WeldingOutput())
        m_services.Host().setDigitalOutput(int16_t(output - 1), on);
}

bool CProgramView::IsWeldingOutputOn()
{
    const int output = WeldingOutput();
    uint32_t outputs = 0;
    return output && m_services.Driver().GetDigitalOutputs(&outputs)
           && ((outputs >> (output - 1)) & 1u) != 0;
}

CProgramView *CProgramView::PausedWrite() const
{
    for (const CTaskManager::Task &task : Tasks(m_services).Tasks()) {
        auto *view = dynamic_cast<CProgramView *>(task.view);
        if (view && !view->IsRunning() && view->m_pausedCaller.view == this
            && view->m_pausedCaller.runToken == m_runToken
            && view->m_pausedCaller.line == m_currentLine && m_runMode != kStopped)
            return view;
    }
    return nullptr;
}

void CProgramView::PauseWrite()
{
    const Caller caller = m_caller;
    // What the stroke had when it paused comes back before it goes on.
    const bool welding = IsWeldingOutputOn();
    RefreshPositionsIfStale();
    Stop(1);
    m_pausedCaller = caller;
    m_weldingToResume = welding;
    m_services.Host().setBusy(false);
}

int CProgramView::ContinueWrite()
{
    const Caller caller = std::exchange(m_pausedCaller, Caller{});
    if (std::exchange(m_weldingToResume, false))
        SwitchWeldingOutput(true);
    m_services.SetTaskCaller(caller.view);
    const int started = RunCurrentLine(kSingleCycle);
    m_services.TakeTaskCaller();
    return started;
}

void CProgramView::RefreshPositionsIfStale()
{
    if (m_positionsCurrent == 0)
        m_services.Host().refreshPositions();
}

void CProgramView::RefreshPositionsAfterChange()
{
    m_positionsCurrent = m_services.Host().reloadVisiblePositions() ? 1 : 0;
}

void CProgramView::EndBusyWhenProgramViewStopped()
{
    const CProgramView *view = m_services.GetProgramView();
    if (!view || !view->IsRunning())
        m_services.Host().setBusy(false);
}

void CProgramView::ResumeCaller(const Caller &caller)
{
    CProgramView *view = caller.view;
    if (!view || view->m_runMode == kStopped || view->m_runToken != caller.runToken
        || view->m_currentLine != caller.line)
        return;
    ProgramHost &host = view->m_services.Host();
    if (!host.isBusy())
        host.setBusy(true);
    view->PostContinue();
}

void CProgramView::PostContinue()
{
    m_target->post(kMsgContinue, m_currentLine, intptr_t(m_runToken));
}

void CProgramView::SendStop() { m_target->send(kMsgStop); }

void CProgramView::DispatchQueuedMessages() { QCoreApplication::sendPostedEvents(m_target); }

void CProgramView::DiscardQueuedMessages() { platform::DiscardPostedMessages(*m_target); }

void CProgramView::CloseFrame()
{
    // Queued, as a posted close: the frame may go while this view's caller
    // is still on the stack.
    CProgramFrame *frame = &m_frame;
    QMetaObject::invokeMethod(
        frame, [frame] { frame->close(); }, Qt::QueuedConnection);
}

void CProgramView::OnContinue(int line, uint32_t token)
{
    if (m_frame.Kind() == kReadOnlyProgram)
        return;
    // A continue for a stopped view, for an earlier run or for a line the
    // view has left is stale (a late wake-up, a message queued before a
    // stop): it must neither start a second run chain nor stop anything.
    if (m_runMode == kStopped)
        return;
    if (token != 0 && (token != m_runToken || line != m_currentLine))
        return;
    const int count = int(m_lines.size());
    if (m_currentLine < count)
        SetCurrentLine(m_currentLine + 1, true);
    Tasks(m_services).PumpTaskMessages();
    // Pumping may have stopped this view.
    if (m_runMode == kStopped)
        return;
    setFocus();

    ProgramHost &host = m_services.Host();
    const int16_t kind = m_frame.Kind();
    const bool atEnd = m_currentLine >= count;
    switch (m_runMode) {
    case kSingleLine:
        if (atEnd && (kind == kSubProgram || kind == kTaskWindow)) {
            // A Write paused on its last line has ended all the same: its
            // caller moves on, and pauses after its line.
            const Caller caller = m_caller;
            Stop(0);
            if (kind == kSubProgram)
                host.subProgramEnded(kSingleLine);
            else
                EndBusyWhenProgramViewStopped();
            CloseFrame();
            ResumeCaller(caller);
        } else if (kind == kTaskWindow && m_caller.view) {
            PauseWrite();
        } else {
            RefreshPositionsIfStale();
            Stop(1);
            host.setBusy(false);
        }
        break;
    case kSingleCycle:
        if (!atEnd) {
            RunCurrentLine(kSingleCycle);
        } else if (kind == kSubProgram) {
            Stop(0);
            host.subProgramEnded(kSingleCycle);
            m_frame.close();
        } else if (kind == kTaskWindow) {
            const Caller caller = m_caller;
            Stop(0);
            EndBusyWhenProgramViewStopped();
            CloseFrame();
            ResumeCaller(caller);
        } else {
            RefreshPositionsIfStale();
            Stop(1);
            host.setBusy(false);
            host.clearOpenAndRunRequest();
        }
        break;
    case kContinuous:
        if (atEnd) {
            RefreshPositionsIfStale();
            SetCurrentLine(0, true);
        }
        RunCurrentLine(kContinuous);
        break;
    default:
        break;
    }
}

void CProgramView::ResetRunState()
{
    m_positionsCurrent = 1;
    // A paused Write whose window closes leaves its caller's line unfinished.
    if (CProgramView *caller = m_pausedCaller.view)
        caller->m_closedWrite = m_pausedCaller;
    m_pausedCaller = {};
    m_weldingToResume = false;
    m_waits->Clear();
    Tasks(m_services).DropWaitsOf(this);
    m_returnStack.clear();
    m_interruptLosses.clear();
    m_endedByInterrupt = false;
    ResetProgramTimer();
}

void CProgramView::OnWaitTimer()
{
    if (!m_waits->IsWaiting())
        return;
    const WaitStep step =
        m_waits->OnTimer(uint64_t(NowMs()), [this](const std::string &condition, int32_t *truth) {
            return EvaluateCondition(condition, truth);
        });
    ActOnWaitStep(step);
}

void CProgramView::ActOnWaitStep(const WaitStep &step)
{
    switch (step.action) {
    case WaitAction::Continue:
        PostContinue();
        break;
    case WaitAction::StopAndEndBusy:
        m_failedRunToken = m_runToken;
        Stop(1);
        m_services.Host().setBusy(false);
        break;
    case WaitAction::NotifyFrame:
        // A device notice that did not come: the view stays in its line and
        // the main frame decides what follows.
        m_services.Host().logMessage(1, step.logText);
        m_services.Host().postFrameMessage(step.frameMessage, step.frameText);
        break;
    case WaitAction::Nothing:
        break;
    }
}

int64_t CProgramView::ResetProgramTimer()
{
    m_timerStart = NowMs();
    return m_timerStart;
}

int32_t CProgramView::GetProgramTimer() const
{
    // The 64-bit clock does not wrap; a run of years still fits the result.
    const int64_t tenths = (NowMs() - m_timerStart) / 100;
    return tenths > INT32_MAX ? INT32_MAX : int32_t(tenths);
}

int CProgramView::HasLogPrintLines() const
{
    for (const ProgramLine &line : m_lines) {
        if (line.code == kCodePrintToLog || line.code == kCodePrintToScreenLog)
            return 1;
    }
    return 0;
}

namespace {

// Main lines first, then subroutine blocks (remarks after the last block are
// fine). With mainBefore the range follows main lines of its own, so it may
// hold blocks only.
int CheckStructureOfRange(const ProgramLineList &lines, int from, int to, bool mainBefore,
                          int *offendingLine)
{
    bool inSubroutine = false;
    bool mainSeen = false;
    bool subroutineAfterMain = false;
    for (int i = from; i < to; ++i) {
        const ProgramLine &line = lines[size_t(i)];
        if (line.code == kCodeSetSubroutine) {
            if (inSubroutine) {
                *offendingLine = i;
                return 0;
            }
            if (mainSeen) {
                mainSeen = false;
                subroutineAfterMain = true;
            }
            inSubroutine = true;
        } else if (line.code == kCodeReturnSubroutine) {
            if (!inSubroutine || mainSeen) {
                *offendingLine = i;
                return 0;
            }
            inSubroutine = false;
        } else if (!inSubroutine) {
            if (subroutineAfterMain && line.active == 1 && line.code != kCodeRemark) {
                *offendingLine = i;
                return 0;
            }
            mainSeen = true;
        }
    }
    if (inSubroutine || (!mainBefore && !subroutineAfterMain && !mainSeen)) {
        *offendingLine = to;
        return 0;
    }
    return 1;
}

bool StartsWithText(const std::string &text, const std::string &prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

int CProgramView::CheckSubroutineStructure(int *offendingLine) const
{
    return CheckSubroutineStructure(m_lines, offendingLine);
}

int CProgramView::CheckSubroutineStructure(const ProgramLineList &lines, int *offendingLine) const
{
    const int count = int(lines.size());
    // A block that the program generated at the top (a cell-manager task, a
    // subroutine run from outside) calls its own subroutine before the
    // user's main lines: it is checked as a program of its own, and the
    // lines after it as one whose main part the block gave.
    const INIFileService &s = m_services.Settings();
    if (count > 0 && lines[0].code == kCodeRemark && lines[0].active == 1
        && StartsWithText(lines[0].Parameter(0), s.GetRemarkBeginAutoCode())) {
        const std::string &end = s.GetRemarkEndAutoCode();
        for (int i = 1; i < count; ++i) {
            if (lines[size_t(i)].code == kCodeRemark
                && StartsWithText(lines[size_t(i)].Parameter(0), end)) {
                return CheckStructureOfRange(lines, 0, i + 1, false, offendingLine)
                       && CheckStructureOfRange(lines, i + 1, count, true, offendingLine);
            }
        }
    }
    return CheckStructureOfRange(lines, 0, count, false, offendingLine);
}

int CProgramView::FindCurrentBlock(int *kind, int *first, int *last)
{
    *kind = 0;
    *first = 0;
    *last = 0;
    const int count = int(m_lines.size());
    if (m_currentLine < 0 || count == 0)
        return 0;
    int offending = 0;
    if (!CheckSubroutineStructure(&offending)) {
        Stop(1);
        ShowErrorBox(Text("ApplicationStrings", "IllegSeq"), true);
        return 0;
    }
    const int current = std::min(m_currentLine, count - 1);
    *kind = kMainBlock;
    *first = 0;
    for (int i = current; i >= 0; --i) {
        const int16_t code = m_lines[size_t(i)].code;
        if (code == kCodeSetSubroutine) {
            *kind = kSubroutineBlock;
            *first = i;
            break;
        }
        if (code == kCodeReturnSubroutine && i != current) {
            *first = i + 1;
            break;
        }
    }
    if (*first >= count - 1) {
        *last = *first;
        return 1;
    }
    *last = count - 1;
    for (int i = *first; i < count; ++i) {
        const int16_t code = m_lines[size_t(i)].code;
        if (code == kCodeReturnSubroutine) {
            *last = i;
            break;
        }
        if (code == kCodeSetSubroutine && i != *first) {
            *last = i - 1;
            break;
        }
    }
    return 1;
}

int CProgramView::FindLabel(const std::string &name)
{
    int kind = 0, first = 0, last = 0;
    if (!FindCurrentBlock(&kind, &first, &last))
        return -1;
    int found = -1;
    int matches = 0;
    for (int i = first; i <= last; ++i) {
        const ProgramLine &line = m_lines[size_t(i)];
        if (line.code == kCodeLabel && line.Parameter(0) == name) {
            found = i;
            ++matches;
        }
    }
    if (matches == 1)
        return found;
    const std::string format = Text("ApplicationStrings", matches == 0 ? "UndefLabel1" : "MultLab");
    ShowErrorBox(FormatLanguageText(format, {name}), true);
    return -1;
}

int CProgramView::FindSubroutine(const std::string &name)
{
    int offending = 0;
    if (!CheckSubroutineStructure(&offending)) {
        Stop(1);
        ShowErrorBox(Text("ApplicationStrings", "IllegSeq"), true);
        return -1;
    }
    int found = -1;
    int matches = 0;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const ProgramLine &line = m_lines[size_t(i)];
        if (line.code == kCodeSetSubroutine && line.Parameter(0) == name) {
            found = i;
            ++matches;
        }
    }
    if (matches == 1)
        return found;
    const std::string format = Text("ApplicationStrings", matches == 0 ? "UndefSubr" : "MultSubr");
    m_services.Host().sendStopCommand();
    Beep();
    AppMessageBox(FormatLanguageText(format, {name}), m_services.Settings().GetApplicationName(),
                  BoxIcon::Stop);
    return -1;
}

int CProgramView::EvaluateParameter(const std::string &text, int32_t *value, bool report)
{
    return m_evaluator->EvaluateParameter(text, value, report);
}

int CProgramView::EvaluateCondition(const std::string &text, int32_t *truth)
{
    return m_evaluator->EvaluateCondition(text, truth);
}

int CProgramView::ExpandQuotedExpressions(const std::string &text, std::string &out)
{
    return m_evaluator->ExpandQuotedExpressions(text, out);
}

const std::string &CProgramView::InterpreterText(const std::string &key) const
{
    static const std::string none;
    for (const auto &[name, text] : m_interpreterTexts) {
        if (name == key)
            return text;
    }
    return none;
}
