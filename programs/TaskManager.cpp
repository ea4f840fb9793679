/*
 * Continues program views when the motion, output level or controller command they wait for
 * arrives, and stops, pauses and closes them together. A booking records the view with its line
 * and run token. A wake-up takes the booking out first and posts the continue message only if the
 * view still runs on that line in that run, so a late notice does nothing. The view pointers are
 * not owned here: ForgetView has to run before a view goes, because wake-ups and task loops call
 * through them.
 */
#include "programs/TaskManager.h"

#include "programs/TaskView.h"

#include <algorithm>

namespace {

// 'B' is not part of the pair: a view that waits for 'A' may book 'B' as well, but not 'G'.
bool IsRobotOrGripper(uint8_t key) { return key == 'A' || key == 'G'; }

// A view that still stands where it booked, in the same run.
bool StandsWhereBooked(const TaskView &view, int32_t line, uint32_t runToken)
{
    return view.RunMode() != kRunModeStopped && view.CurrentLine() == line
           && view.RunToken() == runToken;
}

} // namespace

// --- Motion waits ----------------------------------------------------------

void MotionWaitTable::Reset()
{
    // The axes are the bytes 0 to 7, not the digits: '0' is 48 and finds no slot.
    static constexpr uint8_t keys[kSlots] = {'A', 'B', 'G', 0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < kSlots; ++i)
        m_slots[size_t(i)] = Slot{nullptr, keys[i], -1, 0};
}

MotionWaitTable::Slot *MotionWaitTable::FindSlot(char key)
{
    for (Slot &slot : m_slots)
        if (slot.key == uint8_t(key))
            return &slot;
    return nullptr;
}

const MotionWaitTable::Slot *MotionWaitTable::Find(char key) const
{
    return const_cast<MotionWaitTable *>(this)->FindSlot(key);
}

bool MotionWaitTable::Holds(const TaskView *view) const
{
    // Free slots have a null waiter, so without the first test a null view would seem to hold one.
    return view && std::any_of(m_slots.begin(), m_slots.end(), [view](const Slot &s) {
               return s.waiter == view;
           });
}

std::vector<TaskView *> MotionWaitTable::Waiters() const
{
    std::vector<TaskView *> views;
    for (const Slot &slot : m_slots)
        if (slot.waiter && std::find(views.begin(), views.end(), slot.waiter) == views.end())
            views.push_back(slot.waiter);
    return views;
}

// Refuses in two steps: first a second wait of the same view for the same key or for the arm and
// gripper pair, then a slot that is already held. With 'A' booked by a view, its 'G' gives 0
// although that slot is free, while a different view may still book 'G'.
int MotionWaitTable::Book(TaskView *view, char key, int token)
{
    const uint8_t k = uint8_t(key);
    if (view) {
        // The robot arm and its gripper move as one group: one wait for both.
        for (const Slot &slot : m_slots) {
            if (slot.waiter != view)
                continue;
            if (slot.key == k || (IsRobotOrGripper(slot.key) && IsRobotOrGripper(k)))
                return 0;
        }
    }
    Slot *slot = FindSlot(key);
    if (!slot)
        return 0;
    if (!slot->waiter) {
        slot->waiter = view;
        slot->token = view ? token : -1;
        slot->runToken = view ? view->RunToken() : 0;
        return 1;
    }
    if (!view) {
        slot->waiter = nullptr;
        slot->token = -1;
        return 1;
    }
    return 0;
}

TaskView *MotionWaitTable::Wake(char key)
{
    Slot *slot = FindSlot(key);
    if (!slot || !slot->waiter)
        return nullptr;
    // The slot has to be emptied before Holds looks, or the view would still seem to be waiting.
    // With 'A' and 'B' booked, the notice for 'A' gives null and the one for 'B' gives the view.
    TaskView *view = slot->waiter;
    slot->waiter = nullptr; // the token stays for the record
    // A view moving several groups continues with the last of their notices.
    if (Holds(view))
        return nullptr;
    return StandsWhereBooked(*view, slot->token, slot->runToken) ? view : nullptr;
}

void MotionWaitTable::Forget(const TaskView *view)
{
    for (Slot &slot : m_slots)
        if (view && slot.waiter == view) {
            slot.waiter = nullptr;
            slot.token = -1;
        }
}

// --- Output waits ----------------------------------------------------------

int OutputWaitList::OutputCount()
{
    // A positive count is kept for good. A negative answer becomes 0, which refuses the booking
    // and is asked for again at the next one.
    if (m_outputCount <= 0 && m_outputs)
        m_outputCount = std::max(0, m_outputs());
    return m_outputCount;
}

int OutputWaitList::Book(TaskView *view, int index, int32_t state)
{
    const int outputs = OutputCount();
    // The notice masks have 32 bits: with 40 outputs configured, index 35 is refused because no
    // notice could ever wake it.
    if (!view || outputs <= 0 || index < 0 || index >= outputs || index > 31)
        return 0;
    m_entries.push_back(Entry{view, int16_t(index), state, view->CurrentLine(), view->RunToken()});
    return 1;
}

bool OutputWaitList::Wake(const DigitalIOMasks &masks, std::vector<TaskView *> &toContinue)
{
    bool matched = false;
    // Changes 5 with states 4 means output 0 went off and output 2 went on: entries for output 0
    // with state 0 and output 2 with state 1 are taken, others stay.
    for (int bit = 0; bit < 32; ++bit) {
        if (!(masks.changes & (1u << bit)))
            continue;
        const int32_t level = (masks.states >> bit) & 1u;
        // Erasing invalidates the iterator, so each round searches afresh and works on a copy of
        // the entry. Several views waiting for the same level all go, in booking order.
        for (;;) {
            auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
                return e.index == bit && e.state == level;
            });
            if (it == m_entries.end())
                break;
            const Entry entry = *it;
            m_entries.erase(it);
            matched = true;
            // An entry left by an earlier run or line only goes away: a
            // continue would start a second run chain or wake a stopped task.
            if (StandsWhereBooked(*entry.view, entry.line, entry.runToken))
                toContinue.push_back(entry.view);
        }
    }
    return matched;
}

void OutputWaitList::Forget(const TaskView *view)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [view](const Entry &e) { return e.view == view; }),
                    m_entries.end());
}

// --- Task manager ----------------------------------------------------------

CTaskManager::CTaskManager(MainViewLookup mainView, OutputCountSource outputs)
    : m_mainView(std::move(mainView))
    , m_outputs(std::move(outputs))
{}

CTaskManager::~CTaskManager() = default;

int CTaskManager::BookMotionWait(TaskView *view, char key, int token)
{
    return m_motion.Book(view, key, token);
}

int CTaskManager::WakeMotionWaiter(char key)
{
    TaskView *view = m_motion.Wake(key);
    if (!view)
        return 0;
    view->PostContinue();
    return 1;
}

int CTaskManager::BookOutputWait(TaskView *view, int index, int32_t state)
{
    return m_outputs.Book(view, index, state);
}

int CTaskManager::WakeOutputWaiters(const DigitalIOMasks *masks)
{
    if (!masks || masks->changes == 0)
        return 0;
    std::vector<TaskView *> toContinue;
    m_outputs.Wake(*masks, toContinue);
    for (TaskView *view : toContinue)
        view->PostContinue();
    return toContinue.empty() ? 0 : 1;
}

void CTaskManager::BookCommandNotification(TaskView *view, int token)
{
    // There is room for one notice: a new booking replaces the last, and a null view empties it.
    m_command = CommandNotice{view, view ? token : -1, view ? view->RunToken() : 0};
}

int CTaskManager::WakeCommandNotifier(int32_t status)
{
    // A status other than 0 leaves the booking in place for a later notice.
    if (status != 0 || !m_command.view)
        return 0;
    const CommandNotice notice = m_command;
    m_command = CommandNotice{};
    if (!StandsWhereBooked(*notice.view, notice.token, notice.runToken))
        return 0;
    notice.view->PostContinue();
    return 1;
}

bool CTaskManager::IsListed(const TaskView *view) const
{
    // Compares pointers without calling the view, so it can be asked about one that has been
    // closed meanwhile.
    return std::any_of(m_tasks.begin(), m_tasks.end(),
                       [view](const Task &t) { return t.view == view; });
}

int CTaskManager::AddTask(TaskView *view)
{
    if (!view)
        return 0;
    // A reused task window is listed already: it only runs again.
    for (Task &task : m_tasks)
        if (task.view == view) {
            task.running = 1;
            return 1;
        }
    m_tasks.push_back(Task{view, 1});
    return 1;
}

TaskView *CTaskManager::FindIdleTask() const
{
    for (const Task &task : m_tasks)
        if (!task.running)
            return task.view;
    return nullptr;
}

int CTaskManager::SetTaskRunning(TaskView *view, int32_t flag)
{
    for (Task &task : m_tasks)
        if (task.view == view) {
            task.running = flag;
            return 1;
        }
    return 0;
}

int CTaskManager::StopAll()
{
    TaskView *main = m_mainView ? m_mainView() : nullptr;
    if (!main)
        return 0;
    main->SendStop();
    // A stop handler may close a task window and so change the list.
    const std::vector<Task> tasks = m_tasks;
    for (const Task &task : tasks)
        if (task.running && IsListed(task.view))
            task.view->SendStop();
    // Cleared after the stops, so a booking made while a stop is handled goes as well.
    m_motion.Reset();
    // Every program is stopped: no output notice may continue one of them.
    m_outputs.Clear();
    m_command = CommandNotice{};
    return 1;
}

// Waits stay booked, and single-line mode passes StandsWhereBooked, so a notice still continues a
// paused view.
int CTaskManager::PauseAll()
{
    TaskView *main = m_mainView ? m_mainView() : nullptr;
    if (!main)
        return 0;
    // A stopped view stays stopped: single-line mode would let a stray
    // continue run its next line.
    if (main->RunMode() != kRunModeStopped)
        main->SetRunMode(kRunModeSingleLine);
    for (const Task &task : m_tasks)
        if (task.running && task.view->RunMode() != kRunModeStopped)
            task.view->SetRunMode(kRunModeSingleLine);
    return 1;
}

int CTaskManager::CloseAll(int withMain)
{
    int closedMain = 0;
    if (withMain == 1) {
        if (TaskView *main = m_mainView ? m_mainView() : nullptr) {
            DropWaitsOf(main);
            main->CloseFrame();
            closedMain = 1;
        }
    }
    const std::vector<Task> tasks = m_tasks;
    // The list is emptied and the waits of these views are dropped before the first task frame
    // closes, so whatever closing sets off finds neither a listed task nor an old booking.
    m_tasks.clear();
    for (const Task &task : tasks)
        DropWaitsOf(task.view);
    for (const Task &task : tasks)
        task.view->CloseFrame();
    return closedMain;
}

void CTaskManager::PumpTaskMessages()
{
    // Handling a message may close a task window or open another one.
    const std::vector<Task> tasks = m_tasks;
    for (const Task &task : tasks)
        if (IsListed(task.view))
            task.view->DispatchQueuedMessages();
}

void CTaskManager::DiscardTaskMessages()
{
    for (const Task &task : m_tasks)
        task.view->DiscardQueuedMessages();
}

void CTaskManager::DropWaitsOf(const TaskView *view)
{
    if (!view)
        return;
    m_motion.Forget(view);
    m_outputs.Forget(view);
    if (m_command.view == view)
        m_command = CommandNotice{};
}

void CTaskManager::ForgetView(const TaskView *view)
{
    // Only pointers are compared, so this may run while the view is being destroyed.
    DropWaitsOf(view);
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(),
                                 [view](const Task &t) { return t.view == view; }),
                  m_tasks.end());
}

// --- Refusal report --------------------------------------------------------

std::string ReportMotionWaitConflict(MotionConflictActions &actions,
                                     const LanguageTextLookup &texts, int16_t runMode)
{
    const std::string reason = texts ? texts("ApplicationErrors", "MotProgress") : "MotProgress";
    const std::string text = "(" + std::to_string(kMotionWaitConflict) + ")  " + reason;
    actions.StopAllMotion();
    actions.StopAllPrograms();
    actions.ForwardError(text, runMode, kMotionWaitConflict);
    actions.BringMainWindowForward();
    actions.ShowErrorBox(text);
    return text;
}

int BookMotionWaitOrReport(CTaskManager &manager, TaskView *view, char key,
                           MotionConflictActions &actions, const LanguageTextLookup &texts)
{
    const int token = view ? view->CurrentLine() : -1;
    if (manager.BookMotionWait(view, key, token))
        return 1;
    // The run mode is read before the report stops the programs; afterwards it would be the
    // stopped mode, which the forwarder skips. A null view passes that mode.
    ReportMotionWaitConflict(actions, texts, view ? view->RunMode() : kRunModeStopped);
    return 0;
}
